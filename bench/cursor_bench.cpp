// What moving to the end, re-reading and appending cost as the table grows: Last(), Refresh() and Append()
// on 5,000 and 1,000,000 records, each beside the plainest pass over the file that does the same work
// (the floor). These must not grow with the table: they learn only what changed since the rows were known.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/rowsource.h"
#include "platform/db/table.h"
#include "tools/sample_data.h"

namespace {

// Tables the appends write to, under the system's temporary directory, removed when the program ends
// (1,000,000 records are about 200 MB). The calls that only read use the shared tables of the build tree.
class Tables {
  public:
    std::filesystem::path get(uint32_t records) {
        // appended piece by piece: GCC's -O3 misreads "C" + to_string(…) as an overlapping copy
        std::string name = "C";
        name += std::to_string(records);
        name += ".DBF";
        const auto file = dir_.path() / name;
        if (!std::filesystem::exists(file))
            sample::writeTable(file, sample::YearPlan(2001, sample::defaultSeed(2001), records));
        return file;
    }

  private:
    bench::TempDir dir_{"kesp-cursor-bench"};
};

Tables tables;

struct Opened {
    db::TTable table;
    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField volum{table, "VOLUM"};
    db::TDateField dato{table, "DATO"};
    explicit Opened(const std::filesystem::path& file) {
        table.setDatabaseName(file.parent_path().string());
        table.setTableName(file.filename().string());
        table.Open();
        table.Last();  // the rows are learned once, as at start-up
    }
};

void BM_Last(benchmark::State& state) {
    Opened t(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        t.table.Last();
        benchmark::DoNotOptimize(t.grnr.AsFloat());
    }
}

void BM_Refresh(benchmark::State& state) {
    Opened t(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
    t.table.MoveToRow(t.table.RowsKnown() / 2);
    for (auto _ : state) {
        t.table.Refresh();
        benchmark::DoNotOptimize(t.grnr.AsFloat());
    }
}

void BM_Append(benchmark::State& state) {
    Opened t(tables.get(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        t.table.Append();
        t.grnr.setAsFloat(99999);
        t.volum.setAsFloat(12.5);
        t.table.Post();
    }
}

// Rows of 1,000 records other users deleted going as the cursor comes to them, at random places among the
// rows learned: the cost of a row that goes must not grow with the rows.
void BM_DropRows(benchmark::State& state) {
    auto f =
        db::DbfFile::open(bench::sharedTable(static_cast<uint32_t>(state.range(0))), db::OpenMode::ReadOnly);
    db::RowSource rows(f.get());
    std::mt19937 rng(1);
    for (auto _ : state) {
        state.PauseTiming();
        rows.reset();
        rows.fetchAll();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) rows.removeRow(rng() % rows.known());
    }
}

// The end of the table: the header's count, the last live record found from the end and its fields decoded.
void BM_LastFloor(benchmark::State& state) {
    bench::Mapped m(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        uint8_t head[8];
        if (::pread(m.fd, head, sizeof head, 0) != sizeof head) std::abort();
        uint32_t r = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<uint32_t>(head[7]) << 24);
        const uint8_t* rec = nullptr;
        for (; r > 0; --r) {
            rec = m.data + m.h.headerLength + static_cast<size_t>(r - 1) * m.h.recordLength;
            if (rec[0] != '*') break;
        }
        for (const db::FieldDef& f : m.h.fields) benchmark::DoNotOptimize(db::decodeField(m.h, f, rec));
    }
}

// A re-read of what may have changed: the file's size and the header's count, the current record decoded.
void BM_RefreshFloor(benchmark::State& state) {
    bench::Mapped m(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
    const uint8_t* rec = m.data + m.h.headerLength + (m.h.headerRecordCount / 2) * size_t{m.h.recordLength};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::filesystem::file_size(bench::sharedTable(static_cast<uint32_t>(state.range(0)))));
        uint8_t head[8];
        if (::pread(m.fd, head, sizeof head, 0) != sizeof head) std::abort();
        for (const db::FieldDef& f : m.h.fields) benchmark::DoNotOptimize(db::decodeField(m.h, f, rec));
    }
}

// A durable append: the record and the end-of-file byte, a sync, the header's count, a sync.
void BM_AppendFloor(benchmark::State& state) {
    const auto file = tables.get(static_cast<uint32_t>(state.range(0)));
    auto f = db::DbfFile::open(file, db::OpenMode::ReadOnly);
    std::vector<uint8_t> rec = f->blankRecord();
    const db::HeaderInfo h = f->info();
    f.reset();
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    rec.push_back(0x1A);
    for (auto _ : state) {
        uint8_t head[8];
        if (::pread(fd, head, sizeof head, 0) != sizeof head) std::abort();
        uint32_t n = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<uint32_t>(head[7]) << 24);
        const uint64_t at = h.headerLength + uint64_t{n} * h.recordLength;
        if (::pwrite(fd, rec.data(), rec.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(rec.size()))
            std::abort();
        ::fdatasync(fd);
        ++n;
        for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(n >> (8 * i));
        if (::pwrite(fd, head + 4, 4, 4) != 4) std::abort();
        ::fdatasync(fd);
    }
    ::close(fd);
}

constexpr int64_t kSmall = 5000, kLarge = 1000000;

}  // namespace

BENCHMARK(BM_Last)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastFloor)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshFloor)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
// A fixed count: each iteration learns every row again untimed, which on 1,000,000 records is most of the
// run.
BENCHMARK(BM_DropRows)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->Iterations(20);

namespace cursorbench {

void registerAppends() {
    benchmark::RegisterBenchmark("BM_Append", BM_Append)
        ->Arg(kSmall)
        ->Arg(kLarge)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_AppendFloor", BM_AppendFloor)
        ->Arg(kSmall)
        ->Arg(kLarge)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace cursorbench

// The dataset's cost against plain scans of the same file, on sample tables of 5,000 and 1,000,000
// records. Every figure that matters is a ratio between two measurements of the same run; the summary at
// the end prints them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kSmall = 5000;
constexpr uint32_t kLarge = 1000000;
constexpr size_t kScreenRows = 30;

// Generated once and kept in the build tree: a rerun starts at once.
std::filesystem::path dataFile(uint32_t records) {
    const std::filesystem::path dir = KESP_BENCH_DATA_DIR;
    std::filesystem::create_directories(dir);
    const auto file = dir / ("KESP" + std::to_string(records) + ".DBF");
    if (!std::filesystem::exists(file)) {
        const auto part = dir / ("ny-" + std::to_string(records) + ".dbf");
        sample::writeTable(part, sample::YearPlan(2001, sample::defaultSeed(2001), records));
        std::filesystem::rename(part, file);
    }
    return file;
}

// The 29 field objects as the program's form declares them.
struct KespFields {
    std::vector<std::unique_ptr<db::TField>> all;
    explicit KespFields(db::TTable& t) {
        for (const auto& f : sample::kespFields()) {
            if (f.type == 'D') {
                all.push_back(std::make_unique<db::TDateField>(t, f.name));
            } else if (f.type == 'C') {
                all.push_back(std::make_unique<db::TStringField>(t, f.name, static_cast<int>(f.length)));
            } else if (f.type == 'L') {
                auto b = std::make_unique<db::TBooleanField>(t, f.name);
                b->setDisplayValues("Ja;Nei");
                all.push_back(std::move(b));
            } else if (f.name == "ENHET") {
                all.push_back(std::make_unique<db::TSmallintField>(t, f.name));
            } else {
                auto n = std::make_unique<db::TFloatField>(t, f.name);
                if (f.name == "VOLUM" || f.name == "FUTBYT" || f.name == "UTBYTT" || f.name == "VRAK" ||
                    f.name == "LEVERT")
                    n->setDisplayFormat("##,###");
                if (f.name == "PBEFRU") n->setDisplayFormat("##.##%");
                all.push_back(std::move(n));
            }
        }
    }
};

struct OpenTable {
    db::TTable table;
    KespFields fields{table};
    explicit OpenTable(const std::filesystem::path& file) {
        table.setDatabaseName(file.parent_path().string());
        table.setTableName(file.filename().string());
    }
};

// The file mapped into memory, read with the file layer's own decoders and nothing else.
struct Mapped {
    int fd = -1;
    const uint8_t* data = nullptr;
    size_t size = 0;
    db::HeaderInfo h;
    uint32_t records = 0;
    explicit Mapped(const std::filesystem::path& file) {
        fd = ::open(file.c_str(), O_RDONLY);
        struct stat st {};
        ::fstat(fd, &st);
        size = static_cast<size_t>(st.st_size);
        data = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        h = db::parseHeader(std::span(data, std::min<size_t>(size, 65536)), size, file.filename().string());
        records = db::usableRecordCount(h, size);
    }
    ~Mapped() {
        ::munmap(const_cast<uint8_t*>(data), size);
        ::close(fd);
    }
    const uint8_t* record(uint32_t i) const { return data + h.headerLength + size_t{i} * h.recordLength; }
};

// Folds a value into a checksum so that no read can be optimised away.
struct Sink {
    double sum = 0;
    void operator()(const db::Value& v) {
        if (const double* d = std::get_if<double>(&v))
            sum += *d;
        else if (const auto* dt = std::get_if<db::DateValue>(&v))
            sum += dt->days;
        else if (const auto* t = std::get_if<db::TextValue>(&v))
            sum += static_cast<double>(t->utf8.size());
        else if (const bool* b = std::get_if<bool>(&v))
            sum += *b;
    }
};

void readEveryField(const KespFields& f, Sink& sink) {
    for (const auto& field : f.all) {
        switch (field->DataType()) {
            case db::TFieldType::ftFloat:
                sink.sum += field->AsFloat();
                break;
            case db::TFieldType::ftSmallint:
                sink.sum += field->AsInteger();
                break;
            case db::TFieldType::ftDate:
                sink.sum += field->AsDateTime();
                break;
            case db::TFieldType::ftString:
                sink.sum += static_cast<double>(field->AsString().size());
                break;
            case db::TFieldType::ftBoolean:
                sink.sum += field->AsBoolean();
                break;
        }
    }
}

std::map<uint32_t, std::unique_ptr<Mapped>>& mappedFiles() {
    static std::map<uint32_t, std::unique_ptr<Mapped>> m;
    return m;
}
Mapped& mapped(uint32_t n) {
    auto& slot = mappedFiles()[n];
    if (!slot) slot = std::make_unique<Mapped>(dataFile(n));
    return *slot;
}

void BM_Touch(benchmark::State& state) {
    const Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    const uint8_t* p = m.record(0);
    const size_t len = size_t{m.records} * m.h.recordLength;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i < len; ++i) sum += p[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * m.records);
}

void BM_Scan(benchmark::State& state) {
    const Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        Sink sink;
        for (uint32_t r = 0; r < m.records; ++r) {
            const uint8_t* rec = m.record(r);
            if (rec[0] == '*') continue;
            for (const auto& f : m.h.fields) sink(db::decodeField(m.h, f, rec));
        }
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * m.records);
}

void BM_Walk(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    OpenTable t(dataFile(n));
    t.table.Open();
    for (auto _ : state) {
        Sink sink;
        t.table.First();
        while (!t.table.Eof()) {
            readEveryField(t.fields, sink);
            t.table.Next();
        }
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_Open(benchmark::State& state) {
    OpenTable t(dataFile(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        t.table.Open();
        benchmark::DoNotOptimize(t.fields.all[0]->AsFloat());
        t.table.Close();
    }
}

void displayScreen(OpenTable& t, size_t first, Sink& sink) {
    for (size_t row = first; row < first + kScreenRows && row < t.table.RowsKnown(); ++row) {
        const uint8_t* rec = t.table.RowBuffer(row);
        for (const auto& f : t.fields.all) sink.sum += static_cast<double>(f->DisplayTextOf(rec).size());
    }
}

void BM_OpenFirstScreen(benchmark::State& state) {
    OpenTable t(dataFile(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        Sink sink;
        t.table.Open();
        t.table.FetchRows(kScreenRows);
        displayScreen(t, 0, sink);
        t.table.Close();
        benchmark::DoNotOptimize(sink.sum);
    }
}

void BM_RandomScreen(benchmark::State& state) {
    OpenTable t(dataFile(static_cast<uint32_t>(state.range(0))));
    t.table.Open();
    const size_t rows = t.table.RecordCount();
    std::mt19937_64 rng(42);
    for (auto _ : state) {
        Sink sink;
        const size_t first = rng() % (rows - kScreenRows);
        t.table.MoveToRow(first);
        displayScreen(t, first, sink);
        benchmark::DoNotOptimize(sink.sum);
    }
}

// The same screenful read straight from the mapping: 30 records from a random place, every field decoded.
void BM_ScanScreen(benchmark::State& state) {
    const Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    std::mt19937_64 rng(42);
    for (auto _ : state) {
        Sink sink;
        const uint32_t first = static_cast<uint32_t>(rng() % (m.records - kScreenRows));
        for (uint32_t r = first; r < first + kScreenRows; ++r)
            for (const auto& f : m.h.fields) sink(db::decodeField(m.h, f, m.record(r)));
        benchmark::DoNotOptimize(sink.sum);
    }
}

#define KESP_SIZES ->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Touch) KESP_SIZES;
BENCHMARK(BM_Scan) KESP_SIZES;
BENCHMARK(BM_Walk) KESP_SIZES;
BENCHMARK(BM_Open)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFirstScreen)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomScreen)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanScreen)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// Seconds per iteration of every run, by name ("BM_Walk/5000").
class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

long anonResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "RssAnon:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

// Memory the dataset holds beyond the file after walking to the last record (Last learns every row).
double bytesPerRecordAfterLast(uint32_t n) {
    const auto file = dataFile(n);
    OpenTable t(file);
    const long before = anonResidentKb();
    t.table.Open();
    t.table.Last();
    const long after = anonResidentKb();
    return static_cast<double>(after - before) * 1024.0 / n;
}

void ratio(const Collector& c, const char* label, const std::string& a, const std::string& b, double aim) {
    const auto ia = c.seconds.find(a), ib = c.seconds.find(b);
    if (ia == c.seconds.end() || ib == c.seconds.end() || ib->second <= 0) return;
    const double r = ia->second / ib->second;
    std::printf("  %-44s %8.2fx", label, r);
    if (aim > 0) std::printf("   (mål: under %.1fx%s)", aim, r <= aim ? "" : "  IKKE NÅDD");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    dataFile(kSmall);
    dataFile(kLarge);
    const double memory = bytesPerRecordAfterLast(kLarge);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const std::string s = "/" + std::to_string(kSmall), l = "/" + std::to_string(kLarge);
    std::printf("\nForhold (samme kjøring):\n");
    for (const std::string& n : {s, l}) {
        const std::string tag = n.substr(1) + " poster";
        ratio(collector, ("gjennomgang / mmap-skann, " + tag).c_str(), "BM_Walk" + n, "BM_Scan" + n, 1.5);
        ratio(collector, ("gjennomgang / byteberøring, " + tag).c_str(), "BM_Walk" + n, "BM_Touch" + n, 0);
        ratio(collector, ("mmap-skann / byteberøring, " + tag).c_str(), "BM_Scan" + n, "BM_Touch" + n, 0);
        ratio(collector, ("tilfeldig skjermbilde / mmap, " + tag).c_str(), "BM_RandomScreen" + n,
              "BM_ScanScreen" + n, 0);
        ratio(collector, ("åpning / mmap-skann, " + tag).c_str(), "BM_Open" + n, "BM_Scan" + n, 0);
    }
    ratio(collector, "åpning, 1 000 000 / 5 000", "BM_Open" + l, "BM_Open" + s, 2.0);
    ratio(collector, "åpning + første skjermbilde, 1 000 000 / 5 000", "BM_OpenFirstScreen" + l,
          "BM_OpenFirstScreen" + s, 2.0);
    ratio(collector, "tilfeldig skjermbilde, 1 000 000 / 5 000", "BM_RandomScreen" + l, "BM_RandomScreen" + s,
          0);
    std::printf("  %-44s %8.2f byte/post   (mål: under 16)\n", "minne etter Last(), 1 000 000 poster",
                memory);
    return 0;
}

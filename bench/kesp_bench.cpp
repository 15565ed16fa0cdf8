// The dataset's and the CSV writer's cost against the floor, on sample tables of 5,000 and 1,000,000
// records. The floor is a raw pass over the mapped bytes that parses only what the task needs. Every figure
// that matters is a ratio between medians of repetitions in the same run; the summary at the end prints them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/bench_support.h"
#include "bench/raw_fields.h"
#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "register/core/record_layout.h"
#include "tools/csv_export.h"
#include "tools/sample_data.h"

namespace cursorbench {
void registerAppends();  // cursor_bench.cpp
}

namespace {

constexpr uint32_t kSmall = 5000;
constexpr uint32_t kLarge = 1000000;
constexpr size_t kScreenRows = 30;

// The 29 field objects as the program's form declares them.
struct KespFields {
    std::vector<std::unique_ptr<db::TField>> all;
    explicit KespFields(db::TTable& t) {
        for (const auto& f : reg::FileFields()) {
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

std::map<uint32_t, std::unique_ptr<bench::Mapped>>& mappedFiles() {
    static std::map<uint32_t, std::unique_ptr<bench::Mapped>> m;
    return m;
}
bench::Mapped& mapped(uint32_t n) {
    auto& slot = mappedFiles()[n];
    if (!slot) slot = std::make_unique<bench::Mapped>(bench::sharedTable(n));
    return *slot;
}

// ---- The floors: straight from the mapping, each field parsed only as far as the task needs.

// What the walk reads of every field: numbers as doubles, dates as day numbers, text lengths, logicals.
void BM_Floor(benchmark::State& state) {
    const bench::Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (uint32_t r = 0; r < m.records; ++r) {
            const uint8_t* rec = m.record(r);
            if (rec[0] == '*') continue;
            sum += bench::rawFields(m.h, rec);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * m.records);
}

// The CSV of every live record into a buffer: text trimmed and taken to UTF-8 by a table of the code page
// (quoted where needed), numbers copied trimmed, dates re-punctuated, logicals as T or F.
void BM_CsvFloor(benchmark::State& state) {
    const bench::Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    std::array<std::string, 256> utf8;
    std::array<bool, 256> special{};
    for (int b = 0; b < 256; ++b) {
        utf8[b] = db::decodeText(m.h.codePage, std::string(1, static_cast<char>(b)));
        special[b] = utf8[b].find_first_of(",\"\r\n") != std::string::npos;
    }
    std::vector<char> out(size_t{1} << 20);
    for (auto _ : state) {
        size_t total = 0, k = 0;
        for (uint32_t r = 0; r < m.records; ++r) {
            const uint8_t* rec = m.record(r);
            if (rec[0] == '*') continue;
            if (k > out.size() - 4096) total += k, k = 0;
            char* o = out.data() + k;
            for (const auto& f : m.h.fields) {
                const uint8_t* p = rec + f.offset;
                size_t e = f.length;
                while (e > 0 && bench::blankByte(p[e - 1])) --e;
                switch (f.type) {
                    case 'C': {
                        bool quote = false;
                        for (size_t i = 0; i < e; ++i) quote |= special[p[i]];
                        if (quote) *o++ = '"';
                        for (size_t i = 0; i < e; ++i) {
                            const std::string& u = utf8[p[i]];
                            if (quote && u[0] == '"') *o++ = '"';
                            std::memcpy(o, u.data(), u.size());
                            o += u.size();
                        }
                        if (quote) *o++ = '"';
                        break;
                    }
                    case 'N': {
                        size_t b = 0;
                        while (b < e && bench::blankByte(p[b])) ++b;
                        std::memcpy(o, p + b, e - b);
                        o += e - b;
                        break;
                    }
                    case 'D':
                        if (e == 8) {
                            std::memcpy(o, p, 4);
                            o[4] = '-';
                            std::memcpy(o + 5, p + 4, 2);
                            o[7] = '-';
                            std::memcpy(o + 8, p + 6, 2);
                            o += 10;
                        }
                        break;
                    case 'L':
                        if (p[0] == 'T' || p[0] == 'F') *o++ = static_cast<char>(p[0]);
                        break;
                }
                *o++ = ',';
            }
            o[-1] = '\r';
            *o++ = '\n';
            k = static_cast<size_t>(o - out.data());
        }
        total += k;
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * m.records);
}

// kesp-dbf csv's writer through the file layer, its output counted and dropped.
void BM_Csv(benchmark::State& state) {
    const auto file = bench::sharedTable(static_cast<uint32_t>(state.range(0)));
    auto f = db::DbfFile::open(file, db::OpenMode::ReadOnly);
    for (auto _ : state) {
        size_t total = 0;
        csvexport::write(*f, {}, [&](std::string_view chunk) { total += chunk.size(); });
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f->recordCount());
}

void BM_Scan(benchmark::State& state) {
    const bench::Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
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
    OpenTable t(bench::sharedTable(n));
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

// The cursor alone: First, then Next until Eof, no field read.
void BM_Move(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    OpenTable t(bench::sharedTable(n));
    t.table.Open();
    for (auto _ : state) {
        size_t rows = 0;
        for (t.table.First(); !t.table.Eof(); t.table.Next()) ++rows;
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// Its floor: every record's deletion flag through the mapping.
void BM_MoveFloor(benchmark::State& state) {
    const bench::Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        size_t rows = 0;
        for (uint32_t r = 0; r < m.records; ++r) rows += m.record(r)[0] != '*';
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * m.records);
}

void BM_Open(benchmark::State& state) {
    OpenTable t(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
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
    OpenTable t(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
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
    OpenTable t(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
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

// The floor of a screenful: 30 records from a random place read straight from the mapping, every field
// parsed raw.
void BM_ScreenFloor(benchmark::State& state) {
    const bench::Mapped& m = mapped(static_cast<uint32_t>(state.range(0)));
    std::mt19937_64 rng(42);
    for (auto _ : state) {
        double sum = 0;
        const uint32_t first = static_cast<uint32_t>(rng() % (m.records - kScreenRows));
        for (uint32_t r = first; r < first + kScreenRows; ++r) sum += bench::rawFields(m.h, m.record(r));
        benchmark::DoNotOptimize(sum);
    }
}

// Start-up as the window does it: Open, Last, the screenful that ends with the last row, Close.
void BM_Startup(benchmark::State& state) {
    OpenTable t(bench::sharedTable(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        Sink sink;
        t.table.Open();
        t.table.Last();
        const size_t rows = t.table.RowsKnown();
        displayScreen(t, rows > kScreenRows ? rows - kScreenRows : 0, sink);
        t.table.Close();
        benchmark::DoNotOptimize(sink.sum);
    }
}

// The constant work start-up needs: the file opened, its header read, the last records read and the last
// 30 live ones parsed raw, the file closed.
void BM_StartupFloor(benchmark::State& state) {
    const auto file = bench::sharedTable(static_cast<uint32_t>(state.range(0)));
    const db::HeaderInfo h = mapped(static_cast<uint32_t>(state.range(0))).h;
    std::vector<uint8_t> head(h.headerLength), tail;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
            std::abort();
        const uint32_t n =
            head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<uint32_t>(head[7]) << 24);
        double sum = 0;
        size_t found = 0;
        // A block of records at a time from the end, until a screenful of live ones.
        for (uint32_t last = n; last > 0 && found < kScreenRows;) {
            const uint32_t first = last > 64 ? last - 64 : 0;
            tail.resize(size_t{last - first} * h.recordLength);
            if (::pread(fd, tail.data(), tail.size(), h.headerLength + uint64_t{first} * h.recordLength) !=
                static_cast<ssize_t>(tail.size()))
                std::abort();
            for (uint32_t r = last; r > first && found < kScreenRows; --r) {
                const uint8_t* rec = tail.data() + size_t{r - 1 - first} * h.recordLength;
                if (rec[0] == '*') continue;
                sum += bench::rawFields(h, rec);
                ++found;
            }
            last = first;
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
}

#define KESP_RUN(unit) ->Arg(kSmall)->Arg(kLarge)->Unit(unit)
BENCHMARK(BM_Floor) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_Scan) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_Walk) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_Move) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_MoveFloor) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_CsvFloor) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_Csv) KESP_RUN(benchmark::kMillisecond);
BENCHMARK(BM_Open) KESP_RUN(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFirstScreen) KESP_RUN(benchmark::kMicrosecond);
BENCHMARK(BM_Startup) KESP_RUN(benchmark::kMicrosecond);
BENCHMARK(BM_RandomScreen) KESP_RUN(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenFloor) KESP_RUN(benchmark::kMicrosecond);
BENCHMARK(BM_StartupFloor) KESP_RUN(benchmark::kMicrosecond);

// Seconds per iteration of every benchmark, by name ("BM_Walk/5000"): the median of the repetitions, or the
// one run when there are none.
class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && r.run_type != Run::RT_Iteration) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (median || !seconds.contains(name))
                seconds[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
        }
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
    const auto file = bench::sharedTable(n);
    OpenTable t(file);
    const long before = anonResidentKb();
    t.table.Open();
    t.table.Last();
    const long after = anonResidentKb();
    return static_cast<double>(after - before) * 1024.0 / n;
}

void ratio(const Collector& c, const char* label, const std::string& a, const std::string& b, double aim) {
    bench::printRatio(c.seconds, 44, label, a, b, aim);
}

}  // namespace

int main(int argc, char** argv) {
    bench::sharedTable(kSmall);
    bench::sharedTable(kLarge);
    const double memory = bytesPerRecordAfterLast(kLarge);

    // Five repetitions of every benchmark unless asked otherwise; the summary takes their medians. The
    // durable appends (two syncs each, on tables of their own) run only with --appends.
    std::vector<char*> args(argv, argv + argc);
    if (auto it = std::find_if(args.begin() + 1, args.end(),
                               [](const char* a) { return std::string_view(a) == "--appends"; });
        it != args.end()) {
        args.erase(it);
        cursorbench::registerAppends();
    }
    std::string reps = "--benchmark_repetitions=5", only = "--benchmark_report_aggregates_only=true";
    const bool own = std::any_of(args.begin(), args.end(), [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_repetitions");
    });
    if (!own) args.insert(args.begin() + 1, {reps.data(), only.data()});
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const std::string s = "/" + std::to_string(kSmall), l = "/" + std::to_string(kLarge);
    std::printf("\nForhold mellom medianer (samme kjøring), mot gulvet:\n");
    for (const std::string& n : {s, l}) {
        const std::string tag = ", " + n.substr(1) + " poster";
        ratio(collector, ("gjennomgang / gulv" + tag).c_str(), "BM_Walk" + n, "BM_Floor" + n, 0);
        ratio(collector, ("mmap-skann med dekoder / gulv" + tag).c_str(), "BM_Scan" + n, "BM_Floor" + n, 0);
        ratio(collector, ("markørens flytt / sitt gulv" + tag).c_str(), "BM_Move" + n, "BM_MoveFloor" + n, 0);
        ratio(collector, ("markørens flytt / gulv" + tag).c_str(), "BM_Move" + n, "BM_Floor" + n, 0);
        ratio(collector, ("csv / csv-gulv" + tag).c_str(), "BM_Csv" + n, "BM_CsvFloor" + n, 3.0);
        ratio(collector, ("csv / gulv" + tag).c_str(), "BM_Csv" + n, "BM_Floor" + n, 0);
        ratio(collector, ("oppstart / sitt gulv" + tag).c_str(), "BM_Startup" + n, "BM_StartupFloor" + n, 0);
        // Each call against its own floor (cursor_bench.cpp).
        ratio(collector, ("Last / sitt gulv" + tag).c_str(), "BM_Last" + n, "BM_LastFloor" + n, 0);
        ratio(collector, ("Refresh / sitt gulv" + tag).c_str(), "BM_Refresh" + n, "BM_RefreshFloor" + n, 0);
        ratio(collector, ("Append / sitt gulv" + tag).c_str(), "BM_Append" + n, "BM_AppendFloor" + n, 0);
        ratio(collector, ("tilfeldig skjermbilde / sitt gulv" + tag).c_str(), "BM_RandomScreen" + n,
              "BM_ScreenFloor" + n, 0);
    }
    std::printf("\nForhold mellom størrelsene:\n");
    ratio(collector, "åpning, 1 000 000 / 5 000", "BM_Open" + l, "BM_Open" + s, 2.0);
    ratio(collector, "åpning + første skjermbilde, 1 000 000 / 5 000", "BM_OpenFirstScreen" + l,
          "BM_OpenFirstScreen" + s, 2.0);
    ratio(collector, "oppstart, 1 000 000 / 5 000", "BM_Startup" + l, "BM_Startup" + s, 2.0);
    ratio(collector, "tilfeldig skjermbilde, 1 000 000 / 5 000", "BM_RandomScreen" + l, "BM_RandomScreen" + s,
          0);
    std::printf("  %-44s %8.2f byte/post   (mål: under 16)\n", "minne etter Last(), 1 000 000 poster",
                memory);
    return 0;
}

// Filtering a year table of 1,000,000 records on a female's number, on a two-day date range and on the
// discarded flag, walking every record that passes, each against a plain scan of the mapped file that tests
// the same condition on the raw bytes. The figures that matter are the ratios the summary prints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/db/table_testing.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kRecords = 1000000;

bench::Mapped& mapped() {
    static bench::Mapped m(bench::sharedTable(kRecords));
    return m;
}

// The conditions, with their constants taken from the table itself: the female of the middle record, and
// the day of the middle record and the day after.
struct Conditions {
    long female = 0;
    char fromDay[9] = {}, toDay[9] = {};
    std::string mor, dates, vraket = "ALTVRAKET=True";
    Conditions() {
        const bench::Mapped& m = mapped();
        const uint8_t* rec = m.record(m.records / 2);
        female = static_cast<long>(std::get<double>(db::decodeField(m.h, m.field("MOR"), rec)));
        const int32_t day = std::get<db::DateValue>(db::decodeField(m.h, m.field("DATO"), rec)).days;
        for (int k = 0; k < 2; ++k) {
            const rtl::YMD d = rtl::DecodeDate(day + k);
            std::snprintf(k ? toDay : fromDay, 9, "%04d%02d%02d", d.year, d.month, d.day);
        }
        mor = "MOR=" + std::to_string(female);
        dates = "DATO>=" + rtl::DateToStr(day) + " AND DATO<=" + rtl::DateToStr(day + 1);
    }
};

const Conditions& conditions() {
    static Conditions c;
    return c;
}

// The plainest test of each condition on the raw bytes: the digits of a right-aligned whole number, the
// eight date digits against the bounds, the logical byte.
bool morIs(const uint8_t* p, size_t n, long want) {
    size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    if (i == n) return false;
    long v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
    return i == n && v == want;
}

template <class Test>
void scan(benchmark::State& state, Test test) {
    const bench::Mapped& m = mapped();
    for (auto _ : state) {
        uint64_t passed = 0;
        for (uint32_t r = 0; r < m.records; ++r) {
            const uint8_t* rec = m.record(r);
            if (rec[0] != '*' && test(rec)) ++passed;
        }
        benchmark::DoNotOptimize(passed);
    }
}

void BM_ScanMor(benchmark::State& state) {
    const db::FieldDef& f = mapped().field("MOR");
    const long want = conditions().female;
    scan(state, [&](const uint8_t* rec) { return morIs(rec + f.offset, f.length, want); });
}
void BM_ScanDates(benchmark::State& state) {
    const db::FieldDef& f = mapped().field("DATO");
    const Conditions& c = conditions();
    scan(state, [&](const uint8_t* rec) {
        return std::memcmp(rec + f.offset, c.fromDay, 8) >= 0 && std::memcmp(rec + f.offset, c.toDay, 8) <= 0;
    });
}
void BM_ScanVraket(benchmark::State& state) {
    const db::FieldDef& f = mapped().field("ALTVRAKET");
    scan(state, [&](const uint8_t* rec) {
        const uint8_t b = rec[f.offset];
        return b == 'T' || b == 't' || b == 'Y' || b == 'y';
    });
}

// The dataset with the program's 29 field objects: switching the filter on and walking every row. Without
// an expression, the row hook takes the scan's own test of the discarded flag instead: what the cursor costs
// apart from the expression.
void filterAndWalk(benchmark::State& state, const std::string& expr) {
    db::TTable table;
    std::vector<std::unique_ptr<db::TField>> fields;
    for (const auto& f : reg::FileFields()) {
        if (f.type == 'D')
            fields.push_back(std::make_unique<db::TDateField>(table, f.name));
        else if (f.type == 'C')
            fields.push_back(std::make_unique<db::TStringField>(table, f.name, static_cast<int>(f.length)));
        else if (f.type == 'L')
            fields.push_back(std::make_unique<db::TBooleanField>(table, f.name));
        else if (f.name == "ENHET")
            fields.push_back(std::make_unique<db::TSmallintField>(table, f.name));
        else
            fields.push_back(std::make_unique<db::TFloatField>(table, f.name));
    }
    const auto file = bench::sharedTable(kRecords);
    table.setDatabaseName(file.parent_path().string());
    table.setTableName(file.filename().string());
    table.Open();
    table.setFilter(expr);
    const size_t at = mapped().field("ALTVRAKET").offset;
    const auto hook = [at](const uint8_t* rec) {
        const uint8_t b = rec[at];
        return b == 'T' || b == 't' || b == 'Y' || b == 'y';
    };
    uint64_t rows = 0;
    for (auto _ : state) {
        if (expr.empty())
            db::TableTesting::SetRowPredicate(table, hook);
        else
            table.setFiltered(true);
        rows = 0;
        for (table.First(); !table.Eof(); table.Next()) ++rows;
        if (expr.empty())
            db::TableTesting::SetRowPredicate(table, nullptr);
        else
            table.setFiltered(false);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rader"] = static_cast<double>(rows);
}

void BM_FilterMor(benchmark::State& state) {
    filterAndWalk(state, conditions().mor);
}
void BM_FilterDates(benchmark::State& state) {
    filterAndWalk(state, conditions().dates);
}
void BM_FilterVraket(benchmark::State& state) {
    filterAndWalk(state, conditions().vraket);
}
void BM_HookVraket(benchmark::State& state) {
    filterAndWalk(state, "");
}

BENCHMARK(BM_ScanMor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanVraket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterVraket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HookVraket)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const Conditions& c = conditions();
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=9";
    std::string only = "--benchmark_report_aggregates_only=true";
    // Repetitions of the filters and their scans take turns, so that a load on the machine that comes and
    // goes falls on both sides of each ratio.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {reps.data(), only.data(), interleave.data()});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    bench::MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf(
        "\nFilter på %u poster, medianer, forhold til mmap-skann med samme vilkår (mål: under 1.3x):\n",
        kRecords);
    const struct {
        const char* label;
        std::string expr;
        const char *filter, *scan;
    } rows[] = {{"hunn", c.mor, "BM_FilterMor", "BM_ScanMor"},
                {"to dager", c.dates, "BM_FilterDates", "BM_ScanDates"},
                {"vraket", c.vraket, "BM_FilterVraket", "BM_ScanVraket"},
                {"vraket", "(radkrok, uten uttrykk)", "BM_HookVraket", "BM_ScanVraket"}};
    for (const auto& r : rows) {
        const auto f = collector.median.find(r.filter), s = collector.median.find(r.scan);
        if (f == collector.median.end() || s == collector.median.end() || s->second <= 0) continue;
        const double ratio = f->second / s->second;
        std::printf("  %-9s %-40s %7.1f ms / %6.1f ms = %5.2fx%s\n", r.label, r.expr.c_str(), f->second * 1e3,
                    s->second * 1e3, ratio, ratio <= 1.3 ? "" : "  IKKE NÅDD");
    }
    return 0;
}

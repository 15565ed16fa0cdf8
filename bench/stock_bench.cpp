// The broodstock page over nine year tables of 100,000 records each against the dataset's plain walk of the
// same nine tables (every field of every record) and against a floor over the mapped bytes, all in the same
// run; the summary prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>

#include "bench/bench_support.h"
#include "platform/db/field_codec.h"
#include "platform/db/table.h"
#include "register/core/table_name.h"
#include "tools/report/html.h"
#include "tools/report/stock_page.h"
#include "tools/report/years.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kRecords = 100000;

// KESP97.DBF .. KESP05.DBF in a temporary directory, removed when the program ends (about 180 MB).
bench::TempDir gDir("kesp-avlsfisk-bench");

const std::filesystem::path& years() {
    static const bool made = [] {
        for (int y = report::kFirstYear; y <= report::kLastYear; ++y)
            sample::writeTable(gDir.path() / reg::TableNameOfYear(std::to_string(y)),
                               sample::YearPlan(y, sample::defaultSeed(y), kRecords));
        return true;
    }();
    (void)made;
    return gDir.path();
}

void BM_WalkNineYears(benchmark::State& state) {
    const auto& dir = years();
    for (auto _ : state) {
        double sum = 0;
        for (int y = report::kFirstYear; y <= report::kLastYear; ++y) {
            db::TTable t;
            t.setDatabaseName(dir.string());
            t.setTableName(reg::TableNameOfYear(std::to_string(y)));
            const bench::FieldWalk walk(t);
            t.Open();
            sum += walk.walk(t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 9 * kRecords);
}

// The floor: each table mapped, and of every live record only the five fields the page's figures come from
// (female, male, date, volume, fertilisation) decoded by the file layer, summed.
void BM_FloorNineYears(benchmark::State& state) {
    const auto& dir = years();
    for (auto _ : state) {
        double sum = 0;
        for (int y = report::kFirstYear; y <= report::kLastYear; ++y) {
            const bench::Mapped m(dir / reg::TableNameOfYear(std::to_string(y)));
            const db::FieldDef* f[] = {&m.field("MOR"), &m.field("FAR"), &m.field("DATO"), &m.field("VOLUM"),
                                       &m.field("PBEFRU")};
            for (uint32_t i = 0; i < m.records; ++i) {
                const uint8_t* rec = m.record(i);
                if (rec[0] == '*') continue;
                for (const db::FieldDef* d : f) {
                    const db::Value v = db::decodeField(m.h, *d, rec);
                    if (const double* n = std::get_if<double>(&v)) sum += *n;
                    if (const auto* t = std::get_if<db::DateValue>(&v)) sum += t->days;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 9 * kRecords);
}

// The page as the program makes it: read the nine tables, then write the page (to /dev/null, so that the
// disk does not enter the figure).
void BM_StockPage(benchmark::State& state) {
    const auto& dir = years();
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        const report::StockRead r = report::readStock(dir);
        report::Html out(sink);
        report::writeStockReport(out, r, dir.string(), 0);
        out.flush();
    }
    std::fclose(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 9 * kRecords);
}

BENCHMARK(BM_FloorNineYears)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WalkNineYears)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StockPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    years();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    std::printf("\nForhold mellom medianer (samme kjøring), 9 år à 100 000 poster:\n");
    bench::printRatio(c.median, 40, "avlsfisksiden / gjennomgang", "BM_StockPage", "BM_WalkNineYears", 3.0);
    bench::printRatio(c.median, 40, "avlsfisksiden / gulv", "BM_StockPage", "BM_FloorNineYears", 0);
    bench::printRatio(c.median, 40, "gjennomgang / gulv", "BM_WalkNineYears", "BM_FloorNineYears", 0);
    return 0;
}

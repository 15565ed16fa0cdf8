// The season report on a 1,000,000-record sample table against its floor, a raw scan of the mapped table
// decoding all 29 fields of every live record, and beside the dataset's plain walk of the same table (First,
// then Next until Eof, reading every field), all in the same run; the summary prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/raw_fields.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "tools/report/html.h"
#include "tools/report/page.h"
#include "tools/report/season.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kRecords = 1000000;

void BM_Walk(benchmark::State& state) {
    const auto file = bench::sharedTable(kRecords, "ny-rapport-");
    db::TTable t;
    t.setDatabaseName(file.parent_path().string());
    t.setTableName(file.filename().string());
    const bench::FieldWalk walk(t);
    t.Open();
    for (auto _ : state) benchmark::DoNotOptimize(walk.walk(t));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

// The floor: every live record of the mapped table, all 29 fields parsed raw.
void BM_RawScan(benchmark::State& state) {
    const bench::Mapped m(bench::sharedTable(kRecords, "ny-rapport-"));
    for (auto _ : state) {
        double sum = 0;
        for (uint32_t r = 0; r < m.records; ++r) {
            const uint8_t* rec = m.record(r);
            if (rec[0] != '*') sum += bench::rawFields(m.h, rec);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

// The whole report as the program makes it: read the table, then write the page (to /dev/null, so that the
// disk does not enter the figure).
void BM_Report(benchmark::State& state) {
    const auto file = bench::sharedTable(kRecords, "ny-rapport-");
    const int32_t reference = static_cast<int32_t>(rtl::EncodeDate(2001, 3, 20));
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        const report::Season s = report::readSeason(file);
        report::Html out(sink);
        report::writeReport(out, s, reference, reference);
        out.flush();
    }
    std::fclose(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

// What the page's size alone costs: as many bytes as the page has, each megabyte filled and handed to the
// sink (/dev/null), with nothing worked out; the least any writer of this page does.
void BM_PageSizeAlone(benchmark::State& state) {
    const auto file = bench::sharedTable(kRecords, "ny-rapport-");
    size_t bytes = 0;
    {
        const report::Season s = report::readSeason(file);
        report::Html out;
        report::writeReport(out, s, static_cast<int32_t>(rtl::EncodeDate(2001, 3, 20)),
                            static_cast<int32_t>(rtl::EncodeDate(2001, 3, 20)));
        bytes = out.str().size();
    }
    std::FILE* sink = std::fopen("/dev/null", "wb");
    std::vector<char> chunk(size_t{1} << 20);
    for (auto _ : state) {
        for (size_t done = 0; done < bytes; done += chunk.size()) {
            std::memset(chunk.data(), static_cast<int>('a' + done % 26), chunk.size());
            std::fwrite(chunk.data(), 1, std::min(chunk.size(), bytes - done), sink);
        }
    }
    std::fclose(sink);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// The reading alone, to show how the report's time divides.
void BM_ReportRead(benchmark::State& state) {
    const auto file = bench::sharedTable(kRecords, "ny-rapport-");
    for (auto _ : state) benchmark::DoNotOptimize(report::readSeason(file).batches.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReportRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PageSizeAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::sharedTable(kRecords, "ny-rapport-");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    auto ratio = [&](const char* label, const char* a, const char* b, double aim) {
        if (!c.median.count(a) || !c.median.count(b) || c.median[b] <= 0) return;
        const double r = c.median[a] / c.median[b];
        std::printf("  %-48s %6.2fx", label, r);
        if (aim > 0) std::printf("   (mål: høyst %.1fx%s)", aim, r <= aim ? "" : "  IKKE NÅDD");
        std::printf("\n");
    };
    std::printf("\nForhold mellom medianer (samme kjøring), 1 000 000 poster:\n");
    ratio("rapport / rå skanning av alle felt (gulvet)", "BM_Report", "BM_RawScan", 4.0);
    ratio("lesing til rapporten / rå skanning", "BM_ReportRead", "BM_RawScan", 0);
    ratio("sidens størrelse alene / rå skanning", "BM_PageSizeAlone", "BM_RawScan", 0);
    ratio("rapport / gjennomgang", "BM_Report", "BM_Walk", 0);
    ratio("lesing til rapporten / gjennomgang", "BM_ReportRead", "BM_Walk", 0);
    return 0;
}

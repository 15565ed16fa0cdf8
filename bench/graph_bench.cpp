// The daily volume graph of a 1,000,000-record year table against the floor: a plain pass over the mapped
// file that sums the same rounded volumes per day. Both run in the same process; the summary prints the
// ratio of the medians.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "graph/daily_volume.h"
#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/db/table_testing.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/canvas.h"
#include "selection/sort.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr int kYear = 2001;
constexpr int kW = 183;
constexpr int kH = 201;

// A table of its own (the graph adds the date tag to it), made once and kept in the build tree.
std::filesystem::path dataFile() {
    return bench::sampleTable(std::filesystem::path(KESP_BENCH_DATA_DIR) / "graph", "KESP01.DBF", "ny.dbf",
                              kRecords);
}

struct GraphTable {
    db::TTable table;
    db::TDateField dato{table, "DATO"};
    db::TFloatField volum{table, "VOLUM"};
    explicit GraphTable(const std::filesystem::path& file = dataFile()) {
        table.setDatabaseName(file.parent_path().string());
        table.setTableName(file.filename().string());
        table.Open();
    }
};

struct Picture {
    QImage image{kW, kH, QImage::Format_RGB32};
    ui::TCanvas canvas{&image};
};

void draw(GraphTable& t, Picture& p, bool dateOrder) {
    graph::DrawDailyVolume({t.table, t.dato, t.volum, [&p]() -> ui::TCanvas& { return p.canvas; }, kW, kH,
                            kYear, false,
                            [&] {
                                if (dateOrder) sel::SelectIndex(t.table, "DATO");
                            }});
}

// The floor: the file mapped, each live record's date and volume read from their bytes, the volume rounded
// as the graph rounds it and added to its day's sum.
// Days since 30.12.1899 of the eight digits YYYYMMDD; -1 for a blank or impossible date.
int32_t dayOf(const uint8_t* p) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v[i] = p[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    if (m < 1 || m > 12 || d < 1 || d > rtl::DaysInMonth(y, m)) return -1;
    // Days from civil (proleptic Gregorian), shifted to the 1899-12-30 origin.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

// A number field's text rounded to the nearest whole number, a half to the even neighbour; blank is 0.
int64_t roundedOf(const uint8_t* p, uint32_t len) {
    uint32_t i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    int64_t whole = 0;
    while (i < len && p[i] >= '0' && p[i] <= '9') whole = whole * 10 + (p[i++] - '0');
    int cmp = 0;  // fraction against one half
    if (i < len && p[i] == '.') {
        ++i;
        if (i < len && p[i] >= '0' && p[i] <= '9') {
            const int first = p[i++] - '0';
            bool rest = false;
            while (i < len && p[i] >= '0' && p[i] <= '9') rest |= p[i++] != '0';
            cmp = first > 5 || (first == 5 && rest) ? 1 : first == 5 ? 0 : -1;
        } else {
            cmp = -1;
        }
    } else {
        cmp = -1;
    }
    if (cmp > 0 || (cmp == 0 && (whole & 1))) ++whole;
    return negative ? -whole : whole;
}

std::vector<int64_t> mappedDaySums(const bench::Mapped& m, int32_t origin) {
    const db::FieldDef& dato = m.field("DATO");
    const db::FieldDef& volum = m.field("VOLUM");
    std::vector<int64_t> sums(400, 0);
    const uint8_t* rec = m.data + m.h.headerLength;
    for (uint32_t r = 0; r < m.records; ++r, rec += m.h.recordLength) {
        if (rec[0] == '*') continue;
        const int32_t day = dayOf(rec + dato.offset);
        if (day < origin) continue;
        const size_t column = size_t(day - origin);
        if (column >= sums.size()) sums.resize(column + 1, 0);
        sums[column] += roundedOf(rec + volum.offset, volum.length);
    }
    return sums;
}

// The picture that the floor's sums give, drawn with the same canvas.
QImage pictureOf(const std::vector<int64_t>& sums) {
    Picture p;
    p.image.fill(Qt::white);
    p.canvas.Pen.Style = ui::TPenStyle::psDot;
    for (int x : {31, 59, 90, 120, 151, 181}) {
        p.canvas.MoveTo(x, kH);
        p.canvas.LineTo(x, 0);
    }
    p.canvas.Pen.Style = ui::TPenStyle::psSolid;
    for (size_t x = 0; x < sums.size() && x < size_t(kW); ++x) {
        const int64_t s = std::clamp<int64_t>(sums[x], INT32_MIN, INT32_MAX);
        p.canvas.MoveTo(int(x), kH);
        p.canvas.LineTo(int(x), kH - int(s / 200));
    }
    return p.image;
}

// After a filter command or an opening the table learns its rows anew, and the drawing walks the tag from
// its start; a click on the picture redraws over rows the table already knows.
void BM_GraphAfterFilter(benchmark::State& state) {
    GraphTable t;
    Picture p;
    draw(t, p, true);  // adds the tag where the file has none yet
    for (auto _ : state) {
        state.PauseTiming();
        db::TableTesting::SetRowPredicate(t.table, nullptr);
        state.ResumeTiming();
        draw(t, p, true);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

void BM_GraphRedraw(benchmark::State& state) {
    GraphTable t;
    Picture p;
    draw(t, p, true);
    for (auto _ : state) draw(t, p, true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

// The same drawing in the order of the file, for what walking the tag costs.
void BM_GraphNaturalOrderAfterFilter(benchmark::State& state) {
    GraphTable t;
    Picture p;
    for (auto _ : state) {
        state.PauseTiming();
        db::TableTesting::SetRowPredicate(t.table, nullptr);
        state.ResumeTiming();
        draw(t, p, false);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

void BM_MappedDaySums(benchmark::State& state) {
    bench::Mapped m(dataFile());
    const int32_t origin = int32_t(rtl::EncodeDate(kYear, 1, 1));
    for (auto _ : state) benchmark::DoNotOptimize(mappedDaySums(m, origin));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

BENCHMARK(BM_GraphAfterFilter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GraphRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GraphNaturalOrderAfterFilter)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MappedDaySums)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ratio(const bench::MedianCollector& c, const char* label, const std::string& a, const std::string& b,
           double aim) {
    bench::printRatio(c.median, 48, label, a, b, aim);
}

// The graph in date order must show what the floor's sums give.
bool samePicture(const std::filesystem::path& file) {
    GraphTable t(file);
    Picture p;
    draw(t, p, true);
    bench::Mapped m(file);
    return p.image == pictureOf(mappedDaySums(m, int32_t(rtl::EncodeDate(kYear, 1, 1))));
}

// At a million records every bar reaches the top; a year of natural size shows the heights.
bool samePictureOnANaturalYear() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kesp-graph-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    sample::writeTable(dir / "KESP01.DBF", sample::YearPlan(kYear, sample::defaultSeed(kYear)));
    const bool same = samePicture(dir / "KESP01.DBF");
    std::filesystem::remove_all(dir);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const bool same = samePictureOnANaturalYear() && samePicture(dataFile());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\nForhold mellom medianer (samme kjøring, %u poster):\n", kRecords);
    ratio(collector, "graf etter filter, DATO / mmap-dagsummer", "BM_GraphAfterFilter", "BM_MappedDaySums",
          1.5);
    ratio(collector, "ny tegning, DATO / mmap-dagsummer", "BM_GraphRedraw", "BM_MappedDaySums", 1.5);
    ratio(collector, "graf etter filter, naturlig orden / mmap", "BM_GraphNaturalOrderAfterFilter",
          "BM_MappedDaySums", 0);
    ratio(collector, "graf etter filter, DATO / naturlig orden", "BM_GraphAfterFilter",
          "BM_GraphNaturalOrderAfterFilter", 0);
    std::printf("  %-48s %s\n", "grafen lik bildet av mmap-dagsummene", same ? "ja" : "NEI");
    return same ? 0 : 1;
}

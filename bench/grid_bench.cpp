// What the grid holds per record beyond the dataset, on a table of 1,000,000 records after moving to the
// last record (every row known): the grid's own share of the memory, beside the dataset's alone measured
// the same way in the same run. The view holds only a screenful of rows, so the grid's share should be
// next to nothing whatever the table's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbgrid_model.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kRecords = 1000000;

// The table under the system's temporary directory, removed when the program ends (about 200 MB).
class Table {
  public:
    std::filesystem::path get() {
        const auto file = dir_.path() / "KESP01.DBF";
        if (!std::filesystem::exists(file))
            sample::writeTable(file, sample::YearPlan(2001, sample::defaultSeed(2001), kRecords));
        return file;
    }

  private:
    bench::TempDir dir_{"kesp-grid-bench"};
};

Table table;

// Heap in use, counted by the allocator: freed memory that stays resident does not blur the next figure.
double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

struct Opened {
    db::TTable t;
    db::TFloatField grnr{t, "GRNR"};
    db::TFloatField volum{t, "VOLUM"};
    db::TDateField dato{t, "DATO"};
    db::TDataSource source{&t};
    explicit Opened(const std::filesystem::path& file) {
        t.setDatabaseName(file.parent_path().string());
        t.setTableName(file.filename().string());
    }
};

// Bytes a record that opening and moving to the last record adds, with or without a grid on the table.
double bytesPerRecord(bool withGrid, double& rows) {
    Opened o(table.get());
    std::unique_ptr<ui::TDBGrid> grid;
    if (withGrid) {
        grid = std::make_unique<ui::TDBGrid>();
        grid->resize(700, 350);
        grid->setDataSource(&o.source);
        grid->show();
        QApplication::processEvents();
    }
    const double before = heapBytes();
    o.t.Open();
    o.t.Last();
    QApplication::processEvents();
    const double after = heapBytes();
    rows = static_cast<double>(grid ? grid->RowCount() : o.t.RowsKnown());
    return (after - before) / kRecords;
}

void BM_GridMemory(benchmark::State& state) {
    double dataset = 0, both = 0, rows = 0;
    for (auto _ : state) {
        dataset = bytesPerRecord(false, rows);
        both = bytesPerRecord(true, rows);
    }
    state.counters["grid_rows"] = rows;
    state.counters["dataset_byte_per_record"] = dataset;
    state.counters["grid_byte_per_record"] = both - dataset;
}
BENCHMARK(BM_GridMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main window driven offscreen on year tables of 5,000 and 1,000,000 records, as a user meets it: start
// to a settled picture, the first click on the graph button (the date tag built, the day sums taken in one
// pass), "alle" with the graph shown, Ctrl+End in the grid after "alle". The summary prints the ratio of each
// figure on the large table to the small one's, and the peak memory of a run that shows the graph, in bytes a
// record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Kespunit.h"
#include "bench/bench_support.h"
#include "platform/ui/application.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSmall = 5000;
constexpr uint32_t kLarge = 1000000;

bench::TempDir work{"kesp-window-bench"};

// The year table of records records as the working directory's KESP01.DBF, with no index beside it.
fs::path freshCopy(uint32_t records) {
    const fs::path dir = work.path() / std::to_string(records);
    fs::remove_all(dir);
    fs::create_directories(dir / "K");
    fs::copy_file(bench::sharedTable(records), dir / "KESP01.DBF");
    // On the disk before the window opens it, as a user's table lies there: else the first sync of the
    // table (the index's mark in its header) waits for the copy's 203 MB to be written.
    const int fd = ::open((dir / "KESP01.DBF").c_str(), O_RDONLY);
    if (fd < 0 || ::fdatasync(fd) != 0) std::abort();
    ::close(fd);
    return dir;
}

// The window started in dir as the program starts it; errors would be boxes, so they end the run.
std::unique_ptr<TKespForm> start(const fs::path& dir) {
    fs::current_path(dir);
    setenv("KESP_K_DRIVE", (dir / "K").c_str(), 1);
    auto form = std::make_unique<TKespForm>();
    form->ShowMaximized();
    QApplication::processEvents();
    return form;
}

// Everything the click set going has run, the window's repaints among it.
void settle(TKespForm&) {
    QApplication::processEvents();
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
}

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

uint32_t records(const benchmark::State& state) {
    return static_cast<uint32_t>(state.range(0));
}

void BM_WindowStart(benchmark::State& state) {
    const fs::path dir = freshCopy(records(state));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto form = start(dir);
        settle(*form);
        state.SetIterationTime(seconds(t0));
    }
}

void BM_FirstGraphClick(benchmark::State& state) {
    for (auto _ : state) {
        // The date tag is built by the first click: a table without it each time.
        const fs::path dir = freshCopy(records(state));
        auto form = start(dir);
        settle(*form);
        const auto t0 = Clock::now();
        click(form->GrafKnapp);
        settle(*form);
        state.SetIterationTime(seconds(t0));
    }
}

void BM_AlleWithGraph(benchmark::State& state) {
    const fs::path dir = freshCopy(records(state));
    auto form = start(dir);
    click(form->GrafKnapp);
    settle(*form);
    for (auto _ : state) {
        click(form->SpeedButton4);
        settle(*form);
        const auto t0 = Clock::now();
        click(form->AlleKnapp);
        settle(*form);
        state.SetIterationTime(seconds(t0));
    }
}

void BM_CtrlEndAfterAlle(benchmark::State& state) {
    const fs::path dir = freshCopy(records(state));
    auto form = start(dir);
    settle(*form);
    for (auto _ : state) {
        click(form->SpeedButton4);
        click(form->AlleKnapp);
        settle(*form);
        const auto t0 = Clock::now();
        QTest::keyClick(form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        settle(*form);
        state.SetIterationTime(seconds(t0));
    }
}

#define WINDOW_BENCH(fn)             \
    BENCHMARK(fn)                    \
        ->Arg(kSmall)                \
        ->Arg(kLarge)                \
        ->UseManualTime()            \
        ->Iterations(1)              \
        ->Repetitions(5)             \
        ->ReportAggregatesOnly(true) \
        ->Unit(benchmark::kMillisecond)
WINDOW_BENCH(BM_WindowStart);
WINDOW_BENCH(BM_FirstGraphClick);
WINDOW_BENCH(BM_AlleWithGraph);
WINDOW_BENCH(BM_CtrlEndAfterAlle);

// The process's peak resident memory (VmHWM) in bytes.
double peakBytes() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// A run of its own that shows the graph: its peak beyond the peak of the window on an empty year, a record.
int peakChild(uint32_t n) {
    const fs::path dir = freshCopy(n);
    double base = 0;
    {
        // The window's own cost (fonts, pictures, Qt) is the same whatever the table holds.
        const fs::path empty = work.path() / "empty";
        fs::create_directories(empty / "K");
        fs::copy_file(bench::sharedTable(kSmall), empty / "KESP01.DBF", fs::copy_options::overwrite_existing);
        auto form = start(empty);
        settle(*form);
        base = peakBytes();
    }
    auto form = start(dir);
    click(form->GrafKnapp);
    settle(*form);
    const double peak = peakBytes();
    // What the file itself holds a record, for the figure beyond it.
    const double file = static_cast<double>(fs::file_size(dir / "KESP01.DBF")) / n;
    std::printf("%.3f %.3f\n", (peak - base) / n, file);
    return 0;
}

double peakPerRecord(const char* self, uint32_t n, double& file) {
    const std::string out = (work.path() / "peak.txt").string();
    const std::string arg = std::to_string(n);
    const std::string cmd = std::string("'") + self + "' --peak-child " + arg + " > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return -1;
    std::ifstream in(out);
    double v = -1;
    in >> v >> file;
    return v;
}

// Medians by function name and argument ("BM_WindowStart/5000").
class Medians : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                median[r.run_name.function_name + "/" + r.run_name.args] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application::setErrorReporter([](const std::string&, const std::string& message) {
        std::fprintf(stderr, "feil: %s\n", message.c_str());
        std::exit(1);
    });
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--peak-child")
        return peakChild(static_cast<uint32_t>(std::stoul(argv[2])));
    const fs::path oldCwd = fs::current_path();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Medians collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    fs::current_path(oldCwd);

    std::printf("\nForhold mellom medianer, %u mot %u poster (samme kjøring; mål: under 2x):\n", kLarge,
                kSmall);
    const std::string small = "/" + std::to_string(kSmall), large = "/" + std::to_string(kLarge);
    for (const char* name :
         {"BM_WindowStart", "BM_FirstGraphClick", "BM_AlleWithGraph", "BM_CtrlEndAfterAlle"})
        bench::printRatio(collector.median, 40, name, std::string(name) + large, std::string(name) + small,
                          2.0);
    double file = 0;
    const double peak = peakPerRecord(argv[0], kLarge, file);
    std::printf("  %-40s %8.2f byte/post, fila selv %.2f\n", "topp i minnet med grafen, 1 000 000 poster",
                peak, file);
    std::printf("  %-40s %8.2f byte/post (mål: under 6)\n", "utover fila", peak - file);
    return 0;
}

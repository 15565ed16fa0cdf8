// The production index on a year table of 1,000,000 records: building a tag, switching between two tags,
// the first screenful in a tag's order, and 1,000 appends with two tags kept, each beside its floor (the
// plainest pass over the bytes that does the same work) measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/mdx_index.h"
#include "platform/db/table.h"
#include "tools/sample_data.h"

namespace {

constexpr uint32_t kRecords = 1000000;

// The shared sample in the build tree (as the other benchmarks use it), and copies of it under the system's
// temporary directory that this program writes to, removed when it ends.
class Tables {
  public:
    std::filesystem::path sample() { return bench::sharedTable(kRecords); }
    // A copy named name, with the tags given (made once); of a sample of records records when not the
    // shared one.
    std::filesystem::path copy(const std::string& name, const std::vector<std::string>& tags,
                               uint32_t records = kRecords) {
        const std::filesystem::path& dir = dir_.path();
        const auto file = dir / (name + ".DBF");
        if (std::filesystem::exists(file)) return file;
        if (records == kRecords)
            std::filesystem::copy_file(sample(), file);
        else
            sample::writeTable(file, sample::YearPlan(2001, sample::defaultSeed(2001), records));
        db::TTable t;
        t.setDatabaseName(dir.string());
        t.setTableName(file.filename().string());
        t.setExclusive(true);
        t.Open();
        for (const auto& tag : tags) t.AddIndex(tag, tag, {});
        return file;
    }

  private:
    bench::TempDir dir_{"kesp-index-bench"};
};

Tables tables;

struct Opened {
    db::TTable table;
    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField mor{table, "MOR"};
    db::TFloatField volum{table, "VOLUM"};
    db::TDateField dato{table, "DATO"};
    db::HeaderInfo h;  // the layout, for decoding rows as the grid does
    explicit Opened(const std::filesystem::path& file)
        : h(db::DbfFile::open(file, db::OpenMode::ReadOnly)->info()) {
        table.setDatabaseName(file.parent_path().string());
        table.setTableName(file.filename().string());
        table.Open();
    }
};

// A new tag over DATO (or MOR, a number) from every record: keys made, sorted, written as pages.
void buildTag(benchmark::State& state, const char* name) {
    const auto file = tables.copy("BYGG", {});
    auto f = db::DbfFile::open(file, db::OpenMode::Exclusive);
    const auto mdx = file.parent_path() / "BYGG.MDX";
    const int field = f->fieldIndex(name);
    for (auto _ : state) {
        auto ix = db::MdxIndex::create(mdx, *f);
        ix->addTag(name, field, *f);
    }
}
void BM_BuildTag(benchmark::State& state) {
    buildTag(state, "DATO");
}
void BM_BuildNumberTag(benchmark::State& state) {
    buildTag(state, "MOR");
}

// The memory building the tag takes, beyond the table's own pages: a process of its own builds it while a
// thread samples its anonymous resident memory (the table is read in place through its mapping, whose pages
// are the file's), and the growth of the highest sample over what it held before is divided by the records.
// The growth of the whole peak (VmHWM, the file's pages read included) is kept beside it. -1 when it cannot
// be measured.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string k; in >> k;) {
        if (k == key) {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(1 << 20, '\n');
    }
    return -1;
}
struct BuildPeak {
    double beyondFile = -1;  // bytes a record
    double withFile = -1;
};
BuildPeak buildPeakPerRecord() {
    const auto file = tables.copy("BYGG", {});
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        BuildPeak peak;
        {
            auto f = db::DbfFile::open(file, db::OpenMode::Exclusive);
            auto ix = db::MdxIndex::create(file.parent_path() / "BYGG.MDX", *f);
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
            const long before = statusKb("VmRSS:"), anonBefore = statusKb("RssAnon:");
            std::atomic<bool> done{false};
            std::atomic<long> anonPeak{anonBefore};
            std::thread sampler([&] {
                while (!done.load()) {
                    anonPeak = std::max(anonPeak.load(), statusKb("RssAnon:"));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
            ix->addTag("DATO", f->fieldIndex("DATO"), *f);
            done = true;
            sampler.join();
            const long top = statusKb("VmHWM:");
            if (before >= 0 && top >= 0) peak.withFile = double(top - before) * 1024 / f->recordCount();
            if (anonBefore >= 0) peak.beyondFile = double(anonPeak - anonBefore) * 1024 / f->recordCount();
        }
        if (::write(fds[1], &peak, sizeof peak) != sizeof peak) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    BuildPeak peak;
    if (::read(fds[0], &peak, sizeof peak) != sizeof peak) peak = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return peak;
}

// Floor: the same keys (the date's eight digits, or the number's, as a number) with their record numbers,
// read from the mapped file and sorted in memory.
void buildTagFloor(benchmark::State& state, const char* name) {
    const auto file = tables.sample();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const size_t size = std::filesystem::file_size(file);
    const auto* base = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
    const db::HeaderInfo h = db::parseHeader({base, std::min<size_t>(size, 65536)}, size, "floor");
    const db::FieldDef& f = h.fields[static_cast<size_t>(
        std::find_if(h.fields.begin(), h.fields.end(), [&](const auto& d) { return d.name == name; }) -
        h.fields.begin())];
    std::vector<uint64_t> keys(h.headerRecordCount);
    // The digits' count a constant where the field is a date's eight, so that the loop is unrolled as a
    // plain parse of eight digits would be.
    auto makeKeys = [&](auto length) {
        for (uint32_t r = 0; r < h.headerRecordCount; ++r) {
            const uint8_t* p = base + h.headerLength + static_cast<size_t>(r) * h.recordLength + f.offset;
            uint64_t v = 0;
            for (uint32_t i = 0; i < static_cast<uint32_t>(length); ++i)
                v = v * 10 + static_cast<uint64_t>(p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
            keys[r] = (v << 32) | (r + 1);
        }
    };
    for (auto _ : state) {
        if (f.length == 8)
            makeKeys(std::integral_constant<uint32_t, 8>{});
        else
            makeKeys(uint32_t{f.length});
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    ::munmap(const_cast<uint8_t*>(base), size);
    ::close(fd);
}
void BM_BuildTagFloor(benchmark::State& state) {
    buildTagFloor(state, "DATO");
}
void BM_BuildNumberTagFloor(benchmark::State& state) {
    buildTagFloor(state, "MOR");
}

// The first screenful (30 rows) read through the grid's path: by row, every field of each row decoded.
void readScreenful(db::TTable& t, const db::HeaderInfo& h) {
    t.FetchRows(30);
    for (size_t row = 0; row < 30 && row < t.RowsKnown(); ++row) {
        const uint8_t* rec = t.RowBuffer(row);
        for (const db::FieldDef& f : h.fields) benchmark::DoNotOptimize(db::decodeField(h, f, rec));
    }
}

// Switching between two existing tags on the open table, each switch followed by its first screenful.
void BM_SwitchTags(benchmark::State& state) {
    Opened t(tables.copy("TO", {"DATO", "MOR"}));
    for (auto _ : state) {
        t.table.setIndexName("DATO");
        readScreenful(t.table, t.h);
        t.table.setIndexName("MOR");
        readScreenful(t.table, t.h);
    }
}

// The first screenful in a tag's order after choosing it on a table open in natural order.
void BM_FirstScreenfulInTagOrder(benchmark::State& state) {
    Opened t(tables.copy("TO", {"DATO", "MOR"}));
    for (auto _ : state) {
        t.table.setIndexName("");
        t.table.setIndexName("DATO");
        readScreenful(t.table, t.h);
    }
}

// The same with the checks of every page a walk reads (key order, the parent's bound, no page of another
// tag) and without them, in the same run: what the checks add to the first screenful.
void firstScreenful(benchmark::State& state, bool checks) {
    Opened t(tables.copy("TO", {"DATO", "MOR"}));
    db::setIndexReadChecks(checks);
    for (auto _ : state) {
        t.table.setIndexName("");
        t.table.setIndexName("DATO");
        readScreenful(t.table, t.h);
    }
    db::setIndexReadChecks(true);
}
void BM_FirstScreenfulChecked(benchmark::State& state) {
    firstScreenful(state, true);
}
void BM_FirstScreenfulUnchecked(benchmark::State& state) {
    firstScreenful(state, false);
}

// Opening the table in DATO order, its first screenful and closing: the opening looks at the index's stamp
// of the table (in step: nothing to build), and the walk's page checks are on or off.
void openFirstScreenful(benchmark::State& state, bool checks) {
    const auto file = tables.copy("TO", {"DATO", "MOR"});
    const db::HeaderInfo h = db::DbfFile::open(file, db::OpenMode::ReadOnly)->info();
    db::TTable table;
    table.setDatabaseName(file.parent_path().string());
    table.setTableName(file.filename().string());
    table.setIndexName("DATO");
    db::setIndexReadChecks(checks);
    for (auto _ : state) {
        table.Open();
        readScreenful(table, h);
        table.Close();
    }
    db::setIndexReadChecks(true);
}
void BM_OpenFirstScreenfulChecked(benchmark::State& state) {
    openFirstScreenful(state, true);
}
void BM_OpenFirstScreenfulUnchecked(benchmark::State& state) {
    openFirstScreenful(state, false);
}

// The look alone that every opening, refresh and write takes: the not-finished mark and the table's stamp
// held against the table.
void BM_IndexInStep(benchmark::State& state) {
    const auto file = tables.copy("TO", {"DATO", "MOR"});
    auto f = db::DbfFile::open(file, db::OpenMode::Shared);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(file), *f, true);
    f->setWriteHook(ix.get());
    for (auto _ : state) benchmark::DoNotOptimize(f->settleIndex());
    f->setWriteHook(nullptr);
}

// Floor for both: the tag's first leaf found through the mapped index file (root, then the first child
// down to the leaf), its first 30 record numbers, and those records decoded from the mapped table.
void BM_FirstScreenfulFloor(benchmark::State& state) {
    const auto file = tables.copy("TO", {"DATO", "MOR"});
    const auto mdxFile = file.parent_path() / "TO.MDX";
    auto map = [](const std::filesystem::path& p, size_t& size) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        size = std::filesystem::file_size(p);
        const auto* b = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        ::close(fd);
        return b;
    };
    size_t dbfSize = 0, mdxSize = 0;
    const uint8_t* dbf = map(file, dbfSize);
    const uint8_t* mdx = map(mdxFile, mdxSize);
    const db::HeaderInfo h = db::parseHeader({dbf, std::min<size_t>(dbfSize, 65536)}, dbfSize, "floor");
    auto le32 = [](const uint8_t* p) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    };
    for (auto _ : state) {
        for (int tag = 0; tag < 2; ++tag) {
            const uint32_t header = le32(mdx + 544 + 32 * tag);
            const uint8_t* th = mdx + size_t{header} * 512;
            const uint32_t item = th[18] | (th[19] << 8);
            const uint8_t* node = mdx + size_t{le32(th)} * 512;
            while (le32(node + 8 + le32(node) * item) != 0) node = mdx + size_t{le32(node + 8)} * 512;
            for (uint32_t i = 0; i < 30 && i < le32(node); ++i) {
                const uint8_t* rec =
                    dbf + h.headerLength + size_t{le32(node + 8 + i * item) - 1} * h.recordLength;
                for (const db::FieldDef& f : h.fields) benchmark::DoNotOptimize(db::decodeField(h, f, rec));
            }
        }
    }
    ::munmap(const_cast<uint8_t*>(dbf), dbfSize);
    ::munmap(const_cast<uint8_t*>(mdx), mdxSize);
}

// The first walk of a tag: the order chosen anew (as after a filter command or an opening), then First and
// Next to the end, every row learned from the tag on the way; and the same walk again over rows known.
constexpr uint32_t kSmall = 5000;
std::filesystem::path walkTable(uint32_t records) {
    return records == kRecords ? tables.copy("TO", {"DATO", "MOR"})
                               : tables.copy("TO" + std::to_string(records), {"DATO", "MOR"}, records);
}
void walkRows(db::TTable& t) {
    size_t rows = 0;
    for (t.First(); !t.Eof(); t.Next()) ++rows;
    benchmark::DoNotOptimize(rows);
}
void BM_FirstTagWalk(benchmark::State& state, uint32_t records) {
    Opened t(walkTable(records));
    for (auto _ : state) {
        t.table.setIndexName("");
        t.table.setIndexName("DATO");
        walkRows(t.table);
    }
}
void BM_KnownTagWalk(benchmark::State& state, uint32_t records) {
    Opened t(walkTable(records));
    t.table.setIndexName("DATO");
    walkRows(t.table);
    for (auto _ : state) walkRows(t.table);
}

// The index's part of the first walk: every record number of the tag, the table not read.
void BM_TagEntries(benchmark::State& state) {
    const auto file = walkTable(kRecords);
    auto f = db::DbfFile::open(file, db::OpenMode::ReadOnly);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(file), *f, false);
    for (auto _ : state) {
        auto walk = ix->walk(static_cast<size_t>(ix->findTag("DATO")));
        uint64_t sum = 0;
        while (const auto recno = walk->next()) sum += *recno;
        benchmark::DoNotOptimize(sum);
    }
}

// A file mapped as it is, for the floors that read the index.
struct MappedFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    explicit MappedFile(const std::filesystem::path& p) : size(std::filesystem::file_size(p)) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        data = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        ::close(fd);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { ::munmap(const_cast<uint8_t*>(data), size); }
};

// Floors: the tag's leaves in order through the mapped index file, each record number given to use (the
// first tag is DATO).
template <class Use>
void eachMappedEntry(const MappedFile& mdx, Use&& use) {
    auto le32 = [](const uint8_t* p) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    };
    const uint8_t* th = mdx.data + size_t{le32(mdx.data + 544)} * 512;
    const uint32_t item = th[18] | (th[19] << 8);
    auto visit = [&](auto& self, uint32_t page) -> void {
        const uint8_t* node = mdx.data + size_t{page} * 512;
        const uint32_t n = le32(node);
        if (le32(node + 8 + n * item) == 0) {
            for (uint32_t i = 0; i < n; ++i) use(le32(node + 8 + i * item));
            return;
        }
        for (uint32_t i = 0; i <= n; ++i) self(self, le32(node + 8 + i * item));
    };
    visit(visit, le32(th));
}
MappedFile mappedIndexOf(const std::filesystem::path& file) {
    return MappedFile(file.parent_path() / (file.stem().string() + ".MDX"));
}
// The record numbers summed.
void BM_TagEntriesFloor(benchmark::State& state) {
    const MappedFile mdx = mappedIndexOf(walkTable(kRecords));
    for (auto _ : state) {
        uint64_t sum = 0;
        eachMappedEntry(mdx, [&](uint32_t recno) { sum += recno; });
        benchmark::DoNotOptimize(sum);
    }
}
// Each record's deletion flag read from the mapped table.
void BM_TagWalkFloor(benchmark::State& state, uint32_t records) {
    const auto file = walkTable(records);
    const bench::Mapped dbf(file);
    const MappedFile mdx = mappedIndexOf(file);
    for (auto _ : state) {
        size_t live = 0;
        eachMappedEntry(mdx, [&](uint32_t recno) { live += dbf.record(recno - 1)[0] != '*'; });
        benchmark::DoNotOptimize(live);
    }
}

// The first screenful of a female's batches ("MOR=" her number) with a tag on MOR: answered from the tag,
// it must cost about the same on 5,000 and on 1,000,000 records.
void BM_FemaleFilterScreenful(benchmark::State& state) {
    const auto records = static_cast<uint32_t>(state.range(0));
    Opened t(tables.copy("MOR" + std::to_string(records), {"MOR"}, records));
    t.table.MoveToRow(t.table.RowsKnown() > 10 ? 10 : 0);
    const std::string filter = "MOR=" + t.mor.AsString();
    for (auto _ : state) {
        t.table.setFiltered(false);
        t.table.setFilter(filter);
        t.table.setFiltered(true);
        readScreenful(t.table, t.h);
    }
}

// 1,000 appends through the dataset, each durable, on the table with two tags kept and on one without.
void appendThousand(benchmark::State& state, const std::filesystem::path& file) {
    Opened t(file);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            t.table.Append();
            t.grnr.setAsFloat(90000 + i);
            t.mor.setAsFloat(i % 400);
            t.dato.setAsDateTime(37000 + i % 90);
            t.volum.setAsFloat(12.5);
            t.table.Post();
        }
    }
}
void BM_ThousandAppendsTwoTags(benchmark::State& state) {
    appendThousand(state, tables.copy("TO", {"DATO", "MOR"}));
}
void BM_ThousandAppendsNoTags(benchmark::State& state) {
    appendThousand(state, tables.copy("UTEN", {}));
}

}  // namespace

BENCHMARK(BM_BuildTag)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BuildTagFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BuildNumberTag)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BuildNumberTagFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SwitchTags)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FirstScreenfulInTagOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstScreenfulFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FirstScreenfulChecked)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_FirstScreenfulUnchecked)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_OpenFirstScreenfulChecked)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_OpenFirstScreenfulUnchecked)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_IndexInStep)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_TagEntries)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_TagEntriesFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_FirstTagWalk, small, kSmall)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_KnownTagWalk, small, kSmall)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_TagWalkFloor, small, kSmall)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_FirstTagWalk, large, kRecords)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_KnownTagWalk, large, kRecords)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_TagWalkFloor, large, kRecords)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FemaleFilterScreenful)->Arg(5000)->Arg(kRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandAppendsTwoTags)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ThousandAppendsNoTags)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // Repetitions with and without the index's checks take turns, so that a load on the machine that comes
    // and goes falls on both sides of each ratio.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    const BuildPeak buildPeak = buildPeakPerRecord();
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    std::printf("\nForhold mellom medianer (samme kjøring):\n");
    const auto ratio = [&](const char* label, const char* a, const char* b, double aim) {
        bench::printRatio(c.median, 52, label, a, b, aim);
    };
    ratio("bygge indeks / sortering i minnet", "BM_BuildTag", "BM_BuildTagFloor", 1.5);
    ratio("bygge tallindeks (MOR) / sortering i minnet", "BM_BuildNumberTag", "BM_BuildNumberTagFloor", 0);
    ratio("bytte DATO/MOR med skjermbilder / gulvet", "BM_SwitchTags", "BM_FirstScreenfulFloor", 2);
    ratio("DATO-indeksens postnumre / gulvet", "BM_TagEntries", "BM_TagEntriesFloor", 0);
    ratio("første gang gjennom DATO, 1 000 000 / gulvet", "BM_FirstTagWalk/large", "BM_TagWalkFloor/large",
          0);
    ratio("første gang gjennom DATO / kjente rader", "BM_FirstTagWalk/large", "BM_KnownTagWalk/large", 0);
    ratio("kjente rader gjennom DATO / gulvet", "BM_KnownTagWalk/large", "BM_TagWalkFloor/large", 0);
    // Per record: the large table's figure against the small one's.
    std::map<std::string, double> perRecord;
    for (const char* name : {"BM_FirstTagWalk", "BM_TagWalkFloor"}) {
        const std::string s = std::string(name) + "/small", l = std::string(name) + "/large";
        if (c.median.count(s) && c.median.count(l)) {
            perRecord[l] = c.median[l] / kRecords;
            perRecord[s] = c.median[s] / kSmall;
        }
    }
    bench::printRatio(perRecord, 52, "første gang gjennom DATO per post, 1 000 000 / 5 000",
                      "BM_FirstTagWalk/large", "BM_FirstTagWalk/small", 2);
    bench::printRatio(perRecord, 52, "gulvet per post, 1 000 000 / 5 000", "BM_TagWalkFloor/large",
                      "BM_TagWalkFloor/small", 0);
    std::printf("  %-52s %8.1f   (mål: under 16%s)\n", "minne ved bygging av DATO, byte per post",
                buildPeak.beyondFile,
                buildPeak.beyondFile >= 0 && buildPeak.beyondFile < 16 ? "" : "  IKKE NÅDD");
    std::printf("  %-52s %8.1f\n", "  med tabellens sider lest på plass", buildPeak.withFile);
    ratio("første skjermbilde i DATO-orden, med/uten kontroller", "BM_FirstScreenfulChecked",
          "BM_FirstScreenfulUnchecked", 1.1);
    ratio("åpning og første skjermbilde, med/uten kontroller", "BM_OpenFirstScreenfulChecked",
          "BM_OpenFirstScreenfulUnchecked", 1.1);
    ratio("blikket på stempelet / åpning og skjermbilde", "BM_IndexInStep", "BM_OpenFirstScreenfulUnchecked",
          0.1);
    return 0;
}

// Our production index read by an outside reader: XBase::Index (libdbd-xbase-perl) walks the tags we write
// and must come to the same records in the same order, with the keys the format prescribes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/mdx_index.h"
#include "platform/db/table.h"
#include "support/table_in_dir.h"
#include "support/tempdir.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

// Handed to Perl as the script to run; its first argument picks what it does, and this file uses
// "tags", "keys" and "find".
const std::string kScript = std::string(KESP_SOURCE_DIR) + "/tests/tools/interop/mdx.pl";

// Perl is started once per process, since the static keeps the answer for every later test. Any
// nonzero result counts as missing, whether Perl itself or the module is absent.
bool xbaseIndexMissing() {
    static const bool missing = std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") != 0;
    return missing;
}

// Two lowercase digits per byte, zero-padded, so the bytes 0A F8 become "0af8". The padding keeps
// the text comparable with the script's output, and b has room for the two digits and the
// terminating NUL.
std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Each test gets its own temporary directory, and a skip in SetUp keeps its body from running when
// the Perl module cannot be loaded.
class IndexInterop : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    void SetUp() override {
        if (xbaseIndexMissing())
            GTEST_SKIP() << "perl with XBase::Index is missing (Debian: libdbd-xbase-perl)";
    }
    // Takes the arguments by value because the script path is put in front of them. A nonzero exit
    // is recorded as a failure but does not stop the test, so the caller still compares whatever
    // was printed.
    std::string perl(std::vector<std::string> args) {
        args.insert(args.begin(), kScript);
        const auto r = toolrun::run("perl", args, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Every tag as our walk gives it ("recno key" lines, the key as makeKey makes it from the record),
    // held against what XBase reads.
    void expectXBaseReadsEveryTag(const fs::path& dbf) {
        auto file = db::DbfFile::open(dbf, db::OpenMode::ReadOnly);
        const auto mdx = db::MdxIndex::pathFor(dbf);
        ASSERT_TRUE(mdx);
        auto ix = db::MdxIndex::open(*mdx, *file, false);
        std::string names;
        for (size_t i = 0; i < ix->tagCount(); ++i) names += ix->tag(i).name + "\n";
        std::vector<std::string> sorted;
        std::istringstream in(names);
        for (std::string l; std::getline(in, l);) sorted.push_back(l);
        // The script's tag list is expected in byte order of the names, so the order in which the
        // tags were added does not matter here.
        std::sort(sorted.begin(), sorted.end());
        std::string want;
        for (const auto& n : sorted) want += n + "\n";
        EXPECT_EQ(perl({"tags", mdx->string()}), want);

        for (size_t i = 0; i < ix->tagCount(); ++i) {
            const db::mdx::TagInfo t = ix->tag(i);
            SCOPED_TRACE(t.name);
            const db::FieldDef& f = file->info().fields[static_cast<size_t>(ix->tagField(i))];
            std::string ours;
            auto walk = ix->walk(i);
            walk->beginBatch();
            // One buffer of the tag's key length serves every record. The key is built from the
            // record and not taken from our walk, so an entry left with an old key shows up as a
            // difference even where the record order agrees.
            std::vector<uint8_t> key(t.keyLength);
            size_t n = 0;
            while (auto recno = walk->next()) {
                db::mdx::makeKey(file->info(), f, t, file->record(*recno), key.data());
                ours += std::to_string(*recno) + " " + hex(key.data(), key.size()) + "\n";
                ++n;
            }
            walk->endBatch();
            // Comparing the two listings alone would pass if both readers left out the same
            // record; the count rules that out.
            EXPECT_EQ(n, file->recordCount());
            EXPECT_EQ(perl({"keys", mdx->string(), t.name}), ours);
        }
    }
};

struct Form {
    db::TTable table;
    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField mor{table, "MOR"};
    db::TDateField dato{table, "DATO"};
    db::TStringField motakr{table, "MOTAKR", 30};
    explicit Form(const fs::path& p) { testsupport::nameFile(table, p); }
    void addIndexes(const std::vector<std::string>& names) {
        table.Close();
        table.setExclusive(true);
        table.Open();
        for (const auto& n : names) table.AddIndex(n, n, {});
        table.Close();
        table.setExclusive(false);
        table.Open();
    }
};

TEST_F(IndexInterop, EmptyNegativeEqualAndNorwegianKeysReadTheSameInXBase) {
    for (const uint8_t driver : {uint8_t{0x57}, uint8_t{0x66}}) {  // code pages 1252 and 865
        SCOPED_TRACE(driver);
        const fs::path p = tmp / ("KANT" + std::to_string(driver) + ".DBF");
        db::DbfFile::create(
            p, 0x03, {{"GRNR", 'N', 5, 0}, {"MOR", 'N', 8, 2}, {"DATO", 'D', 8, 0}, {"MOTAKR", 'C', 30, 0}},
            driver);
        {
            // The block ends the life of this handle before the form opens the same file and asks
            // for it exclusively.
            auto f = db::DbfFile::open(p, db::OpenMode::Shared);
            // Rows become records 1 to 8 in this order. Equal keys are deliberate: MOR 12.5 in
            // records 1 and 4, DATO 37000 in 1, 3 and 7, "Bodø" in 3 and 7. Both readers must give
            // such ties in the same order. The value -9999.99 fills all eight characters of MOR.
            const struct {
                db::Value mor, dato, motakr;
            } rows[] = {
                {12.5, db::DateValue{37000}, db::TextValue{"Øksnes"}},
                {-3.25, db::DateValue{36900}, db::TextValue{"Ål"}},
                {db::Null{}, db::DateValue{37000}, db::TextValue{"Bodø"}},
                {12.5, db::Null{}, db::TextValue{"Ærfugl"}},
                {0.0, db::DateValue{-20000}, db::Null{}},
                {-9999.99, db::DateValue{37001}, db::TextValue{"bodø"}},
                {0.01, db::DateValue{37000}, db::TextValue{"Bodø"}},
                {-0.5, db::DateValue{2958465}, db::TextValue{"Bodo"}},
            };
            for (const auto& r : rows) {
                auto rec = f->blankRecord();
                // Field 0, GRNR, stays as blankRecord left it; no tag is built on it.
                f->encode(1, r.mor, rec.data());
                f->encode(2, r.dato, rec.data());
                f->encode(3, r.motakr, rec.data());
                f->appendRecord(rec.data());
            }
        }
        Form form(p);
        form.table.Open();
        form.addIndexes({"MOR", "DATO", "MOTAKR"});
        expectXBaseReadsEveryTag(p);
        // XBase's own search over the pages finds the first key at or after the one sought.
        EXPECT_EQ(perl({"find", db::MdxIndex::pathFor(p)->string(), "MOTAKR", "Bod"}), "8\n");
    }
}

TEST_F(IndexInterop, SampleTablesWithTagsKeptThroughManyWritesReadTheSameInXBase) {
    for (const int records : {500, 6000}) {
        SCOPED_TRACE(records);
        const fs::path p = tmp / ("KESP" + std::to_string(records) + ".DBF");
        const auto made = toolrun::run(
            KESP_SAMPLE_TOOL,
            {"--year", "2001", "--records", std::to_string(records), "--seed", "7", p.string()}, tmp.path());
        ASSERT_EQ(made.status, 0) << made.err;
        Form form(p);
        form.table.Open();
        form.addIndexes({"DATO", "MOR", "FAR", "MOTAKR", "TID", "PBEFRU"});
        // Posts that move keys and appends that split pages, after the tags were built.
        std::mt19937 rng(3);
        // Every third round appends, starting with the first: 50 appends and 100 edits. Edits pick
        // rows from the first half of the table and may hit one row several times.
        for (int i = 0; i < 150; ++i) {
            if (i % 3) {
                form.table.MoveToRow(
                    static_cast<size_t>(std::uniform_int_distribution<int>(0, records / 2)(rng)));
                form.table.Edit();
            } else {
                form.table.Append();
                form.grnr.setAsFloat(90000 + i);
            }
            form.mor.setAsFloat(std::uniform_int_distribution<int>(-10, 900)(rng));
            form.dato.setAsDateTime(37000 + std::uniform_int_distribution<int>(0, 90)(rng));
            // Only two names over 150 writes give long runs of equal MOTAKR keys, where the order
            // of ties is put to the test.
            form.motakr.setAsString(i % 2 ? "Ålesund" : "Bø");
            form.table.Post();
        }
        // Closed first, so the form no longer holds the table while the helper and Perl read it.
        form.table.Close();
        expectXBaseReadsEveryTag(p);
    }
}

}  // namespace

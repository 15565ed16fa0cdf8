// The production index through the dataset: adding tags, switching orders, keeping tags in step with every
// write, and tables whose index is missing, damaged or has keys the engine cannot make.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <random>

#include "platform/db/check.h"
#include "platform/db/fileops.h"
#include "platform/db/mdx_format.h"
#include "platform/db/mdx_index.h"
#include "support/fileops_override.h"
#include "table_fixture.h"

namespace {

using namespace tablefixture;
using db::DateValue;
using db::TextValue;
using db::Value;

// Keys that sort in awkward ways: empty, negative, equal, Norwegian letters.
std::vector<Row> awkwardRows() {
    return {
        {{"GRNR", 1.0}, {"MOR", 12.0}, {"DATO", DateValue{37000}}, {"MOTAKR", TextValue{"Øksnes"}}},
        {{"GRNR", 2.0}, {"MOR", -3.0}, {"DATO", DateValue{36900}}, {"MOTAKR", TextValue{"Ål"}}},
        {{"GRNR", 3.0}, {"DATO", DateValue{37000}}, {"MOTAKR", TextValue{"Bodø"}}},  // MOR empty
        {{"GRNR", 4.0}, {"MOR", 12.0}, {"MOTAKR", TextValue{"Ærfugl"}}},             // DATO empty
        {{"GRNR", 5.0}, {"MOR", 0.0}, {"DATO", DateValue{35000}}},                   // MOTAKR empty
        {{"GRNR", 6.0}, {"MOR", -250.0}, {"DATO", DateValue{37001}}, {"MOTAKR", TextValue{"bodø"}}},
        {{"GRNR", 7.0}, {"MOR", 99999.0}, {"DATO", DateValue{37000}}, {"MOTAKR", TextValue{"Bodø"}}},
    };
}

std::vector<std::string> problemsOf(const std::filesystem::path& dbf) {
    auto file = db::DbfFile::open(dbf, db::OpenMode::ReadOnly);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(dbf), *file, false);
    return ix->verify(*file);
}

void addIndexes(Form& form, const std::vector<std::string>& names) {
    db::TTable& t = form.table;
    t.Close();
    t.setExclusive(true);
    t.Open();
    for (const auto& n : names) t.AddIndex(n, n, {});
    t.Close();
    t.setExclusive(false);
    t.Open();
}

TEST(IndexTable, TagsOrderByTheirFieldWithBlanksAndTiesAsTheFormatHasThem) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
    Form form(path);
    form.table.Open();
    addIndexes(form, {"DATO", "MOR", "MOTAKR"});
    db::TTable& t = form.table;
    EXPECT_EQ(t.IndexNames(), (std::vector<std::string>{"DATO", "MOR", "MOTAKR"}));

    const struct {
        const char* tag;
        std::vector<double> grnr;
    } cases[] = {
        // empty date (day zero) first; equal dates in record order
        {"DATO", {4, 5, 2, 1, 3, 7, 6}},
        // a blank number is zero, tied with the zero of record 5
        {"MOR", {6, 2, 3, 5, 1, 4, 7}},
        // code page bytes: blank, capitals, lower case, then Æ Ø Å as code page 1252 places them (Å < Æ < Ø)
        {"MOTAKR", {5, 3, 7, 6, 2, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        t.setIndexName(c.tag);
        EXPECT_EQ(t.IndexName(), c.tag);
        EXPECT_EQ(groupNumbers(t, form.grnr), c.grnr);
    }
    t.setIndexName("");
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(problemsOf(path).empty());
}

TEST(IndexTable, AssigningIndexNameSwitchesAtOnceAndFailsForAMissingTag) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    addIndexes(form, {"DATO"});

    // An order already chosen: the same name changes nothing (the current record stays).
    t.setIndexName("DATO");
    t.Next();
    t.Next();
    const uint32_t recno = t.RecNo();
    t.setIndexName("dato");
    EXPECT_EQ(t.RecNo(), recno);

    // No such tag: the assignment fails and the order stays.
    EXPECT_THROW(t.setIndexName("MOR"), db::EDatabaseError);
    EXPECT_EQ(t.IndexName(), "DATO");
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{4, 5, 2, 1, 3, 7, 6}));

    // Closed: the name is kept for the next opening, which takes it as its order; one the index lacks
    // makes the opening fail.
    t.Close();
    t.setIndexName("DATO");
    t.Open();
    EXPECT_EQ(form.grnr.AsFloat(), 4);
    t.Close();
    EXPECT_NO_THROW(t.setIndexName("VOLUM"));
    EXPECT_THROW(t.Open(), db::EDatabaseError);
    EXPECT_FALSE(t.Active());
    t.setIndexName("");
    t.Open();
    EXPECT_EQ(form.grnr.AsFloat(), 1);
}

TEST(IndexTable, AddIndexNeedsExclusiveAccessAndOneKeyableField) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    EXPECT_THROW(t.AddIndex("DATO", "DATO", {}), db::EDatabaseError);  // shared
    t.Close();
    t.setExclusive(true);
    t.Open();
    const struct {
        const char* name;
        const char* fields;
        db::TIndexOptions options;
    } refused[] = {
        {"ALTVRAKET", "ALTVRAKET", {}},  // logical field: no key type for it
        {"NEI", "FINNESIKKE", {}},
        {"TO", "DATO;MOR", {}},
        {"DATO", "DATO", {db::TIndexOption::ixDescending}},
        {"FOR_LANGT_NAVN", "DATO", {}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(t.AddIndex(r.name, r.fields, r.options), db::EDatabaseError);
    }
    t.AddIndex("DATO", "DATO", {});
    EXPECT_THROW(t.AddIndex("DATO", "DATO", {}), db::EDatabaseError);  // taken
    EXPECT_EQ(t.IndexNames(), (std::vector<std::string>{"DATO"}));
    // The header says there is a production index, and the field is in it.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> h(32 + 32 * 5);
    in.read(h.data(), static_cast<std::streamsize>(h.size()));
    EXPECT_EQ(h[28], 1);
    EXPECT_EQ(h[32 + 32 * 4 + 31], 1);  // DATO is the fifth field
}

TEST(IndexTable, EveryWriteKeepsEveryTagInStep) {
    testsupport::TempDir dir;
    // Enough records for trees of three levels, written behind the engine's back before the tags exist.
    const auto path = makeTable(dir / "KESP01.DBF", {});
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::mt19937 rng(9);
        std::vector<uint8_t> all;
        for (int i = 0; i < 9000; ++i) {
            Row r{{"GRNR", static_cast<double>(i + 1)},
                  {"MOR", static_cast<double>(std::uniform_int_distribution<int>(-50, 400)(rng))},
                  {"DATO", DateValue{36900 + std::uniform_int_distribution<int>(0, 150)(rng)}}};
            const auto rec = recordOf(*f, r);
            all.insert(all.end(), rec.begin(), rec.end());
        }
        appendRaw(path, all);
    }
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    addIndexes(form, {"DATO", "MOR"});
    ASSERT_TRUE(problemsOf(path).empty());

    std::mt19937 rng(17);
    t.setIndexName("MOR");
    for (int i = 0; i < 120; ++i) {
        const int what = std::uniform_int_distribution<int>(0, 3)(rng);
        if (what == 0) {
            t.Append();
            form.grnr.setAsFloat(100000 + i);
            form.mor.setAsFloat(std::uniform_int_distribution<int>(-50, 400)(rng));
            form.dato.setAsDateTime(36900 + std::uniform_int_distribution<int>(0, 150)(rng));
            t.Post();
        } else if (what == 1) {
            t.MoveToRow(static_cast<size_t>(std::uniform_int_distribution<int>(0, 8000)(rng)));
            t.Edit();
            form.mor.setAsFloat(std::uniform_int_distribution<int>(-50, 400)(rng));
            if (i % 2) form.dato.setAsDateTime(36800 + std::uniform_int_distribution<int>(0, 300)(rng));
            const uint32_t recno = t.RecNo();
            const double mor = form.mor.AsFloat();
            t.Post();
            // The record stays current at its new place in the order.
            EXPECT_EQ(t.RecNo(), recno);
            EXPECT_EQ(form.mor.AsFloat(), mor);
        } else if (what == 2) {
            t.MoveToRow(static_cast<size_t>(std::uniform_int_distribution<int>(0, 8000)(rng)));
            t.Delete();  // the key stays in the tag, as dBase keeps it
        } else {
            t.MoveToRow(static_cast<size_t>(std::uniform_int_distribution<int>(0, 8000)(rng)));
            t.Edit();
            form.volum.setAsFloat(i);  // no key changes
            t.Post();
        }
    }
    EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
    // Both orders as the values say, ties in record order.
    for (const char* tag : {"MOR", "DATO"}) {
        SCOPED_TRACE(tag);
        t.setIndexName(tag);
        db::TField& key = t.FieldByName(tag);
        double prevKey = -1e300;
        uint32_t prevRecno = 0;
        size_t rows = 0;
        for (t.First(); !t.Eof(); t.Next(), ++rows) {
            const double k = key.AsFloat();
            ASSERT_TRUE(k > prevKey || (k == prevKey && t.RecNo() > prevRecno)) << "row " << rows;
            prevKey = k;
            prevRecno = t.RecNo();
        }
        t.setIndexName("");
        EXPECT_EQ(rows, t.RecordCount());
    }
}

TEST(IndexTable, MissingOrDamagedIndexOpensWithoutTagsAndAddIndexWritesANewOne) {
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path& mdx)> spoil;
    } cases[] = {
        {"missing", [](const std::filesystem::path& mdx) { std::filesystem::remove(mdx); }},
        {"truncated", [](const std::filesystem::path& mdx) { std::filesystem::resize_file(mdx, 1500); }},
        {"cut after the header",
         [](const std::filesystem::path& mdx) { std::filesystem::resize_file(mdx, 2048 + 1024); }},
        {"junk",
         [](const std::filesystem::path& mdx) {
             std::ofstream(mdx, std::ios::binary) << std::string(4096, 'x');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
        Form form(path);
        db::TTable& t = form.table;
        t.Open();
        addIndexes(form, {"DATO"});
        t.Close();
        c.spoil(dir / "KESP01.MDX");

        t.Open();
        EXPECT_TRUE(t.IndexNames().empty());
        EXPECT_TRUE(t.CanModify());
        EXPECT_THROW(t.setIndexName("DATO"), db::EDatabaseError);
        const auto problems = db::checkTableFile(path);
        EXPECT_FALSE(problems.empty());
        EXPECT_NE((problems.empty() ? std::string() : problems.back()).find("KESP01.MDX"), std::string::npos);

        t.Edit();
        form.volum.setAsFloat(5);
        t.Post();
        t.Close();
        t.setExclusive(true);
        t.Open();
        t.AddIndex("MOR", "MOR", {});
        t.Close();
        t.setExclusive(false);
        t.setIndexName("MOR");
        t.Open();
        EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{6, 2, 3, 5, 1, 4, 7}));
        EXPECT_TRUE(problemsOf(path).empty());
        EXPECT_TRUE(db::checkTableFile(path).empty()) << db::checkTableFile(path).front();
        t.Close();
    }
}

// Writes a key expression the engine does not evaluate into the tag's header, as another dBase program's
// tag would have.
void setTagExpression(const std::filesystem::path& mdx, const std::string& expr) {
    std::fstream io(mdx, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t entry[4];
    io.seekg(544);
    io.read(reinterpret_cast<char*>(entry), 4);
    const uint32_t page = le32(entry);
    std::string field(220, '\0');
    std::copy(expr.begin(), expr.end(), field.begin());
    io.seekp(static_cast<std::streamoff>(page) * 512 + 24);
    io.write(field.data(), static_cast<std::streamsize>(field.size()));
}

TEST(IndexTable, ATagWithAKeyTheEngineCannotMakeIsReadButRefusesWrites) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    addIndexes(form, {"DATO"});
    t.Close();
    setTagExpression(dir / "KESP01.MDX", "DTOS(DATO)+TID");

    t.setIndexName("DATO");
    t.Open();
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{4, 5, 2, 1, 3, 7, 6}));
    EXPECT_FALSE(t.CanModify());
    try {
        t.Edit();
        FAIL() << "the edit was let through";
    } catch (const db::EDatabaseError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(e.kind(), db::ErrorKind::ReadOnly) << msg;
        EXPECT_NE(msg.find("DATO"), std::string::npos) << msg;
        EXPECT_NE(msg.find("DTOS(DATO)+TID"), std::string::npos) << msg;
    }
}

}  // namespace

namespace {

// Fails the writes a test picks, telling the index file from the table file.
class FailingWrites : public testsupport::FileOpsOverride {
  public:
    FailingWrites() : FileOpsOverride(".MDX") {}
    std::function<bool(bool index, size_t len)> fail;
    ssize_t pwrite(int fd, const void* buf, size_t len, uint64_t offset) override {
        if (fail && fail(ofThatFile(fd), len)) {
            errno = ENOSPC;
            return -1;
        }
        return db::FileOps::pwrite(fd, buf, len, offset);
    }
};

TEST(IndexTable, AWriteThatCannotUpdateTheIndexWritesNothing) {
    const struct {
        const char* what;
        bool append;
        std::function<bool(bool index, size_t len)> fail;
    } cases[] = {
        {"index write fails, post", false, [](bool index, size_t) { return index; }},
        {"index write fails, append", true, [](bool index, size_t) { return index; }},
        // The index is on disk by then: it has to be put back.
        {"record write fails, post", false,
         [](bool index, size_t len) { return !index && len > 1 && len < 200; }},
        {"record write fails, append", true,
         [](bool index, size_t len) { return !index && len > 1 && len < 200; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
        FailingWrites ops;  // in place before the files open: it learns which descriptor is the index's
        Form form(path);
        db::TTable& t = form.table;
        t.setOptions(ops.options());
        t.Open();
        addIndexes(form, {"DATO", "MOR"});
        t.setIndexName("MOR");
        const auto before = std::filesystem::file_size(path);
        const auto mdxBefore = std::filesystem::file_size(dir / "KESP01.MDX");
        if (c.append) {
            t.Append();
            form.grnr.setAsFloat(8);
        } else {
            t.Edit();
        }
        form.mor.setAsFloat(-77);
        form.dato.setAsDateTime(30000);
        ops.fail = c.fail;
        EXPECT_THROW(t.Post(), db::EDatabaseError);
        ops.fail = nullptr;
        // Still in editing, with the user's values; the files as they were.
        EXPECT_EQ(t.State(), c.append ? db::TDataSetState::dsInsert : db::TDataSetState::dsEdit);
        EXPECT_EQ(form.mor.AsFloat(), -77);
        EXPECT_EQ(std::filesystem::file_size(path), before);
        EXPECT_EQ(std::filesystem::file_size(dir / "KESP01.MDX"), mdxBefore);
        EXPECT_EQ(rawHeader(path).count, 7u);
        EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
        EXPECT_TRUE(db::checkTableFile(path).empty());
        // Once the disk takes it, the same post goes through.
        t.Post();
        EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
        EXPECT_EQ(form.mor.AsFloat(), -77);
        // At its key: after -250 when added, in the first record's place when that one changed.
        EXPECT_EQ(t.CurrentRow(), std::optional<size_t>(c.append ? 1 : 0));
    }
}

}  // namespace

namespace {

// Counts the reads of the table file (not the index's).
class CountingReads : public testsupport::FileOpsOverride {
  public:
    CountingReads() : FileOpsOverride(".DBF") {}
    size_t tableReads = 0;
    ssize_t pread(int fd, void* buf, size_t len, uint64_t offset) override {
        if (ofThatFile(fd)) ++tableReads;
        return db::FileOps::pread(fd, buf, len, offset);
    }
};

TEST(IndexTable, AnEqualityFilterOnATaggedFieldIsAnsweredFromTheTag) {
    testsupport::TempDir dir;
    // 40,000 records, a few of them female 123, spread over the file.
    const auto path = makeTable(dir / "KESP01.DBF", {});
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::vector<uint8_t> all;
        for (int i = 0; i < 40000; ++i) {
            const double mor = i % 9973 == 5 ? 123.0 : 1000.0 + i % 500;
            const auto rec = recordOf(
                *f,
                {{"GRNR", static_cast<double>(i + 1)}, {"MOR", mor}, {"DATO", DateValue{37000 + i % 100}}});
            all.insert(all.end(), rec.begin(), rec.end());
        }
        appendRaw(path, all);
    }
    const std::vector<double> want = {6, 9979, 19952, 29925, 39898};
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "with a tag on MOR" : "without a tag");
        CountingReads reads;
        Form form(path);
        db::TTable& t = form.table;
        t.setOptions(reads.options());
        t.Open();
        if (tagged && t.IndexNames().empty()) addIndexes(form, {"DATO", "MOR"});
        reads.tableReads = 0;
        t.setFilter("MOR=123");
        t.setFiltered(true);
        EXPECT_EQ(groupNumbers(t, form.grnr), want);
        if (tagged)
            EXPECT_LT(reads.tableReads, 20u);  // the five records, not the file
        else
            EXPECT_GT(reads.tableReads, 50u);  // every block of the file
        // In another tag's order the filter is tested on that order's records.
        if (tagged) {
            t.setIndexName("DATO");
            std::vector<double> byDate = groupNumbers(t, form.grnr);
            EXPECT_EQ(byDate, (std::vector<double>{6, 29925, 19952, 9979, 39898}));
            t.setIndexName("MOR");
            EXPECT_EQ(groupNumbers(t, form.grnr), want);
            // A new record with the key joins the selection in its place.
            t.Append();
            form.grnr.setAsFloat(50000);
            form.mor.setAsFloat(123);
            t.Post();
            EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{6, 9979, 19952, 29925, 39898, 50000}));
        }
    }
}

}  // namespace

namespace {

TEST(IndexKeys, DateKeysAreTheJulianDayOfEveryDateTheFieldCanHoldAndZeroWhenBlankOrImpossible) {
    db::HeaderInfo h;
    h.flavour = db::Flavour::DBase3;
    db::FieldDef f;
    f.name = "DATO";
    f.type = 'D';
    f.length = 8;
    f.offset = 1;
    h.fields = {f};
    db::mdx::TagInfo t;
    std::string why;
    ASSERT_TRUE(db::mdx::tagForField(f, t, why));
    auto keyOf = [&](const std::string& bytes) {
        std::vector<uint8_t> rec(9, ' ');
        std::copy(bytes.begin(), bytes.end(), rec.begin() + 1);
        uint8_t key[8];
        db::mdx::makeKey(h, f, t, rec.data(), key);
        double jd;
        std::memcpy(&jd, key, 8);
        return jd;
    };
    // 1.1.0001 to 31.12.9999, every 7th day (leap days among them).
    std::vector<uint8_t> rec(9, ' ');
    for (int32_t days = -693593; days <= 2958465; days += 7) {
        db::encodeField(h, f, DateValue{days}, rec.data());
        ASSERT_EQ(keyOf(std::string(rec.begin() + 1, rec.end())), days + 2415019.0) << days;
    }
    for (const char* odd :
         {"        ", "00000000", "20010230", "2001 3 1", "19000229", "abcdefgh", "20011301"})
        EXPECT_EQ(keyOf(odd), 0.0) << odd;
    EXPECT_EQ(keyOf("20000229"), 2451604.0);
}

}  // namespace

namespace {

TEST(IndexTable, AnIndexFileTheHeaderDoesNotNameKeepsItsTagsBuiltAnewWhenATagIsAdded) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", awkwardRows());
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    addIndexes(form, {"DATO"});
    t.Close();
    // Another program clears the flag and writes on without keeping the index.
    setHeaderByte(path, 28, 0);
    t.Open();
    EXPECT_TRUE(t.IndexNames().empty());
    t.Edit();
    form.dato.setAsDateTime(30000);
    t.Post();
    addIndexes(form, {"MOR"});
    EXPECT_EQ(t.IndexNames(), (std::vector<std::string>{"DATO", "MOR"}));
    EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
    t.setIndexName("DATO");
    EXPECT_EQ(form.grnr.AsFloat(), 4);  // the blank date first, then record 1's new one
    t.Next();
    EXPECT_EQ(form.grnr.AsFloat(), 1);
}

}  // namespace

// The dataset while other programs change the file under it: cut short, copied back smaller, appended to,
// records deleted. Every move and every call stays within the rows, and the rows follow the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/db/rowsource.h"
#include "platform/db/table_testing.h"
#include "support/error_message.h"
#include "table_fixture.h"
#include "tests/platform/db/file_fixture.h"
#include "tests/platform/db/file_process.h"

using namespace tablefixture;

namespace {

using testsupport::messageOf;

std::vector<Row> numbered(int n) {
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({{"GRNR", double(i)}, {"MOR", double(10 * i)}});
    return rows;
}

// What another program does to the file, in a process of its own: the table ends up holding `keep` records.
using Shrink = std::function<void(const std::filesystem::path&, uint32_t keep)>;

void inChild(const std::function<void()>& fn) {
    ASSERT_EQ(fileprocess::run([&] {
                  fn();
                  return 0;
              }),
              0);
}

const std::vector<std::pair<std::string, Shrink>> kShrinks = {
    // truncate(1): the header still counts the records cut away.
    {"cut short",
     [](const std::filesystem::path& p, uint32_t keep) {
         const RawHeader h = rawHeader(p);
         std::filesystem::resize_file(p, h.headerLength + uint64_t{keep} * h.recordLength);
     }},
    // cp of an older, smaller backup: the file is rewritten in place.
    {"a smaller copy copied back",
     [](const std::filesystem::path& p, uint32_t keep) {
         const RawHeader h = rawHeader(p);
         auto bytes = filefixture::readFile(p);
         bytes.resize(h.headerLength + uint64_t{keep} * h.recordLength);
         bytes.push_back(0x1A);
         for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(keep >> (8 * i));
         const int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC);
         if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
             _exit(3);
         ::close(fd);
     }},
};

// The records are read in place through a mapping of the file. Another process shortening the file under
// it must not end the program (a read of a mapped page past a file's end is a bus error): the read finds
// the file shorter, as a positioned read does, whether the cut leaves whole pages past the end or falls
// inside a page.
constexpr uint32_t kLargeRecords = 20000;

// A table of kLargeRecords numbered records, written in one append: a record at a time would take a sync
// each.
std::filesystem::path makeLarge(const std::filesystem::path& path) {
    makeTable(path, {});
    std::vector<uint8_t> all;
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        for (uint32_t i = 1; i <= kLargeRecords; ++i) {
            const auto rec = recordOf(*f, {{"GRNR", double(i)}});
            all.insert(all.end(), rec.begin(), rec.end());
        }
    }
    appendRaw(path, all);
    return path;
}

TEST(TableFollow, AFileShortenedWhileMappedIsReadAsShorterAndNeverEndsTheProgram) {
    constexpr uint32_t kRecords = kLargeRecords;
    for (const auto& named : kShrinks) {
        for (uint32_t keep : {100u, 7u, kRecords - 3}) {
            SCOPED_TRACE(named.first + ", " + std::to_string(keep) + " kept");
            testsupport::TempDir dir;
            const auto path = makeLarge(dir / "T.DBF");
            auto f = db::DbfFile::open(path, db::OpenMode::Shared);
            // Every page read once, so that the mapping holds them all.
            for (uint32_t r = 1; r <= kRecords; ++r) ASSERT_NE(f->recordIfPresent(r), nullptr);
            inChild([&] { named.second(path, keep); });
            const uint32_t past = keep + 1 + (kRecords - keep) / 2;
            EXPECT_EQ(
                messageOf([&] { f->record(past); }),
                "Post " + std::to_string(past) + " i tabellen T.DBF kan ikke leses: filen er blitt kortere.");
            EXPECT_EQ(f->recordCount(), keep);
            EXPECT_EQ(f->recordIfPresent(keep + 1), nullptr);
            ASSERT_NE(f->recordIfPresent(keep), nullptr);
            EXPECT_EQ(f->decode(0, f->record(keep)), db::Value(double(keep)));
        }
        {
            SCOPED_TRACE(named.first + ", the cursor walking");
            testsupport::TempDir dir;
            const auto path = makeLarge(dir / "T.DBF");
            Form form(path);
            form.table.Open();
            form.table.Last();
            form.table.MoveToRow(form.table.RowsKnown() / 2);
            inChild([&] { named.second(path, 50); });
            size_t seen = 0;
            for (form.table.First(); !form.table.Eof(); form.table.Next()) ++seen;
            EXPECT_EQ(seen, 50u);
            form.table.Last();
            EXPECT_EQ(form.grnr.AsInteger(), 50);
        }
    }
}

// A walk learns its rows from the mapping many records at a time, making sure of the file only at the last
// record it read. Records cut away under it read as zeros, which a plain walk would take for live records
// and a filter that passes empty fields for rows: neither shows one.
TEST(TableFollow, AWalkOverRecordsCutAwayUnderItShowsOnlyWhatTheFileHolds) {
    for (const auto& named : kShrinks) {
        for (const std::string filter : {"", "NOT GRNR=0"}) {
            for (uint32_t keep : {50u, 7000u}) {
                SCOPED_TRACE(named.first + ", «" + filter + "», " + std::to_string(keep) + " kept");
                testsupport::TempDir dir;
                const auto path = makeLarge(dir / "T.DBF");
                Form form(path);
                form.table.setFilter(filter);
                form.table.setFiltered(!filter.empty());
                form.table.Open();
                inChild([&] { named.second(path, keep); });
                uint32_t seen = 0;
                double last = 0;
                for (form.table.First(); !form.table.Eof(); form.table.Next()) {
                    ++seen;
                    last = form.grnr.AsFloat();
                }
                EXPECT_EQ(seen, keep);
                EXPECT_EQ(last, keep);
            }
        }
    }
}

TEST(TableFollow, AFileCutShortUnderAnEditKeepsTheCursorOnItsRows) {
    for (const auto& named : kShrinks) {
        SCOPED_TRACE(named.first);
        const Shrink& shrink = named.second;
        {
            SCOPED_TRACE("the current record is still there: its post lands and nothing breaks");
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            Form form(path);
            form.table.Open();
            ASSERT_EQ(form.table.RecordCount(), 5u);
            form.table.MoveToRow(1);
            inChild([&] { shrink(path, 3); });
            form.table.Edit();
            form.mor.setAsFloat(7);
            form.table.Post();
            EXPECT_EQ(form.table.RecNo(), 2u);
            EXPECT_EQ(form.mor.AsInteger(), 7);
            EXPECT_EQ(form.table.RowsKnown(), 3u);
            EXPECT_EQ(groupNumbers(form.table, form.grnr), (std::vector<double>{1, 2, 3}));
            auto f = db::DbfFile::open(path, db::OpenMode::ReadOnly);
            EXPECT_EQ(f->decode(1, f->record(2)), db::Value(7.0));
        }
        {
            SCOPED_TRACE("the current record was cut away: the cursor goes to the nearest row");
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            Form form(path);
            form.table.Open();
            ASSERT_EQ(form.table.RecordCount(), 5u);
            form.table.MoveToRow(3);
            inChild([&] { shrink(path, 3); });
            EXPECT_EQ(messageOf([&] { form.table.Edit(); }),
                      "Posten finnes ikke lenger (post 4 i tabellen T.DBF): et annet program har gjort filen "
                      "kortere.");
            EXPECT_EQ(form.table.State(), db::TDataSetState::dsBrowse);
            EXPECT_EQ(form.table.RecNo(), 3u);
            EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(2));
            EXPECT_EQ(form.table.RowsKnown(), 3u);
            form.table.Prior();
            EXPECT_EQ(form.table.RecNo(), 2u);
            form.table.Edit();
            form.table.Cancel();
            form.table.Delete();
            EXPECT_EQ(form.table.RecNo(), 3u);
            EXPECT_EQ(groupNumbers(form.table, form.grnr), (std::vector<double>{1, 3}));
        }
        {
            SCOPED_TRACE("a delete of a record cut away is refused and marks nothing");
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            Form form(path);
            form.table.Open();
            form.table.Last();
            inChild([&] { shrink(path, 4); });
            const auto before = filefixture::readFile(path);
            EXPECT_EQ(messageOf([&] { form.table.Delete(); }),
                      "Posten finnes ikke lenger (post 5 i tabellen T.DBF): et annet program har gjort filen "
                      "kortere.");
            EXPECT_TRUE(filefixture::readFile(path) == before);
            EXPECT_EQ(form.table.RecNo(), 4u);
        }
        {
            SCOPED_TRACE("cut while being edited: the post is refused, the cancel lands on a row");
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            Form form(path);
            form.table.Open();
            form.table.Last();
            form.table.Edit();
            form.mor.setAsFloat(7);
            inChild([&] { shrink(path, 3); });
            EXPECT_EQ(
                messageOf([&] { form.table.Post(); }),
                "Post 5 finnes ikke lenger i tabellen T.DBF: filen er blitt kortere; ingenting er lagret.");
            EXPECT_EQ(form.table.State(), db::TDataSetState::dsEdit);
            form.table.Cancel();
            EXPECT_EQ(form.table.RecNo(), 3u);
            EXPECT_EQ(form.table.RowsKnown(), 3u);
            EXPECT_EQ(db::DbfFile::open(path, db::OpenMode::ReadOnly)->recordCount(), 3u);
        }
        {
            SCOPED_TRACE("in an index order the records cut away came first: the edit stays on its record");
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            Form form(path);
            form.table.Open();
            db::TableTesting::SetRowOrder(form.table, db::sequenceOrder({5, 4, 1, 2, 3}));
            form.table.MoveToRow(3);
            ASSERT_EQ(form.table.RecNo(), 2u);
            inChild([&] { shrink(path, 3); });
            form.table.Edit();
            form.mor.setAsFloat(7);
            form.table.Post();
            EXPECT_EQ(form.table.RecNo(), 2u);
            EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(1));
            EXPECT_EQ(groupNumbers(form.table, form.grnr), (std::vector<double>{1, 2, 3}));
        }
        {
            SCOPED_TRACE("moves, Last and Refresh over a shorter file");
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            Form form(path);
            form.table.Open();
            form.table.Last();
            inChild([&] { shrink(path, 2); });
            form.table.Refresh();
            EXPECT_EQ(form.table.RecNo(), 2u);
            EXPECT_EQ(form.table.RowsKnown(), 2u);
            inChild([&] { shrink(path, 1); });
            form.table.Last();
            EXPECT_EQ(form.table.RecNo(), 1u);
            EXPECT_TRUE(form.table.Eof());
            inChild([&] { shrink(path, 0); });
            form.table.Refresh();
            EXPECT_EQ(form.table.RecNo(), 0u);
            EXPECT_TRUE(form.table.IsEmpty());
            form.table.Prior();
            form.table.Next();
            EXPECT_TRUE(form.table.Bof() && form.table.Eof());
        }
    }
}

// numbered(n) with a tag on MOR in the production index.
std::filesystem::path numberedWithMorTag(const testsupport::TempDir& dir, int n) {
    const auto path = makeTable(dir / "T.DBF", numbered(n));
    Form form(path);
    form.table.setExclusive(true);
    form.table.Open();
    form.table.AddIndex("MOR", "MOR");
    return path;
}

// Where the cursor lands when its place has changed under it: a refresh in an index order finds the current
// record again, and a new record the selection leaves out goes back to the row current before it.
TEST(TableFollow, TheCursorFindsItsPlaceAgainAfterARefreshAndAPost) {
    {
        SCOPED_TRACE("a refresh in an index order: the last record stays current");
        testsupport::TempDir dir;
        const auto path = numberedWithMorTag(dir, 5);
        Form form(path);
        form.table.Open();
        form.table.setIndexName("MOR");
        form.table.Last();
        ASSERT_EQ(form.table.RecNo(), 5u);
        // A program that knows nothing of the index appends a record first in its order: the refresh builds
        // the index anew, and every row moves down one.
        const std::vector<uint8_t> first =
            recordOf(*db::DbfFile::open(path, db::OpenMode::ReadOnly), {{"GRNR", 6.0}, {"MOR", 5.0}});
        inChild([&] { appendRaw(path, first); });
        form.table.Refresh();
        EXPECT_EQ(form.table.RecNo(), 5u);
        EXPECT_EQ(form.mor.AsFloat(), 50.0);
        EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(5));
    }
    {
        SCOPED_TRACE("a new record the filter leaves out: back to the row current before it");
        testsupport::TempDir dir;
        const auto path = makeTable(dir / "T.DBF", numbered(5));
        Form form(path);
        form.table.setFilter("MOR<=30");
        form.table.setFiltered(true);
        form.table.Open();
        form.table.MoveToRow(1);
        form.table.Insert();
        form.mor.setAsFloat(99);
        form.table.Post();
        EXPECT_EQ(form.table.RecNo(), 2u);
        EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(1));
        EXPECT_FALSE(form.table.Bof() || form.table.Eof());
        form.table.setFilter("MOR>1000");
        form.table.Append();
        form.mor.setAsFloat(98);
        form.table.Post();
        EXPECT_TRUE(form.table.IsEmpty());
        EXPECT_TRUE(form.table.Bof() && form.table.Eof());
        EXPECT_EQ(form.table.RecNo(), 0u);
    }
}

// A posted record that is no row where the cursor was, nor the row before it: the cursor takes the last row
// rather than none, while rows remain.
TEST(TableFollow, APostedRecordThatIsNoRowLeavesTheCursorOnTheLastRow) {
    {
        SCOPED_TRACE("an insert the filter leaves out where no row was current: another program's record");
        testsupport::TempDir dir;
        const auto path = makeTable(dir / "T.DBF", numbered(5));
        Form form(path);
        form.table.setFilter("MOR>1000");
        form.table.setFiltered(true);
        form.table.Open();
        ASSERT_TRUE(form.table.IsEmpty());
        const std::vector<uint8_t> theirs =
            recordOf(*db::DbfFile::open(path, db::OpenMode::ReadOnly), {{"GRNR", 6.0}, {"MOR", 2000.0}});
        inChild([&] { appendRaw(path, theirs); });
        form.table.Append();
        form.mor.setAsFloat(5);
        form.table.Post();
        EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(0));
        EXPECT_EQ(form.table.RecNo(), 6u);
        EXPECT_EQ(form.grnr.AsInteger(), 6);
        EXPECT_FALSE(form.table.Bof() || form.table.Eof());
    }
    {
        SCOPED_TRACE("an edit in tag order that the filter now leaves out, on the last row");
        testsupport::TempDir dir;
        const auto path = numberedWithMorTag(dir, 5);
        Form form(path);
        form.table.setFilter("MOR>=40");
        form.table.setFiltered(true);
        form.table.setIndexName("MOR");
        form.table.Open();
        form.table.Last();
        ASSERT_EQ(form.table.RecNo(), 5u);
        form.table.Edit();
        form.mor.setAsFloat(5);
        form.table.Post();
        EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(0));
        EXPECT_EQ(form.table.RecNo(), 4u);
        EXPECT_EQ(form.mor.AsInteger(), 40);
        EXPECT_FALSE(form.table.Bof() || form.table.Eof());
    }
}

// Another program cuts the file short while a record is being inserted: the new record takes the number of
// a record cut away. After the post the rows are the live records the selection passes, in their order (not
// the row the cut record had), and the new record is current where it is a row, else the row current before.
TEST(TableFollow, ARecordPostedIntoTheNumberOfOneCutAwayStandsWhereItsOwnValuesPutIt) {
    struct Case {
        std::string name;
        std::string filter;  // empty: none
        bool byMor;          // in the order of an index on MOR
        double mor;          // of the new record (GRNR 6)
        std::vector<double> rows;
        double current;  // GRNR
    };
    // Records 1..5, MOR 10..50; the cursor on record 2; the file cut to 2 records, the new one is record 3.
    const std::vector<Case> cases = {
        {"the filter passed the cut record, not the new one", "MOR<=30", false, 99, {1, 2}, 2},
        {"the filter passes both", "MOR<=30", false, 5, {1, 2, 6}, 6},
        {"the filter passes the new record, not the cut one", "MOR<=20", false, 5, {1, 2, 6}, 6},
        {"no filter", "", false, 99, {1, 2, 6}, 6},
        {"an index order", "", true, 15, {1, 6, 2}, 6},
        {"an index order, the filter leaves the new record out", "MOR<=30", true, 99, {1, 2}, 2},
    };
    for (const auto& named : kShrinks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(named.first + ", " + c.name);
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", numbered(5));
            if (c.byMor) {
                Form form(path);
                form.table.setExclusive(true);
                form.table.Open();
                form.table.AddIndex("MOR", "MOR");
            }
            Form form(path);
            if (!c.filter.empty()) {
                form.table.setFilter(c.filter);
                form.table.setFiltered(true);
            }
            form.table.Open();
            if (c.byMor) form.table.setIndexName("MOR");
            form.table.FetchRows(5);
            form.table.MoveToRow(1);
            ASSERT_EQ(form.table.RecNo(), 2u);
            form.table.Insert();
            form.grnr.setAsFloat(6);
            form.mor.setAsFloat(c.mor);
            inChild([&] { named.second(path, 2); });
            form.table.Post();
            EXPECT_FALSE(form.table.Bof() || form.table.Eof());
            EXPECT_EQ(form.grnr.AsFloat(), c.current);
            const std::optional<size_t> row = form.table.CurrentRow();
            ASSERT_TRUE(row.has_value());
            EXPECT_LT(*row, form.table.RowsKnown());
            EXPECT_EQ(groupNumbers(form.table, form.grnr), c.rows);
            EXPECT_EQ(db::DbfFile::open(path, db::OpenMode::ReadOnly)->recordCount(), 3u);
        }
    }
}

// More records than a cache block holds, so that learning the rows past it meets a cut.
std::filesystem::path manyRecords(const testsupport::TempDir& dir) {
    const auto path = makeTable(dir / "T.DBF", numbered(3));
    auto f = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    std::vector<uint8_t> more;
    for (const Row& r : numbered(3000)) {
        const std::vector<uint8_t> rec = recordOf(*f, r);
        more.insert(more.end(), rec.begin(), rec.end());
    }
    more.erase(more.begin(), more.begin() + 3 * static_cast<std::ptrdiff_t>(f->info().recordLength));
    f.reset();
    appendRaw(path, more);
    return path;
}

// The row an insert would go back to was cut away meanwhile: the cancel leaves no row that is not there.
TEST(TableFollow, ACancelledInsertWhoseRowWentLeavesTheCursorWithinTheRows) {
    testsupport::TempDir dir;
    const auto path = manyRecords(dir);
    Form form(path);
    form.table.Open();
    form.table.MoveToRow(2);
    form.table.Insert();
    inChild([&] { kShrinks[0].second(path, 1); });
    form.table.FetchRows(3000);
    ASSERT_EQ(form.table.RowsKnown(), 2u) << "the record cut to and the new one";
    form.table.Cancel();
    EXPECT_EQ(form.table.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(form.table.RowsKnown(), 1u);
    const std::optional<size_t> row = form.table.CurrentRow();
    EXPECT_TRUE(!row || *row < form.table.RowsKnown()) << *row;
    EXPECT_EQ(form.table.Bof(), !row);
    EXPECT_EQ(form.table.Eof(), !row);
    // The row current before the insert went with the cut: none is current (Bof and Eof) until a move finds
    // one.
    EXPECT_EQ(row, std::nullopt);
    EXPECT_TRUE(form.table.Bof() && form.table.Eof());
    EXPECT_EQ(form.table.RecNo(), 0u);
    EXPECT_EQ(form.table.ActiveBuffer(), nullptr);
    form.table.First();
    EXPECT_EQ(form.table.RecNo(), 1u);
    EXPECT_EQ(form.grnr.AsInteger(), 1);
}

}  // namespace

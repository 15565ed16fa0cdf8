// Opening, binding, walking and the record states of the dataset over small tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "fileops_fixture.h"
#include "platform/db/rowsource.h"
#include "platform/db/table_testing.h"
#include "platform/rtl/datetime.h"
#include "support/error_message.h"
#include "support/index_fixture.h"
#include "table_fixture.h"

using namespace tablefixture;
using db::TDataSetState;

namespace {

// GRNR runs from 1 to 5 and MOR from 101 to 105, so either value names the record: MOR 103 belongs
// to GRNR 3. No record carries the "*" entry, so row n, counted from zero, is physical record n +
// 1. Many expected numbers below rest on both facts.
std::vector<Row> fiveRows() {
    std::vector<Row> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back({{"GRNR", double(i)}, {"MOR", double(100 + i)}});
    return rows;
}

using testsupport::messageOf;

}  // namespace

TEST(TableStates, OpenFindsTheFileIgnoringCaseAndStartsAtTheFirstRecord) {
    testsupport::TempDir dir;
    makeTable(dir / "kesp01.dbf", fiveRows());
    Form form(dir / "KESP01.DBF");
    EXPECT_EQ(form.table.State(), TDataSetState::dsInactive);
    form.table.Open();
    EXPECT_TRUE(form.table.Active());
    EXPECT_EQ(form.table.State(), TDataSetState::dsBrowse);
    // The form asked for KESP01.DBF, yet the path reports the spelling found on disk.
    EXPECT_EQ(form.table.FilePath().filename(), "kesp01.dbf");
    EXPECT_TRUE(form.table.Bof());
    EXPECT_FALSE(form.table.Eof());
    EXPECT_EQ(form.grnr.AsInteger(), 1);
    // RecNo counts physical records from 1, whereas CurrentRow counts visible rows from 0.
    EXPECT_EQ(form.table.RecNo(), 1u);

    form.table.Close();
    EXPECT_EQ(form.table.State(), TDataSetState::dsInactive);
    // A closed table's field reads as zero instead of throwing, and -1 is the index of a field
    // that is bound to nothing.
    EXPECT_EQ(form.grnr.AsInteger(), 0);
    EXPECT_EQ(form.grnr.FileFieldIndex(), -1);
}

// Editing covers both writing states, dsEdit and dsInsert. The final Insert is left pending on
// purpose, so that Close rather than Cancel has to end it.
TEST(TableStates, EditingIsTrueWhileARecordIsOpenForWriting) {
    testsupport::TempDir dir;
    makeTable(dir / "KESP01.DBF", fiveRows());
    Form form(dir / "KESP01.DBF");
    EXPECT_FALSE(form.table.Editing());
    form.table.Open();
    EXPECT_FALSE(form.table.Editing());
    form.table.Edit();
    EXPECT_TRUE(form.table.Editing());
    form.table.Cancel();
    EXPECT_FALSE(form.table.Editing());
    form.table.Append();
    EXPECT_TRUE(form.table.Editing());
    form.table.Cancel();
    form.table.Insert();
    EXPECT_TRUE(form.table.Editing());
    form.table.Close();
    EXPECT_FALSE(form.table.Editing());
}

// Callers tell failures apart by their kind, never by the message.
TEST(TableStates, ErrorsCarryTheirKind) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", fiveRows());
    {
        // The block closes the stream, so the text is on disk before the file is opened as a table
        // further down.
        std::ofstream junk(dir / "JUNK.DBF");
        junk << "not a table at all";
    }
    // A call that throws nothing yields Other. No expectation below asks for Other, so an
    // unexpected success fails the comparison. Exceptions of a different type pass through and
    // fail the test themselves.
    auto kindOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const db::EDatabaseError& e) {
            return e.kind();
        }
        return db::ErrorKind::Other;
    };
    using db::ErrorKind;
    Form form(path);
    EXPECT_EQ(kindOf([&] { form.table.Edit(); }), ErrorKind::Usage) << "closed";
    form.table.Open();
    EXPECT_EQ(kindOf([&] { form.grnr.setAsFloat(7); }), ErrorKind::Usage) << "browsing, no AutoEdit here";
    EXPECT_EQ(kindOf([&] { form.table.FieldByName("NIX"); }), ErrorKind::NotFound);
    // The record must be open for writing first; while browsing, setting a field is refused as
    // Usage, as just shown, and the value itself would not be what is judged.
    form.table.Edit();
    EXPECT_EQ(kindOf([&] { form.tid.setAsString("for lang"); }), ErrorKind::InvalidValue);
    EXPECT_EQ(kindOf([&] { form.grnr.setAsFloat(1e12); }), ErrorKind::InvalidValue);
    form.table.Cancel();
    EXPECT_EQ(kindOf([&] { db::DbfFile::open(dir / "MISSING.DBF", db::OpenMode::Shared); }),
              ErrorKind::NotFound);
    EXPECT_EQ(kindOf([&] { db::DbfFile::open(dir / "JUNK.DBF", db::OpenMode::Shared); }), ErrorKind::Damaged);
    EXPECT_EQ(kindOf([&] { db::DbfFile::open(path, db::OpenMode::Exclusive); }), ErrorKind::InUse)
        << "the table's own shared opening keeps an exclusive one out";
    // A read-only opening gets along with the table that is still open, unlike the exclusive one.
    // The blank record comes from the reader's own layout, which leaves the mode as the reason for
    // refusal.
    auto reader = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(kindOf([&] { reader->appendRecord(reader->blankRecord().data()); }), ErrorKind::ReadOnly);
}

// The message has to name both the file and the directory searched, and a failed Open leaves the
// table inactive.
TEST(TableStates, MissingTableNamesFileAndDirectory) {
    testsupport::TempDir dir;
    Form form(dir / "KESP05.DBF");
    std::string msg = messageOf([&] { form.table.Open(); });
    EXPECT_NE(msg.find("KESP05.DBF"), std::string::npos) << msg;
    EXPECT_NE(msg.find(dir.path().string()), std::string::npos) << msg;
    EXPECT_FALSE(form.table.Active());
}

// Each of the three setters throws while the table is open, and the refused name leaves the old
// one in place. Callers must Close before pointing a table elsewhere.
TEST(TableStates, WhereAndWhatAreSetOnlyWhileClosed) {
    testsupport::TempDir dir;
    makeTable(dir / "KESP01.DBF", fiveRows());
    Form form(dir / "KESP01.DBF");
    form.table.Open();
    EXPECT_THROW(form.table.setTableName("KESP02.DBF"), db::EDatabaseError);
    EXPECT_THROW(form.table.setDatabaseName(""), db::EDatabaseError);
    EXPECT_THROW(form.table.setExclusive(true), db::EDatabaseError);
    EXPECT_EQ(form.table.TableName(), "KESP01.DBF");
}

TEST(TableStates, BindingRefusesMissingFieldsAndKindsThatDoNotFit) {
    struct Case {
        db::NewField fileField;  // replaces DATO in the file
        const char* expected;
    };
    // The wording depends on the type found: C is reported by its letter alone, N with width and
    // decimals as well. One decimal takes the singular "desimal", zero takes the plural
    // "desimaler".
    const Case cases[] = {
        {{"DATUM", 'D', 8}, "Feltet DATO mangler i tabellen T.DBF."},
        {{"DATO", 'C', 8}, "Feltet DATO i T.DBF har typen C, som ikke passer til en dato."},
        {{"DATO", 'N', 8},
         "Feltet DATO i T.DBF har typen N (bredde 8, 0 desimaler), som ikke passer til en dato."},
        {{"DATO", 'N', 8, 1},
         "Feltet DATO i T.DBF har typen N (bredde 8, 1 desimal), som ikke passer til en dato."},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto fields = standardFields();
        for (auto& f : fields)
            if (f.name == "DATO") f = c.fileField;
        // A table without records is enough, because binding looks at the field definitions and
        // not at the data.
        makeTable(dir / "T.DBF", {}, fields);
        Form form(dir / "T.DBF");
        EXPECT_EQ(messageOf([&] { form.table.Open(); }), c.expected);
        EXPECT_FALSE(form.table.Active());
        // GRNR fits its file field in every case, but is still unbound: one field that fails to
        // bind leaves none of the opening behind.
        EXPECT_EQ(form.grnr.FileFieldIndex(), -1);
    }
}

TEST(TableStates, FieldKindsAcceptTheFileTypesThatFit) {
    struct Case {
        db::NewField def;
        bool floatOk, smallintOk, dateOk, stringOk, boolOk;
    };
    // The smallint limit lies between width 6 and 7, and it also needs zero decimals, so N 10,2
    // suits only the float field. The C 40 row shows that a string field of size 10 accepts a
    // wider file field; its size plays no part in Accepts.
    const Case cases[] = {
        {{"X", 'N', 10, 2}, true, false, false, false, false},
        {{"X", 'N', 6, 0}, true, true, false, false, false},
        {{"X", 'N', 7, 0}, true, false, false, false, false},
        {{"X", 'F', 4, 0}, true, true, false, false, false},
        {{"X", 'C', 40}, false, false, false, true, false},
        {{"X", 'D', 8}, false, false, true, false, false},
        {{"X", 'L', 1}, false, false, false, false, true},
    };
    // The table is never opened. Accepts judges a definition handed to it directly, so five fields
    // of different kinds can share the name X.
    db::TTable t;
    db::TFloatField f(t, "X");
    db::TSmallintField s(t, "X");
    db::TDateField d(t, "X");
    db::TStringField c(t, "X", 10);
    db::TBooleanField b(t, "X");
    for (const Case& k : cases) {
        db::FieldDef def{k.def.name, k.def.type, k.def.length, k.def.decimals, 0, false};
        SCOPED_TRACE(std::string(1, k.def.type) + std::to_string(k.def.length));
        EXPECT_EQ(f.Accepts(def), k.floatOk);
        EXPECT_EQ(s.Accepts(def), k.smallintOk);
        EXPECT_EQ(d.Accepts(def), k.dateOk);
        EXPECT_EQ(c.Accepts(def), k.stringOk);
        EXPECT_EQ(b.Accepts(def), k.boolOk);
    }
}

// The form's declared fields decide what is visible, not the file. EKSTRA exists in the file but
// is absent from Fields; FindField answers nullptr for it, while FieldByName throws. Lookup
// ignores case, as "grnr" shows.
TEST(TableStates, FurtherFileFieldsStayHidden) {
    testsupport::TempDir dir;
    makeTable(dir / "T.DBF", {{{"GRNR", 1.0}, {"EKSTRA", db::TextValue{"abc"}}}});
    Form form(dir / "T.DBF");
    form.table.Open();
    ASSERT_EQ(form.table.Fields().size(), 9u);
    EXPECT_EQ(form.table.Fields().front(), &form.grnr);
    EXPECT_EQ(form.table.Fields().back(), &form.motakr);
    EXPECT_EQ(form.table.FindField("EKSTRA"), nullptr);
    EXPECT_EQ(form.table.FindField("grnr"), &form.grnr);
    // Index is the place in the form's own list, so the last of nine fields has index 8.
    EXPECT_EQ(form.motakr.Index(), 8);
    EXPECT_THROW(form.table.FieldByName("EKSTRA"), db::EDatabaseError);
}

// Arriving at an end record by Next or Prior does not set the flag; it takes a move that finds
// nothing further. Next from 2 to 3 leaves Eof false, and the Next after that stays on 3 and sets
// it. First and Last set their flag at once, as does a MoveBy that is cut short.
TEST(TableStates, FirstLastAndMovesAgainstAnEndSetBofAndEof) {
    testsupport::TempDir dir;
    makeTable(dir / "T.DBF", {{{"GRNR", 1.0}}, {{"GRNR", 2.0}}, {{"GRNR", 3.0}}});
    Form form(dir / "T.DBF");
    db::TTable& t = form.table;
    t.Open();
    struct Step {
        const char* what;
        std::function<int()> act;
        int grnr;
        bool bof, eof;
    };
    // A move that reports no distance, as the table's own methods do.
    auto move = [&t](void (db::TTable::*m)()) -> std::function<int()> {
        return [&t, m] {
            (t.*m)();
            return 0;
        };
    };
    // The steps form one walk: each starts where the one before left the cursor, so inserting or
    // removing a step changes what the later ones must expect.
    const Step steps[] = {
        {"open", [] { return 0; }, 1, true, false},
        {"next", move(&db::TTable::Next), 2, false, false},
        {"next", move(&db::TTable::Next), 3, false, false},
        {"next at last", move(&db::TTable::Next), 3, false, true},
        {"prior", move(&db::TTable::Prior), 2, false, false},
        {"prior", move(&db::TTable::Prior), 1, false, false},
        {"prior at first", move(&db::TTable::Prior), 1, true, false},
        {"last", move(&db::TTable::Last), 3, false, true},
        {"first", move(&db::TTable::First), 1, true, false},
        {"moveby 5", [&] { return t.MoveBy(5); }, 3, false, true},
        {"moveby -1", [&] { return t.MoveBy(-1); }, 2, false, false},
        {"moveby -4", [&] { return t.MoveBy(-4); }, 1, true, false},
    };
    // Expected return values, matched to the steps by position; the two lists must stay equally
    // long. MoveBy returns the distance really covered: MoveBy(5) from record 1 of 3 gives 2, and
    // MoveBy(-4) from record 2 gives -1.
    const int moved[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, -1, -1};
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(), moved[i++]);
        EXPECT_EQ(form.grnr.AsInteger(), s.grnr);
        EXPECT_EQ(t.Bof(), s.bof);
        EXPECT_EQ(t.Eof(), s.eof);
    }
}

TEST(TableStates, EmptyTableIsBothBofAndEofAndReadsNothing) {
    testsupport::TempDir dir;
    makeTable(dir / "T.DBF", {});
    Form form(dir / "T.DBF");
    form.table.Open();
    EXPECT_TRUE(form.table.Bof());
    EXPECT_TRUE(form.table.Eof());
    EXPECT_TRUE(form.table.IsEmpty());
    // With no rows there is neither a current row nor a buffer, so code using either must test for
    // nullopt or nullptr first.
    EXPECT_EQ(form.table.CurrentRow(), std::nullopt);
    EXPECT_EQ(form.table.ActiveBuffer(), nullptr);
    // Moves on an empty table do not throw, and both flags stay set.
    form.table.Next();
    form.table.Last();
    EXPECT_TRUE(form.table.Bof());
    EXPECT_TRUE(form.table.Eof());
    EXPECT_EQ(form.table.RecordCount(), 0u);
}

TEST(TableStates, DeletedRecordsAreNeverRows) {
    testsupport::TempDir dir;
    // The "*" entry marks a record as deleted. Records 1, 3 and 5 are marked, so both ends of the
    // file and the middle have to be skipped.
    makeTable(dir / "T.DBF", {{{"*", {}}, {"GRNR", 1.0}},
                              {{"GRNR", 2.0}},
                              {{"*", {}}, {"GRNR", 3.0}},
                              {{"GRNR", 4.0}},
                              {{"*", {}}, {"GRNR", 5.0}}});
    Form form(dir / "T.DBF");
    form.table.Open();
    EXPECT_EQ(groupNumbers(form.table, form.grnr), (std::vector<double>{2, 4}));
    EXPECT_EQ(form.table.RecordCount(), 2u);
    form.table.Last();
    // RecNo keeps the physical place: the second and last row is record 4, and the first row is
    // record 2.
    EXPECT_EQ(form.table.RecNo(), 4u);
    form.table.First();
    EXPECT_EQ(form.table.RecNo(), 2u);
}

TEST(TableStates, CountingIsLazyUntilTheEndIsAskedFor) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", {});
    constexpr uint32_t kRecords = 100000;
    {
        // The file is opened only to lend its record layout to recordOf. It is released before the
        // bytes are appended behind its back in one write.
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::vector<uint8_t> all;
        for (uint32_t i = 1; i <= kRecords; ++i) {
            auto rec = recordOf(*f, {{"GRNR", double(i)}});
            // Byte 0 of a record is its deletion flag.
            if (i % 10 == 0) rec[0] = '*';
            all.insert(all.end(), rec.begin(), rec.end());
        }
        f.reset();
        appendRaw(path, all);
    }
    Form form(path);
    form.table.Open();
    // The bound is loose on purpose: opening may read a batch ahead, but nowhere near the 100000
    // records.
    EXPECT_LT(form.table.RowsKnown(), 100u);
    EXPECT_TRUE(form.table.MoreRows());
    form.table.FetchRows(40);
    EXPECT_GE(form.table.RowsKnown(), 40u);
    EXPECT_LT(form.table.RowsKnown(), 100u);
    // Nine of every ten records are live, so row 27 is GRNR 31 and row 35, eight further on, is
    // GRNR 39.
    form.table.MoveToRow(35);
    EXPECT_EQ(form.grnr.AsInteger(), 39);  // rows skip every tenth record
    form.table.Last();
    EXPECT_FALSE(form.table.MoreRows());
    // Record 100000 is itself a tenth one and deleted, so the last row is 99999.
    EXPECT_EQ(form.grnr.AsInteger(), int(kRecords - 1));
    // Last reads the last rows only: those between are counted as though live until they are read.
    EXPECT_GE(form.table.RowsKnown(), kRecords - kRecords / 10);
    // RecordCount has to settle every row, so the figure is now exact: 90000. The cursor stays on
    // its record, whose row number becomes 89999.
    EXPECT_EQ(form.table.RecordCount(), kRecords - kRecords / 10);
    EXPECT_EQ(form.table.CurrentRow(), kRecords - kRecords / 10 - 1);
    EXPECT_EQ(form.grnr.AsInteger(), int(kRecords - 1));
}

// Start-up on a large table: Last reads the last records, not the table; the rows before are read as they
// are asked for, from whichever end is nearer, and every row shown is the record at that place.
TEST(TableStates, LastReadsOnlyTheEndAndTheRowsBeforeComeAsAskedFor) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", {});
    constexpr uint32_t kRecords = 100000;
    std::vector<uint32_t> live;
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::vector<uint8_t> all;
        for (uint32_t i = 1; i <= kRecords; ++i) {
            auto rec = recordOf(*f, {{"GRNR", double(i)}});
            // Every seventh deleted, a run in the middle and one shortly before the end, and the very last.
            if (i % 7 == 0 || (i > 50000 && i < 50500) || (i > kRecords - 200 && i < kRecords - 100) ||
                i == kRecords)
                rec[0] = '*';
            else
                live.push_back(i);
            all.insert(all.end(), rec.begin(), rec.end());
        }
        f.reset();
        appendRaw(path, all);
    }
    size_t bytesRead = 0;
    fileopsfixture::Recorder rec;
    Form form(path);
    {
        rec.readRule = [&](uint64_t, size_t len) {
            bytesRead += len;
            return len;
        };
        form.table.setOptions(rec.options());
        form.table.Open();
        form.table.Last();
        EXPECT_EQ(form.grnr.AsInteger(), int(live.back()));
        form.table.FetchRowsAt(form.table.RowsKnown() - 30, 30);
        rec.readRule = nullptr;
    }
    EXPECT_LT(bytesRead, 512u * 1024) << "the table is " << kRecords * 60 << " bytes";
    EXPECT_FALSE(form.table.MoreRows());
    EXPECT_GE(form.table.RowsKnown(), live.size());
    // Back a page at a time across the run deleted near the end: a page is a page.
    for (int page = 0; page < 10; ++page) {
        const size_t from = *form.table.CurrentRow();
        const int before = form.grnr.AsInteger();
        form.table.MoveToRow(from - 30);
        const auto at = std::find(live.begin(), live.end(), uint32_t(before)) - live.begin();
        ASSERT_EQ(form.grnr.AsInteger(), int(live[static_cast<size_t>(at) - 30])) << page;
    }
    for (int step = 0; step < 40; ++step) {
        const int before = form.grnr.AsInteger();
        form.table.Prior();
        const auto at = std::find(live.begin(), live.end(), uint32_t(before)) - live.begin();
        ASSERT_EQ(form.grnr.AsInteger(), int(live[static_cast<size_t>(at) - 1])) << step;
    }
    // A row in the middle, then its neighbours: consecutive live records.
    form.table.MoveToRow(form.table.RowsKnown() / 2);
    const int mid = form.grnr.AsInteger();
    form.table.Next();
    const auto at = std::find(live.begin(), live.end(), uint32_t(mid)) - live.begin();
    ASSERT_LT(static_cast<size_t>(at) + 1, live.size());
    EXPECT_EQ(form.grnr.AsInteger(), int(live[static_cast<size_t>(at) + 1]));
    const int current = form.grnr.AsInteger();
    // Every row read now: the count is exact and the current record stays current.
    EXPECT_EQ(form.table.RecordCount(), live.size());
    EXPECT_EQ(form.grnr.AsInteger(), current);
    for (size_t row : {size_t{0}, live.size() / 3, live.size() - 1}) {
        form.table.MoveToRow(row);
        EXPECT_EQ(form.grnr.AsInteger(), int(live[row])) << row;
    }
}

TEST(TableStates, EditPostWritesAndCancelRestores) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    {
        // The block destroys the first form, so the second one below must get its values from the
        // file.
        Form form(path);
        form.table.Open();
        form.table.Next();
        form.table.Edit();
        EXPECT_EQ(form.table.State(), TDataSetState::dsEdit);
        // Edit alone changes nothing; Modified turns true when a field is set and false again on
        // Cancel.
        EXPECT_FALSE(form.table.Modified());
        form.mor.setAsFloat(777);
        EXPECT_TRUE(form.table.Modified());
        form.table.Post();
        EXPECT_EQ(form.table.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(form.mor.AsInteger(), 777);

        form.table.Next();
        form.table.Edit();
        form.mor.setAsFloat(888);
        // The field shows the pending value during the edit, and Cancel brings back the 103 of the
        // third record.
        EXPECT_EQ(form.mor.AsInteger(), 888);
        form.table.Cancel();
        EXPECT_EQ(form.mor.AsInteger(), 103);
        EXPECT_FALSE(form.table.Modified());
    }
    Form again(path);
    again.table.Open();
    again.table.Next();
    EXPECT_EQ(again.mor.AsInteger(), 777);
    again.table.Next();
    EXPECT_EQ(again.mor.AsInteger(), 103);
}

TEST(TableStates, EditOnAnEmptyTableInserts) {
    testsupport::TempDir dir;
    makeTable(dir / "T.DBF", {});
    Form form(dir / "T.DBF");
    form.table.Open();
    form.table.Edit();
    // There is no record to edit, so Edit starts a new one. That pending row counts in RowsKnown,
    // and Cancel takes it away again.
    EXPECT_EQ(form.table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(0));
    EXPECT_EQ(form.table.RowsKnown(), 1u);
    form.table.Cancel();
    EXPECT_EQ(form.table.RowsKnown(), 0u);
    EXPECT_TRUE(form.table.Eof());
}

TEST(TableStates, NewRecordIsARowOfItsOwnAtItsPlace) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    t.MoveBy(2);  // GRNR 3
    // Taken before the insert, because the number of rows known depends on how far the table has
    // read.
    const size_t known = t.RowsKnown();

    // The new row takes the place of the current one and pushes it down: row 2 is blank, GRNR 3
    // moves to row 3, and row 1 is untouched. RecNo is 0 because no physical record exists yet.
    t.Insert();
    EXPECT_EQ(t.CurrentRow(), std::optional<size_t>(2));
    EXPECT_EQ(t.RowsKnown(), known + 1);
    EXPECT_EQ(t.RecNo(), 0u);
    EXPECT_EQ(form.grnr.DisplayTextOf(t.RowBuffer(2)), "");
    EXPECT_EQ(form.grnr.DisplayTextOf(t.RowBuffer(3)), "3");
    EXPECT_EQ(form.grnr.DisplayTextOf(t.RowBuffer(1)), "2");
    t.Cancel();
    EXPECT_EQ(t.CurrentRow(), std::optional<size_t>(2));
    EXPECT_EQ(form.grnr.AsInteger(), 3);
    EXPECT_EQ(t.RowsKnown(), known);

    // Append places the new row after the last one, wherever the cursor was, so all five rows are
    // known by then. Cancel goes back to the record left behind, GRNR 3.
    t.Append();
    EXPECT_EQ(t.CurrentRow(), std::optional<size_t>(5));
    EXPECT_EQ(t.RowsKnown(), 6u);
    EXPECT_EQ(form.grnr.DisplayTextOf(t.RowBuffer(4)), "5");
    t.Cancel();
    EXPECT_EQ(form.grnr.AsInteger(), 3);

    // Posted, an inserted record stands at the end in natural order, and the cursor is on it.
    t.First();
    t.Insert();
    form.grnr.setAsFloat(99);
    t.Post();
    EXPECT_EQ(t.RecNo(), 6u);
    EXPECT_EQ(t.CurrentRow(), std::optional<size_t>(5));
    EXPECT_EQ(form.grnr.AsInteger(), 99);
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{1, 2, 3, 4, 5, 99}));
    // The header's record count has grown as well, so the post reached the file.
    EXPECT_EQ(rawHeader(path).count, 6u);
}

TEST(TableStates, MovingToARowWhileInsertingCountsRowsWithoutTheNewOne) {
    testsupport::TempDir dir;
    makeTable(dir / "T.DBF", fiveRows());
    Form form(dir / "T.DBF");
    db::TTable& t = form.table;
    t.Open();
    t.MoveBy(1);
    t.Insert();      // new row 1; GRNR 2 is now row 2
    // The number is taken as the rows stand on screen, pending row included. Leaving drops the
    // untouched new record, so GRNR 3 is found at row 3 and is row 2 afterwards.
    t.MoveToRow(3);  // the row showing GRNR 3
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form.grnr.AsInteger(), 3);

    t.Insert();  // new row 2 before GRNR 3
    form.grnr.setAsFloat(50);
    // This time a field was set, so moving away posts the record instead of dropping it; 50
    // therefore turns up at the end of the list.
    t.MoveToRow(0);
    EXPECT_EQ(form.grnr.AsInteger(), 1);
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{1, 2, 3, 4, 5, 50}));
}

TEST(TableStates, DeleteMarksTheRecordAndMovesToTheNextRow) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    Form form(path);
    db::TTable& t = form.table;
    t.Open();
    t.MoveBy(1);
    t.Delete();
    EXPECT_EQ(flagOnDisk(path, 2), '*');
    // Deleting only sets the flag byte. The record stays in the file and in the header's count,
    // while the row after it moves up into row 1.
    EXPECT_EQ(rawHeader(path).count, 5u);
    EXPECT_EQ(form.grnr.AsInteger(), 3);
    EXPECT_EQ(t.CurrentRow(), std::optional<size_t>(1));
    t.Last();
    t.Delete();
    EXPECT_EQ(form.grnr.AsInteger(), 4);  // the last went: the one before
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{1, 3, 4}));

    // Deleting the record being edited drops the edit.
    t.First();
    t.Edit();
    form.grnr.setAsFloat(42);
    t.Delete();
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form.grnr.AsInteger(), 3);
    // GRNR 3 and 4 are the last two live records; with both gone, a further Delete has no record
    // to work on and throws.
    t.Delete();
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_THROW(t.Delete(), db::EDatabaseError);

    Form again(path);
    again.table.Open();
    EXPECT_TRUE(again.table.IsEmpty());
}

TEST(TableStates, DeleteWhileInsertingCancelsTheNewRecord) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    Form form(path);
    form.table.Open();
    form.table.Append();
    form.grnr.setAsFloat(6);
    // On a pending record Delete acts as Cancel: nothing is written, the count stays 5, and the
    // cursor returns to GRNR 1, where Append was called.
    form.table.Delete();
    EXPECT_EQ(form.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(rawHeader(path).count, 5u);
    EXPECT_EQ(form.grnr.AsInteger(), 1);
}

TEST(TableStates, ProductionIndexTheEngineCannotKeepMakesTheTableReadOnly) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", fiveRows());
    setHeaderByte(path, 28, 0x01);
    {
        // The flag alone, without an index file, does not stop writing.
        Form form(path);
        form.table.Open();
        EXPECT_TRUE(form.table.CanModify());
    }
    testsupport::writeUnkeepableIndex(path, "TID", "TID+MOTAKR");
    // A fresh form opens the table now that the index file exists, and the opening is what finds
    // the expression it cannot maintain.
    Form form(path);
    form.table.Open();
    EXPECT_FALSE(form.table.CanModify());
    const std::string expected =
        "Tabellen KESP01.DBF kan ikke endres: indeksen TID i KESP01.MDX har nøkkeluttrykket «TID+MOTAKR», "
        "som "
        "programmet ikke kan holde ved like; endringer ville gjort indeksen feil.";
    // All four ways of starting a change are refused with the same message, before the state or
    // the current record is altered.
    EXPECT_EQ(messageOf([&] { form.table.Edit(); }), expected);
    EXPECT_EQ(messageOf([&] { form.table.Append(); }), expected);
    EXPECT_EQ(messageOf([&] { form.table.Insert(); }), expected);
    EXPECT_EQ(messageOf([&] { form.table.Delete(); }), expected);
    EXPECT_EQ(form.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form.grnr.AsInteger(), 1);
}

TEST(TableStates, RefreshAndLastShowAnotherUsersAppendsAndChanges) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    Form mine(path), theirs(path);
    mine.table.Open();
    theirs.table.Open();
    mine.table.MoveBy(2);

    theirs.table.Append();
    theirs.grnr.setAsFloat(6);
    theirs.table.Post();
    theirs.table.First();
    // First and two steps of Next bring the second form to GRNR 3, the very record the first form
    // is standing on.
    theirs.table.Next();
    theirs.table.Next();
    theirs.table.Edit();
    theirs.mor.setAsFloat(333);
    theirs.table.Post();

    mine.table.Refresh();
    EXPECT_EQ(mine.grnr.AsInteger(), 3);  // still on the same record
    EXPECT_EQ(mine.mor.AsInteger(), 333);
    mine.table.Last();
    EXPECT_EQ(mine.grnr.AsInteger(), 6);

    theirs.table.Append();
    theirs.grnr.setAsFloat(7);
    theirs.table.Post();
    // No Refresh comes before this one: Last by itself finds a record appended since the previous
    // look.
    mine.table.Last();
    EXPECT_EQ(mine.grnr.AsInteger(), 7);
    EXPECT_EQ(mine.table.RecordCount(), 7u);
}

TEST(TableStates, RefreshKeepsThePlaceWhenTheCurrentRecordWasDeletedElsewhere) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    Form mine(path), theirs(path);
    mine.table.Open();
    theirs.table.Open();
    mine.table.MoveBy(2);
    theirs.table.MoveBy(2);
    theirs.table.Delete();
    // The current record is gone, so Refresh settles on the next live one, GRNR 4, rather than
    // jumping to the start.
    mine.table.Refresh();
    EXPECT_EQ(mine.grnr.AsInteger(), 4);
    EXPECT_EQ(mine.table.RecordCount(), 4u);
}

TEST(TableStates, ClosePostsNothingAndDropsTheEdit) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());
    Form form(path);
    int events = 0;
    // Both handlers feed one counter, so zero at the end proves that Close raised neither event,
    // for the edit as well as for the append.
    form.table.BeforePost = [&](db::TTable&) { ++events; };
    form.table.BeforeCancel = [&](db::TTable&) { ++events; };
    form.table.Open();
    form.table.Edit();
    form.grnr.setAsFloat(55);
    form.table.Close();
    form.table.Open();
    form.table.Append();
    form.grnr.setAsFloat(56);
    form.table.Close();
    EXPECT_EQ(events, 0);
    form.table.Open();
    EXPECT_EQ(groupNumbers(form.table, form.grnr), (std::vector<double>{1, 2, 3, 4, 5}));
    // The dropped edit's lock went with it.
    form.table.Edit();
    EXPECT_EQ(form.table.State(), TDataSetState::dsEdit);
}

TEST(TableStates, DatabaseNameIsTheWorkingDirectoryOrADrivePath) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "vorudoru");
    makeTable(dir / "vorudoru" / "kesp01.dbf", fiveRows());
    const auto before = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is put back before the checks, and
    // before the temporary directory goes away, but only after the failing Open, whose message
    // depends on it.
    std::filesystem::current_path(dir / "vorudoru");
    db::TTable t;
    t.setTableName("KESP01.DBF");
    t.Open();
    EXPECT_TRUE(t.Active());
    t.Close();
    t.setTableName("KESP02.DBF");
    const std::string msg = messageOf([&] { t.Open(); });
    std::filesystem::current_path(before);
    EXPECT_NE(msg.find("Finner ikke tabellen KESP02.DBF i arbeidskatalogen"), std::string::npos) << msg;

    // The variable gives the directory that stands for drive K:. The rest of the path is matched
    // without regard to case, so VORUDORU finds vorudoru. It is removed right after Open, since it
    // too applies to the whole process.
    setenv("KESP_K_DRIVE", dir.path().c_str(), 1);
    t.setDatabaseName("K:\\VORUDORU");
    t.setTableName("KESP01.DBF");
    t.Open();
    unsetenv("KESP_K_DRIVE");
    EXPECT_EQ(t.FilePath(), dir / "vorudoru" / "kesp01.dbf");
}

TEST(TableStates, SelectionAndOrderHooksLayOverTheFile) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", fiveRows());  // MOR 101..105
    Form form(path);
    db::TTable& t = form.table;
    const db::HeaderInfo header = headerOf(path);
    // The predicate sees the raw bytes of a record and decodes MOR through its own copy of the
    // header. A value that holds no number is left out.
    const auto morAbove102 = [header](const uint8_t* rec) {
        db::Value v = valueOf(header, "MOR", rec);
        return std::holds_alternative<double>(v) && std::get<double>(v) > 102;
    };
    db::TableTesting::SetRowPredicate(t, morAbove102);  // closed: kept for the opening
    t.Open();
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(t.RecordCount(), 3u);

    // The order names physical records, and the selection still applies on top: records 2 and 1
    // are passed over, leaving 5, 4, 3. Removing the selection then leaves the order in force.
    db::TableTesting::SetRowOrder(t, db::sequenceOrder({5, 4, 3, 2, 1}));
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{5, 4, 3}));
    db::TableTesting::SetRowPredicate(t, nullptr);
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{5, 4, 3, 2, 1}));
    // Under an order, a posted new record stands at the end until the order is renewed.
    t.Append();
    form.grnr.setAsFloat(6);
    t.Post();
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{5, 4, 3, 2, 1, 6}));

    // The order belongs to the open file, the selection to the table.
    db::TableTesting::SetRowPredicate(t, morAbove102);
    // After reopening, the rows are again limited to 3, 4, 5 but stand in file order, no longer
    // reversed.
    t.Close();
    t.Open();
    EXPECT_EQ(groupNumbers(t, form.grnr), (std::vector<double>{3, 4, 5}));
}

// The wiring between the table, its fields and its data sources is not for other callers: a value written
// straight through WriteField would pass over the field's own checks (the text's length among them).
template <class T, class F, class S>
constexpr bool wiringIsReachable = requires(T& t, const F& f, S& s) {
    // The clauses are joined with "or", so a single reachable member makes the whole true. The
    // types must remain template parameters: an inaccessible member then makes its clause false,
    // where with concrete types it would stop the compilation.
    t.WriteField(f, db::Value{});
}
|| requires(T& t) {
    t.File();
}
|| requires(T& t, F* f) {
    t.RegisterField(f);
}
|| requires(T& t, S* s) {
    t.AddDataSource(s);
}
|| requires(S& s) {
    s.Notify(db::TDataEvent::DataSetChanged, nullptr);
}
|| requires(F& f) {
    f.Bind(0);
};
// Checked at compile time, without a test run. A name that does not exist also counts as
// unreachable, so renaming one of these members means renaming it above too, or its clause no
// longer checks anything.
static_assert(!wiringIsReachable<db::TTable, db::TField, db::TDataSource>);

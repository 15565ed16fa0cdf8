// Filter and Filtered on the dataset: every walk sees only the records that pass, a refused expression
// changes nothing, and the filter stays over Close and Open, also on another file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/filter_expr.h"
#include "platform/db/table_testing.h"
#include "support/error_message.h"
#include "table_fixture.h"

using namespace tablefixture;

namespace {

// A deleted record gets an extra "*" entry ahead of its fields. Its other values stay, so it can
// match a filter and must still not appear.
Row rec(double grnr, double mor, bool deleted = false) {
    Row r{{"GRNR", grnr}, {"MOR", mor}};
    if (deleted) r.insert(r.begin(), {"*", db::Null{}});
    return r;
}

// Collects from the last row to the first, so the result is the walk's own order, highest row
// first. The field must belong to the table being walked.
std::vector<double> backwards(db::TTable& t, db::TField& grnr) {
    std::vector<double> out;
    for (t.Last(); !t.Bof(); t.Prior()) out.push_back(grnr.AsFloat());
    return out;
}

using testsupport::messageOf;

TEST(TableFilter, EveryWalkSeesOnlyThePassingRecords) {
    // Record 3 matches but is deleted, and record 5 has no MOR. That leaves 1, 4 and 6 for
    // MOR=123, and 1, 2, 4, 5 and 6 without a filter.
    Opened t({rec(1, 123), rec(2, 7), rec(3, 123, true), rec(4, 123), {{"GRNR", 5.0}}, rec(6, 123)});
    db::TTable& table = t->table;
    table.setFilter("MOR=123");
    EXPECT_EQ(table.RecordCount(), 5u) << "set while off: no effect yet";
    // Stands away from the start, so that the return to row 0 when the filter goes on can be seen.
    table.MoveToRow(2);
    table.setFiltered(true);
    EXPECT_EQ(table.CurrentRow(), 0u) << "the first row becomes current";
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1, 4, 6}));
    EXPECT_EQ(backwards(table, t->grnr), (std::vector<double>{6, 4, 1}));
    EXPECT_EQ(table.RecordCount(), 3u);
    // The backward walk ended on the first row, so with three rows only two of the five steps can
    // be taken; the number actually moved is returned.
    EXPECT_EQ(table.MoveBy(5), 2);
    EXPECT_EQ(t->grnr.AsFloat(), 6);
    ASSERT_NE(db::TableTesting::ActiveFilter(table), nullptr);
    EXPECT_EQ(db::TableTesting::ActiveFilter(table)->text(), "MOR=123");

    // A new expression while on takes effect at once; so does switching off.
    table.setFilter("MOR<>123");
    // Record 5 is missing here as well: an empty MOR passes neither MOR=123 nor MOR<>123.
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{2}));
    table.setFilter("");
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1, 2, 4, 5, 6}));
    EXPECT_EQ(db::TableTesting::ActiveFilter(table), nullptr);
    table.setFilter("MOR=123");
    table.setFiltered(false);
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1, 2, 4, 5, 6}));
    EXPECT_EQ(table.Filter(), "MOR=123");
}

// Record 2 is stored with MOR 7 and edited to 123. Had the filter been applied before the post, it
// would have judged the 7 and left the record out.
TEST(TableFilter, ChangingTheFilterPostsTheEditFirstAndTheFilterJudgesTheStoredRecord) {
    Opened t({rec(1, 123), rec(2, 7), rec(3, 123)});
    db::TTable& table = t->table;
    int posts = 0;
    table.BeforePost = [&](db::TTable&) { ++posts; };
    table.MoveToRow(1);
    table.Edit();
    t->mor.setAsFloat(123);
    table.setFilter("MOR=123");
    table.setFiltered(true);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1, 2, 3}));
}

// When the text is checked depends on Filtered: while on, setFilter itself throws and keeps the
// old text and rows; while off, any text is taken and the check comes at setFiltered(true).
TEST(TableFilter, ARefusedExpressionChangesNothing) {
    Opened t({rec(1, 123), rec(2, 7)});
    db::TTable& table = t->table;
    table.setFilter("MOR=7");
    table.setFiltered(true);

    const std::string msg = messageOf([&] { table.setFilter("MOR="); });
    EXPECT_NE(msg.find("«MOR=»"), std::string::npos) << msg;
    EXPECT_EQ(table.Filter(), "MOR=7");
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{2}));

    // Off, the text is only kept; switching on refuses it and stays off.
    table.setFiltered(false);
    table.setFilter("MOR=");
    EXPECT_EQ(table.Filter(), "MOR=");
    EXPECT_NE(messageOf([&] { table.setFiltered(true); }).find("«MOR=»"), std::string::npos);
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1, 2}));
}

TEST(TableFilter, KeptOverCloseAndOpenAlsoOnAnotherFile) {
    testsupport::TempDir dir;
    makeTable(dir / "KESP01.DBF", {rec(1, 123), rec(2, 5)});
    makeTable(dir / "KESP02.DBF", {rec(10, 5), rec(11, 123), rec(12, 123)});
    Form form(dir / "KESP01.DBF");
    db::TTable& table = form.table;
    table.setFilter("MOR=123");  // set while closed: applies at the opening
    table.setFiltered(true);
    table.Open();
    EXPECT_EQ(groupNumbers(table, form.grnr), (std::vector<double>{1}));

    table.Close();
    // Close drops the filter made for that file, while the text and the switch stay and are
    // applied again to the next file opened.
    EXPECT_EQ(db::TableTesting::ActiveFilter(table), nullptr);
    table.setTableName("KESP02.DBF");
    table.Open();
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.Filter(), "MOR=123");
    EXPECT_EQ(groupNumbers(table, form.grnr), (std::vector<double>{11, 12}));

    // An expression the file cannot take keeps it closed, saying why.
    table.Close();
    // A date against a numeric column. The table is closed, so the text is accepted even with
    // Filtered on, and the refusal comes from Open.
    table.setFilter("MOR=17.12.01");
    const std::string msg = messageOf([&] { table.Open(); });
    EXPECT_NE(msg.find("«MOR=17.12.01»"), std::string::npos) << msg;
    EXPECT_FALSE(table.Active());
    // The bad text is still there, but switched off it no longer stands in the way of opening.
    table.setFiltered(false);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3u);
}

TEST(TableFilter, TheHookAndTheFilterApplyTogether) {
    Opened t({rec(1, 123), rec(2, 123), rec(3, 7)});
    db::TTable& table = t->table;
    // Byte 0 is the deletion mark and GRNR fills bytes 1 to 8, so the digit of "     2.0" is at
    // r[6]. The hook drops record 2 and the filter drops record 3, leaving 1; without the hook, 2
    // comes back.
    db::TableTesting::SetRowPredicate(table,
                                      [](const uint8_t* r) { return r[6] != '2'; });  // GRNR N8.1: "     2.0"
    table.setFilter("MOR=123");
    table.setFiltered(true);
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1}));
    db::TableTesting::SetRowPredicate(table, nullptr);
    EXPECT_EQ(groupNumbers(table, t->grnr), (std::vector<double>{1, 2}));
}

TEST(TableFilter, OpeningFilteredLearnsOnlyTheRowsAskedFor) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", {});
    {
        // This handle only serves to encode records in the file's layout. It is released before
        // the bytes are appended to the file directly.
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::vector<uint8_t> all;
        for (int i = 1; i <= 20000; ++i) {
            const auto r = recordOf(*f, rec(i, i % 2 ? 123 : 7));
            all.insert(all.end(), r.begin(), r.end());
        }
        f.reset();
        appendRaw(path, all);
    }
    Form form(path);
    form.table.setFilter("MOR=123");
    form.table.setFiltered(true);
    form.table.Open();
    // 10000 of the 20000 records pass, so a bound of 1000 shows that opening did not read to the
    // end.
    EXPECT_LT(form.table.RowsKnown(), 1000u);
    EXPECT_TRUE(form.table.MoreRows());
    form.table.FetchRows(30);
    EXPECT_LT(form.table.RowsKnown(), 1000u);
    // An exact count needs the whole file judged, unlike the calls above: the odd numbers pass,
    // which is 10000, and the last of them is 19999.
    EXPECT_EQ(form.table.RecordCount(), 10000u);
    form.table.Last();
    EXPECT_EQ(form.grnr.AsFloat(), 19999);
}

// A pass over the rows tests the records a run at a time through the filter, on threads over many
// records: it visits each record that passes once, and no other, deleted ones left out.
TEST(TableFilter, APassVisitsEachRecordThatPassesAndNoOther) {
    for (const uint32_t records : {300u, 70000u}) {
        for (const char* filter : {"MOR=3", "MOR<>3 AND ALTVRAKET=True", "NOT MOR=3"}) {
            SCOPED_TRACE(std::to_string(records) + " " + filter);
            testsupport::TempDir dir;
            const auto path = makeTable(dir / "T.DBF", {});
            std::vector<uint8_t> all;
            {
                auto f = db::DbfFile::open(path, db::OpenMode::Shared);
                for (uint32_t r = 1; r <= records; ++r) {
                    Row row{{"GRNR", double(r)}, {"MOR", double(r % 7)}, {"ALTVRAKET", r % 3 == 0}};
                    if (r % 11 == 0) row.insert(row.begin(), {"*", db::Null{}});
                    const auto rec = recordOf(*f, row);
                    all.insert(all.end(), rec.begin(), rec.end());
                }
                f->appendRecords(all.data(), records);
            }
            Form form(path);
            form.table.Open();
            form.table.setFilter(filter);
            form.table.setFiltered(true);
            const std::vector<double> walked = groupNumbers(form.table, form.grnr);
            const db::HeaderInfo h = headerOf(path);
            std::vector<std::vector<double>> seen(4);
            const auto visited = form.table.VisitRows(4, [&](size_t run, const uint8_t* rec) {
                seen[run].push_back(std::get<double>(valueOf(h, "GRNR", rec)));
            });
            ASSERT_TRUE(visited.has_value());
            std::vector<double> passed;
            for (const auto& s : seen) passed.insert(passed.end(), s.begin(), s.end());
            EXPECT_EQ(passed, walked);
            EXPECT_EQ(*visited, walked.size());
        }
    }
}

}  // namespace

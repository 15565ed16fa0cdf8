// The filter commands over a table and its field objects, without a window: the expressions they build,
// the records that then show, the early stop, the hourglass, a closed table and a change of file.
#include "selection/filters.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/screen.h"
#include "support/table_in_dir.h"

namespace {

namespace fs = std::filesystem;

db::Value day(int y, int m, int d) {
    return db::DateValue{static_cast<int32_t>(rtl::EncodeDate(y, m, d))};
}

struct Rec {
    double grnr;
    db::Value mor, far, kar, dato, levert, vraket;
};

const db::Value E = db::Null{};

// KAR is wider than in the year tables so that a tank's text can be longer than 16 characters.
const std::vector<Rec> kRecords = {
    {1, 123.0, 7.0, 12.0, day(2001, 12, 17), 15.0, true},
    {2, 12345.0, 7.0, 3.0, day(2001, 12, 16), 5.0, false},
    {3, 123456.0, 8.0, 12.0, day(2001, 12, 15), 11.0, false},
    {4, 123.0, 8.0, -1234567890123.45, day(2001, 12, 13), 10.0, true},
    {5, E, E, E, day(2001, 12, 12), E, E},
    {6, 12345.0, 9.0, -1234567890123.4, day(2001, 12, 30), E, E},
    {7, 5.0, 5.0, 5.0, day(2002, 1, 1), E, E},
    {8, 6.0, 6.0, 6.0, day(2002, 1, 2), E, E},
};

void writeTable(const fs::path& file, const std::vector<Rec>& records) {
    const std::vector<db::NewField> fields = {
        {"GRNR", 'N', 6, 0}, {"MOR", 'N', 8, 0},     {"FAR", 'N', 8, 0},      {"KAR", 'N', 20, 2},
        {"DATO", 'D', 8, 0}, {"LEVERT", 'N', 10, 1}, {"ALTVRAKET", 'L', 1, 0}};
    std::vector<testsupport::Values> values;
    for (const Rec& r : records) values.push_back({r.grnr, r.mor, r.far, r.kar, r.dato, r.levert, r.vraket});
    testsupport::writeRecords(file, fields, values);
}

// What the table's observers see: the screen cursor at each change of rows.
class CursorWatch : public db::TDataLink {
  public:
    explicit CursorWatch(db::TDataSource* ds) { setDataSource(ds); }
    ~CursorWatch() override { setDataSource(nullptr); }
    void DataEvent(db::TDataEvent e, const db::TField*) override {
        if (e == db::TDataEvent::DataSetChanged) seen.push_back(ui::Screen::Cursor());
    }
    std::vector<ui::TCursor> seen;
};

class FiltersTest : public ::testing::Test, public testsupport::TableInDir {
  protected:
    void SetUp() override {
        writeTable(file(), kRecords);
        rtl::SetClockForTesting(rtl::EncodeDate(2001, 12, 17) + rtl::EncodeTime(10, 30, 0, 0));
    }
    void TearDown() override {
        rtl::SetClockForTesting(std::nullopt);
        ui::Screen::setCursor(ui::TCursor::crDefault);
    }

    std::vector<double> rows() {
        std::vector<double> out;
        for (table.First(); !table.Eof(); table.Next()) out.push_back(grnr.AsFloat());
        return out;
    }
    void moveTo(double g) {
        for (table.First(); !table.Eof(); table.Next())
            if (grnr.AsFloat() == g) return;
        FAIL() << "no record " << g;
    }

    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField mor{table, "MOR"};
    db::TFloatField far{table, "FAR"};
    db::TFloatField kar{table, "KAR"};
    db::TDateField dato{table, "DATO"};
    db::TFloatField levert{table, "LEVERT"};
    db::TBooleanField altvraket{table, "ALTVRAKET"};
    db::TDataSource source{&table};

    using Command = std::function<void()>;
    // As the window's handlers give them: the values read first, then the expression applied.
    Command female = [this] { sel::ApplyFilter(table, sel::FemaleExpression(mor.AsString())); };
    Command male = [this] { sel::ApplyFilter(table, sel::MaleExpression(far.AsString())); };
    Command pair = [this] { sel::ApplyFilter(table, sel::PairExpression(mor.AsString(), far.AsString())); };
    Command delivered = [this] { sel::ApplyFilter(table, sel::DeliveredExpression()); };
    Command discarded = [this] { sel::ApplyFilter(table, sel::DiscardedExpression()); };
    Command tank = [this] { sel::ApplyFilter(table, sel::TankExpression(kar.AsString())); };
    Command twoToFour = [this] { sel::ApplyFilter(table, sel::TwoToFourDaysAgoExpression()); };
    Command daysAgo(double n) {
        return [this, n] { sel::ApplyFilter(table, sel::DaysAgoExpression(n)); };
    }
};

TEST_F(FiltersTest, EachCommandBuildsItsExpressionAndShowsItsRecords) {
    struct Case {
        const char* name;
        double current;  // GRNR of the selected record
        Command command;
        rtl::TDateTime now;
        std::string filter;
        bool filtered;
        std::vector<double> shown;
    };
    const rtl::TDateTime dec17 = rtl::EncodeDate(2001, 12, 17) + rtl::EncodeTime(10, 30, 0, 0);
    const rtl::TDateTime jan3 = rtl::EncodeDate(2002, 1, 3) + rtl::EncodeTime(0, 15, 0, 0);
    const std::vector<double> all = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Case> cases = {
        {"mor", 1, female, dec17, "MOR=123", true, {1, 4}},
        {"mor, five digits", 2, female, dec17, "MOR=12345", true, {2, 6}},
        {"mor, six digits: only her", 3, female, dec17, "MOR=123456", true, {3}},
        {"far", 1, male, dec17, "FAR=7", true, {1, 2}},
        {"begge", 4, pair, dec17, "MOR=123 AND FAR=8", true, {4}},
        {"levert", 1, delivered, dec17, "LEVERT>10", true, {1, 3}},
        {"vraket", 1, discarded, dec17, "ALTVRAKET=True", true, {1, 4}},
        {"kar nr.", 1, tank, dec17, "KAR=12", true, {1, 3}},
        {"kar nr., tank text of 17", 4, tank, dec17, "KAR=-1234567890123,45", true, {4}},
        {"0", 1, daysAgo(0), dec17, "DATO=17.12.01", true, {1}},
        {"1", 1, daysAgo(1), dec17, "DATO=16.12.01", true, {2}},
        {"2", 1, daysAgo(2), dec17, "DATO=15.12.01", true, {3}},
        {"3", 1, daysAgo(3), dec17, "DATO=14.12.01", true, {}},
        {"4", 1, daysAgo(4), dec17, "DATO=13.12.01", true, {4}},
        {"5", 1, daysAgo(5), dec17, "DATO=12.12.01", true, {5}},
        {"2-4", 1, twoToFour, dec17, "DATO>=13.12.01 AND DATO<=15.12.01", true, {3, 4}},
        {"2-4 over the turn of the year",
         1,
         twoToFour,
         jan3,
         "DATO>=30.12.01 AND DATO<=01.01.02",
         true,
         {6, 7}},
        {"0 just after midnight", 1, daysAgo(0), jan3, "DATO=03.01.02", true, {}},
        // Without a number the expression is refused: every record shows.
        {"mor without a female", 5, female, dec17, "MOR=", false, all},
        {"far without a male", 5, male, dec17, "FAR=", false, all},
        {"begge without either", 5, pair, dec17, "MOR= AND FAR=", false, all},
        {"kar nr. without a tank", 5, tank, dec17, "KAR=", false, all},
    };
    table.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::SetClockForTesting(c.now);
        // Another filter in force first, which every command replaces (record 8 is never selected).
        table.setFilter("GRNR<>8");
        table.setFiltered(true);
        moveTo(c.current);
        CursorWatch watch(&source);
        c.command();
        EXPECT_EQ(table.Filter(), c.filter);
        EXPECT_EQ(table.Filtered(), c.filtered);
        EXPECT_EQ(rows(), c.shown);
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.seen.front(), ui::TCursor::crHourGlass) << "rows changed under the hourglass";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the default cursor afterwards";
    }
}

TEST_F(FiltersTest, TheCommandInForceGivenAgainChangesNothing) {
    table.Open();
    female();
    moveTo(4);  // the same female: the same expression
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    CursorWatch watch(&source);
    female();
    EXPECT_TRUE(watch.seen.empty()) << "the rows were learned anew";
    EXPECT_EQ(grnr.AsFloat(), 4) << "the cursor moved";
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor) << "the screen cursor was touched";
    QGuiApplication::restoreOverrideCursor();

    // A day command given again after midnight builds the new date and applies it.
    daysAgo(1)();
    EXPECT_EQ(table.Filter(), "DATO=16.12.01");
    rtl::SetClockForTesting(rtl::EncodeDate(2001, 12, 18) + rtl::EncodeTime(0, 5, 0, 0));
    daysAgo(1)();
    EXPECT_EQ(table.Filter(), "DATO=17.12.01");
    EXPECT_EQ(rows(), (std::vector<double>{1}));
}

TEST_F(FiltersTest, TheSameTextWithTheFilterOffIsAppliedAgain) {
    table.Open();
    table.setFilter("MOR=123");
    EXPECT_FALSE(table.Filtered());
    female();
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(rows(), (std::vector<double>{1, 4}));
}

TEST_F(FiltersTest, ACommandOnAClosedTableOpensItFirst) {
    struct Case {
        const char* name;
        Command command;
        bool active;
        bool filtered;
        size_t shown;
    };
    // The fields are read while the table is still closed: they give empty text, and the expression is
    // refused.
    const std::vector<Case> cases = {
        {"mor", female, true, false, 8},
        {"far", male, true, false, 8},
        {"begge", pair, true, false, 8},
        {"kar nr.", tank, true, false, 8},
        {"levert", delivered, true, true, 2},
        {"vraket", discarded, true, true, 2},
        {"0", daysAgo(0), true, true, 1},
        {"2-4", twoToFour, true, true, 2},
        {"alle", [this] { sel::ShowAll(table); }, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Close();
        table.setFiltered(false);
        table.setFilter("");
        c.command();
        EXPECT_EQ(table.Active(), c.active);
        EXPECT_EQ(table.Filtered(), c.filtered);
        if (c.active) {
            EXPECT_EQ(rows().size(), c.shown);
        }
    }
}

TEST_F(FiltersTest, AllShowsEveryRecordAndClearsTheText) {
    table.Open();
    female();
    sel::ShowAll(table);
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(table.Filter(), "");
    EXPECT_EQ(rows().size(), 8u);
}

TEST_F(FiltersTest, TheFilterStaysWhenAnotherYearsTableIsOpened) {
    writeTable(
        dir / "KESP02.DBF",
        {{20, 123.0, 1.0, 1.0, E, E, E}, {21, 7.0, 1.0, 1.0, E, E, E}, {22, 123.0, 2.0, 2.0, E, E, E}});
    table.Open();
    female();
    table.Close();
    table.setTableName("KESP02.DBF");
    table.Open();
    EXPECT_EQ(rows(), (std::vector<double>{20, 22}));
}

TEST_F(FiltersTest, TheHourglassAlreadyShowingStaysAndAnyOtherCursorBecomesTheDefault) {
    table.Open();
    struct Case {
        const char* name;
        std::function<void()> before;
        bool hourglassAfter;
    };
    const std::vector<Case> cases = {
        {"no cursor of the program's", [] {}, false},
        {"the hourglass", [] { ui::Screen::setCursor(ui::TCursor::crHourGlass); }, true},
        {"another cursor", [] { QGuiApplication::setOverrideCursor(Qt::PointingHandCursor); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Screen::setCursor(ui::TCursor::crDefault);
        sel::ShowAll(table);
        c.before();
        female();
        EXPECT_EQ(table.Filter(), "MOR=123");
        if (c.hourglassAfter) {
            EXPECT_EQ(ui::Screen::Cursor(), ui::TCursor::crHourGlass);
        } else {
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }
    }
}

}  // namespace

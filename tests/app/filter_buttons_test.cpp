// The filter buttons clicked in the real window (offscreen): the grid's rows against the records an
// independent dBase reader (the Perl module XBase) finds in the same file for the same condition.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "platform/ui/dbgrid_model.h"
#include "platform/ui/screen.h"
#include "tools/run_tool.h"

namespace {

using formtest::date;
using formtest::Record;

// The live records as XBase reads them: field name to cell text (numbers with the field's decimals, dates
// as yyyy-mm-dd, logicals T or F, empty for an empty field). The fixture's fields hold no commas or quotes.
using XRow = std::map<std::string, std::string>;

std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) out.push_back(cell);
    if (!line.empty() && line.back() == ',') out.push_back("");
    return out;
}

class FilterButtonsTest : public formtest::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        if (std::system("perl -MXBase -MEncode -e 1 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "perl with the XBase module is missing (Debian: libdbd-xbase-perl)";
        rtl::SetClockForTesting(rtl::EncodeDate(2001, 12, 17) + rtl::EncodeTime(10, 30, 0, 0));
        formtest::writeTable("KESP01.DBF", {
                                               rec(1, 123, 7, 12, date(2001, 12, 17), 15, true),
                                               rec(2, 12345, 7, 3, date(2001, 12, 16), 5, false),
                                               rec(3, 123, 8, 12, date(2001, 12, 15), 11, false),
                                               rec(4, 55, 8, 4, date(2001, 12, 13), 10.5, true),
                                               {{"GRNR", 5.0}, {"DATO", date(2001, 12, 12)}},
                                               rec(6, 12345, 9, 12, date(2001, 12, 14), 10, false),
                                           });
        formtest::writeTable("KESP02.DBF", {rec(20, 123, 1, 1, date(2002, 1, 3), 0, false),
                                            rec(21, 7, 1, 1, date(2002, 1, 4), 0, false),
                                            rec(22, 123, 2, 2, date(2002, 1, 5), 0, false)});
        create();
    }
    void TearDown() override {
        rtl::SetClockForTesting(std::nullopt);
        FormTest::TearDown();
    }

    static Record rec(double grnr, double mor, double far, double kar, db::Value dato, double levert,
                      bool vraket) {
        return {{"GRNR", grnr}, {"MOR", mor},       {"FAR", far},         {"KAR", kar},
                {"DATO", dato}, {"LEVERT", levert}, {"ALTVRAKET", vraket}};
    }

    std::vector<XRow> xbaseRows(const std::string& file) {
        const auto r =
            toolrun::run("perl", {std::string(KESP_SOURCE_DIR) + "/tests/tools/interop/read.pl", "csv", file},
                         scratch.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string line;
        std::vector<std::string> names;
        std::vector<XRow> rows;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto cells = splitCsvLine(line);
            if (names.empty()) {
                names = cells;
                continue;
            }
            XRow row;
            for (size_t i = 0; i < names.size() && i < cells.size(); ++i) row[names[i]] = cells[i];
            rows.push_back(row);
        }
        return rows;
    }
    // Group numbers (as the grid shows them) of the records XBase finds under the condition.
    std::vector<std::string> expected(const std::string& file, const std::function<bool(const XRow&)>& cond) {
        std::vector<std::string> out;
        for (const XRow& r : xbaseRows(file))
            if (cond(r)) out.push_back(r.at("GRNR").substr(0, r.at("GRNR").find('.')));
        return out;
    }
    // The same in the order of the DATO index, which the graph selects while its panel is shown: by date
    // (a blank date first), ties in record order.
    std::vector<std::string> expectedByDate(const std::string& file,
                                            const std::function<bool(const XRow&)>& cond) {
        std::vector<XRow> rows;
        for (const XRow& r : xbaseRows(file))
            if (cond(r)) rows.push_back(r);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const XRow& a, const XRow& b) { return a.at("DATO") < b.at("DATO"); });
        std::vector<std::string> out;
        for (const XRow& r : rows) out.push_back(r.at("GRNR").substr(0, r.at("GRNR").find('.')));
        return out;
    }
    // Each row read as shown: the grid scrolled to it.
    std::vector<std::string> gridRows() {
        ui::TDBGrid* g = form->DBGrid1;
        while (g->Model()->CanFetchMore()) g->Model()->FetchMore();
        std::vector<std::string> out;
        for (int r = 0; r < g->RowCount(); ++r) {
            g->verticalScrollBar()->setValue(r);
            out.push_back(g->IndexOf(r, 0).data().toString().toStdString());
        }
        return out;
    }
    void selectGroup(const std::string& grnr) {
        const auto rows = gridRows();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == grnr) {
                form->Table.MoveToRow(r);
                return;
            }
        FAIL() << "no row " << grnr;
    }
    static double num(const XRow& r, const char* f) {
        const std::string& s = r.at(f);
        return s.empty() ? -1e300 : std::stod(s);
    }

    testsupport::TempDir scratch;
};

TEST_F(FilterButtonsTest, TheGridShowsWhatAnIndependentReaderFindsForEachButton) {
    TKespForm& f = *form;
    struct Case {
        const char* name;
        ui::TSpeedButton* button;
        std::string selected;  // group number of the record selected before the click
        std::function<bool(const XRow&)> condition;
    };
    const auto is = [](const char* field, const char* value) {
        return [=](const XRow& r) { return r.at(field) == value; };
    };
    const auto between = [](const char* from, const char* to) {
        return [=](const XRow& r) { return r.at("DATO") >= from && r.at("DATO") <= to; };
    };
    const std::vector<Case> cases = {
        {"mor", f.MorKnapp, "3", is("MOR", "123")},
        {"mor, five digits", f.MorKnapp, "2", is("MOR", "12345")},
        {"far", f.FarKnapp, "1", is("FAR", "7")},
        {"begge", f.SpeedButton11, "6",
         [](const XRow& r) { return r.at("MOR") == "12345" && r.at("FAR") == "9"; }},
        {"levert", f.SpeedButton3, "1", [](const XRow& r) { return num(r, "LEVERT") > 10; }},
        {"vraket", f.SpeedButton4, "1", is("ALTVRAKET", "T")},
        {"kar nr.", f.SpeedButton13, "1", is("KAR", "12")},
        {"0", f.SpeedButton10, "1", is("DATO", "2001-12-17")},
        {"1", f.SpeedButton7, "1", is("DATO", "2001-12-16")},
        {"2", f.SpeedButton8, "1", is("DATO", "2001-12-15")},
        {"3", f.SpeedButton5, "1", is("DATO", "2001-12-14")},
        {"4", f.SpeedButton6, "1", is("DATO", "2001-12-13")},
        {"5", f.SpeedButton9, "1", is("DATO", "2001-12-12")},
        {"2-4", f.SpeedButton12, "1", between("2001-12-13", "2001-12-15")},
        {"mor without a female: everything", f.MorKnapp, "5", [](const XRow&) { return true; }},
        {"alle", f.AlleKnapp, "1", [](const XRow&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(f.AlleKnapp, Qt::LeftButton);
        selectGroup(c.selected);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(c.button->Down());
        const auto want = expected("KESP01.DBF", c.condition);
        EXPECT_FALSE(want.empty()) << "every case selects some records";
        EXPECT_EQ(gridRows(), want);
        EXPECT_EQ(ui::Screen::Cursor(), ui::TCursor::crDefault);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(FilterButtonsTest, AFilterCarriesOverToAnotherYearWithItsButton) {
    TKespForm& f = *form;
    selectGroup("1");
    QTest::mouseClick(f.MorKnapp, Qt::LeftButton);
    chooseYear("2002");
    ASSERT_EQ(openFileName(), "KESP02.DBF");
    EXPECT_EQ(gridRows(), expected("KESP02.DBF", [](const XRow& r) { return r.at("MOR") == "123"; }));
    EXPECT_TRUE(f.MorKnapp->Down());
    // Clicking the button that is down runs its command again for the record selected now.
    selectGroup("22");
    QTest::mouseClick(f.MorKnapp, Qt::LeftButton);
    EXPECT_EQ(gridRows(), (std::vector<std::string>{"20", "22"}));
    EXPECT_TRUE(f.MorKnapp->Down());
}

// Counts what the grid's data source hears.
class ChangeCounter : public db::TDataLink {
  public:
    explicit ChangeCounter(db::TDataSource* ds) { setDataSource(ds); }
    ~ChangeCounter() override { setDataSource(nullptr); }
    void DataEvent(db::TDataEvent e, const db::TField*) override {
        changes += e == db::TDataEvent::DataSetChanged;
    }
    int changes = 0;
};

TEST_F(FilterButtonsTest, TheButtonInForceAgainLeavesFilterAndCursorAloneAndStillRedrawsTheGraph) {
    TKespForm& f = *form;
    QTest::mouseClick(f.GrafKnapp, Qt::LeftButton);
    ASSERT_TRUE(f.GrafPanel->isVisible());
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    const auto shown = gridRows();
    ASSERT_EQ(shown, expectedByDate("KESP01.DBF", [](const XRow& r) { return r.at("ALTVRAKET") == "T"; }));

    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    ChangeCounter counter(&f.DataSource);
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    EXPECT_GT(counter.changes, 0) << "the graph's walk over the table was not made";
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor) << "the cursor was touched";
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(gridRows(), shown);
    EXPECT_TRUE(f.SpeedButton4->Down());
}

}  // namespace

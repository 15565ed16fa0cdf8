// The record entry rules through the window: the next group number, today's date and the carried week and
// tank in a new record; what a post remembers and the fertilised yield it computes; the number a cancel
// gives back; and the values that cannot be handed out, read or stored.
#include <QToolButton>
#include <climits>
#include <functional>
#include <sstream>

#include "app/form_fixture.h"
#include "platform/rtl/datetime.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;
using formtest::FormTest;
using formtest::groups;
using formtest::Record;
using formtest::writeTable;
using ui::TNavigateBtn;

// The day the tests run on: every new record is dated 17.12.2001.
const rtl::TDateTime kToday = rtl::EncodeDate(2001, 12, 17);

class EntryTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        rtl::SetClockForTesting(kToday + 0.4375);
    }
    void TearDown() override {
        FormTest::TearDown();
        rtl::SetClockForTesting(std::nullopt);
    }

  public:
    // The cases of the tables below act through these.
    using FormTest::chooseYear;

    // A year table whose fields are the usual ones but for the given replacements (wider or with decimals).
    void writeYear(const char* name, const std::vector<Record>& records,
                   const std::vector<db::NewField>& replaced = {}) {
        const fs::path file = cwd() / name;
        fs::remove(file);
        std::vector<db::NewField> fields = formtest::yearFields();
        for (db::NewField& f : fields)
            for (const db::NewField& r : replaced)
                if (f.name == r.name) f = r;
        db::DbfFile::create(file, 0x03, fields);
        auto dbf = db::DbfFile::open(file, db::OpenMode::Exclusive);
        for (const Record& r : records) {
            std::vector<uint8_t> rec = dbf->blankRecord();
            for (const auto& [field, value] : r)
                dbf->encode(static_cast<size_t>(dbf->fieldIndex(field)), value, rec.data());
            dbf->appendRecord(rec.data());
        }
    }

    TKespForm& f() { return *form; }
    void click(TNavigateBtn b) { f().DBNavigator->BtnClick(b); }
    void set(const char* field, double v) { f().Table.FieldByName(field).setAsFloat(v); }
    db::TDataSetState state() { return f().Table.State(); }
    // One field of every live record in the year's file.
    std::vector<db::Value> stored(const char* field, const char* file = "KESP01.DBF") {
        return formtest::column(cwd() / file, field);
    }
    // Types into a cell of the current row and leaves the cell, as a user does.
    void typeCell(const char* field, const char* text) {
        ui::TDBGrid* g = f().DBGrid1;
        g->setCurrentIndex(g->model()->index(g->currentIndex().row(), f().Table.FieldByName(field).Index()));
        QWidget* editor = typeIntoCell(g, text);
        ASSERT_TRUE(editor) << field;
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    void expectNewRecord(int32_t grnr, std::optional<double> uke, std::optional<double> kar) {
        EXPECT_EQ(state(), db::TDataSetState::dsInsert);
        EXPECT_EQ(f().TableGRNR.AsFloat(), grnr);
        EXPECT_EQ(GruppeNr, grnr);
        EXPECT_EQ(f().TableDATO.AsDateTime(), kToday);
        EXPECT_TRUE(f().TableTID.IsNull());
        if (uke)
            EXPECT_EQ(f().TableUKE.AsFloat(), *uke);
        else
            EXPECT_TRUE(f().TableUKE.IsNull()) << f().TableUKE.AsFloat();
        if (kar)
            EXPECT_EQ(f().TableKAR.AsFloat(), *kar);
        else
            EXPECT_TRUE(f().TableKAR.IsNull()) << f().TableKAR.AsFloat();
    }
};

// Week and tank with two decimals, so that the rounding of the reads shows.
const std::vector<db::NewField> kFractionalWeekAndTank = {{"UKE", 'N', 6, 2}, {"KAR", 'N', 6, 2}};

TEST_F(EntryTest, ANewRecordStartsFromWhatWasOpenedPostedOrGivenBack) {
    struct Case {
        const char* what;
        std::vector<Record> table;  // KESP01.DBF; KESP02.DBF ends at group 50
        std::function<void(EntryTest&)> act;
        int32_t grnr;  // of the next new record
        std::optional<double> uke, kar;
    };
    auto post = [](std::vector<std::pair<const char*, double>> values) {
        return [values](EntryTest& t) {
            t.click(TNavigateBtn::nbInsert);
            for (auto [field, v] : values) t.set(field, v);
            t.click(TNavigateBtn::nbPost);
        };
    };
    auto nothing = [](EntryTest&) {};
    const std::vector<Case> cases = {
        {"after opening a table ending at 17", groups(15, 3), nothing, 18, {}, {}},
        {"after opening an empty table", {}, nothing, 1, {}, {}},
        {"after opening a table ending at 12.5", {{{"GRNR", 12.5}}}, nothing, 13, {}, {}},
        {"week 12 and tank 3 carried", groups(15, 3), post({{"UKE", 12}, {"KAR", 3}}), 19, 12, 3},
        {"an empty week and a tank of 0 not carried", groups(15, 3), post({{"KAR", 0}}), 19, {}, {}},
        {"a negative week and tank carried", groups(15, 3), post({{"UKE", -2}, {"KAR", -1}}), 19, -2, -1},
        {"12.6 carried as 13, 2.5 as 2, 13.5 as 14", groups(15, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbInsert);
             t.set("UKE", 12.6);
             t.set("KAR", 2.5);
             t.click(TNavigateBtn::nbPost);
             EXPECT_EQ(SisteUke, 13);
             EXPECT_EQ(SisteKar, 2);
             t.click(TNavigateBtn::nbInsert);
             t.set("KAR", 13.5);
             t.click(TNavigateBtn::nbPost);
         },
         20, 13, 14},
        {"an edited old record with 5 posted",
         groups(5, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbFirst);
             t.click(TNavigateBtn::nbEdit);
             t.set("VOLUM", 1);
             t.click(TNavigateBtn::nbPost);
         },
         6,
         {},
         {}},
        {"a group number typed into the new record", groups(15, 3), post({{"GRNR", 40}}), 41, {}, {}},
        {"a new record cancelled",
         groups(15, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbInsert);
             t.set("VOLUM", 5);
             t.click(TNavigateBtn::nbCancel);
         },
         18,
         {},
         {}},
        {"an untouched new record left for another",
         groups(15, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbInsert);
             t.click(TNavigateBtn::nbPrior);
             EXPECT_EQ(t.stored("GRNR").size(), 3u);
         },
         18,
         {},
         {}},
        {"the edit of an old record cancelled",
         groups(15, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbFirst);
             t.click(TNavigateBtn::nbEdit);
             t.set("GRNR", 3);
             t.click(TNavigateBtn::nbCancel);
         },
         18,
         {},
         {}},
        {"a year change after a post", groups(15, 3),
         [post](EntryTest& t) {
             post({{"UKE", 12}, {"KAR", 3}})(t);
             t.chooseYear("2002");
         },
         19, 12, 3},
        {"a year change with a changed new record: it is posted and keeps its number",
         groups(15, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbInsert);
             t.set("VOLUM", 5);
             t.set("UKE", 8);
             t.chooseYear("2002");
             EXPECT_EQ(t.stored("GRNR").back(), db::Value(18.0));
             EXPECT_EQ(t.stored("VOLUM").back(), db::Value(5.0));
         },
         19,
         8,
         {}},
        {"a year change with an untouched new record: it gives its number back",
         groups(15, 3),
         [](EntryTest& t) {
             t.click(TNavigateBtn::nbInsert);
             t.chooseYear("2002");
             EXPECT_EQ(t.stored("GRNR").size(), 3u);
         },
         18,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        GruppeNr = SisteUke = SisteKar = 0;
        writeYear("KESP01.DBF", c.table, kFractionalWeekAndTank);
        writeYear("KESP02.DBF", groups(50, 1), kFractionalWeekAndTank);
        create();
        c.act(*this);
        click(TNavigateBtn::nbInsert);
        expectNewRecord(c.grnr, c.uke, c.kar);
        EXPECT_TRUE(messages.empty()) << messages.front();
        form.reset();
    }
}

TEST_F(EntryTest, APostComputesTheFertilisedYieldFromVolumeAndPercentage) {
    struct Case {
        const char* what;
        std::optional<double> volum, pbefru, futbyt;  // what the record holds when posted
        db::Value posted;                             // FUTBYT in the file
        bool edited = false;                          // an old record edited instead of a new one
    };
    const Case cases[] = {
        {"800 at 85 %", 800, 85, {}, 680.0},
        {"800 at 85 % over a yield typed in", 800, 85, 1, 680.0},
        {"a percentage of 0", 800, 0, 123, 123.0},
        {"a negative percentage", 800, -5, 123, 123.0},
        {"an empty percentage", 800, {}, 123, 123.0},
        {"an empty percentage and yield", 800, {}, {}, db::Null{}},
        {"an empty volume", {}, 85, 123, 0.0},
        {"a percentage above 100", 800, 120, {}, 960.0},
        {"an old record edited elsewhere", 800, 85, 1, 680.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        Record values;
        if (c.volum) values["VOLUM"] = *c.volum;
        if (c.pbefru) values["PBEFRU"] = *c.pbefru;
        if (c.futbyt) values["FUTBYT"] = *c.futbyt;
        if (c.edited) {
            values["GRNR"] = 1.0;
            writeYear("KESP01.DBF", {values});
            create(false);
            click(TNavigateBtn::nbEdit);
            f().TableTID.setAsString("09:00");
        } else {
            writeYear("KESP01.DBF", {});
            create(false);
            click(TNavigateBtn::nbInsert);
            for (const auto& [field, v] : values) set(field.c_str(), std::get<double>(v));
        }
        click(TNavigateBtn::nbPost);
        EXPECT_TRUE(messages.empty()) << messages.front();
        ASSERT_EQ(stored("FUTBYT").size(), 1u);
        EXPECT_EQ(stored("FUTBYT")[0], c.posted);
        form.reset();
    }
}

// The navigator's buttons clicked with the mouse and the values typed into the grid; the posted record read
// back from the file by the engine and by an outside dBase reader.
TEST_F(EntryTest, ARecordEnteredThroughTheNavigatorAndTheGridIsStoredAsTheRulesSay) {
    writeYear("KESP01.DBF", groups(15, 3));
    create();
    auto press = [this](TNavigateBtn b) {
        QToolButton* button = f().DBNavigator->Button(b);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    };
    press(TNavigateBtn::nbInsert);
    expectNewRecord(18, {}, {});
    typeCell("UKE", "12");
    typeCell("KAR", "3");
    typeCell("VOLUM", "800");
    typeCell("PBEFRU", "85");
    press(TNavigateBtn::nbPost);
    ASSERT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::pair<const char*, db::Value> expected[] = {
        {"GRNR", 18.0},      {"UKE", 12.0},    {"KAR", 3.0},      {"DATO", formtest::date(2001, 12, 17)},
        {"TID", db::Null{}}, {"VOLUM", 800.0}, {"FUTBYT", 680.0},
    };
    for (auto [field, value] : expected) {
        ASSERT_EQ(stored(field).size(), 4u);
        EXPECT_EQ(stored(field)[3], value) << field;
    }
    if (std::system("perl -MXBase -MEncode -e 1 >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "perl with the XBase module is missing (Debian: libdbd-xbase-perl)";
    } else {
        const auto r = toolrun::run("perl",
                                    {std::string(KESP_SOURCE_DIR) + "/tests/tools/interop/read.pl", "csv",
                                     (cwd() / "KESP01.DBF").string()},
                                    cwd());
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        std::string header, line, last;
        std::getline(lines, header);
        while (std::getline(lines, line))
            if (!line.empty() && line != "\r") last = line;
        // GRNR N(6,1), UKE and KAR N(3,0), DATO, TID empty, MOR and FAR empty, VOLUM, PBEFRU, FUTBYT.
        EXPECT_EQ(last.rfind("18.0,12,3,2001-12-17,,,,800.0,85.00,680.0,", 0), 0u) << last;
    }

    // The next new record carries week and tank; cancelling it gives its number back.
    press(TNavigateBtn::nbInsert);
    expectNewRecord(19, 12, 3);
    press(TNavigateBtn::nbCancel);
    EXPECT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(stored("GRNR").size(), 4u);
    press(TNavigateBtn::nbInsert);
    expectNewRecord(19, 12, 3);
}

// The grid's own ways of adding, leaving and dropping a new record, and closing the window on one.
TEST_F(EntryTest, TheGridsKeysAndFocusAddPostAndDropNewRecordsByTheRules) {
    writeYear("KESP01.DBF", groups(15, 3));
    create();
    ui::TDBGrid* g = f().DBGrid1;
    g->setFocus();
    auto key = [g](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(g, k, m);
        QApplication::processEvents();
    };
    key(Qt::Key_Insert);
    expectNewRecord(18, {}, {});
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(GruppeNr, 17) << "Ctrl+Delete on a new record cancels it";
    key(Qt::Key_Insert);
    expectNewRecord(18, {}, {});
    key(Qt::Key_Escape);
    EXPECT_EQ(GruppeNr, 17) << "Escape cancels it";
    key(Qt::Key_Insert);
    f().AarCombo->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(GruppeNr, 17) << "the untouched new record is dropped when the grid loses the focus";
    EXPECT_EQ(stored("GRNR").size(), 3u);

    // Typed into and left for the row above: posted with its yield.
    g->setFocus();
    key(Qt::Key_Insert);
    typeCell("VOLUM", "800");
    typeCell("PBEFRU", "85");
    key(Qt::Key_Up);
    EXPECT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(stored("GRNR").back(), db::Value(18.0));
    EXPECT_EQ(stored("FUTBYT").back(), db::Value(680.0));

    // Closing the window on a changed new record posts it by the same rules.
    key(Qt::Key_Insert);
    expectNewRecord(19, {}, {});
    typeCell("VOLUM", "10");
    typeCell("PBEFRU", "50");
    EXPECT_TRUE(f().close());
    EXPECT_EQ(stored("GRNR").back(), db::Value(19.0));
    EXPECT_EQ(stored("FUTBYT").back(), db::Value(5.0));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(EntryTest, AGroupNumberAtTheLimitOrTooWideForTheFileIsNotHandedOut) {
    writeYear("KESP01.DBF", {{{"GRNR", 2147483646.0}}}, {{"GRNR", 'N', 11, 0}});
    create(false);
    click(TNavigateBtn::nbInsert);
    expectNewRecord(INT32_MAX, {}, {});
    click(TNavigateBtn::nbPost);
    ASSERT_EQ(stored("GRNR").size(), 2u);

    click(TNavigateBtn::nbInsert);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("2147483647"), std::string::npos) << messages[0];
    EXPECT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(GruppeNr, INT32_MAX);
    EXPECT_EQ(f().TableGRNR.AsFloat(), 2147483647.0) << "the last record stays current";
    EXPECT_EQ(stored("GRNR").size(), 2u);
    form.reset();

    // A number the file's field is too narrow for is not handed out either: the next try gets it again.
    messages.clear();
    writeYear("KESP01.DBF", {{{"GRNR", 9999.0}}});
    create(false);
    click(TNavigateBtn::nbInsert);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("GRNR"), std::string::npos) << messages[0];
    EXPECT_EQ(state(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(GruppeNr, 9999);
}

TEST_F(EntryTest, AYieldTooWideForTheFileRefusesThePostAndKeepsTheRecordAsTyped) {
    writeYear("KESP01.DBF", groups(15, 3));
    create(false);
    click(TNavigateBtn::nbInsert);
    set("UKE", 9);
    set("VOLUM", 90000000);
    set("PBEFRU", 200);
    set("FUTBYT", 7);
    click(TNavigateBtn::nbPost);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("FUTBYT"), std::string::npos) << messages[0];
    EXPECT_EQ(state(), db::TDataSetState::dsInsert);
    EXPECT_EQ(f().TableFUTBYT.AsFloat(), 7.0);
    EXPECT_EQ(f().TableVOLUM.AsFloat(), 90000000.0);
    EXPECT_EQ(f().TablePBEFRU.AsFloat(), 200.0);
    EXPECT_EQ(stored("GRNR").size(), 3u);
    EXPECT_EQ(SisteUke, 0) << "nothing was posted, so nothing is remembered";

    set("PBEFRU", 50);
    click(TNavigateBtn::nbPost);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(stored("FUTBYT").back(), db::Value(45000000.0));
    EXPECT_EQ(SisteUke, 9);
}

TEST_F(EntryTest, NumbersBeyondThirtyTwoBitsInAnOldFileAreExplainedNotCarried) {
    const std::vector<db::NewField> wide = {{"GRNR", 'N', 12, 0}, {"UKE", 'N', 12, 0}};
    // At window creation: the last record's group number.
    writeYear("KESP01.DBF", {{{"GRNR", 1.0}}, {{"GRNR", 3000000000.0}}}, wide);
    create(false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("GRNR"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("3000000000"), std::string::npos) << messages[0];
    EXPECT_TRUE(f().Table.Active());
    EXPECT_EQ(GruppeNr, 0);
    form.reset();

    // At a post: a week out of range refuses it; the record stays in editing and nothing is remembered.
    messages.clear();
    writeYear("KESP01.DBF", {{{"GRNR", 4.0}, {"UKE", 5000000000.0}}}, wide);
    create(false);
    click(TNavigateBtn::nbEdit);
    set("VOLUM", 10);
    click(TNavigateBtn::nbPost);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("UKE"), std::string::npos) << messages[0];
    EXPECT_EQ(state(), db::TDataSetState::dsEdit);
    EXPECT_EQ(f().TableVOLUM.AsFloat(), 10.0);
    EXPECT_EQ(stored("VOLUM")[0], db::Value(db::Null{}));
    set("UKE", 50);
    click(TNavigateBtn::nbPost);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(SisteUke, 50);
    EXPECT_EQ(GruppeNr, 4);
}

}  // namespace

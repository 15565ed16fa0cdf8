// Start-up of the main window: its state after FormCreate, the unit variables, and the start without a
// 2001 table.
#include <QAbstractItemModel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/form_fixture.h"

namespace {

using formtest::FormTest;
using formtest::groups;
using formtest::writeTable;

TEST_F(FormTest, StartsMaximisedOnThe2001TableAtItsLastRecord) {
    writeTable(cwd() / "KESP01.DBF", groups(15, 3));
    writeTable(fallback() / "KESP01.DBF", groups(90, 2));
    TKespForm& f = create();

    EXPECT_EQ(KespForm, &f);
    EXPECT_EQ(f.windowTitle().toStdString(), "Kesp versjon 2.0");
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(f.AarCombo->currentText(), "2001");
    EXPECT_TRUE(isOpen(cwd() / "KESP01.DBF"));
    EXPECT_EQ(f.Table.DatabaseName(), "");
    ASSERT_TRUE(f.Table.Active());
    EXPECT_EQ(f.Table.State(), db::TDataSetState::dsBrowse);
    EXPECT_TRUE(f.Table.Eof());
    EXPECT_EQ(f.TableGRNR.AsInteger(), 17);
    EXPECT_EQ(GruppeNr, 17);
    EXPECT_EQ(SisteUke, 0);
    EXPECT_EQ(SisteKar, 0);
    EXPECT_TRUE(f.AlleKnapp->Down());
    EXPECT_FALSE(f.GrafKnapp->Down());
    EXPECT_FALSE(f.LeggTilKnapp->Down());
    EXPECT_TRUE(f.GrafPanel->isHidden());
    EXPECT_FALSE(f.Image1->HasPicture()) << "the hidden graph draws nothing";
    EXPECT_EQ(f.ActiveControl(), f.DBGrid1);
    EXPECT_TRUE(f.DBGrid1->hasFocus());
    EXPECT_EQ(f.DBGrid1->RowCount(), 3);
    EXPECT_TRUE(messages.empty());
}

// On a large table the window starts on the last record without reading the rows before it; paging up,
// the scroll bar and Ctrl+End/Ctrl+Home then show the records at their places, however many of the rows
// counted before they were read turn out to be deleted records.
TEST_F(FormTest, ALargeTableStartsAtItsEndAndEveryRowShownIsTheRecordThere) {
    const std::filesystem::path file = cwd() / "KESP01.DBF";
    std::vector<int> live;
    {
        db::DbfFile::create(file, 0x03, formtest::yearFields());
        auto dbf = db::DbfFile::open(file, db::OpenMode::Exclusive);
        std::vector<uint8_t> all;
        for (int i = 1; i <= 30000; ++i) {
            std::vector<uint8_t> rec = dbf->blankRecord();
            dbf->encode(static_cast<size_t>(dbf->fieldIndex("MOR")), double(i), rec.data());
            // Deleted: every fifth, and runs near the end and in the middle.
            if (i % 5 == 0 || (i > 29800 && i < 29900) || (i > 15000 && i < 16000))
                rec[0] = '*';
            else
                live.push_back(i);
            all.insert(all.end(), rec.begin(), rec.end());
        }
        dbf->appendRecords(all.data(), 30000);
    }
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    const int mor = f.Table.FieldByName("MOR").Index();
    // The rows on screen: consecutive live records, in order; the first of them.
    auto shown = [&](bool currentInView = true) -> int {
        const int top = g->TopRow();
        std::vector<int> rows;
        for (int r = top; g->IndexOf(r, mor).isValid(); ++r)
            rows.push_back(g->IndexOf(r, mor).data().toString().toInt());
        EXPECT_GE(rows.size(), 5u);
        if (rows.empty()) return 0;
        const auto at = std::find(live.begin(), live.end(), rows.front()) - live.begin();
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t want = static_cast<size_t>(at) + i;
            if (want >= live.size()) {
                ADD_FAILURE() << "row " << top + int(i) << " past the last live record";
                break;
            }
            EXPECT_EQ(rows[i], live[want]) << "row " << top + int(i);
        }
        const auto cur = f.Table.CurrentRow();
        if (currentInView) {
            EXPECT_TRUE(cur && static_cast<int>(*cur) >= top &&
                        static_cast<int>(*cur) < top + int(rows.size()));
        }
        return rows.front();
    };
    EXPECT_EQ(f.Table.FieldByName("MOR").AsInteger(), live.back());
    shown();
    EXPECT_EQ(g->IndexOf(g->Row(), mor).data().toString().toInt(), live.back());
    for (int page = 0; page < 8; ++page) {
        const int before = f.Table.FieldByName("MOR").AsInteger();
        QTest::keyClick(g, Qt::Key_PageUp);
        const int now = f.Table.FieldByName("MOR").AsInteger();
        EXPECT_LT(now, before);
        EXPECT_EQ(g->IndexOf(g->Row(), mor).data().toString().toInt(), now);
        shown();
    }
    QScrollBar* sb = g->verticalScrollBar();
    for (int value : {sb->maximum() / 2, sb->maximum() / 3, sb->maximum() - 200, sb->maximum() / 2 + 100}) {
        sb->setValue(value);
        QApplication::processEvents();
        shown(false);
    }
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f.Table.FieldByName("MOR").AsInteger(), live.back());
    EXPECT_EQ(g->IndexOf(g->Row(), mor).data().toString().toInt(), live.back());
    shown();
    QTest::keyClick(g, Qt::Key_PageDown);
    EXPECT_EQ(f.Table.FieldByName("MOR").AsInteger(), live.back());
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f.Table.FieldByName("MOR").AsInteger(), live.front());
    EXPECT_EQ(shown(), live.front());
    QTest::keyClick(g, Qt::Key_PageDown);
    EXPECT_GT(f.Table.FieldByName("MOR").AsInteger(), live.front());
    shown();
    // The scroll bar's end is the end of the table.
    sb->setValue(sb->maximum());
    QApplication::processEvents();
    shown(false);
    EXPECT_TRUE(g->IndexOf(g->TopRow(), mor).isValid());
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, OnlyOneButtonOfTheFilterGroupIsDown) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 1));
    TKespForm& f = create(false);
    int down = 0;
    for (ui::TSpeedButton* b :
         {f.MorKnapp, f.FarKnapp, f.AlleKnapp, f.SpeedButton3, f.SpeedButton4, f.SpeedButton5, f.SpeedButton6,
          f.SpeedButton7, f.SpeedButton8, f.SpeedButton9, f.SpeedButton10, f.SpeedButton11, f.SpeedButton12,
          f.SpeedButton13}) {
        EXPECT_EQ(b->GroupIndex(), 2);
        EXPECT_FALSE(b->AllowAllUp());
        EXPECT_TRUE(b->Flat());
        down += b->Down() ? 1 : 0;
    }
    EXPECT_EQ(down, 1);
    // A click on another button of the group moves the down state; a click on the down one keeps it.
    f.MorKnapp->Click();
    EXPECT_TRUE(f.MorKnapp->Down());
    EXPECT_FALSE(f.AlleKnapp->Down());
    f.MorKnapp->Click();
    EXPECT_TRUE(f.MorKnapp->Down());
}

// The group number read at start-up: the last record's, rounded half to even; empty or no record gives 0.
TEST_F(FormTest, GroupNumberAtStartUpComesFromTheLastRecord) {
    struct Case {
        const char* name;
        std::vector<formtest::Record> records;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"several records", groups(40, 5), 44},
        {"no record", {}, 0},
        {"empty group number last", {{{"GRNR", 7.0}}, {{"MOR", 5.0}}}, 0},
        {"half rounds down to even", {{{"GRNR", 12.5}}}, 12},
        {"half rounds up to even", {{{"GRNR", 13.5}}}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        GruppeNr = -1;
        writeTable(cwd() / "KESP01.DBF", c.records);
        TKespForm& f = create(false);
        EXPECT_TRUE(f.Table.Active());
        EXPECT_EQ(GruppeNr, c.expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, WithoutA2001TableTheWindowOpensWithTheTableClosed) {
    writeTable(cwd() / "KESP02.DBF", groups(1, 2));
    GruppeNr = 0;
    TKespForm& f = create();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(captions[0], "Zadazuru");
    EXPECT_NE(messages[0].find("KESP01.DBF"), std::string::npos) << messages[0];
    EXPECT_FALSE(f.Table.Active());
    EXPECT_EQ(f.Table.DatabaseName(), "K:\\VORUDORU") << "the second place tried is tried first next time";
    EXPECT_EQ(f.AarCombo->currentText(), "2001");
    EXPECT_EQ(f.DBGrid1->RowCount(), 0);
    EXPECT_EQ(GruppeNr, 0);
    EXPECT_TRUE(f.isVisible());
    for (int b = 0; b < 10; ++b)
        EXPECT_FALSE(f.DBNavigator->Button(static_cast<ui::TNavigateBtn>(b))->isEnabled()) << "button " << b;

    // A later year change works normally: K: first, then the working directory.
    chooseYear("2002");
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_TRUE(f.Table.Active());
    EXPECT_TRUE(isOpen(cwd() / "KESP02.DBF"));
    EXPECT_EQ(f.Table.DatabaseName(), "");
    EXPECT_EQ(f.DBGrid1->RowCount(), 2);
    EXPECT_TRUE(f.DBNavigator->Button(ui::TNavigateBtn::nbNext)->isEnabled());
}

TEST_F(FormTest, RestoringTheWindowGivesTheDesignGeometry) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 1));
    TKespForm& f = create(false);
    EXPECT_EQ(f.pos(), QPoint(209, 172));
    EXPECT_EQ(f.size(), QSize(700, 447));
    f.ShowMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(f.size(), QSize(700, 447));
    EXPECT_EQ(f.DBGrid1->geometry(), QRect(0, 97, 700, 350));
}

TEST_F(FormTest, ShowingTheGraphPanelNarrowsTheGridBy201Pixels) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 3));
    TKespForm& f = create();
    const QRect full = f.DBGrid1->geometry();
    EXPECT_EQ(full.width(), f.width());

    f.GrafKnapp->Click();
    QApplication::processEvents();
    EXPECT_TRUE(f.GrafKnapp->Down());
    EXPECT_FALSE(f.GrafPanel->isHidden());
    EXPECT_EQ(f.DBGrid1->geometry(), full.adjusted(0, 0, -201, 0));
    EXPECT_EQ(f.GrafPanel->geometry(), QRect(full.right() - 200, full.top(), 201, full.height()));

    f.GrafKnapp->Click();
    QApplication::processEvents();
    EXPECT_FALSE(f.GrafKnapp->Down());
    EXPECT_TRUE(f.GrafPanel->isHidden());
    EXPECT_EQ(f.DBGrid1->geometry(), full);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, TheColourButtonSetsThePenOfTheGraphOnlyWhenConfirmed) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 1));
    TKespForm& f = create(false);
    ui::TColorDialog::setChooserForTesting([](QColor) { return QColor(Qt::red); });
    f.SpeedButton14->Click();
    EXPECT_EQ(f.Image1->Canvas().Pen.Color, QColor(Qt::red));
    ui::TColorDialog::setChooserForTesting([](QColor) { return QColor(); });
    f.SpeedButton14->Click();
    EXPECT_EQ(f.Image1->Canvas().Pen.Color, QColor(Qt::red));
    ui::TColorDialog::setChooserForTesting(nullptr);
}

}  // namespace

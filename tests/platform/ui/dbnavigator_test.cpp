// The navigator over a real table: which buttons each state of the dataset allows, the actions of the
// buttons (delete asks first), and what the buttons look like to the user and to screen readers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <string>

#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/nav_glyphs.h"
#include "support/index_fixture.h"
#include "tests/platform/ui/dbgrid_fixture.h"

namespace {

using db::TDataSetState;
using gridtest::Dialogs;
using gridtest::GridTable;
using ui::TDBNavigator;
using B = ui::TNavigateBtn;

// The order is shared: enabled() pairs it with its letters, the hints test with its texts, and
// button i is expected at x = 24 * i. A change here has to be made in those places too.
constexpr B kAll[] = {B::nbFirst,  B::nbPrior, B::nbNext, B::nbLast,   B::nbInsert,
                      B::nbDelete, B::nbEdit,  B::nbPost, B::nbCancel, B::nbRefresh};

// The enabled buttons as a string, one letter a button: F P N L I D E O C R, '-' for a disabled one.
std::string enabled(const TDBNavigator& nav) {
    // The letters stand in the order of kAll, with O for nbPost. So "--NLIDE--R" reads as First,
    // Prior, Post and Cancel disabled and the other six enabled.
    const char letters[] = "FPNLIDEOCR";
    std::string s;
    for (int i = 0; i < 10; ++i) s += nav.Button(kAll[i])->isEnabled() ? letters[i] : '-';
    return s;
}

// Members are destroyed in reverse order, so nav goes before t, whose source it points at. Keep
// nav declared after t.
class NavigatorTest : public ::testing::Test {
  protected:
    // The table is already open when the navigator is connected, so the buttons must take their
    // state from the connection itself and not from a later change in the dataset.
    void open(int rows) {
        t.open(gridtest::sampleRows(rows));
        nav.setDataSource(&t.source);
    }
    // A real mouse click on the button, in contrast to the tests that call BtnClick directly.
    // Events posted during the click are run before returning, so the caller can check the result
    // at once.
    void click(B b) {
        QTest::mouseClick(nav.Button(b), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    Dialogs dialogs;
    GridTable t;
    TDBNavigator nav;
};

TEST_F(NavigatorTest, ButtonsAreEnabledByWhatTheStateAllows) {
    EXPECT_EQ(enabled(nav), "----------") << "no data source";
    // Connected while the table is still closed, so from here on each change of the buttons has to
    // reach the navigator through the source.
    nav.setDataSource(&t.source);
    EXPECT_EQ(enabled(nav), "----------") << "closed";
    gridtest::writeTable(t.file(), gridtest::sampleRows(3));
    t.table.Open();
    EXPECT_EQ(enabled(nav), "--NLIDE--R") << "first";
    t.table.Next();
    EXPECT_EQ(enabled(nav), "FPNLIDE--R") << "middle";
    t.table.Last();
    EXPECT_EQ(enabled(nav), "FP--IDE--R") << "last";
    t.table.Edit();
    // Edit is off because the record is already being edited, and Refresh is off until the edit is
    // posted or cancelled. First and Prior stay on, as the cursor is still on the last of three
    // rows.
    EXPECT_EQ(enabled(nav), "FP--ID-OC-") << "editing";
    t.table.Cancel();
    t.table.Insert();
    // The new record stands before the last row, so there are rows on both sides and all four
    // moves are allowed. Appending, below, leaves nothing after the record, and Next and Last go
    // off.
    EXPECT_EQ(enabled(nav), "FPNL-D-OC-") << "inserting before the last row";
    t.table.Cancel();
    t.table.Append();
    EXPECT_EQ(enabled(nav), "FP---D-OC-") << "appending";
    t.table.Cancel();
    t.table.Close();
    EXPECT_EQ(enabled(nav), "----------") << "closed again";
}

TEST_F(NavigatorTest, EmptyAndReadOnlyTablesAllowOnlyWhatTheyCan) {
    open(0);
    EXPECT_EQ(enabled(nav), "----I----R") << "empty";
    // The table is closed before the index is written, because it is the following Open that has
    // to meet the index and turn read-only.
    t.table.Close();
    // A production index the engine cannot keep up makes the table read-only.
    testsupport::writeUnkeepableIndex(t.file(), "TID");
    gridtest::writeTable(t.dir / "unused.dbf", {});
    t.table.Open();
    // Guards the setup: if the table could still be modified, the button check below would be
    // testing the wrong case.
    ASSERT_FALSE(t.table.CanModify());
    EXPECT_EQ(enabled(nav), "---------R") << "empty, read-only";
}

// The steps of open() are spelled out here, since the index has to be written after the table file
// and before Open.
TEST_F(NavigatorTest, ReadOnlyTableWithRecordsOnlyBrowses) {
    gridtest::writeTable(t.file(), gridtest::sampleRows(3));
    testsupport::writeUnkeepableIndex(t.file(), "TID");
    t.table.Open();
    nav.setDataSource(&t.source);
    ASSERT_FALSE(t.table.CanModify());
    EXPECT_EQ(enabled(nav), "--NL-----R");
}

TEST_F(NavigatorTest, ButtonsPerformTheirActions) {
    open(3);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    click(B::nbLast);
    // Rows count from 0, so the last of three is row 2.
    EXPECT_EQ(*t.table.CurrentRow(), 2u);
    click(B::nbPrior);
    EXPECT_EQ(*t.table.CurrentRow(), 1u);
    click(B::nbFirst);
    EXPECT_EQ(*t.table.CurrentRow(), 0u);
    click(B::nbNext);
    EXPECT_EQ(*t.table.CurrentRow(), 1u);

    click(B::nbInsert);
    EXPECT_EQ(t.table.State(), TDataSetState::dsInsert);
    click(B::nbCancel);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    // The counter shows that the button went through the table's cancel event, and did so exactly
    // once.
    EXPECT_EQ(t.beforeCancel, 1);

    click(B::nbEdit);
    EXPECT_EQ(t.table.State(), TDataSetState::dsEdit);
    t.VOLUM.setAsFloat(555);
    click(B::nbPost);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.beforePost, 1);
    click(B::nbRefresh);
    // The posted value is still there after the refresh, so the refresh did not bring back the
    // value from before the edit.
    EXPECT_DOUBLE_EQ(t.VOLUM.AsFloat(), 555);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NavigatorTest, DeleteAsksFirst) {
    open(3);
    // Answering no must leave all three records in place. The same button is then pressed again
    // with yes, so only the answer differs between the two halves.
    dialogs.answer = false;
    nav.BtnClick(B::nbDelete);
    ASSERT_EQ(dialogs.questions, std::vector<std::string>{"Slette posten?"});
    EXPECT_EQ(t.table.RecordCount(), 3u);
    dialogs.answer = true;
    nav.BtnClick(B::nbDelete);
    EXPECT_EQ(t.table.RecordCount(), 2u);
    // The cursor was on the first record, and after the delete it stands on the one that followed
    // it.
    EXPECT_EQ(t.GRNR.AsInteger(), 2);
}

TEST_F(NavigatorTest, FailingActionShowsItsMessage) {
    open(3);
    // The exception leaves the table's post halfway. The navigator has to turn it into an error
    // dialog instead of letting it out of BtnClick, and the record stays in edit state so that the
    // user can correct it or cancel.
    t.table.BeforePost = [](db::TTable&) { throw db::EDatabaseError("Kan ikke lagre posten."); };
    nav.BtnClick(B::nbEdit);
    nav.BtnClick(B::nbPost);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Kan ikke lagre posten."});
    EXPECT_EQ(t.table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(enabled(nav), "--NLID-OC-");
}

TEST_F(NavigatorTest, PostTakesWhatIsTypedInTheGridFirst) {
    open(3);
    QWidget form;
    // Declared after form, so it is destroyed first and takes itself out of the form's children.
    // The form then has no grid left to delete.
    ui::TDBGrid grid(&form);
    nav.setParent(&form);
    nav.show();
    grid.setGeometry(0, 30, 600, 200);
    grid.setDataSource(&t.source);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    grid.setFocus();
    grid.setCurrentIndex(grid.IndexOf(0, 1));
    // The focus widget is looked up anew for each key: the first one goes to the grid and opens an
    // editor, which then has the focus and takes the rest.
    for (char c : std::string("999")) QTest::keyClick(QApplication::focusWidget(), c);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    // The text is still only in the cell editor at this point. The value 999 reaches the field
    // only if the grid hands over its text before the record is posted.
    click(B::nbPost);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_DOUBLE_EQ(t.VOLUM.AsFloat(), 999);
    // The focus stayed in the grid: navigator buttons never take it.
    EXPECT_EQ(QApplication::focusWidget(), &grid);
    // A Qt parent deletes its children, but nav is a member of the fixture and not on the heap. It
    // has to leave the form before form is destroyed at the end of this test.
    nav.setParent(nullptr);
}

TEST_F(NavigatorTest, TenButtonsInARowWithHintsAndPictures) {
    EXPECT_EQ(nav.size(), QSize(240, 25));
    const char* hints[] = {"Begynnelse av listen", "Forrige",      "Neste",   "Slutten av listen",
                           "Legg til ny",          "Slett",        "Rediger", "Godkjenn endringer",
                           "Avbryt redigering",    "Oppfrisk data"};
    for (int i = 0; i < 10; ++i) {
        QToolButton* b = nav.Button(kAll[i]);
        // Ten buttons of 24 pixels fill the width of 240 without gaps; the last one, i = 9, starts
        // at x = 216.
        EXPECT_EQ(b->geometry(), QRect(24 * i, 0, 24, 25)) << i;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hints[i]));
        EXPECT_EQ(b->accessibleName(), QString::fromUtf8(hints[i]));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(b->icon().isNull());
    }
    nav.setHints({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    EXPECT_EQ(nav.Button(B::nbRefresh)->toolTip(), "j");
    nav.setFlat(true);
    EXPECT_TRUE(nav.Button(B::nbFirst)->autoRaise());
}

TEST_F(NavigatorTest, PicturesAreDarkOnTransparentAndGreyWhenDisabled) {
    for (B b : kAll) {
        const QImage on = ui::NavGlyph(b), off = ui::NavGlyphDisabled(b);
        // The size is asserted, not just expected, because the loops below read pixels up to (15,
        // 15).
        ASSERT_EQ(on.size(), QSize(16, 16));
        EXPECT_EQ(on.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(on.pixelColor(15, 15).alpha(), 0);
        int ink = 0, grey = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = on.pixelColor(x, y), g = off.pixelColor(x, y);
                // Only fully opaque pixels count as ink, so partly transparent ones are not held
                // to the darkness limit.
                if (c.alpha() == 255) {
                    ++ink;
                    EXPECT_LT(c.lightness(), 80) << int(b);
                }
                if (g.alpha() == 255 && g.red() == 128 && g.green() == 128) ++grey;
            }
        // At least seven pixels are required. Without this an entirely transparent picture would
        // pass, since the check inside the loop would never run.
        EXPECT_GT(ink, 6) << int(b);
        EXPECT_GT(grey, 6) << int(b);
    }
    // Each button has a picture of its own.
    for (int i = 0; i < 10; ++i)
        for (int j = i + 1; j < 10; ++j)
            EXPECT_NE(ui::NavGlyph(kAll[i]), ui::NavGlyph(kAll[j])) << i << "," << j;
}

}  // namespace

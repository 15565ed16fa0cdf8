// The year list: OnChange for the user's selections only, once per change.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "platform/ui/combobox.h"
#include "platform/ui/controls_print.h"

namespace {

// The fixture shows a box of nine years, index 0 for "1997" up to index 8 for "2005", and records
// ItemIndex() in seen whenever OnChange fires. The tests pick a start with setItemIndex(), which
// must add nothing to seen, then send key, wheel or popup input and compare seen with the indexes
// expected. Since seen keeps growing through a test, the one that loops over cases clears it
// before each.
class Combo : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        combo = new ui::TComboBox(window.get());
        combo->setGeometry(8, 8, 57, 24);
        combo->setItems({"1997", "1998", "1999", "2000", "2001", "2002", "2003", "2004", "2005"});
        combo->OnChange = [this] { seen.push_back(combo->ItemIndex()); };
        window->show();
        // A fatal failure here makes gtest skip the test body, so no input is sent to a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        combo->setFocus();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link and deleted with it.
    ui::TComboBox* combo = nullptr;
    std::vector<int> seen;
};

TEST_F(Combo, StartsWithNothingSelectedAndSettingItemIndexRaisesNothing) {
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_FALSE(combo->isEditable());
    combo->setItemIndex(4);
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(combo->Item(4), "2001");
    combo->setItemIndex(2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Combo, ArrowKeysRaiseOncePerStepAndNothingAtTheEnds) {
    struct Case {
        int start;
        std::vector<Qt::Key> keys;
        std::vector<int> seen;
    };
    // A step that cannot move adds no entry: from 1, the first Up reaches 0 and the second stays
    // there, so only 0 is expected, and End twice gives a single 8.
    const std::vector<Case> cases = {
        {4, {Qt::Key_Down}, {5}},
        {4, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, {5, 6, 5}},
        {8, {Qt::Key_Down}, {}},
        {0, {Qt::Key_Up}, {}},
        {1, {Qt::Key_Up, Qt::Key_Up}, {0}},
        {4, {Qt::Key_End, Qt::Key_End}, {8}},
    };
    for (const Case& c : cases) {
        seen.clear();
        combo->setItemIndex(c.start);
        for (Qt::Key k : c.keys) QTest::keyClick(combo, k);
        SCOPED_TRACE(c.start);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(Combo, ItemHeightAppliesToTheList) {
    combo->setItemHeight(16);
    EXPECT_EQ(combo->view()->sizeHintForRow(0), 16);
}

// Type-ahead and the wheel are the user's selections too.
TEST_F(Combo, TypeAheadAndWheelRaiseOncePerChange) {
    combo->setItemIndex(4);
    // No year after "2001" starts with 1, so the search wraps round to "1997" at index 0.
    QTest::keyClick(combo, Qt::Key_1);
    ASSERT_EQ(seen, std::vector<int>{0});
    const QPoint at = combo->rect().center();
    // An angle delta of -120 is one notch down, which moves the selection from 0 to 1.
    QWheelEvent down(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &down);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST_F(Combo, ChoosingTheSelectedItemAgainRaisesNothing) {
    combo->setItemIndex(4);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // This only moves the list's highlight; Return makes the choice. Row 4 is already selected, so
    // nothing is raised, while row 6 below shows that the same route does raise a real change.
    list->setCurrentIndex(list->model()->index(4, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(seen.empty());
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(list->model()->index(6, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(seen, std::vector<int>{6});
}

// The program's own selection becomes the one the next user step is measured from.
TEST_F(Combo, UserStepAfterProgramSelectionIsMeasuredFromIt) {
    combo->setItemIndex(4);
    QTest::keyClick(combo, Qt::Key_Down);
    // Back to 4 without an event. If the box still compared with the last reported 5, the next
    // Down would look like no change and the second 5 would be missing.
    combo->setItemIndex(4);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(seen, (std::vector<int>{5, 5}));
}

}  // namespace

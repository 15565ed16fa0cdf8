// The alignment layout with the main window's arrangement: two panels at the top, the graph panel at the
// right when shown, the grid filling the rest.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "platform/ui/controls_print.h"
#include "platform/ui/form.h"
#include "platform/ui/panel.h"
#include "platform/ui/wincontrol.h"

namespace {

using ui::TAlign;
using ui::TWinControl;

// The form owns the controls as their Qt parent. Heights add up as 39 + 58 = 97 for the top
// panels, which leaves 447 - 97 = 350 for the others.
class Layout : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<ui::TForm>();
        form->resize(700, 447);
        top1 = new ui::TPanel(form.get());
        top1->setGeometry(0, 0, 700, 39);
        TWinControl::setAlign(top1, TAlign::alTop);
        top2 = new ui::TPanel(form.get());
        top2->setGeometry(0, 39, 700, 58);
        TWinControl::setAlign(top2, TAlign::alTop);
        client = new QWidget(form.get());
        client->setGeometry(0, 97, 499, 350);
        // The client is created before the right panel and must still get only what that panel
        // leaves.
        TWinControl::setAlign(client, TAlign::alClient);
        right = new ui::TPanel(form.get());
        right->setGeometry(499, 97, 201, 350);
        TWinControl::setAlign(right, TAlign::alRight);
        // Hidden before the form is shown, so the first layout has to pass it over.
        right->hide();
        // Given no alignment, so the layout must leave its geometry alone in every test that
        // checks it.
        loose = new QWidget(form.get());
        loose->setGeometry(5, 6, 7, 8);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::unique_ptr<ui::TForm> form;
    ui::TPanel* top1 = nullptr;
    ui::TPanel* top2 = nullptr;
    QWidget* client = nullptr;
    ui::TPanel* right = nullptr;
    QWidget* loose = nullptr;
};

TEST_F(Layout, TopPanelsStackAndTheClientTakesTheRest) {
    EXPECT_EQ(top1->geometry(), QRect(0, 0, 700, 39));
    EXPECT_EQ(top2->geometry(), QRect(0, 39, 700, 58));
    // The width is 700 and not the 499 set in SetUp, since a hidden panel takes no room.
    EXPECT_EQ(client->geometry(), QRect(0, 97, 700, 350));
    EXPECT_EQ(loose->geometry(), QRect(5, 6, 7, 8));
}

TEST_F(Layout, ShownRightPanelNarrowsTheClientAndHidingGivesTheWidthBack) {
    right->show();
    EXPECT_EQ(right->geometry(), QRect(499, 97, 201, 350));
    EXPECT_EQ(client->geometry(), QRect(0, 97, 499, 350));
    right->hide();
    EXPECT_EQ(client->geometry(), QRect(0, 97, 700, 350));
}

TEST_F(Layout, ResizeOfTheContainerOrOfAnAlignedChildRealigns) {
    right->show();
    form->resize(1280, 760);
    EXPECT_EQ(top2->geometry(), QRect(0, 39, 1280, 58));
    // The panel keeps its width and follows the right edge: 1280 - 201 = 1079, and 760 - 97 = 663
    // high.
    EXPECT_EQ(right->geometry(), QRect(1079, 97, 201, 663));
    EXPECT_EQ(client->geometry(), QRect(0, 97, 1079, 663));
    // Eleven pixels more than before, so everything below moves down by 11: the second panel to 50
    // and the client to 108, with 760 - 108 = 652 left for its height.
    top1->resize(top1->width(), 50);
    EXPECT_EQ(top2->geometry(), QRect(0, 50, 1280, 58));
    EXPECT_EQ(client->geometry(), QRect(0, 108, 1079, 652));
    EXPECT_EQ(loose->geometry(), QRect(5, 6, 7, 8));
}

// Edges are taken top, bottom, left, right, then the client, each in creation order.
TEST(LayoutOrder, EdgesInTheirOrderThenTheClient) {
    TWinControl box;
    box.resize(100, 80);
    // Only the size across the edge matters: the height for top and bottom, the width for left and
    // right. The sizes of 1 are there to be stretched.
    auto add = [&](TAlign a, int w, int h) {
        auto* c = new QWidget(&box);
        c->resize(w, h);
        TWinControl::setAlign(c, a);
        return c;
    };
    // Created first on purpose, to show that the client is still placed last.
    QWidget* client = add(TAlign::alClient, 1, 1);
    QWidget* left = add(TAlign::alLeft, 10, 1);
    QWidget* bottom = add(TAlign::alBottom, 1, 15);
    QWidget* top = add(TAlign::alTop, 1, 5);
    QWidget* right = add(TAlign::alRight, 20, 1);
    QWidget* top2 = add(TAlign::alTop, 1, 7);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(top->geometry(), QRect(0, 0, 100, 5));
    EXPECT_EQ(top2->geometry(), QRect(0, 5, 100, 7));
    EXPECT_EQ(bottom->geometry(), QRect(0, 65, 100, 15));
    // The tops take 5 + 7 = 12 and the bottom starts at 80 - 15 = 65, so 53 rows remain for the
    // sides. The client gets 100 - 10 - 20 = 70 of the width.
    EXPECT_EQ(left->geometry(), QRect(0, 12, 10, 53));
    EXPECT_EQ(right->geometry(), QRect(80, 12, 20, 53));
    EXPECT_EQ(client->geometry(), QRect(10, 12, 70, 53));
    // raising a control does not change its place in the order
    top->raise();
    // Qt moves a raised widget to the end of its parent's child list. An order read from that list
    // would now put top below top2, at y = 7.
    box.AlignControls();
    EXPECT_EQ(top->geometry(), QRect(0, 0, 100, 5));
}

}  // namespace

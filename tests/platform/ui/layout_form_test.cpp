// The main window's base: design geometry kept for restoring, maximised start, focus on the active control.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/ui/colours.h"
#include "platform/ui/controls_print.h"
#include "platform/ui/form.h"

namespace {

TEST(Form, StartsMaximisedWithTheActiveControlFocusedAndRestoresToTheDesign) {
    ui::TForm form;
    form.setCaption("Kesp versjon 2.0");
    form.setDesignGeometry(209, 172, 700, 447);
    auto* first = new QLineEdit(&form);
    first->setGeometry(0, 0, 50, 20);
    auto* active = new QLineEdit(&form);
    active->setGeometry(0, 30, 50, 20);
    form.setActiveControl(active);
    form.ShowMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Kesp versjon 2.0");
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.focusWidget(), active);
    EXPECT_EQ(form.normalGeometry().size(), QSize(700, 447));
    form.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(700, 447));
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(209, 172));
}

TEST(Form, BackgroundIsTheButtonFace) {
    ui::TForm form;
    EXPECT_EQ(form.palette().color(QPalette::Window), ui::clBtnFace());
    EXPECT_TRUE(form.autoFillBackground());
    EXPECT_TRUE(form.isWindow());
}

}  // namespace

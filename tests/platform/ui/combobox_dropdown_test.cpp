// A drop-down list drops down below its box, and above it only where the screen has no room below.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "platform/ui/combobox.h"

namespace {

TEST(ComboBoxDropDown, OpensBelowTheBoxOrAboveWhereTheScreenEnds) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        int top;  // of the window holding the box
        bool below;
    };
    for (const Case& c : {Case{"room below", screen.top() + 40, true},
                          Case{"at the screen's foot", screen.bottom() - 60, false}}) {
        SCOPED_TRACE(c.name);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setGeometry(screen.left() + 40, c.top, 200, 40);
        ui::TComboBox box(&window);
        box.setGeometry(8, 8, 57, 24);
        box.setItems({"1997", "1998", "1999", "2000", "2001", "2002", "2003", "2004", "2005"});
        box.setItemIndex(4);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(&box, Qt::LeftButton);
        QApplication::processEvents();
        QWidget* popup = box.view()->window();
        ASSERT_TRUE(popup->isVisible());
        const QRect list = popup->geometry();
        const QRect boxOnScreen(box.mapToGlobal(QPoint(0, 0)), box.size());
        if (c.below)
            EXPECT_GE(list.top(), boxOnScreen.bottom()) << "list top " << list.top();
        else
            EXPECT_LE(list.bottom(), boxOnScreen.top()) << "list bottom " << list.bottom();
        // Qt lays the list's edge on the box's last pixel row; it covers nothing more of it.
        EXPECT_FALSE(list.intersects(boxOnScreen.adjusted(0, 1, 0, -1))) << "the list covers its box";
        box.hidePopup();
    }
}

}  // namespace

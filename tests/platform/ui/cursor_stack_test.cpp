// The screen cursor over Qt's override-cursor stack.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "platform/ui/screen.h"

namespace {

using ui::Screen;
using ui::TCursor;

// These tests compare the screen cursor with Qt's override-cursor stack, which the whole
// application shares, so each test leaves it empty for the next. depth() counts the entries by
// popping them until none is left; it therefore destroys what it measures and comes last in a
// test.
int depth() {
    int n = 0;
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
        ++n;
    }
    return n;
}

TEST(Cursor, HourglassIsTheWaitCursorOnTopAndDefaultClearsTheStack) {
    ASSERT_EQ(Screen::Cursor(), TCursor::crDefault);
    Screen::setCursor(TCursor::crHourGlass);
    EXPECT_EQ(Screen::Cursor(), TCursor::crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // a second hourglass replaces the top instead of stacking
    Screen::setCursor(TCursor::crHourGlass);
    Screen::setCursor(TCursor::crDefault);
    EXPECT_EQ(Screen::Cursor(), TCursor::crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Cursor, ReadsOnlyTheTopOfTheStack) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
    // The I-beam on top hides the wait cursor beneath it, so no hourglass is reported.
    EXPECT_EQ(Screen::Cursor(), TCursor::crDefault);
    Screen::setCursor(TCursor::crHourGlass);
    EXPECT_EQ(Screen::Cursor(), TCursor::crHourGlass);
    // The hourglass took the I-beam's place; had it been pushed, the depth would be 3.
    EXPECT_EQ(depth(), 2);
}

TEST(Cursor, DefaultRemovesEveryOverride) {
    for (Qt::CursorShape s : {Qt::WaitCursor, Qt::ArrowCursor, Qt::WaitCursor})
        QGuiApplication::setOverrideCursor(s);
    Screen::setCursor(TCursor::crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Screen::setCursor(TCursor::crHourGlass);
    // On an empty stack there is nothing to replace, so the hourglass is pushed as the one entry.
    EXPECT_EQ(depth(), 1);
}

}  // namespace

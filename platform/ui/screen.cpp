#include <QCursor>
#include <QGuiApplication>

#include "platform/ui/screen.h"

namespace ui {

TCursor Screen::Cursor() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor ? TCursor::crHourGlass : TCursor::crDefault;
}

void Screen::setCursor(TCursor c) {
    if (c == TCursor::crHourGlass) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

TScopedHourGlass::TScopedHourGlass() : wasShowing_(Screen::Cursor() == TCursor::crHourGlass) {
    Screen::setCursor(TCursor::crHourGlass);
}

TScopedHourGlass::~TScopedHourGlass() {
    if (!wasShowing_) Screen::setCursor(TCursor::crDefault);
}

}  // namespace ui

#include <QApplication>
#include <QPalette>

#include "platform/ui/colours.h"

namespace ui {

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

QColor clMaroon() {
    return QColor(0x80, 0x00, 0x00);
}

}  // namespace ui

#pragma once

#include <QColor>

namespace ui {

// The system colours the window uses: button face (the look of forms and panels), and the fixed maroon of
// the grid titles.
QColor clBtnFace();
QColor clMaroon();

}  // namespace ui

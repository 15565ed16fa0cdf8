#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace ui {

// Modal colour choice; opens on the colour last confirmed (black the first time). Execute is true when the
// user confirmed; Color then holds the choice. A cancel leaves Color.
class TColorDialog {
  public:
    bool Execute(QWidget* parent = nullptr);
    QColor Color = Qt::black;
    // Tests answer the dialog: return the chosen colour, or an invalid colour for cancel.
    static void setChooserForTesting(std::function<QColor(QColor initial)> chooser);
};

}  // namespace ui

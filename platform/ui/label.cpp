#include "platform/ui/label.h"

namespace ui {

// The text starts at the top left as in the designed layout; the parent's background shows through.
TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

}  // namespace ui

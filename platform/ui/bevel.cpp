#include <QPainter>

#include "platform/ui/bevel.h"

namespace ui {

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::setShape(TBevelShape s) {
    shape_ = s;
    update();
}

// Lowered: the dark line first, the light one just right of (or inside) it.
void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QRect r = rect();
    if (shape_ == TBevelShape::bsLeftLine) {
        p.fillRect(QRect(0, 0, 1, r.height()), dark);
        p.fillRect(QRect(1, 0, 1, r.height()), light);
        return;
    }
    p.setPen(dark);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(light);
    p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
}

}  // namespace ui

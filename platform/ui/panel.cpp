#include <QPainter>

#include "platform/ui/panel.h"
#include "platform/ui/wincontrol.h"

namespace ui {

TPanel::TPanel(QWidget* parent) : TWinControl(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// One pixel of raised edge: light along the top and left, dark along the bottom and right.
void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    if (r.width() < 1 || r.height() < 1) return;
    p.setPen(QPen(palette().color(QPalette::Light), 1));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace ui

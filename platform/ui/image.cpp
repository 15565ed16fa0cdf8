#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace ui {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

TImage::~TImage() = default;

// A new picture is white, at the control's size at that moment; later resizes keep it as it is.
TCanvas& TImage::Canvas() {
    if (!canvas_) {
        picture_ = QImage(std::max(0, width()), std::max(0, height()), QImage::Format_RGB32);
        picture_.fill(Qt::white);
        canvas_ = std::make_unique<TCanvas>(&picture_);
        canvas_->OnChange = [this] { update(); };
        update();
    }
    return *canvas_;
}

void TImage::setHint(const QString& h) {
    setToolTip(h);
    setAccessibleDescription(h);
    setAccessibleName(h);
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    guarded([this] {
        if (OnClick) OnClick();
    });
}

}  // namespace ui

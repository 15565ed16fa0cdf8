#include <QChildEvent>
#include <QResizeEvent>
#include <QVariant>
#include <algorithm>

#include "platform/ui/wincontrol.h"

namespace ui {
namespace {

constexpr const char* kAlignProperty = "kespAlign";

}  // namespace

TWinControl::TWinControl(QWidget* parent) : QWidget(parent) {}

void TWinControl::setAlign(QWidget* child, TAlign a) {
    child->setProperty(kAlignProperty, static_cast<int>(a));
    if (auto* owner = qobject_cast<TWinControl*>(child->parentWidget())) owner->AlignControls();
}

TAlign TWinControl::Align(const QWidget* child) {
    const QVariant v = child->property(kAlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : TAlign::alNone;
}

// The edges are taken in the order top, bottom, left, right, then the client control, each kind in creation
// order, so a later top control sits below an earlier one.
void TWinControl::AlignControls() {
    if (aligning_) return;
    aligning_ = true;
    QRect rest = rect();
    auto place = [](QWidget* w, const QRect& r) {
        if (w->geometry() != r) w->setGeometry(r);
    };
    for (TAlign kind : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (QWidget* w : childOrder_) {
            if (Align(w) != kind || w->isWindow() || !w->isVisibleTo(this)) continue;
            const int h = std::min(w->height(), std::max(0, rest.height()));
            const int wd = std::min(w->width(), std::max(0, rest.width()));
            switch (kind) {
                case TAlign::alTop:
                    place(w, QRect(rest.left(), rest.top(), rest.width(), w->height()));
                    rest.setTop(rest.top() + h);
                    break;
                case TAlign::alBottom:
                    place(w, QRect(rest.left(), rest.top() + rest.height() - w->height(), rest.width(),
                                   w->height()));
                    rest.setHeight(rest.height() - h);
                    break;
                case TAlign::alLeft:
                    place(w, QRect(rest.left(), rest.top(), w->width(), std::max(0, rest.height())));
                    rest.setLeft(rest.left() + wd);
                    break;
                case TAlign::alRight:
                    place(w, QRect(rest.left() + rest.width() - w->width(), rest.top(), w->width(),
                                   std::max(0, rest.height())));
                    rest.setWidth(rest.width() - wd);
                    break;
                case TAlign::alClient:
                    place(w, QRect(rest.topLeft(),
                                   QSize(std::max(0, rest.width()), std::max(0, rest.height()))));
                    break;
                case TAlign::alNone:
                    break;
            }
        }
    }
    aligning_ = false;
}

bool TWinControl::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::ChildAdded: {
            QObject* c = static_cast<QChildEvent*>(e)->child();
            if (c->isWidgetType()) {
                auto* w = static_cast<QWidget*>(c);
                if (std::find(childOrder_.begin(), childOrder_.end(), w) == childOrder_.end()) {
                    childOrder_.push_back(w);
                    w->installEventFilter(this);
                }
            }
            break;
        }
        case QEvent::ChildRemoved: {
            QObject* c = static_cast<QChildEvent*>(e)->child();
            auto it = std::find(childOrder_.begin(), childOrder_.end(), c);
            if (it != childOrder_.end()) {
                childOrder_.erase(it);
                c->removeEventFilter(this);
                AlignControls();
            }
            break;
        }
        case QEvent::Show:
            AlignControls();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

void TWinControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    AlignControls();
}

bool TWinControl::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Resize:
            if (watched->isWidgetType() && Align(static_cast<QWidget*>(watched)) != TAlign::alNone)
                AlignControls();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace ui

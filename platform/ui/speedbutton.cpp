#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionToolButton>

#include "platform/ui/application.h"
#include "platform/ui/glyph.h"
#include "platform/ui/speedbutton.h"

namespace ui {

// The group rules live in nextCheckState, which Qt calls on every click (mouse, Click(), accessibility)
// before it emits clicked; the handler therefore sees the new state.
TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoExclusive(false);
    setAttribute(Qt::WA_Hover);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QAbstractButton::clicked, this, [this] {
        guarded([this] {
            if (OnClick) OnClick();
        });
    });
}

// Checkable for the groups, so that accessibility tools see the pressed state.
void TSpeedButton::setGroupIndex(int g) {
    groupIndex_ = g;
    if (g == 0) setChecked(false);
    setCheckable(g > 0);
}

bool TSpeedButton::Down() const {
    return groupIndex_ > 0 && isChecked();
}

void TSpeedButton::setDown(bool d) {
    if (groupIndex_ == 0 || d == Down()) return;
    if (!d && !allowAllUp_) return;
    setChecked(d);
    if (d) releaseOthers();
    update();
}

void TSpeedButton::nextCheckState() {
    if (groupIndex_ == 0) return;
    if (Down()) {
        if (allowAllUp_) setChecked(false);
        return;
    }
    setChecked(true);
    releaseOthers();
}

std::vector<TSpeedButton*> TSpeedButton::GroupMembers() const {
    std::vector<TSpeedButton*> members;
    if (groupIndex_ == 0 || !parentWidget()) return members;
    for (auto* b : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly)) {
        if (b != this && b->groupIndex_ == groupIndex_) members.push_back(b);
    }
    return members;
}

void TSpeedButton::releaseOthers() {
    for (TSpeedButton* b : GroupMembers()) {
        if (b->isChecked()) {
            b->setChecked(false);
            b->update();
        }
    }
}

void TSpeedButton::Click() {
    click();
}

void TSpeedButton::setFlat(bool f) {
    flat_ = f;
    setAutoRaise(f);
    update();
}

void TSpeedButton::setCaption(const QString& c) {
    caption_ = c;
    setText(c);
    updateLook();
}

void TSpeedButton::setHint(const QString& h) {
    hint_ = h;
    setToolTip(h);
    setAccessibleDescription(h);
    updateLook();
}

void TSpeedButton::setGlyph(const QImage& picture, int numGlyphs) {
    const std::vector<QImage> images = splitGlyphs(picture, numGlyphs);
    hasGlyph_ = !images.empty();
    if (!hasGlyph_) {
        setIcon(QIcon());
        updateLook();
        return;
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(images[0]), QIcon::Normal);
    if (images.size() > 1) icon.addPixmap(QPixmap::fromImage(images[1]), QIcon::Disabled);
    setIcon(icon);
    setIconSize(images[0].size());
    updateLook();
}

void TSpeedButton::setLayout(TButtonLayout l) {
    layout_ = l;
    updateLook();
}

// The caption names the button for screen readers; a button with only a picture is named by its hint.
void TSpeedButton::updateLook() {
    if (!hasGlyph_)
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (caption_.isEmpty())
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        setToolButtonStyle(layout_ == TButtonLayout::blGlyphTop ? Qt::ToolButtonTextUnderIcon
                                                                : Qt::ToolButtonTextBesideIcon);
    setAccessibleName(caption_.isEmpty() ? hint_ : caption_);
    update();
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
    QToolButton::mouseReleaseEvent(e);
}

// Drawn here rather than by the style, whose tool-button frames differ from one style to the next: a flat
// button shows its edge only under the mouse (raised) or while down or pressed (sunken); a plain one always
// has its raised edge. The picture and caption are the style's, moved by a pixel while sunken.
void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const QRect r = rect();
    const bool sunken = Down() || isDown();
    const bool edge = !flat_ || sunken || hover_ || underMouse();
    const QPalette& pal = palette();
    if (Down() && !isDown()) p.fillRect(r, pal.color(QPalette::Midlight));
    if (edge && r.width() > 1 && r.height() > 1) {
        const QColor topLeft = pal.color(sunken ? QPalette::Dark : QPalette::Light);
        const QColor bottomRight = pal.color(sunken ? QPalette::Light : QPalette::Dark);
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        if (!flat_) {
            const QColor inner = pal.color(sunken ? QPalette::Shadow : QPalette::Mid);
            const QRect in = r.adjusted(1, 1, -1, -1);
            if (sunken) {
                p.fillRect(QRect(in.left(), in.top(), in.width() - 1, 1), inner);
                p.fillRect(QRect(in.left(), in.top(), 1, in.height() - 1), inner);
            } else {
                p.fillRect(QRect(in.left(), in.bottom(), in.width(), 1), inner);
                p.fillRect(QRect(in.right(), in.top(), 1, in.height()), inner);
            }
        }
    }
    opt.rect = r.adjusted(2, 2, -2, -2);
    if (sunken) opt.rect.translate(1, 1);
    opt.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
    style()->drawControl(QStyle::CE_ToolButtonLabel, &opt, &p, this);
}

void TSpeedButton::enterEvent(QEnterEvent* e) {
    hover_ = true;
    QToolButton::enterEvent(e);
    update();
}

void TSpeedButton::leaveEvent(QEvent* e) {
    hover_ = false;
    QToolButton::leaveEvent(e);
    update();
}

}  // namespace ui

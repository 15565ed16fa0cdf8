#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/canvas.h"

namespace ui {
namespace {

// The dotted pen: one pixel on, two off, counted from the start of each line.
constexpr int kDotPeriod = 3;

// a / b rounded to the nearest, halves away from zero; b > 0.
std::int64_t roundDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

}  // namespace

void TCanvas::MoveTo(int x, int y) {
    pos_ = QPoint(x, y);
}

void TCanvas::plot(int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= picture_->width() || y >= picture_->height()) return;
    if (on) {
        picture_->setPixelColor(x, y, Pen.Color);
    } else if (Brush.Style == TBrushStyle::bsSolid) {
        picture_->setPixelColor(x, y, Brush.Color);
    }
}

// The pixels are stepped along the major axis from the start point, the end point left out. Only the steps
// that fall inside the picture along that axis are visited, so a line reaching far outside costs nothing and
// the dot pattern keeps its phase from the true start.
void TCanvas::LineTo(int x, int y) {
    const QPoint from = pos_;
    pos_ = QPoint(x, y);
    if (!picture_ || picture_->isNull()) return;
    const std::int64_t dx = std::int64_t(x) - from.x();
    const std::int64_t dy = std::int64_t(y) - from.y();
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) return;
    const std::int64_t major0 = xMajor ? from.x() : from.y();
    const std::int64_t minor0 = xMajor ? from.y() : from.x();
    const std::int64_t dMajor = xMajor ? dx : dy;
    const std::int64_t dMinor = xMajor ? dy : dx;
    const std::int64_t sign = dMajor > 0 ? 1 : -1;
    const std::int64_t size = xMajor ? picture_->width() : picture_->height();
    // Steps i with 0 <= major0 + sign * i < size.
    std::int64_t lo = sign > 0 ? -major0 : major0 - (size - 1);
    std::int64_t hi = sign > 0 ? size - 1 - major0 : major0;
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, steps - 1);
    const bool dotted = Pen.Style == TPenStyle::psDot;
    for (std::int64_t i = lo; i <= hi; ++i) {
        const std::int64_t major = major0 + sign * i;
        const std::int64_t minor = minor0 + roundDiv(i * dMinor, steps);
        const bool on = !dotted || i % kDotPeriod == 0;
        if (xMajor)
            plot(int(major), int(std::clamp<std::int64_t>(minor, -1, picture_->height())), on);
        else
            plot(int(std::clamp<std::int64_t>(minor, -1, picture_->width())), int(major), on);
    }
    if (OnChange) OnChange();
}

void TCanvas::FillRect(const QRect& r) {
    if (!picture_ || picture_->isNull() || Brush.Style != TBrushStyle::bsSolid) return;
    // An inverted rectangle is empty.
    const int left = std::max(0, r.left());
    const int right = std::min(picture_->width(), r.right());
    const int top = std::max(0, r.top());
    const int bottom = std::min(picture_->height(), r.bottom());
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) picture_->setPixelColor(x, y, Brush.Color);
    }
    if (OnChange) OnChange();
}

}  // namespace ui

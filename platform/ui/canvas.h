#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/ui/notify_event.h"

namespace ui {

enum class TPenStyle { psSolid, psDot };
enum class TBrushStyle { bsSolid, bsClear };

// A rectangle given by its edges, right and bottom exclusive: QRect(QPoint(left, top), QPoint(right,
// bottom)).
inline QRect Rect(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Drawing on a picture: lines one pixel wide from the start point up to, not including, the end point,
// clipped to the picture; dotted lines are opaque while the brush is solid (their gaps take the brush
// colour); FillRect excludes the right and bottom edges.
class TCanvas {
  public:
    explicit TCanvas(QImage* picture) : picture_(picture) {}
    struct {
        QColor Color = Qt::black;
        TPenStyle Style = TPenStyle::psSolid;
    } Pen;
    struct {
        QColor Color = Qt::white;
        TBrushStyle Style = TBrushStyle::bsSolid;
    } Brush;
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // r from (left, top) to (right, bottom) exclusive, as Rect() makes it: r.right() and r.bottom() are not
    // filled.
    void FillRect(const QRect& r);
    void FillRect(int left, int top, int right, int bottom) { FillRect(Rect(left, top, right, bottom)); }
    QPoint PenPos() const { return pos_; }
    // Runs after every drawing operation (the image repaints).
    TNotifyEvent OnChange;

  private:
    void plot(int x, int y, bool on);
    QImage* picture_;
    QPoint pos_;
};

}  // namespace ui

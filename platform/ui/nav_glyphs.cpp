#include "platform/ui/nav_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {
namespace {

// A triangle four pixels deep and eight high, pointing left or right, its tip column at tipX.
void sideTriangle(QPainter& p, int tipX, bool left, const QColor& ink) {
    for (int k = 0; k < 4; ++k) {
        const int x = left ? tipX + k : tipX - k;
        p.fillRect(x, 7 - k, 1, 2 + 2 * k, ink);
    }
}

void drawShape(QPainter& p, TNavigateBtn b, const QColor& ink, int dx) {
    p.save();
    p.translate(dx, dx);
    switch (b) {
        case TNavigateBtn::nbFirst:
            p.fillRect(4, 4, 2, 8, ink);
            sideTriangle(p, 7, true, ink);
            break;
        case TNavigateBtn::nbPrior:
            sideTriangle(p, 6, true, ink);
            break;
        case TNavigateBtn::nbNext:
            sideTriangle(p, 9, false, ink);
            break;
        case TNavigateBtn::nbLast:
            sideTriangle(p, 8, false, ink);
            p.fillRect(10, 4, 2, 8, ink);
            break;
        case TNavigateBtn::nbInsert:
            p.fillRect(3, 7, 10, 2, ink);
            p.fillRect(7, 3, 2, 10, ink);
            break;
        case TNavigateBtn::nbDelete:
            p.fillRect(3, 7, 10, 2, ink);
            break;
        case TNavigateBtn::nbEdit:
            for (int k = 0; k < 4; ++k) p.fillRect(7 - k, 6 + k, 2 + 2 * k, 1, ink);
            break;
        case TNavigateBtn::nbPost: {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath tick;
            tick.moveTo(3, 8);
            tick.lineTo(6.5, 11.5);
            tick.lineTo(12.5, 4);
            p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawPath(tick);
            break;
        }
        case TNavigateBtn::nbCancel:
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case TNavigateBtn::nbRefresh: {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::FlatCap));
            const QRectF ring(3.5, 4, 9, 9);
            // From the top going round the left to the right side; the arrow closes the gap at the top.
            p.drawArc(ring, 90 * 16, 290 * 16);
            QPainterPath head;
            head.moveTo(7, 1.5);
            head.lineTo(11, 4.5);
            head.lineTo(7, 7.5);
            head.closeSubpath();
            p.fillPath(head, ink);
            break;
        }
    }
    p.restore();
}

QColor inkOf(TNavigateBtn b) {
    switch (b) {
        case TNavigateBtn::nbPost:
            return QColor(0, 100, 0);
        case TNavigateBtn::nbCancel:
            return QColor(128, 0, 0);
        default:
            return QColor(24, 24, 24);
    }
}

QImage blank() {
    QImage img(NavGlyphSize, NavGlyphSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

}  // namespace

QImage NavGlyph(TNavigateBtn b) {
    QImage img = blank();
    QPainter p(&img);
    drawShape(p, b, inkOf(b), 0);
    return img;
}

QImage NavGlyphDisabled(TNavigateBtn b) {
    QImage img = blank();
    QPainter p(&img);
    drawShape(p, b, Qt::white, 1);
    drawShape(p, b, QColor(128, 128, 128), 0);
    return img;
}

QIcon NavIcon(TNavigateBtn b) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(NavGlyph(b)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(NavGlyphDisabled(b)), QIcon::Disabled);
    return icon;
}

}  // namespace ui

#include "app/glyphs.h"

#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace glyphs {
namespace {

// The sixteen standard colours, named as the toolkit names them.
const QColor clBlack{0, 0, 0};
const QColor clMaroon{128, 0, 0};
const QColor clGreen{0, 128, 0};
const QColor clOlive{128, 128, 0};
const QColor clNavy{0, 0, 128};
const QColor clGray{128, 128, 128};
const QColor clSilver{192, 192, 192};
const QColor clRed{255, 0, 0};
const QColor clLime{0, 255, 0};
const QColor clYellow{255, 255, 0};
const QColor clBlue{0, 0, 255};
const QColor clAqua{0, 255, 255};
const QColor clWhite{255, 255, 255};
const QColor clTeal{0, 128, 128};
const QColor clPurple{128, 0, 128};

QImage blank(int w, int h, const QColor& background) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(background);
    return img;
}

// Crisp pixels: no smoothing, so every picture stays in its few colours.
class Pixels : public QPainter {
  public:
    explicit Pixels(QImage* img) : QPainter(img) { setRenderHint(QPainter::Antialiasing, false); }
    void box(int x, int y, int w, int h, const QColor& c) { fillRect(QRect(x, y, w, h), c); }
    void dot(int x, int y, const QColor& c) { fillRect(QRect(x, y, 1, 1), c); }
    // A filled oval inside the w x h box, row by row: Qt's own small ellipses come out square.
    void disc(int x, int y, int w, int h, const QColor& c) {
        const double rx = w / 2.0, ry = h / 2.0;
        for (int row = 0; row < h; ++row) {
            const double dy = (row + 0.5 - ry) / ry;
            const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
            const int left = static_cast<int>(std::lround(rx - half));
            const int right = static_cast<int>(std::lround(rx + half));
            if (right > left) box(x + left, y + row, right - left, 1, c);
        }
    }
    // A ring: a disc with the inside put back to the background.
    void ring(int x, int y, int size, int thickness, const QColor& c, const QColor& inside) {
        disc(x, y, size, size, c);
        disc(x + thickness, y + thickness, size - 2 * thickness, size - 2 * thickness, inside);
    }
    void line(int x1, int y1, int x2, int y2, const QColor& c) {
        setPen(QPen(c, 1, Qt::SolidLine, Qt::SquareCap));
        drawLine(x1, y1, x2, y2);
    }
    // An egg: an outlined oval with a small highlight at its upper left.
    void egg(int x, int y, int w, int h, const QColor& fill, const QColor& outline, const QColor& shine) {
        disc(x, y, w, h, outline);
        disc(x + 1, y + 1, w - 2, h - 2, fill);
        box(x + w / 3, y + h / 4, 1, 1, shine);
        if (w > 6) box(x + w / 3, y + h / 4 + 1, 1, 1, shine);
    }
};

// The female sign in a box of 10 x 16 at (x, 0): a ring with a cross below.
void female(Pixels& p, int x, const QColor& c, int ringSize = 10) {
    p.ring(x, 0, ringSize, 2, c, Transparent);
    int mid = x + ringSize / 2 - 1;
    p.box(mid, ringSize, 2, 16 - ringSize, c);
    p.box(mid - 3, 12, 8, 2, c);
}

// The male sign: a ring at the lower left with an arrow to the upper right, inside a box of size x size.
void male(Pixels& p, int x, int size, const QColor& c) {
    int ring = size - 6;
    p.ring(x, size - ring, ring, 2, c, Transparent);
    int tip = x + size - 1;
    for (int i = 0; i < 2; ++i) p.line(x + ring - 2 + i, size - ring + 1, tip - 1 + i, 1, c);
    p.line(x + ring - 1, size - ring, tip, 0, c);
    p.box(tip - 5, 0, 6, 2, c);
    p.box(tip - 1, 0, 2, 6, c);
}

}  // namespace

QImage AppIcon() {
    QImage img = blank(32, 32, Qt::transparent);
    Pixels p(&img);
    // Back row first so the front eggs overlap it.
    struct Egg {
        int x, y;
        bool yellow;
    };
    const Egg eggs[] = {{4, 3, false},  {13, 1, true},  {21, 4, false}, {0, 11, true},  {9, 10, false},
                        {18, 11, true}, {23, 14, true}, {4, 19, false}, {13, 20, true}, {21, 21, false}};
    for (const Egg& e : eggs) {
        if (e.yellow)
            p.egg(e.x, e.y, 9, 10, clYellow, clOlive, clWhite);
        else
            p.egg(e.x, e.y, 9, 10, clOlive, clBlack, clYellow);
    }
    return img;
}

QImage FemaleSign() {
    QImage img = blank(16, 16, Transparent);
    Pixels p(&img);
    female(p, 3, clMaroon);
    return img;
}

QImage MaleSign() {
    QImage img = blank(16, 16, Transparent);
    Pixels p(&img);
    male(p, 0, 16, clNavy);
    return img;
}

QImage PairSign() {
    QImage img = blank(32, 16, Transparent);
    Pixels p(&img);
    male(p, 0, 13, clNavy);
    p.box(13, 8, 6, 2, clBlack);
    p.box(15, 6, 2, 6, clBlack);
    female(p, 21, clMaroon);
    return img;
}

QImage Delivered() {
    QImage img = blank(32, 16, Transparent);
    Pixels p(&img);
    // Lorry facing right: box, cab with a window, wheels.
    p.box(0, 4, 11, 8, clRed);
    p.box(0, 4, 11, 1, clMaroon);
    p.box(11, 7, 5, 5, clRed);
    p.box(12, 8, 3, 2, clAqua);
    p.box(0, 11, 16, 1, clMaroon);
    p.disc(1, 11, 4, 4, clBlack);
    p.disc(10, 11, 4, 4, clBlack);
    p.dot(2, 12, clGray);
    p.dot(11, 12, clGray);
    // Bag: a round green sack, open at the top, full of yellow eggs.
    p.egg(18, 1, 7, 7, clYellow, clOlive, clWhite);
    p.egg(25, 1, 7, 7, clYellow, clOlive, clWhite);
    p.egg(21, 0, 7, 7, clYellow, clOlive, clWhite);
    p.disc(18, 6, 14, 10, clBlack);
    p.disc(19, 7, 12, 8, clGreen);
    p.box(20, 6, 10, 1, clBlack);
    p.dot(21, 9, clLime);
    p.dot(21, 10, clLime);
    return img;
}

QImage Discarded() {
    QImage img = blank(32, 16, Transparent);
    Pixels p(&img);
    // A thick grey cross.
    for (int i = 0; i < 3; ++i) {
        p.line(1 + i, 2, 11 + i, 12, clGray);
        p.line(11 + i, 2, 1 + i, 12, clGray);
    }
    // White eggs in a small heap.
    p.egg(17, 7, 7, 8, clWhite, clGray, clSilver);
    p.egg(24, 7, 7, 8, clWhite, clGray, clSilver);
    p.egg(20, 1, 7, 8, clWhite, clGray, clSilver);
    return img;
}

QImage Tank() {
    QImage img = blank(32, 16, Transparent);
    Pixels p(&img);
    // The tank: green walls, water inside, a darker rim.
    p.box(3, 2, 20, 11, clGreen);
    p.box(3, 2, 20, 1, clBlack);
    p.box(5, 5, 16, 6, clTeal);
    p.box(5, 5, 16, 1, clAqua);
    p.box(3, 12, 20, 1, clBlack);
    // Drain pipe out of the bottom right, down to the floor.
    p.box(23, 9, 5, 2, clGray);
    p.box(27, 9, 2, 7, clGray);
    p.box(23, 9, 1, 2, clBlack);
    p.dot(28, 15, clAqua);
    return img;
}

QImage BarChart() {
    QImage img = blank(32, 16, Transparent);
    Pixels p(&img);
    struct Bar {
        int x, top;
        QColor colour;
    };
    const Bar bars[] = {{3, 8, clRed}, {7, 3, clBlue}, {11, 6, clGreen}};
    // Normal look.
    for (const Bar& b : bars) {
        p.box(b.x, b.top, 3, 14 - b.top, b.colour);
        p.box(b.x + 3, b.top + 1, 1, 13 - b.top, clBlack);
    }
    p.box(1, 1, 1, 14, clBlack);
    p.box(1, 14, 14, 1, clBlack);
    // Disabled look: the same shapes embossed in grey.
    for (const Bar& b : bars) {
        p.box(16 + b.x + 1, b.top + 1, 3, 14 - b.top, clWhite);
        p.box(16 + b.x, b.top, 3, 14 - b.top, clGray);
    }
    p.box(16 + 2, 2, 1, 14, clWhite);
    p.box(16 + 2, 15, 14, 1, clWhite);
    p.box(16 + 1, 1, 1, 14, clGray);
    p.box(16 + 1, 14, 14, 1, clGray);
    return img;
}

QImage ColourSquares() {
    QImage img = blank(17, 17, Transparent);
    Pixels p(&img);
    const QColor colours[3][3] = {
        {clRed, clYellow, clLime}, {clBlue, clTeal, clAqua}, {clBlack, clWhite, clPurple}};
    // A black grid of 4 x 4 cells; the left column and the bottom row stay transparent.
    p.box(1, 0, 16, 16, clBlack);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) p.box(2 + col * 5, 1 + row * 5, 4, 4, colours[row][col]);
    return img;
}

}  // namespace glyphs

// Drawing rules of the image's canvas, pixel by pixel on a picture of the graph's size.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/controls_print.h"

namespace {

constexpr int kW = 183;
constexpr int kH = 201;
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

QImage whitePicture(int w = kW, int h = kH) {
    QImage p(w, h, QImage::Format_RGB32);
    p.fill(Qt::white);
    return p;
}

// The rows of column x that hold colour c, from the top.
std::vector<int> rowsOf(const QImage& p, int x, QRgb c) {
    std::vector<int> rows;
    for (int y = 0; y < p.height(); ++y)
        if (p.pixel(x, y) == c) rows.push_back(y);
    return rows;
}

std::vector<int> range(int from, int to) {  // from..to inclusive, descending or ascending
    std::vector<int> r;
    for (int v = std::min(from, to); v <= std::max(from, to); ++v) r.push_back(v);
    return r;
}

TEST(CanvasLines, BarFromBelowTheBottomEdgeLeavesOutItsEndPoint) {
    // k is the bar's height as the graph computes it: the line runs from (x, 201) to (x, 201 - k).
    struct Case {
        int k;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {0, {}},  {1, {}}, {2, {200}}, {5, range(197, 200)}, {201, range(1, 200)}, {250, range(0, 200)},
        {-3, {}},
    };
    for (const Case& c : cases) {
        QImage p = whitePicture();
        ui::TCanvas canvas(&p);
        canvas.MoveTo(40, kH);
        canvas.LineTo(40, kH - c.k);
        SCOPED_TRACE(c.k);
        EXPECT_EQ(rowsOf(p, 40, kBlack), c.rows);
        EXPECT_EQ(canvas.PenPos(), QPoint(40, kH - c.k));
        EXPECT_TRUE(rowsOf(p, 39, kBlack).empty());
        EXPECT_TRUE(rowsOf(p, 41, kBlack).empty());
    }
}

TEST(CanvasLines, StartPointDrawnEndPointLeftOutInEveryDirection) {
    struct Case {
        QPoint from, to;
        std::vector<QPoint> pixels;
    };
    const std::vector<Case> cases = {
        {{10, 0}, {10, 3}, {{10, 0}, {10, 1}, {10, 2}}}, {{10, 3}, {10, 0}, {{10, 3}, {10, 2}, {10, 1}}},
        {{2, 5}, {5, 5}, {{2, 5}, {3, 5}, {4, 5}}},      {{5, 5}, {2, 5}, {{5, 5}, {4, 5}, {3, 5}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},      {{7, 7}, {7, 7}, {}},
    };
    for (const Case& c : cases) {
        QImage p = whitePicture(12, 12);
        ui::TCanvas canvas(&p);
        canvas.MoveTo(c.from.x(), c.from.y());
        canvas.LineTo(c.to.x(), c.to.y());
        std::vector<QPoint> black;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.pixel(x, y) == kBlack) black.push_back({x, y});
        std::vector<QPoint> expected = c.pixels;
        std::sort(expected.begin(), expected.end(),
                  [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
        EXPECT_EQ(black, expected) << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << ","
                                   << c.to.y();
    }
}

TEST(CanvasLines, LineToContinuesFromThePreviousEndWithThePenColour) {
    QImage p = whitePicture(6, 6);
    ui::TCanvas canvas(&p);
    canvas.Pen.Color = Qt::red;
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    canvas.LineTo(3, 3);
    EXPECT_EQ(canvas.PenPos(), QPoint(3, 3));
    for (QPoint q : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(3, 0), QPoint(3, 1), QPoint(3, 2)})
        EXPECT_EQ(p.pixel(q), kRed) << q.x() << "," << q.y();
    EXPECT_EQ(p.pixel(3, 3), kWhite);
}

// A month line over an earlier full-height bar: the dots are black, the gaps white again.
TEST(CanvasLines, DottedLineIsOpaqueOverAnEarlierBar) {
    QImage p = whitePicture();
    ui::TCanvas canvas(&p);
    canvas.MoveTo(31, kH);
    canvas.LineTo(31, -1);
    ASSERT_EQ(rowsOf(p, 31, kBlack), range(0, 200));
    canvas.Brush.Style = ui::TBrushStyle::bsSolid;
    canvas.Brush.Color = Qt::white;
    canvas.Pen.Style = ui::TPenStyle::psDot;
    canvas.MoveTo(31, kH);
    canvas.LineTo(31, 0);
    std::vector<int> dots{0};  // row 0 is outside the month line and keeps the bar
    for (int y = 1; y <= 200; ++y)
        if ((kH - y) % 3 == 0) dots.push_back(y);
    EXPECT_EQ(rowsOf(p, 31, kBlack), dots);
    EXPECT_EQ(rowsOf(p, 31, kWhite).size() + dots.size(), size_t(kH));
}

TEST(CanvasLines, DottedLineWithClearBrushLeavesTheGaps) {
    QImage p = whitePicture(10, 3);
    p.fill(Qt::red);
    ui::TCanvas canvas(&p);
    canvas.Brush.Style = ui::TBrushStyle::bsClear;
    canvas.Pen.Style = ui::TPenStyle::psDot;
    canvas.MoveTo(0, 1);
    canvas.LineTo(10, 1);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(p.pixel(x, 1), x % 3 == 0 ? kBlack : kRed) << x;
}

// The dots keep their places when the line starts far outside the picture.
TEST(CanvasLines, ClippedDottedLineKeepsItsPattern) {
    QImage p = whitePicture(20, 3);
    ui::TCanvas canvas(&p);
    canvas.Pen.Style = ui::TPenStyle::psDot;
    canvas.MoveTo(-100, 1);
    canvas.LineTo(100, 1);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(p.pixel(x, 1), (x + 100) % 3 == 0 ? kBlack : kWhite) << x;
}

TEST(CanvasLines, LinesAreClippedToThePicture) {
    QImage p = whitePicture();
    ui::TCanvas canvas(&p);
    canvas.MoveTo(180, 10);
    canvas.LineTo(190, 10);
    for (int x = 178; x < kW; ++x) EXPECT_EQ(p.pixel(x, 10), x >= 180 ? kBlack : kWhite) << x;
    const QImage before = p.copy();
    for (int x : {kW, kW + 1, 500, -1}) {
        canvas.MoveTo(x, kH);
        canvas.LineTo(x, 0);
    }
    canvas.MoveTo(0, -5);
    canvas.LineTo(100, -5);
    canvas.MoveTo(10, 100000000);
    canvas.LineTo(10, 100000100);
    EXPECT_TRUE(p == before);
}

TEST(CanvasFill, FillsRightAndBottomExclusiveClippedToThePicture) {
    struct Case {
        QRect r;
        QRect filled;  // x, y, width, height of what changes
    };
    const Case cases[] = {
        {ui::Rect(2, 3, 5, 7), QRect(2, 3, 3, 4)},
        {ui::Rect(0, 0, kW, kH), QRect(0, 0, kW, kH)},
        {ui::Rect(-10, -10, 1000, 2), QRect(0, 0, kW, 2)},
        {ui::Rect(170, 190, 300, 300), QRect(170, 190, kW - 170, kH - 190)},
        {ui::Rect(5, 5, 5, 9), QRect()},
        {ui::Rect(6, 5, 2, 9), QRect()},
    };
    for (const Case& c : cases) {
        QImage p = whitePicture();
        ui::TCanvas canvas(&p);
        canvas.Brush.Color = Qt::red;
        canvas.FillRect(c.r);
        QImage expected = whitePicture();
        for (int y = c.filled.top(); y <= c.filled.bottom(); ++y)
            for (int x = c.filled.left(); x <= c.filled.right(); ++x) expected.setPixel(x, y, kRed);
        EXPECT_TRUE(p == expected) << c.r.left() << "," << c.r.top() << "," << c.r.right() << ","
                                   << c.r.bottom();
    }
}

TEST(CanvasFill, ClearBrushFillsNothing) {
    QImage p = whitePicture(8, 8);
    ui::TCanvas canvas(&p);
    canvas.Brush.Style = ui::TBrushStyle::bsClear;
    canvas.Brush.Color = Qt::red;
    canvas.FillRect(0, 0, 8, 8);
    EXPECT_TRUE(p == whitePicture(8, 8));
}

}  // namespace

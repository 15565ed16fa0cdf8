// The pictures drawn in code: their sizes, the transparent colour the buttons remove, and the colours
// their motifs promise.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>
#include <functional>

#include "app/glyphs.h"

namespace {

QSet<QRgb> coloursOf(const QImage& img, QRect area = QRect()) {
    if (area.isNull()) area = img.rect();
    QSet<QRgb> out;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) out.insert(img.pixel(x, y));
    return out;
}

bool isGrey(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

TEST(Glyphs, ButtonPicturesHaveTheirSizesTransparentCornerAndMotifColours) {
    struct Case {
        const char* name;
        std::function<QImage()> make;
        QSize size;
        std::vector<QColor> colours;  // each must appear
    };
    const std::vector<Case> cases = {
        {"female", glyphs::FemaleSign, {16, 16}, {QColor(128, 0, 0)}},
        {"male", glyphs::MaleSign, {16, 16}, {QColor(0, 0, 128)}},
        {"pair", glyphs::PairSign, {32, 16}, {QColor(128, 0, 0), QColor(0, 0, 128)}},
        {"delivered",
         glyphs::Delivered,
         {32, 16},
         {QColor(255, 0, 0), QColor(0, 128, 0), QColor(255, 255, 0)}},
        {"discarded", glyphs::Discarded, {32, 16}, {QColor(128, 128, 128), QColor(255, 255, 255)}},
        {"tank", glyphs::Tank, {32, 16}, {QColor(0, 128, 0)}},
        {"bar chart", glyphs::BarChart, {32, 16}, {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0)}},
        {"colour squares", glyphs::ColourSquares, {17, 17}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = c.make();
        EXPECT_EQ(img.size(), c.size);
        EXPECT_EQ(QColor(img.pixel(0, img.height() - 1)), glyphs::Transparent);
        const QSet<QRgb> used = coloursOf(img);
        EXPECT_GE(used.size(), 2) << "more than the transparent colour";
        for (const QColor& want : c.colours)
            EXPECT_TRUE(used.contains(want.rgb())) << want.name().toStdString();
    }
}

TEST(Glyphs, TheBarChartsSecondImageIsItsGreyedLook) {
    const QImage img = glyphs::BarChart();
    const QSet<QRgb> disabled = coloursOf(img, QRect(16, 0, 16, 16));
    for (QRgb c : disabled) {
        if (c != glyphs::Transparent.rgb()) {
            EXPECT_TRUE(isGrey(c)) << QColor(c).name().toStdString();
        }
    }
    EXPECT_GE(disabled.size(), 2);
}

TEST(Glyphs, ColourSquaresShowNineColours) {
    const QImage img = glyphs::ColourSquares();
    QSet<QRgb> centres;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) centres.insert(img.pixel(3 + col * 5, 2 + row * 5));
    EXPECT_EQ(centres.size(), 9);
    EXPECT_FALSE(centres.contains(glyphs::Transparent.rgb()));
}

TEST(Glyphs, TheIconIsSixteenColoursOfEggsOnATransparentGround) {
    const QImage img = glyphs::AppIcon();
    EXPECT_EQ(img.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(img.pixel(0, 31)), 0);
    QSet<QRgb> opaque;
    for (QRgb c : coloursOf(img)) {
        if (qAlpha(c) == 255) {
            opaque.insert(c);
        } else {
            EXPECT_EQ(qAlpha(c), 0);
        }
    }
    EXPECT_LE(opaque.size(), 16);
    EXPECT_TRUE(opaque.contains(QColor(255, 255, 0).rgb())) << "yellow eggs";
    EXPECT_TRUE(opaque.contains(QColor(128, 128, 0).rgb())) << "olive eggs";
}

}  // namespace

// Button pictures: the bottom-left colour is transparent, two images give the normal and the disabled look,
// and the caption, hint and picture decide what the button shows and how screen readers name it.
#include <gtest/gtest.h>

#include <QIcon>

#include "platform/ui/controls_print.h"
#include "platform/ui/glyph.h"
#include "platform/ui/speedbutton.h"

namespace {

const QRgb kKey = qRgb(0, 128, 128);
const QRgb kRed = qRgb(200, 0, 0);
const QRgb kBlue = qRgb(0, 0, 200);

// Two 4 x 3 images side by side on the key colour: a red pixel at (1, 1) in the first, a blue one at (2, 0)
// in the second, which also has a key-coloured pixel away from the corner.
QImage twoImages() {
    QImage p(8, 3, QImage::Format_RGB32);
    p.fill(kKey);
    p.setPixel(1, 1, kRed);
    p.setPixel(4 + 2, 0, kBlue);
    return p;
}

TEST(Glyph, BottomLeftColourBecomesTransparentEverywhere) {
    QImage p(3, 2, QImage::Format_RGB32);
    p.fill(kRed);
    p.setPixel(0, 1, kKey);
    p.setPixel(2, 0, kKey);
    const QImage g = ui::transparentGlyph(p);
    EXPECT_EQ(qAlpha(g.pixel(0, 1)), 0);
    EXPECT_EQ(qAlpha(g.pixel(2, 0)), 0);
    EXPECT_EQ(g.pixel(1, 0), kRed);
    EXPECT_EQ(g.pixel(0, 0), kRed);
}

TEST(Glyph, SplitsSideBySideImagesWithTheWholePicturesKey) {
    const auto images = ui::splitGlyphs(twoImages(), 2);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].size(), QSize(4, 3));
    EXPECT_EQ(images[1].size(), QSize(4, 3));
    EXPECT_EQ(images[0].pixel(1, 1), kRed);
    EXPECT_EQ(qAlpha(images[0].pixel(0, 0)), 0);
    EXPECT_EQ(images[1].pixel(2, 0), kBlue);
    EXPECT_EQ(qAlpha(images[1].pixel(1, 1)), 0);
    EXPECT_EQ(ui::splitGlyphs(twoImages(), 1).at(0).size(), QSize(8, 3));
    EXPECT_TRUE(ui::splitGlyphs(QImage(), 2).empty());
}

TEST(Glyph, ButtonUsesTheSecondImageWhenDisabled) {
    ui::TSpeedButton b;
    b.setGlyph(twoImages(), 2);
    EXPECT_EQ(b.iconSize(), QSize(4, 3));
    const QImage normal = b.icon().pixmap(QSize(4, 3), QIcon::Normal).toImage();
    const QImage disabled = b.icon().pixmap(QSize(4, 3), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.pixel(1, 1), kRed);
    EXPECT_EQ(disabled.pixel(2, 0), kBlue);
    EXPECT_EQ(qAlpha(disabled.pixel(0, 2)), 0);
}

TEST(Glyph, CaptionHintAndPictureDecideTheLookAndTheAccessibleName) {
    struct Case {
        bool glyph;
        QString caption;
        ui::TButtonLayout layout;
        Qt::ToolButtonStyle style;
        QString name;
    };
    const Case cases[] = {
        {true, "mor", ui::TButtonLayout::blGlyphTop, Qt::ToolButtonTextUnderIcon, "mor"},
        {true, "", ui::TButtonLayout::blGlyphLeft, Qt::ToolButtonIconOnly, "Tipset"},
        {false, "alle", ui::TButtonLayout::blGlyphTop, Qt::ToolButtonTextOnly, "alle"},
        {true, "x", ui::TButtonLayout::blGlyphLeft, Qt::ToolButtonTextBesideIcon, "x"},
    };
    for (const Case& c : cases) {
        ui::TSpeedButton b;
        b.setLayout(c.layout);
        if (c.glyph) b.setGlyph(twoImages(), 2);
        b.setCaption(c.caption);
        b.setHint("Tipset");
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(b.toolButtonStyle(), c.style);
        EXPECT_EQ(b.accessibleName(), c.name);
        EXPECT_EQ(b.toolTip(), "Tipset");
        EXPECT_EQ(b.accessibleDescription(), "Tipset");
    }
}

}  // namespace

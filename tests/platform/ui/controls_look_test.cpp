// What the plain controls paint: the panel's raised edge, the bevel's lowered line, the transparent label.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/bevel.h"
#include "platform/ui/colours.h"
#include "platform/ui/controls_print.h"
#include "platform/ui/label.h"
#include "platform/ui/panel.h"

namespace {

// The controls are painted into images without being shown, and single pixels are compared with
// palette colours or with a colour given to the parent. grabbed() renders a widget together with
// its children and converts the result to RGB32, so that pixel() can be compared directly with an
// opaque QRgb. The last test paints nothing and checks two colour functions.
QImage grabbed(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(ControlsLook, PanelHasARaisedEdgeOnTheButtonFace) {
    ui::TPanel panel;
    panel.resize(40, 20);
    const QImage p = grabbed(panel);
    const QRgb light = panel.palette().color(QPalette::Light).rgb();
    const QRgb dark = panel.palette().color(QPalette::Dark).rgb();
    const QRgb face = panel.palette().color(QPalette::Button).rgb();
    // With equal colours the edge checks below could not tell a raised edge from a lowered one.
    ASSERT_NE(light, dark);
    EXPECT_EQ(p.pixel(10, 0), light);
    EXPECT_EQ(p.pixel(0, 10), light);
    // The panel is 40 by 20, so its last row is 19 and its last column 39.
    EXPECT_EQ(p.pixel(10, 19), dark);
    EXPECT_EQ(p.pixel(39, 10), dark);
    EXPECT_EQ(p.pixel(20, 10), face);
}

TEST(ControlsLook, LeftLineBevelIsADarkThenALightLine) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(pal);
    parent.resize(20, 60);
    auto* bevel = new ui::TBevel(&parent);
    bevel->setGeometry(5, 0, 9, 57);
    const QImage p = grabbed(parent);
    EXPECT_EQ(p.pixel(5, 30), bevel->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(p.pixel(6, 30), bevel->palette().color(QPalette::Light).rgb());
    // The bevel covers x 5 to 13 and y 0 to 56. Its two lines take columns 5 and 6, column 7 shows
    // the parent through it, and y 58 lies below it.
    EXPECT_EQ(p.pixel(7, 30), qRgb(1, 2, 3));
    EXPECT_EQ(p.pixel(5, 58), qRgb(1, 2, 3));
}

TEST(ControlsLook, LabelLetsTheParentShowThroughAndSitsTopLeft) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(pal);
    parent.resize(100, 30);
    auto* label = new ui::TLabel(&parent);
    label->setCaption("dager siden sist");
    label->setGeometry(0, 0, 100, 30);
    EXPECT_EQ(label->text(), "dager siden sist");
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // The far corner from the text, where the parent's colour must appear.
    EXPECT_EQ(grabbed(parent).pixel(99, 29), qRgb(1, 2, 3));
}

TEST(ControlsLook, Colours) {
    EXPECT_EQ(ui::clMaroon(), QColor(0x80, 0, 0));
    EXPECT_EQ(ui::clBtnFace(), QApplication::palette().color(QPalette::Button));
}

}  // namespace

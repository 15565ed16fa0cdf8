// The edge of a speed button: a flat one shows it only under the mouse (raised) or while down (sunken).
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/controls_print.h"
#include "platform/ui/speedbutton.h"

namespace {

TEST(SpeedButtonLook, EdgeByFlatDownAndHover) {
    enum class Edge { none, raised, sunken };
    struct Case {
        bool flat, down, hover;
        Edge edge;
    };
    const Case cases[] = {
        {true, false, false, Edge::none},    {true, false, true, Edge::raised},
        {true, true, false, Edge::sunken},   {true, true, true, Edge::sunken},
        {false, false, false, Edge::raised}, {false, true, false, Edge::sunken},
    };
    const QRgb background = qRgb(1, 2, 3);
    for (const Case& c : cases) {
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(background));
        parent.setPalette(pal);
        parent.resize(60, 60);
        parent.move(300, 300);  // away from where the offscreen pointer rests
        auto* b = new ui::TSpeedButton(&parent);
        b->setGeometry(10, 10, 25, 25);
        b->setFlat(c.flat);
        b->setGroupIndex(4);
        b->setAllowAllUp(true);
        b->setDown(c.down);
        b->setAttribute(Qt::WA_UnderMouse, c.hover);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        const QImage p = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb light = b->palette().color(QPalette::Light).rgb();
        const QRgb dark = b->palette().color(QPalette::Dark).rgb();
        const QRgb topLeft = c.edge == Edge::none ? background : c.edge == Edge::raised ? light : dark;
        const QRgb bottomRight = c.edge == Edge::none ? background : c.edge == Edge::raised ? dark : light;
        SCOPED_TRACE(testing::Message() << "flat " << c.flat << " down " << c.down << " hover " << c.hover);
        EXPECT_EQ(p.pixel(12, 10), topLeft);
        EXPECT_EQ(p.pixel(10, 12), topLeft);
        EXPECT_EQ(p.pixel(34, 20), bottomRight);
        EXPECT_EQ(p.pixel(20, 34), bottomRight);
    }
}

// The pointer entering and leaving a flat button brings its edge and takes it away.
TEST(SpeedButtonLook, FlatEdgeFollowsThePointer) {
    QWidget parent;
    parent.resize(80, 60);
    parent.move(300, 300);
    auto* b = new ui::TSpeedButton(&parent);
    b->setGeometry(10, 10, 25, 25);
    b->setFlat(true);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRgb light = b->palette().color(QPalette::Light).rgb();
    auto topEdge = [&] {
        return parent.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(12, 10);
    };
    QTest::mouseMove(&parent, QPoint(70, 50));
    EXPECT_NE(topEdge(), light);
    QTest::mouseMove(b, QPoint(12, 12));
    EXPECT_EQ(topEdge(), light);
    QTest::mouseMove(&parent, QPoint(70, 50));
    EXPECT_NE(topEdge(), light);
}

}  // namespace

// The image control: its own white picture made on the first use of the canvas, shown as drawn, and a
// click inside it.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls_print.h"
#include "platform/ui/image.h"

namespace {

// The window owns the image as its Qt parent, so the plain pointer must not be deleted here and is
// valid only as long as window is.
class Image : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(201, 300);
        image = new ui::TImage(window.get());
        image->setGeometry(8, 40, 183, 201);
        window->show();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that was never shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
    ui::TImage* image = nullptr;
};

TEST_F(Image, PictureIsMadeWhiteAtTheControlsSizeOnFirstUse) {
    // Must come before the first call of Canvas(), which is what makes the picture.
    EXPECT_FALSE(image->HasPicture());
    ui::TCanvas& canvas = image->Canvas();
    ASSERT_TRUE(image->HasPicture());
    const QImage& p = image->Picture();
    EXPECT_EQ(p.size(), QSize(183, 201));
    EXPECT_EQ(p.format(), QImage::Format_RGB32);
    EXPECT_EQ(p.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(p.pixel(182, 200), qRgb(255, 255, 255));
    // The line starts one row below the picture, whose last row is 200, and runs up to 100. It
    // therefore crosses (5, 150), the pixel checked at the end.
    canvas.MoveTo(5, 201);
    canvas.LineTo(5, 100);
    // the same picture and canvas from then on, also after a resize of the control
    image->resize(50, 50);
    EXPECT_EQ(&image->Canvas(), &canvas);
    EXPECT_EQ(image->Picture().size(), QSize(183, 201));
    EXPECT_EQ(image->Picture().pixel(5, 150), qRgb(0, 0, 0));
}

TEST_F(Image, ShowsWhatWasDrawn) {
    ui::TCanvas& canvas = image->Canvas();
    canvas.Pen.Color = Qt::blue;
    canvas.MoveTo(10, 201);
    canvas.LineTo(10, 0);
    // Both sides are compared as opaque RGB values, so the grabbed image is first brought to the
    // picture's own format.
    const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(10, 50), qRgb(0, 0, 255));
    // The neighbouring column is still white: the line is one pixel wide and is shown without
    // scaling or smoothing.
    EXPECT_EQ(shown.pixel(11, 50), qRgb(255, 255, 255));
}

TEST_F(Image, ClickInsideRunsOnClickAndItsErrorsAreReported) {
    int clicks = 0;
    image->OnClick = [&] { ++clicks; };
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(20, 20));
    // Released at x = 300, outside the control's width of 183, so this press is no click. Neither
    // is the right button below, and the count stays at 1.
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseClick(image, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);

    std::vector<std::string> messages;
    ui::Application::setErrorReporter(
        [&](const std::string&, const std::string& m) { messages.push_back(m); });
    image->OnClick = [] { throw std::runtime_error("Tabellen er lukket"); };
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(20, 20));
    // The reporter holds a reference to the local messages, so it has to be removed before the
    // test returns.
    ui::Application::setErrorReporter(nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Tabellen er lukket"});
}

TEST_F(Image, HintIsTheTooltip) {
    image->setHint("Klikk her for å friske opp grafen.");
    EXPECT_EQ(image->toolTip(), "Klikk her for å friske opp grafen.");
    EXPECT_EQ(image->accessibleDescription(), "Klikk her for å friske opp grafen.");
}

}  // namespace

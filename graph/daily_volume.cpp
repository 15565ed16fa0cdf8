#include "graph/daily_volume.h"

#include <QColor>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/canvas.h"
#include "register/core/day_sums.h"

namespace graph {
namespace {

// One column per day from 1 January; the same month columns (1 February to 1 July of a common year)
// serve in every year.
constexpr std::array<int, 6> kMonthColumns = {31, 59, 90, 120, 151, 181};
// Volume units per row of a bar.
constexpr int kUnitsPerRow = 200;

// Days from the origin rounded to the nearest, a half to the even neighbour.
int columnOf(rtl::TDateTime marker, rtl::TDateTime origin) {
    // The clamp keeps a far-off date a column outside the picture instead of an undefined conversion.
    return int(std::clamp(std::nearbyint(marker - origin), -1e9, 1e9));
}

// Every sum past 201 rows already reaches the top edge (and every negative one shows nothing), so a sum held
// to 32 bits gives the picture the true sum gives, in coordinates the painter takes.
void dayBar(ui::TCanvas& canvas, int height, rtl::TDateTime marker, rtl::TDateTime origin, int64_t sum) {
    const int x = columnOf(marker, origin);
    const auto shown = static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    canvas.MoveTo(x, height);
    canvas.LineTo(x, height - shown / kUnitsPerRow);
}

// What runs while the controls are suspended: from the first record, the clearing and the month lines, to
// the bar of the last day.
void drawWalk(const DailyVolumeGraph& g, rtl::TDateTime origin, const QRect& clearing) {
    rtl::TDateTime marker = origin;
    g.Table.First();
    int64_t sum = 0;

    ui::TCanvas& canvas = g.Canvas();
    canvas.Brush.Style = ui::TBrushStyle::bsSolid;
    canvas.Brush.Color = QColor(255, 255, 255);
    if (!g.Overlay) canvas.FillRect(clearing);
    // The month lines are drawn opaque, so that the gaps between their dots stripe an older bar in overlay.
    const QColor barColour = canvas.Pen.Color;
    canvas.Pen.Color = QColor(0, 0, 0);
    canvas.Pen.Style = ui::TPenStyle::psDot;
    for (int x : kMonthColumns) {
        canvas.MoveTo(x, g.Height);
        canvas.LineTo(x, 0);
    }
    canvas.Pen.Color = barColour;
    canvas.Pen.Style = ui::TPenStyle::psSolid;

    // In date order, a record dated before the marker (before 1 January, or without a date) counts nowhere;
    // the marker starts on the first counted day.
    while (!g.Table.Eof()) {
        const rtl::TDateTime date = g.DATO.AsDateTime();
        if (date > marker) {
            dayBar(canvas, g.Height, marker, origin, sum);
            marker = date;
            sum = 0;
        }
        if (date == marker) sum = reg::AddToDay(sum, g.VOLUM.AsInteger());
        g.Table.Next();
    }
    dayBar(canvas, g.Height, marker, origin, sum);
}

}  // namespace

void DrawDailyVolume(const DailyVolumeGraph& g) {
    const QRect clearing = ui::Rect(0, 0, g.Width, g.Height);
    if (g.SelectDateOrder) g.SelectDateOrder();
    const rtl::TDateTime origin = reg::FirstCountedDay(g.Year);
    // The controls are resumed however the walk ends; in a handler rather than a destructor, so that a
    // failure of the resumption itself replaces the walk's error instead of ending the program.
    g.Table.DisableControls();
    try {
        drawWalk(g, origin, clearing);
    } catch (...) {
        g.Table.EnableControls();
        throw;
    }
    g.Table.EnableControls();
}

}  // namespace graph

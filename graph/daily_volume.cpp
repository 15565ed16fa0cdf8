#include "graph/daily_volume.h"

#include <QColor>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "platform/db/field_bytes.h"
#include "platform/db/field_codec.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/numfmt.h"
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

// The clearing and the month lines, the bars' pen set; the canvas.
ui::TCanvas& drawBackground(const DailyVolumeGraph& g, const QRect& clearing) {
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
    return canvas;
}

// What runs while the controls are suspended: from the first record, the clearing and the month lines, to
// the bar of the last day.
void drawWalk(const DailyVolumeGraph& g, rtl::TDateTime origin, const QRect& clearing) {
    rtl::TDateTime marker = origin;
    g.Table.First();
    int64_t sum = 0;
    ui::TCanvas& canvas = drawBackground(g, clearing);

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

// A record's volume as AsInteger reads it; false when it does not fit 32 bits (AsInteger's error).
bool volumeOf(const db::HeaderInfo& h, const db::FieldDef& f, const uint8_t* rec, int64_t& volume) {
    using db::fieldbytes::Read;
    switch (db::fieldbytes::plainWholeNumber(rec + f.offset, f.length, volume)) {
        case Read::Value:
            break;
        case Read::Null:
            volume = 0;
            break;
        case Read::Other: {
            const db::Value v = db::decodeField(h, f, rec);
            const double* x = std::get_if<double>(&v);
            const double r = x ? rtl::RoundHalfEven(*x) : 0;
            if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
                return false;
            volume = static_cast<int64_t>(r);
            break;
        }
    }
    return volume >= std::numeric_limits<int32_t>::min() && volume <= std::numeric_limits<int32_t>::max();
}

// The same drawing from one pass over the records in the order of the file: a day's sum does not depend on
// the order of its records, and the bars are drawn in date order as the walk draws them. The table is left
// on its last row in its order, as the walk leaves it, without reading the rows before. False, with nothing
// drawn, where the pass cannot stand in for the walk: fields not read from their bytes here, rows that
// follow an order of their own, or a volume that does not fit (the walk then meets its error where it
// lies).
bool drawFromPass(const DailyVolumeGraph& g, const QRect& clearing) {
    const db::FieldDef* date = g.DATO.FileField();
    const db::FieldDef* volume = g.VOLUM.FileField();
    const db::HeaderInfo* header = g.VOLUM.FileHeader();
    using db::fieldbytes::Form;
    if (!date || !volume || !header || db::fieldbytes::plainForm(*header, *date) != Form::Date ||
        db::fieldbytes::plainForm(*header, *volume) != Form::Number)
        return false;
    const int32_t first = reg::FirstCountedDay(g.Year);
    const size_t runs = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // A cache line a run, so that the threads of the pass do not share one.
    struct alignas(64) Share {
        reg::DayTotals totals;
        bool unfit = false;
    };
    std::vector<Share> shares(runs, Share{reg::DayTotals(first, std::max(g.Width, 1))});
    const std::optional<size_t> rows = g.Table.VisitRows(runs, [&](size_t run, const uint8_t* rec) {
        int32_t day = 0;
        if (db::fieldbytes::plainDate(rec + date->offset, 8, day) != db::fieldbytes::Read::Value ||
            !reg::CountsInYear(day, first))
            return;
        int64_t v = 0;
        if (!volumeOf(*header, *volume, rec, v)) {
            shares[run].unfit = true;
            return;
        }
        shares[run].totals.add(day, static_cast<int32_t>(v));
    });
    if (!rows || std::any_of(shares.begin(), shares.end(), [](const Share& s) { return s.unfit; }))
        return false;
    reg::DayTotals& all = shares[0].totals;
    for (size_t i = 1; i < runs; ++i) all.add(shares[i].totals);

    ui::TCanvas& canvas = drawBackground(g, clearing);
    // The walk draws the first day's bar whether or not a record counted on it, then each day that has one.
    for (int32_t c = 0; c < all.days(); ++c)
        if (c == 0 || all.counted(c)) dayBar(canvas, g.Height, first + c, first, all.sum(c));
    if (all.lastDay() && *all.lastDay() - first >= all.days())
        dayBar(canvas, g.Height, *all.lastDay(), first, all.lastSum());
    g.Table.LastOfRows(*rows);
    return true;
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
        if (!drawFromPass(g, clearing)) drawWalk(g, origin, clearing);
    } catch (...) {
        g.Table.EnableControls();
        throw;
    }
    g.Table.EnableControls();
}

}  // namespace graph

// The bar graph of the egg volume stripped per day from 1 January of the open year, drawn on a canvas
// from the records the table shows.
#pragma once

#include <functional>

namespace db {
class TField;
class TTable;
}  // namespace db

namespace ui {
class TCanvas;
}

namespace graph {

// What a drawing takes: the table with its date and volume fields, the surface and its size, the open
// year, whether the new graph is laid over the picture ("+" down) instead of replacing it, and the step
// that puts the table in date order before the walk. The surface is asked for only once the walk has
// begun, so that a drawing that fails before it leaves an image without a picture as it was.
struct DailyVolumeGraph {
    db::TTable& Table;
    const db::TField& DATO;
    const db::TField& VOLUM;
    std::function<ui::TCanvas&()> Canvas;
    int Width;
    int Height;
    int Year;
    bool Overlay;
    std::function<void()> SelectDateOrder;
};

// Draws the graph: month lines and one bar per day of the records the table shows, walked in the order that
// SelectDateOrder set, leaving the table on its last record. The canvas keeps its pen colour (the bar colour)
// and ends with a solid white brush. Errors reach the caller: one of SelectDateOrder or of a closed table
// before anything is drawn, one in the walk after what was drawn so far; the data-aware controls are resumed
// either way.
void DrawDailyVolume(const DailyVolumeGraph& graph);

}  // namespace graph

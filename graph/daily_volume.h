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
// that puts the table in date order before the walk.
struct DailyVolumeGraph {
    db::TTable& Table;
    const db::TField& DATO;
    const db::TField& VOLUM;
    ui::TCanvas& Canvas;
    int Width;
    int Height;
    int Year;
    bool Overlay;
    std::function<void()> SelectDateOrder;
};

// Draws the graph: month lines and one bar per day of the records the table shows.
void DrawDailyVolume(const DailyVolumeGraph& graph);

}  // namespace graph

// A chart of several lines on one axis: the seasons' day volumes laid over each other by day of the year.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/report/html.h"

namespace report {

struct OverlayLine {
    std::string label;
    std::vector<std::pair<double, double>> points;  // x, y; x within [Overlay::xFrom, Overlay::xTo]
};

struct Overlay {
    double width = 700, height = 260;  // CSS pixels; shrinks with the page, never grows
    double xFrom = 0, xTo = 1;
    std::vector<std::pair<double, std::string>> ticks;  // x, label
    std::vector<OverlayLine> lines;                     // drawn in this order, each in its own colour
    std::string title, yLabel;
};

void writeOverlay(Html& out, const Overlay& c);

}  // namespace report

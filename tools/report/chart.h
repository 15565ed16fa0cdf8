// Charts as inline SVG: bars on a left scale with a percentage line over them on a right scale of 0-100 %.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/report/html.h"

namespace report {

struct Chart {
    double width = 320, height = 120;  // CSS pixels; the picture shrinks with the page but never grows
    size_t slots = 0;                  // positions along x, left to right
    std::vector<std::pair<size_t, double>> bars;        // slot, value
    std::vector<std::pair<size_t, double>> line;        // slot, percent (drawn clamped to 0-100)
    std::vector<std::pair<size_t, std::string>> ticks;  // slot, label under the axis
    std::string title;                                  // for screen readers and as the picture's tooltip
    std::string barLegend, lineLegend;
};

void writeChart(Html& out, const Chart& c);

// A coordinate with at most one decimal: the pictures are a few hundred pixels wide.
std::string svgNumber(double v);
// The same written straight into a page: out << svgText(v).
struct SvgText {
    double v;
};
inline SvgText svgText(double v) {
    return {v};
}
Html& operator<<(Html& out, SvgText t);

// A step of 1, 2 or 5 times a power of ten that divides 0..max into at most `parts` parts.
double niceStep(double max, int parts);

}  // namespace report

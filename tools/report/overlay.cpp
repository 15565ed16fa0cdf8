/*
 * Draws several lines on a shared pair of axes as one inline SVG element. The highest finite value
 * fixes the vertical scale, then X and Y turn data into pixel positions for everything that
 * follows. SVG paints in document order, so the grid is written first and the data lines lie over
 * it. Titles and labels go through Html::text, because they may hold characters that mean
 * something in markup.
 */
#include "tools/report/overlay.h"

#include <algorithm>
#include <cmath>

#include "tools/report/chart.h"
#include "tools/report/format.h"

namespace report {

namespace {

// Colours that stay apart on paper and for the common colour blindnesses, then darker ones.
constexpr const char* kColours[] = {"#4a7fb0", "#e08a1e", "#2e8b57", "#c0392b", "#8e5ea2",
                                    "#7f6a4d", "#d45d9e", "#555555", "#17a2b8", "#1f3a5f"};

}  // namespace

void writeOverlay(Html& out, const Overlay& c) {
    const double left = 48, right = 8, top = 8, bottom = 34;
    const double plotW = c.width - left - right, plotH = c.height - top - bottom;
    // Starting at 0 anchors the scale there: negative values do not extend it downwards, and Y
    // later draws them on the axis.
    double hi = 0;
    for (const OverlayLine& l : c.lines)
        for (const auto& [x, v] : l.points)
            if (std::isfinite(v)) hi = std::max(hi, v);
    const double step = niceStep(std::max(hi, 1.0), 4);
    // The top is hi rounded up to a whole step, and at least one step, so that Y never divides by
    // zero when there are no points. With hi 930 and a step of 250 it would be 1000.
    const double yMax = std::max(std::ceil(hi / step) * step, step);
    // The floor of 1 keeps X from dividing by zero when both ends are equal.
    const double span = std::max(c.xTo - c.xFrom, 1.0);
    // At the default width plotW is 700 - 48 - 8 = 644, so the middle of the range lands at 48 +
    // 322 = 370.
    auto X = [&](double x) { return left + plotW * (std::clamp(x, c.xFrom, c.xTo) - c.xFrom) / span; };
    // SVG counts downwards, hence yMax - v: at the default height yMax lies at 8 and zero at 8 +
    // 218 = 226.
    auto Y = [&](double v) { return top + plotH * (yMax - std::clamp(v, 0.0, yMax)) / yMax; };

    out << "<svg class=\"chart overlay\" role=\"img\" viewBox=\"0 0 " << svgNumber(c.width) << ' '
        << svgNumber(c.height) << "\" style=\"max-width:" << svgNumber(c.width) << "px\"><title>";
    out.text(c.title);
    out << "</title><path class=\"grid\" d=\"";
    // Repeated adding of step can drift slightly past yMax; the half step of slack keeps the top
    // line. The label loop below must use the same bound.
    for (double v = 0; v <= yMax + step / 2; v += step)
        out << 'M' << svgNumber(left) << ' ' << svgNumber(Y(v)) << 'h' << svgNumber(plotW);
    out << "\"/>";
    for (double v = 0; v <= yMax + step / 2; v += step)
        out << "<text class=\"ya\" x=\"" << svgNumber(left - 3) << "\" y=\"" << svgNumber(Y(v) + 3) << "\">"
            << wholeNumber(v) << "</text>";
    out << "<path class=\"tick\" d=\"";
    for (const auto& [x, label] : c.ticks)
        out << 'M' << svgNumber(X(x)) << ' ' << svgNumber(top + plotH) << "v4";
    out << "\"/>";
    for (const auto& [x, label] : c.ticks) {
        out << "<text x=\"" << svgNumber(X(x) + 2) << "\" y=\"" << svgNumber(top + plotH + 13) << "\">";
        out.text(label);
        out << "</text>";
    }
    out << "<line class=\"axis\" x1=\"" << svgNumber(left) << "\" x2=\"" << svgNumber(left + plotW)
        << "\" y1=\"" << svgNumber(Y(0)) << "\" y2=\"" << svgNumber(Y(0)) << "\"/>";
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const OverlayLine& l = c.lines[i];
        // Colours repeat from the eleventh line on. The key takes its colour by the same index, so
        // the two must change together.
        const char* colour = kColours[i % std::size(kColours)];
        out << "<path fill=\"none\" stroke-width=\"1.4\" stroke-linejoin=\"round\" stroke=\"" << colour
            << "\" d=\"";
        // Only the first finite point moves the pen. A skipped value leaves no gap: its neighbours
        // are joined by a straight line.
        char move = 'M';
        for (const auto& [x, v] : l.points) {
            if (!std::isfinite(v)) continue;
            out << move << svgNumber(X(x)) << ' ' << svgNumber(Y(v));
            move = 'L';
        }
        out << "\"><title>";
        out.text(l.label);
        out << "</title></path>";
    }
    // The key under the axis: a short line and the label of each, as many as the width holds.
    double kx = left, ky = top + plotH + 27;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        // An estimate of 5.5 pixels per byte plus 20 for the stroke and gaps. In UTF-8 a letter
        // such as ø counts twice, which errs on the wide side.
        const double w = 20 + 5.5 * static_cast<double>(c.lines[i].label.size());
        // The first entry is written even when too wide. At the first later one that does not fit
        // the key ends; lines without an entry are still drawn and carry their label as title.
        if (kx + w > left + plotW && kx > left) break;
        out << "<line stroke-width=\"2\" stroke=\"" << kColours[i % std::size(kColours)] << "\" x1=\""
            << svgNumber(kx) << "\" x2=\"" << svgNumber(kx + 12) << "\" y1=\"" << svgNumber(ky - 3)
            << "\" y2=\"" << svgNumber(ky - 3) << "\"/><text x=\"" << svgNumber(kx + 15) << "\" y=\""
            << svgNumber(ky) << "\">";
        out.text(c.lines[i].label);
        out << "</text>";
        kx += w;
    }
    out << "</svg>";
}

}  // namespace report

#include "tools/report/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "tools/report/format.h"

namespace report {

namespace {

char* putSvg(char* p, double v) {
    if (!std::isfinite(v)) {
        *p = '0';
        return p + 1;
    }
    // Half away from zero, as std::llround, without the library call where the tenths are exact.
    const double t = v * 10;
    long long tenths;
    if (std::fabs(t) < 4503599627370496.0) {  // 2^52: t - its whole part is exact
        tenths = static_cast<long long>(t);
        const double rest = t - static_cast<double>(tenths);
        if (rest >= 0.5)
            ++tenths;
        else if (rest <= -0.5)
            --tenths;
    } else {
        tenths = std::llround(t);
    }
    const long long whole = (tenths < 0 ? -tenths : tenths) / 10;
    const int decimal = static_cast<int>((tenths < 0 ? -tenths : tenths) % 10);
    if (tenths < 0) *p++ = '-';
    p = std::to_chars(p, p + 24, whole).ptr;
    if (decimal) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + decimal);
    }
    return p;
}

SvgText num(double v) {
    return svgText(v);
}

// A coordinate's text made once, for one written over and over.
struct Coordinate {
    char text[32];
    size_t size;
    explicit Coordinate(double v) : size(static_cast<size_t>(putSvg(text, v) - text)) {}
    std::string_view view() const { return {text, size}; }
};
Html& operator<<(Html& out, const Coordinate& c) {
    return out << c.view();
}

}  // namespace

std::string svgNumber(double v) {
    char buf[32];
    return std::string(buf, putSvg(buf, v));
}

Html& operator<<(Html& out, SvgText t) {
    char* const o = out.room(32);
    out.advance(static_cast<size_t>(putSvg(o, t.v) - o));
    return out;
}

double niceStep(double max, int parts) {
    if (!(max > 0) || !std::isfinite(max)) return 1;
    const double raw = max / parts;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

void writeChart(Html& out, const Chart& c) {
    const double left = 44, right = c.lineLegend.empty() ? 8 : 34, top = 16, bottom = 18;
    const double plotW = c.width - left - right, plotH = c.height - top - bottom;
    double hi = 0, lo = 0;
    for (const auto& [slot, v] : c.bars) {
        if (std::isfinite(v)) hi = std::max(hi, v), lo = std::min(lo, v);
    }
    const double step = niceStep(std::max(hi - lo, 1.0), 4);
    const double yMax = std::ceil(hi / step) * step, yMin = std::floor(lo / step) * step;
    const double span = std::max(yMax - yMin, step);
    auto y = [&](double v) { return top + plotH * (yMax - std::clamp(v, yMin, yMax)) / span; };
    const double slotW = plotW / static_cast<double>(std::max<size_t>(c.slots, 1));
    auto x = [&](size_t slot) { return left + slotW * static_cast<double>(slot); };

    out << "<svg class=\"chart\" role=\"img\" viewBox=\"0 0 " << num(c.width) << ' ' << num(c.height)
        << "\" style=\"max-width:" << num(c.width) << "px\"><title>";
    out.text(c.title);
    out << "</title>";
    // Scale lines and labels on the left.
    out << "<path class=\"grid\" d=\"";
    for (double v = yMin; v <= yMax + step / 2; v += step)
        out << 'M' << num(left) << ' ' << num(y(v)) << 'h' << num(plotW);
    out << "\"/>";
    for (double v = yMin; v <= yMax + step / 2; v += step)
        out << "<text class=\"ya\" x=\"" << num(left - 3) << "\" y=\"" << num(y(v) + 3) << "\">"
            << wholeText(v) << "</text>";
    if (!c.lineLegend.empty())
        for (int p = 0; p <= 100; p += 50)
            out << "<text x=\"" << num(left + plotW + 3) << "\" y=\""
                << num(top + plotH * (100 - p) / 100 + 3) << "\">" << countText(p) << kGroupSpace
                << "%</text>";
    // Bars: at least a hairline wide, with a small gap where there is room.
    const double gap = slotW >= 4 ? slotW * 0.15 : 0;
    const double barW = std::max(slotW - 2 * gap, 0.6);
    const Coordinate base(y(0)), width(barW), back(-barW), axis(top + plotH), under(top + plotH + 13);
    out << "<path class=\"bars\" d=\"";
    for (const auto& [slot, v] : c.bars) {
        if (!std::isfinite(v)) continue;
        out << 'M' << num(x(slot) + gap) << ' ' << base << 'h' << width << 'V' << num(y(v)) << 'h' << back
            << 'z';
    }
    out << "\"/>";
    // Month or batch ticks under the axis: one path for the marks, a text for each label.
    out << "<path class=\"tick\" d=\"";
    for (const auto& [slot, label] : c.ticks) out << 'M' << num(x(slot)) << ' ' << axis << "v4";
    out << "\"/>";
    for (const auto& [slot, label] : c.ticks) {
        if (label.empty()) continue;
        out << "<text x=\"" << num(x(slot) + 2) << "\" y=\"" << under << "\">";
        out.text(label);
        out << "</text>";
    }
    out << "<line class=\"axis\" x1=\"" << num(left) << "\" x2=\"" << num(left + plotW) << "\" y1=\""
        << num(y(0)) << "\" y2=\"" << num(y(0)) << "\"/>";
    if (!c.line.empty()) {
        auto py = [&](double p) { return top + plotH * (100 - std::clamp(p, 0.0, 100.0)) / 100; };
        // Round dots as zero-length strokes, so that a single value shows too: the same points again.
        thread_local std::string dots;
        dots.clear();
        out << "<path class=\"line\" d=\"";
        char move = 'M';
        for (const auto& [slot, p] : c.line) {
            const Coordinate px(x(slot) + slotW / 2), pp(py(p));
            out << move << px << ' ' << pp;
            move = 'L';
            dots += 'M';
            dots += px.view();
            dots += ' ';
            dots += pp.view();
            dots += "h0";
        }
        out << "\"/><path class=\"dot\" d=\"" << dots << "\"/>";
    }
    // Legend across the top.
    double lx = left;
    if (!c.barLegend.empty()) {
        out << "<rect class=\"key\" x=\"" << num(lx)
            << "\" y=\"3\" width=\"9\" height=\"8\"/><text class=\"lg\" x=\"" << num(lx + 12)
            << "\" y=\"11\">";
        out.text(c.barLegend);
        out << "</text>";
        lx += 24 + 5.5 * static_cast<double>(c.barLegend.size());
    }
    if (!c.lineLegend.empty()) {
        out << "<line class=\"line\" x1=\"" << num(lx) << "\" x2=\"" << num(lx + 10)
            << "\" y1=\"7\" y2=\"7\"/>"
            << "<text class=\"lg\" x=\"" << num(lx + 13) << "\" y=\"11\">";
        out.text(c.lineLegend);
        out << "</text>";
    }
    out << "</svg>";
}

}  // namespace report

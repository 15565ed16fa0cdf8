#include <charconv>
#include <functional>
#include <string>
#include <vector>

#include "tools/report/cards.h"
#include "tools/report/chart.h"
#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

namespace {

// Card rows are most of a big table's page: cells without end tags (which HTML leaves optional) and
// aligned by their column in the style sheet.
void writeCard(Html& out, const Season& s, const Card& c, Chart& chart) {
    const Female& f = *c.female;
    const CardTotals& t = c.totals;
    out << "<div class=\"card\"><h3>Hunn " << plainText(f.number) << "</h3>"
        << "<table class=\"batches\"><thead><tr><th>Dato</th><th>Tid</th><th>Hann</th><th>Volum</th>"
           "<th>Befr.</th><th>F. utb.</th><th>Utbytte</th><th>Vrak</th><th>Levert</th><th>Mottaker</th>"
           "<th>Dager</th></tr></thead><tbody>";
    chart.width = 330;
    chart.height = 110;
    chart.slots = f.batches.size();
    chart.title = "Volum og befruktning per sats, hunn " + plainNumber(f.number);
    chart.barLegend = "volum";
    chart.lineLegend = "befruktning";
    chart.bars.clear();
    chart.line.clear();
    chart.ticks.resize(f.batches.size());
    for (size_t k = 0; k < f.batches.size(); ++k) {
        const Batch& b = s.batches[f.batches[k]];
        out << "<tr><td>";
        if (b.dato)
            out << dayText(*b.dato);
        else
            out << "–";
        out << "<td>";
        out.text(s.times[b.tid]);
        out << "<td>" << plainText(b.far) << "<td>" << wholeText(b.volum) << "<td>" << percentText(b.pbefru)
            << "<td>" << wholeText(b.futbyt) << "<td>" << wholeText(b.utbytt) << "<td>" << wholeText(b.vrak);
        if (b.altvraket.value_or(false)) out << " (alt)";
        out << "<td>" << wholeText(b.levert) << "<td>";
        out.text(s.recipients[b.recipient]);
        out << "<td>";
        if (c.sincePrevious[k]) out << countText(*c.sincePrevious[k]);
        out << '\n';
        if (b.volum) chart.bars.emplace_back(k, *b.volum);
        if (b.pbefru) chart.line.emplace_back(k, *b.pbefru);
        chart.ticks[k].first = k;
        std::string& label = chart.ticks[k].second;
        char digits[24];
        label.assign(digits, std::to_chars(digits, digits + sizeof digits, k + 1).ptr);
    }
    out << "</tbody><tfoot><tr><th>Sum<th><th><td>" << wholeText(t.volum) << "<td><td>" << wholeText(t.futbyt)
        << "<td>" << wholeText(t.utbytt) << "<td>" << wholeText(t.vrak) << "<td>" << wholeText(t.levert)
        << "<td><td></tfoot></table><div class=\"cardfoot\"><dl>"
        << "<dt>Satser</dt><dd>" << countText(static_cast<int64_t>(t.batches)) << "</dd>"
        << "<dt>Snittvolum</dt><dd>";
    if (t.meanVolume)
        out << wholeText(t.meanVolume);
    else
        out << "–";
    out << "</dd><dt>Befruktning (vektet)</dt><dd>";
    if (t.fertilisation)
        out << percentText(t.fertilisation);
    else
        out << "–";
    out << "</dd><dt>Snittintervall</dt><dd>";
    if (t.meanInterval)
        out << decimalText(t.meanInterval, 1) << " dager";
    else
        out << "–";
    out << "</dd></dl>";
    writeChart(out, chart);
    out << "</div></div>";
}

}  // namespace

std::vector<std::function<void(Html&)>> cardsSectionPieces(const Season& s,
                                                           const std::vector<Female>& females) {
    std::vector<std::function<void(Html&)>> pieces;
    pieces.emplace_back([&](Html& out) {
        out << "<section id=\"hunnkort\"><h2>Hunnkort</h2>";
        size_t without = 0;
        for (const Batch& b : s.batches) without += !b.mor;
        if (without)
            out << "<p>" << countText(static_cast<int64_t>(without)) << (without == 1 ? " post" : " poster")
                << " uten hunn er ikke med.</p>";
        if (females.empty()) out << "<p class=\"none\">Ingen poster har hunn.</p>";
    });
    // Runs of cards of a megabyte or so of page.
    constexpr size_t kPieceBatches = 4096;
    for (size_t from = 0; from < females.size();) {
        size_t to = from, batches = 0;
        while (to < females.size() && batches < kPieceBatches) batches += females[to++].batches.size();
        pieces.emplace_back([&s, &females, from, to](Html& out) {
            Chart chart;
            for (size_t i = from; i < to; ++i) writeCard(out, s, cardOf(s, females[i]), chart);
        });
        from = to;
    }
    pieces.emplace_back([](Html& out) { out << "</section>"; });
    return pieces;
}

}  // namespace report

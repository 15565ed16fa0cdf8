/*
 * Writes one card per female: a table of her batches, a footer with sums and averages, and a small
 * chart. A single loop over the batches fills both the table and the chart, so row and slot k are
 * the same batch. The totals and day intervals come ready from cardOf; here they are only
 * formatted. Values that are missing become empty cells or a dash.
 */
#include <string>

#include "tools/report/cards.h"
#include "tools/report/chart.h"
#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

namespace {

// Card rows are most of a big table's page: cells without end tags (which HTML leaves optional) and
// aligned by their column in the style sheet.
void cell(Html& out, const std::string& s) {
    // Nothing is escaped here, so it is for formatted numbers only; text from the table goes
    // through Html::text instead.
    out << "<td>" << s;
}

// c.female is a pointer, so the list of females must outlive the card. c.sincePrevious must have
// an entry for each of her batches, as it is read with the same index.
void writeCard(Html& out, const Season& s, const Card& c) {
    const Female& f = *c.female;
    const CardTotals& t = c.totals;
    out << "<div class=\"card\"><h3>Hunn " << plainNumber(f.number) << "</h3>"
        << "<table class=\"batches\"><thead><tr><th>Dato</th><th>Tid</th><th>Hann</th><th>Volum</th>"
           "<th>Befr.</th><th>F. utb.</th><th>Utbytte</th><th>Vrak</th><th>Levert</th><th>Mottaker</th>"
           "<th>Dager</th></tr></thead><tbody>";
    Chart chart;
    chart.width = 330;
    chart.height = 110;
    chart.slots = f.batches.size();
    chart.title = "Volum og befruktning per sats, hunn " + plainNumber(f.number);
    chart.barLegend = "volum";
    chart.lineLegend = "befruktning";
    for (size_t k = 0; k < f.batches.size(); ++k) {
        const Batch& b = s.batches[f.batches[k]];
        out << "<tr><td>" << (b.dato ? dateText(*b.dato) : std::string("–")) << "<td>";
        out.text(b.tid);
        // Male numbers are identifiers and go ungrouped: 1234 stays 1234, while a volume of 1234
        // gets a space.
        cell(out, plainNumber(b.far));
        cell(out, wholeNumber(b.volum));
        cell(out, b.pbefru ? percent(*b.pbefru) : std::string());
        cell(out, wholeNumber(b.futbyt));
        cell(out, wholeNumber(b.utbytt));
        // An unset flag reads as false. With the flag set and no count, the mark stands alone.
        cell(out, wholeNumber(b.vrak) + (b.altvraket.value_or(false) ? " (alt)" : ""));
        cell(out, wholeNumber(b.levert));
        out << "<td>";
        out.text(s.recipients[b.recipient]);
        cell(out, c.sincePrevious[k] ? std::to_string(*c.sincePrevious[k]) : std::string());
        out << '\n';
        // A missing value adds no bar or point but its slot remains, so later batches are not
        // shifted.
        if (b.volum) chart.bars.emplace_back(k, *b.volum);
        if (b.pbefru) chart.line.emplace_back(k, *b.pbefru);
        chart.ticks.emplace_back(k, std::to_string(k + 1));
    }
    // Cells must add up to the eleven columns of the head: three here, six from the calls below
    // with the fertilisation left blank, and two empty at the end.
    out << "</tbody><tfoot><tr><th>Sum<th><th>";
    cell(out, wholeNumber(t.volum));
    cell(out, "");
    cell(out, wholeNumber(t.futbyt));
    cell(out, wholeNumber(t.utbytt));
    cell(out, wholeNumber(t.vrak));
    cell(out, wholeNumber(t.levert));
    out << "<td><td></tfoot></table><div class=\"cardfoot\"><dl>"
        << "<dt>Satser</dt><dd>" << std::to_string(t.batches) << "</dd>"
        << "<dt>Snittvolum</dt><dd>" << (t.meanVolume ? wholeNumber(*t.meanVolume) : std::string("–"))
        << "</dd>"
        << "<dt>Befruktning (vektet)</dt><dd>"
        << (t.fertilisation ? percent(*t.fertilisation) : std::string("–"))
        << "</dd><dt>Snittintervall</dt><dd>"
        << (t.meanInterval ? decimalNumber(*t.meanInterval, 1) + " dager" : std::string("–")) << "</dd></dl>";
    writeChart(out, chart);
    out << "</div></div>";
}

}  // namespace

void writeCardsSection(Html& out, const Season& s, const std::vector<Female>& females) {
    out << "<section id=\"hunnkort\"><h2>Hunnkort</h2>";
    size_t without = 0;
    // Adds 1 for each batch without a female, since the negated optional converts to 0 or 1.
    for (const Batch& b : s.batches) without += !b.mor;
    if (without)
        out << "<p>" << std::to_string(without) << (without == 1 ? " post" : " poster")
            << " uten hunn er ikke med.</p>";
    if (females.empty()) out << "<p class=\"none\">Ingen poster har hunn.</p>";
    // The temporary card lives until writeCard returns.
    for (const Female& f : females) writeCard(out, s, cardOf(s, f));
    out << "</section>";
}

}  // namespace report

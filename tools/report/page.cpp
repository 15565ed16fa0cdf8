#include "tools/report/page.h"

#include <functional>
#include <future>
#include <string>

#include "tools/report/as_of.h"
#include "tools/report/daysums.h"
#include "tools/report/due.h"
#include "tools/report/females.h"
#include "tools/report/format.h"
#include "tools/report/sections.h"
#include "tools/report/side_by_side.h"

namespace report {

namespace {

// One sheet of A4 with 12 mm margins leaves 186 mm: nothing on the page is wider.
constexpr const char* kStyle = R"(
@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
html { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
body { font: 10pt/1.35 "Liberation Sans", Arial, Helvetica, sans-serif; color: #111; max-width: 186mm;
  margin: 0 auto; padding: 4mm 0; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 13pt; margin: 6mm 0 2mm; border-bottom: 2px solid #4a7fb0; break-after: avoid; }
h3 { font-size: 10.5pt; margin: 0 0 1mm; }
section > h3 { margin-top: 3mm; }
p { margin: 1mm 0 2mm; }
nav a { margin-right: 3mm; }
table { border-collapse: collapse; font-size: 8.5pt; margin: 1mm 0 2mm; }
th, td { padding: 0.5mm 1.5mm; border-bottom: 1px solid #ddd; vertical-align: top; }
th { text-align: left; background: #eef3f8; }
td.n, table.batches td { text-align: right; white-space: nowrap; }
table.batches td:nth-child(-n+2) { text-align: left; }
table.batches td:nth-child(10) { text-align: left; white-space: normal; overflow-wrap: anywhere; }
td.t { overflow-wrap: anywhere; }
tfoot th, tfoot td { border-top: 1px solid #888; font-weight: bold; }
tr { break-inside: avoid; }
tr.overdue td { background: #f6d5d5; }
tr.today td { background: #fcefc4; }
tr.spent td { color: #555; }
.card { border: 1px solid #bbb; border-radius: 2px; padding: 2mm 3mm; margin: 3mm 0; break-inside: avoid; }
.card table { width: 100%; }
.cardfoot { display: flex; gap: 4mm; align-items: flex-start; }
.cardfoot dl { margin: 0; font-size: 8.5pt; display: grid; grid-template-columns: auto auto; gap: 0 3mm;
  flex: 0 0 auto; }
.cardfoot dt { color: #555; }
.cardfoot dd { margin: 0; text-align: right; }
.cardfoot svg { flex: 1 1 auto; min-width: 0; }
.warn { border-left: 4px solid #c0392b; background: #fbeeee; padding: 1mm 3mm; margin: 2mm 0; }
.none { color: #555; font-style: italic; }
.daycols { display: flex; gap: 6mm; align-items: flex-start; }
svg.chart { display: block; width: 100%; height: auto; margin: 1mm 0 2mm; }
svg.chart text { font: 9px "Liberation Sans", Arial, sans-serif; fill: #333; }
svg.chart .ya { text-anchor: end; }
svg.chart .bars, svg.chart .key { fill: #4a7fb0; }
svg.chart .line { fill: none; stroke: #c0392b; stroke-width: 1.5; stroke-linejoin: round; }
svg.chart .dot { fill: none; stroke: #c0392b; stroke-width: 4; stroke-linecap: round; }
svg.chart .grid { fill: none; stroke: #e6e6e6; }
svg.chart .axis, svg.chart .tick { stroke: #555; }
@media print { body { padding: 0; } nav { display: none; } a { color: inherit; text-decoration: none; } }
)";

}  // namespace

// The rules for table.batches go by column position: the first two are set left and the tenth may
// wrap. Moving a column in the cards' table means changing these too. The text has static
// lifetime, so the pointer stays valid.
const char* pageStyle() {
    return kStyle;
}

namespace {

// Norwegian has one form for exactly one and another for the rest, zero included: "1 post", "0
// poster".
std::string records(size_t n) {
    return std::to_string(n) + (n == 1 ? " post" : " poster");
}

void writePage(Html& out, const Season& s, int32_t reference, int32_t today, const SeasonAsOf* asOf) {
    out << "<!DOCTYPE html>\n<html lang=\"nb\"><head><meta charset=\"utf-8\"><title>Sesongrapport ";
    out.text(s.tableName);
    out << "</title><style>" << pageStyle() << "</style></head><body><header><h1>Sesongrapport "
        << (s.year ? std::to_string(s.year) : std::string()) << "</h1><p>Tabell ";
    out.text(s.tableName);
    out << " · " << records(s.batches.size()) << " · referansedag " << dateText(reference) << " · laget "
        << dateText(today) << "</p>";
    const bool emptyTable = !asOf || asOf->later + asOf->undated + s.batches.size() == 0;
    if (asOf && !emptyTable) {
        out << "<p class=\"warn\">Siden viser registeret slik det var ved utgangen av " << dateText(reference)
            << ": alle tall gjelder bare det som skjedde til og med den dagen.";
        if (asOf->later) out << ' ' << records(asOf->later) << " som ble strøket senere, er ikke med.";
        if (asOf->undated) out << ' ' << records(asOf->undated) << " uten dato er ikke med.";
        if (asOf->deliveredLater)
            out << ' ' << std::to_string(asOf->deliveredLater)
                << (asOf->deliveredLater == 1 ? " leveranse" : " leveranser")
                << " med senere leveringsdato er ikke regnet som levert.";
        out << "</p>";
    }
    out << "</header>";
    if (s.batches.empty()) {
        if (emptyTable)
            out << "<p class=\"none\">Tabellen har ingen poster.</p></body></html>\n";
        else
            out << "<p class=\"none\">Ingen poster er strøket til og med " << dateText(reference)
                << ".</p></body></html>\n";
        return;
    }
    out << "<nav><a href=\"#stryking\">Til stryking</a><a href=\"#hunnkort\">Hunnkort</a>"
           "<a href=\"#dagsvolum\">Dagsvolum</a><a href=\"#hanner\">Hanner og par</a>"
           "<a href=\"#leveranser\">Leveranser</a><a href=\"#kontroll\">Kontroll</a></nav>";
    // The sections' figures are worked out side by side, and the page written in pieces on several threads
    // while they are.
    auto days = std::async(std::launch::async, [&] { return daySums(s); });
    auto males = std::async(std::launch::async, [&] { return malesAndPairs(s); });
    auto delivered = std::async(std::launch::async, [&] { return deliveries(s); });
    auto found = std::async(std::launch::async, [&] { return findings(s); });
    const std::vector<Female> females = femalesOf(s);
    std::vector<std::function<void(Html&)>> pieces;
    pieces.emplace_back([&](Html& h) { writeDueSection(h, dueList(s, females, reference)); });
    for (auto& piece : cardsSectionPieces(s, females)) pieces.push_back(std::move(piece));
    pieces.emplace_back([&](Html& h) { writeDaysSection(h, s, days.get()); });
    pieces.emplace_back([&](Html& h) { writeMalesSection(h, s, males.get()); });
    pieces.emplace_back([&](Html& h) { writeDeliveriesSection(h, s, delivered.get()); });
    pieces.emplace_back([&](Html& h) { writeChecksSection(h, s, found.get()); });
    writeInOrder(out, pieces.size(), [&](Html& h, size_t i) { pieces[i](h); });
    out << "</body></html>\n";
}

}  // namespace

void writeReport(Html& out, const Season& s, int32_t reference, int32_t today) {
    writePage(out, s, reference, today, nullptr);
}

void writeReportAsOf(Html& out, const Season& s, int32_t day, int32_t today) {
    // Must live until writePage returns, which reads both the season inside it and its counts by
    // reference.
    const SeasonAsOf asOf = seasonAsOf(s, day);
    writePage(out, asOf.season, day, today, &asOf);
}

}  // namespace report

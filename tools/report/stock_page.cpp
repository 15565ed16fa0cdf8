#include "tools/report/stock_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/datetime.h"
#include "tools/report/chart.h"
#include "tools/report/format.h"
#include "tools/report/overlay.h"
#include "tools/report/page.h"

namespace report {

namespace {

constexpr const char* kStockStyle = R"(
.fish { display: flex; gap: 4mm; align-items: flex-start; border: 1px solid #bbb; border-radius: 2px;
  padding: 2mm 3mm; margin: 3mm 0; break-inside: avoid; }
.fish > div { flex: 1 1 auto; min-width: 0; }
.fish svg.chart { flex: 0 0 62mm; width: 62mm; }
.fish table { width: 100%; }
td.n, th.n { text-align: right; white-space: nowrap; }
.rule { color: #555; font-size: 8.5pt; }
.foot { font-size: 8.5pt; color: #333; border-top: 1px solid #bbb; padding-top: 1mm; }
)";

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "mai", "jun",
                               "jul", "aug", "sep", "okt", "nov", "des"};

std::string opt(const std::optional<double>& v, std::string (*f)(double)) {
    return v ? f(*v) : std::string("–");
}
std::string optDate(const std::optional<int32_t>& d) {
    return d ? dateText(*d) : std::string("–");
}
std::string pct(double v) {
    return percent(v);
}
std::string whole(double v) {
    return wholeNumber(v);
}
std::string days1(double v) {
    return decimalNumber(v, 1);
}
std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Day of the year, 1 January as day 1: the seasons lie over each other by the calendar.
int32_t dayOfYear(int year, int32_t day) {
    return day - static_cast<int32_t>(rtl::EncodeDate(year, 1, 1)) + 1;
}

void writeSeasons(Html& out, const Stock& st) {
    out << "<section id=\"sesonger\"><h2>Sesongene</h2><table><thead><tr><th>År</th><th>Tabell</th><th "
           "class=\"n\">Poster</th><th>Første</th><th>Toppdag</th><th "
           "class=\"n\">Toppvolum</th><th>Siste</th><th class=\"n\">Volum</th><th class=\"n\">Befr.</th><th "
           "class=\"n\">Hunner</th><th class=\"n\">Hanner</th></tr></thead><tbody>";
    for (const SeasonSummary& s : st.seasons) {
        out << "<tr><td>" << std::to_string(s.year) << "</td><td>";
        out.text(s.file);
        out << "</td><td class=\"n\">" << wholeNumber(static_cast<double>(s.records)) << "</td><td>"
            << optDate(s.start) << "</td><td>" << optDate(s.peak) << "</td><td class=\"n\">"
            << (s.peak ? wholeNumber(static_cast<double>(s.peakVolume)) : std::string("–")) << "</td><td>"
            << optDate(s.end) << "</td><td class=\"n\">" << wholeNumber(s.volume) << "</td><td class=\"n\">"
            << opt(s.fertilisation, pct) << "</td><td class=\"n\">" << std::to_string(s.females)
            << "</td><td class=\"n\">" << std::to_string(s.males) << "</td></tr>";
    }
    out << "</tbody></table><p class=\"rule\">Første og siste er første og siste strykedag fra 1. januar, og "
           "toppdagen er dagen med størst volum. Befruktningen er vektet med volum.</p>";

    Overlay o;
    o.title = "Volum per dag gjennom sesongen, år for år";
    int32_t from = 366, to = 1;
    for (const SeasonSummary& s : st.seasons)
        for (const DaySum& d : s.days) {
            from = std::min(from, dayOfYear(s.year, d.day));
            to = std::max(to, dayOfYear(s.year, d.day));
        }
    if (from > to) {
        out << "<p class=\"none\">Ingen sesong har daterte poster.</p></section>";
        return;
    }
    from = std::max(1, from - 3);
    to = std::min(366, to + 3);
    o.xFrom = from;
    o.xTo = to;
    for (int m = 1; m <= 12; ++m) {
        const int32_t first =
            static_cast<int32_t>(rtl::EncodeDate(2001, m, 1) - rtl::EncodeDate(2001, 1, 1)) + 1;
        if (first >= from && first <= to) o.ticks.emplace_back(first, kMonths[m - 1]);
    }
    for (const SeasonSummary& s : st.seasons) {
        OverlayLine line;
        line.label = std::to_string(s.year);
        if (!s.days.empty()) {
            // A week's mean around each day: the daily sums jump with the days she is stripped on.
            const int32_t a = dayOfYear(s.year, s.days.front().day), b = dayOfYear(s.year, s.days.back().day);
            if (b - a <= 400) {
                std::vector<double> v(static_cast<size_t>(b - a + 1), 0.0);
                for (const DaySum& d : s.days)
                    v[static_cast<size_t>(dayOfYear(s.year, d.day) - a)] += d.volume;
                for (size_t i = 0; i < v.size(); ++i) {
                    double sum = 0;
                    for (size_t k = i >= 3 ? i - 3 : 0; k <= std::min(v.size() - 1, i + 3); ++k) sum += v[k];
                    line.points.emplace_back(a + static_cast<double>(i), sum / 7);
                }
            }
        }
        o.lines.push_back(std::move(line));
    }
    out << "<h3>Volum per dag, årene over hverandre</h3>";
    writeOverlay(out, o);
    out << "<p class=\"rule\">Hver linje er ett år, lagt etter dato slik at årene ligger over hverandre. "
           "Hvert punkt er snittet for sju dager (tre dager før til tre dager etter), så linjen ikke hopper "
           "etter hvilke dager det ble strøket.</p></section>";
}

std::string ruleText(const Concern& c) {
    switch (c.rule) {
        case ConcernRule::FallingFertilisation:
            return "Befruktningen har falt for hver sesong";
        case ConcernRule::FallingVolume:
            return "Snittvolumet per sats har falt for hver sesong";
        case ConcernRule::FarBelowVolume:
            return "Snittvolumet per sats langt under medianhunnen";
        case ConcernRule::FarBelowFertilisation:
            return "Befruktningen langt under medianhunnen";
    }
    return {};
}

// A share in percent, cut (not rounded) to one decimal: a share under a limit never shows as the limit.
std::string share(double part, double whole) {
    return decimalNumber(std::floor(1000 * part / whole) / 10, 1) + kGroupSpace + "%";
}

std::string figuresText(const Concern& c) {
    const bool fert =
        c.rule == ConcernRule::FallingFertilisation || c.rule == ConcernRule::FarBelowFertilisation;
    std::string s;
    for (const auto& [year, v] : c.figures) {
        if (!s.empty()) s += " → ";
        s += std::to_string(year) + ": " + (fert ? percent(v) : wholeNumber(v));
    }
    const double first = c.figures.front().second, last = c.figures.back().second;
    switch (c.rule) {
        case ConcernRule::FallingFertilisation:
            s += "; ned " + decimalNumber(first - last, 1) + " prosentpoeng (regel 1)";
            break;
        case ConcernRule::FallingVolume:
            s += "; siste sesong er " + share(last, first) + " av den første (regel 2)";
            break;
        case ConcernRule::FarBelowVolume:
            s += " mot median " + wholeNumber(*c.median) + ", altså " + share(last, *c.median) + " (regel 3)";
            break;
        case ConcernRule::FarBelowFertilisation:
            s += " mot median " + percent(*c.median) + ", altså " + decimalNumber(*c.median - last, 1) +
                 " prosentpoeng under (regel 4)";
            break;
    }
    return s;
}

void writeConcerns(Html& out, const Stock& st) {
    const int latest = st.seasons.back().year;
    out << "<section id=\"utskifting\"><h2>Vurder utskifting</h2>";
    if (st.concerns.empty()) {
        out << "<p class=\"none\">Ingen hunn strøket i " << std::to_string(latest)
            << " faller inn under reglene nedenfor.</p>";
    } else {
        out << "<p>Hunner strøket i " << std::to_string(latest)
            << " som faller inn under en eller flere av reglene nedenfor, med tallene som ligger bak. Listen "
               "er et grunnlag for å vurdere utskifting; den avgjør "
               "ingenting.</p><table><thead><tr><th>Hunn</th><th>Hva</th><th>Tallene</th></tr></"
               "thead><tbody>";
        for (const Concern& c : st.concerns) {
            out << "<tr><td class=\"n\"><a href=\"#hunn-" << plainNumber(c.female) << "\">"
                << plainNumber(c.female) << "</a></td><td>" << ruleText(c) << "</td><td>" << figuresText(c)
                << "</td></tr>";
        }
        out << "</tbody></table>";
    }
    out << "<p class=\"foot\">Reglene. Bare hunner som er strøket i siste sesong (" << std::to_string(latest)
        << ") er med. (1) Befruktningen, vektet med volum, er lavere for hver av hennes siste to eller tre "
           "sesonger, og har falt med minst "
        << decimalNumber(kFertilisationDrop, 1)
        << " prosentpoeng i alt. (2) Snittvolumet per sats er lavere for hver av hennes siste to eller tre "
           "sesonger, "
           "og den siste er høyst "
        << wholeNumber(100 * kVolumeShare) << kGroupSpace
        << "% av den første. (3) Snittvolumet per sats i siste sesong er under "
        << wholeNumber(100 * kFarBelowVolumeShare) << kGroupSpace
        << "% av medianhunnens det året. (4) Befruktningen i siste sesong er minst "
        << decimalNumber(kFarBelowFertilisation, 1)
        << " prosentpoeng under medianhunnens det året. Sesongene hennes er årene hun har poster; et år uten "
           "poster hoppes over.</p></section>";
}

void writeFemales(Html& out, const Stock& st) {
    out << "<section id=\"hunner\"><h2>Hunnene år for år</h2><p>En hunn er den samme fisken i alle år der "
           "nummeret hennes er det samme. Intervallet er medianen av dagene mellom strykingene i sesongen "
           "(flere strykinger samme dag teller som én); befruktningen er vektet med volum.</p>";
    if (st.females.empty()) out << "<p class=\"none\">Ingen poster har hunn.</p>";
    for (const FemaleHistory& f : st.females) {
        const std::string no = plainNumber(f.number);
        out << "<div class=\"fish\" id=\"hunn-" << no << "\"><div><h3>Hunn " << no << "</h3>"
            << "<table><thead><tr><th>År</th><th class=\"n\">Satser</th><th class=\"n\">Volum</th><th "
               "class=\"n\">Snitt</th><th class=\"n\">Befr.</th><th "
               "class=\"n\">Intervall</th><th>Først</th><th>Sist</th></tr></thead><tbody>";
        Chart chart;
        chart.width = 235;
        chart.height = 100;
        chart.slots = st.seasons.size();
        chart.title = "Volum og befruktning per sesong, hunn " + no;
        chart.barLegend = "volum";
        chart.lineLegend = "befruktning";
        for (size_t k = 0; k < st.seasons.size(); ++k)
            chart.ticks.emplace_back(k, std::to_string(st.seasons[k].year % 100 + 100).substr(1));
        for (const FemaleSeason& s : f.seasons) {
            out << "<tr><td>" << std::to_string(s.year) << "</td><td class=\"n\">"
                << std::to_string(s.batches) << "</td><td class=\"n\">" << wholeNumber(s.volume)
                << "</td><td class=\"n\">" << opt(s.meanVolume, whole) << "</td><td class=\"n\">"
                << opt(s.fertilisation, pct) << "</td><td class=\"n\">"
                << (s.interval ? days1(*s.interval) + " d" : std::string("–")) << "</td><td>"
                << optDate(s.first) << "</td><td>" << optDate(s.last) << "</td></tr>";
            const auto at = std::find_if(st.seasons.begin(), st.seasons.end(),
                                         [&](const SeasonSummary& x) { return x.year == s.year; });
            const size_t slot = static_cast<size_t>(at - st.seasons.begin());
            chart.bars.emplace_back(slot, s.volume);
            if (s.fertilisation) chart.line.emplace_back(slot, *s.fertilisation);
        }
        out << "</tbody></table></div>";
        writeChart(out, chart);
        out << "</div>";
    }
    out << "</section>";
}

void writeMales(Html& out, const Stock& st) {
    out << "<section id=\"hanner\"><h2>Hannene</h2>";
    if (st.males.empty()) {
        out << "<p class=\"none\">Ingen poster har hann.</p></section>";
        return;
    }
    out << "<p>«Hunner» er antallet ulike hunner han har befruktet i alle årene til sammen; befruktningen er "
           "snittet for satsene hans, vektet med volum.</p><table><thead><tr><th>Hann</th><th>År "
           "brukt</th><th class=\"n\">Hunner</th><th class=\"n\">Satser</th><th "
           "class=\"n\">Befr.</th></tr></thead><tbody>";
    for (const MaleHistory& m : st.males) {
        std::string years;
        for (int y : m.years) years += (years.empty() ? "" : ", ") + std::to_string(y);
        out << "<tr><td class=\"n\">" << plainNumber(m.number) << "</td><td>" << years
            << "</td><td class=\"n\">" << std::to_string(m.females) << "</td><td class=\"n\">"
            << std::to_string(m.batches) << "</td><td class=\"n\">" << opt(m.fertilisation, pct)
            << "</td></tr>";
    }
    out << "</tbody></table></section>";
}

void writeChecks(Html& out, const StockRead& r) {
    out << "<section id=\"kontroll\"><h2>Kontroll</h2>";
    if (r.refused.empty()) {
        out << "<p>Alle årstabellene i mappen er lest.</p>";
    } else {
        out << "<p>Disse tabellene er ikke lest, og er ikke med på "
               "siden:</p><table><thead><tr><th>Tabell</th><th>Hvorfor</th></tr></thead><tbody>";
        for (const auto& x : r.refused) {
            out << "<tr><td>";
            out.text(x.file);
            out << "</td><td class=\"t\">";
            out.text(x.reason);
            out << "</td></tr>";
        }
        out << "</tbody></table>";
    }
    size_t outOfRange = 0;
    for (const SeasonSummary& s : r.stock.seasons) outOfRange += s.outOfRange;
    if (outOfRange) {
        out << "<p>Satser med befruktning utenfor 0–100 % er feilført og ikke med i noe snitt på siden "
               "(sesongrapportens Kontroll viser hvilke): ";
        bool first = true;
        for (const SeasonSummary& s : r.stock.seasons) {
            if (!s.outOfRange) continue;
            out << (first ? "" : ", ") << std::to_string(s.year) << ": " << std::to_string(s.outOfRange);
            first = false;
        }
        out << ".</p>";
    }
    if (!r.missing.empty()) {
        out << "<p>Ikke i mappen: ";
        for (size_t i = 0; i < r.missing.size(); ++i) out << (i ? ", " : "") << r.missing[i];
        out << ".</p>";
    }
    out << "</section>";
}

}  // namespace

void writeStockReport(Html& out, const StockRead& r, const std::string& dirName, int32_t today) {
    const Stock& st = r.stock;
    out << "<!DOCTYPE html>\n<html lang=\"nb\"><head><meta charset=\"utf-8\"><title>Avlsfisk ";
    out.text(dirName);
    out << "</title><style>" << pageStyle() << kStockStyle << "</style></head><body><header><h1>Avlsfisk";
    if (!st.seasons.empty()) {
        out << ' ' << std::to_string(st.seasons.front().year);
        if (st.seasons.size() > 1) out << "–" << std::to_string(st.seasons.back().year);
    }
    out << "</h1><p>Mappe ";
    out.text(dirName);
    out << " · " << count(st.seasons.size(), "sesong", "sesonger") << " · "
        << count(st.females.size(), "hunn", "hunner") << " · " << count(st.males.size(), "hann", "hanner")
        << " · laget " << dateText(today) << "</p>";
    if (!r.missing.empty()) {
        out << "<p class=\"warn\">Ikke i mappen, og derfor ikke med: ";
        for (size_t i = 0; i < r.missing.size(); ++i) out << (i ? ", " : "") << r.missing[i];
        out << ".</p>";
    }
    if (!r.refused.empty())
        out << "<p class=\"warn\">" << count(r.refused.size(), "tabell", "tabeller")
            << " i mappen er ikke lest; se <a href=\"#kontroll\">Kontroll</a>.</p>";
    out << "<p>En fisk er den samme i alle år der nummeret er det samme: hunn 123 i 1999 og hunn 123 i 2003 "
           "regnes som samme hunn.</p></header>";
    out << "<nav><a href=\"#sesonger\">Sesongene</a><a href=\"#utskifting\">Vurder utskifting</a><a "
           "href=\"#hunner\">Hunnene</a><a href=\"#hanner\">Hannene</a><a "
           "href=\"#kontroll\">Kontroll</a></nav>";
    if (!st.seasons.empty()) {
        writeSeasons(out, st);
        writeConcerns(out, st);
        writeFemales(out, st);
        writeMales(out, st);
    }
    writeChecks(out, r);
    out << "</body></html>\n";
}

}  // namespace report

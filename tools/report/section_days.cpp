#include <string>

#include "platform/rtl/datetime.h"
#include "tools/report/chart.h"
#include "tools/report/deliveries.h"
#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

void writeDaysSection(Html& out, const Season& s, const std::vector<DaySum>& days) {
    out << "<section id=\"dagsvolum\"><h2>Dagsvolum</h2>";
    if (days.empty()) {
        out << "<p class=\"none\">Ingen poster er datert fra 1. januar " << std::to_string(s.year)
            << ".</p></section>";
        return;
    }
    out << "<p>Eggvolum per dag fra 1. januar " << std::to_string(s.year)
        << ", summert slik grafen i registeret summerer: volumet i hver post rundes av til helt tall før det "
           "legges sammen, og poster uten dato eller med dato før 1. januar er ikke med. Linjen er "
           "befruktningen "
           "per dag, vektet med volum.</p>";
    // From the first of the first month to the last day with records, one slot a day.
    const rtl::YMD firstDay = rtl::DecodeDate(days.front().day);
    const int32_t start = static_cast<int32_t>(rtl::EncodeDate(firstDay.year, firstDay.month, 1));
    const int32_t end = days.back().day;
    Chart chart;
    chart.width = 680;
    chart.height = 230;
    chart.slots = static_cast<size_t>(end - start) + 1;
    chart.title = "Eggvolum per dag, " + std::to_string(s.year);
    chart.barLegend = "volum per dag";
    chart.lineLegend = "befruktning";
    for (const DaySum& d : days) {
        chart.bars.emplace_back(static_cast<size_t>(d.day - start), static_cast<double>(d.volume));
        if (d.fertilisation) chart.line.emplace_back(static_cast<size_t>(d.day - start), *d.fertilisation);
    }
    // A tick at each month's first day; over a span of years (a mistyped date) one at each new year.
    const bool monthly = chart.slots <= 2 * 366;
    int year = firstDay.year, month = firstDay.month;
    for (int32_t day = start; day <= end;) {
        if (monthly || month == 1)
            chart.ticks.emplace_back(
                static_cast<size_t>(day - start),
                monthly ? monthName(year * 12 + month - 1).substr(0, 3) : std::to_string(year));
        if (monthly) {
            if (++month > 12) month = 1, ++year;
        } else {
            month = 1, ++year;
        }
        if (year > 9999) break;
        day = static_cast<int32_t>(rtl::EncodeDate(year, month, 1));
    }
    writeChart(out, chart);

    // The figures in three columns side by side, so that a season of days fits a page or two.
    int64_t total = 0;
    for (const DaySum& d : days) total += d.volume;
    const size_t perColumn = (days.size() + 2) / 3;
    out << "<div class=\"daycols\">";
    for (size_t from = 0; from < days.size(); from += perColumn) {
        out << "<table "
               "class=\"days\"><thead><tr><th>Dato</th><th>Volum</th><th>Befr.</th></tr></thead><tbody>";
        for (size_t i = from; i < days.size() && i < from + perColumn; ++i) {
            const DaySum& d = days[i];
            out << "<tr><td>" << dateText(d.day) << "</td><td class=\"n\">"
                << wholeNumber(static_cast<double>(d.volume)) << "</td><td class=\"n\">"
                << (d.fertilisation ? percent(*d.fertilisation) : std::string()) << "</td></tr>";
        }
        out << "</tbody></table>";
    }
    out << "</div><p>Sum for sesongen: <b>" << wholeNumber(static_cast<double>(total)) << "</b> på "
        << std::to_string(days.size()) << (days.size() == 1 ? " dag" : " dager") << ".</p></section>";
}

}  // namespace report

#include <string>

#include "tools/report/deliveries.h"
#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

void writeDeliveriesSection(Html& out, const Season& s, const Deliveries& d) {
    out << "<section id=\"leveranser\"><h2>Leveranser</h2>";
    if (d.rows.empty()) {
        out << "<p class=\"none\">Ingen poster har levert volum.</p></section>";
        return;
    }
    out << "<p>Levert volum per mottaker og måned, etter leveringsdato (strykedato der den mangler).</p>"
           "<table class=\"deliveries\"><thead><tr><th>Mottaker</th>";
    for (int m : d.months) out << "<th>" << monthName(m) << "</th>";
    out << "<th>Sum</th></tr></thead><tbody>";
    for (const Deliveries::Row& row : d.rows) {
        out << "<tr><td class=\"t\">";
        if (row.recipient == 0)
            out << "<i>uten mottaker</i>";
        else
            out.text(s.recipients[row.recipient]);
        out << "</td>";
        for (double a : row.amount)
            out << "<td class=\"n\">" << (a != 0 ? wholeNumber(a) : std::string()) << "</td>";
        out << "<td class=\"n\"><b>" << wholeNumber(row.total) << "</b></td></tr>";
    }
    out << "</tbody><tfoot><tr><th>Sum</th>";
    for (double a : d.monthTotals) out << "<td class=\"n\">" << wholeNumber(a) << "</td>";
    out << "<td class=\"n\"><b>" << wholeNumber(d.total) << "</b></td></tr></tfoot></table></section>";
}

}  // namespace report

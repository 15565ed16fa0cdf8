#include <string>

#include "tools/report/checks.h"
#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

void writeChecksSection(Html& out, const Season& s, const std::vector<Finding>& found) {
    out << "<section id=\"kontroll\"><h2>Kontroll</h2>";
    if (found.empty()) {
        out << "<p>Ingen funn: alle postene ser riktige ut.</p></section>";
        return;
    }
    out << "<p>" << std::to_string(found.size())
        << " funn i postene, i den rekkefølgen postene står i tabellen.</p><table "
           "class=\"checks\"><thead><tr>"
           "<th>Gruppe</th><th>Dato</th><th>Hunn</th><th>Funn</th></tr></thead><tbody>";
    for (const Finding& f : found) {
        const Batch& b = s.batches[f.batch];
        out << "<tr><td class=\"n\">" << plainNumber(b.grnr) << "</td><td>"
            << (b.dato ? dateText(*b.dato) : std::string()) << "</td><td class=\"n\">" << plainNumber(b.mor)
            << "</td><td class=\"t\">";
        out.text(f.text);
        out << "</td></tr>";
    }
    out << "</tbody></table></section>";
}

}  // namespace report

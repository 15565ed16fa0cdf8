#include <string>

#include "tools/report/format.h"
#include "tools/report/males.h"
#include "tools/report/sections.h"

namespace report {

void writeMalesSection(Html& out, const Season& s, const MalesAndPairs& m) {
    out << "<section id=\"hanner\"><h2>Hanner og par</h2><h3>Par brukt mer enn én gang</h3>";
    if (!m.repeated.empty()) {
        out << "<div class=\"warn\"><p><b>Advarsel:</b> " << std::to_string(m.repeated.size())
            << " par er brukt mer enn én gang, altså samme hunn med samme hann igjen.</p><table "
               "class=\"pairs\"><thead><tr><th>Hunn</th>"
               "<th>Hann</th><th>Ganger</th><th>Datoer (gruppe)</th></tr></thead><tbody>";
        for (const RepeatedPair& p : m.repeated) {
            out << "<tr><td class=\"n\">" << plainNumber(p.female) << "</td><td class=\"n\">"
                << plainNumber(p.male) << "</td><td class=\"n\">" << std::to_string(p.batches.size())
                << "</td><td class=\"t\">";
            bool first = true;
            for (uint32_t i : p.batches) {
                const Batch& b = s.batches[i];
                out << (first ? "" : ", ") << (b.dato ? dateText(*b.dato) : std::string("uten dato")) << " ("
                    << (b.grnr ? plainNumber(*b.grnr) : std::string("–")) << ")";
                first = false;
            }
            out << "</td></tr>";
        }
        out << "</tbody></table></div>";
    } else {
        out << "<p>Ingen par er brukt mer enn én gang.</p>";
    }
    if (m.withoutMale)
        out << "<p>" << std::to_string(m.withoutMale) << (m.withoutMale == 1 ? " post" : " poster")
            << " uten hann er ikke med.</p>";
    if (m.males.empty()) {
        out << "<p class=\"none\">Ingen poster har hann.</p></section>";
        return;
    }
    out << "<h3>Satser per hann</h3><table "
           "class=\"males\"><thead><tr><th>Hann</th><th>Satser</th><th>Hunner</th><th>Volum</th>"
           "<th>Befruktning</th></tr></thead><tbody>";
    for (const MaleUse& u : m.males)
        out << "<tr><td class=\"n\">" << plainNumber(u.male) << "</td><td class=\"n\">"
            << std::to_string(u.batches) << "</td><td class=\"n\">" << std::to_string(u.females)
            << "</td><td class=\"n\">" << wholeNumber(u.volum) << "</td><td class=\"n\">"
            << (u.fertilisation ? percent(*u.fertilisation) : std::string()) << "</td></tr>";
    out << "</tbody></table></section>";
}

}  // namespace report

#include <string>

#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

namespace {

std::string days(int32_t n) {
    return std::to_string(n) + (n == 1 || n == -1 ? " dag" : " dager");
}

}  // namespace

void writeDueSection(Html& out, const DueList& due) {
    out << "<section id=\"stryking\"><h2>Til stryking</h2><p>Referansedag " << dateText(due.reference)
        << ". Med er hver hunn som er strøket de siste " << std::to_string(kSeasonDays)
        << " dagene, eller innen tre av sine intervaller. Intervallet er medianen av hennes siste "
        << std::to_string(kRecentIntervals)
        << " intervaller; med færre enn to brukes medianen for hele anlegget, "
        << decimalNumber(due.hatcheryInterval, 1) << " dager"
        << (due.hatcheryFromData ? "" : " (ingen hunn er strøket to ganger ennå: typisk for kveite)")
        << ", merket *.</p>";
    if (due.females.empty()) {
        out << "<p class=\"none\">Ingen hunner er strøket i sesongen fram til referansedagen.</p></section>";
        return;
    }
    out << "<table class=\"due\"><thead><tr><th>Hunn</th><th>Strøket</th><th>Sist strøket</th>"
           "<th>Intervall</th><th>Dager siden</th><th>Forventet</th><th>Status</th></tr></thead><tbody>";
    for (const DueFemale& d : due.females) {
        const int32_t past = due.reference - d.expected;
        const char* cls = d.mark == DueMark::Overdue ? "overdue"
                          : d.mark == DueMark::Today ? "today"
                                                     : "notyet";
        out << "<tr class=\"" << cls << "\"><td class=\"n\">" << plainNumber(d.female)
            << "</td><td class=\"n\">" << std::to_string(d.strippings) << "</td><td>" << dateText(d.last)
            << "</td><td class=\"n\">" << decimalNumber(d.interval, 1) << (d.ownInterval ? "" : "*")
            << "</td><td class=\"n\">" << std::to_string(d.daysSince) << "</td><td>" << dateText(d.expected)
            << "</td><td>";
        switch (d.mark) {
            case DueMark::Overdue:
                out << "<b>over tid</b> (" << days(past) << ")";
                break;
            case DueMark::Today:
                out << "<b>i dag</b>" << (past == 1 ? " (1 dag over)" : "");
                break;
            case DueMark::NotYet:
                out << "ikke ennå (om " << days(-past) << ")";
                break;
        }
        out << "</td></tr>";
    }
    out << "</tbody></table></section>";
}

}  // namespace report

#include <string>

#include "tools/report/format.h"
#include "tools/report/sections.h"

namespace report {

namespace {

std::string days(int32_t n) {
    return std::to_string(n) + (n == 1 || n == -1 ? " dag" : " dager");
}

void row(Html& out, const DueList& due, const DueFemale& d, const char* cls) {
    out << "<tr class=\"" << cls << "\"><td class=\"n\">" << plainNumber(d.female) << "</td><td class=\"n\">"
        << std::to_string(d.strippings) << "</td><td>" << dateText(d.last) << "</td><td class=\"n\">"
        << decimalNumber(d.interval, 1) << (d.ownInterval ? "" : "*") << "</td><td class=\"n\">"
        << std::to_string(d.daysSince) << "</td><td>" << dateText(d.expected) << "</td><td>";
    const int32_t past = due.reference - d.expected;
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
        case DueMark::Spent:
            out << days(past) << " over";
            break;
    }
    out << "</td></tr>";
}

constexpr const char* kHead =
    "<thead><tr><th>Hunn</th><th>Strøket</th><th>Sist strøket</th><th>Intervall</th><th>Dager siden</th>"
    "<th>Forventet</th><th>Status</th></tr></thead><tbody>";

}  // namespace

void writeDueSection(Html& out, const DueList& due) {
    out << "<section id=\"stryking\"><h2>Til stryking</h2><p>Referansedag " << dateText(due.reference)
        << ". Listen tar med hunner som sist ble strøket for høyst " << std::to_string(kSeasonDays)
        << " dager siden, eller for høyst tre ganger intervallet hennes når det er lengre. Intervallet "
           "hennes "
           "er medianen av de "
        << std::to_string(kRecentIntervals)
        << " siste intervallene. Har hun færre enn to intervaller, brukes medianen for hele anlegget, "
        << decimalNumber(due.hatcheryInterval, 1) << " dager"
        << (due.hatcheryFromData ? ""
                                 : " (ingen hunn er strøket to ganger ennå, så det som er vanlig for kveite)")
        << ", merket med *.</p>";
    size_t spent = 0;
    for (const DueFemale& d : due.females) spent += d.mark == DueMark::Spent;
    if (due.females.empty()) {
        out << "<p class=\"none\">Ingen hunner er strøket i sesongen fram til referansedagen.</p>";
    } else if (due.females.size() == spent) {
        out << "<p class=\"none\">Ingen hunner er til stryking på referansedagen.</p>";
    } else {
        out << "<table class=\"due\">" << kHead;
        for (const DueFemale& d : due.females) {
            if (d.mark == DueMark::Spent) continue;
            row(out, due, d,
                d.mark == DueMark::Overdue ? "overdue"
                : d.mark == DueMark::Today ? "today"
                                           : "notyet");
        }
        out << "</tbody></table>";
    }
    if (spent) {
        out << "<h3>Ikke strøket på lenge: utgytt, eller oversett?</h3><p>Forventet strykedag er passert med "
               "mer "
               "enn "
            << decimalNumber(kSpentIntervals, 0) << " ganger intervallet hennes, og med minst "
            << days(kSpentDays)
            << ". Er hun utgytt, er sesongen hennes over; hvis ikke, er hun blitt oversett.</p><table "
               "class=\"due\">"
            << kHead;
        for (const DueFemale& d : due.females)
            if (d.mark == DueMark::Spent) row(out, due, d, "spent");
        out << "</tbody></table>";
    }
    out << "</section>";
}

}  // namespace report

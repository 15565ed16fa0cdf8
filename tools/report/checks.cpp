#include "tools/report/checks.h"

#include <cmath>

#include "platform/rtl/datetime.h"
#include "register/core/entry_rules.h"
#include "tools/report/format.h"

namespace report {

std::vector<Finding> findings(const Season& s) {
    std::vector<Finding> out;
    for (uint32_t i = 0; i < s.batches.size(); ++i) {
        const Batch& b = s.batches[i];
        auto add = [&](Problem p, std::string text) { out.push_back({i, p, std::move(text)}); };
        if (b.pbefru && (*b.pbefru < 0 || *b.pbefru > 100))
            add(Problem::Fertilisation, "Befruktning " + percent(*b.pbefru) + " er utenfor 0–100 %.");
        if (!b.dato) {
            add(Problem::NoDate, "Posten har ingen dato.");
        } else {
            const rtl::YMD d = rtl::DecodeDate(*b.dato);
            if (s.year && d.year != s.year)
                add(Problem::DateOutsideYear, "Datoen " + dateText(*b.dato) + " er ikke i tabellens år " +
                                                  std::to_string(s.year) + ".");
            if (b.uke && *b.uke != rtl::WeekOfTheYear(*b.dato))
                add(Problem::WeekMismatch, "Uke " + plainNumber(*b.uke) + " passer ikke til datoen " +
                                               dateText(*b.dato) + ", som er i uke " +
                                               std::to_string(rtl::WeekOfTheYear(*b.dato)) + ".");
        }
        const bool noVolume = b.pbefru && *b.pbefru != 0 && !(b.volum && *b.volum > 0);
        if (noVolume)
            add(Problem::VolumeMissing,
                b.volum ? "Volumet er " + plainNumber(*b.volum) + ", men befruktningen er " +
                              percent(*b.pbefru) + "."
                        : "Volumet mangler, men befruktningen er " + percent(*b.pbefru) + ".");
        // Without a volume the yield has nothing to agree with: the finding above says what is wrong.
        if (b.pbefru && *b.pbefru > 0 && !noVolume) {
            const double expected = *reg::FertilisedYield(b.volum.value_or(0), *b.pbefru);
            if (!b.futbyt)
                add(Problem::FertilisedYield,
                    "Befruktet utbytte mangler; volum × befruktning gir " + decimalNumber(expected, 1) + ".");
            else if (!(std::fabs(*b.futbyt - expected) <= kYieldTolerance))
                add(Problem::FertilisedYield,
                    "Befruktet utbytte " + decimalNumber(*b.futbyt, 1) +
                        " stemmer ikke med volum × befruktning = " + decimalNumber(expected, 1) + ".");
        }
        if (b.levert && *b.levert > b.utbytt.value_or(0))
            add(Problem::DeliveredOverYield, "Levert " + decimalNumber(*b.levert, 1) +
                                                 " er mer enn utbyttet " +
                                                 decimalNumber(b.utbytt.value_or(0), 1) + ".");
    }
    return out;
}

}  // namespace report

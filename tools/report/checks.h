// Kontroll: records that look wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/report/season.h"

namespace report {

enum class Problem {
    Fertilisation,      // PBEFRU outside 0-100 %
    NoDate,             // DATO empty
    DateOutsideYear,    // DATO in another year than the table's
    WeekMismatch,       // UKE is not the ISO week of DATO
    VolumeMissing,      // a percentage, but VOLUM empty or not positive
    FertilisedYield,    // FUTBYT disagrees with VOLUM / 100 x PBEFRU (not told again for a missing volume)
    DeliveredOverYield  // LEVERT more than UTBYTT
};

struct Finding {
    uint32_t batch = 0;  // index into Season::batches
    Problem problem = Problem::Fertilisation;
    std::string text;  // Norwegian, with the values concerned
};

// A fertilised yield counts as agreeing within this much of VOLUM / 100 x PBEFRU: the table keeps it with one
// decimal and the grid shows it rounded to a whole number.
inline constexpr double kYieldTolerance = 0.5;

// In file order, and in the order of the list above within a record.
std::vector<Finding> findings(const Season& s);

}  // namespace report

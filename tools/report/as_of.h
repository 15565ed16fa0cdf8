// The season as it stood at the end of a given day: what a report with a reference day counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/report/season.h"

namespace report {

struct SeasonAsOf {
    Season season;
    size_t later = 0;           // records stripped after the day, left out
    size_t undated = 0;         // records without a date, left out: nothing tells whether they came before
    size_t deliveredLater = 0;  // kept records whose delivery came after the day, shown undelivered
};

// The records stripped on or before the day; a delivery dated after it has not happened yet, so its
// amount, date and recipient are left out.
SeasonAsOf seasonAsOf(const Season& s, int32_t day);

}  // namespace report

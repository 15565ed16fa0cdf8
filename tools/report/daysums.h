// Dagsvolum: the egg volume per day, summed as the window's graph sums it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/report/season.h"

namespace report {

struct DaySum {
    int32_t day = 0;
    // Each record's volume rounded to a whole number (a half to the even neighbour, empty as 0), then summed
    // (reg::WholeVolume, reg::AddToDay).
    int64_t volume = 0;
    // Fertilisation weighted by volume over the day's records with a percentage and a positive volume.
    std::optional<double> fertilisation;
};

// One entry for each day from 1 January of the table's year on that has records, in date order; records
// dated earlier, or without a date, count nowhere (reg::CountsInYear).
std::vector<DaySum> daySums(const Season& s);

}  // namespace report

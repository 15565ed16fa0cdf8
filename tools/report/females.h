// The season's records grouped by female.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/report/season.h"

namespace report {

struct Female {
    double number = 0;
    // Indices into Season::batches in date order (undated last), then by time, then file order.
    std::vector<uint32_t> batches;
};

// Every female that has a record, by number; records without a female are left out.
std::vector<Female> femalesOf(const Season& s);

// Days between one stripping and the next: the gaps between the female's distinct dates up to and including
// `until` (records of one day count as one stripping).
std::vector<int32_t> intervalsOf(const Season& s, const Female& f, int32_t until);

}  // namespace report

// Til stryking: the females still in their season, each with her own rhythm and the day she is due.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/report/females.h"
#include "tools/report/season.h"

namespace report {

// Her own interval is the median of at most this many of her latest intervals.
inline constexpr size_t kRecentIntervals = 4;
// A female still belongs to the season while her last stripping lies at most this many of her intervals back,
// and never less than kSeasonDays.
inline constexpr double kSeasonIntervals = 3;
inline constexpr int32_t kSeasonDays = 14;
// The interval while no female of the table has two strippings yet: halibut are stripped every 3 to 4 days.
inline constexpr double kTypicalInterval = 3.5;

// Not stripped for a long time: more than this many of her intervals past her expected date, and at least
// kSpentDays. She is spent, or has been missed; either way not a fish to strip today.
inline constexpr double kSpentIntervals = 2;
inline constexpr int32_t kSpentDays = 4;

enum class DueMark { Overdue, Today, NotYet, Spent };

struct DueFemale {
    double female = 0;
    int32_t last = 0;          // day of her last stripping up to the reference day
    size_t strippings = 0;     // distinct days up to the reference day
    double interval = 0;       // days
    bool ownInterval = false;  // from her own intervals, not the hatchery's median
    int32_t daysSince = 0;
    int32_t expected = 0;  // last + the interval rounded to whole days, a half down (eggs over-ripen)
    DueMark mark = DueMark::NotYet;
};

struct DueList {
    int32_t reference = 0;
    double hatcheryInterval = kTypicalInterval;  // median of every female's intervals up to the reference day
    bool hatcheryFromData = false;               // false: no female had two strippings, kTypicalInterval used
    std::vector<DueFemale> females;              // most urgent first; the spent ones last
};

double median(std::vector<double> values);  // 0 for none

// Only strippings on or before the reference day count, so that a past day shows the list as it stood then.
DueList dueList(const Season& s, const std::vector<Female>& females, int32_t reference);

}  // namespace report

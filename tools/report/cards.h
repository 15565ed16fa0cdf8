// Hunnkort: each female's season, batch by batch, with totals and means.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tools/report/females.h"
#include "tools/report/season.h"

namespace report {

struct CardTotals {
    size_t batches = 0;
    double volum = 0, futbyt = 0, utbytt = 0, vrak = 0, levert = 0;  // sums, empty values as 0
    std::optional<double> meanVolume;                                // over the batches with a volume
    std::optional<double>
        fertilisation;  // weighted by volume, over batches with a percentage and a positive volume
    std::optional<double> meanInterval;  // days, over the gaps between her distinct dates
};

struct Card {
    const Female* female = nullptr;
    // Days since her previous stripping for each batch in card order; none for the first, for a second
    // record of the same day and for undated ones.
    std::vector<std::optional<int32_t>> sincePrevious;
    CardTotals totals;
};

Card cardOf(const Season& s, const Female& f);

}  // namespace report

// Hanner og par: what each male was used for, and pairs crossed more than once.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tools/report/season.h"

namespace report {

struct MaleUse {
    double male = 0;
    size_t batches = 0;
    size_t females = 0;  // distinct
    double volum = 0;
    std::optional<double> fertilisation;  // weighted by volume
};

struct RepeatedPair {
    double female = 0, male = 0;
    std::vector<uint32_t> batches;  // indices into Season::batches, in date order (undated last)
};

struct MalesAndPairs {
    std::vector<MaleUse> males;          // by number; records without a male are left out
    std::vector<RepeatedPair> repeated;  // by female, then male
    size_t withoutMale = 0;
};

MalesAndPairs malesAndPairs(const Season& s);

}  // namespace report

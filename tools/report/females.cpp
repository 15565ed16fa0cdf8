#include "tools/report/females.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/report/side_by_side.h"

namespace report {

std::vector<Female> femalesOf(const Season& s) {
    struct Key {
        double mor;
        int32_t day;
        uint32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(s.batches.size());
    bool unordered = false;
    for (uint32_t i = 0; i < s.batches.size(); ++i) {
        const Batch& b = s.batches[i];
        if (b.mor) keys.push_back({*b.mor, b.dato.value_or(std::numeric_limits<int32_t>::max()), i});
        unordered |= b.mor && std::isnan(*b.mor);
    }
    auto less = [&](const Key& a, const Key& b) {
        if (a.mor != b.mor) return a.mor < b.mor;
        if (a.day != b.day) return a.day < b.day;
        const std::string &ta = s.times[s.batches[a.index].tid], &tb = s.times[s.batches[b.index].tid];
        if (ta != tb) return ta < tb;
        return a.index < b.index;
    };
    // The order leaves no two records equal, so a sort in parts finds the same; a number that is no number
    // (from a binary field) is equal to every other, and only the one sort knows where it goes.
    if (unordered)
        std::sort(keys.begin(), keys.end(), less);
    else
        sortSideBySide(keys, less);
    // Each female's run of keys, her batches taken in one piece.
    std::vector<Female> out;
    for (size_t from = 0; from < keys.size();) {
        size_t to = from + 1;
        while (to < keys.size() && keys[to].mor == keys[from].mor) ++to;
        Female& f = out.emplace_back();
        f.number = keys[from].mor;
        f.batches.reserve(to - from);
        for (; from < to; ++from) f.batches.push_back(keys[from].index);
    }
    return out;
}

std::vector<int32_t> intervalsOf(const Season& s, const Female& f, int32_t until) {
    std::vector<int32_t> gaps;
    std::optional<int32_t> previous;
    for (uint32_t i : f.batches) {
        const auto& day = s.batches[i].dato;
        if (!day || *day > until) break;
        if (previous && *day != *previous) gaps.push_back(*day - *previous);
        previous = day;
    }
    return gaps;
}

}  // namespace report

/*
 * Sums up a season per male and finds the pairs crossed more than once, in one pass over sorted
 * keys. Sorting by male, female and day puts the batches of a male, and within it of a pair, next
 * to each other, so comparing a key with the one before it is enough to see a new male or a
 * repeated female. The results hold batch indices, so they are valid only for the Season passed
 * in.
 */
#include "tools/report/males.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

MalesAndPairs malesAndPairs(const Season& s) {
    MalesAndPairs out;
    struct Key {
        double male, female;
        int32_t day;
        uint32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(s.batches.size());
    for (uint32_t i = 0; i < s.batches.size(); ++i) {
        const Batch& b = s.batches[i];
        if (!b.far) {
            ++out.withoutMale;
            continue;
        }
        // A batch without a female still counts for the male; it pairs with nobody.
        keys.push_back({*b.far, b.mor.value_or(std::numeric_limits<double>::quiet_NaN()),
                        b.dato.value_or(std::numeric_limits<int32_t>::max()), i});
    }
    auto femaleLess = [](double a, double b) {
        // Without a female (NaN) sorts last.
        if (std::isnan(a)) return false;
        return std::isnan(b) || a < b;
    };
    // Two NaN females compare unequal, and femaleLess then says false both ways, so they count as
    // equivalent and the sort stays well defined. Their mutual order is left open; no pair is
    // built from them.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.male != b.male) return a.male < b.male;
        if (a.female != b.female) return femaleLess(a.female, b.female);
        if (a.day != b.day) return a.day < b.day;
        return a.index < b.index;
    });
    double weighted = 0, weight = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        const Key& key = keys[k];
        const Batch& b = s.batches[key.index];
        const bool newMale = k == 0 || keys[k - 1].male != key.male;
        if (newMale) {
            out.males.push_back({key.male, 0, 0, 0, std::nullopt});
            weighted = weight = 0;
        }
        MaleUse& m = out.males.back();
        ++m.batches;
        m.volum += b.volum.value_or(0);
        // Batches lacking either value, or with no volume, stay out of the average. Volume 100 at
        // 80 % and 300 at 60 % give 26000 / 400 = 65 %.
        if (b.pbefru && b.volum && *b.volum > 0) {
            weighted += *b.volum * *b.pbefru;
            weight += *b.volum;
        }
        if (weight > 0) m.fertilisation = weighted / weight;
        const bool sameFemale = !newMale && !std::isnan(key.female) && keys[k - 1].female == key.female;
        if (!newMale && !std::isnan(key.female) && sameFemale) {
            // The second batch of a pair opens the entry and brings the first one along; a third
            // is just appended. The female was counted once, at the first batch.
            if (out.repeated.empty() || out.repeated.back().male != key.male ||
                out.repeated.back().female != key.female)
                out.repeated.push_back({key.female, key.male, {keys[k - 1].index}});
            out.repeated.back().batches.push_back(key.index);
        } else if (!std::isnan(key.female)) {
            ++m.females;
        }
    }
    // The pass leaves pairs by male, then female. This reorders whole pairs, so the date order
    // inside each is kept.
    std::sort(out.repeated.begin(), out.repeated.end(), [](const RepeatedPair& a, const RepeatedPair& b) {
        return a.female != b.female ? a.female < b.female : a.male < b.male;
    });
    return out;
}

}  // namespace report

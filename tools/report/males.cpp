#include "tools/report/males.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace report {

MalesAndPairs malesAndPairs(const Season& s) {
    MalesAndPairs out;
    // Sorted by male, then female (none last), day (none last), file order: the batches' indices in that
    // order. Most tables' numbers sort as integers (far quicker to compare), with every comparison coming out
    // as it does for the numbers, so that the one sort gives the same order; a male that is no number (from a
    // binary field) is compared as a number.
    constexpr double kNoFemale = std::numeric_limits<double>::quiet_NaN();
    bool noNumber = false;
    for (const Batch& b : s.batches) noNumber |= b.far && std::isnan(*b.far);
    std::vector<uint32_t> sorted;
    if (!noNumber) {
        struct Key {
            uint64_t male, female;
            int32_t day;
            uint32_t index;
        };
        constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
        auto code = [](double v) {
            const uint64_t bits = std::bit_cast<uint64_t>(v == 0 ? 0.0 : v);  // -0 is 0
            return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
        };
        std::vector<Key> keys;
        keys.reserve(s.batches.size());
        for (uint32_t i = 0; i < s.batches.size(); ++i) {
            const Batch& b = s.batches[i];
            if (!b.far) {
                ++out.withoutMale;
                continue;
            }
            const double female = b.mor.value_or(kNoFemale);
            keys.push_back({code(*b.far), std::isnan(female) ? kLast : code(female),
                            b.dato.value_or(std::numeric_limits<int32_t>::max()), i});
        }
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            if (a.male != b.male) return a.male < b.male;
            if (a.female != b.female) return a.female < b.female;
            if (a.female == kLast) return false;  // neither has a female: no number equals another
            if (a.day != b.day) return a.day < b.day;
            return a.index < b.index;
        });
        sorted.reserve(keys.size());
        for (const Key& k : keys) sorted.push_back(k.index);
    } else {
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
            keys.push_back(
                {*b.far, b.mor.value_or(kNoFemale), b.dato.value_or(std::numeric_limits<int32_t>::max()), i});
        }
        auto femaleLess = [](double a, double b) {
            // Without a female (NaN) sorts last.
            if (std::isnan(a)) return false;
            return std::isnan(b) || a < b;
        };
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            if (a.male != b.male) return a.male < b.male;
            if (a.female != b.female) return femaleLess(a.female, b.female);
            if (a.day != b.day) return a.day < b.day;
            return a.index < b.index;
        });
        sorted.reserve(keys.size());
        for (const Key& k : keys) sorted.push_back(k.index);
    }
    struct Key {
        double male, female;
        uint32_t index;
    };
    auto keyAt = [&](size_t k) {
        const Batch& b = s.batches[sorted[k]];
        return Key{*b.far, b.mor.value_or(kNoFemale), sorted[k]};
    };
    double weighted = 0, weight = 0;
    Key previous{};
    for (size_t k = 0; k < sorted.size(); ++k) {
        const Key key = keyAt(k);
        const Batch& b = s.batches[key.index];
        const bool newMale = k == 0 || previous.male != key.male;
        if (newMale) {
            out.males.push_back({key.male, 0, 0, 0, std::nullopt});
            weighted = weight = 0;
        }
        MaleUse& m = out.males.back();
        ++m.batches;
        m.volum += b.volum.value_or(0);
        if (b.pbefru && b.volum && *b.volum > 0) {
            weighted += *b.volum * *b.pbefru;
            weight += *b.volum;
        }
        if (weight > 0) m.fertilisation = weighted / weight;
        const bool sameFemale = !newMale && !std::isnan(key.female) && previous.female == key.female;
        if (!newMale && !std::isnan(key.female) && sameFemale) {
            if (out.repeated.empty() || out.repeated.back().male != key.male ||
                out.repeated.back().female != key.female)
                out.repeated.push_back({key.female, key.male, {previous.index}});
            out.repeated.back().batches.push_back(key.index);
        } else if (!std::isnan(key.female)) {
            ++m.females;
        }
        previous = key;
    }
    std::sort(out.repeated.begin(), out.repeated.end(), [](const RepeatedPair& a, const RepeatedPair& b) {
        return a.female != b.female ? a.female < b.female : a.male < b.male;
    });
    return out;
}

}  // namespace report

#include "tools/report/daysums.h"

#include <algorithm>
#include <map>

#include "register/core/day_sums.h"

namespace report {

namespace {
constexpr int32_t kFlatSpan = 4000;  // days
}  // namespace

std::vector<DaySum> daySums(const Season& s) {
    if (s.year < 1 || s.year > 9999) return {};
    const int32_t origin = reg::FirstCountedDay(s.year);
    struct Acc {
        int64_t volume = 0;
        double weighted = 0, weight = 0;
    };
    // A season spans a few months: a flat array from the first day is cheaper than a map.
    int32_t first = 0, last = -1;
    for (const Batch& b : s.batches) {
        if (!b.dato || !reg::CountsInYear(*b.dato, origin)) continue;
        if (last < first) first = last = *b.dato;
        first = std::min(first, *b.dato);
        last = std::max(last, *b.dato);
    }
    if (last < first) return {};
    auto add = [](Acc& a, const Batch& b) {
        const double v = b.volum.value_or(0);
        a.volume = reg::AddToDay(a.volume, reg::WholeVolume(b.volum));
        if (b.pbefru && v > 0) {
            a.weighted += v * *b.pbefru;
            a.weight += v;
        }
    };
    auto sum = [](int32_t day, const Acc& a) {
        DaySum d;
        d.day = day;
        d.volume = a.volume;
        if (a.weight > 0) d.fertilisation = a.weighted / a.weight;
        return d;
    };
    std::vector<DaySum> out;
    if (last - first > kFlatSpan) {
        // A mistyped year far away: days by map rather than an array over the whole span.
        std::map<int32_t, Acc> days;
        for (const Batch& b : s.batches)
            if (b.dato && reg::CountsInYear(*b.dato, origin)) add(days[*b.dato], b);
        for (const auto& [day, a] : days) out.push_back(sum(day, a));
        return out;
    }
    std::vector<Acc> acc(static_cast<size_t>(last - first) + 1);
    std::vector<bool> used(acc.size());
    for (const Batch& b : s.batches) {
        if (!b.dato || !reg::CountsInYear(*b.dato, origin)) continue;
        const size_t i = static_cast<size_t>(*b.dato - first);
        used[i] = true;
        add(acc[i], b);
    }
    for (size_t i = 0; i < acc.size(); ++i)
        if (used[i]) out.push_back(sum(first + static_cast<int32_t>(i), acc[i]));
    return out;
}

}  // namespace report

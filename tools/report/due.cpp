#include "tools/report/due.h"

#include <algorithm>
#include <cmath>

#include "tools/report/side_by_side.h"

namespace report {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2;
}

DueList dueList(const Season& s, const std::vector<Female>& females, int32_t reference) {
    DueList list;
    list.reference = reference;

    struct Seen {
        const Female* female;
        std::vector<int32_t> gaps;
        int32_t last;
        size_t days;
    };
    // The females in parts side by side, joined in their order; the gaps of all of them give one median,
    // whatever order they come in.
    const size_t parts = females.size() >= 4096 ? workerThreads() : 1;
    auto bound = [&](size_t k) { return females.size() * k / parts; };
    std::vector<std::vector<Seen>> seen(parts);
    std::vector<std::vector<double>> gapsOf(parts);
    eachPart(parts, [&](size_t k) {
        for (size_t i = bound(k); i < bound(k + 1); ++i) {
            const Female& f = females[i];
            std::optional<int32_t> last;
            for (uint32_t b : f.batches) {
                const auto& day = s.batches[b].dato;
                if (!day || *day > reference) break;
                last = day;
            }
            if (!last) continue;
            std::vector<int32_t> gaps = intervalsOf(s, f, reference);
            for (int32_t g : gaps) gapsOf[k].push_back(g);
            const size_t days = gaps.size() + 1;
            seen[k].push_back({&f, std::move(gaps), *last, days});
        }
    });
    std::vector<double> all;
    for (const auto& g : gapsOf) all.insert(all.end(), g.begin(), g.end());
    if (!all.empty()) {
        list.hatcheryInterval = median(std::move(all));
        list.hatcheryFromData = true;
    }

    std::vector<std::vector<DueFemale>> due(parts);
    eachPart(parts, [&](size_t k) {
        for (const Seen& x : seen[k]) {
            DueFemale d;
            d.female = x.female->number;
            d.last = x.last;
            d.strippings = x.days;
            d.ownInterval = x.gaps.size() >= 2;
            if (d.ownInterval) {
                const size_t from = x.gaps.size() > kRecentIntervals ? x.gaps.size() - kRecentIntervals : 0;
                d.interval = median(
                    std::vector<double>(x.gaps.begin() + static_cast<std::ptrdiff_t>(from), x.gaps.end()));
            } else {
                d.interval = list.hatcheryInterval;
            }
            d.daysSince = reference - x.last;
            if (d.daysSince > std::max<double>(kSeasonDays, kSeasonIntervals * d.interval)) continue;
            d.expected = x.last + static_cast<int32_t>(std::ceil(d.interval - 0.5));
            const int32_t past = reference - d.expected;
            if (past >= kSpentDays && past > kSpentIntervals * d.interval)
                d.mark = DueMark::Spent;
            else
                d.mark = past > 1 ? DueMark::Overdue : past >= 0 ? DueMark::Today : DueMark::NotYet;
            due[k].push_back(d);
        }
    });
    for (const auto& d : due) list.females.insert(list.females.end(), d.begin(), d.end());
    std::sort(list.females.begin(), list.females.end(), [](const DueFemale& a, const DueFemale& b) {
        const bool spentA = a.mark == DueMark::Spent, spentB = b.mark == DueMark::Spent;
        if (spentA != spentB) return spentB;
        if (a.expected != b.expected) return a.expected < b.expected;
        return a.female < b.female;
    });
    return list;
}

}  // namespace report

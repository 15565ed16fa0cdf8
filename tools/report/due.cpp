#include "tools/report/due.h"

#include <algorithm>
#include <cmath>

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
    std::vector<Seen> seen;
    std::vector<double> all;
    for (const Female& f : females) {
        std::optional<int32_t> last;
        for (uint32_t i : f.batches) {
            const auto& day = s.batches[i].dato;
            if (!day || *day > reference) break;
            last = day;
        }
        if (!last) continue;
        std::vector<int32_t> gaps = intervalsOf(s, f, reference);
        for (int32_t g : gaps) all.push_back(g);
        const size_t days = gaps.size() + 1;
        seen.push_back({&f, std::move(gaps), *last, days});
    }
    if (!all.empty()) {
        list.hatcheryInterval = median(std::move(all));
        list.hatcheryFromData = true;
    }

    for (const Seen& x : seen) {
        DueFemale d;
        d.female = x.female->number;
        d.last = x.last;
        d.strippings = x.days;
        d.ownInterval = x.gaps.size() >= 2;
        if (d.ownInterval) {
            const size_t from = x.gaps.size() > kRecentIntervals ? x.gaps.size() - kRecentIntervals : 0;
            d.interval =
                median(std::vector<double>(x.gaps.begin() + static_cast<std::ptrdiff_t>(from), x.gaps.end()));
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
        list.females.push_back(d);
    }
    std::sort(list.females.begin(), list.females.end(), [](const DueFemale& a, const DueFemale& b) {
        const bool spentA = a.mark == DueMark::Spent, spentB = b.mark == DueMark::Spent;
        if (spentA != spentB) return spentB;
        if (a.expected != b.expected) return a.expected < b.expected;
        return a.female < b.female;
    });
    return list;
}

}  // namespace report

// Day sums of shares of the records, added up: the same sums, days counted and last day as all the records
// taken one by one in date order, however the records are shared out.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "register/core/day_sums.h"

namespace {

TEST(DayTotals, SharesAddUpToTheSumsOfAllTheirRecordsInAnyOrder) {
    constexpr int32_t kFirst = 36892;  // 1 January 2001
    constexpr int32_t kDays = 183;
    struct Record {
        int32_t day;
        int32_t volume;
    };
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Days before the first, in the picture, past it; volumes of either sign up to the 32-bit ends.
        std::vector<Record> recs;
        const int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            const int32_t day = kFirst - 20 + static_cast<int32_t>(rng() % (kDays + 60));
            const int32_t volume = rng() % 10 == 0 ? (rng() % 2 ? INT32_MAX : INT32_MIN)
                                                   : static_cast<int32_t>(rng() % 20000) - 5000;
            recs.push_back({day, volume});
        }
        // The walk's view: each day's sum, the days counted, the last day.
        std::map<int32_t, int64_t> want;
        for (const Record& r : recs)
            if (reg::CountsInYear(r.day, kFirst)) want[r.day] = reg::AddToDay(want[r.day], r.volume);

        const size_t shares = 1 + rng() % 5;
        std::vector<reg::DayTotals> parts(shares, reg::DayTotals(kFirst, kDays));
        std::shuffle(recs.begin(), recs.end(), rng);
        for (const Record& r : recs) parts[rng() % shares].add(r.day, r.volume);
        for (size_t i = 1; i < shares; ++i) parts[0].add(parts[i]);
        const reg::DayTotals& all = parts[0];
        for (int32_t c = 0; c < kDays; ++c) {
            const auto it = want.find(kFirst + c);
            ASSERT_EQ(all.counted(c), it != want.end()) << c;
            ASSERT_EQ(all.sum(c), it == want.end() ? 0 : it->second) << c;
        }
        if (want.empty()) {
            EXPECT_FALSE(all.lastDay().has_value());
        } else {
            ASSERT_EQ(all.lastDay(), want.rbegin()->first);
            EXPECT_EQ(all.lastSum(), want.rbegin()->second);
        }
    }
}

}  // namespace

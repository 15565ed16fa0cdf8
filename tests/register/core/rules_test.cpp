// The entry rules' computations and the day sums on values, without a table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/rtl/datetime.h"
#include "register/core/day_sums.h"
#include "register/core/entry_rules.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(EntryComputations, GroupNumbersAndCarriedValues) {
    EXPECT_EQ(reg::NextGroupNumber(17), 18);
    EXPECT_EQ(reg::NextGroupNumber(-1), 0);
    EXPECT_EQ(reg::NextGroupNumber(kMax), std::nullopt) << "nothing past the 32-bit limit";
    EXPECT_EQ(reg::GroupNumberGivenBack(18), 17);
    EXPECT_EQ(reg::GroupNumberGivenBack(kMin), kMin);
    EXPECT_EQ(reg::CarriedValue(0), std::nullopt);
    EXPECT_EQ(reg::CarriedValue(12), 12);
    EXPECT_EQ(reg::CarriedValue(-3), -3) << "a negative week or tank is carried over";
}

TEST(EntryComputations, FertilisedYieldDividesTheVolumeFirst) {
    struct Case {
        double volume, percent;
        std::optional<double> yield;
    } const cases[] = {
        {800, 85, 680},
        {800, 120, 960},
        {0, 85, 0},
        {800, 0, std::nullopt},
        {800, -1, std::nullopt},
        {800, std::nan(""), std::nullopt},
        // The division first: (0.3 / 100) × 3 is not 0.3 × 3 / 100 in doubles.
        {0.3, 3, (0.3 / 100) * 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reg::FertilisedYield(c.volume, c.percent), c.yield) << c.volume << " " << c.percent;
}

TEST(DaySums, WhichRecordsCountAndHowTheirVolumesAdd) {
    const int32_t first = reg::FirstCountedDay(2001);
    EXPECT_EQ(first, static_cast<int32_t>(rtl::EncodeDate(2001, 1, 1)));
    EXPECT_TRUE(reg::CountsInYear(first, first));
    EXPECT_FALSE(reg::CountsInYear(first - 1, first)) << "31 December counts nowhere";
    EXPECT_FALSE(reg::CountsInYear(0, first)) << "an empty date counts nowhere";

    EXPECT_EQ(reg::WholeVolume(12.5), 12);
    EXPECT_EQ(reg::WholeVolume(13.5), 14);
    EXPECT_EQ(reg::WholeVolume(-2.5), -2);
    EXPECT_EQ(reg::WholeVolume(std::nullopt), 0);
    EXPECT_EQ(reg::WholeVolume(1e300), int64_t(1) << 53);
    EXPECT_EQ(reg::WholeVolume(-1e300), -(int64_t(1) << 53));
    EXPECT_EQ(reg::WholeVolume(std::nan("")), 0);

    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    constexpr int64_t bottom = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(reg::AddToDay(2, 3), 5);
    EXPECT_EQ(reg::AddToDay(top - 1, 5), top);
    EXPECT_EQ(reg::AddToDay(bottom + 1, -5), bottom);
    EXPECT_EQ(reg::AddToDay(top, -1), top - 1);
}

}  // namespace

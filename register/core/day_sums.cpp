#include "register/core/day_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/datetime.h"
#include "platform/rtl/numfmt.h"

namespace reg {

namespace {
constexpr double kExact = 9007199254740992.0;  // 2^53
}  // namespace

int32_t FirstCountedDay(int year) {
    return static_cast<int32_t>(rtl::EncodeDate(year, 1, 1));
}

int64_t WholeVolume(std::optional<double> volume) {
    if (volume && std::isnan(*volume)) return 0;
    return static_cast<int64_t>(std::clamp(rtl::RoundHalfEven(volume.value_or(0)), -kExact, kExact));
}

int64_t AddToDay(int64_t sum, int64_t volume) {
    int64_t out = 0;
    if (!__builtin_add_overflow(sum, volume, &out)) return out;
    return volume > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

DayTotals::DayTotals(int32_t firstDay, int32_t days)
    : first_(firstDay),
      sums_(static_cast<size_t>(std::max(days, 0)), 0),
      count_(static_cast<size_t>(std::max(days, 0)), 0) {}

void DayTotals::add(int32_t day, int32_t volume) {
    if (!CountsInYear(day, first_)) return;
    const int64_t column = int64_t{day} - first_;
    if (column < static_cast<int64_t>(sums_.size())) {
        sums_[static_cast<size_t>(column)] = AddToDay(sums_[static_cast<size_t>(column)], volume);
        ++count_[static_cast<size_t>(column)];
        return;
    }
    // Past the picture only the last day is kept.
    if (!beyond_ || day > *beyond_) {
        beyond_ = day;
        beyondSum_ = 0;
    }
    if (day == *beyond_) beyondSum_ = AddToDay(beyondSum_, volume);
}

void DayTotals::add(const DayTotals& other) {
    const size_t n = std::min(sums_.size(), other.sums_.size());
    for (size_t i = 0; i < n; ++i) {
        sums_[i] = AddToDay(sums_[i], other.sums_[i]);
        count_[i] += other.count_[i];
    }
    if (!other.beyond_) return;
    if (!beyond_ || *other.beyond_ > *beyond_) {
        beyond_ = other.beyond_;
        beyondSum_ = other.beyondSum_;
    } else if (*other.beyond_ == *beyond_) {
        beyondSum_ = AddToDay(beyondSum_, other.beyondSum_);
    }
}

std::optional<int32_t> DayTotals::lastDay() const {
    if (beyond_) return beyond_;
    for (size_t i = count_.size(); i-- > 0;)
        if (count_[i]) return first_ + static_cast<int32_t>(i);
    return std::nullopt;
}

int64_t DayTotals::lastSum() const {
    if (beyond_) return beyondSum_;
    const std::optional<int32_t> last = lastDay();
    return last ? sums_[static_cast<size_t>(*last - first_)] : 0;
}

}  // namespace reg

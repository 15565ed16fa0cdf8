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

}  // namespace reg

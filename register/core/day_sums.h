// The egg volume per day, as the window's graph draws it and the report lists it: which records count on
// which day of the year, and how their volumes add up.
#pragma once

#include <cstdint>
#include <optional>

namespace reg {

// 1 January of the year as a day number (30.12.1899 = 0): the first day that counts. Years 1 to 9999.
int32_t FirstCountedDay(int year);

// Whether a record dated `day` counts at all: on or after 1 January of the year. An empty date reads as day 0
// and so never counts.
constexpr bool CountsInYear(double day, int32_t firstDay) {
    return day >= firstDay;
}

// A record's volume as its day's sum takes it: rounded to a whole number, a half to the even neighbour, empty
// as 0. Beyond 2^53 a double holds no exact whole number; the clamp keeps the conversion defined.
int64_t WholeVolume(std::optional<double> volume);

// The day's sum with one more record's whole volume; it saturates at the ends of 64 bits rather than
// wrapping.
int64_t AddToDay(int64_t sum, int64_t volume);

}  // namespace reg

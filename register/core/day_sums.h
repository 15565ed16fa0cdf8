// The egg volume per day, as the window's graph draws it and the report lists it: which records count on
// which day of the year, and how their volumes add up.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// The day sums of a share of the records, in any order of them (a run of a pass over the file): the sum of
// each day of the picture (the `days` days from the first counted day) and whether any record counted on
// it, and the last day counted with its sum. Shares add up to the sums of all their records whatever their
// order: sums of 32-bit volumes over fewer than 2^32 records never reach the ends of 64 bits, where
// AddToDay would saturate.
class DayTotals {
  public:
    DayTotals(int32_t firstDay, int32_t days);
    // A record dated `day` with its whole volume; one dated before the first counted day counts nowhere.
    void add(int32_t day, int32_t volume);
    // The records of another share.
    void add(const DayTotals& other);
    int32_t firstDay() const { return first_; }
    int32_t days() const { return static_cast<int32_t>(sums_.size()); }
    // For a day of the picture (0 is the first counted day).
    bool counted(int32_t column) const { return count_[static_cast<size_t>(column)] != 0; }
    int64_t sum(int32_t column) const { return sums_[static_cast<size_t>(column)]; }
    // The last day any record counted on, and its sum; std::nullopt when none did.
    std::optional<int32_t> lastDay() const;
    int64_t lastSum() const;

  private:
    int32_t first_;
    std::vector<int64_t> sums_;
    std::vector<uint32_t> count_;
    // The last day past the picture's days that any record counted on, and its sum.
    std::optional<int32_t> beyond_;
    int64_t beyondSum_ = 0;
};

}  // namespace reg

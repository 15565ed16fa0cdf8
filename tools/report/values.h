// A record's numbers and days, or none, each in the room of its value alone.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

namespace report {

// A number of a record, or none: as std::optional<double> in half the room (a million records are read at
// once). None is one NaN; a number that reads as any NaN is kept as another, which the report treats alike.
class Number {
  public:
    Number() = default;
    Number(std::nullopt_t) {}
    Number(double v) : v_(isNone(v) ? std::numeric_limits<double>::quiet_NaN() : v) {}
    Number(const std::optional<double>& v) : Number() {
        if (v) *this = Number(*v);
    }
    explicit operator bool() const { return !isNone(v_); }
    bool has_value() const { return !isNone(v_); }
    double operator*() const { return v_; }
    double value_or(double other) const { return has_value() ? v_ : other; }
    void reset() { v_ = none(); }
    operator std::optional<double>() const { return has_value() ? std::optional<double>(v_) : std::nullopt; }
    friend bool operator==(const Number& a, double b) { return a.has_value() && a.v_ == b; }

  private:
    static double none() { return std::bit_cast<double>(kNone); }
    static bool isNone(double v) { return std::bit_cast<uint64_t>(v) == kNone; }
    static constexpr uint64_t kNone = 0x7FF4A1B2C3D4E5F6ULL;  // a signalling NaN no arithmetic makes
    double v_ = none();
};

// A day number of a record (30.12.1899 = 0), or none: as std::optional<int32_t> in half the room.
class Day {
  public:
    Day() = default;
    Day(std::nullopt_t) {}
    Day(int32_t d) : d_(d == kNone ? kNone + 1 : d) {}
    Day(const std::optional<int32_t>& d) : d_(d ? Day(*d).d_ : kNone) {}
    explicit operator bool() const { return d_ != kNone; }
    bool has_value() const { return d_ != kNone; }
    int32_t operator*() const { return d_; }
    int32_t value_or(int32_t other) const { return has_value() ? d_ : other; }
    void reset() { d_ = kNone; }
    operator std::optional<int32_t>() const {
        return has_value() ? std::optional<int32_t>(d_) : std::nullopt;
    }
    friend bool operator==(const Day& a, int32_t b) { return a.has_value() && a.d_ == b; }

  private:
    // Far outside the days a date field can hold (years 1 to 9999).
    static constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    int32_t d_ = kNone;
};

}  // namespace report

// Numbers and dates as the report writes them: Norwegian forms, a no-break space between digit groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace report {

inline constexpr const char* kGroupSpace = "\u00A0";  // no-break space, so that no number is split

// Rounded to a whole number (a half away from zero, as the grid shows it), digits in groups of three.
std::string wholeNumber(double v);
// At most `decimals` decimals after a comma, trailing zeros dropped; digits grouped as above.
std::string decimalNumber(double v, int decimals);
// decimalNumber(v, 2) followed by a space and "%".
std::string percent(double v);
// The number as the table holds it: digits alone, a comma for a fraction, no grouping (female numbers).
std::string plainNumber(double v);
// dd.mm.yyyy
std::string dateText(int32_t day);
// Empty text for an empty value.
inline std::string wholeNumber(const std::optional<double>& v) {
    return v ? wholeNumber(*v) : std::string();
}
inline std::string plainNumber(const std::optional<double>& v) {
    return v ? plainNumber(*v) : std::string();
}

}  // namespace report

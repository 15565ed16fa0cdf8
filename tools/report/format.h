// Numbers and dates as the report writes them: Norwegian forms, a no-break space between digit groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/report/html.h"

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

// The same texts written straight into a page: out << wholeText(v). An empty value writes nothing.
struct NumberText {
    enum class Form : uint8_t { Whole, Decimal, Percent, Plain } form;
    int decimals;
    std::optional<double> v;
};
inline NumberText wholeText(std::optional<double> v) {
    return {NumberText::Form::Whole, 0, v};
}
inline NumberText decimalText(std::optional<double> v, int decimals) {
    return {NumberText::Form::Decimal, decimals, v};
}
inline NumberText percentText(std::optional<double> v) {
    return {NumberText::Form::Percent, 2, v};
}
inline NumberText plainText(std::optional<double> v) {
    return {NumberText::Form::Plain, 0, v};
}
struct DayText {
    int32_t day;
};
inline DayText dayText(int32_t day) {
    return {day};
}
// A count, as std::to_string writes it.
struct CountText {
    int64_t n;
};
inline CountText countText(int64_t n) {
    return {n};
}

Html& operator<<(Html& out, const NumberText& t);
Html& operator<<(Html& out, DayText d);
Html& operator<<(Html& out, CountText c);

}  // namespace report

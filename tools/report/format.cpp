/*
 * Turns numbers and day numbers into the report's Norwegian text forms, independent of the
 * machine's locale. The number functions let std::to_chars write ASCII digits with a point into a
 * stack buffer, and norwegian() rewrites that text with comma and group spaces. NaN and infinities
 * are caught before that step, since it expects digits. No state is kept between calls.
 */
#include "tools/report/format.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/datetime.h"

namespace report {

namespace {

// Digits of a fixed-point text with a point, grouped and with a decimal comma, trailing zeros dropped.
std::string norwegian(const char* b, const char* e, bool group) {
    const char* point = b;
    while (point != e && *point != '.') ++point;
    const char* end = e;
    // Zeros are dropped only behind a point, so 100 stays 100. "12.50" ends after the 5; "12.00"
    // shrinks back to the point, which then goes too and leaves 12.
    if (point != e) {
        while (end > point + 1 && end[-1] == '0') --end;
        if (end == point + 1) end = point;
    }
    bool negative = *b == '-';
    const char* digits = negative ? b + 1 : b;
    // "-0" and "-0,00" after rounding are plain zero.
    bool zero = true;
    for (const char* p = digits; p != end; ++p)
        if (*p >= '1' && *p <= '9') zero = false;
    if (zero) negative = false;
    std::string out;
    out.reserve(static_cast<size_t>(e - b) + 8);
    if (negative) out += '-';
    const size_t intDigits = static_cast<size_t>(point - digits);
    for (size_t i = 0; i < intDigits; ++i) {
        // A space goes in where the digits left are a multiple of three: 1234567 gets one before i
        // = 1 (6 left) and i = 4 (3 left). The test i > 0 keeps 123 from starting with one.
        if (group && i > 0 && (intDigits - i) % 3 == 0) out += kGroupSpace;
        out += digits[i];
    }
    if (point != end) {
        out += ',';
        out.append(point + 1, end);
    }
    return out;
}

std::string fixed(double v, int decimals, bool group) {
    if (!std::isfinite(v)) return std::isnan(v) ? "?" : (v < 0 ? "-∞" : "∞");
    // The largest double has 309 digits before the point, so with sign and point up to 89 decimals
    // fit.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return norwegian(buf, r.ptr, group);
}

}  // namespace

// Rounding comes first because to_chars settles exact ties to even: 2.5 would print as 2, not 3.
std::string wholeNumber(double v) {
    // Half away from zero, as the grid's "##,###" shows it.
    return fixed(std::round(v), 0, true);
}

std::string decimalNumber(double v, int decimals) {
    return fixed(v, decimals, true);
}

std::string percent(double v) {
    return fixed(v, 2, true) + kGroupSpace + "%";
}

std::string plainNumber(double v) {
    if (!std::isfinite(v)) return fixed(v, 0, false);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return norwegian(buf, r.ptr, false);
}

std::string dateText(int32_t day) {
    const rtl::YMD d = rtl::DecodeDate(day);
    if (d.year < 0 || d.year > 9999)
        return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
    // Exactly ten characters with no terminating zero, so the length must be passed on below.
    char buf[10] = {static_cast<char>('0' + d.day / 10),
                    static_cast<char>('0' + d.day % 10),
                    '.',
                    static_cast<char>('0' + d.month / 10),
                    static_cast<char>('0' + d.month % 10),
                    '.',
                    static_cast<char>('0' + d.year / 1000),
                    static_cast<char>('0' + d.year / 100 % 10),
                    static_cast<char>('0' + d.year / 10 % 10),
                    static_cast<char>('0' + d.year % 10)};
    return std::string(buf, sizeof buf);
}

}  // namespace report

// Plain field values read straight from a record's bytes, for loops over many records: the forms nearly
// every table holds (right-aligned digits, eight-digit dates, one-letter logicals) are parsed here, and
// whatever else a field holds is left to decodeField, which these agree with on every input they answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/db/header.h"

namespace db::fieldbytes {

// Value: parsed as decodeField would read it. Null: decodeField reads Null. Other: ask decodeField.
enum class Read : uint8_t { Value, Null, Other };

// Whether the field's bytes alone say what it holds: no null flag or length bit of Visual FoxPro's.
inline bool plainLayout(const FieldDef& f) {
    return f.nullBit < 0 && f.varLengthBit < 0;
}

inline bool blankByte(uint8_t c) {
    return c == ' ' || c == 0;
}

// An N or F field: blanks (spaces or NULs) around [+-]digits[.digits], at most 15 digits past the leading
// zeros, so that the quotient of two exact doubles is the correctly rounded value, as the general parser's.
// Blank reads Null; commas, exponents, junk, longer numbers are Other.
inline Read plainNumber(const uint8_t* p, size_t n, double& out) {
    size_t b = 0, e = n;
    while (e > b && blankByte(p[e - 1])) --e;
    while (b < e && blankByte(p[b])) ++b;
    if (b == e) return Read::Null;
    if (n > 255) return Read::Other;
    bool neg = false;
    if (p[b] == '-' || p[b] == '+') neg = p[b++] == '-';
    auto digit = [](uint8_t c) { return static_cast<unsigned>(c - '0') < 10; };
    size_t i = b;
    while (i < e && p[i] == '0') ++i;  // leading zeros are no significant digits
    const size_t whole = i;
    uint64_t mantissa = 0;
    for (; i < e && digit(p[i]); ++i) mantissa = mantissa * 10 + (p[i] - '0');
    size_t significant = i - whole, decimals = 0;
    bool digits = i > b;
    if (i < e && p[i] == '.') {
        const size_t first = ++i;
        for (; i < e && digit(p[i]); ++i) mantissa = mantissa * 10 + (p[i] - '0');
        decimals = i - first;
        significant += decimals;  // zeros after the point count: they are few in a field's width
        digits |= decimals > 0;
    }
    // Past 15 digits the mantissa may not be exact (or may have wrapped): the decoder decides.
    if (i != e || !digits || significant > 15) return Read::Other;
    static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Whole numbers need no division (its latency is most of the parse).
    const double m = static_cast<double>(mantissa);
    const double v = decimals ? m / kPow10[decimals] : m;
    out = neg ? -v : v;
    return Read::Value;
}

// Days from 30.12.1899 of a proleptic Gregorian date in years 1..9999.
inline int32_t dayNumber(int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400;  // y >= 0 here
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

// A D field of eight bytes: YYYYMMDD of a real date in years 1..9999 is its day number; blanks, zeros,
// other bytes and impossible dates read Null. Another length is Other.
inline Read plainDate(const uint8_t* p, size_t n, int32_t& days) {
    if (n != 8) return Read::Other;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return Read::Null;
        v[i] = p[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    if (y < 1 || m < 1 || m > 12 || d < 1) return Read::Null;
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return Read::Null;
    days = dayNumber(y, m, d);
    return Read::Value;
}

// An L field of one byte: T, t, Y, y are true; F, f, N, n false; anything else (?, blank) Null. Another
// length is Other.
inline Read plainLogical(const uint8_t* p, size_t n, bool& out) {
    if (n != 1) return Read::Other;
    switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            out = true;
            return Read::Value;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            out = false;
            return Read::Value;
        default:
            return Read::Null;
    }
}

// A C field's text: the bytes up to a NUL, trailing spaces dropped; its length (0: Null).
inline size_t textLength(const uint8_t* p, size_t n) {
    if (const void* nul = std::memchr(p, 0, n)) n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
    // Eight spaces at a time: most texts are short in a wide field, or blank.
    constexpr uint64_t kSpaces = 0x2020202020202020ULL;
    for (uint64_t w = 0; n >= 8; n -= 8) {
        std::memcpy(&w, p + n - 8, 8);
        if (w != kSpaces) break;
    }
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}

}  // namespace db::fieldbytes

// Plain field values read straight from a record's bytes, for loops over many records: the forms nearly
// every table holds (right-aligned digits, eight-digit dates, one-letter logicals) are parsed here, and
// whatever else a field holds is left to decodeField, which these agree with on every input they answer.
// Every reader of raw field bytes (the field objects, filters, index keys, the graph's pass, the report, the
// CSV writer) reads through these, so that there is one rule for each form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/db/codepage.h"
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

// Which of the plain forms below a field is read in: none for a null flag or length bit of Visual
// FoxPro's, a number wider than any the header can give, a date or logical of another width, or a text of
// characters that may take two bytes.
enum class Form : uint8_t { None, Number, Date, Logical, Text };

inline Form plainForm(const HeaderInfo& h, const FieldDef& f) {
    if (!plainLayout(f)) return Form::None;
    switch (f.type) {
        case 'N':
        case 'F':
            return f.length <= 255 ? Form::Number : Form::None;
        case 'D':
            return f.length == 8 ? Form::Date : Form::None;
        case 'L':
            return f.length == 1 ? Form::Logical : Form::None;
        case 'C':
            return isDoubleByteCodePage(h.codePage) ? Form::None : Form::Text;
        default:
            return Form::None;
    }
}

// Whether the code page leaves every ASCII byte as it is, so that ASCII text is its own UTF-8.
inline bool asciiAsItIs(int codePage) {
    if (isDoubleByteCodePage(codePage)) return false;
    // One decoding of them all: opening binds every field, and should stay quick.
    char ascii[0x7F];
    for (int b = 1; b < 0x80; ++b) ascii[b - 1] = static_cast<char>(b);
    const std::string_view all(ascii, sizeof ascii);
    return decodeText(codePage, all) == all;
}

// The parts of a plain number, as written.
struct PlainDigits {
    size_t begin = 0, end = 0;  // its bytes, the blanks around it left out
    bool negative = false;
    uint64_t mantissa = 0;  // its digits, the point left out
    uint64_t whole = 0;     // its digits before the point
    size_t decimals = 0;    // how many follow the point
};

// An N or F field: blanks (spaces or NULs) around [+-]digits[.digits], at most 15 digits past the leading
// zeros, so that the quotient of two exact doubles is the correctly rounded value, as the general parser's.
// Blank reads Null; commas, exponents, junk, longer numbers are Other.
inline Read plainDigits(const uint8_t* p, size_t n, PlainDigits& out) {
    size_t b = 0, e = n;
    while (e > b && blankByte(p[e - 1])) --e;
    while (b < e && blankByte(p[b])) ++b;
    if (b == e) return Read::Null;
    if (n > 255) return Read::Other;
    out.begin = b;
    out.end = e;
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
    out.whole = mantissa;
    if (i < e && p[i] == '.') {
        const size_t first = ++i;
        for (; i < e && digit(p[i]); ++i) mantissa = mantissa * 10 + (p[i] - '0');
        decimals = i - first;
        significant += decimals;  // zeros after the point count: they are few in a field's width
        digits |= decimals > 0;
    }
    // Past 15 digits the mantissa may not be exact (or may have wrapped): the decoder decides.
    if (i != e || !digits || significant > 15) return Read::Other;
    out.negative = neg;
    out.mantissa = mantissa;
    out.decimals = decimals;
    return Read::Value;
}

// A plain number's value, as decodeField reads it.
inline Read plainNumber(const uint8_t* p, size_t n, double& out) {
    PlainDigits d;
    const Read r = plainDigits(p, n, d);
    if (r != Read::Value) return r;
    static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Whole numbers need no division (its latency is most of the parse).
    const double m = static_cast<double>(d.mantissa);
    const double v = d.decimals ? m / kPow10[d.decimals] : m;
    out = d.negative ? -v : v;
    return Read::Value;
}

// A plain number rounded to a whole number, a half to the even neighbour, from its digits: what rounding
// decodeField's double half to even gives, since with 15 digits at most that double never lies across a
// half from the number written.
inline Read plainWholeNumber(const uint8_t* p, size_t n, int64_t& out) {
    PlainDigits d;
    const Read r = plainDigits(p, n, d);
    if (r != Read::Value) return r;
    static constexpr auto kUnits = [] {
        std::array<uint64_t, 16> u{};
        for (uint64_t i = 0, v = 1; i < u.size(); ++i, v *= 10) u[i] = v;
        return u;
    }();
    const uint64_t unit = kUnits[d.decimals];
    const uint64_t twiceFraction = 2 * (d.mantissa - d.whole * unit);
    uint64_t w = d.whole;
    if (twiceFraction > unit || (twiceFraction == unit && (w & 1))) ++w;
    out = d.negative ? -static_cast<int64_t>(w) : static_cast<int64_t>(w);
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

// Eight bytes YYYYMMDD of a real date in years 1..9999: its year, month and day.
inline bool dateParts(const uint8_t* p, int& y, int& m, int& d) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v[i] = p[i] - '0';
    }
    y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    m = v[4] * 10 + v[5];
    d = v[6] * 10 + v[7];
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d <= kDays[m - 1]) return true;
    return m == 2 && d == 29 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0);
}

// Whether eight date bytes hold a real date, which decodeField reads as one.
inline bool realDate(const uint8_t* p) {
    int y, m, d;
    return dateParts(p, y, m, d);
}

// A D field of eight bytes: YYYYMMDD of a real date in years 1..9999 is its day number; blanks, zeros,
// other bytes and impossible dates read Null. Another length is Other.
inline Read plainDate(const uint8_t* p, size_t n, int32_t& days) {
    if (n != 8) return Read::Other;
    int y, m, d;
    if (!dateParts(p, y, m, d)) return Read::Null;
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

// The floors' reading of fields: straight from a record's bytes, each parsed only as far as a task needs,
// with no checks beyond what the sample tables need.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/db/header.h"

namespace bench {

inline bool blankByte(uint8_t c) {
    return c == ' ' || c == 0;
}

// A number field's value: digits and a point, no checks beyond what the sample tables need.
inline double rawNumber(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n && blankByte(p[i])) ++i;
    bool neg = false;
    if (i < n && p[i] == '-') neg = true, ++i;
    int64_t mantissa = 0;
    int scale = -1;
    for (; i < n && !blankByte(p[i]); ++i) {
        if (p[i] == '.') {
            scale = 0;
            continue;
        }
        mantissa = mantissa * 10 + (p[i] - '0');
        if (scale >= 0) ++scale;
    }
    static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double v = static_cast<double>(mantissa) / kPow10[scale < 0 ? 0 : scale];
    return neg ? -v : v;
}

// Days since 30.12.1899 of eight digits YYYYMMDD (days-from-civil).
inline int32_t rawDays(const uint8_t* p) {
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 4; ++i) y = y * 10 + (p[i] - '0');
    m = (p[4] - '0') * 10 + (p[5] - '0');
    d = (p[6] - '0') * 10 + (p[7] - '0');
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;  // days since 1970, shifted to 30.12.1899
}

// Every field of a record as the walk reads it: numbers as doubles, dates as day numbers, text lengths,
// logicals; folded into one sum.
inline double rawFields(const db::HeaderInfo& h, const uint8_t* rec) {
    double sum = 0;
    for (const auto& f : h.fields) {
        const uint8_t* p = rec + f.offset;
        switch (f.type) {
            case 'N':
                if (!blankByte(p[f.length - 1])) sum += rawNumber(p, f.length);
                break;
            case 'D':
                if (!blankByte(p[0])) sum += rawDays(p);
                break;
            case 'C': {
                size_t e = f.length;
                while (e > 0 && blankByte(p[e - 1])) --e;
                sum += static_cast<double>(e);
                break;
            }
            case 'L':
                sum += p[0] == 'T';
                break;
        }
    }
    return sum;
}

}  // namespace bench

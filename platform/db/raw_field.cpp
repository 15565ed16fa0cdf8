#include "platform/db/raw_field.h"

#include "platform/rtl/datetime.h"

namespace db {

namespace {

bool digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool blank(uint8_t c) {
    return c == ' ' || c == 0;
}

// Days since 30.12.1899 of a valid date (days from the civil calendar, no table look-ups).
int32_t daysOf(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

}  // namespace

bool rawDateField(const FieldDef& f) {
    return f.type == 'D' && f.length == 8 && f.nullBit < 0 && f.varLengthBit < 0;
}

bool rawNumberField(const FieldDef& f) {
    return (f.type == 'N' || f.type == 'F') && f.length > 0 && f.length <= 255 && f.nullBit < 0 &&
           f.varLengthBit < 0;
}

RawRead rawDate(const FieldDef& f, const uint8_t* record, int32_t& days) {
    if (!rawDateField(f)) return RawRead::General;
    const uint8_t* p = record + f.offset;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (!digit(p[i])) return RawRead::Empty;  // blank, or junk: no date
        v[i] = p[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    if (!rtl::IsValidDate(y, m, d)) return RawRead::Empty;
    days = daysOf(y, m, d);
    return RawRead::Value;
}

RawRead rawWholeNumber(const FieldDef& f, const uint8_t* record, int64_t& whole) {
    if (!rawNumberField(f)) return RawRead::General;
    const uint8_t* p = record + f.offset;
    size_t b = 0, e = f.length;
    while (b < e && blank(p[b])) ++b;
    while (e > b && blank(p[e - 1])) --e;
    if (b == e) return RawRead::Empty;
    bool neg = false;
    if (p[b] == '+' || p[b] == '-') neg = p[b++] == '-';
    int64_t n = 0;
    int digits = 0;
    size_t i = b;
    for (; i < e && digit(p[i]); ++i, ++digits) n = n * 10 + (p[i] - '0');
    int first = -1;       // the first digit after the point
    bool beyond = false;  // a digit other than 0 after it
    if (i < e && p[i] == '.') {
        for (++i; i < e && digit(p[i]); ++i, ++digits) {
            if (first < 0)
                first = p[i] - '0';
            else if (p[i] != '0')
                beyond = true;
        }
    }
    if (i != e || digits == 0 || digits > 15) return RawRead::General;
    if (first > 5 || (first == 5 && (beyond || (n & 1)))) ++n;
    whole = neg ? -n : n;
    return RawRead::Value;
}

}  // namespace db

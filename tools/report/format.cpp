#include "tools/report/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/rtl/datetime.h"

namespace report {

namespace {

// Enough for any double in fixed notation with its digits grouped (309 digits and 102 group spaces).
constexpr size_t kRoom = 1024;

char* put(char* o, const char* s, size_t n) {
    std::memcpy(o, s, n);
    return o + n;
}

char* putGroupSpace(char* o) {
    return put(o, kGroupSpace, 2);
}

// The digits of u, in groups of three when group.
char* putDigits(char* o, uint64_t u, bool group) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    for (int i = n - 1; i >= 0; --i) {
        *o++ = tmp[i];
        if (group && i > 0 && i % 3 == 0) o = putGroupSpace(o);
    }
    return o;
}

// Digits of a fixed-point text with a point, grouped and with a decimal comma, trailing zeros dropped.
char* norwegian(char* o, const char* b, const char* e, bool group) {
    const char* point = b;
    while (point != e && *point != '.') ++point;
    const char* end = e;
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
    if (negative) *o++ = '-';
    const size_t intDigits = static_cast<size_t>(point - digits);
    for (size_t i = 0; i < intDigits; ++i) {
        if (group && i > 0 && (intDigits - i) % 3 == 0) o = putGroupSpace(o);
        *o++ = digits[i];
    }
    if (point != end) {
        *o++ = ',';
        o = put(o, point + 1, static_cast<size_t>(end - point - 1));
    }
    return o;
}

char* putNotFinite(char* o, double v) {
    if (std::isnan(v)) return put(o, "?", 1);
    return v < 0 ? put(o, "-∞", 4) : put(o, "∞", 3);
}

constexpr double kPow10[] = {1, 10, 100, 1000};
constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000};

// v in fixed notation rounded to `decimals` places, as std::to_chars rounds it (the exact binary value to
// the nearest), in the Norwegian form.
char* putFixed(char* o, double v, int decimals, bool group) {
    if (!std::isfinite(v)) return putNotFinite(o, v);
    // Scaled by a power of ten below 2^50 the product is off by at most half a unit in its last place: its
    // rounding is certain unless it lies that close to a half. Those, and big numbers, go the exact way.
    const double a = std::fabs(v);
    if (decimals >= 0 && decimals <= 3 && a < 1e15 / kPow10[decimals]) {
        const double x = a * kPow10[decimals];
        const double whole = std::floor(x);
        const double frac = x - whole;
        if (std::fabs(frac - 0.5) > x * 4.5e-16) {
            const uint64_t n = static_cast<uint64_t>(whole) + (frac > 0.5);
            const uint64_t ip = n / kPow10Int[decimals];
            uint64_t fp = n % kPow10Int[decimals];
            if (v < 0 && n != 0) *o++ = '-';
            o = putDigits(o, ip, group);
            if (fp) {
                int width = decimals;
                while (fp % 10 == 0) fp /= 10, --width;
                *o++ = ',';
                for (int i = width - 1; i >= 0; --i) {
                    o[i] = static_cast<char>('0' + fp % 10);
                    fp /= 10;
                }
                o += width;
            }
            return o;
        }
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return norwegian(o, buf, r.ptr, group);
}

char* putWhole(char* o, double v) {
    // Half away from zero, as the grid's "##,###" shows it.
    return putFixed(o, std::round(v), 0, true);
}

char* putPercent(char* o, double v) {
    o = putFixed(o, v, 2, true);
    o = putGroupSpace(o);
    *o++ = '%';
    return o;
}

char* putPlain(char* o, double v) {
    if (!std::isfinite(v)) return putNotFinite(o, v);
    // Whole numbers below 2^53 are their own shortest text.
    const double a = std::fabs(v);
    if (a < 9007199254740992.0 && a == std::floor(a)) {
        const auto n = static_cast<uint64_t>(a);
        if (v < 0 && n != 0) *o++ = '-';
        return putDigits(o, n, false);
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return norwegian(o, buf, r.ptr, false);
}

char* putDateOnce(char* o, int32_t day) {
    const rtl::YMD d = rtl::DecodeDate(day);
    if (d.year < 0 || d.year > 9999) {
        o = std::to_chars(o, o + 12, d.day).ptr;
        *o++ = '.';
        o = std::to_chars(o, o + 12, d.month).ptr;
        *o++ = '.';
        return std::to_chars(o, o + 12, d.year).ptr;
    }
    o[0] = static_cast<char>('0' + d.day / 10);
    o[1] = static_cast<char>('0' + d.day % 10);
    o[2] = '.';
    o[3] = static_cast<char>('0' + d.month / 10);
    o[4] = static_cast<char>('0' + d.month % 10);
    o[5] = '.';
    o[6] = static_cast<char>('0' + d.year / 1000);
    o[7] = static_cast<char>('0' + d.year / 100 % 10);
    o[8] = static_cast<char>('0' + d.year / 10 % 10);
    o[9] = static_cast<char>('0' + d.year % 10);
    return o + 10;
}

// A season's pages write the same few hundred days over and over: each thread keeps the texts of the days
// it wrote last.
char* putDate(char* o, int32_t day) {
    struct Seen {
        int32_t day = 0;
        uint8_t size = 0;  // 0: nothing kept
        char text[10];
    };
    thread_local Seen seen[512];
    Seen& k = seen[static_cast<uint32_t>(day) % 512];
    if (k.size && k.day == day) return put(o, k.text, k.size);
    char* const e = putDateOnce(o, day);
    if (e - o <= 10) {
        k.day = day;
        k.size = static_cast<uint8_t>(e - o);
        std::memcpy(k.text, o, k.size);
    }
    return e;
}

template <class F>
std::string text(F&& f) {
    char buf[kRoom];
    return std::string(buf, f(buf));
}

}  // namespace

std::string wholeNumber(double v) {
    return text([&](char* o) { return putWhole(o, v); });
}

std::string decimalNumber(double v, int decimals) {
    return text([&](char* o) { return putFixed(o, v, decimals, true); });
}

std::string percent(double v) {
    return text([&](char* o) { return putPercent(o, v); });
}

std::string plainNumber(double v) {
    return text([&](char* o) { return putPlain(o, v); });
}

std::string dateText(int32_t day) {
    return text([&](char* o) { return putDate(o, day); });
}

Html& operator<<(Html& out, const NumberText& t) {
    if (!t.v) return out;
    char* const o = out.room(kRoom);
    char* e = o;
    switch (t.form) {
        case NumberText::Form::Whole:
            e = putWhole(o, *t.v);
            break;
        case NumberText::Form::Decimal:
            e = putFixed(o, *t.v, t.decimals, true);
            break;
        case NumberText::Form::Percent:
            e = putPercent(o, *t.v);
            break;
        case NumberText::Form::Plain:
            e = putPlain(o, *t.v);
            break;
    }
    out.advance(static_cast<size_t>(e - o));
    return out;
}

Html& operator<<(Html& out, DayText d) {
    char* const o = out.room(48);
    out.advance(static_cast<size_t>(putDate(o, d.day) - o));
    return out;
}

Html& operator<<(Html& out, CountText c) {
    char* const o = out.room(24);
    out.advance(static_cast<size_t>(std::to_chars(o, o + 24, c.n).ptr - o));
    return out;
}

}  // namespace report

#include "tools/report/field_reader.h"

#include <variant>

#include "platform/db/codepage.h"
#include "platform/db/field_codec.h"
#include "platform/rtl/datetime.h"

namespace report {

namespace {

bool blankByte(uint8_t c) {
    return c == ' ' || c == 0;
}

bool digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Whether the code page leaves every ASCII byte as it is, so that ASCII text is its own UTF-8.
bool asciiAsItIs(int codePage) {
    if (db::isDoubleByteCodePage(codePage)) return false;
    for (int b = 1; b < 0x80; ++b) {
        const char c = static_cast<char>(b);
        if (db::decodeText(codePage, std::string_view(&c, 1)) != std::string_view(&c, 1)) return false;
    }
    return true;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// [+-]digits[.digits] with at most 15 digits: the digits as a whole number and a power of ten are both
// exact doubles, so their quotient is the correctly rounded value, as the general parser finds it. false for
// anything else (commas, exponents, junk, more digits), which goes the general way.
bool plainNumber(const uint8_t* p, const uint8_t* e, double& out) {
    bool neg = false;
    if (p != e && (*p == '+' || *p == '-')) neg = *p++ == '-';
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    const uint8_t* start = p;
    while (p != e && digit(*p)) m = m * 10 + (*p++ - '0'), ++digits;
    if (p == start) return false;
    if (p != e) {
        if (*p++ != '.') return false;
        start = p;
        while (p != e && digit(*p)) m = m * 10 + (*p++ - '0'), ++digits, ++decimals;
        if (p == start || p != e) return false;
    }
    if (digits > 15) return false;
    const double v = static_cast<double>(m) / kPow10[decimals];
    out = neg ? -v : v;
    return true;
}

}  // namespace

FieldReader::FieldReader(const db::HeaderInfo& h, const db::FieldDef& f) : h_(h), f_(f) {
    // Null flags and variable lengths are for the general decoder.
    if (f.nullBit >= 0 || f.varLengthBit >= 0) return;
    switch (f.type) {
        case 'N':
        case 'F':
            form_ = Form::Number;
            break;
        case 'D':
            if (f.length == 8) form_ = Form::Date;
            break;
        case 'C':
            if (asciiAsItIs(h.codePage)) form_ = Form::Text;
            break;
        case 'L':
            if (f.length == 1) form_ = Form::Logical;
            break;
        default:
            break;
    }
}

std::optional<double> FieldReader::number(const uint8_t* record) const {
    if (form_ == Form::Number) {
        const uint8_t* b = record + f_.offset;
        const uint8_t* e = b + f_.length;
        while (b != e && blankByte(*b)) ++b;
        if (b == e) return std::nullopt;
        while (blankByte(e[-1])) --e;
        double v;
        if (plainNumber(b, e, v)) return v;
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

std::optional<int32_t> FieldReader::date(const uint8_t* record) const {
    if (form_ == Form::Date) {
        // Eight digits of a real day, or no date at all (blank, zeros, junk).
        const uint8_t* p = record + f_.offset;
        for (int i = 0; i < 8; ++i)
            if (!digit(p[i])) return std::nullopt;
        const int y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
        const int m = (p[4] - '0') * 10 + (p[5] - '0');
        const int d = (p[6] - '0') * 10 + (p[7] - '0');
        if (!rtl::IsValidDate(y, m, d)) return std::nullopt;
        return static_cast<int32_t>(rtl::EncodeDate(y, m, d));
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const auto* d = std::get_if<db::DateValue>(&v)) return d->days;
    if (const auto* t = std::get_if<db::DateTimeValue>(&v)) return rtl::DayNumber(t->value);
    return std::nullopt;
}

void FieldReader::text(const uint8_t* record, std::string& out) const {
    if (form_ == Form::Text) {
        // A NUL ends the text; trailing spaces are not part of it.
        const uint8_t* p = record + f_.offset;
        size_t e = 0;
        while (e < f_.length && p[e] != 0) ++e;
        while (e > 0 && p[e - 1] == ' ') --e;
        bool ascii = true;
        for (size_t i = 0; i < e; ++i) ascii &= p[i] < 0x80;
        if (ascii) {
            out.assign(reinterpret_cast<const char*>(p), e);
            return;
        }
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const auto* t = std::get_if<db::TextValue>(&v))
        out = t->utf8;
    else
        out.clear();
}

std::optional<bool> FieldReader::logical(const uint8_t* record) const {
    if (form_ == Form::Logical) {
        switch (record[f_.offset]) {
            case 'T':
            case 't':
            case 'Y':
            case 'y':
                return true;
            case 'F':
            case 'f':
            case 'N':
            case 'n':
                return false;
            default:
                return std::nullopt;
        }
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    return std::nullopt;
}

bool FieldReader::blank(const uint8_t* record) const {
    const uint8_t* p = record + f_.offset;
    for (size_t i = 0; i < f_.length; ++i)
        if (!blankByte(p[i])) return false;
    return true;
}

}  // namespace report

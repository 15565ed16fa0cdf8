#include "platform/rtl/numfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/rtl/errors.h"

namespace rtl {

namespace {

// The exact decimal value of a double: 0.digits x 10^point, digits without leading or trailing zeros
// (empty for zero). Rounding works on these digits, so ties are judged on the value the double really holds.
struct Decimal {
    bool negative = false;
    std::string digits;
    int point = 0;
};

Decimal exactDecimal(double v) {
    Decimal d;
    d.negative = std::signbit(v);
    v = std::fabs(v);
    if (v == 0.0) return d;
    // A double m*2^-k has exactly k fraction digits in decimal; ask for no more than that.
    int exp2 = 0;
    const double mant = std::frexp(v, &exp2);
    auto m = static_cast<uint64_t>(std::ldexp(mant, 53));
    int fracBits = 53 - exp2;
    while (fracBits > 0 && (m & 1) == 0) {
        m >>= 1;
        --fracBits;
    }
    const int precision = fracBits > 0 ? fracBits : 0;
    // At most 309 digits before the point and 1074 after it: on the stack, not the heap.
    char buf[1400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    const char* const end = res.ptr;
    const char* const dot = std::find(static_cast<const char*>(buf), end, '.');
    // The digits run on across the point (a lone 0 before it is none); leading and trailing zeros go.
    const char* const intStart = dot - buf == 1 && buf[0] == '0' ? dot : buf;
    const auto intLen = static_cast<size_t>(dot - intStart);
    auto at = [&](size_t i) { return i < intLen ? intStart + i : dot + 1 + (i - intLen); };
    d.point = static_cast<int>(intLen);
    const size_t total = intLen + (dot == end ? 0 : static_cast<size_t>(end - dot - 1));
    size_t lead = 0, last = total;
    while (lead < total && *at(lead) == '0') ++lead;
    while (last > lead && *at(last - 1) == '0') --last;
    d.point -= static_cast<int>(lead);
    d.digits.reserve(last - lead);
    for (size_t i = lead; i < last; ++i) d.digits += *at(i);
    return d;
}

// The shortest decimal that reads back as v, in exactDecimal's form; false for zero and subnormals.
bool shortestDecimal(double v, Decimal& d) {
    if (!std::isnormal(v)) return false;  // a subnormal's ulp is no longer small against its digits
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const char* const e = std::find(static_cast<const char*>(buf), static_cast<const char*>(res.ptr), 'e');
    if (e == res.ptr) return false;
    d.negative = std::signbit(v);
    d.digits.clear();
    for (const char* c = buf; c < e; ++c)
        if (*c != '.') d.digits += *c;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), res.ptr, exponent);
    d.point = exponent + 1;
    if (d.digits == "1") {
        // A power of ten the double only comes near may stand a place higher than the exact value.
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (d.point < 1 || d.point > 23 || std::fabs(v) != kPow10[d.point - 1]) return false;
    }
    return !d.digits.empty();
}

// Whether rounding the shortest digits to `keep` (as roundDigits counts) gives what rounding the exact value
// gives. The exact value lies within half an ulp of the shortest digits; for a normal double that is less
// than half a unit of the 15th digit, so: no rounding of theirs at up to 15 digits, or a rounding at up to 14
// of at most 15 digits, where no half-way point of 15 digits can lie between the two (it would read back as
// the same double as they), unless the digits are that half-way point themselves.
bool roundsAlike(const Decimal& s, int keep) {
    const int n = static_cast<int>(s.digits.size());
    if (keep < 0) return true;
    if (keep >= n) return keep <= 15;
    if (n > 15 || keep > 14) return false;
    return !(n == keep + 1 && s.digits[static_cast<size_t>(keep)] == '5');
}

// Keeps the first `keep` digits, rounding half away from zero on the digit after them.
void roundDigits(Decimal& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Digit i counted from the first significant one, zero beyond the held digits.
char digitAt(const Decimal& d, int i) {
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
}

std::string groupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ThousandSeparator;
        out += digits[i];
    }
    return out;
}

// One section of a format string, split into its parts.
struct Section {
    std::string prefix;  // literals before the first digit placeholder
    std::string middle;  // literals between placeholders of the integer part, shown after its digits
    std::string suffix;  // literals after the number
    int intPlaces = 0;
    int intRequired = 0;  // '0' places counted from the first '0' of the integer part
    int fracPlaces = 0;
    int fracRequired = 0;  // up to and including the last '0' after the point
    bool grouping = false;
    bool hasPoint = false;
    bool scientific = false;
    bool expPlus = false;
    char expChar = 'E';
    int expDigits = 0;
    bool empty = true;
};

Section parseSection(std::string_view f) {
    Section s;
    s.empty = f.empty();
    enum class Where { Prefix, Int, Frac, Exp } where = Where::Prefix;
    std::string pendingLiteral;
    auto literal = [&](std::string_view text) {
        switch (where) {
            case Where::Prefix:
                s.prefix += text;
                break;
            case Where::Int:
                pendingLiteral += text;
                break;
            case Where::Frac:
            case Where::Exp:
                s.suffix += text;
                break;
        }
    };
    bool sawIntZero = false;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            const size_t end = f.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? f.size() : end;
            literal(f.substr(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        if (where == Where::Exp) {
            if (c == '0') {
                ++s.expDigits;
                continue;
            }
            literal(std::string_view(&f[i], 1));
            continue;
        }
        if ((c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-') &&
            where != Where::Prefix) {
            s.scientific = true;
            s.expChar = c;
            s.expPlus = f[i + 1] == '+';
            if (where == Where::Int) s.middle += pendingLiteral, pendingLiteral.clear();
            where = Where::Exp;
            ++i;
            continue;
        }
        if (c == '#' || c == '0') {
            if (where == Where::Prefix) where = Where::Int;
            if (where == Where::Int) {
                s.middle += pendingLiteral;
                pendingLiteral.clear();
                ++s.intPlaces;
                if (c == '0') sawIntZero = true;
                if (sawIntZero) ++s.intRequired;
            } else {
                ++s.fracPlaces;
                if (c == '0') s.fracRequired = s.fracPlaces;
            }
            continue;
        }
        if (c == '.' && !s.hasPoint && where != Where::Frac) {
            if (where == Where::Int) s.middle += pendingLiteral, pendingLiteral.clear();
            s.hasPoint = true;
            where = Where::Frac;
            continue;
        }
        if (c == ',' && where != Where::Frac) {
            s.grouping = true;
            continue;
        }
        if (c == '.' && where == Where::Frac) continue;
        literal(std::string_view(&f[i], 1));
    }
    s.suffix = pendingLiteral + s.suffix;
    return s;
}

std::string formatFixed(const Section& s, Decimal d) {
    roundDigits(d, d.point + s.fracPlaces);
    std::string intDigits;
    for (int i = 0; i < d.point; ++i) intDigits += digitAt(d, i);
    const int minInt = s.intRequired > 0 ? s.intRequired : 1;
    if (static_cast<int>(intDigits.size()) < minInt)
        intDigits.insert(0, static_cast<size_t>(minInt) - intDigits.size(), '0');
    std::string frac;
    for (int i = 0; i < s.fracPlaces; ++i) frac += digitAt(d, d.point + i);
    while (static_cast<int>(frac.size()) > s.fracRequired && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string out = s.grouping ? groupThousands(intDigits) : intDigits;
    out += s.middle;
    if (!frac.empty()) {
        out += DecimalSeparator;
        out += frac;
    }
    return out;
}

std::string formatScientific(const Section& s, Decimal d) {
    const int intDigits = s.intPlaces > 0 ? s.intPlaces : 1;
    int exponent = 0;
    if (!d.digits.empty()) {
        roundDigits(d, intDigits + s.fracPlaces);
        exponent = d.point - intDigits;
    }
    std::string mant;
    for (int i = 0; i < intDigits; ++i) mant += digitAt(d, i);
    size_t lead = 0;
    while (lead + 1 < mant.size() && mant[lead] == '0' &&
           static_cast<int>(mant.size() - lead) > s.intRequired)
        ++lead;
    mant.erase(0, lead);
    std::string frac;
    for (int i = 0; i < s.fracPlaces; ++i) frac += digitAt(d, intDigits + i);
    while (static_cast<int>(frac.size()) > s.fracRequired && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string out = mant + s.middle;
    if (!frac.empty()) {
        out += DecimalSeparator;
        out += frac;
    }
    out += s.expChar;
    if (exponent < 0)
        out += '-';
    else if (s.expPlus)
        out += '+';
    std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(e.size()) < s.expDigits)
        e.insert(0, static_cast<size_t>(s.expDigits) - e.size(), '0');
    return out + e;
}

bool roundsToZero(const Section& s, Decimal d) {
    if (d.digits.empty()) return true;
    if (s.scientific) return false;
    roundDigits(d, d.point + s.fracPlaces);
    return d.digits.empty();
}

std::string special(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

std::string trimmedText(std::string_view s) {
    // Spaces around a typed number, including the no-break spaces a pasted number may carry.
    auto isSpace = [](std::string_view t, size_t i, bool back) -> size_t {
        if (!back) {
            if (i < t.size() && (t[i] == ' ' || t[i] == '\t')) return 1;
            if (i + 1 < t.size() && t.substr(i, 2) == "\xC2\xA0") return 2;
        } else {
            if (!t.empty() && (t.back() == ' ' || t.back() == '\t')) return 1;
            if (t.size() >= 2 && t.substr(t.size() - 2) == "\xC2\xA0") return 2;
        }
        return 0;
    };
    while (size_t n = isSpace(s, 0, false)) s.remove_prefix(n);
    while (size_t n = isSpace(s, 0, true)) s.remove_suffix(n);
    return std::string(s);
}

// Reads the integer part with optional grouping: digits, then groups of exactly three after a space.
bool readGroupedDigits(const std::string& s, size_t& pos, std::string& digits) {
    size_t groupLen = 0;
    bool grouped = false;
    while (pos < s.size()) {
        const char c = s[pos];
        if (c >= '0' && c <= '9') {
            digits += c;
            ++groupLen;
            ++pos;
            continue;
        }
        size_t spaceLen = 0;
        if (c == ' ')
            spaceLen = 1;
        else if (s.compare(pos, 2, "\xC2\xA0") == 0)
            spaceLen = 2;
        if (spaceLen == 0 || groupLen == 0) break;
        if (grouped && groupLen != 3) return false;
        if (!grouped && groupLen > 3) return false;
        grouped = true;
        groupLen = 0;
        pos += spaceLen;
        if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return false;
    }
    return !grouped || groupLen == 3;
}

std::string notANumber(std::string_view text) {
    return "«" + std::string(text) + "» er ikke et gyldig tall.";
}

}  // namespace

double RoundHalfEven(double v) {
    if (!std::isfinite(v)) return v;
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff < 0.5) return f;
    if (diff > 0.5) return f + 1.0;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

int32_t RoundToInt32(double v) {
    const double r = RoundHalfEven(v);
    if (std::isnan(r) || r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        throw EConvertError(FloatToStr(v) + " er utenfor området for et heltall.");
    return static_cast<int32_t>(r);
}

std::string FloatToStr(double v) {
    if (!std::isfinite(v)) return special(v);
    Decimal d;
    if (!shortestDecimal(v, d) || !roundsAlike(d, 15)) d = exactDecimal(v);
    roundDigits(d, 15);
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    if (d.point > 15 || d.point < -3) {
        out += d.digits[0];
        if (n > 1) {
            out += DecimalSeparator;
            out += d.digits.substr(1);
        }
        out += 'E';
        out += std::to_string(d.point - 1);
        return out;
    }
    if (d.point <= 0) {
        out += '0';
        out += DecimalSeparator;
        out += std::string(static_cast<size_t>(-d.point), '0');
        out += d.digits;
        return out;
    }
    for (int i = 0; i < d.point; ++i) out += digitAt(d, i);
    if (n > d.point) {
        out += DecimalSeparator;
        out += d.digits.substr(static_cast<size_t>(d.point));
    }
    return out;
}

struct NumberFormat::Sections {
    bool none = true;  // an empty format: FloatToStr's form
    Section first, negative, zero;
};

NumberFormat::NumberFormat(std::string_view format) {
    std::string_view parts[3];
    int count = 0;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i <= format.size(); ++i) {
        if (i < format.size() && quote) {
            if (format[i] == quote) quote = 0;
            continue;
        }
        if (i < format.size() && (format[i] == '"' || format[i] == '\'')) {
            quote = format[i];
            continue;
        }
        if (i == format.size() || (format[i] == ';' && count < 2)) {
            parts[count++] = format.substr(start, i - start);
            start = i + 1;
        }
    }
    auto s = std::make_shared<Sections>();
    s->none = format.empty();
    s->first = parseSection(parts[0]);
    if (count > 1) s->negative = parseSection(parts[1]);
    if (count > 2) s->zero = parseSection(parts[2]);
    sections_ = std::move(s);
}

std::string NumberFormat::operator()(double v) const {
    if (!std::isfinite(v)) return special(v);
    const Sections& f = *sections_;
    if (f.none) return FloatToStr(v);
    // The shortest digits where every rounding below goes as on the exact value's (roundsAlike).
    Decimal d;
    bool shortest = shortestDecimal(v, d);
    for (const Section* s : {&f.first, &f.negative, &f.zero}) {
        if (s != &f.first && s->empty) continue;
        shortest = shortest && !s->scientific && roundsAlike(d, d.point + s->fracPlaces);
    }
    if (!shortest) d = exactDecimal(v);
    // A value that rounds to zero is shown as zero, never as "-0".
    const Section* s = &f.first;
    bool minus = false;
    if (d.negative && !f.negative.empty && !roundsToZero(f.negative, d)) {
        s = &f.negative;
    } else if (roundsToZero(d.negative && !f.negative.empty ? f.negative : f.first, d)) {
        if (!f.zero.empty) s = &f.zero;
    } else if (d.negative) {
        minus = true;
    }
    if (s->intPlaces == 0 && s->fracPlaces == 0 && !s->scientific) return s->prefix + s->middle + s->suffix;
    Decimal magnitude = d;
    magnitude.negative = false;
    std::string number = s->scientific ? formatScientific(*s, magnitude) : formatFixed(*s, magnitude);
    return (minus ? "-" : "") + s->prefix + number + s->suffix;
}

std::string FormatFloat(std::string_view format, double v) {
    return NumberFormat(format)(v);
}

std::optional<double> TryStrToFloat(std::string_view text) {
    const std::string s = trimmedText(text);
    size_t pos = 0;
    std::string normal;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        if (s[pos] == '-') normal += '-';
        ++pos;
    }
    std::string intDigits;
    if (!readGroupedDigits(s, pos, intDigits)) return std::nullopt;
    std::string fracDigits;
    bool hasMark = false;
    if (pos < s.size() && (s[pos] == ',' || s[pos] == '.')) {
        hasMark = true;
        ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') fracDigits += s[pos++];
    }
    if (intDigits.empty() && fracDigits.empty()) return std::nullopt;
    (void)hasMark;
    normal += intDigits.empty() ? "0" : intDigits;
    if (!fracDigits.empty()) normal += "." + fracDigits;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        normal += 'e';
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) normal += s[pos++];
        const size_t expStart = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') normal += s[pos++];
        if (pos == expStart) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (res.ec != std::errc() || res.ptr != normal.data() + normal.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double StrToFloat(std::string_view text) {
    if (auto v = TryStrToFloat(text)) return *v;
    throw EConvertError(notANumber(text));
}

int64_t StrToInt(std::string_view text) {
    const std::string s = trimmedText(text);
    size_t pos = 0;
    bool neg = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) neg = s[pos++] == '-';
    std::string digits;
    if (!readGroupedDigits(s, pos, digits) || digits.empty() || pos != s.size())
        throw EConvertError("«" + std::string(text) + "» er ikke et gyldig heltall.");
    // The magnitude as unsigned, so that the most negative value fits and no sign has to be spliced in.
    uint64_t magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (res.ec != std::errc() || magnitude > limit)
        throw EConvertError("«" + std::string(text) + "» er utenfor området for et heltall.");
    return neg ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace rtl

// Field values from record bytes and back. Decoding never throws: junk reads as Null, as the files of other
// programs hold plenty of it. Encoding refuses what would not read back as written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"

namespace db {

namespace {

using namespace detail;

// dBase 7 and JDN-based stamps: the day of 30.12.1899 counted from the dBase 7 epoch (JDN 1721425).
constexpr double kDbase7EpochToOrigin = kJulianDayOfOrigin - 1721425;
constexpr double kMsPerDay = 86400000.0;

// Whether every byte is a, b or c; -1 stands for no byte, so that 0xFF is not taken for blank.
bool allBytes(const uint8_t* p, size_t n, uint8_t a, int b = -1, int c = -1) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != a && p[i] != b && p[i] != c) return false;
    return true;
}

bool parseNumber(const uint8_t* p, size_t n, double& out) {
    size_t b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == 0)) ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
    if (b == e || e - b > 255) return false;  // N and F are at most 255 wide: one length byte
    char buf[256];
    size_t k = 0;
    size_t i = b;
    bool neg = false;
    if (p[i] == '+' || p[i] == '-') neg = p[i++] == '-';
    if (i == e || !((p[i] >= '0' && p[i] <= '9') || p[i] == '.' || p[i] == ',')) return false;
    // A comma is the decimal mark of localised programs, or groups thousands when a point follows it.
    bool pointAfterComma = false, comma = false;
    for (size_t j = i; j < e; ++j) {
        if (p[j] == ',') comma = true;
        if (p[j] == '.' && comma) pointAfterComma = true;
    }
    for (; i < e; ++i) {
        const char c = static_cast<char>(p[i]);
        if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')
            buf[k++] = c;
        else if (c == ',' && !pointAfterComma)
            buf[k++] = '.';
        else if (c != ',')
            return false;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(buf, buf + k, v, std::chars_format::general);
    if (ec != std::errc() || ptr != buf + k || !std::isfinite(v)) return false;
    out = neg ? -v : v;
    return true;
}

Value decodeDate(const uint8_t* p, size_t n) {
    if (n != 8) return RawValue{std::string(reinterpret_cast<const char*>(p), n)};
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return Null{};
        const int digit = p[i] - '0';
        if (i < 4)
            y = y * 10 + digit;
        else if (i < 6)
            m = m * 10 + digit;
        else
            d = d * 10 + digit;
    }
    if (!rtl::IsValidDate(y, m, d)) return Null{};
    return DateValue{static_cast<int32_t>(rtl::EncodeDate(y, m, d))};
}

std::string fieldLabel(const FieldDef& f) {
    return f.name.empty() ? std::string("uten navn") : f.name;
}

[[noreturn]] void refuseKind(const FieldDef& f, const char* what) {
    throw EDatabaseError(
        ErrorKind::InvalidValue,
        "Feltet " + fieldLabel(f) + " (type " + std::string(1, f.type) + ") kan ikke ta imot " + what + ".");
}

const char* kindName(const Value& v) {
    switch (v.index()) {
        case 1:
            return "et tall";
        case 2:
            return "en dato";
        case 3:
            return "et tidspunkt";
        case 4:
            return "en logisk verdi";
        case 5:
            return "en tekst";
        case 6:
            return "rå byte av denne lengden";
        default:
            return "verdien";
    }
}

// The number in fixed notation rounded half away from zero to `decimals` places. The shortest text that
// reads back as the same double is rounded, so 2.675 becomes 2.68 as the user typed it, not 2.67.
std::string formatFixed(double v, int decimals) {
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.erase(0, 1);
    }
    const size_t dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    bool up = false;
    if (fp.size() > static_cast<size_t>(decimals)) {
        up = fp[decimals] >= '5';
        fp.resize(decimals);
    }
    fp.append(decimals - fp.size(), '0');
    if (up) {
        std::string digits = ip + fp;
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
        ip = digits.substr(0, digits.size() - decimals);
        fp = digits.substr(digits.size() - decimals);
    }
    if (ip.empty()) ip.push_back('0');
    const bool zero =
        ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
    std::string out = (neg && !zero) ? "-" : "";
    out += ip;
    if (decimals > 0) out += "." + fp;
    return out;
}

void putRightAligned(uint8_t* dst, size_t width, const std::string& s) {
    std::memset(dst, ' ', width);
    std::memcpy(dst + width - s.size(), s.data(), s.size());
}

void encodeNumberText(const FieldDef& f, double v, uint8_t* dst) {
    if (!std::isfinite(v))
        throw EDatabaseError(ErrorKind::InvalidValue, "Verdien kan ikke lagres i feltet " + fieldLabel(f) +
                                                          ": den er ikke et endelig tall.");
    std::string s = formatFixed(v, f.decimals);
    if (s.size() > f.length) {
        // dBase writes fractions below one without the leading zero when the field is that narrow
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
    }
    if (s.size() > f.length) {
        // A decimals byte wider than the field (a damaged descriptor) would fill the message with digits.
        if (f.decimals >= f.length)
            throw EDatabaseError(ErrorKind::InvalidValue,
                                 "Feltet " + fieldLabel(f) + " kan ikke ta tall: tabellhodet gir det " +
                                     detail::decimalsText(f.decimals) + ", men bredden er bare " +
                                     std::to_string(f.length) + ".");
        std::string shown = formatFixed(v, f.decimals);
        std::replace(shown.begin(), shown.end(), '.', ',');  // as the user writes it
        throw EDatabaseError(ErrorKind::InvalidValue,
                             "Tallet " + shown + " får ikke plass i feltet " + fieldLabel(f) + " (bredde " +
                                 std::to_string(f.length) + ", " + detail::decimalsText(f.decimals) + ").");
    }
    putRightAligned(dst, f.length, s);
}

bool isBinaryType(const HeaderInfo& h, const FieldDef& f) {
    switch (f.type) {
        case 'I':
        case '+':
        case 'O':
        case '@':
        case 'Y':
        case 'T':
        case '0':
            return true;
        case 'B':
            return h.flavour == Flavour::VisualFoxPro && f.length == 8;
        case 'M':
        case 'G':
        case 'P':
            return f.length == 4;  // Visual FoxPro keeps memo block numbers in binary
        case 'V':
        case 'Q':
        case 'W':
            return true;
        default:
            return false;
    }
}

int32_t checkedInt32(const FieldDef& f, double v) {
    if (!std::isfinite(v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
        throw EDatabaseError(
            ErrorKind::InvalidValue,
            "Tallet " + formatFixed(v, 6) + " kan ikke lagres i heltallsfeltet " + fieldLabel(f) + ".");
    return static_cast<int32_t>(v);
}

bool flagBit(const HeaderInfo& h, int bit, const uint8_t* record) {
    return bit >= 0 && (record[h.nullFlagsOffset + bit / 8] >> (bit % 8) & 1) != 0;
}

void setFlagBit(const HeaderInfo& h, int bit, bool on, uint8_t* record) {
    if (bit < 0) return;
    uint8_t& b = record[h.nullFlagsOffset + bit / 8];
    const auto mask = static_cast<uint8_t>(1u << (bit % 8));
    b = on ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

// The bytes a Visual FoxPro V or Q field holds: shorter than the field when its length bit is set.
size_t varLength(const HeaderInfo& h, const FieldDef& f, const uint8_t* record) {
    if (f.length == 0 || !flagBit(h, f.varLengthBit, record)) return f.length;
    return std::min<size_t>(record[f.offset + f.length - 1], f.length - 1);
}

}  // namespace

Value decodeField(const HeaderInfo& h, const FieldDef& f, const uint8_t* record) {
    const uint8_t* p = record + f.offset;
    const size_t n = f.length;
    auto raw = [&]() -> Value { return RawValue{std::string(reinterpret_cast<const char*>(p), n)}; };
    const bool db7 = h.flavour == Flavour::DBase7;
    // A null field's own bytes are blank; other writers fill _NullFlags with spaces, so a set bit over a
    // value is not believed.
    if (flagBit(h, f.nullBit, record) && (allBytes(p, n, ' ') || allBytes(p, n, 0))) return Null{};
    switch (f.type) {
        case 'V':
        case 'Q': {
            const size_t len = varLength(h, f, record);
            const std::string_view bytes(reinterpret_cast<const char*>(p), len);
            if (f.type == 'Q') return RawValue{std::string(bytes)};
            return TextValue{decodeText(h.codePage, bytes)};
        }
        case 'C': {
            size_t e = 0;
            while (e < n && p[e] != 0) ++e;  // NUL ends the text: what follows is padding or junk
            while (e > 0 && p[e - 1] == ' ') --e;
            if (e == 0) return Null{};
            return TextValue{decodeText(h.codePage, std::string_view(reinterpret_cast<const char*>(p), e))};
        }
        case 'N':
        case 'F': {
            double v = 0;
            if (!parseNumber(p, n, v)) return Null{};
            return v;
        }
        case 'D':
            if (n == 8 && (allBytes(p, n, ' ', 0) || allBytes(p, n, '0', ' ', 0))) return Null{};
            return decodeDate(p, n);
        case 'L':
            if (n != 1) return raw();
            switch (p[0]) {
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
                    return Null{};
            }
        case 'I':
        case '+':
            if (n != 4) return raw();
            if (db7) {
                if (allBytes(p, n, 0)) return Null{};
                return static_cast<double>(static_cast<int32_t>(be32(p) ^ 0x80000000u));
            }
            return static_cast<double>(static_cast<int32_t>(le32(p)));
        case 'B':
            if (h.flavour != Flavour::VisualFoxPro || n != 8) return raw();
            return bitsToDouble(le64(p));
        case 'O': {
            if (n != 8) return raw();
            if (allBytes(p, n, 0)) return Null{};
            uint64_t bits = be64(p);
            bits = (bits & 0x8000000000000000ULL) ? (bits ^ 0x8000000000000000ULL) : ~bits;
            const double v = bitsToDouble(bits);
            if (!std::isfinite(v)) return Null{};
            return v;
        }
        case 'Y':
            if (n != 8) return raw();
            return static_cast<double>(static_cast<int64_t>(le64(p))) / 10000.0;
        case 'T': {
            if (n != 8) return raw();
            const int32_t jday = static_cast<int32_t>(le32(p));
            const int32_t ms = static_cast<int32_t>(le32(p + 4));
            if (jday == 0 && ms == 0) return Null{};
            if (jday < 1721426 || jday > 5373484 || ms < 0 || ms >= 86400000) return Null{};
            return DateTimeValue{static_cast<double>(jday - kJulianDayOfOrigin) + ms / kMsPerDay};
        }
        case '@': {
            if (n != 8) return raw();
            if (allBytes(p, n, 0)) return Null{};
            const double ms = bitsToDouble(be64(p));
            if (!std::isfinite(ms) || ms < 0 || ms > 1e17) return Null{};
            return DateTimeValue{ms / kMsPerDay - kDbase7EpochToOrigin};
        }
        default:
            return raw();
    }
}

void encodeField(const HeaderInfo& h, const FieldDef& f, const Value& v, uint8_t* record) {
    uint8_t* p = record + f.offset;
    const size_t n = f.length;
    if (const auto* r = std::get_if<RawValue>(&v)) {
        if (r->bytes.size() != n) refuseKind(f, "rå byte av en annen lengde enn feltets");
        std::memcpy(p, r->bytes.data(), n);
        return;
    }
    if (isNull(v)) {
        std::memset(p, isBinaryType(h, f) ? 0 : ' ', n);
        setFlagBit(h, f.varLengthBit, false, record);
        setFlagBit(h, f.nullBit, true, record);
        return;
    }
    setFlagBit(h, f.nullBit, false, record);
    const bool db7 = h.flavour == Flavour::DBase7;
    switch (f.type) {
        case 'C': {
            const auto* t = std::get_if<TextValue>(&v);
            if (!t) refuseKind(f, kindName(v));
            std::string bad;
            const auto bytes = encodeText(h.codePage, t->utf8, &bad);
            if (!bytes)
                throw EDatabaseError(ErrorKind::InvalidValue,
                                     "Tegnet «" + bad + "» kan ikke lagres i feltet " + fieldLabel(f) +
                                         " (tegnsett " + std::to_string(h.codePage) + ").");
            if (bytes->size() > n)
                throw EDatabaseError(ErrorKind::InvalidValue,
                                     "Teksten er for lang for feltet " + fieldLabel(f) + ": " +
                                         std::to_string(bytes->size()) + " tegn, feltet har plass til " +
                                         std::to_string(n) + ".");
            std::memset(p, ' ', n);
            std::memcpy(p, bytes->data(), bytes->size());
            return;
        }
        case 'V': {
            const auto* t = std::get_if<TextValue>(&v);
            if (!t) refuseKind(f, kindName(v));
            std::string bad;
            const auto bytes = encodeText(h.codePage, t->utf8, &bad);
            if (!bytes)
                throw EDatabaseError(ErrorKind::InvalidValue,
                                     "Tegnet «" + bad + "» kan ikke lagres i feltet " + fieldLabel(f) +
                                         " (tegnsett " + std::to_string(h.codePage) + ").");
            const size_t room = f.varLengthBit >= 0 ? n - (bytes->size() < n ? 1 : 0) : n;
            if (bytes->size() > room)
                throw EDatabaseError(ErrorKind::InvalidValue,
                                     "Teksten er for lang for feltet " + fieldLabel(f) + ": " +
                                         std::to_string(bytes->size()) + " tegn, feltet har plass til " +
                                         std::to_string(n) + ".");
            std::memset(p, f.varLengthBit >= 0 ? 0 : ' ', n);
            std::memcpy(p, bytes->data(), bytes->size());
            const bool shorter = f.varLengthBit >= 0 && bytes->size() < n;
            if (shorter) p[n - 1] = static_cast<uint8_t>(bytes->size());
            setFlagBit(h, f.varLengthBit, shorter, record);
            return;
        }
        case 'N':
        case 'F': {
            const auto* d = std::get_if<double>(&v);
            if (!d) refuseKind(f, kindName(v));
            encodeNumberText(f, *d, p);
            return;
        }
        case 'D': {
            int32_t days;
            if (const auto* d = std::get_if<DateValue>(&v))
                days = d->days;
            else if (const auto* dt = std::get_if<DateTimeValue>(&v);
                     dt && std::isfinite(dt->value) && std::fabs(dt->value) < 4e6)
                days = static_cast<int32_t>(std::floor(dt->value));
            else
                refuseKind(f, kindName(v));
            if (n != 8) refuseKind(f, "en dato (feltet er ikke 8 byte langt)");
            const rtl::YMD ymd = rtl::DecodeDate(days);
            if (ymd.year < 1 || ymd.year > 9999)
                throw EDatabaseError(ErrorKind::InvalidValue,
                                     "Datoen kan ikke lagres i feltet " + fieldLabel(f) + ": året " +
                                         std::to_string(ymd.year) + " er utenfor 1–9999.");
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", ymd.year, ymd.month, ymd.day);
            std::memcpy(p, buf, 8);
            return;
        }
        case 'L': {
            const auto* b = std::get_if<bool>(&v);
            if (!b || n != 1) refuseKind(f, kindName(v));
            p[0] = *b ? 'T' : 'F';
            return;
        }
        case 'I':
        case '+': {
            const auto* d = std::get_if<double>(&v);
            if (!d || n != 4) refuseKind(f, kindName(v));
            const int32_t i = checkedInt32(f, *d);
            if (db7)
                putBe32(p, static_cast<uint32_t>(i) ^ 0x80000000u);
            else
                putLe32(p, static_cast<uint32_t>(i));
            return;
        }
        case 'B':
        case 'O':
        case 'Y': {
            const auto* d = std::get_if<double>(&v);
            if (!d || n != 8 || (f.type == 'B' && h.flavour != Flavour::VisualFoxPro))
                refuseKind(f, kindName(v));
            if (!std::isfinite(*d))
                throw EDatabaseError(
                    ErrorKind::InvalidValue,
                    "Verdien kan ikke lagres i feltet " + fieldLabel(f) + ": den er ikke et endelig tall.");
            if (f.type == 'B') {
                putLe64(p, doubleToBits(*d));
            } else if (f.type == 'O') {
                uint64_t bits = doubleToBits(*d == 0 ? 0.0 : *d);
                bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
                putBe64(p, bits);
            } else {
                const double scaled = std::round(*d * 10000.0);
                if (std::fabs(scaled) >= 9.2e18)
                    throw EDatabaseError(ErrorKind::InvalidValue,
                                         "Beløpet får ikke plass i feltet " + fieldLabel(f) + ".");
                putLe64(p, static_cast<uint64_t>(static_cast<int64_t>(scaled)));
            }
            return;
        }
        case 'T':
        case '@': {
            double dt;
            if (const auto* x = std::get_if<DateTimeValue>(&v))
                dt = x->value;
            else if (const auto* d = std::get_if<DateValue>(&v))
                dt = d->days;
            else
                refuseKind(f, kindName(v));
            if (n != 8 || !std::isfinite(dt) || dt < -693593 || dt > 2958465)
                refuseKind(f, "dette tidspunktet");
            if (f.type == 'T') {
                const double day = std::floor(dt);
                int64_t ms = std::llround((dt - day) * kMsPerDay);
                int64_t jday = static_cast<int64_t>(day) + kJulianDayOfOrigin;
                if (ms >= 86400000) {
                    ms -= 86400000;
                    ++jday;
                }
                putLe32(p, static_cast<uint32_t>(jday));
                putLe32(p + 4, static_cast<uint32_t>(ms));
            } else {
                const double ms = std::round((dt + kDbase7EpochToOrigin) * kMsPerDay);
                putBe64(p, doubleToBits(ms));
            }
            return;
        }
        default:
            refuseKind(f, kindName(v));
    }
}

}  // namespace db

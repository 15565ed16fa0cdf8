#include "platform/db/mdx_format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/field_bytes.h"
#include "platform/db/field_codec.h"

namespace db::mdx {

using detail::le16;
using detail::le32;
using detail::putLe16;
using detail::putLe32;

// Callers pass what as a sentence fragment without a full stop; the file name goes before it and
// the stop is added here.
void damaged(std::string_view fileName, const std::string& what) {
    throw EDatabaseError(ErrorKind::Damaged,
                         "Indeksfilen " + std::string(fileName) + " er skadet: " + what + ".");
}

namespace {

// Reads a fixed-width text field: it ends at the first NUL or after n bytes, so a name that fills
// the field needs no terminator. Spaces are dropped only at the end, after the NUL has been found.
std::string trimmed(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    while (len > 0 && p[len - 1] == ' ') --len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// Digits of |v| as the format packs them: significant digits without leading or trailing zeros, and how many
// of them stand before the decimal point (negative: zeros after the point before the first digit). The digit
// count in byte 1 is that of the number's text as other dBase programs count it (their searches compare that
// many digits): without leading zeros and the point, trailing zeros dropped only after the point.
void packDigits(bool negative, std::string_view intPart, std::string_view frac, uint8_t* key) {
    while (!intPart.empty() && intPart.front() == '0') intPart.remove_prefix(1);
    // Only this copy loses its trailing zeros for the count; frac itself stays whole, because the
    // digits built below are trimmed by a different rule. For 100 the count is 3, though the only
    // digit stored is 1.
    std::string_view shownFrac = frac;
    while (!shownFrac.empty() && shownFrac.back() == '0') shownFrac.remove_suffix(1);
    // The count has five bits in byte 1, so 31 is the largest that can be stored.
    const size_t counted = std::min<size_t>(intPart.size() + shownFrac.size(), 31);
    std::string digits(intPart);
    int before = static_cast<int>(intPart.size());
    // With no integer part, zeros after the point move into the exponent. For 0.05, frac 05
    // becomes 5 and before becomes -1, while the count stays 2.
    if (digits.empty()) {
        while (!frac.empty() && frac.front() == '0') {
            frac.remove_prefix(1);
            --before;
        }
    }
    digits += frac;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // Ten bytes of two digits each follow the first two bytes; digits past the twentieth are cut
    // off, not rounded.
    if (digits.size() > 20) digits.resize(20);
    std::memset(key, 0, kNumericKeyLength);
    // Reached for zero and for values that round to it, such as -0.001 at two decimals. The sign
    // is left out, so all zeros get one key, and the count of 0 is what numericSign recognises.
    if (digits.empty()) {
        key[0] = 0x34;
        key[1] = 0x01;
        return;
    }
    // 0x34 stands for no digits before the point. 123.45 gives 0x37 here, 0x15 in the next byte
    // (count 5, shifted left two, plus 1), then 12 34 50.
    key[0] = static_cast<uint8_t>(0x34 + before);
    key[1] = static_cast<uint8_t>((counted << 2) | 0x01 | (negative ? 0x80 : 0));
    // The first digit of each pair goes in the high half of its byte, so comparing the bytes from
    // the left compares the digits in order. The memset above leaves unused halves at zero.
    for (size_t i = 0; i < digits.size(); ++i) {
        const auto d = static_cast<uint8_t>(digits[i] - '0');
        key[2 + i / 2] |= i % 2 == 0 ? static_cast<uint8_t>(d << 4) : d;
    }
}

// Formats the value with a fixed number of decimals, so that rounding happens in decimal text
// before the digits are packed. NaN and infinities get the key of zero.
void numericKeyWithDecimals(double v, int decimals, uint8_t* key) {
    if (!std::isfinite(v)) v = 0;
    // The largest double has 309 digits before the point; with the point and 18 decimals that is
    // 328 characters, so nothing is cut off.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 18), std::fabs(v));
    std::string_view s(buf);
    const size_t point = s.find('.');
    // With zero decimals the text has no point, and the whole of it is the integer part. The sign
    // travels separately because the text was made from the absolute value.
    packDigits(v < 0, s.substr(0, point), point == std::string_view::npos ? "" : s.substr(point + 1), key);
}

// The key of a number field written plainly (spaces, a minus, digits, a point and no more decimals than the
// field has, or spaces alone), made from its digits as numericKeyWithDecimals makes it from the value; false
// for anything else, which is read as a value. Fifteen digits at most: a double holds them exactly.
bool plainNumberKey(const uint8_t* p, size_t n, int decimals, uint8_t* key) {
    size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    if (i == n) {
        packDigits(false, "", "", key);
        return true;
    }
    const bool negative = p[i] == '-';
    if (negative) ++i;
    const auto* text = reinterpret_cast<const char*>(p);
    const size_t intFrom = i;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
    const std::string_view intPart(text + intFrom, i - intFrom);
    std::string_view frac;
    if (i < n && p[i] == '.') {
        const size_t fracFrom = ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
        frac = std::string_view(text + fracFrom, i - fracFrom);
        if (frac.empty()) return false;
    }
    if (i != n || intPart.empty() || frac.size() > static_cast<size_t>(std::clamp(decimals, 0, 18)))
        return false;
    size_t significant = intPart.size() + frac.size();
    for (size_t k = 0; k < intPart.size() && intPart[k] == '0'; ++k) --significant;
    if (significant > 15) return false;
    packDigits(negative, intPart, frac, key);
    return true;
}

int numericSign(const uint8_t* k) {
    if (((k[1] >> 2) & 0x1F) == 0) return 0;
    return (k[1] & 0x80) ? -1 : 1;
}

// Orders by sign, then by the exponent byte, then by the packed digits. The order holds because
// digits are stored without leading zeros: a higher exponent means a larger magnitude. For two
// negative keys the result is turned round. The digit count in byte 1 is used only to tell zero
// from the rest.
int compareNumeric(const uint8_t* a, const uint8_t* b) {
    const int sa = numericSign(a), sb = numericSign(b);
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    int c = static_cast<int>(a[0]) - static_cast<int>(b[0]);
    if (c == 0) c = std::memcmp(a + 2, b + 2, 10);
    return sa < 0 ? -c : c;
}

// A date key is a double in eight bytes, least significant first, so it has to be decoded before
// it can be ordered; a byte comparison would give the wrong order.
double dateKeyValue(const uint8_t* k) {
    return detail::bitsToDouble(detail::le64(k));
}

// Why a tag's key length cannot be a key of its type; empty when it can.
std::string keyLengthProblem(const TagInfo& t) {
    const std::string length = "nøkkellengde " + std::to_string(t.keyLength);
    switch (t.keyType) {
        case 'N':
        case 'F':
            if (t.keyLength != kNumericKeyLength)
                return length + ", men en tallnøkkel er " + std::to_string(kNumericKeyLength) + " byte";
            return {};
        case 'D':
            if (t.keyLength != kDateKeyLength)
                return length + ", men en datonøkkel er " + std::to_string(kDateKeyLength) + " byte";
            return {};
        // Stands for character keys: parseTag has already turned away other types before it asks.
        default:
            if (t.keyLength == 0 || t.keyLength > kMaxCharKey)
                return length + ", men en tekstnøkkel er 1 til " + std::to_string(kMaxCharKey) + " byte";
            return {};
    }
}

}  // namespace

FileHeader parseFileHeader(const uint8_t* b, size_t size, std::string_view fileName) {
    // Comes first, since the reads below take a full header of 2048 bytes for granted.
    if (size < kHeaderPages * kPageSize) damaged(fileName, "filhodet er ufullstendig");
    FileHeader h;
    h.version = b[0];
    h.tableName = trimmed(b + 4, 16);
    h.blockPages = le16(b + 20);
    h.blockSize = le16(b + 22);
    h.production = b[24] != 0;
    h.tagsInUse = le16(b + 28);
    h.pages = le32(b + 32);
    h.firstFree = le32(b + 36);
    h.changeCounter = le32(b + kChangeCounterOffset);
    if (h.version != 2) damaged(fileName, "ukjent versjon " + std::to_string(h.version));
    if (h.blockPages != kBlockPages || h.blockSize != kBlockSize)
        damaged(fileName, "blokkstørrelsen " + std::to_string(h.blockSize) + " støttes ikke");
    if (b[26] != kTagEntryLength) damaged(fileName, "ukjent lengde på indekstabellen");
    // The table starts at byte 544 of 2048 and entries are 32 bytes, which leaves room for 47. A
    // higher count would lead a reader of the entries into the first block after the header.
    if (h.tagsInUse > kMaxTags) damaged(fileName, "for mange indekser (" + std::to_string(h.tagsInUse) + ")");
    return h;
}

// Fills the header in place. Bytes 27, 30, 31 and 47 and everything from byte 52 on are left as
// they were, so the table stamp and the tag table in the same buffer survive.
void writeFileHeader(const FileHeader& h, uint8_t* b) {
    const auto date = detail::todayHeaderDate(0x8B);
    b[0] = h.version;
    b[1] = date.yy;
    b[2] = date.mm;
    b[3] = date.dd;
    std::memset(b + 4, 0, 16);
    std::memcpy(b + 4, h.tableName.data(), std::min<size_t>(h.tableName.size(), 16));
    putLe16(b + 20, h.blockPages);
    putLe16(b + 22, h.blockSize);
    b[24] = h.production ? 1 : 0;
    b[25] = kTagEntries;
    b[26] = kTagEntryLength;
    putLe16(b + 28, h.tagsInUse);
    putLe32(b + 32, h.pages);
    putLe32(b + 36, h.firstFree);
    putLe32(b + 40, 0);
    b[44] = date.yy;
    b[45] = date.mm;
    b[46] = date.dd;
    putLe32(b + kChangeCounterOffset, h.changeCounter);
}

// Takes 20 bytes at b: a 4-byte count, then size and time of 8 bytes each. The time is stored as
// unsigned, and readTableStamp casts it back, so negative times survive.
void writeTableStamp(const TableStamp& s, uint8_t* b) {
    putLe32(b, s.count);
    detail::putLe64(b + 4, s.size);
    detail::putLe64(b + 12, static_cast<uint64_t>(s.mtimeNs));
}

TableStamp readTableStamp(const uint8_t* b) {
    return {le32(b), detail::le64(b + 4), static_cast<int64_t>(detail::le64(b + 12))};
}

// The entry e supplies only the header page and the name; everything else comes from the tag
// header th, which must be a whole block, as the filter text runs to byte 981.
TagInfo parseTag(const uint8_t* e, const uint8_t* th, std::string_view fileName) {
    TagInfo t;
    t.headerPage = le32(e);
    t.name = trimmed(e + 4, 11);
    t.keyType = static_cast<char>(th[9]);
    t.rootPage = le32(th);
    t.keyFormat = th[8];
    t.keyLength = le16(th + 12);
    t.maxKeys = le16(th + 14);
    t.itemLength = le16(th + 18);
    t.expression = trimmed(th + 24, 220);
    t.hasFilter = th[245] != 0;
    if (t.hasFilter) t.filter = trimmed(th + 762, 220);
    const std::string tag = "indeksen " + t.name;
    if (t.keyType != 'C' && t.keyType != 'N' && t.keyType != 'D' && t.keyType != 'F')
        damaged(fileName, tag + " har ukjent nøkkeltype");
    if (const std::string why = keyLengthProblem(t); !why.empty()) damaged(fileName, tag + " har " + why);
    // An entry is a 4-byte pointer plus the key. This test also keeps itemLength above zero for
    // the division below.
    if (t.itemLength < t.keyLength + 4u || t.itemLength % 4 != 0 || t.itemLength > kBlockSize - 12)
        damaged(fileName, tag + " har ugyldig lengde " + std::to_string(t.itemLength) + " på en oppføring");
    // The 12 bytes outside the entries are the 8 before the first one and the 4 of the pointer
    // after the last. With 16-byte entries, 1012 / 16 gives 63. Holding maxKeys to this keeps the
    // reads in parseNode inside the block.
    const uint16_t fit = static_cast<uint16_t>((kBlockSize - 12) / t.itemLength);
    if (t.maxKeys > fit)
        damaged(fileName, tag + " sier at en side rommer " + std::to_string(t.maxKeys) +
                              " nøkler, men bare " + std::to_string(fit) + " får plass");
    if (t.maxKeys == 0) t.maxKeys = fit;
    return t;
}

// The key format and type are stored here as well as in the tag header, so both must be written
// from the same TagInfo. The name is cut to 10 bytes, which leaves the eleventh as a NUL.
void writeTagEntry(const TagInfo& t, uint8_t left, uint8_t right, uint8_t parent, uint8_t* e) {
    std::memset(e, 0, kTagEntryLength);
    putLe32(e, t.headerPage);
    std::memcpy(e + 4, t.name.data(), std::min<size_t>(t.name.size(), 10));
    e[15] = t.keyFormat;
    e[16] = left;
    e[17] = right;
    e[18] = parent;
    e[19] = 0x02;
    e[20] = static_cast<uint8_t>(t.keyType);
}

// Clears the whole block first, so bytes not set here are zero, including the one that ends an
// expression cut to 219 bytes. The root page must be known by now.
void writeTagHeader(const TagInfo& t, uint8_t* b) {
    std::memset(b, 0, kBlockSize);
    putLe32(b, t.rootPage);
    putLe32(b + 4, kBlockPages);
    b[8] = t.keyFormat;
    b[9] = static_cast<uint8_t>(t.keyType);
    b[11] = 0x1B;
    putLe16(b + 12, t.keyLength);
    putLe16(b + 14, t.maxKeys);
    putLe16(b + 16, t.keyType == 'C' ? 0 : 1);
    putLe16(b + 18, t.itemLength);
    b[23] = t.unique() ? 1 : 0;
    std::memcpy(b + 24, t.expression.data(), std::min<size_t>(t.expression.size(), 219));
    b[245] = t.hasFilter ? 1 : 0;
    b[246] = 1;
    const auto date = detail::todayHeaderDate(0x8B);
    b[257] = date.yy;
    b[258] = date.mm;
    b[259] = date.dd;
}

// Sets the key layout, format and expression only; name and pages are left to the caller. When it
// returns false, t is unchanged.
bool tagForField(const FieldDef& f, TagInfo& t, std::string& why) {
    switch (f.type) {
        case 'C':
            if (f.length == 0 || f.length > kMaxCharKey) {
                why = "feltet " + f.name + " er lengre enn " + std::to_string(kMaxCharKey) + " tegn";
                return false;
            }
            t.keyType = 'C';
            t.keyLength = static_cast<uint16_t>(f.length);
            break;
        case 'N':
        case 'F':
            t.keyType = 'N';
            t.keyLength = kNumericKeyLength;
            break;
        case 'D':
            t.keyType = 'D';
            t.keyLength = kDateKeyLength;
            break;
        default:
            why = "feltet " + f.name + " har typen " + std::string(1, f.type) + ", som ikke kan indekseres";
            return false;
    }
    // Rounds pointer plus key up to a multiple of 4: a 10-byte text key needs 14 and gets 16, so a
    // node holds 63 entries. A date key takes exactly 12, which gives 84.
    t.itemLength = static_cast<uint16_t>((t.keyLength + 4 + 3) / 4 * 4);
    t.maxKeys = static_cast<uint16_t>((kBlockSize - 12) / t.itemLength);
    t.keyFormat = 0x10;
    t.expression = f.name;
    return true;
}

// Unpacks a block into separate key and pointer arrays, dropping the padding after each key.
Node parseNode(const TagInfo& t, uint32_t page, const uint8_t* b, std::string_view fileName) {
    Node n;
    n.page = page;
    const uint32_t count = le32(b);
    if (count > t.maxKeys)
        damaged(fileName, "side " + std::to_string(page) + " i indeksen " + t.name + " har " +
                              std::to_string(count) + " nøkler");
    // The pointer after the last entry tells the kinds apart: page 0 is the file header and cannot
    // be a child, so zero means a leaf. In a branch it is the extra child, for keys beyond the
    // last one.
    const uint32_t trailing = le32(b + 8 + count * t.itemLength);
    n.leaf = trailing == 0;
    n.keys.resize(static_cast<size_t>(count) * t.keyLength);
    n.ptrs.resize(count + (n.leaf ? 0 : 1));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* item = b + 8 + i * t.itemLength;
        n.ptrs[i] = le32(item);
        std::memcpy(n.keys.data() + static_cast<size_t>(i) * t.keyLength, item + 4, t.keyLength);
    }
    if (!n.leaf) n.ptrs[count] = trailing;
    return n;
}

// The inverse of parseNode. The node must hold no more than maxKeys keys, and a branch one more
// pointer than it has keys. A leaf's trailing pointer stays zero from the memset, which is how it
// is recognised when read back.
void writeNode(const TagInfo& t, const Node& n, uint8_t* b) {
    std::memset(b, 0, kBlockSize);
    const size_t count = n.count(t.keyLength);
    putLe32(b, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        uint8_t* item = b + 8 + i * t.itemLength;
        putLe32(item, n.ptrs[i]);
        std::memcpy(item + 4, n.key(i, t.keyLength), t.keyLength);
    }
    if (!n.leaf) putLe32(b + 8 + count * t.itemLength, n.ptrs[count]);
}

void makeKey(const HeaderInfo& h, const FieldDef& f, const TagInfo& t, const uint8_t* record, uint8_t* key) {
    switch (t.keyType) {
        case 'C': {
            const uint8_t* p = record + f.offset;
            const size_t n = std::min<size_t>(f.length, t.keyLength);
            std::memcpy(key, p, n);
            std::memset(key + n, ' ', t.keyLength - n);
            return;
        }
        case 'D': {
            // A tag over a million records reads every date: the plain ones straight from their digits.
            double jd = 0;
            int32_t days = 0;
            if (const fieldbytes::Read r = fieldbytes::plainDate(record + f.offset, f.length, days);
                r != fieldbytes::Read::Other) {
                jd = r == fieldbytes::Read::Value ? days + detail::kJulianDayOfOrigin : 0;
            } else {
                const Value v = decodeField(h, f, record);
                if (const auto* d = std::get_if<DateValue>(&v)) jd = d->days + detail::kJulianDayOfOrigin;
            }
            detail::putLe64(key, detail::doubleToBits(jd));
            return;
        }
        default: {
            if (f.nullBit < 0 && plainNumberKey(record + f.offset, f.length, f.decimals, key)) return;
            const Value v = decodeField(h, f, record);
            const double* d = std::get_if<double>(&v);
            numericKeyWithDecimals(d ? *d : 0.0, f.decimals, key);
            return;
        }
    }
}

// Keys are stored the same way for ascending and descending tags; only the sign of the result
// differs. Code that searches or inserts must therefore order keys through this function and not
// by their bytes.
int compareKeys(const TagInfo& t, const uint8_t* a, const uint8_t* b) {
    int c;
    switch (t.keyType) {
        case 'C':
            c = std::memcmp(a, b, t.keyLength);
            break;
        case 'D': {
            const double x = dateKeyValue(a), y = dateKeyValue(b);
            c = x < y ? -1 : (x > y ? 1 : 0);
            break;
        }
        default:
            c = compareNumeric(a, b);
            break;
    }
    return t.descending() ? -c : c;
}

// With no field to take decimals from, ten are used; anything finer is rounded away.
void numericKey(double v, uint8_t* key) {
    numericKeyWithDecimals(v, 10, key);
}

// Adds up the digits by their place: 0x37 0x15 12 34 50 has n 5 and before 3, so the first digit
// counts 100 and the sum is 123.45. The count may be as high as 31, but only 20 digits are stored,
// hence the second limit in the loop.
double numericKeyValue(const uint8_t* k) {
    const int n = (k[1] >> 2) & 0x1F;
    const int before = static_cast<int>(k[0]) - 0x34;
    double v = 0;
    for (int i = 0; i < n && i < 20; ++i) {
        const int d = (k[2 + i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F;
        v += d * std::pow(10.0, before - 1 - i);
    }
    return (k[1] & 0x80) ? -v : v;
}

}  // namespace db::mdx

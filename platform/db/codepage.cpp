#include "platform/db/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/db/codepage_iconv.h"
#include "platform/db/codepage_tables.h"

namespace db {
namespace {

struct Driver {
    uint8_t ldid;
    int codePage;
};

// Language driver bytes (byte 29) as dBase and FoxPro write them.
constexpr Driver kDrivers[] = {
    {0x01, 437},
    {0x02, 850},
    {0x03, 1252},
    {0x08, 865},
    {0x09, 437},
    {0x0A, 850},
    {0x0B, 437},
    {0x0D, 437},
    {0x0E, 850},
    {0x0F, 437},
    {0x10, 850},
    {0x11, 437},
    {0x12, 850},
    {0x14, 850},
    {0x15, 437},
    {0x16, 850},
    {0x17, 865},
    {0x18, 437},
    {0x19, 437},
    {0x1A, 850},
    {0x1B, 437},
    {0x1C, 863},
    {0x1D, 850},
    {0x1F, 852},
    {0x22, 852},
    {0x23, 852},
    {0x24, 860},
    {0x25, 850},
    {0x26, 866},
    {0x37, 850},
    {0x40, 852},
    {0x57, 1252},
    {0x58, 1252},
    {0x59, 1252},
    {0x64, 852},
    {0x65, 866},
    {0x66, 865},
    {0x67, 861},
    {0x69, 620},
    {0x6A, 737},
    {0x6B, 857},
    {0x6C, 863},
    {0x86, 737},
    {0x87, 852},
    {0x88, 857},
    {0xC8, 1250},
    {0xC9, 1251},
    {0xCA, 1254},
    {0xCB, 1253},
    {0xCC, 1257},
    // Pages the converter reads: Japanese, Chinese, Korean, Thai, Hebrew, Arabic and the Mac pages.
    {0x04, 10000},
    {0x13, 932},
    {0x4D, 936},
    {0x4E, 949},
    {0x4F, 950},
    {0x50, 874},
    {0x78, 950},
    {0x79, 949},
    {0x7A, 936},
    {0x7B, 932},
    {0x7C, 874},
    {0x7D, 1255},
    {0x7E, 1256},
    {0x96, 10007},
    {0x97, 10029},
};

const detail::CodePageTable* findTable(int codePage) {
    for (size_t i = 0; i < detail::kCodePageTableCount; ++i)
        if (detail::kCodePageTables[i].codePage == codePage) return &detail::kCodePageTables[i];
    return detail::convertedTable(codePage);
}

// Unicode -> byte, sorted by code point, built once per page.
struct Reverse {
    std::vector<std::pair<char32_t, uint8_t>> entries;
};

const Reverse& reverseOf(const detail::CodePageTable& t) {
    static std::mutex mutex;
    static std::vector<std::pair<int, std::unique_ptr<Reverse>>> cache;
    std::lock_guard lock(mutex);
    for (auto& [cp, r] : cache)
        if (cp == t.codePage) return *r;
    auto r = std::make_unique<Reverse>();
    r->entries.reserve(256);
    for (int b = 0; b < 256; ++b)  // a byte the page leaves undefined is never written
        if (t.toUnicode[b] != u'\uFFFD') r->entries.emplace_back(t.toUnicode[b], static_cast<uint8_t>(b));
    std::sort(r->entries.begin(), r->entries.end());
    cache.emplace_back(t.codePage, std::move(r));
    return *cache.back().second;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Next code point of UTF-8 text; malformed bytes come back as U+FFFD (which no page holds), one byte each.
char32_t nextCodePoint(std::string_view s, size_t& i, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        len = 2;
        char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | at(1);
        if (c >= 0x80) return c;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        len = 3;
        char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
        if (c >= 0x800) return c;
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        len = 4;
        char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
        if (c >= 0x10000 && c <= 0x10FFFF) return c;
    }
    len = 1;
    return 0xFFFD;
}

}  // namespace

bool isKnownDriver(uint8_t ldid) {
    return std::any_of(std::begin(kDrivers), std::end(kDrivers),
                       [&](const Driver& d) { return d.ldid == ldid; });
}

int codePageOfDriverName(std::string_view name) {
    // DBWINUS0, DBWINWE0 ... are Windows ANSI; DB437US0, DB865NO0, DB866RU0 ... name their OEM page.
    if (name.size() < 5 || name.substr(0, 2) != "DB") return 0;
    if (name.substr(2, 3) == "WIN") return 1252;
    int cp = 0;
    size_t i = 2;
    while (i < name.size() && i < 6 && name[i] >= '0' && name[i] <= '9') cp = cp * 10 + (name[i++] - '0');
    if (i < 5) return 0;
    return isSupportedCodePage(cp) ? cp : 0;
}

int codePageOfDriver(uint8_t ldid, std::string_view dbase7DriverName) {
    if (int cp = codePageOfDriverName(dbase7DriverName); cp != 0) return cp;
    for (const Driver& d : kDrivers)
        if (d.ldid == ldid) return isSupportedCodePage(d.codePage) ? d.codePage : 1252;
    return 1252;
}

uint8_t driverOfCodePage(int codePage) {
    switch (codePage) {
        case 1252:
            return 0x57;
        case 865:
            return 0x66;
        case 850:
            return 0x02;
        case 437:
            return 0x01;
        case 852:
            return 0x64;
        case 866:
            return 0x65;
        case 1250:
            return 0xC8;
        case 1251:
            return 0xC9;
        default:
            break;
    }
    for (const Driver& d : kDrivers)
        if (d.codePage == codePage) return d.ldid;
    return 0x57;
}

bool isSupportedCodePage(int codePage) {
    return findTable(codePage) != nullptr || detail::converterHasDoubleBytePage(codePage);
}

bool isDoubleByteCodePage(int codePage) {
    return detail::converterHasDoubleBytePage(codePage);
}

std::string decodeText(int codePage, std::string_view bytes) {
    if (isDoubleByteCodePage(codePage)) return detail::decodeDoubleByte(codePage, bytes);
    const detail::CodePageTable* t = findTable(codePage);
    if (!t) t = findTable(1252);
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80 && t->toUnicode[b] == b)
            out += ch;
        else
            appendUtf8(out, t->toUnicode[b]);
    }
    return out;
}

std::optional<std::string> encodeText(int codePage, std::string_view utf8, std::string* badChar) {
    if (isDoubleByteCodePage(codePage)) return detail::encodeDoubleByte(codePage, utf8, badChar);
    const detail::CodePageTable* t = findTable(codePage);
    if (!t) t = findTable(1252);
    const Reverse* rev = nullptr;
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t len = 1;
        const char32_t c = nextCodePoint(utf8, i, len);
        if (c < 0x80 && t->toUnicode[c] == c) {
            out += static_cast<char>(c);
        } else {
            if (!rev) rev = &reverseOf(*t);
            auto it = std::lower_bound(rev->entries.begin(), rev->entries.end(),
                                       std::pair<char32_t, uint8_t>{c, 0});
            if (it == rev->entries.end() || it->first != c) {
                if (badChar) *badChar = std::string(utf8.substr(i, len));
                return std::nullopt;
            }
            out += static_cast<char>(it->second);
        }
        i += len;
    }
    return out;
}

}  // namespace db

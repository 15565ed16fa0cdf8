#include "platform/db/codepage_iconv.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace db::detail {
namespace {

struct Page {
    int codePage;
    const char* name;  // as the converter knows it
    bool doubleByte;
};

constexpr Page kPages[] = {
    {932, "CP932", true},           {936, "CP936", true},
    {949, "CP949", true},           {950, "CP950", true},
    {874, "CP874", false},          {1255, "CP1255", false},
    {1256, "CP1256", false},        {10000, "MACINTOSH", false},
    {10007, "MAC-CYRILLIC", false}, {10029, "MAC-CENTRALEUROPE", false},
};

const Page* findPage(int codePage) {
    for (const Page& p : kPages)
        if (p.codePage == codePage) return &p;
    return nullptr;
}

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// One converter for each page and direction, per thread (a converter holds state between calls).
class Converters {
  public:
    ~Converters() {
        for (auto& c : open_)
            if (c.cd != kNone) iconv_close(c.cd);
    }
    // kNone when the converter lacks the page.
    iconv_t get(const Page& p, bool toUtf8) {
        for (auto& c : open_)
            if (c.codePage == p.codePage && c.toUtf8 == toUtf8) return reset(c.cd);
        const iconv_t cd = toUtf8 ? iconv_open("UTF-8", p.name) : iconv_open(p.name, "UTF-8");
        open_.push_back({p.codePage, toUtf8, cd});
        return reset(cd);
    }

  private:
    struct Open {
        int codePage;
        bool toUtf8;
        iconv_t cd;
    };
    static iconv_t reset(iconv_t cd) {
        if (cd != kNone) iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    std::vector<Open> open_;
};

iconv_t converter(const Page& p, bool toUtf8) {
    thread_local Converters converters;
    return converters.get(p, toUtf8);
}

// Runs the converter over the whole input. On a byte sequence it cannot take, stops with pos at it and
// returns false, unless skipBad: then U+FFFD stands for one byte and it goes on.
bool convert(iconv_t cd, std::string_view in, std::string& out, size_t& pos, bool skipBad) {
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        if (!skipBad) {
            pos = static_cast<size_t>(src - in.data());
            return false;
        }
        if (dstLeft < 3) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() + 16);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        for (char c : {'\xEF', '\xBF', '\xBD'}) *dst++ = c;
        dstLeft -= 3;
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A shift state to close (none of these pages has one, but the converter may want the call).
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.resize(static_cast<size_t>(dst - out.data()));
    return true;
}

bool ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The UTF-8 character at i (one byte when malformed).
std::string charAt(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) len = 1;
    return std::string(s.substr(i, len));
}

// Code point of the UTF-8 text (a single character) the converter gives for one byte.
char32_t single(std::string_view u) {
    if (u.size() == 1) return static_cast<unsigned char>(u[0]);
    const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(u[k])); };
    if (u.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (u.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return 0xFFFD;
}

struct Built {
    int codePage;
    std::array<char16_t, 256> toUnicode;
    CodePageTable table;
};

std::vector<std::unique_ptr<Built>> buildTables() {
    std::vector<std::unique_ptr<Built>> out;
    for (const Page& p : kPages) {
        if (p.doubleByte) continue;
        const iconv_t cd = iconv_open("UTF-8", p.name);
        if (cd == kNone) continue;
        auto b = std::make_unique<Built>();
        b->codePage = p.codePage;
        for (int i = 0; i < 256; ++i) {
            const char byte = static_cast<char>(i);
            std::string u;
            size_t pos = 0;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool ok = convert(cd, std::string_view(&byte, 1), u, pos, false) && !u.empty();
            const char32_t c = ok ? single(u) : 0xFFFD;
            b->toUnicode[i] = c <= 0xFFFF ? static_cast<char16_t>(c) : u'\uFFFD';
        }
        iconv_close(cd);
        b->table = {p.codePage, b->toUnicode.data()};
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

bool converterHasDoubleBytePage(int codePage) {
    if (codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950) return false;
    const Page* p = findPage(codePage);
    return p && p->doubleByte && converter(*p, true) != kNone && converter(*p, false) != kNone;
}

const CodePageTable* convertedTable(int codePage) {
    static const std::vector<std::unique_ptr<Built>> tables = buildTables();
    for (const auto& t : tables)
        if (t->codePage == codePage) return &t->table;
    return nullptr;
}

std::string decodeDoubleByte(int codePage, std::string_view bytes) {
    if (ascii(bytes)) return std::string(bytes);
    const Page* p = findPage(codePage);
    const iconv_t cd = p ? converter(*p, true) : kNone;
    if (cd == kNone) return std::string(bytes.size(), '?');
    std::string out;
    size_t pos = 0;
    convert(cd, bytes, out, pos, true);
    return out;
}

std::optional<std::string> encodeDoubleByte(int codePage, std::string_view utf8, std::string* badChar) {
    const Page* p = findPage(codePage);
    const iconv_t cd = p ? converter(*p, false) : kNone;
    std::string out;
    size_t pos = 0;
    if (cd == kNone || !convert(cd, utf8, out, pos, false)) {
        if (badChar) *badChar = pos < utf8.size() ? charAt(utf8, pos) : std::string();
        return std::nullopt;
    }
    // What the converter maps one way only (a compatibility character) would not read back as written.
    const std::string back = decodeDoubleByte(codePage, out);
    if (back != utf8) {
        size_t i = 0;
        while (i < back.size() && i < utf8.size() && back[i] == utf8[i]) ++i;
        while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) --i;
        if (badChar) *badChar = charAt(utf8, std::min(i, utf8.size() - 1));
        return std::nullopt;
    }
    return out;
}

}  // namespace db::detail

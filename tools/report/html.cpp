#include "tools/report/html.h"

#include <algorithm>
#include <array>

namespace report {

namespace {

// What each byte becomes: the escapes, a space for control characters (a stray one in a name has no place
// in a page), else the byte itself (length 0).
struct Escapes {
    std::array<std::string_view, 256> as{};
    std::array<bool, 256> special{};
    constexpr Escapes() {
        for (int c = 0; c < 0x20; ++c) as[c] = " ";
        as[0x7F] = " ";
        as['&'] = "&amp;";
        as['<'] = "&lt;";
        as['>'] = "&gt;";
        as['"'] = "&quot;";
        as['\''] = "&#39;";
        for (int c = 0; c < 256; ++c) special[c] = !as[c].empty();
    }
};
constexpr Escapes kEscapes;

}  // namespace

Html& Html::text(std::string_view s) {
    // The longest escape is six bytes: room for the worst case, then runs of plain bytes copied whole.
    char* const start = room(s.size() * 6);
    char* o = start;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const e = p + s.size();
    while (p != e) {
        const auto* run = p;
        while (run != e && !kEscapes.special[*run]) ++run;
        std::memcpy(o, p, static_cast<size_t>(run - p));
        o += run - p;
        p = run;
        if (p == e) break;
        const std::string_view esc = kEscapes.as[*p++];
        std::memcpy(o, esc.data(), esc.size());
        o += esc.size();
    }
    advance(static_cast<size_t>(o - start));
    return *this;
}

void Html::put(std::string_view s) {
    if (!file_ || s.size() < kChunk) {
        *this << s;
        return;
    }
    flush();
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) ok_ = false;
}

void Html::grow(size_t n) {
    if (file_) {
        flush();
        if (n <= buf_.size()) return;
    }
    buf_.resize(std::max(buf_.size() * 2, size_ + n));
}

bool Html::flush() {
    if (file_ && size_ > 0) {
        if (std::fwrite(buf_.data(), 1, size_, file_) != size_) ok_ = false;
        size_ = 0;
    }
    return ok_;
}

std::string escaped(std::string_view s) {
    Html h;
    h.text(s);
    return h.str();
}

}  // namespace report

#include "tools/report/html.h"

namespace report {

Html& Html::text(std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&':
                buf_ += "&amp;";
                break;
            case '<':
                buf_ += "&lt;";
                break;
            case '>':
                buf_ += "&gt;";
                break;
            case '"':
                buf_ += "&quot;";
                break;
            case '\'':
                buf_ += "&#39;";
                break;
            default:
                // Control characters have no place in a page; a stray one in a name shows as a space.
                buf_ += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
    }
    if (file_ && buf_.size() >= kChunk) flush();
    return *this;
}

bool Html::flush() {
    if (file_ && !buf_.empty()) {
        if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) ok_ = false;
        buf_.clear();
    }
    return ok_;
}

std::string escaped(std::string_view s) {
    Html h;
    h.text(s);
    return h.str();
}

}  // namespace report

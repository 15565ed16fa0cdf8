// Bytes as upper-case hexadecimal text: how the exports write a field they cannot read as text.
#pragma once

#include <string>
#include <string_view>

namespace tools {

inline std::string hexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace tools

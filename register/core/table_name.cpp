#include "register/core/table_name.h"

#include <cctype>

namespace reg {

namespace {

// The byte offset of the n-th character of UTF-8 text, or its size when it has fewer.
std::size_t characterOffset(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (; i < s.size() && n > 0; --n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

}  // namespace

std::string TableNameOfYear(std::string_view item) {
    const std::string_view firstFour = item.substr(0, characterOffset(item, 4));
    return "KESP" + std::string(firstFour.substr(characterOffset(firstFour, 2))) + ".DBF";
}

int YearOfTableName(std::string_view fileName) {
    if (fileName.size() != 10) return 0;
    auto up = [&](std::size_t i) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[i])));
    };
    if (up(0) != 'K' || up(1) != 'E' || up(2) != 'S' || up(3) != 'P' || fileName[6] != '.' || up(7) != 'D' ||
        up(8) != 'B' || up(9) != 'F')
        return 0;
    if (!std::isdigit(static_cast<unsigned char>(fileName[4])) ||
        !std::isdigit(static_cast<unsigned char>(fileName[5])))
        return 0;
    const int yy = (fileName[4] - '0') * 10 + (fileName[5] - '0');
    return yy < 80 ? 2000 + yy : 1900 + yy;
}

}  // namespace reg

// Byte -> Unicode tables behind codepage.cpp.
#pragma once

#include <cstddef>

namespace db::detail {

struct CodePageTable {
    int codePage;
    const char16_t* toUnicode;  // 256 entries, all distinct
};

extern const CodePageTable kCodePageTables[];
extern const size_t kCodePageTableCount;

}  // namespace db::detail

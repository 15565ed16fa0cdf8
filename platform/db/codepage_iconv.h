// The code pages our own tables lack, through the C library's converter (iconv): the double-byte pages of
// Chinese, Japanese and Korean tables, and a few single-byte ones. Behind codepage.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/codepage_tables.h"

namespace db::detail {

// Whether the page is one of the double-byte ones (932, 936, 949, 950) and the converter has it.
bool converterHasDoubleBytePage(int codePage);
// The table of a single-byte page built through the converter once (U+FFFD for bytes the page leaves
// undefined); nullptr when the page is not one of these or the converter lacks it.
const CodePageTable* convertedTable(int codePage);

// Double-byte pages. Bytes that form no character decode as U+FFFD, one byte each.
std::string decodeDoubleByte(int codePage, std::string_view bytes);
// std::nullopt when a character has no bytes in the page, or does not read back as itself; badChar then
// receives that character (UTF-8).
std::optional<std::string> encodeDoubleByte(int codePage, std::string_view utf8, std::string* badChar);

}  // namespace db::detail

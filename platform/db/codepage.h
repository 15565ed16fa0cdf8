// Code pages of dBase texts: the language driver byte (and the dBase 7 driver name) chooses one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// Code pages by their number: the single-byte ones (437, 850, 852, 865, 866, 1250, 1251, 1252, ...) and
// the double-byte ones of Japanese, Chinese and Korean tables (932, 936, 949, 950).
// Unknown or zero language drivers mean 1252.
int codePageOfDriver(uint8_t ldid, std::string_view dbase7DriverName = {});
// A language driver byte for a code page (for new files):
// 1252 -> 0x57, 865 -> 0x66, 850 -> 0x02, 437 -> 0x01.
uint8_t driverOfCodePage(int codePage);
bool isSupportedCodePage(int codePage);
// A page whose characters may take two bytes: a byte alone is then not a character.
bool isDoubleByteCodePage(int codePage);
// True when byte 29 is a language driver this layer knows (0 is not one: it means "none given").
bool isKnownDriver(uint8_t ldid);
// The code page a dBase 7 driver name stands for (DBWINUS0 -> 1252, DB865NO0 -> 865); 0 when unknown.
int codePageOfDriverName(std::string_view name);

// Bytes in the code page to UTF-8. The pages of our own tables map all 256 bytes; a byte another page
// leaves undefined, or bytes of a double-byte page that form no character, read as U+FFFD.
std::string decodeText(int codePage, std::string_view bytes);
// UTF-8 to bytes in the code page; std::nullopt when a character cannot be held. badChar receives the
// first such character (UTF-8) when given.
std::optional<std::string> encodeText(int codePage, std::string_view utf8, std::string* badChar = nullptr);

}  // namespace db

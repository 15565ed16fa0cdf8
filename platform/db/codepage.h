// Code pages of dBase texts: the language driver byte (and the dBase 7 driver name) chooses one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// Single-byte code pages, by their number (437, 850, 852, 865, 866, 1250, 1251, 1252, ...).
// Unknown or zero language drivers mean 1252.
int codePageOfDriver(uint8_t ldid, std::string_view dbase7DriverName = {});
// A language driver byte for a code page (for new files):
// 1252 -> 0x57, 865 -> 0x66, 850 -> 0x02, 437 -> 0x01.
uint8_t driverOfCodePage(int codePage);
bool isSupportedCodePage(int codePage);
// True when byte 29 is a language driver this layer knows (0 is not one: it means "none given").
bool isKnownDriver(uint8_t ldid);
// The code page a dBase 7 driver name stands for (DBWINUS0 -> 1252, DB865NO0 -> 865); 0 when unknown.
int codePageOfDriverName(std::string_view name);

// Bytes in the code page to UTF-8. Bytes without a character in the page pass as U+FFFD never: every
// supported page maps all 256 bytes.
std::string decodeText(int codePage, std::string_view bytes);
// UTF-8 to bytes in the code page; std::nullopt when a character cannot be held. badChar receives the
// first such character (UTF-8) when given.
std::optional<std::string> encodeText(int codePage, std::string_view utf8, std::string* badChar = nullptr);

}  // namespace db

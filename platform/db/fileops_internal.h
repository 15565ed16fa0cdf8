// The system calls as the engine uses them: whole transfers, EINTR retried, failures thrown as
// EDatabaseError naming the file (noun: what the file is, "Tabellen" or "Indeksfilen") and the cause in
// Norwegian. Not for use outside platform/db.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/db/fileops.h"

namespace db {

inline constexpr const char* kTableNoun = "Tabellen";
inline constexpr const char* kIndexNoun = "Indeksfilen";
[[noreturn]] void throwIoError(const std::filesystem::path& p, const char* what, int e,
                               const char* noun = kTableNoun);
// Reads up to len bytes; fewer only at the end of the file.
size_t readAll(FileOps& ops, int fd, uint8_t* buf, size_t len, uint64_t off, const std::filesystem::path& p,
               const char* noun = kTableNoun);
// A write of nothing is a full disk.
void writeAll(FileOps& ops, int fd, const uint8_t* buf, size_t len, uint64_t off,
              const std::filesystem::path& p, const char* noun = kTableNoun);
void syncFile(FileOps& ops, int fd, const std::filesystem::path& p, const char* noun = kTableNoun);
// false when another user holds a conflicting lock.
bool lockByte(FileOps& ops, int fd, uint64_t offset, short type, const std::filesystem::path& p,
              const char* noun = kTableNoun);
FileIdentity identityOf(FileOps& ops, int fd, const std::filesystem::path& p, const char* noun = kTableNoun);

namespace detail {
// Puts a page of zeros over the page at page (a mapped page the file no longer holds); safe in a signal
// handler. Whether it could.
bool zeroPage(void* page, size_t pageSize);
}  // namespace detail

}  // namespace db

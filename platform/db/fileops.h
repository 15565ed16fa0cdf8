// The system calls the table file layer makes, behind one small interface: a test replaces it to fail a
// call (a full disk, a read cut short) or to record the order of writes and syncs, as a crash test needs.
// Calls return what the system call returns and leave the cause in errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace db {

// What names a file on its drive, and how big it is.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;  // 0: the file has been removed while open
    uint64_t size = 0;
    int64_t mtimeNs = 0;  // time of the last change of the data
    bool regular = false;
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

class FileOps {
  public:
    virtual ~FileOps();
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t pread(int fd, void* buf, size_t len, uint64_t offset);
    virtual ssize_t pwrite(int fd, const void* buf, size_t len, uint64_t offset);
    // The file's data on disk (fdatasync).
    virtual int sync(int fd);
    virtual int truncate(int fd, uint64_t size);
    // A non-blocking OFD lock of one byte: type F_RDLCK, F_WRLCK or F_UNLCK; -1 with EAGAIN or EACCES when
    // another open file description holds a conflicting lock.
    virtual int lock(int fd, uint64_t offset, short type);
    // The open file (fstat) and what the path names now (stat).
    virtual int identity(int fd, FileIdentity& out);
    virtual int identityOfPath(const char* path, FileIdentity& out);
};

// The calls in use: the system's, unless a test has put its own in place.
FileOps& fileOps();
// Puts ops in place (nullptr: the system's again); returns what was in place.
FileOps* setFileOps(FileOps* ops);
// Whether the system's calls are in place: a test's own calls must see every read, so nothing is read
// past them (through a mapping) while they are.
bool systemFileOpsInUse();

// The calls as the file layer uses them: whole transfers, EINTR retried, failures thrown as EDatabaseError
// naming the file (noun: what the file is, "Tabellen" or "Indeksfilen") and the cause in Norwegian.
inline constexpr const char* kTableNoun = "Tabellen";
inline constexpr const char* kIndexNoun = "Indeksfilen";
[[noreturn]] void throwIoError(const std::filesystem::path& p, const char* what, int e,
                               const char* noun = kTableNoun);
// Reads up to len bytes; fewer only at the end of the file.
size_t readAll(int fd, uint8_t* buf, size_t len, uint64_t off, const std::filesystem::path& p,
               const char* noun = kTableNoun);
// A write of nothing is a full disk.
void writeAll(int fd, const uint8_t* buf, size_t len, uint64_t off, const std::filesystem::path& p,
              const char* noun = kTableNoun);
void syncFile(int fd, const std::filesystem::path& p, const char* noun = kTableNoun);
// false when another user holds a conflicting lock.
bool lockByte(int fd, uint64_t offset, short type, const std::filesystem::path& p);
FileIdentity identityOf(int fd, const std::filesystem::path& p);

}  // namespace db

// The system calls the engine makes, behind one small interface: a table is opened with the calls it is to
// use (OpenOptions), so that a test can fail a call (a full disk, a read cut short) or record the order of
// writes and syncs, as a crash test needs, for one table while others in the same process go on as ever.
// Calls return what the system call returns and leave the cause in errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The system's own calls; a test derives from it and overrides what it wants to see or fail.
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
    // Starts the disk on writing a range of the file, without waiting for it (sync_file_range): a later
    // sync then waits less. No promise that anything is on disk.
    virtual int startWriteBack(int fd, uint64_t offset, uint64_t len);
    // A non-blocking OFD lock of one byte: type F_RDLCK, F_WRLCK or F_UNLCK; -1 with EAGAIN or EACCES when
    // another open file description holds a conflicting lock.
    virtual int lock(int fd, uint64_t offset, short type);
    // The open file (fstat) and what the path names now (stat).
    virtual int identity(int fd, FileIdentity& out);
    virtual int identityOfPath(const char* path, FileIdentity& out);
    // A read-only shared mapping of the first len bytes of fd; nullptr when it cannot be mapped, and then
    // every read goes through pread. Calls that must see every read return nullptr.
    virtual const uint8_t* map(int fd, uint64_t len);
    virtual int unmap(const uint8_t* data, uint64_t len);
    // The names in a directory, "." and ".." left out; -1 when it cannot be read.
    virtual int listDirectory(const char* dir, std::vector<std::string>& names);
    // An environment variable (nullptr when unset), and the working directory (empty when unknown).
    virtual const char* environment(const char* name);
    virtual std::string workingDirectory();
};

// The system's calls, as tables use them unless they are given others.
FileOps& systemFileOps();

}  // namespace db

// The system's own calls: the one place in the engine that makes them (tests/cmake checks that).
#include "platform/db/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/db/dbf_internal.h"
#include "platform/db/errors.h"
#include "platform/db/fileops_internal.h"

namespace db {

namespace {

FileIdentity fromStat(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.links = static_cast<uint64_t>(st.st_nlink);
    id.size = static_cast<uint64_t>(st.st_size);
    // Seconds and nanoseconds become one integer: 2 s and 5 ns give 2000000005. The cast comes
    // first so that the product is computed in 64 bits.
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.regular = S_ISREG(st.st_mode);
    return id;
}

}  // namespace

FileOps::~FileOps() = default;

int FileOps::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int FileOps::close(int fd) {
    return ::close(fd);
}
ssize_t FileOps::pread(int fd, void* buf, size_t len, uint64_t offset) {
    return ::pread(fd, buf, len, static_cast<off_t>(offset));
}
ssize_t FileOps::pwrite(int fd, const void* buf, size_t len, uint64_t offset) {
    return ::pwrite(fd, buf, len, static_cast<off_t>(offset));
}
int FileOps::sync(int fd) {
    return ::fdatasync(fd);
}
int FileOps::truncate(int fd, uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}
int FileOps::startWriteBack(int fd, uint64_t offset, uint64_t len) {
    return ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(len),
                             SYNC_FILE_RANGE_WRITE);
}
int FileOps::lock(int fd, uint64_t offset, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl);
}
int FileOps::identity(int fd, FileIdentity& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    out = fromStat(st);
    return 0;
}
int FileOps::identityOfPath(const char* path, FileIdentity& out) {
    struct stat st {};
    if (::stat(path, &st) != 0) return -1;
    out = fromStat(st);
    return 0;
}

const uint8_t* FileOps::map(int fd, uint64_t len) {
    void* p = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(p);
}
int FileOps::unmap(const uint8_t* data, uint64_t len) {
    return ::munmap(const_cast<uint8_t*>(data), static_cast<size_t>(len));
}
int FileOps::listDirectory(const char* dir, std::vector<std::string>& names) {
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir), ::closedir);
    if (!d) return -1;
    names.clear();
    errno = 0;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    return errno == 0 ? 0 : -1;
}
const char* FileOps::environment(const char* name) {
    return std::getenv(name);
}
std::string FileOps::workingDirectory() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

namespace detail {
bool zeroPage(void* page, size_t pageSize) {
    return ::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
}
}  // namespace detail

void throwIoError(const std::filesystem::path& p, const char* what, int e, const char* noun) {
    throw EDatabaseError(ErrorKind::IO, std::string(noun) + " " + detail::fileLabel(p) + " " + what + ": " +
                                            systemErrorText(e) + ".");
}

size_t readAll(FileOps& ops, int fd, uint8_t* buf, size_t len, uint64_t off, const std::filesystem::path& p,
               const char* noun) {
    size_t done = 0;
    while (done < len) {
        const ssize_t r = ops.pread(fd, buf + done, len - done, off + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            throwIoError(p, "kan ikke leses", errno, noun);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void writeAll(FileOps& ops, int fd, const uint8_t* buf, size_t len, uint64_t off,
              const std::filesystem::path& p, const char* noun) {
    size_t done = 0;
    while (done < len) {
        const ssize_t r = ops.pwrite(fd, buf + done, len - done, off + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            throwIoError(p, "kan ikke skrives", errno, noun);
        }
        // A write of nothing is a full disk that says nothing.
        if (r == 0) throwIoError(p, "kan ikke skrives", ENOSPC, noun);
        done += static_cast<size_t>(r);
    }
}

void syncFile(FileOps& ops, int fd, const std::filesystem::path& p, const char* noun) {
    while (ops.sync(fd) != 0) {
        if (errno != EINTR) throwIoError(p, "kan ikke lagres på disken", errno, noun);
    }
}

bool lockByte(FileOps& ops, int fd, uint64_t offset, short type, const std::filesystem::path& p,
              const char* noun) {
    if (ops.lock(fd, offset, type) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throwIoError(p, "kan ikke låses", errno, noun);
}

FileIdentity identityOf(FileOps& ops, int fd, const std::filesystem::path& p, const char* noun) {
    FileIdentity id;
    if (ops.identity(fd, id) != 0) throwIoError(p, "kan ikke leses", errno, noun);
    return id;
}

}  // namespace db

/*
 * Carries file access from whole-transfer helpers down to single system calls. The FileOps methods
 * are thin forwards that leave the cause of a failure in errno. The free helpers reach them
 * through fileOps() on each attempt, so an object put in place with setFileOps sees every call
 * they make, and they turn a failure into an EDatabaseError through throwIoError. The shared state
 * is the pointer current, where null stands for the system's own calls.
 */
#include "platform/db/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/db/dbf_internal.h"
#include "platform/db/errors.h"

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

FileOps& systemOps() {
    static FileOps ops;
    return ops;
}

FileOps* current = nullptr;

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
int FileOps::lock(int fd, uint64_t offset, short type) {
    // The braces zero the struct, and OFD locks need that: fcntl refuses them unless l_pid is 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl);
}
int FileOps::identity(int fd, FileIdentity& out) {
    struct stat st {};
    // On failure out keeps what it held; it is written only after the call succeeds.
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

FileOps& fileOps() {
    return current ? *current : systemOps();
}

bool systemFileOpsInUse() {
    return current == nullptr;
}

FileOps* setFileOps(FileOps* ops) {
    FileOps* before = current ? current : &systemOps();
    // The system object is stored as null, so putting back what an earlier call returned makes
    // systemFileOpsInUse() true again. Other objects are not owned and must live as long as they
    // are in place.
    current = ops == &systemOps() ? nullptr : ops;
    return before;
}

// The cause arrives as a value, so building the message cannot change the errno being reported.
void throwIoError(const std::filesystem::path& p, const char* what, int e, const char* noun) {
    throw EDatabaseError(ErrorKind::IO, std::string(noun) + " " + detail::fileLabel(p) + " " + what + ": " +
                                            detail::errnoText(e) + ".");
}

size_t readAll(int fd, uint8_t* buf, size_t len, uint64_t off, const std::filesystem::path& p,
               const char* noun) {
    size_t done = 0;
    while (done < len) {
        // A read may stop short, so each round asks for the rest: if 60 of 100 bytes arrive, the
        // next call asks for 40 at off + 60.
        const ssize_t r = fileOps().pread(fd, buf + done, len - done, off + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            throwIoError(p, "kan ikke leses", errno, noun);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void writeAll(int fd, const uint8_t* buf, size_t len, uint64_t off, const std::filesystem::path& p,
              const char* noun) {
    size_t done = 0;
    while (done < len) {
        // When a later round fails, the bytes of earlier rounds are already in the file; nothing
        // is rolled back.
        const ssize_t r = fileOps().pwrite(fd, buf + done, len - done, off + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            throwIoError(p, "kan ikke skrives", errno, noun);
        }
        // A write of nothing is a full disk that says nothing.
        if (r == 0) throwIoError(p, "kan ikke skrives", ENOSPC, noun);
        done += static_cast<size_t>(r);
    }
}

void syncFile(int fd, const std::filesystem::path& p, const char* noun) {
    while (fileOps().sync(fd) != 0) {
        if (errno != EINTR) throwIoError(p, "kan ikke lagres på disken", errno, noun);
    }
}

bool lockByte(int fd, uint64_t offset, short type, const std::filesystem::path& p) {
    if (fileOps().lock(fd, offset, type) == 0) return true;
    // A conflict may be reported under either code and is an answer, not a failure. Other causes
    // are thrown.
    if (errno == EAGAIN || errno == EACCES) return false;
    throwIoError(p, "kan ikke låses", errno);
}

FileIdentity identityOf(int fd, const std::filesystem::path& p) {
    FileIdentity id;
    if (fileOps().identity(fd, id) != 0) throwIoError(p, "kan ikke leses", errno);
    return id;
}

}  // namespace db

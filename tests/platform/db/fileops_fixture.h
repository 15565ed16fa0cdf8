// System calls a test controls: the file layer's calls go through a recorder that logs every write and
// sync, and can fail the call a test chooses.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/fileops.h"
#include "support/fileops_override.h"

namespace fileopsfixture {

struct Call {
    char kind;  // 'W' write, 'S' sync, 'T' truncate
    uint64_t offset = 0;
    size_t length = 0;
};

class Recorder : public testsupport::FileOpsOverride {
  public:
    std::vector<Call> calls;
    // Asked before each write: bytes to let through (len: all of it); -1 fails it with failErrno.
    std::function<ssize_t(uint64_t offset, size_t len)> writeRule;
    // Asked before each read: bytes to let through (len: all of it).
    std::function<size_t(uint64_t offset, size_t len)> readRule;
    int failErrno = ENOSPC;
    // Reads still to be interrupted by a signal before they read anything (EINTR).
    int interruptedReads = 0;

    ssize_t pwrite(int fd, const void* buf, size_t len, uint64_t offset) override {
        if (writeRule) {
            const ssize_t allowed = writeRule(offset, len);
            if (allowed < 0) {
                errno = failErrno;
                return -1;
            }
            len = static_cast<size_t>(allowed);
        }
        const ssize_t r = db::FileOps::pwrite(fd, buf, len, offset);
        if (r > 0) calls.push_back({'W', offset, static_cast<size_t>(r)});
        return r;
    }
    ssize_t pread(int fd, void* buf, size_t len, uint64_t offset) override {
        if (interruptedReads > 0) {
            --interruptedReads;
            errno = EINTR;
            return -1;
        }
        if (readRule) len = readRule(offset, len);
        return db::FileOps::pread(fd, buf, len, offset);
    }
    int sync(int fd) override {
        calls.push_back({'S'});
        return db::FileOps::sync(fd);
    }
    int truncate(int fd, uint64_t size) override {
        calls.push_back({'T', size});
        return db::FileOps::truncate(fd, size);
    }

    // The calls in a short form: "W@0+7 S".
    std::string trace() const {
        std::string s;
        for (const Call& c : calls) {
            if (!s.empty()) s += ' ';
            s += c.kind;
            // appended piece by piece: GCC's -O3 misreads the chained operator+ as an overlapping copy
            if (c.kind == 'W' || c.kind == 'T') {
                s += '@';
                s += std::to_string(c.offset);
            }
            if (c.kind == 'W') {
                s += '+';
                s += std::to_string(c.length);
            }
        }
        return s;
    }
};

}  // namespace fileopsfixture

// Table and index files opened for reading only, as on a write-protected drive, for the tables opened with
// options().
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "support/fileops_override.h"

namespace testsupport {

class NoWrites : public FileOpsOverride {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EROFS;
            return -1;
        }
        return FileOpsOverride::open(path, flags, mode);
    }
};

}  // namespace testsupport

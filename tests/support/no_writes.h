// Table and index files opened for reading only, as on a write-protected drive, while the object lives.
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "platform/db/fileops.h"

namespace testsupport {

class NoWrites : public db::FileOps {
  public:
    NoWrites() { previous_ = db::setFileOps(this); }
    ~NoWrites() override { db::setFileOps(previous_); }
    NoWrites(const NoWrites&) = delete;
    NoWrites& operator=(const NoWrites&) = delete;
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EROFS;
            return -1;
        }
        return db::FileOps::open(path, flags, mode);
    }

  private:
    db::FileOps* previous_ = nullptr;
};

}  // namespace testsupport

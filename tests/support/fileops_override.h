// A test's own system calls under the file layer, in force while the object lives; it can tell the
// descriptors of one kind of file (".MDX", ".DBF") from the others, so that an override picks out one file.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/fileops.h"

namespace testsupport {

class FileOpsOverride : public db::FileOps {
  public:
    // `ending`: the end of the file names whose descriptors ofThatFile() knows; empty: none.
    explicit FileOpsOverride(std::string ending = {}) : ending_(std::move(ending)) {
        previous_ = db::setFileOps(this);
    }
    ~FileOpsOverride() override { db::setFileOps(previous_); }
    FileOpsOverride(const FileOpsOverride&) = delete;
    FileOpsOverride& operator=(const FileOpsOverride&) = delete;

    int open(const char* path, int flags, mode_t mode) override {
        const int fd = db::FileOps::open(path, flags, mode);
        const std::string p(path);
        if (fd >= 0 && !ending_.empty() && p.size() > ending_.size() &&
            p.compare(p.size() - ending_.size(), ending_.size(), ending_) == 0)
            fds_.push_back(fd);
        return fd;
    }
    int close(int fd) override {
        std::erase(fds_, fd);
        return db::FileOps::close(fd);
    }

  protected:
    // Whether the descriptor is open on a file whose name has the ending.
    bool ofThatFile(int fd) const { return std::find(fds_.begin(), fds_.end(), fd) != fds_.end(); }

  private:
    std::string ending_;
    db::FileOps* previous_ = nullptr;
    std::vector<int> fds_;
};

}  // namespace testsupport

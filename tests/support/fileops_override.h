// A test's own system calls under the engine, for the tables opened with options(); it can tell the
// descriptors of one kind of file (".MDX", ".DBF") from the others, so that an override picks out one file.
// Nothing is mapped, so that every read comes through pread for the test to see.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/fileops.h"
#include "platform/db/open_options.h"

namespace testsupport {

class FileOpsOverride : public db::FileOps {
  public:
    // `ending`: the end of the file names whose descriptors ofThatFile() knows; empty: none.
    explicit FileOpsOverride(std::string ending = {}) : ending_(std::move(ending)) {}
    FileOpsOverride(const FileOpsOverride&) = delete;
    FileOpsOverride& operator=(const FileOpsOverride&) = delete;

    // What opens a table with these calls; they must outlive it.
    db::OpenOptions options() { return db::OpenOptions{this}; }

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
    const uint8_t* map(int, uint64_t) override { return nullptr; }
    // Nothing goes to the disk but what a write or a sync sends, in the order the test sees.
    int startWriteBack(int, uint64_t, uint64_t) override { return 0; }

  protected:
    // Whether the descriptor is open on a file whose name has the ending.
    bool ofThatFile(int fd) const { return std::find(fds_.begin(), fds_.end(), fd) != fds_.end(); }

  private:
    std::string ending_;
    std::vector<int> fds_;
};

}  // namespace testsupport

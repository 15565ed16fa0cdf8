// Another process holding a table file open for shared use until the object goes, as a second user would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/db/dbffile.h"

namespace testsupport {

class TableHeldElsewhere {
  public:
    // Returns once the other process has the file open (held() is false when it could not open it).
    explicit TableHeldElsewhere(const std::filesystem::path& file) {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            int rc = 1;
            try {
                auto f = db::DbfFile::open(file, db::OpenMode::Shared);
                char c = 'x';
                if (::write(ready[1], &c, 1) == 1 && ::read(done[0], &c, 1) >= 0) rc = 0;
            } catch (...) {
            }
            ::_exit(rc);
        }
        ::close(ready[1]);
        ::close(done[0]);
        release_ = done[1];
        char c;
        held_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~TableHeldElsewhere() { finish(); }
    TableHeldElsewhere(const TableHeldElsewhere&) = delete;
    TableHeldElsewhere& operator=(const TableHeldElsewhere&) = delete;

    bool held() const { return held_; }
    // Lets the other process close the file and end; its exit status (0 when it held the file to the end).
    int finish() {
        if (pid_ > 0) {
            ::close(release_);
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
    int status_ = -1;
};

}  // namespace testsupport

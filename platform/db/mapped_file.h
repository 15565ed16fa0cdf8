// A read-only mapping of an open file, guarded against the file being shortened by another program while
// it is mapped (a backup copied back, a pack, a truncate). A read of a page the file no longer holds would
// end the program (SIGBUS); here that page reads as zeros instead and the mapping says it was hit, so that
// the owner learns the new size and maps again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace db {

class FileOps;

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the first len bytes of fd through ops (any earlier mapping goes); false, with nothing mapped,
    // where ops will not map it or every guarded slot is taken.
    bool map(FileOps& ops, int fd, uint64_t len);
    void unmap();
    bool mapped() const { return data_ != nullptr; }
    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }
    // Whether [offset, offset + len) lies within the mapping.
    bool covers(uint64_t offset, size_t len) const { return data_ && offset + len <= size_; }
    // Whether a read of the mapping has met a part the file no longer holds since it was mapped.
    bool hit() const;

  private:
    FileOps* ops_ = nullptr;
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    int slot_ = -1;
    uint32_t hitsAtMap_ = 0;
};

}  // namespace db

// The entries of a tag being built, put in the tag's order (ties in record order) in little memory.
//
// Each entry is packed into one unit that sorts as the tag orders: a date's day and the record number as one
// 64-bit number; a number's or a text's key as bytes that compare as the tag compares them, the record
// number after. Units are sorted a run at a time within a budget of memory; when they do not all fit, the
// sorted runs go to a temporary file and are merged as they are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/db/fileops.h"
#include "platform/db/mdx_format.h"

namespace db::mdx {

class EntrySorter {
  public:
    static constexpr size_t kBudget = size_t{12} << 20;  // a million dates in one run

    // tempDir: where runs that do not fit go (the system's temporary directory when it will not take them),
    // through ops. expected: entries to come, room for which is made at once (within the budget).
    EntrySorter(const TagInfo& t, std::filesystem::path tempDir, FileOps& ops, size_t budget = kBudget,
                size_t expected = 0);
    ~EntrySorter();
    EntrySorter(const EntrySorter&) = delete;
    EntrySorter& operator=(const EntrySorter&) = delete;

    // An entry, its key as makeKey makes it for the tag.
    void add(const uint8_t* key, uint32_t recno);
    // After the last add: the entries in order, one a call; false once every one has been given.
    bool next(uint8_t* key, uint32_t& recno);
    // Sorted runs written to the temporary file.
    size_t runsWritten() const { return runs_.size(); }

  private:
    struct Run {
        uint64_t offset = 0;  // in the temporary file
        size_t units = 0;
        size_t loaded = 0;            // units read into buffer so far
        std::vector<uint8_t> buffer;  // units read ahead
        size_t at = 0;                // the next unit's byte in buffer
    };
    void pack(const uint8_t* key, uint32_t recno, uint8_t* unit) const;
    void unpack(const uint8_t* unit, uint8_t* key, uint32_t& recno) const;
    bool less(const uint8_t* a, const uint8_t* b) const;
    uint8_t* unit(size_t i);
    const uint8_t* sorted(size_t i);
    void sortRun();
    bool countDays();
    std::filesystem::path systemTemporaryDirectory() const;
    void openTemporary();
    void spillRun();
    void startMerge();
    std::function<bool(size_t, size_t)> after();
    const uint8_t* head(size_t run);  // the run's next unit, read ahead as needed; nullptr at its end

    TagInfo tag_;
    bool days_ = false;    // units are 64-bit numbers: day, then record number
    size_t width_ = 0;     // bytes of a unit
    size_t compare_ = 0;   // bytes of a unit that decide its place
    size_t capacity_ = 0;  // units a run holds
    std::filesystem::path tempDir_;
    FileOps& ops_;
    std::vector<uint64_t> units_;  // the run being gathered, units side by side
    std::vector<uint32_t> order_;  // its byte units in order, once sorted
    size_t count_ = 0;             // units gathered
    size_t given_ = 0;             // units of the one run in memory given out
    int fd_ = -1;                  // the temporary file, once a run did not fit
    uint64_t written_ = 0;
    std::vector<Run> runs_;
    std::vector<size_t> heap_;   // runs with units left, the least next unit on top
    bool inRecordOrder_ = true;  // the run's units came in ascending record numbers
    uint32_t lastRecno_ = 0;
    bool merging_ = false;
    bool finished_ = false;
};

}  // namespace db::mdx

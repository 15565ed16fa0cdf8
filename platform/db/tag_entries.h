// The entries of a new tag over one field: a key from every record of the table, handed out in the tag's
// order (ties in record order).
//
// A date tag whose days lie close together (a year's register) is counted into place: the days are read
// straight from the record bytes twice, once to count each day and once to put each record number in its
// place, so that it holds four bytes a record. A tag over a field of few values (a female's number) is
// counted the same way, each value's key made once. On a large table several threads share each pass,
// each over its own run of records, and the counts make the places the same as one thread would give.
// Other tags go through the entry sorter (tag_sort.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/mdx_format.h"

namespace db::mdx {

class EntrySorter;

class TagEntries {
  public:
    // The table is read here, whole; tempDir: where sorted runs that do not fit in memory go.
    TagEntries(const HeaderInfo& h, const FieldDef& f, const TagInfo& t, DbfFile& table,
               const std::filesystem::path& tempDir);
    ~TagEntries();
    TagEntries(const TagEntries&) = delete;
    TagEntries& operator=(const TagEntries&) = delete;

    // Up to max next entries, keys side by side; how many were given (fewer only at the end).
    size_t next(size_t max, uint8_t* keys, uint32_t* recnos);

  private:
    bool countDays(const HeaderInfo& h, const FieldDef& f, DbfFile& table);
    bool countKeys(const HeaderInfo& h, const FieldDef& f, DbfFile& table);

    TagInfo tag_;
    std::unique_ptr<EntrySorter> sorter_;
    // Keys counted into place: record numbers in order, and where each key's run of them ends.
    std::vector<uint32_t> order_;
    std::vector<uint32_t> ends_;  // by place: the end of its records in order_
    std::vector<uint8_t> keys_;   // by place, when the keys are not days
    uint32_t lo_ = 0;             // the day of place `first`
    uint32_t blank_ = 0;          // the blank date's day
    size_t blankPlace_ = 0, first_ = 0;
    size_t at_ = 0, place_ = 0;
};

}  // namespace db::mdx

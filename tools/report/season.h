// The year's spawning records as the report needs them, read once from the table file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/values.h"

namespace report {

// One live record. Empty numbers and dates are none; dates are day numbers (30.12.1899 = 0).
struct Batch {
    uint32_t recno = 0;  // physical record number, for the file order
    Day dato, levdat;
    Number grnr, uke, mor, far;
    Number volum, pbefru, futbyt, utbytt, vrak, levert;
    uint32_t tid = 0;        // index into Season::times; 0 is the empty time
    uint32_t recipient = 0;  // index into Season::recipients; 0 is the empty recipient
    std::optional<bool> altvraket;
};

// Room for many records taken from the system in one piece with its pages made at once, rather than one by
// one as the reading first touches each (a million records fill over a hundred megabytes).
void* allocateRoom(std::size_t bytes);
void freeRoom(void* p, std::size_t bytes);
template <class T>
struct RecordsAllocator {
    using value_type = T;
    RecordsAllocator() = default;
    template <class U>
    RecordsAllocator(const RecordsAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateRoom(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { freeRoom(p, n * sizeof(T)); }
    friend bool operator==(const RecordsAllocator&, const RecordsAllocator&) { return true; }
};

struct Season {
    std::string tableName;  // the file name, as given
    int year = 0;  // the table's year: from the name KESPyy.DBF (reg::YearOfTableName), else the most common
                   // year of the dates
    std::vector<Batch, RecordsAllocator<Batch>> batches;  // file order, deleted records left out
    std::vector<std::string> recipients;  // "" first, then each recipient text as it first occurs
    std::vector<std::string> times;       // the same for the times of day
};

// Reads the table with shared access and never writes it. Throws db::EDatabaseError, one Norwegian line
// naming the file, when it cannot be read or is not a spawning register (a field missing or of a kind that
// does not fit).
Season readSeason(const std::filesystem::path& file);

}  // namespace report

// The year's spawning records as the report needs them, read once from the table file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace report {

// One live record. Empty numbers and dates are std::nullopt; dates are day numbers (30.12.1899 = 0).
struct Batch {
    uint32_t recno = 0;  // physical record number, for the file order
    std::optional<double> grnr, uke, mor, far;
    std::optional<int32_t> dato, levdat;
    std::string tid;
    std::optional<double> volum, pbefru, futbyt, utbytt, vrak, levert;
    std::optional<bool> altvraket;
    uint32_t recipient = 0;  // index into Season::recipients; 0 is the empty recipient
};

struct Season {
    std::string tableName;  // the file name, as given
    int year = 0;  // the table's year: from the name KESPyy.DBF (reg::YearOfTableName), else the most common
                   // year of the dates
    std::vector<Batch> batches;           // file order, deleted records left out
    std::vector<std::string> recipients;  // "" first, then each recipient text as it first occurs
};

// Reads the table with shared access and never writes it. Throws db::EDatabaseError, one Norwegian line
// naming the file, when it cannot be read or is not a spawning register (a field missing or of a kind that
// does not fit).
Season readSeason(const std::filesystem::path& file);

}  // namespace report

// The year tables of a directory, KESP97.DBF to KESP05.DBF, read one after the other for the broodstock
// page.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/report/stock.h"

namespace report {

// The register's years.
inline constexpr int kFirstYear = 1997, kLastYear = 2005;

struct StockRead {
    Stock stock;
    std::vector<std::string> missing;  // table names of the register's years not in the directory
    struct Refused {
        std::string file, reason;
    };
    std::vector<Refused> refused;  // tables that are there but cannot be read as a spawning register
};

// Every KESPyy.DBF in the directory (the name in any case), each read with shared access and never
// written, and let go before the next is read. Throws db::EDatabaseError when the directory cannot be read.
StockRead readStock(const std::filesystem::path& dir);

}  // namespace report

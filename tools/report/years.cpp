/*
 * Groups the year tables found in a directory by year and feeds one per year to a StockBuilder, in
 * ascending year order. A directory that cannot be opened throws, while a table that fails lands
 * in the refused list and the other years go on. Years without a file are listed as missing.
 */
#include "tools/report/years.h"

#include <algorithm>
#include <exception>
#include <map>
#include <system_error>

#include "platform/db/errors.h"
#include "register/core/table_name.h"
#include "tools/report/season.h"

namespace report {

StockRead readStock(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) throw db::EDatabaseError("Mappen " + dir.string() + " kan ikke leses: " + ec.message() + ".");
    // One table a year: where two names differ only in case, the first in name order counts.
    std::map<int, std::vector<std::filesystem::path>> byYear;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) throw db::EDatabaseError("Mappen " + dir.string() + " kan ikke leses: " + ec.message() + ".");
        const int year = reg::YearOfTableName(it->path().filename().string());
        if (year) byYear[year].push_back(it->path());
    }

    StockRead out;
    // Only the missing list is bound to these years; a table found for another year is still read
    // below.
    for (int y = kFirstYear; y <= kLastYear; ++y)
        if (!byYear.count(y)) out.missing.push_back(reg::TableNameOfYear(std::to_string(y)));
    StockBuilder builder;
    for (auto& [year, paths] : byYear) {
        // Capitals sort first, so of KESP99.DBF and kesp99.dbf the second is refused.
        std::sort(paths.begin(), paths.end());
        for (size_t k = 1; k < paths.size(); ++k)
            out.refused.push_back({paths[k].filename().string(),
                                   "samme år som " + paths[0].filename().string() + ", som er lest"});
        try {
            // readSeason finishes before add starts, so a table that fails to read adds nothing to
            // the builder.
            builder.add(readSeason(paths[0]));
        } catch (const std::exception& e) {
            out.refused.push_back({paths[0].filename().string(), e.what()});
        }
    }
    out.stock = builder.finish();
    return out;
}

}  // namespace report

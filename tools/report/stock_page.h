// The broodstock page: the year tables of a directory as one self-contained HTML page.
#pragma once

#include <cstdint>
#include <string>

#include "tools/report/html.h"
#include "tools/report/years.h"

namespace report {

// dirName: the directory as the page names it; today: the day the page says it was made.
void writeStockReport(Html& out, const StockRead& r, const std::string& dirName, int32_t today);

}  // namespace report

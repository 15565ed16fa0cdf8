// The whole season report: one self-contained HTML page.
#pragma once

#include <cstdint>

#include "tools/report/html.h"
#include "tools/report/season.h"

namespace report {

// reference: the day the due list is reckoned from; today: the day the page says it was made.
void writeReport(Html& out, const Season& s, int32_t reference, int32_t today);

}  // namespace report

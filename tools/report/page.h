// The whole season report: one self-contained HTML page.
#pragma once

#include <cstdint>

#include "tools/report/html.h"
#include "tools/report/season.h"

namespace report {

// The style sheet of the report pages: A4 with 12 mm margins, nothing wider than the 186 mm between them.
const char* pageStyle();

// reference: the day the due list is reckoned from; today: the day the page says it was made.
void writeReport(Html& out, const Season& s, int32_t reference, int32_t today);
// The page as the register stood at the end of the day: every section counts only what had happened by then
// (records stripped on or before it, deliveries dated on or before it), and the page says what it left out.
void writeReportAsOf(Html& out, const Season& s, int32_t day, int32_t today);

}  // namespace report

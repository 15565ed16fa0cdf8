// The sections of the season report, each written as one <section> of the page.
#pragma once

#include <vector>

#include "tools/report/daysums.h"
#include "tools/report/due.h"
#include "tools/report/females.h"
#include "tools/report/html.h"
#include "tools/report/season.h"

namespace report {

void writeDueSection(Html& out, const DueList& due);
void writeCardsSection(Html& out, const Season& s, const std::vector<Female>& females);
void writeDaysSection(Html& out, const Season& s, const std::vector<DaySum>& days);
void writeMalesSection(Html& out, const Season& s);
void writeDeliveriesSection(Html& out, const Season& s);
void writeChecksSection(Html& out, const Season& s);

}  // namespace report

// The sections of the season report, each written as one <section> of the page.
#pragma once

#include <functional>
#include <vector>

#include "tools/report/checks.h"
#include "tools/report/daysums.h"
#include "tools/report/deliveries.h"
#include "tools/report/due.h"
#include "tools/report/females.h"
#include "tools/report/html.h"
#include "tools/report/males.h"
#include "tools/report/season.h"

namespace report {

void writeDueSection(Html& out, const DueList& due);
// The cards in pieces to be written side by side (writeInOrder): the section's opening, runs of cards of
// about a megabyte of page, its close.
std::vector<std::function<void(Html&)>> cardsSectionPieces(const Season& s,
                                                           const std::vector<Female>& females);
void writeDaysSection(Html& out, const Season& s, const std::vector<DaySum>& days);
void writeMalesSection(Html& out, const Season& s, const MalesAndPairs& m);
void writeDeliveriesSection(Html& out, const Season& s, const Deliveries& d);
void writeChecksSection(Html& out, const Season& s, const std::vector<Finding>& found);

}  // namespace report

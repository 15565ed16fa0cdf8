// Leveranser: the delivered volume per recipient and month.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/report/season.h"

namespace report {

inline constexpr int kNoMonth = -1;

struct Deliveries {
    // Months as year * 12 + month - 1, ascending; kNoMonth (last) for deliveries with neither date.
    std::vector<int> months;
    struct Row {
        uint32_t recipient = 0;      // index into Season::recipients
        std::vector<double> amount;  // per month, in the order of months
        double total = 0;
    };
    std::vector<Row> rows;  // by recipient text; the empty recipient last
    std::vector<double> monthTotals;
    double total = 0;
};

// Records with a positive LEVERT count in the month of their delivery date, or of their stripping date
// where the delivery date is empty.
Deliveries deliveries(const Season& s);

// "jan 2001"
std::string monthName(int month);

}  // namespace report

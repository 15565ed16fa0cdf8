#include "tools/report/deliveries.h"

#include <algorithm>
#include <map>

#include "platform/rtl/datetime.h"

namespace report {

std::string monthName(int month) {
    static const char* const kNames[] = {"jan", "feb", "mar", "apr", "mai", "jun",
                                         "jul", "aug", "sep", "okt", "nov", "des"};
    if (month < 0) return "uten dato";
    return std::string(kNames[month % 12]) + " " + std::to_string(month / 12);
}

Deliveries deliveries(const Season& s) {
    std::map<std::pair<uint32_t, int>, double> cells;
    std::map<int, double> months;
    std::map<uint32_t, double> recipients;
    for (const Batch& b : s.batches) {
        if (!b.levert || !(*b.levert > 0)) continue;
        const auto& day = b.levdat ? b.levdat : b.dato;
        int month = kNoMonth;
        if (day) {
            const rtl::YMD d = rtl::DecodeDate(*day);
            if (d.year > 0) month = d.year * 12 + d.month - 1;
        }
        cells[{b.recipient, month}] += *b.levert;
        months[month] += *b.levert;
        recipients[b.recipient] += *b.levert;
    }
    Deliveries out;
    for (const auto& [m, sum] : months)
        if (m != kNoMonth) out.months.push_back(m);
    if (months.count(kNoMonth)) out.months.push_back(kNoMonth);
    for (int m : out.months) out.monthTotals.push_back(months[m]);
    for (const auto& [who, sum] : recipients) {
        Deliveries::Row row;
        row.recipient = who;
        row.total = sum;
        for (int m : out.months) {
            auto it = cells.find({who, m});
            row.amount.push_back(it == cells.end() ? 0 : it->second);
        }
        out.total += sum;
        out.rows.push_back(std::move(row));
    }
    std::sort(out.rows.begin(), out.rows.end(), [&](const Deliveries::Row& a, const Deliveries::Row& b) {
        if ((a.recipient == 0) != (b.recipient == 0)) return b.recipient == 0;
        return s.recipients[a.recipient] < s.recipients[b.recipient];
    });
    return out;
}

}  // namespace report

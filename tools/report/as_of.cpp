#include "tools/report/as_of.h"

namespace report {

SeasonAsOf seasonAsOf(const Season& s, int32_t day) {
    SeasonAsOf out;
    out.season.tableName = s.tableName;
    out.season.year = s.year;
    out.season.recipients = s.recipients;
    out.season.times = s.times;
    for (const Batch& b : s.batches) {
        if (!b.dato) {
            ++out.undated;
            continue;
        }
        if (*b.dato > day) {
            ++out.later;
            continue;
        }
        Batch kept = b;
        if (kept.levdat && *kept.levdat > day) {
            kept.levert.reset();
            kept.levdat.reset();
            kept.recipient = 0;
            ++out.deliveredLater;
        }
        out.season.batches.push_back(std::move(kept));
    }
    return out;
}

}  // namespace report

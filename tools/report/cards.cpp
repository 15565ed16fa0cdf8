#include "tools/report/cards.h"

namespace report {

Card cardOf(const Season& s, const Female& f) {
    Card c;
    c.female = &f;
    CardTotals& t = c.totals;
    double volumeSum = 0, weighted = 0, weight = 0, gapSum = 0;
    size_t withVolume = 0, gaps = 0;
    std::optional<int32_t> previous;
    c.sincePrevious.reserve(f.batches.size());
    for (uint32_t i : f.batches) {
        const Batch& b = s.batches[i];
        std::optional<int32_t> since;
        if (b.dato) {
            if (previous && *b.dato != *previous) {
                since = *b.dato - *previous;
                gapSum += *since;
                ++gaps;
            }
            previous = b.dato;
        }
        c.sincePrevious.push_back(since);
        ++t.batches;
        if (b.volum) {
            volumeSum += *b.volum;
            ++withVolume;
        }
        if (b.pbefru && b.volum && *b.volum > 0) {
            weighted += *b.volum * *b.pbefru;
            weight += *b.volum;
        }
        t.futbyt += b.futbyt.value_or(0);
        t.utbytt += b.utbytt.value_or(0);
        t.vrak += b.vrak.value_or(0);
        t.levert += b.levert.value_or(0);
    }
    t.volum = volumeSum;
    if (withVolume) t.meanVolume = volumeSum / static_cast<double>(withVolume);
    if (weight > 0) t.fertilisation = weighted / weight;
    if (gaps) t.meanInterval = gapSum / static_cast<double>(gaps);
    return c;
}

}  // namespace report

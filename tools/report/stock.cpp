#include "tools/report/stock.h"

#include <algorithm>
#include <limits>

#include "tools/report/cards.h"
#include "tools/report/due.h"
#include "tools/report/females.h"

namespace report {

namespace {

// A percentage outside 0-100 is a typing mistake (the season report's Kontroll names it): it would carry a
// female's or a season's mean anywhere, so no mean takes it.
bool counted(const Batch& b) {
    return b.pbefru && *b.pbefru >= 0 && *b.pbefru <= 100 && b.volum.value_or(0) > 0;
}

}  // namespace

void StockBuilder::add(const Season& s) {
    SeasonSummary sum;
    sum.year = s.year;
    sum.file = s.tableName;
    sum.records = s.batches.size();
    double weighted = 0, weight = 0;
    std::vector<double> males;
    std::vector<std::pair<double, MaleAcc>> maleAcc;
    for (const Batch& b : s.batches) {
        const double v = b.volum.value_or(0);
        sum.volume += v;
        if (counted(b)) weighted += v * *b.pbefru, weight += v;
        if (b.pbefru && (*b.pbefru < 0 || *b.pbefru > 100)) ++sum.outOfRange;
        if (b.far) males.push_back(*b.far);
    }
    if (weight > 0) sum.fertilisation = weighted / weight;
    std::sort(males.begin(), males.end());
    sum.males = static_cast<size_t>(std::unique(males.begin(), males.end()) - males.begin());

    sum.days = daySums(s);
    if (!sum.days.empty()) {
        sum.start = sum.days.front().day;
        sum.end = sum.days.back().day;
        const DaySum* peak = &sum.days.front();
        for (const DaySum& d : sum.days)
            if (d.volume > peak->volume) peak = &d;
        sum.peak = peak->day;
        sum.peakVolume = peak->volume;
    }

    const std::vector<Female> females = femalesOf(s);
    sum.females = females.size();
    std::vector<double> volumes, fertilisations;
    for (const Female& f : females) {
        const Card card = cardOf(s, f);
        FemaleSeason fs;
        fs.year = s.year;
        fs.batches = card.totals.batches;
        fs.volume = card.totals.volum;
        fs.meanVolume = card.totals.meanVolume;
        double fw = 0, fv = 0;
        for (uint32_t i : f.batches) {
            const Batch& b = s.batches[i];
            if (counted(b)) fw += *b.volum * *b.pbefru, fv += *b.volum;
        }
        if (fv > 0) fs.fertilisation = fw / fv;
        const std::vector<int32_t> gaps = intervalsOf(s, f, std::numeric_limits<int32_t>::max());
        if (!gaps.empty()) fs.interval = median(std::vector<double>(gaps.begin(), gaps.end()));
        for (uint32_t i : f.batches) {
            const auto& day = s.batches[i].dato;
            if (!day) continue;
            if (!fs.first) fs.first = day;
            fs.last = day;
        }
        if (fs.meanVolume) volumes.push_back(*fs.meanVolume);
        if (fs.fertilisation) fertilisations.push_back(*fs.fertilisation);
        femaleSeasons_.emplace_back(f.number, fs);
    }
    if (!volumes.empty()) sum.medianVolume = median(std::move(volumes));
    if (!fertilisations.empty()) sum.medianFertilisation = median(std::move(fertilisations));

    // The males: sorted by number, so that each season adds one accumulator per male.
    std::vector<uint32_t> byMale;
    for (uint32_t i = 0; i < s.batches.size(); ++i)
        if (s.batches[i].far) byMale.push_back(i);
    std::stable_sort(byMale.begin(), byMale.end(),
                     [&](uint32_t a, uint32_t b) { return *s.batches[a].far < *s.batches[b].far; });
    for (uint32_t i : byMale) {
        const Batch& b = s.batches[i];
        if (maleAcc.empty() || maleAcc.back().first != *b.far)
            maleAcc.push_back({*b.far, MaleAcc{{s.year}, {}}});
        MaleAcc& m = maleAcc.back().second;
        ++m.batches;
        if (b.mor) m.females.push_back(*b.mor);
        const double v = b.volum.value_or(0);
        if (counted(b)) m.weighted += v * *b.pbefru, m.weight += v;
    }
    for (auto& m : maleAcc) maleSeasons_.push_back(std::move(m));
    stock_.seasons.push_back(std::move(sum));
}

Stock StockBuilder::finish() {
    Stock out = std::move(stock_);
    std::sort(out.seasons.begin(), out.seasons.end(),
              [](const SeasonSummary& a, const SeasonSummary& b) { return a.year < b.year; });

    std::stable_sort(femaleSeasons_.begin(), femaleSeasons_.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.year < b.second.year;
    });
    for (auto& [number, fs] : femaleSeasons_) {
        if (out.females.empty() || out.females.back().number != number) out.females.push_back({number, {}});
        out.females.back().seasons.push_back(std::move(fs));
    }
    femaleSeasons_.clear();

    std::stable_sort(maleSeasons_.begin(), maleSeasons_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < maleSeasons_.size();) {
        size_t j = i;
        MaleHistory m;
        m.number = maleSeasons_[i].first;
        std::vector<double> females;
        double weighted = 0, weight = 0;
        for (; j < maleSeasons_.size() && maleSeasons_[j].first == m.number; ++j) {
            const MaleAcc& a = maleSeasons_[j].second;
            m.years.insert(m.years.end(), a.years.begin(), a.years.end());
            females.insert(females.end(), a.females.begin(), a.females.end());
            m.batches += a.batches;
            weighted += a.weighted;
            weight += a.weight;
        }
        std::sort(m.years.begin(), m.years.end());
        std::sort(females.begin(), females.end());
        m.females = static_cast<size_t>(std::unique(females.begin(), females.end()) - females.begin());
        if (weight > 0) m.fertilisation = weighted / weight;
        out.males.push_back(std::move(m));
        i = j;
    }
    maleSeasons_.clear();

    for (const FemaleHistory& f : out.females) {
        std::vector<Concern> c = concernsOf(f, out.seasons);
        out.concerns.insert(out.concerns.end(), c.begin(), c.end());
    }
    return out;
}

namespace {

// Her seasons falling one after the other up to her last, at most kTrendSeasons of them: the figure of
// each, oldest first. Empty when her last season is not below the one before.
template <typename Figure>
std::vector<std::pair<int, double>> fallingRun(const FemaleHistory& f, Figure figure) {
    std::vector<std::pair<int, double>> run;
    for (size_t k = f.seasons.size(); k-- > 0 && run.size() < kTrendSeasons;) {
        const std::optional<double> v = figure(f.seasons[k]);
        if (!v || (!run.empty() && !(*v > run.back().second))) break;
        run.emplace_back(f.seasons[k].year, *v);
    }
    std::reverse(run.begin(), run.end());
    if (run.size() < 2) run.clear();
    return run;
}

}  // namespace

std::vector<Concern> concernsOf(const FemaleHistory& f, const std::vector<SeasonSummary>& seasons) {
    std::vector<Concern> out;
    // Only a female of the latest season is still a question: one not stripped then is already out.
    if (f.seasons.empty() || seasons.empty() || f.seasons.back().year != seasons.back().year) return out;

    const auto fert = fallingRun(f, [](const FemaleSeason& s) { return s.fertilisation; });
    if (!fert.empty() && fert.front().second - fert.back().second >= kFertilisationDrop)
        out.push_back({f.number, ConcernRule::FallingFertilisation, fert, std::nullopt});
    // Her mean batch, not her total: how often she was stripped changes the total from season to season.
    const auto vol = fallingRun(f, [](const FemaleSeason& s) { return s.meanVolume; });
    if (!vol.empty() && vol.front().second > 0 && vol.back().second <= kVolumeShare * vol.front().second)
        out.push_back({f.number, ConcernRule::FallingVolume, vol, std::nullopt});

    const FemaleSeason& last = f.seasons.back();
    const SeasonSummary& stock = seasons.back();
    if (stock.medianVolume && *stock.medianVolume > 0 && last.meanVolume &&
        *last.meanVolume < kFarBelowVolumeShare * *stock.medianVolume)
        out.push_back(
            {f.number, ConcernRule::FarBelowVolume, {{last.year, *last.meanVolume}}, stock.medianVolume});
    if (stock.medianFertilisation && last.fertilisation &&
        *stock.medianFertilisation - *last.fertilisation >= kFarBelowFertilisation)
        out.push_back({f.number,
                       ConcernRule::FarBelowFertilisation,
                       {{last.year, *last.fertilisation}},
                       stock.medianFertilisation});
    return out;
}

}  // namespace report

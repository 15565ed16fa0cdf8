// The broodstock over the years: each female and male across the seasons of the year tables, and the
// seasons side by side. A fish is the same fish in every year in which its number is the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/daysums.h"
#include "tools/report/season.h"

namespace report {

// "Vurder utskifting": the rules and their thresholds, as the page's footnote states them.
// Falling over her last seasons: at most this many of them, and at least two.
inline constexpr size_t kTrendSeasons = 3;
// Fertilisation falling season by season, by at least this many percentage points in all.
inline constexpr double kFertilisationDrop = 5;
// Her mean volume a batch falling season by season, the last at most this share of the first.
inline constexpr double kVolumeShare = 0.75;
// Her last season far below the stock's median of that season: her mean volume a batch under this share of
// the median female's, or fertilisation this many percentage points or more under the median female's.
inline constexpr double kFarBelowVolumeShare = 0.5;
inline constexpr double kFarBelowFertilisation = 15;

// One female's season.
struct FemaleSeason {
    int year = 0;
    size_t batches = 0;                   // her records of the year
    double volume = 0;                    // total egg volume
    std::optional<double> meanVolume;     // over the batches with a volume
    std::optional<double> fertilisation;  // weighted by volume, over batches with both (0-100 % only)
    std::optional<double> interval;       // median days between her strippings (several on a day count once)
    std::optional<int32_t> first, last;   // first and last stripping, day numbers
};

struct FemaleHistory {
    double number = 0;
    std::vector<FemaleSeason> seasons;  // the years she has records, oldest first
};

struct SeasonSummary {
    int year = 0;
    std::string file;
    size_t records = 0;                   // live records
    double volume = 0;                    // total egg volume
    std::optional<double> fertilisation;  // weighted by volume
    size_t females = 0, males = 0;        // distinct numbers used
    std::optional<int32_t> start, peak,
        end;  // first day, the day of most volume, last day (from 1 January on)
    int64_t peakVolume = 0;
    size_t outOfRange = 0;     // batches whose fertilisation is outside 0-100 %: in no mean
    std::vector<DaySum> days;  // the window's day sums
    // The stock's median female this season: her mean volume a batch and her weighted fertilisation.
    std::optional<double> medianVolume, medianFertilisation;
};

struct MaleHistory {
    double number = 0;
    std::vector<int> years;  // the seasons he was used, oldest first
    size_t females = 0;      // distinct females he served over all the years
    size_t batches = 0;
    std::optional<double> fertilisation;  // of his batches, weighted by volume
};

enum class ConcernRule { FallingFertilisation, FallingVolume, FarBelowVolume, FarBelowFertilisation };

struct Concern {
    double female = 0;
    ConcernRule rule{};
    std::vector<std::pair<int, double>> figures;  // year and her figure: the seasons that put her there
    std::optional<double> median;                 // the stock's median that season, for the far-below rules
};

struct Stock {
    std::vector<SeasonSummary> seasons;  // oldest first
    std::vector<FemaleHistory> females;  // by number
    std::vector<MaleHistory> males;      // by number
    std::vector<Concern> concerns;       // by female, then rule
};

// Adds a season; seasons come in any order, each year once.
class StockBuilder {
  public:
    void add(const Season& s);
    Stock finish();

  private:
    struct MaleAcc {
        std::vector<int> years;
        std::vector<double> females;
        size_t batches = 0;
        double weighted = 0, weight = 0;
    };
    Stock stock_;
    std::vector<std::pair<double, FemaleSeason>> femaleSeasons_;
    std::vector<std::pair<double, MaleAcc>> maleSeasons_;
};

// The concerns of one female, given the stock's seasons (for the medians).
std::vector<Concern> concernsOf(const FemaleHistory& f, const std::vector<SeasonSummary>& seasons);

}  // namespace report

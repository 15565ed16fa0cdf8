// Sample spawning registers: realistic, deterministic year tables for the run command, tests and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/value.h"

namespace sample {

// One stripping as planned: the day, the time and who was stripped.
struct Stripping {
    int32_t day = 0;      // day number
    uint16_t minute = 0;  // minutes after midnight
    uint32_t female = 0;
    uint32_t male = 0;
    uint8_t tank = 0;
    uint8_t batch = 0;       // 0-based number of this female's batch in the season
    uint8_t batchCount = 0;  // the female's batches in the season
    uint8_t age = 0;         // the female's earlier seasons in the broodstock (the sample years only)
};

// A year's register. Without a record count it is a season of the sample broodstock, which is the same
// stock from year to year: a female keeps her number, ages and is replaced after some seasons, each batch is
// fertilised by a male she has not had that season, a male serves a few females, deliveries stay within the
// yield, and a few honest typing mistakes are left for the report's Kontroll. With a record count: as many
// females as it takes and exactly that many records (the tables the benchmarks measure, unchanged).
class YearPlan {
  public:
    YearPlan(int year, uint64_t seed, std::optional<uint32_t> records = std::nullopt);

    int year() const { return year_; }
    uint32_t size() const { return static_cast<uint32_t>(plan_.size()); }
    // The strippings in file order: date order with a few late entries.
    const std::vector<Stripping>& strippings() const { return plan_; }
    // The 29 values of record i (0-based) and whether it is marked deleted. Depends only on the seed and i.
    // GRNR is i+1, starting over at 1 after 99999 (the field has five digits).
    std::vector<db::Value> values(uint32_t i) const;
    bool deleted(uint32_t i) const;
    // The last-update date the header gets: the day after the last stripping.
    int32_t lastUpdate() const { return lastDay_ + 1; }

  private:
    int year_;
    uint64_t seed_;
    bool stock_ = false;  // a season of the sample broodstock
    int32_t lastDay_ = 0;
    std::vector<Stripping> plan_;
};

// The seed kesp-sample uses for a year when none is given.
uint64_t defaultSeed(int year);

// Writes a new table file of the plan's records in one pass (the file is replaced), its fields in the form
// reg::FileFields gives them.
// Throws db::EDatabaseError naming the file when it cannot be written.
void writeTable(const std::filesystem::path& file, const YearPlan& plan);

// KESP97.DBF .. KESP05.DBF into dir.
void writeSampleYears(const std::filesystem::path& dir);

}  // namespace sample

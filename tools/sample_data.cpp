#include "tools/sample_data.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/db/codepage.h"
#include "platform/db/errors.h"
#include "platform/db/fileops.h"
#include "platform/rtl/datetime.h"
#include "register/core/entry_rules.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"

namespace sample {

namespace {

// splitmix64: small, fast and the same on every platform, so a seed always gives the same tables.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(mix(seed)) {}
    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        return mix(state_);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // lo..hi inclusive
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool chance(double p) { return uniform() < p; }

  private:
    uint64_t state_;
};

double roundTo(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

std::string hhmm(int minutes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
    return buf;
}

constexpr const char* kRecipients[] = {
    "Stolt Sea Farm",      "Fiskeoppdrett Ålesund", "Sørøya Kveite AS",   "Nordlaks Bjørnøy",
    "Kveitefarm Øygarden", "Ærøy Havbruk",          "Havlandet Yngel AS", "Norsk Kveite Sør",
};

// Fresh numbers for fish: distinct tags in [lo, hi], none of them in `taken`.
std::vector<uint32_t> tagNumbers(Rng& rng, size_t count, int lo, int hi,
                                 std::unordered_set<uint32_t>& taken) {
    std::vector<uint32_t> out;
    while (out.size() < count) {
        const auto n = static_cast<uint32_t>(rng.range(lo, hi));
        if (taken.insert(n).second) out.push_back(n);
    }
    return out;
}

// The sample broodstock, the same whichever year is asked for: every year from the first sample year to the
// one asked for is drawn in turn from one seed of its own.
constexpr uint64_t kStockSeed = 0x4B455350424FULL;
constexpr int kStockFirstYear = 1997;

struct StockFemale {
    uint32_t number;
    uint8_t age;  // earlier seasons in the stock
};

// The females stripped in the year: 32 to 40 in the stock, each retiring after her seasons with a chance
// that grows with her age, an odd one resting a year, newcomers numbered on from the last.
std::vector<StockFemale> stockFemales(int year) {
    Rng rng(kStockSeed);
    struct Fish {
        uint32_t number;
        int age;
        bool resting;
    };
    std::vector<Fish> stock;
    uint32_t next = 101;
    for (int i = 0; i < 36; ++i) stock.push_back({next++, rng.range(0, 4), false});
    for (int y = kStockFirstYear;; ++y) {
        for (Fish& f : stock) f.resting = rng.chance(0.07);
        if (y >= year) break;
        std::vector<Fish> kept;
        for (Fish& f : stock) {
            ++f.age;
            if (!rng.chance(0.03 + 0.04 * f.age)) kept.push_back(f);
        }
        const size_t want = std::max(kept.size(), static_cast<size_t>(rng.range(32, 40)));
        while (kept.size() < want) kept.push_back({next++, 0, false});
        stock = std::move(kept);
    }
    std::vector<StockFemale> out;
    for (const Fish& f : stock)
        if (!f.resting) out.push_back({f.number, static_cast<uint8_t>(std::min(f.age, 20))});
    return out;
}

// The males of the year: numbered from 501 on, about seven in ten of them used the year before as well.
std::vector<uint32_t> stockMales(int year, size_t count) {
    const uint32_t first =
        501 + static_cast<uint32_t>(year - kStockFirstYear) * static_cast<uint32_t>(count) * 3 / 10;
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) out.push_back(first + static_cast<uint32_t>(i));
    return out;
}

}  // namespace

uint64_t defaultSeed(int year) {
    return 0x4B455350ULL * 1000003ULL + static_cast<uint64_t>(year);
}

YearPlan::YearPlan(int year, uint64_t seed, std::optional<uint32_t> records)
    : year_(year), seed_(seed), stock_(!records && year >= kStockFirstYear && year <= 2099) {
    Rng rng(seed);
    const int32_t feb1 = static_cast<int32_t>(rtl::EncodeDate(year, 2, 1));
    const int32_t lastDay = static_cast<int32_t>(rtl::EncodeDate(year, 5, 31)) - feb1;

    // Batches per female: 4 to 16 a season.
    std::vector<uint8_t> counts;
    std::vector<StockFemale> stockFish;
    if (stock_) {
        stockFish = stockFemales(year);
        counts.resize(stockFish.size());
        for (auto& c : counts) c = static_cast<uint8_t>(rng.range(4, 16));
    } else if (!records) {
        counts.resize(static_cast<size_t>(rng.range(20, 60)));
        for (auto& c : counts) c = static_cast<uint8_t>(rng.range(4, 16));
    } else {
        uint64_t total = 0;
        while (total < *records) {
            counts.push_back(static_cast<uint8_t>(rng.range(4, 16)));
            total += counts.back();
        }
        // Trim to the exact count, taking batches off late in each season before dropping anyone.
        uint64_t excess = total - *records;
        for (size_t i = counts.size(); i-- > 0 && excess > 0;) {
            const uint64_t take = std::min<uint64_t>(excess, counts[i] - 4u);
            counts[i] = static_cast<uint8_t>(counts[i] - take);
            excess -= take;
        }
        while (excess > 0) {
            const uint64_t take = std::min<uint64_t>(excess, counts.back());
            counts.back() = static_cast<uint8_t>(counts.back() - take);
            excess -= take;
            if (counts.back() == 0) counts.pop_back();
        }
    }

    const size_t females = counts.size();
    size_t batches = 0;
    for (uint8_t c : counts) batches += c;
    // A male of the stock serves four or five batches a season, each of another female.
    const size_t males = stock_ ? std::max<size_t>(20, (batches * 2 + 8) / 9)
                                : std::max<size_t>(3, females / 3 + static_cast<size_t>(rng.range(0, 4)));
    std::vector<uint32_t> femaleNo, maleNo;
    std::unordered_set<uint32_t> taken;
    if (stock_) {
        for (const StockFemale& f : stockFish) femaleNo.push_back(f.number);
        maleNo = stockMales(year, males);
    } else if (records) {
        for (size_t i = 0; i < females; ++i) femaleNo.push_back(static_cast<uint32_t>(100001 + i));
        for (size_t i = 0; i < males; ++i) maleNo.push_back(static_cast<uint32_t>(900001 + i % 99999));
    } else if (rng.chance(0.4)) {
        femaleNo = tagNumbers(rng, females, 1000, 9999, taken);  // tag numbers of four digits
        maleNo = tagNumbers(rng, males, 1000, 9999, taken);
    } else {
        for (size_t i = 0; i < females; ++i) femaleNo.push_back(static_cast<uint32_t>(101 + i));
        for (size_t i = 0; i < males; ++i) maleNo.push_back(static_cast<uint32_t>(201 + i));
    }

    for (size_t f = 0; f < females; ++f) {
        const int n = counts[f];
        std::vector<int> gaps(static_cast<size_t>(n > 0 ? n - 1 : 0));
        int span = 0;
        for (auto& g : gaps) span += g = rng.range(3, 4);
        int day = rng.range(0, std::max(0, lastDay - span));
        const auto tank = static_cast<uint8_t>(rng.range(1, 12));
        for (int b = 0; b < n; ++b) {
            if (b > 0) day += gaps[static_cast<size_t>(b - 1)];
            Stripping s;
            s.day = feb1 + day;
            s.minute = static_cast<uint16_t>(8 * 60 + 5 * rng.range(0, 90));
            s.female = femaleNo[f];
            // The stock's males are given out below, in date order.
            if (!stock_) s.male = maleNo[static_cast<size_t>(rng.range(0, static_cast<int>(males) - 1))];
            if (stock_) s.age = stockFish[f].age;
            s.tank = tank;
            s.batch = static_cast<uint8_t>(b);
            s.batchCount = static_cast<uint8_t>(n);
            plan_.push_back(s);
        }
    }
    std::sort(plan_.begin(), plan_.end(), [](const Stripping& a, const Stripping& b) {
        if (a.day != b.day) return a.day < b.day;
        if (a.minute != b.minute) return a.minute < b.minute;
        return a.female < b.female;
    });
    if (stock_) {
        // Each batch gets a male the female has not had this season and who has served the fewest batches
        // so far, drawn among equals; now and then the male of her batch before is written again by mistake.
        std::vector<uint32_t> uses(males, 0);
        std::vector<std::vector<uint32_t>> had(females);
        std::unordered_map<uint32_t, size_t> indexOf;
        for (size_t f = 0; f < females; ++f) indexOf[femaleNo[f]] = f;
        bool slip = rng.chance(0.7);
        const size_t slipAt = static_cast<size_t>(rng.range(0, static_cast<int>(plan_.size()) - 1));
        for (size_t i = 0; i < plan_.size(); ++i) {
            Stripping& s = plan_[i];
            std::vector<uint32_t>& mine = had[indexOf[s.female]];
            if (slip && i >= slipAt && !mine.empty() && s.batch > 0 && i < slipAt + plan_.size() / 4) {
                s.male = mine.back();
                mine.push_back(s.male);
                slip = false;
                continue;
            }
            uint32_t fewest = UINT32_MAX;
            std::vector<size_t> pick;
            for (size_t m = 0; m < males; ++m) {
                if (std::find(mine.begin(), mine.end(), maleNo[m]) != mine.end()) continue;
                if (uses[m] < fewest) fewest = uses[m], pick.clear();
                if (uses[m] == fewest) pick.push_back(m);
            }
            const size_t m = pick.empty()
                                 ? static_cast<size_t>(rng.range(0, static_cast<int>(males) - 1))
                                 : pick[static_cast<size_t>(rng.range(0, static_cast<int>(pick.size()) - 1))];
            ++uses[m];
            s.male = maleNo[m];
            mine.push_back(s.male);
        }
    }
    for (const auto& s : plan_) lastDay_ = std::max(lastDay_, s.day);
    // Late entries: a few batches were typed in some records after their turn.
    for (size_t i = 0; i + 1 < plan_.size(); ++i) {
        if (!rng.chance(0.02)) continue;
        const size_t j = std::min(plan_.size() - 1, i + static_cast<size_t>(rng.range(1, 20)));
        std::rotate(plan_.begin() + static_cast<std::ptrdiff_t>(i),
                    plan_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    plan_.begin() + static_cast<std::ptrdiff_t>(j + 1));
    }
}

bool YearPlan::deleted(uint32_t i) const {
    Rng r(seed_ ^ (0xDE1E7EDULL + i * 0x100000001B3ULL));
    return r.chance(0.02);
}

std::vector<db::Value> YearPlan::values(uint32_t i) const {
    const Stripping& s = plan_.at(i);
    Rng r(seed_ + 0x51ED270B27ULL * (i + 1ULL));
    Rng fish((stock_ ? kStockSeed : seed_) ^ (0xF15ULL * (s.female + 1ULL)));  // her own character
    double typical = fish.uniform(450, 2200);
    double fertility = fish.uniform(86, 96);
    if (stock_) {
        // A female of the stock gives more eggs for her first few seasons, then less, and some lose
        // fertility as they age faster than others.
        const double decline = fish.uniform(0.5, 3.5);
        typical *= s.age <= 3 ? 0.8 + 0.1 * s.age : std::max(0.35, 1.1 - 0.12 * (s.age - 3));
        fertility -= s.age > 3 ? decline * (s.age - 3) : 0;
    }

    std::vector<db::Value> v(29, db::Null{});
    v[0] = static_cast<double>(i % 99999 + 1);  // five digits: very large tables start over at 1
    v[1] = static_cast<double>(rtl::WeekOfTheYear(s.day));
    v[2] = static_cast<double>(s.tank);
    v[3] = db::DateValue{s.day};
    v[4] = db::TextValue{hhmm(s.minute)};
    v[5] = static_cast<double>(s.female);
    v[6] = static_cast<double>(s.male);

    // Volume rises to the middle of the season and falls off again.
    const double curve =
        0.55 + 0.75 * std::sin(3.14159265358979 * (s.batch + 0.5) / std::max<int>(1, s.batchCount));
    std::optional<double> volume;
    if (!r.chance(0.01)) {
        double vol = typical * curve * r.uniform(0.8, 1.25);
        vol = r.chance(0.85) ? std::round(vol / 10) * 10 : roundTo(vol, 1);
        volume = std::clamp(vol, 60.0, 4800.0);
        v[7] = *volume;
    }
    std::optional<double> pct;
    const double p = r.uniform();
    if (p < 0.85) {
        double f = fertility + r.uniform(-6, 5);
        if (stock_) {
            // An old female's fertility is her own; a decimal point forgotten now and then.
            f = std::clamp(f, 40.0, 98.0);
            if (r.chance(0.003)) f *= 10;
        } else if (f < 85 || f > 98) {
            f = r.uniform(85, 98);
        }
        pct = roundTo(f, 2);
    } else if (p < 0.95)
        pct = roundTo(r.uniform(35, 85), 2);
    else if (p < 0.97)
        pct = 0.0;
    if (pct) v[8] = *pct;
    std::optional<double> yield;
    if (pct && *pct > 0 && volume) {
        yield = roundTo(*reg::FertilisedYield(*volume, *pct), 1);
        v[9] = *yield;
    }

    const bool discarded = r.chance(0.04);
    if (yield && !discarded && !r.chance(0.1)) v[10] = roundTo(*yield * r.uniform(0.86, 0.98), 1);
    if (discarded) {
        v[13] = true;
        if (volume) v[11] = *volume;
    } else {
        if (!r.chance(0.1)) v[13] = false;
        if (volume && r.chance(0.05)) v[11] = roundTo(*volume * r.uniform(0.05, 0.3), 1);
        if (stock_ && yield && *yield > 40 && r.chance(0.12)) {
            // Delivered out of what was left: within the yield, in tens.
            const double left = db::isNull(v[10]) ? 0.0 : std::get<double>(v[10]);
            const double amount = std::floor(left * r.uniform(0.3, 1.0) / 10) * 10;
            if (amount >= 20) {
                // Now and then typed with a zero too many.
                v[12] = r.chance(0.01) ? amount * 10 : amount;
                v[14] = db::DateValue{s.day + r.range(1, 2)};
                v[15] = db::TextValue{kRecipients[r.range(0, static_cast<int>(std::size(kRecipients)) - 1)]};
            }
        } else if (!stock_ && yield && *yield > 40 && r.chance(0.12)) {
            v[12] = std::max(20.0, std::round(*yield * r.uniform(0.3, 1.0) / 10) * 10);
            v[14] = db::DateValue{s.day + r.range(1, 2)};
            v[15] = db::TextValue{kRecipients[r.range(0, static_cast<int>(std::size(kRecipients)) - 1)]};
        } else if (r.chance(0.05)) {
            v[12] = 0.0;
        }
    }

    // Measurements and hatching data: kept for some batches only.
    if (r.chance(0.15)) {
        auto some = [&r] { return r.chance(0.8); };
        if (some()) v[16] = roundTo(r.uniform(40, 95), 2);
        if (some()) v[17] = roundTo(r.uniform(0.5, 3), 2);
        if (some()) v[18] = roundTo(r.uniform(7.6, 8.2), 2);
        if (some()) v[19] = roundTo(r.uniform(15, 60), 2);
        if (some()) v[20] = roundTo(r.uniform(2.8, 3.4), 3);
        if (some()) v[21] = roundTo(r.uniform(20, 95), 2);
        if (some()) {
            const int32_t hatch = s.day + r.range(13, 17);
            v[22] = db::DateValue{hatch};
            v[23] = db::TextValue{hhmm(8 * 60 + 15 * r.range(0, 36))};
            if (some()) v[24] = db::DateValue{hatch + 1};
            if (some()) v[25] = db::TextValue{std::to_string(r.range(1, 4)) + " d"};
        }
        if (some()) v[26] = static_cast<double>(r.range(1, 20));
        if (some()) {
            // The draws in a fixed order (the tables are the same whichever compiler built the generator),
            // and the text appended piece by piece ("S" + std::string makes GCC 12 warn falsely at -O3).
            const int serial = r.range(1, 99);
            const int batch = r.range(1, 12);
            std::string code(1, 'S');
            code += std::to_string(batch);
            code += '-';
            code += std::to_string(serial);
            v[27] = db::TextValue{std::move(code)};
        }
        if (some()) v[28] = roundTo(r.uniform(0, 20), 2);
    }
    return v;
}

namespace {

// The table file being written, through the system's calls: whole transfers, EINTR retried, a failure
// naming the file and the cause.
class Writing {
  public:
    Writing(const std::filesystem::path& file, int fd) : file_(file), fd_(fd) {}
    [[noreturn]] void fail(const char* what, int e) const {
        throw db::EDatabaseError(db::ErrorKind::IO, "Tabellen " + file_.filename().string() + " " + what +
                                                        ": " + db::systemErrorText(e) + ".");
    }
    size_t read(uint8_t* buf, size_t len, uint64_t off) const {
        size_t done = 0;
        while (done < len) {
            const ssize_t r = ops_.pread(fd_, buf + done, len - done, off + done);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) fail("kan ikke leses", errno);
            if (r == 0) break;
            done += static_cast<size_t>(r);
        }
        return done;
    }
    void write(const uint8_t* buf, size_t len, uint64_t off) const {
        size_t done = 0;
        while (done < len) {
            const ssize_t r = ops_.pwrite(fd_, buf + done, len - done, off + done);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) fail("kan ikke skrives", errno);
            if (r == 0) fail("kan ikke skrives", ENOSPC);  // a write of nothing is a full disk
            done += static_cast<size_t>(r);
        }
    }
    void truncate(uint64_t size) const {
        if (ops_.truncate(fd_, size) != 0) fail("kan ikke skrives", errno);
    }
    void sync() const {
        while (ops_.sync(fd_) != 0)
            if (errno != EINTR) fail("kan ikke lagres på disken", errno);
    }

  private:
    const std::filesystem::path& file_;
    int fd_;
    db::FileOps& ops_ = db::systemFileOps();
};

// Writes the records into a table just created empty, holding the lock of an exclusive opening throughout:
// a program that opens the table meanwhile is refused rather than reading it half written.
void writeTableOnce(const std::filesystem::path& file, const YearPlan& plan, const Writing& out) {
    std::vector<uint8_t> head(64 * 1024);
    head.resize(out.read(head.data(), head.size(), 0));
    const db::HeaderInfo h = db::parseHeader(head, head.size(), file.filename().string());
    if (head.size() < h.headerLength)
        throw db::EDatabaseError("Kunne ikke lese hodet som ble skrevet til " + file.string() + ".");
    head.resize(h.headerLength);
    const rtl::YMD upd = rtl::DecodeDate(plan.lastUpdate());
    head[1] = static_cast<uint8_t>(upd.year - 1900);
    head[2] = static_cast<uint8_t>(upd.month);
    head[3] = static_cast<uint8_t>(upd.day);
    const uint32_t n = plan.size();
    for (int b = 0; b < 4; ++b) head[4 + b] = static_cast<uint8_t>(n >> (8 * b));

    uint64_t at = 0;
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        out.write(bytes.data(), bytes.size(), at);
        at += bytes.size();
    };
    put(head);
    std::vector<uint8_t> buffer;
    constexpr uint32_t kChunk = 4096;
    buffer.reserve(static_cast<size_t>(h.recordLength) * kChunk);
    std::vector<uint8_t> rec(h.recordLength);
    for (uint32_t i = 0; i < n; ++i) {
        std::fill(rec.begin(), rec.end(), static_cast<uint8_t>(' '));
        rec[0] = plan.deleted(i) ? '*' : ' ';
        const std::vector<db::Value> values = plan.values(i);
        for (size_t f = 0; f < h.fields.size() && f < values.size(); ++f)
            db::encodeField(h, h.fields[f], values[f], rec.data());
        buffer.insert(buffer.end(), rec.begin(), rec.end());
        if (buffer.size() >= static_cast<size_t>(h.recordLength) * kChunk) {
            put(buffer);
            buffer.clear();
        }
    }
    buffer.push_back(0x1A);
    put(buffer);
    out.truncate(at);
    out.sync();
}

}  // namespace

void writeTable(const std::filesystem::path& file, const YearPlan& plan) {
    // Creating the empty table refuses one another program has open, which is then left as it is.
    db::DbfFile::create(file, 0x03, reg::FileFields(), db::driverOfCodePage(865));
    db::FileOps& ops = db::systemFileOps();
    const int fd = ops.open(file.c_str(), O_RDWR | O_CLOEXEC, 0);
    const Writing out(file, fd);
    if (fd < 0) out.fail("kan ikke åpnes", errno);
    try {
        if (ops.lock(fd, db::kOpenLock, F_WRLCK) != 0) {
            if (errno != EAGAIN && errno != EACCES) out.fail("kan ikke låses", errno);
            throw db::EDatabaseError("Tabellen " + file.filename().string() +
                                     " ble åpnet av en annen bruker mens den ble skrevet.");
        }
        writeTableOnce(file, plan, out);
    } catch (...) {
        // No half-written table is left behind to be taken for a real one.
        ops.close(fd);
        std::error_code ec;
        std::filesystem::remove(file, ec);
        throw;
    }
    ops.close(fd);
}

void writeSampleYears(const std::filesystem::path& dir) {
    for (int year = 1997; year <= 2005; ++year) {
        writeTable(dir / reg::TableNameOfYear(std::to_string(year)), YearPlan(year, defaultSeed(year)));
    }
}

}  // namespace sample

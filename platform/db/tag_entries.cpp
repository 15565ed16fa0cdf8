#include "platform/db/tag_entries.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/db/dbf_internal.h"
#include "platform/db/tag_sort.h"

namespace db::mdx {

namespace {

constexpr int64_t kDayBias = int64_t{1} << 31;  // as the entry sorter numbers days
constexpr uint32_t kRecordsAThread = 8192;      // fewer: a thread costs more than it saves
constexpr unsigned kMaxThreads = 8;
constexpr size_t kFewKeys = 4096;  // distinct values a run of records may have for its keys to be counted
constexpr size_t kAhead = 32;      // records read ahead of the one whose day is taken
constexpr uint64_t kDigitsHigh = 0x3030303030303030ull, kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
constexpr uint64_t kSpaces = 0x2020202020202020ull;

// The day of a date key's Julian day number, as the entry sorter packs it (turned over, descending).
uint32_t dayOfJulian(int64_t jd, bool descending) {
    const auto day = static_cast<uint32_t>(jd - detail::kJulianDayOfOrigin + kDayBias);
    return descending ? ~day : day;
}

// Days since 30.12.1899 of eight digits that make a real date (as the key maker reads them); false for
// anything else, which the key maker reads as it reads it everywhere.
bool digitDays(const uint8_t* p, int32_t& days) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    // Every byte 0x30-0x39: its high half 3, and still 3 with six added.
    if ((x & kHighNibbles) != kDigitsHigh || ((x + 0x0606060606060606ull) & kHighNibbles) != kDigitsHigh)
        return false;
    const uint64_t d = x - kDigitsHigh;
    const auto digit = [d](int i) { return static_cast<int>((d >> (8 * i)) & 0xFF); };
    const int y = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const int m = digit(4) * 10 + digit(5), dd = digit(6) * 10 + digit(7);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || dd < 1 || dd > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    const int yy = m <= 2 ? y - 1 : y;
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    days = era * 146097 + doe - 719468 + 25569;
    return true;
}

// One thread's run of records in the two passes: its days counted, then where each day's records begin.
struct Part {
    uint32_t from = 0, to = 0;  // record numbers [from, to)
    uint32_t lo = UINT32_MAX, hi = 0;
    uint32_t base = 0;           // the day of hist[0]
    std::vector<uint32_t> hist;  // records a day, from base
    uint32_t blanks = 0;
    bool wide = false;  // its days alone lie too far apart to be counted
    std::vector<uint32_t> start;

    uint32_t countOf(uint32_t day) const {
        return hist.empty() || day < base || day - base >= hist.size() ? 0 : hist[day - base];
    }
};

// The table's records as the passes read them: in place through the mapping, shared among threads, or
// one at a time through the file layer on one thread.
struct Records {
    DbfFile& table;
    size_t length;
    uint32_t n;
    const uint8_t* all = nullptr;
    unsigned threads = 1;

    Records(DbfFile& t, size_t recordLength) : table(t), length(recordLength), n(t.recordCount()) {
        uint32_t got = 0;
        all = table.recordsInPlace(1, n, got);
        if (n == 0 || got != n) all = nullptr;
        if (all)
            threads = std::clamp<unsigned>(
                n / kRecordsAThread, 1,
                std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency())));
    }
    // Runs of records, one a thread: [from, to).
    template <class PartT>
    std::vector<PartT> parts() const {
        std::vector<PartT> out(threads);
        for (unsigned i = 0; i < threads; ++i) {
            out[i].from = static_cast<uint32_t>(1 + uint64_t{n} * i / threads);
            out[i].to = static_cast<uint32_t>(1 + uint64_t{n} * (i + 1) / threads);
        }
        return out;
    }
    // Every record of [from, to) through use(recno, bytes), in record order. at: the byte of a record the
    // pass reads.
    template <class Use>
    void each(uint32_t from, uint32_t to, size_t at, Use&& use) const {
        if (!all) {
            for (uint32_t r = from; r < to; ++r) use(r, table.record(r));
            return;
        }
        // Records far apart in memory: each asked for well before it is read.
        const uint8_t* rec = all + size_t{from - 1} * length;
        const uint8_t* last = all + size_t{to - 1} * length;
        for (uint32_t r = from; r < to; ++r, rec += length) {
            if (rec + kAhead * length < last) __builtin_prefetch(rec + kAhead * length + at);
            use(r, rec);
        }
    }
};

// work(part) for every part, each on a thread of its own (the first on this one); the first failure is
// thrown here once all have ended.
template <class PartT, class Work>
void inParallel(std::vector<PartT>& parts, Work&& work) {
    std::vector<std::exception_ptr> errors(parts.size());
    const auto guarded = [&](size_t i) {
        try {
            work(parts[i]);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> running;
    for (size_t i = 1; i < parts.size(); ++i) {
        try {
            running.emplace_back(guarded, i);
        } catch (const std::system_error&) {
            guarded(i);  // no thread to be had: here, in turn
        }
    }
    guarded(0);
    for (auto& th : running) th.join();
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// One thread's run of records for a tag of few keys: each distinct field value met, its key and count.
struct KeyPart {
    uint32_t from = 0, to = 0;
    std::unordered_map<std::string_view, uint32_t> ids;  // field bytes: the value's number here
    std::deque<std::string> values;                      // the bytes the views name
    std::vector<uint8_t> keys;                           // by number, side by side
    std::vector<uint32_t> counts;                        // records by number
    std::vector<uint32_t> rank;                          // by number: the key's place among all
    std::vector<uint32_t> start;                         // by place: where its next record goes
    bool many = false;                                   // more values than are worth counting
};

}  // namespace

TagEntries::TagEntries(const HeaderInfo& h, const FieldDef& f, const TagInfo& t, DbfFile& table,
                       const std::filesystem::path& tempDir)
    : tag_(t) {
    if (t.keyType == 'D' ? countDays(h, f, table) : countKeys(h, f, table)) return;
    const Records records(table, h.recordLength);
    sorter_ = std::make_unique<EntrySorter>(t, tempDir, table.fileOps(), EntrySorter::kBudget, records.n);
    std::vector<uint8_t> key(t.keyLength);
    records.each(1, records.n + 1, f.offset, [&](uint32_t r, const uint8_t* rec) {
        makeKey(h, f, t, rec, key.data());
        sorter_->add(key.data(), r);
    });
}

TagEntries::~TagEntries() = default;

bool TagEntries::countDays(const HeaderInfo& h, const FieldDef& f, DbfFile& table) {
    const uint32_t n = table.recordCount();
    const bool desc = tag_.descending();
    blank_ = dayOfJulian(0, desc);
    // Beyond this span a sort costs less than the counts (as the entry sorter decides).
    const size_t limit = std::max<size_t>(n / 4, 4096);

    const Records records(table, h.recordLength);
    // The day of a record; the last plain date's bytes and day kept, since records of one day come together.
    struct Seen {
        uint64_t bytes = kSpaces;
        uint32_t day;
    };
    const auto dayOf = [&](const uint8_t* rec, Seen& seen) {
        const uint8_t* p = rec + f.offset;
        if (f.length == 8) {
            uint64_t x;
            std::memcpy(&x, p, sizeof x);
            if (x == seen.bytes) return seen.day;
            if (int32_t days; digitDays(p, days)) {
                const auto day = static_cast<uint32_t>(days + kDayBias);
                seen = {x, desc ? ~day : day};
                return seen.day;
            }
        }
        uint8_t key[kDateKeyLength];
        makeKey(h, f, tag_, rec, key);
        return dayOfJulian(static_cast<int64_t>(detail::bitsToDouble(detail::le64(key))), desc);
    };
    // Every record of a part through use(recno, day), in record order.
    const auto each = [&](const Part& part, auto&& use) {
        Seen seen{kSpaces, blank_};
        records.each(part.from, part.to, f.offset,
                     [&](uint32_t r, const uint8_t* rec) { use(r, dayOf(rec, seen)); });
    };
    auto parts = records.template parts<Part>();
    inParallel(parts, [&](Part& p) {
        each(p, [&](uint32_t, uint32_t day) {
            if (p.wide) return;
            if (day == blank_) {
                ++p.blanks;
                return;
            }
            p.lo = std::min(p.lo, day);
            p.hi = std::max(p.hi, day);
            if (p.hi - p.lo >= limit) {
                p.wide = true;
                return;
            }
            if (p.hist.empty()) {
                p.base = day;
                p.hist.assign(1, 0);
            } else if (day < p.base) {
                // Room below at once for as many days again, so that days met going down grow it rarely.
                const uint32_t grow =
                    std::min(p.base, std::max<uint32_t>(p.base - day, static_cast<uint32_t>(p.hist.size())));
                p.hist.insert(p.hist.begin(), grow, 0);
                p.base -= grow;
            } else if (day - p.base >= p.hist.size()) {
                p.hist.resize(std::max<size_t>(day - p.base + 1, p.hist.size() * 2));
            }
            ++p.hist[day - p.base];
        });
    });

    uint32_t lo = UINT32_MAX, hi = 0;
    for (const Part& p : parts) {
        if (p.wide) return false;
        lo = std::min(lo, p.lo);
        hi = std::max(hi, p.hi);
    }
    if (lo > hi) lo = hi = blank_;
    if (hi - lo >= limit) return false;

    // Places: the blank date first (last, descending), then each day; within a place, the parts in turn.
    const size_t days = size_t{hi - lo} + 1;
    lo_ = lo;
    blankPlace_ = desc ? days : 0;
    first_ = desc ? 0 : 1;
    ends_.assign(days + 1, 0);
    for (Part& p : parts) p.start.assign(days + 1, 0);
    uint32_t at = 0;
    for (size_t place = 0; place <= days; ++place) {
        const auto day = static_cast<uint32_t>(lo + (place - first_));
        for (Part& p : parts) {
            p.start[place] = at;
            at += place == blankPlace_ ? p.blanks : p.countOf(day);
        }
        ends_[place] = at;
    }
    for (Part& p : parts) p.hist = {};
    order_.resize(n);
    inParallel(parts, [&](Part& p) {
        each(p, [&](uint32_t r, uint32_t day) {
            const size_t place = day == blank_ ? blankPlace_ : day - lo + first_;
            order_[p.start[place]++] = r;
        });
    });
    return true;
}

bool TagEntries::countKeys(const HeaderInfo& h, const FieldDef& f, DbfFile& table) {
    // A field whose value hangs on more than its bytes (null flags, a stored length) is sorted.
    if (f.nullBit >= 0 || f.varLengthBit >= 0) return false;
    const size_t kl = tag_.keyLength;
    const Records records(table, h.recordLength);
    auto parts = records.template parts<KeyPart>();
    std::atomic<bool> many{false};
    const auto valueOf = [&](const uint8_t* rec) {
        return std::string_view(reinterpret_cast<const char*>(rec + f.offset), f.length);
    };
    inParallel(parts, [&](KeyPart& p) {
        records.each(p.from, p.to, f.offset, [&](uint32_t, const uint8_t* rec) {
            if (p.many) return;
            const std::string_view v = valueOf(rec);
            if (const auto it = p.ids.find(v); it != p.ids.end()) {
                ++p.counts[it->second];
                return;
            }
            if (p.ids.size() == kFewKeys || many.load(std::memory_order_relaxed)) {
                p.many = true;
                many = true;
                return;
            }
            p.values.emplace_back(v);
            p.ids.emplace(p.values.back(), static_cast<uint32_t>(p.counts.size()));
            p.keys.resize(p.keys.size() + kl);
            makeKey(h, f, tag_, rec, p.keys.data() + p.keys.size() - kl);
            p.counts.push_back(1);
        });
    });
    if (many) return false;

    // Every part's keys in the tag's order, each once; two unlike keys the tag holds equal would be given in
    // record order among themselves, which counting cannot do.
    struct Ref {
        KeyPart* part;
        uint32_t id;
        const uint8_t* key() const {
            return part->keys.data() + size_t{id} * part->keys.size() / part->counts.size();
        }
    };
    std::vector<Ref> refs;
    for (KeyPart& p : parts)
        for (uint32_t id = 0; id < p.counts.size(); ++id) refs.push_back({&p, id});
    std::sort(refs.begin(), refs.end(), [&](const Ref& a, const Ref& b) {
        const int c = compareKeys(tag_, a.key(), b.key());
        return c != 0 ? c < 0 : std::memcmp(a.key(), b.key(), kl) < 0;
    });
    for (KeyPart& p : parts) p.rank.assign(p.counts.size(), 0);
    for (size_t i = 0; i < refs.size(); ++i) {
        const bool same = i > 0 && std::memcmp(refs[i - 1].key(), refs[i].key(), kl) == 0;
        if (i > 0 && !same && compareKeys(tag_, refs[i - 1].key(), refs[i].key()) == 0) return false;
        if (!same) keys_.insert(keys_.end(), refs[i].key(), refs[i].key() + kl);
        refs[i].part->rank[refs[i].id] = static_cast<uint32_t>(keys_.size() / kl - 1);
    }

    // Places: a key each; within a place, the parts in turn.
    const size_t places = keys_.size() / kl;
    ends_.assign(places, 0);
    for (KeyPart& p : parts) p.start.assign(places, 0);
    for (KeyPart& p : parts)
        for (uint32_t id = 0; id < p.counts.size(); ++id) p.start[p.rank[id]] += p.counts[id];
    uint32_t at = 0;
    for (size_t place = 0; place < places; ++place) {
        for (KeyPart& p : parts) {
            const uint32_t count = p.start[place];
            p.start[place] = at;
            at += count;
        }
        ends_[place] = at;
    }
    order_.resize(records.n);
    inParallel(parts, [&](KeyPart& p) {
        records.each(p.from, p.to, f.offset, [&](uint32_t r, const uint8_t* rec) {
            order_[p.start[p.rank[p.ids.find(valueOf(rec))->second]]++] = r;
        });
    });
    return true;
}

size_t TagEntries::next(size_t max, uint8_t* keys, uint32_t* recnos) {
    const size_t kl = tag_.keyLength;
    if (sorter_) {
        size_t i = 0;
        while (i < max && sorter_->next(keys + i * kl, recnos[i])) ++i;
        return i;
    }
    const size_t take = std::min(max, order_.size() - at_);
    if (take == 0) return 0;  // an empty table has no order to copy from
    std::memcpy(recnos, order_.data() + at_, take * sizeof(uint32_t));
    // A place's key once, copied for each of its records.
    for (size_t i = 0; i < take;) {
        while (ends_[place_] <= at_ + i) ++place_;
        uint8_t day[kDateKeyLength];
        const uint8_t* key = day;
        if (!keys_.empty()) {
            key = keys_.data() + place_ * kl;
        } else {
            uint32_t d = place_ == blankPlace_ ? blank_ : static_cast<uint32_t>(lo_ + (place_ - first_));
            if (tag_.descending()) d = ~d;
            const auto jd = static_cast<double>(int64_t{d} - kDayBias + detail::kJulianDayOfOrigin);
            detail::putLe64(day, detail::doubleToBits(jd));
        }
        const size_t end = std::min<size_t>(take, ends_[place_] - at_);
        for (; i < end; ++i) std::memcpy(keys + i * kl, key, kl);
    }
    at_ += take;
    return take;
}

}  // namespace db::mdx

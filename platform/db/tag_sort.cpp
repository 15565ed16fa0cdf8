#include "platform/db/tag_sort.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/db/dbf_internal.h"
#include "platform/db/errors.h"
#include "platform/db/fileops_internal.h"

namespace db::mdx {

namespace {

constexpr size_t kChunk = size_t{64} << 10;  // bytes a read or write of the temporary file moves
constexpr size_t kNumericNorm = 12;          // class, exponent, ten bytes of digits
constexpr const char* kTempNoun = "Midlertidig fil for indeksen";
constexpr int64_t kDayBias = int64_t{1} << 31;

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint64_t loadBe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}
uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr size_t kSortedAThread = size_t{1} << 16;  // fewer: a thread costs more than it saves
constexpr unsigned kSortThreads = 8;

// Runs job on a thread of its own where one can be had, else here.
void spawn(std::vector<std::thread>& running, const std::function<void()>& job) {
    try {
        running.emplace_back(job);
    } catch (const std::system_error&) {
        job();
    }
}

// Sorts v by less, on several threads when it is long: parts sorted side by side, then merged in pairs.
// less orders strictly (no two units alike), so the order is the one one thread gives.
template <class Less>
void sortInParts(std::vector<uint32_t>& v, Less less) {
    const size_t parts = std::min<size_t>(
        std::min(kSortThreads, std::max(1u, std::thread::hardware_concurrency())), v.size() / kSortedAThread);
    if (parts < 2) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    const auto at = [&](size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i) bounds[i] = v.size() * i / parts;
    std::vector<std::thread> running;
    for (size_t i = 0; i < parts; ++i)
        spawn(running, [&, i] { std::sort(at(bounds[i]), at(bounds[i + 1]), less); });
    for (auto& t : running) t.join();
    while (bounds.size() > 2) {
        running.clear();
        std::vector<size_t> merged{0};
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            if (i + 2 < bounds.size())
                spawn(running, [&, i] {
                    std::inplace_merge(at(bounds[i]), at(bounds[i + 1]), at(bounds[i + 2]), less);
                });
            merged.push_back(bounds[std::min(i + 2, bounds.size() - 1)]);
        }
        for (auto& t : running) t.join();
        bounds = std::move(merged);
    }
}

}  // namespace

EntrySorter::EntrySorter(const TagInfo& t, std::filesystem::path tempDir, FileOps& ops, size_t budget,
                         size_t expected)
    : tag_(t), tempDir_(std::move(tempDir)), ops_(ops) {
    switch (t.keyType) {
        case 'D':
            days_ = true;
            width_ = compare_ = sizeof(uint64_t);
            break;
        case 'C':
            width_ = compare_ = t.keyLength + size_t{4};
            break;
        default:  // numbers: the normalised key and record number decide; the key's first two bytes follow
            compare_ = kNumericNorm + 4;
            width_ = compare_ + 2;
            break;
    }
    // Units are sorted through an order of their own, four bytes each (days when they are counted).
    capacity_ = std::max<size_t>(budget / (width_ + sizeof(uint32_t)), 2);
    units_.reserve((std::min(capacity_, expected) * width_ + 7) / 8);
}

EntrySorter::~EntrySorter() {
    if (fd_ >= 0) ops_.close(fd_);
}

// Dates: a date key is a whole day number (makeKey makes no other), biased to 32 bits, above the record
// number. Numbers: sign class, then exponent and digits, both turned over for a negative number, so that
// bytes compare as numbers do; every zero is one. Descending tags turn the key's bytes over; ties stay in
// record order.
void EntrySorter::pack(const uint8_t* key, uint32_t recno, uint8_t* u) const {
    const bool desc = tag_.descending();
    if (days_) {
        const auto jd = static_cast<int64_t>(detail::bitsToDouble(detail::le64(key)));
        auto day = static_cast<uint32_t>(jd - detail::kJulianDayOfOrigin + kDayBias);
        if (desc) day = ~day;
        const uint64_t v = uint64_t{day} << 32 | recno;
        std::memcpy(u, &v, sizeof v);
        return;
    }
    size_t n = tag_.keyLength;
    if (tag_.keyType == 'C') {
        std::memcpy(u, key, n);
    } else {
        n = kNumericNorm;
        const bool zero = ((key[1] >> 2) & 0x1F) == 0;
        const bool negative = !zero && (key[1] & 0x80) != 0;
        const uint8_t flip = negative ? 0xFF : 0x00;
        u[0] = zero ? 1 : (negative ? 0 : 2);
        u[1] = zero ? 0 : static_cast<uint8_t>(key[0] ^ flip);
        for (size_t i = 2; i < kNumericNorm; ++i) u[i] = zero ? 0 : static_cast<uint8_t>(key[i] ^ flip);
        u[compare_] = key[0];
        u[compare_ + 1] = key[1];
    }
    if (desc)
        for (size_t i = 0; i < n; ++i) u[i] = static_cast<uint8_t>(~u[i]);
    putBe32(u + n, recno);
}

void EntrySorter::unpack(const uint8_t* u, uint8_t* key, uint32_t& recno) const {
    const bool desc = tag_.descending();
    if (days_) {
        const uint64_t v = load64(u);
        recno = static_cast<uint32_t>(v);
        auto day = static_cast<uint32_t>(v >> 32);
        if (desc) day = ~day;
        const auto jd = static_cast<double>(int64_t{day} - kDayBias + detail::kJulianDayOfOrigin);
        detail::putLe64(key, detail::doubleToBits(jd));
        return;
    }
    const uint8_t flipKey = desc ? 0xFF : 0x00;
    if (tag_.keyType == 'C') {
        for (size_t i = 0; i < tag_.keyLength; ++i) key[i] = static_cast<uint8_t>(u[i] ^ flipKey);
        recno = be32(u + tag_.keyLength);
        return;
    }
    const auto cls = static_cast<uint8_t>(u[0] ^ flipKey);
    const uint8_t flip = static_cast<uint8_t>(flipKey ^ (cls == 0 ? 0xFF : 0x00));
    key[0] = u[compare_];
    key[1] = u[compare_ + 1];
    for (size_t i = 2; i < kNumericNorm; ++i) key[i] = cls == 1 ? 0 : static_cast<uint8_t>(u[i] ^ flip);
    recno = be32(u + kNumericNorm);
}

bool EntrySorter::less(const uint8_t* a, const uint8_t* b) const {
    if (days_) return load64(a) < load64(b);
    return std::memcmp(a, b, compare_) < 0;
}

uint8_t* EntrySorter::unit(size_t i) {
    return reinterpret_cast<uint8_t*>(units_.data()) + i * width_;
}

void EntrySorter::add(const uint8_t* key, uint32_t recno) {
    if (count_ == capacity_) spillRun();
    inRecordOrder_ = inRecordOrder_ && (count_ == 0 || recno > lastRecno_);
    lastRecno_ = recno;
    if (const size_t words = ((count_ + 1) * width_ + 7) / 8; units_.size() < words) {
        // Into the room made at first, then doubling up to a run's size.
        const size_t to = units_.capacity() >= words ? units_.capacity() : std::max(words, units_.size() * 2);
        units_.resize(std::min((capacity_ * width_ + 7) / 8, to));
    }
    pack(key, recno, unit(count_));
    ++count_;
}

void EntrySorter::sortRun() {
    if (days_) {
        if (!countDays()) std::sort(units_.begin(), units_.begin() + static_cast<std::ptrdiff_t>(count_));
        return;
    }
    order_.resize(count_);
    std::iota(order_.begin(), order_.end(), 0u);
    const uint8_t* base = unit(0);
    if (compare_ == 2 * sizeof(uint64_t)) {
        // A number's unit: two big-endian words compare as its bytes do, without a call a comparison.
        sortInParts(order_, [&](uint32_t a, uint32_t b) {
            const uint8_t* x = base + size_t{a} * width_;
            const uint8_t* y = base + size_t{b} * width_;
            const uint64_t x0 = loadBe64(x), y0 = loadBe64(y);
            return x0 != y0 ? x0 < y0 : loadBe64(x + 8) < loadBe64(y + 8);
        });
        return;
    }
    sortInParts(order_, [&](uint32_t a, uint32_t b) {
        return std::memcmp(base + size_t{a} * width_, base + size_t{b} * width_, compare_) < 0;
    });
}

// Days over a short span (a year's dates, and blanks), added in record order: counted into place, which
// keeps the record order within a day without a comparison.
bool EntrySorter::countDays() {
    if (!inRecordOrder_ || count_ < 2) return false;
    // A blank date sorts before every day (after, descending): a place of its own at that end.
    auto blank = static_cast<uint32_t>(kDayBias - detail::kJulianDayOfOrigin);
    if (tag_.descending()) blank = ~blank;
    const auto dayOf = [&](size_t i) { return static_cast<uint32_t>(units_[i] >> 32); };
    uint32_t lo = UINT32_MAX, hi = 0;
    for (size_t i = 0; i < count_; ++i) {
        if (dayOf(i) == blank) continue;
        lo = std::min(lo, dayOf(i));
        hi = std::max(hi, dayOf(i));
    }
    if (lo > hi) lo = hi = blank;
    if (hi - lo >= std::max<size_t>(count_ / 4, 4096)) return false;
    const size_t days = size_t{hi - lo} + 1;
    const size_t blankPlace = tag_.descending() ? days : 0;
    const size_t first = tag_.descending() ? 0 : 1;
    const auto place = [&](size_t i) { return dayOf(i) == blank ? blankPlace : dayOf(i) - lo + first; };
    std::vector<uint32_t> start(days + 2, 0);
    for (size_t i = 0; i < count_; ++i) ++start[place(i) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    order_.resize(count_);
    for (size_t i = 0; i < count_; ++i) order_[start[place(i)]++] = static_cast<uint32_t>(i);
    return true;
}

// The i-th unit of the run in memory, in order.
const uint8_t* EntrySorter::sorted(size_t i) {
    return days_ && order_.empty() ? unit(i) : unit(order_[i]);
}

// The system's temporary directory, looked for as the standard library looks for it.
std::filesystem::path EntrySorter::systemTemporaryDirectory() const {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* dir = ops_.environment(name)) return dir;
    return "/tmp";
}

void EntrySorter::openTemporary() {
    std::filesystem::path dirs[] = {tempDir_, systemTemporaryDirectory()};
    int err = 0;
    for (const auto& dir : dirs) {
        if (dir.empty()) continue;
        fd_ = ops_.open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) return;
        err = errno;
    }
    throwIoError(tag_.name, "kan ikke opprettes", err, kTempNoun);
}

void EntrySorter::spillRun() {
    sortRun();
    if (fd_ < 0) openTemporary();
    runs_.push_back({written_, count_, 0, {}, 0});
    std::vector<uint8_t> chunk;
    chunk.reserve(kChunk + width_);
    for (size_t i = 0; i < count_; ++i) {
        const uint8_t* u = sorted(i);
        chunk.insert(chunk.end(), u, u + width_);
        if (chunk.size() >= kChunk || i + 1 == count_) {
            writeAll(ops_, fd_, chunk.data(), chunk.size(), written_, tag_.name, kTempNoun);
            written_ += chunk.size();
            chunk.clear();
        }
    }
    count_ = 0;
    order_.clear();
    inRecordOrder_ = true;
}

void EntrySorter::startMerge() {
    if (count_) spillRun();
    units_ = {};
    order_ = {};
    for (size_t r = 0; r < runs_.size(); ++r)
        if (head(r)) heap_.push_back(r);
    std::make_heap(heap_.begin(), heap_.end(), after());
    merging_ = true;
}

// Heap order: the run whose next unit comes later ranks lower, so that the least is on top.
std::function<bool(size_t, size_t)> EntrySorter::after() {
    return [this](size_t a, size_t b) {
        return less(runs_[b].buffer.data() + runs_[b].at, runs_[a].buffer.data() + runs_[a].at);
    };
}

const uint8_t* EntrySorter::head(size_t run) {
    Run& r = runs_[run];
    if (r.at < r.buffer.size()) return r.buffer.data() + r.at;
    if (r.loaded == r.units) return nullptr;
    const size_t take = std::min(r.units - r.loaded, std::max<size_t>(kChunk / width_, 1));
    r.buffer.resize(take * width_);
    const uint64_t off = r.offset + static_cast<uint64_t>(r.loaded) * width_;
    if (readAll(ops_, fd_, r.buffer.data(), r.buffer.size(), off, tag_.name, kTempNoun) != r.buffer.size())
        throwIoError(tag_.name, "kan ikke leses", EIO, kTempNoun);
    r.loaded += take;
    r.at = 0;
    return r.buffer.data();
}

bool EntrySorter::next(uint8_t* key, uint32_t& recno) {
    if (!finished_) {
        finished_ = true;
        if (runs_.empty())
            sortRun();
        else
            startMerge();
    }
    if (!merging_) {
        if (given_ == count_) return false;
        unpack(sorted(given_++), key, recno);
        return true;
    }
    if (heap_.empty()) return false;
    const auto order = after();
    std::pop_heap(heap_.begin(), heap_.end(), order);
    const size_t run = heap_.back();
    Run& r = runs_[run];
    unpack(r.buffer.data() + r.at, key, recno);
    r.at += width_;
    if (head(run))
        std::push_heap(heap_.begin(), heap_.end(), order);
    else
        heap_.pop_back();
    return true;
}

}  // namespace db::mdx

#include "platform/db/rowsource.h"

#include <algorithm>
#include <bit>

#include "platform/db/dbffile.h"
#include "platform/db/record_run.h"

namespace db {

namespace {

// Records taken in place at a time when the rows are learned from a mapped table.
constexpr uint32_t kRunRecords = 4096;
// Bytes of records beyond the rows known past which a record is looked for from both ends of an order (or
// from the end in the natural order) rather than read up to, and the entries read from one end before the
// other.
constexpr uint64_t kFarBytes = 2 << 20;
constexpr int kSideSteps = 64;

class SequenceOrder final : public RowOrder {
  public:
    explicit SequenceOrder(std::vector<uint32_t> seq) : seq_(std::move(seq)) {}
    void rewind() override { pos_ = 0; }
    std::optional<uint32_t> next() override {
        if (pos_ >= seq_.size()) return std::nullopt;
        return seq_[pos_++];
    }
    std::shared_ptr<RowOrder> reversed() const override {
        return std::make_shared<SequenceOrder>(std::vector<uint32_t>(seq_.rbegin(), seq_.rend()));
    }

  private:
    std::vector<uint32_t> seq_;
    size_t pos_ = 0;
};

}  // namespace

std::shared_ptr<RowOrder> sequenceOrder(std::vector<uint32_t> recnos) {
    return std::make_shared<SequenceOrder>(std::move(recnos));
}

void RowSource::setFile(DbfFile* file) {
    file_ = file;
    order_.reset();
    reset();
}

void RowSource::setPredicate(Predicate p, RunPredicate run) {
    pred_ = std::move(p);
    runPred_ = pred_ ? std::move(run) : nullptr;
    reset();
}

void RowSource::setOrder(Order order) {
    order_ = std::move(order);
    reset();
}

void RowSource::reset() {
    rows_.clear();
    rows_.shrink_to_fit();
    gone_.clear();
    gone_.shrink_to_fit();
    tree_.clear();
    tree_.shrink_to_fit();
    dead_ = 0;
    scanned_ = 0;
    tail_.clear();
    tail_.shrink_to_fit();
    tailLo_ = tailHi_ = 0;
    orderDone_ = false;
    rev_.reset();
    ogap_ = 0;
    headEntry_ = tailEntry_ = 0;
    headEntries_ = tailEntries_ = 0;
    skip_ = 0;
    if (order_) order_->rewind();
}

size_t RowSource::limit() const {
    return file_ ? file_->recordCount() : 0;
}

bool RowSource::more() const {
    if (!file_) return false;
    if (order_) return !rev_ && !orderDone_;
    return (tailLo_ ? tailHi_ : scanned_) < limit();
}

bool RowSource::accepts(uint32_t recno) {
    const uint8_t* rec = file_->recordIfPresent(recno);
    if (!rec || rec[0] == '*') return false;
    return !pred_ || pred_(rec);
}

void RowSource::push(uint32_t recno) {
    rows_.push_back(recno);
    if (dead_ == 0) return;
    gone_.push_back(0);
    // The new slot i (1-based) counts the gone slots of (i - lowbit(i), i]; it is live itself.
    const size_t i = rows_.size();
    const size_t low = i & (~i + 1);
    tree_.push_back(static_cast<uint32_t>(goneBefore(i - 1) - goneBefore(i - low)));
}

void RowSource::fetch(size_t n) {
    if (!file_) return;
    if (order_) {
        // The rows learned from the end reach the order's end: none follow them until it is asked again.
        if (rev_ || orderDone_ || known() >= n) return;
        order_->beginBatch();
        try {
            while (known() < n) {
                const std::optional<uint32_t> recno = order_->next();
                if (!recno) {
                    orderDone_ = true;
                    break;
                }
                if (skip_) {
                    --skip_;
                    continue;
                }
                headEntry_ = *recno;
                ++headEntries_;
                if (accepts(*recno)) push(*recno);
            }
        } catch (...) {
            order_->endBatch();
            throw;
        }
        order_->endBatch();
        return;
    }
    if (tailLo_) {
        // Past the rows learned from the end: the records after them.
        while (known() < n && tailHi_ < limit()) {
            const auto recno = static_cast<uint32_t>(++tailHi_);
            if (accepts(recno)) tail_.push_back(recno);
        }
        if (tailHi_ > limit()) fileChanged();
        return;
    }
    // Learning to the end: room for every row at once rather than by doubling (4 bytes a record).
    if (n == SIZE_MAX && scanned_ < limit()) rows_.reserve(rows_.size() + (limit() - scanned_));
    // Records in place, many at a time where the table is mapped. The run's far end is not touched first:
    // asking for one row more at a time (a cursor stepping through a filter) would then wait on memory once
    // a row. What was read is made sure of after, at its last record, which is at hand.
    if (picked_.empty()) picked_.resize(kRunRecords);
    while (known() < n && scanned_ < limit()) {
        uint32_t got = 0;
        const auto first = static_cast<uint32_t>(scanned_ + 1);
        const uint32_t want = static_cast<uint32_t>(std::min<size_t>(limit() - scanned_, kRunRecords));
        const uint8_t* run = file_->recordsInPlace(first, want, got, false);
        if (!run) break;
        const uint32_t max = static_cast<uint32_t>(std::min<size_t>(n - known(), got));
        uint32_t read = 0;
        const uint32_t passed = selectRun(run, got, max, picked_.data(), read);
        // Records another program has cut off read as zeros: none of the run counts, and the records are
        // read one by one below, as far as the file still holds them.
        if (!file_->heldInPlace(first + read - 1)) break;
        for (uint32_t k = 0; k < passed; ++k) push(first + picked_[k]);
        scanned_ += read;
    }
    // limit() is asked each time: a read that finds the file shorter lowers it.
    while (known() < n && scanned_ < limit()) {
        const auto recno = static_cast<uint32_t>(scanned_ + 1);
        ++scanned_;
        if (accepts(recno)) push(recno);
    }
    if (scanned_ > limit()) fileChanged();
}

uint32_t RowSource::selectRun(const uint8_t* run, uint32_t count, uint32_t max, uint32_t* out,
                              uint32_t& read) const {
    const size_t len = file_->info().recordLength;
    if (runPred_) return runPred_(run, count, len, max, out, read);
    return detail::selectRun([this](const uint8_t* rec) { return !pred_ || pred_(rec); }, run, count, len,
                             max, out, read);
}

void RowSource::fetchAll() {
    if (rev_) {
        rows_.reserve(rows_.size() + gap() + tail_.size());
        while (rev_ && stepHeadOrdered()) {
        }
    }
    if (tailLo_) {
        rows_.reserve(rows_.size() + gap() + tail_.size());
        while (tailLo_ && stepHead()) {
        }
    }
    fetch(SIZE_MAX);
}

bool RowSource::stepHead() {
    if (order_) return rev_ && stepHeadOrdered();
    if (!file_) return false;
    if (tailLo_ && scanned_ + 1 >= tailLo_) {
        closeGap();
        return false;
    }
    if (scanned_ >= limit()) return false;
    const auto recno = static_cast<uint32_t>(++scanned_);
    const bool row = accepts(recno);
    if (scanned_ > limit()) {
        fileChanged();  // a read found the file shorter
        return false;
    }
    if (row)
        push(recno);
    else if (tailLo_)
        ++shifted_;
    if (tailLo_ && scanned_ + 1 >= tailLo_) closeGap();
    return true;
}

bool RowSource::stepTail() {
    if (order_) return rev_ && stepTailOrdered();
    if (!tailLo_ || scanned_ + 1 >= tailLo_) {
        if (tailLo_) closeGap();
        return false;
    }
    const auto recno = static_cast<uint32_t>(tailLo_ - 1);
    const uint8_t* rec = file_->recordIfPresent(recno);
    if (!rec) {
        fileChanged();  // the file is shorter than the rows learned from its end
        return tailLo_ != 0;
    }
    --tailLo_;
    if (rec[0] != '*')
        tail_.push_front(recno);
    else
        ++shifted_;
    if (scanned_ + 1 >= tailLo_) closeGap();
    return true;
}

void RowSource::closeGap() {
    if (!tailLo_) return;
    for (uint32_t r : tail_) push(r);
    scanned_ = tailHi_;
    tail_.clear();
    tail_.shrink_to_fit();
    tailLo_ = tailHi_ = 0;
}

void RowSource::learnLast(size_t n, uint64_t readAtOnce) {
    if (!file_) return;
    const uint64_t left = static_cast<uint64_t>(limit() > scanned_ ? limit() - scanned_ : 0);
    if (order_) {
        learnLastOrdered(n, std::nullopt, readAtOnce);
        return;
    }
    if (pred_ || (!tailLo_ && left * file_->info().recordLength <= readAtOnce)) {
        fetchAll();
        return;
    }
    if (tailLo_) fetch(SIZE_MAX);  // appends past the rows from the end
    if (!tailLo_) {
        if (scanned_ >= limit()) return;
        tailLo_ = limit() + 1;
        tailHi_ = limit();
    }
    while (tail_.size() < n && stepTail()) {
    }
}

void RowSource::learnLastOf(size_t n, size_t rows) {
    if (!file_) return;
    if (order_) {
        learnLastOrdered(n, rows);
        return;
    }
    learnLast(n);
}

void RowSource::learnLastOrdered(size_t n, std::optional<size_t> rows, uint64_t readAtOnce) {
    if (rev_) {
        while (tail_.size() < n && stepTailOrdered()) {
        }
        return;
    }
    // Counted as records, the gap needs every record to be an entry: no predicate, every record in the order.
    Order rev = order_->reversed();
    const size_t records = limit();
    const size_t counted = rows ? *rows : records - std::min(records, headEntries_);
    // Counted as records, the gap overstates the rows by its deleted records; what is cheap to read is read.
    const bool readWhole = !rows && uint64_t{counted} * file_->info().recordLength <= readAtOnce;
    if (!rev || orderDone_ || (!rows && pred_) || (rows && *rows < head()) || counted <= n || readWhole) {
        fetchAll();
        return;
    }
    rev_ = std::move(rev);
    rev_->rewind();
    gapCountsRecords_ = !rows;
    ogap_ = rows ? *rows - head() : counted;
    tailEntry_ = 0;
    tailEntries_ = 0;
    gapRecords_ = records;
    while (rev_ && tail_.size() < n && stepTailOrdered()) {
    }
}

void RowSource::metInOrderGap(uint32_t recno, bool fromTail) {
    if (accepts(recno)) {
        // One row of the gap learned; one more than it counted moves the rows past it down.
        if (ogap_)
            --ogap_;
        else
            --shifted_;
        if (fromTail)
            tail_.push_front(recno);
        else
            push(recno);
    } else if (gapCountsRecords_ && ogap_) {
        --ogap_;
        ++shifted_;
    }
}

bool RowSource::stepHeadOrdered() {
    const std::optional<uint32_t> recno = order_->next();
    if (!recno || *recno == tailEntry_) {
        // Met the rows from the end: the entries they came from are not to be taken again.
        skip_ = recno ? tailEntries_ - 1 : 0;
        closeOrderGap();
        return false;
    }
    headEntry_ = *recno;
    ++headEntries_;
    metInOrderGap(*recno, false);
    return true;
}

bool RowSource::stepTailOrdered() {
    const std::optional<uint32_t> recno = rev_->next();
    if (!recno || (headEntries_ && *recno == headEntry_)) {
        skip_ = tailEntries_;
        closeOrderGap();
        return false;
    }
    tailEntry_ = *recno;
    ++tailEntries_;
    metInOrderGap(*recno, true);
    return true;
}

void RowSource::closeOrderGap() {
    // Rows counted that were not there: those past the gap move up.
    shifted_ += ogap_;
    ogap_ = 0;
    for (uint32_t r : tail_) push(r);
    tail_.clear();
    tail_.shrink_to_fit();
    rev_.reset();
    tailEntry_ = 0;
    tailEntries_ = 0;
    // The walk forwards has only the tail's entries left (skip_ of them) until the order is asked again.
    orderDone_ = true;
}

void RowSource::abandonOrderGap() {
    tail_.clear();
    tail_.shrink_to_fit();
    rev_.reset();
    ogap_ = 0;
    tailEntry_ = 0;
    tailEntries_ = 0;
}

void RowSource::learnRow(size_t row) {
    if (learned(row) || row >= known()) return;
    // The gap is read from the side nearer the row; rows past the gap move up as deleted records show.
    if (row - head() < tailStart() - row) {
        while (!learned(row) && stepHead()) {
        }
    } else {
        while (!learned(row) && stepTail()) {
        }
    }
}

std::optional<size_t> RowSource::rowOf(uint32_t recno) {
    if (!order_) {
        // Far past the rows learned from the start, where every record is a row, the record is read back to
        // from the end, the rows before it counted as after learnLast.
        if (!pred_ && file_ && recno <= limit()) {
            if (!tailLo_ &&
                uint64_t{recno - std::min<size_t>(recno, scanned_)} * file_->info().recordLength > kFarBytes)
                learnLast(0);
            if (tailLo_ && recno > scanned_ && recno < tailLo_ && tailLo_ - recno < recno - scanned_) {
                while (tailLo_ && tailLo_ > recno && stepTail()) {
                }
            }
        }
        if (tailLo_ && recno >= tailLo_) {
            while (recno > tailHi_ && more()) fetch(known() + 1);
            if (tailLo_ && recno >= tailLo_) {
                const auto t = std::lower_bound(tail_.begin(), tail_.end(), recno);
                if (t == tail_.end() || *t != recno) return std::nullopt;
                return tailStart() + static_cast<size_t>(t - tail_.begin());
            }
        }
        // Natural order: rows ascend by record number, so learning stops at recno.
        if (tailLo_) {
            while (tailLo_ && scanned_ < recno && stepHead()) {
            }
        } else {
            while (more() && (rows_.empty() || rows_.back() < recno)) fetch(known() + 1);
        }
        auto it = std::lower_bound(rows_.begin(), rows_.end(), recno);
        if (it == rows_.end() || *it != recno) return std::nullopt;
        const auto slot = static_cast<size_t>(it - rows_.begin());
        if (dead_ && gone_[slot]) return std::nullopt;
        return dead_ ? rowOfSlot(slot) : slot;
    }
    size_t from = 0;
    // Far from the rows known, in an order walked from both ends where every record is a row, the record is
    // looked for from both ends at once, the rows between counted as after learnLast: one late in the order
    // (the current record of a table that stood at its end) is found without reading the rows before it.
    if (!rev_ && !pred_ && !orderDone_ && limit() > headEntries_ &&
        uint64_t{limit() - headEntries_} * file_->info().recordLength > kFarBytes) {
        for (size_t i = 0; i < head(); ++i)
            if (recnoAt(i) == recno) return i;
        learnLastOrdered(0, std::nullopt);
    }
    if (rev_) {
        for (size_t i = 0; i < head(); ++i)
            if (recnoAt(i) == recno) return i;
        for (size_t t = 0; t < tail_.size(); ++t)
            if (tail_[t] == recno) return tailStart() + t;
        from = head();
        while (rev_) {
            for (int k = 0; k < kSideSteps && rev_; ++k) {
                if (!stepTailOrdered()) break;
                if (tailEntry_ == recno && !tail_.empty() && tail_.front() == recno) return tailStart();
            }
            for (int k = 0; k < kSideSteps && rev_; ++k) {
                if (!stepHeadOrdered()) break;
                for (; from < head(); ++from)
                    if (recnoAt(from) == recno) return from;
            }
        }
    }
    for (size_t i = from;; ++i) {
        if (i == known()) {
            if (!more()) return std::nullopt;
            fetch(i + 256);  // a batch at a time: each batch of a tag walk locks the index once
            if (i == known()) return std::nullopt;
        }
        if (recnoAt(i) == recno) return i;
    }
}

bool RowSource::fileChanged() {
    return file_ && dropRecordsPast(file_->recordCount());
}

bool RowSource::dropRecordsPast(uint32_t count) {
    if (!file_) return false;
    const size_t before = known();
    if (!order_ && tailLo_) {
        if (count < tailLo_) {
            // Every row learned from the end is gone, and the gap with them.
            tail_.clear();
            tailLo_ = tailHi_ = 0;
        } else {
            while (!tail_.empty() && tail_.back() > count) tail_.pop_back();
            tailHi_ = std::min<size_t>(tailHi_, count);
            if (scanned_ + 1 >= tailLo_) closeGap();
        }
    }
    if (!order_) {
        // Rows ascend by record number: those past the file's end are the last ones.
        const auto cut = std::upper_bound(rows_.begin(), rows_.end(), count) - rows_.begin();
        if (static_cast<size_t>(cut) < rows_.size()) {
            rows_.resize(static_cast<size_t>(cut));
            if (dead_) {
                gone_.resize(rows_.size());
                tree_.resize(rows_.size());  // a Fenwick prefix holds only what comes before it
                dead_ = goneBefore(rows_.size());
                if (dead_ == 0) compact();
            }
        }
        scanned_ = std::min<size_t>(scanned_, count);
    } else {
        // Records the gap counted may be gone with the file's end: the rows from the end go, and the walk
        // forwards learns what is there.
        if (rev_ && count < gapRecords_) abandonOrderGap();
    }
    if (order_ && std::any_of(rows_.begin(), rows_.end(), [&](uint32_t r) { return r > count; })) {
        compact();
        std::erase_if(rows_, [&](uint32_t r) { return r > count; });
    }
    return known() < before;
}

std::optional<size_t> RowSource::recordAppended(uint32_t recno) {
    if (!order_) return rowOf(recno);
    // An order that had reached its end is asked again: it may yield the new record now (a tag walk finds it
    // in the index), and must not yield it later beside the row it is given here.
    orderDone_ = false;
    fetchAll();
    if (!accepts(recno)) return std::nullopt;
    // An order that had not reached its end may have met the new record already.
    for (size_t i = 0; i < known(); ++i)
        if (recnoAt(i) == recno) return i;
    push(recno);
    return known() - 1;
}

void RowSource::removeRow(size_t row) {
    if (row >= known() || !learned(row)) return;
    if (row >= tailStart()) {
        tail_.erase(tail_.begin() + static_cast<std::ptrdiff_t>(row - tailStart()));
        return;
    }
    if (dead_ == 0) {
        // The first to go: nothing gone yet, so marks and counts start as zeros.
        gone_.assign(rows_.size(), 0);
        tree_.assign(rows_.size(), 0);
    }
    const size_t slot = slotOf(row);
    gone_[slot] = 1;
    for (size_t i = slot + 1; i <= tree_.size(); i += i & (~i + 1)) ++tree_[i - 1];
    ++dead_;
    // Slots of gone rows are dropped once they are half: each erase pass pays for as many removals.
    if (dead_ * 2 > rows_.size()) compact();
}

size_t RowSource::slotOf(size_t row) const {
    // The slot of the (row+1)-th live row: descend the tree by powers of two; node pos+step covers the
    // step slots after pos.
    size_t pos = 0;
    size_t left = row + 1;
    for (size_t step = std::bit_floor(tree_.size()); step; step >>= 1) {
        if (pos + step > tree_.size()) continue;
        const size_t live = step - tree_[pos + step - 1];
        if (live < left) {
            pos += step;
            left -= live;
        }
    }
    return pos;
}

size_t RowSource::goneBefore(size_t slot) const {
    size_t sum = 0;
    for (size_t i = slot; i > 0; i -= i & (~i + 1)) sum += tree_[i - 1];
    return sum;
}

size_t RowSource::rowOfSlot(size_t slot) const {
    return slot - goneBefore(slot);
}

void RowSource::compact() {
    if (dead_) {
        size_t out = 0;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (!gone_[i]) rows_[out++] = rows_[i];
        rows_.resize(out);
    }
    gone_.clear();
    tree_.clear();
    dead_ = 0;
}

}  // namespace db

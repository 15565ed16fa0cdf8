// The rows a cursor walks: the live records of a table file in the cursor's order, learned lazily.
//
// Rows are held as record numbers only (4 bytes a row), never as copies of records, and are learned only as
// far as someone asks: opening a large table and showing its first screenful reads only those records.
//
// Two hooks lay a selection and an order over the file without copying records:
//  - setPredicate(p, run): a filter. p sees the raw bytes of a live record (deletion flag first) and says
//    whether it is a row. run, where given, says the same of a run of records at once (a mapped table is
//    read in runs), and so costs a record no call. The rows are learned anew.
//  - setOrder(order): an index order. order yields record numbers in index order, one at a time, as far as
//    rows are asked for (a tag of the production index walks its leaves lazily); deleted records and those
//    the predicate refuses are skipped. nullptr is the natural order (the order of the file). The rows are
//    learned anew.
// Records this cursor appends (recordAppended) stand at the end in either order; an index that places them
// elsewhere gives a new order after the append.
//
// In the natural order with no predicate, the last rows can be learned backwards from the end (learnLast)
// without reading the records before them: between the rows learned from the start and those learned from
// the end lies a gap of records not yet read, counted as rows as though none were deleted, so that the count
// and the rows past the gap are known at once. Reading the gap (learnRow, fetchAll, rowOf) finds the deleted
// ones: each moves every row past the gap up one, and shifted() counts them.
//
// An order that can be walked backwards (RowOrder::reversed, a whole tag) has such a gap too: the last rows
// are learned from the order's end, and the rows between counted, either exactly (learnLastOf, told how many
// rows there are, as a pass over the records counted them) or, with no predicate, as one row a record of the
// file, the deleted ones found as the gap is read moving the rows past it up. The two walks meet where the
// one yields a record number the other has yielded last; then the gap closes. Should the rows found in the
// gap differ from its count (another program changed records meanwhile), the rows past it move by the
// difference, either way (shifted() then steps back, modulo 2^64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

class DbfFile;

// Record numbers in some order, yielded lazily. Each fetch of rows is one batch: beginBatch, next as often
// as rows are wanted, endBatch. An order read from a shared file may read ahead of what it yields (a tag
// walk reads its entries many at a time); refresh, where the table learns what others did, drops what was
// read ahead of their changes.
class RowOrder {
  public:
    virtual ~RowOrder() = default;
    // Back to the first record number.
    virtual void rewind() = 0;
    virtual void beginBatch() {}
    virtual void endBatch() {}
    virtual void refresh() {}
    // The next record number; std::nullopt at the end.
    virtual std::optional<uint32_t> next() = 0;
    // A walk of the same record numbers from the last one backwards, each once; nullptr where the order
    // has none.
    virtual std::shared_ptr<RowOrder> reversed() const { return nullptr; }
};

// A fixed sequence of record numbers as an order.
std::shared_ptr<RowOrder> sequenceOrder(std::vector<uint32_t> recnos);

class RowSource {
  public:
    using Predicate = std::function<bool(const uint8_t* record)>;
    // The records of a run of count laid end to end, len bytes each, that are live and pass the predicate:
    // their indices into out, in order, stopping once max have passed. Returns how many passed, and in read
    // how many records it looked at (every one, or through the last that passed).
    using RunPredicate = std::function<uint32_t(const uint8_t* run, uint32_t count, size_t len, uint32_t max,
                                                uint32_t* out, uint32_t& read)>;
    using Order = std::shared_ptr<RowOrder>;

    RowSource() = default;
    explicit RowSource(DbfFile* file) : file_(file) {}

    void setFile(DbfFile* file);
    void setPredicate(Predicate p, RunPredicate run = nullptr);
    const Predicate& predicate() const { return pred_; }
    const RunPredicate& runPredicate() const { return runPred_; }
    void setOrder(Order order);
    const Order& order() const { return order_; }

    // Rows learned so far (those of the gap counted); whether more may follow; learn until at least n rows
    // are known (or the end).
    size_t known() const { return head() + gap() + tail_.size(); }
    bool more() const;
    void fetch(size_t n);
    // Every row, the gap read.
    void fetchAll();
    // Learns the last n rows from the end backwards (every row with a predicate, or where what is left to
    // read from the start is no more than readAtOnce bytes of records, in an order too: the count is then
    // exact).
    void learnLast(size_t n, uint64_t readAtOnce = 0);
    // As learnLast, knowing that there are `rows` rows in all (the rows already learned among them): in an
    // order that can be walked backwards the rows between are counted, not read.
    void learnLastOf(size_t n, size_t rows);
    // Whether the record number of the row is known: false for a row of the gap.
    bool learned(size_t row) const { return row < head() || row >= tailStart(); }
    // Reads the gap as far as the row, from the nearer side, so that the row is learned.
    void learnRow(size_t row);
    // The first row past the gap (known() when there is none), and the rows the gap's deleted records have
    // moved up so far.
    size_t tailStart() const { return head() + gap(); }
    uint64_t shifted() const { return shifted_; }
    // Record number of a learned row.
    uint32_t recnoAt(size_t row) const {
        if (row < head()) return rows_[dead_ ? slotOf(row) : row];
        return tail_[row - tailStart()];
    }
    // The row holding recno, learning as far as needed; std::nullopt when it is no row (deleted, filtered).
    std::optional<size_t> rowOf(uint32_t recno);

    // After the file has learnt what others did (DbfFile::refresh, or a read that found it shorter): rows of
    // records the file no longer holds go, further rows may follow. Whether rows went.
    bool fileChanged();
    // The rows of records past `count` go (those the file no longer holds, when it holds count records).
    // Whether rows went.
    bool dropRecordsPast(uint32_t count);
    // Where the table learns what others did: the order lets go of what it read ahead of their changes, and
    // one that had reached its end is asked again, since their appends may follow it (a walk of one key in
    // record order).
    void refreshOrder() {
        if (!order_) return;
        order_->refresh();
        if (rev_) rev_->refresh();
        orderDone_ = false;
    }
    // Forget every learned row; they are learned again as asked.
    void reset();
    // A record this cursor appended: it becomes the last row when it is one. Returns its row.
    std::optional<size_t> recordAppended(uint32_t recno);
    // The record of this row was deleted: the row goes. O(log n): the row is marked gone, not erased.
    void removeRow(size_t row);

  private:
    size_t head() const { return rows_.size() - dead_; }
    size_t gap() const { return rev_ ? ogap_ : tailLo_ ? tailLo_ - 1 - scanned_ : 0; }
    // One record more for the rows from the start, or (backwards) for those from the end; false when the
    // gap or the file is through. The gap closes when they meet.
    bool stepHead();
    bool stepTail();
    void closeGap();
    // The same in an order walked from both ends.
    void learnLastOrdered(size_t n, std::optional<size_t> rows, uint64_t readAtOnce = 0);
    bool stepHeadOrdered();
    bool stepTailOrdered();
    void closeOrderGap();
    void abandonOrderGap();
    // A record met in the gap of an order: a row (it goes to rows_, or to the front of tail_), or not.
    void metInOrderGap(uint32_t recno, bool fromTail);
    bool accepts(uint32_t recno);
    // The rows among a run of records in place, as RunPredicate does.
    uint32_t selectRun(const uint8_t* run, uint32_t count, uint32_t max, uint32_t* out, uint32_t& read) const;
    size_t limit() const;  // records of the file (natural order)
    void push(uint32_t recno);
    // Rows that went stay in rows_ marked gone until they are many; a Fenwick tree counting the gone slots
    // finds the slot of a row and the row of a slot in O(log n).
    size_t slotOf(size_t row) const;
    size_t rowOfSlot(size_t slot) const;   // live slots before slot
    size_t goneBefore(size_t slot) const;  // gone slots before slot
    void compact();

    DbfFile* file_ = nullptr;
    Predicate pred_;
    RunPredicate runPred_;
    std::vector<uint32_t> picked_;  // the rows a run gave
    Order order_;
    std::vector<uint32_t> rows_;
    std::vector<uint8_t> gone_;   // per slot, while dead_ > 0
    std::vector<uint32_t> tree_;  // Fenwick tree of gone slots, while dead_ > 0
    size_t dead_ = 0;
    size_t scanned_ = 0;  // records examined so far from the start (natural order)
    // Rows learned from the end, ascending; the records tailLo_..tailHi_ are read for them (tailLo_ 0: none,
    // and then there is no gap).
    std::deque<uint32_t> tail_;
    size_t tailLo_ = 0;
    size_t tailHi_ = 0;
    uint64_t shifted_ = 0;
    bool orderDone_ = false;  // the order has yielded its last record number
    // A gap in an order (rev_ set while it is open): the walk backwards, the rows counted between, whether
    // they were counted as records (deleted ones found moving rows up), the record number the walk forwards
    // yielded last and those it yielded, the one the walk backwards yielded last and how many it did, the
    // file's records when the gap was opened.
    Order rev_;
    size_t ogap_ = 0;
    bool gapCountsRecords_ = false;
    uint32_t headEntry_ = 0;
    size_t headEntries_ = 0;
    uint32_t tailEntry_ = 0;
    size_t tailEntries_ = 0;
    size_t gapRecords_ = 0;
    // After the gap closed: entries of the walk forwards still to come that the walk backwards gave.
    size_t skip_ = 0;
};

}  // namespace db

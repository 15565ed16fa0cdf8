#include "platform/db/rowsource.h"

#include <algorithm>

#include "platform/db/dbffile.h"

namespace db {

void RowSource::setFile(DbfFile* file) {
    file_ = file;
    order_.reset();
    reset();
}

void RowSource::setPredicate(Predicate p) {
    pred_ = std::move(p);
    reset();
}

void RowSource::setOrder(Order order) {
    order_ = std::move(order);
    reset();
}

void RowSource::reset() {
    rows_.clear();
    rows_.shrink_to_fit();
    scanned_ = 0;
}

size_t RowSource::limit() const {
    if (!file_) return 0;
    return order_ ? order_->size() : file_->recordCount();
}

bool RowSource::more() const {
    return scanned_ < limit();
}

bool RowSource::accepts(uint32_t recno) {
    if (recno == 0 || recno > file_->recordCount()) return false;
    const uint8_t* rec = file_->record(recno);
    if (rec[0] == '*') return false;
    return !pred_ || pred_(rec);
}

void RowSource::fetch(size_t n) {
    const size_t end = limit();
    // Learning to the end: room for every row at once rather than by doubling (4 bytes a record).
    if (n == SIZE_MAX && scanned_ < end) rows_.reserve(rows_.size() + (end - scanned_));
    while (rows_.size() < n && scanned_ < end) {
        uint32_t recno = order_ ? (*order_)[scanned_] : static_cast<uint32_t>(scanned_ + 1);
        ++scanned_;
        if (accepts(recno)) rows_.push_back(recno);
    }
}

void RowSource::fetchAll() {
    fetch(SIZE_MAX);
}

std::optional<size_t> RowSource::rowOf(uint32_t recno) {
    if (!order_) {
        // Natural order: rows ascend by record number, so learning stops at recno.
        while (more() && (rows_.empty() || rows_.back() < recno)) fetch(rows_.size() + 1);
        auto it = std::lower_bound(rows_.begin(), rows_.end(), recno);
        if (it != rows_.end() && *it == recno) return static_cast<size_t>(it - rows_.begin());
        return std::nullopt;
    }
    for (size_t i = 0;; ++i) {
        if (i == rows_.size()) {
            if (!more()) return std::nullopt;
            fetch(i + 1);
            if (i == rows_.size()) return std::nullopt;
        }
        if (rows_[i] == recno) return i;
    }
}

bool RowSource::relearnAll() {
    const std::vector<uint32_t> before = std::move(rows_);
    reset();
    fetchAll();
    return before.size() > rows_.size() || !std::equal(before.begin(), before.end(), rows_.begin());
}

void RowSource::fileGrew() {
    // Fewer records than learned means the file was replaced: learn it anew.
    if (!order_ && scanned_ > limit()) reset();
}

std::optional<size_t> RowSource::recordAppended(uint32_t recno) {
    if (!order_) return rowOf(recno);
    fetchAll();
    if (!accepts(recno)) return std::nullopt;
    rows_.push_back(recno);
    return rows_.size() - 1;
}

void RowSource::removeRow(size_t row) {
    if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

}  // namespace db

// Hooks on a table for tests and benchmarks, not for the program: a row predicate and a row order laid over
// the file without copying records (see rowsource.h), the compiled filter in force, and the field objects'
// reads through the general decoder alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/db/table.h"

namespace db {

struct TableTesting {
    // The compiled expression the rows are selected by now; nullptr while none is in force.
    static std::shared_ptr<const FilterExpr> ActiveFilter(const TTable& t) { return t.ActiveFilter(); }
    // The predicate applies together with Filter; the order yields record numbers of the open file (nullptr:
    // the order IndexName gives) and ends with Close or the next assignment of IndexName. Each posts or
    // cancels an edit first, learns the rows anew and makes the first row current. The predicate sees a live
    // record's raw bytes and stays over Close and Open (also on another file); VisitRows calls it from
    // several threads at once.
    static void SetRowPredicate(TTable& t, std::function<bool(const uint8_t* record)> predicate) {
        t.SetRowPredicate(std::move(predicate));
    }
    static void SetRowOrder(TTable& t, std::shared_ptr<RowOrder> order) { t.SetRowOrder(std::move(order)); }
    // Off: the field objects read every value through the general decoder, not straight from the bytes
    // (field_bytes.h); takes effect at the next Open.
    static void SetQuickReads(TTable& t, bool on) { t.SetQuickReads(on); }
};

}  // namespace db

// What the grid must show, held against an independent reading: the same file opened a second time, by a
// table of its own with the window's filter and order, walked from first to last. The window's rows known,
// its rows on screen, its row count, its scroll range and its current record are checked against that walk.
#pragma once

#include <QHeaderView>
#include <QScrollBar>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Kespunit.h"
#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbgrid_model.h"
#include "support/table_in_dir.h"

namespace viewcheck {

// A record's bytes after its deletion mark.
using Rec = std::string;

inline Rec recOf(const uint8_t* bytes, size_t length) {
    return length > 1 ? Rec(reinterpret_cast<const char*>(bytes) + 1, length - 1) : Rec();
}

inline size_t recordLength(const std::filesystem::path& file) {
    return db::DbfFile::open(file, db::OpenMode::ReadOnly)->info().recordLength;
}

// The live records under the window's filter, in the window's order, as a second table reads them now.
inline std::vector<Rec> independentRows(const TKespForm& f) {
    const auto file = f.Table.FilePath();
    const size_t length = recordLength(file);
    db::TTable t;
    testsupport::nameFile(t, file);
    t.setFilter(f.Table.Filter());
    t.setFiltered(f.Table.Filtered());
    t.setIndexName(f.Table.IndexName());
    t.Open();
    std::vector<Rec> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(recOf(t.RowBuffer(*t.CurrentRow()), length));
    return out;
}

// Where the window's view departs from the reading; empty when it holds what it must. pending are records
// the window may still show though the reader does not (where the reader does, they are held to it): another
// process deleted them while the window knew their rows, or the window posted them with values its filter
// would not select now. They keep their rows until the rows are learned anew (or the cursor comes to a
// deleted one). Without withReader (another program changed the file and the window has not re-read it yet)
// only the grid is held against its table.
inline std::string check(TKespForm& f, const std::set<Rec>& pending = {}, bool withReader = true) {
    std::ostringstream why;
    ui::TDBGrid* g = f.DBGrid1;
    ui::DBGridModel* m = g->Model();
    db::TTable& t = f.Table;
    if (!t.Active()) {
        if (m->rowCount() != 0 || g->RowCount() != 0) why << "closed table, but rows shown; ";
        return why.str();
    }
    const size_t length = recordLength(t.FilePath());
    const std::vector<Rec> want = independentRows(f);
    const auto cur = t.CurrentRow();
    const bool inserting = t.State() == db::TDataSetState::dsInsert;
    const bool editing = t.State() == db::TDataSetState::dsEdit;
    const int rowHeight = std::max(1, g->verticalHeader()->defaultSectionSize());
    const int full = std::max(1, g->viewport()->height() / rowHeight);
    const int window = g->viewport()->height() / rowHeight + 1;
    const int top = g->TopRow();
    const int rows = static_cast<int>(t.RowsKnown());
    const int shown = std::clamp(rows - top, 0, window);
    // The rows on screen as the table has them: only those, since reading rows the table has not read yet
    // may move the rows after them (rows counted before their records are read), which the check must not
    // do. The new record being inserted is a row no reader sees; the one being edited may differ.
    const std::set<Rec> wanted(want.begin(), want.end());
    std::vector<Rec> onScreen;
    std::vector<bool> wildcard;
    for (int r = top; r < top + shown; ++r) {
        const auto row = static_cast<size_t>(r);
        if (inserting && cur && row == *cur) continue;
        const bool edited = editing && cur && row == *cur;
        // The record being edited lingers as it is in the file, not as typed.
        const Rec rec =
            edited ? recOf(db::DbfFile::open(t.FilePath(), db::OpenMode::ReadOnly)->record(t.RecNo()), length)
                   : recOf(t.RowBuffer(row), length);
        // A lingering record the reader holds too stands where the reader has it.
        if (pending.count(rec) && !wanted.count(rec)) continue;
        onScreen.push_back(rec);
        wildcard.push_back(edited);
    }
    // They must be a run of the reader's rows, no later than where the grid shows them (rows counted but not
    // read yet stand before them).
    auto runAt = [&](size_t j) {
        if (j + onScreen.size() > want.size()) return false;
        for (size_t i = 0; i < onScreen.size(); ++i)
            if (!wildcard[i] && onScreen[i] != want[j + i]) return false;
        return true;
    };
    std::optional<size_t> at;
    for (size_t j = 0; !at && j + onScreen.size() <= want.size(); ++j)
        if (runAt(j)) at = j;
    if (withReader && !onScreen.empty() && !at) {
        why << "the rows on screen are not a run of the reader's rows (screen:";
        for (size_t i = 0; i < onScreen.size() && i < 40; ++i)
            why << " [" << onScreen[i].substr(0, 14) << "]";
        why << "; reader:";
        for (size_t i = 0; i < want.size() && i < 40; ++i) why << " [" << want[i].substr(0, 14) << "]";
        why << "; filter \"" << t.Filter() << "\" " << (t.Filtered() ? "on" : "off") << ", order \""
            << t.IndexName() << "\"); ";
    }
    if (withReader && at && *at > static_cast<size_t>(top))
        why << "the rows on screen are the reader's from " << *at << ", shown from " << top << "; ";
    // The window filled: rows after those shown would fit.
    const size_t after = at ? *at + onScreen.size() : (onScreen.empty() ? 0 : want.size());
    if (withReader && shown < window && after < want.size() && !(onScreen.empty() && want.empty())) {
        why << "the window shows " << shown << " rows where more belong (screen:";
        for (size_t i = 0; i < onScreen.size() && i < 40; ++i)
            why << " [" << onScreen[i].substr(0, 14) << "]";
        why << "; reader:";
        for (size_t i = 0; i < want.size() && i < 40; ++i) why << " [" << want[i].substr(0, 14) << "]";
        why << "; " << (inserting ? "inserting" : editing ? "editing" : "browsing") << "); ";
    }
    if (withReader && onScreen.empty() && !inserting && !want.empty())
        why << "no rows shown, the reader finds " << want.size() << "; ";
    if (withReader && !t.MoreRows() && static_cast<size_t>(rows) < want.size())
        why << "all " << rows << " rows known, but the reader finds " << want.size() << "; ";

    // The grid against its table, as it is after the reading of the rows on screen (which must have
    // changed nothing): the row count, every cell on screen.
    const int rowsNow = static_cast<int>(t.RowsKnown());
    if (g->RowCount() != rowsNow)
        why << "grid row count " << g->RowCount() << ", table rows known " << rowsNow << "; ";
    if (m->rowCount() != shown) why << "model rows " << m->rowCount() << ", window " << shown << "; ";
    if (top < 0 || top > std::max(0, rowsNow - full)) why << "first row shown " << top << " out of range; ";
    for (int r = 0; r < std::min(shown, m->rowCount()); ++r) {
        const uint8_t* rec = t.RowBuffer(static_cast<size_t>(top + r));
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString cell = m->index(r, c).data().toString();
            const QString text =
                QString::fromStdString(t.Fields()[static_cast<size_t>(c)]->DisplayTextOf(rec));
            if (cell != text) {
                why << "row " << top + r << " column " << c << " shows \"" << cell.toStdString()
                    << "\", not \"" << text.toStdString() << "\"; ";
                r = shown;
                break;
            }
        }
    }
    const QScrollBar* sb = g->verticalScrollBar();
    const int range = std::max(0, rowsNow - full) + (m->CanFetchMore() ? 1 : 0);
    if (sb->maximum() != range) why << "scroll range " << sb->maximum() << ", rows give " << range << "; ";
    if (sb->value() != top) why << "scroll value " << sb->value() << ", first row " << top << "; ";
    // The current record: the grid's row, its cell when on screen.
    const int row = cur ? static_cast<int>(*cur) : -1;
    if (g->Row() != row) why << "grid row " << g->Row() << ", table row " << row << "; ";
    if (row >= top && row < top + shown) {
        if (g->currentIndex().row() != row - top) why << "current cell not on the current row; ";
    }
    return why.str();
}

}  // namespace viewcheck

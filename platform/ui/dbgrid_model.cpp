/*
 * Serves a Qt view from a dataset through a sliding window of rows: model row r stands for table
 * row top_ + r, and each value is read from the table when the view asks for it. Calls that move
 * the window or follow the table first update the count of known rows, then announce the
 * difference to the view as inserted or removed rows, so rows_ ends equal to what windowRowsFor
 * gives. The table is looked up through the data source on each use, so it may be missing or
 * closed at any call. Table exceptions raised while fetching rows or storing an entry are caught
 * and passed on as errorRaised.
 */
#include "platform/ui/dbgrid_model.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/db/fields.h"
#include "platform/db/table.h"

namespace ui {
namespace {

Qt::Alignment alignmentOf(db::TAlignment a) {
    switch (a) {
        case db::TAlignment::taRightJustify:
            return Qt::AlignRight | Qt::AlignVCenter;
        case db::TAlignment::taCenter:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case db::TAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The length is passed, so text is not cut at a zero byte.
QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

DBGridModel::DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The pointer is stored without being owned, so the source must outlive its use here or be
// replaced first. The reset drops the columns and rows counted from the previous source.
void DBGridModel::setDataSource(db::TDataSource* ds) {
    source_ = ds;
    Reset();
}

db::TTable* DBGridModel::Table() const {
    return source_ ? source_->DataSet() : nullptr;
}

bool DBGridModel::TableActive() const {
    db::TTable* t = Table();
    return t && t->Active();
}

// Checks against columns_, the count the view was told, and then against the fields the table has
// now, which may be fewer until the next reset.
db::TField* DBGridModel::Field(int column) const {
    db::TTable* t = Table();
    if (!t || column < 0 || column >= columns_) return nullptr;
    const auto& fields = t->Fields();
    return static_cast<size_t>(column) < fields.size() ? fields[static_cast<size_t>(column)] : nullptr;
}

void DBGridModel::setTitleFont(const QFont& f, const QColor& colour) {
    titleFont_ = f;
    titleColour_ = colour;
    if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

// Clears an earlier fetch failure, so the table is asked for rows again, and returns to the first
// row. The window size is kept.
void DBGridModel::Reset() {
    beginResetModel();
    fetchFailed_ = false;
    db::TTable* t = Table();
    columns_ = t ? static_cast<int>(t->Fields().size()) : 0;
    known_ = TableActive() ? static_cast<int>(t->RowsKnown()) : 0;
    top_ = 0;
    rows_ = windowRowsFor(top_);
    endResetModel();
}

// With 100 known rows and a size of 20, top 10 gives 20 rows and top 90 gives 10. When the table
// shrank to 5 rows under top 10, the difference of -5 becomes 0 and the window is empty until it
// is moved.
int DBGridModel::windowRowsFor(int top) const {
    return std::clamp(known_ - top, 0, size_);
}

// Grows or shrinks the window at its bottom end, leaving top_ alone. rows_ changes between the
// begin and end calls, as Qt requires, and an equal count sends no signal.
void DBGridModel::setRows(int rows) {
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

void DBGridModel::refreshWindow() {
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

bool DBGridModel::followRows() {
    db::TTable* t = Table();
    // A changed column count cannot be expressed as row changes, so the whole model is reset; the
    // callers then skip their own repaint signals.
    if (!t || static_cast<int>(t->Fields().size()) != columns_) {
        Reset();
        return false;
    }
    known_ = TableActive() ? static_cast<int>(t->RowsKnown()) : 0;
    setRows(windowRowsFor(top_));
    return true;
}

void DBGridModel::SyncRows() {
    if (followRows()) refreshWindow();
}

void DBGridModel::SyncRow(int tableRow, int column) {
    const int before = rows_;
    if (!followRows()) return;
    // Rows that came or went move the ones below: those are repainted whole.
    if (rows_ != before) {
        refreshWindow();
        return;
    }
    // Looked up after followRows, because the mapping depends on the current rows_.
    const int r = ModelRow(tableRow);
    if (r < 0 || columns_ == 0) return;
    // Cell by cell: a view repaints a range of cells as its whole viewport.
    const int first = column >= 0 && column < columns_ ? column : 0;
    const int last = column >= 0 && column < columns_ ? column : columns_ - 1;
    for (int c = first; c <= last; ++c) emit dataChanged(index(r, c), index(r, c));
}

int DBGridModel::ModelRow(int tableRow) const {
    const int r = tableRow - top_;
    return r >= 0 && r < rows_ ? r : -1;
}

// Updates known_ but not the model's rows, so each caller follows it with setRows. With first left
// at its default, the second read is skipped.
bool DBGridModel::learn(size_t n, size_t first) {
    db::TTable* t = Table();
    if (!TableActive() || fetchFailed_) return false;
    try {
        if (t->RowsKnown() < n && t->MoreRows()) t->FetchRows(n);
        // Rows counted but not yet read (between the first rows and the last): read before they are painted.
        if (first < n) t->FetchRowsAt(first, n - first);
    } catch (const std::exception& e) {
        // A read error past the known rows: reported once, and no more asking until the rows are reset.
        fetchFailed_ = true;
        emit errorRaised(qs(e.what()));
    }
    // Taken over after a failure too, since the table may have learned some rows before it threw.
    known_ = static_cast<int>(t->RowsKnown());
    return !fetchFailed_;
}

void DBGridModel::EnsureKnown(int n) {
    if (n > known_) learn(static_cast<size_t>(n));
    setRows(windowRowsFor(top_));
}

// Moving from top 10 to 13 with 20 rows shown removes model rows 0 to 2, leaving 17, and the last
// setRows adds 3 at the bottom. Moving from 10 to 7 inserts 3 at the front, making 23, and setRows
// then drops the last 3.
void DBGridModel::SetWindow(int top, int size) {
    size = std::max(1, size);
    if (TableActive()) learn(static_cast<size_t>(top + size), static_cast<size_t>(std::max(0, top)));
    // Clamped only after learning, since the fetch may have raised known_ enough to allow the
    // wanted top.
    top = std::clamp(top, 0, std::max(0, known_ - 1));
    const int shift = top - top_;
    size_ = size;
    if (shift != 0 && std::abs(shift) < rows_) {
        // The rows still shown keep their model indexes' meaning: drop those that leave, add those that come.
        if (shift > 0) {
            beginRemoveRows(QModelIndex(), 0, shift - 1);
            top_ = top;
            rows_ -= shift;
            endRemoveRows();
        } else {
            // top_ and rows_ change together inside the begin and end pair, so the rows already
            // shown map to the same table rows under their shifted indexes.
            beginInsertRows(QModelIndex(), 0, -shift - 1);
            top_ = top;
            rows_ -= shift;
            endInsertRows();
        }
    } else if (shift != 0) {
        // No shown row stays in the window, so it is emptied under the old top_ and refilled under
        // the new one by the setRows below.
        setRows(0);
        top_ = top;
    }
    setRows(windowRowsFor(top_));
}

bool DBGridModel::CanFetchMore() const {
    return TableActive() && !fetchFailed_ && Table()->MoreRows();
}

void DBGridModel::FetchMore() {
    // With 300 rows known this asks for 556; the table may hold fewer.
    if (CanFetchMore()) learn(static_cast<size_t>(known_) + FetchChunk);
    setRows(windowRowsFor(top_));
}

bool DBGridModel::TakeRefused() {
    const bool r = refused_;
    refused_ = false;
    return r;
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

bool DBGridModel::isCurrentRow(int modelRow) const {
    if (!TableActive()) return false;
    const auto cur = Table()->CurrentRow();
    return cur && static_cast<int>(*cur) == TableRow(modelRow);
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !TableActive()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) return {};
    db::TField* f = Field(index.column());
    if (!f) return {};
    if (role == Qt::TextAlignmentRole) return QVariant(alignmentOf(f->Alignment()));
    db::TTable* t = Table();
    // The table may have lost rows while its observers were not told (controls disabled).
    const auto row = static_cast<size_t>(TableRow(index.row()));
    // Compared with the table's own count, as known_ may be out of date here.
    if (row >= t->RowsKnown()) return {};
    // Painting must never throw into Qt; a row that cannot be read shows empty.
    try {
        const uint8_t* rec = t->RowBuffer(row);
        return qs(role == Qt::EditRole ? f->EditTextOf(rec) : f->DisplayTextOf(rec));
    } catch (const std::exception&) {
        return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        db::TField* f = Field(section);
        if (!f) return {};
        switch (role) {
            case Qt::DisplayRole:
                return qs(f->DisplayLabel());
            case Qt::FontRole:
                return titleFont_;
            case Qt::ForegroundRole:
                return titleColour_.isValid() ? QVariant(titleColour_) : QVariant();
            case Qt::TextAlignmentRole:
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            default:
                return {};
        }
    }
    // Rows get an empty title, where Qt's base model would give the section number plus one.
    if (role == Qt::DisplayRole) return QString();
    // The grid has no hint, so the marker speaks to screen readers only, never as a tooltip.
    if (role != IndicatorRole && role != Qt::AccessibleTextRole) return {};
    Indicator ind = None;
    if (isCurrentRow(section)) {
        // The table's state concerns its current record, so other rows keep None.
        switch (Table()->State()) {
            case db::TDataSetState::dsEdit:
                ind = Editing;
                break;
            case db::TDataSetState::dsInsert:
                ind = Inserting;
                break;
            default:
                ind = Current;
                break;
        }
    }
    if (role == IndicatorRole) return static_cast<int>(ind);
    switch (ind) {
        case Current:
            return QStringLiteral("Gjeldende post");
        case Editing:
            return QStringLiteral("Posten redigeres");
        case Inserting:
            return QStringLiteral("Ny post");
        case None:
            break;
    }
    return {};
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (TableActive() && Table()->CanModify()) {
        const auto st = Table()->State();
        // In browse state a cell is editable only if the source's AutoEdit lets typing start the
        // edit. source_ is not null here, because TableActive has found a table through it.
        if (st != db::TDataSetState::dsBrowse || source_->AutoEdit) fl |= Qt::ItemIsEditable;
    }
    return fl;
}

// Accepts text for the table's current row only, so the table must be moved there first. A plain
// false means the entry did not apply; false with refused_ set means the table threw, and that
// flag stays set until TakeRefused reads it, even if a later entry succeeds. No dataChanged is
// emitted here: that is left to SyncRow and SyncRows.
bool DBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !isCurrentRow(index.row())) return false;
    db::TField* f = Field(index.column());
    if (!f) return false;
    db::TTable* t = Table();
    const QByteArray utf8 = value.toString().toUtf8();
    const std::string text(utf8.constData(), static_cast<size_t>(utf8.size()));
    try {
        // Opening and leaving a cell unchanged is not a change of the record, in editing too: the text read
        // back need not give the value again (a date outside the two-digit year window).
        const uint8_t* rec = t->ActiveBuffer();
        if (rec && f->EditTextOf(rec) == text) return true;
        if (t->State() == db::TDataSetState::dsBrowse) {
            if (!source_->AutoEdit) return false;
            // The record must be in edit state before the field takes the text. An exception from
            // either call counts as a refusal.
            t->Edit();
        }
        f->setText(text);
    } catch (const std::exception& e) {
        refused_ = true;
        emit errorRaised(qs(e.what()));
        return false;
    }
    return true;
}

}  // namespace ui

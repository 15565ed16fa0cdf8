// The grid's view of a dataset: one column per field, and as rows only the window of the table's rows
// that fits on screen (its first one Top()). Nothing of the table is copied and nothing is kept per row of
// the table, so a million records cost the view no more than a screenful.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <cstddef>

namespace db {
class TDataSource;
class TField;
class TTable;
}  // namespace db

namespace ui {

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // What the indicator column shows for a row (headerData, vertical, IndicatorRole).
    enum Indicator { None = 0, Current = 1, Editing = 2, Inserting = 3 };
    static constexpr int IndicatorRole = Qt::UserRole + 1;
    // Rows learned per fetch when the view scrolls towards the end of what is known.
    static constexpr size_t FetchChunk = 256;

    explicit DBGridModel(QObject* parent = nullptr);

    void setDataSource(db::TDataSource* ds);
    db::TDataSource* DataSource() const { return source_; }
    db::TTable* Table() const;
    bool TableActive() const;
    db::TField* Field(int column) const;

    void setTitleFont(const QFont& f, const QColor& colour);
    const QFont& TitleFont() const { return titleFont_; }
    const QColor& TitleColour() const { return titleColour_; }

    // Columns and rows taken afresh from the dataset (opened, closed, fields changed).
    void Reset();
    // Rows added or dropped since the model last looked; every shown value may have changed.
    void SyncRows();
    // Rows added or dropped since the model last looked, but only the values of one table row changed (of
    // one column; -1: the whole row); the rest of the window is not repainted.
    void SyncRow(int tableRow, int column = -1);
    // The table's rows the model knows of (model rows are only those in the window).
    int RowsKnown() const { return known_; }
    // The table's row shown as model row 0, and how many rows the window holds at most.
    int Top() const { return top_; }
    int WindowSize() const { return size_; }
    // Model row to the table's row and back (-1 when the table's row is outside the window).
    int TableRow(int modelRow) const { return top_ + modelRow; }
    int ModelRow(int tableRow) const;
    // Moves and sizes the window, learning the rows it needs; the rows kept keep their model indexes'
    // meaning (the current cell and an open editor move with their row).
    void SetWindow(int top, int size);
    // Learns rows up to n where there are.
    void EnsureKnown(int n);
    // More rows may follow those known; FetchMore learns another chunk of them.
    bool CanFetchMore() const;
    void FetchMore();
    // True when the last setData refused the text and reported why (cleared by reading it).
    bool TakeRefused();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  signals:
    // A refused entry or a failed read, in the table's words; the view shows it to the user.
    void errorRaised(const QString& message);

  private:
    bool isCurrentRow(int modelRow) const;
    int windowRowsFor(int top) const;
    // Learns rows up to n, and reads those from first to n; false when a read failed (reported once, then
    // no more asking).
    bool learn(size_t n, size_t first = SIZE_MAX);
    void setRows(int rows);
    void refreshWindow();
    // Takes in rows added or dropped; false when the columns changed and the model was reset.
    bool followRows();
    db::TDataSource* source_ = nullptr;
    int known_ = 0;
    int top_ = 0;
    int size_ = 1;
    int rows_ = 0;  // model rows: the window
    int columns_ = 0;
    QFont titleFont_;
    QColor titleColour_;
    bool refused_ = false;
    bool fetchFailed_ = false;
};

}  // namespace ui

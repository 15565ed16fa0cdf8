// The grid's view of a dataset: one column per field, rows read from the table only when shown. Nothing
// of the table is copied; the row count grows as the view asks for more.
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
    // True when the last setData refused the text and showed why (cleared by reading it).
    bool TakeRefused();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    bool isCurrentRow(int row) const;
    db::TDataSource* source_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
    QFont titleFont_;
    QColor titleColour_;
    bool refused_ = false;
    bool fetchFailed_ = false;
    int indicatorRow_ = -1;  // the row whose indicator the header was last told of
};

}  // namespace ui

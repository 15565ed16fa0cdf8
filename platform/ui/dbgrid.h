// The data-aware grid: one column per field of the data source's dataset, reading only the rows on screen.
#pragma once

#include <QFont>
#include <QTableView>
#include <functional>
#include <string>

namespace db {
class TDataSource;
class TField;
}  // namespace db

namespace ui {

class DBGridModel;

// A grid column as the title-click handler receives it.
struct TColumn {
    int Index = 0;
    db::TField* Field = nullptr;
    std::string FieldName;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    db::TDataSource* DataSource() const;
    void setDataSource(db::TDataSource* ds);
    // The font of the column titles (bold, maroon in the window).
    QFont TitleFont() const;
    void setTitleFont(const QFont& f, const QColor& colour);

    std::function<void(const TColumn&)> OnTitleClick;

    // Column width in pixels by the width rule: display width in digits of the grid font, never narrower
    // than the title in the title font.
    int ColumnWidthFor(int column) const;
};

}  // namespace ui

// The data-aware grid: one column per field of the data source's dataset, reading only the rows on screen.
#pragma once

#include <QAbstractItemDelegate>
#include <QFont>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>

class QKeyEvent;
class QLineEdit;

namespace db {
class TDataSource;
class TField;
enum class TDataEvent;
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

    DBGridModel* Model() const;
    // In the table's rows: the rows the grid knows of, the row of the grid's current cell (-1 for none),
    // the first row shown, and the cell of a row while it is shown (invalid otherwise).
    int RowCount() const;
    int Row() const;
    int TopRow() const;
    QModelIndex IndexOf(int row, int column) const;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Writes the text of an open cell editor into the record and closes the editor; false when the entry
    // was refused (its message shown; the editor stays open for retyping). The grid's answer to its data
    // source's CommitHeld.
    bool CommitEdit();

    using QTableView::edit;

  protected:
    // Keys, F2 and double-clicks that would open a cell editor on a table that cannot be changed say why.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // The vertical scroll bar runs over the table's rows, not over the model's window of them.
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  public:
    // Letters typed into a cell that cannot be edited do nothing: the current record never jumps to a row
    // whose text happens to start with them.
    void keyboardSearch(const QString&) override {}

  protected slots:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    struct Impl;
    friend class DBGridDelegate;
    void dataEvent(db::TDataEvent e, const db::TField* field);
    // Repaints the indicator of a table row while it is shown.
    void updateIndicator(int row);
    void applyColumnWidths();
    void applyRowHeight();
    // Makes the view's current cell the table's current row, showing it when it moved (or when reveal), and
    // fills the window with the rows the table has.
    void syncCurrent(bool reveal = false);
    // Rows that fit the viewport whole, and the model's window: those plus the one cut by the bottom edge.
    int fullRows() const;
    int windowRows() const;
    // Shows the table's rows from top on; false when an entry that would scroll out of sight was refused.
    bool setTop(int top);
    void ensureVisible(int row);
    // The view's current cell on the current row while it is in the window, none while it is not.
    void placeCurrent();
    void applyScrollBar();
    // Moves the table to row as the user asked; false when the table stayed where it was.
    bool moveTableTo(int row);
    void titleClicked(int section);
    void focusMoved(QWidget* old, QWidget* now);
    void closeOpenEditor();
    void keepRefusedEditor(QWidget* editor);
    void editorTyped(QLineEdit* editor);
    void deleteCurrent();
    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the next or previous control in tab order, once what
    // was typed into the cell has been taken.
    static bool leavesTheGrid(const QKeyEvent* e);
    void leaveByKeyboard(bool forward);
    // Shows why the table cannot be changed when the user's attempt would have edited it; false when it
    // can be changed (or the attempt would not have edited it anyway).
    bool refuseReadOnly();
    std::unique_ptr<Impl> d;
};

}  // namespace ui

#include "platform/ui/dbgrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid_model.h"

namespace ui {
namespace {

// The indicator column: a narrow vertical header that marks the current row and its state.
class IndicatorHeader : public QHeaderView {
  public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
    }
    static constexpr int Width = 12;
    QSize sizeHint() const override { return QSize(Width, defaultSectionSize()); }

  protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        QHeaderView::paintSection(p, rect, logical);
        if (!model()) return;
        const int ind = model()->headerData(logical, Qt::Vertical, DBGridModel::IndicatorRole).toInt();
        if (ind == DBGridModel::None) return;
        p->save();
        // The style's header drawing leaves the painter clipped to nothing.
        p->setClipRect(rect, Qt::ReplaceClip);
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPointF c = QRectF(rect).center();
        switch (ind) {
            case DBGridModel::Current: {
                p->setRenderHint(QPainter::Antialiasing);
                QPainterPath tri;
                tri.moveTo(c.x() - 2, c.y() - 4);
                tri.lineTo(c.x() + 2.5, c.y());
                tri.lineTo(c.x() - 2, c.y() + 4);
                tri.closeSubpath();
                p->fillPath(tri, ink);
                break;
            }
            case DBGridModel::Editing: {
                p->setPen(QPen(ink, 1));
                const int x = rect.center().x(), y = rect.center().y();
                p->drawLine(x, y - 4, x, y + 4);
                p->drawLine(x - 2, y - 5, x - 1, y - 5);
                p->drawLine(x + 1, y - 5, x + 2, y - 5);
                p->drawLine(x - 2, y + 5, x - 1, y + 5);
                p->drawLine(x + 1, y + 5, x + 2, y + 5);
                break;
            }
            case DBGridModel::Inserting: {
                p->setPen(QPen(ink, 1));
                const int x = rect.center().x(), y = rect.center().y();
                p->drawLine(x, y - 3, x, y + 3);
                p->drawLine(x - 3, y - 2, x + 3, y + 2);
                p->drawLine(x - 3, y + 2, x + 3, y - 2);
                break;
            }
            default:
                break;
        }
        p->restore();
    }
};

}  // namespace

// The cell editor: a plain line edit limited to what the field takes.
class DBGridDelegate : public QStyledItemDelegate {
  public:
    explicit DBGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override;
    // Ctrl+Delete deletes the record from the cell editor too (the line edit would delete a word).
    bool eventFilter(QObject* editor, QEvent* e) override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // The whole value as the tooltip of a cell too narrow for it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    // A value is cut with an ellipsis only where it would not show whole; one that reaches into the cell's
    // margin is drawn as it is.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    // Whether the text of the cell shows whole: drawn against its aligned side, it may use the margin on the
    // other.
    static bool fits(const QStyleOptionViewItem& option);
    TDBGrid* grid_;
};

struct TDBGrid::Impl {
    struct Link : db::TDataLink {
        explicit Link(TDBGrid* g) : grid(g) {}
        void DataEvent(db::TDataEvent e, const db::TField* f) override { grid->dataEvent(e, f); }
        bool CommitHeld() override { return grid->CommitEdit(); }
        TDBGrid* grid;
    };
    explicit Impl(TDBGrid* g) : link(g) {}
    Link link;
    DBGridModel* model = nullptr;
    QPointer<QWidget> editor;
    QFont titleFont;
    bool titleFontSet = false;
    bool syncing = false;
    bool committing = false;
    bool refused = false;
    bool pressedOnCurrent = false;
    bool swallowPress = false;
    bool refusedNow = false;
    bool focusedByThisPress = false;
    // Qt's own settings of the vertical scroll bar (which knows only the window) are not scrolls.
    bool scrolling = false;
    bool inGeometries = false;  // sizing the window re-lays the view out, which must not size it again
    int viewRow = -1;           // the table's row of the view's current cell, in the window or not
    int column = 0;             // the current cell's column, kept while the row is out of the window
    Qt::FocusReason focusOutReason = Qt::OtherFocusReason;
    QMetaObject::Connection focusConnection;
};

namespace {

// Eats the mouse press being delivered when an entry was refused on the way: the click that took the
// focus from the cell editor does nothing more where it landed (a list does not drop down, a button is
// not pressed). It lives until the event loop runs again.
class SwallowPress : public QObject {
  public:
    explicit SwallowPress(QWidget* grid) : QObject(grid), grid_(grid) {
        qApp->installEventFilter(this);
        QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
    }
    ~SwallowPress() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
        // The grid's own presses have their own rule (the row clicked is not reached).
        auto* w = qobject_cast<QWidget*>(o);
        return !(w && (w == grid_ || grid_->isAncestorOf(w)));
    }

  private:
    QWidget* grid_;
};

}  // namespace

bool DBGridDelegate::eventFilter(QObject* editor, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            grid_->deleteCurrent();
            return true;
        }
        // Ctrl+Tab leaves the grid from the cell editor too (the editor would take it as Tab).
        if (TDBGrid::leavesTheGrid(k)) {
            grid_->leaveByKeyboard(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    if (e->type() == QEvent::FocusOut) grid_->d->focusOutReason = static_cast<QFocusEvent*>(e)->reason();
    return QStyledItemDelegate::eventFilter(editor, e);
}

QWidget* DBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    auto* le = new QLineEdit(parent);
    le->setFrame(false);
    if (db::TField* f = grid_->Model()->Field(index.column())) {
        const int max = f->MaxEditLength();
        if (max > 0) le->setMaxLength(max);
        le->setAlignment(f->Alignment() == db::TAlignment::taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                                                                          : Qt::AlignLeft | Qt::AlignVCenter);
    }
    grid_->d->editor = le;
    QObject::connect(le, &QLineEdit::textEdited, grid_, [g = grid_, le] {
        g->d->swallowPress = false;
        g->editorTyped(le);
    });
    return le;
}

bool DBGridDelegate::fits(const QStyleOptionViewItem& option) {
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) <= option.rect.width() - margin;
}

void DBGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->text.isEmpty() && fits(*option)) option->textElideMode = Qt::ElideNone;
}

bool DBGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (!event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!opt.text.isEmpty() && !fits(opt)) {
        QToolTip::showText(event->globalPos(), opt.text, view->viewport(), option.rect);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void DBGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (grid_->d->editor == editor) {
        grid_->d->editor = nullptr;
        grid_->d->swallowPress = false;
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), d(std::make_unique<Impl>(this)) {
    d->model = new DBGridModel(this);
    setVerticalHeader(new IndicatorHeader(this));
    setItemDelegate(new DBGridDelegate(this));
    setModel(d->model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A click on the current cell opens its editor at once (mouseReleaseEvent): Qt's own SelectedClicked
    // waits for a double-click and drops the typing that comes meanwhile.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    setWordWrap(false);
    // A value wider than its column ends in an ellipsis, never cut at the edge: "12345" in a column of four
    // digits would show as another fish's "2345". The leading digits stay, and the tooltip gives it whole.
    setTextElideMode(Qt::ElideRight);
    QHeaderView* h = horizontalHeader();
    h->setSectionsClickable(true);
    h->setSectionsMovable(false);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setTextElideMode(Qt::ElideNone);
    h->setMinimumSectionSize(4);
    d->titleFont = font();
    d->model->setTitleFont(d->titleFont, QColor());
    applyRowHeight();
    connect(h, &QHeaderView::sectionClicked, this, &TDBGrid::titleClicked);
    connect(verticalHeader(), &QHeaderView::sectionPressed, this,
            [this](int row) { moveTableTo(d->model->TableRow(row)); });
    connect(d->model, &QAbstractItemModel::modelReset, this, [this] { d->viewRow = -1; });
    connect(d->model, &DBGridModel::errorRaised, this,
            [](const QString& message) { Application::ShowError(message.toStdString()); });
    setVerticalScrollMode(ScrollPerItem);
    d->focusConnection = connect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusMoved);
}

TDBGrid::~TDBGrid() {
    // Children (the editor among them) go after this body; the focus changes that causes must not reach a
    // half-destroyed grid, nor may the table's events.
    disconnect(d->focusConnection);
    d->link.setDataSource(nullptr);
    d->model->setDataSource(nullptr);
}

db::TDataSource* TDBGrid::DataSource() const {
    return d->link.DataSource();
}

void TDBGrid::setDataSource(db::TDataSource* ds) {
    closeOpenEditor();
    d->link.setDataSource(ds);
    d->model->setDataSource(ds);
    applyColumnWidths();
    syncCurrent();
}

QFont TDBGrid::TitleFont() const {
    return d->titleFont;
}

void TDBGrid::setTitleFont(const QFont& f, const QColor& colour) {
    d->titleFont = f;
    d->titleFontSet = true;
    d->model->setTitleFont(f, colour);
    QHeaderView* h = horizontalHeader();
    h->setFont(f);
    QPalette pal = h->palette();
    if (colour.isValid()) {
        pal.setColor(QPalette::ButtonText, colour);
        pal.setColor(QPalette::WindowText, colour);
    }
    h->setPalette(pal);
    applyColumnWidths();
}

DBGridModel* TDBGrid::Model() const {
    return d->model;
}

int TDBGrid::RowCount() const {
    return d->model->RowsKnown();
}

int TDBGrid::Row() const {
    return d->viewRow;
}

int TDBGrid::TopRow() const {
    return d->model->Top();
}

QModelIndex TDBGrid::IndexOf(int row, int column) const {
    const int r = d->model->ModelRow(row);
    return r < 0 ? QModelIndex() : d->model->index(r, column);
}

int TDBGrid::fullRows() const {
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

int TDBGrid::windowRows() const {
    return viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) + 1;
}

bool TDBGrid::setTop(int top) {
    DBGridModel* m = d->model;
    m->EnsureKnown(top + windowRows());
    top = std::clamp(top, 0, std::max(0, m->RowsKnown() - fullRows()));
    if (top != m->Top() || windowRows() != m->WindowSize()) {
        // An editor on a row that goes out of sight would be dropped with its text: what was typed goes
        // into the record first.
        const int r = d->viewRow - top;
        if (d->editor && (r < 0 || r >= windowRows()) && !CommitEdit()) {
            applyScrollBar();
            return false;
        }
        const bool wasSyncing = d->syncing;
        d->syncing = true;
        m->SetWindow(top, windowRows());
        // Reading the rows of the window may have moved the current row up (rows the table had counted
        // before it read them were deleted records).
        if (db::TTable* t = m->Table(); t && t->Active() && d->viewRow >= 0) {
            if (const auto cur = t->CurrentRow()) d->viewRow = static_cast<int>(*cur);
        }
        placeCurrent();
        updateEditorGeometries();
        d->syncing = wasSyncing;
    }
    applyScrollBar();
    return true;
}

void TDBGrid::ensureVisible(int row) {
    const int top = d->model->Top();
    if (row < top)
        setTop(row);
    else if (row >= top + fullRows())
        setTop(row - fullRows() + 1);
    else
        setTop(top);  // the window filled and sized to the viewport
}

void TDBGrid::placeCurrent() {
    const bool wasSyncing = d->syncing;
    d->syncing = true;
    const int r = d->model->ModelRow(d->viewRow);
    if (r >= 0) {
        const int col = std::clamp(d->column, 0, std::max(0, d->model->columnCount() - 1));
        const QModelIndex idx = d->model->index(r, col);
        if (idx.isValid() && idx != currentIndex())
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    } else if (currentIndex().isValid()) {
        selectionModel()->clear();
    }
    d->syncing = wasSyncing;
}

void TDBGrid::applyScrollBar() {
    QScrollBar* sb = verticalScrollBar();
    const bool was = d->scrolling;
    d->scrolling = true;
    const int full = fullRows();
    // One step past the rows known while more may follow: reaching it learns more.
    const int more = d->model->CanFetchMore() ? 1 : 0;
    sb->setRange(0, std::max(0, d->model->RowsKnown() - full) + more);
    sb->setPageStep(full);
    sb->setSingleStep(1);
    sb->setValue(d->model->Top());
    d->scrolling = was;
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
    if (dy != 0 && !d->scrolling) {
        const int want = verticalScrollBar()->value();
        // Scrolled past the rows known (the step kept for that): the next chunk is learned.
        if (want + fullRows() > d->model->RowsKnown() && d->model->CanFetchMore()) d->model->FetchMore();
        setTop(want);
    }
    if (dx != 0) QTableView::scrollContentsBy(dx, 0);
}

void TDBGrid::updateGeometries() {
    {
        const bool was = d->scrolling;
        d->scrolling = true;
        QTableView::updateGeometries();
        // The window's first row is always at the top.
        verticalHeader()->setOffset(0);
        d->scrolling = was;
    }
    if (d->inGeometries) return;
    d->inGeometries = true;
    if (windowRows() != d->model->WindowSize()) setTop(d->model->Top());
    applyScrollBar();
    d->inGeometries = false;
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    const int row = d->model->TableRow(index.row());
    const int column = index.column();
    // While the grid moves its window or its current cell, it shows the rows itself: the cells Qt asks for
    // meanwhile may be on their way out.
    if (!d->syncing) {
        if (hint == PositionAtTop)
            setTop(row);
        else
            ensureVisible(row);
    }
    // The horizontal part is Qt's; its vertical part would act on the window alone.
    const bool was = d->scrolling;
    d->scrolling = true;
    const QModelIndex first = d->model->index(0, column);
    if (first.isValid()) QTableView::scrollTo(first, EnsureVisible);
    verticalHeader()->setOffset(0);
    verticalScrollBar()->setValue(d->model->Top());
    d->scrolling = was;
}

int TDBGrid::ColumnWidthFor(int column) const {
    db::TField* f = d->model->Field(column);
    if (!f) return horizontalHeader()->defaultSectionSize();
    // The cell text sits inside the delegate's margins; the title inside the header's.
    const int cellPad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int titlePad = 2 * std::max(2, style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this));
    const int digits =
        QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * std::max(0, f->DisplayWidth());
    const int title =
        QFontMetrics(d->titleFont).horizontalAdvance(QString::fromStdString(f->DisplayLabel())) + titlePad;
    return std::max(digits + cellPad, title);
}

void TDBGrid::applyColumnWidths() {
    const int n = d->model->columnCount();
    for (int c = 0; c < n; ++c) setColumnWidth(c, ColumnWidthFor(c));
}

void TDBGrid::applyRowHeight() {
    QHeaderView* v = verticalHeader();
    v->setMinimumSectionSize(1);
    v->setDefaultSectionSize(QFontMetrics(font()).height() + 3);
}

void TDBGrid::dataEvent(db::TDataEvent e, const db::TField* field) {
    db::TTable* t = d->model->Table();
    if (e == db::TDataEvent::ActiveChanged) {
        closeOpenEditor();
        d->model->Reset();
        applyColumnWidths();
        syncCurrent();
        return;
    }
    // A post or cancel from elsewhere (the navigator) ends the cell's editing with the record's.
    if (e == db::TDataEvent::StateChanged && !d->committing && t && !t->Editing()) closeOpenEditor();
    // What is repainted is what changed: a value of the current record, its state, the indicator's row; the
    // whole window only when the rows did.
    const auto cur = t && t->Active() ? t->CurrentRow() : std::nullopt;
    const int row = cur ? static_cast<int>(*cur) : -1;
    switch (e) {
        case db::TDataEvent::RecordChanged:
            d->model->SyncRow(row, field ? field->Index() : -1);
            break;
        case db::TDataEvent::StateChanged:
            d->model->SyncRow(row);
            updateIndicator(row);
            break;
        case db::TDataEvent::DataSetScrolled:
            d->model->SyncRow(-1);
            updateIndicator(d->viewRow);
            updateIndicator(row);
            break;
        default:
            d->model->SyncRows();
            break;
    }
    // Rows learned anew (a filter, an order, a refresh) may leave the current row where it was while every
    // row around it changed: the window is filled afresh around it.
    syncCurrent(e == db::TDataEvent::DataSetChanged);
}

void TDBGrid::updateIndicator(int row) {
    // The header paints what the model says at the time; telling it through the model would lay the
    // whole view out again.
    const int r = d->model->ModelRow(row);
    if (r < 0) return;
    QHeaderView* v = verticalHeader();
    v->viewport()->update(0, v->sectionViewportPosition(r), v->viewport()->width(), v->sectionSize(r));
}

void TDBGrid::syncCurrent(bool reveal) {
    db::TTable* t = d->model->Table();
    d->syncing = true;
    const auto row = (t && t->Active()) ? t->CurrentRow() : std::nullopt;
    if (!row) {
        closeOpenEditor();
        selectionModel()->clear();
        d->viewRow = -1;
        // No rows (an empty selection, a closed table): the window goes back to the start with them.
        setTop(d->model->Top());
    } else {
        const int now = static_cast<int>(*row);
        if (now >= d->model->RowsKnown()) d->model->SyncRows();
        if (d->column >= d->model->columnCount()) d->column = 0;
        if (now != d->viewRow) {
            if (d->viewRow >= 0) closeOpenEditor();
            d->viewRow = now;
            ensureVisible(now);
        } else if (reveal) {
            ensureVisible(now);
        } else {
            // The table may know fewer rows than the window shows, or more: the window and the scroll bar
            // follow it.
            setTop(d->model->Top());
        }
        placeCurrent();
    }
    d->syncing = false;
}

bool TDBGrid::moveTableTo(int row) {
    db::TTable* t = d->model->Table();
    if (!t || !t->Active() || row < 0) return false;
    const auto before = t->CurrentRow();
    if (before && static_cast<int>(*before) == row) return true;
    if (!CommitEdit()) return false;
    guarded([&] { t->MoveToRow(static_cast<size_t>(row)); });
    syncCurrent();
    return t->Active() && t->CurrentRow() != before;
}

QModelIndex TDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    db::TTable* t = d->model->Table();
    if (!t || !t->Active() || d->viewRow < 0) return QTableView::moveCursor(action, modifiers);
    // A key acts where the current row is: it comes back into view first.
    if (d->model->ModelRow(d->viewRow) < 0) {
        ensureVisible(d->viewRow);
        placeCurrent();
    }
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return QTableView::moveCursor(action, modifiers);
    const int lastColumn = d->model->columnCount() - 1;
    // Ctrl+Home and Ctrl+End go to the real ends of the table, not of the rows known so far.
    if ((action == MoveHome || action == MoveEnd) && (modifiers & Qt::ControlModifier)) {
        if (!CommitEdit()) return cur;
        guarded([&] { action == MoveHome ? t->First() : t->Last(); });
        syncCurrent();
        return currentIndex();
    }
    const int row = d->viewRow;
    const bool lastRow = row == d->model->RowsKnown() - 1 && !d->model->CanFetchMore();
    if (lastRow && (action == MoveDown || (action == MoveNext && cur.column() == lastColumn))) {
        // Going past the last record adds one, unless the new record there is still untouched.
        const bool untouchedNew = t->State() == db::TDataSetState::dsInsert && !t->Modified();
        // On a table that cannot be changed the append is tried all the same: its refusal says why.
        if (untouchedNew || !DataSource()->AutoEdit) return cur;
        if (!CommitEdit()) return cur;
        guarded([&] { t->Append(); });
        syncCurrent();
        const QModelIndex now = currentIndex();
        return action == MoveNext ? d->model->index(now.row(), 0) : now;
    }
    if (action == MovePrevious && row == 0 && cur.column() == 0) return cur;
    // A page is the rows the viewport spans, the one cut by its edge included.
    const int h = std::max(1, verticalHeader()->defaultSectionSize());
    const int page = std::max(1, (viewport()->height() + h - 1) / h);
    int target = row;
    int column = cur.column();
    switch (action) {
        case MoveUp:
            target = row - 1;
            break;
        case MoveDown:
            target = row + 1;
            break;
        case MovePageUp:
            target = row - page;
            break;
        case MovePageDown:
            target = row + page;
            break;
        case MoveNext:
            if (column < lastColumn) {
                ++column;
            } else {
                column = 0;
                target = row + 1;
            }
            break;
        case MovePrevious:
            if (column > 0) {
                --column;
            } else {
                column = lastColumn;
                target = row - 1;
            }
            break;
        default:
            // Within the row (left, right, home, end): Qt's own moves on the window serve.
            return QTableView::moveCursor(action, modifiers);
    }
    if (target >= d->model->RowsKnown()) d->model->EnsureKnown(target + 1);
    target = std::clamp(target, 0, std::max(0, d->model->RowsKnown() - 1));
    if (target == row) return d->model->index(cur.row(), column);
    if (!moveTableTo(target)) return currentIndex();
    const auto now = t->CurrentRow();
    const int r = now ? d->model->ModelRow(static_cast<int>(*now)) : -1;
    return r < 0 ? QModelIndex() : d->model->index(r, column);
}

void TDBGrid::mousePressEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (d->swallowPress) {
        d->swallowPress = false;
        e->accept();
        return;
    }
    // The click that brings the focus into the grid only focuses it, as in other grids.
    d->pressedOnCurrent =
        idx.isValid() && idx == currentIndex() && e->button() == Qt::LeftButton && !d->focusedByThisPress;
    d->focusedByThisPress = false;
    db::TTable* t = d->model->Table();
    if (idx.isValid() && t && t->Active()) {
        const auto row = t->CurrentRow();
        const int clicked = d->model->TableRow(idx.row());
        if (!row || static_cast<int>(*row) != clicked) {
            moveTableTo(clicked);
            const auto now = t->CurrentRow();
            const QModelIndex under = indexAt(e->position().toPoint());
            // Refused, or the rows moved under the pointer (a new record went to its place): the table's row
            // stays current.
            if (!now || !under.isValid() || static_cast<int>(*now) != d->model->TableRow(under.row())) {
                e->accept();
                return;
            }
        }
    }
    QTableView::mousePressEvent(e);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* e) {
    const bool onCurrent = d->pressedOnCurrent;
    d->pressedOnCurrent = false;
    QTableView::mouseReleaseEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (onCurrent && idx.isValid() && idx == currentIndex() && state() != EditingState &&
        (idx.flags() & Qt::ItemIsEditable))
        edit(idx);
}

void TDBGrid::deleteCurrent() {
    db::TTable* t = d->model->Table();
    if (!t || !t->Active()) return;
    guarded([&] {
        // A table that cannot be changed says why before anything is asked.
        if (!t->CanModify()) {
            t->Delete();
            return;
        }
        if (!t->IsEmpty() && Application::Confirm("Slette posten?")) {
            closeOpenEditor();
            t->Delete();
        }
    });
    syncCurrent();
}

void TDBGrid::keyPressEvent(QKeyEvent* e) {
    db::TTable* t = d->model->Table();
    const bool active = t && t->Active();
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (active && e->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        deleteCurrent();
        e->accept();
        return;
    }
    if (leavesTheGrid(e)) {
        leaveByKeyboard(e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        e->accept();
        return;
    }
    // What a key does to the current cell it does in sight: a current row scrolled away comes back first.
    const bool modifierOnly = e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control ||
                              e->key() == Qt::Key_Alt || e->key() == Qt::Key_Meta;
    if (active && !modifierOnly && d->viewRow >= 0 && d->model->ModelRow(d->viewRow) < 0) {
        ensureVisible(d->viewRow);
        placeCurrent();
    }
    // An empty table has no row to type into or to step down from: typing or Down starts a new record,
    // as going past the last row of a table with rows does.
    if (active && t->State() == db::TDataSetState::dsBrowse && d->model->RowsKnown() == 0 && t->IsEmpty() &&
        DataSource()->AutoEdit) {
        const bool typing = !e->text().isEmpty() && e->text().at(0).isPrint() &&
                            !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typing || (e->key() == Qt::Key_Down && mods == Qt::NoModifier)) {
            // On a table that cannot be changed the attempt says why.
            guarded([&] { typing ? t->Edit() : t->Append(); });
            syncCurrent();
            if (!typing || !currentIndex().isValid()) {
                e->accept();
                return;
            }
        }
    }
    if (active && e->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        if (CommitEdit()) guarded([&] { t->Insert(); });
        syncCurrent();
        e->accept();
        return;
    }
    if (active && e->key() == Qt::Key_Escape && state() != EditingState) {
        if (t->Editing()) guarded([&] { t->Cancel(); });
        syncCurrent();
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState) {
        const QModelIndex cur = currentIndex();
        if (cur.isValid()) {
            if (cur.flags() & Qt::ItemIsEditable)
                edit(cur);
            else
                refuseReadOnly();
        }
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const EditTriggers asked = AnyKeyPressed | EditKeyPressed | DoubleClicked;
    if (index.isValid() && (asked & trigger) && refuseReadOnly()) return false;
    return QTableView::edit(index, trigger, event);
}

bool TDBGrid::refuseReadOnly() {
    db::TTable* t = d->model->Table();
    if (!t || !t->Active() || t->CanModify() || !DataSource()->AutoEdit) return false;
    // The table's own refusal names the file and the cause.
    guarded([&] { t->Edit(); });
    return true;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    d->refusedNow = false;
    // Read before the base scrolls the cell into view, which may move the window under it.
    const int target = current.isValid() ? d->model->TableRow(current.row()) : -1;
    db::TTable* t = d->model->Table();
    const bool follows = !d->syncing && current.isValid() && t && t->Active();
    if (current.isValid()) d->column = current.column();
    if (follows) d->viewRow = target;
    // The base commits an open editor of the previous cell.
    QTableView::currentChanged(current, previous);
    if (!follows || !t->Active()) return;
    const auto row = t->CurrentRow();
    if (row && static_cast<int>(*row) == target) return;
    // Some other path set the view's cell (the program, or Qt itself; the keyboard and the mouse move the
    // table first).
    if (d->refusedNow) {
        // The cell's entry was refused: the record stays, and so does the view, once Qt has finished.
        d->refusedNow = false;
        QMetaObject::invokeMethod(
            this, [this] { syncCurrent(); }, Qt::QueuedConnection);
        return;
    }
    auto follow = [this, target] {
        if (!moveTableTo(target)) syncCurrent();
    };
    // Leaving a new record moves the rows below it (its post or cancel): not under Qt's own signal.
    if (t->State() == db::TDataSetState::dsInsert)
        QMetaObject::invokeMethod(this, follow, Qt::QueuedConnection);
    else
        follow();
}

void TDBGrid::focusInEvent(QFocusEvent* e) {
    d->focusedByThisPress = e->reason() == Qt::MouseFocusReason;
    QTableView::focusInEvent(e);
}

void TDBGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        applyRowHeight();
        if (!d->titleFontSet) {
            d->titleFont = font();
            d->model->setTitleFont(d->titleFont, d->model->TitleColour());
        }
        applyColumnWidths();
    }
}

void TDBGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // The current row stays in view whatever the size (a restored window, the graph panel shown).
    if (d->viewRow >= 0)
        ensureVisible(d->viewRow);
    else
        setTop(d->model->Top());
}

bool TDBGrid::leavesTheGrid(const QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    return (e->key() == Qt::Key_Tab && mods == Qt::ControlModifier) ||
           (e->key() == Qt::Key_Backtab && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

void TDBGrid::leaveByKeyboard(bool forward) {
    if (!CommitEdit()) return;
    // Past the item view's own Tab handling, which moves between cells.
    QWidget::focusNextPrevChild(forward);
}

void TDBGrid::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    // The fields' display settings may have been set after the data source: the widths follow them
    // whether or not the table is open.
    if (!e->spontaneous()) applyColumnWidths();
    // Fields made after the data source was set show once the grid does.
    db::TTable* t = d->model->Table();
    if (t && static_cast<int>(t->Fields().size()) != d->model->columnCount()) {
        d->model->Reset();
        applyColumnWidths();
    }
    syncCurrent();
}

bool TDBGrid::CommitEdit() {
    if (!d->editor) return true;
    QWidget* ed = d->editor;
    commitData(ed);
    if (d->refused) {
        keepRefusedEditor(ed);
        return false;
    }
    if (d->editor == ed) {
        d->editor = nullptr;
        QTableView::closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
    return true;
}

void TDBGrid::commitData(QWidget* editor) {
    // A message box about a refused entry takes the focus from the editor, which commits again: once is
    // enough. A commit Qt queued for a Return (or a focus change) may come after the editor was closed
    // another way (Esc, a move): that editor is no longer the grid's, and there is nothing to take.
    if (d->committing || editor != d->editor) return;
    d->committing = true;
    d->model->TakeRefused();
    QTableView::commitData(editor);
    d->refused = d->model->TakeRefused();
    d->committing = false;
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (d->committing || editor != d->editor) return;
    if (d->refused && editor == d->editor && hint != QAbstractItemDelegate::RevertModelCache) {
        // The entry was refused: the user retypes it (or presses Esc). A click that took the focus from the
        // editor is not carried out either.
        keepRefusedEditor(editor);
        if (hint == QAbstractItemDelegate::NoHint) {
            d->swallowPress = true;
            if (d->focusOutReason == Qt::MouseFocusReason) new SwallowPress(this);
        }
        return;
    }
    d->refused = false;
    d->editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void TDBGrid::editorTyped(QLineEdit* editor) {
    db::TTable* t = d->model->Table();
    if (!t || !t->Active() || t->State() != db::TDataSetState::dsBrowse || !DataSource()->AutoEdit) return;
    // The first key typed puts the record into editing, so that the navigator offers to post it. The
    // editor keeps what was typed over the record's events.
    const QString text = editor->text();
    const int pos = editor->cursorPosition();
    bool ok = false;
    guarded([&] {
        t->Edit();
        ok = true;
    });
    if (!ok) {
        closeOpenEditor();
        return;
    }
    if (d->editor == editor) {
        editor->setText(text);
        editor->setCursorPosition(pos);
    }
}

void TDBGrid::keepRefusedEditor(QWidget* editor) {
    d->refused = false;
    d->refusedNow = true;
    // The record keeps its old value; the editor keeps what was typed, selected, to be put right or
    // replaced (Esc gives the old value back). Every further attempt to leave the cell is refused the same
    // way, so the text is never dropped unseen.
    auto reselect = [this, editor] {
        if (d->editor != editor) return;
        editor->setFocus();
        if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
    };
    reselect();
    // The refusal may come in the middle of a focus change (a click elsewhere): select again after it.
    QMetaObject::invokeMethod(editor, reselect, Qt::QueuedConnection);
}

void TDBGrid::closeOpenEditor() {
    if (!d->editor) return;
    QWidget* ed = d->editor;
    d->editor = nullptr;
    d->refused = false;
    QTableView::closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
}

void TDBGrid::titleClicked(int section) {
    if (!OnTitleClick) return;
    guarded([&] {
        TColumn col;
        col.Index = section;
        col.Field = d->model->Field(section);
        if (col.Field) col.FieldName = col.Field->FieldName();
        OnTitleClick(col);
    });
}

void TDBGrid::focusMoved(QWidget* old, QWidget* now) {
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (!inside(old) || inside(now)) return;
    // Focus that goes to another window (a message box, another program) does not leave the grid.
    if (!now || now->window() != window()) return;
    db::TTable* t = d->model->Table();
    if (!t || !t->Active()) return;
    guarded([&] {
        if (t->State() == db::TDataSetState::dsInsert && !t->Modified()) t->Cancel();
    });
}

}  // namespace ui

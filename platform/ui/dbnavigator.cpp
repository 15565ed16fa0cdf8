#include "platform/ui/dbnavigator.h"

#include <QToolButton>
#include <exception>

#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/nav_glyphs.h"

namespace ui {
namespace {

constexpr int kButtons = 10;

const std::array<std::string, kButtons>& defaultHints() {
    static const std::array<std::string, kButtons> hints = {
        "Begynnelse av listen", "Forrige",      "Neste",   "Slutten av listen",
        "Legg til ny",          "Slett",        "Rediger", "Godkjenn endringer",
        "Avbryt redigering",    "Oppfrisk data"};
    return hints;
}

}  // namespace

struct TDBNavigator::Impl {
    struct Link : db::TDataLink {
        explicit Link(TDBNavigator* n) : nav(n) {}
        void DataEvent(db::TDataEvent, const db::TField*) override { nav->UpdateButtons(); }
        TDBNavigator* nav;
    };
    explicit Impl(TDBNavigator* n) : link(n) {}
    Link link;
    std::array<QToolButton*, kButtons> buttons{};
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>(this)) {
    for (int i = 0; i < kButtons; ++i) {
        const auto b = static_cast<TNavigateBtn>(i);
        auto* btn = new QToolButton(this);
        btn->setIcon(NavIcon(b));
        btn->setIconSize(QSize(NavGlyphSize, NavGlyphSize));
        btn->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The buttons act on the record; the focus stays with the control the user is typing in.
        btn->setFocusPolicy(Qt::NoFocus);
        connect(btn, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
        d->buttons[static_cast<size_t>(i)] = btn;
    }
    setHints(defaultHints());
    resize(sizeHint());
    layoutButtons();
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    d->link.setDataSource(nullptr);
}

db::TDataSource* TDBNavigator::DataSource() const {
    return d->link.DataSource();
}

void TDBNavigator::setDataSource(db::TDataSource* ds) {
    d->link.setDataSource(ds);
    UpdateButtons();
}

void TDBNavigator::setFlat(bool flat) {
    for (QToolButton* btn : d->buttons) btn->setAutoRaise(flat);
}

void TDBNavigator::setHints(const std::array<std::string, 10>& hints) {
    for (size_t i = 0; i < d->buttons.size(); ++i) {
        const QString text = QString::fromStdString(hints[i].empty() ? defaultHints()[i] : hints[i]);
        d->buttons[i]->setToolTip(text);
        d->buttons[i]->setAccessibleName(text);
    }
}

QToolButton* TDBNavigator::Button(TNavigateBtn b) const {
    return d->buttons[static_cast<size_t>(b)];
}

QSize TDBNavigator::sizeHint() const {
    return QSize(ButtonWidth * kButtons, ButtonHeight);
}

void TDBNavigator::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutButtons();
}

void TDBNavigator::layoutButtons() {
    // The width is shared out evenly; what does not divide goes to the last button.
    const int w = width() / kButtons;
    for (int i = 0; i < kButtons; ++i) {
        const int x = i * w;
        const int bw = i == kButtons - 1 ? width() - x : w;
        d->buttons[static_cast<size_t>(i)]->setGeometry(x, 0, bw, height());
    }
}

void TDBNavigator::UpdateButtons() {
    db::TTable* t = d->link.DataSet();
    const bool active = t && t->Active();
    const auto st = active ? t->State() : db::TDataSetState::dsInactive;
    const bool browsing = st == db::TDataSetState::dsBrowse;
    const bool editing = active && t->Editing();
    const bool canModify = active && t->CanModify();
    bool empty = !active;
    try {
        // Told from inside the table's own operations: a read error must not escape into them.
        if (active) empty = t->IsEmpty();
    } catch (const std::exception&) {
        empty = true;
    }
    const bool bof = !active || t->Bof();
    const bool eof = !active || t->Eof();
    auto set = [this](TNavigateBtn b, bool on) { Button(b)->setEnabled(on); };
    set(TNavigateBtn::nbFirst, active && !bof);
    set(TNavigateBtn::nbPrior, active && !bof);
    set(TNavigateBtn::nbNext, active && !eof);
    set(TNavigateBtn::nbLast, active && !eof);
    set(TNavigateBtn::nbInsert, canModify && (browsing || st == db::TDataSetState::dsEdit));
    set(TNavigateBtn::nbDelete, canModify && !empty);
    set(TNavigateBtn::nbEdit, canModify && browsing && !empty);
    set(TNavigateBtn::nbPost, active && editing);
    set(TNavigateBtn::nbCancel, active && editing);
    set(TNavigateBtn::nbRefresh, active && browsing);
}

void TDBNavigator::BtnClick(TNavigateBtn b) {
    db::TTable* t = d->link.DataSet();
    if (!t) return;
    guarded([&] {
        // What the user typed into a control belongs to the record before it is posted or left; a cancel
        // throws it away with the record's changes.
        if (b != TNavigateBtn::nbCancel && !d->link.DataSource()->CommitHeld()) return;
        switch (b) {
            case TNavigateBtn::nbFirst:
                t->First();
                break;
            case TNavigateBtn::nbPrior:
                t->Prior();
                break;
            case TNavigateBtn::nbNext:
                t->Next();
                break;
            case TNavigateBtn::nbLast:
                t->Last();
                break;
            case TNavigateBtn::nbInsert:
                t->Insert();
                break;
            case TNavigateBtn::nbDelete:
                if (Application::Confirm("Slette posten?")) t->Delete();
                break;
            case TNavigateBtn::nbEdit:
                t->Edit();
                break;
            case TNavigateBtn::nbPost:
                t->Post();
                break;
            case TNavigateBtn::nbCancel:
                t->Cancel();
                break;
            case TNavigateBtn::nbRefresh:
                t->Refresh();
                break;
        }
    });
    UpdateButtons();
}

}  // namespace ui

// The window's handlers and the unit's routines: each passes the window's table, fields and controls to
// the subsystem that does the work.
#include "app/Kespunit.h"
#include "graph/daily_volume.h"
#include "graph/graph_panel.h"
#include "register/closing.h"
#include "register/core/entry_rules.h"
#include "register/yearfile.h"
#include "selection/filters.h"
#include "selection/sort.h"

void SettFilter(db::TTable& table, std::string_view filter) {
    sel::ApplyFilter(table, filter);
}

void VelgIndeks(db::TTable& table, std::string_view indexName) {
    sel::SelectIndex(table, indexName);
}

// The record events.

void TKespForm::TableNewRecord(db::TTable&) {
    reg::FillNewRecord(EntryFields(), Carried());
}

void TKespForm::TableBeforePost(db::TTable&) {
    reg::PrepareForPost(EntryFields(), Carried());
}

void TKespForm::TableBeforeCancel(db::TTable&) {
    reg::GiveBackOnCancel(EntryFields(), Carried());
}

// The year's table.

void TKespForm::opnefile() {
    // A record still being edited is posted (an untouched new one cancelled) before the table closes; when
    // that fails the old year stays open and selected.
    bool settled = false;
    try {
        settled = reg::SettleBeforeClose(DataSource);
    } catch (...) {
        AarCombo->setItemIndex(OpenYearIndex());
        throw;
    }
    if (!settled) {
        AarCombo->setItemIndex(OpenYearIndex());
        return;
    }
    reg::OpenYearTable(Table, AarCombo->Item(AarCombo->ItemIndex()).toStdString());
    Image1Click(nullptr);
}

void TKespForm::AarComboChange(QObject*) {
    opnefile();
}

// The filter commands: the expression from the current record's values, read before SettFilter opens a
// closed table (so they read empty there); each ends by redrawing the graph.

void TKespForm::AlleKnappClick(QObject* Sender) {
    sel::ShowAll(Table);
    Image1Click(Sender);
}

void TKespForm::MorKnappClick(QObject* Sender) {
    SettFilter(Table, sel::FemaleExpression(TableMOR.AsString()));
    Image1Click(Sender);
}

void TKespForm::FarKnappClick(QObject* Sender) {
    SettFilter(Table, sel::MaleExpression(TableFAR.AsString()));
    Image1Click(Sender);
}

void TKespForm::SpeedButton11Click(QObject* Sender) {
    SettFilter(Table, sel::PairExpression(TableMOR.AsString(), TableFAR.AsString()));
    Image1Click(Sender);
}

void TKespForm::SpeedButton3Click(QObject* Sender) {
    SettFilter(Table, sel::DeliveredExpression());
    Image1Click(Sender);
}

void TKespForm::SpeedButton4Click(QObject* Sender) {
    SettFilter(Table, sel::DiscardedExpression());
    Image1Click(Sender);
}

void TKespForm::SpeedButton13Click(QObject* Sender) {
    SettFilter(Table, sel::TankExpression(TableKAR.AsString()));
    Image1Click(Sender);
}

void TKespForm::SpeedButton12Click(QObject* Sender) {
    SettFilter(Table, sel::TwoToFourDaysAgoExpression());
    Image1Click(Sender);
}

void TKespForm::VisDag(double dager) {
    SettFilter(Table, sel::DaysAgoExpression(dager));
    Image1Click(nullptr);
}

void TKespForm::SpeedButton10Click(QObject*) {
    VisDag(0);
}
void TKespForm::SpeedButton7Click(QObject*) {
    VisDag(1);
}
void TKespForm::SpeedButton8Click(QObject*) {
    VisDag(2);
}
void TKespForm::SpeedButton5Click(QObject*) {
    VisDag(3);
}
void TKespForm::SpeedButton6Click(QObject*) {
    VisDag(4);
}
void TKespForm::SpeedButton9Click(QObject*) {
    VisDag(5);
}

// The grid's order.

void TKespForm::DBGrid1TitleClick(const ui::TColumn& Column) {
    VelgIndeks(Table, Column.FieldName);
}

// The graph.

// The one redraw entry of the window: every command that changes the selection ends here.
void TKespForm::Image1Click(QObject*) {
    // While the panel is hidden nothing is touched: not the table's order, not the picture.
    if (GrafPanel->isHidden()) return;
    graph::DrawDailyVolume(
        {Table, TableDATO, TableVOLUM, [this]() -> ui::TCanvas& { return Image1->Canvas(); }, Image1->width(),
         Image1->height(), OpenYear(), LeggTilKnapp->Down(), [this] { VelgIndeks(Table, "DATO"); }});
}

void TKespForm::GrafKnappClick(QObject* Sender) {
    graph::ShowPanelWithToggle(*GrafPanel, *GrafKnapp);
    Image1Click(Sender);
}

void TKespForm::LeggTilKnappClick(QObject* Sender) {
    Image1Click(Sender);
}

// The new colour shows in the bars of the next drawing; no redraw here.
void TKespForm::SpeedButton14Click(QObject*) {
    graph::ChooseBarColour(ColorDialog, *Image1, this);
}

#include "app/Kespunit.h"

// The one redraw entry of the window: every command that changes the selection ends here.
void TKespForm::Image1Click(QObject*) {
    // While the panel is hidden nothing is touched: not the table's order, not the picture.
    if (GrafPanel->isHidden()) return;
    // The drawing of the daily volume graph follows here (not built yet).
}

void TKespForm::GrafKnappClick(QObject* Sender) {
    GrafPanel->setVisible(GrafKnapp->Down());
    Image1Click(Sender);
}

void TKespForm::LeggTilKnappClick(QObject* Sender) {
    Image1Click(Sender);
}

// The new colour shows in the bars of the next drawing; no redraw here.
void TKespForm::SpeedButton14Click(QObject*) {
    if (ColorDialog.Execute(this)) Image1->Canvas().Pen.Color = ColorDialog.Color;
}

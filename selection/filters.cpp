#include "app/Kespunit.h"

// The filter commands are not built yet: each button is bound and does nothing for now.

void SettFilter(db::TTable&, std::string_view) {}

void TKespForm::AlleKnappClick(QObject*) {}
void TKespForm::MorKnappClick(QObject*) {}
void TKespForm::FarKnappClick(QObject*) {}
void TKespForm::SpeedButton11Click(QObject*) {}
void TKespForm::SpeedButton3Click(QObject*) {}
void TKespForm::SpeedButton4Click(QObject*) {}
void TKespForm::SpeedButton13Click(QObject*) {}
void TKespForm::SpeedButton12Click(QObject*) {}

void TKespForm::VisDag(double) {}

void TKespForm::SpeedButton10Click(QObject*) {}
void TKespForm::SpeedButton7Click(QObject*) {}
void TKespForm::SpeedButton8Click(QObject*) {}
void TKespForm::SpeedButton5Click(QObject*) {}
void TKespForm::SpeedButton6Click(QObject*) {}
void TKespForm::SpeedButton9Click(QObject*) {}

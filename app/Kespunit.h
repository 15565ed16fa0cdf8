// The main window of the spawning register and the routines of its unit.
#pragma once

#include <QCloseEvent>
#include <QObject>
#include <cstdint>
#include <string_view>

#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/ui/bevel.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/form.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/panel.h"
#include "platform/ui/speedbutton.h"
#include "register/core/entry_rules.h"
#include "register/core/record_layout.h"

class TKespForm : public ui::TForm {
    Q_OBJECT
  public:
    TKespForm();
    ~TKespForm() override;

    // Components. The table, the data source, the field objects and the colour dialog are members; the
    // controls belong to the window's widget tree and are reached through these pointers. The field objects
    // are the spawning record's fields (reg::kRecord), in its order.
    db::TTable Table;
    db::TDataSource DataSource{&Table};
    ui::TPanel* KnappPanel = nullptr;
    ui::TDBNavigator* DBNavigator = nullptr;
    ui::TPanel* Panel1 = nullptr;
    ui::TDBGrid* DBGrid1 = nullptr;
    db::TFloatField TableGRNR{Table, "GRNR"};
    db::TFloatField TableUKE{Table, "UKE"};
    db::TFloatField TableKAR{Table, "KAR"};
    db::TDateField TableDATO{Table, "DATO"};
    db::TStringField TableTID{Table, "TID", reg::TextSize("TID")};
    db::TFloatField TableMOR{Table, "MOR"};
    db::TFloatField TableFAR{Table, "FAR"};
    db::TFloatField TableVOLUM{Table, "VOLUM"};
    db::TFloatField TablePBEFRU{Table, "PBEFRU"};
    db::TFloatField TableFUTBYT{Table, "FUTBYT"};
    db::TFloatField TableUTBYTT{Table, "UTBYTT"};
    db::TFloatField TableVRAK{Table, "VRAK"};
    db::TFloatField TableLEVERT{Table, "LEVERT"};
    db::TBooleanField TableALTVRAKET{Table, "ALTVRAKET"};
    db::TDateField TableLEVDAT{Table, "LEVDAT"};
    db::TStringField TableMOTAKR{Table, "MOTAKR", reg::TextSize("MOTAKR")};
    db::TFloatField TablePFORVE{Table, "PFORVE"};
    db::TFloatField TableSIGMA{Table, "SIGMA"};
    db::TFloatField TablePH{Table, "PH"};
    db::TFloatField TableVEKT{Table, "VEKT"};
    db::TFloatField TableDIAMET{Table, "DIAMET"};
    db::TFloatField TableTRNSUT{Table, "TRNSUT"};
    db::TDateField TableKLDATO{Table, "KLDATO"};
    db::TStringField TableKLTID{Table, "KLTID", reg::TextSize("KLTID")};
    db::TDateField TableHALVKL{Table, "HALVKL"};
    db::TStringField TableKLVARI{Table, "KLVARI", reg::TextSize("KLVARI")};
    db::TSmallintField TableENHET{Table, "ENHET"};
    db::TStringField TableN28{Table, "N28", reg::TextSize("N28")};
    db::TFloatField TableDEFORM{Table, "DEFORM"};
    ui::TSpeedButton* MorKnapp = nullptr;
    ui::TSpeedButton* FarKnapp = nullptr;
    ui::TSpeedButton* AlleKnapp = nullptr;
    ui::TSpeedButton* SpeedButton3 = nullptr;
    ui::TSpeedButton* SpeedButton4 = nullptr;
    ui::TSpeedButton* SpeedButton5 = nullptr;
    ui::TSpeedButton* SpeedButton6 = nullptr;
    ui::TSpeedButton* SpeedButton7 = nullptr;
    ui::TSpeedButton* SpeedButton8 = nullptr;
    ui::TSpeedButton* SpeedButton9 = nullptr;
    ui::TLabel* Label1 = nullptr;
    ui::TSpeedButton* SpeedButton10 = nullptr;
    ui::TSpeedButton* SpeedButton11 = nullptr;
    ui::TSpeedButton* SpeedButton12 = nullptr;
    ui::TBevel* Bevel1 = nullptr;
    ui::TPanel* GrafPanel = nullptr;
    ui::TImage* Image1 = nullptr;
    ui::TSpeedButton* GrafKnapp = nullptr;
    ui::TSpeedButton* LeggTilKnapp = nullptr;
    ui::TBevel* Bevel2 = nullptr;
    ui::TSpeedButton* SpeedButton13 = nullptr;
    ui::TSpeedButton* SpeedButton14 = nullptr;
    ui::TColorDialog ColorDialog;
    ui::TComboBox* AarCombo = nullptr;

    // Handlers and methods. Control handlers ignore their sender; table handlers ignore the data set.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void AlleKnappClick(QObject* Sender);
    void MorKnappClick(QObject* Sender);
    void FarKnappClick(QObject* Sender);
    void TableNewRecord(db::TTable& DataSet);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void TableBeforeCancel(db::TTable& DataSet);
    void TableBeforePost(db::TTable& DataSet);
    void DBGrid1TitleClick(const ui::TColumn& Column);
    void SpeedButton6Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void VisDag(double dager);
    void SpeedButton7Click(QObject* Sender);
    void SpeedButton8Click(QObject* Sender);
    void SpeedButton9Click(QObject* Sender);
    void SpeedButton10Click(QObject* Sender);
    void SpeedButton11Click(QObject* Sender);
    void SpeedButton12Click(QObject* Sender);
    void Image1Click(QObject* Sender);
    void GrafKnappClick(QObject* Sender);
    void LeggTilKnappClick(QObject* Sender);
    void SpeedButton13Click(QObject* Sender);
    void SpeedButton14Click(QObject* Sender);
    void opnefile();
    void AarComboChange(QObject* Sender);

  protected:
    // Closing keeps what the user typed: a record being edited is posted first; if that fails the window
    // stays open.
    void closeEvent(QCloseEvent* e) override;

  private:
    void CreateComponents();
    void SetFieldProperties();
    void BindEvents();
    // The position in the year list of the table that is open (or was opened last); -1 when none.
    int OpenYearIndex() const;
    // What the entry rules work on: the table, its fields and the unit's carried values.
    reg::EntryFields EntryFields();
    static reg::CarriedValues Carried();
    // The year of the table that is open (or was opened last), as the year list names it.
    int OpenYear() const;
    bool destroyed_ = false;
};

// The unit's variables: the window, and the values carried from one record to the next.
extern TKespForm* KespForm;
extern int32_t GruppeNr;
extern int32_t SisteUke;
extern int32_t SisteKar;

// The unit's routines on the yearly table; texts of at most 255 characters.
void SettFilter(db::TTable& table, std::string_view filter);
void VelgIndeks(db::TTable& table, std::string_view indexName);

#include "app/Kespunit.h"

// Labels, widths and formats of the spawning record's fields; the grid takes its columns from them.
// Fields 17 to 29 keep the defaults: titled by their names, as wide as their kinds.
void TKespForm::SetFieldProperties() {
    TableGRNR.setDisplayLabel("gruppe");
    TableGRNR.setDisplayWidth(4);
    TableUKE.setDisplayLabel("uke");
    TableUKE.setDisplayWidth(4);
    TableKAR.setDisplayLabel("kar");
    TableKAR.setDisplayWidth(4);
    TableDATO.setDisplayLabel("dato");
    TableDATO.setDisplayWidth(8);
    TableTID.setDisplayLabel("tid");
    TableMOR.setDisplayLabel("mor");
    TableMOR.setDisplayWidth(4);
    TableFAR.setDisplayLabel("far");
    TableFAR.setDisplayWidth(4);
    TableVOLUM.setDisplayLabel("volum");
    TableVOLUM.setDisplayWidth(8);
    TableVOLUM.setDisplayFormat("##,###");
    TablePBEFRU.setDisplayLabel("befrukting");
    TablePBEFRU.setDisplayWidth(8);
    TablePBEFRU.setDisplayFormat("##.##%");
    TableFUTBYT.setDisplayLabel("f. utbytte");
    TableFUTBYT.setDisplayWidth(7);
    TableFUTBYT.setDisplayFormat("##,###");
    TableUTBYTT.setDisplayLabel("utbytte");
    TableUTBYTT.setDisplayWidth(8);
    TableUTBYTT.setDisplayFormat("##,###");
    TableVRAK.setDisplayLabel("vrak");
    TableVRAK.setDisplayFormat("##,###");
    TableLEVERT.setDisplayLabel("levert");
    TableLEVERT.setDisplayWidth(8);
    TableLEVERT.setDisplayFormat("##,###");
    TableALTVRAKET.setDisplayLabel("vraket");
    TableALTVRAKET.setDisplayValues("Ja;Nei");
    TableLEVDAT.setDisplayLabel("lev. dato");
    TableLEVDAT.setDisplayWidth(8);
    TableMOTAKR.setDisplayLabel("mottaker");
}

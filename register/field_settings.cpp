#include "register/field_settings.h"

#include "platform/db/fields.h"
#include "platform/db/table.h"

namespace reg {

namespace {

struct Display {
    const char* field;
    const char* label;
    int width;           // 0: the kind's default
    const char* format;  // number fields only; nullptr: none
};

const Display kDisplays[] = {
    {"GRNR", "gruppe", 4, nullptr},
    {"UKE", "uke", 4, nullptr},
    {"KAR", "kar", 4, nullptr},
    {"DATO", "dato", 8, nullptr},
    {"TID", "tid", 0, nullptr},
    {"MOR", "mor", 4, nullptr},
    {"FAR", "far", 4, nullptr},
    {"VOLUM", "volum", 8, "##,###"},
    {"PBEFRU", "befrukting", 8, "##.##%"},
    {"FUTBYT", "f. utbytte", 7, "##,###"},
    {"UTBYTT", "utbytte", 8, "##,###"},
    {"VRAK", "vrak", 0, "##,###"},
    {"LEVERT", "levert", 8, "##,###"},
    {"ALTVRAKET", "vraket", 0, nullptr},
    {"LEVDAT", "lev. dato", 8, nullptr},
    {"MOTAKR", "mottaker", 0, nullptr},
};

}  // namespace

void SetFieldDisplay(db::TTable& table) {
    for (const Display& d : kDisplays) {
        db::TField& f = table.FieldByName(d.field);
        f.setDisplayLabel(d.label);
        if (d.width) f.setDisplayWidth(d.width);
        if (d.format)
            if (auto* number = dynamic_cast<db::TFloatField*>(&f)) number->setDisplayFormat(d.format);
    }
    if (auto* discarded = dynamic_cast<db::TBooleanField*>(table.FindField("ALTVRAKET")))
        discarded->setDisplayValues("Ja;Nei");
}

}  // namespace reg

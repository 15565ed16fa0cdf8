// The spawning record: the 29 fields of a year's table in their order, with their kinds, their look in the
// grid and the form a new table file gives them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/dbffile.h"

namespace db {
class TField;
class TTable;
}  // namespace db

namespace reg {

enum class FieldKind { Number, Date, Text, YesNo, Small };

struct RecordField {
    const char* name;
    FieldKind kind;
    int size;            // text fields: the most characters; 0 otherwise
    const char* label;   // nullptr: titled by its name
    int width;           // characters; 0: the kind's default
    const char* format;  // number fields only; nullptr: none
    const char* values;  // the yes/no field's words; nullptr: none
    char fileType;       // the dBase form a new table gives the field
    uint32_t fileLength;
    uint8_t fileDecimals;
};

inline constexpr std::size_t kRecordFields = 29;

// Fields 17 to 29 carry no label and no rule: the users keep them through the grid.
inline constexpr std::array<RecordField, kRecordFields> kRecord = {{
    {"GRNR", FieldKind::Number, 0, "gruppe", 4, nullptr, nullptr, 'N', 5, 0},
    {"UKE", FieldKind::Number, 0, "uke", 4, nullptr, nullptr, 'N', 3, 0},
    {"KAR", FieldKind::Number, 0, "kar", 4, nullptr, nullptr, 'N', 3, 0},
    {"DATO", FieldKind::Date, 0, "dato", 8, nullptr, nullptr, 'D', 8, 0},
    {"TID", FieldKind::Text, 5, "tid", 0, nullptr, nullptr, 'C', 5, 0},
    {"MOR", FieldKind::Number, 0, "mor", 4, nullptr, nullptr, 'N', 6, 0},
    {"FAR", FieldKind::Number, 0, "far", 4, nullptr, nullptr, 'N', 6, 0},
    {"VOLUM", FieldKind::Number, 0, "volum", 8, "##,###", nullptr, 'N', 8, 1},
    {"PBEFRU", FieldKind::Number, 0, "befrukting", 8, "##.##%", nullptr, 'N', 6, 2},
    {"FUTBYT", FieldKind::Number, 0, "f. utbytte", 7, "##,###", nullptr, 'N', 8, 1},
    {"UTBYTT", FieldKind::Number, 0, "utbytte", 8, "##,###", nullptr, 'N', 8, 1},
    {"VRAK", FieldKind::Number, 0, "vrak", 0, "##,###", nullptr, 'N', 8, 1},
    {"LEVERT", FieldKind::Number, 0, "levert", 8, "##,###", nullptr, 'N', 8, 1},
    {"ALTVRAKET", FieldKind::YesNo, 0, "vraket", 0, nullptr, "Ja;Nei", 'L', 1, 0},
    {"LEVDAT", FieldKind::Date, 0, "lev. dato", 8, nullptr, nullptr, 'D', 8, 0},
    {"MOTAKR", FieldKind::Text, 30, "mottaker", 0, nullptr, nullptr, 'C', 30, 0},
    {"PFORVE", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 6, 2},
    {"SIGMA", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 6, 2},
    {"PH", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 5, 2},
    {"VEKT", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 7, 2},
    {"DIAMET", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 6, 3},
    {"TRNSUT", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 6, 2},
    {"KLDATO", FieldKind::Date, 0, nullptr, 0, nullptr, nullptr, 'D', 8, 0},
    {"KLTID", FieldKind::Text, 5, nullptr, 0, nullptr, nullptr, 'C', 5, 0},
    {"HALVKL", FieldKind::Date, 0, nullptr, 0, nullptr, nullptr, 'D', 8, 0},
    {"KLVARI", FieldKind::Text, 5, nullptr, 0, nullptr, nullptr, 'C', 5, 0},
    {"ENHET", FieldKind::Small, 0, nullptr, 0, nullptr, nullptr, 'N', 4, 0},
    {"N28", FieldKind::Text, 9, nullptr, 0, nullptr, nullptr, 'C', 9, 0},
    {"DEFORM", FieldKind::Number, 0, nullptr, 0, nullptr, nullptr, 'N', 6, 2},
}};

// The position (0-based) of a field of the record; a name outside it does not compile where the position is
// needed as a constant.
consteval std::size_t FieldPosition(std::string_view name) {
    for (std::size_t i = 0; i < kRecord.size(); ++i)
        if (name == kRecord[i].name) return i;
    throw "not a field of the spawning record";
}

// The most characters of a text field of the record.
consteval int TextSize(std::string_view name) {
    const RecordField& f = kRecord[FieldPosition(name)];
    if (f.kind != FieldKind::Text) throw "not a text field";
    return f.size;
}

// The record's fields in the form a new table file gives them (dBase IV), in their order.
std::vector<db::NewField> FileFields();

// A field object of the field's kind bound to the table; a file field fits the record where this object
// accepts it.
std::unique_ptr<db::TField> MakeFieldObject(db::TTable& table, const RecordField& field);

// Sets the labels, widths, formats and yes/no words of the table's field objects by name; the grid takes its
// columns from them. Fields without settings keep the defaults: titled by their names, as wide as their
// kinds.
void SetFieldDisplay(db::TTable& table);

}  // namespace reg

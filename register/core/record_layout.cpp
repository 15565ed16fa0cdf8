#include "register/core/record_layout.h"

#include "platform/db/fields.h"
#include "platform/db/table.h"

namespace reg {

std::vector<db::NewField> FileFields() {
    std::vector<db::NewField> out;
    out.reserve(kRecord.size());
    for (const RecordField& f : kRecord) out.push_back({f.name, f.fileType, f.fileLength, f.fileDecimals});
    return out;
}

std::unique_ptr<db::TField> MakeFieldObject(db::TTable& table, const RecordField& field) {
    switch (field.kind) {
        case FieldKind::Number:
            return std::make_unique<db::TFloatField>(table, field.name);
        case FieldKind::Date:
            return std::make_unique<db::TDateField>(table, field.name);
        case FieldKind::Text:
            return std::make_unique<db::TStringField>(table, field.name, field.size);
        case FieldKind::YesNo:
            return std::make_unique<db::TBooleanField>(table, field.name);
        case FieldKind::Small:
            return std::make_unique<db::TSmallintField>(table, field.name);
    }
    return nullptr;
}

void SetFieldDisplay(db::TTable& table) {
    for (const RecordField& d : kRecord) {
        if (!d.label && !d.width && !d.format && !d.values) continue;
        db::TField& f = table.FieldByName(d.name);
        if (d.label) f.setDisplayLabel(d.label);
        if (d.width) f.setDisplayWidth(d.width);
        if (d.format)
            if (auto* number = dynamic_cast<db::TFloatField*>(&f)) number->setDisplayFormat(d.format);
        if (d.values)
            if (auto* yesNo = dynamic_cast<db::TBooleanField*>(&f)) yesNo->setDisplayValues(d.values);
    }
}

}  // namespace reg

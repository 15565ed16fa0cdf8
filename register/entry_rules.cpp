#include "register/entry_rules.h"

#include "platform/db/fields.h"
#include "platform/db/table.h"

namespace reg {

void ForgetPostedValues(const CarriedValues& carried) {
    carried.SisteUke = 0;
    carried.SisteKar = 0;
}

void TakeGroupNumber(const EntryFields& fields, const CarriedValues& carried) {
    carried.GruppeNr = fields.GRNR.AsInteger();
}

// The rules for new records, posts and cancels are not built yet.
void FillNewRecord(const EntryFields&, const CarriedValues&) {}
void PrepareForPost(const EntryFields&, const CarriedValues&) {}
void GiveBackOnCancel(const EntryFields&, const CarriedValues&) {}

}  // namespace reg

#include "register/entry_rules.h"

#include <limits>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"

namespace reg {

namespace {

// A whole-number read; a stored number beyond 32 bits (possible in an old file) is refused with the
// field's name and the consequence, so that the user can correct the value.
int32_t wholeNumber(const db::TField& f, const char* consequence) {
    try {
        return f.AsInteger();
    } catch (const rtl::EConvertError& e) {
        throw rtl::EConvertError(std::string(e.what()) + " " + consequence);
    }
}

}  // namespace

void ForgetPostedValues(const CarriedValues& carried) {
    carried.SisteUke = 0;
    carried.SisteKar = 0;
}

void TakeGroupNumber(const EntryFields& fields, const CarriedValues& carried) {
    carried.GruppeNr = wholeNumber(fields.GRNR, "Nye poster får gruppenummer fra 1.");
}

void FillNewRecord(const EntryFields& fields, const CarriedValues& carried) {
    // Refusing here leaves the table browsing: no new record, and no number handed out.
    if (carried.GruppeNr == std::numeric_limits<int32_t>::max())
        throw db::EDatabaseError("Gruppenummeret " + std::to_string(carried.GruppeNr) +
                                 " er det høyeste som kan deles ut; ingen ny post er lagt til.");
    if (carried.SisteUke != 0) fields.UKE.setAsFloat(carried.SisteUke);
    if (carried.SisteKar != 0) fields.KAR.setAsFloat(carried.SisteKar);
    fields.DATO.setAsDateTime(rtl::Date());
    // The number counts as handed out only once the record holds it.
    const int32_t next = carried.GruppeNr + 1;
    fields.GRNR.setAsInteger(next);
    carried.GruppeNr = next;
}

void PrepareForPost(const EntryFields& fields, const CarriedValues& carried) {
    // Everything that can refuse the post comes before the carried values change, so that a refused post
    // (the record stays in editing) leaves them as they were.
    const char* const notPosted = "Posten er ikke lagret.";
    const int32_t group = wholeNumber(fields.GRNR, notPosted);
    const int32_t week = wholeNumber(fields.UKE, notPosted);
    const int32_t tank = wholeNumber(fields.KAR, notPosted);
    const double percent = fields.PBEFRU.AsFloat();
    if (percent > 0) {
        const double yield = (fields.VOLUM.AsFloat() / 100) * percent;
        try {
            fields.FUTBYT.setAsFloat(yield);
        } catch (const rtl::Exception& e) {
            // The record keeps what the user typed; the message says what was computed and where it failed.
            throw db::EDatabaseError(
                "Befruktet utbytte (volum / 100 × befrukting): " + std::string(e.what()) + " " + notPosted);
        }
    }
    carried.GruppeNr = group;
    carried.SisteUke = week;
    carried.SisteKar = tank;
}

void GiveBackOnCancel(const EntryFields& fields, const CarriedValues& carried) {
    if (fields.Table.State() == db::TDataSetState::dsInsert &&
        carried.GruppeNr > std::numeric_limits<int32_t>::min())
        --carried.GruppeNr;
}

}  // namespace reg

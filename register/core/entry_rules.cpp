#include "register/core/entry_rules.h"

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

std::optional<int32_t> NextGroupNumber(int32_t running) {
    if (running == std::numeric_limits<int32_t>::max()) return std::nullopt;
    return running + 1;
}

int32_t GroupNumberGivenBack(int32_t running) {
    return running > std::numeric_limits<int32_t>::min() ? running - 1 : running;
}

std::optional<int32_t> CarriedValue(int32_t posted) {
    if (posted == 0) return std::nullopt;
    return posted;
}

std::optional<double> FertilisedYield(double volume, double percent) {
    if (!(percent > 0)) return std::nullopt;
    return (volume / 100) * percent;
}

void ForgetPostedValues(const CarriedValues& carried) {
    carried.SisteUke = 0;
    carried.SisteKar = 0;
}

void TakeGroupNumber(const EntryFields& fields, const CarriedValues& carried) {
    carried.GruppeNr = wholeNumber(fields.GRNR, "Nye poster får gruppenummer fra 1.");
}

void FillNewRecord(const EntryFields& fields, const CarriedValues& carried) {
    // Refusing here leaves the table browsing: no new record, and no number handed out.
    const std::optional<int32_t> next = NextGroupNumber(carried.GruppeNr);
    if (!next)
        throw db::EDatabaseError("Gruppenummeret " + std::to_string(carried.GruppeNr) +
                                 " er det høyeste som kan deles ut; ingen ny post er lagt til.");
    if (const auto week = CarriedValue(carried.SisteUke)) fields.UKE.setAsFloat(*week);
    if (const auto tank = CarriedValue(carried.SisteKar)) fields.KAR.setAsFloat(*tank);
    fields.DATO.setAsDateTime(rtl::Date());
    // The number counts as handed out only once the record holds it.
    fields.GRNR.setAsInteger(*next);
    carried.GruppeNr = *next;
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
        const double yield = *FertilisedYield(fields.VOLUM.AsFloat(), percent);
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
    if (fields.Table.State() == db::TDataSetState::dsInsert)
        carried.GruppeNr = GroupNumberGivenBack(carried.GruppeNr);
}

}  // namespace reg

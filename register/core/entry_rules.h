// The record entry rules: a new record gets the next group number, today's date and the week and tank of
// the record posted last; a post remembers those values and computes the fertilised yield; cancelling a
// new record gives its group number back.
#pragma once

#include <cstdint>
#include <optional>

namespace db {
class TField;
class TTable;
}  // namespace db

namespace reg {

// The values carried from one record to the next; the window's unit owns them.
struct CarriedValues {
    int32_t& GruppeNr;  // the running group number
    int32_t& SisteUke;  // the week of the record posted last; 0: none
    int32_t& SisteKar;  // the tank of the record posted last; 0: none
};

// The table and the fields the rules read and write.
struct EntryFields {
    db::TTable& Table;
    db::TField& GRNR;
    db::TField& UKE;
    db::TField& KAR;
    db::TField& DATO;
    db::TField& VOLUM;
    db::TField& PBEFRU;
    db::TField& FUTBYT;
};

// The computations of the rules, on values.

// The group number a new record gets after the running one; none at the 32-bit limit.
std::optional<int32_t> NextGroupNumber(int32_t running);
// The running group number once a new record holding it is cancelled; it stays at the 32-bit floor.
int32_t GroupNumberGivenBack(int32_t running);
// What a new record's week or tank starts with, from the one posted last: none for 0 (nothing posted, or
// posted empty or 0), else the value, negative ones too.
std::optional<int32_t> CarriedValue(int32_t posted);
// The fertilised yield of a post: (volume / 100) x percentage, the division first; none when the percentage
// is 0 or below, and the yield field then keeps what it holds.
std::optional<double> FertilisedYield(double volume, double percent);

// The rules on the table's fields. Whole-number reads round half to even. A stored number beyond 32 bits (an
// old file) cannot be read so: the routine that meets one throws a message naming the field and changes
// nothing.

// Window creation, first point: nothing posted yet.
void ForgetPostedValues(const CarriedValues& carried);
// Window creation, last point: the running group number is that of the current record (the last one).
void TakeGroupNumber(const EntryFields& fields, const CarriedValues& carried);

// The table's OnNewRecord: week and tank posted last (where not 0), today's date and the next group
// number. At the 32-bit limit it throws instead, and the table stays browsing with nothing handed out.
void FillNewRecord(const EntryFields& fields, const CarriedValues& carried);
// The table's BeforePost: remembers the posted group number, week and tank, and with a positive percentage
// sets the fertilised yield to (volume / 100) x percentage. A yield the file's field cannot hold throws a
// message naming the field; the record then keeps what the user typed and nothing is remembered.
void PrepareForPost(const EntryFields& fields, const CarriedValues& carried);
// The table's BeforeCancel: a new record gives its group number back.
void GiveBackOnCancel(const EntryFields& fields, const CarriedValues& carried);

}  // namespace reg

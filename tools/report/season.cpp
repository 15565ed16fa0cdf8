/*
 * Loads a spawning table into a Season. The header is checked first: each field the record layout
 * asks for must exist and have a fitting type, or the read ends with an exception before any
 * record is decoded. After that one pass decodes the live records into batches and gathers the
 * distinct recipient texts, which batches refer to by index. The year is settled last, since it
 * may have to be counted from the dates just read.
 */
#include "tools/report/season.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <variant>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"

namespace report {

namespace {

// The nouns carry their article because they end the error sentence "men skal være ...".
const char* kindNoun(reg::FieldKind k) {
    switch (k) {
        case reg::FieldKind::Number:
            return "et tall";
        case reg::FieldKind::Date:
            return "en dato";
        case reg::FieldKind::Text:
            return "en tekst";
        case reg::FieldKind::YesNo:
            return "ja/nei";
        case reg::FieldKind::Small:
            return "et lite heltall";
    }
    return "";
}

// Whether a file field can serve the record's field: the field objects' own rule, so that the report takes
// exactly the tables the window opens.
bool accepts(const reg::RecordField& want, const db::FieldDef& def) {
    // The field object needs a table to be made for; this one is never opened and goes away with
    // the call.
    db::TTable scratch;
    return reg::MakeFieldObject(scratch, want)->Accepts(def);
}

// The three converters below turn a value of another type, such as that of an empty field, into
// nothing instead of failing.
std::optional<double> number(const db::Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

std::optional<int32_t> date(const db::Value& v) {
    if (const auto* d = std::get_if<db::DateValue>(&v)) return d->days;
    // A date with a time is cut to its day number, so both kinds of field compare alike.
    if (const auto* t = std::get_if<db::DateTimeValue>(&v)) return rtl::DayNumber(t->value);
    return std::nullopt;
}

std::string text(const db::Value& v) {
    if (const auto* t = std::get_if<db::TextValue>(&v)) return t->utf8;
    return {};
}

// Both spaces and zero bytes count as padding. A length of 0 is blank.
bool blank(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

}  // namespace

Season readSeason(const std::filesystem::path& path) {
    auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    // Refers into the open file, as do the field definitions taken from it below, so file must
    // stay alive until the last record is decoded.
    const db::HeaderInfo& h = file->info();
    const std::string name = path.filename().string();

    // Maps a position in reg::kRecord to the field's index in this file, whose order may differ.
    // It works because the loop adds exactly one entry per wanted field, in layout order.
    std::vector<int> at;
    for (const reg::RecordField& want : reg::kRecord) {
        const int idx = file->fieldIndex(want.name);
        // The test for a negative index must come first, as it guards the lookup behind it. A
        // system field of the same name counts as missing.
        if (idx < 0 || h.fields[static_cast<size_t>(idx)].system)
            throw db::EDatabaseError(std::string("Feltet ") + want.name + " mangler i tabellen " + name +
                                     "; det er ikke et gyteregister.");
        const db::FieldDef& def = h.fields[static_cast<size_t>(idx)];
        if (!accepts(want, def))
            throw db::EDatabaseError(std::string("Feltet ") + want.name + " i tabellen " + name +
                                     " har typen " + def.type + ", men skal være " + kindNoun(want.kind) +
                                     ".");
        at.push_back(idx);
    }
    auto def = [&](std::size_t position) -> const db::FieldDef& {
        return h.fields[static_cast<size_t>(at[position])];
    };
    using reg::FieldPosition;
    // Looked up once before the loop, so that no name search is repeated for each record.
    const db::FieldDef &GRNR = def(FieldPosition("GRNR")), &UKE = def(FieldPosition("UKE")),
                       &DATO = def(FieldPosition("DATO")), &TID = def(FieldPosition("TID")),
                       &MOR = def(FieldPosition("MOR")), &FAR = def(FieldPosition("FAR")),
                       &VOLUM = def(FieldPosition("VOLUM")), &PBEFRU = def(FieldPosition("PBEFRU")),
                       &FUTBYT = def(FieldPosition("FUTBYT")), &UTBYTT = def(FieldPosition("UTBYTT")),
                       &VRAK = def(FieldPosition("VRAK")), &LEVERT = def(FieldPosition("LEVERT")),
                       &ALTVRAKET = def(FieldPosition("ALTVRAKET")), &LEVDAT = def(FieldPosition("LEVDAT")),
                       &MOTAKR = def(FieldPosition("MOTAKR"));

    Season s;
    s.tableName = name;
    // Slot 0 must hold the empty text before any record is read: it is the default in Batch and
    // what the map gives for "".
    s.recipients.emplace_back();
    std::unordered_map<std::string, uint32_t> recipientIndex{{"", 0}};
    const uint32_t n = file->recordCount();
    s.batches.reserve(n);
    // Record numbers start at 1 and deleted records keep theirs, so recno can run ahead of the
    // position in batches.
    for (uint32_t recno = 1; recno <= n; ++recno) {
        const uint8_t* rec = file->record(recno);
        // In the DBF format the first byte of a record is its deletion flag, and an asterisk marks
        // it deleted.
        if (rec[0] == '*') continue;
        Batch b;
        b.recno = recno;
        b.grnr = number(db::decodeField(h, GRNR, rec));
        b.uke = number(db::decodeField(h, UKE, rec));
        b.dato = date(db::decodeField(h, DATO, rec));
        b.tid = text(db::decodeField(h, TID, rec));
        b.mor = number(db::decodeField(h, MOR, rec));
        b.far = number(db::decodeField(h, FAR, rec));
        b.volum = number(db::decodeField(h, VOLUM, rec));
        b.pbefru = number(db::decodeField(h, PBEFRU, rec));
        b.futbyt = number(db::decodeField(h, FUTBYT, rec));
        b.utbytt = number(db::decodeField(h, UTBYTT, rec));
        b.vrak = number(db::decodeField(h, VRAK, rec));
        b.levert = number(db::decodeField(h, LEVERT, rec));
        // Kept in a variable because get_if needs an address. An unset value leaves altvraket
        // empty, which is distinct from false.
        const db::Value alt = db::decodeField(h, ALTVRAKET, rec);
        if (const bool* v = std::get_if<bool>(&alt)) b.altvraket = *v;
        b.levdat = date(db::decodeField(h, LEVDAT, rec));
        // Most records name no recipient: skip decoding blank text.
        if (!blank(rec + MOTAKR.offset, MOTAKR.length)) {
            std::string who = text(db::decodeField(h, MOTAKR, rec));
            // The size is taken before the push, so it is the index the new text will get: the
            // first recipient gets 1, the next new one 2, and a repeat finds its old number. The
            // key is a copy of who, which is why who may be moved from afterwards.
            auto [it, added] = recipientIndex.try_emplace(who, static_cast<uint32_t>(s.recipients.size()));
            if (added) s.recipients.push_back(std::move(who));
            b.recipient = it->second;
        }
        s.batches.push_back(std::move(b));
    }

    s.year = reg::YearOfTableName(name);
    if (s.year == 0) {
        // A sorted map with a strict comparison gives a tie to the earlier year: 40 dates in 2006
        // and 40 in 2007 make it 2006. With no dates at all the year stays 0.
        std::map<int, size_t> years;
        for (const Batch& b : s.batches)
            if (b.dato) ++years[rtl::DecodeDate(*b.dato).year];
        size_t best = 0;
        for (const auto& [y, count] : years)
            if (count > best) best = count, s.year = y;
    }
    return s;
}

}  // namespace report

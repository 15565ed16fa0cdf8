#include "tools/report/season.h"

#include <cctype>
#include <map>
#include <memory>
#include <unordered_map>
#include <variant>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"

namespace report {

namespace {

enum class Kind { Number, Date, Text, YesNo, Small };

struct RecordField {
    const char* name;
    Kind kind;
    int size = 0;
};

// The 29 fields of the spawning record, each of which a table must hold with a fitting kind.
constexpr RecordField kRecord[] = {
    {"GRNR", Kind::Number},     {"UKE", Kind::Number},      {"KAR", Kind::Number},
    {"DATO", Kind::Date},       {"TID", Kind::Text, 5},     {"MOR", Kind::Number},
    {"FAR", Kind::Number},      {"VOLUM", Kind::Number},    {"PBEFRU", Kind::Number},
    {"FUTBYT", Kind::Number},   {"UTBYTT", Kind::Number},   {"VRAK", Kind::Number},
    {"LEVERT", Kind::Number},   {"ALTVRAKET", Kind::YesNo}, {"LEVDAT", Kind::Date},
    {"MOTAKR", Kind::Text, 30}, {"PFORVE", Kind::Number},   {"SIGMA", Kind::Number},
    {"PH", Kind::Number},       {"VEKT", Kind::Number},     {"DIAMET", Kind::Number},
    {"TRNSUT", Kind::Number},   {"KLDATO", Kind::Date},     {"KLTID", Kind::Text, 5},
    {"HALVKL", Kind::Date},     {"KLVARI", Kind::Text, 5},  {"ENHET", Kind::Small},
    {"N28", Kind::Text, 9},     {"DEFORM", Kind::Number},
};

const char* kindNoun(Kind k) {
    switch (k) {
        case Kind::Number:
            return "et tall";
        case Kind::Date:
            return "en dato";
        case Kind::Text:
            return "en tekst";
        case Kind::YesNo:
            return "ja/nei";
        case Kind::Small:
            return "et lite heltall";
    }
    return "";
}

// Whether a file field can serve the kind: the field objects' own rule, so that the report takes exactly
// the tables the window opens.
bool accepts(Kind k, int size, const db::FieldDef& def) {
    db::TTable scratch;
    std::unique_ptr<db::TField> f;
    switch (k) {
        case Kind::Number:
            f = std::make_unique<db::TFloatField>(scratch, def.name);
            break;
        case Kind::Date:
            f = std::make_unique<db::TDateField>(scratch, def.name);
            break;
        case Kind::Text:
            f = std::make_unique<db::TStringField>(scratch, def.name, size);
            break;
        case Kind::YesNo:
            f = std::make_unique<db::TBooleanField>(scratch, def.name);
            break;
        case Kind::Small:
            f = std::make_unique<db::TSmallintField>(scratch, def.name);
            break;
    }
    return f->Accepts(def);
}

std::optional<double> number(const db::Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

std::optional<int32_t> date(const db::Value& v) {
    if (const auto* d = std::get_if<db::DateValue>(&v)) return d->days;
    if (const auto* t = std::get_if<db::DateTimeValue>(&v)) return rtl::DayNumber(t->value);
    return std::nullopt;
}

std::string text(const db::Value& v) {
    if (const auto* t = std::get_if<db::TextValue>(&v)) return t->utf8;
    return {};
}

bool blank(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

}  // namespace

int yearOfTableName(const std::string& fileName) {
    if (fileName.size() != 10) return 0;
    auto up = [&](size_t i) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[i])));
    };
    if (up(0) != 'K' || up(1) != 'E' || up(2) != 'S' || up(3) != 'P' || fileName[6] != '.' || up(7) != 'D' ||
        up(8) != 'B' || up(9) != 'F')
        return 0;
    if (!std::isdigit(static_cast<unsigned char>(fileName[4])) ||
        !std::isdigit(static_cast<unsigned char>(fileName[5])))
        return 0;
    const int yy = (fileName[4] - '0') * 10 + (fileName[5] - '0');
    return yy < 80 ? 2000 + yy : 1900 + yy;
}

Season readSeason(const std::filesystem::path& path) {
    auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    const db::HeaderInfo& h = file->info();
    const std::string name = path.filename().string();

    std::vector<int> at;
    for (const RecordField& want : kRecord) {
        const int idx = file->fieldIndex(want.name);
        if (idx < 0 || h.fields[static_cast<size_t>(idx)].system)
            throw db::EDatabaseError(std::string("Feltet ") + want.name + " mangler i tabellen " + name +
                                     "; det er ikke et gyteregister.");
        const db::FieldDef& def = h.fields[static_cast<size_t>(idx)];
        if (!accepts(want.kind, want.size, def))
            throw db::EDatabaseError(std::string("Feltet ") + want.name + " i tabellen " + name +
                                     " har typen " + def.type + ", men skal være " + kindNoun(want.kind) +
                                     ".");
        at.push_back(idx);
    }
    auto def = [&](int no) -> const db::FieldDef& { return h.fields[static_cast<size_t>(at[no - 1])]; };
    const db::FieldDef &GRNR = def(1), &UKE = def(2), &DATO = def(4), &TID = def(5), &MOR = def(6),
                       &FAR = def(7), &VOLUM = def(8), &PBEFRU = def(9), &FUTBYT = def(10), &UTBYTT = def(11),
                       &VRAK = def(12), &LEVERT = def(13), &ALTVRAKET = def(14), &LEVDAT = def(15),
                       &MOTAKR = def(16);

    Season s;
    s.tableName = name;
    s.recipients.emplace_back();
    std::unordered_map<std::string, uint32_t> recipientIndex{{"", 0}};
    const uint32_t n = file->recordCount();
    s.batches.reserve(n);
    for (uint32_t recno = 1; recno <= n; ++recno) {
        const uint8_t* rec = file->record(recno);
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
        const db::Value alt = db::decodeField(h, ALTVRAKET, rec);
        if (const bool* v = std::get_if<bool>(&alt)) b.altvraket = *v;
        b.levdat = date(db::decodeField(h, LEVDAT, rec));
        // Most records name no recipient: skip decoding blank text.
        if (!blank(rec + MOTAKR.offset, MOTAKR.length)) {
            std::string who = text(db::decodeField(h, MOTAKR, rec));
            auto [it, added] = recipientIndex.try_emplace(who, static_cast<uint32_t>(s.recipients.size()));
            if (added) s.recipients.push_back(std::move(who));
            b.recipient = it->second;
        }
        s.batches.push_back(std::move(b));
    }

    s.year = yearOfTableName(name);
    if (s.year == 0) {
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

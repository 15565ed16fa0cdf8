#include "tools/report/season.h"

#include <map>
#include <memory>
#include <unordered_map>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"
#include "tools/report/field_reader.h"

namespace report {

namespace {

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
    db::TTable scratch;
    return reg::MakeFieldObject(scratch, want)->Accepts(def);
}

}  // namespace

Season readSeason(const std::filesystem::path& path) {
    auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    const db::HeaderInfo& h = file->info();
    const std::string name = path.filename().string();

    std::vector<int> at;
    for (const reg::RecordField& want : reg::kRecord) {
        const int idx = file->fieldIndex(want.name);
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
    auto reader = [&](std::size_t position) {
        return FieldReader(h, h.fields[static_cast<size_t>(at[position])]);
    };
    using reg::FieldPosition;
    const FieldReader GRNR = reader(FieldPosition("GRNR")), UKE = reader(FieldPosition("UKE")),
                      DATO = reader(FieldPosition("DATO")), TID = reader(FieldPosition("TID")),
                      MOR = reader(FieldPosition("MOR")), FAR = reader(FieldPosition("FAR")),
                      VOLUM = reader(FieldPosition("VOLUM")), PBEFRU = reader(FieldPosition("PBEFRU")),
                      FUTBYT = reader(FieldPosition("FUTBYT")), UTBYTT = reader(FieldPosition("UTBYTT")),
                      VRAK = reader(FieldPosition("VRAK")), LEVERT = reader(FieldPosition("LEVERT")),
                      ALTVRAKET = reader(FieldPosition("ALTVRAKET")),
                      LEVDAT = reader(FieldPosition("LEVDAT")), MOTAKR = reader(FieldPosition("MOTAKR"));

    Season s;
    s.tableName = name;
    s.recipients.emplace_back();
    std::unordered_map<std::string, uint32_t> recipientIndex{{"", 0}};
    std::string who;
    auto read = [&](const uint8_t* rec, uint32_t recno) {
        if (rec[0] == '*') return;
        Batch& b = s.batches.emplace_back();
        b.recno = recno;
        b.grnr = GRNR.number(rec);
        b.uke = UKE.number(rec);
        b.dato = DATO.date(rec);
        TID.text(rec, b.tid);
        b.mor = MOR.number(rec);
        b.far = FAR.number(rec);
        b.volum = VOLUM.number(rec);
        b.pbefru = PBEFRU.number(rec);
        b.futbyt = FUTBYT.number(rec);
        b.utbytt = UTBYTT.number(rec);
        b.vrak = VRAK.number(rec);
        b.levert = LEVERT.number(rec);
        b.altvraket = ALTVRAKET.logical(rec);
        b.levdat = LEVDAT.date(rec);
        // Most records name no recipient.
        if (!MOTAKR.blank(rec)) {
            MOTAKR.text(rec, who);
            auto [it, added] = recipientIndex.try_emplace(who, static_cast<uint32_t>(s.recipients.size()));
            if (added) s.recipients.push_back(who);
            b.recipient = it->second;
        }
    };
    const uint32_t n = file->recordCount();
    const size_t length = h.recordLength;
    s.batches.reserve(n);
    // Straight from the mapped file where it can be, else record by record through the file's cache.
    for (uint32_t recno = 1; recno <= n;) {
        uint32_t got = 0;
        const uint8_t* run = file->recordsInPlace(recno, n - recno + 1, got);
        if (!run) {
            read(file->record(recno), recno);
            ++recno;
            continue;
        }
        for (uint32_t i = 0; i < got; ++i) read(run + i * length, recno + i);
        recno += got;
    }

    s.year = reg::YearOfTableName(name);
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

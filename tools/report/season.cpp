#include "tools/report/season.h"

#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"
#include "tools/report/field_reader.h"
#include "tools/report/side_by_side.h"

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

// Fewer records are read in one part.
constexpr uint32_t kRecordsForParts = 1 << 16;

// Below this the allocator's usual way is as quick.
constexpr std::size_t kRoomMapped = std::size_t{16} << 20;

}  // namespace

void* allocateRoom(std::size_t bytes) {
    if (bytes < kRoomMapped) return ::operator new(bytes);
    void* p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void freeRoom(void* p, std::size_t bytes) {
    if (bytes < kRoomMapped)
        ::operator delete(p);
    else
        ::munmap(p, bytes);
}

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

    // Texts numbered in the order they first occur, 0 the empty one. A part of the table numbers its own, and
    // its records' numbers are changed to the table's when the parts are joined.
    struct Texts {
        std::vector<std::string> list{std::string()};
        std::unordered_map<std::string, uint32_t> index{{std::string(), 0}};
        std::string scratch;
        uint32_t number(const FieldReader& f, const uint8_t* rec) {
            // Most records name no recipient.
            if (f.blank(rec)) return 0;
            f.text(rec, scratch);
            auto [it, added] = index.try_emplace(scratch, static_cast<uint32_t>(list.size()));
            if (added) list.push_back(scratch);
            return it->second;
        }
    };
    // A part's live records go to s.batches from its first record's place on.
    struct Part {
        uint32_t from = 0, to = 0;  // records [from, to), 0-based
        size_t live = 0;
        Texts times, recipients;
    };
    Season s;
    s.tableName = name;
    auto read = [&](Part& part, const uint8_t* rec, uint32_t recno) {
        if (rec[0] == '*') return;
        Batch& b = s.batches[part.from + part.live++];
        b.recno = recno;
        b.grnr = GRNR.number(rec);
        b.uke = UKE.number(rec);
        b.dato = DATO.date(rec);
        b.tid = part.times.number(TID, rec);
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
        b.recipient = part.recipients.number(MOTAKR, rec);
    };
    const uint32_t n = file->recordCount();
    const size_t length = h.recordLength;
    s.batches.resize(n);
    std::vector<Part> parts;

    // A mapped table is read in parts side by side; the file is then asked whether all of it is still
    // there (a table shortened meanwhile reads as zeros where it was cut off), and read anew if not.
    uint32_t mapped = 0;
    const uint8_t* all = n >= kRecordsForParts ? file->recordsInPlace(1, n, mapped) : nullptr;
    if (all && mapped == n) {
        parts.resize(std::max<size_t>(1, std::min<size_t>(workerThreads(), n / (kRecordsForParts / 2))));
        for (size_t k = 0; k < parts.size(); ++k) {
            parts[k].from = static_cast<uint32_t>(uint64_t{n} * k / parts.size());
            parts[k].to = static_cast<uint32_t>(uint64_t{n} * (k + 1) / parts.size());
        }
        eachPart(parts.size(), [&](size_t k) {
            Part& part = parts[k];
            for (uint32_t i = part.from; i < part.to; ++i) read(part, all + i * length, i + 1);
        });
        uint32_t still = 0;
        if (!file->recordsInPlace(1, n, still) || still != n) parts.clear();
    }
    if (parts.empty()) {
        // Straight from the mapped file where it can be, else record by record through the file's cache.
        Part& part = parts.emplace_back();
        part.to = n;
        for (uint32_t recno = 1; recno <= n;) {
            uint32_t got = 0;
            const uint8_t* run = file->recordsInPlace(recno, n - recno + 1, got);
            if (!run) {
                read(part, file->record(recno), recno);
                ++recno;
                continue;
            }
            for (uint32_t i = 0; i < got; ++i) read(part, run + i * length, recno + i);
            recno += got;
        }
    }

    // The parts joined in file order, each text numbered where it first occurs in the table.
    auto join = [&](Texts Part::*texts, std::vector<std::string>& list) {
        std::unordered_map<std::string, uint32_t> index{{std::string(), 0}};
        list.assign(1, std::string());
        std::vector<std::vector<uint32_t>> renumber(parts.size());
        for (size_t k = 0; k < parts.size(); ++k)
            for (std::string& t : (parts[k].*texts).list) {
                auto [it, added] = index.try_emplace(t, static_cast<uint32_t>(list.size()));
                if (added) list.push_back(std::move(t));
                renumber[k].push_back(it->second);
            }
        return renumber;
    };
    if (parts.size() == 1) {
        s.times = std::move(parts[0].times.list);
        s.recipients = std::move(parts[0].recipients.list);
    } else {
        const auto times = join(&Part::times, s.times);
        const auto recipients = join(&Part::recipients, s.recipients);
        eachPart(parts.size(), [&](size_t k) {
            for (size_t i = parts[k].from; i < parts[k].from + parts[k].live; ++i) {
                Batch& b = s.batches[i];
                b.tid = times[k][b.tid];
                b.recipient = recipients[k][b.recipient];
            }
        });
    }
    // Deleted records leave gaps at the ends of the parts.
    size_t live = 0;
    for (const Part& part : parts) {
        if (live != part.from)
            std::copy(s.batches.begin() + part.from, s.batches.begin() + part.from + part.live,
                      s.batches.begin() + live);
        live += part.live;
    }
    s.batches.resize(live);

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

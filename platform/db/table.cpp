#include "platform/db/table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"
#include "platform/db/filter_expr.h"
#include "platform/db/filter_plan.h"
#include "platform/db/mdx_index.h"
#include "platform/db/paths.h"
#include "platform/db/production_index.h"
#include "platform/db/rowsource.h"

namespace db {

namespace {

// Rows Last learns from the end: a screenful and more, so that the grid's window there needs no more.
constexpr size_t kRowsFromTheEnd = 100;
// A table this small is read whole by Last, as quickly as the last rows alone, and its rows are exact at
// once.
constexpr uint64_t kReadWholeBytes = 2 << 20;

std::string kindNoun(TFieldType t) {
    switch (t) {
        case TFieldType::ftFloat:
            return "et tall";
        case TFieldType::ftSmallint:
            return "et lite heltall";
        case TFieldType::ftDate:
            return "en dato";
        case TFieldType::ftString:
            return "en tekst";
        case TFieldType::ftBoolean:
            return "en ja/nei-verdi";
    }
    return "feltets type";
}

std::string typeText(const FieldDef& def) {
    unsigned char c = static_cast<unsigned char>(def.type);
    std::string s;
    if (std::isprint(c)) {
        s = std::string(1, def.type);
    } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", c);
        s = buf;
    }
    if (def.type == 'N' || def.type == 'F')
        s += " (bredde " + std::to_string(def.length) + ", " + detail::decimalsText(def.decimals) + ")";
    return s;
}

// A date field may sit on a date-time column and the other way round.
Value adaptToColumn(const FieldDef& def, const Value& v) {
    if ((def.type == 'T' || def.type == '@') && std::holds_alternative<DateValue>(v))
        return DateTimeValue{static_cast<rtl::TDateTime>(std::get<DateValue>(v).days)};
    if (def.type == 'D' && std::holds_alternative<DateTimeValue>(v))
        return DateValue{rtl::DayNumber(std::get<DateTimeValue>(v).value)};
    return v;
}

}  // namespace

struct TTable::Impl {
    std::string databaseName;
    std::string tableName;
    bool exclusive = false;
    OpenOptions options;
    std::string indexName;
    std::filesystem::path path;
    // Declared before the file and the rows: it outlives the file's write hook and the rows' tag walk.
    std::unique_ptr<MdxIndex> index;
    std::unique_ptr<DbfFile> file;
    RowSource rows;
    RowSource::Predicate predicate;  // kept over Close and Open
    std::string filterText;          // Filter and Filtered: kept over Close and Open
    bool filtered = false;
    std::shared_ptr<const FilterExpr> filterExpr;  // compiled for the open file while in force
    std::vector<TField*> fields;
    std::vector<TDataSource*> sources;

    TDataSetState state = TDataSetState::dsInactive;
    // The current row among the visible rows (the new record's row counts while inserting).
    std::optional<size_t> cur;
    bool bof = true;
    bool eof = true;
    std::vector<uint8_t> curBuf;   // copy of the current record while browsing: stable between calls
    std::vector<uint8_t> editBuf;  // the record being edited or inserted
    std::vector<uint8_t> scratch;
    uint32_t editRecno = 0;  // locked while editing
    size_t insertRow = 0;    // the new record's row while inserting
    std::optional<size_t> savedRow;
    bool modified = false;
    bool inNewRecord = false;
    bool rowsDropped = false;  // rows of records deleted by another user went; observers not told yet
    std::string readOnlyReason;
    bool quickReads = true;

    int disabled = 0;
    bool activeAtDisable = false;
    TDataSetState stateAtDisable = TDataSetState::dsInactive;

    // What decides whether a record is a row: the hook's predicate and the filter, both when both are set.
    // The filter alone also tests whole runs of records.
    void applySelection() {
        if (!filterExpr) {
            rows.setPredicate(predicate);
        } else if (predicate) {
            rows.setPredicate(
                [f = filterExpr, p = predicate](const uint8_t* rec) { return f->matches(rec) && p(rec); });
        } else {
            rows.setPredicate(
                [f = filterExpr](const uint8_t* rec) { return f->matches(rec); },
                [f = filterExpr](const uint8_t* run, uint32_t count, size_t len, uint32_t max, uint32_t* out,
                                 uint32_t& read) { return f->select(run, count, len, max, out, read); });
        }
    }

    // The order the rows take from IndexName and the filter (filter_plan.h).
    std::shared_ptr<RowOrder> tagWalk() const {
        return file ? planRowOrder(index.get(), *file, indexName, filterExpr.get()) : nullptr;
    }
    // After the filter or the index name changed: the rows anew, by the selection and the order.
    void reselect() {
        applySelection();
        if (!customOrder) rows.setOrder(tagWalk());
        recordsFollowed = file ? file->recordCount() : 0;
    }

    // The rows follow a tag of the production index (not an order laid on with SetRowOrder).
    bool tagOrder() const { return index && rows.order() && !indexName.empty() && !customOrder; }
    bool customOrder = false;
    // The file's records when the rows last took in what others appended (a tag order learns them anew).
    uint32_t recordsFollowed = 0;
    std::string fileName() const { return path.empty() ? tableName : path.filename().string(); }
    bool inserting() const { return state == TDataSetState::dsInsert; }
    bool editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
    size_t phantom() const { return inserting() ? 1 : 0; }
    size_t visible() const { return rows.known() + phantom(); }
    // Row of the row source behind a visible row other than the new record's.
    size_t underlying(size_t row) const { return inserting() && row > insertRow ? row - 1 : row; }
    // Reading the gap between the rows learned from the start and those from the end (rowsource.h) moves
    // the rows past it up by its deleted records: the current row, the new record's and the one to go back
    // to move with them, and observers are to be told.
    template <class F>
    void learning(F&& learn) {
        const size_t start = rows.tailStart();
        const uint64_t before = rows.shifted();
        learn();
        const size_t by = static_cast<size_t>(rows.shifted() - before);
        if (by == 0) return;
        auto follow = [&](size_t& row) {
            if (row >= start) row -= by;
        };
        if (inserting()) {
            follow(insertRow);
            cur = insertRow;
        } else if (cur) {
            follow(*cur);
        }
        if (savedRow) follow(*savedRow);
        rowsDropped = true;
    }
    std::optional<size_t> rowOf(uint32_t recno) {
        std::optional<size_t> row;
        learning([&] { row = rows.rowOf(recno); });
        return row;
    }
    // Learns rows until the visible row exists and its record is known; whether it does.
    bool ensure(size_t row) {
        if (row >= visible()) learning([&] { rows.fetch(row + 1 - phantom()); });
        if (row >= visible()) return false;
        if (inserting() && row == insertRow) return true;
        if (!rows.learned(underlying(row))) learning([&] { rows.learnRow(underlying(row)); });
        return row < visible() && ((inserting() && row == insertRow) || rows.learned(underlying(row)));
    }
    // Learns the row before the current one, which the rows it takes to read may move up; false at the first.
    bool learnRowBefore() {
        while (cur && *cur > 0) {
            const size_t was = *cur;
            ensure(was - 1);
            if (cur && *cur == was) return true;
        }
        return false;
    }
    // Whether the record of a row (while browsing) is still live. One that another user has deleted since
    // the row was learned is no row: it goes, the rows after it move up, and observers are to be told.
    // A record the file no longer holds (another program cut it short) takes every row past the file's end
    // with it.
    bool liveAt(size_t row) { return liveRecordAt(row) != nullptr; }
    // As liveAt, giving the live record's bytes (valid until the next call on the file).
    const uint8_t* liveRecordAt(size_t row) {
        const uint8_t* rec = file->recordIfPresent(rows.recnoAt(row));
        if (rec && rec[0] != '*') return rec;
        if (rec)
            rows.removeRow(row);
        else
            rows.fileChanged();
        rowsDropped = true;
        return nullptr;
    }
    // The current row went: the cursor takes the row after it, or the last row when it was past them.
    void stepOffRemovedRow() {
        if (ensure(*cur)) return;
        if (visible() == 0) {
            cur.reset();
            bof = eof = true;
        } else {
            cur = visible() - 1;
        }
    }
    void loadCurrent() {
        if (editing()) return;
        const uint8_t* rec = nullptr;
        while (cur && (!ensure(*cur) || !(rec = liveRecordAt(*cur)))) stepOffRemovedRow();
        if (!cur) return;
        curBuf.assign(rec, rec + file->info().recordLength);
    }
    // The current row's record, just found live (liveRecordAt) with no call on the file since.
    void loadCurrent(const uint8_t* live) { curBuf.assign(live, live + file->info().recordLength); }
    // Learns what other programs did to the file: their appends follow the rows known, rows of records the
    // file no longer holds go. Known rows are not read again: a record deleted meanwhile goes when the
    // cursor comes to it. The cursor stays within the rows.
    void followFile() {
        const bool browsingRow = cur && !inserting() && *cur < rows.known();
        const uint32_t recno = browsingRow ? rows.recnoAt(*cur) : 0;
        const bool rebuilt = index && file->settleIndex();
        file->refresh();
        rows.refreshOrder();
        // Other users' records fall anywhere in a tag's order, among the rows known too: those are learned
        // again, or a refresh would never show them.
        const bool appendedInTagOrder = tagOrder() && file->recordCount() > recordsFollowed;
        recordsFollowed = file->recordCount();
        if ((rebuilt || appendedInTagOrder) && !customOrder) {
            relearnRows(recno);
            return;
        }
        if (!rows.fileChanged()) return;
        rowsDropped = true;
        if (!cur || inserting()) return;
        // Rows before the current one may have gone (in an index order): it is found again where it is.
        if (recno && recno <= file->recordCount() && (!ensure(*cur) || rows.recnoAt(*cur) != recno)) {
            if (auto row = rowOf(recno)) cur = row;
        }
        if (!ensure(*cur)) stepOffRemovedRow();
    }
    // The tags were built anew: every row is learned again, and the current record is found where it
    // stands now.
    void relearnRows(uint32_t recno) {
        rows.setOrder(tagWalk());
        rowsDropped = true;
        if (!cur || inserting()) return;
        if (recno) {
            if (auto row = rows.rowOf(recno)) cur = row;
        }
        if (!ensure(*cur)) stepOffRemovedRow();
    }
    // Tells observers of rows that went since the last DataSetChanged.
    void announceDroppedRows() {
        if (rowsDropped) notify(TDataEvent::DataSetChanged);
    }
    void notify(TDataEvent e, const TField* f = nullptr) {
        if (e == TDataEvent::DataSetChanged) rowsDropped = false;
        if (disabled > 0 || sources.empty()) return;
        auto copy = sources;
        for (TDataSource* ds : copy) ds->Notify(e, f);
    }
    void startInsert(TTable& t, bool append);
    std::filesystem::path locate() const;
    std::vector<int> bind(const DbfFile& file, const std::string& name) const;
    void requireTag(const MdxIndex* ix, const std::string& tag, const std::string& name) const {
        if (!servesIndexName(ix, tag))
            fail(ErrorKind::NotFound, "Tabellen " + name + " har ingen indeks med navnet " + tag + ".");
    }
    void startBrowsing(TTable& t);
    [[noreturn]] void fail(ErrorKind kind, const std::string& msg) const { throw EDatabaseError(kind, msg); }
    void checkActive() const {
        if (!file) fail(ErrorKind::Usage, "Tabellen " + fileName() + " er ikke åpnet.");
    }
    void checkClosed(const char* what) const {
        if (file)
            fail(ErrorKind::Usage,
                 "Tabellen " + fileName() + " er åpen; " + what + " kan bare endres når den er lukket.");
    }
    void checkModify() const {
        checkActive();
        if (!readOnlyReason.empty()) fail(ErrorKind::ReadOnly, readOnlyReason);
    }
    std::string busyMessage(uint32_t recno) const {
        return "Posten er i bruk av en annen bruker (post " + std::to_string(recno) + " i tabellen " +
               fileName() + ").";
    }
    std::string goneMessage(uint32_t recno) const {
        return "Posten finnes ikke lenger (post " + std::to_string(recno) + " i tabellen " + fileName() +
               "): et annet program har gjort filen kortere.";
    }
    void unlockQuietly(uint32_t recno) {
        try {
            file->unlockRecord(recno);
        } catch (const std::exception&) {
            // the lock goes with the file handle in any case
        }
    }
};

TTable::TTable() : d(std::make_unique<Impl>()) {}

TTable::~TTable() {
    try {
        Close();
    } catch (const std::exception&) {
    }
    auto sources = d->sources;
    for (TDataSource* ds : sources) ds->setDataSet(nullptr);
    for (TField* f : d->fields) f->Bind(-1);
}

const std::string& TTable::DatabaseName() const {
    return d->databaseName;
}
void TTable::setDatabaseName(std::string name) {
    d->checkClosed("DatabaseName");
    d->databaseName = std::move(name);
}
const std::string& TTable::TableName() const {
    return d->tableName;
}
void TTable::setTableName(std::string name) {
    d->checkClosed("TableName");
    d->tableName = std::move(name);
}
bool TTable::Exclusive() const {
    return d->exclusive;
}
void TTable::setExclusive(bool on) {
    d->checkClosed("Exclusive");
    d->exclusive = on;
}
const OpenOptions& TTable::Options() const {
    return d->options;
}
void TTable::setOptions(OpenOptions options) {
    d->checkClosed("Options");
    d->options = options;
}
std::filesystem::path TTable::FilePath() const {
    return d->file ? d->path : std::filesystem::path();
}

const std::string& TTable::IndexName() const {
    return d->indexName;
}

void TTable::setIndexName(std::string name) {
    if (!d->file) {
        d->indexName = std::move(name);
        return;
    }
    if (detail::sameIgnoringCase(name, d->indexName)) return;
    d->requireTag(d->index.get(), name, d->fileName());
    CheckBrowseMode();
    d->indexName = std::move(name);
    d->customOrder = false;
    d->rows.setOrder(d->tagWalk());
    d->recordsFollowed = d->file ? d->file->recordCount() : 0;
    First();
    d->notify(TDataEvent::DataSetChanged);
}

void TTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                      const std::string& descFields) {
    d->checkActive();
    CheckBrowseMode();
    const std::string table = d->fileName();
    const std::string what = "Indeksen " + name + " kan ikke legges til i tabellen " + table;
    if (d->file->mode() != ShareMode::Exclusive)
        d->fail(ErrorKind::Usage, what + ": tabellen er ikke åpnet eksklusivt.");
    if (!d->readOnlyReason.empty()) d->fail(ErrorKind::ReadOnly, d->readOnlyReason);
    const HeaderInfo& h = d->file->info();
    if (h.flavour != Flavour::DBase3 && h.flavour != Flavour::DBase4)
        d->fail(ErrorKind::InvalidValue, what + ": bare dBase III- og IV-tabeller kan få en .MDX-indeks.");
    if (!options.empty() || !descFields.empty())
        d->fail(ErrorKind::InvalidValue, what + ": indeksvalg og synkende felt støttes ikke.");
    std::string field = fields;
    while (!field.empty() && field.back() == ' ') field.pop_back();
    while (!field.empty() && field.front() == ' ') field.erase(field.begin());
    if (field.find(';') != std::string::npos)
        d->fail(ErrorKind::InvalidValue, what + ": en indeks kan bare ha ett felt.");
    const int idx = d->file->fieldIndex(field);
    if (idx < 0) d->fail(ErrorKind::NotFound, what + ": feltet " + field + " finnes ikke.");
    if (!d->index) d->index = indexForFirstTag(d->path, *d->file);
    d->file->refresh();
    d->index->addTag(name, idx, *d->file);
    d->file->markProductionIndex(idx);
}

std::vector<std::string> TTable::IndexNames() const {
    std::vector<std::string> out;
    if (d->index)
        for (size_t i = 0; i < d->index->tagCount(); ++i) out.push_back(d->index->tag(i).name);
    return out;
}

bool TTable::Active() const {
    return d->file != nullptr;
}
// The table's file in its database's directory, found ignoring case (and with .DBF added to a bare name).
std::filesystem::path TTable::Impl::locate() const {
    if (tableName.empty()) fail(ErrorKind::Usage, "Tabellen har ikke noe navn.");
    FileOps& ops = *options.fileOps;
    const std::filesystem::path dir = resolveDatabaseDir(databaseName, ops);
    auto found = findCaseInsensitive(dir, tableName, ops);
    if (!found && std::filesystem::path(tableName).extension().empty())
        found = findCaseInsensitive(dir, tableName + ".DBF", ops);
    if (found) return *found;
    const std::string place = databaseName.empty() ? "arbeidskatalogen" : databaseName;
    const std::string where = dir.empty() ? ops.workingDirectory() : dir.string();
    fail(ErrorKind::NotFound, "Finner ikke tabellen " + tableName + " i " + place + " (" + where + ").");
}

// The file field each field object reads, in the order of the field objects; a field the file lacks, or
// of a kind that does not fit, is refused.
std::vector<int> TTable::Impl::bind(const DbfFile& file, const std::string& name) const {
    const HeaderInfo& h = file.info();
    std::vector<int> binding;
    for (TField* f : fields) {
        int idx = file.fieldIndex(f->FieldName());
        if (idx < 0 || h.fields[idx].system)
            fail(ErrorKind::NotFound, "Feltet " + f->FieldName() + " mangler i tabellen " + name + ".");
        const FieldDef& def = h.fields[idx];
        if (!f->Accepts(def))
            fail(ErrorKind::InvalidValue, "Feltet " + f->FieldName() + " i " + name + " har typen " +
                                              typeText(def) + ", som ikke passer til " +
                                              kindNoun(f->DataType()) + ".");
        binding.push_back(idx);
    }
    return binding;
}

// The rows of the file just opened, the first current. A selection that fails on the first record leaves
// the table closed.
void TTable::Impl::startBrowsing(TTable& t) {
    rows.setFile(file.get());
    reselect();
    state = TDataSetState::dsBrowse;
    modified = false;
    editRecno = 0;
    try {
        cur = ensure(0) ? std::optional<size_t>(0) : std::nullopt;
        loadCurrent();
    } catch (...) {
        const int wasDisabled = std::exchange(disabled, 1);
        t.Close();
        disabled = wasDisabled;
        throw;
    }
    bof = true;
    eof = !cur;
}

void TTable::Open() {
    if (d->file) return;
    const std::filesystem::path path = d->locate();
    auto file = DbfFile::open(path, d->exclusive ? OpenMode::Exclusive : OpenMode::Shared, d->options);
    const std::vector<int> binding = d->bind(*file, path.filename().string());
    OpenedIndex opened = openProductionIndex(path, *file);
    std::shared_ptr<const FilterExpr> filter;
    try {
        d->requireTag(opened.index.get(), d->indexName, path.filename().string());
        // The filter is read against this file's fields; one that it refuses leaves the table closed.
        if (d->filtered) filter = compileFilter(d->filterText, file->info());
    } catch (...) {
        closeWithIndex(file, opened.index);
        throw;
    }
    d->path = path;
    d->index = std::move(opened.index);
    d->file = std::move(file);
    d->filterExpr = std::move(filter);
    for (size_t i = 0; i < d->fields.size(); ++i) d->fields[i]->Bind(binding[i]);
    d->readOnlyReason = std::move(opened.readOnlyReason);
    d->startBrowsing(*this);
    d->notify(TDataEvent::ActiveChanged);
    d->notify(TDataEvent::DataSetChanged);
}

void TTable::Close() {
    if (!d->file) return;
    if (d->state == TDataSetState::dsEdit && d->editRecno) d->unlockQuietly(d->editRecno);
    for (TField* f : d->fields) f->Bind(-1);
    d->rows.setFile(nullptr);
    d->customOrder = false;
    closeWithIndex(d->file, d->index);
    d->filterExpr.reset();
    d->path.clear();
    d->state = TDataSetState::dsInactive;
    d->cur.reset();
    d->bof = d->eof = true;
    d->editBuf.clear();
    d->curBuf.clear();
    d->editRecno = 0;
    d->modified = false;
    d->readOnlyReason.clear();
    d->notify(TDataEvent::ActiveChanged);
}

bool TTable::CanModify() const {
    return d->file && d->readOnlyReason.empty();
}

TDataSetState TTable::State() const {
    return d->state;
}
bool TTable::Editing() const {
    return d->editing();
}
bool TTable::Bof() const {
    return d->bof;
}
bool TTable::Eof() const {
    return d->eof;
}
bool TTable::IsEmpty() const {
    if (!d->file) return true;
    return !d->inserting() && !d->ensure(0);
}

void TTable::First() {
    d->checkActive();
    CheckBrowseMode();
    d->cur = d->ensure(0) ? std::optional<size_t>(0) : std::nullopt;
    d->bof = true;
    d->eof = !d->cur;
    d->loadCurrent();
    d->notify(TDataEvent::DataSetScrolled);
    d->announceDroppedRows();
}

void TTable::Last() {
    d->checkActive();
    CheckBrowseMode();
    // Other users' appends show when moving to the end; the last rows are learned from the end backwards, not
    // every row before them.
    d->followFile();
    // In an order, a pass over the records counts the rows, so that those before the last ones are counted
    // exactly without being learned (deleted records and the filter's refusals among them).
    std::optional<size_t> rows;
    if (d->rows.order())
        rows = VisitRows(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4),
                         [](size_t, const uint8_t*) {});
    d->learning([&] {
        if (!rows) {
            d->rows.learnLast(kRowsFromTheEnd, kReadWholeBytes);
            return;
        }
        d->rows.learnLastOf(kRowsFromTheEnd, *rows);
        // Rows learned before that the count leaves out (a record another program deleted, or one posted
        // with values the filter refuses) stay rows, as they do in a walk to the end.
        if (d->rows.known() != *rows) d->rows.fetchAll();
    });
    d->cur = d->rows.known() ? std::optional<size_t>(d->rows.known() - 1) : std::nullopt;
    d->eof = true;
    d->bof = !d->cur;
    d->loadCurrent();
    d->notify(TDataEvent::DataSetScrolled);
    d->announceDroppedRows();
}

void TTable::Next() {
    MoveBy(1);
}
void TTable::Prior() {
    MoveBy(-1);
}

int TTable::MoveBy(int distance) {
    d->checkActive();
    CheckBrowseMode();
    if (!d->cur) {
        d->bof = d->eof = true;
        return 0;
    }
    // Rows whose records another user has deleted are passed over, and go.
    int moved = 0;
    // The record the last step found live, while nothing has been asked of the file since.
    const uint8_t* arrived = nullptr;
    if (distance > 0 && !d->eof) {
        d->bof = d->eof = false;
        while (moved < distance) {
            arrived = nullptr;
            if (!d->ensure(*d->cur + 1)) {
                d->eof = true;
                break;
            }
            arrived = d->liveRecordAt(*d->cur + 1);
            if (!arrived) continue;
            ++*d->cur;
            ++moved;
        }
    } else if (distance < 0 && !d->bof) {
        d->bof = d->eof = false;
        while (moved > distance) {
            if (!d->learnRowBefore()) {
                d->bof = true;
                break;
            }
            const bool live = d->liveAt(*d->cur - 1);
            --*d->cur;  // onto the row before, or (when that went) the current row's new place
            if (live) --moved;
        }
    }
    if (moved != 0) {
        if (arrived)
            d->loadCurrent(arrived);
        else
            d->loadCurrent();
        d->notify(TDataEvent::DataSetScrolled);
    }
    d->announceDroppedRows();
    return moved;
}

void TTable::Edit() {
    d->checkActive();
    if (d->editing()) return;
    d->checkModify();
    if (!d->cur) {
        Insert();
        return;
    }
    const uint32_t recno = d->rows.recnoAt(*d->cur);
    if (!d->file->lockRecord(recno)) d->fail(ErrorKind::InUse, d->busyMessage(recno));
    std::vector<uint8_t> fresh(d->file->info().recordLength);
    try {
        // Nobody edits a stale copy: what another user wrote before we took the lock is what we edit, and
        // what the rows show once the edit is over.
        d->followFile();
        if (!d->cur || d->rows.recnoAt(*d->cur) != recno) {
            d->loadCurrent();
            d->notify(TDataEvent::DataSetChanged);
            d->fail(ErrorKind::NotFound, d->goneMessage(recno));
        }
        d->file->readFresh(recno, fresh.data());
    } catch (...) {
        d->unlockQuietly(recno);
        throw;
    }
    if (fresh[0] == '*') {
        d->unlockQuietly(recno);
        d->rows.removeRow(*d->cur);
        d->stepOffRemovedRow();
        d->loadCurrent();
        d->notify(TDataEvent::DataSetChanged);
        d->fail(ErrorKind::NotFound, "Posten er slettet av en annen bruker (post " + std::to_string(recno) +
                                         " i tabellen " + d->fileName() + ").");
    }
    d->editBuf = fresh;
    d->curBuf = std::move(fresh);
    d->editRecno = recno;
    d->state = TDataSetState::dsEdit;
    d->modified = false;
    d->notify(TDataEvent::StateChanged);
    d->notify(TDataEvent::RecordChanged);
}

void TTable::Impl::startInsert(TTable& t, bool append) {
    Impl& d = *this;
    d.checkActive();
    t.CheckBrowseMode();
    d.checkModify();
    d.savedRow = d.cur;
    if (append) {
        d.learning([&] { d.rows.learnLast(1, kReadWholeBytes); });
        d.insertRow = d.rows.known();
    } else {
        d.insertRow = d.cur.value_or(0);
    }
    d.editBuf = d.file->blankRecord();
    d.state = TDataSetState::dsInsert;
    d.cur = d.insertRow;
    d.bof = false;
    d.eof = append;
    d.modified = false;
    if (t.OnNewRecord) {
        // Values set here are the starting values: no change of the user's, and nobody sees them yet.
        d.inNewRecord = true;
        try {
            t.OnNewRecord(t);
        } catch (...) {
            d.inNewRecord = false;
            d.state = TDataSetState::dsBrowse;
            d.cur = d.savedRow;
            d.eof = d.bof = !d.cur;
            d.editBuf.clear();
            throw;
        }
        d.inNewRecord = false;
    }
    d.modified = false;
    d.notify(TDataEvent::StateChanged);
    d.notify(TDataEvent::DataSetChanged);
}

void TTable::Insert() {
    d->startInsert(*this, false);
}
void TTable::Append() {
    d->startInsert(*this, true);
}

void TTable::Post() {
    d->checkActive();
    if (!d->editing())
        d->fail(ErrorKind::Usage, "Tabellen " + d->fileName() + " er ikke i redigeringsmodus.");
    // A failing handler or write leaves the record in editing so that the user can correct it.
    if (BeforePost) BeforePost(*this);
    if (d->inserting()) {
        const uint32_t recno = d->file->appendRecord(d->editBuf.data());
        d->state = TDataSetState::dsBrowse;
        // The file was shorter than we knew: rows of records it no longer held go, that of the record whose
        // number the new one took among them.
        if (d->rows.dropRecordsPast(recno - 1)) d->rowsDropped = true;
        std::optional<size_t> row;
        if (d->tagOrder()) {
            // A tag places the new record at its key.
            d->rows.reset();
            row = d->rows.rowOf(recno);
        } else {
            d->learning([&] { row = d->rows.recordAppended(recno); });
        }
        if (!row && d->savedRow && d->ensure(*d->savedRow)) row = d->savedRow;
        if (!row && d->rows.known()) row = d->rows.known() - 1;
        d->cur = row;
    } else {
        const bool moves = d->tagOrder() && d->index->affects(d->curBuf.data(), d->editBuf.data());
        d->file->writeRecord(d->editRecno, d->editBuf.data());
        d->unlockQuietly(d->editRecno);
        const uint32_t recno = d->editRecno;
        const size_t oldRow = d->cur.value_or(0);
        d->editRecno = 0;
        d->state = TDataSetState::dsBrowse;
        if (moves) {
            // A new key puts the record elsewhere in the tag's order: the rows are learned anew, and the
            // record stays current at its new place.
            d->rows.reset();
            d->cur = d->rows.rowOf(recno);
            if (!d->cur && d->ensure(oldRow)) d->cur = oldRow;
            if (!d->cur && d->rows.known()) d->cur = d->rows.known() - 1;
        }
    }
    d->modified = false;
    d->bof = d->eof = !d->cur;
    d->editBuf.clear();
    d->loadCurrent();
    d->notify(TDataEvent::StateChanged);
    d->notify(TDataEvent::DataSetChanged);
}

void TTable::Cancel() {
    if (!d->editing()) return;
    if (BeforeCancel) BeforeCancel(*this);
    if (d->inserting()) {
        d->state = TDataSetState::dsBrowse;
        d->cur = d->savedRow;
        if (d->cur && !d->ensure(*d->cur)) d->cur.reset();
    } else {
        d->unlockQuietly(d->editRecno);
        d->editRecno = 0;
        d->state = TDataSetState::dsBrowse;
    }
    d->modified = false;
    d->editBuf.clear();
    d->bof = d->eof = !d->cur;
    d->loadCurrent();
    d->notify(TDataEvent::StateChanged);
    d->notify(TDataEvent::DataSetChanged);
}

void TTable::Delete() {
    d->checkActive();
    if (d->inserting()) {
        Cancel();
        return;
    }
    d->checkModify();
    if (!d->cur)
        d->fail(ErrorKind::Usage, "Tabellen " + d->fileName() + " er tom; det er ingen post å slette.");
    const uint32_t recno = d->rows.recnoAt(*d->cur);
    const bool locked = d->state == TDataSetState::dsEdit;
    if (!locked && !d->file->lockRecord(recno)) d->fail(ErrorKind::InUse, d->busyMessage(recno));
    try {
        if (!locked) {
            d->followFile();
            if (!d->cur || d->rows.recnoAt(*d->cur) != recno) {
                d->loadCurrent();
                d->notify(TDataEvent::DataSetChanged);
                d->fail(ErrorKind::NotFound, d->goneMessage(recno));
            }
        }
        // The record as it is now, not our copy: only its deletion flag changes.
        std::vector<uint8_t> rec(d->file->info().recordLength);
        d->file->readFresh(recno, rec.data());
        rec[0] = '*';
        d->file->writeRecord(recno, rec.data());
    } catch (...) {
        if (!locked) d->unlockQuietly(recno);
        throw;
    }
    d->unlockQuietly(recno);
    const bool wasEditing = d->state == TDataSetState::dsEdit;
    d->state = TDataSetState::dsBrowse;
    d->editRecno = 0;
    d->editBuf.clear();
    d->modified = false;
    const size_t row = *d->cur;
    d->rows.removeRow(row);
    // The cursor stays on the row that followed, or goes to the one before when the last went.
    if (d->ensure(row))
        d->cur = row;
    else if (d->rows.known())
        d->cur = d->rows.known() - 1;
    else
        d->cur.reset();
    d->bof = d->eof = !d->cur;
    d->loadCurrent();
    if (wasEditing) d->notify(TDataEvent::StateChanged);
    d->notify(TDataEvent::DataSetChanged);
}

void TTable::Refresh() {
    d->checkActive();
    CheckBrowseMode();
    const uint32_t recno = d->cur ? d->rows.recnoAt(*d->cur) : 0;
    d->followFile();
    // The current row stays, unless the file lost it; a current record another user deleted makes way for
    // the row after it (loadCurrent).
    if (recno && d->cur && d->rows.recnoAt(*d->cur) != recno) {
        if (auto row = d->rowOf(recno)) d->cur = row;
    }
    if (!d->cur && d->ensure(0)) d->cur = 0;
    d->bof = d->eof = !d->cur;
    d->loadCurrent();
    d->notify(TDataEvent::DataSetChanged);
}

bool TTable::Modified() const {
    return d->modified;
}

void TTable::CheckBrowseMode() {
    if (!d->editing()) return;
    if (d->modified)
        Post();
    else
        Cancel();
}

void TTable::DisableControls() {
    if (d->disabled++ == 0) {
        d->activeAtDisable = Active();
        d->stateAtDisable = d->state;
    }
}

void TTable::EnableControls() {
    if (d->disabled == 0 || --d->disabled > 0) return;
    if (Active() != d->activeAtDisable)
        d->notify(TDataEvent::ActiveChanged);
    else if (d->state != d->stateAtDisable)
        d->notify(TDataEvent::StateChanged);
    d->notify(TDataEvent::DataSetChanged);
}

bool TTable::ControlsDisabled() const {
    return d->disabled > 0;
}

const std::vector<TField*>& TTable::Fields() const {
    return d->fields;
}

TField* TTable::FindField(std::string_view name) const {
    for (TField* f : d->fields)
        if (detail::sameIgnoringCase(f->FieldName(), name)) return f;
    return nullptr;
}

TField& TTable::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name)) return *f;
    d->fail(ErrorKind::NotFound,
            "Feltet " + std::string(name) + " finnes ikke i tabellen " + d->fileName() + ".");
}

size_t TTable::RowsKnown() const {
    return d->file ? d->visible() : 0;
}
bool TTable::MoreRows() const {
    return d->file && d->rows.more();
}
void TTable::FetchRows(size_t n) {
    if (!d->file || n == 0) return;
    d->ensure(n - 1);
}
void TTable::FetchRowsAt(size_t first, size_t n) {
    if (!d->file || n == 0) return;
    // The last first: learnt from the start, the rows before it come with it.
    d->ensure(first + n - 1);
    for (size_t row = first; row < first + n && d->ensure(row); ++row) {
    }
}
size_t TTable::RecordCount() {
    if (!d->file) return 0;
    d->learning([&] { d->rows.fetchAll(); });
    return d->visible();
}

std::optional<size_t> TTable::VisitRows(size_t runs,
                                        const std::function<void(size_t run, const uint8_t* record)>& visit) {
    d->checkActive();
    CheckBrowseMode();
    if (d->customOrder) return std::nullopt;
    runs = std::max<size_t>(runs, 1);
    const RowSource::Predicate& pred = d->rows.predicate();
    const RowSource::RunPredicate& runPred = d->rows.runPredicate();
    const uint32_t count = d->file->recordCount();
    const size_t len = d->file->info().recordLength;
    auto firstOf = [&](size_t run) { return static_cast<uint32_t>(uint64_t{count} * run / runs) + 1; };
    uint32_t got = 0;
    const uint8_t* mapped = count ? d->file->recordsInPlace(1, count, got) : nullptr;
    std::vector<size_t> visited(runs, 0);
    std::vector<std::exception_ptr> errors(runs);
    if (mapped && got == count) {
        // Each run reads its own part of the mapping; the fault guard serves every thread.
        auto pass = [&](size_t run) {
            try {
                size_t n = 0;
                const uint32_t from = firstOf(run), to = firstOf(run + 1);
                if (runPred) {
                    // The filter tests many records a call.
                    constexpr uint32_t kAtOnce = 4096;
                    std::vector<uint32_t> picked(kAtOnce);
                    for (uint32_t r = from; r < to; r += kAtOnce) {
                        const uint32_t c = std::min(kAtOnce, to - r);
                        const uint8_t* part = mapped + size_t{r - 1} * len;
                        uint32_t read = 0;
                        const uint32_t passed = runPred(part, c, len, c, picked.data(), read);
                        for (uint32_t k = 0; k < passed; ++k) visit(run, part + size_t{picked[k]} * len);
                        n += passed;
                    }
                } else {
                    for (uint32_t r = from; r < to; ++r) {
                        const uint8_t* rec = mapped + size_t{r - 1} * len;
                        if (rec[0] == '*' || (pred && !pred(rec))) continue;
                        visit(run, rec);
                        ++n;
                    }
                }
                visited[run] = n;
            } catch (...) {
                errors[run] = std::current_exception();
            }
        };
        // Threads pay only over many records.
        constexpr uint32_t kRecordsForThreads = 1 << 16;
        std::vector<std::thread> threads;
        if (count >= kRecordsForThreads)
            for (size_t run = 1; run < runs; ++run) threads.emplace_back(pass, run);
        pass(0);
        for (std::thread& t : threads) t.join();
        if (threads.empty())
            for (size_t run = 1; run < runs; ++run) pass(run);
        if (!d->file->heldInPlace(count)) return std::nullopt;
    } else {
        // Through the block cache, one run after another.
        for (size_t run = 0; run < runs && (run == 0 || !errors[run - 1]); ++run) {
            try {
                for (uint32_t r = firstOf(run); r < firstOf(run + 1); ++r) {
                    const uint8_t* rec = d->file->recordIfPresent(r);
                    if (!rec) break;  // the file is shorter now
                    if (rec[0] == '*' || (pred && !pred(rec))) continue;
                    visit(run, rec);
                    ++visited[run];
                }
            } catch (...) {
                errors[run] = std::current_exception();
            }
        }
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    size_t total = 0;
    for (size_t n : visited) total += n;
    return total;
}

void TTable::LastOfRows(size_t rows) {
    d->checkActive();
    CheckBrowseMode();
    d->learning([&] {
        d->rows.learnLastOf(kRowsFromTheEnd, rows);
        // Rows learned before that the count leaves out: as in the walk from the first that the pass stands
        // for, a record posted with values the filter refuses keeps its row, and the row of a record another
        // program deleted is passed over and goes.
        if (d->rows.known() != rows && (d->rows.order() || d->rows.predicate())) {
            d->rows.fetchAll();
            for (size_t row = 0; row < d->rows.known();) {
                const size_t before = d->rows.known();
                if (d->liveAt(row))
                    ++row;
                else if (d->rows.known() == before)
                    break;
            }
        }
    });
    d->cur = d->rows.known() ? std::optional<size_t>(d->rows.known() - 1) : std::nullopt;
    d->eof = true;
    d->bof = !d->cur;
    d->loadCurrent();
    d->notify(TDataEvent::DataSetScrolled);
    d->announceDroppedRows();
}

std::optional<size_t> TTable::CurrentRow() const {
    return d->cur;
}

void TTable::MoveToRow(size_t row) {
    d->checkActive();
    if (d->cur && *d->cur == row) return;
    if (d->inserting()) {
        // The new record's row goes with the post or the cancel: the rows after it move up one.
        const size_t target = row > d->insertRow ? row - 1 : row;
        CheckBrowseMode();
        row = target;
    } else {
        CheckBrowseMode();
    }
    // A row before the current one, in the gap: the rows it takes to learn it may move the current one up,
    // and the row aimed at moves up with it, so that a page up is a page.
    for (std::optional<size_t> was = d->cur;; was = d->cur) {
        if (!d->ensure(row))
            d->fail(ErrorKind::NotFound,
                    "Rad " + std::to_string(row + 1) + " finnes ikke i tabellen " + d->fileName() + ".");
        if (!was || !d->cur || *d->cur >= *was || row >= *was) break;
        row -= std::min(row, *was - *d->cur);
    }
    if (d->cur && *d->cur == row) return;
    d->cur = row;
    d->bof = d->eof = false;
    d->loadCurrent();
    d->notify(TDataEvent::DataSetScrolled);
    d->announceDroppedRows();
}

bool TTable::MoveToRecNo(uint32_t recno) {
    d->checkActive();
    CheckBrowseMode();
    const std::optional<size_t> row = recno ? d->rowOf(recno) : std::nullopt;
    if (!row) return false;
    MoveToRow(*row);
    return true;
}

const uint8_t* TTable::RowBuffer(size_t row) {
    d->checkActive();
    if (d->inserting() && row == d->insertRow) return d->editBuf.data();
    const uint64_t shifted = d->rows.shifted();
    if (!d->ensure(row))
        d->fail(ErrorKind::NotFound,
                "Rad " + std::to_string(row + 1) + " finnes ikke i tabellen " + d->fileName() + ".");
    // A row counted but not yet read: reading it may have moved the rows past it up, which observers hear.
    if (d->rows.shifted() != shifted) d->announceDroppedRows();
    if (d->state == TDataSetState::dsEdit && d->cur && *d->cur == row) return d->editBuf.data();
    return d->file->record(d->rows.recnoAt(d->underlying(row)));
}

const uint8_t* TTable::ActiveBuffer() const {
    if (!d->file) return nullptr;
    if (d->editing()) return d->editBuf.data();
    return d->cur ? d->curBuf.data() : nullptr;
}

uint32_t TTable::RecNo() const {
    if (!d->file || !d->cur || d->inserting() || *d->cur >= d->rows.known()) return 0;
    return d->rows.recnoAt(*d->cur);
}

const DbfFile* TTable::File() const {
    return d->file.get();
}

bool TTable::QuickReads() const {
    return d->quickReads;
}

void TTable::SetQuickReads(bool on) {
    d->quickReads = on;
}

void TTable::RegisterField(TField* f) {
    d->fields.push_back(f);
    if (d->file) {
        int idx = d->file->fieldIndex(f->FieldName());
        if (idx >= 0 && f->Accepts(d->file->info().fields[idx])) f->Bind(idx);
    }
}

void TTable::UnregisterField(TField* f) {
    std::erase(d->fields, f);
}

void TTable::WriteField(const TField& f, const Value& v) {
    d->checkActive();
    if (!d->editing())
        d->fail(ErrorKind::Usage, "Tabellen " + d->fileName() + " er ikke i redigeringsmodus.");
    const int idx = f.FileFieldIndex();
    if (idx < 0)
        d->fail(ErrorKind::Usage,
                "Feltet " + f.FieldName() + " er ikke knyttet til tabellen " + d->fileName() + ".");
    const FieldDef& def = d->file->info().fields[idx];
    // Encode into a copy: a refused value leaves the record as it was.
    d->scratch = d->editBuf;
    d->file->encode(static_cast<size_t>(idx), adaptToColumn(def, v), d->scratch.data());
    d->editBuf.swap(d->scratch);
    if (d->inNewRecord) return;
    d->modified = true;
    d->notify(TDataEvent::RecordChanged, &f);
}

void TTable::AddDataSource(TDataSource* ds) {
    if (std::find(d->sources.begin(), d->sources.end(), ds) == d->sources.end()) d->sources.push_back(ds);
}

void TTable::RemoveDataSource(TDataSource* ds) {
    std::erase(d->sources, ds);
}

void TTable::SetRowPredicate(std::function<bool(const uint8_t* record)> predicate) {
    if (d->file) CheckBrowseMode();
    d->predicate = std::move(predicate);
    if (!d->file) return;
    d->applySelection();
    First();
    d->notify(TDataEvent::DataSetChanged);
}

const std::string& TTable::Filter() const {
    return d->filterText;
}

void TTable::setFilter(std::string expression) {
    if (!d->file || !d->filtered) {
        d->filterText = std::move(expression);
        return;
    }
    auto filter = compileFilter(expression, d->file->info());
    CheckBrowseMode();
    d->filterText = std::move(expression);
    d->filterExpr = std::move(filter);
    d->reselect();
    First();
    d->notify(TDataEvent::DataSetChanged);
}

bool TTable::Filtered() const {
    return d->filtered;
}

void TTable::setFiltered(bool on) {
    if (on == d->filtered) return;
    if (!d->file) {
        d->filtered = on;
        return;
    }
    auto filter = on ? compileFilter(d->filterText, d->file->info()) : nullptr;
    CheckBrowseMode();
    d->filtered = on;
    d->filterExpr = std::move(filter);
    d->reselect();
    First();
    d->notify(TDataEvent::DataSetChanged);
}

std::shared_ptr<const FilterExpr> TTable::ActiveFilter() const {
    return d->filterExpr;
}

void TTable::SetRowOrder(std::shared_ptr<RowOrder> order) {
    d->checkActive();
    CheckBrowseMode();
    d->customOrder = order != nullptr;
    if (!order) order = d->tagWalk();
    d->rows.setOrder(std::move(order));
    First();
    d->notify(TDataEvent::DataSetChanged);
}

}  // namespace db

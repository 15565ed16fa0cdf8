// The dataset over one table file: a cursor over the live records, the record states, the record events,
// and the observers (data sources) that the grid and the navigator listen through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/fields.h"
#include "platform/db/open_options.h"

namespace db {

class DbfFile;
class FilterExpr;
class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class RowOrder;

// Options of an index added with AddIndex: a set, empty for a plain ascending index.
enum class TIndexOption : uint8_t { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression };
class TIndexOptions {
  public:
    TIndexOptions() = default;
    TIndexOptions(std::initializer_list<TIndexOption> options) {
        for (TIndexOption o : options) bits_ |= static_cast<uint8_t>(1u << static_cast<unsigned>(o));
    }
    void add(TIndexOption o) { bits_ |= static_cast<uint8_t>(1u << static_cast<unsigned>(o)); }
    bool contains(TIndexOption o) const { return (bits_ >> static_cast<unsigned>(o)) & 1u; }
    bool empty() const { return bits_ == 0; }

  private:
    uint8_t bits_ = 0;
};

// What observers are told. RecordChange carries the field that changed (nullptr: the whole record).
// In order: Open: ActiveChanged, DataSetChanged. Close: ActiveChanged. A move: DataSetScrolled (none when
// the row stays), then DataSetChanged when rows of records another user has deleted went on the way. Edit:
// StateChanged, RecordChanged (the record as re-read). Insert/Append: StateChanged, DataSetChanged, after
// OnNewRecord. A field write: RecordChanged(field), except inside OnNewRecord. Post and Cancel: StateChanged,
// DataSetChanged (a move that posts or cancels adds DataSetScrolled). Delete, Refresh: DataSetChanged. The
// last EnableControls: ActiveChanged or StateChanged when either changed meanwhile, then DataSetChanged.
enum class TDataEvent {
    ActiveChanged,    // opened or closed
    DataSetChanged,   // rows changed: opened, refreshed, a row added or removed, order or selection changed
    DataSetScrolled,  // the current row moved
    RecordChanged,    // a value of the current record changed
    StateChanged,     // browse / edit / insert
};

class TTable {
  public:
    TTable();
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    // Where and what: set while closed (EDatabaseError otherwise). An empty DatabaseName is the working
    // directory; see resolveDatabaseDir for drive paths. The file is found ignoring case.
    const std::string& DatabaseName() const;
    void setDatabaseName(std::string name);
    const std::string& TableName() const;
    void setTableName(std::string name);
    bool Exclusive() const;
    void setExclusive(bool on);
    // What the table is opened with: every system call of the opening and of the open table (the lookups
    // that find it, its file, its index) goes through Options().fileOps, the system's unless set. Set while
    // closed; kept over Close and Open.
    const OpenOptions& Options() const;
    void setOptions(OpenOptions options);
    // The file opened last (empty while closed).
    std::filesystem::path FilePath() const;

    // The record order: the name of a tag of the table's production index (.MDX), or empty for the order
    // of the file. On an open table an assignment switches the order at once and makes the first record
    // current; a name the index does not have fails (EDatabaseError) and the order stays. The same name
    // again changes nothing. On a closed table the name is kept for the next opening, which fails when
    // the index then has no such tag.
    const std::string& IndexName() const;
    void setIndexName(std::string name);
    // Adds a tag named name over one field (fields) to the production index, writing a new .MDX when the
    // table has none or only a damaged one; the table must be open with exclusive access. The tag is
    // kept in step from then on, also by later openings. Options and descending fields are not
    // supported: EDatabaseError unless empty.
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options = {},
                  const std::string& descFields = {});
    // Tags of the open table's production index (empty when it has none or it could not be read).
    std::vector<std::string> IndexNames() const;

    // Opening binds every field object by name and kind (EDatabaseError naming the field when one is
    // missing or does not fit; further fields stay hidden) and makes the first record current.
    bool Active() const;
    void Open();
    // Drops an edit in progress without events; use CheckBrowseMode first to keep it.
    void Close();
    // Read-only tables refuse Edit/Insert/Append/Delete with a message saying why.
    bool CanModify() const;

    TDataSetState State() const;
    // Editing or inserting: a record is open for writing.
    bool Editing() const;
    bool Bof() const;
    bool Eof() const;
    bool IsEmpty() const;

    // Moves post a changed record first (BeforePost) and cancel an unchanged one (BeforeCancel). A record
    // another user has deleted since its row was learned is passed over, and its row goes.
    void First();
    void Prior();
    void Next();
    void Last();
    int MoveBy(int distance);

    // Edit locks the current record (EDatabaseError when another user holds it) and re-reads it from disk;
    // when another user has deleted it, its row goes and Edit fails saying so. On an empty table Edit
    // inserts.
    void Edit();
    // A new record before the current row (Insert) or after the last (Append); OnNewRecord fills it. Both
    // are appended to the file when posted.
    void Insert();
    void Append();
    // BeforePost, then the record is written durably; returns when record and header are on disk.
    void Post();
    // BeforeCancel, then the changes are thrown away.
    void Cancel();
    // Marks the current record deleted in the file; never packs.
    void Delete();
    // Re-reads the file: other users' appends and changes show, rows of records the file no longer holds
    // go, and the current record stays current (one another user deleted makes way for the row after it).
    // The rows known are not read again: another deletion among them shows when the cursor comes to it.
    void Refresh();
    // Changed since Edit/Insert by a write other than OnNewRecord's.
    bool Modified() const;
    // Post when changed, cancel when not; nothing while browsing.
    void CheckBrowseMode();

    // While disabled (counted), observers hear nothing; the last EnableControls tells them DataSetChanged.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // Record events (the handlers of the form).
    std::function<void(TTable&)> OnNewRecord;
    std::function<void(TTable&)> BeforePost;
    std::function<void(TTable&)> BeforeCancel;

    const std::vector<TField*>& Fields() const;
    TField* FindField(std::string_view name) const;
    TField& FieldByName(std::string_view name) const;  // EDatabaseError when absent

    // Rows: the records the cursor walks, in the cursor's order (deleted records never appear). Counting
    // is lazy so that opening a large table reads only what is shown: RowsKnown() rows are known now and
    // MoreRows() tells whether more may follow; FetchRows(n) learns at least n rows where there are.
    // While inserting, the new record is a row of its own at its place.
    // After Last, the rows between those learned from the start and the last ones are counted as though no
    // record there were deleted, and learned (read) only when asked for; each deleted one found then moves
    // the rows after it up one, the current row with them (CurrentRow says where it is).
    size_t RowsKnown() const;
    bool MoreRows() const;
    void FetchRows(size_t n);
    // Learns the n rows from row first (as far as there are), reading only what lies between them and rows
    // already learned on the nearer side.
    void FetchRowsAt(size_t first, size_t n);
    size_t RecordCount();  // learns every row
    // A pass over the records the rows are (the live records of the file as the table knows it that pass
    // the filter), in the order of the file whatever the rows' order, reading each one's bytes (deletion
    // flag first) in place: a record being edited is posted or cancelled first, and no row is learned. The
    // records are cut into `runs` runs one after another in the file; visit(run, record) sees the records
    // of each run in file order, the runs side by side on threads of their own where the table is mapped,
    // so that a caller keeping one sum a run and adding them in run order gets the same result every time.
    // The first error of a visit, in run order, reaches the caller once the pass is over. Returns the
    // records visited; std::nullopt while the rows follow an order laid on by a test (nothing visited), or
    // when another program cut the file short under the pass (what was visited is to be thrown away: the
    // records cut off read as zeros).
    std::optional<size_t> VisitRows(size_t runs,
                                    const std::function<void(size_t run, const uint8_t* record)>& visit);
    // As Last, without learning what other programs did, for `rows` rows as VisitRows counted them: in a
    // tag's order the last rows are learned from the tag's end and those before them are counted, not read.
    void LastOfRows(size_t rows);
    // The current row; std::nullopt while closed or empty.
    std::optional<size_t> CurrentRow() const;
    // Makes the row current, as a move (posting or cancelling first).
    void MoveToRow(size_t row);
    // Makes the record current, as a move, when it is one of the rows; false (nothing moved) when it is
    // none. Learns rows as far as the record.
    bool MoveToRecNo(uint32_t recno);
    // The bytes of a row (the edit buffer for the current row while editing or inserting); valid until the
    // next call on the table. EDatabaseError past the rows. Reading never drops a row, since painting reads
    // them: a record another user has deleted shows as it is until the cursor comes to it or the rows are
    // learned anew (a new selection or order, reopening). Reading a row counted but not yet read (after
    // Last) may move the rows past it up; observers hear DataSetChanged then.
    const uint8_t* RowBuffer(size_t row);
    // Bytes of the current record (edit buffer while editing), nullptr when there is none.
    const uint8_t* ActiveBuffer() const;
    // Physical record number of the current record; 0 when none or while inserting.
    uint32_t RecNo() const;

    // The filter: an expression (filter_expr.h) that records must pass to be rows, switched on and off by
    // Filtered. Both stay as they are over Close and Open, also on another file. The expression is compiled
    // when it takes effect: when set or switched on while the table is open, and at each Open while on.
    // A refused expression throws EDatabaseError, leaving Filter and Filtered as they were (and Open the
    // table closed). Taking effect posts or cancels an edit first, learns the rows anew and makes the first
    // row current; rows are learned on demand as ever, and no record is copied. An empty (or blank) Filter
    // lets every record pass.
    const std::string& Filter() const;
    void setFilter(std::string expression);
    bool Filtered() const;
    void setFiltered(bool on);

  private:
    // Hooks for tests and benchmarks, reached through TableTesting (table_testing.h).
    friend struct TableTesting;
    std::shared_ptr<const FilterExpr> ActiveFilter() const;
    void SetRowPredicate(std::function<bool(const uint8_t* record)> predicate);
    void SetRowOrder(std::shared_ptr<RowOrder> order);
    void SetQuickReads(bool on);
    // The wiring between the table, its field objects and its data sources: not for other callers (a
    // write that went straight to WriteField would pass over the field's own checks).
    friend class TField;
    friend class TDataSource;
    // The file layer, for the field objects: nullptr while closed.
    const DbfFile* File() const;
    // Whether the field objects may read plain values straight from the bytes (off only for tests).
    bool QuickReads() const;
    // Field objects register themselves (TField's constructor and destructor).
    void RegisterField(TField* f);
    void UnregisterField(TField* f);
    // Field objects write through this while editing or inserting.
    void WriteField(const TField& f, const Value& v);
    // Observers.
    void AddDataSource(TDataSource* ds);
    void RemoveDataSource(TDataSource* ds);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TDataLink;

// Connects a dataset to data-aware controls; AutoEdit puts the record into editing when a control writes.
class TDataSource {
  public:
    explicit TDataSource(TTable* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TTable* DataSet() const { return dataSet_; }
    void setDataSet(TTable* ds);
    bool AutoEdit = true;
    TDataSetState State() const;

    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    // A control is about to write: with AutoEdit on, a browsing dataset goes into editing. Whether the
    // record may now be written (editing or inserting).
    bool Edit();
    // Asks every control on this source to write what it holds (an entry being typed) into the record,
    // before the record is posted or left; false when a control refused its entry (it says why).
    bool CommitHeld();

  private:
    friend class TTable;  // tells the links through Notify
    void Notify(TDataEvent e, const TField* field);
    TTable* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

class TDataLink {
  public:
    virtual ~TDataLink();
    void setDataSource(TDataSource* ds);
    TDataSource* DataSource() const { return source_; }
    TTable* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
    virtual void DataEvent(TDataEvent e, const TField* field) = 0;
    // Writes what the control holds into the record; false when the entry was refused. Most hold nothing.
    virtual bool CommitHeld() { return true; }

  private:
    friend class TDataSource;  // clears source_ when the data source goes first
    TDataSource* source_ = nullptr;
};

}  // namespace db

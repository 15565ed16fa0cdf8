// A dBase table file: records, locks and durable writes over the header (header.h) and the field codec
// (field_codec.h).
// No Qt here: the tools, the fuzzer and the dataset all stand on this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/field_codec.h"
#include "platform/db/header.h"
#include "platform/db/open_options.h"
#include "platform/db/value.h"

namespace db {

enum class ShareMode { Shared, Exclusive };
// How a table file is opened: for reading only (always shared, since its descriptor can hold only read
// locks; writes are refused), or for writing, shared with other users or alone.
enum class OpenMode { ReadOnly, Shared, Exclusive };

// Lock offsets (OFD byte-range locks, beyond any real file size).
inline constexpr uint64_t kLockBase = 1000000000ULL;  // header and appends: kLockBase
inline constexpr uint64_t kOpenLock = kLockBase - 1;  // shared: read lock; exclusive: write lock
// Held by the writer whose "not finished" mark (header byte 14) is set, for as long as it is: the lock goes
// with the process, so a mark whose byte nobody holds was left by a writer that is gone.
inline constexpr uint64_t kPendingLock = kLockBase - 2;
inline uint64_t recordLockOffset(uint32_t recno) {
    return kLockBase + recno;
}

struct NewField {
    std::string name;
    char type;
    uint32_t length;
    uint8_t decimals = 0;
};

class DbfFile;

// What keeps an index in step with the records: the file calls it under the header lock around every write
// that changes a key, in this order: begin, change for each record, flush (the index on disk), then the
// records are written, then end. A throw from begin, change or flush, or a failed record write, brings
// rollback, which puts the index back as it was; then nothing of the write is left.
class RecordWriteHook {
  public:
    virtual ~RecordWriteHook() = default;
    // Whether writing newRecord over oldRecord changes a key (oldRecord nullptr: a new record).
    virtual bool affects(const uint8_t* oldRecord, const uint8_t* newRecord) = 0;
    virtual void begin() = 0;
    virtual void change(uint32_t recno, const uint8_t* oldRecord, const uint8_t* newRecord) = 0;
    virtual void flush() = 0;
    virtual void rollback() noexcept = 0;
    virtual void end() noexcept = 0;
    // Under the header lock before every write, and at opening and refresh: brings the index up to date
    // with what befell the table since the index last saw it (a writer that died in the middle of a change,
    // a program that does not keep the index). Whether anything was built anew.
    virtual bool settle(DbfFile&) { return false; }
    // Without a lock: whether settle would find nothing to do.
    virtual bool inStep(DbfFile&) { return true; }
    // Under the header lock after every write that reached the table: the table as the index knows it.
    virtual void written(DbfFile&) noexcept {}
};

class DbfFile {
  public:
    // Opens a table file for shared or exclusive use. Throws EDatabaseError with the file's name and the
    // cause: missing file, no access, in use by another user, not a dBase table, broken header.
    // An opening for writing first repairs what an append cut off by a crash leaves: records past the
    // header's count are counted, a torn record after them is cut off, the end-of-file byte is written.
    // Every system call goes through options.fileOps, the index's and its build's too.
    static std::unique_ptr<DbfFile> open(const std::filesystem::path& path, OpenMode mode,
                                         const OpenOptions& options = {});
    // Writes a new, empty table (tools and tests). version 0x03 or 0x8B etc.; ldid as byte 29.
    static void create(const std::filesystem::path& path, uint8_t version,
                       const std::vector<NewField>& fields, uint8_t languageDriver = 0x57,
                       const OpenOptions& options = {});
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const std::filesystem::path& path() const;
    // The system calls the file was opened with.
    FileOps& fileOps() const;
    const HeaderInfo& info() const;
    ShareMode mode() const;
    // Refuses writes: opened read-only (asked for, or the file or drive is write-protected), or a header that
    // disagrees with the file (HeaderInfo::disagreement, descriptors with no end, a header longer than the
    // file, records that do not begin with a deletion flag, a header length past the descriptors' padding).
    bool readOnly() const;
    // Why writes are refused, naming the file and the cause; empty when they are allowed.
    const std::string& readOnlyReason() const;
    // Index of a field by name, case-insensitive; -1 when absent.
    int fieldIndex(std::string_view name) const;

    // Records known now (deleted ones included); refresh() learns of other users' appends.
    uint32_t recordCount() const;
    // Bytes of record recno (1-based), deletion flag first; served from a small block cache; valid until the
    // next call on this object. Throws EDatabaseError for a recno outside 1..recordCount().
    const uint8_t* record(uint32_t recno);
    // As record, but nullptr for a recno outside 1..recordCount(), or one the file no longer holds (another
    // program cut it short: recordCount() then says what it holds).
    const uint8_t* recordIfPresent(uint32_t recno);
    // Up to max records from first laid end to end in place (the table read through a mapping), their
    // number in count; nullptr (count 0) where they are not mapped: read them one by one then. Valid until
    // the next call on this object. Without checkEnd the run is not first made sure of, which would touch
    // its far end: reading it is safe all the same (what another program has cut off reads as zeros), but
    // what was read counts only once heldInPlace says the file holds the last record read.
    const uint8_t* recordsInPlace(uint32_t first, uint32_t max, uint32_t& count, bool checkEnd = true);
    // Whether the file holds record recno of a run taken in place; when it does not, recordCount() says
    // what it holds now, and runs taken before are no longer valid.
    bool heldInPlace(uint32_t recno);
    bool isDeleted(uint32_t recno);
    // Reads the record from disk, past the cache (after taking its lock).
    void readFresh(uint32_t recno, uint8_t* dst);
    // Re-reads the header count and the file size, drops the cache.
    void refresh();

    // Record locks for editing: non-blocking; false when another user holds it.
    bool lockRecord(uint32_t recno);
    void unlockRecord(uint32_t recno);

    // Durable writes under the header lock (EDatabaseError, nothing written, when another user holds it for
    // long): the record is on disk before the header; both are on disk when these return.
    void writeRecord(uint32_t recno, const uint8_t* data);
    // Appends under the header lock at the true end of the file (after other users' appends), then the
    // EOF byte, then the header's count and date. Returns the new record number.
    uint32_t appendRecord(const uint8_t* data);
    // As appendRecord for count records laid end to end in data, with one pair of syncs for all of them.
    // Returns the number of the first.
    uint32_t appendRecords(const uint8_t* data, uint32_t count);

    // The index kept in step with every write (nullptr: none). While a write changes keys, byte 14 of the
    // header says so on disk: a crash in between leaves the mark for the next opening to find.
    void setWriteHook(RecordWriteHook* hook);
    // Runs fn under the header lock (other users' writes wait meanwhile).
    void withHeaderLock(const std::function<void()>& fn);
    // Byte 14 is set on disk and no living user holds its lock: a writer died in the middle of a keyed
    // write (or a program that knows no such lock left it). Clearing it (under the header lock).
    bool unfinishedWriteLeft();
    void clearUpdatePending();
    // The table as the disk has it now.
    TableStamp stamp();
    // Lets the index catch up with the table (RecordWriteHook::settle) under the header lock; nothing when
    // the table is read-only, has no index, is in step, or another user holds the lock (a writer, whose
    // own write settles it first). Whether the index was built anew.
    bool settleIndex();
    // Marks the table as having a production index (byte 28) and the field as indexed in it (byte 31 of
    // its descriptor, dBase III/IV headers).
    void markProductionIndex(int field);

    std::vector<uint8_t> blankRecord() const;  // ' ' deletion flag, every field blank
    Value decode(size_t field, const uint8_t* record) const {
        return decodeField(info(), info().fields[field], record);
    }
    void encode(size_t field, const Value& v, uint8_t* record) const {
        encodeField(info(), info().fields[field], v, record);
    }

  private:
    DbfFile();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace db

// The production index of a dBase table (KESP01.MDX beside KESP01.DBF): its tags as B-trees of real pages,
// walked lazily, kept in step with every write of the table, built and rebuilt from the records.
//
// Sharing: changes are made under a write lock of the index file's byte at kLockBase (the byte of the
// table's header lock), taken while the table's header lock is held; readers take a read lock of the same
// byte while they read pages, and learn of other users' changes from the file (size, time, change counter).
//
// Catching up: every write of ours leaves the table's stamp (record count, size, time) in the file header;
// at opening, refresh and before every write, a stamp that no longer fits the table (a program that does not
// keep the index wrote it), a "not finished" mark whose writer is gone, or a tag found damaged as it was
// read has every tag built anew under the table's header lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/mdx_format.h"
#include "platform/db/rowsource.h"

namespace db {

class MdxIndex final : public RecordWriteHook {
  public:
    // The production index file of a table (same name, extension .MDX, found ignoring case through ops).
    static std::optional<std::filesystem::path> pathFor(const std::filesystem::path& table,
                                                        FileOps& ops = systemFileOps());
    // Opens an index file for the table, through the system calls the table was opened with. Throws
    // EDatabaseError naming the file when it is damaged.
    static std::unique_ptr<MdxIndex> open(const std::filesystem::path& path, const DbfFile& table,
                                          bool writable);
    // Writes a new index file without tags (replacing what was there) and opens it.
    static std::unique_ptr<MdxIndex> create(const std::filesystem::path& path, const DbfFile& table);
    ~MdxIndex() override;
    MdxIndex(const MdxIndex&) = delete;
    MdxIndex& operator=(const MdxIndex&) = delete;

    const std::filesystem::path& path() const;
    size_t tagCount() const;
    const mdx::TagInfo& tag(size_t i) const;
    // Tag by name, ignoring case; -1 when absent.
    int findTag(std::string_view name) const;
    // The table field a tag's key is; -1 when the key expression is not one field this engine can key.
    int tagField(size_t i) const;
    // Why writes of the table would leave a tag stale, naming the tag; empty when every tag is kept.
    const std::string& maintenanceProblem() const;

    // Builds a new tag over one field from every record of the table (the caller holds the table
    // exclusively). EDatabaseError when the name is taken, the field cannot be keyed or the file is full.
    void addTag(const std::string& name, int field, DbfFile& table);
    // Builds every tag anew from the records (after a crash left them out of step).
    void rebuild(DbfFile& table);

    // A walk over the tag's record numbers in key order, learning pages only as it goes. With key given,
    // only the entries with that key (the key's bytes as makeKey makes them).
    std::shared_ptr<RowOrder> walk(size_t tag, std::optional<std::vector<uint8_t>> key = std::nullopt);

    // Checks every tag against the table: key count, order, every record present once, every key as the
    // record has it. One Norwegian line a problem.
    std::vector<std::string> verify(DbfFile& table);
    // Entries of a tag (walks its leaves).
    uint64_t keyCount(size_t tag);

    // Keeping the tags in step (RecordWriteHook).
    bool affects(const uint8_t* oldRecord, const uint8_t* newRecord) override;
    void begin() override;
    void change(uint32_t recno, const uint8_t* oldRecord, const uint8_t* newRecord) override;
    void flush() override;
    void rollback() noexcept override;
    void end() noexcept override;
    // Catching up (RecordWriteHook): a writer's unfinished change, or another program's changes told by
    // the table's stamp kept in the file header, make every tag be built anew.
    bool settle(DbfFile& table) override;
    bool inStep(DbfFile& table) override;
    void written(DbfFile& table) noexcept override;
    // The table as this program's last write left it; std::nullopt when the file holds no stamp.
    std::optional<TableStamp> tableStamp() const;
    // What a walk calls when it finds its tag damaged before it has given a record: builds the tags anew
    // under exclusive access and says whether it could. Without it, or when it cannot, the walk fails with
    // the damage named, and no write keeps the tag up until it is built anew.
    void setRepair(std::function<bool()> repair);

  private:
    MdxIndex();
    struct Impl;
    friend class TagWalker;
    friend class TagReverseWalker;
    std::unique_ptr<Impl> d;
};

// Whether walks and changes check each page of a tag as they read it (order of its keys, the bound its
// parent sets, no page of another tag): on, except where a benchmark measures what they cost.
void setIndexReadChecks(bool on);

}  // namespace db

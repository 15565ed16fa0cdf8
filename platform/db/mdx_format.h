// The dBase IV multiple-index file (.MDX) on disk: the file header, the tag table, tag headers, B-tree nodes
// and the keys of single-field tags. Plain layout code: no file handles, no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/header.h"

namespace db::mdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kBlockPages = 2;  // a node or a tag header is one block of two pages
inline constexpr uint32_t kBlockSize = kPageSize * kBlockPages;
inline constexpr uint32_t kHeaderPages = 4;  // file header and tag table
inline constexpr uint32_t kTagTableOffset = 544;
inline constexpr uint32_t kTagEntryLength = 32;
inline constexpr uint32_t kTagEntries = 48;  // the table's nominal size, as the header states it
// Entries that fit before the first block after the header.
inline constexpr uint32_t kMaxTags = (kHeaderPages * kPageSize - kTagTableOffset) / kTagEntryLength;
inline constexpr uint32_t kMaxCharKey = 100;
inline constexpr uint32_t kNumericKeyLength = 12;
inline constexpr uint32_t kDateKeyLength = 8;
// Bytes 48-51 of the file header: a change counter this program bumps on every change, so that a reader
// holding pages can tell they may be stale. Other dBase software leaves the bytes alone.
inline constexpr uint32_t kChangeCounterOffset = 48;
// Bytes 52-71: the table as this program's last write left it (record count, size, time), so that a change
// by a program that does not keep the index shows without a walk of the tags. All zero: never written.
inline constexpr uint32_t kTableStampOffset = 52;
inline constexpr uint32_t kTableStampLength = 20;

struct FileHeader {
    uint8_t version = 2;
    std::string tableName;  // the table's name without extension
    uint16_t blockPages = kBlockPages;
    uint16_t blockSize = kBlockSize;
    bool production = true;
    uint16_t tagsInUse = 0;
    uint32_t pages = kHeaderPages;  // pages in the file: where the next block goes
    uint32_t firstFree = 0;
    uint32_t changeCounter = 0;
};

// A tag as the tag table and its tag header describe it.
struct TagInfo {
    std::string name;          // as stored, trailing spaces and NULs removed
    uint32_t headerPage = 0;   // page of the tag header
    uint32_t rootPage = 0;     // page of the root node
    char keyType = 'C';        // C, N or D
    uint16_t keyLength = 0;    // bytes of a key
    uint16_t itemLength = 0;   // bytes of an entry: pointer and key, rounded up to 4
    uint16_t maxKeys = 0;      // entries a node holds
    uint8_t keyFormat = 0x10;  // 0x10 field key; +0x08 descending; +0x40 unique
    bool hasFilter = false;
    std::string expression;  // key expression as stored
    std::string filter;      // filter expression, when hasFilter

    bool descending() const { return (keyFormat & 0x08) != 0; }
    bool unique() const { return (keyFormat & 0x40) != 0; }
};

// Parses the file header and the tag table with each tag's header; blocks are the file's first pages as far
// as needed (readBlock reads any page). Throws EDatabaseError naming the file when it is not a usable .MDX.
FileHeader parseFileHeader(const uint8_t* first, size_t size, std::string_view fileName);
void writeFileHeader(const FileHeader& h, uint8_t* first);  // the first 48+4 bytes of a 2048-byte header
void writeTableStamp(const TableStamp& s, uint8_t* at);
TableStamp readTableStamp(const uint8_t* at);
TagInfo parseTag(const uint8_t* entry, const uint8_t* tagHeader, std::string_view fileName);
void writeTagEntry(const TagInfo& t, uint8_t left, uint8_t right, uint8_t parent, uint8_t* entry);
void writeTagHeader(const TagInfo& t, uint8_t* block);

// A tag over one field of the table: key type, length and layout; std::nullopt with a reason in why when
// the field cannot be a key.
bool tagForField(const FieldDef& f, TagInfo& t, std::string& why);

// A node: a leaf holds (record number, key) entries; a branch holds n keys and n + 1 children, key i being
// the greatest key below child i.
struct Node {
    uint32_t page = 0;
    bool leaf = true;
    std::vector<uint8_t> keys;   // count * keyLength
    std::vector<uint32_t> ptrs;  // leaf: record numbers (count); branch: child pages (count + 1)

    size_t count(size_t keyLength) const { return keys.size() / keyLength; }
    const uint8_t* key(size_t i, size_t keyLength) const { return keys.data() + i * keyLength; }
};
// Throws EDatabaseError when the block does not hold a node of this tag.
// Throws the error that says the index file is damaged; what says how.
[[noreturn]] void damaged(std::string_view fileName, const std::string& what);

Node parseNode(const TagInfo& t, uint32_t page, const uint8_t* block, std::string_view fileName);
void writeNode(const TagInfo& t, const Node& n, uint8_t* block);

// The key of a record for a tag over field f, as the format stores it. Empty values: a blank character
// field is spaces, a blank number is zero, a blank date is day zero (before every date).
void makeKey(const HeaderInfo& h, const FieldDef& f, const TagInfo& t, const uint8_t* record, uint8_t* key);
// Order of two keys of the tag (descending tags reversed): negative, zero or positive.
int compareKeys(const TagInfo& t, const uint8_t* a, const uint8_t* b);

// The 12-byte numeric key of a value and back (tests and tools).
void numericKey(double v, uint8_t* key);
double numericKeyValue(const uint8_t* key);

}  // namespace db::mdx

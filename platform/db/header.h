// The header of a dBase table file and its field descriptors, as every flavour writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/errors.h"

namespace db {

// Which family wrote the file; decides date bytes in the header and the binary field encodings.
enum class Flavour { DBase3, DBase4, DBase7, FoxPro, VisualFoxPro };

// The family a version byte (byte 0) names; none for a byte no family writes.
std::optional<Flavour> versionFlavour(uint8_t version);
// FoxPro and Visual FoxPro: two-digit years, the memo flag in byte 28, no pending-update byte.
inline bool foxFamily(Flavour f) {
    return f == Flavour::FoxPro || f == Flavour::VisualFoxPro;
}
// The year a header's year byte means: years since 1900, or a two-digit year (below 80 is this century).
inline int headerYear(uint8_t yy) {
    return yy >= 100 ? 1900 + yy : (yy < 80 ? 2000 + yy : 1900 + yy);
}

struct FieldDef {
    std::string name;     // as in the file, up to the first NUL, trailing spaces removed
    char type = 'C';      // 'C','N','F','D','L','M','I','B','O','Y','+','@','T','G','V','Q','W','0', ...
    uint32_t length = 0;  // bytes in the record
    uint8_t decimals = 0;
    uint32_t offset = 0;  // from the start of the record; the deletion flag is byte 0
    bool system = false;  // VisualFoxPro _NullFlags and other system columns: hidden from the dataset
    // Visual FoxPro: bits of the record's _NullFlags that say the field is null, and (V, Q) that its value is
    // shorter than the field, its length in the field's last byte; -1 when the field has none.
    int nullBit = -1;
    int varLengthBit = -1;
};

struct HeaderInfo {
    uint8_t version = 0x03;
    Flavour flavour = Flavour::DBase3;
    int updateYear = 0, updateMonth = 0, updateDay = 0;  // as the header holds them (may be odd)
    uint32_t headerRecordCount = 0;                      // the count the header states
    uint32_t headerLength = 0;                           // data start
    uint32_t recordLength = 0;                           // including the deletion flag
    uint8_t languageDriver = 0;
    std::string driverName;  // dBase 7 only
    int codePage = 1252;
    bool productionIndexFlag = false;  // byte 28 bit 0 (dBase) / CDX flag (FoxPro)
    bool updatePending = false;        // byte 14 (dBase): a change of records and index did not finish
    bool memoFlag = false;
    std::vector<FieldDef> fields;
    std::vector<std::string> warnings;  // Norwegian; what was odd but could be read around
    // The first warning that says the header disagrees with the file (record or header length, a count past
    // the file's end, fields outside the record): writes behind such a header land on real records.
    std::string disagreement;
    uint32_t nullFlagsOffset = 0;  // Visual FoxPro _NullFlags in the record; length 0 when absent
    uint32_t nullFlagsLength = 0;
    bool terminated = false;  // the descriptors end with 0x0D
    // Set when the header length leaves bytes after the 0x0D that are not the format's padding: the records
    // begin elsewhere than the header says.
    std::string paddingProblem;
};

// Parses the header of a file image: bytes holds at least the first min(fileSize, 64 KiB) bytes.
// Throws EDatabaseError naming fileName and the cause when the header cannot be used.
HeaderInfo parseHeader(std::span<const uint8_t> bytes, uint64_t fileSize, std::string_view fileName);

// Number of complete records that may be read: the header count clamped to what the file holds, extended
// by complete records past it whose first byte is ' ' or '*' (another program's appends).
// tail holds the file's bytes from tailOffset(h, fileSize) on (as many as the caller cares to check).
uint32_t usableRecordCount(const HeaderInfo& h, uint64_t fileSize, std::span<const uint8_t> tail = {});
// Where the records past the header's count (clamped to the file) begin.
uint64_t tailOffset(const HeaderInfo& h, uint64_t fileSize);

// What tells a change by another program: the header's record count, the file's size and the time of its
// last change, as the disk has them.
struct TableStamp {
    uint32_t count = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const TableStamp&) const = default;
};

}  // namespace db

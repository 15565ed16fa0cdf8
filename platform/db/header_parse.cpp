// Header and field descriptors of dBase III/IV/7 and FoxPro tables, read defensively: real files are often
// written by programs that bend the format, so what can be read around gives a warning, not a refusal.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"

namespace db {
namespace {

using detail::le16;
using detail::le32;

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

// Odd is not a refusal by itself: parseHeader goes on as if for dBase III but then demands much
// more of the descriptors. DBase2 ends the parse at once.
enum class Known { Yes, Odd, DBase2 };

// Sets flavour for every result but DBase2, where it is left as it was; a version byte
// versionFlavour does not know gives DBase3 together with Known::Odd.
Known flavourOf(uint8_t version, Flavour& flavour) {
    if (version == 0x02) return Known::DBase2;
    const std::optional<Flavour> f = versionFlavour(version);
    flavour = f.value_or(Flavour::DBase3);
    return f ? Known::Yes : Known::Odd;
}

// The search is case-sensitive, so the type must already be in upper case, as parseHeader makes
// it.
bool knownType(char t) {
    static constexpr std::string_view kTypes = "CNFDLMIBOY+@TGVQW0P";
    return kTypes.find(t) != std::string_view::npos;
}

// One descriptor as the file holds it, before lengths are settled. Lengths can only be decided
// once all descriptors are read, since the choice depends on their sum.
struct RawDesc {
    std::string name;
    char type;
    uint8_t lenByte, decByte, flags;
    bool nameClean;  // printable ASCII, no junk after the NUL
};

// Reads at most n bytes, so the name needs no NUL when it fills its slot. clean is judged on
// everything before the NUL, trailing spaces included, and is false for an empty name; the spaces
// are cut only afterwards. "MOR  " followed by NUL gives "MOR" with clean true.
std::string trimName(const uint8_t* p, size_t n, bool& clean) {
    size_t end = 0;
    while (end < n && p[end] != 0) ++end;
    clean = end > 0;
    for (size_t i = 0; i < end; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) clean = false;
    size_t e = end;
    while (e > 0 && p[e - 1] == ' ') --e;
    return std::string(reinterpret_cast<const char*>(p), e);
}

// Whether the bytes between the descriptors' 0x0D and the header's end are what the format puts there: NUL
// fill, a Visual FoxPro database backlink, a dBase 7 field-properties block. Anything else is data the
// header length has swallowed (a header one byte long reads every value one byte shifted).
bool knownPadding(Flavour flavour, const uint8_t* p, uint64_t n) {
    if (n == 0) return true;
    if (flavour == Flavour::VisualFoxPro && n == 263) return true;
    // At least 16 bytes are needed because the size is read from bytes 14 and 15.
    if (flavour == Flavour::DBase7 && n >= 16) {
        const uint64_t size = le16(p + 14);  // the block's own size, from its start
        if (size >= 16 && size <= n) return true;
    }
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Never returns, so the code after a failed check in parseHeader may rely on the condition having
// been met.
[[noreturn]] void refuse(std::string_view fileName, const std::string& cause) {
    throw EDatabaseError(ErrorKind::Damaged,
                         "Tabellen " + std::string(fileName) + " kan ikke leses: " + cause + ".");
}

}  // namespace

std::optional<Flavour> versionFlavour(uint8_t version) {
    switch (version) {
        case 0x03:
        case 0x83:
            return Flavour::DBase3;
        case 0x8B:
        case 0xCB:
        case 0x43:
        case 0x63:
        case 0x7B:
            return Flavour::DBase4;
        case 0x04:
        case 0x8C:
            return Flavour::DBase7;
        case 0x30:
        case 0x31:
        case 0x32:
            return Flavour::VisualFoxPro;
        case 0xF5:
        case 0xFB:
            return Flavour::FoxPro;
        default:
            return std::nullopt;
    }
}

HeaderInfo parseHeader(std::span<const uint8_t> bytes, uint64_t fileSize, std::string_view fileName) {
    // The caller may pass only the beginning of the file, so reads of b are bounded by avail, not
    // by fileSize.
    const uint64_t avail = std::min<uint64_t>(bytes.size(), fileSize);
    if (fileSize == 0) refuse(fileName, "filen er tom");
    if (avail < 32)
        refuse(fileName,
               "filen er for kort til å være en dBase-tabell (" + std::to_string(fileSize) + " byte)");
    const uint8_t* b = bytes.data();

    HeaderInfo h;
    h.version = b[0];
    // Fills h.flavour as well; the memo flag, the descriptor layout and the null bits below all
    // depend on it.
    const Known known = flavourOf(h.version, h.flavour);
    if (known == Known::DBase2)
        refuse(fileName,
               "det er en dBase II-tabell (versjonsbyte 0x02), som har et annet format og ikke støttes");

    const int yy = b[1];
    h.updateYear = headerYear(b[1]);
    h.updateMonth = b[2];
    h.updateDay = b[3];
    if (h.updateMonth < 1 || h.updateMonth > 12 || h.updateDay < 1 || h.updateDay > 31)
        h.warnings.push_back("Uvanlig dato for siste endring i tabellhodet (år " + std::to_string(yy) +
                             ", måned " + std::to_string(h.updateMonth) + ", dag " +
                             std::to_string(h.updateDay) + ").");
    h.headerRecordCount = le32(b + 4);
    // A 16-bit length is at most 65535, so the first 64 KiB hold the whole header whatever it
    // states.
    h.headerLength = le16(b + 8);
    h.recordLength = le16(b + 10);
    h.languageDriver = b[29];
    const bool fox = foxFamily(h.flavour);
    h.productionIndexFlag = (b[28] & 0x01) != 0;
    // Byte 14 is ignored for the FoxPro family, which has no pending-update byte.
    h.updatePending = !fox && b[14] != 0;
    // FoxPro versions 0xF5 and 0xFB mean a memo by themselves, other FoxPro files use bit 1 of
    // byte 28, and the dBase families use the high bit of the version byte (0x83 has it, 0x03 does
    // not).
    h.memoFlag =
        fox ? ((b[28] & 0x02) != 0 || h.version == 0xF5 || h.version == 0xFB) : (h.version & 0x80) != 0;

    const bool db7 = h.flavour == Flavour::DBase7;
    const uint32_t descStart = db7 ? 68 : 32;
    const uint32_t descSize = db7 ? 48 : 32;
    if (h.headerLength < descStart)
        refuse(fileName, "tabellhodet oppgir lengden " + std::to_string(h.headerLength) +
                             ", under minstelengden " + std::to_string(descStart));
    // A zero here would also be the divisor when the complete records are counted further down.
    if (h.recordLength == 0) refuse(fileName, "tabellhodet oppgir postlengden 0");
    if (h.headerLength > fileSize)
        h.warnings.push_back("Tabellhodet oppgir lengden " + std::to_string(h.headerLength) +
                             ", men filen har bare " + std::to_string(fileSize) + " byte.");

    // The name takes bytes 32 to 63. In a shorter image it stays empty and the code page rests on
    // the driver byte alone.
    if (db7 && avail >= 64) {
        bool clean = false;
        h.driverName = trimName(b + 32, 32, clean);
    }
    h.codePage = codePageOfDriver(h.languageDriver, h.driverName);
    if (h.languageDriver != 0 && !isKnownDriver(h.languageDriver) && codePageOfDriverName(h.driverName) == 0)
        h.warnings.push_back("Ukjent språkdriver " + hex2(h.languageDriver) +
                             "; tekstene leses som tegnsett 1252.");

    // Descriptors lie between the fixed header and the data; the header length bounds them.
    const uint64_t limit = std::min<uint64_t>(h.headerLength, avail);
    // Descriptors are collected first and turned into fields in a second pass, when the record
    // length has shown how to read their length bytes.
    std::vector<RawDesc> raw;
    bool terminated = false;
    uint64_t pos = descStart;
    while (pos < limit) {
        if (b[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // A descriptor cut off by the end of the header or of the bytes at hand is left out, and
        // the list counts as unterminated.
        if (pos + descSize > limit) break;
        const uint8_t* d = b + pos;
        if (d[0] == 0x00) break;  // NUL padding where the terminator should be
        RawDesc r;
        r.name = trimName(d, db7 ? 32 : 11, r.nameClean);
        if (!db7) {
            // junk after the NUL of the name
            size_t nul = 0;
            while (nul < 11 && d[nul] != 0) ++nul;
            for (size_t i = nul; i < 11; ++i)
                if (d[i] != 0) r.nameClean = false;
        }
        // Kept as an int from an unsigned byte, so toupper gets a value from 0 to 255 also for
        // bytes above 0x7F.
        const int t = d[db7 ? 32 : 11];
        r.type = static_cast<char>(std::toupper(t));
        r.lenByte = d[db7 ? 33 : 16];
        r.decByte = d[db7 ? 34 : 17];
        r.flags = db7 ? 0 : d[18];
        raw.push_back(std::move(r));
        pos += descSize;
    }
    h.terminated = terminated;
    // pos stands on the 0x0D here. Requiring headerLength <= avail keeps knownPadding within the
    // bytes at hand. With the 0x0D at byte 128 and a header length of 130, one byte is checked; if
    // it is a space, the problem is recorded.
    if (terminated && pos + 1 <= h.headerLength && h.headerLength <= avail &&
        !knownPadding(h.flavour, b + pos + 1, h.headerLength - pos - 1))
        h.paddingProblem = "Tabellhodet oppgir lengden " + std::to_string(h.headerLength) +
                           ", men feltbeskrivelsene slutter ved byte " + std::to_string(pos + 1) +
                           ", og det som ligger imellom er ikke fyll; postene leses trolig forskjøvet.";
    if (!terminated && !raw.empty())
        h.warnings.push_back("Feltbeskrivelsene slutter ikke med 0x0D; dataene leses fra byte " +
                             std::to_string(h.headerLength) + ".");

    // Clipper and FoxPro keep the high byte of a long C field's length in the decimals byte; use that reading
    // only where it makes the record length come out right.
    uint64_t sumPlain = 1, sumExt = 1;
    for (const RawDesc& r : raw) {
        sumPlain += r.lenByte;
        sumExt += r.type == 'C' ? r.lenByte + 256u * r.decByte : r.lenByte;
    }
    const bool extended = sumPlain != h.recordLength && sumExt == h.recordLength;

    // An unknown version byte is accepted only when everything else fits: a terminator, known
    // types, clean names, no zero lengths and a plain sum equal to the record length. The extended
    // reading of C lengths does not count here.
    if (known == Known::Odd) {
        bool sensible = !raw.empty() && terminated && sumPlain == h.recordLength;
        for (const RawDesc& r : raw)
            if (!knownType(r.type) || !r.nameClean || r.lenByte == 0) sensible = false;
        if (!sensible)
            refuse(fileName,
                   "ukjent versjonsbyte " + hex2(h.version) + " og feltbeskrivelser som ikke gir mening");
        h.warnings.push_back("Ukjent versjonsbyte " + hex2(h.version) + "; tabellen leses som dBase III.");
    }

    // Visual FoxPro numbers the _NullFlags bits in field order: a length bit for each V and Q field, then a
    // null bit for each nullable field.
    int nextBit = 0;
    uint32_t offset = 1;
    size_t dropped = 0;
    std::vector<std::string> clipped;
    for (size_t i = 0; i < raw.size(); ++i) {
        const RawDesc& r = raw[i];
        int varLengthBit = -1, nullBit = -1;
        if (h.flavour == Flavour::VisualFoxPro && r.type != '0') {
            // The length bit comes before the null bit of the same field. A nullable V field first
            // in the table takes bits 0 and 1, and a nullable C field after it takes bit 2.
            if (r.type == 'V' || r.type == 'Q') varLengthBit = nextBit++;
            if (r.flags & 0x02) nullBit = nextBit++;
        }
        FieldDef f;
        f.name = decodeText(h.codePage, r.name);
        f.type = r.type;
        f.length = r.lenByte;
        f.decimals = r.decByte;
        if (r.type == 'C') {
            if (extended) f.length = r.lenByte + 256u * r.decByte;
            // For a C field the decimals byte is either the high byte of the length or without
            // meaning, so it is not passed on.
            f.decimals = 0;
        }
        f.offset = offset;
        f.system = (fox && (r.flags & 0x01) != 0) || r.type == '0' || f.name == "_NullFlags";
        f.varLengthBit = varLengthBit;
        f.nullBit = nullBit;
        // Advances by the full stated length, before any clipping, so that the final offset can be
        // compared with the record length.
        offset += f.length;
        if (static_cast<uint64_t>(f.offset) + f.length > h.recordLength) {
            // With a record length of 20, a field of 10 bytes at offset 15 is clipped to 5, and
            // the next one, at offset 25, has no byte within the record and is dropped.
            if (f.offset >= h.recordLength) {
                ++dropped;
                continue;
            }
            // Other readers show what lies within the record; so do we, and say so.
            const uint32_t whole = f.length;
            f.length = h.recordLength - f.offset;
            clipped.push_back("Feltet " + (f.name.empty() ? std::string("uten navn") : f.name) + " (" +
                              std::to_string(whole) + " byte) går forbi postlengden " +
                              std::to_string(h.recordLength) + " og leses avkortet til " +
                              std::to_string(f.length) + " byte.");
        }
        // Done after clipping, so nullFlagsLength covers only bytes inside the record. The first
        // column of type '0' wins.
        if (f.type == '0' && h.nullFlagsLength == 0 && h.flavour == Flavour::VisualFoxPro) {
            h.nullFlagsOffset = f.offset;
            h.nullFlagsLength = f.length;
        }
        if (!r.nameClean && !f.name.empty())
            h.warnings.push_back("Feltnavnet " + f.name + " har uvanlige tegn eller rester etter navnet.");
        if (!knownType(f.type))
            h.warnings.push_back("Feltet " + f.name + " har ukjent type «" + std::string(1, f.type) +
                                 "»; verdiene leses som rå byte.");
        h.fields.push_back(std::move(f));
    }
    // The header disagrees with the file: readable around, but not to be written behind.
    const auto disagree = [&h](std::string w) {
        // Only the first message is kept here, while all of them go to warnings; the copy must be
        // made before w is moved.
        if (h.disagreement.empty()) h.disagreement = w;
        h.warnings.push_back(std::move(w));
    };
    for (std::string& w : clipped) disagree(std::move(w));
    if (dropped > 0) {
        if (h.fields.empty())
            refuse(fileName, "ingen av feltene får plass i postlengden " + std::to_string(h.recordLength));
        disagree(std::to_string(dropped) + " felt ligger utenfor postlengden " +
                 std::to_string(h.recordLength) + " og er utelatt.");
    } else if (clipped.empty() && offset != h.recordLength) {
        // Reached only when the fields fill less than the record, since a larger sum would have
        // clipped or dropped a field. The count in the message includes the deletion flag.
        disagree("Postlengden " + std::to_string(h.recordLength) + " stemmer ikke med feltene (" +
                 std::to_string(offset) + " byte).");
    }
    for (FieldDef& f : h.fields) {
        // Waits until all fields are read, because the _NullFlags column may come after the fields
        // it describes. A column of one byte holds bits 0 to 7, so bit 8 becomes -1; without such
        // a column every bit does. The cast keeps the comparison signed, so -1 stays as it is.
        if (f.nullBit >= static_cast<int>(h.nullFlagsLength * 8)) f.nullBit = -1;
        if (f.varLengthBit >= static_cast<int>(h.nullFlagsLength * 8)) f.varLengthBit = -1;
    }
    // The views point into the names in h.fields, which must not change while the set is in use.
    // Names are compared with case, and repeated fields are kept.
    std::set<std::string_view> seen;
    for (const FieldDef& f : h.fields)
        if (!f.name.empty() && !seen.insert(f.name).second)
            h.warnings.push_back("Feltnavnet " + f.name + " forekommer flere ganger.");

    // The test before the subtraction keeps the unsigned difference from wrapping, and the
    // division leaves out a partial last record. A file of 1000 bytes with a header of 129 and
    // records of 20 has 871 / 20 = 43 complete records.
    const uint64_t complete = fileSize > h.headerLength ? (fileSize - h.headerLength) / h.recordLength : 0;
    if (h.headerRecordCount > complete)
        disagree("Tabellhodet oppgir " + std::to_string(h.headerRecordCount) +
                 " poster, men filen har plass til bare " + std::to_string(complete) + ".");
    // Goes to warnings only, not through disagree, so h.disagreement does not tell of it.
    if (!h.paddingProblem.empty()) h.warnings.push_back(h.paddingProblem);
    return h;
}

uint64_t tailOffset(const HeaderInfo& h, uint64_t fileSize) {
    // A HeaderInfo not filled by parseHeader may have record length 0, which would otherwise be a
    // divisor.
    if (h.recordLength == 0) return fileSize;
    const uint64_t complete = fileSize > h.headerLength ? (fileSize - h.headerLength) / h.recordLength : 0;
    // A count of 40 in a file with room for 43 records of 20 bytes after a header of 129 gives 129
    // + 800 = 929. When the header length exceeds the file size, the result is the header length
    // and lies past the end.
    return h.headerLength + std::min<uint64_t>(h.headerRecordCount, complete) * h.recordLength;
}

// tail must begin exactly at tailOffset, or the flag bytes are looked for in the wrong places.
// With an empty tail the answer is just the clamped header count.
uint32_t usableRecordCount(const HeaderInfo& h, uint64_t fileSize, std::span<const uint8_t> tail) {
    if (h.recordLength == 0 || fileSize <= h.headerLength) return 0;
    const uint64_t complete = (fileSize - h.headerLength) / h.recordLength;
    uint64_t n = std::min<uint64_t>(h.headerRecordCount, complete);
    // Records past the header's count that look like records: another program appended without the header.
    for (uint64_t off = 0; n < complete && off + h.recordLength <= tail.size(); off += h.recordLength) {
        const uint8_t flag = tail[off];
        // Stops at the first byte that is no deletion flag, so the counted records stay
        // contiguous. With a count of 40, room for 43 and the flags ' ', '*' and 0x1A in the tail,
        // the result is 42.
        if (flag != ' ' && flag != '*') break;
        ++n;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

}  // namespace db

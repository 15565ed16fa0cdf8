// The open table file: positioned reads through a small block cache, OFD byte-range locks for sharing with
// other users of the same drive, and writes ordered so that a crash never loses a record already posted.
#include "platform/db/dbffile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/fileops_internal.h"
#include "platform/db/mapped_file.h"
#include "platform/rtl/datetime.h"

namespace db {

using detail::fileLabel;

namespace detail {

HeaderDate todayHeaderDate(uint8_t version) {
    // The program's one clock, so that tests can pin the date a header gets.
    const rtl::YMD today = rtl::DecodeDate(rtl::Date());
    const std::optional<Flavour> flavour = versionFlavour(version);
    const bool fox = flavour && foxFamily(*flavour);
    return {static_cast<uint8_t>(fox ? today.year % 100 : today.year - 1900),
            static_cast<uint8_t>(today.month), static_cast<uint8_t>(today.day)};
}

}  // namespace detail

std::string systemErrorText(int e) {
    switch (e) {
        case ENOENT:
            return "filen finnes ikke";
        case EACCES:
        case EPERM:
            return "ingen tilgang";
        case EROFS:
            return "stasjonen er skrivebeskyttet";
        case EISDIR:
            return "det er en mappe";
        case ENOTDIR:
            return "en del av stien er ikke en mappe";
        case ENAMETOOLONG:
            return "navnet er for langt";
        case ELOOP:
            return "stien har symbolske lenker som peker i ring";
        case ENOSPC:
            return "disken er full";
        case EDQUOT:
            return "diskkvoten er brukt opp";
        case EFBIG:
            return "filen er blitt for stor";
        case EIO:
            return "lese- eller skrivefeil på disken";
        case ENXIO:
        case ENODEV:
            return "stasjonen er ikke tilgjengelig";
        // Network drives: locks the server cannot give, a file handle the server has forgotten, a server
        // that does not answer.
        case ENOLCK:
            return "stasjonen har ikke flere låser ledige";
        case EINVAL:
        case ENOTSUP:
            return "stasjonen godtar ikke forespørselen; den støtter kanskje ikke låsing av filer";
        case ESTALE:
            return "forbindelsen til filen på nettverksstasjonen er brutt; åpne tabellen på nytt";
        case ETIMEDOUT:
            return "nettverksstasjonen svarer ikke";
        case ECONNRESET:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTDOWN:
        case EHOSTUNREACH:
            return "forbindelsen til nettverksstasjonen er brutt";
        case EAGAIN:
        case EBUSY:
            return "stasjonen er opptatt; prøv igjen om litt";
        case EMFILE:
        case ENFILE:
            return "for mange åpne filer";
        case ENOMEM:
            return "for lite minne";
        default:
            return "uventet systemfeil (feilkode " + std::to_string(e) + ")";
    }
}

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kBlocks = 2;
constexpr size_t kScatteredBytes = 4 * 1024;
constexpr size_t kScatteredBlocks = 32;  // a screenful of scattered rows and some
constexpr size_t kHeaderReadBytes = 64 * 1024;
// Bytes a read of the records past the header's count takes at a time.
constexpr size_t kTailCheckBytes = 1024 * 1024;
constexpr auto kHeaderLockWait = std::chrono::seconds(5);

}  // namespace

struct DbfFile::Impl {
    std::filesystem::path path;
    int fd = -1;
    ShareMode mode = ShareMode::Shared;
    std::string readOnlyReason;  // set when writes are refused
    HeaderInfo info;
    uint32_t count = 0;
    uint64_t fileSize = 0;
    FileIdentity opened;              // the file as opened: what the path must still name when we write
    FileOps* ops = &systemFileOps();  // the calls the table was opened with

    struct Block {
        uint32_t first = 0;  // record number of the first record held; 0 when empty
        uint32_t n = 0;
        uint64_t lastUse = 0;
        std::vector<uint8_t> data;
    };
    Block blocks[kBlocks + kScatteredBlocks];
    // The file mapped where the table's calls map it: records are served in place, not copied into a
    // block; the blocks serve what lies past the mapping, and every read where the calls do not map.
    MappedFile mapped;
    uint64_t tick = 0;
    uint32_t perBlock = 1;
    uint32_t perScattered = 1;  // records of a read out of turn
    uint32_t nextInTurn = 1;    // the record after the block read last
    RecordWriteHook* hook = nullptr;
    bool ownsMark = false;  // byte 14 is our mark: we hold kPendingLock

    ~Impl() {
        if (fd >= 0) ops->close(fd);
    }

    std::string name() const { return fileLabel(path); }

    void mapFile() {
        mapped.unmap();
        if (fileSize > info.headerLength) mapped.map(*ops, fd, fileSize);
    }
    // A read of the mapping met a page the file no longer holds: another program has shortened it. The
    // records it still holds are counted, and it is mapped again.
    void mappingHit() {
        fileSize = currentSize();
        const uint64_t fit =
            fileSize > info.headerLength ? (fileSize - info.headerLength) / info.recordLength : 0;
        if (fit < count) count = static_cast<uint32_t>(fit);
        dropCache();
        mapFile();
    }
    // The record in place in the mapping; nullptr where it is not mapped (count may have dropped).
    const uint8_t* mappedRecord(uint32_t recno) {
        const uint64_t off = offsetOf(recno);
        const size_t len = info.recordLength;
        // Past the mapping: the file has grown since (appends), so it is mapped again.
        if (!mapped.covers(off, len) && currentSize() >= off + len) {
            fileSize = currentSize();
            mapFile();
        }
        if (!mapped.covers(off, len)) return nullptr;
        if (inFile(off, len)) return mapped.data() + off;
        mappingHit();
        if (recno > count || !mapped.covers(off, len) || !inFile(off, len)) return nullptr;
        return mapped.data() + off;
    }
    // A shortened file faults in its pages wholly past the new end (the guard puts zeros there), and the
    // page the end now falls in reads as zeros past it. A file is shortened from its end, so a record whose
    // last byte reads as not zero is still in the file; for one whose last byte is zero, the size tells.
    bool inFile(uint64_t off, size_t len) {
        return mapped.data()[off + len - 1] != 0 || off + len <= currentSize();
    }

    void dropCache() {
        for (Block& b : blocks) b.first = b.n = 0;
    }

    uint64_t offsetOf(uint32_t recno) const {
        return info.headerLength + static_cast<uint64_t>(recno - 1) * info.recordLength;
    }

    void checkRecno(uint32_t recno) const {
        if (recno == 0 || recno > count)
            throw EDatabaseError(ErrorKind::NotFound, "Post " + std::to_string(recno) +
                                                          " finnes ikke i tabellen " + name() + " (den har " +
                                                          std::to_string(count) + " poster).");
    }

    void checkWritable() const {
        if (!readOnlyReason.empty()) throw EDatabaseError(ErrorKind::ReadOnly, readOnlyReason);
    }

    uint64_t currentSize() const { return identityOf(*ops, fd, path).size; }

    // Count from the header on disk plus complete records appended past it by programs that skip the header
    // (or by an append cut off before it counted them), however far: open, refresh and append go by the
    // same rule.
    uint32_t countOnDisk(uint64_t size, uint32_t headerCount, uint64_t maxTail = UINT64_MAX) {
        HeaderInfo h = info;
        h.headerRecordCount = headerCount;
        uint64_t off = tailOffset(h, size);
        uint32_t n = usableRecordCount(h, size);
        const uint64_t end = off + std::min<uint64_t>(size > off ? size - off : 0, maxTail);
        // Whole records a chunk, so that each chunk goes on where the last one stopped.
        const uint64_t chunk = std::max<uint64_t>(1, kTailCheckBytes / info.recordLength) * info.recordLength;
        std::vector<uint8_t> tail;
        while (off < end) {
            tail.resize(std::min(chunk, end - off));
            tail.resize(readAll(*ops, fd, tail.data(), tail.size(), off, path));
            h.headerRecordCount = n;
            const uint32_t m = usableRecordCount(h, size, tail);
            const uint64_t whole = tail.size() / info.recordLength;
            if (m - n < whole || whole == 0) return m;  // something that is no record: the end
            n = m;
            off += whole * info.recordLength;
        }
        return n;
    }

    uint32_t readHeaderCount() {
        uint8_t b[8];
        if (readAll(*ops, fd, b, sizeof b, 0, path) != sizeof b)
            throw EDatabaseError(ErrorKind::Damaged,
                                 "Tabellen " + name() + " kan ikke leses: tabellhodet er blitt borte.");
        return detail::le32(b + 4);
    }

    void lockHeader() {
        const auto until = std::chrono::steady_clock::now() + kHeaderLockWait;
        while (!lockByte(*ops, fd, kLockBase, F_WRLCK, path)) {
            if (std::chrono::steady_clock::now() >= until)
                throw EDatabaseError(ErrorKind::InUse,
                                     "Tabellen " + name() +
                                         " er låst av en annen bruker som lagrer i den; prøv igjen om litt.");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void unlockHeader() { lockByte(*ops, fd, kLockBase, F_UNLCK, path); }

    struct HeaderLock {
        struct Held {};
        Impl& d;
        explicit HeaderLock(Impl& impl) : d(impl) { d.lockHeader(); }
        HeaderLock(Impl& impl, Held) : d(impl) {}  // taken already
        ~HeaderLock() {
            try {
                d.unlockHeader();
            } catch (...) {
            }
        }
    };

    // Under the header lock, before any write: the path still names the file we opened, and its header still
    // has the layout we read. Otherwise our writes would land in a file nobody opens again, or inside another
    // table's header.
    void checkStillTheTable() {
        const FileIdentity now = identityOf(*ops, fd, path);
        FileIdentity named;
        const bool found = ops->identityOfPath(path.c_str(), named) == 0;
        if (now.links == 0 || !found || !(named == opened))
            throw EDatabaseError(ErrorKind::Damaged,
                                 "Tabellen " + name() +
                                     " er erstattet eller slettet av et annet program og må åpnes på nytt; "
                                     "ingenting er lagret.");
        uint8_t b[12];
        if (readAll(*ops, fd, b, sizeof b, 0, path) != sizeof b || b[0] != info.version ||
            detail::le16(b + 8) != info.headerLength || detail::le16(b + 10) != info.recordLength)
            throw EDatabaseError(
                ErrorKind::Damaged,
                "Tabellen " + name() +
                    " er skrevet om med en annen oppbygning av et annet program og må åpnes på "
                    "nytt; ingenting er lagret.");
    }

    // The first of the first and the last record that does not begin with ' ' or '*' (0: both do): a header
    // or record length that is off shifts every record.
    uint32_t firstRecordWithoutFlag() {
        for (uint32_t r : {uint32_t{1}, count}) {
            if (r == 0 || r > count) continue;
            uint8_t flag = 0;
            if (readAll(*ops, fd, &flag, 1, offsetOf(r), path) == 1 && flag != ' ' && flag != '*') return r;
        }
        return 0;
    }

    // An append cut off by a crash leaves its records past the header's count (the records are synced before
    // the header counts them), or part of a record and no end-of-file byte. Readers disagree over both, so
    // an opening for writing settles it under the header lock: whole records are taken in (they were
    // written as posted; the count is what lags), a torn one past them is cut off, the end-of-file byte is
    // written. A header lock another user holds means that user is writing: nothing is done then.
    void repairInterruptedAppend() {
        const uint64_t end = offsetOf(count + 1);
        uint8_t last = 0;
        const bool eofThere = fileSize > end && readAll(*ops, fd, &last, 1, end, path) == 1 && last == 0x1A;
        if (count == info.headerRecordCount && eofThere) return;
        if (!lockByte(*ops, fd, kLockBase, F_WRLCK, path)) return;
        HeaderLock lock(*this, HeaderLock::Held{});
        checkStillTheTable();
        fileSize = currentSize();
        info.headerRecordCount = readHeaderCount();
        count = countOnDisk(fileSize, info.headerRecordCount);
        const uint64_t at = offsetOf(count + 1);
        const bool eofNow = fileSize > at && readAll(*ops, fd, &last, 1, at, path) == 1 && last == 0x1A;
        if (!eofNow) {
            // Past the last record: nothing, or less than a record (torn), or what is no record at all. Only
            // the first two are an interrupted append's; the third is left for check to name.
            if (fileSize > at && fileSize - at >= info.recordLength) return;
            if (fileSize > at && ops->truncate(fd, at) != 0) throwIoError(path, "kan ikke skrives", errno);
            const uint8_t eof = 0x1A;
            writeAll(*ops, fd, &eof, 1, at, path);
            syncFile(*ops, fd, path);
            fileSize = at + 1;
        }
        if (count != info.headerRecordCount) {
            uint8_t b[4];
            detail::putLe32(b, count);
            writeAll(*ops, fd, b, 4, 4, path);
            syncFile(*ops, fd, path);
            info.headerRecordCount = count;
        }
    }

    // Date (and count) of the header; clearPending also clears byte 14 in the same sync.
    void writeHeaderDate(std::optional<uint32_t> newCount, bool clearPending = false) {
        const auto date = detail::todayHeaderDate(info.version);
        uint8_t b[7];
        b[0] = date.yy;
        b[1] = date.mm;
        b[2] = date.dd;
        if (clearPending) {
            const uint8_t zero = 0;
            writeAll(*ops, fd, &zero, 1, 14, path);
            info.updatePending = false;
        }
        if (newCount) {
            detail::putLe32(b + 3, *newCount);
            writeAll(*ops, fd, b, 7, 1, path);
        } else {
            uint8_t cur[3];
            if (!clearPending && readAll(*ops, fd, cur, 3, 1, path) == 3 && std::memcmp(cur, b, 3) == 0)
                return;
            writeAll(*ops, fd, b, 3, 1, path);
        }
        syncFile(*ops, fd, path);
        if (clearPending) releaseMark();
        info.updateYear = headerYear(b[0]);
        info.updateMonth = b[1];
        info.updateDay = b[2];
    }

    // Byte 14 on disk, synced: from here on a crash leaves the mark for whoever writes or opens next. Its
    // lock is held as long as the mark is ours; a mark another living user holds (its clearing failed) is
    // left to it.
    void markPending() {
        if (!ownsMark) ownsMark = lockByte(*ops, fd, kPendingLock, F_WRLCK, path);
        const uint8_t one = 1;
        writeAll(*ops, fd, &one, 1, 14, path);
        syncFile(*ops, fd, path);
        info.updatePending = true;
    }
    void releaseMark() noexcept {
        if (!ownsMark) return;
        ownsMark = false;
        try {
            lockByte(*ops, fd, kPendingLock, F_UNLCK, path);
        } catch (...) {
        }
    }
    // After a failed keyed write: the index is back as it was, so our mark goes (best effort: a mark left
    // only brings a rebuild of the index by whoever writes next).
    void unmarkPendingQuietly() {
        if (!ownsMark) return;
        try {
            const uint8_t zero = 0;
            writeAll(*ops, fd, &zero, 1, 14, path);
            syncFile(*ops, fd, path);
            info.updatePending = false;
            releaseMark();
        } catch (...) {
        }
    }
    // A record write that failed may have left part of it: the old bytes go back (false when they cannot).
    bool putBackQuietly(uint32_t recno, const uint8_t* old) noexcept {
        try {
            writeRecordBytes(recno, old);
            return true;
        } catch (...) {
            return false;
        }
    }
    // Before a write under the header lock, and after it: the index catches up, and learns the table as
    // the write leaves it.
    void settleHook(DbfFile& self) {
        if (hook) hook->settle(self);
    }
    void tellWritten(DbfFile& self) noexcept {
        if (hook) hook->written(self);
    }
    void writeRecordBytes(uint32_t recno, const uint8_t* data) {
        const size_t len = info.recordLength;
        writeAll(*ops, fd, data, len, offsetOf(recno), path);
        syncFile(*ops, fd, path);
        if (Block* b = find(recno))
            std::memcpy(b->data.data() + static_cast<size_t>(recno - b->first) * len, data, len);
    }

    Block* find(uint32_t recno) {
        for (Block& b : blocks)
            if (b.first != 0 && recno >= b.first && recno < b.first + b.n) return &b;
        return nullptr;
    }

    // Reads the block of records holding recno. Records read in turn come a block of perBlock at a time;
    // one read out of turn (a tag's order over scattered records) brings only its page's few neighbours, so
    // that a screenful of scattered rows does not read a whole block a row. A block of the same range
    // already held (shorter: the table has grown since) is the one reloaded, and any other block holding
    // records of the new one goes: two copies of a record would go stale apart. nullptr when the file no
    // longer holds recno: another program cut it short, and the count follows the file.
    Block* load(uint32_t recno) {
        const bool inTurn = recno == nextInTurn;
        const uint32_t span = inTurn ? perBlock : perScattered;
        const uint32_t first = (recno - 1) / span * span + 1;
        // Whole blocks and scattered pages each have slots of their own.
        Block* const from = inTurn ? blocks : blocks + kBlocks;
        Block* const to = inTurn ? blocks + kBlocks : std::end(blocks);
        Block* victim = nullptr;
        for (Block* b = from; b != to; ++b)
            if (b->first == first) victim = b;
        if (!victim) {
            victim = from;
            for (Block* b = from; b != to; ++b) {
                if (b->first == 0) {
                    victim = b;
                    break;
                }
                if (b->lastUse < victim->lastUse) victim = b;
            }
        }
        const uint32_t n = std::min<uint32_t>(span, count - first + 1);
        for (Block& b : blocks)
            if (&b != victim && b.first != 0 && b.first < first + n && first < b.first + b.n)
                b.first = b.n = 0;
        victim->data.resize(static_cast<size_t>(span) * info.recordLength);
        victim->first = 0;
        const size_t want = static_cast<size_t>(n) * info.recordLength;
        const size_t got = readAll(*ops, fd, victim->data.data(), want, offsetOf(first), path);
        const auto have = static_cast<uint32_t>(got / info.recordLength);
        if (have < n) {
            count = first - 1 + have;
            dropCache();
            fileSize = currentSize();
        }
        if (have == 0 || first + have <= recno) return nullptr;
        victim->first = first;
        victim->n = have;
        nextInTurn = first + have;
        return victim;
    }
};

DbfFile::DbfFile() : d(std::make_unique<Impl>()) {}
DbfFile::~DbfFile() = default;

std::unique_ptr<DbfFile> DbfFile::open(const std::filesystem::path& path, OpenMode how,
                                       const OpenOptions& options) {
    const ShareMode mode = how == OpenMode::Exclusive ? ShareMode::Exclusive : ShareMode::Shared;
    bool readOnly = how == OpenMode::ReadOnly;
    std::unique_ptr<DbfFile> f(new DbfFile());
    Impl& d = *f->d;
    d.path = path;
    d.mode = mode;
    d.ops = options.fileOps;
    const int flags = O_CLOEXEC | O_NONBLOCK;  // no hang on a FIFO
    d.fd = d.ops->open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | flags, 0);
    // A table that may be read but not written (write-protected, on a read-only drive) opens for reading.
    int refusedWrite = 0;
    if (d.fd < 0 && !readOnly && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        refusedWrite = errno;
        d.fd = d.ops->open(path.c_str(), O_RDONLY | flags, 0);
        if (d.fd < 0) errno = refusedWrite;
        readOnly = d.fd >= 0;
    }
    if (d.fd < 0) {
        const int e = errno;
        if (e == ENOENT) {
            const auto dir = path.parent_path();
            throw EDatabaseError(ErrorKind::NotFound,
                                 "Finner ikke tabellen " + fileLabel(path) + " i " +
                                     (dir.empty() ? std::string("arbeidsmappen") : dir.string()) + ".");
        }
        throwIoError(path, "kan ikke åpnes", e);
    }
    FileIdentity id;
    if (d.ops->identity(d.fd, id) != 0) throwIoError(path, "kan ikke åpnes", errno);
    if (!id.regular)
        throw EDatabaseError(ErrorKind::Damaged,
                             "Tabellen " + fileLabel(path) + " kan ikke åpnes: det er ikke en fil.");

    // A read-only descriptor can hold only read locks, so read-only openings are always shared.
    const bool exclusive = mode == ShareMode::Exclusive && !readOnly;
    if (!lockByte(*d.ops, d.fd, kOpenLock, exclusive ? F_WRLCK : F_RDLCK, path)) {
        throw EDatabaseError(ErrorKind::InUse, "Tabellen " + fileLabel(path) +
                                                   " er i bruk av en annen bruker og kan ikke åpnes " +
                                                   (exclusive ? "eksklusivt" : "nå") + ".");
    }
    d.fileSize = id.size;
    d.opened = id;
    std::vector<uint8_t> head(std::min<uint64_t>(d.fileSize, kHeaderReadBytes));
    head.resize(readAll(*d.ops, d.fd, head.data(), head.size(), 0, path));
    d.info = parseHeader(head, d.fileSize, fileLabel(path));
    d.perBlock = static_cast<uint32_t>(std::max<size_t>(1, kBlockBytes / d.info.recordLength));
    d.perScattered = static_cast<uint32_t>(std::max<size_t>(1, kScatteredBytes / d.info.recordLength));
    d.count = d.countOnDisk(d.fileSize, d.info.headerRecordCount);
    const std::string label = "Tabellen " + fileLabel(path) + " er åpnet bare for lesing";
    const auto lowerFirst = [](std::string s) {
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
        return s;
    };
    // Records written behind a header that disagrees with the file would land on real records, or where
    // other programs look for field descriptors.
    if (refusedWrite)
        d.readOnlyReason = label + ": " + systemErrorText(refusedWrite) + ".";
    else if (readOnly)
        d.readOnlyReason = label + " og kan ikke endres.";
    else if (d.info.headerLength > d.fileSize)
        d.readOnlyReason = label + ": tabellhodet oppgir lengden " + std::to_string(d.info.headerLength) +
                           ", men filen har bare " + std::to_string(d.fileSize) + " byte.";
    else if (!d.info.terminated)
        d.readOnlyReason = label + ": feltbeskrivelsene i tabellhodet slutter ikke med 0x0D.";
    else if (!d.info.disagreement.empty())
        d.readOnlyReason = label + ": " + lowerFirst(d.info.disagreement);
    else if (const uint32_t bad = d.firstRecordWithoutFlag(); bad != 0)
        d.readOnlyReason = label + ": post " + std::to_string(bad) +
                           " begynner ikke med et slettemerke, så tabellhodet stemmer trolig ikke med filen.";
    else if (!d.info.paddingProblem.empty())
        d.readOnlyReason = label + ": " + lowerFirst(d.info.paddingProblem);
    // The repair is for the other readers' sake: a table it cannot settle now (a full disk) still opens, and
    // our own reads and appends go by the records past the count in any case.
    if (d.readOnlyReason.empty()) {
        try {
            d.repairInterruptedAppend();
        } catch (const EDatabaseError&) {
        }
    }
    d.mapFile();
    return f;
}

void DbfFile::create(const std::filesystem::path& path, uint8_t version, const std::vector<NewField>& fields,
                     uint8_t languageDriver, const OpenOptions& options) {
    FileOps* ops = options.fileOps;
    const std::string name = fileLabel(path);
    auto refuse = [&](const std::string& cause, ErrorKind kind = ErrorKind::InvalidValue) {
        throw EDatabaseError(kind, "Tabellen " + name + " kan ikke opprettes: " + cause + ".");
    };
    const std::optional<Flavour> flavour = versionFlavour(version);
    const bool db7 = flavour == Flavour::DBase7;
    const bool vfp = flavour == Flavour::VisualFoxPro;
    // 0xFB is read but not created.
    const bool fox = vfp || version == 0xF5;
    if (!(db7 || fox || version == 0x03 || version == 0x83 || version == 0x8B))
        refuse("versjonsbyten " + std::to_string(version) + " støttes ikke");
    const size_t descSize = db7 ? 48 : 32;
    const size_t nameMax = db7 ? 31 : 10;
    uint64_t recordLength = 1;
    for (const NewField& nf : fields) {
        if (nf.name.empty() || nf.name.size() > nameMax)
            refuse("feltnavnet «" + nf.name + "» må ha 1 til " + std::to_string(nameMax) + " tegn");
        for (char c : nf.name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') ||
                static_cast<unsigned char>(c) > 0x7E)
                refuse("feltnavnet «" + nf.name + "» kan bare ha bokstavene A–Z, sifre og _");
        uint32_t maxLen = 254;
        switch (nf.type) {
            case 'C':
                maxLen = fox ? 65535 : 254;
                break;
            case 'N':
            case 'F':
                maxLen = 20;
                break;
            case 'D':
                maxLen = 8;
                break;
            case 'L':
                maxLen = 1;
                break;
            case 'M':
                maxLen = 10;
                break;
            default:
                refuse("felttypen «" + std::string(1, nf.type) + "» i feltet " + nf.name +
                       " kan ikke opprettes");
        }
        const bool fixed = nf.type == 'D' || nf.type == 'L' || (nf.type == 'M' && !vfp);
        if (nf.length == 0 || nf.length > maxLen || (fixed && nf.length != maxLen) ||
            (nf.type == 'M' && vfp && nf.length != 4))
            refuse("feltet " + nf.name + " kan ikke ha lengden " + std::to_string(nf.length));
        if (nf.decimals != 0 && (nf.type != 'N' && nf.type != 'F'))
            refuse("feltet " + nf.name + " kan ikke ha desimaler");
        if (nf.decimals != 0 && nf.decimals + 2u > nf.length)
            refuse("feltet " + nf.name + " har for mange desimaler for bredden " + std::to_string(nf.length));
        recordLength += nf.length;
    }
    if (recordLength > 65535) refuse("postene blir lengre enn 65535 byte");
    const uint64_t headerLength = (db7 ? 68 : 32) + descSize * fields.size() + 1 + (vfp ? 263 : 0);
    if (headerLength > 65535) refuse("for mange felt");

    std::vector<uint8_t> h(headerLength + 1, 0);
    const auto date = detail::todayHeaderDate(version);
    h[0] = version;
    h[1] = date.yy;
    h[2] = date.mm;
    h[3] = date.dd;
    detail::putLe16(&h[8], static_cast<uint32_t>(headerLength));
    detail::putLe16(&h[10], static_cast<uint32_t>(recordLength));
    h[29] = languageDriver;
    if (db7) {
        const char* driver = nullptr;
        switch (codePageOfDriver(languageDriver)) {
            case 1252:
                driver = "DBWINUS0";
                break;
            case 437:
                driver = "DB437US0";
                break;
            case 850:
                driver = "DB850US0";
                break;
            case 865:
                driver = "DB865NO0";
                break;
            case 866:
                driver = "DB866RU0";
                break;
            default:
                break;
        }
        if (driver) std::memcpy(&h[32], driver, std::strlen(driver));
    }
    size_t pos = db7 ? 68 : 32;
    uint32_t offset = 1;
    for (const NewField& nf : fields) {
        uint8_t* dsc = &h[pos];
        std::memcpy(dsc, nf.name.data(), nf.name.size());
        if (db7) {
            dsc[32] = static_cast<uint8_t>(nf.type);
            dsc[33] = static_cast<uint8_t>(nf.length);
            dsc[34] = nf.decimals;
        } else {
            dsc[11] = static_cast<uint8_t>(nf.type);
            if (fox) detail::putLe32(dsc + 12, offset);
            dsc[16] = static_cast<uint8_t>(nf.length & 0xFF);
            dsc[17] = nf.type == 'C' ? static_cast<uint8_t>(nf.length >> 8) : nf.decimals;
        }
        offset += nf.length;
        pos += descSize;
    }
    h[pos] = 0x0D;
    h[headerLength] = 0x1A;

    // Emptied only under the lock of an exclusive opening: a table another user has open is not rewritten
    // under their feet.
    const int fd = ops->open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) throwIoError(path, "kan ikke opprettes", errno);
    try {
        if (!lockByte(*ops, fd, kOpenLock, F_WRLCK, path))
            refuse("den er i bruk av en annen bruker", ErrorKind::InUse);
        if (ops->truncate(fd, 0) != 0) throwIoError(path, "kan ikke opprettes", errno);
        writeAll(*ops, fd, h.data(), h.size(), 0, path);
        syncFile(*ops, fd, path);
    } catch (...) {
        ops->close(fd);
        throw;
    }
    ops->close(fd);
}

const std::filesystem::path& DbfFile::path() const {
    return d->path;
}
FileOps& DbfFile::fileOps() const {
    return *d->ops;
}
const HeaderInfo& DbfFile::info() const {
    return d->info;
}
ShareMode DbfFile::mode() const {
    return d->mode;
}
bool DbfFile::readOnly() const {
    return !d->readOnlyReason.empty();
}
const std::string& DbfFile::readOnlyReason() const {
    return d->readOnlyReason;
}

int DbfFile::fieldIndex(std::string_view name) const {
    const auto& fs = d->info.fields;
    for (size_t i = 0; i < fs.size(); ++i)
        if (detail::sameIgnoringCase(fs[i].name, name)) return static_cast<int>(i);
    return -1;
}

uint32_t DbfFile::recordCount() const {
    return d->count;
}

const uint8_t* DbfFile::record(uint32_t recno) {
    d->checkRecno(recno);
    if (const uint8_t* rec = recordIfPresent(recno)) return rec;
    throw EDatabaseError(ErrorKind::Damaged, "Post " + std::to_string(recno) + " i tabellen " + d->name() +
                                                 " kan ikke leses: filen er blitt kortere.");
}

const uint8_t* DbfFile::recordIfPresent(uint32_t recno) {
    if (recno == 0 || recno > d->count) return nullptr;
    if (d->mapped.mapped()) {
        if (const uint8_t* rec = d->mappedRecord(recno)) return rec;
        if (recno > d->count) return nullptr;
    }
    Impl::Block* b = d->find(recno);
    if (!b) b = d->load(recno);
    if (!b) return nullptr;
    b->lastUse = ++d->tick;
    return b->data.data() + static_cast<size_t>(recno - b->first) * d->info.recordLength;
}

const uint8_t* DbfFile::recordsInPlace(uint32_t first, uint32_t max, uint32_t& count, bool checkEnd) {
    count = 0;
    if (first == 0 || first > d->count || max == 0 || !d->mapped.mapped()) return nullptr;
    const size_t len = d->info.recordLength;
    const uint64_t off = d->offsetOf(first);
    if (off + len > d->mapped.size()) return nullptr;
    uint32_t n = std::min<uint32_t>(max, d->count - first + 1);
    n = static_cast<uint32_t>(std::min<uint64_t>(n, (d->mapped.size() - off) / len));
    // The last record of the run still in the file means every one before it is (see inFile).
    if (checkEnd && !d->inFile(off + uint64_t{n - 1} * len, len)) {
        d->mappingHit();
        if (first > d->count) return nullptr;
        n = std::min<uint32_t>(n, d->count - first + 1);
        n = static_cast<uint32_t>(
            std::min<uint64_t>(n, d->mapped.size() > off ? (d->mapped.size() - off) / len : 0));
        if (n == 0 || !d->inFile(off + uint64_t{n - 1} * len, len)) return nullptr;
    }
    count = n;
    return d->mapped.data() + off;
}

bool DbfFile::heldInPlace(uint32_t recno) {
    const uint64_t off = d->offsetOf(recno);
    const size_t len = d->info.recordLength;
    if (recno >= 1 && recno <= d->count && d->mapped.covers(off, len) && d->inFile(off, len)) return true;
    d->mappingHit();
    return false;
}

bool DbfFile::isDeleted(uint32_t recno) {
    return record(recno)[0] == '*';
}

void DbfFile::readFresh(uint32_t recno, uint8_t* dst) {
    d->checkRecno(recno);
    const size_t len = d->info.recordLength;
    if (readAll(*d->ops, d->fd, dst, len, d->offsetOf(recno), d->path) != len)
        throw EDatabaseError(ErrorKind::Damaged, "Post " + std::to_string(recno) + " i tabellen " +
                                                     d->name() + " kan ikke leses: filen er blitt kortere.");
    if (Impl::Block* b = d->find(recno))
        std::memcpy(b->data.data() + static_cast<size_t>(recno - b->first) * len, dst, len);
}

void DbfFile::refresh() {
    d->dropCache();
    d->fileSize = d->currentSize();
    const uint32_t headerCount = d->readHeaderCount();
    d->info.headerRecordCount = headerCount;
    d->count = d->countOnDisk(d->fileSize, headerCount);
    if (!d->mapped.mapped() || d->mapped.hit() || d->mapped.size() != d->fileSize) d->mapFile();
}

bool DbfFile::lockRecord(uint32_t recno) {
    d->checkWritable();
    d->checkRecno(recno);
    return lockByte(*d->ops, d->fd, recordLockOffset(recno), F_WRLCK, d->path);
}

void DbfFile::unlockRecord(uint32_t recno) {
    if (!d->readOnlyReason.empty()) return;
    lockByte(*d->ops, d->fd, recordLockOffset(recno), F_UNLCK, d->path);
}

void DbfFile::writeRecord(uint32_t recno, const uint8_t* data) {
    d->checkWritable();
    d->checkRecno(recno);
    const size_t len = d->info.recordLength;
    // The lock first: a write that cannot have it fails with nothing written, so the record stays as the
    // user still sees it in editing.
    Impl::HeaderLock lock(*d);
    d->checkStillTheTable();
    d->settleHook(*this);
    // A record the file no longer holds (another program cut it short) is not written back into a hole.
    if (d->offsetOf(recno) + len > d->currentSize())
        throw EDatabaseError(ErrorKind::Damaged, "Post " + std::to_string(recno) +
                                                     " finnes ikke lenger i tabellen " + d->name() +
                                                     ": filen er blitt kortere; ingenting er lagret.");
    std::vector<uint8_t> old;
    if (d->hook) {
        old.resize(len);
        if (readAll(*d->ops, d->fd, old.data(), len, d->offsetOf(recno), d->path) != len)
            throw EDatabaseError(ErrorKind::Damaged,
                                 "Post " + std::to_string(recno) + " i tabellen " + d->name() +
                                     " kan ikke leses: filen er blitt kortere; ingenting er lagret.");
    }
    if (!d->hook || !d->hook->affects(old.data(), data)) {
        d->writeRecordBytes(recno, data);
        d->writeHeaderDate(std::nullopt);
        d->tellWritten(*this);
        return;
    }
    // The index first, then the record: a failure on either side puts the index back and leaves the
    // record as it was.
    RecordWriteHook& hook = *d->hook;
    d->markPending();
    bool recordTouched = false;
    try {
        hook.begin();
        hook.change(recno, old.data(), data);
        hook.flush();
        recordTouched = true;
        d->writeRecordBytes(recno, data);
    } catch (...) {
        hook.rollback();
        d->unmarkPendingQuietly();
        // The index learns the table as it is only when the record is known to be as it was.
        if (!recordTouched || d->putBackQuietly(recno, old.data())) d->tellWritten(*this);
        throw;
    }
    hook.end();
    d->writeHeaderDate(std::nullopt, d->ownsMark);
    d->tellWritten(*this);
}

uint32_t DbfFile::appendRecord(const uint8_t* data) {
    return appendRecords(data, 1);
}

uint32_t DbfFile::appendRecords(const uint8_t* data, uint32_t count) {
    d->checkWritable();
    if (count == 0) return d->count + 1;
    Impl::HeaderLock lock(*d);
    d->checkStillTheTable();
    d->settleHook(*this);
    const uint64_t size = d->currentSize();
    const uint32_t headerCount = d->readHeaderCount();
    // Every record another program left past the count, however far: an append must never overwrite one.
    const uint32_t n = d->countOnDisk(size, headerCount);
    if (static_cast<uint64_t>(n) + count > UINT32_MAX)
        throw EDatabaseError(ErrorKind::InvalidValue, "Tabellen " + d->name() + " kan ikke ha flere poster.");
    const size_t bytes = static_cast<size_t>(count) * d->info.recordLength;
    std::vector<uint8_t> buf(bytes + 1);
    std::memcpy(buf.data(), data, bytes);
    buf[bytes] = 0x1A;
    // Records and EOF reach the disk before the header counts them: a crash in between leaves records that
    // the next opening finds past the header's count.
    const uint64_t pos = d->info.headerLength + static_cast<uint64_t>(n) * d->info.recordLength;
    // With an index, its keys go first (and come out again when the records cannot be written).
    RecordWriteHook* hook = d->hook && d->hook->affects(nullptr, data) ? d->hook : nullptr;
    if (hook) {
        d->markPending();
        try {
            hook->begin();
            for (uint32_t i = 0; i < count; ++i)
                hook->change(n + 1 + i, nullptr, data + static_cast<size_t>(i) * d->info.recordLength);
            hook->flush();
        } catch (...) {
            hook->rollback();
            d->unmarkPendingQuietly();
            throw;
        }
    }
    try {
        writeAll(*d->ops, d->fd, buf.data(), buf.size(), pos, d->path);
        syncFile(*d->ops, d->fd, d->path);
    } catch (...) {
        if (hook) {
            hook->rollback();
            d->unmarkPendingQuietly();
        }
        // A full disk leaves part of a record and no end-of-file byte, which other readers fail on: the file
        // goes back to its old end, with the end-of-file byte after the last record.
        if (d->ops->truncate(d->fd, pos) == 0) {
            const uint8_t eof = 0x1A;
            if (d->ops->pwrite(d->fd, &eof, 1, pos) == 1 && d->ops->sync(d->fd) == 0) d->tellWritten(*this);
        }
        throw;
    }
    if (hook) hook->end();
    d->writeHeaderDate(n + count, hook != nullptr && d->ownsMark);
    d->info.headerRecordCount = n + count;
    d->fileSize = std::max<uint64_t>(size, pos + buf.size());
    if (n < d->count) d->dropCache();  // the file was shorter than we knew: cached records are stale
    d->count = n + count;
    d->tellWritten(*this);
    return n + 1;
}

void DbfFile::setWriteHook(RecordWriteHook* hook) {
    d->hook = hook;
}

void DbfFile::withHeaderLock(const std::function<void()>& fn) {
    d->checkWritable();
    Impl::HeaderLock lock(*d);
    fn();
}

bool DbfFile::unfinishedWriteLeft() {
    uint8_t b = 0;
    if (readAll(*d->ops, d->fd, &b, 1, 14, d->path) != 1) return false;
    d->info.updatePending = b != 0;
    if (!d->info.updatePending || !d->readOnlyReason.empty()) return false;
    if (d->ownsMark) return true;  // ours, left by a write of ours that failed to clear it
    if (!lockByte(*d->ops, d->fd, kPendingLock, F_WRLCK, d->path)) return false;  // its writer lives
    lockByte(*d->ops, d->fd, kPendingLock, F_UNLCK, d->path);
    return true;
}

void DbfFile::clearUpdatePending() {
    d->checkWritable();
    d->writeHeaderDate(std::nullopt, true);
}

TableStamp DbfFile::stamp() {
    const FileIdentity id = identityOf(*d->ops, d->fd, d->path);
    return {d->readHeaderCount(), id.size, id.mtimeNs};
}

bool DbfFile::settleIndex() {
    if (!d->hook || readOnly()) return false;
    uint8_t pending = 0;
    if (readAll(*d->ops, d->fd, &pending, 1, 14, d->path) == 1 && pending == 0 && d->hook->inStep(*this))
        return false;
    if (!lockByte(*d->ops, d->fd, kLockBase, F_WRLCK, d->path)) return false;
    Impl::HeaderLock lock(*d, Impl::HeaderLock::Held{});
    d->checkStillTheTable();
    return d->hook->settle(*this);
}

void DbfFile::markProductionIndex(int field) {
    d->checkWritable();
    Impl::HeaderLock lock(*d);
    d->checkStillTheTable();
    uint8_t b = 0;
    if (readAll(*d->ops, d->fd, &b, 1, 28, d->path) != 1) throwIoError(d->path, "kan ikke leses", EIO);
    b |= 0x01;
    writeAll(*d->ops, d->fd, &b, 1, 28, d->path);
    const bool db7 = d->info.flavour == Flavour::DBase7;
    if (!db7 && field >= 0 && static_cast<size_t>(field) < d->info.fields.size()) {
        const uint8_t one = 1;
        writeAll(*d->ops, d->fd, &one, 1, 32 + 32 * static_cast<uint64_t>(field) + 31, d->path);
    }
    syncFile(*d->ops, d->fd, d->path);
    d->info.productionIndexFlag = true;
    d->tellWritten(*this);
}

std::vector<uint8_t> DbfFile::blankRecord() const {
    std::vector<uint8_t> r(d->info.recordLength, ' ');
    for (const FieldDef& f : d->info.fields) encodeField(d->info, f, Null{}, r.data());
    // a new FoxPro record is empty, not null
    if (d->info.nullFlagsLength) std::memset(r.data() + d->info.nullFlagsOffset, 0, d->info.nullFlagsLength);
    return r;
}

}  // namespace db

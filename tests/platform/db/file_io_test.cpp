// Creating, reading and writing table files through DbfFile: what lands on disk, byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "platform/db/check.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_fixture.h"
#include "tests/platform/db/fileops_fixture.h"

namespace {

using namespace db;

const std::vector<NewField> kFields = {
    {"GRNR", 'N', 8, 1}, {"DATO", 'D', 8}, {"TID", 'C', 5}, {"ALTVRAKET", 'L', 1}, {"MOTAKR", 'C', 20},
};

std::vector<uint8_t> recordWith(const DbfFile& f, double grnr, int32_t day, const std::string& motakr) {
    auto rec = f.blankRecord();
    f.encode(0, grnr, rec.data());
    f.encode(1, DateValue{day}, rec.data());
    f.encode(2, TextValue{"12:30"}, rec.data());
    f.encode(3, true, rec.data());
    f.encode(4, TextValue{motakr}, rec.data());
    return rec;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The header date comes from the program's clock: pinned here to a day whose fields all differ.
struct PinnedClock {
    PinnedClock() { rtl::SetClockForTesting(rtl::EncodeDate(2003, 4, 9) + 0.75); }
    ~PinnedClock() { rtl::SetClockForTesting(std::nullopt); }
    std::tm tm() const {
        std::tm t{};
        t.tm_year = 103;
        t.tm_mon = 3;
        t.tm_mday = 9;
        return t;
    }
};

TEST(FileIo, EachFlavourWritesWhatItReads) {
    struct Case {
        uint8_t version;
        Flavour flavour;
        int yearByte;  // header date: dBase counts from 1900, FoxPro keeps two digits
    };
    const PinnedClock clock;
    const std::tm tm = clock.tm();
    const std::vector<Case> cases = {
        {0x03, Flavour::DBase3, tm.tm_year},
        {0x83, Flavour::DBase3, tm.tm_year},
        {0x8B, Flavour::DBase4, tm.tm_year},
        {0x04, Flavour::DBase7, tm.tm_year},
        {0x8C, Flavour::DBase7, tm.tm_year},
        {0x30, Flavour::VisualFoxPro, (tm.tm_year + 1900) % 100},
        {0xF5, Flavour::FoxPro, (tm.tm_year + 1900) % 100},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const auto path = dir / "KESP01.DBF";
        DbfFile::create(path, c.version, kFields, 0x66);
        {
            auto f = DbfFile::open(path, OpenMode::Shared);
            EXPECT_EQ(f->info().flavour, c.flavour);
            EXPECT_EQ(f->info().codePage, 865);
            EXPECT_TRUE(f->info().warnings.empty()) << f->info().warnings.front();
            EXPECT_EQ(f->recordCount(), 0u);
            EXPECT_EQ(f->appendRecord(recordWith(*f, 12.5, 38428, "Havbruk Æøå AS").data()), 1u);
            EXPECT_EQ(f->appendRecord(recordWith(*f, 13, 38429, "Nord").data()), 2u);
        }
        auto f = DbfFile::open(path, OpenMode::Shared);
        ASSERT_EQ(f->recordCount(), 2u);
        EXPECT_EQ(f->decode(0, f->record(1)), Value(12.5));
        EXPECT_EQ(f->decode(1, f->record(1)), Value(DateValue{38428}));
        EXPECT_EQ(f->decode(2, f->record(2)), Value(TextValue{"12:30"}));
        EXPECT_EQ(f->decode(3, f->record(2)), Value(true));
        EXPECT_EQ(f->decode(4, f->record(1)), Value(TextValue{"Havbruk Æøå AS"}));
        const auto bytes = filefixture::readFile(path);
        EXPECT_EQ(bytes[0], c.version);
        EXPECT_EQ(bytes[1], c.yearByte);
        EXPECT_EQ(bytes[2], tm.tm_mon + 1);
        EXPECT_EQ(bytes[3], tm.tm_mday);
        EXPECT_EQ(le32(bytes, 4), 2u);
        EXPECT_EQ(bytes.size(), f->info().headerLength + 2 * f->info().recordLength + 1);
        EXPECT_EQ(bytes.back(), 0x1A);
    }
}

TEST(FileIo, RecordLayoutIsPlainDbase) {
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    DbfFile::create(path, 0x03, kFields, 0x57);
    {
        auto f = DbfFile::open(path, OpenMode::Shared);
        f->appendRecord(recordWith(*f, 7, 38428, "Ålesund").data());
        auto blank = f->blankRecord();
        blank[0] = '*';
        f->appendRecord(blank.data());
    }
    const auto bytes = filefixture::readFile(path);
    const size_t hl = 32 + 5 * 32 + 1;
    ASSERT_EQ(bytes.size(), hl + 2 * 43 + 1);
    EXPECT_EQ(bytes[hl - 1], 0x0D);
    EXPECT_EQ(bytes[29], 0x57);
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 36), "GRNR");
    EXPECT_EQ(bytes[32 + 11], 'N');
    EXPECT_EQ(bytes[32 + 16], 8);
    EXPECT_EQ(bytes[32 + 17], 1);
    const std::string rec1(bytes.begin() + hl, bytes.begin() + hl + 43);
    EXPECT_EQ(rec1, "      7.02005031712:30T\xC5lesund             ");
    const std::string rec2(bytes.begin() + hl + 43, bytes.begin() + hl + 86);
    EXPECT_EQ(rec2, "*" + std::string(42, ' '));
}

TEST(FileIo, UnchangedWriteLeavesTheFileAsItWasSaveTheDate) {
    testsupport::TempDir dir;
    std::vector<std::filesystem::path> files;
    const auto own = dir / "OWN.DBF";
    DbfFile::create(own, 0x8B, kFields);
    {
        auto f = DbfFile::open(own, OpenMode::Shared);
        for (int i = 0; i < 5; ++i) f->appendRecord(recordWith(*f, i, 38000 + i, "x").data());
    }
    files.push_back(own);
    if (!testsupport::corpusDir().empty()) {
        for (const char* name : {"php_dBase_dBaseIV.dbf", "infused_dbase_03.dbf", "php_foxpro_pr90.dbf"})
            files.push_back(testsupport::copyFromCorpus(name, dir.path()));
    }
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto before = filefixture::readFile(path);
        {
            auto f = DbfFile::open(path, OpenMode::Shared);
            for (uint32_t r = 1; r <= f->recordCount(); ++r) {
                std::vector<uint8_t> rec(f->record(r), f->record(r) + f->info().recordLength);
                f->writeRecord(r, rec.data());
            }
        }
        auto after = filefixture::readFile(path);
        ASSERT_EQ(after.size(), before.size());
        std::copy(before.begin() + 1, before.begin() + 4, after.begin() + 1);
        EXPECT_TRUE(after == before);
    }
}

TEST(FileIo, WriteRecordChangesOnlyThatRecord) {
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    DbfFile::create(path, 0x03, kFields);
    auto f = DbfFile::open(path, OpenMode::Shared);
    for (int i = 1; i <= 3; ++i) f->appendRecord(recordWith(*f, i, 38000, "a").data());
    const auto before = filefixture::readFile(path);
    auto rec = recordWith(*f, 99, 38001, "endret");
    f->writeRecord(2, rec.data());
    EXPECT_EQ(f->decode(0, f->record(2)), Value(99.0)) << "the cache follows own writes";
    const auto after = filefixture::readFile(path);
    const size_t hl = f->info().headerLength, rl = f->info().recordLength;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 4; i < after.size(); ++i) {
        if (i >= hl + rl && i < hl + 2 * rl) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), after.begin() + hl + rl));
}

TEST(FileIo, ReadsEveryRecordOfALargeTableInAnyOrder) {
    testsupport::TempDir dir;
    const auto path = dir / "BIG.DBF";
    DbfFile::create(path, 0x03, {{"NR", 'N', 7}, {"NAVN", 'C', 30}});
    const uint32_t n = 7000;  // several cache blocks, and a partial last block
    {
        auto f = DbfFile::open(path, OpenMode::Exclusive);
        const size_t rl = f->info().recordLength;
        std::vector<uint8_t> all;
        for (uint32_t i = 1; i <= n; ++i) {
            auto rec = f->blankRecord();
            f->encode(0, static_cast<double>(i), rec.data());
            f->encode(1, TextValue{"post " + std::to_string(i)}, rec.data());
            all.insert(all.end(), rec.begin(), rec.end());
        }
        EXPECT_EQ(f->appendRecords(all.data(), 10), 1u);
        EXPECT_EQ(f->appendRecord(all.data() + 10 * rl), 11u);
        EXPECT_EQ(f->appendRecords(all.data() + 11 * rl, n - 11), 12u);
    }
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(f->recordCount(), n);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i + 1;
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    order.insert(order.begin(), {1, n, 1, n - 1, 2});
    for (uint32_t r : order) {
        const uint8_t* rec = f->record(r);
        ASSERT_EQ(f->decode(0, rec), Value(static_cast<double>(r)));
        ASSERT_EQ(f->decode(1, rec), Value(TextValue{"post " + std::to_string(r)}));
    }
}

// Read past a mapping (as under a test's own calls, or where the system will not map the file), records
// read in turn come a whole block at a time, and a record read out of turn (a tag's order over scattered
// records) only its page: a screenful of scattered rows, read twice, reads each page once.
TEST(FileIo, ScatteredRecordsReadTheirPagesOnceAndRecordsInTurnWholeBlocks) {
    testsupport::TempDir dir;
    const auto path = dir / "SPREDT.DBF";
    DbfFile::create(path, 0x03, {{"NR", 'N', 7}, {"NAVN", 'C', 200}});
    const uint32_t n = 7000;
    {
        auto f = DbfFile::open(path, OpenMode::Exclusive);
        std::vector<uint8_t> all;
        for (uint32_t i = 1; i <= n; ++i) {
            auto rec = f->blankRecord();
            f->encode(0, static_cast<double>(i), rec.data());
            all.insert(all.end(), rec.begin(), rec.end());
        }
        f->appendRecords(all.data(), n);
    }
    fileopsfixture::Recorder calls;
    size_t bytes = 0, reads = 0;
    calls.readRule = [&](uint64_t, size_t len) {
        bytes += len;
        ++reads;
        return len;
    };
    auto f = DbfFile::open(path, OpenMode::Shared);
    const size_t rl = f->info().recordLength;
    bytes = reads = 0;
    std::vector<uint32_t> scattered;
    for (uint32_t i = 0; i < 30; ++i) scattered.push_back(1 + (i * 2311u + 500u) % n);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t r : scattered) ASSERT_EQ(f->decode(0, f->record(r)), Value(static_cast<double>(r)));
    EXPECT_LE(bytes, 30 * size_t{4096}) << reads << " reads";

    bytes = reads = 0;
    for (uint32_t r = 1; r <= n; ++r) ASSERT_EQ(f->decode(0, f->record(r)), Value(static_cast<double>(r)));
    EXPECT_LE(bytes, n * rl + (size_t{64} << 10));
    EXPECT_LE(reads, n * rl / (size_t{64} << 10) + 3);
}

TEST(FileIo, RefreshSeesAnotherOpeningsAppends) {
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    DbfFile::create(path, 0x03, kFields);
    auto a = DbfFile::open(path, OpenMode::Shared);
    auto b = DbfFile::open(path, OpenMode::Shared);
    a->appendRecord(recordWith(*a, 1, 38000, "a").data());
    EXPECT_EQ(b->recordCount(), 0u);
    EXPECT_EQ(b->appendRecord(recordWith(*b, 2, 38000, "b").data()), 2u) << "appends go after the other's";
    b->refresh();
    a->refresh();
    EXPECT_EQ(a->recordCount(), 2u);
    EXPECT_EQ(a->decode(0, a->record(2)), Value(2.0));
    auto rec = recordWith(*a, 11, 38000, "endret av a");
    a->writeRecord(1, rec.data());
    std::vector<uint8_t> fresh(b->info().recordLength);
    b->readFresh(1, fresh.data());
    EXPECT_EQ(b->decode(0, fresh.data()), Value(11.0));
    EXPECT_EQ(b->decode(0, b->record(1)), Value(11.0));
}

TEST(FileIo, ReadOnlyOpeningRefusesWrites) {
    testsupport::TempDir dir;
    const auto path = dir / "KESP01.DBF";
    DbfFile::create(path, 0x03, kFields);
    {
        auto f = DbfFile::open(path, OpenMode::Shared);
        f->appendRecord(recordWith(*f, 1, 38000, "a").data());
    }
    const auto before = filefixture::readFile(path);
    auto f = DbfFile::open(path, OpenMode::ReadOnly);
    EXPECT_TRUE(f->readOnly());
    auto rec = f->blankRecord();
    const std::string msg = "Tabellen KESP01.DBF er åpnet bare for lesing og kan ikke endres.";
    for (auto write : std::vector<std::function<void()>>{[&] { f->writeRecord(1, rec.data()); },
                                                         [&] { f->appendRecord(rec.data()); },
                                                         [&] { f->lockRecord(1); }}) {
        try {
            write();
            ADD_FAILURE() << "write allowed";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), msg);
        }
    }
    EXPECT_TRUE(filefixture::readFile(path) == before);
}

TEST(FileIo, RecordNumbersOutsideTheTableAreRefused) {
    testsupport::TempDir dir;
    const auto path = dir / "KESP01.DBF";
    DbfFile::create(path, 0x03, kFields);
    auto f = DbfFile::open(path, OpenMode::Shared);
    f->appendRecord(f->blankRecord().data());
    for (uint32_t r : {0u, 2u}) {
        try {
            f->record(r);
            ADD_FAILURE() << r;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Post " + std::to_string(r) + " finnes ikke i tabellen KESP01.DBF (den har 1 poster).");
        }
        auto rec = f->blankRecord();
        EXPECT_THROW(f->writeRecord(r, rec.data()), EDatabaseError);
    }
}

TEST(FileIo, FieldsAreFoundIgnoringCase) {
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    DbfFile::create(path, 0x03, kFields);
    auto f = DbfFile::open(path, OpenMode::Shared);
    EXPECT_EQ(f->fieldIndex("motakr"), 4);
    EXPECT_EQ(f->fieldIndex("GrNr"), 0);
    EXPECT_EQ(f->fieldIndex("MOR"), -1);
}

TEST(FileIo, CreateRefusesFieldsDbaseCannotHold) {
    struct Case {
        std::vector<NewField> fields;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {{{"ALTFORLANGT", 'C', 5}}, "ALTFORLANGT"},
        {{{"MØR", 'C', 5}}, "MØR"},
        {{{"X", 'C', 0}}, "lengden 0"},
        {{{"X", 'C', 255}}, "lengden 255"},
        {{{"X", 'D', 10}}, "lengden 10"},
        {{{"X", 'N', 4, 3}}, "desimaler"},
        {{{"X", 'Q', 4}}, "felttypen «Q»"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        try {
            DbfFile::create(dir / "NY.DBF", 0x03, c.fields);
            ADD_FAILURE() << c.cause;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("NY.DBF kan ikke opprettes"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
    }
}

TEST(FileIo, AppendsGoAtTheTrueEndOfAForeignFile) {
    struct Case {
        std::string what;
        int64_t headerCount;
        std::string eof;
        uint32_t newRecno;
    };
    const std::vector<Case> cases = {
        {"records past the header count", 1, "\x1A", 4},
        {"no EOF byte", 3, "", 4},
        {"a partial record at the end", 3, " Ov", 4},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filefixture::Image im;
        im.fields = {{"NAVN", 'C', 4}};
        im.records = {" Ola ", " Kari", " Per "};
        im.headerCount = c.headerCount;
        im.eof = c.eof;
        const auto path = dir / "FREMMED.DBF";
        filefixture::writeFile(path, im.bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        auto rec = f->blankRecord();
        f->encode(0, TextValue{"Ny"}, rec.data());
        EXPECT_EQ(f->appendRecord(rec.data()), c.newRecno);
        const auto bytes = filefixture::readFile(path);
        const size_t hl = f->info().headerLength;
        EXPECT_EQ(le32(bytes, 4), c.newRecno);
        ASSERT_EQ(bytes.size(), hl + 5 * c.newRecno + 1);
        EXPECT_EQ(std::string(bytes.begin() + hl + 5 * (c.newRecno - 1), bytes.end()), " Ny  \x1A");
        EXPECT_EQ(std::string(bytes.begin() + hl, bytes.begin() + hl + 15), " Ola  Kari Per ");
    }
}

TEST(FileIo, OpensAHugeFileFromItsHeaderAlone) {
    // 4 GiB of zeros past two records (a sparse file): records of NUL bytes are not counted, and opening must
    // not try to read them all.
    testsupport::TempDir dir;
    const auto path = dir / "STOR.DBF";
    DbfFile::create(path, 0x03, {{"NR", 'N', 4}});
    {
        auto f = DbfFile::open(path, OpenMode::Shared);
        auto rec = f->blankRecord();
        f->appendRecord(rec.data());
        f->appendRecord(rec.data());
    }
    std::filesystem::resize_file(path, 4ULL << 30);
    auto f = DbfFile::open(path, OpenMode::ReadOnly);
    EXPECT_EQ(f->recordCount(), 2u);
    EXPECT_NO_THROW(f->record(2));
}

TEST(FileIo, TheCacheFollowsOwnAppendsAndWrites) {
    // Records of 4001 bytes: 16 to a cache block, so a table of 20 ends in a partial block that our own
    // appends extend.
    testsupport::TempDir dir;
    const auto path = dir / "BRED.DBF";
    std::vector<NewField> fields;
    for (char c = 'A'; c < 'A' + 16; ++c) fields.push_back({std::string(1, c), 'C', 250});
    DbfFile::create(path, 0x03, fields);
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(f->info().recordLength, 4001u);
    std::vector<std::string> model;
    const auto put = [&](uint32_t recno, const std::string& text) {
        auto rec = f->blankRecord();
        f->encode(0, TextValue{text}, rec.data());
        if (recno > model.size()) {
            EXPECT_EQ(f->appendRecord(rec.data()), recno);
            model.push_back(text);
        } else {
            f->writeRecord(recno, rec.data());
            model[recno - 1] = text;
        }
    };
    const auto read = [&](uint32_t recno) {
        return std::get<TextValue>(f->decode(0, f->record(recno))).utf8;
    };
    for (uint32_t r = 1; r <= 20; ++r) put(r, "post " + std::to_string(r));

    read(17);  // the partial last block, 17..20
    put(21, "post 21");
    read(21);  // that block again, now 17..21
    put(18, "endret");
    read(1);  // the least used block goes
    EXPECT_EQ(read(18), "endret");
    for (uint32_t r = 1; r <= model.size(); ++r) EXPECT_EQ(read(r), model[r - 1]) << r;
}

TEST(FileIo, AppendsNeverOverwriteAnotherProgramsRecordsFarPastTheCount) {
    // Another program appended more than a mebibyte of records without counting them in the header.
    testsupport::TempDir dir;
    filefixture::Image im;
    im.fields = {{"NAVN", 'C', 100}};
    for (int i = 1; i <= 12000; ++i) {
        std::string r = " fremmed " + std::to_string(i);
        r.resize(101, ' ');
        im.records.push_back(r);
    }
    im.headerCount = 1;
    const auto path = dir / "FREMMED.DBF";
    filefixture::writeFile(path, im.bytes());
    {
        // Opening and refreshing go by the same rule as appending, however far the records reach.
        auto reader = DbfFile::open(path, OpenMode::ReadOnly);
        EXPECT_EQ(reader->recordCount(), 12000u);
        reader->refresh();
        EXPECT_EQ(reader->recordCount(), 12000u);
    }
    auto f = DbfFile::open(path, OpenMode::Shared);
    EXPECT_EQ(f->recordCount(), 12000u);
    auto rec = f->blankRecord();
    f->encode(0, TextValue{"ny"}, rec.data());
    EXPECT_EQ(f->appendRecord(rec.data()), 12001u);
    EXPECT_EQ(f->recordCount(), 12001u);
    EXPECT_EQ(f->decode(0, f->record(12000)), Value(TextValue{"fremmed 12000"}));
    EXPECT_EQ(f->decode(0, f->record(12001)), Value(TextValue{"ny"}));
    const auto bytes = filefixture::readFile(path);
    EXPECT_EQ(le32(bytes, 4), 12001u);
    EXPECT_EQ(bytes.size(), f->info().headerLength + 12001u * 101 + 1);
}

TEST(FileIo, SystemErrorsAreToldInNorwegian) {
    // What a network drive or a full disk gives; none may come out in the system's English.
    for (int e : {ENOENT,       EACCES,       EPERM,       EROFS,   EISDIR, ENOSPC, EDQUOT,     EIO,
                  ENOLCK,       ESTALE,       ETIMEDOUT,   EINVAL,  EAGAIN, EBUSY,  EMFILE,     ENFILE,
                  ENOTDIR,      ENAMETOOLONG, EFBIG,       ENOTSUP, ENXIO,  ENODEV, ECONNRESET, EHOSTDOWN,
                  EHOSTUNREACH, ENETDOWN,     ENETUNREACH, ENOMEM,  ELOOP}) {
        SCOPED_TRACE(e);
        const std::string text = systemErrorText(e);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, std::strerror(e));
        EXPECT_EQ(text.find("uventet"), std::string::npos) << text;
    }
    EXPECT_EQ(systemErrorText(4000), "uventet systemfeil (feilkode 4000)");
}

}  // namespace

namespace {

// Twenty records of NAVN C4 ("p1  " .. "p20 ") and an end-of-file byte.
filefixture::Image twentyRecords() {
    filefixture::Image im;
    im.fields = {{"NAVN", 'C', 4}};
    for (int i = 1; i <= 20; ++i) {
        std::string r = " p" + std::to_string(i);
        r.resize(5, ' ');
        im.records.push_back(r);
    }
    return im;
}

std::string nameOf(DbfFile& f, uint32_t recno) {
    return std::get<TextValue>(f.decode(0, f.record(recno))).utf8;
}

// What another program does to the file: keeps its first `records` records, and no end-of-file byte.
void cutTo(const std::filesystem::path& path, const DbfFile& f, uint32_t records) {
    std::filesystem::resize_file(path, f.info().headerLength + uint64_t{records} * f.info().recordLength);
}

TEST(FileIo, AFileAnotherProgramCutShortIsFollowedAndNeverWrittenPast) {
    testsupport::TempDir dir;
    const auto path = dir / "KORT.DBF";
    {
        SCOPED_TRACE("the record just past the cut");
        filefixture::writeFile(path, twentyRecords().bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        cutTo(path, *f, 10);
        EXPECT_THROW(f->record(11), EDatabaseError);
        EXPECT_EQ(f->recordCount(), 10u);
        EXPECT_EQ(nameOf(*f, 10), "p10");
    }
    {
        SCOPED_TRACE("a post into a file cut short by exactly one record");
        filefixture::writeFile(path, twentyRecords().bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        cutTo(path, *f, 19);
        const auto before = filefixture::readFile(path);
        auto rec = f->blankRecord();
        f->encode(0, TextValue{"ny"}, rec.data());
        try {
            f->writeRecord(20, rec.data());
            ADD_FAILURE() << "record 20 written past the end of the file";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("filen er blitt kortere; ingenting er lagret"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(filefixture::readFile(path) == before);
    }
    {
        SCOPED_TRACE("a post into the last record of a file without an end-of-file byte");
        filefixture::writeFile(path, twentyRecords().bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        cutTo(path, *f, 20);
        auto rec = f->blankRecord();
        f->encode(0, TextValue{"ny"}, rec.data());
        EXPECT_NO_THROW(f->writeRecord(20, rec.data()));
        EXPECT_EQ(nameOf(*DbfFile::open(path, OpenMode::ReadOnly), 20), "ny");
    }
    {
        SCOPED_TRACE("our own append after the cut: the cached records past it are gone");
        filefixture::writeFile(path, twentyRecords().bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        EXPECT_EQ(nameOf(*f, 15), "p15");  // the whole table in the cache
        cutTo(path, *f, 10);
        auto rec = f->blankRecord();
        f->encode(0, TextValue{"ny"}, rec.data());
        EXPECT_EQ(f->appendRecord(rec.data()), 11u);
        EXPECT_EQ(f->recordCount(), 11u);
        EXPECT_EQ(nameOf(*f, 11), "ny");
        EXPECT_EQ(nameOf(*f, 10), "p10");
    }
}

TEST(FileIo, OddEndsOfAFileAreSettledOrLeftAsTheyAre) {
    testsupport::TempDir dir;
    const auto path = dir / "ENDE.DBF";
    {
        SCOPED_TRACE("a table of a header only, without an end-of-file byte");
        filefixture::Image im;
        im.fields = {{"NAVN", 'C', 4}};
        im.eof = "";
        filefixture::writeFile(path, im.bytes());
        const size_t headerOnly = filefixture::readFile(path).size();
        auto f = DbfFile::open(path, OpenMode::Shared);
        EXPECT_EQ(f->recordCount(), 0u);
        EXPECT_EQ(filefixture::readFile(path).size(), headerOnly + 1) << "the end-of-file byte is written";
        auto rec = f->blankRecord();
        f->encode(0, TextValue{"ny"}, rec.data());
        EXPECT_EQ(f->appendRecord(rec.data()), 1u);
        EXPECT_EQ(filefixture::readFile(path).size(), headerOnly + 5 + 1);
        EXPECT_TRUE(checkTableFile(path).empty());
    }
    {
        SCOPED_TRACE("exactly one record's worth of bytes that are no record");
        filefixture::Image im = twentyRecords();
        im.records.resize(2);
        im.eof = "xxxxx";
        filefixture::writeFile(path, im.bytes());
        const auto before = filefixture::readFile(path);
        auto f = DbfFile::open(path, OpenMode::Shared);
        EXPECT_EQ(f->recordCount(), 2u);
        EXPECT_TRUE(filefixture::readFile(path) == before) << "what is no record is left for check to name";
    }
}

}  // namespace

// Broken files as real programs write them: open what can be opened, read what can be read, and refuse the
// rest with a message that names the file and the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/db/check.h"
#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_fixture.h"

namespace {

using namespace db;
using filefixture::Desc;
using filefixture::Image;

Image twoFields() {
    Image im;
    im.fields = {{"NAVN", 'C', 4}, {"TALL", 'N', 3}};
    im.records = {" Ola  12", " Kari 34", "*Per  56"};
    return im;
}

std::string text(DbfFile& f, uint32_t recno, size_t field) {
    const Value v = f.decode(field, f.record(recno));
    if (const auto* t = std::get_if<TextValue>(&v)) return t->utf8;
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(static_cast<long>(*d));
    return isNull(v) ? "<null>" : "<other>";
}

bool hasWarning(const HeaderInfo& h, const std::string& part) {
    for (const auto& w : h.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

struct OpenCase {
    std::string what;
    std::function<void(Image&)> spoil;
    uint32_t records;
    std::string lastName;  // NAVN of the last record, "" to skip
    std::string warning;   // part of a header warning, "" for none expected
};

TEST(FileBadInput, OpensWhatCanBeRead) {
    const std::vector<OpenCase> cases = {
        {"header count below the records", [](Image& im) { im.headerCount = 1; }, 3, "Per", ""},
        {"header count beyond the file", [](Image& im) { im.headerCount = 10; }, 3, "Per",
         "oppgir 10 poster"},
        {"count times length overflows", [](Image& im) { im.headerCount = 0xFFFFFFFF; }, 3, "Per", "oppgir"},
        {"no EOF byte", [](Image& im) { im.eof = ""; }, 3, "Per", ""},
        {"NUL for EOF", [](Image& im) { im.eof = std::string(1, '\0'); }, 3, "Per", ""},
        {"stray bytes after EOF", [](Image& im) { im.trailing = "xyzxyzxyz"; }, 3, "Per", ""},
        {"partial last record", [](Image& im) { im.eof = " Ove"; }, 3, "Per", ""},
        {"unlisted record appended by another program",
         [](Image& im) {
             im.headerCount = 2;
             im.eof = "";
         },
         3, "Per", ""},
        {"junk record after the count",
         [](Image& im) {
             im.headerCount = 3;
             im.eof =
                 "\x1A"
                 "abcdefgh";
         },
         3, "Per", ""},
        {"no 0x0D after the descriptors", [](Image& im) { im.terminator = false; }, 3, "Per", "0x0D"},
        {"0x0D followed by NUL", [](Image& im) { im.afterDescriptors = std::string(1, '\0'); }, 3, "Per", ""},
        {"padding between descriptors and data",
         [](Image& im) { im.afterDescriptors = std::string(263, '\0'); }, 3, "Per", ""},
        {"junk after the NUL of a name", [](Image& im) { im.fields[0].name = std::string("NAVN\0xy", 7); }, 3,
         "Per", "NAVN"},
        {"space-padded name", [](Image& im) { im.fields[0].name = "NAVN   "; }, 3, "Per", ""},
        {"record longer than its fields",
         [](Image& im) {
             im.recordLength = 10;
             im.records = {" Ola  12XX", " Kari 34XX", "*Per  56XX"};
         },
         3, "Per", "Postlengden 10"},
        {"unknown language driver", [](Image& im) { im.ldid = 0xF0; }, 3, "Per", "språkdriver 0xF0"},
        {"odd header date", [](Image& im) { im.yy = 200, im.mm = 0, im.dd = 40; }, 3, "Per", "Uvanlig dato"},
        {"unknown field type", [](Image& im) { im.fields[1].type = 'Z'; }, 3, "Per", "ukjent type"},
        {"unusual version byte with sensible descriptors", [](Image& im) { im.version = 0x05; }, 3, "Per",
         "versjonsbyte 0x05"},
        {"production index flag without an index", [](Image& im) { im.byte28 = 1; }, 3, "Per", ""},
    };
    testsupport::TempDir dir;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image im = twoFields();
        c.spoil(im);
        const auto path = dir / "BAD.DBF";
        filefixture::writeFile(path, im.bytes());
        std::unique_ptr<DbfFile> f;
        ASSERT_NO_THROW(f = DbfFile::open(path, OpenMode::Shared));
        EXPECT_EQ(f->recordCount(), c.records);
        ASSERT_EQ(f->info().fields.size(), 2u);
        if (!c.lastName.empty()) {
            EXPECT_EQ(text(*f, f->recordCount(), 0), c.lastName);
        }
        EXPECT_EQ(text(*f, 1, 0), "Ola");
        if (c.warning.empty()) {
            EXPECT_TRUE(f->info().warnings.empty()) << f->info().warnings.front();
        } else {
            EXPECT_TRUE(hasWarning(f->info(), c.warning)) << c.warning;
        }
    }
}

// A field that begins inside the record but runs past it is read as far as the record goes (as other
// readers show it); one that begins past it is left out. Either way the table opens read-only.
TEST(FileBadInput, FieldsPastTheRecordAreClippedOrLeftOut) {
    testsupport::TempDir dir;
    {
        Image im = twoFields();
        im.recordLength = 6;  // TALL has one of its three bytes in the record
        im.records = {" Ola 1", " Kari2"};
        const auto path = dir / "CLIP.DBF";
        filefixture::writeFile(path, im.bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        ASSERT_EQ(f->info().fields.size(), 2u);
        EXPECT_EQ(f->info().fields[1].length, 1u);
        EXPECT_EQ(text(*f, 2, 0), "Kari");
        EXPECT_EQ(text(*f, 2, 1), "2");
        EXPECT_TRUE(hasWarning(f->info(),
                               "Feltet TALL (3 byte) går forbi postlengden 6 og leses avkortet til 1 byte."));
        EXPECT_TRUE(f->readOnly());
        const auto problems = checkTableFile(path);
        EXPECT_NE(
            std::find_if(problems.begin(), problems.end(),
                         [](const std::string& p) { return p.find("leses avkortet") != std::string::npos; }),
            problems.end());
    }
    {
        Image im = twoFields();
        im.recordLength = 5;  // TALL begins where the record ends
        im.records = {" Ola ", " Kari"};
        const auto path = dir / "SHORT.DBF";
        filefixture::writeFile(path, im.bytes());
        auto f = DbfFile::open(path, OpenMode::Shared);
        ASSERT_EQ(f->info().fields.size(), 1u);
        EXPECT_EQ(f->info().fields[0].name, "NAVN");
        EXPECT_TRUE(hasWarning(f->info(), "utenfor postlengden 5"));
        EXPECT_EQ(text(*f, 2, 0), "Kari");
    }
}

TEST(FileBadInput, LongTextLengthInTheDecimalsByte) {
    testsupport::TempDir dir;
    Image im;
    im.version = 0x30;
    im.fields = {{"LANG", 'C', 0x2C, 1}};  // 300 bytes: low byte 0x2C, high byte in the decimals byte
    im.recordLength = 301;
    im.records = {" " + std::string(299, 'a') + "b"};
    const auto path = dir / "LONG.DBF";
    filefixture::writeFile(path, im.bytes());
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(f->info().fields.size(), 1u);
    EXPECT_EQ(f->info().fields[0].length, 300u);
    EXPECT_EQ(text(*f, 1, 0), std::string(299, 'a') + "b");
}

TEST(FileBadInput, Dbase7DriverNameWithoutDriverByte) {
    testsupport::TempDir dir;
    Image im;
    im.version = 0x04;
    im.ldid = 0;
    im.driverName = "DB865NO0";
    im.fields = {{"NAVN", 'C', 3}};
    im.records = {" \x91\x9B\x86"};
    const auto path = dir / "D7.DBF";
    filefixture::writeFile(path, im.bytes());
    auto f = DbfFile::open(path, OpenMode::Shared);
    EXPECT_EQ(f->info().codePage, 865);
    EXPECT_EQ(f->info().driverName, "DB865NO0");
    EXPECT_EQ(text(*f, 1, 0), "æøå");
}

TEST(FileBadInput, NoFieldsAndNoRecords) {
    testsupport::TempDir dir;
    Image im;
    im.records = {" ", "*"};
    const auto path = dir / "EMPTY.DBF";
    filefixture::writeFile(path, im.bytes());
    auto f = DbfFile::open(path, OpenMode::Shared);
    EXPECT_TRUE(f->info().fields.empty());
    EXPECT_EQ(f->recordCount(), 2u);
    EXPECT_TRUE(f->isDeleted(2));
}

struct RefuseCase {
    std::string what;
    std::function<std::vector<uint8_t>()> bytes;
    std::string cause;
};

TEST(FileBadInput, RefusesWhatCannotBeReadWithFileAndCause) {
    auto spoiled = [](std::function<void(Image&)> spoil) {
        return [spoil] {
            Image im = twoFields();
            spoil(im);
            return im.bytes();
        };
    };
    const std::vector<RefuseCase> cases = {
        {"empty file", [] { return std::vector<uint8_t>(); }, "filen er tom"},
        {"shorter than a header", [] { return std::vector<uint8_t>(20, 0x03); }, "for kort"},
        {"dBase II", spoiled([](Image& im) { im.version = 0x02; }), "dBase II"},
        {"header length below 32", spoiled([](Image& im) { im.headerLength = 16; }), "lengden 16"},
        {"record length 0", spoiled([](Image& im) { im.recordLength = 0; }), "postlengden 0"},
        {"no field begins inside the record", spoiled([](Image& im) { im.recordLength = 1; }),
         "postlengden 1"},
        {"unusual version byte with nonsense descriptors", spoiled([](Image& im) {
             im.version = 0x47;
             im.fields[0].type = '\x01';
         }),
         "versjonsbyte 0x47"},
        {"text file",
         [] {
             std::string s = "Dette er ikke en tabell, bare tekst som tilfeldigvis er lang nok.";
             return std::vector<uint8_t>(s.begin(), s.end());
         },
         "versjonsbyte 0x44"},
    };
    testsupport::TempDir dir;
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "KESP01.DBF";
        filefixture::writeFile(path, c.bytes());
        try {
            DbfFile::open(path, OpenMode::Shared);
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("KESP01.DBF"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
        }
    }
}

TEST(FileBadInput, MissingFileAndDirectoryAreNamed) {
    testsupport::TempDir dir;
    try {
        DbfFile::open(dir / "KESP99.DBF", OpenMode::Shared);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Finner ikke tabellen KESP99.DBF i " + dir.path().string() + ".");
    }
    try {
        DbfFile::open(dir.path(), OpenMode::Shared);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("mappe"), std::string::npos) << e.what();
    }
}

TEST(FileBadInput, AHeaderThatDisagreesWithTheFileIsOnlyRead) {
    // Writing behind such a header would put records where another program expects descriptors, or over
    // real records.
    struct Case {
        std::string what;
        std::function<std::vector<uint8_t>()> bytes;
        uint32_t records;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"header length beyond the file",
         [] {
             Image im = twoFields();
             im.headerLength = 961;
             auto b = im.bytes();
             b.resize(32);
             return b;
         },
         0, "tabellhodet oppgir lengden 961, men filen har bare 32 byte"},
        {"no 0x0D after the descriptors",
         [] {
             Image im = twoFields();
             im.terminator = false;
             return im.bytes();
         },
         3, "feltbeskrivelsene i tabellhodet slutter ikke med 0x0D"},
        {"NUL where the 0x0D should be",
         [] {
             Image im = twoFields();
             im.terminator = false;
             im.afterDescriptors = std::string(1, '\0');
             return im.bytes();
         },
         3, "feltbeskrivelsene i tabellhodet slutter ikke med 0x0D"},
        // Headers that disagree with the file: an append would overwrite real records.
        {"record length with a flipped bit",
         [] {
             Image im = twoFields();
             im.recordLength = 8 ^ 4;
             return im.bytes();
         },
         2, "postlengden 12 stemmer ikke med feltene (8 byte)"},
        {"header length with a flipped bit",
         [] {
             Image im = twoFields();
             im.afterDescriptors = std::string(16, '\0');
             auto b = im.bytes();
             b.erase(b.begin() + 97, b.begin() + 113);  // the data where the header says 113: it is 97
             return b;
         },
         1, "tabellhodet oppgir 3 poster, men filen har plass til bare 1"},
        {"header length one byte too long",
         [] {
             Image im = twoFields();
             im.afterDescriptors = std::string(1, '\0');
             auto b = im.bytes();
             b.erase(b.begin() + 97);
             b.push_back(0);
             return b;
         },
         3, "post 1 begynner ikke med et slettemerke, så tabellhodet stemmer trolig ikke med filen"},
        {"file cut inside a record",
         [] {
             auto b = twoFields().bytes();
             b.resize(97 + 8 * 2 + 4);
             return b;
         },
         2, "tabellhodet oppgir 3 poster, men filen har plass til bare 2"},
        {"header count beyond the file",
         [] {
             Image im = twoFields();
             im.headerCount = 10;
             return im.bytes();
         },
         3, "tabellhodet oppgir 10 poster, men filen har plass til bare 3"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "KESP01.DBF";
        filefixture::writeFile(path, c.bytes());
        const auto before = filefixture::readFile(path);
        const std::string expected = "Tabellen KESP01.DBF er åpnet bare for lesing: " + c.cause + ".";
        {
            auto f = DbfFile::open(path, OpenMode::Shared);
            EXPECT_EQ(f->recordCount(), c.records);
            EXPECT_TRUE(f->readOnly());
            EXPECT_EQ(f->readOnlyReason(), expected);
            auto rec = f->blankRecord();
            std::vector<std::function<void()>> writes = {[&] { f->appendRecord(rec.data()); },
                                                         [&] { f->appendRecords(rec.data(), 1); }};
            if (c.records) {
                writes.push_back([&] { f->writeRecord(1, rec.data()); });
                writes.push_back([&] { f->lockRecord(1); });
            }
            for (const auto& write : writes) {
                try {
                    write();
                    ADD_FAILURE() << "write allowed";
                } catch (const EDatabaseError& e) {
                    EXPECT_EQ(std::string(e.what()), expected);
                }
            }
        }
        db::TTable t;
        t.setDatabaseName(dir.path().string());
        t.setTableName("KESP01.DBF");
        t.Open();
        EXPECT_FALSE(t.CanModify());
        try {
            t.Append();
            ADD_FAILURE() << "append allowed";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        t.Close();
        EXPECT_TRUE(filefixture::readFile(path) == before);
    }
}

// Bytes between the descriptors' 0x0D and the header's end are the format's padding or they are records the
// header length has swallowed: every value would be read shifted, and a post written there.
TEST(FileBadInput, AHeaderLengthPastTheDescriptorsAndTheirPaddingIsOnlyRead) {
    auto numbersFirst = [] {
        Image im;
        im.fields = {{"KAR", 'N', 3}, {"NAVN", 'C', 4}};
        im.records = {"   9Ola ", "  12Kari"};
        return im;
    };
    // The header length grown by `by` over the same bytes.
    auto longer = [](Image im, int by) {
        auto b = im.bytes();
        const int hl = b[8] + (b[9] << 8) + by;
        b[8] = static_cast<uint8_t>(hl), b[9] = static_cast<uint8_t>(hl >> 8);
        return b;
    };
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string refused;  // part of the reason; "" when the table stays writable
    };
    Image nulPadded = numbersFirst(), foxLink = numbersFirst(), dbase7 = numbersFirst(),
          firstDeleted = numbersFirst();
    firstDeleted.records[0][0] = '*';
    nulPadded.afterDescriptors = std::string(263, '\0');
    foxLink.version = 0x30;
    const std::string link = "..\\data\\KLEKKERI.DBC";
    foxLink.afterDescriptors = link + std::string(263 - link.size(), '\0');
    dbase7.version = 0x04;
    dbase7.driverName = "DBWINUS0";
    dbase7.afterDescriptors =
        std::string("\0\0\x10\0\0\0\x10\0\0\0\x10\0\x10\0\x10\0", 16) + std::string(16, '\0');
    const std::vector<Case> cases = {
        {"one byte longer", longer(numbersFirst(), 1),
         "tabellhodet oppgir lengden 98, men feltbeskrivelsene slutter ved byte 97, og det som ligger "
         "imellom er "
         "ikke fyll; postene leses trolig forskjøvet"},
        {"one byte longer, the first record deleted", longer(firstDeleted, 1),
         "tabellhodet oppgir lengden 98"},
        {"NUL fill", nulPadded.bytes(), ""},
        {"a database backlink", foxLink.bytes(), ""},
        {"a field-properties block", dbase7.bytes(), ""},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "KESP01.DBF";
        filefixture::writeFile(path, c.bytes);
        {
            auto f = DbfFile::open(path, OpenMode::Shared);
            EXPECT_EQ(f->readOnly(), !c.refused.empty()) << f->readOnlyReason();
            if (c.refused.empty()) {
                EXPECT_EQ(text(*f, 1, 0), "9");
                continue;
            }
            EXPECT_NE(f->readOnlyReason().find("Tabellen KESP01.DBF er åpnet bare for lesing: " + c.refused),
                      std::string::npos)
                << f->readOnlyReason();
        }
        const auto problems = checkTableFile(path);
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find("forskjøvet") != std::string::npos;
        }));
    }
}

}  // namespace

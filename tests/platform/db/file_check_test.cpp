// What `kesp-dbf check` reports: every problem a reader works around, and nothing for a sound file.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/check.h"
#include "platform/db/dbffile.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_fixture.h"

namespace {

using namespace db;
using filefixture::Image;

// Records are 17 bytes: deletion flag at 0, NAVN at 1, TALL at 5, DATO at 8 and OK at 16. The
// cases below replace bytes at these offsets, so a change of layout has to be carried into them.
// Records 3 and 4 matter as much as the plain ones: a deleted record, a logical "?", a blank
// number, a date of zeros and a blank logical must all pass without a report.
Image sound() {
    Image im;
    im.fields = {{"NAVN", 'C', 4}, {"TALL", 'N', 3}, {"DATO", 'D', 8}, {"OK", 'L', 1}};
    im.records = {" Ola  1220050317T", " Kari 3420050318F", "*Per  5620050319?", " Ove    00000000 "};
    return im;
}

// Ends every message with a newline, so an empty string means an empty list; even one blank
// message would give "\n" and fail the comparison.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

TEST(FileCheck, ASoundFileHasNothingToReport) {
    testsupport::TempDir dir;
    filefixture::writeFile(dir / "OK.DBF", sound().bytes());
    EXPECT_EQ(joined(checkTableFile(dir / "OK.DBF")), "");
    const auto own = dir / "OWN.DBF";
    // Width and decimals leave little room on purpose: B takes "-2.50" in exactly five bytes,
    // while C and D have four.
    DbfFile::create(own, 0x8B, {{"A", 'C', 3}, {"B", 'N', 5, 2}, {"C", 'N', 4, 2}, {"D", 'N', 4, 2}});
    {
        auto f = DbfFile::open(own, OpenMode::Shared);
        // A blank record goes in first, so fields nobody has filled must pass the check too.
        f->appendRecord(f->blankRecord().data());
        // The writer's own numbers, a fraction too wide for its field without the leading zero included.
        auto rec = f->blankRecord();
        f->encode(0, TextValue{"abc"}, rec.data());
        f->encode(1, -2.5, rec.data());
        f->encode(2, 0.5, rec.data());
        // "-0.25" needs five bytes and D has four, so the writer stores "-.25"; the checker must
        // not take that form for a damaged number.
        f->encode(3, -0.25, rec.data());
        f->appendRecord(rec.data());
    }
    EXPECT_EQ(joined(checkTableFile(own)), "");
}

TEST(FileCheck, ReportsEachProblem) {
    // `spoil` damages a sound image in one way, and `report` is a piece of text that must then
    // turn up in the result.
    struct Case {
        std::string what;
        std::function<void(Image&)> spoil;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"count below the records", [](Image& im) { im.headerCount = 2; },
         "oppgir 2 poster, men filen har 4"},
        {"count beyond the file", [](Image& im) { im.headerCount = 9; }, "oppgir 9 poster"},
        {"no EOF", [](Image& im) { im.eof = ""; }, "0x1A mangler"},
        {"bytes after the EOF", [](Image& im) { im.trailing = "zz"; }, "2 byte ligger etter"},
        {"NUL for EOF", [](Image& im) { im.eof = std::string(1, '\0'); },
         "0x1A mangler etter siste post; 1 byte"},
        {"partial last record", [](Image& im) { im.eof = " Ib"; }, "ufullstendig post (3 av 17 byte)"},
        {"record length",
         [](Image& im) {
             // Three lengths disagree here: the header says 20, the fields add up to 17 and the
             // stored records are 18 bytes.
             im.recordLength = 20, im.records[0] += "x", im.records[1] += "x", im.records[2] += "x",
             im.records[3] += "x";
         },
         "Postlengden 20"},
        {"junk in a number", [](Image& im) { im.records[1] = " Kari x420050318F"; },
         "Ugyldig tall i 1 tilfelle (post 2 TALL)"},
        {"junk in dates",
         [](Image& im) {
             // All four dates are spoiled, but the expected text names three and ends in "…": the
             // count is complete while the list of places is cut short.
             for (auto& r : im.records) r.replace(8, 8, "2005x317");
         },
         "Ugyldig dato i 4 tilfeller (post 1 DATO, post 2 DATO, post 3 DATO, …)"},
        {"impossible date", [](Image& im) { im.records[0].replace(8, 8, "20050230"); },
         "Ugyldig dato i 1 tilfelle (post 1 DATO)"},
        {"bad logical", [](Image& im) { im.records[0].back() = 'X'; },
         "Ugyldig logisk verdi i 1 tilfelle (post 1 OK)"},
        {"bad deletion flag", [](Image& im) { im.records[2][0] = '#'; },
         "Ugyldig slettemerke i 1 tilfelle (post 3)"},
        {"unknown driver", [](Image& im) { im.ldid = 0xF0; }, "Ukjent språkdriver 0xF0"},
        {"index flag without index", [](Image& im) { im.byte28 = 1; }, "BAD.MDX mangler"},
        {"FoxPro index flag without index",
         [](Image& im) {
             // Version 0x30 is Visual FoxPro, so the same index flag as in the case above must now
             // ask for a CDX file instead of an MDX file.
             im.version = 0x30;
             im.byte28 = 1;
             // A Visual FoxPro header has 263 more bytes after the field descriptors, and the
             // image must supply them to be a well-formed file of that version.
             im.afterDescriptors = std::string(263, '\0');
         },
         "BAD.CDX mangler"},
        {"NUL-filled number", [](Image& im) { im.records[3].replace(5, 3, std::string(3, '\0')); },
         "NUL-byte (0x00) som fyll i stedet for mellomrom i 1 tilfelle (post 4 TALL)"},
        {"NUL-filled logical", [](Image& im) { im.records[3].back() = '\0'; },
         "NUL-byte (0x00) som fyll i stedet for mellomrom i 1 tilfelle (post 4 OK)"},
        {"NUL-padded text", [](Image& im) { im.records[0][4] = '\0'; },
         "NUL-byte (0x00) som fyll i stedet for mellomrom i 1 tilfelle (post 1 NAVN)"},
        {"NUL-filled date", [](Image& im) { im.records[3].replace(8, 8, std::string(8, '\0')); },
         "NUL-byte (0x00) som fyll i stedet for mellomrom i 1 tilfelle (post 4 DATO)"},
        {"decimal comma", [](Image& im) { im.records[1].replace(5, 3, "3,4"); },
         "Tall med komma (desimalkomma eller tusenskille) i 1 tilfelle (post 2 TALL)"},
        {"decimals in a field without", [](Image& im) { im.records[0].replace(5, 3, "1.0"); },
         "Tall med et annet antall desimaler enn feltet har i 1 tilfelle (post 1 TALL)"},
        {"a point and no decimals", [](Image& im) { im.records[0].replace(5, 3, " 1."); },
         "Tall med et annet antall desimaler enn feltet har i 1 tilfelle (post 1 TALL)"},
        {"no decimals in a field with", [](Image& im) { im.fields[1].decimals = 1; },
         "Tall med et annet antall desimaler enn feltet har i 3 tilfeller (post 1 TALL, post 2 TALL, post 3 "
         "TALL)"},
        {"exponent", [](Image& im) { im.records[0].replace(5, 3, "1e2"); },
         "Tall med eksponent eller plusstegn i 1 tilfelle (post 1 TALL)"},
        {"plus sign", [](Image& im) { im.records[0].replace(5, 3, " +1"); },
         "Tall med eksponent eller plusstegn i 1 tilfelle (post 1 TALL)"},
        {"left aligned number", [](Image& im) { im.records[0].replace(5, 3, "12 "); },
         "Tall som ikke er høyrejustert i 1 tilfelle (post 1 TALL)"},
        {"date of the wrong length", [](Image& im) { im.fields[1].type = 'D'; },
         "Feltet TALL har type D, men er 3 byte langt; en dato tar 8 byte."},
        {"logical of the wrong length", [](Image& im) { im.fields[0].type = 'L'; },
         "Feltet NAVN har type L, men er 4 byte langt; en logisk verdi tar 1 byte."},
        {"decimals wider than the field", [](Image& im) { im.fields[1].decimals = 200; },
         "Feltet TALL har 200 desimaler, men er bare 3 byte bredt."},
        {"one decimal in a field one byte wide",
         [](Image& im) {
             im.fields[1].length = 1;
             im.fields[1].decimals = 1;
             // The record length drops from 17 to 15 with the narrower TALL. The bytes are cut
             // from the end, so the later values shift, which does not matter to a message about
             // the field definition.
             for (auto& r : im.records) r.resize(r.size() - 2);
         },
         "Feltet TALL har 1 desimal, men er bare 1 byte bredt."},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh image, so damage from one case cannot leak into the next.
        Image im = sound();
        c.spoil(im);
        // The name is reused for all cases and is part of the expected text: the index cases look
        // for BAD.MDX and BAD.CDX, which must not exist in this directory.
        filefixture::writeFile(dir / "BAD.DBF", im.bytes());
        const std::string report = joined(checkTableFile(dir / "BAD.DBF"));
        // Searches for a part of the report, since one kind of damage may give several lines; a
        // failure prints the whole report.
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
}

TEST(FileCheck, AFileThatCannotBeOpenedGivesOneLine) {
    testsupport::TempDir dir;
    // The first byte is the version, and 0x02 there marks a dBase II file.
    filefixture::writeFile(dir / "II.DBF", std::vector<uint8_t>(64, 0x02));
    const auto lines = checkTableFile(dir / "II.DBF");
    // Has to stop the test on a wrong count, because the next line indexes the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("dBase II"), std::string::npos);
    // A missing file also comes back as one line in the list, not as an exception.
    EXPECT_EQ(checkTableFile(dir / "NONE.DBF").size(), 1u);
}

}  // namespace

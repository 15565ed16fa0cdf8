// The corpus read by an independent reader, DBD::XBase (Debian: libdbd-xbase-perl), value for value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "support/tempdir.h"

namespace {

using namespace db;

// Prints a header line and one line per record: the deletion flag and each field, hex-encoded, U when undef.
constexpr const char* kDumper = R"(use strict; use XBase;
my $t = XBase->new(name => $ARGV[0], ignorememo => 1) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my @r = $t->get_record($i);
    print join("\t", map { defined $_ ? "x" . unpack("H*", $_) : "U" } @r), "\n";
}
)";

// The shell's exit status is the answer: 0 means perl ran and loaded the module, while a missing
// perl and a missing module both give another value.
bool haveXBase() {
    return std::system("perl -MXBase -e 1 >/dev/null 2>&1") == 0;
}

// Runs the dumper over one table and turns its output back into bytes: one inner vector per
// record, with the deletion flag in cell 0 and field i in cell i + 1. A pipe that cannot be
// opened, or a script that dies before printing, yields no rows; the caller compares the row count
// with the record count.
std::vector<std::vector<std::string>> dump(const std::filesystem::path& script,
                                           const std::filesystem::path& table) {
    std::vector<std::vector<std::string>> rows;
    const std::string cmd = "perl '" + script.string() + "' '" + table.string() + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return rows;
    std::string out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        // An empty field is printed as a bare "x", so no piece between tabs is empty. This matters
        // for the last field: getline yields nothing for an empty piece after the final tab, and
        // the row would come out one cell short.
        for (std::string cell; std::getline(in, cell, '\t');) {
            if (cell == "U") {
                // The leading byte 0x01 keeps this marker apart from a field that holds the text
                // "undef".
                cells.push_back("\x01undef");
                continue;
            }
            std::string bytes;
            // Starts at 1 to step over the "x": "x4142" gives "41" and "42", so "AB", and a bare
            // "x" gives an empty string.
            for (size_t i = 1; i + 1 < cell.size(); i += 2)
                bytes += static_cast<char>(std::stoi(cell.substr(i, 2), nullptr, 16));
            cells.push_back(bytes);
        }
        rows.push_back(cells);
    }
    return rows;
}

// Text as this layer stores it: cut at the first NUL, trailing spaces off.
std::string normalText(std::string s) {
    // Cutting comes before trimming so that spaces in front of the NUL go too. Without a NUL, find
    // gives npos and substr keeps the whole string.
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(FileXBase, CorpusReadsAsAnIndependentReaderReadsIt) {
    KESP_SKIP_WITHOUT_CORPUS();
    if (!haveXBase()) GTEST_SKIP() << "DBD::XBase (libdbd-xbase-perl) is not installed";
    testsupport::TempDir dir;
    const auto script = dir / "dump.pl";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before perl is started on it.
    std::ofstream(script) << kDumper;
    // Every table of the corpus that DBD::XBase itself can read (all but dBase II and dBase 7).
    for (const char* name : {"infused_calls.dbf",
                             "infused_contacts.dbf",
                             "infused_cp1251.dbf",
                             "infused_dbase_03.dbf",
                             "infused_dbase_03_cyrillic.dbf",
                             "infused_dbase_30.dbf",
                             "infused_dbase_31.dbf",
                             "infused_dbase_32.dbf",
                             "infused_dbase_83.dbf",
                             "infused_dbase_8b.dbf",
                             "infused_dbase_f5.dbf",
                             "infused_mazovia.dbf",
                             "infused_setup.dbf",
                             "infused_types.dbf",
                             "php_dBase_dBaseIII.dbf",
                             "php_dBase_dBaseIII_nomemo.dbf",
                             "php_dBase_dBaseIV.dbf",
                             "php_dbf_cbrf_122019N1.dbf",
                             "php_foxpro_1.dbf",
                             "php_foxpro_Foxpro2.dbf",
                             "php_foxpro_issue115.dbf",
                             "php_foxpro_pr90.dbf",
                             "php_foxpro_vfp.dbf",
                             "php_socios.dbf"}) {
        SCOPED_TRACE(name);
        const auto path = testsupport::corpusDir() / name;
        auto f = DbfFile::open(path, OpenMode::ReadOnly);
        const auto rows = dump(script, path);
        // Must hold before the loop below, which indexes rows by record number.
        ASSERT_EQ(rows.size(), f->recordCount());
        const HeaderInfo& h = f->info();
        int failures = 0;
        // The limit of five is per table and is tested between records, so one record with many
        // differing fields can pass it. Record numbers start at 1, rows at 0.
        for (uint32_t r = 1; r <= f->recordCount() && failures < 5; ++r) {
            const auto& cells = rows[r - 1];
            ASSERT_EQ(cells.size(), h.fields.size() + 1);
            EXPECT_EQ(cells[0] == "1", f->isDeleted(r)) << "record " << r;
            for (size_t i = 0; i < h.fields.size(); ++i) {
                const FieldDef& fd = h.fields[i];
                const std::string& x = cells[i + 1];
                const bool undef = x == "\x01undef";
                const Value v = f->decode(i, f->record(r));
                bool same = true;
                switch (fd.type) {
                    case 'C': {
                        // Both sides are compared as bytes in the table's code page, so our UTF-8
                        // is encoded back first. A value that is not text counts as empty and
                        // matches undef or blanks.
                        const auto* t = std::get_if<TextValue>(&v);
                        const std::string ours = t ? encodeText(h.codePage, t->utf8).value_or("?") : "";
                        same = ours == normalText(undef ? "" : x);
                        break;
                    }
                    case 'N':
                    case 'F': {
                        char* end = nullptr;
                        const double theirs = undef ? 0 : std::strtod(x.c_str(), &end);
                        const std::string raw(reinterpret_cast<const char*>(f->record(r)) + fd.offset,
                                              fd.length);
                        // The continue acts on the field loop, not on the switch, so such a field
                        // is left uncompared.
                        if (raw.find(',') != std::string::npos) continue;  // XBase stops at a comma
                        // A blank number must decode to null, not to 0. Otherwise the doubles may
                        // differ by 1e-12 relative to the value, or by 1e-12 outright below 1: for
                        // 5000 the allowance is 5e-9.
                        if (undef || x.find_first_not_of(" ") == std::string::npos)
                            same = isNull(v);
                        else if (const auto* d = std::get_if<double>(&v))
                            same = std::fabs(*d - theirs) <= 1e-12 * std::max(1.0, std::fabs(theirs));
                        else
                            same = false;
                        break;
                    }
                    case 'D': {
                        if (const auto* d = std::get_if<DateValue>(&v)) {
                            // Encodes the decoded date into a copy of the record and reads its
                            // eight bytes back, so the comparison is made on the stored form and
                            // the record itself is not touched.
                            const auto back = [&] {
                                std::vector<uint8_t> rec(f->record(r), f->record(r) + h.recordLength);
                                f->encode(i, *d, rec.data());
                                return std::string(reinterpret_cast<const char*>(rec.data()) + fd.offset, 8);
                            }();
                            same = !undef && back == x;
                        } else {
                            // Having no date is right for undef, for nothing but zeros and spaces,
                            // and for a text that is not eight characters long. Any other eight
                            // characters count as a date we failed to read.
                            same = undef || x.find_first_not_of("0 ") == std::string::npos || x.size() != 8;
                        }
                        break;
                    }
                    case 'L':
                        // An undef logical must be null; a defined one is true for "1" and false
                        // for the rest.
                        same = undef ? isNull(v) : v == Value(x == "1");
                        break;
                    default:
                        // Other field types, memos among them, are not compared.
                        continue;
                }
                if (!same) {
                    ++failures;
                    ADD_FAILURE() << "record " << r << " " << fd.name << ": XBase [" << (undef ? "undef" : x)
                                  << "]";
                }
            }
        }
    }
}

}  // namespace

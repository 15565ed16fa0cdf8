// Programs that write the table but do not keep its production index (python3-dbf, DBD::XBase, a raw append,
// an edit in place as a spreadsheet makes it): the next opening or Refresh finds the table changed behind the
// index and brings the tags up to date, so that no order or filter leaves a record out or shows a stale key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/mdx_index.h"
#include "tests/platform/db/file_process.h"
#include "tests/platform/db/table_fixture.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace tablefixture;
using db::DateValue;

constexpr int kRecords = 300;
constexpr double kForeignKey = -5;  // before every key of the table: a stale tag would leave it out

bool have(const char* probe) {
    return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0;
}

fs::path tableWithTags(const testsupport::TempDir& dir) {
    return tablefixture::tableWithTags(dir.path(), kRecords, 200, {"MOR", "DATO"});
}

void run(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
    const auto r = toolrun::run(program, args, dir);
    ASSERT_EQ(r.status, 0) << program << ": " << r.err;
}

// Writes the MOR field of record recno in place, as a spreadsheet saving one cell does.
void editInPlace(const fs::path& path, uint32_t recno, const std::string& mor) {
    const RawHeader h = rawHeader(path);
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string cell(6 - mor.size(), ' ');
    cell += mor;
    io.seekp(static_cast<std::streamoff>(h.headerLength) +
             static_cast<std::streamoff>(recno - 1) * h.recordLength + 1 +
             8);  // past the deletion flag and GRNR (N 8)
    io.write(cell.data(), static_cast<std::streamsize>(cell.size()));
}

struct Foreign {
    const char* what;
    const char* needs;  // a command that fails when the program is missing
    uint32_t recno;     // the record that gets kForeignKey: an existing one, or kRecords + 1 when added
    std::function<void(const fs::path& dbf)> write;
};

std::vector<Foreign> foreignWriters() {
    return {
        {"python3-dbf appends", "/usr/bin/python3 -c 'import dbf'", kRecords + 1,
         [](const fs::path& dbf) {
             run("/usr/bin/python3",
                 {"-W", "ignore", "-c",
                  "import dbf,sys\nt=dbf.Table(sys.argv[1])\nt.open(mode=dbf.READ_WRITE)\n"
                  "t.append({'grnr': 9999, 'mor': -5, 'dato': dbf.Date(2001, 3, 1)})\nt.close()\n",
                  dbf.string()},
                 dbf.parent_path());
         }},
        {"python3-dbf edits a key", "/usr/bin/python3 -c 'import dbf'", 17,
         [](const fs::path& dbf) {
             run("/usr/bin/python3",
                 {"-W", "ignore", "-c",
                  "import dbf,sys\nt=dbf.Table(sys.argv[1])\nt.open(mode=dbf.READ_WRITE)\n"
                  "r=t[16]\nwith r: r['mor']=-5\nt.close()\n",
                  dbf.string()},
                 dbf.parent_path());
         }},
        {"DBD::XBase appends", "perl -MXBase -e 1", kRecords + 1,
         [](const fs::path& dbf) {
             run("perl",
                 {"-MXBase", "-e",
                  "my $t = XBase->new($ARGV[0]) or die XBase->errstr; "
                  "$t->set_record_hash($t->last_record + 1, GRNR => 9999, MOR => -5, DATO => '20010301') "
                  "or die $t->errstr; $t->close;",
                  dbf.string()},
                 dbf.parent_path());
         }},
        {"a raw append by another process", "true", kRecords + 1,
         [](const fs::path& dbf) {
             const int rc = fileprocess::run([&] {
                 auto f = db::DbfFile::open(dbf, db::OpenMode::ReadOnly);
                 appendRaw(
                     dbf, recordOf(*f, {{"GRNR", 9999.0}, {"MOR", kForeignKey}, {"DATO", DateValue{36950}}}));
                 return 0;
             });
             ASSERT_EQ(rc, 0);
         }},
        {"an edit of a key in place by another process", "true", 40,
         [](const fs::path& dbf) {
             ASSERT_EQ(fileprocess::run([&] {
                           editInPlace(dbf, 40, "-5");
                           return 0;
                       }),
                       0);
         }},
    };
}

// Every row in MOR order ascends, with ties in record order; the record numbers in that order.
std::vector<uint32_t> morOrder(db::TTable& t, Form& form) {
    t.setIndexName("MOR");
    std::vector<uint32_t> out;
    double prev = -1e300;
    for (t.First(); !t.Eof(); t.Next()) {
        const double k = form.mor.AsFloat();
        EXPECT_GE(k, prev) << "row " << out.size();
        prev = k;
        out.push_back(t.RecNo());
    }
    return out;
}

void expectTheChangeShows(Form& form, const Foreign& c, const fs::path& path) {
    db::TTable& t = form.table;
    const auto order = morOrder(t, form);
    EXPECT_EQ(order.size(), t.RecordCount());
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), c.recno);
    // The equality filter answered from the tag finds it, and only it.
    t.setFilter("MOR=-5");
    t.setFiltered(true);
    std::vector<uint32_t> found;
    for (t.First(); !t.Eof(); t.Next()) found.push_back(t.RecNo());
    EXPECT_EQ(found, std::vector<uint32_t>{c.recno});
    t.setFiltered(false);
    // The date order holds every record too.
    t.setIndexName("DATO");
    size_t rows = 0;
    for (t.First(); !t.Eof(); t.Next()) ++rows;
    EXPECT_EQ(rows, t.RecordCount());
    EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
}

TEST(IndexForeign, AChangeByAProgramThatDoesNotKeepTheIndexIsTakenInAtOpening) {
    for (const Foreign& c : foreignWriters()) {
        SCOPED_TRACE(c.what);
        if (!have(c.needs)) {
            ADD_FAILURE() << "missing: " << c.needs;
            continue;
        }
        testsupport::TempDir dir;
        const auto path = tableWithTags(dir);
        c.write(path);
        // Until the table is opened for writing, check names the cause beside what is wrong.
        const auto before = db::checkTableFile(path);
        bool noted = false;
        for (const auto& line : before)
            noted = noted || line.find("endret av et program") != std::string::npos;
        EXPECT_TRUE(noted) << (before.empty() ? std::string("check found nothing") : before.front());

        Form form(path);
        form.table.Open();
        expectTheChangeShows(form, c, path);
    }
}

TEST(IndexForeign, AChangeByAProgramThatDoesNotKeepTheIndexIsTakenInAtRefresh) {
    for (const Foreign& c : foreignWriters()) {
        SCOPED_TRACE(c.what);
        if (!have(c.needs)) {
            ADD_FAILURE() << "missing: " << c.needs;
            continue;
        }
        testsupport::TempDir dir;
        const auto path = tableWithTags(dir);
        Form form(path);
        form.table.setIndexName("MOR");
        form.table.Open();
        form.table.FetchRows(40);  // a screenful learned before the other program writes
        form.table.MoveToRow(5);
        const uint32_t current = form.table.RecNo();
        c.write(path);
        form.table.Refresh();
        EXPECT_EQ(form.table.RecNo(), current);  // the current record stays current
        expectTheChangeShows(form, c, path);
    }
}

}  // namespace

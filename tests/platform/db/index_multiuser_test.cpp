// The production index shared with other processes: their writes keep the tags in step as ours do, and a
// process killed between the index write and the table write leaves tags the next opening rebuilds.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "platform/db/check.h"
#include "platform/db/mdx_index.h"
#include "table_fixture.h"
#include "tests/platform/db/file_process.h"

namespace {

using namespace tablefixture;
using db::DateValue;

std::vector<std::string> problemsOf(const std::filesystem::path& dbf) {
    auto file = db::DbfFile::open(dbf, db::OpenMode::ReadOnly);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(dbf), *file, false);
    return ix->verify(*file);
}

std::filesystem::path tableWithTags(const testsupport::TempDir& dir, int records) {
    const auto path = makeTable(dir / "KESP01.DBF", {});
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::vector<uint8_t> all;
        for (int i = 0; i < records; ++i) {
            const auto rec = recordOf(*f, {{"GRNR", static_cast<double>(i + 1)},
                                           {"MOR", static_cast<double>((i * 37) % 300)},
                                           {"DATO", DateValue{36900 + (i * 13) % 120}}});
            all.insert(all.end(), rec.begin(), rec.end());
        }
        if (!all.empty()) appendRaw(path, all);
    }
    Form form(path);
    form.table.setExclusive(true);
    form.table.Open();
    form.table.AddIndex("MOR", "MOR", {});
    form.table.AddIndex("DATO", "DATO", {});
    return path;
}

// Every row of the order, checked to ascend by the key with ties in record order; the number of rows.
size_t checkedRows(db::TTable& t, const char* tag) {
    t.setIndexName(tag);
    db::TField& key = t.FieldByName(tag);
    double prev = -1e300;
    uint32_t prevRecno = 0;
    size_t rows = 0;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
        const double k = key.AsFloat();
        EXPECT_TRUE(k > prev || (k == prev && t.RecNo() > prevRecno)) << tag << " row " << rows;
        prev = k;
        prevRecno = t.RecNo();
    }
    return rows;
}

TEST(IndexMultiUser, TwoProcessesWritingAtOnceKeepTheTagsInStep) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 3000);
    Form mine(path);
    mine.table.setIndexName("MOR");
    mine.table.Open();
    mine.table.FetchRows(40);  // a screenful learned before the other process writes

    auto writer = [&path](int seed) {
        Form form(path);
        form.table.Open();
        std::mt19937 rng(static_cast<unsigned>(seed));
        for (int i = 0; i < 60; ++i) {
            if (i % 3 == 0) {
                form.table.MoveToRow(static_cast<size_t>(std::uniform_int_distribution<int>(0, 2900)(rng)));
                form.table.Edit();
            } else {
                form.table.Append();
                form.grnr.setAsFloat(seed * 1000 + i);
            }
            form.mor.setAsFloat(std::uniform_int_distribution<int>(0, 299)(rng));
            form.dato.setAsDateTime(36900 + std::uniform_int_distribution<int>(0, 119)(rng));
            form.table.Post();
        }
        return 0;
    };
    const pid_t child = fileprocess::start([&] { return writer(2); });
    writer(1);
    ASSERT_EQ(fileprocess::wait(child), 0);

    EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
    mine.table.Refresh();
    EXPECT_EQ(checkedRows(mine.table, "MOR"), 3000u + 2 * 40);
    EXPECT_EQ(checkedRows(mine.table, "DATO"), 3000u + 2 * 40);
}

// A tag walk reads its entries ahead of the rows asked for: what it read before another process's change
// is read again where the table learns of the change, so the rows after those shown follow the tag as it is.
TEST(IndexMultiUser, EntriesReadAheadOfAnotherProcessesChangeAreReadAgainAtRefresh) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 300);  // MOR 0 to 299, each once
    Form mine(path);
    mine.table.setIndexName("MOR");
    mine.table.Open();
    mine.table.FetchRows(10);

    const int rc = fileprocess::run([&] {
        Form form(path);
        form.table.setIndexName("MOR");
        form.table.Open();
        form.table.MoveToRow(30);
        form.table.Edit();
        form.mor.setAsFloat(500);  // to the end of the order
        form.table.Post();
        form.table.Append();
        form.grnr.setAsFloat(9999);
        form.mor.setAsFloat(20);  // after the record with MOR 20
        form.table.Post();
        return 0;
    });
    ASSERT_EQ(rc, 0);

    mine.table.Refresh();
    EXPECT_EQ(checkedRows(mine.table, "MOR"), 301u);
    mine.table.MoveToRow(21);
    EXPECT_EQ(mine.grnr.AsFloat(), 9999);
    mine.table.Last();
    EXPECT_EQ(mine.mor.AsFloat(), 500);
}

// Passes every call to the index and kills the process once the index is on disk, before the records are.
struct KillAfterIndexWrite final : db::RecordWriteHook {
    db::MdxIndex& ix;
    explicit KillAfterIndexWrite(db::MdxIndex& i) : ix(i) {}
    bool affects(const uint8_t* o, const uint8_t* n) override { return ix.affects(o, n); }
    void begin() override { ix.begin(); }
    void change(uint32_t r, const uint8_t* o, const uint8_t* n) override { ix.change(r, o, n); }
    void flush() override {
        ix.flush();
        ::raise(SIGKILL);
    }
    void rollback() noexcept override { ix.rollback(); }
    void end() noexcept override { ix.end(); }
};

TEST(IndexMultiUser, AKillBetweenIndexAndTableWriteIsRepairedByTheNextOpening) {
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "post");
        testsupport::TempDir dir;
        const auto path = tableWithTags(dir, 500);
        const int rc = fileprocess::run([&] {
            auto file = db::DbfFile::open(path, db::OpenMode::Shared);
            auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(path), *file, true);
            KillAfterIndexWrite hook(*ix);
            file->setWriteHook(&hook);
            const auto rec = recordOf(*file, {{"GRNR", 9999.0}, {"MOR", 5000.0}, {"DATO", DateValue{40000}}});
            if (append)
                file->appendRecord(rec.data());
            else
                file->writeRecord(7, rec.data());
            return 0;
        });
        ASSERT_EQ(rc, 128 + SIGKILL);
        // The index has the change, the table not: out of step, and the header says an update was under way.
        const auto before = problemsOf(path);
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(rawHeader(path).count, 500u);

        Form form(path);
        form.table.Open();
        EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
        EXPECT_TRUE(db::checkTableFile(path).empty());
        EXPECT_EQ(checkedRows(form.table, "MOR"), 500u);
        form.table.setIndexName("");
        form.table.MoveToRow(6);
        EXPECT_EQ(form.grnr.AsFloat(), 7);  // the record as it was
    }
}

uint8_t headerByteOnDisk(const std::filesystem::path& path, std::streamoff at) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(at);
    char c = 0;
    in.read(&c, 1);
    return static_cast<uint8_t>(c);
}

// Writer B dies between its index write and its record write while writer A has the table open all along:
// A's next write finds B's mark with nobody holding it and sets the tags right before its own change.
TEST(IndexMultiUser, AWriterKilledBesideAnotherLeavesTagsTheOtherSetsRightBeforeItsOwnWrite) {
    for (const bool appendB : {false, true}) {
        for (const bool appendA : {false, true}) {
            SCOPED_TRACE(std::string(appendB ? "B appends" : "B posts") + ", " +
                         (appendA ? "A appends" : "A posts"));
            testsupport::TempDir dir;
            const auto path = tableWithTags(dir, 500);
            auto fileA = db::DbfFile::open(path, db::OpenMode::Shared);
            auto ixA = db::MdxIndex::open(*db::MdxIndex::pathFor(path), *fileA, true);
            fileA->setWriteHook(ixA.get());
            const int rc = fileprocess::run([&] {
                auto file = db::DbfFile::open(path, db::OpenMode::Shared);
                auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(path), *file, true);
                KillAfterIndexWrite hook(*ix);
                file->setWriteHook(&hook);
                const auto rec =
                    recordOf(*file, {{"GRNR", 9999.0}, {"MOR", 5000.0}, {"DATO", DateValue{40000}}});
                if (appendB)
                    file->appendRecord(rec.data());
                else
                    file->writeRecord(7, rec.data());
                return 0;
            });
            ASSERT_EQ(rc, 128 + SIGKILL);
            ASSERT_EQ(headerByteOnDisk(path, 14), 1);

            const auto rec = recordOf(*fileA, {{"GRNR", 777.0}, {"MOR", 1.0}, {"DATO", DateValue{36000}}});
            if (appendA)
                fileA->appendRecord(rec.data());
            else
                fileA->writeRecord(20, rec.data());
            const uint32_t records = appendA ? 501u : 500u;
            EXPECT_EQ(headerByteOnDisk(path, 14), 0);
            EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
            EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
            Form form(path);
            form.table.Open();
            EXPECT_EQ(checkedRows(form.table, "MOR"), records);
            EXPECT_EQ(checkedRows(form.table, "DATO"), records);
            form.table.setIndexName("");
            form.table.MoveToRow(6);
            EXPECT_EQ(form.grnr.AsFloat(), 7);  // B's record as it was
        }
    }
}

TEST(IndexMultiUser, AWriterKilledAtAnyMomentLeavesTagsTheNextOpeningSetsRight) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 200);
    std::mt19937 rng(20010401);
    uint32_t acknowledged = 200;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = fileprocess::start([&] {
            ::close(fds[0]);
            Form form(path);
            form.table.Open();
            std::mt19937 r(static_cast<unsigned>(round));
            for (int i = 0;; ++i) {
                if (i % 2) {
                    form.table.MoveToRow(static_cast<size_t>(std::uniform_int_distribution<int>(0, 150)(r)));
                    form.table.Edit();
                } else {
                    form.table.Append();
                }
                form.mor.setAsFloat(std::uniform_int_distribution<int>(0, 299)(r));
                form.dato.setAsDateTime(36900 + std::uniform_int_distribution<int>(0, 119)(r));
                form.table.Post();
                const char ack = i % 2 ? 'W' : 'A';
                if (::write(fds[1], &ack, 1) != 1) return 3;
            }
        });
        ::close(fds[1]);
        const int acks = std::uniform_int_distribution<int>(1, 12)(rng);
        char ack = 0;
        for (int got = 0; got < acks && ::read(fds[0], &ack, 1) == 1; ++got)
            if (ack == 'A') ++acknowledged;
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        ::kill(child, SIGKILL);
        while (::read(fds[0], &ack, 1) == 1)
            if (ack == 'A') ++acknowledged;
        ::close(fds[0]);
        fileprocess::wait(child);

        Form form(path);
        form.table.Open();
        EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
        EXPECT_GE(form.table.RecordCount(), acknowledged);
        EXPECT_EQ(checkedRows(form.table, "DATO"), form.table.RecordCount());
    }
}

}  // namespace

namespace {

// Every row known in a tag's order, then another process appends a record whose key falls among them: a
// refresh shows it at its place.
TEST(IndexMultiUser, ARecordAnotherProcessAppendsAmongTheKnownRowsShowsAtRefresh) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 300);  // MOR 0 to 299, each once
    Form mine(path);
    mine.table.setIndexName("MOR");
    mine.table.Open();
    mine.table.Last();
    mine.table.MoveToRow(100);
    const double current = mine.grnr.AsFloat();
    ASSERT_EQ(fileprocess::run([&] {
                  Form form(path);
                  form.table.Open();
                  form.table.Append();
                  form.grnr.setAsFloat(9999);
                  form.mor.setAsFloat(20);
                  form.table.Post();
                  return 0;
              }),
              0);
    mine.table.Refresh();
    EXPECT_EQ(mine.grnr.AsFloat(), current) << "the current record stays current";
    EXPECT_EQ(*mine.table.CurrentRow(), 101u) << "a row came before it";
    mine.table.MoveToRow(21);
    EXPECT_EQ(mine.grnr.AsFloat(), 9999);
    EXPECT_EQ(checkedRows(mine.table, "MOR"), 301u);
}

// Switching between tags reads the way down to their first leaves once while the index stays as it was;
// once another process has changed it (a record that sorts first in both, a split of the first leaf), the
// next switch reads them anew and shows the new record first, and every row.
TEST(IndexMultiUser, SwitchingTagsAfterAnotherProcessesAppendShowsItFirst) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 2000);
    Form mine(path);
    mine.table.Open();
    for (int round = 0; round < 3; ++round)
        for (const char* tag : {"DATO", "MOR"}) {
            mine.table.setIndexName(tag);
            mine.table.First();
            EXPECT_NE(mine.grnr.AsFloat(), 9999) << tag;
        }
    ASSERT_EQ(fileprocess::run([&] {
                  Form form(path);
                  form.table.Open();
                  for (int i = 0; i < 100; ++i) {
                      form.table.Append();
                      form.grnr.setAsFloat(9999);
                      form.mor.setAsFloat(-1);
                      form.dato.setAsDateTime(30000);
                      form.table.Post();
                  }
                  return 0;
              }),
              0);
    mine.table.Refresh();
    for (const char* tag : {"DATO", "MOR"}) {
        SCOPED_TRACE(tag);
        mine.table.setIndexName(tag);
        mine.table.First();
        EXPECT_EQ(mine.grnr.AsFloat(), 9999);
        EXPECT_EQ(checkedRows(mine.table, tag), 2100u);
    }
}

}  // namespace

namespace {

// A filter for one key walks only that key's entries of a tag, in either order: once every row of it is
// known, a record with the key is appended, by another process or by us; it shows once, at refresh too.
TEST(IndexMultiUser, ARecordAppendedToAWalkOfOneKeyShowsOnceAtRefresh) {
    for (const bool other : {true, false})
        for (const char* order : {"", "MOR"}) {
            SCOPED_TRACE(std::string(other ? "another process" : "we") + " append, order \"" + order + "\"");
            testsupport::TempDir dir;
            const auto path = tableWithTags(dir, 300);  // MOR 0 to 299, each once
            Form mine(path);
            mine.table.setIndexName(order);
            mine.table.setFilter("MOR=20");
            mine.table.setFiltered(true);
            mine.table.Open();
            ASSERT_EQ(mine.table.RecordCount(), 1u);
            ASSERT_FALSE(mine.table.MoreRows());
            auto append = [](Form& form) {
                form.table.Append();
                form.grnr.setAsFloat(9999);
                form.mor.setAsFloat(20);
                form.table.Post();
            };
            if (other) {
                ASSERT_EQ(fileprocess::run([&] {
                              Form form(path);
                              form.table.Open();
                              append(form);
                              return 0;
                          }),
                          0);
            } else {
                append(mine);
                EXPECT_EQ(mine.table.RecordCount(), 2u);
            }
            mine.table.Refresh();
            EXPECT_EQ(mine.table.RecordCount(), 2u);
            mine.table.Last();
            EXPECT_EQ(mine.grnr.AsFloat(), 9999);
        }
}

}  // namespace

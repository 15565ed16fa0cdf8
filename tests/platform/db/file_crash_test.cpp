// A process killed at any moment while appending and rewriting records leaves a table that opens cleanly
// with every record it had been told was written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "platform/db/dbffile.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_process.h"

namespace {

using namespace db;

struct Ack {
    char kind;  // 'A' appended seq as record recno; 'W' wrote seq into record 1
    uint32_t seq;
    uint32_t recno;
};

void fill(const DbfFile& f, std::vector<uint8_t>& rec, uint32_t seq) {
    rec = f.blankRecord();
    f.encode(0, static_cast<double>(seq), rec.data());
    f.encode(1, TextValue{"post nummer " + std::to_string(seq)}, rec.data());
    f.encode(2, DateValue{38000 + static_cast<int32_t>(seq % 1000)}, rec.data());
}

bool intact(DbfFile& f, uint32_t recno, uint32_t seq) {
    const uint8_t* rec = f.record(recno);
    return f.decode(0, rec) == Value(static_cast<double>(seq)) &&
           f.decode(1, rec) == Value(TextValue{"post nummer " + std::to_string(seq)}) &&
           f.decode(2, rec) == Value(DateValue{38000 + static_cast<int32_t>(seq % 1000)});
}

TEST(FileCrash, KilledWriterLosesNothingAcknowledged) {
    testsupport::TempDir dir;
    const auto path = dir / "KESP01.DBF";
    DbfFile::create(path, 0x03, {{"NR", 'N', 8}, {"TEKST", 'C', 24}, {"DATO", 'D', 8}});
    {
        auto f = DbfFile::open(path, OpenMode::Shared);
        std::vector<uint8_t> rec;
        fill(*f, rec, 0);
        f->appendRecord(rec.data());
    }
    std::mt19937 rng(20050317);
    std::map<uint32_t, uint32_t> appended;  // recno -> seq
    uint32_t lastWrite = 0;
    uint32_t seq = 1;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const uint32_t first = seq;
        const pid_t child = fileprocess::start([&] {
            ::close(fds[0]);
            auto f = DbfFile::open(path, OpenMode::Shared);
            std::vector<uint8_t> rec;
            for (uint32_t s = first;; ++s) {
                fill(*f, rec, s);
                Ack ack{};
                if (s % 3 == 0) {
                    f->writeRecord(1, rec.data());
                    ack = {'W', s, 1};
                } else {
                    ack = {'A', s, f->appendRecord(rec.data())};
                }
                if (::write(fds[1], &ack, sizeof ack) != sizeof ack) return 3;
            }
        });
        ::close(fds[1]);
        // kill after a random number of acknowledgements, in the middle of whatever comes next
        const int acksBeforeKill = std::uniform_int_distribution<int>(1, 40)(rng);
        Ack ack{};
        int got = 0;
        while (got < acksBeforeKill && ::read(fds[0], &ack, sizeof ack) == sizeof ack) {
            ++got;
            if (ack.kind == 'A') appended[ack.recno] = ack.seq;
            if (ack.kind == 'W') lastWrite = ack.seq;
            seq = ack.seq + 1;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        ::kill(child, SIGKILL);
        fileprocess::wait(child);
        while (::read(fds[0], &ack, sizeof ack) == sizeof ack) {  // sent before the kill: acknowledged too
            if (ack.kind == 'A') appended[ack.recno] = ack.seq;
            if (ack.kind == 'W') lastWrite = ack.seq;
            seq = ack.seq + 1;
        }
        ::close(fds[0]);
        seq += 10;  // a record written but not acknowledged must not be mistaken for a later one

        std::unique_ptr<DbfFile> f;
        ASSERT_NO_THROW(f = DbfFile::open(path, OpenMode::Exclusive));
        EXPECT_TRUE(f->info().warnings.empty()) << f->info().warnings.front();
        ASSERT_GE(f->recordCount(), appended.empty() ? 1u : appended.rbegin()->first);
        for (const auto& [recno, s] : appended) ASSERT_TRUE(intact(*f, recno, s)) << "record " << recno;
        const Value first1 = f->decode(0, f->record(1));
        ASSERT_TRUE(std::holds_alternative<double>(first1));
        EXPECT_GE(std::get<double>(first1), lastWrite) << "the last acknowledged rewrite of record 1";
        for (uint32_t r = 1; r <= f->recordCount(); ++r) ASSERT_FALSE(f->isDeleted(r));
    }
}

}  // namespace

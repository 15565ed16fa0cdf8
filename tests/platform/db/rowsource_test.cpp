// The rows a cursor walks, against a plain list of record numbers: rows that go, rows learned later, rows
// cut off with the end of the file, in both the natural and an index order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "platform/db/dbffile.h"
#include "platform/db/rowsource.h"
#include "support/tempdir.h"
#include "tests/platform/db/table_fixture.h"

namespace {

// Appends records numbered 1 to n in their NR field (the first), in one write; those `deleted` names (asked
// once a record, in order) are marked deleted.
void appendNumbered(db::DbfFile& f, uint32_t n, const std::function<bool(uint32_t)>& deleted = nullptr) {
    std::vector<uint8_t> all;
    for (uint32_t r = 1; r <= n; ++r) {
        auto rec = f.blankRecord();
        f.encode(0, static_cast<double>(r), rec.data());
        if (deleted && deleted(r)) rec[0] = '*';
        all.insert(all.end(), rec.begin(), rec.end());
    }
    f.appendRecords(all.data(), n);
}

TEST(RowSource, RowsThatGoAndComeMatchAPlainList) {
    constexpr uint32_t kRecords = 3000;
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "index order" : "natural order");
        testsupport::TempDir dir;
        const auto path = dir / "T.DBF";
        db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}});
        {
            auto f = db::DbfFile::open(path, db::OpenMode::Shared);
            appendNumbered(*f, kRecords, [&](uint32_t r) { return r % 7 == 0; });
        }
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        db::RowSource rows(f.get());
        std::vector<uint32_t> sequence;
        for (uint32_t r = 1; r <= kRecords; ++r) sequence.push_back(r);
        std::mt19937 rng(6);
        if (ordered) {
            std::shuffle(sequence.begin(), sequence.end(), rng);
            rows.setOrder(db::sequenceOrder(sequence));
        }
        // Every live record in the sequence's order; rows.known() of them are learned.
        std::vector<uint32_t> model;
        for (uint32_t r : sequence)
            if (r % 7 != 0) model.push_back(r);
        uint32_t cut = kRecords;  // the file's end, as far as the model knows
        for (int step = 0; step < 4000; ++step) {
            const int op = static_cast<int>(rng() % 10);
            if (op < 4 && rows.known() > 0) {
                const size_t row = rng() % rows.known();
                rows.removeRow(row);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(row));
            } else if (op < 6) {
                rows.fetch(rows.known() + rng() % 200);
            } else if (op < 8 && rows.known() > 0) {
                const size_t row = rng() % rows.known();
                ASSERT_EQ(rows.recnoAt(row), model[row]) << step;
                const auto found = rows.rowOf(model[row]);
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(*found, row);
            } else if (op == 8 && step % 50 == 0 && cut > 100) {
                // Another program cuts the file short.
                cut -= 1 + rng() % 100;
                const auto h = tablefixture::rawHeader(path);
                std::filesystem::resize_file(path, h.headerLength + uint64_t{cut} * h.recordLength);
                f->refresh();
                rows.fileChanged();
                std::erase_if(model, [&](uint32_t r) { return r > cut; });
            }
            ASSERT_LE(rows.known(), model.size());
            if (rows.known() > 0) {
                ASSERT_EQ(rows.recnoAt(rows.known() - 1), model[rows.known() - 1]) << step;
            }
        }
        rows.fetchAll();
        ASSERT_EQ(rows.known(), model.size());
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.recnoAt(i), model[i]) << i;
        EXPECT_FALSE(rows.rowOf(7).has_value());
    }
}

// The last rows learned from the end, the gap before them read from either side as rows are asked for:
// rows from the start match the list from its start, rows past the gap from its end, and once the gap is
// read the rows are the list.
// Sixty random steps over rows learned from both ends, held against the plain list `model`: rows that go
// (their records deleted), rows of the gap learned, records found, rows checked.
void stepAtRandom(db::RowSource& rows, std::vector<uint32_t>& model, std::mt19937& rng) {
    auto check = [&](size_t row) {
        ASSERT_LE(model.size(), rows.known());
        ASSERT_TRUE(rows.learned(row));
        const size_t fromEnd = rows.known() - row;
        const uint32_t want = row < rows.tailStart() ? model[row] : model[model.size() - fromEnd];
        ASSERT_EQ(rows.recnoAt(row), want) << row;
    };
    for (int step = 0; step < 60; ++step) {
        const size_t row = rng() % rows.known();
        const int op = static_cast<int>(rng() % 4);
        if (op == 0 && rows.learned(row)) {
            // The row goes (its record deleted).
            const size_t fromEnd = rows.known() - row;
            const size_t at = row < rows.tailStart() ? row : model.size() - fromEnd;
            rows.removeRow(row);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        if (op == 1) {
            // Each deleted record the gap shows moves the rows past it up one.
            const size_t before = rows.known();
            const uint64_t shifted = rows.shifted();
            rows.learnRow(row);
            ASSERT_EQ(rows.known(), before - (rows.shifted() - shifted));
            check(std::min(row, rows.known() - 1));
            continue;
        }
        if (op == 2) {
            const uint32_t recno = model[rng() % model.size()];
            const auto found = rows.rowOf(recno);
            ASSERT_TRUE(found.has_value()) << recno;
            ASSERT_EQ(rows.recnoAt(*found), recno);
            check(*found);
            continue;
        }
        if (rows.learned(row)) check(row);
    }
}

TEST(RowSource, RowsFromTheEndMatchAPlainListFromItsEnd) {
    constexpr uint32_t kRecords = 5000;
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}});
    std::mt19937 rng(18);
    std::vector<uint32_t> live;
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        // Deleted records in runs and alone, and the last ones deleted too.
        appendNumbered(*f, kRecords, [&](uint32_t r) {
            const bool gone = rng() % 5 == 0 || (r > 2000 && r < 2100) || r > kRecords - 3;
            if (!gone) live.push_back(r);
            return gone;
        });
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        db::RowSource rows(f.get());
        std::vector<uint32_t> model = live;
        if (round % 2) rows.fetch(rng() % 3000);
        rows.learnLast(1 + rng() % 200);
        ASSERT_FALSE(rows.more());
        ASSERT_TRUE(rows.learned(rows.known() - 1));
        ASSERT_EQ(rows.recnoAt(rows.known() - 1), model.back());
        ASSERT_NO_FATAL_FAILURE(stepAtRandom(rows, model, rng));
        rows.fetchAll();
        ASSERT_EQ(rows.known(), model.size());
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.recnoAt(i), model[i]) << i;
    }
}

// In an order walked from both ends the rows between the first and the last are counted, not read: as one a
// record (no predicate; each deleted record found moves the rows past it up), or exactly as a pass counted
// them (with a predicate). Whatever is read in between, every learned row is the one a plain list has there.
TEST(RowSource, RowsFromTheEndOfAnOrderMatchAPlainListFromItsEnd) {
    constexpr uint32_t kRecords = 4000;
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}});
    std::mt19937 rng(27);
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        appendNumbered(*f, kRecords, [&](uint32_t r) { return rng() % 5 == 0 || (r > 1000 && r < 1100); });
    }
    std::vector<uint32_t> sequence;
    for (uint32_t r = 1; r <= kRecords; ++r) sequence.push_back(r);
    std::shuffle(sequence.begin(), sequence.end(), rng);
    struct Case {
        const char* name;
        bool predicate;
    };
    for (const Case c : {Case{"counted as records", false}, Case{"counted exactly", true}}) {
        for (int round = 0; round < 16; ++round) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(round));
            auto f = db::DbfFile::open(path, db::OpenMode::Shared);
            db::RowSource rows(f.get());
            rows.setOrder(db::sequenceOrder(sequence));
            auto passes = [](const uint8_t* rec) { return rec[6] % 3 != 0; };  // the number's last digit
            if (c.predicate) rows.setPredicate(passes);
            std::vector<uint32_t> model;
            for (uint32_t r : sequence) {
                const uint8_t* rec = f->record(r);
                if (rec[0] != '*' && (!c.predicate || passes(rec))) model.push_back(r);
            }
            if (round % 2) rows.fetch(rng() % 3000);
            const size_t n = 1 + rng() % 200;
            if (c.predicate)
                rows.learnLastOf(n, model.size());
            else
                rows.learnLast(n);
            ASSERT_FALSE(rows.more());
            ASSERT_TRUE(rows.learned(rows.known() - 1));
            ASSERT_EQ(rows.recnoAt(rows.known() - 1), model.back());
            if (c.predicate) {
                ASSERT_EQ(rows.known(), model.size());
            }
            ASSERT_NO_FATAL_FAILURE(stepAtRandom(rows, model, rng));
            // Past the end nothing follows, and nothing is read for it (a screenful asked for past the last
            // row); then every row, none twice.
            const size_t known = rows.known();
            const uint64_t shifted = rows.shifted();
            rows.fetch(known + 30);
            ASSERT_EQ(rows.known(), known);
            ASSERT_EQ(rows.shifted(), shifted);
            rows.fetchAll();
            ASSERT_EQ(rows.known(), model.size());
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.recnoAt(i), model[i]) << i;
            EXPECT_FALSE(rows.more());
        }
    }
}

// A record far from the rows known is looked for from both ends of an index order at once, and read back to
// from the end in the natural order: wherever it is found, its row holds it, and the rows stay those of a
// plain list.
TEST(RowSource, ARecordFarInAnOrderIsFoundFromBothEnds) {
    constexpr uint32_t kRecords = 12000;
    testsupport::TempDir dir;
    const auto path = dir / "T.DBF";
    // Wide records: far means more bytes than a read at once.
    db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}, {"PAD", 'C', 250}});
    std::mt19937 rng(8);
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        appendNumbered(*f, kRecords, [&](uint32_t) { return rng() % 6 == 0; });
    }
    auto f = db::DbfFile::open(path, db::OpenMode::Shared);
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "index order" : "natural order");
        std::vector<uint32_t> sequence;
        for (uint32_t r = 1; r <= kRecords; ++r) sequence.push_back(r);
        if (ordered) std::shuffle(sequence.begin(), sequence.end(), rng);
        std::vector<uint32_t> model;
        for (uint32_t r : sequence)
            if (f->record(r)[0] != '*') model.push_back(r);
        // Among the rows known, near the end, in the middle, a deleted record, and the last of all.
        const uint32_t deleted = *std::find_if(sequence.begin(), sequence.end(),
                                               [&](uint32_t r) { return f->record(r)[0] == '*'; });
        for (const uint32_t recno :
             {model[3], model[model.size() - 5], model[model.size() / 2], deleted, model.back()}) {
            SCOPED_TRACE(recno);
            db::RowSource rows(f.get());
            if (ordered) rows.setOrder(db::sequenceOrder(sequence));
            rows.fetch(20);
            const auto found = rows.rowOf(recno);
            if (recno == deleted) {
                EXPECT_FALSE(found.has_value());
            } else {
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(rows.recnoAt(*found), recno);
                EXPECT_EQ(rows.rowOf(recno), found) << "found again where it is";
            }
            if (recno == model.back()) {
                EXPECT_LT(rows.tailStart(), rows.known()) << "found from the end, the rows before it counted";
            }
            rows.fetchAll();
            ASSERT_EQ(rows.known(), model.size());
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.recnoAt(i), model[i]) << i;
        }
    }
}

// Records cut away from the end take the rows learned from there, and the gap before them, with them.
TEST(RowSource, RowsFromTheEndGoWithTheFilesEnd) {
    for (uint32_t cut : {990u, 500u, 5u}) {
        SCOPED_TRACE(cut);
        testsupport::TempDir dir;
        const auto path = dir / "T.DBF";
        db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}});
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        appendNumbered(*f, 1000);
        db::RowSource rows(f.get());
        rows.fetch(10);
        rows.learnLast(20);
        ASSERT_EQ(rows.known(), 1000u);
        const auto h = tablefixture::rawHeader(path);
        std::filesystem::resize_file(path, h.headerLength + uint64_t{cut} * h.recordLength);
        f->refresh();
        EXPECT_TRUE(rows.fileChanged());
        rows.learnLast(20);
        ASSERT_EQ(rows.known(), cut);
        EXPECT_EQ(rows.recnoAt(cut - 1), cut);
        rows.fetchAll();
        ASSERT_EQ(rows.known(), cut);
        for (uint32_t i = 0; i < cut; ++i) ASSERT_EQ(rows.recnoAt(i), i + 1);
    }
}

// The same in an index order: the rows from the order's end go with the gap, and the walk from the start
// learns what the file still holds, each once.
TEST(RowSource, RowsFromTheEndOfAnOrderGoWithTheFilesEnd) {
    for (uint32_t cut : {990u, 500u, 5u}) {
        SCOPED_TRACE(cut);
        testsupport::TempDir dir;
        const auto path = dir / "T.DBF";
        db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}});
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        appendNumbered(*f, 1000);
        std::vector<uint32_t> sequence;
        for (uint32_t r = 1; r <= 1000; ++r) sequence.push_back(r);
        std::mt19937 rng(cut);
        std::shuffle(sequence.begin(), sequence.end(), rng);
        db::RowSource rows(f.get());
        rows.setOrder(db::sequenceOrder(sequence));
        rows.fetch(10);
        rows.learnLast(20);
        ASSERT_EQ(rows.known(), 1000u);
        ASSERT_EQ(rows.recnoAt(999), sequence.back());
        const auto h = tablefixture::rawHeader(path);
        std::filesystem::resize_file(path, h.headerLength + uint64_t{cut} * h.recordLength);
        f->refresh();
        EXPECT_TRUE(rows.fileChanged());
        rows.fetchAll();
        std::vector<uint32_t> model;
        for (uint32_t r : sequence)
            if (r <= cut) model.push_back(r);
        ASSERT_EQ(rows.known(), model.size());
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.recnoAt(i), model[i]) << i;
    }
}

// Rows are learned from the mapping a run of records at a time, and the file is made sure of only at the
// last record read. Records cut away meanwhile read as zeros, with no deletion flag and empty fields: they
// become no rows, whatever the predicate, one row asked for at a time or all at once.
TEST(RowSource, RecordsCutAwayUnderARunAreNoRows) {
    constexpr uint32_t kRecords = 20000;
    const db::RowSource::RunPredicate everyRecord = [](const uint8_t*, uint32_t count, size_t, uint32_t max,
                                                       uint32_t* out, uint32_t& read) {
        const uint32_t n = std::min(count, max);
        for (uint32_t i = 0; i < n; ++i) out[i] = i;
        read = n;
        return n;
    };
    for (const bool predicate : {false, true}) {
        for (const bool oneAtATime : {false, true}) {
            for (const uint32_t keep : {5u, 4100u, kRecords - 1}) {
                SCOPED_TRACE(std::to_string(predicate) + std::to_string(oneAtATime) + " " +
                             std::to_string(keep));
                testsupport::TempDir dir;
                const auto path = dir / "T.DBF";
                db::DbfFile::create(path, 0x03, {{"NR", 'N', 6}});
                auto f = db::DbfFile::open(path, db::OpenMode::Shared);
                appendNumbered(*f, kRecords);
                db::RowSource rows(f.get());
                if (predicate) rows.setPredicate([](const uint8_t*) { return true; }, everyRecord);
                rows.fetch(3);
                ASSERT_EQ(rows.known(), 3u);
                const auto h = tablefixture::rawHeader(path);
                std::filesystem::resize_file(path, h.headerLength + uint64_t{keep} * h.recordLength);
                if (oneAtATime) {
                    while (rows.more()) rows.fetch(rows.known() + 1);
                } else {
                    rows.fetchAll();
                }
                ASSERT_EQ(rows.known(), keep);
                EXPECT_EQ(rows.recnoAt(keep - 1), keep);
                EXPECT_EQ(f->recordCount(), keep);
            }
        }
    }
}

}  // namespace

// Two users on one table: record locks, the fresh read on Edit, appends seen on Refresh, records the other
// deleted, a post that cannot have the header lock, and a post cut off by a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/db/table_testing.h"
#include "support/error_message.h"
#include "table_fixture.h"
#include "tests/platform/db/file_fixture.h"

using namespace tablefixture;

namespace {

// A child process running fn; it ends with _exit, never returning into the test runner.
pid_t forkChild(const std::function<int()>& fn) {
    // Output still in the stdio buffers is written out first: the child gets a copy of those
    // buffers and would print the text a second time if it flushed them.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            // A child reports through its exit status: what fn returns, or 2 when an exception
            // escapes it. A gtest expectation failing in the child is recorded only in the child's
            // copy of the test state, so fn must return nonzero for the parent to notice.
            rc = fn();
        } catch (...) {
            rc = 2;
        }
        // _exit runs no atexit handlers or static destructors, and nothing on the stack copied
        // from the parent is unwound, so the child does not tear down objects the running test
        // still uses.
        _exit(rc);
    }
    return pid;
}

// Blocks until the child has ended. A child ended by a signal gives -1, so a comparison with 0
// fails for a crash as well as for a nonzero status.
int waitChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A one-way channel of single bytes by which two processes wait for each other's steps. After a
// fork both processes hold both ends, and each must close the one it does not use: a reader sees
// the end of the pipe only when every copy of the write end is closed, its own included.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe(fd) != 0) throw std::runtime_error("pipe");
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fd[0] >= 0) ::close(fd[0]);
        // The -1 makes a second close do nothing. Without it the destructor, running after an
        // explicit close, could close an unrelated file that had been given the same number
        // meanwhile.
        fd[0] = -1;
    }
    void closeWrite() {
        if (fd[1] >= 0) ::close(fd[1]);
        fd[1] = -1;
    }
    void send(char c) {
        if (::write(fd[1], &c, 1) != 1) throw std::runtime_error("write");
    }
    // The next byte, or 0 at the end.
    char receive() {
        char c = 0;
        // Waits for a byte. A read error gives 0 too, so when the other process dies before its
        // signal, the check for the expected letter fails instead of the test hanging.
        return ::read(fd[0], &c, 1) == 1 ? c : 0;
    }
};

using testsupport::messageOf;

// Whether the table told its observers that its rows changed.
struct RowsChanged : db::TDataLink {
    bool seen = false;
    void DataEvent(db::TDataEvent e, const db::TField*) override {
        // Once set, the flag stays set, so other events arriving after the change do not hide it.
        seen |= e == db::TDataEvent::DataSetChanged;
    }
};

}  // namespace

TEST(TableMultiUser, EditingARecordAnotherProcessEditsIsRefusedThenReadFresh) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", {{{"GRNR", 1.0}, {"MOR", 10.0}}, {{"GRNR", 2.0}}});
    // The child signals its progress on locked ('L' when it is editing, 'P' when it has posted)
    // and waits on release before each next step, so the order of the two users does not depend on
    // timing.
    Pipe locked, release;
    pid_t child = forkChild([&] {
        locked.closeRead();
        release.closeWrite();
        Form form(path);
        form.table.Open();
        form.table.Edit();
        form.mor.setAsFloat(11);
        locked.send('L');
        release.receive();
        form.table.Post();
        locked.send('P');
        release.receive();
        return 0;
    });
    locked.closeWrite();
    release.closeRead();

    Form form(path);
    form.table.Open();  // before the other's post: our copy is stale
    ASSERT_EQ(locked.receive(), 'L');
    try {
        form.table.Edit();
        ADD_FAILURE() << "edited a locked record";
    } catch (const db::EDatabaseError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("Posten er i bruk av en annen bruker"), std::string::npos) << msg;
        EXPECT_NE(msg.find("KESP01.DBF"), std::string::npos) << msg;
    }
    // The refusal leaves no half-begun edit behind: the table is still browsing and can move on at
    // once.
    EXPECT_EQ(form.table.State(), db::TDataSetState::dsBrowse);
    // Another record is free.
    form.table.Next();
    form.table.Edit();
    form.table.Cancel();
    form.table.First();

    release.send('1');
    ASSERT_EQ(locked.receive(), 'P');
    // The other's 11 is in the file by now, but the cursor still shows the 10 it read earlier;
    // having moved away and back before the post does not change that.
    EXPECT_EQ(form.mor.AsInteger(), 10);
    form.table.Edit();
    EXPECT_EQ(form.mor.AsInteger(), 11);  // the other's post, read when the lock was taken
    form.table.Cancel();
    // The child has kept its table open until here, so the Edit above succeeded because the post
    // gave up the record lock, not because the other user had gone.
    release.send('2');
    EXPECT_EQ(waitChild(child), 0);
}

TEST(TableMultiUser, RefreshShowsAnotherProcessesAppends) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", {{{"GRNR", 1.0}}});
    Form form(path);
    form.table.Open();
    pid_t child = forkChild([&] {
        Form other(path);
        other.table.Open();
        for (int i = 2; i <= 4; ++i) {
            other.table.Append();
            other.grnr.setAsFloat(i);
            other.table.Post();
        }
        return 0;
    });
    ASSERT_EQ(waitChild(child), 0);
    // The file holds four records now, but the rows known here stay at one until the table is
    // asked to refresh.
    EXPECT_EQ(form.table.RowsKnown(), 1u);
    form.table.Refresh();
    EXPECT_EQ(form.grnr.AsInteger(), 1);
    EXPECT_EQ(groupNumbers(form.table, form.grnr), (std::vector<double>{1, 2, 3, 4}));
}

TEST(TableMultiUser, ACrashInTheMiddleOfPostingLosesNoPostedRecord) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", {});
    Pipe acks;
    pid_t child = forkChild([&] {
        acks.closeRead();
        Form form(path);
        form.table.Open();
        // The loop has no end of its own: the child runs until it is killed or an acknowledgement
        // cannot be written.
        for (int i = 1;; ++i) {
            form.table.Append();
            form.grnr.setAsInteger(i);
            // The text repeats the record's number, so a record whose fields do not belong
            // together shows up when the table is read back.
            form.motakr.setAsString("post " + std::to_string(i));
            form.table.Post();
            // Every 64th edits an older record too, so rewrites are cut off as well as appends.
            if (i % 64 == 0) {
                form.table.First();
                form.table.Edit();
                form.mor.setAsInteger(i);
                form.table.Post();
            }
            // The number goes out only after Post has returned. That makes it a promise the parent
            // can check: whatever it has read here must be in the table after the kill.
            const std::string line = std::to_string(i) + "\n";
            if (::write(acks.fd[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
        }
    });
    // With the parent's copy of the write end closed, a child that stops early ends the read loop
    // below with n equal to 0 instead of blocking it.
    acks.closeWrite();
    // Read acknowledgements for a while, then kill the child wherever it is.
    std::string text;
    int acked = 0;
    while (acked < 300) {
        char buf[256];
        ssize_t n = ::read(acks.fd[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        // Counted anew over the whole text, because one read may bring several lines or stop
        // inside a number. Only a line with its newline counts: "1\n2\n3" is two acknowledgements.
        acked = 0;
        for (char c : text) acked += c == '\n';
    }
    kill(child, SIGKILL);
    // The status is of no interest, as the child was killed, but the wait is needed: the table
    // must not be opened for checking while the child could still be writing.
    waitChild(child);
    ASSERT_GE(acked, 300);

    Form form(path);
    form.table.Open();
    std::set<int> found;
    for (form.table.First(); !form.table.Eof(); form.table.Next()) {
        const int g = form.grnr.AsInteger();
        EXPECT_EQ(form.motakr.AsString(), "post " + std::to_string(g));
        found.insert(g);
    }
    for (int i = 1; i <= acked; ++i) EXPECT_TRUE(found.count(i)) << "posted record " << i << " lost";
    // At least, not exactly: the child may have posted records whose acknowledgements were still
    // in the pipe when it was killed.
    EXPECT_GE(form.table.RecordCount(), static_cast<size_t>(acked));
}

TEST(TableMultiUser, ExclusiveOpeningAndSharedOpeningShutEachOtherOut) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", {{{"GRNR", 1.0}}});
    for (bool childExclusive : {true, false}) {
        SCOPED_TRACE(childExclusive ? "the other holds it exclusively" : "the other shares it");
        Pipe opened, release;
        pid_t child = forkChild([&] {
            opened.closeRead();
            release.closeWrite();
            Form form(path);
            form.table.setExclusive(childExclusive);
            form.table.Open();
            opened.send('O');
            release.receive();
            return 0;
        });
        opened.closeWrite();
        release.closeRead();
        ASSERT_EQ(opened.receive(), 'O');
        Form form(path);
        // The parent asks for the opposite mode, so the two rounds cover a shared opening against
        // an exclusive one and the reverse.
        form.table.setExclusive(!childExclusive);
        try {
            form.table.Open();
            ADD_FAILURE() << "opened";
        } catch (const db::EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("KESP01.DBF"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(form.table.Active());
        release.send('1');
        EXPECT_EQ(waitChild(child), 0);
        // The same form opens once the other process has ended, so the refused opening left it
        // usable.
        form.table.Open();
        EXPECT_TRUE(form.table.Active());
    }
}

TEST(TableMultiUser, TwoProcessesAppendingAtOnceLoseNothingAndEachStaysOnItsOwnRecord) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "T.DBF", {});
    constexpr int kEach = 60;
    // A starting gate that carries no byte. Both children block in receive until the last write
    // end is closed; each closes its own copy, and the parent's close then wakes them together.
    Pipe go;
    auto appender = [&](int base) {
        return forkChild([&, base] {
            go.closeWrite();
            Form form(path);
            form.table.Open();
            go.receive();
            for (int i = 1; i <= kEach; ++i) {
                form.table.Append();
                form.grnr.setAsInteger(base + i);
                form.table.Post();
                // The cursor is on the record just posted, whatever the other appended meanwhile.
                if (form.grnr.AsInteger() != base + i || form.table.RecNo() == 0) return 4;
            }
            return 0;
        });
    };
    pid_t a = appender(1000), b = appender(2000);
    go.closeRead();
    go.closeWrite();  // both start
    EXPECT_EQ(waitChild(a), 0);
    EXPECT_EQ(waitChild(b), 0);

    Form form(path);
    form.table.Open();
    std::set<int> found;
    for (form.table.First(); !form.table.Eof(); form.table.Next()) found.insert(form.grnr.AsInteger());
    std::set<int> expected;
    // The numbers are 1001 to 1060 and 2001 to 2060, so each record tells which process appended
    // it.
    for (int i = 1; i <= kEach; ++i) expected.insert({1000 + i, 2000 + i});
    EXPECT_EQ(found, expected);
    // The set would hide a record stored twice; the header's count of 120 rules that out.
    EXPECT_EQ(rawHeader(path).count, 2u * kEach);
}

TEST(TableMultiUser, ARecordAnotherUserDeletedLeavesTheRowsWhenTheCursorComesToIt) {
    struct Case {
        std::string what;
        // Rows are counted from 0, so startRow 2 is record 3, the one the other user deletes.
        size_t startRow;
        std::function<void(Form&)> act;
        int grnr;  // of the current record afterwards
        std::string error;
    };
    // Edit and Cancel re-read the file: the rows learned before do not know of the deletion yet.
    const auto reread = [](Form& f) {
        f.table.Edit();
        f.table.Cancel();
    };
    const std::vector<Case> cases = {
        // Last learns only the rows past those known: the deleted record's row goes on the way back.
        {"Last, then back across it", 0,
         [](Form& f) {
             f.table.Last();
             // Two live rows back from record 5 are record 4 (GRNR 40) and record 2. The deleted
             // record 3 between them is not counted as a step.
             EXPECT_EQ(f.table.MoveBy(-2), -2);
         },
         2, ""},
        {"Next onto it", 1,
         [&](Form& f) {
             reread(f);
             f.table.Next();
         },
         40, ""},
        {"Prior onto it", 3,
         [&](Form& f) {
             reread(f);
             f.table.Prior();
         },
         2, ""},
        {"MoveBy across it", 0,
         [&](Form& f) {
             reread(f);
             // The three steps from record 1 are records 2, 4 and 5; record 3 drops out on the way
             // and the move still reports its full length.
             EXPECT_EQ(f.table.MoveBy(3), 3);
         },
         5, ""},
        {"MoveToRow onto it", 0,
         [&](Form& f) {
             reread(f);
             // Row 2 was record 3. When that drops out, record 4 takes its place as row 2, hence
             // GRNR 40.
             f.table.MoveToRow(2);
         },
         40, ""},
        {"Edit of it", 2, [](Form& f) { f.table.Edit(); }, 40,
         "Posten er slettet av en annen bruker (post 3 i tabellen T.DBF)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        std::vector<Row> rows;
        for (int i = 1; i <= 5; ++i) rows.push_back({{"GRNR", double(i)}});
        const auto path = makeTable(dir / "T.DBF", rows);
        Form mine(path), theirs(path);
        mine.table.Open();
        theirs.table.Open();
        // The count is taken before the other user deletes anything, so record 3 is still among
        // the rows of mine when the case starts.
        ASSERT_EQ(mine.table.RecordCount(), 5u);
        mine.table.MoveToRow(c.startRow);
        theirs.table.MoveBy(2);
        theirs.table.Delete();
        // The Delete left this cursor on record 4, which now becomes 40. The changed value shows
        // that the other form reads that record afresh.
        theirs.table.Edit();
        theirs.grnr.setAsFloat(40);
        theirs.table.Post();

        // The link is attached only now, so that seen reports what the case's own action announces
        // and not the moves that set it up.
        db::TDataSource source(&mine.table);
        RowsChanged link;
        link.setDataSource(&source);
        EXPECT_EQ(messageOf([&] { c.act(mine); }), c.error.empty() ? "(no error)" : c.error);
        EXPECT_TRUE(link.seen);
        EXPECT_EQ(mine.table.State(), db::TDataSetState::dsBrowse);
        EXPECT_EQ(mine.grnr.AsInteger(), c.grnr);
        EXPECT_EQ(mine.table.RowsKnown(), 4u);
        EXPECT_EQ(groupNumbers(mine.table, mine.grnr), (std::vector<double>{1, 2, 40, 5}));
        link.setDataSource(nullptr);
    }
}

TEST(TableMultiUser, APostThatCannotTakeTheHeaderLockWritesNothing) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", {{{"GRNR", 1.0}, {"MOR", 10.0}}});
    setHeaderByte(path, 1, 99);  // an old date, so that the post has the header to write as well
    Form form(path);
    form.table.Open();
    form.table.Edit();
    form.mor.setAsFloat(11);
    // Taken after Edit, so a later difference can only come from the refused post or from the
    // cancel.
    const auto before = filefixture::readFile(path);

    // Another user holds the header lock (an OFD lock: another opening of the file is another user).
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // The braces zero the whole structure, which matters for l_pid: the kernel refuses an OFD lock
    // request in which it is not 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(db::kLockBase);
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
    const std::string msg = messageOf([&] { form.table.Post(); });
    EXPECT_NE(msg.find("Tabellen KESP01.DBF er låst av en annen bruker"), std::string::npos) << msg;
    // The refused post keeps the edit open, so the user's values are not lost and the choice
    // between trying again and cancelling remains.
    EXPECT_EQ(form.table.State(), db::TDataSetState::dsEdit);
    EXPECT_TRUE(filefixture::readFile(path) == before) << "the record was written";
    form.table.Cancel();
    EXPECT_TRUE(filefixture::readFile(path) == before);
    ::close(other);

    // Closing the other descriptor gave up its lock, so the same kind of post now goes through.
    form.table.Edit();
    form.mor.setAsFloat(12);
    form.table.Post();
    auto f = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(f->decode(static_cast<size_t>(f->fieldIndex("MOR")), f->record(1)), db::Value(12.0));
}

// Whether another process can take the lock of record recno now.
bool otherProcessCanLock(const std::filesystem::path& path, uint32_t recno) {
    // The child must open the file itself: an OFD lock belongs to the opening, and the one
    // inherited through the fork would not conflict with its own locks. A lock the child gets goes
    // away when it ends.
    return waitChild(forkChild([&] {
               auto f = db::DbfFile::open(path, db::OpenMode::Shared);
               return f->lockRecord(recno) ? 0 : 1;
           })) == 0;
}

TEST(TableMultiUser, LocksAreHeldWhileEditingAndNoLonger) {
    testsupport::TempDir dir;
    std::vector<Row> rows;
    for (int i = 1; i <= 3; ++i) rows.push_back({{"GRNR", double(i)}, {"MOR", double(10 * i)}});
    const auto path = makeTable(dir / "T.DBF", rows);
    Form form(path);
    form.table.Open();
    form.table.Next();
    // These run in order on one form, and each must leave the cursor where the next can edit. The
    // move goes to First and then back with Next, so that Delete also works on record 2; Delete
    // comes last because it removes the record.
    const std::vector<std::pair<std::string, std::function<void()>>> ends = {
        {"Cancel", [&] { form.table.Cancel(); }},
        {"Post",
         [&] {
             form.mor.setAsFloat(21);
             form.table.Post();
         }},
        {"a move",
         [&] {
             form.mor.setAsFloat(22);
             form.table.First();
             form.table.Next();
         }},
        {"Delete", [&] { form.table.Delete(); }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        // Kept before the edit ends, since Delete moves the cursor and RecNo would then name
        // another record.
        const uint32_t recno = form.table.RecNo();
        form.table.Edit();
        EXPECT_FALSE(otherProcessCanLock(path, recno)) << "edited without the lock";
        end();
        EXPECT_TRUE(otherProcessCanLock(path, recno)) << "the lock outlived the edit";
    }
}

TEST(TableMultiUser, DeleteTakesTheRecordsLockAndMarksItAsItIsNow) {
    testsupport::TempDir dir;
    const auto path =
        makeTable(dir / "T.DBF", {{{"GRNR", 1.0}, {"MOR", 10.0}}, {{"GRNR", 2.0}, {"MOR", 20.0}}});
    Form mine(path);
    mine.table.Open();
    Pipe locked, release;
    pid_t child = forkChild([&] {
        locked.closeRead();
        release.closeWrite();
        Form theirs(path);
        theirs.table.Open();
        theirs.table.Edit();
        theirs.mor.setAsFloat(11);
        locked.send('L');
        release.receive();
        theirs.table.Post();
        return 0;
    });
    locked.closeWrite();
    release.closeRead();
    ASSERT_EQ(locked.receive(), 'L');
    EXPECT_EQ(messageOf([&] { mine.table.Delete(); }),
              "Posten er i bruk av en annen bruker (post 1 i tabellen T.DBF).");
    // The refused delete has not touched the flag byte in the file.
    EXPECT_EQ(flagOnDisk(path, 1), ' ');
    release.send('P');
    EXPECT_EQ(waitChild(child), 0);

    // Our copy says MOR 10; the record as the other left it is what is marked deleted.
    mine.table.Delete();
    EXPECT_EQ(flagOnDisk(path, 1), '*');
    auto f = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    // The value under the deletion mark is the other user's 11. Had the delete written back its
    // stale copy, 10 would stand here.
    EXPECT_EQ(f->decode(static_cast<size_t>(f->fieldIndex("MOR")), f->record(1)), db::Value(11.0));
    EXPECT_EQ(mine.grnr.AsInteger(), 2);
}

TEST(TableMultiUser, RecordsAnotherUserDeletedSideBySideArePassedTogether) {
    struct Case {
        std::string what;
        size_t startRow;
        std::function<void(Form&)> act;
        int grnr;
    };
    // Records 3 and 4 are rows 2 and 3. A move keeps its direction past both: Next goes from
    // record 2 to 5, Prior from 5 to 2. Refresh goes forward to 5 from either deleted record.
    const std::vector<Case> cases = {
        {"Next onto the first of them", 1,
         [](Form& f) {
             f.table.Edit();  // re-reads the file
             f.table.Cancel();
             f.table.Next();
         },
         5},
        {"Prior onto the last of them", 4,
         [](Form& f) {
             f.table.Edit();
             f.table.Cancel();
             f.table.Prior();
         },
         2},
        {"Refresh on the first of them", 2, [](Form& f) { f.table.Refresh(); }, 5},
        {"Refresh on the last of them", 3, [](Form& f) { f.table.Refresh(); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        std::vector<Row> rows;
        for (int i = 1; i <= 6; ++i) rows.push_back({{"GRNR", double(i)}});
        const auto path = makeTable(dir / "T.DBF", rows);
        Form mine(path);
        mine.table.Open();
        ASSERT_EQ(mine.table.RecordCount(), 6u);
        mine.table.MoveToRow(c.startRow);
        // The child is waited for before the case acts, so both deletions are in the file by then.
        ASSERT_EQ(waitChild(forkChild([&] {
                      Form theirs(path);
                      theirs.table.Open();
                      theirs.table.MoveBy(2);
                      theirs.table.Delete();
                      theirs.table.Delete();  // records 3 and 4
                      return 0;
                  })),
                  0);
        c.act(mine);
        EXPECT_EQ(mine.grnr.AsInteger(), c.grnr);
        EXPECT_EQ(groupNumbers(mine.table, mine.grnr), (std::vector<double>{1, 2, 5, 6}));
    }
}

TEST(TableMultiUser, ANewRecordTheSelectionHidesLeavesTheCursorWhereItWas) {
    testsupport::TempDir dir;
    std::vector<Row> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back({{"GRNR", double(i)}});
    const auto path = makeTable(dir / "T.DBF", rows);
    Form form(path);
    form.table.Open();
    const db::HeaderInfo header = headerOf(path);
    // The predicate sees only the bytes of a record, so it carries its own copy of the header to
    // find the field by.
    db::TableTesting::SetRowPredicate(form.table, [header](const uint8_t* rec) {
        const db::Value v = valueOf(header, "GRNR", rec);
        // A value that is not a double passes, and testing for that first keeps std::get from
        // throwing. Numbers below 100 pass too, so the 500 posted below is hidden.
        return !std::holds_alternative<double>(v) || std::get<double>(v) < 100;
    });
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "Append" : "Insert");
        form.table.MoveToRow(2);
        if (append)
            form.table.Append();
        else
            form.table.Insert();
        form.grnr.setAsFloat(500);
        form.table.Post();
        EXPECT_EQ(form.grnr.AsInteger(), 3);
        // Row 2 in both rounds: the record hidden in the first round does not shift the rows for
        // the second.
        EXPECT_EQ(form.table.CurrentRow(), std::optional<size_t>(2));
    }
    // Hidden does not mean unsaved: the five records and the two new ones are all in the file.
    EXPECT_EQ(db::DbfFile::open(path, db::OpenMode::ReadOnly)->recordCount(), 7u);
}

// The record events and what the observers hear, in order.
#include <gtest/gtest.h>

#include "table_fixture.h"

using namespace tablefixture;
using db::TDataEvent;
using db::TDataSetState;

namespace {

// The expected logs spell out these short names. A value without a case comes out as "?", so it
// shows up as a mismatch instead of going unnoticed.
const char* nameOf(TDataEvent e) {
    switch (e) {
        case TDataEvent::ActiveChanged:
            return "active";
        case TDataEvent::DataSetChanged:
            return "changed";
        case TDataEvent::DataSetScrolled:
            return "scrolled";
        case TDataEvent::RecordChanged:
            return "record";
        case TDataEvent::StateChanged:
            return "state";
    }
    return "?";
}

// Writes every record event and every observer's event into one log.
struct Recorder : db::TDataLink {
    std::vector<std::string> log;
    // An event about one field carries its name, as in "record:GRNR"; one without a field is the
    // bare "record", which is what Edit gives.
    void DataEvent(TDataEvent e, const db::TField* f) override {
        log.push_back(std::string(nameOf(e)) + (f ? ":" + f->FieldName() : ""));
    }
};

// The record handlers and the observer write into the same log, so a test can check the order
// between the two kinds and not only within each. The handlers capture this, so the object has to
// stay where it was built. Members are destroyed in reverse, which takes the observer and source
// away before the table they watch, and the directory last.
struct Logged {
    testsupport::TempDir dir;
    std::unique_ptr<Form> form;
    db::TDataSource source;
    Recorder rec;
    // Extra work a test hangs on a handler; left empty, nothing more happens. It runs after the
    // log entry is written, so a hook that throws still leaves its call in the log.
    std::function<void(db::TTable&)> onNew, beforePost;

    explicit Logged(std::vector<Row> rows) {
        makeTable(dir / "T.DBF", rows);
        form = std::make_unique<Form>(dir / "T.DBF");
        db::TTable& t = form->table;
        t.OnNewRecord = [this](db::TTable& tt) {
            // The state is read while the handler runs, so the entry shows what a handler would
            // see. "OnNewRecord(?)" would mean it was called outside an insert.
            rec.log.push_back(tt.State() == TDataSetState::dsInsert ? "OnNewRecord(insert)"
                                                                    : "OnNewRecord(?)");
            if (onNew) onNew(tt);
        };
        t.BeforePost = [this](db::TTable& tt) {
            rec.log.push_back(tt.State() == TDataSetState::dsInsert ? "BeforePost(insert)"
                                                                    : "BeforePost(edit)");
            if (beforePost) beforePost(tt);
        };
        t.BeforeCancel = [this](db::TTable& tt) {
            rec.log.push_back(tt.State() == TDataSetState::dsInsert ? "BeforeCancel(insert)"
                                                                    : "BeforeCancel(edit)");
        };
        source.setDataSet(&t);
        rec.setDataSource(&source);
    }
    ~Logged() { rec.setDataSource(nullptr); }
    db::TTable& t() { return form->table; }
    // Hands over the log and leaves it empty, so the next call returns only what came in between.
    std::vector<std::string> take() { return std::exchange(rec.log, {}); }
};

using Log = std::vector<std::string>;

}  // namespace

// Each case runs on its own table of three records. What the setup raises is thrown away, and the
// events of the action must then match exactly, with nothing missing, extra or out of order.
TEST(TableEvents, EachActionRaisesItsEventsInOrder) {
    struct Case {
        const char* name;
        std::function<void(Logged&)> setup;  // not logged
        std::function<void(Logged&)> act;
        Log expected;
    };
    const Case cases[] = {
        {"open", [](Logged&) {}, [](Logged& l) { l.t().Open(); }, {"active", "changed"}},
        {"close", [](Logged& l) { l.t().Open(); }, [](Logged& l) { l.t().Close(); }, {"active"}},
        {"close while editing raises no record event",
         [](Logged& l) {
             // Closing neither posts nor cancels the changed record through the handlers:
             // BeforePost and BeforeCancel stay silent, and observers hear the one "active".
             l.t().Open();
             l.t().Edit();
             l.form->grnr.setAsFloat(9);
         },
         [](Logged& l) { l.t().Close(); },
         {"active"}},
        {"next", [](Logged& l) { l.t().Open(); }, [](Logged& l) { l.t().Next(); }, {"scrolled"}},
        {"next at the end moves nothing",
         [](Logged& l) {
             // Last already stands on the final record, so Next has no other row to go to and no
             // "scrolled" may follow.
             l.t().Open();
             l.t().Last();
         },
         [](Logged& l) { l.t().Next(); },
         {}},
        {"append",
         [](Logged& l) { l.t().Open(); },
         [](Logged& l) { l.t().Append(); },
         {"OnNewRecord(insert)", "state", "changed"}},
        {"append and post",
         [](Logged& l) {
             // Append belongs to the setup, so its own three events are gone and the log starts
             // with the field write.
             l.t().Open();
             l.t().Append();
         },
         [](Logged& l) {
             l.form->grnr.setAsFloat(3);
             l.t().Post();
         },
         {"record:GRNR", "BeforePost(insert)", "state", "changed"}},
        {"explicit post of an untouched new record writes it",
         [](Logged& l) {
             // An explicit Post writes even a record nobody touched; moving off the same record
             // drops it, as the next case shows.
             l.t().Open();
             l.t().Append();
         },
         [](Logged& l) { l.t().Post(); },
         {"BeforePost(insert)", "state", "changed"}},
        {"moving off an untouched new record cancels it",
         [](Logged& l) {
             // The first three events are the ones of a cancel, and "scrolled" comes from the move
             // itself, which goes on once the new record is gone.
             l.t().Open();
             l.t().Insert();
         },
         [](Logged& l) { l.t().Next(); },
         {"BeforeCancel(insert)", "state", "changed", "scrolled"}},
        {"moving off a changed new record posts it",
         [](Logged& l) {
             l.t().Open();
             l.t().Append();
             l.form->grnr.setAsFloat(3);
         },
         [](Logged& l) { l.t().First(); },
         {"BeforePost(insert)", "state", "changed", "scrolled"}},
        {"edit", [](Logged& l) { l.t().Open(); }, [](Logged& l) { l.t().Edit(); }, {"state", "record"}},
        {"edit again while editing does nothing",
         [](Logged& l) {
             // The second Edit finds the record already in editing, so neither state nor record is
             // announced again.
             l.t().Open();
             l.t().Edit();
         },
         [](Logged& l) { l.t().Edit(); },
         {}},
        {"cancel an edit",
         [](Logged& l) {
             l.t().Open();
             l.t().Edit();
             l.form->mor.setAsFloat(5);
         },
         [](Logged& l) { l.t().Cancel(); },
         {"BeforeCancel(edit)", "state", "changed"}},
        {"moving off an unchanged edit cancels it",
         [](Logged& l) {
             l.t().Open();
             l.t().Edit();
         },
         [](Logged& l) { l.t().Next(); },
         {"BeforeCancel(edit)", "state", "changed", "scrolled"}},
        {"moving off a changed edit posts it",
         [](Logged& l) {
             // Rows count from 0, so this goes from the first record to the second. The write to
             // MOR is what turns the cancel of the case above into a post.
             l.t().Open();
             l.t().Edit();
             l.form->mor.setAsFloat(5);
         },
         [](Logged& l) { l.t().MoveToRow(1); },
         {"BeforePost(edit)", "state", "changed", "scrolled"}},
        {"check browse mode while browsing",
         [](Logged& l) { l.t().Open(); },
         [](Logged& l) { l.t().CheckBrowseMode(); },
         {}},
        {"delete", [](Logged& l) { l.t().Open(); }, [](Logged& l) { l.t().Delete(); }, {"changed"}},
        {"refresh", [](Logged& l) { l.t().Open(); }, [](Logged& l) { l.t().Refresh(); }, {"changed"}},
        {"observers hear nothing while controls are disabled, then that the rows changed",
         [](Logged& l) { l.t().Open(); },
         [](Logged& l) {
             // The calls nest: after two disables the first enable still leaves observers cut off,
             // so the Next and First behind it are silent too. Four moves end up as a single
             // "changed".
             l.t().DisableControls();
             l.t().DisableControls();
             l.t().Next();
             l.t().Last();
             l.t().EnableControls();
             l.t().Next();
             l.t().First();
             l.t().EnableControls();
         },
         {"changed"}},
        {"a state left changed while disabled is told",
         [](Logged& l) { l.t().Open(); },
         [](Logged& l) {
             // Heard directly, Edit gives "state" and "record". Held back, the state change is
             // still told, while the record event is replaced by the general "changed".
             l.t().DisableControls();
             l.t().Edit();
             l.t().EnableControls();
         },
         {"state", "changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Logged l({{{"GRNR", 1.0}}, {{"GRNR", 2.0}}, {{"GRNR", 3.0}}});
        c.setup(l);
        l.take();
        c.act(l);
        EXPECT_EQ(l.take(), c.expected);
    }
}

TEST(TableEvents, NewRecordValuesAreStartingValuesNotChanges) {
    Logged l({{{"GRNR", 17.0}}});
    // The record is already blank when the handler runs: GRNR reads as null and 0 although the
    // record stood on before holds 17.
    l.onNew = [&](db::TTable&) {
        EXPECT_EQ(l.form->grnr.AsInteger(), 0);  // set up empty
        EXPECT_TRUE(l.form->grnr.IsNull());
        l.form->grnr.setAsInteger(18);
        l.form->dato.setAsDateTime(rtl::EncodeDate(2001, 3, 1));
    };
    l.t().Open();
    l.take();
    l.t().Append();
    EXPECT_EQ(l.take(), (Log{"OnNewRecord(insert)", "state", "changed"}));  // no record change heard
    EXPECT_FALSE(l.t().Modified());
    EXPECT_EQ(l.form->grnr.AsInteger(), 18);
    EXPECT_EQ(l.form->dato.DisplayText(), "01.03.01");
    // Untouched, it is thrown away on moving off: never stored.
    l.t().First();
    EXPECT_EQ(l.t().RecordCount(), 1u);
    // This count is read from the file's header, so it shows that nothing reached the disk,
    // whatever the dataset itself counts.
    EXPECT_EQ(rawHeader(l.dir / "T.DBF").count, 1u);
}

// The handler works from fields filled in before it and sets another one: 800 / 100 * 85 = 680.
// The value must go into the same write, without a second post.
TEST(TableEvents, BeforePostSeesAllValuesAndWhatItSetsIsWritten) {
    Logged l({});
    l.beforePost = [&](db::TTable&) {
        // The fertilised yield from volume and percentage.
        if (l.form->pbefru.AsFloat() > 0)
            l.form->grnr.setAsFloat(l.form->volum.AsFloat() / 100 * l.form->pbefru.AsFloat());
    };
    l.t().Open();
    l.t().Append();
    l.form->volum.setAsFloat(800);
    l.form->pbefru.setAsFloat(85);
    l.t().Post();
    // Closing and opening again makes the value come from the file and not from the buffer that
    // was just edited.
    l.t().Close();
    l.t().Open();
    EXPECT_DOUBLE_EQ(l.form->grnr.AsFloat(), 680);
}

// The handler sees refuse by reference, so the same record fails twice and then goes through.
// Until then the file keeps one record, and the typed 2 survives both failed attempts.
TEST(TableEvents, FailingBeforePostWritesNothingAndKeepsTheRecordInEditing) {
    Logged l({{{"GRNR", 1.0}}});
    bool refuse = true;
    l.beforePost = [&](db::TTable&) {
        if (refuse) throw db::EDatabaseError("nei");
    };
    l.t().Open();
    l.t().Append();
    l.form->grnr.setAsFloat(2);
    EXPECT_THROW(l.t().Post(), db::EDatabaseError);
    EXPECT_EQ(l.t().State(), TDataSetState::dsInsert);
    EXPECT_EQ(rawHeader(l.dir / "T.DBF").count, 1u);
    // Moving off tries to post too, and stays when it fails.
    EXPECT_THROW(l.t().First(), db::EDatabaseError);
    EXPECT_EQ(l.t().State(), TDataSetState::dsInsert);
    EXPECT_EQ(l.form->grnr.AsInteger(), 2);
    refuse = false;
    l.t().Post();
    EXPECT_EQ(rawHeader(l.dir / "T.DBF").count, 2u);
}

// BeforeCancel has to run before the state goes back to browsing, or a handler could not tell a
// dropped new record from a dropped edit. Only the presence of the entries is checked here; their
// order is covered by the cases above.
TEST(TableEvents, CancelSeesInsertOrEditInState) {
    Logged l({{{"GRNR", 1.0}}});
    l.t().Open();
    l.take();
    l.t().Insert();
    l.t().Cancel();
    l.t().Edit();
    l.t().Cancel();
    Log log = l.take();
    EXPECT_NE(std::find(log.begin(), log.end(), "BeforeCancel(insert)"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "BeforeCancel(edit)"), log.end());
}

// The exception comes out of Append, but the half-made record must not stay behind: the table is
// browsing again, knows one row and shows the old record's value.
TEST(TableEvents, FailingNewRecordHandlerLeavesNoNewRecord) {
    Logged l({{{"GRNR", 1.0}}});
    l.onNew = [](db::TTable&) { throw db::EDatabaseError("nei"); };
    l.t().Open();
    EXPECT_THROW(l.t().Append(), db::EDatabaseError);
    EXPECT_EQ(l.t().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(l.t().RowsKnown(), 1u);
    EXPECT_EQ(l.form->grnr.AsInteger(), 1);
}

TEST(TableEvents, WritesNeedEditingAndRefusedValuesLeaveTheRecordAsItWas) {
    Logged l({{{"GRNR", 1.0}, {"TID", db::TextValue{"08:15"}}}});
    l.t().Open();
    try {
        l.form->grnr.setAsFloat(2);
        // FAIL leaves the test at once, so the checks below run only if the write was refused.
        FAIL() << "written while browsing";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Tabellen T.DBF er ikke i redigeringsmodus.");
    }
    l.t().Edit();
    // With its one decimal, 1e12 takes 15 characters, far more than the 8 of the column. The value
    // is refused before it touches the record, so Modified stays false.
    EXPECT_THROW(l.form->grnr.setAsFloat(1e12), db::EDatabaseError);  // wider than N(8,1)
    EXPECT_THROW(l.form->tid.setAsString("08:15:00"), db::EDatabaseError);
    EXPECT_EQ(l.t().State(), TDataSetState::dsEdit);
    EXPECT_FALSE(l.t().Modified());
    EXPECT_EQ(l.form->grnr.AsInteger(), 1);
    EXPECT_EQ(l.form->tid.AsString(), "08:15");
}

// With AutoEdit off, a control asking to edit gets false and the dataset keeps browsing; with it
// on, the same call starts the edit and answers true.
TEST(TableEvents, DataSourceAutoEditPutsTheRecordIntoEditing) {
    Logged l({{{"GRNR", 1.0}}});
    l.t().Open();
    l.source.AutoEdit = false;
    EXPECT_FALSE(l.source.Edit());
    EXPECT_EQ(l.source.State(), TDataSetState::dsBrowse);
    l.source.AutoEdit = true;
    EXPECT_TRUE(l.source.Edit());
    EXPECT_EQ(l.source.State(), TDataSetState::dsEdit);
}

namespace {

// A control other than the grid that holds an entry until it is asked to write it.
struct Holder : db::TDataLink {
    // Must be set before a commit that does not refuse, as the pointer is used unchecked. A
    // refusing holder can leave it null, because it returns first.
    db::TField* field = nullptr;
    double held = 0;
    bool refuse = false;
    void DataEvent(TDataEvent, const db::TField*) override {}
    // Editing is asked for through the source, since a field write while browsing throws. False
    // means the entry could not be written and stops the round.
    bool CommitHeld() override {
        if (refuse) return false;
        if (DataSource()->Edit()) field->setAsFloat(held);
        return true;
    }
};

}  // namespace

TEST(TableEvents, CommitHeldHasEveryControlWriteWhatItHoldsUntilOneRefuses) {
    Logged l({{{"GRNR", 1.0}}});
    l.t().Open();
    Holder refusing, holding;
    refusing.refuse = true;
    holding.field = &l.form->grnr;
    holding.held = 7;
    holding.setDataSource(&l.source);
    EXPECT_TRUE(l.source.CommitHeld());
    EXPECT_EQ(l.form->grnr.AsInteger(), 7);
    // The refusal stops the round: a control after it keeps what it holds.
    holding.setDataSource(nullptr);
    // Controls are asked in the order they were attached, so the holding one is taken off and put
    // back to stand behind the refusing one.
    refusing.setDataSource(&l.source);
    holding.setDataSource(&l.source);
    // A value other than the 7 already in the field, so that a write past the refusal would be
    // seen.
    holding.held = 8;
    EXPECT_FALSE(l.source.CommitHeld());
    EXPECT_EQ(l.form->grnr.AsInteger(), 7);
}

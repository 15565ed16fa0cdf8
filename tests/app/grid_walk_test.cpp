// A seeded random walk of user commands over the real window on the sample tables, with another program
// appending and deleting meanwhile: after every command the grid must show what an independent reading of
// the file says, and Qt must have said nothing. A failing seed prints the commands that led there.
// KESP_WALK_SEEDS (default 1) and KESP_WALK_COMMANDS (default 500) set the length; KESP_WALK_SEED the first;
// KESP_WALK_DELETES the weight of the other program's deletes (default 2, 0 for none).
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "app/view_check.h"
#include "support/qt_warnings.h"
#include "tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

class GridWalkTest : public formtest::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        rtl::SetClockForTesting(rtl::EncodeDate(2001, 3, 20) + rtl::EncodeTime(10, 30, 0, 0));
    }
    void TearDown() override {
        FormTest::TearDown();
        rtl::SetClockForTesting(std::nullopt);
    }

    struct Command {
        const char* name;
        int weight;
        std::function<void()> run;
    };

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }
    // Keys for the grid: to its cell editor when one is open.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        ui::TDBGrid* g = form->DBGrid1;
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to && g->isAncestorOf(to) ? to : g, k, m);
    }
    void titleClick(const char* field) {
        QHeaderView* h = form->DBGrid1->horizontalHeader();
        const int c = form->Table.FieldByName(field).Index();
        // The middle of the title: near its left edge a press takes hold of the border of the column before.
        const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
        if (x < 0 || x >= h->viewport()->width()) return;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    // Another program changes the file, and the user asks to see it ("Oppfrisk data").
    void otherUser(const std::string& what, unsigned seed) {
        if (!form->Table.Active()) return;
        const auto file = form->Table.FilePath();
        std::vector<std::string> args = {fs::absolute(file).string(), what};
        if (what == "append") args.push_back(std::to_string(seed % 3 + 1));
        args.push_back(std::to_string(seed));
        const auto r = toolrun::run(KESP_OTHER_USER, args, cwd());
        if (what == "delete" && r.status == 0 && !r.out.empty()) {
            const auto recno = static_cast<uint32_t>(std::stoul(r.out));
            auto dbf = db::DbfFile::open(file, db::OpenMode::ReadOnly);
            pending[fs::absolute(file).string()].insert(
                viewcheck::recOf(dbf->record(recno), dbf->info().recordLength));
        }
        log.push_back(std::string("  (the other program: ") + what + ", status " + std::to_string(r.status) +
                      (r.err.empty() ? "" : ", " + r.err) + ")");
        stale = true;
        refreshWhenOffered();
    }
    // The user asks to see what others did as soon as the navigator offers it (not while editing).
    void refreshWhenOffered() {
        QWidget* refresh = form->DBNavigator->Button(ui::TNavigateBtn::nbRefresh);
        if (!stale || !form->Table.Active() || !refresh->isEnabled()) return;
        click(refresh);
        QApplication::processEvents();
        stale = false;
        log.push_back("  (Oppfrisk data)");
    }
    void typeInto(const char* field, const QString& text) {
        ui::TDBGrid* g = form->DBGrid1;
        if (!form->Table.Active() || g->Row() < 0) return;
        g->setFocus();
        g->setCurrentIndex(g->IndexOf(g->Row(), form->Table.FieldByName(field).Index()));
        if (QWidget* e = typeIntoCell(g, text)) QTest::keyClick(e, Qt::Key_Return);
    }

    std::vector<Command> commands(std::mt19937& rng) {
        TKespForm& f = *form;
        using B = ui::TNavigateBtn;
        // A button the user can press: one that is enabled.
        auto nav = [&f](B b) {
            return [&f, b] {
                if (f.DBNavigator->Button(b)->isEnabled()) click(f.DBNavigator->Button(b));
            };
        };
        return {
            {"mor", 4, [&] { click(f.MorKnapp); }},
            {"far", 3, [&] { click(f.FarKnapp); }},
            {"begge", 2, [&] { click(f.SpeedButton11); }},
            {"levert", 3, [&] { click(f.SpeedButton3); }},
            {"vraket", 3, [&] { click(f.SpeedButton4); }},
            {"kar nr.", 2, [&] { click(f.SpeedButton13); }},
            {"0", 1, [&] { click(f.SpeedButton10); }},
            {"2", 1, [&] { click(f.SpeedButton8); }},
            {"5", 1, [&] { click(f.SpeedButton9); }},
            {"2-4", 1, [&] { click(f.SpeedButton12); }},
            {"alle", 5, [&] { click(f.AlleKnapp); }},
            {"year 2000", 1, [&] { chooseYear(QStringLiteral("2000")); }},
            {"year 2001", 2, [&] { chooseYear(QStringLiteral("2001")); }},
            {"year 2002", 1, [&] { chooseYear(QStringLiteral("2002")); }},
            {"title mor", 2, [&] { titleClick("MOR"); }},
            {"title dato", 2, [&] { titleClick("DATO"); }},
            {"title gruppe", 1, [&] { titleClick("GRNR"); }},
            {"graph button", 3, [&] { click(f.GrafKnapp); }},
            {"graph +", 1, [&] { click(f.LeggTilKnapp); }},
            {"first", 2, nav(B::nbFirst)},
            {"prior", 2, nav(B::nbPrior)},
            {"next", 2, nav(B::nbNext)},
            {"last", 2, nav(B::nbLast)},
            {"Down", 4, [&] { key(Qt::Key_Down); }},
            {"Up", 3, [&] { key(Qt::Key_Up); }},
            {"Page Down", 3, [&] { key(Qt::Key_PageDown); }},
            {"Page Up", 2, [&] { key(Qt::Key_PageUp); }},
            {"Ctrl+End", 3, [&] { key(Qt::Key_End, Qt::ControlModifier); }},
            {"Ctrl+Home", 2, [&] { key(Qt::Key_Home, Qt::ControlModifier); }},
            {"Insert and type a volume", 2,
             [&] {
                 f.DBGrid1->setFocus();
                 QTest::keyClick(f.DBGrid1, Qt::Key_Insert);
                 typeInto("VOLUM", QString::number(rng() % 5000));
             }},
            {"type a female", 2, [&] { typeInto("MOR", QString::number(100 + rng() % 40)); }},
            {"type a refused date, then Esc Esc", 1,
             [&] {
                 typeInto("DATO", QStringLiteral("31.02.01"));
                 key(Qt::Key_Escape);
                 key(Qt::Key_Escape);
             }},
            {"post", 3, nav(B::nbPost)},
            {"cancel", 2, nav(B::nbCancel)},
            {"other program appends", 2, [&] { otherUser("append", static_cast<unsigned>(rng())); }},
            {"other program deletes", envInt("KESP_WALK_DELETES", 2),
             [&] { otherUser("delete", static_cast<unsigned>(rng())); }},
        };
    }

    // The walk of one seed; the empty string when every step held.
    std::string walk(unsigned seed, int steps) {
        log.clear();
        pending.clear();
        posted.clear();
        stale = false;
        // The last walk's window lets go of its table first: the sample writer refuses a table in use.
        form.reset();
        const auto r = toolrun::run(KESP_SAMPLE_TOOL, {cwd().string()}, cwd());
        if (r.status != 0) return "kesp-sample: " + r.err;
        create();
        std::mt19937 rng(seed);
        const std::vector<Command> cmds = commands(rng);
        int total = 0;
        for (const Command& c : cmds) total += c.weight;
        testsupport::QtWarnings qt;
        for (int i = 0; i < steps; ++i) {
            int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
            const Command* c = &cmds[0];
            for (const Command& k : cmds)
                if ((pick -= k.weight) < 0) {
                    c = &k;
                    break;
                }
            log.push_back(std::to_string(i) + ": " + c->name);
            const size_t before = messages.size();
            const std::string selectionBefore = selection();
            db::TTable& t = form->Table;
            const uint32_t edited = t.Active() && t.State() == db::TDataSetState::dsEdit ? t.RecNo() : 0;
            c->run();
            QApplication::processEvents();
            // A record we posted keeps its row though the filter would not select it now, until the rows
            // are learned anew: a new selection learns them after the post it makes first.
            if (selection() != selectionBefore) {
                posted.clear();
            } else if (edited && t.Active() &&
                       (t.State() != db::TDataSetState::dsEdit || t.RecNo() != edited)) {
                auto dbf = db::DbfFile::open(t.FilePath(), db::OpenMode::ReadOnly);
                if (edited <= dbf->recordCount())
                    posted.insert(viewcheck::recOf(dbf->record(edited), dbf->info().recordLength));
            }
            // A year change reads its table anew.
            if (form->Table.Active() && form->Table.FilePath() != file) stale = false;
            file = form->Table.FilePath();
            refreshWhenOffered();
            for (size_t m = before; m < messages.size(); ++m)
                log.push_back("  (message: " + messages[m] + ")");
            std::string why;
            if (form->Table.Active()) {
                std::set<viewcheck::Rec> mayLinger = pending[fs::absolute(form->Table.FilePath()).string()];
                mayLinger.insert(posted.begin(), posted.end());
                why = viewcheck::check(*form, mayLinger, !stale);
            }
            if (!qt.lines().empty()) why += qt.summary();
            if (!why.empty()) {
                // The tables as they were, for a closer look.
                if (const char* keep = std::getenv("KESP_WALK_KEEP"))
                    for (const auto& e : fs::directory_iterator(cwd()))
                        fs::copy(e.path(), fs::path(keep) / e.path().filename(),
                                 fs::copy_options::overwrite_existing);
                return why;
            }
        }
        return "";
    }

    // The file, filter and order the rows were learned by.
    std::string selection() const {
        const db::TTable& t = form->Table;
        if (!t.Active()) return "";
        return t.FilePath().string() + "|" + t.Filter() + (t.Filtered() ? "|on|" : "|off|") + t.IndexName();
    }

    std::vector<std::string> log;
    std::set<viewcheck::Rec> posted;
    // Another program changed the file since the window last re-read it.
    bool stale = false;
    fs::path file;
    std::map<std::string, std::set<viewcheck::Rec>> pending;
};

TEST_F(GridWalkTest, TheGridShowsWhatTheFileHoldsAfterEveryCommand) {
    const int seeds = envInt("KESP_WALK_SEEDS", 1);
    const int steps = envInt("KESP_WALK_COMMANDS", 500);
    const int first = envInt("KESP_WALK_SEED", 17);
    for (int s = first; s < first + seeds; ++s) {
        const std::string why = walk(static_cast<unsigned>(s), steps);
        if (!why.empty()) {
            std::ostringstream seq;
            for (const std::string& l : log) seq << l << "\n";
            ADD_FAILURE() << "seed " << s << ", after the last command below: " << why << "\n" << seq.str();
            break;
        }
    }
}

}  // namespace

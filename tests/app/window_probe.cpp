// Drives the real window through a list of user commands and writes down, after each, what the user sees:
// the graph's picture, the rows on screen, the scroll range, the current record, the navigator and the
// filter buttons. Two builds given the same tables and commands can then be held against each other.
//   kesp_window_probe TABLE_DIR COMMANDS OUT_DIR OTHER_USER
// TABLE_DIR is the working directory (its tables are used as they are); COMMANDS holds one command a line
// (see run() below); OUT_DIR gets steps.txt and the pictures, graph-N.png and window-N.png; OTHER_USER is the
// program that appends and deletes as another user (the tests' kesp_other_user).
#include <QApplication>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Kespunit.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid_model.h"

namespace {

namespace fs = std::filesystem;
using B = ui::TNavigateBtn;

std::string hashOf(const QImage& image) {
    if (image.isNull()) return "none";
    const QImage i = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(QByteArrayView(reinterpret_cast<const char*>(i.constBits()), i.sizeInBytes()));
    return h.result().toHex().left(12).toStdString();
}

class Probe {
  public:
    Probe(fs::path out, std::string otherUser) : out_(std::move(out)), otherUser_(std::move(otherUser)) {}

    void start() {
        form_ = std::make_unique<TKespForm>();
        form_->ShowMaximized();
        (void)QTest::qWaitForWindowExposed(form_.get());
        QApplication::processEvents();
    }

    void run(const std::string& line, int step) {
        std::istringstream in(line);
        std::string cmd, a, b;
        in >> cmd >> a >> b;
        TKespForm& f = *form_;
        auto nav = [&f](B which) {
            if (f.DBNavigator->Button(which)->isEnabled()) click(f.DBNavigator->Button(which));
        };
        const auto t0 = std::chrono::steady_clock::now();
        if (cmd == "graph")
            click(f.GrafKnapp);
        else if (cmd == "alle")
            click(f.AlleKnapp);
        else if (cmd == "mor")
            click(f.MorKnapp);
        else if (cmd == "far")
            click(f.FarKnapp);
        else if (cmd == "begge")
            click(f.SpeedButton11);
        else if (cmd == "levert")
            click(f.SpeedButton3);
        else if (cmd == "vraket")
            click(f.SpeedButton4);
        else if (cmd == "kar")
            click(f.SpeedButton13);
        else if (cmd == "day")
            click(dayButton(a));
        else if (cmd == "plus")
            click(f.LeggTilKnapp);
        else if (cmd == "colour") {
            const QColor c(QString::fromStdString("#" + a));
            ui::TColorDialog::setChooserForTesting([c](QColor) { return c; });
            click(f.SpeedButton14);
        } else if (cmd == "title")
            titleClick(a);
        else if (cmd == "key")
            key(a);
        else if (cmd == "scroll") {
            QScrollBar* s = f.DBGrid1->verticalScrollBar();
            const double at = std::stod(a);
            s->setSliderDown(true);
            s->setSliderPosition(s->minimum() + static_cast<int>((s->maximum() - s->minimum()) * at));
            s->setSliderDown(false);
        } else if (cmd == "nav")
            nav(navButton(a));
        else if (cmd == "row")
            clickRow(std::stoi(a));
        else if (cmd == "type")
            typeInto(a, b);
        else if (cmd == "other")
            other(a, b, in);
        else if (cmd == "year")
            chooseYear(QString::fromStdString(a));
        QApplication::processEvents();
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        timings_ << step << "\t" << ms << "\t" << line << "\n";
        record(step, line);
    }

    void finish() {
        std::ofstream(out_ / "steps.txt") << steps_.str();
        std::ofstream(out_ / "timings.txt") << timings_.str();
        form_.reset();
    }

  private:
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }

    QWidget* dayButton(const std::string& d) {
        TKespForm& f = *form_;
        if (d == "0") return f.SpeedButton10;
        if (d == "1") return f.SpeedButton7;
        if (d == "2") return f.SpeedButton8;
        if (d == "3") return f.SpeedButton5;
        if (d == "4") return f.SpeedButton6;
        if (d == "5") return f.SpeedButton9;
        return f.SpeedButton12;  // 2-4
    }
    static B navButton(const std::string& n) {
        const char* names[] = {"first",  "prior", "next", "last",   "insert",
                               "delete", "edit",  "post", "cancel", "refresh"};
        for (int i = 0; i < 10; ++i)
            if (n == names[i]) return static_cast<B>(i);
        return B::nbRefresh;
    }
    void key(const std::string& k) {
        ui::TDBGrid* g = form_->DBGrid1;
        QWidget* to = QApplication::focusWidget();
        if (!to || !g->isAncestorOf(to)) to = g;
        if (k == "ctrl+end")
            QTest::keyClick(to, Qt::Key_End, Qt::ControlModifier);
        else if (k == "ctrl+home")
            QTest::keyClick(to, Qt::Key_Home, Qt::ControlModifier);
        else if (k == "pgdn")
            QTest::keyClick(to, Qt::Key_PageDown);
        else if (k == "pgup")
            QTest::keyClick(to, Qt::Key_PageUp);
        else if (k == "down")
            QTest::keyClick(to, Qt::Key_Down);
        else if (k == "up")
            QTest::keyClick(to, Qt::Key_Up);
        else if (k == "insert")
            QTest::keyClick(to, Qt::Key_Insert);
        else if (k == "esc")
            QTest::keyClick(to, Qt::Key_Escape);
        else if (k == "return")
            QTest::keyClick(to, Qt::Key_Return);
    }
    void titleClick(const std::string& field) {
        QHeaderView* h = form_->DBGrid1->horizontalHeader();
        const int c = form_->Table.FieldByName(field).Index();
        form_->DBGrid1->horizontalScrollBar()->setValue(0);
        // The middle of the title: near its edges a press takes hold of the column's border.
        const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
        if (x < 0 || x >= h->viewport()->width()) return;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2), 500);
    }
    void clickRow(int onScreen) {
        ui::TDBGrid* g = form_->DBGrid1;
        const int rh = g->verticalHeader()->defaultSectionSize();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(30, onScreen * rh + rh / 2));
    }
    void typeInto(const std::string& field, const std::string& text) {
        ui::TDBGrid* g = form_->DBGrid1;
        if (!form_->Table.Active() || g->Row() < 0) return;
        g->setFocus();
        g->setCurrentIndex(g->IndexOf(g->Row(), form_->Table.FieldByName(field).Index()));
        const QString t = QString::fromStdString(text);
        QTest::keyClicks(g, t.left(1));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : g->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        if (!editor) return;
        QTest::keyClicks(editor, t.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    void other(const std::string& what, const std::string& arg, std::istringstream& rest) {
        if (!form_->Table.Active()) return;
        std::string cmd =
            otherUser_ + " " + fs::absolute(form_->Table.FilePath()).string() + " " + what + " " + arg;
        std::string more;
        if (rest >> more) cmd += " " + more;
        cmd += " >/dev/null";
        if (std::system(cmd.c_str()) != 0) steps_ << "  (the other program failed)\n";
    }
    void chooseYear(const QString& year) {
        TKespForm& f = *form_;
        const int target = f.AarCombo->findText(year);
        if (target < 0) return;
        f.AarCombo->setFocus();
        const int from = f.AarCombo->currentIndex();
        for (int i = 0; i < std::abs(target - from); ++i)
            QTest::keyClick(f.AarCombo, from < target ? Qt::Key_Down : Qt::Key_Up);
    }

    void record(int step, const std::string& line) {
        TKespForm& f = *form_;
        db::TTable& t = f.Table;
        ui::TDBGrid* g = f.DBGrid1;
        std::ostringstream s;
        s << "== " << step << ": " << line << "\n";
        s << "active " << t.Active();
        if (t.Active()) {
            s << " file " << t.FilePath().filename().string() << " filter \"" << t.Filter() << "\" "
              << (t.Filtered() ? "on" : "off") << " index \"" << t.IndexName() << "\" state "
              << static_cast<int>(t.State()) << " recno " << t.RecNo() << " bof " << t.Bof() << " eof "
              << t.Eof();
        }
        s << "\n";
        QScrollBar* sb = g->verticalScrollBar();
        s << "grid rows " << g->RowCount() << " row " << g->Row() << " top " << g->TopRow() << " scroll "
          << sb->minimum() << ".." << sb->maximum() << " at " << sb->value() << " page " << sb->pageStep()
          << " col " << g->currentIndex().column() << "\n";
        const int rh = std::max(1, g->verticalHeader()->defaultSectionSize());
        const int window = g->viewport()->height() / rh + 1;
        for (int r = g->TopRow(); r >= 0 && r < g->TopRow() + window && r < g->RowCount(); ++r) {
            s << "  " << r << (r == g->Row() ? ">" : " ");
            for (int c = 0; c < 8; ++c) {
                const QModelIndex i = g->IndexOf(r, c);
                s << "|" << (i.isValid() ? i.data().toString().toStdString() : "?");
            }
            s << "\n";
        }
        s << "nav";
        for (int i = 0; i < 10; ++i) s << " " << f.DBNavigator->Button(static_cast<B>(i))->isEnabled();
        s << "\n";
        const std::vector<std::pair<const char*, ui::TSpeedButton*>> downs = {
            {"alle", f.AlleKnapp},      {"mor", f.MorKnapp},        {"far", f.FarKnapp},
            {"levert", f.SpeedButton3}, {"vraket", f.SpeedButton4}, {"begge", f.SpeedButton11},
            {"kar", f.SpeedButton13},   {"0", f.SpeedButton10},     {"1", f.SpeedButton7},
            {"2", f.SpeedButton8},      {"3", f.SpeedButton5},      {"4", f.SpeedButton6},
            {"5", f.SpeedButton9},      {"2-4", f.SpeedButton12},   {"graf", f.GrafKnapp},
            {"pluss", f.LeggTilKnapp}};
        s << "down";
        for (const auto& [name, button] : downs)
            if (button->Down()) s << " " << name;
        s << "\n";
        const QImage graph = f.Image1->HasPicture() ? f.Image1->Picture() : QImage();
        s << "graph " << (f.GrafPanel->isHidden() ? "hidden" : "shown") << " " << hashOf(graph) << "\n";
        if (!graph.isNull())
            graph.save(QString::fromStdString((out_ / ("graph-" + std::to_string(step) + ".png")).string()));
        const QImage whole = f.grab().toImage();
        s << "window " << hashOf(whole) << "\n";
        whole.save(QString::fromStdString((out_ / ("window-" + std::to_string(step) + ".png")).string()));
        for (const std::string& m : messages) s << "message: " << m << "\n";
        messages.clear();
        steps_ << s.str();
    }

    fs::path out_;
    std::string otherUser_;
    std::unique_ptr<TKespForm> form_;
    std::ostringstream steps_, timings_;

  public:
    std::vector<std::string> messages;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: kesp_window_probe TABLE_DIR COMMANDS OUT_DIR OTHER_USER\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path out = fs::absolute(argv[3]);
    const fs::path commands = fs::absolute(argv[2]);
    fs::create_directories(out);
    fs::current_path(argv[1]);
    rtl::SetClockForTesting(rtl::EncodeDate(2001, 3, 20) + rtl::EncodeTime(10, 30, 0, 0));
    Probe p(out, argv[4]);
    ui::Application::setTitle("Zadazuru");
    ui::Application::setErrorReporter(
        [&p](const std::string&, const std::string& message) { p.messages.push_back(message); });
    ui::Application::setConfirmer([](const std::string&) { return true; });
    p.start();
    std::ifstream in(commands);
    std::string line;
    int step = 0;
    p.run("start", step++);
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') p.run(line, step++);
    p.finish();
    return 0;
}

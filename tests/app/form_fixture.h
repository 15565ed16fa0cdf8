// The main window in a temporary working directory, with a temporary K: drive and an error reporter that
// collects the messages. Year tables are small fixtures holding the 29 fields, or sample tables.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Kespunit.h"
#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"
#include "register/core/record_layout.h"
#include "support/tempdir.h"

namespace formtest {

namespace fs = std::filesystem;

// The 29 fields of the record in the form a new table gives them, but for wider numbers (so that the tests
// can store fractions and large values), plus, where asked, a field the program does not know.
inline std::vector<db::NewField> yearFields(bool extra = false) {
    const std::map<std::string, std::pair<uint32_t, uint8_t>> wider = {
        {"GRNR", {6, 1}},    {"MOR", {5, 0}},   {"FAR", {5, 0}},     {"VOLUM", {10, 1}}, {"FUTBYT", {10, 1}},
        {"UTBYTT", {10, 1}}, {"VRAK", {10, 1}}, {"LEVERT", {10, 1}}, {"PFORVE", {8, 2}}, {"SIGMA", {8, 2}},
        {"PH", {6, 2}},      {"VEKT", {8, 2}},  {"DIAMET", {8, 3}},  {"TRNSUT", {8, 2}}, {"DEFORM", {8, 2}}};
    std::vector<db::NewField> f = reg::FileFields();
    for (db::NewField& field : f)
        if (auto w = wider.find(field.name); w != wider.end()) {
            field.length = w->second.first;
            field.decimals = w->second.second;
        }
    if (extra) f.push_back({"MERKNAD", 'C', 20, 0});
    return f;
}

using Record = std::map<std::string, db::Value>;

inline db::Value date(int y, int m, int d) {
    return db::DateValue{static_cast<int32_t>(rtl::EncodeDate(y, m, d))};
}
inline db::Value text(const char* s) {
    return db::TextValue{s};
}

// Writes a year table holding the records, in this order.
inline void writeTable(const fs::path& file, const std::vector<Record>& records, bool extra = false) {
    fs::remove(file);
    db::DbfFile::create(file, 0x03, yearFields(extra));
    auto dbf = db::DbfFile::open(file, db::OpenMode::Exclusive);
    for (const Record& r : records) {
        std::vector<uint8_t> rec = dbf->blankRecord();
        for (const auto& [name, value] : r)
            dbf->encode(static_cast<size_t>(dbf->fieldIndex(name)), value, rec.data());
        dbf->appendRecord(rec.data());
    }
}

// Records with consecutive group numbers from first.
inline std::vector<Record> groups(int first, int count) {
    std::vector<Record> rs;
    for (int i = 0; i < count; ++i) rs.push_back({{"GRNR", double(first + i)}, {"MOR", double(100 + i)}});
    return rs;
}

// Reads one field of every live record straight from the file.
inline std::vector<db::Value> column(const fs::path& file, const std::string& field) {
    auto dbf = db::DbfFile::open(file, db::OpenMode::ReadOnly);
    std::vector<db::Value> out;
    int idx = dbf->fieldIndex(field);
    for (uint32_t r = 1; r <= dbf->recordCount(); ++r)
        if (!dbf->isDeleted(r)) out.push_back(dbf->decode(static_cast<size_t>(idx), dbf->record(r)));
    return out;
}

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        const char* k = std::getenv("KESP_K_DRIVE");
        if (k) oldK_ = k;
        setenv("KESP_K_DRIVE", kDrive_.path().c_str(), 1);
        fs::create_directories(fallback());
        fs::current_path(work_.path());
        ui::Application::setTitle("Zadazuru");
        ui::Application::setErrorReporter([this](const std::string& caption, const std::string& message) {
            captions.push_back(caption);
            messages.push_back(message);
        });
        ui::Application::setConfirmer([](const std::string&) { return true; });
        GruppeNr = SisteUke = SisteKar = 0;
    }
    void TearDown() override {
        form.reset();
        ui::Application::setErrorReporter(nullptr);
        ui::Application::setConfirmer(nullptr);
        fs::current_path(oldCwd_);
        if (oldK_)
            setenv("KESP_K_DRIVE", oldK_->c_str(), 1);
        else
            unsetenv("KESP_K_DRIVE");
    }

    fs::path cwd() const { return fs::weakly_canonical(work_.path()); }
    fs::path fallback() const { return fs::weakly_canonical(kDrive_.path()) / "VORUDORU"; }

    // Creates the window (FormCreate runs) and, when asked, shows it maximised and waits until it is up.
    TKespForm& create(bool show = true) {
        form = std::make_unique<TKespForm>();
        if (show) {
            form->ShowMaximized();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            QApplication::processEvents();
        }
        return *form;
    }

    // A year chosen by the user, one arrow step at a time from the selected year.
    void chooseYear(const QString& year) {
        TKespForm& f = *form;
        const int target = f.AarCombo->findText(year);
        ASSERT_GE(target, 0);
        f.AarCombo->setFocus();
        const int from = f.AarCombo->currentIndex();
        for (int i = 0; i < std::abs(target - from); ++i)
            QTest::keyClick(f.AarCombo, from < target ? Qt::Key_Down : Qt::Key_Up);
    }

    std::string openFileName() const { return form->Table.FilePath().filename().string(); }
    fs::path openDir() const {
        return fs::weakly_canonical(fs::absolute(form->Table.FilePath())).parent_path();
    }
    bool isOpen(const fs::path& file) const {
        return form->Table.Active() && fs::equivalent(fs::absolute(form->Table.FilePath()), file);
    }

    // Types into the grid's current cell as a user does: the first key opens the cell editor, the rest go
    // into it. Returns the editor, still open.
    static QWidget* typeIntoCell(QWidget* grid, const QString& text) {
        QTest::keyClicks(grid, text.left(1));
        // The editor of a cell left before may still be there, hidden, until the event loop deletes it.
        QWidget* editor = nullptr;
        for (QLineEdit* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        if (!editor) return nullptr;
        QTest::keyClicks(editor, text.mid(1));
        return editor;
    }

    std::unique_ptr<TKespForm> form;
    std::vector<std::string> captions;
    std::vector<std::string> messages;

  private:
    testsupport::TempDir work_;
    testsupport::TempDir kDrive_;
    fs::path oldCwd_;
    std::optional<std::string> oldK_;
};

// Counts the openings of a table as its data sources hear them.
class OpenCounter : public db::TDataLink {
  public:
    explicit OpenCounter(db::TDataSource* ds) { setDataSource(ds); }
    ~OpenCounter() override { setDataSource(nullptr); }
    void DataEvent(db::TDataEvent e, const db::TField*) override {
        if (e == db::TDataEvent::ActiveChanged && DataSet() && DataSet()->Active()) ++opens;
    }
    int opens = 0;
};

}  // namespace formtest

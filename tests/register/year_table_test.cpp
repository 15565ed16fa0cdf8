// The year's table on a bare table and data source, without the window: settling a record before the table
// closes (posted, cancelled, refused, failed) and the opening in one of the two places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/db/dbffile.h"
#include "platform/db/errors.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "register/closing.h"
#include "register/core/record_layout.h"
#include "register/yearfile.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A control holding an entry it refuses to write.
class RefusingControl : public db::TDataLink {
  public:
    explicit RefusingControl(db::TDataSource* ds) { setDataSource(ds); }
    ~RefusingControl() override { setDataSource(nullptr); }
    void DataEvent(db::TDataEvent, const db::TField*) override {}
    bool CommitHeld() override { return false; }
};

// The working directory and a K: drive of their own, each able to hold year tables of the record's fields.
class YearTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        if (const char* k = std::getenv("KESP_K_DRIVE")) oldK_ = k;
        setenv("KESP_K_DRIVE", kDrive_.path().c_str(), 1);
        fs::create_directories(fallback());
        fs::current_path(work_.path());
        for (const reg::RecordField& f : reg::kRecord) fields_.push_back(reg::MakeFieldObject(table, f));
    }
    void TearDown() override {
        table.Close();
        fs::current_path(oldCwd_);
        if (oldK_)
            setenv("KESP_K_DRIVE", oldK_->c_str(), 1);
        else
            unsetenv("KESP_K_DRIVE");
    }
    fs::path cwd() const { return work_.path(); }
    fs::path fallback() const { return kDrive_.path() / "VORUDORU"; }
    static void writeYear(const fs::path& file, int records) {
        db::DbfFile::create(file, 0x03, reg::FileFields());
        auto dbf = db::DbfFile::open(file, db::OpenMode::Exclusive);
        for (int i = 0; i < records; ++i) {
            std::vector<uint8_t> rec = dbf->blankRecord();
            dbf->encode(0, double(i + 1), rec.data());
            dbf->appendRecord(rec.data());
        }
    }
    db::TField& field(const char* name) { return table.FieldByName(name); }

    db::TTable table;
    db::TDataSource source{&table};

  private:
    testsupport::TempDir work_;
    testsupport::TempDir kDrive_;
    std::vector<std::unique_ptr<db::TField>> fields_;
    fs::path oldCwd_;
    std::optional<std::string> oldK_;
};

TEST_F(YearTableTest, SettlingPostsAChangedRecordCancelsAnUntouchedNewOneAndKeepsARefusedOne) {
    writeYear(cwd() / "KESP01.DBF", 2);
    reg::OpenYearTable(table, "2001");
    int posts = 0, cancels = 0;
    table.BeforePost = [&](db::TTable&) { ++posts; };
    table.BeforeCancel = [&](db::TTable&) { ++cancels; };

    EXPECT_TRUE(reg::SettleBeforeClose(source)) << "browsing: nothing to do";
    table.Edit();
    field("VOLUM").setAsFloat(777);
    EXPECT_TRUE(reg::SettleBeforeClose(source));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);

    table.Append();
    EXPECT_TRUE(reg::SettleBeforeClose(source));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(table.RecordCount(), 2u);

    {
        RefusingControl grid(&source);
        table.Edit();
        field("VOLUM").setAsFloat(888);
        EXPECT_FALSE(reg::SettleBeforeClose(source));
        EXPECT_EQ(table.State(), db::TDataSetState::dsEdit)
            << "the refused entry keeps the record in editing";
        EXPECT_EQ(posts, 1);
    }

    table.BeforePost = [&](db::TTable&) { throw db::EDatabaseError("Posten kan ikke lagres nå."); };
    try {
        reg::SettleBeforeClose(source);
        ADD_FAILURE() << "a failed post is not reported as settled";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Posten kan ikke lagres nå.");
    }
    EXPECT_EQ(table.State(), db::TDataSetState::dsEdit);
    EXPECT_EQ(field("VOLUM").AsFloat(), 888.0);
}

TEST_F(YearTableTest, TheOtherPlaceIsTriedAndStaysFirstAndASecondFailureLeavesTheTableClosed) {
    writeYear(fallback() / "KESP01.DBF", 1);
    writeYear(cwd() / "KESP02.DBF", 3);
    reg::OpenYearTable(table, "2001");
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.TableName(), "KESP01.DBF");
    EXPECT_EQ(table.DatabaseName(), "K:\\VORUDORU");

    table.setIndexName("");
    reg::OpenYearTable(table, "2002");
    EXPECT_TRUE(table.Active()) << "found in the working directory after K:";
    EXPECT_EQ(table.DatabaseName(), "");
    EXPECT_EQ(table.RecordCount(), 3u);

    EXPECT_ANY_THROW(reg::OpenYearTable(table, "2003"));
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.TableName(), "KESP03.DBF");
    EXPECT_EQ(table.DatabaseName(), "K:\\VORUDORU") << "the place of the second attempt";
}

}  // namespace

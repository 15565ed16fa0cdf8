// Every real file of the corpus either opens as a dataset whose walks see exactly its live records, or is
// refused with a message naming it.
#include <gtest/gtest.h>

#include "table_fixture.h"

// The file layer is the yardstick: the record numbers DbfFile reports as not deleted are what
// TTable must give walking forwards, walking backwards and counting. A file the layer refuses must
// be refused by the dataset too.
TEST(TableCorpus, WalksSeeExactlyTheLiveRecordsOfEveryFileThatOpens) {
    const auto corpus = testsupport::corpusDir();
    KESP_SKIP_WITHOUT_CORPUS();
    int opened = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::string ext = entry.path().extension().string();
        // tolower is undefined for a negative char, hence the cast; "A.DBF" and "a.dbf" are both
        // taken.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".dbf") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        const auto path = testsupport::copyFromCorpus(name, dir.path());

        std::vector<uint32_t> live;
        try {
            // The handle lives only inside the try, so it is closed before the dataset opens the
            // copy. A failure halfway through the records also lands in the catch, where the
            // partial list is not used.
            auto f = db::DbfFile::open(path, db::OpenMode::Shared);
            for (uint32_t r = 1; r <= f->recordCount(); ++r)
                if (!f->isDeleted(r)) live.push_back(r);
        } catch (const db::EDatabaseError& e) {
            db::TTable t;
            t.setDatabaseName(dir.path().string());
            t.setTableName(name);
            try {
                t.Open();
                ADD_FAILURE() << "the dataset opened what the file layer refused";
            } catch (const db::EDatabaseError& e2) {
                EXPECT_NE(std::string(e2.what()).find(name), std::string::npos) << e2.what();
            }
            continue;
        }

        db::TTable t;
        t.setDatabaseName(dir.path().string());
        t.setTableName(name);
        t.Open();
        ++opened;
        std::vector<uint32_t> walked;
        for (t.First(); !t.Eof(); t.Next()) {
            walked.push_back(t.RecNo());
            ASSERT_NE(t.ActiveBuffer(), nullptr);
        }
        EXPECT_EQ(walked, live);
        std::vector<uint32_t> backwards;
        // A file with no live records must give Bof at once after Last, as it must give Eof after
        // First, or the lists would not stay empty.
        for (t.Last(); !t.Bof(); t.Prior()) backwards.push_back(t.RecNo());
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, live);
        EXPECT_EQ(t.RecordCount(), live.size());
    }
    // Without this, a corpus where each file was refused would pass having compared no walk at
    // all.
    EXPECT_GT(opened, 0);
}

TEST(TableCorpus, FieldKindsReadTheBinaryTypesOfOtherPrograms) {
    const auto corpus = testsupport::corpusDir();
    KESP_SKIP_WITHOUT_CORPUS();
    testsupport::TempDir dir;
    auto open = [&](db::TTable& t, const char* file) {
        testsupport::copyFromCorpus(file, dir.path());
        t.setDatabaseName(dir.path().string());
        t.setTableName(file);
        t.Open();
    };
    {
        // dBase 7 timestamps: a date field reads the day, at its start.
        db::TTable t;
        db::TDateField ts(t, "ts");
        open(t, "php_dBase_dBaseVII_ts.dbf");
        // Day 0 is 30.12.1899, so 2 is 1.1.1900; the exact comparison also fails on any leftover
        // time of day.
        EXPECT_EQ(ts.AsDateTime(), 2);  // 1.1.1900
        EXPECT_EQ(ts.DisplayText(), "01.01.00");
    }
    {
        db::TTable t;
        // Two fields of different kinds sit on the same column, and both must read its value.
        db::TSmallintField i(t, "INT");
        db::TFloatField f(t, "INT");
        open(t, "php_dBase_dBaseVII_int.dbf");
        t.Next();
        EXPECT_EQ(i.AsInteger(), -1);
        EXPECT_EQ(f.AsString(), "-1");
    }
    {
        db::TTable t;
        db::TFloatField d(t, "DOUBLE");
        open(t, "php_dBase_dBaseVII_double.dbf");
        EXPECT_EQ(d.AsString(), "-199,99");
        // The integer is rounded, not cut off: -199.99 gives -200, not -199.
        EXPECT_EQ(d.AsInteger(), -200);
    }
    {
        db::TTable t;
        db::TFloatField y(t, "AMOUNT");
        open(t, "php_foxpro_currency.dbf");
        EXPECT_DOUBLE_EQ(y.AsFloat(), 10412.1241);
    }
}

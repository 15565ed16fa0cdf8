// The real files other programs wrote: each opens or is refused clearly, reads as it holds, and writes back
// byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "platform/db/dbffile.h"
#include "support/tempdir.h"

namespace {

using namespace db;

std::vector<std::filesystem::path> corpusTables() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(testsupport::corpusDir())) {
        const std::string ext = e.path().extension().string();
        if (ext == ".dbf" || ext == ".DBF" || ext == ".DBC") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileCorpus, EveryFileOpensOrIsRefusedClearly) {
    KESP_SKIP_WITHOUT_CORPUS();
    for (const auto& path : corpusTables()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        try {
            auto f = DbfFile::open(path, OpenMode::ReadOnly);
            for (uint32_t r = 1; r <= f->recordCount(); ++r) {
                const uint8_t* rec = f->record(r);
                for (size_t i = 0; i < f->info().fields.size(); ++i) f->decode(i, rec);
            }
            EXPECT_NE(name, "infused_dbase_02.dbf") << "dBase II has another layout";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(name, "infused_dbase_02.dbf") << e.what();
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("dBase II"), std::string::npos);
        }
    }
}

struct Spot {
    const char* file;
    uint32_t recno;
    const char* field;
    Value value;
    bool deleted = false;
};

TEST(FileCorpus, ValuesReadAsTheFilesHoldThem) {
    KESP_SKIP_WITHOUT_CORPUS();
    const std::vector<Spot> spots = {
        {"infused_dbase_03.dbf", 1, "Date_Visit", DateValue{38545}},  // 20050712
        {"infused_dbase_03.dbf", 14, "Northing", 559195.031},
        {"infused_dbase_03.dbf", 3, "Max_HDOP", 4.4},
        {"infused_dbase_03.dbf", 1, "Comments", Null{}},
        {"infused_dbase_f5.dbf", 975, "NOM", TextValue{"ant\u2022nia"}},  // no driver byte: 1252
        {"infused_cp1251.dbf", 2, "NAME", TextValue{"больничное"}},
        {"infused_dbase_8b.dbf", 3, "LOGICAL", Null{}},
        {"infused_dbase_8b.dbf", 1, "LOGICAL", true},
        {"infused_dbase_8c.dbf", 10, "Name", TextValue{"Bluehead Wrasse"}},
        {"infused_dbase_8c.dbf", 1, "ID", 1.0},
        {"php_foxpro_1.dbf", 1, "IDC", 40777.0},
        {"php_foxpro_1.dbf", 41743, "IDC", 170212.0},
        {"php_dBase_dBaseVII_double.dbf", 1, "double", -199.99},
        {"php_dBase_dBaseVII_int.dbf", 2, "INT", -1.0},
        {"php_dBase_dBaseVII_int.dbf", 3, "INT", 5000000.0},
        {"php_dBase_dBaseVII_ts.dbf", 4, "TS", DateTimeValue{25569}, true},
        {"php_foxpro_currency.dbf", 1, "amount", 10412.1241},
        {"php_foxpro_vfp.dbf", 2, "DATETIME", DateTimeValue{25569}},
        {"php_foxpro_vfp.dbf", 1, "NAME", TextValue{"Groot"}},
        {"php_foxpro_vfp.dbf", 3, "IS_MAN", true},
        {"php_foxpro_vfp.dbf", 1, "VARCHAR",
         TextValue{"qwe"}},  // length in the last byte, told by _NullFlags
        {"php_foxpro_issue115.dbf", 4, "MASINA", TextValue{"a"}},  // _NullFlags filled with spaces
        {"infused_dbase_32.dbf", 1, "NAME", TextValue{"Bad Meets Evil"}},
        {"php_dBase_dBaseIII_nomemo.dbf", 1, "PLAN", TextValue{"€"}},
        {"infused_mazovia.dbf", 2, "A1", TextValue{"2020-01-04"}},
        {"php_socios.dbf", 1, "NCED", Null{}},  // NUL-filled text
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::string(s.file) + " " + std::to_string(s.recno) + " " + s.field);
        auto f = DbfFile::open(testsupport::corpusDir() / s.file, OpenMode::ReadOnly);
        const int idx = f->fieldIndex(s.field);
        ASSERT_GE(idx, 0);
        ASSERT_LE(s.recno, f->recordCount());
        const Value v = f->decode(static_cast<size_t>(idx), f->record(s.recno));
        EXPECT_EQ(f->isDeleted(s.recno), s.deleted);
        if (std::holds_alternative<DateTimeValue>(s.value) && std::holds_alternative<DateTimeValue>(v))
            EXPECT_NEAR(std::get<DateTimeValue>(v).value, std::get<DateTimeValue>(s.value).value, 1e-9);
        else if (std::holds_alternative<double>(s.value) && std::holds_alternative<double>(v))
            EXPECT_DOUBLE_EQ(std::get<double>(v), std::get<double>(s.value));
        else
            EXPECT_TRUE(v == s.value) << "index " << v.index();
    }
}

TEST(FileCorpus, HeadersReadAsTheFilesHoldThem) {
    KESP_SKIP_WITHOUT_CORPUS();
    struct Head {
        const char* file;
        Flavour flavour;
        int codePage;
        uint32_t records;
        size_t visibleFields;
        bool productionIndex;
    };
    const std::vector<Head> heads = {
        {"infused_dbase_03.dbf", Flavour::DBase3, 1252, 14, 31, false},
        {"infused_dbase_8b.dbf", Flavour::DBase4, 1252, 10, 6, false},
        {"infused_dbase_8c.dbf", Flavour::DBase7, 437, 10, 6, true},
        {"php_dBase_dBaseVII.dbf", Flavour::DBase7, 866, 3, 12, false},
        {"infused_dbase_30.dbf", Flavour::VisualFoxPro, 1252, 34, 145, true},
        {"php_foxpro_issue115.dbf", Flavour::VisualFoxPro, 1250, 9, 9, true},  // + _NullFlags
        {"infused_dbase_f5.dbf", Flavour::FoxPro, 1252, 975, 59, false},
        {"php_foxpro_1.dbf", Flavour::FoxPro, 852, 41743, 12, false},
        {"infused_mazovia.dbf", Flavour::VisualFoxPro, 620, 2, 2, false},
        {"infused_dbase_03_cyrillic.dbf", Flavour::DBase3, 1252, 2, 2, false},  // unknown driver 0xF0
        {"infused_polygon.dbf", Flavour::DBase3, 1252, 1, 0, false},
        {"php_foxpro_91.dbf", Flavour::FoxPro, 1250, 0, 108, false},
    };
    for (const Head& h : heads) {
        SCOPED_TRACE(h.file);
        auto f = DbfFile::open(testsupport::corpusDir() / h.file, OpenMode::ReadOnly);
        EXPECT_EQ(f->info().flavour, h.flavour);
        EXPECT_EQ(f->info().codePage, h.codePage);
        EXPECT_EQ(f->recordCount(), h.records);
        EXPECT_EQ(f->info().productionIndexFlag, h.productionIndex);
        size_t visible = 0;
        for (const FieldDef& fd : f->info().fields) visible += fd.system ? 0 : 1;
        EXPECT_EQ(visible, h.visibleFields);
    }
}

// The forms dBase itself writes; anything else (NUL fill, left-aligned numbers, Y/N logicals) is read, and
// written back in this form.
class Canonical {
  public:
    explicit Canonical(const FieldDef& f)
        : f_(f),
          number_(" *-?(0|[1-9][0-9]*)" +
                  (f.decimals ? "\\.[0-9]{" + std::to_string(f.decimals) + "}" : std::string())),
          negativeZero_(" *-0(\\.0*)?"),
          date_("[0-9]{8}") {}
    bool operator()(const std::string& b) const {
        if (b.find('\0') != std::string::npos) return false;
        if (b.find_first_not_of(' ') == std::string::npos) return true;
        switch (f_.type) {
            case 'N':
            case 'F':
                return std::regex_match(b, number_) && !std::regex_match(b, negativeZero_);
            case 'D':
                return std::regex_match(b, date_) && b != "00000000";
            case 'L':
                return b == "T" || b == "F";
            default:
                return true;
        }
    }

  private:
    const FieldDef& f_;
    std::regex number_, negativeZero_, date_;
};

TEST(FileCorpus, EveryValueWritesBackAsItWasRead) {
    KESP_SKIP_WITHOUT_CORPUS();
    for (const auto& path : corpusTables()) {
        if (path.filename() == "infused_dbase_02.dbf") continue;
        SCOPED_TRACE(path.filename().string());
        auto f = DbfFile::open(path, OpenMode::ReadOnly);
        const HeaderInfo& h = f->info();
        std::vector<Canonical> canonical;
        for (const FieldDef& fd : h.fields) canonical.emplace_back(fd);
        size_t failures = 0;
        for (uint32_t r = 1; r <= f->recordCount() && failures < 5; ++r) {
            const uint8_t* rec = f->record(r);
            std::vector<uint8_t> copy(rec, rec + h.recordLength);
            for (size_t i = 0; i < h.fields.size(); ++i) {
                const FieldDef& fd = h.fields[i];
                if (std::string("CNFDL").find(fd.type) == std::string::npos) continue;
                const std::string before(reinterpret_cast<const char*>(rec) + fd.offset, fd.length);
                const Value v = f->decode(i, rec);
                ASSERT_NO_THROW(f->encode(i, v, copy.data())) << fd.name << " [" << before << "]";
                const std::string after(reinterpret_cast<const char*>(copy.data()) + fd.offset, fd.length);
                if (after != before && canonical[i](before)) {
                    ++failures;
                    ADD_FAILURE() << "record " << r << " " << fd.name << ": [" << before << "] -> [" << after
                                  << "]";
                }
                EXPECT_TRUE(f->decode(i, copy.data()) == v) << "record " << r << " " << fd.name;
            }
        }
    }
}

}  // namespace

// The spawning record's layout on a bare table, without the window: the form a new table gets fits the
// kinds, a field of another kind is refused, the display settings; and the table's name and year.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"
#include "support/table_in_dir.h"
#include "support/tempdir.h"

namespace {

// A table over a file of the given fields, with one field object of the record's kind for each layout field.
struct LayoutTable : testsupport::TableInDir {
    explicit LayoutTable(const std::vector<db::NewField>& fields) {
        db::DbfFile::create(file(), 0x03, fields);
        for (const reg::RecordField& f : reg::kRecord) objects.push_back(reg::MakeFieldObject(table, f));
    }
    std::vector<std::unique_ptr<db::TField>> objects;
};

TEST(RecordLayout, ANewTablesFormFitsEveryKindInTheRecordsOrder) {
    LayoutTable t(reg::FileFields());
    ASSERT_NO_THROW(t.table.Open());
    ASSERT_EQ(t.table.Fields().size(), reg::kRecordFields);
    for (std::size_t i = 0; i < reg::kRecordFields; ++i)
        EXPECT_EQ(t.table.Fields()[i]->FieldName(), reg::kRecord[i].name) << i;
    EXPECT_EQ(reg::FieldPosition("GRNR"), 0u);
    EXPECT_EQ(reg::FieldPosition("DEFORM"), 28u);
    EXPECT_EQ(reg::TextSize("MOTAKR"), 30);
}

TEST(RecordLayout, AFieldOfAnotherKindIsRefused) {
    // A number held as text, a date as a number, yes/no as text, a small whole number with decimals.
    for (auto [name, replacement] : {std::pair{"MOR", db::NewField{"MOR", 'C', 6, 0}},
                                     std::pair{"DATO", db::NewField{"DATO", 'N', 8, 0}},
                                     std::pair{"ALTVRAKET", db::NewField{"ALTVRAKET", 'C', 1, 0}},
                                     std::pair{"ENHET", db::NewField{"ENHET", 'N', 4, 1}}}) {
        SCOPED_TRACE(name);
        std::vector<db::NewField> fields = reg::FileFields();
        for (db::NewField& f : fields)
            if (f.name == name) f = replacement;
        LayoutTable t(fields);
        EXPECT_ANY_THROW(t.table.Open());
        EXPECT_FALSE(t.table.Active());
    }
}

TEST(RecordLayout, DisplaySettingsOnABareTable) {
    LayoutTable t(reg::FileFields());
    t.table.Open();
    reg::SetFieldDisplay(t.table);
    auto& volume = dynamic_cast<db::TFloatField&>(t.table.FieldByName("VOLUM"));
    EXPECT_EQ(volume.DisplayLabel(), "volum");
    EXPECT_EQ(volume.DisplayWidth(), 8);
    EXPECT_EQ(volume.DisplayFormat(), "##,###");
    EXPECT_EQ(dynamic_cast<db::TFloatField&>(t.table.FieldByName("PBEFRU")).DisplayFormat(), "##.##%");
    EXPECT_EQ(dynamic_cast<db::TBooleanField&>(t.table.FieldByName("ALTVRAKET")).DisplayValues(), "Ja;Nei");
    EXPECT_EQ(t.table.FieldByName("FUTBYT").DisplayLabel(), "f. utbytte");
    // Fields 17 to 29 keep their names as titles and their kinds' widths.
    EXPECT_EQ(t.table.FieldByName("PFORVE").DisplayLabel(), "PFORVE");
    EXPECT_EQ(t.table.FieldByName("N28").DisplayWidth(), 9);
}

TEST(TableNameOfYear, IsKespTheYearPartAndDbf) {
    const std::pair<const char*, const char*> cases[] = {
        {"2001", "KESP01.DBF"},  {"2000", "KESP00.DBF"}, {"1997", "KESP97.DBF"}, {"2005", "KESP05.DBF"},
        {"20051", "KESP05.DBF"}, {"200", "KESP0.DBF"},   {"2", "KESP.DBF"},      {"", "KESP.DBF"},
        {"2ø01x", "KESP01.DBF"}, {"åæø1", "KESPø1.DBF"},
    };
    for (auto [item, name] : cases) EXPECT_EQ(reg::TableNameOfYear(item), name) << item;
}

TEST(YearOfTableName, TwoDigitsFromEightyInTheNineteenHundreds) {
    const std::pair<const char*, int> cases[] = {
        {"KESP97.DBF", 1997}, {"kesp05.dbf", 2005},
        {"KESP80.DBF", 1980}, {"KESP79.DBF", 2079},
        {"KESP2001.DBF", 0},  {"KESPx1.DBF", 0},
        {"KESP01.DBX", 0},    {"KASP01.DBF", 0},
        {"KESP01_DBF", 0},    {"", 0},
    };
    for (auto [name, year] : cases) EXPECT_EQ(reg::YearOfTableName(name), year) << name;
    // The sample writer names its files by the year list's rule; the report reads the year back.
    for (int year = 1997; year <= 2005; ++year)
        EXPECT_EQ(reg::YearOfTableName(reg::TableNameOfYear(std::to_string(year))), year);
}

}  // namespace

// Display and edit texts of the field objects, and the grid's typing through setText.
#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"
#include "table_fixture.h"

using namespace tablefixture;

TEST(FieldText, DisplayFormatsOfTheGrid) {
    struct Case {
        const char* field;
        db::Value stored;
        const char* display;
        const char* edit;
    };
    const int day = rtl::DayNumber(rtl::EncodeDate(2001, 3, 9));
    const Case cases[] = {
        {"VOLUM", 12345.6, "12 346", "12345,6"},
        {"VOLUM", 1234.4, "1 234", "1234,4"},
        {"VOLUM", db::Null{}, "", ""},
        {"PBEFRU", 85.5, "85,5%", "85,5"},
        {"PBEFRU", 90.0, "90%", "90"},
        {"PBEFRU", 100.0, "100%", "100"},
        {"GRNR", 12.5, "12,5", "12,5"},
        {"GRNR", 4.0, "4", "4"},
        {"ALTVRAKET", true, "Ja", "Ja"},
        {"ALTVRAKET", false, "Nei", "Nei"},
        {"ALTVRAKET", db::Null{}, "", ""},
        {"DATO", db::DateValue{day}, "09.03.01", "09.03.01"},
        {"DATO", db::Null{}, "", ""},
        {"MOTAKR", db::TextValue{"Åsen Fisk"}, "Åsen Fisk", "Åsen Fisk"},
    };
    for (const Case& c : cases) {
        Opened t({{{c.field, c.stored}}});
        db::TField& f = t->table.FieldByName(c.field);
        SCOPED_TRACE(std::string(c.field) + " " + c.display);
        EXPECT_EQ(f.DisplayText(), c.display);
        EXPECT_EQ(f.Text(), c.edit);
        EXPECT_EQ(f.DisplayTextOf(t->table.RowBuffer(0)), c.display);
        EXPECT_EQ(f.EditTextOf(t->table.RowBuffer(0)), c.edit);
    }
}

TEST(FieldText, BooleanWithoutDisplayValuesShowsTrueAndFalse) {
    Opened t({{{"ALTVRAKET", true}}});
    t->altvraket.setDisplayValues("");
    EXPECT_EQ(t->altvraket.DisplayText(), "True");
}

TEST(FieldText, LabelsWidthsAndAlignmentDefaultByKind) {
    db::TTable t;
    db::TFloatField f(t, "VOLUM");
    db::TDateField d(t, "DATO");
    db::TBooleanField b(t, "ALTVRAKET");
    db::TSmallintField s(t, "ENHET");
    db::TStringField c(t, "MOTAKR", 30);
    EXPECT_EQ(f.DisplayLabel(), "VOLUM");
    f.setDisplayLabel("volum");
    EXPECT_EQ(f.DisplayLabel(), "volum");
    EXPECT_EQ(f.DisplayWidth(), 10);
    f.setDisplayWidth(8);
    EXPECT_EQ(f.DisplayWidth(), 8);
    EXPECT_EQ(d.DisplayWidth(), 10);
    EXPECT_EQ(b.DisplayWidth(), 5);
    EXPECT_EQ(s.DisplayWidth(), 6);
    EXPECT_EQ(c.DisplayWidth(), 30);
    EXPECT_EQ(f.Alignment(), db::TAlignment::taRightJustify);
    EXPECT_EQ(s.Alignment(), db::TAlignment::taRightJustify);
    EXPECT_EQ(d.Alignment(), db::TAlignment::taLeftJustify);
    EXPECT_EQ(b.Alignment(), db::TAlignment::taLeftJustify);
    EXPECT_EQ(c.Alignment(), db::TAlignment::taLeftJustify);
    EXPECT_EQ(c.MaxEditLength(), 30);
}

TEST(FieldText, TypedEntriesThatFitAreTaken) {
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"VOLUM", "1 234,5", "1 235"},
        {"GRNR", "12.5", "12,5"},
        {"GRNR", "-3", "-3"},
        {"GRNR", "", ""},
        {"ENHET", "-32768", "-32768"},
        {"DATO", "9.3.01", "09.03.01"},
        {"DATO", "17.12.2001", "17.12.01"},
        {"ALTVRAKET", "ja", "Ja"},
        {"ALTVRAKET", "NEI", "Nei"},
        {"ALTVRAKET", "j", "Ja"},
        {"ALTVRAKET", "", ""},
        {"TID", "08:15", "08:15"},
        {"MOTAKR", "Bø i Vesterålen", "Bø i Vesterålen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " «" + c.typed + "»");
        Opened t({{{"GRNR", 7.0}, {"ALTVRAKET", false}, {"DATO", db::DateValue{1}}}});
        t->table.Edit();
        db::TField& f = t->table.FieldByName(c.field);
        f.setText(c.typed);
        EXPECT_EQ(f.DisplayText(), c.shown);
        EXPECT_TRUE(t->table.Modified());
    }
}

TEST(FieldText, RefusedEntriesNameTheFieldAndLeaveTheValue) {
    struct Case {
        const char* field;
        const char* typed;
        bool conversion;  // EConvertError, else EDatabaseError
    };
    const Case cases[] = {
        {"VOLUM", "abc", true},         {"VOLUM", "12,3,4", true},  {"ENHET", "1,5", true},
        {"ENHET", "40000", true},       {"DATO", "31.02.01", true}, {"DATO", "i går", true},
        {"ALTVRAKET", "kanskje", true}, {"ALTVRAKET", "x", true},   {"TID", "08:15:30", false},
        {"GRNR", "123456789", false},  // wider than N(8,1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " «" + c.typed + "»");
        Opened t({{{"GRNR", 7.0},
                   {"VOLUM", 800.0},
                   {"ENHET", 2.0},
                   {"DATO", db::DateValue{100}},
                   {"ALTVRAKET", true},
                   {"TID", db::TextValue{"10:00"}}}});
        t->table.Edit();
        db::TField& f = t->table.FieldByName(c.field);
        const std::string before = f.Text();
        try {
            f.setText(c.typed);
            ADD_FAILURE() << "taken";
        } catch (const rtl::EConvertError& e) {
            EXPECT_TRUE(c.conversion) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        } catch (const db::EDatabaseError& e) {
            EXPECT_FALSE(c.conversion) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.Text(), before);
        EXPECT_FALSE(t->table.Modified());
        EXPECT_EQ(t->table.State(), db::TDataSetState::dsEdit);
    }
}

TEST(FieldText, EditLengthFollowsTheFileField) {
    Opened t({});
    EXPECT_EQ(t->tid.MaxEditLength(), 5);
    EXPECT_EQ(t->motakr.MaxEditLength(), 30);
}

// Typed reads and writes of the field objects.
#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"
#include "table_fixture.h"

using namespace tablefixture;

TEST(FieldAccess, NumbersReadAsWholeNumbersRoundHalfToEven) {
    struct Case {
        double stored;
        int32_t asInteger;
        const char* asString;
    };
    const Case cases[] = {
        {12.5, 12, "12,5"}, {13.5, 14, "13,5"}, {-2.5, -2, "-2,5"}, {12.4, 12, "12,4"},
        {12.6, 13, "12,6"}, {123, 123, "123"},  {-7, -7, "-7"},     {0, 0, "0"},
    };
    std::vector<Row> rows;
    for (const Case& c : cases) rows.push_back({{"GRNR", c.stored}});
    Opened t(rows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(t->grnr.AsInteger(), c.asInteger);
        EXPECT_EQ(t->grnr.AsString(), c.asString);
        EXPECT_DOUBLE_EQ(t->grnr.AsFloat(), c.stored);
        EXPECT_FALSE(t->grnr.IsNull());
        t->table.Next();
    }
}

TEST(FieldAccess, EmptyValuesReadAsZeroEmptyTextOrDayZero) {
    Opened t({{{"GRNR", 1.0}}});
    EXPECT_TRUE(t->volum.IsNull());
    EXPECT_EQ(t->volum.AsFloat(), 0);
    EXPECT_EQ(t->volum.AsInteger(), 0);
    EXPECT_EQ(t->mor.AsString(), "");
    EXPECT_EQ(t->dato.AsDateTime(), 0);
    EXPECT_FALSE(t->altvraket.AsBoolean());
    EXPECT_EQ(t->motakr.AsString(), "");
    EXPECT_EQ(t->enhet.AsInteger(), 0);
}

TEST(FieldAccess, NoCurrentRecordReadsAsEmpty) {
    testsupport::TempDir dir;
    makeTable(dir / "T.DBF", {});
    Form form(dir / "T.DBF");
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(form.grnr.AsInteger(), 0);
        EXPECT_EQ(form.volum.AsFloat(), 0);
        EXPECT_EQ(form.mor.AsString(), "");
        EXPECT_EQ(form.dato.AsDateTime(), 0);
        EXPECT_FALSE(form.altvraket.AsBoolean());
        EXPECT_EQ(form.volum.DisplayText(), "");
        EXPECT_TRUE(form.grnr.IsNull());
    };
    check("closed");
    form.table.Open();
    check("empty");
}

TEST(FieldAccess, DatesReadAsWholeDays) {
    const rtl::TDateTime day = rtl::EncodeDate(2001, 12, 17);
    Opened t({{{"DATO", db::DateValue{rtl::DayNumber(day)}}}});
    EXPECT_EQ(t->dato.AsDateTime(), day);
    EXPECT_EQ(t->dato.AsString(), "17.12.01");
    EXPECT_EQ(t->dato.AsInteger(), rtl::DayNumber(day));
}

TEST(FieldAccess, WritesStoreTheValueOfTheirKind) {
    Opened t({});
    const rtl::TDateTime day = rtl::EncodeDate(2005, 2, 28);
    t->table.Append();
    t->grnr.setAsInteger(18);
    t->volum.setAsFloat(1234.56);
    t->dato.setAsDateTime(day + 0.75);  // a time of day is not kept by a date
    t->altvraket.setAsBoolean(true);
    t->enhet.setAsInteger(-32768);
    t->motakr.setAsString("Fiskeoppdrett på Ørland");
    t->table.Post();
    t->table.Close();
    t->table.Open();
    EXPECT_EQ(t->grnr.AsString(), "18");
    EXPECT_DOUBLE_EQ(t->volum.AsFloat(), 1234.56);
    EXPECT_EQ(t->dato.AsDateTime(), day);
    EXPECT_TRUE(t->altvraket.AsBoolean());
    EXPECT_EQ(t->enhet.AsInteger(), -32768);
    EXPECT_EQ(t->motakr.AsString(), "Fiskeoppdrett på Ørland");

    t->table.Edit();
    t->volum.Clear();
    t->motakr.setAsString("");
    EXPECT_TRUE(t->volum.IsNull());
    t->table.Post();
    EXPECT_TRUE(t->volum.IsNull());
    EXPECT_EQ(t->motakr.AsString(), "");
}

TEST(FieldAccess, SmallWholeNumbersRefuseWhatSixteenBitsCannotHold) {
    Opened t({{{"ENHET", 5.0}}});
    t->table.Edit();
    EXPECT_THROW(t->enhet.setAsInteger(32768), rtl::EConvertError);
    EXPECT_THROW(t->enhet.setAsFloat(-40000), rtl::EConvertError);
    EXPECT_EQ(t->enhet.AsInteger(), 5);
    t->enhet.setAsFloat(6.5);  // rounds half to even
    EXPECT_EQ(t->enhet.AsInteger(), 6);
}

TEST(FieldAccess, TextsTheCodePageCannotHoldAreRefused) {
    Opened t({{{"MOTAKR", db::TextValue{"Bø"}}}});
    t->table.Edit();
    EXPECT_THROW(t->motakr.setAsString("Łódź"), db::EDatabaseError);
    EXPECT_EQ(t->motakr.AsString(), "Bø");
    EXPECT_FALSE(t->table.Modified());
}

// The order by a field's index on a bare table, without the window: an index that is missing is added and
// selected, another user holding the table is told, and the table is left shared, open, on its record.
#include "selection/sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/errors.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "support/table_held_elsewhere.h"
#include "support/table_in_dir.h"

namespace {

class SelectIndexTest : public ::testing::Test, public testsupport::TableInDir {
  protected:
    void SetUp() override {
        std::vector<testsupport::Values> records;
        for (double mor : {30.0, 10.0, 20.0}) records.push_back({mor / 10, mor});
        testsupport::writeRecords(file(), {{"GRNR", 'N', 5, 0}, {"MOR", 'N', 6, 0}}, records);
    }
    std::vector<double> females() {
        std::vector<double> out;
        for (table.First(); !table.Eof(); table.Next()) out.push_back(mor.AsFloat());
        return out;
    }

    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField mor{table, "MOR"};
};

TEST_F(SelectIndexTest, AClosedTableIsLeftAlone) {
    sel::SelectIndex(table, "MOR");
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.IndexName(), "");
}

TEST_F(SelectIndexTest, AMissingIndexIsAddedWithTheTableLeftSharedOnItsRecord) {
    table.Open();
    table.Next();
    const uint32_t recno = table.RecNo();
    sel::SelectIndex(table, "MOR");
    EXPECT_EQ(table.IndexName(), "MOR");
    EXPECT_FALSE(table.Exclusive());
    EXPECT_EQ(table.RecNo(), recno);
    EXPECT_EQ(females(), (std::vector<double>{10, 20, 30}));
    // Kept in the file: a table opened afresh selects it at once.
    db::TTable other;
    db::TFloatField otherMor{other, "MOR"};
    testsupport::nameFile(other, file());
    other.Open();
    EXPECT_NO_THROW(other.setIndexName("MOR"));
}

TEST_F(SelectIndexTest, AnotherUserHoldingTheTableIsToldAndTheTableStaysAsItWas) {
    table.Open();
    table.Last();
    const uint32_t recno = table.RecNo();
    testsupport::TableHeldElsewhere elsewhere(file());
    ASSERT_TRUE(elsewhere.held());
    try {
        sel::SelectIndex(table, "MOR");
        ADD_FAILURE() << "the index cannot be added while another user holds the table";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Indeksen MOR kunne ikke lages"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(table.Active());
    EXPECT_FALSE(table.Exclusive());
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(table.RecNo(), recno);
}

}  // namespace

/*
 * Checks the lookup from a quantity of scenes to its wall layout and the arithmetic built on it.
 * ForQuantity fills the layout passed in and reports whether one exists; AddedRows then works from
 * that layout's faces per row. Quantities without a layout must still give usable answers.
 */
#include "viewer/TopScenesLayout.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

TEST(TopScenesLayoutTest, TheThreeQuantitiesNameTheirLayouts) {
    struct Case {
        int quantity;
        const char* node;
        int facesPerRow;
        int rows;
        double step;
    };
    for (const Case& c :
         {Case{8, "tWall_small", 4, 2, 1.049974}, Case{12, "tWall_medium", 4, 3, 0.851288},
          Case{18, "tWall_large", 6, 3, 0.694676}}) {
        TopScenesLayout layout;
        ASSERT_TRUE(TopScenesLayout::ForQuantity(c.quantity, layout));
        EXPECT_EQ(layout.GetNodeName(), c.node);
        EXPECT_EQ(layout.facesPerRow, c.facesPerRow);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_DOUBLE_EQ(layout.rowStep, c.step);
    }
    // Zero and negative numbers fall back to 8, the smallest layout, and a fraction is cut off,
    // not rounded: 12.9 gives 12.
    EXPECT_EQ(TopScenesLayout::QuantityOf(0.0), 8);
    EXPECT_EQ(TopScenesLayout::QuantityOf(-3.0), 8);
    EXPECT_EQ(TopScenesLayout::QuantityOf(12.9), 12);
}

TEST(TopScenesLayoutTest, RowsAreAddedForTheEntriesBeyondTheQuantity) {
    TopScenesLayout large;
    ASSERT_TRUE(TopScenesLayout::ForQuantity(18, large));
    // Rows are rounded up at 6 faces each: 24 - 18 = 6 entries fill one row, 25 - 18 = 7 need a
    // second. Fewer entries than the quantity give 0, not a negative count.
    EXPECT_EQ(large.AddedRows(20, 18), 1);
    EXPECT_EQ(large.AddedRows(24, 18), 1);
    EXPECT_EQ(large.AddedRows(25, 18), 2);
    EXPECT_EQ(large.AddedRows(18, 18), 0);
    EXPECT_EQ(large.AddedRows(5, 18), 0);
}

// A quantity without a layout has no faces per row: it adds no row and divides by nothing.
TEST(TopScenesLayoutTest, AQuantityWithoutALayoutAddsNothing) {
    for (const int quantity : {1, 7, 10, 19, 1000}) {
        TopScenesLayout layout;
        EXPECT_FALSE(TopScenesLayout::ForQuantity(quantity, layout));
        EXPECT_FALSE(layout.Exists());
        EXPECT_EQ(layout.GetNodeName(), "tWall_");
        EXPECT_EQ(layout.AddedRows(5000, quantity), 0);
    }
}

}  // namespace
}  // namespace QOR

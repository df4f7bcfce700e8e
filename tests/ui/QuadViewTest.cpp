// Quad views: the four cells around the gap, the dividers dragged alone or together at their
// crossing, fixed sizes that hold and cannot be grabbed, and the children kept consistent.
#include "ui/QuadView.h"

#include <gtest/gtest.h>

#include "ViewTestFixture.h"

namespace QOR {
namespace {

class QuadViewTest : public Test::ViewWindowTest {
protected:
    // Builds a quad split in the middle both ways, with a panel in each cell. The panels start at
    // 1 x 1 and get their real size from Fit, which must therefore come after AddChildren. Calling
    // it again points quad and cells at the new views.
    QuadView* Quad(const Rectangle& rect = Rectangle(0, 0, 200, 100)) {
        quad = new QuadView(window.Get(), "quad", rect, ColorRGBA(0, 0, 0, 1), 0.5f, 0.5f, 1, 2);
        EXPECT_TRUE(window->AddChild(quad));
        for (int i = 0; i < 4; ++i) {
            cells[i] = Panel(2 + i, Rectangle(0, 0, 1, 1));
            cells[i]->SetAnchorMode(View::AM_FIT);
        }
        EXPECT_TRUE(quad->AddChildren(cells[0], cells[1], cells[2], cells[3]));
        quad->Fit(rect);
        Frame();
        return quad;
    }
    void Move(int32_t x, int32_t y) { quad->OnMouseMotion(0, x, y, 0); }
    void Press(int32_t x, int32_t y, int32_t state) {
        quad->OnMouseClick(View::MOUSE_LEFT_BUTTON, state, x, y, 0);
    }

    QuadView* quad = nullptr;
    SimpleView* cells[4] = {};
};

TEST_F(QuadViewTest, CellsSurroundTheGap) {
    Quad();
    // Half of 200 puts the split at x = 100, and the one-pixel gap is taken from the left cell: 99
    // wide, then the right cell from 100. The rows split 100 the same way into 49 and 50.
    const Rectangle expected[] = {
        {0, 0, 99, 49}, {100, 0, 100, 49}, {0, 50, 99, 50}, {100, 50, 100, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad->GetCell(i), expected[i]) << i;
        // A child's own rectangle starts at 0, 0; its place within the quad comes from
        // GetLocalRect.
        EXPECT_EQ(cells[i]->GetRect(), Rectangle(0, 0, expected[i].width, expected[i].height));
        EXPECT_EQ(quad->GetLocalRect(cells[i]), expected[i]);
    }
    // The zones that can be grabbed reach 2 pixels to each side of the split, 98 to 102 and 48 to
    // 52, wider than the gap itself.
    EXPECT_EQ(quad->GetColumnZone(), Rectangle(98, 0, 4, 100));
    EXPECT_EQ(quad->GetRowZone(), Rectangle(0, 48, 200, 4));
}

TEST_F(QuadViewTest, DividersDragAloneOrTogetherAtTheirCrossing) {
    Quad();
    struct Case {
        int32_t x, y;
        int32_t cursor;
        const char* hint;
        float column, row;  // after dragging to (50, 25)
    };
    // (99, 49) lies in both zones, (99, 10) only in the column's and (20, 49) only in the row's.
    // Dragging to (50, 25) gives 50 / 200 = 0.25 and 25 / 100 = 0.25, and a divider that was not
    // grabbed keeps 0.5.
    const Case cases[] = {
        {99, 49, QuadView::CT_SIZE, "LeftClick+Drag: Resize view horizontally or vertically", 0.25f,
         0.25f},
        {99, 10, View::CT_HSIZE, "LeftClick+Drag: Resize view horizontally", 0.25f, 0.5f},
        {20, 49, View::CT_VSIZE, "LeftClick+Drag: Resize view vertically", 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        Quad();
        Move(c.x, c.y);
        EXPECT_EQ(quad->GetCursorType(), c.cursor);
        EXPECT_EQ(window->GetHint(), c.hint);
        Press(c.x, c.y, View::MOUSE_DOWN);
        EXPECT_EQ(window->GetTrackView(), quad);
        quad->OnMouseMotion(View::MOUSE_LEFT_BUTTON, 50, 25, 0);
        EXPECT_FLOAT_EQ(quad->GetColumnRatio(), c.column);
        EXPECT_FLOAT_EQ(quad->GetRowRatio(), c.row);
        quad->OnMouseMotion(View::MOUSE_LEFT_BUTTON, -50, 500, 0);  // clamped to 0 ... 1
        EXPECT_GE(quad->GetColumnRatio(), 0.0f);
        EXPECT_LE(quad->GetRowRatio(), 1.0f);
        // A release far outside the view must still end the drag.
        Press(-50, 500, View::MOUSE_UP);
        EXPECT_FALSE(quad->IsDraggingColumn() || quad->IsDraggingRow());
        window->RemoveAllChildren(true);
    }
}

TEST_F(QuadViewTest, FixedSizesHoldAndCannotBeGrabbed) {
    Quad();
    quad->SetFixedWidth(40, false);  // the right column keeps 40 pixels
    EXPECT_FLOAT_EQ(quad->GetColumnRatio(), 0.5f) << "applied at the next layout";
    // The rectangle is the same as before; the call is here to run the layout that applies the
    // fixed width: (200 - 40) / 200 = 0.8.
    quad->Fit(Rectangle(0, 0, 200, 100));
    Frame();
    EXPECT_FLOAT_EQ(quad->GetColumnRatio(), 0.8f);
    EXPECT_EQ(quad->GetCell(3).width, 40);
    // 159 is the gap pixel after the move of the split to 160, so only the fixed width keeps the
    // column from being hovered.
    Move(159, 10);
    EXPECT_FALSE(quad->IsHoveringColumn());
    Move(20, 49);
    EXPECT_TRUE(quad->IsHoveringRow()) << "the row divider still can be grabbed";

    // With true the upper row is the fixed one. It takes 30 pixels including the gap, which leaves
    // 29 for its cells.
    quad->SetFixedHeight(30, true);
    quad->Fit(Rectangle(0, 0, 200, 100));
    Frame();
    EXPECT_EQ(quad->GetCell(0).height, 29);
    Move(20, 29);
    EXPECT_FALSE(quad->IsHoveringRow()) << "both fixed: the pointer goes to the children";

    // A fixed size on a view of no width gives no ratio: the ratio stays.
    quad->SetFixedWidth(0, true);
    quad->SetFixedHeight(30, true);
    quad->Fit(Rectangle(0, 0, 200, 0));
    // 0.3 comes from the layout before, 30 / 100; dividing by the new height of 0 must not replace
    // it.
    EXPECT_FLOAT_EQ(quad->GetRowRatio(), 0.3f);
}

TEST_F(QuadViewTest, ChildrenStayConsistent) {
    Quad();
    // With all four cells taken, a further child is refused.
    EXPECT_FALSE(quad->AddChild(Panel(9, Rectangle(0, 0, 1, 1))));
    EXPECT_EQ(quad->GetNextChild(nullptr), cells[0]);
    EXPECT_EQ(quad->GetNextChild(cells[2]), cells[3]);
    EXPECT_EQ(quad->GetNextChild(cells[3]), nullptr);
    // The panels were made with the ids 2 to 5, so p4 is the third cell.
    EXPECT_EQ(quad->GetChild("p4"), cells[2]);
    ASSERT_TRUE(quad->RemoveChild(cells[0], true));
    EXPECT_EQ(quad->GetView(0), nullptr);
    // Cell 0 is empty now, but its null must not count as a child. The other children keep their
    // places, and the walk starts at cells[1].
    EXPECT_FALSE(quad->HasChild(nullptr));
    EXPECT_EQ(quad->GetNextChild(nullptr), cells[1]);
    // The flags go by cell, so the one for the emptied cell 0 has no view to act on.
    quad->SetChildrenVisibility(true, false, true, true);
    EXPECT_TRUE(cells[1]->IsHidden());
    EXPECT_EQ(quad->GetCell(1), Rectangle(100, 0, 100, 49)) << "the cells stay";
}

}  // namespace
}  // namespace QOR

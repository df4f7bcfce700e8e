// Split views: the cells, pinning, the keep-size rule, the divider drag, and a split of no
// length, whose ratio never leaves 0 to 1.
#include "ui/SplitView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ViewTestFixture.h"

namespace QOR {
namespace {

// Builds a split view with two panels in a test window, lays it out with Fit or drags its divider
// through the window's mouse calls, and compares cells, ratio and state with worked numbers.
// Split() makes the view under test and leaves a and b pointing at its panels, so the two follow
// the latest call. A pinned size takes effect at the next Fit, so the tests set first, lay out
// second and read last. Loops that build several splits empty the window after each one.
class SplitViewTest : public Test::ViewWindowTest {
protected:
    SplitView* Split(const Rectangle& rect, bool vertical = false, float ratio = 0.5f,
                     bool keepA = false, bool keepB = false) {
        // The last two arguments show up as a gap of 1 pixel between the cells and a grab zone
        // reaching 4 pixels to either side of the divider.
        auto* split = new SplitView(window.Get(), "split", rect, ColorRGBA(0, 0, 0, 1), vertical,
                                    ratio, keepA, keepB, 1, 4);
        EXPECT_TRUE(window->AddChild(split));
        a = Panel(2, Rectangle(0, 0, 1, 1));
        b = Panel(3, Rectangle(0, 0, 1, 1));
        // Fitted panels take the size of their cell, so the 1 x 1 rectangles above don't matter
        // after a layout.
        a->SetAnchorMode(View::AM_FIT);
        b->SetAnchorMode(View::AM_FIT);
        EXPECT_TRUE(split->AddChildren(a, b));
        return split;
    }
    SimpleView* a = nullptr;
    SimpleView* b = nullptr;
};

TEST_F(SplitViewTest, CellsDivideTheLengthAroundTheGap) {
    struct Case {
        bool vertical;
        Rectangle rect;
        Rectangle cellA, cellB;
    };
    // The gap comes off the length first: 101 - 1 = 100, halved to 50 each, so B starts at 51. The
    // second row does the same sum on the height.
    const Case cases[] = {
        {false, {0, 0, 101, 40}, {0, 0, 50, 40}, {51, 0, 50, 40}},
        {true, {0, 0, 60, 101}, {0, 0, 60, 50}, {0, 51, 60, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertical);
        SplitView* split = Split(c.rect, c.vertical);
        split->Fit(c.rect);
        EXPECT_EQ(split->GetCellA(), c.cellA);
        EXPECT_EQ(split->GetCellB(), c.cellB);
        EXPECT_EQ(a->GetRect(), c.cellA) << "A fills its cell";
        EXPECT_EQ(split->GetLocalRect(b), c.cellB);
        window->RemoveAllChildren(true);
    }
}

TEST_F(SplitViewTest, PinningSetsTheRatioAtTheNextLayout) {
    SplitView* split = Split(Rectangle(0, 0, 800, 50));
    struct Case {
        uint32_t pixels;
        bool sideA;
        float ratio;
    };
    // The ratio is A's share. 200 of 800 pixels gives 0.25 for side A and 1 - 0.25 = 0.75 for side
    // B; 1600 of 800 would be 2 and is held at 1.
    const Case cases[] = {{200, true, 0.25f}, {200, false, 0.75f}, {1600, true, 1.0f}};
    for (const Case& c : cases) {
        split->SetFixed(c.pixels, c.sideA);
        EXPECT_TRUE(split->IsFixed());
        // Fitting to the unchanged rectangle forces the layout that turns the pinned pixels into a
        // ratio.
        split->Fit(split->GetRect());
        EXPECT_FLOAT_EQ(split->GetRatio(), c.ratio);
    }
    split->SetFixed(200, false);
    split->Fit(split->GetRect());
    EXPECT_EQ(split->GetCellB().width, 200) << "B keeps 200 pixels";
    split->SetFixedRatio(0.5f, true);
    EXPECT_EQ(split->GetRatio(), 0.75f) << "not laid out by the setter";
    split->SetFixed(0, true);
    EXPECT_FALSE(split->IsFixed()) << "0 clears the fixed ratio too";
}

TEST_F(SplitViewTest, KeepBHoldsItsPixelsWhenTheSplitGrows) {
    SplitView* split = Split(Rectangle(0, 0, 400, 50), false, 0.5f, false, true);
    split->SetAnchorMode(View::AM_FIT);
    split->Fit(Rectangle(0, 0, 400, 50));
    split->Fit(Rectangle(0, 0, 600, 50));
    // B had about 200 of 400 pixels, so at 600 the ratio becomes 1 - 200 / 600 = 2/3. The width
    // check allows one pixel for the gap and rounding.
    EXPECT_NEAR(split->GetRatio(), 2.0f / 3.0f, 1e-6);
    EXPECT_NEAR(split->GetCellB().width, 200, 1);
}

TEST_F(SplitViewTest, ASplitOfNoLengthKeepsItsRatio) {
    struct Case {
        const char* name;
        bool keepA, keepB;
        uint32_t fixedPixels;
        bool fixedSideA;
    };
    const Case cases[] = {
        {"keep A fitted to no width", true, false, 0, true},
        {"keep B fitted to no width", false, true, 0, true},
        {"fixed pixels in no width", false, false, 120, true},
        {"fixed pixels of B in no width", false, false, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitView* split = Split(Rectangle(0, 0, 300, 50), false, 0.4f, c.keepA, c.keepB);
        split->SetAnchorMode(View::AM_FIT);
        split->Fit(Rectangle(0, 0, 300, 50));
        if (c.fixedPixels) split->SetFixed(c.fixedPixels, c.fixedSideA);
        // Read before the empty layout, which has no length to divide pixels by and so must leave
        // this value alone.
        const float before = split->GetRatio();
        split->Fit(Rectangle(0, 0, 0, 50));
        EXPECT_TRUE(std::isfinite(split->GetRatio()));
        EXPECT_EQ(split->GetRatio(), before);
        // Back at a real length the ratio may be worked out anew: 120 pinned pixels of 300 give
        // 0.4 for side A and 0.6 for side B. A NaN would fail both range checks.
        split->Fit(Rectangle(0, 0, 300, 50));
        EXPECT_GE(split->GetRatio(), 0.0f);
        EXPECT_LE(split->GetRatio(), 1.0f);
        window->RemoveAllChildren(true);
    }
}

TEST_F(SplitViewTest, TheDividerDragsAndStopsAtEitherEnd) {
    SplitView* split = Split(Rectangle(0, 0, 200, 100));
    Frame();
    ASSERT_TRUE(split->IsGrabZoneValid());
    // The divider of a 200-pixel split at ratio 0.5 lies at 100, and the zone covers 96 to 104, so
    // the pointer at 98 hits it.
    EXPECT_EQ(split->GetGrabZone(), Rectangle(96, 0, 8, 100));
    EXPECT_TRUE(window->OnMouseMotion(0, 98, 50, 0));
    EXPECT_TRUE(split->IsHovering());
    EXPECT_EQ(split->GetCursorType(), View::CT_HSIZE);
    EXPECT_EQ(window->GetHint(), "LeftClick+Drag: Resize view horizontally");
    EXPECT_TRUE(window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 98, 50, 0));
    EXPECT_EQ(window->GetTrackView(), split);
    struct Step {
        int32_t x;
        float ratio;
    };
    // The ratio is the pointer's x over the whole length, 50 / 200 = 0.25, with no correction for
    // the press at 98. Positions beyond either end stop at 0 or 1, and the drag goes on from
    // there.
    for (const Step& step : {Step{50, 0.25f}, Step{-40, 0.0f}, Step{999, 1.0f}, Step{150, 0.75f}}) {
        SCOPED_TRACE(step.x);
        EXPECT_TRUE(window->OnMouseMotion(1, step.x, 50, 0));
        EXPECT_FLOAT_EQ(split->GetRatio(), step.ratio);
    }
    // At ratio 0.75 the gap is left out of the cells: 199 * 0.75 = 149.25, cut to 149.
    EXPECT_EQ(split->GetCellA().width, 149);
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 150, 50, 0);
    EXPECT_FALSE(split->IsDragging());
    EXPECT_EQ(window->GetTrackView(), nullptr);

    // A pinned divider never hovers.
    Frame();
    split->SetFixed(50, true);
    // x = 150 is where the drag left the divider, 0.75 of 200.
    window->OnMouseMotion(0, 150, 50, 0);
    EXPECT_FALSE(split->IsHovering());
}

TEST_F(SplitViewTest, DraggingInAnEmptySplitKeepsTheRatio) {
    SplitView* split = Split(Rectangle(0, 0, 200, 100), false, 0.3f);
    Frame();
    // The zone is asked for rather than worked out, so the press lands on the divider at any
    // ratio.
    const Rectangle zone = split->GetGrabZone();
    window->OnMouseMotion(0, zone.x + 1, 50, 0);
    ASSERT_TRUE(window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, zone.x + 1, 50, 0));
    // The split loses its width while the button is still down, so the next motion has no length
    // to divide x = 30 by.
    split->SetRect(Rectangle(0, 0, 0, 100));
    EXPECT_TRUE(window->OnMouseMotion(1, 30, 50, 0));
    EXPECT_FLOAT_EQ(split->GetRatio(), 0.3f);
}

TEST_F(SplitViewTest, ChildrenEnterOnlyInPairs) {
    SplitView* split = Split(Rectangle(0, 0, 200, 100));
    // The split refuses this panel, so the test holds it itself.
    ObjectPointer<SimpleView> other = Panel(7, Rectangle(0, 0, 5, 5));
    EXPECT_FALSE(split->AddChild(other.Get()));
    EXPECT_EQ(split->GetNextChild(nullptr), a);
    EXPECT_EQ(split->GetNextChild(a), b);
    EXPECT_EQ(split->GetNextChild(b), nullptr);
    EXPECT_EQ(split->GetChild("p3"), b);
    ObjectPointer<SplitView> second = new SplitView(window.Get(), "second", Rectangle(),
                                                    ColorRGBA(), false, 0.5f, false, false, 1, 4);
    EXPECT_FALSE(second->AddChildren(a, nullptr)) << "a has a parent";
    EXPECT_EQ(second->GetViewA(), nullptr) << "a refused view is not kept";
    EXPECT_TRUE(split->RemoveChild(a, true));
    EXPECT_EQ(split->GetViewA(), nullptr);
    // With A gone, the walk over the children starts at B instead of stopping at the empty first
    // place.
    EXPECT_EQ(split->GetNextChild(nullptr), b);
}

}  // namespace
}  // namespace QOR

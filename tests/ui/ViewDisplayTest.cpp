// The display of views: invalidation through the dirty-rectangle tables, the flags a view
// keeps between frames, and what a frame repaints.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ViewTestFixture.h"
#include "ui/ViewDirtyTable.h"

namespace QOR {
namespace {

using Fills = std::vector<std::pair<int, Rectangle>>;

// A panel that counts the invalidations that reach it.
class CountingPanel : public SimpleView {
public:
    using SimpleView::SimpleView;
    void Invalidate(bool repaint, const Rectangle* rect, bool whole, bool byRequest) override {
        // A null rectangle is recorded as four times -1, so that it still counts as one
        // invalidation and can be told from the real rectangles used here.
        received.push_back(rect ? *rect : Rectangle(-1, -1, -1, -1));
        // The call goes on to the base class, so counting leaves the panel's own handling and the
        // passing on to the window unchanged.
        SimpleView::Invalidate(repaint, rect, whole, byRequest);
    }
    std::vector<Rectangle> received;
};

class ViewDisplay : public Test::ViewWindowTest {
protected:
    // A root panel 1 over the window with child 2 at (10, 10, 50, 20) and child 3 at
    // (100, 10, 50, 20); one frame drawn.
    void Build(float childAlpha = 1.0f) {
        root = new CountingPanel(window.Get(), "p1", Rectangle(0, 0, 200, 100),
                                 ColorRGBA(0.01f, 0, 0, 1), true);
        left = Panel(2, Rectangle(10, 10, 50, 20), childAlpha);
        right = Panel(3, Rectangle(100, 10, 50, 20));
        ASSERT_TRUE(window->AddChild(root));
        ASSERT_TRUE(root->AddChild(left));
        ASSERT_TRUE(root->AddChild(right));
        // Fit gives the panels their places. Until a view is placed, its invalidations are
        // ignored, as the "never placed" case further down shows.
        root->Fit(window->GetRect());
        const Fills first = Frame();
        ASSERT_EQ(first.size(), 3u) << "the first frame paints every panel";
        // Adding, fitting and drawing may have invalidated the root already; the tests count only
        // what comes after this point.
        root->received.clear();
    }

    // Plain pointers into the window's tree, set anew by each Build. They must not be used once
    // the window's children have been removed.
    CountingPanel* root = nullptr;
    SimpleView* left = nullptr;
    SimpleView* right = nullptr;
};

TEST_F(ViewDisplay, ARequestedDisplayRepaintsOnlyThatViewsRectangle) {
    Build();
    right->RequestDisplay();
    EXPECT_EQ(Frame(), (Fills{{3, Rectangle(100, 10, 50, 20)}}));
    EXPECT_EQ(Frame(), Fills{}) << "nothing is dirty after the frame";
    // A request still marked as pending would be swallowed, so this second round shows that the
    // frame cleared the mark.
    left->RequestDisplay();
    EXPECT_EQ(Frame(), (Fills{{2, Rectangle(10, 10, 50, 20)}})) << "requests again after a reset";
}

TEST_F(ViewDisplay, AWholeWindowInvalidationRepaintsEveryViewOnce) {
    Build();
    window->Invalidate(nullptr, true);
    EXPECT_EQ(Frame().size(), 3u);
    EXPECT_EQ(Frame(), Fills{}) << "and not again";
}

TEST_F(ViewDisplay, TranslucentViewsHaveTheirParentsRepaintBeneath) {
    struct Case {
        float alpha;
        Fills painted;
    };
    // Lies wholly inside child 2, which spans 10 to 60 across and 10 to 30 down, so the expected
    // fills are the spot itself, unclipped.
    const Rectangle spot(15, 15, 5, 5);
    const Case cases[] = {
        {0.5f, {{1, spot}, {2, spot}}},
        {1.0f, {{2, spot}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        Build(c.alpha);
        // At alpha 0.5 the root's entry is flagged true, so the root paints the spot first and the
        // child blends over it. At 1.0 the entry is there but flagged false, and only the child
        // paints.
        left->Invalidate(true, &spot, false, false);
        const bool* flag = root->GetDirtyRects().Find(spot);
        ASSERT_NE(flag, nullptr) << "the parent records the rectangle either way";
        EXPECT_EQ(*flag, c.alpha < 1.0f);
        // The second argument is false so that the query leaves the entry in place for the frame
        // that follows.
        EXPECT_EQ(root->IsDirty(spot, false), c.alpha < 1.0f);
        EXPECT_EQ(Frame(), c.painted);
        // Build adds a new root each time; the old one has to go first or it would be painted too.
        window->RemoveAllChildren(true);
    }
}

TEST_F(ViewDisplay, RequestDisplayInvalidatesOnceUntilTheFrame) {
    Build();
    right->RequestDisplay();
    right->RequestDisplay();
    EXPECT_EQ(root->received.size(), 1u);
    EXPECT_EQ(window->GetDirtyRects().size(), 1u);
    EXPECT_TRUE(right->IsDisplayRequested());
    Frame();
    EXPECT_FALSE(right->IsDisplayRequested());
}

TEST_F(ViewDisplay, ARectangleInsideARecordedOneIsNotRecordedAgainButStillPassedOn) {
    Build();
    // The small rectangle spans 12 to 16 both ways, inside the big one's 10 to 50 across and 10 to
    // 30 down. The view keeps one entry, yet its parent receives both.
    const Rectangle big(10, 10, 40, 20), small(12, 12, 4, 4);
    left->Invalidate(true, &big, false, false);
    left->Invalidate(false, &small, false, false);
    EXPECT_EQ(left->GetDirtyRects().GetQuantity(), 1);
    EXPECT_TRUE(left->IsWholeDirty()) << "the flags stay as the first invalidation set them";
    EXPECT_EQ(root->received, (std::vector<Rectangle>{big, small}));
    EXPECT_TRUE(window->IsRegisteredView(left));

    // Covers 0 to 100 by 0 to 50 and so contains the recorded rectangle, which it replaces instead
    // of joining.
    const Rectangle bigger(0, 0, 100, 50);
    left->Invalidate(true, &bigger, false, false);
    ASSERT_EQ(left->GetDirtyRects().GetQuantity(), 1) << "the covered rectangle goes";
    EXPECT_EQ(left->GetDirtyRects().GetEntries()[0].rect, bigger);
}

TEST_F(ViewDisplay, IsDirtyAnswersForAnyRectangleOnlyWhileNothingIsRecorded) {
    Build();
    // Never added to a parent, so this pointer is what keeps it alive.
    ObjectPointer<SimpleView> fresh = Panel(9, Rectangle(0, 0, 10, 10));
    EXPECT_TRUE(fresh->IsDirty(Rectangle(1, 2, 3, 4), false)) << "whole and nothing recorded";
    const Rectangle spot(20, 12, 6, 6);
    left->Invalidate(true, &spot, false, false);
    // The recorded spot ends at y 18 and this one at 19. One row beyond the entry is enough for a
    // no, now that the table is no longer empty.
    EXPECT_FALSE(left->IsDirty(Rectangle(20, 12, 6, 7), false));
    // Passing true takes the matching entry out of the table, so the same question can't be
    // answered from it twice.
    EXPECT_TRUE(left->IsDirty(spot, true));
    EXPECT_FALSE(left->GetDirtyRects().Find(spot)) << "consumed";
}

TEST_F(ViewDisplay, InvalidationsAreIgnoredWhereTheViewCannotShow) {
    Build();
    const Rectangle spot(15, 15, 5, 5);
    ObjectPointer<SimpleView> unplaced = Panel(4, Rectangle(0, 0, 30, 30));
    ASSERT_TRUE(left->AddChild(unplaced.Get()));
    // Each case names a view, a rectangle and a step that brings about the state in which the
    // invalidation must be dropped. The rectangle off the left edge runs from -10 to 0, so it
    // touches the client area without overlapping it.
    struct Case {
        const char* name;
        View* view;
        Rectangle rect;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"outside the client area", left, Rectangle(300, 300, 5, 5), [] {}},
        {"off the left edge", left, Rectangle(-10, 0, 10, 5), [] {}},
        {"never placed", unplaced.Get(), spot, [] {}},
        {"hidden", right, spot, [&] { right->Hide(); }},
        {"hidden ancestor", left, spot, [&] { root->Hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Counted after the preparation, so that whatever hiding does to the table isn't taken for
        // an effect of the invalidation.
        const int before = c.view->GetDirtyRects().GetQuantity();
        c.view->Invalidate(true, &c.rect, false, false);
        EXPECT_EQ(c.view->GetDirtyRects().GetQuantity(), before);
        EXPECT_TRUE(window->GetDirtyRects().empty());
        // Undoes either preparation, so that the next case starts with visible panels.
        root->Show();
        right->Show();
    }
}

TEST_F(ViewDisplay, ANeverDrawnViewRecordsNothingForItsRequestYetKeepsItPending) {
    Build();
    ObjectPointer<SimpleView> late = Panel(5, Rectangle(0, 50, 30, 30));
    ASSERT_TRUE(root->AddChild(late.Get()));
    root->Fit(window->GetRect());
    // The view has a place but no window rectangle until it is drawn, so there is nothing to
    // record; the request survives only as a flag, which the next frame clears.
    late->RequestDisplay();
    EXPECT_TRUE(late->IsDisplayRequested());
    EXPECT_EQ(late->GetDirtyRects().GetQuantity(), 0);
    EXPECT_EQ(late->GetWindowRect(), Rectangle());
    const Fills painted = Frame();
    // Searched for rather than compared as a whole, because the frame may repaint other panels
    // too.
    EXPECT_NE(
        std::find(painted.begin(), painted.end(), std::make_pair(5, Rectangle(0, 50, 30, 30))),
        painted.end())
        << "drawn through the redisplay its Fit asked for";
    EXPECT_FALSE(late->IsDisplayRequested());
}

TEST(ViewDirtyTable, RectanglesOfTheSameBucketAreSeparateEntries) {
    ViewDirtyTable table;
    // The areas are 4 * 8, 2 * 16 and 4 * 8, all 32, so all three land in one bucket and only the
    // full comparison tells them apart.
    const Rectangle a(0, 0, 4, 8), b(0, 0, 2, 16), c(5, 5, 4, 8);
    EXPECT_EQ(ViewDirtyTable::Bucket(a), ViewDirtyTable::Bucket(b));
    EXPECT_TRUE(table.Insert(a, true));
    EXPECT_TRUE(table.Insert(b, false));
    EXPECT_TRUE(table.Insert(c, false));
    // The rejected insert also leaves the stored flag alone: it is still true below although false
    // was passed here.
    EXPECT_FALSE(table.Insert(a, false)) << "unique by all four values";
    ASSERT_NE(table.Find(a), nullptr);
    EXPECT_TRUE(*table.Find(a));
    EXPECT_FALSE(*table.Find(b));
    EXPECT_EQ(table.GetQuantity(), 3);
    // The newest entry of a bucket comes first; a negative area's bucket is its remainder's
    // magnitude.
    EXPECT_EQ(table.GetEntries()[0].rect, c);
    // The area is -33, and a C++ remainder keeps the minus sign; used as it is, it would index
    // before the first bucket.
    EXPECT_EQ(ViewDirtyTable::Bucket(Rectangle(0, 0, -3, 11)), 1);
    // Holds a and b completely. Rectangle c starts at x 5, beyond the right edge at 4, and stays.
    table.RemoveContainedIn(Rectangle(0, 0, 4, 16));
    EXPECT_EQ(table.GetQuantity(), 1);
    EXPECT_TRUE(table.Remove(c));
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(ViewDisplay, HidingTheActiveViewDeactivatesItAndDetachesItsSubtree) {
    Build();
    left->SetHint("left panel");
    window->SetActiveView(left);
    EXPECT_EQ(window->GetHint(), "left panel");
    window->SetWheelView(left);
    window->SetTrackView(left);
    // One call has to clear all the window's links to the view, namely active, wheel and track,
    // along with the hint; otherwise input could still go to a view that isn't shown.
    left->Hide();
    EXPECT_EQ(window->GetActiveView(), nullptr);
    EXPECT_EQ(window->GetWheelView(), nullptr);
    EXPECT_EQ(window->GetTrackView(), nullptr);
    EXPECT_EQ(window->GetHint(), "");
    EXPECT_TRUE(left->IsUnplaced());
    EXPECT_FALSE(window->IsRegisteredView(left));
}

}  // namespace
}  // namespace QOR

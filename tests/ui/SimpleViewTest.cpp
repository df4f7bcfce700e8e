// Simple views in a window: which clicks and motion they take, the order in which their
// children are offered events, hover activation, and the coordinates of nested views.
#include "ui/SimpleView.h"

#include <gtest/gtest.h>

#include "ViewTestFixture.h"
#include "support/ToolkitTestSupport.h"

namespace QOR {
namespace {

using Test::Journal;
using Test::TestView;

// A panel at (20, 10, 100, 50) with two recording children. Both have the same title, so the
// journal shows how many children were offered an event but not which one.
class SimpleViewTest : public Test::ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        panel = Panel(1, Rectangle(20, 10, 100, 50));
        ASSERT_TRUE(window->AddChild(panel));
        for (TestView** child : {&first, &second}) {
            *child = new TestView("same", window.Get());
            ASSERT_TRUE(panel->AddChild(*child));
        }
        panel->Fit(window->GetRect());
        Frame();
        // Drops whatever the set-up recorded, so a test sees only its own events.
        Journal().clear();
    }
    SimpleView* panel = nullptr;
    TestView* first = nullptr;
    TestView* second = nullptr;
};

TEST_F(SimpleViewTest, ClicksInsideAreTakenAndReachTheLaterChildFirst) {
    struct Case {
        const char* name;
        int32_t button, state, x, y;
        bool tracking, keepsTracking;
        bool answer;
        std::vector<std::string> journal;
    };
    // The point (30, 20) is inside the panel and (5, 5) outside. When both children decline, both
    // are recorded and the panel still takes the click itself. While it keeps the tracking, it
    // answers without asking them. Outside, a tracking panel takes the left release but not the
    // right one.
    const Case cases[] = {
        {"inside", 1, 1, 30, 20, false, false, true, {"same:OnMouseClick", "same:OnMouseClick"}},
        {"inside, keeping the tracking", 1, 1, 30, 20, false, true, true, {}},
        {"outside", 1, 1, 5, 5, false, false, false, {}},
        {"a left release outside while tracking",
         1,
         0,
         5,
         5,
         true,
         false,
         true,
         {"same:OnMouseClick", "same:OnMouseClick"}},
        {"a right release outside while tracking", 2, 0, 5, 5, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal().clear();
        panel->SetKeepsTracking(c.keepsTracking);
        if (c.tracking) window->SetTrackView(panel);
        EXPECT_EQ(panel->OnMouseClick(c.button, c.state, c.x, c.y, 0), c.answer);
        EXPECT_EQ(Journal(), c.journal);
        // Tracking left over would change the answer for the next case's outside click.
        window->SetTrackView(nullptr);
    }
    // Equal titles keep their order of entry; the click walk starts from the last.
    second->eventAnswer = true;
    // If the first child were asked before the second, it would decline and the journal would hold
    // two entries instead of one.
    Journal().clear();
    panel->OnMouseClick(1, 1, 30, 20, 0);
    EXPECT_EQ(Journal().size(), 1u) << "the later child took it first";
    // Only the third argument differs: the same right release is refused with true and wanted with
    // false.
    EXPECT_FALSE(panel->WantsClick(2, 0, true));
    EXPECT_TRUE(panel->WantsClick(2, 0, false));
}

TEST_F(SimpleViewTest, MotionActivatesThePanelWhenNoChildTakesIt) {
    panel->SetHint("the panel");
    EXPECT_FALSE(window->OnMouseMotion(0, 5, 5, 0)) << "outside";
    EXPECT_EQ(window->GetActiveView(), nullptr);
    EXPECT_TRUE(window->OnMouseMotion(0, 30, 20, 0));
    EXPECT_EQ(window->GetActiveView(), panel);
    EXPECT_EQ(window->GetHint(), "the panel");
    first->eventAnswer = true;
    // The panel is still active from the motion before. Without this reset, the last check could
    // not show that the motion left activation alone.
    window->SetActiveView(nullptr);
    EXPECT_TRUE(window->OnMouseMotion(0, 30, 20, 0));
    EXPECT_EQ(window->GetActiveView(), nullptr) << "a child took the motion";
}

TEST_F(SimpleViewTest, NestedViewsConvertCoordinatesThroughTheirAncestors) {
    first->SetRect(Rectangle(5, 6, 10, 10));
    int32_t x = 1, y = 2;
    // Each level adds its origin: x is 1 + 5 + 20 = 26 and y is 2 + 6 + 10 = 18. The arguments are
    // changed in place, so the way back starts from these results.
    first->LocalToWindow(x, y, true);
    EXPECT_EQ(x, 26);
    EXPECT_EQ(y, 18);
    first->WindowToLocal(x, y, true);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    // With false the view's own origin (5, 6) is left out, and only the panel's (20, 10) is added.
    EXPECT_EQ(first->LocalRectToWindow(Rectangle(0, 0, 3, 4), false), Rectangle(20, 10, 3, 4));
    EXPECT_FALSE(panel->AddChild(first)) << "already has a parent";
}

}  // namespace
}  // namespace QOR

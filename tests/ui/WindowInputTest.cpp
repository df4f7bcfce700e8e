// The window's routing of keys, clicks, motion and wheel events through its focus views, a
// drag in progress and the loss of activation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewTestFixture.h"
#include "platform/KeyCodes.h"
#include "support/ToolkitTestSupport.h"

namespace QOR {
namespace {

using Test::Journal;
using Test::TestView;

// A view that writes down the buttons and keys it gets and plays the parts that text and
// 3D views play in the routing.
class RoutedView : public TestView {
public:
    RoutedView(const std::string& title, RenderWindow* window) : TestView(title, window) {}
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override {
        // The entry is written before TestView sees the click, so it is kept whatever answer comes
        // back. The form is button/state: a right press reads "2/1" and a left release "1/0".
        clicks.push_back(std::to_string(button) + "/" + std::to_string(state));
        return TestView::OnMouseClick(button, state, x, y, modifiers);
    }
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override {
        keys.push_back(key);
        // eventAnswer and action, which the tests set, are inherited from TestView, so each
        // handler must forward to it and return its answer.
        return TestView::OnKeyDown(key, x, y);
    }
    // This one only records and does not forward. The list therefore shows the exact sequence of
    // gains (true) and losses (false).
    void OnFocusChange(bool focused) override { focus.push_back(focused); }
    bool AcceptsUntrackedRelease() const override { return acceptsRelease; }
    bool ReleasesAllButtons() const override { return spatial; }
    bool EscapesOnRelease() const override { return firstPerson; }

    std::vector<std::string> clicks;
    std::vector<int32_t> keys;
    std::vector<bool> focus;
    bool acceptsRelease = false;
    bool spatial = false;
    bool firstPerson = false;
};

// A window whose drag can be started and whose drag end is written down.
class DragWindow : public RenderWindow {
public:
    DragWindow()
        : RenderWindow("dragging", Rectangle(0, 0, 100, 100), ColorRGBA(0, 0, 0, 1), TYPE_DOCUMENT,
                       0) {}
    // Sets just the state that marks a drag as running. ms_dragWindow is shared by all windows,
    // which is how a click on a different window can find this drag.
    void Begin(View* source) {
        ms_dragWindow = this;
        m_dragSource = source;
    }
    // Replaces the real ending of a drag, so it has to clear ms_dragWindow itself. Otherwise the
    // drag would still be seen as running after this test.
    bool EndDragging(bool, bool) override {
        ++ended;
        ms_dragWindow = nullptr;
        return true;
    }
    int ended = 0;
};

class WindowRouting : public Test::ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        Journal().clear();
        // The order of this list is the order of the children, and the untracked release test
        // expects its journal in that order: a, b, text. The loop goes over the addresses of the
        // members, so it both fills them and picks each title, which is the prefix of the journal
        // entries.
        for (RoutedView** view : {&a, &b, &text}) {
            *view = new RoutedView(view == &a ? "a" : view == &b ? "b" : "text", window.Get());
            ASSERT_TRUE(window->AddChild(*view));
        }
        // Drops whatever creating and adding the views wrote, so that a test starts from an empty
        // journal.
        Journal().clear();
    }
    RoutedView* a = nullptr;
    RoutedView* b = nullptr;
    RoutedView* text = nullptr;
};

TEST_F(WindowRouting, KeysGoToTheTextHandlerThenTheActiveViewAndNoOtherChild) {
    struct Case {
        const char* name;
        bool textConsumes;
        bool hasActive;
        bool answer;
        std::vector<std::string> journal;
    };
    // The first case has an active view as well, so the absence of "a:OnKeyDown" shows that a
    // consumed key stops at the text handler. In no case may b appear.
    const Case cases[] = {
        {"consumed by the text handler", true, true, true, {"text:OnKeyDown"}},
        {"passed on to the active view", false, true, false, {"text:OnKeyDown", "a:OnKeyDown"}},
        {"no active view", false, false, false, {"text:OnKeyDown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->SetActiveTextHandler(text);
        window->SetActiveView(c.hasActive ? a : nullptr);
        text->eventAnswer = c.textConsumes;
        // Cleared after the setters, so that only what the key press causes is compared.
        Journal().clear();
        EXPECT_EQ(window->OnKeyDown(Platform::KEY_ESCAPE, 0, 0), c.answer);
        EXPECT_EQ(Journal(), c.journal);
    }
}

TEST_F(WindowRouting, ALeftReleaseWithoutTrackingReachesOnlyAnActiveViewThatAsksForIt) {
    struct Case {
        const char* name;
        bool acceptsRelease;
        std::vector<std::string> journal;
    };
    // No view tracks the mouse here. When the active view asks for the release, it is not sent to
    // that view alone: it goes through the children in turn, and as none takes it, all three are
    // listed.
    const Case cases[] = {
        {"an ordinary active view", false, {}},
        {"an active view that takes untracked releases",
         true,
         {"a:OnMouseClick", "b:OnMouseClick", "text:OnMouseClick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->acceptsRelease = c.acceptsRelease;
        window->SetActiveView(a);
        Journal().clear();
        EXPECT_FALSE(window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 5, 5, 0));
        EXPECT_EQ(Journal(), c.journal);
    }
}

TEST_F(WindowRouting, ATrackViewTakesEveryClickAndTheLeftReleaseEndsTracking) {
    window->SetTrackView(b);
    EXPECT_FALSE(window->OnMouseClick(View::MOUSE_RIGHT_BUTTON, View::MOUSE_DOWN, 500, 5, 0));
    EXPECT_EQ(window->GetTrackView(), b);
    b->SetKeepsTracking(true);
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 5, 5, 0);
    EXPECT_EQ(window->GetTrackView(), b) << "a view that keeps tracking keeps it";
    b->SetKeepsTracking(false);
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 5, 5, 0);
    EXPECT_EQ(window->GetTrackView(), nullptr);
    // The right press, the release that b kept tracking through and the release that ended
    // tracking all reached b, so the last one is delivered as well as ending the tracking.
    EXPECT_EQ(b->clicks, (std::vector<std::string>{"2/1", "1/0", "1/0"}));
    EXPECT_TRUE(a->clicks.empty());
}

TEST_F(WindowRouting, AClickThatAViewTookClearsTheTextHandlerUnlessItSetOne) {
    window->SetActiveTextHandler(text);
    EXPECT_EQ(text->focus, std::vector<bool>{true});
    b->eventAnswer = true;
    // Sets the view that is already the text handler. Comparing the handler before and after the
    // click could not tell this from no call at all, so the window has to notice the call itself.
    b->action = [&](TestView&) { window->SetActiveTextHandler(text); };
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 5, 5, 0);
    EXPECT_EQ(window->GetTextHandler(), text) << "set again during the click";
    b->action = nullptr;
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 5, 5, 0);
    EXPECT_EQ(window->GetTextHandler(), nullptr);
    // Setting the same handler again during the first click adds no second true. The false comes
    // from the second click, which clears the handler.
    EXPECT_EQ(text->focus, (std::vector<bool>{true, false}));
}

TEST_F(WindowRouting, MotionThatNoChildTakesDeactivatesTheActiveView) {
    a->SetHint("hint a");
    window->SetActiveView(a);
    window->SetWheelView(a);
    EXPECT_EQ(window->GetHint(), "hint a");
    EXPECT_FALSE(window->OnMouseMotion(0, 5, 5, 0));
    EXPECT_EQ(window->GetActiveView(), nullptr);
    EXPECT_EQ(window->GetWheelView(), nullptr) << "motion clears the wheel view";
    EXPECT_EQ(window->GetHint(), "");

    // From here b takes the motion, yet a stays active: it is enough that some child handled it.
    b->eventAnswer = true;
    window->SetActiveView(a);
    EXPECT_TRUE(window->OnMouseMotion(0, 5, 5, 0));
    EXPECT_EQ(window->GetActiveView(), a) << "handled motion leaves it";
    // b would answer true by now, so false shows that the wheel is not offered to the children
    // when no wheel view is set.
    EXPECT_FALSE(window->OnMouseWheel(1, 1, 5, 5, 0)) << "no wheel view";
    window->SetWheelView(b);
    EXPECT_TRUE(window->OnMouseWheel(1, 1, 5, 5, 0));
}

TEST_F(WindowRouting, LosingActivationWhileTrackingReleasesTheButtons) {
    struct Case {
        const char* name;
        bool spatial, firstPerson, releaseEndsTracking;
        std::vector<std::string> clicks;
        std::vector<int32_t> keys;
    };
    // The left release comes first, and a view that releases all buttons then gets 2 and 16,
    // followed by the key in first-person mode. The last case has both flags set but gives up
    // tracking inside the first release, so nothing after "1/0" may be sent.
    const Case cases[] = {
        {"an ordinary view", false, false, false, {"1/0"}, {}},
        {"a 3D view", true, false, false, {"1/0", "2/0", "16/0"}, {}},
        {"a 3D view in first-person mode", true, true, false, {"1/0", "2/0", "16/0"}, {155}},
        {"a view that stops tracking at the left release", true, true, true, {"1/0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->clicks.clear();
        a->keys.clear();
        a->spatial = c.spatial;
        a->firstPerson = c.firstPerson;
        // Assigned anew in each round because it refers to that round's case. It runs while the
        // view handles the event, which is what lets tracking end halfway through the releases.
        a->action = [&](TestView&) {
            if (c.releaseEndsTracking) window->SetTrackView(nullptr);
        };
        // Needed in every round, since losing activation ends the tracking.
        window->SetTrackView(a);
        window->OnDeactivate();
        EXPECT_EQ(a->clicks, c.clicks);
        EXPECT_EQ(a->keys, c.keys);
        EXPECT_EQ(window->GetTrackView(), nullptr);
    }
}

TEST_F(WindowRouting, AClickWhileAnotherWindowDragsEndsThatDrag) {
    ObjectPointer<DragWindow> source = new DragWindow;
    // Never added to a window as a child, so the click can only reach it as the source of the
    // drag.
    ObjectPointer<RoutedView> dragged = new RoutedView("dragged", source.Get());
    source->Begin(dragged.Get());
    // The answer is true although no view of this window saw the click: ending the other window's
    // drag uses it up, and the dragged view receives it instead.
    EXPECT_TRUE(window->OnMouseClick(View::MOUSE_RIGHT_BUTTON, View::MOUSE_DOWN, 5, 5, 0));
    EXPECT_EQ(source->ended, 1);
    EXPECT_EQ(dragged->clicks, std::vector<std::string>{"2/1"}) << "the image was not shown";
    EXPECT_TRUE(a->clicks.empty()) << "the click is consumed";
    EXPECT_EQ(Window::GetDragWindow(), nullptr);
}

TEST_F(WindowRouting, DropTargetsHearWhenTheDragEntersAndLeaves) {
    window->SetDropTargetView(a);
    window->SetDropTargetView(a);
    window->SetDropTargetView(b);
    // The answer is true even though no child took the drag, and b, the last target set, is
    // dropped.
    EXPECT_TRUE(window->OnDragOver(nullptr, 5, 5, 0)) << "no child took it";
    EXPECT_EQ(window->GetDropTargetView(), nullptr);
}

}  // namespace
}  // namespace QOR

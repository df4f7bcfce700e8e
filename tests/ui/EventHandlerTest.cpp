/*
 * Checks how an EventHandler passes input, ticks, drawing and size changes on to its child views,
 * and how the press-and-hold drag gesture is armed, fires and is disarmed. Most tests add titled
 * children, call the handler directly and compare the shared Journal, where the test views leave
 * "title:Method" entries, so the order of calls and the absence of calls are both checked. Entries
 * pile up until cleared, so the journal has to be emptied before the step under test. The gesture
 * tests use a manual clock instead: time is advanced first, then DeliverTicks hands out what is
 * due.
 */
#include "ui/EventHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "object/ObjectPointer.h"
#include "object/StringTree.h"
#include "support/RecordingWindowSystem.h"
#include "support/ToolkitTestSupport.h"
#include "ui/DragItem.h"
#include "ui/TimerService.h"

namespace QOR {
namespace {

using QOR::Test::Journal;
using QOR::Test::TestView;
using Strings = std::vector<std::string>;

class EventHandlerTest : public testing::Test {
protected:
    // The journal outlives a single test, and entries left by an earlier one would break the exact
    // comparisons.
    void SetUp() override { Journal().clear(); }

    // The title doubles as the key for GetChild and as the prefix of journal entries. Adding logs
    // title:OnInitialize, so tests that compare later calls clear the journal after their last
    // Add. The returned pointer is valid only while the child lives.
    TestView* Add(const std::string& title, bool answer = false) {
        auto* child = new TestView(title);
        child->eventAnswer = answer;
        EXPECT_TRUE(handler->AddChild(child));
        return child;
    }

    ObjectPointer<EventHandler> handler = new EventHandler;
};

// Each first-true event with the name its journal entry carries.
struct Event {
    // Has to equal the text after the colon in the journal entry, because the expected strings are
    // built from it.
    const char* name;
    std::function<bool(EventHandler&)> send;
};
const std::vector<Event>& FirstTrueEvents() {
    static const std::vector<Event> events = {
        {"OnKeyDown", [](EventHandler& h) { return h.OnKeyDown(65, 1, 2); }},
        {"OnKeyUp", [](EventHandler& h) { return h.OnKeyUp(65, 1, 2); }},
        {"OnMouseClick", [](EventHandler& h) { return h.OnMouseClick(1, 1, 1, 2, 0); }},
        {"OnMouseMotion", [](EventHandler& h) { return h.OnMouseMotion(0, 1, 2, 0); }},
        {"OnMouseWheel", [](EventHandler& h) { return h.OnMouseWheel(1, 1, 1, 2, 0); }},
    };
    return events;
}

TEST_F(EventHandlerTest, InputGoesToTheVisibleChildrenUntilOneAnswers) {
    // Hidden but answering true: if visibility were ignored, the walk would end here and the
    // journal would hold only an entry of a.
    Add("a", true)->Hide();
    Add("b", false);
    Add("c", true);
    Add("d", true);
    for (const Event& event : FirstTrueEvents()) {
        SCOPED_TRACE(event.name);
        Journal().clear();
        EXPECT_TRUE(event.send(*handler));
        const std::string name = event.name;
        EXPECT_EQ(Journal(), (Strings{"b:" + name, "c:" + name})) << "a hidden, d not reached";
    }
    ObjectPointer<EventHandler> empty = new EventHandler;
    // Without children nobody can answer, so the result is false.
    EXPECT_FALSE(FirstTrueEvents()[0].send(*empty));
}

TEST_F(EventHandlerTest, AWalkEndsWhenAChildChangesTheChildren) {
    struct Case {
        const char* name;
        bool removes, adds, answer;
    };
    // The third case keeps the number of children: only a change count tells it.
    const Case cases[] = {
        {"removes itself", true, false, false},
        {"adds a sibling", false, true, true},
        {"removes itself and adds a sibling", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal().clear();
        ObjectPointer<EventHandler> parent = new EventHandler;
        for (const char* title : {"a", "b", "c"})
            ASSERT_TRUE(parent->AddChild(new TestView(title)));
        // Only b acts. Its action runs inside its own OnMouseClick, so the children change while
        // the parent is still walking over them.
        auto* b = static_cast<TestView*>(parent->GetChild("b"));
        b->eventAnswer = c.answer;
        EventHandler* p = parent.Get();
        b->action = [p, c](TestView& self) {
            self.action = nullptr;
            if (c.removes) p->RemoveChild(&self, false);
            if (c.adds) p->AddChild(new TestView("bb"));
        };
        // Drops the three OnInitialize entries written by the AddChild calls above.
        Journal().clear();
        EXPECT_EQ(parent->OnMouseClick(1, 1, 0, 0, 0), c.answer) << "the child's own answer";
        // Built in the order things must happen. The third case gives a:OnMouseClick,
        // b:OnMouseClick, b:DetachFromParent, bb:OnInitialize, b:~. The destructor entry comes
        // last because the removed child is kept alive during its own call. This removal logs no
        // OnTerminate.
        Strings expected = {"a:OnMouseClick", "b:OnMouseClick"};
        if (c.removes) expected.push_back("b:DetachFromParent");
        if (c.adds) expected.push_back("bb:OnInitialize");
        if (c.removes) expected.push_back("b:~");
        EXPECT_EQ(Journal(), expected) << "c is not reached; b lives until its call returned";
    }
}

TEST_F(EventHandlerTest, TicksAndDisplayReachEveryVisibleChild) {
    Add("a", true);
    Add("b", true)->Hide();
    Add("c", true);
    Journal().clear();
    // Unlike input, these walks ignore answers: a would answer true, yet c is still reached.
    handler->OnTimer(16.0);
    handler->OnDisplay();
    EXPECT_EQ(Journal(), (Strings{"a:OnTimer", "c:OnTimer", "a:OnDisplay", "c:OnDisplay"}));

    Journal().clear();
    TestView* a = static_cast<TestView*>(handler->GetChild("a"));
    EventHandler* h = handler.Get();
    a->action = [h](TestView& self) {
        self.action = nullptr;
        h->AddChild(new TestView("a2"));
    };
    // The change rule holds for ticks too: a adds a2 during its tick, so neither c nor the new
    // child is ticked in this round.
    handler->OnTimer(16.0);
    EXPECT_EQ(Journal(), (Strings{"a:OnTimer", "a2:OnInitialize"})) << "stops at the change";
}

TEST_F(EventHandlerTest, ResizeAnchorsTheVisibleChildrenAndMoveStaysHere) {
    TestView* fitted = Add("fitted");
    fitted->SetAnchorMode(View::AM_FIT);
    TestView* centred = Add("centred");
    centred->SetAnchorMode(View::AM_CENTER);
    TestView* hidden = Add("hidden");
    hidden->SetAnchorMode(View::AM_FIT);
    hidden->Hide();

    // The views start as 10 x 10 at the origin. AM_FIT takes the whole new area, while AM_CENTER
    // keeps the size and centres it: (200 - 10) / 2 = 95 and (100 - 10) / 2 = 45.
    handler->OnResize(200, 100);
    EXPECT_EQ(handler->GetRect(), Rectangle(0, 0, 200, 100));
    EXPECT_EQ(fitted->GetRect(), Rectangle(0, 0, 200, 100));
    EXPECT_EQ(centred->GetRect(), Rectangle(95, 45, 10, 10));
    EXPECT_EQ(hidden->GetRect(), Rectangle(0, 0, 10, 10)) << "hidden children keep their place";

    Journal().clear();
    // A move replaces only the position; the size of 200 x 100 from the resize stays.
    handler->OnMove(7, 9);
    EXPECT_EQ(handler->GetRect(), Rectangle(7, 9, 200, 100));
    EXPECT_TRUE(Journal().empty()) << "children are not told";
}

TEST_F(EventHandlerTest, FlagsHintAndDefaults) {
    EXPECT_FALSE(handler->RedrawRequested());
    handler->RequestRedraw();
    // Reading the flag also resets it, so the second read below is false without a new request.
    EXPECT_TRUE(handler->RedrawRequested());
    EXPECT_FALSE(handler->RedrawRequested()) << "read once";

    // Counts the SetHint calls arriving through the virtual function, which shows that clearing an
    // empty hint makes none.
    struct CountingHandler : EventHandler {
        int sets = 0;
        bool SetHint(const std::string& text) override {
            ++sets;
            return EventHandler::SetHint(text);
        }
    };
    ObjectPointer<CountingHandler> counting = new CountingHandler;
    EXPECT_FALSE(counting->ClearHint());
    EXPECT_EQ(counting->sets, 0) << "an empty hint is not set again";
    EXPECT_TRUE(counting->SetHint("Zoom"));
    EXPECT_EQ(counting->GetHint(), "Zoom");
    EXPECT_TRUE(counting->ClearHint());
    EXPECT_EQ(counting->GetHint(), "");

    // The item is on the stack, so the drag callbacks must not take ownership of it.
    DragItem item(DragItem::KIND_TEXT, 0, 0);
    EXPECT_TRUE(handler->OnDragEnter(&item)) << "accepts every item";
    EXPECT_TRUE(handler->OnDragMove(&item, 0, 0, 0));
    EXPECT_FALSE(handler->OnModifiers(4));
    EXPECT_EQ(handler->GetWindowHandle(), nullptr);
}

TEST_F(EventHandlerTest, TerminationRemovesTheChildrenWithTheirTermination) {
    Add("a");
    Add("b")->terminateAnswer = false;
    Add("c");
    // Children are terminated in order, and each is detached and destroyed before the next is
    // asked. The refusal of b stops the walk and becomes the handler's answer, so b and c remain
    // and c is never asked.
    EXPECT_FALSE(handler->OnTerminate());
    EXPECT_EQ(Journal(), (Strings{"a:OnInitialize", "b:OnInitialize", "c:OnInitialize",
                                  "a:OnTerminate", "a:DetachFromParent", "a:~", "b:OnTerminate"}));
    EXPECT_EQ(handler->GetChildQuantity(), 2);
}

TEST_F(EventHandlerTest, DumpsNestTheirBaseParts) {
    ObjectPointer<TestView> view = new TestView("v");
    const std::unique_ptr<StringTree> tree = view->SaveStrings();
    const RuntimeType* types[] = {&View::TYPE, &EventHandler::TYPE, &ViewContainer::TYPE,
                                  &Object::TYPE};
    // The first child of each level is the dump of its base class part, all under the name "v".
    // The walk goes from View down to Object, whose part has no child, so part ends as null.
    const StringTree* part = tree.get();
    for (const RuntimeType* type : types) {
        SCOPED_TRACE(type->GetName());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetLine(0), StringTree::FormatType(*type, "v"));
        part = part->GetChildQuantity() > 0 ? part->GetChild(0) : nullptr;
    }
    EXPECT_EQ(part, nullptr) << "children and the handler's fields are not listed";
}

// ---- The press-and-hold gesture ----------------------------------------------------------

constexpr int32_t MOUSE_LEFT_BUTTON = 1;
constexpr int32_t MOUSE_RIGHT_BUTTON = 2;

// What a dragging view does on its delay tick. The application's current mouse button and
// the window's active view are test doubles here (the fields below), standing in for the
// application's GetMouseButton and the window's active view until they exist.
class DraggingView : public TestView {
public:
    using TestView::TestView;

    // Ticks of other timers go no further than the base call. The gesture is disarmed before the
    // button and view are checked, so the timer ends even when no drag follows. DragFromPress
    // still needs the press point afterwards, so disarming must not lose it.
    void OnTimerEvent(double elapsed, uint32_t timerId) override {
        TestView::OnTimerEvent(elapsed, timerId);
        if (timerId != GetDragTimer()) return;
        DisarmDrag();
        if (mouseButton == MOUSE_LEFT_BUTTON && active) DragFromPress(DragItem::KIND_TEXT);
    }
    // Takes ownership of the item and keeps it, so that a test can read its kind and hot spot
    // after the tick.
    bool StartDrag(std::unique_ptr<DragItem> item) override {
        started.push_back(std::move(item));
        return true;
    }

    int32_t mouseButton = MOUSE_LEFT_BUTTON;
    bool active = true;
    std::vector<std::unique_ptr<DragItem>> started;
};

class DragGestureTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the view and the window go before the clock and
    // the window system.
    QOR::Test::RecordingWindowSystem windowSystem;
    QOR::Test::ManualTimerClock clock;
    ObjectPointer<QOR::Test::TestWindow> window = new QOR::Test::TestWindow;
    ObjectPointer<DraggingView> view = new DraggingView("list", window.Get());
    void SetUp() override { ASSERT_TRUE(view->OnInitialize()); }
};

TEST_F(DragGestureTest, HoldingTheLeftButtonOnTheActiveViewStartsADrag) {
    struct Case {
        const char* name;
        int32_t button;
        bool active;
        bool drags;
    };
    const Case cases[] = {
        {"left button held, active view", MOUSE_LEFT_BUTTON, true, true},
        {"released before the tick", 0, true, false},
        {"right button held", MOUSE_RIGHT_BUTTON, true, false},
        {"another view is active", MOUSE_LEFT_BUTTON, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->started.clear();
        view->mouseButton = c.button;
        view->active = c.active;
        view->ArmDrag(12, 34);
        // A second press while armed changes nothing: the timer and the point (12, 34) of the
        // first press stay.
        view->ArmDrag(50, 60);
        EXPECT_TRUE(view->IsDragArmed());
        // 99 ms is one short of the period; the next millisecond makes the tick due.
        clock.Advance(99);
        EXPECT_EQ(QOR::Test::DeliverTicks(), 0) << "one period of 100 ms";
        clock.Advance(1);
        EXPECT_EQ(QOR::Test::DeliverTicks(), 1) << "one timer for two presses";
        EXPECT_FALSE(view->IsDragArmed());
        EXPECT_EQ(view->GetDragTimer(), 0u);
        ASSERT_EQ(view->started.size(), c.drags ? 1u : 0u);
        if (c.drags) {
            int32_t x = 0, y = 0;
            view->started[0]->GetHotSpot(x, y);
            EXPECT_EQ(view->started[0]->GetKind(), DragItem::KIND_TEXT);
            EXPECT_EQ(x, 12) << "the first press point";
            EXPECT_EQ(y, 34);
        }
        // Spans five more periods, so a timer still running would show up here.
        clock.Advance(500);
        EXPECT_EQ(QOR::Test::DeliverTicks(), 0) << "the delay timer is gone";
    }
}

TEST_F(DragGestureTest, AReleaseBeforeTheDelayDisarmsTheGesture) {
    view->DisarmDrag();
    EXPECT_FALSE(view->IsDragArmed()) << "disarming an idle gesture does nothing";

    view->ArmDrag(1, 2);
    const uint32_t timer = view->GetDragTimer();
    EXPECT_NE(timer, 0u);
    clock.Advance(50);
    view->DisarmDrag();
    EXPECT_FALSE(view->IsDragArmed());
    EXPECT_EQ(view->GetDragTimer(), 0u);
    clock.Advance(200);
    EXPECT_EQ(QOR::Test::DeliverTicks(), 0);
    EXPECT_TRUE(view->started.empty());

    view->ArmDrag(3, 4);
    // The tick is now due but deliberately not delivered, so termination has to discard it along
    // with the timer.
    clock.Advance(100);
    EXPECT_TRUE(view->OnTerminate()) << "termination disarms";
    EXPECT_FALSE(view->IsDragArmed());
    EXPECT_EQ(QOR::Test::DeliverTicks(), 0) << "its waiting tick went with the timer";
}

TEST_F(DragGestureTest, AHandlerThatCannotDragDropsTheItem) {
    ObjectPointer<EventHandler> plain = new EventHandler;
    ASSERT_TRUE(plain->OnInitialize());
    // Being armed is a state apart from the timer: without a window the gesture counts as armed
    // while the timer id is 0.
    plain->ArmDrag(1, 1);
    EXPECT_TRUE(plain->IsDragArmed());
    EXPECT_EQ(plain->GetDragTimer(), 0u) << "no window to tick in";
    EXPECT_FALSE(plain->DragFromPress(DragItem::KIND_LIST_ITEMS)) << "the item is deleted";
    plain->DisarmDrag();
    EXPECT_FALSE(plain->IsDragArmed());
}

}  // namespace
}  // namespace QOR

// Icon bars and the control base: the row's placement, hover and selection, the commands
// they send to the window and the message sink, and enabling.
#include "ui/IconBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "ViewTestFixture.h"
#include "platform/MessageQueue.h"
#include "ui/PrivateMessage.h"

namespace QOR {
namespace {

// A message sink that writes down what it receives.
class Sink : public EventHandler {
public:
    // The sender is kept as a bare pointer and compared by address, so a test can tell which view
    // sent a command.
    void OnControlCommand(View* control, int32_t part, int32_t command) override {
        received.push_back({control, part, command});
    }
    struct Command {
        View* control;
        int32_t part, command;
        // Memberwise equality lets a test compare the whole vector at once: sender, part, id,
        // order and number of commands.
        bool operator==(const Command&) const = default;
    };
    std::vector<Command> received;
};

class IconBarTest : public Test::ViewWindowTest {
protected:
    // Item i gets the key 100 + i, so the default three items have the keys 100 to 102 at the
    // indexes 0 to 2. The sink is attached here, so an empty sink later means that nothing was
    // sent.
    IconBar* Bar(int items = 3) {
        auto* bar =
            new IconBar(window.Get(), "bar", Rectangle(0, 0, 100, 20), ColorRGBA(0, 0, 0, 1));
        // EXPECT, because a fatal ASSERT returns without a value and does not compile in a method
        // that returns the bar.
        EXPECT_TRUE(window->AddChild(bar));
        for (int i = 0; i < items; ++i) {
            EXPECT_TRUE(
                bar->AddTextItem("t" + std::to_string(i), 100 + i, "hint " + std::to_string(i)));
        }
        bar->SetMessageSink(&sink);
        return bar;
    }
    // The command ids posted to the window, oldest first.
    std::vector<uint64_t> Posted() {
        // Reading leaves the messages in the queue, so ids from earlier steps of the same test
        // stay in the result.
        std::vector<uint64_t> ids;
        for (const Platform::Message& m : Platform::MessageQueue::Main().GetPending()) {
            if (m.message == MSG_COMMAND) ids.push_back(m.first);
        }
        return ids;
    }
    Sink sink;
};

TEST_F(IconBarTest, TheRowIsPlacedInsideTheBar) {
    struct Case {
        int32_t placement;
        int32_t x0, y;
    };
    // The row takes 3 * 17 = 51 of the bar's 100 pixels: 49 are left before a right-aligned row
    // and about half of that, 25, before a centred one. The y values fit cells 16 high in a bar of
    // 20: 0, 2 or 4.
    const Case cases[] = {
        {View::AM_CENTER, 25, 2}, {View::AM_E, 49, 2}, {View::AM_NW, 0, 0}, {View::AM_SE, 49, 4}};
    IconBar* bar = Bar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        bar->SetPlacement(c.placement);
        Frame();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bar->GetItem(i).cellX, c.x0 + 17 * i);
            EXPECT_EQ(bar->GetItem(i).cellY, c.y);
        }
    }
    // The loop ends with AM_SE, so 49 is the start that must survive; another last case in the
    // table would change the value expected here.
    bar->SetPlacement(12);
    bar->SetSize(View::VP_SPACING_VERTICAL, 9);
    Frame();
    EXPECT_EQ(bar->GetItem(0).cellX, 49) << "an unknown placement and the vertical spacing "
                                            "change nothing";
}

TEST_F(IconBarTest, AddingRefusesAUsedKey) {
    IconBar* bar = Bar(1);
    EXPECT_FALSE(bar->AddTextItem("again", 100, ""));
    // Key 5 is free, so this refusal comes from the null icon.
    EXPECT_FALSE(bar->AddIconItem(nullptr, 5, ""));
    EXPECT_EQ(bar->GetItemCount(), 1);
}

TEST_F(IconBarTest, HoverShowsTheItemsHintAndAClickSendsItsKey) {
    IconBar* bar = Bar();
    Frame();
    bar->SetSize(View::VP_ICON_WIDTH, 16);
    EXPECT_TRUE(window->OnMouseMotion(0, 30, 10, 0)) << "waits for the next layout";
    EXPECT_EQ(bar->GetHoveredItem(), -1);
    bar->RequestDisplay();
    Frame();
    EXPECT_TRUE(window->OnMouseMotion(0, 44, 10, 0));
    EXPECT_EQ(bar->GetHoveredItem(), 1);
    EXPECT_EQ(window->GetActiveView(), bar);
    EXPECT_EQ(window->GetHint(), "hint 1");
    // Item 1 has the key 101: GetSelectedItem answers the index for false and the key for true.
    // The one click reaches both the sink, with its sender and part, and the window's queue, with
    // the id alone.
    EXPECT_TRUE(window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 44, 10, 0));
    EXPECT_EQ(bar->GetSelectedItem(false), 1);
    EXPECT_EQ(bar->GetSelectedItem(true), 101);
    int32_t x, y;
    bar->GetClickPosition(x, y);
    EXPECT_EQ(x, 44);
    EXPECT_EQ(sink.received, (std::vector<Sink::Command>{{bar, Control::PART_ICONBAR, 101}}));
    EXPECT_EQ(Posted(), std::vector<uint64_t>{101});

    // Latching: a second click on the selected item sends nothing.
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 44, 10, 0);
    EXPECT_EQ(sink.received.size(), 1u);
    bar->SetLatching(false);
    window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 44, 10, 0);
    EXPECT_EQ(sink.received.size(), 2u);

    // Leaving the items shows the bar's own hint; deactivation forgets the hover.
    bar->SetHint("the bar");
    // The point is inside the bar, which is 100 wide, but past the last item.
    window->OnMouseMotion(0, 95, 10, 0);
    EXPECT_EQ(window->GetHint(), "the bar");
    window->SetActiveView(nullptr);
    EXPECT_EQ(bar->GetHoveredItem(), -1);
}

TEST_F(IconBarTest, ADisabledBarNeitherHoversNorSelects) {
    IconBar* bar = Bar();
    Frame();
    bar->Disable();
    EXPECT_EQ(bar->GetViewState(), View::VS_DISABLED);
    window->OnMouseMotion(0, 44, 10, 0);
    // A disabled bar still takes the click, hence true, but selects and sends nothing.
    EXPECT_TRUE(window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 44, 10, 0));
    EXPECT_EQ(bar->GetHoveredItem(), -1);
    EXPECT_EQ(bar->GetSelectedItem(false), -1);
    EXPECT_TRUE(sink.received.empty());
}

TEST_F(IconBarTest, SelectingByKeySendsNothing) {
    IconBar* bar = Bar();
    EXPECT_FALSE(bar->SelectByKey(7));
    EXPECT_TRUE(bar->SelectByKey(102));
    EXPECT_EQ(bar->GetSelectedItem(false), 2);
    bar->ClearStates(true, true, true);
    EXPECT_EQ(bar->GetSelectedItem(false), -1);
    EXPECT_TRUE(sink.received.empty());
}

TEST_F(IconBarTest, ControlsSendTheirOwnCommandForANegativeOne) {
    ObjectPointer<Control> control =
        new Control(window.Get(), "c", Rectangle(0, 0, 5, 5), ColorRGBA(), 7, true);
    control->SetMessageSink(&sink);
    control->SendCommand(Control::PART_BUTTON, -1);
    // The id 7 given to the constructor replaces the -1; the part 0 is the value of PART_BUTTON.
    EXPECT_EQ(sink.received, (std::vector<Sink::Command>{{control.Get(), 0, 7}}));
    EXPECT_EQ(Posted(), std::vector<uint64_t>{7});

    // A sink that is the window receives the command once, posted.
    sink.received.clear();
    control->SetMessageSink(window.Get());
    control->SendCommand(Control::PART_BUTTON, 9);
    // The 7 from the first command is still pending; a second delivery of the 9 would give {7, 9,
    // 9}.
    EXPECT_EQ(Posted(), (std::vector<uint64_t>{7, 9}));
}

TEST_F(IconBarTest, EnablingRequestsADisplayOnlyWhenTheStateChanges) {
    ObjectPointer<Control> control =
        new Control(window.Get(), "c", Rectangle(0, 0, 5, 5), ColorRGBA(), 7, false);
    EXPECT_FALSE(control->IsEnabled());
    // Created disabled, the control still has the default view state. Display requests follow the
    // view state and not the enabled flag, so Enable has nothing to redraw.
    EXPECT_EQ(control->GetViewState(), View::VS_DEFAULT);
    control->Enable();
    EXPECT_FALSE(control->IsDisplayRequested()) << "already in the default state";
    control->SetViewState(View::VS_HOVER);
    EXPECT_TRUE(control->IsDisplayRequested());
    // Clears the request left by the hover state, so that the next check sees only what Disable
    // does.
    control->ResetDisplayState();
    control->Disable();
    EXPECT_TRUE(control->IsDisplayRequested());
    control->ResetDisplayState();
    control->Disable();
    EXPECT_FALSE(control->IsDisplayRequested());
}

}  // namespace
}  // namespace QOR

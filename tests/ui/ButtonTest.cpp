// Buttons: the view states and commands of pointer and key scripts, double clicks with and
// without their flags, and a disabled button.
#include "platform/KeyCodes.h"
#include "ui/Button.h"

#include <gtest/gtest.h>

#include "ControlTestFixture.h"
#include "ui/Style.h"

namespace QOR {
namespace {

using Test::ControlEvent;
constexpr int32_t DEFAULT = Style::VS_DEFAULT, HOVER = Style::VS_HOVER, DOWN = Style::VS_DOWN,
                  DISABLED = Style::VS_DISABLED;
using Test::PRESS, Test::RELEASE, Test::DOUBLE, Test::MOVE, Test::KEY;

class ButtonTest : public Test::ControlTest {
protected:
    // The test keeps a raw pointer and never deletes the button. Scripts rely on the rectangle:
    // (20, 20) hits the button and (90, 90) misses it. The 9 is the command expected in the sink.
    Button* Make(bool fireOnDoubleClick = false, bool doubleClickOnly = false) {
        Button* button =
            Add(new Button(window.Get(), "OK", Rectangle(10, 10, 40, 20), ColorRGBA(0, 0, 0, 1), 9,
                           fireOnDoubleClick, doubleClickOnly));
        Frame();
        return button;
    }
};

TEST_F(ButtonTest, PointerScriptsGiveTheStatesAndCommands) {
    struct Case {
        const char* name;
        std::vector<ControlEvent> events;
        size_t commands;
    };
    // Each event gives its kind, the pointer position and the view state expected with it; a fifth
    // value names the mouse button or the key. A command is sent on release, and only if the press
    // began on the button and the release is over it too. In the double click row the second press
    // shows no DOWN look and its release sends nothing, so the count stays at 1.
    const Case cases[] = {
        {"click", {{MOVE, 20, 20, HOVER}, {PRESS, 20, 20, DOWN}, {RELEASE, 20, 20, HOVER}}, 1},
        {"drag off and back",
         {{PRESS, 20, 20, DOWN},
          {MOVE, 90, 90, DEFAULT},
          {MOVE, 20, 20, DOWN},
          {RELEASE, 20, 20, HOVER}},
         1},
        {"release outside", {{PRESS, 20, 20, DOWN}, {RELEASE, 90, 90, DEFAULT}}, 0},
        {"right button",
         {{PRESS, 20, 20, DEFAULT, View::MOUSE_RIGHT_BUTTON},
          {RELEASE, 20, 20, DEFAULT, View::MOUSE_RIGHT_BUTTON}},
         0},
        {"release without a press", {{RELEASE, 20, 20, DEFAULT}}, 0},
        {"double click without the flag",
         {{PRESS, 20, 20, DOWN},
          {RELEASE, 20, 20, HOVER},
          {DOUBLE, 20, 20, HOVER},
          {RELEASE, 20, 20, HOVER}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink is shared by all rows, so commands of the previous row must go before the
        // count.
        sink.received.clear();
        Button* button = Make();
        // Every pointer event is answered with true, even those of the right button that change
        // nothing.
        for (bool answer : Play(*button, c.events)) EXPECT_TRUE(answer);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_FALSE(button->IsPressed());
    }
    // back() on an empty vector is undefined, so the test stops here if the last row sent nothing.
    ASSERT_FALSE(sink.received.empty());
    EXPECT_EQ(sink.received.back().part, Control::PART_BUTTON);
    EXPECT_EQ(sink.received.back().command, 9);
}

TEST_F(ButtonTest, DoubleClickFlags) {
    const std::vector<ControlEvent> doubleClick = {{PRESS, 20, 20, DOWN},
                                                   {RELEASE, 20, 20, HOVER},
                                                   {DOUBLE, 20, 20, HOVER},
                                                   {RELEASE, 20, 20, HOVER}};
    struct Case {
        bool fire, only;
        size_t commands;
    };
    // With fire alone, the first click and the double click each send, giving 2. Adding only
    // silences the single click, leaving 1. Without fire, only silences that click and the double
    // click sends nothing either, so 0.
    for (const Case& c : {Case{true, false, 2}, Case{true, true, 1}, Case{false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.fire << c.only);
        sink.received.clear();
        Button* button = Make(c.fire, c.only);
        Play(*button, doubleClick);
        EXPECT_EQ(Commands(), c.commands);
    }
}

TEST_F(ButtonTest, KeysPressOnlyTheActiveButton) {
    // With doubleClickOnly set and no firing on double clicks, the mouse cannot send anything in
    // this test, so both commands counted below come from the keys.
    Button* button = Make(false, true);
    EXPECT_FALSE(button->OnKeyDown(32, 0, 0)) << "not the active view: offered to no child";
    // The press makes the button the active view, which the keys need. There is no release: the
    // first key arrives while the button is still held down.
    Play(*button, {{MOVE, 20, 20, HOVER},
                   {PRESS, 20, 20, DOWN},
                   {KEY, 0, 0, HOVER, Platform::KEY_SPACE},
                   {KEY, 0, 0, HOVER, Platform::KEY_ENTER}});
    EXPECT_EQ(window->GetActiveView(), button);
    EXPECT_EQ(window->GetTrackView(), nullptr) << "the key ends the tracking";
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(Commands(), 2u) << "space and Enter send even with doubleClickOnly";
    EXPECT_FALSE(button->OnKeyDown(Platform::KEY_RETURN, 0, 0)) << "Return does not press a button";
    window->SetActiveView(nullptr);
    EXPECT_EQ(button->GetViewState(), DEFAULT) << "deactivation ends the hover look";
}

TEST_F(ButtonTest, ADisabledButtonTakesEventsAndKeepsItsLook) {
    Button* button = Make();
    button->Disable();
    const std::vector<bool> answers = Play(*button, {{MOVE, 20, 20, DISABLED},
                                                     {PRESS, 20, 20, DISABLED},
                                                     {RELEASE, 20, 20, DISABLED},
                                                     {KEY, 0, 0, DISABLED, 32}});
    // Pointer events are still taken while disabled, and the press even makes the button the
    // active view, but the key is refused.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(window->GetActiveView(), button) << "its hint shows";
    window->SetActiveView(nullptr);
    EXPECT_EQ(button->GetViewState(), DISABLED);
    EXPECT_EQ(Commands(), 0u);
    button->Enable();
    // Enabling brings back the resting look, not the hover look, although the last pointer
    // position was over the button.
    EXPECT_EQ(button->GetViewState(), DEFAULT);
}

}  // namespace
}  // namespace QOR

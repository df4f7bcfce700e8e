// Check boxes: the resting and hover states of the flag, toggling by click and key, a
// release outside, a double click, and Enable, Disable and Activate.
#include "ui/Checkbox.h"

#include <gtest/gtest.h>

#include "ControlTestFixture.h"
#include "ui/Style.h"

namespace QOR {
namespace {

using Test::ControlEvent;
// For a check box DOWN is the resting look of a checked box, not of a held one; CHECK_HOVER is the
// same box under the pointer.
constexpr int32_t DEFAULT = Style::VS_DEFAULT, HOVER = Style::VS_HOVER, DOWN = Style::VS_DOWN,
                  CHECK_HOVER = Style::VS_CHECK_HOVER;
using Test::PRESS, Test::RELEASE, Test::DOUBLE, Test::MOVE, Test::KEY;

class CheckboxTest : public Test::ControlTest {
protected:
    // SetChecked sends no command, so setting up a checked box leaves the sink empty for the
    // script.
    Checkbox* Make(bool checked) {
        Checkbox* box = Add(
            new Checkbox(window.Get(), "box", Rectangle(10, 10, 16, 16), ColorRGBA(0, 0, 0, 1), 4));
        box->SetChecked(checked);
        Frame();
        return box;
    }
};

TEST_F(CheckboxTest, ScriptsGiveTheStatesFlagAndCommands) {
    struct Case {
        const char* name;
        bool checkedBefore;
        std::vector<ControlEvent> events;
        bool checkedAfter;
        size_t commands;
    };
    // The flag flips on release over the box, so a press alone keeps the current look, and a
    // release outside leaves the flag as it was. The second half of a double click does not flip
    // it back. In the key row both keys toggle: checked, then unchecked with HOVER, then checked
    // again with CHECK_HOVER, which makes two commands.
    const Case cases[] = {
        {"click",
         false,
         {{MOVE, 15, 15, HOVER}, {PRESS, 15, 15, HOVER}, {RELEASE, 15, 15, CHECK_HOVER}},
         true,
         1},
        {"drag off and back, release outside",
         true,
         {{PRESS, 15, 15, DOWN},
          {MOVE, 90, 90, DOWN},
          {MOVE, 15, 15, CHECK_HOVER},
          {RELEASE, 90, 90, DOWN}},
         true,
         0},
        {"double click toggles once",
         false,
         {{PRESS, 15, 15, DEFAULT},
          {RELEASE, 15, 15, CHECK_HOVER},
          {DOUBLE, 15, 15, CHECK_HOVER},
          {RELEASE, 15, 15, CHECK_HOVER}},
         true,
         1},
        {"right button",
         false,
         {{PRESS, 15, 15, DEFAULT, View::MOUSE_RIGHT_BUTTON},
          {RELEASE, 15, 15, DEFAULT, View::MOUSE_RIGHT_BUTTON}},
         false,
         0},
        {"keys over the box",
         true,
         {{MOVE, 15, 15, CHECK_HOVER}, {KEY, 0, 0, HOVER, 32}, {KEY, 0, 0, CHECK_HOVER, 169}},
         true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.received.clear();
        Checkbox* box = Make(c.checkedBefore);
        for (bool answer : Play(*box, c.events)) EXPECT_TRUE(answer);
        EXPECT_EQ(box->IsChecked(), c.checkedAfter);
        EXPECT_EQ(Commands(), c.commands);
        // For rows that expect no command this loop has nothing to check; the count above covers
        // them.
        for (const QOR::Test::CommandSink::Command& command : sink.received) {
            EXPECT_EQ(command.part, Control::PART_CHECKBOX);
            EXPECT_EQ(command.command, 4);
        }
    }
}

TEST_F(CheckboxTest, EnablingActivationAndDeactivationRestTheBox) {
    Checkbox* box = Make(false);
    EXPECT_FALSE(box->OnKeyDown(32, 0, 0)) << "not the active view";
    box->Disable();
    // The flag can still be set by code while the box is disabled, and the look follows it.
    box->SetChecked(true);
    EXPECT_EQ(box->GetViewState(), Style::VS_CHECK_DISABLED);
    // Activate refuses a disabled box and leaves its flag alone.
    EXPECT_FALSE(box->Activate());
    Play(*box, {{MOVE, 15, 15, Style::VS_CHECK_DISABLED},
                {PRESS, 15, 15, Style::VS_CHECK_DISABLED},
                {RELEASE, 15, 15, Style::VS_CHECK_DISABLED}});
    // The disabled box still becomes the active view through the press, but the click does not
    // toggle it.
    EXPECT_EQ(window->GetActiveView(), box);
    EXPECT_TRUE(box->IsChecked());
    box->Enable();
    EXPECT_EQ(box->GetViewState(), DOWN);
    // Activate flips the flag without sending a command, unlike a click or a key, which is why the
    // count at the end is still 0.
    EXPECT_TRUE(box->Activate());
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(box->GetViewState(), DEFAULT);
    Play(*box, {{MOVE, 15, 15, HOVER}});
    // The pointer never left the box, so it is the loss of activation that ends the hover look.
    window->SetActiveView(nullptr);
    EXPECT_EQ(box->GetViewState(), DEFAULT) << "deactivation restores the resting state";
    EXPECT_EQ(Commands(), 0u);
}

}  // namespace
}  // namespace QOR

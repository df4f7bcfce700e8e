// Popup menus: selection by command id with marks, captions and commands, multiple mode,
// the first item or none for ids the menu lacks, selections that come from the window, and
// a press on an empty menu.
#include "ui/PopupMenu.h"

#include <gtest/gtest.h>

#include "ControlTestFixture.h"

namespace QOR {
namespace {

class PopupMenuTest : public Test::ControlTest {
protected:
    // Gives a popup with the ids 11, 12 and 13 and nothing selected yet. The tests rely on 11
    // being the first item, since it is the fallback for unknown ids.
    PopupMenu* Make() {
        PopupMenu* popup =
            Add(new PopupMenu(window.Get(), "p", Rectangle(10, 10, 80, 20), {0, 0, 0, 1}, 2));
        popup->GetMenu()->AddItem("One", 11);
        popup->GetMenu()->AddItem("Two", 12);
        popup->GetMenu()->AddItem("Three", 13);
        return popup;
    }
    // Lists the commands that reached the sink, in order, and checks on the way that each one came
    // from a popup menu part.
    std::vector<int32_t> Sent() const {
        std::vector<int32_t> ids;
        for (const QOR::Test::CommandSink::Command& c : sink.received) {
            EXPECT_EQ(c.part, Control::PART_POPUPMENU);
            ids.push_back(c.command);
        }
        return ids;
    }
    // Reads the marks from the menu itself, not from the selection, so leftover or multiple marks
    // show up too.
    static std::vector<int32_t> Marked(const PopupMenu& popup) {
        std::vector<int32_t> ids;
        for (int32_t id : {11, 12, 13}) {
            if (popup.GetMenu()->IsItemMarked(id)) ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(PopupMenuTest, SelectionsMarkCaptionAndSend) {
    struct Step {
        int32_t select;
        int32_t selection;
        const char* caption;
        std::vector<int32_t> marked;
    };
    struct Case {
        const char* name;
        bool multiple;
        std::vector<Step> steps;
        std::vector<int32_t> sent;
    };
    // In single mode, choosing 13 again keeps its mark and still sends. Among the ids the menu
    // lacks, 5 and -1 fall back to the first item and send 11, while -2 clears the selection and
    // sends nothing. In multiple mode a second 12 takes its mark off again but stays the
    // selection, and the caption stays (none).
    const Case cases[] = {
        {"single",
         false,
         {{12, 12, "Two", {12}}, {13, 13, "Three", {13}}, {13, 13, "Three", {13}}},
         {12, 13, 13}},
        {"ids the menu lacks",
         false,
         {{5, 11, "One", {11}}, {-2, -1, "(none)", {}}, {-1, 11, "One", {11}}},
         {11, 11}},
        {"multiple",
         true,
         {{12, 12, "(none)", {12}}, {12, 12, "(none)", {}}, {13, 13, "(none)", {13}}},
         {12, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink is shared by all cases, so the commands of the case before must go first.
        sink.received.clear();
        PopupMenu* popup = Make();
        EXPECT_EQ(popup->GetCaption(), "(none)");
        EXPECT_EQ(popup->GetSelection(), -1);
        popup->SetMultiple(c.multiple);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.select);
            EXPECT_TRUE(popup->Select(step.select));
            EXPECT_EQ(popup->GetSelection(), step.selection);
            EXPECT_EQ(popup->GetCaption(), step.caption);
            EXPECT_EQ(Marked(*popup), step.marked);
        }
        EXPECT_EQ(Sent(), c.sent);
    }
}

TEST_F(PopupMenuTest, TheWindowsCommandIsSelectedWithoutSending) {
    PopupMenu* popup = Make();
    popup->SetItemMark(false);
    // 0 asks for the window's last unhandled command. With none there the call still returns true
    // and changes nothing.
    EXPECT_TRUE(popup->Select(0)) << "no last command: nothing";
    EXPECT_EQ(popup->GetSelection(), -1);
    window->SetLastUnhandledCommand(12);
    EXPECT_TRUE(popup->Select(0));
    EXPECT_EQ(popup->GetSelection(), 12);
    EXPECT_EQ(popup->GetCaption(), "Two");
    // The selection and caption changed to 12 all the same: switching item marks off affects the
    // marks only.
    EXPECT_TRUE(Marked(*popup).empty()) << "without item marks";
    EXPECT_TRUE(sink.received.empty());
    popup->SetTitle("Custom");
    EXPECT_EQ(popup->GetCaption(), "Custom");
    EXPECT_EQ(popup->GetName(), "p") << "the control's title stays";
}

TEST_F(PopupMenuTest, APressOnAnEmptyMenuOpensNothing) {
    // Built directly, because Make would add items.
    PopupMenu* popup =
        Add(new PopupMenu(window.Get(), "p", Rectangle(10, 10, 80, 20), {0, 0, 0, 1}, 2));
    Frame();
    EXPECT_TRUE(popup->OnMouseMotion(0, 20, 20, 0));
    EXPECT_EQ(popup->GetViewState(), View::VS_HOVER);
    // The press is still taken as handled, though there is no menu to open and the selection stays
    // -1.
    EXPECT_TRUE(popup->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 20, 20, 0));
    EXPECT_EQ(popup->GetSelection(), -1);
    // The control spans x from 10 to 90, so 95 lies outside and the motion is not taken.
    EXPECT_FALSE(popup->OnMouseMotion(0, 95, 20, 0));
    window->SetActiveView(nullptr);
    EXPECT_EQ(popup->GetViewState(), View::VS_DEFAULT);
}

}  // namespace
}  // namespace QOR

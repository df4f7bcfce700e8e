// The help text: the viewer's perspective navigator in each mode, word for word, the phrases
// of single tool actions, and the sections of a navigator without bindings.
#include <gtest/gtest.h>

#include <string>

#include "navigation/NavigationTestSupport.h"
#include "navigation/Navigator.h"
#include "platform/KeyCodes.h"

namespace QOR {

using namespace Platform;

namespace {

// The tables pass these as the button of a tool row, and a button of -1 stands for a tool that
// answers to no mouse button.
constexpr int LEFT = Navigator::MOUSE_LEFT_BUTTON;
constexpr int RIGHT = Navigator::MOUSE_RIGHT_BUTTON;
// Rows add these up to ask for a combination, so ALT + SHIFT in a row is expected to read "ALT +
// SHIFT + LEFT BUTTON" in the text.
constexpr int ALT = Navigator::KEY_ALT, SHIFT = Navigator::KEY_SHIFT, CTRL = Navigator::KEY_CONTROL;

// One call of SetupTool without its tool and action arguments. The fields stand in the order
// SetupTool takes them, which keeps the rows readable as calls.
struct ActionRow {
    // In the expected texts axis 0, 1 and 2 read as X, Y and Z, and 3 as a move towards the pivot.
    // Transform 1 reads as Local, 2 as World, and 3, 5 and 6 as Projected.
    int axis, transform;
    // The speed leaves no trace in the text: "translate" with 1 and "user_translate" with -1 are
    // both expected to read as LEFT_BUTTON_TOOLS.
    float speed;
    // A key of -1 is no key. With both at -1 the action gets no keyboard line; with one of them
    // set, that key is named alone.
    int positive, negative;
    float keyStep;
};
// An action left as the tool was added.
constexpr ActionRow UNSET{-1, 0, 0, -1, -1, 0};

// A tool as AddTool and SetupTool take it. A row's index in its table doubles as the tool's index
// in the tests, so inserting or moving a row means changing the numbers given to SetWheelTool and
// DescribeToolAction.
struct ToolRow {
    const char* name;
    // 0 rotates, 1 translates, 2 zooms, 3 rotates with its first action and translates with its
    // second, and 4 moves the pivot.
    int type;
    // For a rotation this adds "Pivot" to the phrase in NM_ICON and NM_USER, but not in NM_FPS:
    // FPS_Look sets it and still reads "Rotate around World Y".
    bool pivot;
    int mode;
    bool tracking;
    int button, modifiers;
    // Actions A and B: axis, transform, speed, positive key, negative key, key step; an axis
    // of -1 leaves the action as the tool was added.
    ActionRow actions[2];
};

// The viewer's perspective navigator.
const ToolRow PERSPECTIVE_TOOLS[] = {
    {"translate",
     1,
     true,
     0,
     false,
     LEFT,
     ALT + SHIFT,
     {{0, 1, 1, -1, -1, 1}, {1, 1, 1, -1, -1, 1}}},
    {"rotate", 0, true, 0, false, LEFT, ALT, {{1, 2, 1, -1, -1, 1}, {0, 1, 1, -1, -1, 1}}},
    {"pivot zoom", 1, false, 0, false, LEFT, ALT + CTRL, {{3, 0, 1, -1, -1, 1}, UNSET}},
    {"z move", 1, true, 0, false, -1, 0, {{2, 1, 1, -1, -1, 1}, UNSET}},
    {"optical zoom", 2, false, 0, false, -1, 0, {UNSET, UNSET}},
    {"user_translate",
     1,
     true,
     3,
     false,
     LEFT,
     ALT + SHIFT,
     {{0, 1, -1, -1, -1, 1}, {1, 1, -1, -1, -1, 1}}},
    {"user_rotate", 0, true, 3, false, LEFT, ALT, {{1, 2, -1, -1, -1, 1}, {0, 1, 1, -1, -1, 1}}},
    {"user_zoom", 1, false, 3, false, LEFT, ALT + CTRL, {{3, 0, 1, -1, -1, 1}, UNSET}},
    {"USER_Walk", 1, true, 3, false, -1, 0, {{2, 1, 10, KEY_UP_ARROW, KEY_DOWN_ARROW, 1}, UNSET}},
    {"USER_Look",
     0,
     false,
     3,
     false,
     RIGHT,
     0,
     {{1, 2, -0.1f, KEY_RIGHT_ARROW, KEY_LEFT_ARROW, 10}, {0, 1, 0.1f, 'a', 'z', 10}}},
    {"FPS_Walk", 1, true, 1, false, -1, 0, {{2, 1, 10, 'w', 's', 1}, UNSET}},
    {"FPS_Strafe", 1, true, 1, false, -1, 0, {{0, 1, 10, 'd', 'a', 1}, UNSET}},
    {"FPS_Look",
     0,
     true,
     1,
     true,
     -1,
     0,
     {{1, 2, -0.1f, KEY_RIGHT_ARROW, KEY_LEFT_ARROW, 10},
      {0, 1, 0.1f, KEY_UP_ARROW, KEY_DOWN_ARROW, 10}}},
    {"FPS_Pivot", 4, true, 1, false, -1, 0, {UNSET, UNSET}},
};

// Makes a navigator without a camera and adds the rows in order. The count must match the table,
// since nothing else bounds the loop; a null table is fine with a count of 0.
ObjectPointer<Navigator> Build(const char* name, const ToolRow* rows, int count) {
    QOR::Test::EnsureFactories();
    ObjectPointer<Navigator> navigator = new Navigator(nullptr, true, false, 0);
    navigator->SetName(name);
    for (int i = 0; i < count; ++i) {
        const ToolRow& row = rows[i];
        const int tool = navigator->AddTool(row.name, row.type, nullptr, row.pivot, row.mode,
                                            row.tracking, row.button, row.modifiers, "");
        for (int a = 0; a < 2; ++a) {
            const auto& action = row.actions[a];
            // Skipping SetupTool, rather than calling it with -1, leaves the action in the state
            // AddTool gave it, which is what the UNSET rows test.
            if (action.axis < 0) continue;
            navigator->SetupTool(tool, a, action.axis, action.transform, action.speed,
                                 action.positive, action.negative, action.keyStep);
        }
    }
    return navigator;
}

// The left-button tools of NM_ICON and NM_USER read the same.
#define LEFT_BUTTON_TOOLS                                 \
    "\tALT + LEFT BUTTON\n"                               \
    "\t\tHorizontal Move - Rotate around Pivot World Y\n" \
    "\t\tVertical Move - Rotate around Pivot Local X\n"   \
    "\tALT + SHIFT + LEFT BUTTON\n"                       \
    "\t\tHorizontal Move - Translate along Local X\n"     \
    "\t\tVertical Move - Translate along Local Y\n"       \
    "\tALT + CTRL + LEFT BUTTON\n"                        \
    "\t\tHorizontal Move - Translate towards Pivot\n"

// The ALT group comes first although the "translate" row precedes "rotate", so groups do not
// follow table order. "z move" and "optical zoom" have no button, key or wheel here and get no
// line.
const char* const ICON_TEXT =
    "Navigator - \"Perspective\"\nNavigation - ICON\n"
    "\nKEYBOARD BINDINGS - None\n"
    "\nMOUSE BINDINGS\n" LEFT_BUTTON_TOOLS "\tWHEEL\n\t\tTranslate towards Pivot\n";

// FPS_Look appears twice: its keys give two keyboard lines, and its tracking flag with no button
// gives the TRACKING group.
const char* const FPS_TEXT =
    "Navigator - \"Perspective\"\nNavigation - FPS\n"
    "\nKEYBOARD BINDINGS\n"
    "\tW and S - Translate along Local Z\n"
    "\tD and A - Translate along Local X\n"
    "\tRIGHT and LEFT - Rotate around World Y\n"
    "\tUP and DOWN - Rotate around Local X\n"
    "\nMOUSE BINDINGS\n"
    "\tFPS Mode TRACKING\n"
    "\t\tHorizontal Move - Rotate around World Y\n"
    "\t\tVertical Move - Rotate around Local X\n"
    "\tWHEEL\n\t\tMove Pivot\n";

// No row uses this mode and the test sets no wheel tool for it, so both sections read None.
const char* const BLACKBOARD_TEXT =
    "Navigator - \"Perspective\"\nNavigation - BLACKBOARD\n"
    "\nKEYBOARD BINDINGS - None\n"
    "\nMOUSE BINDINGS - None\n";

// USER_Look has both keys and the right button, so its two actions are listed in both sections.
const char* const USER_TEXT =
    "Navigator - \"Perspective\"\nNavigation - USER\n"
    "\nKEYBOARD BINDINGS\n"
    "\tUP and DOWN - Translate along Local Z\n"
    "\tRIGHT and LEFT - Rotate around World Y\n"
    "\tA and Z - Rotate around Local X\n"
    "\nMOUSE BINDINGS\n" LEFT_BUTTON_TOOLS
    "\tRIGHT BUTTON\n"
    "\t\tHorizontal Move - Rotate around World Y\n"
    "\t\tVertical Move - Rotate around Local X\n"
    "\tWHEEL\n\t\tMove Pivot\n";

TEST(NavigatorHelpTest, TheViewersPerspectiveNavigatorInEveryMode) {
    ObjectPointer<Navigator> navigator = Build("Perspective", PERSPECTIVE_TOOLS, 14);
    // Tool 2 is "pivot zoom", whose first action gives the wheel line its phrase.
    navigator->SetWheelTool(Navigator::NM_ICON, 2);
    navigator->SetWheelTool(Navigator::NM_FPS, 13);
    // Tool 13, FPS_Pivot, was added for NM_FPS; the wheel of another mode can still use it.
    navigator->SetWheelTool(Navigator::NM_USER, 13);
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_ICON), ICON_TEXT);
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_FPS), FPS_TEXT);
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_BLACKBOARD), BLACKBOARD_TEXT);
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_USER), USER_TEXT);
    // The four sections follow each other in mode order with nothing between them, each with its
    // own heading.
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_ALL),
              std::string(ICON_TEXT) + FPS_TEXT + BLACKBOARD_TEXT + USER_TEXT);
    // 5 is no mode, and the answer is an empty string rather than a heading.
    EXPECT_EQ(navigator->GetHelpText(5), "");
}

TEST(NavigatorHelpTest, BindingsOfOneModeLineByLine) {
    // One key-bound translate tool, one tracking rotate tool, one translate tool on SHIFT and
    // the left button, a zoom tool on the wheel; a freshly added tool on CTRL shows only its
    // group line, and a key with no partner reads alone.
    const ToolRow rows[] = {
        {"walk", 1, false, 1, false, -1, 0, {{2, 1, 1, KEY_UP_ARROW, KEY_DOWN_ARROW, 1}, UNSET}},
        {"look", 0, true, 1, true, -1, 0, {{1, 2, 1, -1, -1, 1}, {0, 1, 1, -1, -1, 1}}},
        {"pan", 1, false, 1, false, LEFT, SHIFT, {UNSET, {1, 1, 1, -1, -1, 1}}},
        {"zoom", 2, false, 1, false, -1, 0, {UNSET, UNSET}},
        {"fresh", 0, false, 1, false, LEFT, CTRL, {UNSET, UNSET}},
        {"second look",
         0,
         false,
         1,
         true,
         LEFT,
         ALT + CTRL + SHIFT,
         {{2, 6, 1, -1, 'q', 1}, UNSET}},
        {"same keys", 1, false, 1, false, LEFT, SHIFT, {{3, 0, 1, -1, -1, 1}, UNSET}},
    };
    // "pan" and "same keys" share SHIFT + LEFT and are merged into one group, in tool order,
    // although other tools lie between them. "second look" is tracking but has a button, so it is
    // listed under that button and not under TRACKING.
    ObjectPointer<Navigator> navigator = Build("walker", rows, 7);
    navigator->SetWheelTool(Navigator::NM_FPS, 3);
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_FPS),
              "Navigator - \"walker\"\nNavigation - FPS\n"
              "\nKEYBOARD BINDINGS\n"
              "\tUP and DOWN - Translate along Local Z\n"
              "\tQ - Rotate around Projected Z\n"
              "\nMOUSE BINDINGS\n"
              "\tFPS Mode TRACKING\n"
              "\t\tHorizontal Move - Rotate around World Y\n"
              "\t\tVertical Move - Rotate around Local X\n"
              "\tSHIFT + LEFT BUTTON\n"
              "\t\tVertical Move - Translate along Local Y\n"
              "\t\tHorizontal Move - Translate towards Pivot\n"
              "\tCTRL + LEFT BUTTON\n"
              "\tALT + CTRL + SHIFT + LEFT BUTTON\n"
              "\t\tHorizontal Move - Rotate around Projected Z\n"
              "\tWHEEL\n\t\tZoom\n");
}

TEST(NavigatorHelpTest, ANavigatorWithoutTools) {
    ObjectPointer<Navigator> navigator = Build("empty", nullptr, 0);
    const std::string one =
        "Navigator - \"empty\"\nNavigation - ICON\n\nKEYBOARD BINDINGS - None\n\nMOUSE BINDINGS - "
        "None\n";
    EXPECT_EQ(navigator->GetHelpText(Navigator::NM_ICON), one);
    const std::string all = navigator->GetHelpText(Navigator::NM_ALL);
    EXPECT_EQ(all.substr(0, one.size()), one);
    // The 22 characters are the 20 of the first heading line with its line break, plus "Na",
    // enough to show that the next section starts right after the first.
    EXPECT_EQ(all.substr(one.size(), 22), "Navigator - \"empty\"\nNa");
    EXPECT_NE(all.find("Navigation - USER\n"), std::string::npos);
}

TEST(NavigatorHelpTest, PhrasesOfSingleActions) {
    const ToolRow rows[] = {
        {"rotate icon", 0, true, 0, false, -1, 0, {{1, 2, 1, -1, -1, 1}, UNSET}},
        {"rotate fps", 0, true, 1, false, -1, 0, {{1, 2, 1, -1, -1, 1}, UNSET}},
        {"towards", 1, false, 0, false, -1, 0, {{3, 2, 1, -1, -1, 1}, UNSET}},
        {"both", 3, false, 0, false, -1, 0, {{0, 3, 1, -1, -1, 1}, {2, 5, 1, -1, -1, 1}}},
        {"odd values", 0, false, 0, false, -1, 0, {{9, 8, 1, -1, -1, 1}, UNSET}},
        {"pivot", 4, false, 0, false, -1, 0, {UNSET, UNSET}},
        {"odd type", 7, false, 0, false, -1, 0, {{2, 1, 1, -1, -1, 1}, UNSET}},
    };
    // The seven rows become tools 0 to 6, so tool 7 in the cases below is the first index out of
    // range, as action 2 is for an action.
    ObjectPointer<Navigator> navigator = Build("phrases", rows, 7);
    struct {
        int tool, action;
        bool described;
        const char* phrase;
    } const cases[] = {
        {0, 0, true, "Rotate around Pivot World Y"},
        {0, 1, false, ""},  // not set up
        {1, 0, true, "Rotate around World Y"},
        {2, 0, true, "Translate towards World Pivot"},
        {3, 0, true, "Rotate around Projected X"},
        {3, 1, true, "Translate along Projected Z"},
        {4, 0, true, "Rotate around ?Transform??Axis?"},
        {5, 0, true, "Move Pivot"},
        {5, 1, false, ""},
        {6, 0, true, "?Action?Local Z"},
        {7, 0, false, ""},
        {0, 2, false, ""},
    };
    for (const auto& c : cases) {
        // Fresh strings for each case, so that a phrase left by the case before cannot pass for
        // this one's.
        std::string a, b, t, x;
        EXPECT_EQ(navigator->DescribeToolAction(c.tool, c.action, a, b, t, x), c.described)
            << c.tool << "/" << c.action;
        // The phrase comes back in four pieces that already carry their spaces. An action that is
        // not described must leave all four empty.
        EXPECT_EQ(a + b + t + x, c.phrase) << c.tool << "/" << c.action;
    }
    EXPECT_EQ(navigator->GetEffectiveToolType(3, 0), Navigator::TT_ROTATE);
    EXPECT_EQ(navigator->GetEffectiveToolType(3, 1), Navigator::TT_TRANSLATE);
    // The type is known even for the second action, which DescribeToolAction does not describe.
    EXPECT_EQ(navigator->GetEffectiveToolType(5, 1), Navigator::TT_MOVE_PIVOT);
}

}  // namespace
}  // namespace QOR

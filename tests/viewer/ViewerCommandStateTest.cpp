/*
 * Checks which menu state a command gets in a given window situation. Each case starts from the
 * same baseline, a window showing a scene, applies at most one change and passes the result to
 * EvaluateViewerCommand. The answer has separate enabled and checked halves, so a command can be
 * greyed out and still carry its check mark. A further flag, handled, tells whether the command
 * has a rule at all.
 */
#include "viewer/ViewerCommandState.h"

#include <gtest/gtest.h>

#include <functional>

#include "viewer/ViewerCommands.h"

namespace QOR {
namespace {

using Switch = CommandState::Switch;
// The third value beside ON and OFF, for a half the rule does not decide: CMD_SAVE_AS in an empty
// window is disabled, but its check is KEEP.
constexpr Switch KEEP = CommandState::KEEP;
constexpr Switch ON = CommandState::ON;
constexpr Switch OFF = CommandState::OFF;

// A window that shows a scene at 1024 x 768 with its frame timer running.
ViewerSituation Showing() {
    ViewerSituation s;
    s.empty = false;
    s.running = true;
    s.clientWidth = 1024;
    s.clientHeight = 768;
    s.wireframeExists = true;
    s.cullExists = true;
    // Culling starts switched on, so its missing check in the empty case comes from the emptiness,
    // while the gallery case keeps the check and only disables the command.
    s.cullOn = true;
    s.maxSamples = 8;
    // With every level flag set, the cases with 0 and 4 samples are disabled by maxSamples alone.
    for (bool& level : s.multisampleLevels) level = true;
    return s;
}

TEST(ViewerCommandStateTest, RulesForATableOfSituations) {
    // Each change works on a fresh situation, so the order of the cases does not matter. A new
    // case should alter only what its rule depends on and leave the rest to the baseline.
    const struct {
        const char* situation;
        std::function<void(ViewerSituation&)> change;
        int32_t id;
        Switch enabled;
        Switch checked;
    } cases[] = {
        {"showing", nullptr, SIZE_1024x768, ON, ON},
        {"showing", nullptr, SIZE_800x600, ON, OFF},
        {"fixed frame", [](ViewerSituation& s) { s.resizable = false; }, SIZE_1024x768, OFF, ON},
        {"showing", nullptr, CMD_RATE_NORMAL, ON, ON},
        {"sync", [](ViewerSituation& s) { s.sync = true; }, CMD_RATE_NORMAL, OFF, ON},
        {"sync", [](ViewerSituation& s) { s.sync = true; }, CMD_RATE_TOP, OFF, OFF},
        {"gallery", [](ViewerSituation& s) { s.gallery = true; }, CMD_VIEW_GRIDS, OFF, OFF},
        {"gallery", [](ViewerSituation& s) { s.gallery = true; }, CMD_VIEW_WIREFRAME, OFF, OFF},
        {"gallery", [](ViewerSituation& s) { s.gallery = true; }, CMD_VIEW_CULLING, OFF, ON},
        {"gallery", [](ViewerSituation& s) { s.gallery = true; }, CMD_VIEW_HELP, OFF, OFF},
        {"gallery", [](ViewerSituation& s) { s.gallery = true; }, CMD_TOP_SCENES, OFF, ON},
        {"gallery", [](ViewerSituation& s) { s.gallery = true; }, CMD_VIEW_INTERACTIVE, OFF, OFF},
        {"empty", [](ViewerSituation& s) { s.empty = true; }, CMD_VIEW_CULLING, OFF, OFF},
        {"exporting", [](ViewerSituation& s) { s.exporting = true; }, CMD_OPEN_DIALOG, OFF, KEEP},
        {"empty", [](ViewerSituation& s) { s.empty = true; }, CMD_SAVE_AS, OFF, KEEP},
        {"one animation", [](ViewerSituation& s) { s.animationActive = {true}; }, CMD_ANIM_ALL, OFF,
         ON},
        {"one animation", [](ViewerSituation& s) { s.animationActive = {true}; }, CMD_ANIM_NONE, ON,
         OFF},
        {"no animation", nullptr, CMD_ANIM_NONE, OFF, OFF},
        {"no animation", nullptr, CMD_ANIM_ALL, OFF, OFF},
        {"two animations, none playing",
         [](ViewerSituation& s) {
             // Two animations at rest leave CMD_ANIM_NONE enabled and checked. Having no
             // animations is a different case: there the same command is disabled and unchecked.
             s.animationActive = {false, false};
         },
         CMD_ANIM_NONE, ON, ON},
        {"two animations",
         [](ViewerSituation& s) {
             // Entry commands count from CMD_ANIM_FIRST_ENTRY by position, so + 1 reads the second
             // flag, which is false, and gives OFF.
             s.animationActive = {true, false};
         },
         CMD_ANIM_FIRST_ENTRY + 1, KEEP, OFF},
        {"showing", nullptr, CMD_ANIM_TWICE, KEEP, OFF},
        {"own lights", [](ViewerSituation& s) { s.ownLighting = true; }, CMD_VIEW_FILL_LIGHT, OFF,
         OFF},
        {"showing", nullptr, CMD_VIEW_FILL_LIGHT, ON, ON},
        {"showing", nullptr, CMD_CLEAR_OPEN_RECENT, OFF, KEEP},
        {"editing context", [](ViewerSituation& s) { s.editingContext = true; },
         CMD_VIEW_ANTIALIAS_OFF, OFF, ON},
        {"no samples", [](ViewerSituation& s) { s.maxSamples = 0; }, CMD_VIEW_ANTIALIAS_OFF + 2,
         OFF, OFF},
        {"4 samples", [](ViewerSituation& s) { s.maxSamples = 4; }, CMD_VIEW_ANTIALIAS_OFF + 3, OFF,
         OFF},
        {"hdr", [](ViewerSituation& s) { s.hdr = true; }, CMD_VIEW_ANTIALIAS_OFF, OFF, OFF},
        {"showing", nullptr, CMD_VIEW_ANTIALIAS_OFF, ON, ON},
        {"no hdr profile", [](ViewerSituation& s) { s.hdr = true; }, CMD_VIEW_HDR, OFF, ON},
    };
    for (const auto& c : cases) {
        ViewerSituation situation = Showing();
        // A nullptr change makes an empty std::function, and calling that would throw; such cases
        // test the baseline itself.
        if (c.change) c.change(situation);
        const CommandState state = EvaluateViewerCommand(c.id, situation);
        EXPECT_TRUE(state.handled) << c.situation << " " << std::hex << c.id;
        EXPECT_EQ(state.enabled, c.enabled) << c.situation << " " << std::hex << c.id;
        EXPECT_EQ(state.checked, c.checked) << c.situation << " " << std::hex << c.id;
    }
}

TEST(ViewerCommandStateTest, CurrentSizeTextAndCommandsWithoutRule) {
    // The text is built from the client size in the situation, and the entry is disabled even
    // though the window can show that size.
    const CommandState current = EvaluateViewerCommand(SIZE_CURRENT, Showing());
    EXPECT_EQ(current.enabled, OFF);
    EXPECT_EQ(current.text, "Current: 1024 x 768");
    // The casts give the braced list a single element type, which the loop needs to deduce its
    // range.
    for (const int32_t id : {0xAA12, 0xAA1A, int32_t(CMD_VIEW_RESET_TIME), int32_t(CMD_VIEW_DOCS),
                             int32_t(CMD_VIEWER_LAST), 0xB001})
        EXPECT_FALSE(EvaluateViewerCommand(id, Showing()).handled) << std::hex << id;
}

}  // namespace
}  // namespace QOR

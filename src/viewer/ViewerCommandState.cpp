/*
 * Answers what a menu item should look like for one command id, given a snapshot of the window.
 * EvaluateViewerCommand tries the ids with a rule of their own in a switch, then the id ranges:
 * anti-aliasing, window sizes, frame rates, animation rates and animation entries. The small
 * builders at the top fill the answer, where KEEP tells the receiver to leave that property alone.
 * Nothing is stored between calls, so the answer depends on the id and the snapshot alone.
 */
#include "viewer/ViewerCommandState.h"

#include <algorithm>

#include "system/FormatText.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

CommandState::Switch SwitchOf(bool on) { return on ? CommandState::ON : CommandState::OFF; }

// A rule that leaves the item as it is.
CommandState Handled() {
    CommandState state;
    state.handled = true;
    return state;
}

CommandState Rule(bool enabled, bool checked) {
    CommandState state;
    state.handled = true;
    state.enabled = SwitchOf(enabled);
    state.checked = SwitchOf(checked);
    return state;
}

// Rule always sets both switches, so the check mark it turned off is put back to KEEP here;
// otherwise refreshing a plain item would clear its mark.
CommandState EnableOnly(bool enabled) {
    CommandState state = Rule(enabled, false);
    state.checked = CommandState::KEEP;
    return state;
}

CommandState CheckOnly(bool checked) {
    CommandState state = Rule(false, checked);
    state.enabled = CommandState::KEEP;
    return state;
}

// The level runs from 0 (off) to 4 and stands for 2 * level samples. With maxSamples 4, level 2
// needs 4 and may be offered, while level 3 needs 6 and is disabled and unchecked.
CommandState Antialias(int level, const ViewerSituation& s) {
    // Without multisampling the whole group is disabled, and the mark rests on the off item
    // whatever antialiasLevel says.
    if (s.editingContext || s.maxSamples == 0) return Rule(false, level == 0);
    if (s.maxSamples < 2 * level || !s.multisampleLevels[level] || s.hdr) return Rule(false, false);
    return Rule(s.viewExists && !s.empty, s.antialiasLevel == level);
}

CommandState Animation(int32_t id, const ViewerSituation& s) {
    const size_t entries = s.animationActive.size();
    // Both choices need a view with content, outside the gallery, whose user node holds no child.
    const bool enabled = !s.gallery && s.viewExists && s.userEmpty && !s.empty;
    const auto& active = s.animationActive;
    // Without entries neither choice is made: the marks say what the entries are doing.
    if (id == CMD_ANIM_NONE)
        return Rule(
            enabled && entries >= 1,
            entries >= 1 && std::none_of(active.begin(), active.end(), [](bool on) { return on; }));
    // std::all_of is true for an empty range, so the test for at least one entry keeps the mark
    // off when there are none. With a single active entry the item is checked yet disabled, since
    // choosing all takes two entries to differ from choosing that one.
    return Rule(enabled && entries >= 2, entries >= 1 && std::all_of(active.begin(), active.end(),
                                                                     [](bool on) { return on; }));
}

}  // namespace

// The switch must come before the range tests, because it returns for the ids that have a specific
// rule. An id that matches nothing ends at the default state.
CommandState EvaluateViewerCommand(int32_t id, const ViewerSituation& s) {
    const bool showing = s.viewExists && !s.empty;
    switch (id) {
        case CMD_OPEN_DIALOG:
        case CMD_SHOW_URL_DIALOG:
            return EnableOnly(!s.exporting);
        case CMD_SAVE_AS:
            return EnableOnly(!s.exporting && !s.empty);
        case CMD_LOAD_ALL_RESOURCES:
            return EnableOnly(!s.resourcesLoaded && s.running);
        case CMD_VIEW_GRIDS:
            return Rule(!s.gallery, s.gridsShown);
        case CMD_VIEW_SCALE:
            return Rule(s.gridsShown, s.scaleShown);
        case CMD_VIEW_AXES:
            return Rule(!s.gallery, s.axesShown);
        case CMD_VIEW_TIME:
            return Rule(s.running && !s.gallery, s.timeShown);
        case CMD_VIEW_FPS:
            return Rule(s.running && !s.gallery, s.performanceShown);
        case CMD_VIEW_INTERACTIVE:
            return Rule(s.running && !s.gallery, s.scriptsEnabled);
        case SIZE_CURRENT: {
            // The item only displays the size, for example "Current: 800 x 600", so it is disabled
            // while its mark is left alone.
            CommandState state = EnableOnly(false);
            state.text = FormatText("Current: %d x %d", s.clientWidth, s.clientHeight);
            return state;
        }
        case CMD_VIEW_FULLSCREEN:
            return Rule(!s.empty, s.fullScreen);
        case CMD_VIEW_MONITORSYNC:
            return Rule(!s.empty, s.sync);
        case CMD_VIEW_CAMERA_TRANSITIONS:
            return CheckOnly(s.cameraTransitionTime > 0.0f);
        case CMD_VIEW_HINTS:
            return Rule(!s.empty && !s.gallery, s.hintsShown);
        case CMD_VIEW_HELP:
            return Rule(!s.empty && !s.gallery, s.helpShown);
        case CMD_VIEW_HDR:
            return Rule(showing && s.fullHdrCapable, showing && s.hdr);
        case CMD_VIEW_WIREFRAME:
            return Rule(showing && s.wireframeExists && !s.gallery,
                        showing && s.wireframeExists && s.wireframeOn);
        case CMD_VIEW_CULLING:
            return Rule(showing && s.cullExists && !s.gallery, showing && s.cullExists && s.cullOn);
        case CMD_VIEW_KEY_LIGHT:
        case CMD_VIEW_FILL_LIGHT:
        case CMD_VIEW_BACK_LIGHT:
        case CMD_VIEW_AMBIENT_LIGHT:
            // The four light ids are consecutive and in the order of lightsOn, so the fill light
            // gives index 1. Reordering either one would show the wrong light's state.
            return Rule(!s.ownLighting, !s.ownLighting && s.lightsOn[id - CMD_VIEW_KEY_LIGHT]);
        case CMD_VIEW_BACKGROUND_COLOR:
            return EnableOnly(!s.ownBackground && s.viewExists);
        case CMD_VIEW_CURSOR:
            return Rule(showing && s.hasCursorImage, showing && s.hasCursorImage && s.cursorShown);
        case CMD_TOP_SCENES:
            return Rule(!s.gallery, s.gallery);
        case CMD_ANIM_NONE:
        case CMD_ANIM_ALL:
            return Animation(id, s);
        case CMD_CLEAR_OPEN_RECENT:
            return EnableOnly(s.recentEntries > 0);
        default:
            break;
    }
    // The five ids from CMD_VIEW_ANTIALIAS_OFF map to levels 0 to 4, which keeps the index into
    // multisampleLevels within its five elements.
    if (id >= CMD_VIEW_ANTIALIAS_OFF && id <= CMD_VIEW_ANTIALIAS_OFF + 4)
        return Antialias(id - CMD_VIEW_ANTIALIAS_OFF, s);
    int width = 0;
    int height = 0;
    if (GetSizeCommandExtent(id, width, height))
        return Rule(s.resizable, s.clientWidth == width && s.clientHeight == height);
    // The comparison is exact, so an item is checked only if frameInterval holds the very float of
    // the rate table: 16.667f marks the medium rate, 16.0f marks none.
    if (const float interval = GetRateInterval(id); interval > 0.0f)
        return Rule(!s.sync, interval == s.frameInterval);
    if (const float rate = GetAnimationRate(id); rate > 0.0f) {
        if (!s.viewExists) return Handled();
        return CheckOnly(rate == s.animationRate);
    }
    if (id >= CMD_ANIM_FIRST_ENTRY && id < CMD_MORE_TOP_SCENES) {
        // The first entry id is 0xAA54, so id 0xAA56 gives index 2. Ids past the last entry still
        // count as handled but change nothing.
        const size_t index = size_t(id - CMD_ANIM_FIRST_ENTRY);
        if (index >= s.animationActive.size()) return Handled();
        return CheckOnly(s.animationActive[index]);
    }
    // Here handled stays false, which sets an id without a rule apart from one whose rule changes
    // nothing.
    return CommandState{};
}

}  // namespace QOR

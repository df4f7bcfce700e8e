// The rule that refreshes the menu item of a viewer command: from what the window and its view
// show now (ViewerSituation), whether the item is enabled, whether it is checked and, for the
// Current size, its text. QORViewerWindow::UpdateCommand applies the answer to its menus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

struct ViewerSituation {
    bool viewExists = true;
    bool empty = true;      // neither the scene nor the user node holds a child
    bool userEmpty = true;  // the user node holds no child
    bool exporting = false;
    bool gallery = false;
    bool running = false;  // the frame timer runs
    bool sync = false;
    bool hdr = false;
    bool fullHdrCapable = false;
    bool ownLighting = false;
    bool ownBackground = false;
    bool resourcesLoaded = false;
    bool resizable = true;
    bool fullScreen = false;
    int clientWidth = 0;
    int clientHeight = 0;
    float frameInterval = 8.0f;
    bool gridsShown = false;
    bool scaleShown = false;
    bool axesShown = false;
    bool timeShown = false;
    bool performanceShown = false;
    bool scriptsEnabled = false;
    float cameraTransitionTime = 0.0f;
    bool hintsShown = false;
    bool helpShown = false;
    bool wireframeExists = false;
    bool wireframeOn = false;
    bool cullExists = false;
    bool cullOn = false;
    bool lightsOn[4] = {true, true, true, true};  // key, fill, back, ambient
    bool hasCursorImage = false;
    bool cursorShown = false;
    std::vector<bool> animationActive;  // one per animation entry, from the first entry id
    float animationRate = 1.0f;
    int recentEntries = 0;
    // Anti-aliasing: the renderer is an editing context of the Direct3D 9 layer, its largest
    // sample count, its multisample capability per level (none, 2x, 4x, 6x, 8x) and its level.
    bool editingContext = false;
    int maxSamples = 0;
    bool multisampleLevels[5] = {};
    int antialiasLevel = 0;
};

struct CommandState {
    enum Switch : int8_t {
        KEEP,
        OFF,
        ON
    };
    bool handled = false;  // the id has a rule
    Switch enabled = KEEP;
    Switch checked = KEEP;
    std::string text;  // a new item text, or empty
};

CommandState EvaluateViewerCommand(int32_t id, const ViewerSituation& situation);

}  // namespace QOR

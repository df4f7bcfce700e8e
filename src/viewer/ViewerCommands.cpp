/*
 * Translates command ids into names, frame intervals, animation rates and window sizes, and
 * start-up texts into command ids. Most lookups check that the id lies in a contiguous range and
 * then use its distance from the first id as a table index. The tables therefore depend on the
 * order of the enum in the header: an id inserted there needs an entry at the same place here. An
 * id outside a range gets null, 0 or false instead of a table read.
 */
#include "viewer/ViewerCommands.h"

#include <cstring>
#include <iterator>

namespace QOR {

namespace {

// Names of SIZE_160x120 to CMD_ANIM_QUAD, in id order.
constexpr const char* COMMAND_NAMES[] = {
    "SIZE_160x120",
    "SIZE_320x240",
    "SIZE_360x288",
    "SIZE_512x384",
    "SIZE_640x480",
    "SIZE_720x576",
    "SIZE_768x480",
    "SIZE_768x576",
    "SIZE_800x600",
    "SIZE_1000x625",
    "SIZE_1024x768",
    "SIZE_1080x864",
    "SIZE_1152x864",
    "SIZE_1280x800",
    "SIZE_1280x1024",
    "SIZE_1400x1050",
    "SIZE_1440x900",
    "SIZE_1440x1152",
    "SIZE_1600x1200",
    "SIZE_1920x1200",
    "SIZE_CURRENT",
    "CMD_RATE_LOW",
    "CMD_RATE_MEDIUM",
    "CMD_RATE_NORMAL",
    "CMD_RATE_HIGH",
    "CMD_RATE_TOP",
    "CMD_VIEW_FULLSCREEN",
    "CMD_VIEW_MONITORSYNC",
    "CMD_VIEW_RESET_TIME",
    "CMD_VIEW_CAMERA_TRANSITIONS",
    "CMD_RESET_NAVIGATION_MODE",
    "CMD_VIEW_DOCS",
    "CMD_VIEW_HINTS",
    "CMD_VIEW_HELP",
    "CMD_VIEW_HDR",
    "CMD_VIEW_WIREFRAME",
    "CMD_VIEW_CULLING",
    "CMD_VIEW_KEY_LIGHT",
    "CMD_VIEW_FILL_LIGHT",
    "CMD_VIEW_BACK_LIGHT",
    "CMD_VIEW_AMBIENT_LIGHT",
    "CMD_VIEW_BACKGROUND_COLOR",
    "CMD_VIEW_CURSOR",
    "CMD_CONTACT_SUPPORT",
    "CMD_ASSIGN_SCENE",
    "CMD_TOP_SCENES",
    "CMD_LAST",
    "CMD_ANIM_NONE",
    "CMD_ANIM_ALL",
    "CMD_ANIM_NORMAL",
    "CMD_ANIM_HALF",
    "CMD_ANIM_QUARTER",
    "CMD_ANIM_TWICE",
    "CMD_ANIM_QUAD",
};
// This catches a missing or surplus name, 54 being needed, but not two names in the wrong order.
static_assert(std::size(COMMAND_NAMES) == CMD_ANIM_QUAD - SIZE_160x120 + 1);

// Names of CMD_DELAYED_COMMAND to CMD_VIEW_ANTIALIAS_8X, in id order (null: no name).
constexpr const char* BASE_COMMAND_NAMES[] = {
    "CMD_DELAYED_COMMAND",
    "CMD_OPEN_FILE",
    "CMD_IMPORT",
    "CMD_IMPORT_FILE",
    "CMD_EXPORT",
    "CMD_EXPORT_FILE",
    "CMD_NEW_FILE",
    "CMD_SHOW_URL_DIALOG",
    "CMD_SHOW_SWUPDATE_DIALOG",
    nullptr,
    "CMD_SOFTWARE_UPDATE",
    "CMD_LOAD_ALL_RESOURCES",
    "CMD_VIEW_GRIDS",
    "CMD_VIEW_SCALE",
    "CMD_VIEW_AXES",
    "CMD_VIEW_TIME",
    "CMD_VIEW_FPS",
    "CMD_VIEW_INTERACTIVE",
    "CMD_ZOOM_ALL",
    "CMD_ZOOM_SELECTED",
    "CMD_ZOOM_CENTER",
    "CMD_VIEW_ANTIALIAS_OFF",
    "CMD_VIEW_ANTIALIAS_2X",
    "CMD_VIEW_ANTIALIAS_4X",
    "CMD_VIEW_ANTIALIAS_6X",
    "CMD_VIEW_ANTIALIAS_8X",
};
// The range 0xAA00 to 0xAA19 needs 26 entries. The null at index 9 holds the place of 0xAA09, so
// the names after it stay aligned with their ids.
static_assert(std::size(BASE_COMMAND_NAMES) == CMD_VIEW_ANTIALIAS_8X - CMD_DELAYED_COMMAND + 1);

struct Extent {
    int width;
    int height;
};

// Indexed by the distance from SIZE_160x120, so the pairs follow the enum; SIZE_CURRENT comes
// after the last one and has no fixed extent.
constexpr Extent SIZE_EXTENTS[] = {
    {160, 120},   {320, 240},   {360, 288},  {512, 384},   {640, 480},   {720, 576},   {768, 480},
    {768, 576},   {800, 600},   {1000, 625}, {1024, 768},  {1080, 864},  {1152, 864},  {1280, 800},
    {1280, 1024}, {1400, 1050}, {1440, 900}, {1440, 1152}, {1600, 1200}, {1920, 1200},
};
static_assert(std::size(SIZE_EXTENTS) == SIZE_1920x1200 - SIZE_160x120 + 1);

// Milliseconds per frame for CMD_RATE_LOW to CMD_RATE_TOP, in id order: 33.334 is about 30 frames
// a second, 2.0 is 500.
constexpr float RATE_INTERVALS[] = {33.334f, 16.667f, 8.0f, 5.0f, 2.0f};
// In id order, not by size: normal, half, quarter, twice, quad.
constexpr float ANIMATION_RATES[] = {1.0f, 0.5f, 0.25f, 2.0f, 4.0f};

struct StartupAction {
    const char* text;
    int32_t command;
};

constexpr StartupAction STARTUP_ACTIONS[] = {
    {"topscenes", CMD_TOP_SCENES},
    {"openfile", CMD_OPEN_DIALOG},
    {"openurl", CMD_SHOW_URL_DIALOG},
};

}  // namespace

// CMD_CLEAR_OPEN_RECENT is 0xB000, far beyond the table, and so has its own test. Animation
// entries, which start right after CMD_ANIM_QUAD, get null.
const char* GetViewerCommandName(int32_t id) {
    if (id >= SIZE_160x120 && id <= CMD_ANIM_QUAD) return COMMAND_NAMES[id - SIZE_160x120];
    if (id == CMD_CLEAR_OPEN_RECENT) return "CMD_CLEAR_OPEN_RECENT";
    return nullptr;
}

// The two name functions overlap at 0xAA1E: this one answers "CMD_LAST", while
// GetViewerCommandName answers "SIZE_160x120". The caller has to know whose id it holds.
const char* GetBaseCommandName(int32_t id) {
    if (id >= CMD_DELAYED_COMMAND && id <= CMD_VIEW_ANTIALIAS_8X)
        return BASE_COMMAND_NAMES[id - CMD_DELAYED_COMMAND];
    return id == CMD_BASE_LAST ? "CMD_LAST" : nullptr;
}

// Every interval in the table is positive, so 0 can serve as the answer for an id that is no rate
// command. GetAnimationRate works the same way.
float GetRateInterval(int32_t id) {
    if (id < CMD_RATE_LOW || id > CMD_RATE_TOP) return 0.0f;
    return RATE_INTERVALS[id - CMD_RATE_LOW];
}

float GetAnimationRate(int32_t id) {
    if (id < CMD_ANIM_NORMAL || id > CMD_ANIM_QUAD) return 0.0f;
    return ANIMATION_RATES[id - CMD_ANIM_NORMAL];
}

// Width and height are written only when the result is true; on false they keep the caller's
// values.
bool GetSizeCommandExtent(int32_t id, int& width, int& height) {
    if (id < SIZE_160x120 || id > SIZE_1920x1200) return false;
    width = SIZE_EXTENTS[id - SIZE_160x120].width;
    height = SIZE_EXTENTS[id - SIZE_160x120].height;
    return true;
}

int32_t GetStartupActionCommand(const char* action) {
    // std::strcmp must not be given null, so a missing action is answered as no command first.
    if (!action) return 0;
    for (const StartupAction& entry : STARTUP_ACTIONS)
        if (std::strcmp(entry.text, action) == 0) return entry.command;
    return 0;
}

}  // namespace QOR

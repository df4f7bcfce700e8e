// The command vocabulary of the viewer window: the numeric ids of the viewer's own commands,
// their names, the frame intervals of the rate commands, the animation rates, and the command
// that the start-up action preference asks for.
#pragma once

#include <cstdint>

namespace QOR {

enum ViewerCommand : int32_t {
    SIZE_160x120 = 0xAA1E,
    SIZE_320x240,
    SIZE_360x288,
    SIZE_512x384,
    SIZE_640x480,
    SIZE_720x576,
    SIZE_768x480,
    SIZE_768x576,
    SIZE_800x600,
    SIZE_1000x625,
    SIZE_1024x768,
    SIZE_1080x864,
    SIZE_1152x864,
    SIZE_1280x800,
    SIZE_1280x1024,
    SIZE_1400x1050,
    SIZE_1440x900,
    SIZE_1440x1152,
    SIZE_1600x1200,
    SIZE_1920x1200,
    SIZE_CURRENT,
    CMD_RATE_LOW,
    CMD_RATE_MEDIUM,
    CMD_RATE_NORMAL,
    CMD_RATE_HIGH,
    CMD_RATE_TOP,
    CMD_VIEW_FULLSCREEN,
    CMD_VIEW_MONITORSYNC,
    CMD_VIEW_RESET_TIME,
    CMD_VIEW_CAMERA_TRANSITIONS,
    CMD_RESET_NAVIGATION_MODE,
    CMD_VIEW_DOCS,
    CMD_VIEW_HINTS,
    CMD_VIEW_HELP,
    CMD_VIEW_HDR,
    CMD_VIEW_WIREFRAME,
    CMD_VIEW_CULLING,
    CMD_VIEW_KEY_LIGHT,
    CMD_VIEW_FILL_LIGHT,
    CMD_VIEW_BACK_LIGHT,
    CMD_VIEW_AMBIENT_LIGHT,
    CMD_VIEW_BACKGROUND_COLOR,
    CMD_VIEW_CURSOR,
    CMD_CONTACT_SUPPORT,
    CMD_ASSIGN_SCENE,
    CMD_TOP_SCENES,
    CMD_VIEWER_LAST,  // named "CMD_LAST"; the viewer's end marker
    CMD_ANIM_NONE,
    CMD_ANIM_ALL,
    CMD_ANIM_NORMAL,
    CMD_ANIM_HALF,
    CMD_ANIM_QUARTER,
    CMD_ANIM_TWICE,
    CMD_ANIM_QUAD,
    CMD_ANIM_FIRST_ENTRY,  // animation entries run from here up to CMD_MORE_TOP_SCENES - 1
    CMD_MORE_TOP_SCENES = 0xAFFF,
    CMD_CLEAR_OPEN_RECENT = 0xB000,
    CMD_OPEN_RECENT_FIRST = 0xB001,
    CMD_OPEN_RECENT_LAST = 0xBFFF,
};

// The sort modes of Open Recent entries: four ids of the base window's range without a menu.
enum RecentSortMode : int32_t {
    SORT_BY_VISITS = 0xAA1A,
    SORT_BY_NAME = 0xAA1B,
    SORT_BY_EXTENSION = 0xAA1C,
    SORT_BY_TIME = 0xAA1D,
};

// The command ids of the base window (0xAA00 to 0xAA19); 0xAA09 shows the queued message and
// has no name of its own.
constexpr int32_t CMD_DELAYED_COMMAND = 0xAA00;
constexpr int32_t CMD_OPEN_FILE = 0xAA01;
constexpr int32_t CMD_IMPORT = 0xAA02;
constexpr int32_t CMD_IMPORT_FILE = 0xAA03;
constexpr int32_t CMD_EXPORT = 0xAA04;
constexpr int32_t CMD_EXPORT_FILE = 0xAA05;
constexpr int32_t CMD_NEW_FILE = 0xAA06;
constexpr int32_t CMD_SHOW_URL_DIALOG = 0xAA07;
constexpr int32_t CMD_SHOW_SWUPDATE_DIALOG = 0xAA08;
constexpr int32_t CMD_SHOW_QUEUED_MESSAGE = 0xAA09;
constexpr int32_t CMD_SOFTWARE_UPDATE = 0xAA0A;
constexpr int32_t CMD_LOAD_ALL_RESOURCES = 0xAA0B;
constexpr int32_t CMD_VIEW_GRIDS = 0xAA0C;
constexpr int32_t CMD_VIEW_SCALE = 0xAA0D;
constexpr int32_t CMD_VIEW_AXES = 0xAA0E;
constexpr int32_t CMD_VIEW_TIME = 0xAA0F;
constexpr int32_t CMD_VIEW_FPS = 0xAA10;
constexpr int32_t CMD_VIEW_INTERACTIVE = 0xAA11;
constexpr int32_t CMD_ZOOM_ALL = 0xAA12;
constexpr int32_t CMD_ZOOM_SELECTED = 0xAA13;
constexpr int32_t CMD_ZOOM_CENTER = 0xAA14;
constexpr int32_t CMD_VIEW_ANTIALIAS_OFF = 0xAA15;
constexpr int32_t CMD_VIEW_ANTIALIAS_8X = 0xAA19;
// The base window's end marker, named "CMD_LAST" there (the viewer names the id itself).
constexpr int32_t CMD_BASE_LAST = 0xAA1E;

// The framework's command ids that the viewer's menus carry.
constexpr int32_t CMD_QUIT = 18;
constexpr int32_t CMD_PREFERENCES = 36868;
constexpr int32_t CMD_ABOUT = 36872;
constexpr int32_t CMD_NEW = 36873;
constexpr int32_t CMD_OPEN_DIALOG = 36874;
constexpr int32_t CMD_SAVE_AS = 36876;

// The name of a viewer command (SIZE_160x120 to CMD_ANIM_QUAD and CMD_CLEAR_OPEN_RECENT), or
// null for any other id.
const char* GetViewerCommandName(int32_t id);

// The base window's name of an id (CMD_DELAYED_COMMAND to CMD_VIEW_ANTIALIAS_8X except
// CMD_SHOW_QUEUED_MESSAGE, and "CMD_LAST" for CMD_BASE_LAST), or null for any other id.
const char* GetBaseCommandName(int32_t id);

// The frame interval in milliseconds of a rate command, or 0 for any other id.
float GetRateInterval(int32_t id);
// The animation rate of CMD_ANIM_NORMAL to CMD_ANIM_QUAD, or 0 for any other id.
float GetAnimationRate(int32_t id);
// The client width and height of a size command; false for any other id.
bool GetSizeCommandExtent(int32_t id, int& width, int& height);

// The command that the start-up action text asks for, or 0 for none: "topscenes",
// "openfile" and "openurl" exactly, nothing for "none", the empty text or anything else.
int32_t GetStartupActionCommand(const char* action);

}  // namespace QOR

/*
 * Fills the viewer window's menu bar from constant tables: File, View, Size and Anim, with Help
 * added in a main window. BuildMenus runs each table through AddItems or AddSubMenu, and a
 * finished menu goes to Attach, which gives it to the window and hands back a plain pointer to
 * keep in a member. The main-window test comes first because it also decides on the Open Recent
 * and Quit parts. The first menu that can't be attached ends the build with false, and the menus
 * attached before it stay in place.
 */
#include <memory>
#include <span>
#include <string>

#include "platform/KeyCodes.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

using namespace Platform;

namespace {

// Items without a shortcut carry modifiers 0 as well, the same number as CTRL, so it is the key
// column that tells whether an item has a shortcut.
constexpr int32_t CTRL = 0;
constexpr int32_t CTRL_SHIFT = 4;
constexpr int32_t KEY_ALONE = -1;
// No real command may have this value: AddItems tests the command field alone and would drop such
// an item's text and key.
constexpr int32_t SEPARATOR = 0;

// One item of a menu table: a separator has the command SEPARATOR.
struct ItemSpec {
    const char* text;
    int32_t command;
    int32_t key;
    int32_t modifiers;
};

constexpr ItemSpec MAIN_FILE_ITEMS[] = {
    {"New", CMD_NEW, 'N', CTRL},
    {"Open...", CMD_OPEN_DIALOG, 'O', CTRL},
    {"Open URL...", CMD_SHOW_URL_DIALOG, 'O', CTRL_SHIFT},
};
// Kept apart from MAIN_FILE_ITEMS so that the Open Recent submenu can go in between the two.
constexpr ItemSpec MAIN_FILE_AFTER_RECENT[] = {
    {"", SEPARATOR, 0, 0},
    {"Top Scenes", CMD_TOP_SCENES, 'T', CTRL},
    {"", SEPARATOR, 0, 0},
};
constexpr ItemSpec FILE_ITEMS[] = {
    {"Save As...", CMD_SAVE_AS, 'S', CTRL_SHIFT},
    {"", SEPARATOR, 0, 0},
    {"Close", Window::CMD_CLOSE, 'W', CTRL},
};
constexpr ItemSpec QUIT_ITEMS[] = {
    {"", SEPARATOR, 0, 0},
    {"Quit", CMD_QUIT, 'Q', CTRL},
};
constexpr ItemSpec FRAME_RATE_ITEMS[] = {
    {"Low -> 30 FPS", CMD_RATE_LOW, '1', CTRL},
    {"Medium -> 60 FPS", CMD_RATE_MEDIUM, '2', CTRL},
    {"Normal -> 125 FPS", CMD_RATE_NORMAL, '3', CTRL},
    {"High -> 200 FPS", CMD_RATE_HIGH, '4', CTRL},
    {"Top -> 500 FPS", CMD_RATE_TOP, '5', CTRL},
};
// The offset from CMD_VIEW_ANTIALIAS_OFF is half the factor shown: "x 6" is OFF + 3. The four ids
// after OFF must therefore stay consecutive.
constexpr ItemSpec ANTIALIAS_ITEMS[] = {
    {"None", CMD_VIEW_ANTIALIAS_OFF, 0, 0},    {"", SEPARATOR, 0, 0},
    {"x 2", CMD_VIEW_ANTIALIAS_OFF + 1, 0, 0}, {"x 4", CMD_VIEW_ANTIALIAS_OFF + 2, 0, 0},
    {"x 6", CMD_VIEW_ANTIALIAS_OFF + 3, 0, 0}, {"x 8", CMD_VIEW_ANTIALIAS_OFF + 4, 0, 0},
};
constexpr ItemSpec LIGHTS_ITEMS[] = {
    {"Key", CMD_VIEW_KEY_LIGHT, 0, 0},
    {"Fill", CMD_VIEW_FILL_LIGHT, 0, 0},
    {"Back", CMD_VIEW_BACK_LIGHT, 0, 0},
    {"Ambient", CMD_VIEW_AMBIENT_LIGHT, 0, 0},
};
constexpr ItemSpec VIEW_SYNC_ITEMS[] = {
    {"", SEPARATOR, 0, 0},
    {"Sync To Monitor", CMD_VIEW_MONITORSYNC, 'Y', CTRL},
    {"Camera Transitions", CMD_VIEW_CAMERA_TRANSITIONS, 0, 0},
    {"Reset Scene Time", CMD_VIEW_RESET_TIME, KEY_DELETE, KEY_ALONE},
    {"", SEPARATOR, 0, 0},
    {"Wireframe", CMD_VIEW_WIREFRAME, 'W', CTRL_SHIFT},
    {"Culling", CMD_VIEW_CULLING, 'C', CTRL_SHIFT},
    {"HDR", CMD_VIEW_HDR, 0, 0},
};
constexpr ItemSpec VIEW_DISPLAY_ITEMS[] = {
    {"Background Color...", CMD_VIEW_BACKGROUND_COLOR, 'B', CTRL},
    {"", SEPARATOR, 0, 0},
    {"Grids", CMD_VIEW_GRIDS, 'G', CTRL_SHIFT},
    {"Scale", CMD_VIEW_SCALE, 0, 0},
    {"Axes", CMD_VIEW_AXES, 0, 0},
    {"", SEPARATOR, 0, 0},
    {"Time", CMD_VIEW_TIME, 'T', CTRL_SHIFT},
    {"Performance", CMD_VIEW_FPS, 'P', CTRL_SHIFT},
    {"Mouse Cursor", CMD_VIEW_CURSOR, 0, 0},
    {"", SEPARATOR, 0, 0},
    {"Interactive 3D", CMD_VIEW_INTERACTIVE, 'I', CTRL_SHIFT},
    {"", SEPARATOR, 0, 0},
    {"Load Resources", CMD_LOAD_ALL_RESOURCES, 0, 0},
};
constexpr ItemSpec ANIM_RATE_ITEMS[] = {
    {"1/4x", CMD_ANIM_QUARTER, 0, 0},  {"1/2x", CMD_ANIM_HALF, 0, 0},
    {"Normal", CMD_ANIM_NORMAL, 0, 0}, {"2x", CMD_ANIM_TWICE, 0, 0},
    {"4x", CMD_ANIM_QUAD, 0, 0},
};
constexpr ItemSpec ANIM_ITEMS[] = {
    {"", SEPARATOR, 0, 0},       {"None", CMD_ANIM_NONE, 0, 0}, {"", SEPARATOR, 0, 0},
    {"All", CMD_ANIM_ALL, 0, 0}, {"", SEPARATOR, 0, 0},
};
constexpr ItemSpec HELP_ITEMS[] = {
    {"About QORViewer", CMD_ABOUT, 0, 0},
    {"", SEPARATOR, 0, 0},
    {"Online Documentation", CMD_VIEW_DOCS, 0, 0},
    {"", SEPARATOR, 0, 0},
    {"Check For Updates...", CMD_SOFTWARE_UPDATE, 0, 0},
    {"Contact Support...", CMD_CONTACT_SUPPORT, 0, 0},
    {"", SEPARATOR, 0, 0},
    {"Navigation Hints", CMD_VIEW_HINTS, 0, 0},
    {"Keyboard/Mouse Bindings", CMD_VIEW_HELP, 0, 0},
    {"", SEPARATOR, 0, 0},
    {"Preferences...", CMD_PREFERENCES, 0, 0},
};

void AddItems(Menu& menu, std::span<const ItemSpec> items) {
    for (const ItemSpec& item : items) {
        if (item.command == SEPARATOR)
            menu.AddSeparator();
        else
            menu.AddItem(item.text, item.command, item.key, item.modifiers);
    }
}

// A filled submenu, added to its parent, which owns it.
Menu* AddSubMenu(Menu& parent, const char* title, std::span<const ItemSpec> items) {
    auto submenu = std::make_unique<Menu>(title);
    AddItems(*submenu, items);
    Menu* held = submenu.get();
    // The unique_ptr lets go only after the parent has accepted the submenu. On a refusal it still
    // owns the menu and destroys it on return, and the caller's member becomes null.
    if (!parent.AddSubMenu(submenu.get())) return nullptr;
    submenu.release();
    return held;
}

// Attaches the menu to the bar and answers it, or null when it cannot be attached.
Menu* Attach(Window& window, std::unique_ptr<Menu> menu) {
    // The pointer is taken before the move, because the unique_ptr is empty afterwards.
    Menu* held = menu.get();
    return window.AddMenu(std::move(menu)) ? held : nullptr;
}

}  // namespace

bool QORViewerWindow::BuildMenus() {
    // A main window holds neither the root nor the user as a child. SetupNavigators reads this
    // flag too.
    m_mainWindow = !HoldsChild(GetRoot()) && !HoldsChild(GetUser());
    auto file = std::make_unique<Menu>("File");
    if (m_mainWindow) {
        AddItems(*file, MAIN_FILE_ITEMS);
        // These two items fill positions 0 and 1. New entries go in at MENU_FIRST_ENTRY, 2, so an
        // item added here has to move that constant as well.
        const ItemSpec recent[] = {{"Clear Menu", CMD_CLEAR_OPEN_RECENT, 0, 0},
                                   {"", SEPARATOR, 0, 0}};
        // A null result doesn't stop the build: the Open Recent code tests this member before
        // using it and then keeps its entries without a menu.
        m_openRecentMenu = AddSubMenu(*file, "Open Recent", recent);
        AddItems(*file, MAIN_FILE_AFTER_RECENT);
    }
    AddItems(*file, FILE_ITEMS);
    if (m_mainWindow) AddItems(*file, QUIT_ITEMS);
    if (!(m_fileMenu = Attach(*this, std::move(file)))) return false;

    auto view = std::make_unique<Menu>("View");
    m_frameRateMenu = AddSubMenu(*view, "Frame Rate", FRAME_RATE_ITEMS);
    AddItems(*view, VIEW_SYNC_ITEMS);
    m_antialiasMenu = AddSubMenu(*view, "Antialias", ANTIALIAS_ITEMS);
    view->AddSeparator();
    m_lightsMenu = AddSubMenu(*view, "Lights", LIGHTS_ITEMS);
    AddItems(*view, VIEW_DISPLAY_ITEMS);
    if (!(m_viewMenu = Attach(*this, std::move(view)))) return false;

    auto size = std::make_unique<Menu>("Size");
    size->AddItem("Fullscreen", CMD_VIEW_FULLSCREEN, 'F', CTRL);
    size->AddSeparator();
    // The size ids must be consecutive from SIZE_160x120 to SIZE_1920x1200, both included. An id
    // whose extent isn't filled in would be labelled "0 x 0".
    for (int32_t id = SIZE_160x120; id <= SIZE_1920x1200; ++id) {
        int width = 0;
        int height = 0;
        GetSizeCommandExtent(id, width, height);
        size->AddItem(std::to_string(width) + " x " + std::to_string(height), id);
    }
    size->AddSeparator();
    size->AddItem("Current", SIZE_CURRENT);
    size->DisableItem(SIZE_CURRENT);
    if (!(m_sizeMenu = Attach(*this, std::move(size)))) return false;

    auto anim = std::make_unique<Menu>("Anim");
    m_animRateMenu = AddSubMenu(*anim, "Rate", ANIM_RATE_ITEMS);
    AddItems(*anim, ANIM_ITEMS);
    if (!(m_animMenu = Attach(*this, std::move(anim)))) return false;

    if (m_mainWindow) {
        Application* application = Application::Get();
        // A running application supplies the Help menu, and a null from it fails the build.
        // Without an application an otherwise empty one is made here.
        std::unique_ptr<Menu> help =
            application ? application->CreateHelpMenu(this) : std::make_unique<Menu>("Help", true);
        if (!help) return false;
        AddItems(*help, HELP_ITEMS);
        if (!(m_helpMenu = Attach(*this, std::move(help)))) return false;
    }
    return true;
}

}  // namespace QOR

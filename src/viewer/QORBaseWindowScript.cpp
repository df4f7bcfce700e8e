// QOR.QORBaseWindow: the base window of the viewer. GetRoot and GetUser answer the shared
// objects (not owned), nothing when none is held; RequestOpenFile(file [, immediate]) pauses
// the application and asks the window to open the file, resuming it when the window refuses.
#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "viewer/QORBaseWindow.h"
#include "viewer/ViewerCommands.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int PushHeld(lua_State* L, Object* object) {
    if (!object) return 0;
    return PushObject(L, object, false);
}

int GetRoot(QORBaseWindow& window, lua_State* L) { return PushHeld(L, window.GetRoot()); }
int GetUser(QORBaseWindow& window, lua_State* L) { return PushHeld(L, window.GetUser()); }

int RequestOpenFile(QORBaseWindow& window, lua_State* L) {
    constexpr const char* HEAD = "Invalid call to QORBaseWindow.RequestOpenFile(file[,immediate])";
    if (lua_gettop(L) < 1) return ScriptErrorf(L, "%s: not enough parameters", HEAD);
    if (lua_type(L, 1) != LUA_TSTRING)
        return ScriptErrorf(L, "%s: file is not a valid string (%s,%s)", HEAD, ScriptTypeName(L, 1),
                            ScriptTypeName(L, 2));
    if (lua_gettop(L) >= 2 && lua_type(L, 2) != LUA_TBOOLEAN)
        return ScriptErrorf(L, "%s: immediate is not a valid boolean (%s,%s)", HEAD,
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    const std::string file = lua_tostring(L, 1);
    const bool immediate = lua_gettop(L) >= 2 && lua_toboolean(L, 2);
    Application* application = Application::Get();
    if (application && !application->IsPaused()) application->Pause();
    const bool opened = window.OpenFile(file, immediate);
    if (!opened && application && application->IsPaused()) application->Resume();
    lua_pushboolean(L, opened);
    return 1;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(QORBaseWindow), ObjectMethodOf<&GetRoot>("GetRoot"),
    ObjectMethodOf<&GetUser>("GetUser"),     ObjectMethodOf<&RequestOpenFile>("RequestOpenFile"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"CMD_OPEN_FILE", CMD_OPEN_FILE},
    {"CMD_IMPORT", CMD_IMPORT},
    {"CMD_IMPORT_FILE", CMD_IMPORT_FILE},
    {"CMD_EXPORT", CMD_EXPORT},
    {"CMD_EXPORT_FILE", CMD_EXPORT_FILE},
    {"CMD_SHOW_URL_DIALOG", CMD_SHOW_URL_DIALOG},
    {"CMD_SHOW_SWUPDATE_DIALOG", CMD_SHOW_SWUPDATE_DIALOG},
    {"CMD_SOFTWARE_UPDATE", CMD_SOFTWARE_UPDATE},
    {"CMD_LOAD_ALL_RESOURCES", CMD_LOAD_ALL_RESOURCES},
    {"CMD_VIEW_GRIDS", CMD_VIEW_GRIDS},
    {"CMD_VIEW_SCALE", CMD_VIEW_SCALE},
    {"CMD_VIEW_AXES", CMD_VIEW_AXES},
    {"CMD_VIEW_TIME", CMD_VIEW_TIME},
    {"CMD_VIEW_FPS", CMD_VIEW_FPS},
    {"CMD_VIEW_INTERACTIVE", CMD_VIEW_INTERACTIVE},
    {"CMD_LAST", CMD_BASE_LAST},
    {"", -2},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(QORBaseWindow, RenderWindow::SCRIPT_CLASS, METHODS, CONSTANTS, nullptr)

}  // namespace QOR

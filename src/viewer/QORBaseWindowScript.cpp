// QOR.QORBaseWindow: the base window of the viewer. GetRoot and GetUser answer the shared
// objects (not owned), nothing when none is held; RequestOpenFile(file [, immediate]) pauses
// the application and asks the window to open the file, resuming it when the window refuses.
//
// Downloads: a script describes a download in a table {target = name, pump = function} and
// calls window:StartDownload(download), which starts the download's 10 ms timer, stores its id
// in download.timer and enters the table in QOR.__downloads[target]. Every tick calls
// download.pump(download); the pump hands what it fetched to DoDownload(download, data, size)
// (answering the bytes held and the buffer's capacity), GetDownload(download) answers the
// bytes so far and their count, EndDownload(download) stops the download and forgets it.
#include "math/script/ScriptBinding.h"
#include "scripting/ConstantTable.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/Application.h"
#include "viewer/DownloadRecord.h"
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

// ---- Downloads ------------------------------------------------------------------------------

constexpr const char* START_HEAD = "Invalid call to QORBaseWindow.StartDownload(download)";
constexpr const char* DO_HEAD = "Invalid call to QORBaseWindow.DoDownload(download,data,size)";
constexpr const char* GET_HEAD = "Invalid call to QORBaseWindow.GetDownload(download)";
constexpr const char* END_HEAD = "Invalid call to QORBaseWindow.EndDownload(download)";

void* TimerToUserdata(uint32_t timerId) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(timerId));
}

// The checks every method shares: a table as argument 1 whose "timer" is a light userdata.
// True with the timer id; otherwise the error is on the stack and result holds its count.
bool CheckDownload(lua_State* L, const char* head, int needed, uint32_t& timerId, int& result) {
    if (lua_gettop(L) < needed) {
        result = ScriptErrorf(L, "%s: not enough parameters", head);
        return false;
    }
    if (!lua_istable(L, 1)) {
        result = ScriptErrorf(L, "%s: download is not a table (%s)", head, ScriptTypeName(L, 1));
        return false;
    }
    lua_getfield(L, 1, "timer");
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
        const std::string type = ScriptTypeName(L, -1);
        lua_pop(L, 1);
        result = ScriptErrorf(L, "%s: download is not valid (timer is %s)", head, type.c_str());
        return false;
    }
    timerId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(L, -1)));
    lua_pop(L, 1);
    return true;
}

int StartDownload(QORBaseWindow& window, lua_State* L) {
    if (lua_gettop(L) < 1) return ScriptErrorf(L, "%s: not enough parameters", START_HEAD);
    if (!lua_istable(L, 1))
        return ScriptErrorf(L, "%s: download is not a table (%s)", START_HEAD,
                            ScriptTypeName(L, 1));
    lua_getfield(L, 1, "target");
    if (lua_type(L, -1) != LUA_TSTRING) {
        const std::string type = ScriptTypeName(L, -1);
        lua_pop(L, 1);
        return ScriptErrorf(L, "%s: no target specified (%s)", START_HEAD, type.c_str());
    }
    const std::string target(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 1);
    const uint32_t timerId = window.AddDownload(target);
    if (timerId == 0) return ScriptErrorf(L, "%s: cannot install download timer", START_HEAD);
    lua_pushlightuserdata(L, TimerToUserdata(timerId));
    lua_setfield(L, 1, "timer");
    const int namespaceTable = GetNamespaceTable(L);
    lua_getfield(L, namespaceTable, "__downloads");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, namespaceTable, "__downloads");
    }
    lua_pushlstring(L, target.data(), target.size());
    lua_pushvalue(L, 1);
    lua_settable(L, -3);
    lua_pop(L, 2);
    lua_pushinteger(L, static_cast<lua_Integer>(timerId));
    return 1;
}

int DoDownload(QORBaseWindow& window, lua_State* L) {
    uint32_t timerId = 0;
    int result = 0;
    if (!CheckDownload(L, DO_HEAD, 3, timerId, result)) return result;
    DownloadRecord* record = window.FindDownload(timerId);
    if (!record) return ScriptErrorf(L, "%s: cannot find download entry", DO_HEAD);
    if (lua_type(L, 2) != LUA_TSTRING)
        return ScriptErrorf(L, "%s: data is not a string (%s)", DO_HEAD, ScriptTypeName(L, 2));
    if (lua_type(L, 3) != LUA_TNUMBER)
        return ScriptErrorf(L, "%s: size is not a number (%s)", DO_HEAD, ScriptTypeName(L, 3));
    size_t length = 0;
    const char* data = lua_tolstring(L, 2, &length);
    if (!record->Append(data, length, lua_tonumber(L, 3)))
        System::LogFunction("%s: download %s cannot grow beyond %lld bytes!\n", DO_HEAD,
                            record->GetTarget().c_str(),
                            static_cast<long long>(DownloadRecord::MAX_CAPACITY));
    lua_pushnumber(L, static_cast<lua_Number>(record->GetHeld()));
    lua_pushnumber(L, static_cast<lua_Number>(record->GetCapacity()));
    return 2;
}

int GetDownload(QORBaseWindow& window, lua_State* L) {
    uint32_t timerId = 0;
    int result = 0;
    if (!CheckDownload(L, GET_HEAD, 1, timerId, result)) return result;
    const DownloadRecord* record = window.FindDownload(timerId);
    if (!record) return ScriptErrorf(L, "%s: cannot find download entry", GET_HEAD);
    const size_t held = static_cast<size_t>(record->GetHeld());
    lua_pushlstring(L, held > 0 ? record->GetData() : "", held);
    lua_pushnumber(L, static_cast<lua_Number>(held));
    return 2;
}

int EndDownload(QORBaseWindow& window, lua_State* L) {
    uint32_t timerId = 0;
    int result = 0;
    if (!CheckDownload(L, END_HEAD, 1, timerId, result)) return result;
    // A download ended already has no timer left: nothing to do, nothing to say.
    if (!window.KillDownloadTimer(timerId)) return 0;
    const DownloadRecord* record = window.FindDownload(timerId);
    if (!record) return ScriptErrorf(L, "%s: cannot find download entry", END_HEAD);
    const std::string target = record->GetTarget();
    window.RemoveDownload(timerId);
    const int namespaceTable = GetNamespaceTable(L);
    lua_getfield(L, namespaceTable, "__downloads");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return ScriptErrorf(L, "%s: cannot remove download entry", END_HEAD);
    }
    lua_pushlstring(L, target.data(), target.size());
    lua_pushnil(L);
    lua_settable(L, -3);
    lua_pop(L, 2);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(QORBaseWindow),
    ObjectMethodOf<&GetRoot>("GetRoot"),
    ObjectMethodOf<&GetUser>("GetUser"),
    ObjectMethodOf<&RequestOpenFile>("RequestOpenFile"),
    ObjectMethodOf<&StartDownload>("StartDownload"),
    ObjectMethodOf<&DoDownload>("DoDownload"),
    ObjectMethodOf<&GetDownload>("GetDownload"),
    ObjectMethodOf<&EndDownload>("EndDownload"),
    ObjectMethod{nullptr, nullptr},
};

// The commands a base window's scripts may post, named as the viewer's command table names
// them.
constexpr int32_t SCRIPT_COMMANDS[] = {
    CMD_OPEN_FILE,          CMD_IMPORT,          CMD_IMPORT_FILE,          CMD_EXPORT,
    CMD_EXPORT_FILE,        CMD_SHOW_URL_DIALOG, CMD_SHOW_SWUPDATE_DIALOG, CMD_SOFTWARE_UPDATE,
    CMD_LOAD_ALL_RESOURCES, CMD_VIEW_GRIDS,      CMD_VIEW_SCALE,           CMD_VIEW_AXES,
    CMD_VIEW_TIME,          CMD_VIEW_FPS,        CMD_VIEW_INTERACTIVE,     CMD_BASE_LAST,
};

const ConstantTable CONSTANTS = [] {
    ConstantTable table;
    for (int32_t id : SCRIPT_COMMANDS) table.Add(GetBaseCommandName(id), id);
    return table;
}();

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(QORBaseWindow, RenderWindow::SCRIPT_CLASS, METHODS, CONSTANTS.Entries(),
                           nullptr)

}  // namespace QOR

// QOR.Window: the script face of every window, with the window types and attributes as
// constants. A window answers the methods of QOR.EventHandler and QOR.ViewContainer too.
// Numeric arguments are numbers or numeric strings, truncated to integers.
#include <string>

#include "math/script/ScriptBinding.h"
#include "ui/Window.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int PushNumber(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

int IsQuitting(Window& window, lua_State* L) { return PushBoolean(L, window.IsQuitting()); }
int GetWindowType(Window& window, lua_State* L) { return PushNumber(L, window.GetWindowType()); }
int Select(Window& window, lua_State*) {
    window.Select(true);
    return 0;
}
int Show(Window& window, lua_State*) {
    window.Show();
    return 0;
}
int Hide(Window& window, lua_State*) {
    window.Hide();
    return 0;
}
int IsHidden(Window& window, lua_State* L) { return PushBoolean(L, window.IsHidden()); }
int PerformDisplay(Window& window, lua_State*) {
    window.PerformDisplay();
    return 0;
}

int SetModified(Window& window, lua_State* L) {
    if (!lua_isboolean(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetModified(modified): no valid boolean (%s)",
                            ScriptTypeName(L, 1));
    }
    window.SetModified(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetModified(Window& window, lua_State* L) { return PushBoolean(L, window.GetModified()); }

int SetTitle(Window& window, lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetTitle(tile): title is not a string or no "
                            "title (%s)",
                            ScriptTypeName(L, 1));
    }
    window.SetTitle(lua_tostring(L, 1));
    return 0;
}

int GetMenuQuantity(Window& window, lua_State* L) {
    return PushNumber(L, window.GetMenuQuantity());
}
int DisableMenus(Window& window, lua_State*) {
    window.DisableMenus();
    return 0;
}
int EnableMenus(Window& window, lua_State*) {
    window.EnableMenus();
    return 0;
}

int PostCommand(Window& window, lua_State* L) {
    const int32_t id = IsScriptNumber(L, 1) ? static_cast<int32_t>(lua_tonumber(L, 1)) : 0;
    if (id == 0) {
        return ScriptErrorf(L, "Invalid call to Window:PostCommand(command): no valid command (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, window.PostCommand(id));
}

int GetX(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().x); }
int GetY(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().y); }
int GetWidth(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().width); }
int GetHeight(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().height); }

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Window),
    ObjectMethodOf<&IsQuitting>("IsQuitting"),
    ObjectMethodOf<&GetWindowType>("GetWindowType"),
    ObjectMethodOf<&Select>("Select"),
    ObjectMethodOf<&Show>("Show"),
    ObjectMethodOf<&Hide>("Hide"),
    ObjectMethodOf<&IsHidden>("IsHidden"),
    ObjectMethodOf<&PerformDisplay>("PerformDisplay"),
    ObjectMethodOf<&SetModified>("SetModified"),
    ObjectMethodOf<&GetModified>("GetModified"),
    ObjectMethodOf<&SetTitle>("SetTitle"),
    ObjectMethodOf<&GetMenuQuantity>("GetMenuQuantity"),
    ObjectMethodOf<&DisableMenus>("DisableMenus"),
    ObjectMethodOf<&EnableMenus>("EnableMenus"),
    ObjectMethodOf<&PostCommand>("PostCommand"),
    ObjectMethodOf<&GetX>("GetX"),
    ObjectMethodOf<&GetY>("GetY"),
    ObjectMethodOf<&GetWidth>("GetWidth"),
    ObjectMethodOf<&GetHeight>("GetHeight"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"TYPE_DOCUMENT", Window::TYPE_DOCUMENT},
    {"TYPE_DIALOG", Window::TYPE_DIALOG},
    {"TYPE_FLOATING", Window::TYPE_FLOATING},
    {"TYPE_TOOL", Window::TYPE_TOOL},
    {"TYPE_DRAWER", Window::TYPE_DRAWER},
    {"TYPE_BORDERLESS", Window::TYPE_BORDERLESS},
    {"ATTR_CLOSE_BOX", Window::ATTR_CLOSE_BOX},
    {"ATTR_MINIMIZE_BOX", Window::ATTR_MINIMIZE_BOX},
    {"ATTR_ZOOM_BOX", Window::ATTR_ZOOM_BOX},
    {"ATTR_RESIZABLE", Window::ATTR_RESIZABLE},
    {nullptr, 0},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Window, EventHandler::SCRIPT_CLASS, METHODS, CONSTANTS, nullptr)

}  // namespace QOR

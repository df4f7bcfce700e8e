// QOR.PopupMenu: QOR.PopupMenu(window, title, rect [, color [, command]]); the command is read
// only after a colour. GetMenu hands out the control's own menu (not owned by the script).
#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"
#include "ui/ControlScriptSupport.h"
#include "ui/PopupMenu.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ControlArguments arguments;
    // A result other than 0 means that the arguments were refused and is returned as it stands.
    // The control is created only after this, so a failed call leaves nothing to delete.
    if (const int failed = ReadControlArguments(L, "PopupMenu", CommandAfter::COLOR, arguments)) {
        return failed;
    }
    auto* popup = new PopupMenu(arguments.window, arguments.title, arguments.rect, arguments.color,
                                arguments.command);
    return PushObject(L, popup, true);
}

// The control holds the menu in a unique_ptr, so the menu lives no longer than the control.
int GetMenu(PopupMenu& popup, lua_State* L) {
    return popup.GetMenu()->PushToLua(VirtualMachine::FromState(L), false);
}

// Lets 0 and negative numbers through, because PopupMenu::Select gives them meanings of their own.
// The result is true for any number, so it does not tell whether the item exists; GetSelection
// does.
int Select(PopupMenu& popup, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to PopupMenu:Select(command): command is not an "
                            "integer or no command (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, popup.Select(ScriptToInt(L, 1)));
    return 1;
}

// Gives -1 while nothing is selected. In multiple mode it is the item toggled last, even if that
// removed its mark.
int GetSelection(PopupMenu& popup, lua_State* L) {
    lua_pushinteger(L, popup.GetSelection());
    return 1;
}

int SetTitle(PopupMenu& popup, lua_State* L) {
    std::string title;
    if (!ScriptToText(L, 1, title)) {
        return ScriptErrorf(L,
                            "Invalid call to PopupMenu:SetTitle(title): title is not a string or "
                            "no title (%s)",
                            ScriptTypeName(L, 1));
    }
    popup.SetTitle(title);
    return 0;
}

// Affects later selections only: a mark already set stays, and with marking off Select does not
// remove it either.
int SetItemMark(PopupMenu& popup, lua_State* L) {
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to PopupMenu:SetItemMark(mark): mark is not a boolean "
                            "or no mark (%s)",
                            ScriptTypeName(L, 1));
    }
    popup.SetItemMark(lua_toboolean(L, 1) != 0);
    return 0;
}

// Changes only the mode; the selection and existing marks stay as they are.
int SetMultiple(PopupMenu& popup, lua_State* L) {
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to PopupMenu:SetMultiple(multiple): multiple is not a "
                            "boolean or no multiple (%s)",
                            ScriptTypeName(L, 1));
    }
    popup.SetMultiple(lua_toboolean(L, 1) != 0);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(PopupMenu),         ObjectMethodOf<&GetMenu>("GetMenu"),
    ObjectMethodOf<&Select>("Select"),           ObjectMethodOf<&GetSelection>("GetSelection"),
    ObjectMethodOf<&SetTitle>("SetTitle"),       ObjectMethodOf<&SetItemMark>("SetItemMark"),
    ObjectMethodOf<&SetMultiple>("SetMultiple"), ObjectMethod{nullptr, nullptr},
};

// Makes the class table callable, so QOR.PopupMenu(...) runs Construct.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(PopupMenu, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

// QOR.Textbox: QOR.Textbox(window, title, rect [, color [, command [, keyAction]]]); each
// optional argument is read on its own, keyAction is true unless a boolean says otherwise and
// the focus-loss command is off. The title is not shown; the text starts empty. SetFocus checks
// its argument and answers it: the focus is the window's text handler's (HasFocus tells).
// CanCopy, CanPaste, EditCopy, EditCut and EditPaste are the view's methods.
#include "math/script/ScriptBinding.h"
#include "ui/ControlScriptSupport.h"
#include "ui/Style.h"
#include "ui/Textbox.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ControlArguments arguments;
    if (const int failed = ReadControlArguments(L, "Textbox", CommandAfter::ANYTHING, arguments,
                                                "window,title,rect,color,command,keyAction")) {
        return failed;
    }
    const bool keyAction = lua_type(L, 7) != LUA_TBOOLEAN || lua_toboolean(L, 7);
    auto* textbox = new Textbox(arguments.window, arguments.title, arguments.rect, arguments.color,
                                arguments.command, keyAction, false);
    return PushObject(L, textbox, true);
}

int GetText(Textbox& textbox, lua_State* L) {
    const std::string& text = textbox.GetText();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int SetText(Textbox& textbox, lua_State* L) {
    std::string text;
    if (!ScriptToText(L, 1, text)) {
        return ScriptErrorf(L, "Invalid call to Textbox:SetText(text): no valid text (%s)",
                            ScriptTypeName(L, 1));
    }
    textbox.SetText(text);
    return 0;
}

int SetFocus(Textbox&, lua_State* L) {
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L, "Invalid call to Textbox:SetFocus(focus): no valid boolean (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, lua_toboolean(L, 1));
    return 1;
}

int HasFocus(Textbox& textbox, lua_State* L) {
    lua_pushboolean(L, textbox.HasFocus());
    return 1;
}

int SetStyle(Textbox& textbox, lua_State* L) {
    Style* style = Style::FromLua(L, 1);
    if (!style) {
        return ScriptErrorf(
            L, "Invalid call to Textbox:SetStyle(style): style is not a valid QOR.Style (%s)",
            ScriptTypeName(L, 1));
    }
    textbox.SetStyle(style);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Textbox),     ObjectMethodOf<&GetText>("GetText"),
    ObjectMethodOf<&SetText>("SetText"),   ObjectMethodOf<&SetFocus>("SetFocus"),
    ObjectMethodOf<&HasFocus>("HasFocus"), ObjectMethodOf<&SetStyle>("SetStyle"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Textbox, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

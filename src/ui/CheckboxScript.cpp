// QOR.Checkbox: QOR.Checkbox(window, title, rect [, color [, command]]); the command is read
// only after a colour. SetChecked takes a boolean alone.
#include "math/script/ScriptBinding.h"
#include "ui/Checkbox.h"
#include "ui/ControlScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The arguments are read before anything is created, so a failed read leaves nothing to free.
// CommandAfter::COLOR ties the command to a colour: with nil as argument 5 and 7 as argument 6,
// the command stays 0.
int Construct(lua_State* L) {
    ControlArguments arguments;
    if (const int failed = ReadControlArguments(L, "Checkbox", CommandAfter::COLOR, arguments)) {
        return failed;
    }
    auto* box = new Checkbox(arguments.window, arguments.title, arguments.rect, arguments.color,
                             arguments.command);
    return PushObject(L, box, true);
}

int SetChecked(Checkbox& box, lua_State* L) {
    // The type is tested first because lua_toboolean takes everything but nil and false as true,
    // so the number 0 would check the box.
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L, "Invalid call to SetChecked(checked): checked is not a boolean (%s)",
                            ScriptTypeName(L, 1));
    }
    box.SetChecked(lua_toboolean(L, 1) != 0);
    return 0;
}

int IsChecked(Checkbox& box, lua_State* L) {
    lua_pushboolean(L, box.IsChecked());
    return 1;
}

// The null entry closes the table; new methods go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Checkbox),
    ObjectMethodOf<&SetChecked>("SetChecked"),
    ObjectMethodOf<&IsChecked>("IsChecked"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Checkbox, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

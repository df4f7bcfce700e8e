// QOR.Button: QOR.Button(window, title, rect [, color [, command [, fireOnDoubleClick]]]);
// each optional argument is read on its own. Buttons have no methods of their own.
#include "math/script/ScriptBinding.h"
#include "ui/Button.h"
#include "ui/ControlScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ControlArguments arguments;
    if (const int failed = ReadControlArguments(L, "Button", CommandAfter::ANYTHING, arguments)) {
        return failed;
    }
    const bool fireOnDoubleClick = lua_type(L, 7) == LUA_TBOOLEAN && lua_toboolean(L, 7);
    auto* button = new Button(arguments.window, arguments.title, arguments.rect, arguments.color,
                              arguments.command, fireOnDoubleClick, false);
    return PushObject(L, button, true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Button),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Button, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

// QOR.Compass: QOR.Compass(window, title, rect [, color [, command]]); the command is read only
// after a colour. No methods of its own.
#include "math/script/ScriptBinding.h"
#include "navigation/Compass.h"
#include "ui/ControlScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ControlArguments arguments;
    if (const int failed = ReadControlArguments(L, "Compass", CommandAfter::COLOR, arguments)) {
        return failed;
    }
    auto* compass = new Compass(arguments.window, arguments.title, arguments.rect, arguments.color,
                                arguments.command);
    return PushObject(L, compass, true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Compass),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Compass, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

// QOR.SimpleView: scripts make plain panels by calling the class:
// QOR.SimpleView(window, title, rect [, color]). The panel is not added anywhere; the script
// adds it (AddChild). Every QOR.View method is reached through the class table's metatable.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ViewArguments arguments;
    if (const int failed =
            ReadViewArguments(L, "QOR.SimpleView(window,title,rect,color)", arguments)) {
        return failed;
    }
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 5);
    auto* view = new SimpleView(arguments.window, arguments.title, arguments.rect,
                                color ? *color : ColorRGBA(0, 0, 0, 0), true);
    return PushObject(L, view, true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SimpleView),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(SimpleView, View::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

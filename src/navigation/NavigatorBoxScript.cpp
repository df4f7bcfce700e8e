// QOR.NavigatorBox: QOR.NavigatorBox(window, title, rect [, color]); the command id is 0. No
// methods of its own.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "navigation/NavigatorBox.h"
#include "ui/RenderWindow.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Runs through __call, where Lua passes the called object as argument 1, so the script's own
// arguments start at index 2. Each required one is checked before the box is created.
int Construct(lua_State* L) {
    RenderWindow* window = RenderWindow::FromLua(L, 2);
    if (!window) {
        return ScriptErrorf(L,
                            "Invalid call to De4.NavigatorBox(window,title,rect,color,): window "
                            "is not a valid De4.Window or no window (%s)",
                            ScriptTypeName(L, 2));
    }
    std::string title;
    if (!ScriptToText(L, 3, title)) {
        return ScriptErrorf(L,
                            "Invalid call to De4.NavigatorBox(window,title,rect,color): title is "
                            "not a string (%s)",
                            ScriptTypeName(L, 3));
    }
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 4);
    // The constructor call below dereferences this pointer, so a missing rectangle has to end the
    // call here.
    if (!rect) {
        return ScriptErrorf(L,
                            "Invalid call to De4.NavigatorBox(window,title,rect,color): rect is "
                            "not a valid De4.Rect (%s)",
                            ScriptTypeName(L, 4));
    }
    // The colour may be absent: a null result is no error and gives black with alpha 0.
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 5);
    auto* box = new NavigatorBox(window, title, *rect, color ? *color : ColorRGBA(0, 0, 0, 0), 0);
    return PushObject(L, box, true);
}

// The entry with null pointers ends the list, so new methods belong before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(NavigatorBox),
    ObjectMethod{nullptr, nullptr},
};

// The __call entry makes the class itself callable from a script, which is how a box is created;
// the null entry must stay last.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(NavigatorBox, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

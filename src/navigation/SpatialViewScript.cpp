// QOR.SpatialView: scripts make a 3D view with QOR.SpatialView(window, title, rect [, color])
// and give it navigators and a scene; every QOR.View method is reached through the class
// table's metatable.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "navigation/SpatialView.h"
#include "scene/Spatial.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Construct falls back to this when its colour argument does not yield a ColorRGBA.
const ColorRGBA DEFAULT_COLOR(0.35f, 0.40f, 0.45f, 1.0f);

bool IsInteger(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    const double value = lua_tonumber(L, index);
    return value == double(ScriptToInt(L, index));
}

// Like the other bindings, returns the number of Lua results it leaves on the stack, so callers
// can return it directly.
int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

// With no object nothing is pushed and the count is 0, which a script sees as nil when it assigns
// the result.
int PushObjectOrNothing(lua_State* L, Object* object) { return object ? PushObject(L, object) : 0; }

// The window may be nil: the view is then drawn by no renderer until it is given a window.
int Construct(lua_State* L) {
    constexpr const char* PREFIX = "Invalid call to QOR.SpatialView(window,title,rect,color): ";
    // Lua hands a __call function the called table itself as argument 1, so the script's own
    // arguments start at index 2.
    RenderWindow* window = RenderWindow::FromLua(L, 2);
    // A null window alone does not tell nil from a wrong type, so the stack slot is asked as well.
    // An explicit nil passes; a left-out argument has type none, not nil, and is reported as an
    // error.
    if (!window && !lua_isnil(L, 2)) {
        return ScriptErrorf(L, "%swindow is not a valid QOR.Window or nil (%s)", PREFIX,
                            ScriptTypeName(L, 2));
    }
    std::string title;
    if (!ScriptToText(L, 3, title)) {
        return ScriptErrorf(L, "%stitle is not a string (%s)", PREFIX, ScriptTypeName(L, 3));
    }
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 4);
    if (!rect) {
        return ScriptErrorf(L, "%srect is not a valid QOR.Rectangle (%s)", PREFIX,
                            ScriptTypeName(L, 4));
    }
    // The colour is optional and has no error path: when it is missing or of another type, the
    // view gets DEFAULT_COLOR.
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 5);
    auto* view = new SpatialView(window, title, *rect, color ? *color : DEFAULT_COLOR);
    return PushObject(L, view, true);
}

// The checks run from the outside in: number of arguments, their types, then the range of the
// part. Index 1 is the first argument after the view, which arrives separately as a reference; the
// other methods index their arguments the same way.
int SetSize(SpatialView& view, lua_State* L) {
    const int count = lua_gettop(L);
    // The count must match exactly, so an extra argument is an error too and not ignored.
    if (count != 2) {
        return ScriptErrorf(
            L, "Invalid call to SpatialView:SetSize(part,size): wrong number of parameters (%d)",
            count);
    }
    if (!IsInteger(L, 1) || !IsInteger(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:SetSize(part,size): part or size are not "
                            "integers (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const int part = ScriptToInt(L, 1);
    // VP_SPATIAL_WIDGET is the highest part number accepted, so a part added to the enum after it
    // would be refused until this limit is moved.
    if (part > View::VP_SPATIAL_WIDGET) {
        return ScriptErrorf(
            L, "Invalid call to SpatialView:SetSize(part,size): part is not a valid ViewPart (%d)",
            part);
    }
    view.SetSize(part, ScriptToInt(L, 2));
    return 0;
}

// Shared body of AddNavigator and RemoveNavigator. The member function is a template argument, so
// each instance calls its own operation, and the script gets the bool which that operation
// returns. The message is used as a format string and must hold exactly one %s, which receives the
// type name of the rejected argument.
template <bool (SpatialView::*OPERATION)(Navigator*)>
int NavigatorOperation(SpatialView& view, lua_State* L, const char* message) {
    Navigator* navigator = Navigator::FromLua(L, 1);
    if (!navigator) return ScriptErrorf(L, message, ScriptTypeName(L, 1));
    return PushBoolean(L, (view.*OPERATION)(navigator));
}

int AddNavigator(SpatialView& view, lua_State* L) {
    return NavigatorOperation<&SpatialView::AddNavigator>(
        view, L,
        "Invalid call to SpatialView:AddNavigator(navigator): navigator is not a valid "
        "QOR.Navigator (%s)");
}

int RemoveNavigator(SpatialView& view, lua_State* L) {
    return NavigatorOperation<&SpatialView::RemoveNavigator>(
        view, L,
        "Invalid call to SpatialView:RemoveNavigator(navigator): navigator is not a valid "
        "QOR.Navigator (%s)");
}

// Selects by position or by name, depending on the Lua type of the argument. lua_type is used
// because it does not convert: the string "2" is looked up as a name, while the number 2 is a
// position.
int SetNavigator(SpatialView& view, lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int index = ScriptToInt(L, 1);
        // Scripts count from 1 and the view from 0. With three navigators 1 to 3 are accepted, and
        // 3 selects the view's index 2; 0 and 4 are errors.
        if (index < 1 || index > view.GetNavigatorQuantity()) {
            return ScriptErrorf(
                L,
                "Invalid call to SpatialView:SetNavigator(index): no valid navigator at index (%d)",
                index);
        }
        return PushBoolean(L, view.SelectNavigatorAt(index - 1));
    }
    if (lua_type(L, 1) == LUA_TSTRING) {
        std::string name;
        ScriptToText(L, 1, name);
        if (name.empty()) {
            return ScriptErrorf(L,
                                "Invalid call to SpatialView:SetNavigator(name): name is not a "
                                "valid string (%s)",
                                name.c_str());
        }
        return PushBoolean(L, view.SetNavigator(name));
    }
    return ScriptErrorf(L,
                        "Invalid call to SpatialView:SetNavigator(nav): nav is not an integer nor "
                        "a string (%s)",
                        ScriptTypeName(L, 1));
}

int GetNavigator(SpatialView& view, lua_State* L) {
    return PushObjectOrNothing(L, view.GetNavigator());
}

int GetNavigatorQuantity(SpatialView& view, lua_State* L) {
    lua_pushinteger(L, view.GetNavigatorQuantity());
    return 1;
}

// Builds an array table in the view's order, numbered from 1, so a position in it matches the
// index that SetNavigator takes.
int GetNavigators(SpatialView& view, lua_State* L) {
    const int count = view.GetNavigatorQuantity();
    // A view without navigators gives no result rather than an empty table, so scripts must test
    // for nil before they iterate.
    if (count == 0) return 0;
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        PushObject(L, view.GetNavigatorAt(i));
        // The navigator just pushed is on top and the table lies below it at -2. lua_rawseti pops
        // the navigator, which leaves the table on top for the next round and for the return.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int SetScene(SpatialView& view, lua_State* L) {
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:SetScene(scene,moveCamera): scene is not "
                            "a valid QOR.Spatial (%s)",
                            ScriptTypeName(L, 1));
    }
    // Only a real boolean counts. A missing argument, nil or a number leaves the camera move
    // switched on; a script has to pass false to prevent it.
    const bool moveCamera = lua_type(L, 2) == LUA_TBOOLEAN ? lua_toboolean(L, 2) != 0 : true;
    view.SetScene(scene, moveCamera);
    return 0;
}

int GetScene(SpatialView& view, lua_State* L) { return PushObjectOrNothing(L, view.GetScene()); }

int SetNavigatorMenuStyle(SpatialView& view, lua_State* L) {
    Style* style = Style::FromLua(L, 1);
    if (!style) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:SetNavigatorMenuStyle(style): style is "
                            "not a valid QOR.Style (%s)",
                            ScriptTypeName(L, 1));
    }
    view.SetNavigatorMenuStyle(style);
    return 0;
}

int Fit(SpatialView& view, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(
            L, "Invalid call to SpatialView:Fit(rect): rect is not a valid QOR.Rectangle (%s) ",
            ScriptTypeName(L, 1));
    }
    view.Fit(*rect);
    return 0;
}

// Both arguments are checked before the view is touched, so a failed call renames nothing.
int RenameNavigator(SpatialView& view, lua_State* L) {
    Navigator* navigator = Navigator::FromLua(L, 1);
    if (!navigator) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:RenameNavigator(navigator,name): "
                            "navigator is not a valid QOR.Navigator (%s) ",
                            ScriptTypeName(L, 1));
    }
    std::string name;
    // The explicit type test makes this stricter than the title check in Construct: a number is
    // refused here whatever ScriptToText would make of it.
    if (lua_type(L, 2) != LUA_TSTRING || !ScriptToText(L, 2, name)) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:RenameNavigator(navigator,name): name is "
                            "not a string (%s) ",
                            ScriptTypeName(L, 2));
    }
    view.RenameNavigator(navigator, name);
    return 0;
}

int GetDefaultNavigator(SpatialView& view, lua_State* L) {
    lua_pushinteger(L, view.GetDefaultNavigator());
    return 1;
}

int GetNavigatorMenu(SpatialView& view, lua_State* L) {
    Menu* menu = view.GetNavigatorMenu();
    VirtualMachine* machine = VirtualMachine::FromState(L);
    // The operands are evaluated left to right, so PushToLua runs only with both a menu and a
    // machine. If any of the three fails, the script gets no result.
    return menu && machine && menu->PushToLua(machine, false) ? 1 : 0;
}

int SetSceneTime(SpatialView& view, lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:SetSceneTime(time,update): time is not a "
                            "number (%s)",
                            ScriptTypeName(L, 1));
    }
    // The update flag follows the same rule as moveCamera in SetScene: it is true unless a boolean
    // false is given.
    const bool update = lua_type(L, 2) == LUA_TBOOLEAN ? lua_toboolean(L, 2) != 0 : true;
    // The script receives the value that the view returns, which need not be the time it asked
    // for. The last argument is fixed to false and cannot be chosen from a script.
    lua_pushnumber(L, view.SetSceneTime(lua_tonumber(L, 1), update, false));
    return 1;
}

int GetSceneTime(SpatialView& view, lua_State* L) {
    lua_pushnumber(L, view.GetSceneTime());
    return 1;
}

int SetNavigatorTransitionTime(SpatialView& view, lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        return ScriptErrorf(L,
                            "Invalid call to SpatialView:SetNavigatorTransitionTime(time): time "
                            "is not a number (%s)",
                            ScriptTypeName(L, 1));
    }
    // Lua's double is narrowed to float here, so a script that sets 0.1 reads back about
    // 0.1000000015 and should not compare the two for equality.
    view.SetTransitionTime(float(lua_tonumber(L, 1)));
    return 0;
}

int GetNavigatorTransitionTime(SpatialView& view, lua_State* L) {
    lua_pushnumber(L, double(view.GetTransitionTime()));
    return 1;
}

// Maps the names that scripts use to the functions above. ObjectMethodOf adapts a function taking
// the view and the Lua state, so a new method needs that signature and an entry before the closing
// null pair.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SpatialView),
    ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&AddNavigator>("AddNavigator"),
    ObjectMethodOf<&RemoveNavigator>("RemoveNavigator"),
    ObjectMethodOf<&SetNavigator>("SetNavigator"),
    ObjectMethodOf<&GetNavigator>("GetNavigator"),
    ObjectMethodOf<&GetNavigatorQuantity>("GetNavigatorQuantity"),
    ObjectMethodOf<&GetNavigators>("GetNavigators"),
    ObjectMethodOf<&SetScene>("SetScene"),
    ObjectMethodOf<&GetScene>("GetScene"),
    ObjectMethodOf<&SetNavigatorMenuStyle>("SetNavigatorMenuStyle"),
    ObjectMethodOf<&Fit>("Fit"),
    ObjectMethodOf<&RenameNavigator>("RenameNavigator"),
    ObjectMethodOf<&GetDefaultNavigator>("GetDefaultNavigator"),
    ObjectMethodOf<&GetNavigatorMenu>("GetNavigatorMenu"),
    ObjectMethodOf<&SetSceneTime>("SetSceneTime"),
    ObjectMethodOf<&GetSceneTime>("GetSceneTime"),
    ObjectMethodOf<&SetNavigatorTransitionTime>("SetNavigatorTransitionTime"),
    ObjectMethodOf<&GetNavigatorTransitionTime>("GetNavigatorTransitionTime"),
    ObjectMethod{nullptr, nullptr},
};

// Functions of the class table itself, not of a view. The __call entry is what lets a script write
// QOR.SpatialView(...) to construct one.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

// Returning 1 tells Lua that a value is on the stack, so this relies on RegisterClass leaving one
// there when it succeeds.
int LoadSpatialViewClass(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return machine && SpatialView::RegisterClass(machine) ? 1 : 0;
}

// The initialiser does the work: it hands the loader to Application during static initialisation,
// with no Lua state needed yet. The variable exists only to make that call run, hence
// maybe_unused.
[[maybe_unused]] const bool g_slot =
    Application::SetScriptClass("SpatialView", &LoadSpatialViewClass);

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(SpatialView, View::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

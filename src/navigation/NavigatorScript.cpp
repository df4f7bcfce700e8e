// QOR.Navigator: scripts create navigators, add and set up tools, drive them and read the
// walking settings. Calling the class makes a navigator: QOR.Navigator([camera [, perspective
// [, fixed]]]).
#include "graphics/Image.h"
#include "math/script/PrimitiveScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector2Script.h"
#include "math/script/Vector3Script.h"
#include "navigation/Navigator.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/Icon.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// An index beyond the arguments has type LUA_TNONE, so a missing argument is simply not a boolean
// and needs no separate count.
bool IsBoolean(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN; }

// Does not follow Lua's own notion of truth: a number, a string or nil is not converted but gives
// the default in absent.
bool BooleanOr(lua_State* L, int index, bool absent) {
    return IsBoolean(L, index) ? lua_toboolean(L, index) != 0 : absent;
}

// Stricter than lua_isstring, which also accepts numbers. That matters because lua_tostring would
// turn a number on the stack into a string in place.
bool IsString(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }

int Arguments(lua_State* L) { return lua_gettop(L); }

const char* TypeOf(lua_State* L, int index) { return ScriptTypeName(L, index); }

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

// A null object returns no value at all, which a script sees as nil when it assigns the result.
int PushObjectOrNothing(lua_State* L, Object* object) { return object ? PushObject(L, object) : 0; }

// A navigation mode 0..3 given as a number, or -1.
int ModeArgument(lua_State* L, int index) {
    if (!IsScriptNumber(L, index)) return -1;
    const int mode = ScriptToInt(L, index);
    return mode >= 0 && mode < Navigator::MODE_QUANTITY ? mode : -1;
}

// Reached through "__call", so stack index 1 holds the class table and the script's own arguments
// begin at 2. Without arguments the navigator is made with a null camera.
int Construct(lua_State* L) {
    const int count = Arguments(L) - 1;  // without the class table
    Camera* camera = count >= 1 ? Camera::FromLua(L, 2) : nullptr;
    // If a first argument is given it must be a camera. An explicit nil is counted by lua_gettop
    // too, so Navigator(nil) is an error while Navigator() is not.
    if (count > 3 || (count >= 1 && !camera)) {
        return ScriptErrorf(L,
                            "Invalid call to Navigator(%d parameters): either Navigator() or "
                            "Navigator(camera) or Navigator(camera,perspective),or "
                            "Navigator(camera,perspective,fixed)",
                            count);
    }
    // The two flags are lenient: anything that is not a boolean leaves perspective at true and
    // fixed at false.
    const bool perspective = count >= 2 ? BooleanOr(L, 3, true) : true;
    const bool fixed = count >= 3 ? BooleanOr(L, 4, false) : false;
    return PushObject(L, new Navigator(camera, perspective, fixed, 0), true);
}

// The setter called below is static, so the navigator the method is called on plays no part. Mode
// and icon are both checked before anything is changed, and the type test comes first so that a
// wrong type and a number out of range get different messages.
int SetNavigationModeIcon(Navigator&, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to SetNavigationModeIcon(mode,icon): mode is not a "
                            "number (%s,%s)",
                            TypeOf(L, 1), TypeOf(L, 2));
    }
    const int mode = ModeArgument(L, 1);
    if (mode < 0) {
        return ScriptErrorf(L,
                            "Invalid call to SetNavigationModeIcon(mode,icon): mode is not a valid "
                            "NavigationMode (%s,%s)",
                            TypeOf(L, 1), TypeOf(L, 2));
    }
    Icon* icon = Icon::FromLua(L, 2);
    if (!icon) {
        return ScriptErrorf(L,
                            "Invalid call to SetNavigationModeIcon(mode,icon): icon is not a valid "
                            "QOR.Icon (%s,%s)",
                            TypeOf(L, 1), TypeOf(L, 2));
    }
    Navigator::SetNavigationModeIcon(mode, icon);
    return 0;
}

// Static like the setter, so the instance is ignored. A mode without an icon returns nothing, not
// an error.
int GetNavigationModeIcon(Navigator&, lua_State* L) {
    const int mode = ModeArgument(L, 1);
    if (mode < 0) {
        return ScriptErrorf(L,
                            "Invalid call to GetNavigationModeIcon(mode): mode is not a valid "
                            "NavigationMode (%s)",
                            TypeOf(L, 1));
    }
    return PushObjectOrNothing(L, Navigator::GetNavigationModeIcon(mode));
}

// The first flag asks for the pivot camera and returns at once, so the second is then not looked
// at. The second has a side effect: CopyCamera runs before the camera is fetched, and the script
// gets the state after it.
int GetCamera(Navigator& navigator, lua_State* L) {
    if (BooleanOr(L, 1, false)) return PushObjectOrNothing(L, navigator.GetPivotCamera());
    if (BooleanOr(L, 2, false)) navigator.CopyCamera(nullptr);
    return PushObjectOrNothing(L, navigator.GetCamera());
}

int GetToolQuantity(Navigator& navigator, lua_State* L) {
    lua_pushinteger(L, navigator.GetToolQuantity());
    return 1;
}

// Only name and type are required. The remaining arguments fall back to defaults when missing or
// of the wrong type, without an error. Whatever Navigator::AddTool returns is handed to the script
// as an integer.
int AddTool(Navigator& navigator, lua_State* L) {
    constexpr const char* SIGNATURE =
        "Invalid call to AddTool(name,type,icon,pivot,navigationMode,trackingTool,mouseButton,"
        "modifiers,status): ";
    const int count = Arguments(L);
    if (count < 2 || count > 9) {
        return ScriptErrorf(
            L, "Invalid call to AddTool(%d parameters): wrong number of parameters.", count);
    }
    if (!IsString(L, 1)) {
        return ScriptErrorf(L, "%sname is not a valid string (%s)", SIGNATURE, TypeOf(L, 1));
    }
    const int type = ScriptToInt(L, 2);
    if (type >= Navigator::TT_QUANTITY) {
        // Quotes the value rather than its type, because a number that is too large has the right
        // type and naming the type would not explain the refusal.
        return ScriptErrorf(L, "%stype is not a valid ToolType (%s)", SIGNATURE,
                            ScriptToString(L, 2).c_str());
    }
    // Taken as a std::string of its own, so the name does not depend on the Lua string afterwards.
    const std::string name = lua_tostring(L, 1);
    Icon* icon = Icon::FromLua(L, 3);
    if (!icon) {
        // Without an icon the later arguments are not read.
        lua_pushinteger(L, navigator.AddTool(name, type, nullptr, false, 0, false, -1, 0, ""));
        return 1;
    }
    const bool pivot = BooleanOr(L, 4, false);
    // A mode that is missing, not a number or too large silently becomes mode 0: passing 7 adds
    // the tool to mode 0.
    int mode = 0;
    if (IsScriptNumber(L, 5) && ScriptToInt(L, 5) < Navigator::MODE_QUANTITY) {
        mode = ScriptToInt(L, 5);
    }
    const bool tracking = BooleanOr(L, 6, false);
    // The defaults are the same as in the call without an icon above: -1 for the button and 0 for
    // the modifiers. They must be kept in step, or leaving out the icon would change the meaning
    // of the other defaults.
    const int button = IsScriptNumber(L, 7) ? ScriptToInt(L, 7) : -1;
    const int modifiers = IsScriptNumber(L, 8) ? ScriptToInt(L, 8) : 0;
    const std::string status = IsString(L, 9) ? lua_tostring(L, 9) : "";
    lua_pushinteger(
        L, navigator.AddTool(name, type, icon, pivot, mode, tracking, button, modifiers, status));
    return 1;
}

// The first four arguments are required and passed on as integers. After them come speed, positive
// key, negative key and key speed, each optional by position, so to give a key speed alone a
// script must fill the places before it, for instance with nil.
int SetupTool(Navigator& navigator, lua_State* L) {
    const int count = Arguments(L);
    if (count < 4) {
        return ScriptErrorf(
            L, "Invalid call to SetupTool(%d parameters): wrong number of parameters.", count);
    }
    const float speed = IsScriptNumber(L, 5) ? float(lua_tonumber(L, 5)) : 1.0f;
    // A key that is not given becomes -1; the help text treats negative codes as unbound. Speeds
    // default to 1, which leaves a step unscaled.
    const int positive = IsScriptNumber(L, 6) ? TruncateToInt(lua_tonumber(L, 6)) : -1;
    const int negative = IsScriptNumber(L, 7) ? TruncateToInt(lua_tonumber(L, 7)) : -1;
    const float keySpeed = IsScriptNumber(L, 8) ? float(lua_tonumber(L, 8)) : 1.0f;
    navigator.SetupTool(ScriptToInt(L, 1), ScriptToInt(L, 2), ScriptToInt(L, 3), ScriptToInt(L, 4),
                        speed, positive, negative, keySpeed);
    return 0;
}

// The name is required, while anchor and rectangle are optional. The result tells the script
// whether the navigator accepted the map.
int AttachAxisMap(Navigator& navigator, lua_State* L) {
    if (!IsString(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to AttachAxisMap(name,anchor,rectangle): name is not a "
                            "valid string (%s,%s,%s)",
                            TypeOf(L, 1), TypeOf(L, 2), TypeOf(L, 3));
    }
    // A missing anchor means ANCHOR_FIT, and a number above it is lowered to it, so a too large
    // anchor is not an error.
    int anchor = IsScriptNumber(L, 2) ? ScriptToInt(L, 2) : Navigator::ANCHOR_FIT;
    if (anchor > Navigator::ANCHOR_FIT) anchor = Navigator::ANCHOR_FIT;
    const Rectangle* given = ScriptValue<Rectangle>::FromLua(L, 3);
    // A third argument that is not a rectangle is treated like a missing one and replaced by a
    // default Rectangle.
    const Rectangle rect = given ? *given : Rectangle();
    return PushBoolean(L, navigator.AttachAxisMap(lua_tostring(L, 1), anchor, rect));
}

int GetAxisMap(Navigator& navigator, lua_State* L) {
    return PushObjectOrNothing(L, navigator.GetAxisMap());
}

// Passes false to the navigator only for an explicit false. No argument, nil, true and values of
// other types all pass true, so a script has to write GetAxisMapRect(false) to get the other
// rectangle.
int GetAxisMapRect(Navigator& navigator, lua_State* L) {
    const bool attached = IsBoolean(L, 1) && !lua_toboolean(L, 1);
    ScriptValue<Rectangle>::PushToLua(L, navigator.GetAxisMapRect(!attached));
    return 1;
}

// The rectangle has no default here: FromLua gives null for a wrong type, and that has to be
// turned into an error before the pointer is read. The sample returns as one Vector2f value.
int SampleAxisMap(Navigator& navigator, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(L,
                            "Invalid call to SampleAxisMap(rectangle): rectangle is not a valid "
                            "QOR.Rectangle (%s)",
                            TypeOf(L, 1));
    }
    ScriptValue<Vector2f>::PushToLua(L, navigator.SampleAxisMap(*rect));
    return 1;
}

// Takes exactly two numbers and returns nothing; the script gets no value to tell it what was
// computed.
int ComputeAxisMapAdjustedRect(Navigator& navigator, lua_State* L) {
    if (Arguments(L) != 2) {
        return ScriptErrorf(
            L,
            "Invalid call to ComputeAxisMapAdjustedRect(width,height): Wrong number "
            "of parameters (%d)",
            Arguments(L));
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(
            L,
            "Invalid call to ComputeAxisMapAdjustedRect(width,height): Either width "
            "or height is not a number. (%s.%s)",
            TypeOf(L, 1), TypeOf(L, 2));
    }
    navigator.ComputeAxisMapAdjustedRect(ScriptToInt(L, 1), ScriptToInt(L, 2));
    return 0;
}

// Any number is accepted as an index, although the message speaks of an integer. A null icon gives
// the script no value.
int GetToolIcon(Navigator& navigator, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(
            L, "Invalid call to GetToolIcon(toolIndex): toolIndex is not an integer (%s)",
            TypeOf(L, 1));
    }
    return PushObjectOrNothing(L, navigator.GetToolIcon(ScriptToInt(L, 1)));
}

// Passes no scene and a scale of 1, so a translation made by a script goes through geometry and
// does not depend on elapsed time. The fourth argument marks a key step and is false unless given
// as a boolean. A call (tool, 10, 0) on a rotation of speed 1 turns by 10 * 0.01 = 0.1.
int UseTool(Navigator& navigator, lua_State* L) {
    if (Arguments(L) > 4) {
        return ScriptErrorf(
            L, "Invalid call to UseTool(%d parameters): wrong number of parameters.", Arguments(L));
    }
    navigator.UseTool(ScriptToInt(L, 1), ScriptToInt(L, 2), ScriptToInt(L, 3),
                      BooleanOr(L, 4, false), nullptr, 1.0f);
    return 0;
}

// Returns four values in all cases, found, tool, action and positive, so a script can unpack them
// without testing first. When no binding matches they are false, -1, -1 and false, whatever the
// navigator left in the output variables.
int HasKeyBinding(Navigator& navigator, lua_State* L) {
    if (Arguments(L) != 2) {
        return ScriptErrorf(L,
                            "Invalid call to HasKeyBinding(%d parameters): wrong number of "
                            "parameters.",
                            Arguments(L));
    }
    int tool = -1, action = -1;
    bool positive = false;
    const bool found =
        navigator.HasKeyBinding(ScriptToInt(L, 1), ScriptToInt(L, 2), tool, action, positive);
    lua_pushboolean(L, found ? 1 : 0);
    lua_pushinteger(L, found ? tool : -1);
    lua_pushinteger(L, found ? action : -1);
    lua_pushboolean(L, found && positive ? 1 : 0);
    return 4;
}

// Unlike most methods here it has no defaults: exactly four arguments are needed and each is
// checked, in order, so the message names the first one that is wrong.
int SetToolKeyState(Navigator& navigator, lua_State* L) {
    constexpr const char* SIGNATURE =
        "Invalid call to SetToolKeyState(index,action,positive,down): ";
    if (Arguments(L) != 4) {
        return ScriptErrorf(L,
                            "Invalid call to SetToolKeyState(%d parameters): wrong number of "
                            "parameters.",
                            Arguments(L));
    }
    if (!IsScriptNumber(L, 1)) return ScriptErrorf(L, "%sindex is not a number.", SIGNATURE);
    // Something other than a number becomes -1 and fails the same test as a number out of range.
    // The action must be 0 or 1, since tools keep two actions.
    const int action = IsScriptNumber(L, 2) ? ScriptToInt(L, 2) : -1;
    if (action != 0 && action != 1) {
        return ScriptErrorf(L, "%saction is not a valid ActionType.", SIGNATURE);
    }
    if (!IsBoolean(L, 3)) return ScriptErrorf(L, "%spositive is not a boolean.", SIGNATURE);
    if (!IsBoolean(L, 4)) return ScriptErrorf(L, "%sdown is not a boolean.", SIGNATURE);
    navigator.SetToolKeyState(ScriptToInt(L, 1), action, lua_toboolean(L, 3) != 0,
                              lua_toboolean(L, 4) != 0);
    return 0;
}

// Runs one tick without crouching, fast movement, scene or time. The negative time gives a scale
// of 1, and with no scene neither collision nor falling takes place; in a walking mode the eye
// height is still brought towards standing.
int UseActiveKeyTools(Navigator& navigator, lua_State* L) {
    const int mode = ModeArgument(L, 1);
    if (mode < 0) {
        return ScriptErrorf(L,
                            "Invalid call to UseActiveKeyTools(mode): mode is not a valid "
                            "NavigationMode. (%s)",
                            TypeOf(L, 1));
    }
    return PushBoolean(L, navigator.UseActiveKeyTools(mode, false, false, nullptr, -1.0f));
}

// A negative result means that the mode has no tracking tool and is returned as no value, so a
// script tests for nil and not for -1.
int GetTrackingTool(Navigator& navigator, lua_State* L) {
    const int mode = ScriptToInt(L, 1);
    if (mode >= Navigator::MODE_QUANTITY) {
        return ScriptErrorf(L,
                            "Invalid call to GetTrackingTool(mode): mode is not a valid "
                            "NavigationMode. (%s)",
                            TypeOf(L, 1));
    }
    const int tool = navigator.GetTrackingTool(mode);
    if (tool < 0) return 0;
    lua_pushinteger(L, tool);
    return 1;
}

// Despite the name the result is not a boolean: it is the index of the matching tool, or no value
// if there is none. Index 0 counts as true in Lua, so a plain truth test works on it.
int HasButtonShortcut(Navigator& navigator, lua_State* L) {
    if (Arguments(L) != 3) {
        return ScriptErrorf(L,
                            "Invalid call to HasButtonShortcut(%d parameters): Wrong number of "
                            "parameters.",
                            Arguments(L));
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) {
        return ScriptError(L,
                           "Invalid call to HasButtonShortcut(mode,button,modifiers): Either mode, "
                           "button or modifiers is not a number.");
    }
    const int tool =
        navigator.HasButtonShortcut(ScriptToInt(L, 1), ScriptToInt(L, 2), ScriptToInt(L, 3));
    if (tool < 0) return 0;
    lua_pushinteger(L, tool);
    return 1;
}

// In contrast to HasButtonShortcut this one does answer with a boolean.
int HasButton(Navigator& navigator, lua_State* L) {
    if (Arguments(L) != 2) {
        return ScriptErrorf(L,
                            "Invalid call to HasButton(%d parameters): Wrong number of parameters.",
                            Arguments(L));
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptError(L,
                           "Invalid call to HasButton(button,index): Either button or index is not "
                           "a number.");
    }
    return PushBoolean(L, navigator.HasButton(ScriptToInt(L, 1), ScriptToInt(L, 2)));
}

// A mode outside 0..3 is an error here, not a false answer.
int SupportsNavigationMode(Navigator& navigator, lua_State* L) {
    const int mode = ModeArgument(L, 1);
    if (mode < 0) {
        return ScriptErrorf(L,
                            "Invalid call to SupportsNavigationMode(mode): mode is not a valid "
                            "NavigationMode. (%s)",
                            TypeOf(L, 1));
    }
    return PushBoolean(L, navigator.SupportsNavigationMode(mode));
}

// A string that cannot be used as an image is reported through the returned boolean; an error is
// raised only for an argument that is not a string.
int SetCrosshair(Navigator& navigator, lua_State* L) {
    if (!IsString(L, 1)) {
        return ScriptErrorf(
            L, "Invalid call to SetCrosshair(name): name is not a valid string (%s)", TypeOf(L, 1));
    }
    return PushBoolean(L, navigator.SetCrosshairImage(lua_tostring(L, 1)));
}

int GetCrosshair(Navigator& navigator, lua_State* L) {
    return PushObjectOrNothing(L, navigator.GetCrosshair());
}

// The pivot is read through the pointer, so the null check has to come first. The update flag is
// false unless a boolean is given.
int SetPivot(Navigator& navigator, lua_State* L) {
    const Vector3f* pivot = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!pivot) {
        return ScriptErrorf(L,
                            "Invalid call to SetPivot(pivot,update): pivot is not a valid "
                            "QOR.Vector3f (%s)",
                            TypeOf(L, 1));
    }
    navigator.SetPivot(*pivot, BooleanOr(L, 2, false));
    return 0;
}

int GetPivot(Navigator& navigator, lua_State* L) {
    ScriptValue<Vector3f>::PushToLua(L, navigator.GetPivot());
    return 1;
}

int GetGlobalScale(Navigator& navigator, lua_State* L) {
    lua_pushnumber(L, navigator.GetGlobalScale());
    return 1;
}

// Bound to more than one script name in METHODS. Calls to those names are accepted with any
// arguments, do nothing and return no value.
int Nothing(Navigator&, lua_State*) { return 0; }

int FixCameraBounds(Navigator& navigator, lua_State*) {
    navigator.FixCameraBounds();
    return 0;
}

int AdjustFov(Navigator& navigator, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to AdjustFov(ratio): ratio is not a valid number (%s)",
                            TypeOf(L, 1));
    }
    const float ratio = float(lua_tonumber(L, 1));
    // Set before the call so that the script receives defined numbers, ratio, 1 and 1, for any
    // output the navigator leaves alone. They are pushed in this order: field of view or extent,
    // height scale, width scale.
    float fovOrExtent = ratio, heightScale = 1.0f, widthScale = 1.0f;
    navigator.AdjustFov(ratio, fovOrExtent, heightScale, widthScale);
    lua_pushnumber(L, fovOrExtent);
    lua_pushnumber(L, heightScale);
    lua_pushnumber(L, widthScale);
    return 3;
}

int GetFixedCamera(Navigator& navigator, lua_State* L) {
    return PushObjectOrNothing(L, navigator.GetFixedCamera());
}

int UpdateCameraFrustum(Navigator& navigator, lua_State*) {
    navigator.UpdateCameraFrustum();
    return 0;
}

int SaveCameraCheckpoint(Navigator& navigator, lua_State*) {
    navigator.SaveCameraCheckpoint();
    return 0;
}

int GetIconToolsVisibility(Navigator& navigator, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(
            L,
            "Invalid call to Navigator::GetIconToolsVisibility(navigationmode): mode "
            "is not a number (%s)",
            TypeOf(L, 1));
    }
    return PushBoolean(L, navigator.GetIconToolsVisibility(ScriptToInt(L, 1)));
}

// Needs both arguments with their exact types; a missing flag is an error and not taken as false,
// so a call cannot hide the tools by accident.
int SetIconToolsVisibility(Navigator& navigator, lua_State* L) {
    if (!IsScriptNumber(L, 1) || !IsBoolean(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Navigator::SetIconToolsVisibility(mode,visible): mode "
                            "is not a number or visible is not a boolean (%s,%s)",
                            TypeOf(L, 1), TypeOf(L, 2));
    }
    navigator.SetIconToolsVisibility(ScriptToInt(L, 1), lua_toboolean(L, 2) != 0);
    return 0;
}

// Returns enabled, plane and acceleration in that order. Plane and acceleration are pushed even
// when gravity is off, so the script can always unpack three values.
int GetGravity(Navigator& navigator, lua_State* L) {
    Plane3f plane;
    float acceleration = 0.0f;
    const bool enabled = navigator.GetGravity(&plane, &acceleration);
    lua_pushboolean(L, enabled ? 1 : 0);
    ScriptValue<Plane3f>::PushToLua(L, plane);
    lua_pushnumber(L, acceleration);
    return 3;
}

// Accepts one, three or four arguments. Two are refused because a plane must come with its length.
// All checks are made before the navigator is touched, so a bad call leaves the gravity as it was.
int SetGravity(Navigator& navigator, lua_State* L) {
    const int count = Arguments(L);
    if (count != 1 && count != 3 && count != 4) {
        return ScriptErrorf(L,
                            "Invalid call to Navigator::SetGravity(enable) or "
                            "Navigator::SetGravity(enable,plane,length) or "
                            "Navigator::SetGravity(enable,plane,length,height): wrong number of "
                            "parameters (%d)",
                            count);
    }
    if (!IsBoolean(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Navigator::SetGravity(enable,...): enable is not "
                            "boolean (%s)",
                            TypeOf(L, 1));
    }
    // Used by the call with enable alone: the plane y = 0 with its normal along +y, and a length
    // of 9.8. The height stays at -1 unless a fourth argument replaces it, so the form with three
    // arguments passes -1 too.
    Plane3f plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    float length = 9.8f, height = -1.0f;
    if (count >= 3) {
        const Plane3f* given = ScriptValue<Plane3f>::FromLua(L, 2);
        if (!given || !IsScriptNumber(L, 3)) {
            // The fourth type is listed only when a fourth argument was given, so the message
            // mirrors the call as the script made it.
            const std::string fourth = count == 4 ? std::string(",") + TypeOf(L, 4) : "";
            return ScriptErrorf(L,
                                "Invalid call to Navigator::SetGravity(enable,plane,length) or "
                                "Navigator::SetGravity(enable,plane,length,height): wrong "
                                "parameter type (%s,%s,%s%s)",
                                TypeOf(L, 1), TypeOf(L, 2), TypeOf(L, 3), fourth.c_str());
        }
        plane = *given;
        length = float(lua_tonumber(L, 3));
    }
    if (count == 4) {
        if (!IsScriptNumber(L, 4)) {
            return ScriptErrorf(
                L,
                "Invalid call to Navigator::SetGravity(enable,plane,length,height): "
                "height is not a number (%s)",
                TypeOf(L, 4));
        }
        height = float(lua_tonumber(L, 4));
    }
    return PushBoolean(L, navigator.SetGravity(lua_toboolean(L, 1) != 0, plane, length, height));
}

// The strings are the names scripts use and need not match the function bound to them. The table
// is handed over without a length, so the null entry must stay last; a method added after it would
// not be found.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Navigator),
    ObjectMethodOf<&SetNavigationModeIcon>("SetNavigationModeIcon"),
    ObjectMethodOf<&GetNavigationModeIcon>("GetNavigationModeIcon"),
    ObjectMethodOf<&GetCamera>("GetCamera"),
    ObjectMethodOf<&GetToolQuantity>("GetToolQuantity"),
    ObjectMethodOf<&AddTool>("AddTool"),
    ObjectMethodOf<&SetupTool>("SetupTool"),
    ObjectMethodOf<&AttachAxisMap>("AttachAxisMap"),
    ObjectMethodOf<&GetAxisMap>("GetAxisMap"),
    ObjectMethodOf<&GetAxisMapRect>("GetAxisMapRect"),
    ObjectMethodOf<&SampleAxisMap>("SampleAxisMap"),
    ObjectMethodOf<&ComputeAxisMapAdjustedRect>("ComputeAxisMapAdjustedRect"),
    ObjectMethodOf<&GetToolIcon>("GetToolIcon"),
    ObjectMethodOf<&UseTool>("UseTool"),
    ObjectMethodOf<&HasKeyBinding>("HasKeyBinding"),
    ObjectMethodOf<&SetToolKeyState>("SetToolKeyState"),
    ObjectMethodOf<&UseActiveKeyTools>("UseActiveKeyTools"),
    ObjectMethodOf<&GetTrackingTool>("GetTrackingTool"),
    ObjectMethodOf<&HasButtonShortcut>("HasButtonShortcut"),
    ObjectMethodOf<&HasButton>("HasButton"),
    ObjectMethodOf<&SupportsNavigationMode>("SupportsNavigationMode"),
    ObjectMethodOf<&SetCrosshair>("SetCrosshair"),
    ObjectMethodOf<&GetCrosshair>("GetCrosshair"),
    ObjectMethodOf<&SetPivot>("SetPivot"),
    ObjectMethodOf<&GetPivot>("GetPivot"),
    ObjectMethodOf<&GetGlobalScale>("GetGlobalScale"),
    ObjectMethodOf<&Nothing>("GetGrid"),
    ObjectMethodOf<&FixCameraBounds>("FixCameraBounds"),
    ObjectMethodOf<&AdjustFov>("AdjustFov"),
    ObjectMethodOf<&GetFixedCamera>("GetFixedCamera"),
    ObjectMethodOf<&UpdateCameraFrustum>("UpdateCameraFrustum"),
    ObjectMethodOf<&SaveCameraCheckpoint>("SaveCameraCheckpoint"),
    ObjectMethodOf<&Nothing>("RestoreCameraCheckpoint"),
    ObjectMethodOf<&GetIconToolsVisibility>("GetIconToolsVisibility"),
    ObjectMethodOf<&SetIconToolsVisibility>("SetIconToolsVisibility"),
    ObjectMethodOf<&GetGravity>("GetGravity"),
    ObjectMethodOf<&SetGravity>("SetGravity"),
    ObjectMethod{nullptr, nullptr},
};

// "__call" is what makes QOR.Navigator(...) create a navigator. This table too ends with a null
// entry.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

// Gives 1 only if the state belongs to a virtual machine and the class registers with it,
// otherwise 0. The pointer is tested first, so registration is never tried with a null machine.
int LoadNavigatorClass(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return machine && Navigator::RegisterClass(machine) ? 1 : 0;
}

// The variable exists for its initialiser, which hands the loader to Application during static
// initialisation, before any script can ask for the class. Nothing reads it afterwards, hence the
// attribute. The order relative to such variables in other source files is not defined, so the
// loader must not count on it.
[[maybe_unused]] const bool g_slot = Application::SetScriptClass("Navigator", &LoadNavigatorClass);

}  // namespace

// Ties the method and function tables above to the class. It stands outside the unnamed namespace
// but in the same source file, since the tables are visible nowhere else.
QOR_IMPLEMENT_SCRIPT_CLASS(Navigator, ObjectScript::OBJECT, METHODS, Navigator::CONSTANTS,
                           FUNCTIONS)

}  // namespace QOR

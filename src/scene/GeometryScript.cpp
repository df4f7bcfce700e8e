// QOR.Geometry: the model bound, the program options, the texture-coordinate channels, the
// ambient-occlusion parameters and the collision mode, with the GT_, AO_ and CM_ constants.
#include "math/script/Matrix4Script.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/BoundingVolume.h"
#include "scene/Geometry.h"
#include "scripting/TransformationScript.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The string is returned by value, so its c_str() lasts just for the calling expression. Each use
// here passes it straight to ScriptErrorf and keeps no pointer.
std::string Who(const Geometry& g) { return g.GetQualifiedName(QN_LOG); }

// Builds the message from the object's name, the text and the script type of the argument at
// index. The text has to begin with the method's name, because the format puts a colon in front of
// it. Pass index for any argument but the first, or the message reports the type of the wrong
// value.
int Refuse(lua_State* L, const Geometry& g, const char* text, int index = 1) {
    return ScriptErrorf(L, "%s:%s (%s)", Who(g).c_str(), text, ScriptTypeName(L, index));
}

// With no argument this reads, with one it writes; the underscored functions written out in these
// script files follow the same convention.
int ModelBound(Geometry& g, lua_State* L) {
    if (lua_gettop(L) == 0) return PushObject(L, g.GetModelBound());
    const BoundingVolume* bound = BoundingVolume::FromLua(L, 1);
    if (!bound) return Refuse(L, g, "ModelBound does not receive a valid BoundingVolume!");
    // The contents are copied into the bound the geometry already has. The geometry's pointer
    // stays as it was, and the script's bound is not attached to it.
    g.GetModelBound()->CopyFrom(bound);
    return 0;
}

// The name handed on has no leading underscore, while the key in METHODS has one. The same holds
// for the four options below.
int CorePerPixel(Geometry& g, lua_State* L) {
    return ScriptProperty::Bool(L, g, "CorePerPixel", g.CorePerPixel);
}
int CorePerPixelHalfPrecision(Geometry& g, lua_State* L) {
    return ScriptProperty::Bool(L, g, "CorePerPixelHalfPrecision", g.CorePerPixelHalfPrecision);
}
int CoreSpecularClamp(Geometry& g, lua_State* L) {
    return ScriptProperty::Bool(L, g, "CoreSpecularClamp", g.CoreSpecularClamp);
}
int CorePlanarLODTexture(Geometry& g, lua_State* L) {
    return ScriptProperty::Bool(L, g, "CorePlanarLODTexture", g.CorePlanarLODTexture);
}
int OccluderProperty(Geometry& g, lua_State* L) {
    return ScriptProperty::Bool(L, g, "Occluder", g.Occluder);
}

// An absent argument and an explicit nil both mean true.
int UpdateMS(Geometry& g, lua_State* L) {
    bool normals = true;
    if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) {
        // The type is tested before the conversion because Lua counts every value but nil and
        // false as true: without this test UpdateMS(0) would run as UpdateMS(true).
        if (lua_type(L, 1) != LUA_TBOOLEAN) {
            return Refuse(L, g, "UpdateMS does not receive a valid boolean!");
        }
        normals = lua_toboolean(L, 1) != 0;
    }
    g.UpdateMS(normals);
    return 0;
}

int HasTCoordChannel(Geometry& g, lua_State* L) {
    // A call without arguments gets its own message, since there is no value whose type could be
    // reported.
    if (lua_gettop(L) == 0) {
        return ScriptErrorf(L, "%s:HasTCoordChannel expects a channel number!", Who(g).c_str());
    }
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, g, "HasTCoordChannel does not receive a valid channel number!");
    }
    // A channel the geometry lacks is an ordinary answer here, whereas GetTCoordChannel and
    // SetTCoordChannel raise an error for it.
    lua_pushboolean(L, g.HasTCoordChannel(ScriptToInt(L, 1)));
    return 1;
}

// Leaves one value on the stack in either case, with nil standing in when there is no machine or
// nothing was pushed. GetTCoordChannel relies on this for its fixed count of three results.
int PushTransformation(lua_State* L, Transformation& t) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!machine || t.PushToLua(machine, false) == 0) lua_pushnil(L);
    return 1;
}

int GetTCoordChannel(Geometry& g, lua_State* L) {
    if (lua_gettop(L) == 0) {
        return ScriptErrorf(L, "%s:GetTChoordChannel expects a channel number!", Who(g).c_str());
    }
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, g, "GetTCoordChannel does not receive a valid channel number!");
    }
    const int unit = ScriptToInt(L, 1);
    TCoordChannel* channel = g.GetTCoordChannel(unit);
    if (!channel) {
        return ScriptErrorf(L,
                            "%s:GetTCoordChannel does not have the requested channel number! (%d)",
                            Who(g).c_str(), unit);
    }
    // The channel number is already in unit, so the arguments can be dropped and the three results
    // start on an empty stack.
    lua_settop(L, 0);
    // The order local, world, matrix is that of arguments 2 to 4 of SetTCoordChannel. A script can
    // therefore write g:SetTCoordChannel(1, g:GetTCoordChannel(0)): the call in last place expands
    // to three values, which makes four arguments.
    PushTransformation(L, channel->Local);
    PushTransformation(L, channel->World);
    ScriptValue<Matrix4f>::PushToLua(L, channel->Matrix);
    return 3;
}

// Every argument and the channel itself are checked before the first assignment, so a refused call
// leaves the channel as it was. Keep new checks above the assignments.
int SetTCoordChannel(Geometry& g, lua_State* L) {
    // lua_gettop counts explicit nils too, so a nil in one of the four places passes this test and
    // is left to the checks below.
    if (lua_gettop(L) < 4) {
        return ScriptErrorf(
            L,
            "%s:SetTChoordChannel(channel,local,world,matrix) does not receive enough parameters!",
            Who(g).c_str());
    }
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, g, "SetTCoordChannel does not receive a valid channel number!");
    }
    const Transformation* local = TransformationScript::FromLua(L, 2);
    if (!local)
        return Refuse(L, g, "SetTCoordChannel does not receive a valid local Transformation!", 2);
    const Transformation* world = TransformationScript::FromLua(L, 3);
    if (!world)
        return Refuse(L, g, "SetTCoordChannel does not receive a valid world Transformation!", 3);
    const Matrix4f* matrix = ScriptValue<Matrix4f>::FromLua(L, 4);
    if (!matrix) {
        return Refuse(L, g, "SetTCoordChannel does not receive a valid homogeneous Matrix4f!", 4);
    }
    const int unit = ScriptToInt(L, 1);
    TCoordChannel* channel = g.GetTCoordChannel(unit);
    if (!channel) {
        return ScriptErrorf(L,
                            "%s:SetTCoordChannel does not have the requested channel number! (%d)",
                            Who(g).c_str(), unit);
    }
    // The three values are stored as given. World and Matrix are not derived from Local here, so
    // the script has to pass values that agree with each other.
    channel->Local = *local;
    channel->World = *world;
    channel->Matrix = *matrix;
    return 0;
}

int NoEffect(Geometry&, lua_State*) { return 0; }

int SetAOParameters(Geometry& g, lua_State* L) {
    // All eight places must be filled, even when the scene is to stay the same: a script then
    // passes nil as the eighth argument, which still counts.
    if (lua_gettop(L) < 8) {
        return ScriptErrorf(L,
                            "%s:SetAOParameters(UV set,map side,map crop,rays,ray length, ray "
                            "outset, self occlusion, scene) does not receive enough parameters!",
                            Who(g).c_str());
    }
    // Entry i describes script argument i + 1, so entry 2, the map crop, checks argument 3. The
    // scene has no entry because a missing one is not an error.
    static constexpr struct {
        bool boolean;
        const char* text;
    } ARGUMENTS[7] = {
        {false, "SetAOParameters does not receive a valid uv set number!"},
        {false, "SetAOParameters does not receive a valid map side number!"},
        {true, "SetAOParameters does not receive a valid map crop boolean!"},
        {false, "SetAOParameters does not receive a valid rays number!"},
        {false, "SetAOParameters does not receive a valid ray length number!"},
        {false, "SetAOParameters does not receive a valid ray outset number!"},
        {true, "SetAOParameters does not receive a valid self occlusion boolean!"},
    };
    // The loop ends before anything is stored, so one bad argument leaves all the parameters
    // unchanged.
    for (int i = 0; i < 7; ++i) {
        const bool valid =
            ARGUMENTS[i].boolean ? lua_type(L, i + 1) == LUA_TBOOLEAN : IsScriptNumber(L, i + 1);
        if (!valid) return Refuse(L, g, ARGUMENTS[i].text, i + 1);
    }
    Spatial* scene = Spatial::FromLua(L, 8);
    // A nil, or a value that yields no Spatial, keeps the current scene. It follows that this call
    // can replace the scene but cannot clear it.
    if (!scene) scene = g.GetAOScene();
    g.SetAOParameters(ScriptToInt(L, 1), ScriptToInt(L, 2), lua_toboolean(L, 3) != 0,
                      ScriptToInt(L, 4), static_cast<float>(lua_tonumber(L, 5)),
                      static_cast<float>(lua_tonumber(L, 6)), lua_toboolean(L, 7) != 0, scene);
    return 0;
}

// The pointer from GetAOParameter carries no type, so T must be the type in which that parameter
// is stored. A wrong T would compile and read the wrong bytes.
template <class T> T AOValue(const Geometry& g, int kind) {
    return *static_cast<const T*>(g.GetAOParameter(kind));
}

// Returns the eight values in the order in which SetAOParameters takes them.
int GetAOParameters(Geometry& g, lua_State* L) {
    lua_pushinteger(L, AOValue<int32_t>(g, Geometry::AO_UVW_SET));
    lua_pushinteger(L, AOValue<int32_t>(g, Geometry::AO_MAP_SIDE));
    lua_pushinteger(L, AOValue<bool>(g, Geometry::AO_MAP_CROP) ? 1 : 0);
    lua_pushinteger(L, AOValue<int32_t>(g, Geometry::AO_RAYS));
    lua_pushnumber(L, AOValue<float>(g, Geometry::AO_RAY_LENGTH));
    lua_pushnumber(L, AOValue<float>(g, Geometry::AO_RAY_OUTSET));
    lua_pushboolean(L, AOValue<bool>(g, Geometry::AO_SELF_OCCLUSION));
    PushObject(L, g.GetAOScene());
    return 8;
}

int SetCollisionMode(Geometry& g, lua_State* L) {
    // No separate count test is needed: an absent argument is not a number and ends in the same
    // refusal.
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetCollisionMode does not receive a valid number (%s)",
                            Who(g).c_str(), ScriptTypeName(L, 1));
    }
    g.SetCollisionMode(ScriptToInt(L, 1));
    return 0;
}

int GetCollisionMode(Geometry& g, lua_State* L) {
    lua_pushinteger(L, g.GetCollisionMode());
    return 1;
}

// Keys with an underscore belong to the functions that serve as properties, the others to methods
// called by name. The null pair closes the table, so new entries go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Geometry),
    ObjectMethodOf<&ModelBound>("_ModelBound"),
    ObjectMethodOf<&CorePerPixel>("_CorePerPixel"),
    ObjectMethodOf<&CorePerPixelHalfPrecision>("_CorePerPixelHalfPrecision"),
    ObjectMethodOf<&CoreSpecularClamp>("_CoreSpecularClamp"),
    ObjectMethodOf<&CorePlanarLODTexture>("_CorePlanarLODTexture"),
    ObjectMethodOf<&OccluderProperty>("_Occluder"),
    ObjectMethodOf<&UpdateMS>("UpdateMS"),
    ObjectMethodOf<&HasTCoordChannel>("HasTCoordChannel"),
    ObjectMethodOf<&GetTCoordChannel>("GetTCoordChannel"),
    ObjectMethodOf<&SetTCoordChannel>("SetTCoordChannel"),
    ObjectMethodOf<&NoEffect>("SetAOParameter"),
    ObjectMethodOf<&NoEffect>("GetAOParameter"),
    ObjectMethodOf<&SetAOParameters>("SetAOParameters"),
    ObjectMethodOf<&GetAOParameters>("GetAOParameters"),
    ObjectMethodOf<&SetCollisionMode>("SetCollisionMode"),
    ObjectMethodOf<&GetCollisionMode>("GetCollisionMode"),
    ObjectMethod{nullptr, nullptr},
};

// The values are taken from the enums of Geometry, so a renumbering in C++ reaches the scripts
// without a change here.
constexpr ObjectConstant CONSTANTS[] = {
    {"GT_POLYPOINT", Geometry::GT_POLYPOINT},
    {"GT_POLYLINE_SEGMENTS", Geometry::GT_POLYLINE_SEGMENTS},
    {"GT_POLYLINE_OPEN", Geometry::GT_POLYLINE_OPEN},
    {"GT_POLYLINE_CLOSED", Geometry::GT_POLYLINE_CLOSED},
    {"GT_TRIMESH", Geometry::GT_TRIMESH},
    {"GT_TRISTRIP", Geometry::GT_TRISTRIP},
    {"GT_TRIFAN", Geometry::GT_TRIFAN},
    {"AO_UVW_SET", Geometry::AO_UVW_SET},
    {"AO_MAP_SIDE", Geometry::AO_MAP_SIDE},
    {"AO_MAP_CROP", Geometry::AO_MAP_CROP},
    {"AO_RAYS", Geometry::AO_RAYS},
    {"AO_RAY_LENGTH", Geometry::AO_RAY_LENGTH},
    {"AO_RAY_OUTSET", Geometry::AO_RAY_OUTSET},
    {"AO_SELF_OCCLUSION", Geometry::AO_SELF_OCCLUSION},
    {"AO_SCENE", Geometry::AO_SCENE},
    {"CM_NONE", Geometry::CM_NONE},
    {"CM_BOUND", Geometry::CM_BOUND},
    {"CM_GEOMETRY", Geometry::CM_GEOMETRY},
    {"", -2},
};

}  // namespace

// No class functions are given, so unlike Light this class gets no "__call" entry from here.
QOR_IMPLEMENT_SCRIPT_CLASS(Geometry, Spatial::SCRIPT_CLASS, METHODS, CONSTANTS, nullptr)

}  // namespace QOR

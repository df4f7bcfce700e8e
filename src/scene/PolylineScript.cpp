// QOR.Polyline: the active quantity, the closed and contiguous flags and the segments (from
// 0; a segment number outside the line is refused). Lines are not constructed from scripts;
// width and smoothing are not reached from them.
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scene/ActiveQuantityScript.h"
#include "scene/Polyline.h"

namespace QOR {

namespace {

// The setter is a template argument, so SetClosed and SetContiguous share one check and one error
// text. The line arrives as a reference, so stack index 1 is the script's first argument.
template <void (Polyline::*Set)(bool)>
int SetFlag(Polyline& line, lua_State* L, const char* method) {
    // Strict on type, because lua_toboolean counts everything except nil and false as true: a
    // script passing 0 would otherwise switch the flag on.
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L, "%s:%s does not receive a valid boolean (%s)",
                            line.GetQualifiedName(QN_LOG).c_str(), method, ScriptTypeName(L, 1));
    }
    (line.*Set)(lua_toboolean(L, 1) != 0);
    return 0;
}

int SetClosed(Polyline& line, lua_State* L) {
    return SetFlag<&Polyline::SetClosed>(line, L, "SetClosed");
}

int SetContiguous(Polyline& line, lua_State* L) {
    return SetFlag<&Polyline::SetContiguous>(line, L, "SetContiguous");
}

int GetClosed(Polyline& line, lua_State* L) {
    lua_pushboolean(L, line.GetClosed());
    return 1;
}

int GetContiguous(Polyline& line, lua_State* L) {
    lua_pushboolean(L, line.GetContiguous());
    return 1;
}

int GetSegmentQuantity(Polyline& line, lua_State* L) {
    lua_pushinteger(L, line.GetSegmentQuantity());
    return 1;
}

// Returns two Lua values, the segment's start and end vectors, in that order.
int GetSegment(Polyline& line, lua_State* L) {
    Vector3f end0, end1;
    // The order of the tests matters: the argument is converted only once it is known to be a
    // number, and the ends are pushed only after the line has accepted the segment number.
    if (!IsScriptNumber(L, 1) || !line.GetSegment(ScriptToInt(L, 1), end0, end1)) {
        return ScriptErrorf(L, "%s:GetSegment does not receive a valid number (%s)",
                            line.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    ScriptValue<Vector3f>::PushToLua(L, end0);
    ScriptValue<Vector3f>::PushToLua(L, end1);
    return 2;
}

// The unqualified &SetClosed and its like name the wrappers above, not the members of Polyline.
// The entry with two null pointers ends the table.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Polyline),
    ObjectMethodOf<&SetActiveQuantity<Polyline>>("SetActiveQuantity"),
    ObjectMethodOf<&GetActiveQuantity<Polyline>>("GetActiveQuantity"),
    ObjectMethodOf<&SetClosed>("SetClosed"),
    ObjectMethodOf<&GetClosed>("GetClosed"),
    ObjectMethodOf<&SetContiguous>("SetContiguous"),
    ObjectMethodOf<&GetContiguous>("GetContiguous"),
    ObjectMethodOf<&GetSegmentQuantity>("GetSegmentQuantity"),
    ObjectMethodOf<&GetSegment>("GetSegment"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Polyline, Geometry::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR

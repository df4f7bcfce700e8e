// QOR.DlodNode: the constructor QOR.DlodNode(), the properties FixedLOD and ModelCenter,
// the centres, distances, mode, range ends and amounts, and the SM_ constants.
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scene/DlodNode.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Names the node at the start of the error messages below, so a script author can tell which
// object refused the call.
std::string Who(const DlodNode& node) { return node.GetQualifiedName(QN_LOG); }

int FixedLOD(DlodNode& node, lua_State* L) {
    return ScriptProperty::Bool(L, node, "FixedLOD", node.FixedLOD);
}

int ModelCenter(DlodNode& node, lua_State* L) {
    // The stack holds just the script's arguments, not the node, so an empty stack means a read
    // and index 1 is the new value.
    if (lua_gettop(L) == 0) {
        ScriptValue<Vector3f>::PushToLua(L, node.ModelCenter);
        return 1;
    }
    const Vector3f* center = ScriptValue<Vector3f>::FromLua(L, 1);
    // A value of the wrong type is refused before the node is touched.
    if (!center) return RefuseProperty(L, node, "ModelCenter", "Vector3f");
    // Takes effect at the next level choice, which computes the world centre from it.
    node.ModelCenter = *center;
    return 0;
}

int GetModelCenter(DlodNode& node, lua_State* L) {
    ScriptValue<Vector3f>::PushToLua(L, node.ModelCenter);
    return 1;
}

int GetWorldCenter(DlodNode& node, lua_State* L) {
    // The value from the last level choice: after a script moves ModelCenter or the node, the old
    // position is returned until a camera selects again.
    ScriptValue<Vector3f>::PushToLua(L, node.WorldCenter);
    return 1;
}

int SetModelDistance(DlodNode& node, lua_State* L) {
    // All three are checked before anything is stored, so a refused call changes nothing. The
    // message lists the type of each argument.
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) {
        return ScriptErrorf(L,
                            "%s:SetModelDistance(level,min,max): either level, min or max is not a "
                            "number (%s,%s,%s)",
                            Who(node).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2),
                            ScriptTypeName(L, 3));
    }
    // A level without an entry is appended at the end, so scripts should add levels in order from
    // 0.
    node.SetModelDistance(ScriptToInt(L, 1), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)));
    return 0;
}

// A getter of one level's distance: a level that is no number is refused.
template <float (DlodNode::*Get)(int) const>
int GetDistance(DlodNode& node, lua_State* L, const char* method) {
    // The getter is a template argument, so each wrapper below remains a plain function that the
    // method table can hold; the method name is passed for the message alone.
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:%s does not receive a valid number (%s)", Who(node).c_str(),
                            method, ScriptTypeName(L, 1));
    }
    // A level out of range is no error: the distance getters return 0 for it and GetAmount returns
    // -1.
    lua_pushnumber(L, (node.*Get)(ScriptToInt(L, 1)));
    return 1;
}

int GetModelMinDistance(DlodNode& node, lua_State* L) {
    return GetDistance<&DlodNode::GetModelMinDistance>(node, L, "GetModelMinDistance");
}
int GetModelMaxDistance(DlodNode& node, lua_State* L) {
    return GetDistance<&DlodNode::GetModelMaxDistance>(node, L, "GetModelMaxDistance");
}
int GetWorldMinDistance(DlodNode& node, lua_State* L) {
    return GetDistance<&DlodNode::GetWorldMinDistance>(node, L, "GetWorldMinDistance");
}
int GetWorldMaxDistance(DlodNode& node, lua_State* L) {
    return GetDistance<&DlodNode::GetWorldMaxDistance>(node, L, "GetWorldMaxDistance");
}
int GetAmount(DlodNode& node, lua_State* L) {
    return GetDistance<&DlodNode::GetAmount>(node, L, "GetAmount");
}

int SetSelectMode(DlodNode& node, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetSelectMode does not receive a valid number (%s)",
                            Who(node).c_str(), ScriptTypeName(L, 1));
    }
    // The number is stored unchecked. A mode outside the four SM_ constants builds no ranges, and
    // the next level choice leaves no child active.
    node.SetSelectMode(ScriptToInt(L, 1));
    return 0;
}

// A getter that takes no argument: any argument is refused.
int RefuseArguments(lua_State* L, const DlodNode& node, const char* method) {
    return ScriptErrorf(L, "%s:%s does not accept any parameters (%s)", Who(node).c_str(), method,
                        ScriptTypeName(L, 1));
}

int GetSelectMode(DlodNode& node, lua_State* L) {
    // Refuses extra arguments instead of ignoring them, which catches a getter called as if it
    // were a setter.
    if (lua_gettop(L) > 0) return RefuseArguments(L, node, "GetSelectMode");
    lua_pushinteger(L, node.GetSelectMode());
    return 1;
}

int GetMin(DlodNode& node, lua_State* L) {
    if (lua_gettop(L) > 0) return RefuseArguments(L, node, "GetMin");
    lua_pushnumber(L, node.GetMin());
    return 1;
}

int GetMax(DlodNode& node, lua_State* L) {
    if (lua_gettop(L) > 0) return RefuseArguments(L, node, "GetMax");
    lua_pushnumber(L, node.GetMax());
    return 1;
}

int SetMinMax(DlodNode& node, lua_State* L) {
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L, "%s:SetMinMax(min,max): either min or max is not a number (%s,%s)",
                            Who(node).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // The order of the two is not checked, and the script receives no result. This call is also
    // what enables ranges in the three modes other than SM_SCREENCOVERAGE_AUTO.
    node.SetMinMax(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)));
    return 0;
}

int SetAmount(DlodNode& node, lua_State* L) {
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(
            L, "%s:SetAmount(level,amount): either level or amount is not a number (%s,%s)",
            Who(node).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // A level without a child slot is ignored and raises no error, so a script must attach the
    // children first: with two children, just levels 0 and 1 are kept.
    node.SetAmount(ScriptToInt(L, 1), float(lua_tonumber(L, 2)));
    return 0;
}

// QOR.DlodNode(): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted, so QOR.DlodNode() gives 0 here and QOR.DlodNode(5) gives 1
    // and is refused.
    const int arguments = lua_gettop(L) - 1;
    if (arguments != 0) {
        return ScriptErrorf(
            L, "Invalid call to DlodNode(%d parameters): no parameters are required nor accepted",
            arguments);
    }
    // A new node is in SM_SCREENCOVERAGE_FROM_DISTANCE with no Min and Max given, so it shows no
    // level until the script calls SetMinMax or changes to the automatic mode.
    return PushObject(L, new DlodNode, true);
}

// Properties are entered with a leading underscore, which keeps them apart from the methods a
// script calls by name. New entries belong before the null entry that closes the table.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(DlodNode),
    ObjectMethodOf<&FixedLOD>("_FixedLOD"),
    ObjectMethodOf<&ModelCenter>("_ModelCenter"),
    ObjectMethodOf<&GetModelCenter>("GetModelCenter"),
    ObjectMethodOf<&GetWorldCenter>("GetWorldCenter"),
    ObjectMethodOf<&SetModelDistance>("SetModelDistance"),
    ObjectMethodOf<&GetModelMinDistance>("GetModelMinDistance"),
    ObjectMethodOf<&GetModelMaxDistance>("GetModelMaxDistance"),
    ObjectMethodOf<&GetWorldMinDistance>("GetWorldMinDistance"),
    ObjectMethodOf<&GetWorldMaxDistance>("GetWorldMaxDistance"),
    ObjectMethodOf<&SetSelectMode>("SetSelectMode"),
    ObjectMethodOf<&GetSelectMode>("GetSelectMode"),
    ObjectMethodOf<&SetMinMax>("SetMinMax"),
    ObjectMethodOf<&GetMin>("GetMin"),
    ObjectMethodOf<&GetMax>("GetMax"),
    ObjectMethodOf<&SetAmount>("SetAmount"),
    ObjectMethodOf<&GetAmount>("GetAmount"),
    ObjectMethod{nullptr, nullptr},
};

// The values come from the enum, so scripts, C++ and the mode number in saved files agree.
constexpr ObjectConstant CONSTANTS[] = {
    {"SM_DISTANCE", DlodNode::SM_DISTANCE},
    {"SM_SCREENCOVERAGE", DlodNode::SM_SCREENCOVERAGE},
    {"SM_SCREENCOVERAGE_FROM_DISTANCE", DlodNode::SM_SCREENCOVERAGE_FROM_DISTANCE},
    {"SM_SCREENCOVERAGE_AUTO", DlodNode::SM_SCREENCOVERAGE_AUTO},
    {"", -2},
};

// Lua runs __call when the class table itself is called and passes that table as the first
// argument, which is why Construct subtracts one.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

// Joins the three tables to the class and names the SwitchNode script class as its parent, so the
// tables must be defined above this point.
QOR_IMPLEMENT_SCRIPT_CLASS(DlodNode, SwitchNode::SCRIPT_CLASS, METHODS, CONSTANTS, FUNCTIONS)

}  // namespace QOR

// QOR.Node: the constructor, the child methods and, through indexing, every descendant by
// name. Script positions count filled slots only: position n is the n-th filled slot.
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/Node.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

// Answers the number of values pushed, 0 when no descendant has that exact name.
int Node::FindScriptField(lua_State* L, const char* name) {
    Spatial* found = FindByName(name ? name : "", false, false);
    if (!found) return 0;
    PushObject(L, found);
    return 1;
}

namespace {

// Index is the argument whose type the message reports. The result is passed on so that a method
// can refuse with a single return statement.
int Refuse(lua_State* L, const Node& node, const char* text, int index = 1) {
    return ScriptErrorf(L, "%s:%s (%s)", node.GetQualifiedName(QN_LOG).c_str(), text,
                        ScriptTypeName(L, index));
}

// A child that sits in no slot, such as a new one that was just refused, pushes nothing, so the
// script gets no value instead of a position.
int PushPosition(lua_State* L, const Node& node, const Spatial* child) {
    const int position = node.GetPositionOf(child);
    if (position == 0) return 0;
    lua_pushinteger(L, position);
    return 1;
}

// Differs from Node::GetQuantity, which counts empty slots too; with A, empty, B a script sees 2.
int GetQuantity(Node& node, lua_State* L) {
    lua_pushinteger(L, node.GetFilledQuantity());
    return 1;
}

int AttachChild(Node& node, lua_State* L) {
    Spatial* child = Spatial::FromLua(L, 1);
    if (!child) return Refuse(L, node, "AttachChild does not receive a valid Spatial!");
    node.AttachChild(child);
    return PushPosition(L, node, child);
}

int PrependChild(Node& node, lua_State* L) {
    Spatial* child = Spatial::FromLua(L, 1);
    if (!child) return Refuse(L, node, "PrependChild does not receive a valid Spatial!");
    node.PrependChild(child);
    return PushPosition(L, node, child);
}

int DetachChild(Node& node, lua_State* L) {
    Spatial* child = Spatial::FromLua(L, 1);
    if (!child) return Refuse(L, node, "DetachChild does not receive a valid Spatial!");
    // Must be read before detaching, since the child has no position afterwards. A Spatial that is
    // not a child gives 0 here, not an empty result.
    const int position = node.GetPositionOf(child);
    node.DetachChild(child);
    lua_pushinteger(L, position);
    return 1;
}

int DetachChildAt(Node& node, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, node, "DetachChildAt does not receive a valid index number!");
    }
    // Detaching leaves the slot but shifts the positions: once position 1 is taken out, the former
    // position 2 becomes 1. A script that empties a node by counting upwards would skip children.
    const int slot = node.GetSlotOfPosition(ScriptToInt(L, 1));
    if (slot >= 0) node.DetachChildAt(slot);
    return 0;
}

// A position that names no filled slot appends the child.
int SetChild(Node& node, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, node, "SetChild(index,child) does not receive a valid index number!");
    }
    const int position = ScriptToInt(L, 1);
    Spatial* child = Spatial::FromLua(L, 2);
    if (!child) {
        return ScriptErrorf(L, "%s:SetChild(%d,child) does not receive a valid Spatial child! (%s)",
                            node.GetQualifiedName(QN_LOG).c_str(), position, ScriptTypeName(L, 2));
    }
    // With A, empty, B, position 2 replaces B in slot 2. Position 3 gives slot -1, so the child
    // goes into a new slot 3 and the gap stays empty.
    node.SetChild(node.GetSlotOfPosition(position), child);
    return 0;
}

int GetChild(Node& node, lua_State* L) {
    if (!IsScriptNumber(L, 1))
        return Refuse(L, node, "GetChild does not receive a valid index number!");
    // A position without a filled slot becomes -1, for which Node::GetChild answers null, and
    // nothing is pushed.
    Spatial* child = node.GetChild(node.GetSlotOfPosition(ScriptToInt(L, 1)));
    return child ? PushObject(L, child) : 0;
}

int FindByName(Node& node, lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 1, name)) {
        return Refuse(L, node, "FindByName does not receive a valid child name!");
    }
    // An absent or non-boolean argument counts as true, so a plain FindByName(name) matches
    // substrings and may return the node itself, unlike a lookup by indexing.
    const bool bySubstring = lua_type(L, 2) == LUA_TBOOLEAN ? lua_toboolean(L, 2) != 0 : true;
    const bool includeSelf = lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true;
    Spatial* found = node.FindByName(name, bySubstring, includeSelf);
    return found ? PushObject(L, found) : 0;
}

// QOR.Node(): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: QOR.Node(5) has two values on the stack and is refused with
    // 1 parameter.
    const int arguments = lua_gettop(L) - 1;
    if (arguments != 0) {
        return ScriptErrorf(
            L, "Invalid call to Node(%d parameters): no parameters are required nor accepted",
            arguments);
    }
    return PushObject(L, new Node, true);
}

// The functions named here are the wrappers above, not Node's methods of the same names. The null
// entry closes the table and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Node),
    ObjectMethodOf<&GetQuantity>("GetQuantity"),
    ObjectMethodOf<&AttachChild>("AttachChild"),
    ObjectMethodOf<&PrependChild>("PrependChild"),
    ObjectMethodOf<&DetachChild>("DetachChild"),
    ObjectMethodOf<&DetachChildAt>("DetachChildAt"),
    ObjectMethodOf<&SetChild>("SetChild"),
    ObjectMethodOf<&GetChild>("GetChild"),
    ObjectMethodOf<&FindByName>("FindByName"),
    ObjectMethod{nullptr, nullptr},
};

// Lua runs __call when the class table itself is called and passes that table as the first
// argument.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Node, Spatial::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

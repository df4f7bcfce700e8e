// QOR.SwitchNode: the constructor QOR.SwitchNode(), the active slot and SN_INVALID_CHILD.
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/SwitchNode.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The node comes in as a reference, so stack index 1 is the first script argument, the slot; a
// value that is not a number ends in a script error and leaves the active slot as it was.
int SetActiveChild(SwitchNode& node, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetActiveChild does not receive a valid number (%s)",
                            node.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    // No range check is made here: -1 has the same effect as DisableAllChildren.
    node.SetActiveChild(ScriptToInt(L, 1));
    return 0;
}

// Returns the slot as stored, filled or not, so a script can get -1 or a slot that shows nothing.
int GetActiveChild(SwitchNode& node, lua_State* L) {
    lua_pushinteger(L, node.GetActiveChild());
    return 1;
}

int DisableAllChildren(SwitchNode& node, lua_State*) {
    node.DisableAllChildren();
    return 0;
}

// QOR.SwitchNode(): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: QOR.SwitchNode(5) leaves two values on the stack, giving 1
    // here, and is refused.
    const int arguments = lua_gettop(L) - 1;
    if (arguments != 0) {
        return ScriptErrorf(
            L, "Invalid call to SwitchNode(%d parameters): no parameters are required nor accepted",
            arguments);
    }
    return PushObject(L, new SwitchNode, true);
}

// The null entry closes the table, so new methods go before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SwitchNode),
    ObjectMethodOf<&SetActiveChild>("SetActiveChild"),
    ObjectMethodOf<&GetActiveChild>("GetActiveChild"),
    ObjectMethodOf<&DisableAllChildren>("DisableAllChildren"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"SN_INVALID_CHILD", SwitchNode::SN_INVALID_CHILD},
    {"", -2},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(SwitchNode, Node::SCRIPT_CLASS, METHODS, CONSTANTS, FUNCTIONS)

}  // namespace QOR

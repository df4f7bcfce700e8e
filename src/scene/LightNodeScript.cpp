// QOR.LightNode: the constructor QOR.LightNode([light]) and the light. A script cannot
// clear the light: nil is refused like any other value that is no Light.
#include "math/script/ScriptBinding.h"
#include "scene/LightNode.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int SetLight(LightNode& node, lua_State* L) {
    Light* light = Light::FromLua(L, 1);
    if (!light) {
        return ScriptErrorf(L, "%s:SetLight does not receive a valid Light (%s)",
                            node.GetQualifiedName(14).c_str(), ScriptTypeName(L, 1));
    }
    node.SetLight(light);
    return 0;
}

int GetLight(LightNode& node, lua_State* L) {
    return node.GetLight() ? PushObject(L, node.GetLight()) : 0;
}

// QOR.LightNode([light]): argument 1 is the class table.
int Construct(lua_State* L) {
    const int arguments = lua_gettop(L) - 1;
    Light* light = arguments == 1 ? Light::FromLua(L, 2) : nullptr;
    if (arguments > 1 || (arguments == 1 && !light)) {
        return ScriptErrorf(L,
                            "Invalid call to LightNode(%d parameters): either LightNode() or "
                            "LightNode(light)",
                            arguments);
    }
    return PushObject(L, new LightNode(light), true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(LightNode),
    ObjectMethodOf<&SetLight>("SetLight"),
    ObjectMethodOf<&GetLight>("GetLight"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(LightNode, Node::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

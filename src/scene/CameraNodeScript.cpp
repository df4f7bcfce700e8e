// QOR.CameraNode: the constructor QOR.CameraNode([camera]) and the camera. A script cannot
// clear the camera: nil is refused like any other value that is no Camera.
#include "math/script/ScriptBinding.h"
#include "scene/CameraNode.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int SetCamera(CameraNode& node, lua_State* L) {
    Camera* camera = Camera::FromLua(L, 1);
    if (!camera) {
        return ScriptErrorf(L, "%s:SetCamera does not receive a valid Camera (%s)",
                            node.GetQualifiedName(14).c_str(), ScriptTypeName(L, 1));
    }
    node.SetCamera(camera, Spatial::NO_TIME);
    return 0;
}

int GetCamera(CameraNode& node, lua_State* L) {
    return node.GetCamera() ? PushObject(L, node.GetCamera()) : 0;
}

// QOR.CameraNode([camera]): argument 1 is the class table.
int Construct(lua_State* L) {
    const int arguments = lua_gettop(L) - 1;
    Camera* camera = arguments == 1 ? Camera::FromLua(L, 2) : nullptr;
    if (arguments > 1 || (arguments == 1 && !camera)) {
        return ScriptErrorf(L,
                            "Invalid call to CameraNode(%d parameters): either CameraNode() or "
                            "CameraNode(camera)",
                            arguments);
    }
    return PushObject(L, new CameraNode(camera), true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(CameraNode),
    ObjectMethodOf<&SetCamera>("SetCamera"),
    ObjectMethodOf<&GetCamera>("GetCamera"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(CameraNode, Node::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

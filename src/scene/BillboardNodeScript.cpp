// QOR.BillboardNode: the constructor QOR.BillboardNode([camera]), AlignTo (a camera only:
// nil is refused too) and GetCamera (the camera faced; no value without one).
#include "object/QualifiedName.h"
#include "scene/BillboardNode.h"
#include "scene/ObjectNodeScript.h"

namespace QOR {

namespace {

// The traits ObjectNodeScript is instantiated with: the node and held types, the names as text,
// and the getter.
struct BillboardKind {
    using Node = BillboardNode;
    using Held = Camera;
    static constexpr const char* NODE = "BillboardNode";
    static constexpr const char* ARGUMENT = "camera";
    // Returns the camera faced, not the one held, so after AlignTo a script may still get the
    // camera of a followed renderer.
    static Camera* Get(const BillboardNode& node) { return node.GetCamera(); }
};
using Script = ObjectNodeScript<BillboardKind>;

int AlignTo(BillboardNode& node, lua_State* L) {
    Camera* camera = Camera::FromLua(L, 1);
    // Tested before the node is touched, so a refused argument leaves the held camera as it was.
    if (!camera) {
        return ScriptErrorf(L, "%s:AlignTo does not receive a valid Camera (%s)",
                            node.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    node.AlignTo(camera);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(BillboardNode),
    ObjectMethodOf<&AlignTo>("AlignTo"),
    ObjectMethodOf<&Script::Get>("GetCamera"),
    ObjectMethod{nullptr, nullptr},
};

// Lua runs __call when the class table itself is called, which is how QOR.BillboardNode(camera)
// reaches Construct.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Script::Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(BillboardNode, Node::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

// QOR.LightNode: the constructor QOR.LightNode([light]), SetLight and GetLight (see
// ObjectNodeScript).
#include "scene/LightNode.h"
#include "scene/ObjectNodeScript.h"

namespace QOR {

namespace {

// The traits through which ObjectNodeScript works on a LightNode. Set goes through SetLight, so a
// light attached by a script gets the same frame repair and update as one attached from C++.
struct LightKind {
    using Node = LightNode;
    using Held = Light;
    static constexpr const char* NODE = "LightNode";
    static constexpr const char* OBJECT = "Light";
    static constexpr const char* ARGUMENT = "light";
    static void Set(LightNode& node, Light* light) { node.SetLight(light); }
    static Light* Get(const LightNode& node) { return node.GetLight(); }
};
using Script = ObjectNodeScript<LightKind>;

// The null pair closes the table, so new methods go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(LightNode),
    ObjectMethodOf<&Script::Set>("SetLight"),
    ObjectMethodOf<&Script::Get>("GetLight"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Script::Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(LightNode, Node::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

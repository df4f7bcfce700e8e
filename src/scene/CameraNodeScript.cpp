// QOR.CameraNode: the constructor QOR.CameraNode([camera]), SetCamera and GetCamera (see
// ObjectNodeScript); a script sets a camera with the time of no update.
#include "scene/CameraNode.h"
#include "scene/ObjectNodeScript.h"

namespace QOR {

namespace {

struct CameraKind {
    using Node = CameraNode;
    using Held = Camera;
    static constexpr const char* NODE = "CameraNode";
    static constexpr const char* OBJECT = "Camera";
    static constexpr const char* ARGUMENT = "camera";
    static void Set(CameraNode& node, Camera* camera) { node.SetCamera(camera, Spatial::NO_TIME); }
    static Camera* Get(const CameraNode& node) { return node.GetCamera(); }
};
using Script = ObjectNodeScript<CameraKind>;

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(CameraNode),
    ObjectMethodOf<&Script::Set>("SetCamera"),
    ObjectMethodOf<&Script::Get>("GetCamera"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Script::Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(CameraNode, Node::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR

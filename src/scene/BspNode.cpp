/*
 * Splits a scene by a plane and has its parts visited in an order that suits the camera.
 * UpdateWorldData carries ModelPlane into world space; FindLeafContaining and CollectChildren both
 * test against the resulting WorldPlane, so an update has to come before either. CollectVisible
 * wraps the children in the node's effects and leaves their order to CollectChildren. Of the two
 * planes, only ModelPlane is streamed, dumped and cloned.
 */
#include "scene/BspNode.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BspNode, "De4.BspNode", Node)
QOR_IMPLEMENT_FACTORY(BspNode)
QOR_REGISTER_FACTORY(BspNode)

BspNode::BspNode() {
    for (int i = 0; i < 3; ++i) SetChild(i, nullptr);
}

BspNode::~BspNode() = default;

Spatial* BspNode::FindLeafContaining(const Vector3f& point) {
    BspNode* node = this;
    // A loop, not recursion: a tree of any depth answers without growing the stack.
    for (;;) {
        Spatial* positive = node->GetChild(0);
        Spatial* negative = node->GetChild(2);
        if (!positive && !negative) return node;
        // A point in the plane is not on the negative side, so it goes to slot 0, even when that
        // slot is empty and slot 2 is not.
        Spatial* candidate = node->WorldPlane.WhichSide(point) < 0 ? negative : positive;
        auto* next = DynamicCast<BspNode>(candidate);
        if (!next) return candidate;
        node = next;
    }
}

void BspNode::UpdateWorldData(double applicationTime) {
    Node::UpdateWorldData(applicationTime);
    // World has to be refreshed by the Node update first, or the plane would lag behind the node.
    WorldPlane = World.ApplyForward(ModelPlane);
}

void BspNode::CollectChildren(Culler& culler, bool noCull) {
    Spatial* p = GetChild(0);
    Spatial* q = GetChild(1);
    Spatial* n = GetChild(2);
    int cameraSide = 0;
    float facing = 0.0f;
    if (const Camera* camera = culler.ViewCamera) {
        const float d = WorldPlane.DistanceTo(camera->GetLocation());
        cameraSide = d < 0.0f ? -1 : (d > 0.0f ? 1 : 0);
        facing = WorldPlane.Normal.Dot(camera->GetVVector());
    }
    const int frustumSide = culler.WhichSide(WorldPlane);
    Spatial* order[3] = {nullptr, nullptr, nullptr};
    // Without a camera, or with it in the plane, cameraSide is 0 and all three slots are visited
    // whatever the frustum test says. In the one-sided case the coplanar child is left out too.
    if (cameraSide != 0 && frustumSide != 0) {
        // The view volume on one side: only that half-space.
        order[0] = frustumSide > 0 ? p : n;
    } else {
        // Across the plane: the half-space without the camera first, the camera's own last;
        // with the camera in the plane, the half-space it looks into first.
        const bool positiveFirst = cameraSide < 0 || (cameraSide == 0 && facing >= 0.0f);
        // A camera at distance -3 with the frustum across the plane gives p, q, n.
        order[0] = positiveFirst ? p : n;
        order[1] = q;
        order[2] = positiveFirst ? n : p;
    }
    for (Spatial* child : order) {
        if (child) child->TestAndCollectVisible(culler, noCull);
    }
}

void BspNode::CollectVisible(Culler& culler, bool noCull) {
    for (const ObjectPointer<Effect>& effect : m_effects) culler.Insert(this, effect);
    CollectChildren(culler, noCull);
    // One closing null pair for each effect opened above keeps the brackets balanced.
    for (size_t i = 0; i < m_effects.size(); ++i) culler.Insert(nullptr, nullptr);
}

// ---- Stream, dump, clone ---------------------------------------------------------------------

void BspNode::Load(Stream& stream, StreamLink* link) {
    Node::Load(stream, link);
    if (stream.HasFailed()) return;
    stream.ReadPlane3(ModelPlane);
}

void BspNode::Save(Stream& stream) const {
    Node::Save(stream);
    stream.WritePlane3(ModelPlane);
}

uint64_t BspNode::GetDiskUsed(const StreamVersion& version) const {
    // Four floats of 4 bytes: the normal and the constant.
    return Node::GetDiskUsed(version) + 16;
}

std::unique_ptr<StringTree> BspNode::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatPlane3("model plane =", ModelPlane));
    tree->AppendChild(Node::SaveStrings(nullptr));
    return tree;
}

void BspNode::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void BspNode::CloneData(Object* clone, CloneMap* map) const {
    Node::CloneData(clone, map);
    // WorldPlane is not copied; the copy derives its own at its next UpdateWorldData.
    if (auto* copy = DynamicCast<BspNode>(clone)) copy->ModelPlane = ModelPlane;
}

}  // namespace QOR

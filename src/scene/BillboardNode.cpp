/*
 * Turns a node toward a camera between its own spatial update and that of its children, so the
 * children build on the turned world transform in the same pass. One lookup decides which camera
 * counts, the followed renderer's or the held one, and the update asks it afresh each time.
 * Cloning first shares the held camera, and relinking then swaps it.
 */
#include "scene/BillboardNode.h"

#include "object/Main.h"
#include "renderer/Renderer.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BillboardNode, "QOR.BillboardNode", Node)
QOR_IMPLEMENT_FACTORY(BillboardNode)
QOR_REGISTER_FACTORY(BillboardNode)

BillboardNode::BillboardNode(Camera* camera) : ObjectNode<Camera>(camera) {}

BillboardNode::~BillboardNode() = default;

Camera* BillboardNode::GetCamera() const {
    return FollowRenderer ? FollowRenderer->GetCamera() : m_object.Get();
}

void BillboardNode::UpdateWorldData(double applicationTime) {
    if (UpdateEnabled) {
        Spatial::UpdateWorldData(applicationTime);
        if (const Camera* camera = GetCamera()) {
            SetLocalRotation(OrientYXZ(camera->GetLocation(), true, true));
            // At once, whether or not the caller keeps World.
            ComputeWorldTransform();
        }
    }
    UpdateChildren(applicationTime);
}

void BillboardNode::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void BillboardNode::CloneData(Object* clone, CloneMap* map) const {
    Node::CloneData(clone, map);
    auto* copy = DynamicCast<BillboardNode>(clone);
    if (!copy) return;
    copy->m_object = m_object;
    copy->FollowRenderer = FollowRenderer;
}

void BillboardNode::RelinkClone(CloneMap* map) {
    Node::RelinkClone(map);
    if (!map || !m_object) return;
    // CloneData left the original camera in m_object, which is the key looked up here; when it is
    // not found, the clone keeps sharing that camera.
    if (Object** found = map->Find(m_object.Get())) {
        if (auto* camera = DynamicCast<Camera>(*found)) m_object = camera;
    }
}

}  // namespace QOR

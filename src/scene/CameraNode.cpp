/*
 * Ties a camera to a scene graph node, with data flowing both ways. Attaching a camera copies its
 * frame into Local; each enabled update then turns Local into World and writes World back into the
 * camera, so a frame set directly on the camera lasts only until the next such update. The bound
 * pass follows the world pass because it reads World and the camera's fresh frame, and the culling
 * methods test the bounds it leaves behind.
 */
#include "scene/CameraNode.h"

#include "math/Matrix4.h"
#include "math/Vector4.h"
#include "object/Main.h"
#include "scene/BoxBV.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CameraNode, "QOR.CameraNode", Node)
QOR_IMPLEMENT_FACTORY(CameraNode)
QOR_REGISTER_FACTORY(CameraNode)

CameraNode::CameraNode(Camera* camera) : ObjectNode<Camera>(camera) {
    if (camera) TakeFrame();
}

CameraNode::~CameraNode() {
    m_helper = nullptr;
    m_symbolHelper = nullptr;
    m_frustumBound = nullptr;
}

// Needs a non-null m_object. R, U and D become columns 0, 1 and 2, the order UpdateWorldData reads
// back. Only Local changes, so World is stale until the next update.
void CameraNode::TakeFrame() {
    const Camera& camera = *m_object;
    Local.SetTranslate(camera.GetLocation());
    Local.SetRotate(Matrix3f(camera.GetRVector(), camera.GetUVector(), camera.GetDVector(), true));
}

void CameraNode::SetCamera(Camera* camera, double applicationTime) {
    m_object = camera;
    // Leaves before TakeFrame would dereference null; Local keeps its last placement.
    if (!camera) return;
    TakeFrame();
    // The camera's old frame now counts as relative to the parent: a camera at (1,0,0) under an
    // unrotated, unscaled parent at (5,0,0) ends at (6,0,0).
    UpdateGS(applicationTime, true);
}

Node& CameraNode::Helper(bool symbolOnly) {
    ObjectPointer<Node>& helper = symbolOnly ? m_symbolHelper : m_helper;
    // Created on first use and kept, so the returned reference is never to a null node.
    if (!helper) helper = new Node;
    return *helper;
}

BoundingVolume* CameraNode::GetHelperBound(bool symbolOnly) {
    return Helper(symbolOnly).WorldBound;
}

// ---- Updates -------------------------------------------------------------------------------

void CameraNode::UpdateWorldData(double applicationTime) {
    // Must come first, since the frame below is read from the World it computes.
    Node::UpdateWorldData(applicationTime);
    if (!UpdateEnabled || !m_object) return;
    const Matrix3f& rotate = World.GetRotate();
    m_object->SetFrame(World.GetTranslate(), rotate.GetColumn(2), rotate.GetColumn(1),
                       rotate.GetColumn(0), true);
}

void CameraNode::UpdateWorldBound() {
    if (!UpdateEnabled) return;
    Node::UpdateWorldBound();
    BoundingVolume& helper = *GetHelperBound(false);
    if (helper.GetBVType() == BoundingVolume::BV_SPHERE) {
        helper.SetCenter(World.GetTranslate());
        helper.SetRadius(0.0f);
        return;
    }
    if (helper.GetBVType() != BoundingVolume::BV_BOX) return;
    auto& box = static_cast<BoxBV&>(helper);
    Box3f& b = box.GetBox();
    b.Center = World.GetTranslate();
    GetWorldAxes(b.Axis);
    const bool sized = m_object || KeepSymbol;
    // Only the x scale counts. With a world scale of 2 and a helper scale of 1 the half-sizes
    // become 0.3, 0.2 and 0.1.
    const float s = m_helperScale * World.GetScale().x;
    b.Extent[0] = sized ? 0.15f * s : 0.0f;
    b.Extent[1] = sized ? 0.1f * s : 0.0f;
    b.Extent[2] = sized ? 0.05f * s : 0.0f;
    box.StoreOriginalExtents();
    // Copied before the frustum is added below, which keeps the symbol-only bound small.
    GetHelperBound(true)->CopyFrom(&box);
    if (!ShowFrustum || !m_object) return;

    Camera& camera = *m_object;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    if (!m_frustumBound) m_frustumBound = new BoxBV(true);
    Box3f& frustum = m_frustumBound->GetBox();
    if (camera.Perspective) {
        // The far top-right corner in view space: the projection's inverse applied to the
        // clip-space corner (1, 1, 1, 1); half the far distance along the view.
        const float h = dMax * 0.5f;
        // The matrices expect row vectors on the left; the transpose lets the inverse take the
        // corner as a column vector on the right.
        const Vector4f corner =
            camera.GetProjectionMatrix().Inverse().Transpose() * Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        const Vector4f far = corner / corner.w;
        // With the default perspective extents (near 1, far 2, sides 0.5) h is 1 and the far
        // corner is (1, 1), so the box reaches from the eye to the far plane.
        frustum.Center = camera.GetLocation() + h * camera.GetVVector();
        frustum.Extent[0] = far.x;
        frustum.Extent[1] = far.y;
        frustum.Extent[2] = h;
    } else {
        // Centred on the eye and reaching dMax both ways along D, so it also covers a negative
        // near distance such as the default -1.
        frustum.Center = camera.GetLocation();
        frustum.Extent[0] = rMax;
        frustum.Extent[1] = uMax;
        frustum.Extent[2] = dMax;
    }
    frustum.Axis[0] = camera.GetRVector();
    frustum.Axis[1] = camera.GetUVector();
    frustum.Axis[2] = camera.GetDVector();
    box.GrowToContain(m_frustumBound);
}

// ---- Culling -------------------------------------------------------------------------------

bool CameraNode::IsHelperVisible(Culler& culler) {
    return culler.IsVisibleFromAllPlanes(
        culler.UseHelperBounds ? GetHelperBound(false) : WorldBound.Get(), true);
}

void CameraNode::CollectHelper(Culler& culler, Node*) {
    // The culler's flag doubles as the symbolOnly argument: set, the symbol alone is tested;
    // clear, the bound that may include the frustum.
    if (culler.IsVisibleFromAllPlanes(GetHelperBound(culler.UseHelperBounds), false)) {
        culler.InsertHelper(this);
    }
}

void CameraNode::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR

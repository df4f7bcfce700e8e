/*
 * Moves a light's frame into the node's local transform on attachment and back out of the world
 * transform on each enabled update, and sizes the helper box used for culling. UpdateWorldData has
 * to run before UpdateWorldBound, because the helper box is placed along the DVector that the
 * former has just written. The helper node is made on first demand by GetHelperBound.
 */
#include "scene/LightNode.h"

#include <cmath>

#include "object/Main.h"
#include "scene/BoxBV.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(LightNode, "QOR.LightNode", Node)
QOR_IMPLEMENT_FACTORY(LightNode)
QOR_REGISTER_FACTORY(LightNode)

namespace {

// 2^-23.
constexpr float EPSILON = 1.1920929e-7f;

}  // namespace

LightNode::LightNode(Light* light) : ObjectNode<Light>(light) {
    if (light) TakeFrame(false);
}

LightNode::~LightNode() { m_helper = nullptr; }

void LightNode::TakeFrame(bool repair) {
    Light& light = *m_object;
    Local.SetTranslate(light.Position);
    const Vector3f& u = light.UVector;
    const Vector3f& r = light.RVector;
    Vector3f& d = light.DVector;
    // The repair changes the light itself, not just the node. The negated test also catches NaN
    // axes.
    if (repair && !(std::fabs(u.Dot(r)) < EPSILON && std::fabs(u.Dot(d)) < EPSILON &&
                    std::fabs(r.Dot(d)) < EPSILON)) {
        d.Normalize();
        // A direction along the y axis would be parallel to the usual reference and give a zero
        // cross product, so z is used instead.
        const Vector3f reference = std::fabs(1.0f - std::fabs(d.y)) < EPSILON
                                       ? Vector3f(0.0f, 0.0f, 1.0f)
                                       : Vector3f(0.0f, 1.0f, 0.0f);
        light.RVector = d.Cross(reference);
        light.RVector.Normalize();
        light.UVector = light.RVector.Cross(d);
    }
    Local.SetRotate(Matrix3f(light.RVector, light.UVector, light.DVector, true));
}

void LightNode::SetLight(Light* light) {
    m_object = light;
    if (!light) return;
    TakeFrame(true);
    UpdateGS(NO_TIME, true);
}

BoundingVolume* LightNode::GetHelperBound() {
    if (!m_helper) m_helper = new Node;
    return m_helper->WorldBound;
}

void LightNode::UpdateWorldData(double applicationTime) {
    Node::UpdateWorldData(applicationTime);
    if (!UpdateEnabled || !m_object) return;
    const Matrix3f& rotate = World.GetRotate();
    m_object->Position = World.GetTranslate();
    // Columns 0, 1 and 2 match the order R, U, D in which TakeFrame builds the rotation.
    m_object->RVector = rotate.GetColumn(0);
    m_object->UVector = rotate.GetColumn(1);
    m_object->DVector = rotate.GetColumn(2);
}

void LightNode::UpdateWorldBound() {
    if (!UpdateEnabled) return;
    Node::UpdateWorldBound();
    BoundingVolume& helper = *GetHelperBound();
    const Vector3f position = World.GetTranslate();
    if (helper.GetBVType() == BoundingVolume::BV_SPHERE) {
        helper.SetCenter(position);
        helper.SetRadius(0.0f);
        return;
    }
    if (helper.GetBVType() != BoundingVolume::BV_BOX) return;
    auto& box = static_cast<BoxBV&>(helper);
    Box3f& b = box.GetBox();
    b.Center = position;
    GetWorldAxes(b.Axis);
    if (!m_object) {
        b.Extent[0] = b.Extent[1] = b.Extent[2] = 0.0f;
        return;
    }
    const float s = m_helperScale * World.GetScale().x;
    const Vector3f& d = m_object->DVector;
    switch (m_object->Type) {
        case Light::LT_DIRECTIONAL:
            // With s = 1 the box runs from the light to 1 unit behind it and is 0.15 wide.
            b.Center = position - 0.5f * s * d;
            b.Extent[0] = b.Extent[1] = 0.075f * s;
            b.Extent[2] = 0.5f * s;
            break;
        case Light::LT_SPOT: {
            b.Center = position - 0.0833f * s * d;
            // At 45 degrees the tangent is 1, so the half width is 0.166 * s.
            b.Extent[0] = b.Extent[1] = std::tan(m_object->Angle) * 0.166f * s;
            b.Extent[2] = 0.0833f * s;
            break;
        }
        default:
            b.Extent[0] = b.Extent[1] = b.Extent[2] = 0.1f * s;
            break;
    }
    box.StoreOriginalExtents();
}

bool LightNode::IsHelperVisible(Culler& culler) {
    // UseHelperBounds chooses between the helper's bound and the node's whole world bound.
    return culler.IsVisibleFromAllPlanes(
        culler.UseHelperBounds ? GetHelperBound() : WorldBound.Get(), true);
}

void LightNode::CollectHelper(Culler& culler, Node*) {
    if (culler.IsVisibleFromAllPlanes(GetHelperBound(), false)) culler.InsertHelper(this);
}

void LightNode::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR

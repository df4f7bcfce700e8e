/*
 * Keeps a thin box along the line from a joint to its parent in step with the scene graph. The
 * data update computes the box relative to the bone from the two world positions, and the bound
 * update then shifts it into world space, so the second relies on the first having run. Culling
 * tests either that world box or the ordinary world bound, and hands the bone to the culler only
 * when bones are being collected.
 */
#include "scene/Bone.h"

#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoxBV.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Bone, "QOR.Bone", Node)
QOR_IMPLEMENT_FACTORY(Bone)
QOR_REGISTER_FACTORY(Bone)

namespace {

// 2^-23.
constexpr float EPSILON = 1.1920929e-7f;

}  // namespace

// Both volumes exist from construction on, so the helper getters and updates use them without a
// null test. The unit box is a starting value that the first update replaces.
Bone::Bone() : m_boneVolume(new BoxBV(true)), m_worldBoneVolume(new BoxBV(true)) {
    m_boneVolume->SetBox(Box3f(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                               Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1.0f, 1.0f,
                               1.0f));
    m_boneVolume->StoreOriginalExtents();
    m_worldBoneVolume->CopyFrom(m_boneVolume);
    m_worldBoneVolume->StoreOriginalExtents();
}

Bone::Bone(const std::string& name) : Bone() { SetName(name); }

Bone::~Bone() {
    m_worldBoneVolume = nullptr;
    m_boneVolume = nullptr;
}

BoxBV* Bone::GetHelper(bool relative) const {
    return relative ? m_boneVolume.Get() : m_worldBoneVolume.Get();
}

Box3f Bone::GetHelperBox(bool relative) const { return GetHelper(relative)->GetBox(); }

void Bone::UpdateWorldData(double applicationTime) {
    Node::UpdateWorldData(applicationTime);
    const Vector3f position = World.GetTranslate();
    Box3f box;
    if (const Spatial* parent = GetParent()) {
        // Points from the bone to its parent; Normalize makes it a unit vector and returns the old
        // length. With the parent 2 units up the y axis, half is 1, the centre (0, 1, 0) and the
        // extents 0.025, 0.025 and 1.
        Vector3f h = parent->World.GetTranslate() - position;
        const float half = 0.5f * h.Normalize();
        box.Center = half * h;
        // The cross product below vanishes for parallel vectors, so a bone running along y in
        // either direction takes x as its reference instead.
        const Vector3f reference = std::fabs(1.0f - std::fabs(h.y)) < EPSILON
                                       ? Vector3f(1.0f, 0.0f, 0.0f)
                                       : Vector3f(0.0f, 1.0f, 0.0f);
        box.Axis[0] = reference.Cross(h);
        box.Axis[0].Normalize();
        box.Axis[1] = h.Cross(box.Axis[0]);
        box.Axis[2] = h;
        box.Extent[0] = box.Extent[1] = 0.025f * half;
        box.Extent[2] = half;
    } else {
        // The world bound's box, held relative to the bone like every bone volume (a sphere
        // bound gives the cube around it).
        box = BoxBV::EnclosingBox(*WorldBound);
        box.Center = box.Center - position;
    }
    m_boneVolume->SetBox(box);
    m_boneVolume->StoreOriginalExtents();
}

void Bone::UpdateWorldBound() {
    Node::UpdateWorldBound();
    Box3f box = m_boneVolume->GetBox();
    // Placed at the bone itself, whatever the subtree below widens its bound to.
    box.Center = box.Center + World.GetTranslate();
    m_worldBoneVolume->SetBox(box);
    m_worldBoneVolume->StoreOriginalExtents();
}

void Bone::CollectVisible(Culler& culler, bool noCull) {
    Node::CollectVisible(culler, noCull);
    // The bone goes in without a visibility test of its own here, unlike in CollectHelper.
    if (culler.CollectBones) culler.InsertBone(this);
}

bool Bone::IsHelperVisible(Culler& culler) {
    if (!culler.CollectBones) return false;
    return culler.IsVisibleFromAllPlanes(culler.UseHelperBounds
                                             ? static_cast<BoundingVolume*>(m_worldBoneVolume.Get())
                                             : WorldBound.Get(),
                                         true);
}

void Bone::CollectHelper(Culler& culler, Node*) {
    if (culler.CollectBones && culler.IsVisibleFromAllPlanes(m_worldBoneVolume, false)) {
        culler.InsertBone(this);
    }
}

std::unique_ptr<StringTree> Bone::SaveStrings(const char*) const {
    return DumpOver(TYPE, GetName(), Node::SaveStrings(nullptr));
}

void Bone::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR

/*
 * Translates the per-kind limit settings of an FBX 5 file into calls on the node's limit set and
 * on the source pivot set of the node itself. Translation and scaling defaults live in the limits,
 * while the rotation default, rotation type and rotation axis live in the node's pivots. The view
 * holds no copy of these values, so each call acts on the node directly. A missing limit set,
 * limit or node is tested for at each call and leads to no change or a default answer.
 */
#include "fbx/scene/KFbxLimitsView.h"

#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxRotationOrder.h"

namespace QOR::Fbx {

namespace {

// Pivot sets store a rotation order as an item index, which is half the value the transform data
// works with (KFbxNode::SetRotationOrder doubles it again), hence the division by 2.
constexpr int SPHERIC_INDEX = KFbxRotationOrder::eSPHERIC_XYZ / 2;

}  // namespace

void KFbxLimitsView::SetAuto(int kind, bool automatic) {
    KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    if (!limits) return;
    limits->SetActive(!automatic);
    // Switching the rotation to manual also makes the source set's pre- and post-rotation count
    // for the limits only. Switching back to automatic does not touch that flag.
    if (kind == KFbxLimits::eROTATION && !automatic && mLimits->GetNode())
        mLimits->GetNode()->SetUseRotationSpaceForLimitOnly(KFbxNode::eSOURCE_SET, true);
}

bool KFbxLimitsView::GetAuto(int kind) const {
    const KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    return !limits || !limits->GetActive();
}

void KFbxLimitsView::SetEnable(int kind, bool enable) {
    KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    // GetEnable is true as soon as one bound is on, so enabling a kind with just its X minimum on
    // changes nothing; disabling it clears all six.
    if (!limits || GetEnable(kind) == enable) return;
    limits->SetMinActive(enable, enable, enable);
    limits->SetMaxActive(enable, enable, enable);
}

bool KFbxLimitsView::GetEnable(int kind) const {
    const KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    return limits && limits->GetAnyMinMaxActive();
}

void KFbxLimitsView::SetDefault(int kind, const KFbxVector4& value) {
    KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    if (!limits) return;
    if (kind == KFbxLimits::eROTATION) {
        if (mLimits->GetNode()) mLimits->GetNode()->SetPreRotation(KFbxNode::eSOURCE_SET, value);
        return;
    }
    // One value goes to both bounds, which pins the axis to it wherever the bounds are enabled.
    // GetDefault reads the minimum back.
    limits->SetMin(value);
    limits->SetMax(value);
}

KFbxVector4 KFbxLimitsView::GetDefault(int kind) const {
    const KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    if (!limits) return KFbxVector4();
    if (kind == KFbxLimits::eROTATION)
        return mLimits->GetNode() ? mLimits->GetNode()->GetPreRotation(KFbxNode::eSOURCE_SET)
                                  : KFbxVector4();
    return limits->GetMin();
}

void KFbxLimitsView::SetMin(int kind, const KFbxVector4& value) {
    if (KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr) limits->SetMin(value);
}

KFbxVector4 KFbxLimitsView::GetMin(int kind) const {
    const KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    return limits ? limits->GetMin() : KFbxVector4();
}

void KFbxLimitsView::SetMax(int kind, const KFbxVector4& value) {
    if (KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr) limits->SetMax(value);
}

KFbxVector4 KFbxLimitsView::GetMax(int kind) const {
    const KFbxLimits* limits = mLimits ? mLimits->GetLimits(kind) : nullptr;
    return limits ? limits->GetMax() : KFbxVector4();
}

void KFbxLimitsView::SetRotationEuler(bool euler) {
    if (mLimits && mLimits->GetNode())
        mLimits->GetNode()->SetRotationOrder(KFbxNode::eSOURCE_SET, euler ? 0 : SPHERIC_INDEX);
}

bool KFbxLimitsView::IsRotationEuler() const { return !IsRotationSpheric(); }

// The order starts at 0, so a view without a node reports Euler. The other Euler orders, such as
// index 3, also count as Euler here, though SetRotationEuler(true) writes index 0.
bool KFbxLimitsView::IsRotationSpheric() const {
    int order = 0;
    if (mLimits && mLimits->GetNode())
        mLimits->GetNode()->GetRotationOrder(KFbxNode::eSOURCE_SET, order);
    return order == SPHERIC_INDEX;
}

void KFbxLimitsView::SetRotationAxis(const KFbxVector4& axis) {
    if (mLimits && mLimits->GetNode())
        mLimits->GetNode()->SetPostRotation(KFbxNode::eSOURCE_SET, axis);
}

KFbxVector4 KFbxLimitsView::GetRotationAxis() const {
    return (mLimits && mLimits->GetNode())
               ? mLimits->GetNode()->GetPostRotation(KFbxNode::eSOURCE_SET)
               : KFbxVector4();
}

}  // namespace QOR::Fbx

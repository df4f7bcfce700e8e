/*
 * Keeps a boundary's curves as connected sources of its root property, with no list of its own, so
 * count, lookup and copying all go through the connections.
 */
#include "fbx/geometry/KFbxBoundary.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxBoundary* KFbxBoundary::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxBoundary>(manager, name);
}

KFbxBoundary* KFbxBoundary::CloneBoundary(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxBoundary>(this, container, cloneType);
}

bool KFbxBoundary::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxGeometry::ConstructFrom(source);
    KFbxProperty outer;
    KFbxProperty::InitBool(outer, this, OUTER_BOUNDARY, DTBool, false, false);
    const uint8_t no = 0;
    outer.Set(&no, eFbxBool);
    return result;
}

int KFbxBoundary::GetCurveCount() const {
    return RootProperty.GetSrcObjectCount(KFbxNurbsCurve::ClassId);
}

KFbxNurbsCurve* KFbxBoundary::GetCurve(int index) const {
    // The index counts only sources of the curve class, which is what makes the cast below valid.
    if (index < 0 || index >= GetCurveCount()) return nullptr;
    return static_cast<KFbxNurbsCurve*>(RootProperty.GetSrcObject(KFbxNurbsCurve::ClassId, index));
}

KFbxObject& KFbxBoundary::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    // Runs from the last curve to the first: destroying curve 2 of 3 leaves 0 and 1 at their
    // indices.
    for (int i = GetCurveCount() - 1; i >= 0; --i) GetCurve(i)->Destroy(false, false);
    KFbxGeometry::Copy(source);
    const auto& other = static_cast<const KFbxBoundary&>(source);
    // Clones are made without a container and connected one by one, which keeps the source's
    // order; a failed clone is skipped.
    for (int i = 0; i < other.GetCurveCount(); ++i)
        if (KFbxNurbsCurve* clone = other.GetCurve(i)->CloneNurbsCurve(nullptr, eDeepClone))
            RootProperty.ConnectSrcObject(clone);
    return *this;
}

}  // namespace QOR::Fbx

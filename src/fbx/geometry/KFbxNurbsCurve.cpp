/*
 * Sizes, measures and copies a NURBS curve whose points live in the geometry base and whose knots
 * live here. InitControlPoints sizes the knots from order, form and point count; the setters don't
 * resize them, so the stored count can differ from GetKnotCount.
 */
#include "fbx/geometry/KFbxNurbsCurve.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fbx/geometry/KFbxNurbsGrid.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxNurbsCurve* KFbxNurbsCurve::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxNurbsCurve>(manager, name);
}

KFbxNurbsCurve* KFbxNurbsCurve::CloneNurbsCurve(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxNurbsCurve>(this, container, cloneType);
}

void KFbxNurbsCurve::Destruct(bool recursive, bool dependents) {
    mKnots.Clear();
    mOrder = -1;
    KFbxGeometry::Destruct(recursive, dependents);
}

// With 10 points of order 4: 14 knots open, 15 closed, 17 periodic. The 64-bit sum can't overflow.
int KFbxNurbsCurve::GetKnotCount() const {
    int64_t knots = int64_t(GetControlPointsCount()) + mOrder;
    if (mForm == eCLOSED)
        knots += 1;
    else if (mForm == ePERIODIC)
        knots += int64_t(mOrder) - 1;
    if (knots < 0) return 0;
    // The value past the limit makes InitControlPoints leave the knots empty.
    return knots > KFbxNurbsGrid::MAX_KNOTS ? KFbxNurbsGrid::MAX_KNOTS + 1 : int(knots);
}

void KFbxNurbsCurve::InitControlPoints(int count, int form) {
    // GetKnotCount reads the form and points, so both are set first.
    mForm = form;
    KFbxGeometry::InitControlPoints(count < 0 ? 0 : count);
    mKnots.Clear();
    const int knots = GetKnotCount();
    if (knots > 0 && knots <= KFbxNurbsGrid::MAX_KNOTS) mKnots.AddZeroed(knots);
}

// Tests the weights, not mRational; false without points.
bool KFbxNurbsCurve::IsRational() const {
    const KFbxVector4* points = GetControlPoints();
    for (int i = 0; i < GetControlPointsCount(); ++i)
        if (std::fabs(points[i][3] - 1.0) > 1e-6) return true;
    return false;
}

KFbxObject& KFbxNurbsCurve::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxNurbsCurve&>(source);
    mKnots.Clear();
    mOrder = other.mOrder;
    mDimension = other.mDimension;
    InitControlPoints(other.GetControlPointsCount(), other.mForm);
    // The source's order may have changed since sizing: 14 knots stored at order 4 meet 13 here at
    // order 3, and 13 are copied.
    const int count =
        mKnots.GetCount() < other.mKnots.GetCount() ? mKnots.GetCount() : other.mKnots.GetCount();
    if (count > 0)
        std::memcpy(mKnots.GetArray(), other.mKnots.GetArray(), sizeof(double) * size_t(count));
    KFbxGeometry::Copy(source);
    return *this;
}

}  // namespace QOR::Fbx

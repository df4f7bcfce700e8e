/*
 * Sizes, copies and empties a NURBS surface whose state is split between the geometry's control
 * points, the grid and two multiplicity arrays kept here. InitControlPoints sets up all of them
 * together from orders set beforehand. Copy goes through it too, then overwrites the fresh
 * defaults with the source's values.
 */
#include "fbx/geometry/KFbxNurb.h"

#include <cstring>

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// A count below 1 or above MAX_KNOTS leaves the array empty, not partly filled.
void FillOnes(KBaseArray<int>& values, int count) {
    values.Clear();
    if (count <= 0 || count > KFbxNurbsGrid::MAX_KNOTS || !values.AddZeroed(count)) return;
    for (int i = 0; i < count; ++i) values[i] = 1;
}

// Copies only the shared length, so where the source has fewer entries the rest keep their 1.
void CopyInts(KBaseArray<int>& to, const KBaseArray<int>& from) {
    const int count = to.GetCount() < from.GetCount() ? to.GetCount() : from.GetCount();
    if (count > 0) std::memcpy(to.GetArray(), from.GetArray(), sizeof(int) * size_t(count));
}

}  // namespace

KFbxNurb* KFbxNurb::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxNurb>(manager, name);
}

KFbxNurb* KFbxNurb::CloneNurb(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxNurb>(this, container, cloneType);
}

void KFbxNurb::Reset() {
    ResetGrid();
    mUMultiplicities.Clear();
    mVMultiplicities.Clear();
}

void KFbxNurb::Destruct(bool recursive, bool dependents) {
    Reset();
    KFbxGeometry::Destruct(recursive, dependents);
}

void KFbxNurb::InitControlPoints(int uCount, int uForm, int vCount, int vForm) {
    InitGrid(uCount, uForm, vCount, vForm);
    const int points = GridPointCount();
    KFbxGeometry::InitControlPoints(points < 0 ? 0 : points);
    FillOnes(mUMultiplicities, GetUCount());
    FillOnes(mVMultiplicities, GetVCount());
}

KFbxObject& KFbxNurb::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxNurb&>(source);
    Reset();
    CopySettings(other);
    // Comes after the settings because the knot vectors are sized from the orders in force here.
    InitControlPoints(other.GetUCount(), other.GetUForm(), other.GetVCount(), other.GetVForm());
    CopyKnots(other);
    CopyInts(mUMultiplicities, other.mUMultiplicities);
    CopyInts(mVMultiplicities, other.mVMultiplicities);
    KFbxGeometry::Copy(source);
    return *this;
}

}  // namespace QOR::Fbx

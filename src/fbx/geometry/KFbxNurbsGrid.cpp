/*
 * Sizes, clears, copies and swaps the per-direction state of a NURBS grid. InitGrid stores counts
 * and forms, then sizes the knot vectors from them and the orders already held. A copy therefore
 * runs CopySettings, InitGrid and CopyKnots in that order.
 */
#include "fbx/geometry/KFbxNurbsGrid.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace QOR::Fbx {

namespace {

void SizeKnots(KBaseArray<double>& knots, int count) {
    // A count above the limit leaves the vector empty rather than cut short.
    knots.Clear();
    if (count > 0 && count <= KFbxNurbsGrid::MAX_KNOTS) knots.AddZeroed(count);
}

void CopyValues(KBaseArray<double>& to, const KBaseArray<double>& from) {
    const int count = to.GetCount() < from.GetCount() ? to.GetCount() : from.GetCount();
    if (count > 0) std::memcpy(to.GetArray(), from.GetArray(), sizeof(double) * size_t(count));
}

}  // namespace

int KFbxNurbsGrid::KnotCount(int count, int order, int form) {
    // Summed in 64 bits so that a huge count cannot overflow. With 5 points of order 4: 9 knots
    // open, 10 closed, 9 + 3 = 12 periodic.
    int64_t knots = int64_t(count) + order;
    if (form == ePERIODIC)
        knots += int64_t(order) - 1;
    else if (form == eCLOSED)
        knots += 1;
    if (knots < 0) return 0;
    return knots > MAX_KNOTS ? MAX_KNOTS + 1 : int(knots);
}

void KFbxNurbsGrid::InitGrid(int uCount, int uForm, int vCount, int vForm) {
    mUCount = uCount < 0 ? 0 : uCount;
    mVCount = vCount < 0 ? 0 : vCount;
    mUForm = uForm;
    mVForm = vForm;
    SizeKnots(mUKnots, GetUKnotCount());
    SizeKnots(mVKnots, GetVKnotCount());
}

void KFbxNurbsGrid::ResetGrid() {
    mUKnots.Clear();
    mVKnots.Clear();
    mUOrder = mVOrder = 0;
    mUCount = mVCount = 0;
    mUStep = mVStep = 0;
    mUForm = mVForm = eOPEN;
    mSurfaceMode = 4;
    mApplyFlipU = mApplyFlipV = false;
}

void KFbxNurbsGrid::CopySettings(const KFbxNurbsGrid& source) {
    mApplyFlipU = source.mApplyFlipU;
    mApplyFlipV = source.mApplyFlipV;
    mSurfaceMode = source.mSurfaceMode;
    mUOrder = source.mUOrder;
    mVOrder = source.mVOrder;
    mUStep = source.mUStep;
    mVStep = source.mVStep;
}

void KFbxNurbsGrid::CopyKnots(const KFbxNurbsGrid& source) {
    // Copies up to the shorter length; extra knots here keep their zeros.
    CopyValues(mUKnots, source.mUKnots);
    CopyValues(mVKnots, source.mVKnots);
}

void KFbxNurbsGrid::ExchangeDirections() {
    std::swap(mUOrder, mVOrder);
    std::swap(mUStep, mVStep);
    std::swap(mUForm, mVForm);
    std::swap(mUCount, mVCount);
    // The vectors move with their counts, so nothing is resized; the control points are not
    // reordered here.
    std::swap(mUKnots, mVKnots);
}

int KFbxNurbsGrid::GridPointCount() const {
    const int64_t points = int64_t(mUCount) * mVCount;
    return points > INT_MAX ? -1 : int(points);
}

}  // namespace QOR::Fbx

// KFbxNurbsGrid: what the two NURBS surface classes (KFbxNurb, KFbxNurbsSurface) share: per
// direction an order, a control-point count (the points form a U x V grid, U fastest), a
// display step, a form (0 periodic, 1 closed, 2 open) and a knot vector sized by the form,
// plus the surface display mode and the two flags that ask the writers for a converted copy
// (the exchange of U and V, and the re-indexing of per-point data).
//
// Knot counts: count + order when open, count + order + 1 when closed, count + 2 order - 1
// when periodic. The knot vectors are sized when the points are (InitControlPoints), from the
// orders set before; a later change of an order changes the knot count the rule gives, not
// the array, so readers and the evaluators take the smaller of the two.
#pragma once

#include "fbx/core/KBaseArray.h"

namespace QOR::Fbx {

class KFbxNurbsGrid {
public:
    enum EForm {
        ePERIODIC = 0,
        eCLOSED = 1,
        eOPEN = 2
    };
    // Knot vectors beyond this many knots are not allocated (a count from a damaged file).
    static constexpr int MAX_KNOTS = 1 << 24;

    // The knot-count rule; 0 when it would be negative, MAX_KNOTS + 1 when it would be more.
    static int KnotCount(int count, int order, int form);

    void SetOrder(int uOrder, int vOrder) {
        mUOrder = uOrder;
        mVOrder = vOrder;
    }
    int GetUOrder() const { return mUOrder; }
    int GetVOrder() const { return mVOrder; }
    void SetStep(int uStep, int vStep) {
        mUStep = uStep;
        mVStep = vStep;
    }
    int GetUStep() const { return mUStep; }
    int GetVStep() const { return mVStep; }
    int GetUCount() const { return mUCount; }
    int GetVCount() const { return mVCount; }
    int GetUForm() const { return mUForm; }
    int GetVForm() const { return mVForm; }
    void SetSurfaceMode(int mode) { mSurfaceMode = mode; }
    int GetSurfaceMode() const { return mSurfaceMode; }

    int GetUKnotCount() const { return KnotCount(mUCount, mUOrder, mUForm); }
    int GetVKnotCount() const { return KnotCount(mVCount, mVOrder, mVForm); }
    // The knots; NULL without them. The readers fill them after InitControlPoints.
    double* GetUKnotVector() const { return const_cast<double*>(mUKnots.GetArray()); }
    double* GetVKnotVector() const { return const_cast<double*>(mVKnots.GetArray()); }
    // The number of knots the vectors hold.
    int GetStoredUKnotCount() const { return mUKnots.GetCount(); }
    int GetStoredVKnotCount() const { return mVKnots.GetCount(); }

    void SetApplyFlipU(bool flag) { mApplyFlipU = flag; }
    void SetApplyFlipV(bool flag) { mApplyFlipV = flag; }
    bool GetApplyFlipU() const { return mApplyFlipU; }
    bool GetApplyFlipV() const { return mApplyFlipV; }

protected:
    // Counts and forms stored (a negative count as 0), the knot vectors replaced by zeroed
    // ones of the rule's sizes.
    void InitGrid(int uCount, int uForm, int vCount, int vForm);
    // No knots; orders, counts and steps 0; forms open; display mode 4; flags false.
    void ResetGrid();
    // The flags, display mode, orders and steps of the source (the caller sizes the grid).
    void CopySettings(const KFbxNurbsGrid& source);
    // The source's knots, as many as both vectors hold.
    void CopyKnots(const KFbxNurbsGrid& source);
    // Every U field exchanged with its V field.
    void ExchangeDirections();
    // U count x V count, or -1 when it does not fit an int.
    int GridPointCount() const;

    friend class KFbxGeometryConverter;

private:
    int mUOrder = 0;
    int mVOrder = 0;
    int mUCount = 0;
    int mVCount = 0;
    int mUStep = 0;
    int mVStep = 0;
    int mUForm = eOPEN;
    int mVForm = eOPEN;
    KBaseArray<double> mUKnots;
    KBaseArray<double> mVKnots;
    int mSurfaceMode = 4;
    bool mApplyFlipU = false;
    bool mApplyFlipV = false;
};

}  // namespace QOR::Fbx

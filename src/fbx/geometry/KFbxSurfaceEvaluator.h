// The surface evaluators: they turn a control grid into a regular grid of sample points with
// one normal per point, and can tell, for every sample, the weight of each control point that
// contributes to it (the table through which skins and shapes follow a surface into its
// mesh).
//
// KFBXSurfaceEvaluator evaluates a patch surface: per direction a fixed cubic basis (its
// matrix rows give the weights of the four window points as polynomials in t), a span shift
// (control points between the starts of two segments: 3 for Bezier, 2 for quadric Bezier, 1
// otherwise) and a step (samples per control-point interval). KFBXNURBSurfaceEvaluator
// evaluates a rational B-spline surface of any order from 1 to MAX_ORDER: its knots, checked
// before use, give the spans, each sampled step times; a closed direction wraps its control
// points and, where its knot vector is shorter than the spans need, continues the knots by
// their period.
//
// Control points lie row by row (point (u, v) at v x U count + u). Samples lie row by row as
// well: sample (c, r) at r x U grid count + c. The evaluators write x, y and z of the outputs
// (w is the caller's), own none of the arrays they are given, and keep the tables they
// compute until a setter changes what they depend on. Normals are dP/dv x dP/du, not
// normalised; the normals along an edge of the control grid that collapses to a point come
// from the neighbouring samples.
#pragma once

#include <vector>

#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxWeightTable;

class KFBXSurfaceEvaluator {
public:
    // Which array SetArray gives.
    enum EArray {
        eWEIGHTS = 0,
        eU_KNOTS = 1,
        eV_KNOTS = 2
    };
    // Beyond these the evaluation refuses (a count from a damaged file).
    static constexpr int MAX_GRID_COUNT = 1 << 16;
    static constexpr long long MAX_SAMPLES = 1 << 22;
    static constexpr int MAX_ORDER = 32;

    // The basis, order, span shift and step 4 of each direction from its patch type (0
    // "Bezier" to 4 "Linear"); another type keeps the defaults (order 4, shift 1, no basis).
    static KFBXSurfaceEvaluator* CreateForPatch(int uType, int vType);

    KFBXSurfaceEvaluator();
    virtual ~KFBXSurfaceEvaluator() = default;
    KFBXSurfaceEvaluator(const KFBXSurfaceEvaluator&) = delete;
    KFBXSurfaceEvaluator& operator=(const KFBXSurfaceEvaluator&) = delete;

    // Points, partial derivatives and normals of every sample into the outputs and, with a
    // table, the weights of the control points on the samples (source: control point,
    // destination: sample). False, nothing written, when the configuration cannot be
    // evaluated; GetError says why.
    bool Evaluate(KFbxWeightTable* table = nullptr);
    const char* GetError() const { return mError; }

    void SetUClosed(bool closed);
    void SetVClosed(bool closed);
    bool GetUClosed() const { return mU.mClosed; }
    bool GetVClosed() const { return mV.mClosed; }
    void SetUStep(int step);
    void SetVStep(int step);
    void SetUOrder(int order);
    void SetVOrder(int order);
    void SetUSpanShift(int shift);
    void SetVSpanShift(int shift);
    // Rows k of the window points, coefficients of t^3, t^2, t and 1.
    void SetUBasisMatrix(const double (&rows)[16]);
    void SetVBasisMatrix(const double (&rows)[16]);
    // The cardinal basis of tension s (s = 1 is "Cardinal"), order 4, span shift 1.
    void SetUCardinalTension(double tension);
    void SetVCardinalTension(double tension);
    // uCount x vCount points, row by row.
    void SetControlPoints(const KFbxVector4* points, int uCount, int vCount);
    // The weights (one per control point) and the knot vectors of a NURBS; nothing here.
    virtual void SetArray(int kind, const double* values, int count);
    // count samples of four doubles each; NULL for no output.
    void SetPointOutput(KFbxVector4* points, int count);
    void SetNormalOutput(KFbxVector4* normals, int count);

    // The number of samples of a direction; 0 when it cannot be evaluated.
    virtual int GetUGridCount() const;
    virtual int GetVGridCount() const;
    bool IsUStartDegenerate() const;
    bool IsUEndDegenerate() const;
    bool IsVStartDegenerate() const;
    bool IsVEndDegenerate() const;
    // dP/du and dP/dv of the last evaluation, one per sample.
    const std::vector<KFbxVector4>& GetUDerivatives() const { return mUDerivatives; }
    const std::vector<KFbxVector4>& GetVDerivatives() const { return mVDerivatives; }

protected:
    // One direction's settings and sample table: per sample the first control point of its
    // window (before wrapping) and the window's basis values and derivatives.
    struct Direction {
        bool mClosed = false;
        int mCount = 0;
        int mOrder = 4;
        int mStep = 4;
        int mSpanShift = 1;
        bool mHasBasis = false;
        double mBasis[16] = {};
        const double* mKnots = nullptr;
        int mKnotCount = 0;
        // The table.
        bool mDirty = true;
        int mWidth = 0;
        std::vector<int> mStarts;
        std::vector<double> mValues;
        std::vector<double> mDerivatives;
    };

    // The direction's sample table; false (with the reason) when it cannot be made.
    virtual bool BuildTable(Direction& direction) const;
    virtual int GridCount(const Direction& direction) const;
    virtual bool IsRational() const { return false; }
    void Fail(const char* reason) const { mError = reason; }

    Direction mU;
    Direction mV;
    const double* mWeights = nullptr;
    int mWeightCount = 0;

private:
    static void SetBasis(Direction& direction, const double (&rows)[16]);
    static void SetCardinal(Direction& direction, double tension);
    void CheckDegenerateEdges() const;
    void RepairDegenerateNormals(int uGrid, int vGrid);
    void FillWeightTable(KFbxWeightTable& table) const;

    const KFbxVector4* mControlPoints = nullptr;
    KFbxVector4* mPointOutput = nullptr;
    int mPointCapacity = 0;
    KFbxVector4* mNormalOutput = nullptr;
    int mNormalCapacity = 0;
    std::vector<KFbxVector4> mUDerivatives;
    std::vector<KFbxVector4> mVDerivatives;
    // The homogeneous control points (x w, y w, z w, w) and the blend of one row of windows.
    std::vector<KFbxVector4> mHomogeneous;
    std::vector<KFbxVector4> mRowBlend;
    std::vector<KFbxVector4> mRowDerivative;
    mutable bool mDegenerateCheckPending = true;
    mutable bool mDegenerate[4] = {};
    mutable const char* mError = "";
};

class KFBXNURBSurfaceEvaluator : public KFBXSurfaceEvaluator {
public:
    // The orders set; steps 4, both directions open.
    static KFBXNURBSurfaceEvaluator* CreateForNurb(int uOrder, int vOrder);

    void SetArray(int kind, const double* values, int count) override;

protected:
    bool BuildTable(Direction& direction) const override;
    int GridCount(const Direction& direction) const override;
    bool IsRational() const override { return true; }

private:
    // The knots of the direction, continued by their period for a closed direction whose
    // spans need more; empty (with the reason) when they are not usable.
    bool GetKnots(const Direction& direction, std::vector<double>& knots) const;
};

}  // namespace QOR::Fbx

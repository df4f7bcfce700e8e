/*
 * Samples a tensor-product surface, given as a patch or as a NURBS, on a grid and writes points,
 * normals and optional control point weights. Setters store settings and mark a direction dirty;
 * Evaluate checks them, rebuilds the dirty tables, blends the control points and repairs the
 * normals along collapsed edges. A direction's table holds, per sample, the first control point,
 * the basis values and their derivatives, so one Evaluate serves both kinds, while the NURBS class
 * supplies its own grid count, table and array setter. Control points, weights, knots and outputs
 * are used through the caller's pointers and must stay alive until Evaluate has run.
 */
#include "fbx/geometry/KFbxSurfaceEvaluator.h"

#include <cmath>
#include <cstring>

#include "fbx/core/KFbxNew.h"
#include "fbx/geometry/KFbxWeightTable.h"

namespace QOR::Fbx {

namespace {

// Knot intervals and basis denominators not longer than this count as empty.
constexpr double KNOT_EPSILON = 1e-8;
// Sizes the stack arrays of the basis code. GetKnots rejects orders above MAX_ORDER, which keeps
// the indices, at most the order, inside them.
constexpr int MAX_ORDER_STORAGE = KFBXSurfaceEvaluator::MAX_ORDER + 1;

// The patch bases by type code: order, span shift and the rows of the four window points.
struct PatchBasis {
    int mOrder;
    int mSpanShift;
    // Row k holds the cubic of window point k, highest power first: the first Bezier row -1, 3,
    // -3, 1 is (1 - t)^3. Bases of order 2 or 3 fill the unused rows with zeros, so the window is
    // 4 points wide for each type.
    double mRows[16];
};
// Indexed by the patch type code, so the order of the entries matters.
constexpr PatchBasis PATCH_BASES[] = {
    // "Bezier"
    {4, 3, {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0}},
    // "BezierQuadric"
    {3, 2, {0, 1, -2, 1, 0, -2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    // "Cardinal"
    {4, 1, {-0.5, 1, -0.5, 0, 1.5, -2.5, 0, 1, -1.5, 2, 0.5, 0, 0.5, -0.5, 0, 0}},
    // "BSpline"
    {4,
     1,
     {-1.0 / 6, 0.5, -0.5, 1.0 / 6, 0.5, -1, 0, 2.0 / 3, -0.5, 0.5, 0.5, 1.0 / 6, 1.0 / 6, 0, 0,
      0}},
    // "Linear"
    {2, 1, {0, 0, -1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// The remainder takes the sign of index in C++, hence the correction: with a count of 5, index 6
// gives 1 and index -1 gives 4. The count must not be 0.
int Wrap(int index, int count) {
    const int wrapped = index % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

// out must not overlap a or b, because out[0] is written before a[0] and b[0] are read.
void Cross(double* out, const double* a, const double* b) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The degree + 1 B-spline basis functions of a degree that do not vanish in span (knots[span],
// knots[span + 1]), those of indices span - degree to span, at t; a term whose denominator is
// not longer than KNOT_EPSILON is dropped.
void BasisFunctions(const double* knots, int span, int degree, double t, double* out) {
    double left[MAX_ORDER_STORAGE];
    double right[MAX_ORDER_STORAGE];
    out[0] = 1.0;
    for (int j = 1; j <= degree; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            const double term = denominator > KNOT_EPSILON ? out[r] / denominator : 0.0;
            out[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        out[j] = saved;
    }
}

}  // namespace

// ----- Patch evaluator -----

KFBXSurfaceEvaluator* KFBXSurfaceEvaluator::CreateForPatch(int uType, int vType) {
    KFBXSurfaceEvaluator* evaluator = KFbxNew<KFBXSurfaceEvaluator>();
    if (!evaluator) return nullptr;
    const int types[2] = {uType, vType};
    Direction* directions[2] = {&evaluator->mU, &evaluator->mV};
    for (int d = 0; d < 2; ++d) {
        // A type code outside the table is skipped: the direction gets no basis here, and
        // GridCount returns 0 for a direction without one.
        if (types[d] < 0 || types[d] > 4) continue;
        const PatchBasis& basis = PATCH_BASES[types[d]];
        directions[d]->mOrder = basis.mOrder;
        directions[d]->mSpanShift = basis.mSpanShift;
        directions[d]->mStep = 4;
        SetBasis(*directions[d], basis.mRows);
    }
    return evaluator;
}

KFBXSurfaceEvaluator::KFBXSurfaceEvaluator() = default;

// rows is a reference to an array, so sizeof covers all 16 doubles and not just a pointer. The
// order and span shift are left alone, so a caller that sets its own matrix must set matching
// values for them too.
void KFBXSurfaceEvaluator::SetBasis(Direction& direction, const double (&rows)[16]) {
    std::memcpy(direction.mBasis, rows, sizeof rows);
    direction.mHasBasis = true;
    direction.mDirty = true;
}

// Builds the cardinal rows for tension s; s = 1 gives exactly the Cardinal entry of PATCH_BASES,
// for example 2 - 1/2 = 1.5 and 1/2 - 3 = -2.5 in the second row. The order and span shift are set
// as well, since these rows need a window of 4 points that moves on by 1.
void KFBXSurfaceEvaluator::SetCardinal(Direction& direction, double s) {
    const double rows[16] = {-s / 2,    s,     -s / 2, 0, 2 - s / 2, s / 2 - 3, 0, 1,
                             s / 2 - 2, 3 - s, s / 2,  0, s / 2,     -s / 2,    0, 0};
    SetBasis(direction, rows);
    direction.mOrder = 4;
    direction.mSpanShift = 1;
}

// This and the setters below mark their direction dirty because its table depends on the value.
// The grid counts follow a change at once, so outputs must be sized after the last setter call.
void KFBXSurfaceEvaluator::SetUClosed(bool closed) {
    mU.mClosed = closed;
    mU.mDirty = true;
}
void KFBXSurfaceEvaluator::SetVClosed(bool closed) {
    mV.mClosed = closed;
    mV.mDirty = true;
}
void KFBXSurfaceEvaluator::SetUStep(int step) {
    mU.mStep = step;
    mU.mDirty = true;
}
void KFBXSurfaceEvaluator::SetVStep(int step) {
    mV.mStep = step;
    mV.mDirty = true;
}
void KFBXSurfaceEvaluator::SetUOrder(int order) {
    mU.mOrder = order;
    mU.mDirty = true;
}
void KFBXSurfaceEvaluator::SetVOrder(int order) {
    mV.mOrder = order;
    mV.mDirty = true;
}
void KFBXSurfaceEvaluator::SetUSpanShift(int shift) {
    mU.mSpanShift = shift;
    mU.mDirty = true;
}
void KFBXSurfaceEvaluator::SetVSpanShift(int shift) {
    mV.mSpanShift = shift;
    mV.mDirty = true;
}
void KFBXSurfaceEvaluator::SetUBasisMatrix(const double (&rows)[16]) { SetBasis(mU, rows); }
void KFBXSurfaceEvaluator::SetVBasisMatrix(const double (&rows)[16]) { SetBasis(mV, rows); }
void KFBXSurfaceEvaluator::SetUCardinalTension(double tension) { SetCardinal(mU, tension); }
void KFBXSurfaceEvaluator::SetVCardinalTension(double tension) { SetCardinal(mV, tension); }

// The points lie row by row with U running fastest: point (u, v) is at v * uCount + u. The pointer
// is kept, not the data. Call this again after editing the points in place, because it is what
// requests a new check for collapsed edges.
void KFBXSurfaceEvaluator::SetControlPoints(const KFbxVector4* points, int uCount, int vCount) {
    mControlPoints = points;
    mU.mCount = uCount;
    mV.mCount = vCount;
    mU.mDirty = mV.mDirty = true;
    mDegenerateCheckPending = true;
}

// The base evaluator ignores arrays; the NURBS version stores weights and knots.
void KFBXSurfaceEvaluator::SetArray(int, const double*, int) {}

// A null pointer turns the output off. Otherwise it needs room for the U grid count times the V
// grid count, or Evaluate fails.
void KFBXSurfaceEvaluator::SetPointOutput(KFbxVector4* points, int count) {
    mPointOutput = points;
    mPointCapacity = points ? count : 0;
}

void KFBXSurfaceEvaluator::SetNormalOutput(KFbxVector4* normals, int count) {
    mNormalOutput = normals;
    mNormalCapacity = normals ? count : 0;
}

int KFBXSurfaceEvaluator::GetUGridCount() const { return GridCount(mU); }
int KFBXSurfaceEvaluator::GetVGridCount() const { return GridCount(mV); }

// Segments (n - k) / s + 1 when open, (n - k) / s + k when closed, of s x p samples each, and
// the end sample of an open direction.
int KFBXSurfaceEvaluator::GridCount(const Direction& d) const {
    if (!d.mHasBasis || d.mCount < d.mOrder || d.mOrder < 1 || d.mStep < 1 || d.mSpanShift < 1)
        return 0;
    const long long segments = (d.mCount - d.mOrder) / d.mSpanShift + (d.mClosed ? d.mOrder : 1);
    const long long samples = (long long)d.mStep * d.mSpanShift * segments + (d.mClosed ? 0 : 1);
    return samples > MAX_GRID_COUNT ? 0 : int(samples);
}

// Per segment g (window from g x s), the samples t = i / m for i below m = s x p (and m itself
// for the last segment of an open direction); the derivatives carry 1 / (2 m).
bool KFBXSurfaceEvaluator::BuildTable(Direction& d) const {
    const int samples = GridCount(d);
    if (samples <= 0) {
        Fail(d.mHasBasis ? "the control points, step or span shift do not form a grid"
                         : "the patch type has no basis");
        return false;
    }
    const int m = d.mSpanShift * d.mStep;
    const int segments = (d.mCount - d.mOrder) / d.mSpanShift + (d.mClosed ? d.mOrder : 1);
    // The width is 4 whatever the order; the zero rows cancel the points beyond it.
    d.mWidth = 4;
    d.mStarts.clear();
    d.mValues.clear();
    d.mDerivatives.clear();
    // One factor for the whole direction: it changes the length of the normals, not their
    // direction.
    const double scale = 1.0 / (2.0 * m);
    for (int g = 0; g < segments; ++g) {
        // Only the last segment of an open direction samples t = 1. Elsewhere that place is t = 0
        // of the next segment and would be stored twice.
        const int last = (!d.mClosed && g == segments - 1) ? m : m - 1;
        for (int i = 0; i <= last; ++i) {
            const double t = double(i) / m;
            // The start is not reduced to the point count; readers of the table pass it through
            // Wrap.
            d.mStarts.push_back(g * d.mSpanShift);
            for (int k = 0; k < 4; ++k) {
                const double* row = d.mBasis + 4 * k;
                // Horner's scheme: the row -1, 3, -3, 1 at t = 0.5 gives ((-0.5 + 3) x 0.5 - 3) x
                // 0.5 + 1 = 0.125, and the next line gives the slope -0.75 before scaling.
                d.mValues.push_back(((row[0] * t + row[1]) * t + row[2]) * t + row[3]);
                d.mDerivatives.push_back(((3 * row[0] * t + 2 * row[1]) * t + row[2]) * scale);
            }
        }
    }
    return int(d.mStarts.size()) == samples;
}

// Every failure returns false with a message before anything is written to the outputs or the
// weight table.
bool KFBXSurfaceEvaluator::Evaluate(KFbxWeightTable* table) {
    // Must come before the grid counts: the NURBS count records its own error, which the test for
    // an empty grid keeps instead of its general message.
    mError = "";
    const int uGrid = GetUGridCount();
    const int vGrid = GetVGridCount();
    const int nU = mU.mCount;
    const int nV = mV.mCount;
    if (!mControlPoints || nU <= 0 || nV <= 0) {
        Fail("no control points");
        return false;
    }
    if (uGrid <= 0 || vGrid <= 0 || (long long)uGrid * vGrid > MAX_SAMPLES) {
        if (!*mError) Fail("the grid of samples is empty or too large");
        return false;
    }
    const int samples = uGrid * vGrid;
    if ((mPointOutput && mPointCapacity < samples) ||
        (mNormalOutput && mNormalCapacity < samples)) {
        Fail("an output holds fewer samples than the grid");
        return false;
    }
    const bool rational = IsRational();
    if (rational && (!mWeights || (long long)mWeightCount < (long long)nU * nV)) {
        Fail("the weights do not cover the control points");
        return false;
    }
    // The flag is cleared only after the table was built, so a failed direction is tried again on
    // the next call.
    for (Direction* d : {&mU, &mV}) {
        if (d->mDirty && !BuildTable(*d)) return false;
        d->mDirty = false;
    }
    if (mDegenerateCheckPending) CheckDegenerateEdges();

    // Points are stored as (xw, yw, zw, w), with w = 1 when not rational, so the blending loops
    // are the same for both cases.
    mHomogeneous.resize(size_t(nU) * nV);
    for (int j = 0; j < nU * nV; ++j) {
        const KFbxVector4& p = mControlPoints[j];
        const double w = rational ? mWeights[j] : 1.0;
        // Written as a negated test so that NaN fails too. Positive weights keep the divisor a[3]
        // of a NURBS sample above 0, as its basis functions are not negative and sum to 1.
        if (rational && !(w > 0.0 && std::isfinite(w))) {
            Fail("a control point's weight is not positive");
            return false;
        }
        mHomogeneous[size_t(j)] = KFbxVector4(p[0] * w, p[1] * w, p[2] * w, w);
    }
    mUDerivatives.assign(size_t(samples), KFbxVector4());
    mVDerivatives.assign(size_t(samples), KFbxVector4());
    mRowBlend.resize(size_t(nU));
    mRowDerivative.resize(size_t(nU));

    const int uWidth = mU.mWidth;
    const int vWidth = mV.mWidth;
    // Each grid row first blends the V window in every control column, then each sample blends the
    // U window over those results. A patch sample thus combines 4 blended columns instead of 16
    // control points.
    for (int r = 0; r < vGrid; ++r) {
        // The V window of the row blended along each control column.
        const double* bv = &mV.mValues[size_t(r) * vWidth];
        const double* dv = &mV.mDerivatives[size_t(r) * vWidth];
        for (int column = 0; column < nU; ++column) {
            double blend[4] = {0, 0, 0, 0};
            double derivative[4] = {0, 0, 0, 0};
            for (int a = 0; a < vWidth; ++a) {
                // Wrap carries a closed direction past its last point and keeps the zero-weighted
                // window points of an open one in range: a linear direction of 5 points has its
                // last window at 3, 4, 0, 1, where the last two count 0.
                const double* h =
                    mHomogeneous[size_t(Wrap(mV.mStarts[size_t(r)] + a, nV)) * nU + column].mData;
                for (int c = 0; c < 4; ++c) {
                    blend[c] += bv[a] * h[c];
                    derivative[c] += dv[a] * h[c];
                }
            }
            std::memcpy(mRowBlend[size_t(column)].mData, blend, sizeof blend);
            std::memcpy(mRowDerivative[size_t(column)].mData, derivative, sizeof derivative);
        }
        for (int c = 0; c < uGrid; ++c) {
            const double* bu = &mU.mValues[size_t(c) * uWidth];
            const double* du = &mU.mDerivatives[size_t(c) * uWidth];
            double a[4] = {0, 0, 0, 0};
            double au[4] = {0, 0, 0, 0};
            double av[4] = {0, 0, 0, 0};
            for (int b = 0; b < uWidth; ++b) {
                const int column = Wrap(mU.mStarts[size_t(c)] + b, nU);
                const double* blend = mRowBlend[size_t(column)].mData;
                const double* derivative = mRowDerivative[size_t(column)].mData;
                for (int k = 0; k < 4; ++k) {
                    a[k] += bu[b] * blend[k];
                    // The U derivative pairs U slopes with V values, and the V derivative below
                    // pairs U values with V slopes.
                    au[k] += du[b] * blend[k];
                    av[k] += bu[b] * derivative[k];
                }
            }
            double point[3];
            double pu[3];
            double pv[3];
            for (int k = 0; k < 3; ++k) {
                if (rational) {
                    point[k] = a[k] / a[3];
                    // Quotient rule for A / w: (A' - P w') / w. With A = 6, w = 2, A' = 5 and w' =
                    // 1, P is 3 and the derivative is (5 - 3) / 2 = 1.
                    pu[k] = (au[k] - point[k] * au[3]) / a[3];
                    pv[k] = (av[k] - point[k] * av[3]) / a[3];
                } else {
                    point[k] = a[k];
                    pu[k] = au[k];
                    pv[k] = av[k];
                }
            }
            const size_t sample = size_t(r) * uGrid + c;
            std::memcpy(mUDerivatives[sample].mData, pu, sizeof pu);
            std::memcpy(mVDerivatives[sample].mData, pv, sizeof pv);
            // Only x, y and z are written here and for the normals; the fourth component of an
            // output keeps its old value.
            if (mPointOutput) std::memcpy(mPointOutput[sample].mData, point, sizeof point);
            // The V derivative comes first, which fixes the side the normal points to. It is not
            // normalized.
            if (mNormalOutput) Cross(mNormalOutput[sample].mData, pv, pu);
        }
    }
    // Has to follow the loops, since it replaces edge normals using the derivatives of
    // neighbouring samples.
    RepairDegenerateNormals(uGrid, vGrid);
    if (table) FillWeightTable(*table);
    return true;
}

// A line of the control grid collapses when the summed absolute steps of x, of y and of z
// along it are all below 1e-8. An edge is degenerate when its row (column) or the one next to
// it collapses.
void KFBXSurfaceEvaluator::CheckDegenerateEdges() const {
    mDegenerateCheckPending = false;
    for (bool& flag : mDegenerate) flag = false;
    const int nU = mU.mCount;
    const int nV = mV.mCount;
    if (!mControlPoints || nU <= 0 || nV <= 0) return;
    // Absolute steps are summed so that a line returning to its start is not taken for a point: x
    // values 0, 1, 0 sum to 2. A line of one point has no steps and counts as collapsed.
    auto collapsed = [&](int first, int stride, int count) {
        double sums[3] = {0, 0, 0};
        for (int i = 1; i < count; ++i) {
            const KFbxVector4& a = mControlPoints[first + (i - 1) * stride];
            const KFbxVector4& b = mControlPoints[first + i * stride];
            for (int k = 0; k < 3; ++k) sums[k] += std::fabs(b[k] - a[k]);
        }
        return sums[0] < KNOT_EPSILON && sums[1] < KNOT_EPSILON && sums[2] < KNOT_EPSILON;
    };
    // The range tests let the calls below ask for a second or second-last line that does not exist
    // in a grid one point wide.
    auto column = [&](int u) { return u >= 0 && u < nU && collapsed(u, nU, nV); };
    auto row = [&](int v) { return v >= 0 && v < nV && collapsed(v * nU, 1, nU); };
    // The flags stand for U start, U end, V start and V end; RepairDegenerateNormals relies on
    // this order.
    mDegenerate[0] = column(0) || column(1);
    mDegenerate[1] = column(nU - 1) || column(nU - 2);
    mDegenerate[2] = row(0) || row(1);
    mDegenerate[3] = row(nV - 1) || row(nV - 2);
}

// This and the three queries below run the pending check on demand, so they also work before
// Evaluate.
bool KFBXSurfaceEvaluator::IsUStartDegenerate() const {
    if (mDegenerateCheckPending) CheckDegenerateEdges();
    return mDegenerate[0];
}
bool KFBXSurfaceEvaluator::IsUEndDegenerate() const {
    if (mDegenerateCheckPending) CheckDegenerateEdges();
    return mDegenerate[1];
}
bool KFBXSurfaceEvaluator::IsVStartDegenerate() const {
    if (mDegenerateCheckPending) CheckDegenerateEdges();
    return mDegenerate[2];
}
bool KFBXSurfaceEvaluator::IsVEndDegenerate() const {
    if (mDegenerateCheckPending) CheckDegenerateEdges();
    return mDegenerate[3];
}

// The samples along a collapsed edge share the normal that the derivatives next to the edge
// give.
void KFBXSurfaceEvaluator::RepairDegenerateNormals(int uGrid, int vGrid) {
    if (!mNormalOutput || uGrid < 2 || vGrid < 2) return;
    auto normalOf = [&](size_t vSample, size_t uSample) {
        double normal[3];
        Cross(normal, mVDerivatives[vSample].mData, mUDerivatives[uSample].mData);
        return KFbxVector4(normal[0], normal[1], normal[2], 0.0);
    };
    auto setColumn = [&](int c, const KFbxVector4& n) {
        for (int r = 0; r < vGrid; ++r)
            std::memcpy(mNormalOutput[size_t(r) * uGrid + c].mData, n.mData, 3 * sizeof(double));
    };
    auto setRow = [&](int r, const KFbxVector4& n) {
        for (int c = 0; c < uGrid; ++c)
            std::memcpy(mNormalOutput[size_t(r) * uGrid + c].mData, n.mData, 3 * sizeof(double));
    };
    const size_t last = size_t(uGrid) - 1;
    // Index of the first sample in the last row: 10 for a grid of 5 x 3, with rowBefore at 5.
    const size_t lastRow = size_t(vGrid - 1) * uGrid;
    const size_t rowBefore = size_t(vGrid - 2) * uGrid;
    // Each edge takes one normal, worked out at its first sample. Rows are set after columns, so a
    // corner shared by two degenerate edges ends with the row's normal.
    if (mDegenerate[0]) setColumn(0, normalOf(1, 0));
    if (mDegenerate[1]) setColumn(uGrid - 1, normalOf(last - 1, last));
    if (mDegenerate[2]) setRow(0, normalOf(0, size_t(uGrid)));
    if (mDegenerate[3]) setRow(vGrid - 1, normalOf(lastRow, rowBefore));
}

// Each sample's window points with their basis products (times the point's weight for a
// NURBS); products of 0 add nothing.
void KFBXSurfaceEvaluator::FillWeightTable(KFbxWeightTable& table) const {
    const int uGrid = int(mU.mStarts.size());
    const int vGrid = int(mV.mStarts.size());
    const bool rational = IsRational();
    for (int r = 0; r < vGrid; ++r) {
        for (int c = 0; c < uGrid; ++c) {
            const int sample = r * uGrid + c;
            for (int a = 0; a < mV.mWidth; ++a) {
                const double bv = mV.mValues[size_t(r) * mV.mWidth + a];
                const int row = Wrap(mV.mStarts[size_t(r)] + a, mV.mCount);
                for (int b = 0; b < mU.mWidth; ++b) {
                    const int point = row * mU.mCount + Wrap(mU.mStarts[size_t(c)] + b, mU.mCount);
                    double weight = bv * mU.mValues[size_t(c) * mU.mWidth + b];
                    if (rational) weight *= mWeights[point];
                    if (weight != 0.0) table.Add(point, sample, weight);
                }
            }
        }
    }
}

// ----- NURBS evaluator -----

KFBXNURBSurfaceEvaluator* KFBXNURBSurfaceEvaluator::CreateForNurb(int uOrder, int vOrder) {
    KFBXNURBSurfaceEvaluator* evaluator = KFbxNew<KFBXNURBSurfaceEvaluator>();
    if (!evaluator) return nullptr;
    evaluator->SetUOrder(uOrder);
    evaluator->SetVOrder(vOrder);
    evaluator->SetUStep(4);
    evaluator->SetVStep(4);
    evaluator->SetUClosed(false);
    evaluator->SetVClosed(false);
    return evaluator;
}

// Keeps the caller's pointer; a null array or a negative count is stored with a count of 0, which
// Evaluate then rejects where the array is needed. Other kinds are ignored.
void KFBXNURBSurfaceEvaluator::SetArray(int kind, const double* values, int count) {
    if (count < 0 || !values) count = 0;
    switch (kind) {
        case eWEIGHTS:
            // Weights mark nothing dirty because the tables hold only basis values; Evaluate reads
            // the weights afresh. Knots are built into the tables, so they must be set again after
            // a change in place.
            mWeights = values;
            mWeightCount = count;
            break;
        case eU_KNOTS:
            mU.mKnots = values;
            mU.mKnotCount = count;
            mU.mDirty = true;
            break;
        case eV_KNOTS:
            mV.mKnots = values;
            mV.mKnotCount = count;
            mV.mDirty = true;
            break;
        default:
            break;
    }
}

// Open: n + k knots at least. Closed: the spans reach n + 2k - 1 knots; those past the
// stored ones continue the knots by their period, the length of the n spans from knot k - 1.
bool KFBXNURBSurfaceEvaluator::GetKnots(const Direction& d, std::vector<double>& knots) const {
    knots.clear();
    const int n = d.mCount;
    const int k = d.mOrder;
    if (k < 1 || k > MAX_ORDER) {
        Fail("the order is outside 1 to 32");
        return false;
    }
    // A closed direction may have fewer points than its order, since its windows wrap around.
    if (n < 1 || (!d.mClosed && n < k)) {
        Fail("a direction has fewer control points than its order");
        return false;
    }
    if (!d.mKnots || d.mKnotCount < n + k) {
        Fail("a knot vector is shorter than its control points and order need");
        return false;
    }
    const int needed = d.mClosed ? n + 2 * k - 1 : n + k;
    const int stored = d.mKnotCount < needed ? d.mKnotCount : needed;
    knots.assign(d.mKnots, d.mKnots + stored);
    for (int i = 0; i < stored; ++i) {
        // Equal neighbours are allowed: repeated knots only make empty spans.
        if (!std::isfinite(knots[size_t(i)]) ||
            (i > 0 && knots[size_t(i)] < knots[size_t(i - 1)])) {
            Fail("a knot vector is not finite and non-decreasing");
            knots.clear();
            return false;
        }
    }
    if (stored < needed) {
        const double period = knots[size_t(n + k - 1)] - knots[size_t(k - 1)];
        if (!(period > KNOT_EPSILON)) {
            Fail("a closed knot vector has no period");
            knots.clear();
            return false;
        }
        for (int j = stored; j < needed; ++j) knots.push_back(knots[size_t(j - n)] + period);
    }
    return true;
}

// p x S + 1 samples when open, p x S when closed, for the S knot spans longer than 1e-8 among
// those of indices k - 1 to n - 1 (open) or n + k - 2 (closed).
int KFBXNURBSurfaceEvaluator::GridCount(const Direction& d) const {
    std::vector<double> knots;
    if (d.mStep < 1 || !GetKnots(d, knots)) return 0;
    const int last = d.mClosed ? d.mCount + d.mOrder - 2 : d.mCount - 1;
    long long spans = 0;
    for (int i = d.mOrder - 1; i <= last; ++i)
        if (knots[size_t(i) + 1] - knots[size_t(i)] > KNOT_EPSILON) ++spans;
    const long long samples = (long long)d.mStep * spans + (d.mClosed ? 0 : 1);
    // Needed because an open direction without spans would still count its end sample.
    if (spans == 0) return 0;
    return samples > MAX_GRID_COUNT ? 0 : int(samples);
}

// Span by span, the samples t = knot i + q (knot i+1 - knot i) / (p + 1e-8) for q below p (and
// q = p in the last span of an open direction), with the k basis functions of the span and
// their derivatives.
bool KFBXNURBSurfaceEvaluator::BuildTable(Direction& d) const {
    std::vector<double> knots;
    const int samples = GridCount(d);
    if (samples <= 0 || !GetKnots(d, knots)) {
        // Keeps the more exact message that GetKnots may already have recorded.
        if (!*GetError()) Fail("a direction has no knot span to sample");
        return false;
    }
    const int k = d.mOrder;
    const int degree = k - 1;
    const int last = d.mClosed ? d.mCount + k - 2 : d.mCount - 1;
    // The end sample belongs to the last span that is not empty, which repeated knots can place
    // before index last.
    int lastSpan = -1;
    for (int i = k - 1; i <= last; ++i)
        if (knots[size_t(i) + 1] - knots[size_t(i)] > KNOT_EPSILON) lastSpan = i;
    d.mWidth = k;
    d.mStarts.clear();
    d.mValues.clear();
    d.mDerivatives.clear();
    double lower[MAX_ORDER_STORAGE];
    double values[MAX_ORDER_STORAGE];
    for (int i = k - 1; i <= last; ++i) {
        const double length = knots[size_t(i) + 1] - knots[size_t(i)];
        if (length <= KNOT_EPSILON) continue;
        const int count = (!d.mClosed && i == lastSpan) ? d.mStep + 1 : d.mStep;
        for (int q = 0; q < count; ++q) {
            // The small addition keeps q = p just below the next knot and so inside the span: for
            // length 1 and p = 4 the last offset is about 0.9999999975.
            const double t = knots[size_t(i)] + q * length / (d.mStep + KNOT_EPSILON);
            BasisFunctions(knots.data(), i, degree, t, values);
            // For a closed direction this can reach n - 1, and Wrap then brings the rest of the
            // window back to the first points.
            d.mStarts.push_back(i - degree);
            d.mValues.insert(d.mValues.end(), values, values + k);
            // Order 1 is constant within a span, and degree - 1 would be negative below.
            if (degree == 0) {
                d.mDerivatives.push_back(0.0);
                continue;
            }
            // N'(j, p) = p (N(j, p - 1) / (u(j+p) - u(j)) - N(j+1, p - 1) / (u(j+p+1) - u(j+1))),
            // with the degree p - 1 functions of indices i - p + 1 to i.
            BasisFunctions(knots.data(), i, degree - 1, t, lower);
            // lower starts one function later than values, so function j is lower[r - 1] and
            // function j + 1 is lower[r]. The first and last functions have just one of the two
            // terms. For degree 1 and a span of length 1 this gives -1 and 1. Unlike the patch
            // table, the slopes are by the knot parameter, without a scale factor.
            for (int r = 0; r <= degree; ++r) {
                const int j = i - degree + r;
                double derivative = 0.0;
                if (r > 0) {
                    const double span = knots[size_t(j + degree)] - knots[size_t(j)];
                    if (span > KNOT_EPSILON) derivative += lower[r - 1] / span;
                }
                if (r < degree) {
                    const double span = knots[size_t(j + degree + 1)] - knots[size_t(j + 1)];
                    if (span > KNOT_EPSILON) derivative -= lower[r] / span;
                }
                d.mDerivatives.push_back(degree * derivative);
            }
        }
    }
    // Evaluate indexes the tables by the grid count, so the number of stored samples must equal
    // it.
    return int(d.mStarts.size()) == samples;
}

}  // namespace QOR::Fbx

/*
 * Re-expresses nine transform curves for another matrix set by going through a full matrix at each
 * sample. Convert drives the work: it evaluates the curves, builds the matrix with Compose under
 * the source set, and splits it with Decompose under the destination set. Results collect in nine
 * temporary curves and are copied back at the end, so a refused conversion leaves the inputs as
 * they were. The node form of Apply adds the unroll, resample and constant-key passes. Internally
 * the maths uses column-form Mat, and Col and Row translate at the border with KFbxMatrix.
 */
#include "fbx/animation/KFCurveFilterMatrixConverter.h"

#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterConstantKeyReducer.h"
#include "fbx/animation/KFCurveFilterResample.h"
#include "fbx/animation/KFCurveFilterUnroll.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;
using MSet = KFCurveFilterMatrixConverter::MatrixSet;
constexpr float THIRD = 0.33333334f;
// More samples than this (18 hours at 30 frames a second, nine curves) describe no animation
// anyone plays: the conversion is refused.
constexpr int64_t MAX_SAMPLES = 2000000;

// Matrices in column form (the transpose of KFbxMatrix's row-vector storage): a product A B
// applies B first.
struct Mat {
    // A new Mat is the identity. Translation, Scaling, Inverse and At rely on this and fill in
    // only the elements that differ.
    double a[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// The swapped indices transpose the matrix, which puts the translation in column 3, where the
// helpers below expect it.
Mat Col(const KFbxMatrix& m) {
    Mat out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.a[i][j] = m.Get(j, i);
    return out;
}

KFbxMatrix Row(const Mat& m) {
    KFbxMatrix out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.Set(j, i, m.a[i][j]);
    return out;
}

Mat operator*(const Mat& x, const Mat& y) {
    Mat out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += x.a[i][k] * y.a[k][j];
            out.a[i][j] = s;
        }
    return out;
}

// Inverse of an affine matrix (a singular block inverts to zero).
Mat Inverse(const Mat& m) {
    // The 3x3 block is inverted by cofactors over the determinant, and the translation becomes
    // minus that inverse times the old translation. A uniform scale of 2 with an X translation of
    // 6 inverts to a scale of 0.5 and a translation of -3. The bottom row is taken to be 0, 0, 0,
    // 1 and is not read.
    const auto& a = m.a;
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    Mat out;
    // Only a determinant of exactly zero takes this path, such as one from a zero scale. It avoids
    // dividing by zero and leaves the translation at zero too.
    if (det == 0.0) {
        for (auto& row : out.a) std::fill(row, row + 4, 0.0);
        out.a[3][3] = 1.0;
        return out;
    }
    const double d = 1.0 / det;
    out.a[0][0] = c00 * d;
    out.a[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * d;
    out.a[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * d;
    out.a[1][0] = c01 * d;
    out.a[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * d;
    out.a[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * d;
    out.a[2][0] = c02 * d;
    out.a[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * d;
    out.a[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * d;
    for (int i = 0; i < 3; ++i)
        out.a[i][3] = -(out.a[i][0] * a[0][3] + out.a[i][1] * a[1][3] + out.a[i][2] * a[2][3]);
    return out;
}

Mat Translation(const double* t) {
    Mat out;
    for (int i = 0; i < 3; ++i) out.a[i][3] = t[i];
    return out;
}

Mat Scaling(const double* s) {
    Mat out;
    for (int i = 0; i < 3; ++i) out.a[i][i] = s[i];
    return out;
}

Mat Linear(const Mat& m) {
    Mat out = m;
    for (int i = 0; i < 3; ++i) out.a[i][3] = 0.0;
    return out;
}

bool IsIdentity(const KFbxMatrix& m) {
    // The tolerance applies to each element separately. A matrix that passes is later replaced by
    // an exact identity in At, so tiny deviations drop out of the products.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(m.Get(i, j) - (i == j ? 1.0 : 0.0)) > 1e-6) return false;
    return true;
}

// The set's matrix at a position, or the identity when the position is.
Mat At(const MSet& set, int k) { return set.mIdentity[k] ? Mat() : Col(set.mMatrix[k]); }

Mat ComposeCol(const MSet& set, const double* t, const Mat& r, const double* s) {
    // Builds the product from left to right, so the rightmost factor acts first on a point.
    // Decompose depends on this exact order: any change here must be matched in its before,
    // between and after products.
    Mat m = Col(set.mMatrix[0]) * At(set, 1) * Translation(t) * At(set, 2);
    if (!set.mIdentity[8]) {
        // Positions 9 and 10 enter the product only here, as substitutes when position 3 or 4 is
        // the identity.
        Mat b = !set.mIdentity[3] ? At(set, 3) : At(set, 9);
        b = b * r;
        b = b * (!set.mIdentity[4] ? At(set, 4) : At(set, 10));
        b = b * At(set, 8);
        // Only the translation of b is kept. It is the scaling offset turned by the rotations,
        // which allows it to be applied ahead of the rotation block: an offset of (1, 0, 0) under
        // a 90 degree turn about Z adds (0, 1, 0).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) b.a[i][j] = i == j ? 1.0 : 0.0;
        m = m * b;
    }
    const Mat pivot = At(set, 11), scalingPivot = At(set, 12);
    // Placing the pivot before and its inverse after makes the rotation turn about the pivot
    // point. The scaling below uses its own pivot in the same way.
    m = m * pivot * At(set, 3) * r * At(set, 4) * Inverse(pivot);
    m = m * scalingPivot * At(set, 5) * Scaling(s) * At(set, 6) * Inverse(scalingPivot) *
        At(set, 7);
    return m;
}

// The key kind of a curve at a time: interpolation and tangent mode.
void KindAt(const KFCurve& curve, KTime time, uint32_t& interpolation, uint32_t& mode) {
    // These defaults stand for a curve without keys and for a time that KeyFind places outside
    // them.
    interpolation = Attr::CUBIC;
    mode = Attr::AUTO;
    if (curve.KeyGetCount() == 0) return;
    // The key at or before the time governs the segment, so position 2.7 takes its kind from key
    // 2.
    const int i = int(std::floor(curve.KeyFind(time)));
    if (i < 0 || i >= curve.KeyGetCount()) return;
    const uint32_t flags = curve.KeyGetFlags(i);
    interpolation = flags & Attr::INTERPOLATION;
    mode = flags & 0xF00;
    if (mode != 0x100 && mode != 0x200 && mode != 0x400 && mode != 0x900 && mode != 0xC00)
        mode = Attr::AUTO;
}

}  // namespace

void MSet::Reset() {
    for (int i = 0; i < KFCurveFilterMatrixConverter::eMatrixCount; ++i) {
        mMatrix[i].SetIdentity();
        mIdentity[i] = true;
    }
    mAllIdentity = true;
}

void MSet::Set(int position, const KFbxMatrix& matrix) {
    // A position outside the set is ignored without an error.
    if (position < 0 || position >= KFCurveFilterMatrixConverter::eMatrixCount) return;
    mMatrix[position] = matrix;
    mMatrix[position].Set(0, 3, matrix.Get(0, 3));
    mMatrix[position].Set(1, 3, matrix.Get(1, 3));
    mMatrix[position].Set(2, 3, matrix.Get(2, 3));
    mIdentity[position] = IsIdentity(matrix);
    // The flag only goes from true to false here. Putting an identity back at a position does not
    // raise it again; Reset does.
    if (!(mAllIdentity && mIdentity[position])) mAllIdentity = false;
}

bool MSet::Equals(const MatrixSet& other) const {
    // All positions are compared, including the two inactive ones, since those can still affect
    // the composition through the scaling offset.
    for (int k = 0; k < KFCurveFilterMatrixConverter::eMatrixCount; ++k)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (std::fabs(mMatrix[k].Get(i, j) - other.mMatrix[k].Get(i, j)) > 1e-6)
                    return false;
    return true;
}

KFCurveFilterMatrixConverter::KFCurveFilterMatrixConverter()
    : KFCurveFilter(KFbxErrorTables::MatrixConverter) {
    Reset();
}

void KFCurveFilterMatrixConverter::Reset() {
    // The period, the two rotation orders and mForceConversion are not touched here, so they keep
    // their values across a Reset.
    KFCurveFilter::Reset();
    mAlignOnPeriod = mKeyAtStop = mUnrollRotation = mReduceConstantKeys = mWriteTranslation = true;
    mSource.Reset();
    mDestination.Reset();
}

void KFCurveFilterMatrixConverter::SetSourceMatrix(int position, const KFbxMatrix& matrix) {
    mSource.Set(position, matrix);
}

void KFCurveFilterMatrixConverter::SetDestinationMatrix(int position, const KFbxMatrix& matrix) {
    mDestination.Set(position, matrix);
}

KFbxMatrix KFCurveFilterMatrixConverter::Compose(const MatrixSet& set, const double* t,
                                                 const KFbxMatrix& r, const double* s) {
    // Linear drops any translation carried by r, so t is the only translation the caller adds.
    return Row(ComposeCol(set, t, Linear(Col(r)), s));
}

void KFCurveFilterMatrixConverter::Decompose(const KFbxMatrix& m, const MatrixSet& set,
                                             int rotationOrder, double* t, double* r, double* s) {
    const Mat whole = Col(m);
    // Linear parts around the rotation and the scaling.
    const Mat pivot = At(set, 11), scalingPivot = At(set, 12);
    // The scaling offset is absent from these products because it contributes a translation only
    // and cannot change the linear part.
    const Mat before = Linear(Col(set.mMatrix[0]) * At(set, 1) * At(set, 2) * pivot * At(set, 3));
    const Mat between = Linear(At(set, 4) * Inverse(pivot) * scalingPivot * At(set, 5));
    const Mat after = Linear(At(set, 6) * Inverse(scalingPivot) * At(set, 7));
    // n = R . between . S
    const Mat n = Inverse(before) * Linear(whole) * Inverse(after);
    // S multiplies the columns of R . between, so the length of each column of n is the scale of
    // that axis. This holds as long as between is a pure rotation.
    double scale[3];
    for (int j = 0; j < 3; ++j)
        scale[j] = std::sqrt(n.a[0][j] * n.a[0][j] + n.a[1][j] * n.a[1][j] + n.a[2][j] * n.a[2][j]);
    const double det = n.a[0][0] * (n.a[1][1] * n.a[2][2] - n.a[1][2] * n.a[2][1]) -
                       n.a[0][1] * (n.a[1][0] * n.a[2][2] - n.a[1][2] * n.a[2][0]) +
                       n.a[0][2] * (n.a[1][0] * n.a[2][1] - n.a[1][1] * n.a[2][0]);
    // A negative determinant means a mirrored transform, but the matrix does not tell which axis
    // was flipped, so all three scales are negated. A scale of (-1, 1, 1) comes back as (-1, -1,
    // -1) together with a half turn about X, which gives the same matrix.
    if (det < 0.0)
        for (double& v : scale) v = -v;
    Mat unscaled = n;
    // An axis with zero scale gives a zero column instead of a division by zero.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) unscaled.a[i][j] = scale[j] != 0.0 ? n.a[i][j] / scale[j] : 0.0;
    // What remains after the scale is removed is R . between, so multiplying by the inverse of
    // between on the right isolates R.
    const Mat rotation = unscaled * Inverse(between);
    MatrixToEulerByOrder(rotationOrder, r, Row(rotation));
    // The matrix is rebuilt from the angles so that the translation below is solved against the
    // rotation those angles really give.
    KFbxMatrix exact;
    EulerToMatrixByOrder(rotationOrder, exact, r);
    std::copy(scale, scale + 3, s);
    const double zero[3] = {0.0, 0.0, 0.0};
    // The whole transform is outer . T . rest, and withoutT is outer . rest. Multiplying by the
    // inverse of outer on the left and by the inverse of withoutT and then outer on the right
    // cancels everything except T.
    const Mat withoutT = ComposeCol(set, zero, Linear(Col(exact)), s);
    const Mat outer = Col(set.mMatrix[0]) * At(set, 1);
    const Mat translation = Inverse(outer) * whole * Inverse(withoutT) * outer;
    for (int i = 0; i < 3; ++i) t[i] = translation.a[i][3];
}

bool KFCurveFilterMatrixConverter::Apply(KFCurve&) {
    mError.SetCodeAndMessage(2, "MatrixConverter, invalid apply method.");
    return false;
}

bool KFCurveFilterMatrixConverter::Apply(KFCurve** curves, int count) {
    // This form converts only. It does not test whether the two sets are equal, and it does not
    // unroll or reduce the results as the node form does.
    if (!curves || count != 9) {
        mError.SetCodeAndMessage(3, "Matrix Converter, You need 9 curves.");
        return false;
    }
    for (int i = 0; i < 9; ++i)
        if (!curves[i]) {
            mError.SetCodeAndMessage(3, "Matrix Converter, You need 9 curves.");
            return false;
        }
    return Convert(curves);
}

bool KFCurveFilterMatrixConverter::Apply(KFCurveNode& node, bool) {
    bool result = false;
    // With equal sets and rotation orders there is nothing to convert unless forced, but the
    // cleanup passes below still run. A false result therefore does not mean that the node is
    // unchanged. Only missing curves return before the cleanup.
    if (mSource.Equals(mDestination) && !mForceConversion &&
        mSourceRotationOrder == mDestinationRotationOrder) {
        mError.SetCodeAndMessage(1, "MatrixConverter, No key were changed by filter.");
    } else {
        KFCurve* t[3] = {};
        KFCurve* r[3] = {};
        KFCurve* s[3] = {};
        if (!node.GetTransformCurves(t, r, s)) {
            mError.SetCodeAndMessage(3, "MatrixConverter, Missing curve.");
            return false;
        }
        KFCurve* curves[9] = {t[0], t[1], t[2], r[0], r[1], r[2], s[0], s[1], s[2]};
        result = Convert(curves);
    }
    if (mUnrollRotation) {
        if (KFCurveNode* rotation = node.FindRecurse("R")) {
            // The angles are now in the destination order, so the node must know that order before
            // the unroll filter reads it.
            rotation->SetRotationOrder(mDestinationRotationOrder);
            KFCurveFilterUnroll unroll;
            unroll.Apply(*rotation, true);
            // Results of these follow-up passes are ignored; the method returns only what Convert
            // reported.
            KFCurveFilterResample resample;
            resample.SetKeepKeyTypes(true);
            resample.SetPeriod(mPeriod);
            resample.SetAlignOnPeriod(mAlignOnPeriod);
            resample.Apply(*rotation, true);
        }
    }
    if (mReduceConstantKeys) {
        KFCurveFilterConstantKeyReducer reducer;
        reducer.Apply(node, true);
    }
    node.CandidateClear(0, true);
    return result;
}

bool KFCurveFilterMatrixConverter::Convert(KFCurve** curves) {
    // Each sample reads all nine sources, so the results must stay apart from them until sampling
    // is over.
    KFCurve converted[9];
    for (int c = 0; c < 9; ++c) converted[c].CopyFrom(*curves[c], false);
    double values[9];
    auto convert = [&](const double* in, double* out) {
        KFbxMatrix rotation;
        EulerToMatrixByOrder(mSourceRotationOrder, rotation, in + 3);
        const KFbxMatrix m = Compose(mSource, in, rotation, in + 6);
        Decompose(m, mDestination, mDestinationRotationOrder, out, out + 3, out + 6);
    };
    // The curves' own values are converted as well as their keys. When no curve has a key, this is
    // the whole conversion and the method still succeeds.
    for (int c = 0; c < 9; ++c) values[c] = curves[c]->GetValue();
    double result[9];
    convert(values, result);
    for (int c = 0; c < 9; ++c) converted[c].SetValue(float(result[c]));

    // The span runs from the earliest first key to the latest last key of the curves that have
    // keys, and is then clipped to the filter's start and stop.
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (int c = 0; c < 9; ++c) {
        const int count = curves[c]->KeyGetCount();
        if (count == 0) continue;
        first = std::min(first, curves[c]->KeyGetTime(0).Get());
        last = std::max(last, curves[c]->KeyGetTime(count - 1).Get());
    }
    if (first != INT64_MAX) {
        const int64_t period = mPeriod.Get();
        int64_t start = std::max(mStart.Get(), first);
        const int64_t stop = std::min(mStop.Get(), last);
        // The period is tested first because it is the divisor. The difference is taken in 128
        // bits because two 64-bit times can lie further apart than 64 bits hold.
        if (period <= 0 || stop < start || (__int128(stop) - start) / period > MAX_SAMPLES) {
            mError.SetCodeAndMessage(1, "MatrixConverter, No key were changed by filter.");
            return false;
        }
        // A positive start moves back to a multiple of the period: with a period of 10, a start of
        // 25 becomes 20.
        if (mAlignOnPeriod) start = (start / period) * period;
        // A grid time within 2.5% of a period of the stop is left to the final sample, which
        // avoids two keys almost on top of each other.
        const int64_t eps = int64_t(double(period) * 0.025);
        const int64_t reserve = (stop - start) / period + 3;
        for (auto& curve : converted) {
            curve.ResizeKeyBuffer(int(reserve));
            curve.KeyModifyBegin();
        }
        int hints[9] = {};
        double previous[9] = {}, continuous[3] = {};
        uint32_t kinds[9] = {};
        const double periodSeconds = KTime(period).GetSecondDouble();
        // Calls must come with i counting up from 0 and t rising: keys are appended at the end,
        // and previous and continuous hold the sample before this one.
        auto sample = [&](int i, int64_t t) {
            for (int c = 0; c < 9; ++c) values[c] = curves[c]->Evaluate(KTime(t), &hints[c]);
            convert(values, result);
            for (int c = 0; c < 9; ++c) {
                uint32_t interpolation, mode;
                KindAt(*curves[c], KTime(t), interpolation, mode);
                kinds[c] = interpolation | mode;
                const int k = converted[c].KeyAppendFast(KTime(t), float(result[c]));
                if (k >= 0)
                    converted[c].KeySetParameters(k, KTime(t), float(result[c]), interpolation,
                                                  mode, 0, 0, 0, THIRD, THIRD, 0, 0);
            }
            // Keys keep the angles from Decompose; the equivalent closest to the previous sample
            // serves the slopes only. Going from 179 to -179 degrees can then count as a step of 2
            // rather than -358.
            double rotation[3] = {result[3], result[4], result[5]};
            if (i > 0 && mDestinationRotationOrder != KFCurveNode::SPHERIC_ORDER) {
                double closest[3];
                EulerClosestEquivalentByOrder(closest, rotation, continuous,
                                              mDestinationRotationOrder);
                std::copy(closest, closest + 3, rotation);
            }
            double now[9];
            std::copy(result, result + 9, now);
            std::copy(rotation, rotation + 3, now + 3);
            if (i > 0 && periodSeconds > 0.0) {
                for (int c = 0; c < 9; ++c) {
                    if (!(kinds[c] & 0xC00)) continue;
                    const int count = converted[c].KeyGetCount();
                    if (count < 2) continue;
                    // The slope of the straight line between the two samples, in units per second,
                    // goes to both ends of the segment: right of the previous key and left of the
                    // new one. A change from 10 to 13 over a period of 0.5 seconds gives 6.
                    const float slope = float((now[c] - previous[c]) / periodSeconds);
                    converted[c].KeySetRightDerivative(count - 2, slope);
                    converted[c].KeySetLeftDerivative(count - 1, slope);
                }
            }
            std::copy(now, now + 9, previous);
            std::copy(rotation, rotation + 3, continuous);
        };
        int i = 0;
        int64_t t = start;
        for (; __int128(t) < __int128(stop) - eps; t = start + int64_t(i) * period) sample(i++, t);
        // With start 0, period 1000 and stop 3010, the loop samples 0, 1000 and 2000, and this
        // call adds 3010, or 3000 without mKeyAtStop. For a stop of 3500 without mKeyAtStop, the
        // last key falls at 4000, beyond the stop.
        sample(i, mKeyAtStop ? stop : t);
        for (auto& curve : converted) curve.KeyModifyEnd();
    }
    // Rotation and scaling are always written. With mWriteTranslation off, the translation curves
    // keep their old keys even though new values were computed.
    for (int c = 3; c < 9; ++c) curves[c]->CopyFrom(converted[c], true);
    if (mWriteTranslation)
        for (int c = 0; c < 3; ++c) curves[c]->CopyFrom(converted[c], true);
    return true;
}

}  // namespace QOR::Fbx

/*
 * Blends vectors, arrays and angles one element at a time and keeps no state. Array interpolation
 * and the Bezier evaluation both go through Lerp, so t = 0 gives the first array and t = 1 the
 * last. The quaternion helper leaves the rotation itself to KFbxMatrix.
 */
#include "fbx/core/KFbxInterpolation.h"

#include <cmath>

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

double KFbxVector4Dot(const double a[4], const double b[4]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void KFbxVector4Scale(double out[4], const double a[4], double scale) {
    for (int i = 0; i < 4; ++i) out[i] = scale * a[i];
}

void KFbxVector4Sum(double out[4], const double a[4], const double b[4]) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + b[i];
}

void KFbxArraySum(double* out, const double* a, const double* b, int count) {
    for (int i = 0; i < count; ++i) out[i] = a[i] + b[i];
}

void KFbxArrayScale(double* out, const double* a, double scale, int count) {
    for (int i = 0; i < count; ++i) out[i] = scale * a[i];
}

namespace {
inline double Lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }
}  // namespace

void KFbxArrayInterpolate(double* out, const double* a, const double* b, double t, int count) {
    for (int i = 0; i < count; ++i) out[i] = Lerp(a[i], b[i], t);
}

void KFbxArrayCubicBezier(double* out, const double* p0, const double* p1, const double* p2,
                          const double* p3, double t, int count) {
    // De Casteljau element by element, so no temporary arrays are needed.
    for (int i = 0; i < count; ++i) {
        const double q = Lerp(p0[i], p1[i], t);
        const double r = Lerp(p1[i], p2[i], t);
        const double s = Lerp(p2[i], p3[i], t);
        // With controls 0, 0, 1, 1 and t = 0.5, q, r and s are 0, 0.5 and 1, the inner blends 0.25
        // and 0.75, and the result 0.5.
        out[i] = Lerp(Lerp(q, r, t), Lerp(r, s, t), t);
    }
}

double KFbxNearestEquivalentAngle(double a, double b) {
    const double d = (b - a) / 360.0;
    // trunc rounds towards zero, so f keeps the sign of d. From a = 10 to b = 350, d is 0.944, k
    // goes from 0 to 1 and the result is 370.
    double k = std::trunc(d);
    const double f = d - k;
    if (f > 0.5)
        k += 1.0;
    else if (f < -0.5)
        k -= 1.0;
    return a + 360.0 * k;
}

void KFbxQuaternionToMatrix(KFbxMatrix& out, const double q[4]) {
    // The quaternion routine writes only the 3x3 block, so the other elements are set here.
    for (int r = 0; r < 4; ++r) out[r].Set(0.0, 0.0, 0.0, r == 3 ? 1.0 : 0.0);
    KFbxMatrix::SetRotationFromQuaternion(out, KFbxVector4(q[0], q[1], q[2], q[3]));
}

}  // namespace QOR::Fbx

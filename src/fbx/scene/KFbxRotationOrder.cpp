/*
 * Converts between three angles in degrees and the rotation block of a matrix, in both directions
 * under one stored code. Code 0 takes a direct path, the spheric code goes through quaternions,
 * and other codes use an axis table that says which angle comes first. Both directions must read
 * the same table, or a round trip would swap angles.
 */
#include "fbx/scene/KFbxRotationOrder.h"

#include <cmath>

namespace QOR::Fbx {

namespace {

// The arcsines below give half angles, so this is twice the plain factor.
constexpr double DOUBLE_RADIANS_TO_DEGREES = 114.59155902616465;
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
constexpr double THRESHOLD = 1e-10;

// The spheric angles: a swing that carries X onto the block's first row, and a twist about it.
void SphericAngles(KFbxVector4& angles, const KFbxMatrix& m) {
    // The swing's w would be almost zero here, with no axis left to normalise, so a half turn gets
    // fixed angles.
    if (m[0][0] <= -0.9999999999) {
        angles[0] = angles[1] = angles[2] = 180.0;
        return;
    }
    KFbxVector4 swing(0.0, -m[0][2], m[0][1], m[0][0] + 1.0);
    KFbxVector4::NormalizeQuaternion(swing, swing);
    const double b = swing[1], c = swing[2];
    // e squared is the smaller root of d*s*s - s + 1 = 0; near d = 0 the formula is 0/0, so e
    // stays 1. For b = c = 0.6325, d is 0.16, e is 1.118 and both angles are 90 degrees.
    const double d = b * b * c * c;
    double e = 1.0;
    if (d > THRESHOLD) {
        const double f = std::sqrt(1.0 - 4.0 * d);
        e = std::sqrt((1.0 - f) * 0.5 / d);
    }
    angles[2] = std::asin(c * e) * DOUBLE_RADIANS_TO_DEGREES;
    angles[1] = std::asin(e * b) * DOUBLE_RADIANS_TO_DEGREES;
    KFbxVector4 whole;
    KFbxMatrix::GetQuaternion(whole, m);
    const KFbxVector4 conjugate(-swing[0], -swing[1], -swing[2], swing[3]);
    KFbxVector4 twist;
    KFbxVector4::QuaternionProduct(twist, conjugate, whole);
    KFbxVector4::NormalizeQuaternion(twist, twist);
    KFbxVector4 y;
    KFbxVector4::QuaternionYAxis(y, twist);
    angles[0] = std::atan2(y[2], y[1]) * RADIANS_TO_DEGREES;
}

}  // namespace

void KFbxRotationOrder::AnglesToMatrix(KFbxMatrix& out, const KFbxVector4& angles) const {
    if (mCode == eEULER_XYZ) {
        KFbxMatrix::SetEulerRotation(out, angles[0], angles[1], angles[2]);
    } else if (mCode == eSPHERIC_XYZ) {
        KFbxMatrix::SetRotationFromQuaternion(out,
                                              EulerToQuaternion(angles[0], angles[1], angles[2]));
    } else {
        const int* axes = KFbxMatrix::GetOrderAxes(mCode);
        KFbxMatrix::SetEulerRotationByOrder(out, angles[axes[0]], angles[axes[1]], angles[axes[2]],
                                            mCode);
    }
}

void KFbxRotationOrder::MatrixToAngles(KFbxVector4& angles, const KFbxMatrix& m) const {
    if (mCode == eEULER_XYZ) {
        KFbxMatrix::ToEulerClamped(angles, m);
    } else if (mCode == eSPHERIC_XYZ) {
        SphericAngles(angles, m);
    } else {
        KFbxVector4 ordered;
        KFbxMatrix::ToEulerByOrder(ordered, m, mCode);
        const int* axes = KFbxMatrix::GetOrderAxes(mCode);
        // Undoes the reordering in AnglesToMatrix: with axes 1, 2, 0 the first result is stored as
        // y.
        for (int n = 0; n < 3; ++n) angles[axes[n]] = ordered[n];
    }
}

}  // namespace QOR::Fbx

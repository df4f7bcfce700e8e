/*
 * Implements the arithmetic, products, normalisation and comparison of a four-double vector that
 * also serves as a quaternion. The operators build new values, and the compound forms assign the
 * result back. The static functions write into an output the caller supplies, and some leave its w
 * alone, so the caller must set w where it matters.
 */
#include "fbx/core/KFbxVector4.h"

#include <cmath>
#include <cstring>

namespace QOR::Fbx {

namespace {
// Equality within a tolerance is not transitive: x values of 0, 0.8e-6 and 1.6e-6 match pairwise
// in order, but the first and last differ. It does not suit sorting or hashing.
constexpr double EQUAL_TOLERANCE = 1e-6;
}

KFbxVector4& KFbxVector4::operator=(const double xyz[3]) {
    Set(xyz[0], xyz[1], xyz[2], 1.0);
    return *this;
}

void KFbxVector4::Set(double x, double y, double z, double w) {
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
}

KFbxVector4 KFbxVector4::operator+(const KFbxVector4& o) const {
    return KFbxVector4(mData[0] + o.mData[0], mData[1] + o.mData[1], mData[2] + o.mData[2],
                       mData[3] + o.mData[3]);
}

// w is subtracted too: two points with w 1 give a direction with w 0, while adding them gives w 2.
KFbxVector4 KFbxVector4::operator-(const KFbxVector4& o) const {
    return KFbxVector4(mData[0] - o.mData[0], mData[1] - o.mData[1], mData[2] - o.mData[2],
                       mData[3] - o.mData[3]);
}

KFbxVector4 KFbxVector4::operator-() const {
    return KFbxVector4(-mData[0], -mData[1], -mData[2], -mData[3]);
}

KFbxVector4 KFbxVector4::operator*(double s) const {
    return KFbxVector4(mData[0] * s, mData[1] * s, mData[2] * s, mData[3] * s);
}

KFbxVector4 KFbxVector4::operator/(double d) const {
    return KFbxVector4(mData[0] / d, mData[1] / d, mData[2] / d, mData[3] / d);
}

// The sum is complete before it is assigned, so v += v works.
KFbxVector4& KFbxVector4::operator+=(const KFbxVector4& o) { return *this = *this + o; }
KFbxVector4& KFbxVector4::operator-=(const KFbxVector4& o) { return *this = *this - o; }
KFbxVector4& KFbxVector4::operator*=(double s) { return *this = *this * s; }
KFbxVector4& KFbxVector4::operator/=(double d) { return *this = *this / d; }

double KFbxVector4::Length() const {
    return std::sqrt(mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2]);
}

double KFbxVector4::DotProduct(const KFbxVector4& o) const {
    return mData[0] * o.mData[0] + mData[1] * o.mData[1] + mData[2] * o.mData[2];
}

// (3, 4, 0) becomes (0.6, 0.8, 0) and 5 is returned; a result of 0 tells the caller that there was
// no direction.
double KFbxVector4::Normalize() {
    const double length = Length();
    if (length != 0.0) {
        mData[0] /= length;
        mData[1] /= length;
        mData[2] /= length;
    }
    return length;
}

// Right-handed order: X cross Y gives Z, and swapping the operands flips the sign of x, y and z.
KFbxVector4 KFbxVector4::CrossProduct(const KFbxVector4& o) const {
    return KFbxVector4(mData[1] * o.mData[2] - mData[2] * o.mData[1],
                       mData[2] * o.mData[0] - mData[0] * o.mData[2],
                       mData[0] * o.mData[1] - mData[1] * o.mData[0], 1.0);
}

bool KFbxVector4::operator==(const KFbxVector4& o) const {
    return !IsDifferent3(*this, o, EQUAL_TOLERANCE);
}

void KFbxVector4::NormalizeInto(KFbxVector4& out, const KFbxVector4& v) {
    // Taken before the loop writes, so out may be v itself.
    const double length = v.Length();
    for (int i = 0; i < 3; ++i) out.mData[i] = length != 0.0 ? v.mData[i] / length : 0.0;
}

void KFbxVector4::NormalizeQuaternion(KFbxVector4& out, const KFbxVector4& q) {
    const double length = std::sqrt(q.mData[0] * q.mData[0] + q.mData[1] * q.mData[1] +
                                    q.mData[2] * q.mData[2] + q.mData[3] * q.mData[3]);
    // A zero quaternion stays all zero and does not become the identity.
    for (int i = 0; i < 4; ++i) out.mData[i] = length != 0.0 ? q.mData[i] / length : 0.0;
}

void KFbxVector4::QuaternionProduct(KFbxVector4& out, const KFbxVector4& p, const KFbxVector4& q) {
    // Both operands are copied first, so out may be p or q. As rotations, the product applies q
    // first and then p.
    const double px = p.mData[0], py = p.mData[1], pz = p.mData[2], pw = p.mData[3];
    const double qx = q.mData[0], qy = q.mData[1], qz = q.mData[2], qw = q.mData[3];
    out.Set(pw * qx + qw * px + py * qz - pz * qy, pw * qy + qw * py + pz * qx - px * qz,
            pw * qz + qw * pz + px * qy - py * qx, pw * qw - px * qx - py * qy - pz * qz);
}

void KFbxVector4::QuaternionYAxis(KFbxVector4& out, const KFbxVector4& q) {
    // This is the second column of the rotation matrix and holds for a unit q only. A quarter turn
    // about X has x = w = sqrt(0.5), which gives (0, 0, 1).
    const double x = q.mData[0], y = q.mData[1], z = q.mData[2], w = q.mData[3];
    out.mData[0] = 2.0 * (x * y - z * w);
    out.mData[1] = 2.0 * (0.5 - x * x - z * z);
    out.mData[2] = 2.0 * (z * y + w * x);
}

bool KFbxVector4::IsDifferent3(const KFbxVector4& a, const KFbxVector4& b, double tolerance) {
    if (tolerance == 0.0) return std::memcmp(a.mData, b.mData, 3 * sizeof(double)) != 0;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.mData[i] - b.mData[i]) > tolerance) return true;
    return false;
}

}  // namespace QOR::Fbx

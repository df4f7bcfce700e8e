/*
 * Builds, combines and takes apart 4x4 transforms stored by rows. A point is a row vector on the
 * left of the matrix, rows 0 to 2 hold the scaled axes and row 3 the translation. Many member
 * functions wrap static routines that write to an out argument. Several of these write only the
 * 3x3 block or the first three columns, so the rest of out must already be valid; the constructors
 * start from the identity for that reason. Angles are degrees for callers and radians inside.
 */
#include "fbx/core/KFbxMatrix.h"

#include <cmath>

namespace QOR::Fbx {

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
constexpr double EQUAL_TOLERANCE = 1e-6;
// The 12 affine elements: block and translation row, by (row, column).
constexpr int AFFINE_ROWS = 4;
constexpr int AFFINE_COLUMNS = 3;

inline double& E(KFbxMatrix& m, int r, int c) { return m.mData[r].mData[c]; }
inline double E(const KFbxMatrix& m, int r, int c) { return m.mData[r].mData[c]; }

}  // namespace

KFbxMatrix::KFbxMatrix() { SetIdentity(); }

KFbxMatrix::KFbxMatrix(const KFbxVector4& translation, const KFbxVector4& rotation,
                       const KFbxVector4& scaling) {
    SetIdentity();
    SetTRS(translation, rotation, scaling);
}

KFbxMatrix::KFbxMatrix(double x, double y, double z) {
    SetIdentity();
    SetEulerRotation(*this, x, y, z);
}

void KFbxMatrix::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) E(*this, r, c) = r == c ? 1.0 : 0.0;
}

bool KFbxMatrix::operator==(const KFbxMatrix& other) const {
    // The tolerance is absolute and applies to each of the 16 elements, so it does not grow with
    // large translations.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(E(*this, r, c) - E(other, r, c)) > EQUAL_TOLERANCE) return false;
    return true;
}

bool KFbxMatrix::operator!=(const KFbxMatrix& other) const {
    return CompareAffine(*this, other, EQUAL_TOLERANCE) != 0;
}

KFbxVector4 KFbxMatrix::GetTranslation() const {
    return KFbxVector4(E(*this, 3, 0), E(*this, 3, 1), E(*this, 3, 2), 0.0);
}

KFbxVector4 KFbxMatrix::MultVector(const KFbxVector4& point) const {
    // TransformPoint3 writes three components; the fourth stays at the 0 set here.
    KFbxVector4 result(0.0, 0.0, 0.0, 0.0);
    TransformPoint3(result, *this, point);
    return result;
}

KFbxMatrix KFbxMatrix::Transposed() const {
    KFbxMatrix result;
    Transpose(result, *this);
    return result;
}

KFbxMatrix KFbxMatrix::operator*(const KFbxMatrix& other) const {
    KFbxMatrix result;
    // The right operand acts first: (A * B).MultVector(p) equals A.MultVector(B.MultVector(p)) up
    // to rounding.
    Multiply(result, *this, other);
    return result;
}

KFbxMatrix KFbxMatrix::Inverse() const {
    KFbxMatrix result;
    const double det = Determinant3(*this);
    // A nearly singular block gives the identity that result already holds. The limit is on the
    // determinant, so small scales reach it too: a uniform scale of 0.0004 has determinant 6.4e-11
    // and is treated as singular. Written as a negation, the test also catches NaN.
    if (!(std::fabs(det) > 1e-10)) return result;
    const KFbxMatrix& m = *this;
    double inv[3][3];
    // The inverse block is the transposed matrix of cofactors divided by the determinant, hence
    // the swapped indices off the diagonal.
    inv[0][0] = (E(m, 1, 1) * E(m, 2, 2) - E(m, 1, 2) * E(m, 2, 1)) / det;
    inv[0][1] = (E(m, 0, 2) * E(m, 2, 1) - E(m, 0, 1) * E(m, 2, 2)) / det;
    inv[0][2] = (E(m, 0, 1) * E(m, 1, 2) - E(m, 0, 2) * E(m, 1, 1)) / det;
    inv[1][0] = (E(m, 1, 2) * E(m, 2, 0) - E(m, 1, 0) * E(m, 2, 2)) / det;
    inv[1][1] = (E(m, 0, 0) * E(m, 2, 2) - E(m, 0, 2) * E(m, 2, 0)) / det;
    inv[1][2] = (E(m, 0, 2) * E(m, 1, 0) - E(m, 0, 0) * E(m, 1, 2)) / det;
    inv[2][0] = (E(m, 1, 0) * E(m, 2, 1) - E(m, 1, 1) * E(m, 2, 0)) / det;
    inv[2][1] = (E(m, 0, 1) * E(m, 2, 0) - E(m, 0, 0) * E(m, 2, 1)) / det;
    inv[2][2] = (E(m, 0, 0) * E(m, 1, 1) - E(m, 0, 1) * E(m, 1, 0)) / det;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) E(result, r, c) = inv[r][c];
    // The inverse translation is the old one sent through the inverse block and negated, so inv
    // must be complete first.
    for (int c = 0; c < 3; ++c)
        E(result, 3, c) =
            -(E(m, 3, 0) * inv[0][c] + E(m, 3, 1) * inv[1][c] + E(m, 3, 2) * inv[2][c]);
    return result;
}

void KFbxMatrix::SetTRS(const KFbxVector4& t, const KFbxVector4& r, const KFbxVector4& s) {
    // The rotation overwrites the block, so the scale has to follow it. Scaling whole rows makes
    // the scale act on a point before the rotation does.
    SetEulerRotation(*this, r[0], r[1], r[2]);
    ScaleRows(*this, *this, s);
    for (int c = 0; c < 3; ++c) E(*this, 3, c) = t[c];
}

void KFbxMatrix::SetTQS(const KFbxVector4& t, const KFbxVector4& q, const KFbxVector4& s) {
    SetRotationFromQuaternion(*this, q);
    ScaleRows(*this, *this, s);
    for (int c = 0; c < 3; ++c) E(*this, 3, c) = t[c];
}

KFbxVector4 KFbxMatrix::ExtractScaling() const {
    // The determinant tells that a block is mirrored but not along which axis, so the sign goes to
    // all three factors: a scale of (-2, 3, 4) comes back as (-2, -3, -4). ToEuler negates the
    // rows in the same case, so the two results together rebuild the same block.
    const double sign = Determinant3(*this) < 0.0 ? -1.0 : 1.0;
    return KFbxVector4(sign * mData[0].Length(), sign * mData[1].Length(), sign * mData[2].Length(),
                       0.0);
}

KFbxVector4 KFbxMatrix::GetRotation() const {
    KFbxVector4 angles(0.0, 0.0, 0.0, 0.0);
    ToEuler(angles, *this);
    return angles;
}

KFbxVector4 KFbxMatrix::GetRotationQuaternion() const {
    // Going through the angles removes scale and mirroring, because GetQuaternion expects a block
    // with unit rows.
    const KFbxVector4 angles = GetRotation();
    const KFbxMatrix rotation(angles[0], angles[1], angles[2]);
    KFbxVector4 q;
    GetQuaternion(q, rotation);
    return q;
}

void KFbxMatrix::ReplaceTranslation(const KFbxVector4& translation) {
    // The matrix is taken apart and rebuilt, as in the other Replace methods. The arguments are
    // computed in full before SetTRS starts to write. A shear is lost, since three angles and
    // three factors cannot express it.
    SetTRS(translation, GetRotation(), ExtractScaling());
}

void KFbxMatrix::ReplaceRotation(const KFbxVector4& rotation) {
    SetTRS(GetTranslation(), rotation, ExtractScaling());
}

void KFbxMatrix::ReplaceRotationQuaternion(const KFbxVector4& quaternion) {
    SetTQS(GetTranslation(), quaternion, ExtractScaling());
}

void KFbxMatrix::ReplaceScaling(const KFbxVector4& scaling) {
    SetTRS(GetTranslation(), GetRotation(), scaling);
}

KFbxVector4 KFbxMatrix::MultEuler(const KFbxVector4& angles) const {
    KFbxMatrix rotation(angles[0], angles[1], angles[2]);
    // This transform acts after the rotation given by the angles. ToEuler then drops its scale,
    // and its translation plays no part.
    Multiply(rotation, *this, rotation);
    KFbxVector4 result(0.0, 0.0, 0.0, 0.0);
    ToEuler(result, rotation);
    return result;
}

KFbxMatrix& KFbxMatrix::Assign(KFbxMatrix& out, const KFbxMatrix& in) {
    for (int r = 0; r < 4; ++r) out.mData[r] = in.mData[r];
    return out;
}

KFbxMatrix& KFbxMatrix::CopyAffine(KFbxMatrix& out, const KFbxMatrix& in) {
    // Elements (0, 3), (1, 3) and (2, 3) of out keep their old values.
    for (int r = 0; r < AFFINE_ROWS; ++r)
        for (int c = 0; c < AFFINE_COLUMNS; ++c) E(out, r, c) = E(in, r, c);
    E(out, 3, 3) = E(in, 3, 3);
    return out;
}

void KFbxMatrix::Transpose(KFbxMatrix& out, const KFbxMatrix& in) {
    // Without the copy, transposing in place would overwrite elements before they are read.
    const KFbxMatrix copy(in);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) E(out, r, c) = E(copy, c, r);
}

void KFbxMatrix::Multiply(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b) {
    // Row vectors make this the product b times a, so b acts first. The last column of both is
    // taken as (0, 0, 0, 1): row 3 adds the translation of a, and column 3 of out is not written.
    // The buffer lets out be a or b, which MultEuler relies on.
    double result[4][3];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            result[i][j] = E(b, i, 0) * E(a, 0, j) + E(b, i, 1) * E(a, 1, j) +
                           E(b, i, 2) * E(a, 2, j) + (i == 3 ? E(a, 3, j) : 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) E(out, i, j) = result[i][j];
}

void KFbxMatrix::MultiplyFull(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b) {
    // Unlike Multiply, this reads and writes the last column too, so it also suits matrices that
    // are not affine.
    double result[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[i][j] = E(b, i, 0) * E(a, 0, j) + E(b, i, 1) * E(a, 1, j) +
                           E(b, i, 2) * E(a, 2, j) + E(b, i, 3) * E(a, 3, j);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) E(out, i, j) = result[i][j];
}

void KFbxMatrix::MultiplyRotation(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b) {
    // Only the 3x3 block of out changes; its translation stays.
    double result[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result[i][j] =
                E(b, i, 0) * E(a, 0, j) + E(b, i, 1) * E(a, 1, j) + E(b, i, 2) * E(a, 2, j);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) E(out, i, j) = result[i][j];
}

void KFbxMatrix::MultiplyRotationTransposed(KFbxMatrix& out, const KFbxMatrix& a,
                                            const KFbxMatrix& b) {
    // Multiplies b by the transpose of a. For a pure rotation this applies b and then undoes a, so
    // equal arguments give an identity block.
    double result[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result[i][j] =
                E(b, i, 0) * E(a, j, 0) + E(b, i, 1) * E(a, j, 1) + E(b, i, 2) * E(a, j, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) E(out, i, j) = result[i][j];
}

void KFbxMatrix::TransposeRotation(KFbxMatrix& out, const KFbxMatrix& in) {
    double block[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) block[i][j] = E(in, j, i);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) E(out, i, j) = block[i][j];
}

int KFbxMatrix::CompareAffine(const KFbxMatrix& a, const KFbxMatrix& b, double tolerance) {
    for (int r = 0; r < AFFINE_ROWS; ++r)
        for (int c = 0; c < AFFINE_COLUMNS; ++c)
            if (std::fabs(E(a, r, c) - E(b, r, c)) > tolerance) return 1;
    return 0;
}

KFbxMatrix& KFbxMatrix::InverseOrthogonal(KFbxMatrix& out, const KFbxMatrix& m) {
    // Holds only while the three rows are perpendicular: the inverse is then the transpose, with
    // column j divided by the squared length of row j. A row (2, 0, 0) has squared length 4 and
    // becomes the column (0.5, 0, 0). Column 3 of out is not written.
    double result[4][3];
    for (int j = 0; j < 3; ++j) {
        const double squared =
            E(m, j, 0) * E(m, j, 0) + E(m, j, 1) * E(m, j, 1) + E(m, j, 2) * E(m, j, 2);
        // A zero row (a zero scale) has no inverse: its column stays zero rather than NaN.
        const double inverse = squared != 0.0 ? 1.0 / squared : 0.0;
        for (int i = 0; i < 3; ++i) result[i][j] = E(m, j, i) * inverse;
        result[3][j] =
            -(E(m, 3, 0) * E(m, j, 0) + E(m, 3, 1) * E(m, j, 1) + E(m, 3, 2) * E(m, j, 2)) *
            inverse;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) E(out, i, j) = result[i][j];
    return out;
}

// A zero determinant counts as right-handed, which agrees with the sign ExtractScaling chooses.
bool KFbxMatrix::IsRightHanded(const KFbxMatrix& m) { return Determinant3(m) >= 0.0; }

double KFbxMatrix::Determinant3(const KFbxMatrix& m) {
    return E(m, 0, 0) * (E(m, 1, 1) * E(m, 2, 2) - E(m, 1, 2) * E(m, 2, 1)) -
           E(m, 0, 1) * (E(m, 1, 0) * E(m, 2, 2) - E(m, 1, 2) * E(m, 2, 0)) +
           E(m, 0, 2) * (E(m, 1, 0) * E(m, 2, 1) - E(m, 1, 1) * E(m, 2, 0));
}

void KFbxMatrix::TransformPoint3(KFbxVector4& out, const KFbxMatrix& m, const KFbxVector4& p) {
    // The buffer lets out and p be the same vector; the fourth component of out is left alone.
    double result[3];
    for (int c = 0; c < 3; ++c)
        result[c] = p[0] * E(m, 0, c) + p[1] * E(m, 1, c) + p[2] * E(m, 2, c) + E(m, 3, c);
    for (int c = 0; c < 3; ++c) out[c] = result[c];
}

void KFbxMatrix::TransformVector3(KFbxVector4& out, const KFbxMatrix& m, const KFbxVector4& v) {
    // Row 3 is left out because a direction does not move with the translation.
    double result[3];
    for (int c = 0; c < 3; ++c)
        result[c] = v[0] * E(m, 0, c) + v[1] * E(m, 1, c) + v[2] * E(m, 2, c);
    for (int c = 0; c < 3; ++c) out[c] = result[c];
}

void KFbxMatrix::ScaleRows(KFbxMatrix& out, const KFbxMatrix& m, const KFbxVector4& s) {
    // An element depends only on the one at its own place, so out may be m, as SetTRS uses it.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) E(out, r, c) = E(m, r, c) * s[r];
}

void KFbxMatrix::SetScaledRotation(KFbxMatrix& out, const KFbxVector4& t, const KFbxMatrix& r,
                                   const KFbxVector4& s) {
    ScaleRows(out, r, s);
    for (int c = 0; c < 3; ++c) E(out, 3, c) = t[c];
}

void KFbxMatrix::SetTranslationMatrix(KFbxMatrix& out, const KFbxVector4& t) {
    out.SetIdentity();
    for (int c = 0; c < 3; ++c) E(out, 3, c) = t[c];
}

void KFbxMatrix::SetRotationFromEuler(KFbxMatrix& out, double x, double y, double z) {
    out.SetIdentity();
    SetEulerRotation(out, x, y, z);
}

void KFbxMatrix::SetEulerRotation(KFbxMatrix& out, double x, double y, double z) {
    const double cx = std::cos(x * DEGREES_TO_RADIANS), sx = std::sin(x * DEGREES_TO_RADIANS);
    const double cy = std::cos(y * DEGREES_TO_RADIANS), sy = std::sin(y * DEGREES_TO_RADIANS);
    const double cz = std::cos(z * DEGREES_TO_RADIANS), sz = std::sin(z * DEGREES_TO_RADIANS);
    // The rows are the images of the three axes when the turns about x, y and z are applied in
    // that order. With z = 90 alone, row 0 is (0, 1, 0): the x axis lands on y. Translation and
    // last column are not written.
    E(out, 0, 0) = cy * cz;
    E(out, 0, 1) = cy * sz;
    E(out, 0, 2) = -sy;
    E(out, 1, 0) = sx * sy * cz - cx * sz;
    E(out, 1, 1) = sx * sy * sz + cx * cz;
    E(out, 1, 2) = sx * cy;
    E(out, 2, 0) = cx * sy * cz + sx * sz;
    E(out, 2, 1) = cx * sy * sz - sx * cz;
    E(out, 2, 2) = cx * cy;
}

void KFbxMatrix::ToEulerClamped(KFbxVector4& out, const KFbxMatrix& m) {
    // This element is -sin(y). When y is near 90 or -90 degrees, x and z turn about the same line
    // and only their combination can be read, so z becomes 0 and x takes it all: angles (30, -90,
    // 20) come back as (50, -90, 0), and (30, 90, 20) as (10, 90, 0).
    const double m02 = E(m, 0, 2);
    // The limit lies about 0.08 degrees from the pole. It also keeps rounding from passing asin a
    // value outside -1 to 1.
    if (m02 >= 0.999999) {
        out[0] = std::atan2(-E(m, 2, 1), -E(m, 2, 0)) * RADIANS_TO_DEGREES;
        out[1] = -90.0;
        out[2] = 0.0;
    } else if (m02 <= -0.999999) {
        out[0] = std::atan2(E(m, 1, 0), E(m, 1, 1)) * RADIANS_TO_DEGREES;
        out[1] = 90.0;
        out[2] = 0.0;
    } else {
        out[0] = std::atan2(E(m, 1, 2), E(m, 2, 2)) * RADIANS_TO_DEGREES;
        out[1] = -std::asin(m02) * RADIANS_TO_DEGREES;
        out[2] = std::atan2(E(m, 0, 1), E(m, 0, 0)) * RADIANS_TO_DEGREES;
    }
}

void KFbxMatrix::ToEuler(KFbxVector4& out, const KFbxMatrix& m) {
    KFbxMatrix unscaled(m);
    // Dividing by a signed length gives unit rows and, for a mirrored block, also negates them,
    // which leaves the proper rotation that ToEulerClamped needs.
    const double sign = IsRightHanded(m) ? 1.0 : -1.0;
    for (int r = 0; r < 3; ++r) {
        // A zero row has no direction to keep: it stays zero rather than NaN.
        const double length = sign * unscaled.mData[r].Length();
        if (length != 0.0)
            for (int c = 0; c < 3; ++c) E(unscaled, r, c) /= length;
    }
    ToEulerClamped(out, unscaled);
}

void KFbxMatrix::GetQuaternion(KFbxVector4& out, const KFbxMatrix& m) {
    // For a rotation with unit rows, t is the square of w. Near a half turn w vanishes and cannot
    // be a divisor, so the code falls through to x, then y, then z. The identity gives t = 1 and
    // (0, 0, 0, 1).
    double t = (E(m, 0, 0) + E(m, 1, 1) + E(m, 2, 2) + 1.0) / 4.0;
    if (t > 1e-10) {
        const double w = std::sqrt(t);
        out.Set((E(m, 1, 2) - E(m, 2, 1)) / (4.0 * w), (E(m, 2, 0) - E(m, 0, 2)) / (4.0 * w),
                (E(m, 0, 1) - E(m, 1, 0)) / (4.0 * w), w);
        return;
    }
    // With w at 0 this is the square of x: a half turn about x has the diagonal 1, -1, -1, so t =
    // 1.
    t = -(E(m, 1, 1) + E(m, 2, 2)) / 2.0;
    if (t > 1e-10) {
        const double x = std::sqrt(t);
        out.Set(x, E(m, 0, 1) / (2.0 * x), E(m, 0, 2) / (2.0 * x), 0.0);
        return;
    }
    // With w and x both at 0 this is the square of y; when it vanishes too, only the half turn
    // about z is left.
    t = (1.0 - E(m, 2, 2)) / 2.0;
    if (t > 1e-10) {
        const double y = std::sqrt(t);
        out.Set(0.0, y, E(m, 1, 2) / (2.0 * y), 0.0);
        return;
    }
    out.Set(0.0, 0.0, 1.0, 0.0);
}

void KFbxMatrix::SetRotationFromQuaternion(KFbxMatrix& out, const KFbxVector4& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length accepts quaternions that are not normalised: (0, 0, 1, 1) has
    // n = 2 and e = 1 and gives the quarter turn about z. A zero quaternion gives an identity
    // block.
    const double e = n != 0.0 ? 2.0 / n : 0.0;
    E(out, 0, 0) = 1.0 - e * (y * y + z * z);
    E(out, 0, 1) = e * (x * y + z * w);
    E(out, 0, 2) = e * (x * z - y * w);
    E(out, 1, 0) = e * (x * y - z * w);
    E(out, 1, 1) = 1.0 - e * (x * x + z * z);
    E(out, 1, 2) = e * (y * z + x * w);
    E(out, 2, 0) = e * (x * z + y * w);
    E(out, 2, 1) = e * (y * z - x * w);
    E(out, 2, 2) = 1.0 - e * (x * x + y * y);
}

namespace {

// The axes (i, j, k) of the rotation order codes 0 to 11, two codes an entry.
constexpr int ORDER_AXES[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
constexpr double ORDER_THRESHOLD = 1.6e-9;

}  // namespace

const int* KFbxMatrix::GetOrderAxes(int code) {
    // Two neighbouring codes share their axes: 6 and 7 both give entry 3, (1, 0, 2). A code
    // outside 0 to 11 gets the axes of entry 0.
    return ORDER_AXES[(code < 0 || code > 11) ? 0 : code / 2];
}

void KFbxMatrix::SetEulerRotationByOrder(KFbxMatrix& out, double a, double b, double c, int code) {
    const int* axes = GetOrderAxes(code);
    const int i = axes[0], j = axes[1], k = axes[2];
    // Bit 1 is set for the axis orders that are not cyclic: (0, 2, 1), (1, 0, 2) and (2, 1, 0).
    // The formulas below are for cyclic orders, and negating the angles adapts them.
    const double sign = (code & 2) ? -DEGREES_TO_RADIANS : DEGREES_TO_RADIANS;
    const double ca = std::cos(a * sign), sa = std::sin(a * sign);
    const double cb = std::cos(b * sign), sb = std::sin(b * sign);
    const double cc = std::cos(c * sign), sc = std::sin(c * sign);
    // With bit 0 clear the turns are about i, j and k in that order, and code 0 gives the same
    // block as SetEulerRotation. With bit 0 set the third turn is about i again.
    if (!(code & 1)) {
        E(out, i, i) = cc * cb;
        E(out, j, i) = cc * sa * sb - sc * ca;
        E(out, k, i) = sc * sa + cc * ca * sb;
        E(out, i, j) = sc * cb;
        E(out, j, j) = cc * ca + sc * sa * sb;
        E(out, k, j) = sc * ca * sb - cc * sa;
        E(out, i, k) = -sb;
        E(out, j, k) = sa * cb;
        E(out, k, k) = ca * cb;
    } else {
        E(out, i, i) = cb;
        E(out, j, i) = sa * sb;
        E(out, k, i) = ca * sb;
        E(out, i, j) = sc * sb;
        E(out, j, j) = cc * ca - sc * sa * cb;
        E(out, k, j) = -cc * sa - sc * ca * cb;
        E(out, i, k) = -cc * sb;
        E(out, j, k) = sc * ca + cc * sa * cb;
        E(out, k, k) = cc * ca * cb - sc * sa;
    }
}

void KFbxMatrix::ToEulerByOrder(KFbxVector4& out, const KFbxMatrix& m, int code) {
    // Reverses SetEulerRotationByOrder with the same code. The block must be free of scale,
    // because some angles are read from elements of different rows.
    const int* axes = GetOrderAxes(code);
    const int i = axes[0], j = axes[1], k = axes[2];
    if (!(code & 1)) {
        // This is the size of the cosine of the middle angle. When it vanishes, the outer turns
        // share a line, so the first angle takes both and the third is 0.
        const double g = std::sqrt(E(m, i, i) * E(m, i, i) + E(m, i, j) * E(m, i, j));
        if (g > ORDER_THRESHOLD) {
            out[0] = std::atan2(E(m, j, k), E(m, k, k));
            out[1] = std::atan2(-E(m, i, k), g);
            out[2] = std::atan2(E(m, i, j), E(m, i, i));
        } else {
            out[0] = std::atan2(-E(m, k, j), E(m, j, j));
            out[1] = std::atan2(-E(m, i, k), g);
            out[2] = 0.0;
        }
    } else {
        // With a repeated axis it is the sine of the middle angle that vanishes. Since l is not
        // negative, that angle is read between 0 and 180 degrees before the sign is applied.
        const double l = std::sqrt(E(m, j, i) * E(m, j, i) + E(m, k, i) * E(m, k, i));
        if (l > ORDER_THRESHOLD) {
            out[0] = std::atan2(E(m, j, i), E(m, k, i));
            out[1] = std::atan2(l, E(m, i, i));
            out[2] = std::atan2(E(m, i, j), -E(m, i, k));
        } else {
            out[0] = std::atan2(-E(m, k, j), E(m, j, j));
            out[1] = std::atan2(l, E(m, i, i));
            out[2] = 0.0;
        }
    }
    // Must use the same bit as the building side, or the angles of non-cyclic orders would change
    // sign on a round trip.
    const double scale = (code & 2) ? -RADIANS_TO_DEGREES : RADIANS_TO_DEGREES;
    for (int n = 0; n < 3; ++n) out[n] *= scale;
}

KFbxVector4 QuaternionToEuler(const KFbxVector4& quaternion) {
    KFbxMatrix rotation;
    KFbxMatrix::SetRotationFromQuaternion(rotation, quaternion);
    KFbxVector4 angles(0.0, 0.0, 0.0, 0.0);
    // A block made from a quaternion already has unit rows, so the scale removal in ToEuler is not
    // needed.
    KFbxMatrix::ToEulerClamped(angles, rotation);
    return angles;
}

KFbxVector4 EulerToQuaternion(double x, double y, double z) {
    const double half = DEGREES_TO_RADIANS / 2.0;
    const double cx = std::cos(x * half), sx = std::sin(x * half);
    const double cy = std::cos(y * half), sy = std::sin(y * half);
    const double cz = std::cos(z * half), sz = std::sin(z * half);
    KFbxVector4 q(cy * sx * cz, cx * sy + sx * sz, cx * sz - sx * sy, cx * cy * cz);
    KFbxVector4::NormalizeQuaternion(q, q);
    return q;
}

}  // namespace QOR::Fbx

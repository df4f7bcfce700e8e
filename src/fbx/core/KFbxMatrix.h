// KFbxMatrix: a 4 x 4 matrix of doubles, row-major, each row a KFbxVector4. Points are row
// vectors multiplied on the left (p' = p x M): rows 0 to 2 are the images of the axes (the
// rotation and scaling block), row 3 the translation, and an affine matrix has 0 in elements
// 3, 7 and 11 and 1 in element 15. Angles are Euler degrees applied about X, then Y, then Z;
// quaternions are KFbxVector4 (x, y, z, w).
//
// The toolkit uses the matrix in two ways. The affine form (node transforms, pivots, readers
// and writers) builds, decomposes, compares (operator!=) and assigns (operator=) the 12
// block and translation elements and element 15, leaving 3, 7 and 11 as they are. The full
// form (cluster and pose matrices) copies (the copy constructor, Assign), multiplies
// (MultiplyFull) and compares (operator==) all 16.
//
// The static operations that take (out, A, B) compute the product that applies B first and
// then A; out may be one of the inputs.
#pragma once

#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxMatrix {
public:
    // Identity.
    KFbxMatrix();
    // All 16 elements.
    KFbxMatrix(const KFbxMatrix& other) = default;
    // SetTRS on an identity matrix.
    KFbxMatrix(const KFbxVector4& translation, const KFbxVector4& rotation,
               const KFbxVector4& scaling);
    // The identity with the rotation of these Euler angles.
    KFbxMatrix(double x, double y, double z);
    // Affine: the 12 block and translation elements and element 15.
    KFbxMatrix& operator=(const KFbxMatrix& other) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) mData[r].mData[c] = other.mData[r].mData[c];
        mData[3].mData[3] = other.mData[3].mData[3];
        return *this;
    }

    KFbxVector4& operator[](int row) { return mData[row]; }
    const KFbxVector4& operator[](int row) const { return mData[row]; }
    double Get(int row, int column) const { return mData[row].mData[column]; }
    void Set(int row, int column, double value) { mData[row].mData[column] = value; }

    void SetIdentity();
    // All 16 elements within 1e-6.
    bool operator==(const KFbxMatrix& other) const;
    // Affine: CompareAffine with 1e-6.
    bool operator!=(const KFbxMatrix& other) const;

    // (elements 12, 13, 14, 0).
    KFbxVector4 GetTranslation() const;
    // (x, y, z) x block + translation, w 0.
    KFbxVector4 MultVector(const KFbxVector4& point) const;
    KFbxMatrix Transposed() const;
    // Affine product this x other: other applied first.
    KFbxMatrix operator*(const KFbxMatrix& other) const;
    // Affine inverse; the identity when the block's determinant is at most 1e-10 in size.
    KFbxMatrix Inverse() const;

    // Block = rotation (Euler degrees) with row i scaled by scaling[i]; translation row =
    // translation. Elements 3, 7, 11 and 15 are not written.
    void SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation,
                const KFbxVector4& scaling);
    // The same with a quaternion rotation.
    void SetTQS(const KFbxVector4& translation, const KFbxVector4& quaternion,
                const KFbxVector4& scaling);
    // Lengths of rows 0 to 2, all negated when the block's determinant is negative; w 0.
    KFbxVector4 ExtractScaling() const;
    KFbxVector4 GetScaling() const { return ExtractScaling(); }
    // Euler degrees of the block with its scaling divided out.
    KFbxVector4 GetRotation() const;
    KFbxVector4 GetRotationQuaternion() const;
    void ReplaceTranslation(const KFbxVector4& translation);
    void ReplaceRotation(const KFbxVector4& rotation);
    void ReplaceRotationQuaternion(const KFbxVector4& quaternion);
    void ReplaceScaling(const KFbxVector4& scaling);
    // Euler degrees of the rotation of angles followed by this matrix.
    KFbxVector4 MultEuler(const KFbxVector4& angles) const;

    static KFbxMatrix& Assign(KFbxMatrix& out, const KFbxMatrix& in);
    static KFbxMatrix& CopyAffine(KFbxMatrix& out, const KFbxMatrix& in);
    static void SetIdentity(KFbxMatrix& out) { out.SetIdentity(); }
    static void Transpose(KFbxMatrix& out, const KFbxMatrix& in);
    // Affine product: block and translation row; elements 3, 7, 11 and 15 of out unchanged.
    static void Multiply(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b);
    // General product out(i, j) = sum over k of b(i, k) a(k, j).
    static void MultiplyFull(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b);
    static void MultiplyInto(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b) {
        MultiplyFull(out, a, b);
    }
    // Blocks only: out = b block x a block; the other elements of out unchanged.
    static void MultiplyRotation(KFbxMatrix& out, const KFbxMatrix& a, const KFbxMatrix& b);
    // Blocks only: b block x transpose(a block).
    static void MultiplyRotationTransposed(KFbxMatrix& out, const KFbxMatrix& a,
                                           const KFbxMatrix& b);
    static void TransposeRotation(KFbxMatrix& out, const KFbxMatrix& in);
    // 0 when the 12 affine elements agree within the tolerance, 1 otherwise.
    static int CompareAffine(const KFbxMatrix& a, const KFbxMatrix& b, double tolerance);
    // Inverse of an affine matrix whose block rows are orthogonal; a zero row inverts to
    // zero. Elements 3, 7, 11 and 15 are neither read nor written.
    static KFbxMatrix& InverseOrthogonal(KFbxMatrix& out, const KFbxMatrix& m);
    // True when the block's determinant is not negative.
    static bool IsRightHanded(const KFbxMatrix& m);
    static double Determinant3(const KFbxMatrix& m);
    // out.xyz = (x, y, z, 1) x m; out.w not written.
    static void TransformPoint3(KFbxVector4& out, const KFbxMatrix& m, const KFbxVector4& p);
    // out.xyz = (x, y, z) x block; out.w not written.
    static void TransformVector3(KFbxVector4& out, const KFbxMatrix& m, const KFbxVector4& v);
    // Block row i of m times s[i], into out's block.
    static void ScaleRows(KFbxMatrix& out, const KFbxMatrix& m, const KFbxVector4& s);
    // Block rows of r times s[i], translation row t.
    static void SetScaledRotation(KFbxMatrix& out, const KFbxVector4& t, const KFbxMatrix& r,
                                  const KFbxVector4& s);
    static void SetTranslationMatrix(KFbxMatrix& out, const KFbxVector4& t);
    // Identity, then the Euler block.
    static void SetRotationFromEuler(KFbxMatrix& out, double x, double y, double z);
    static void SetRotationFromEulerVector(KFbxMatrix& out, const KFbxVector4& angles) {
        SetRotationFromEuler(out, angles[0], angles[1], angles[2]);
    }
    // The Euler block only; the other elements unchanged.
    static void SetEulerRotation(KFbxMatrix& out, double x, double y, double z);
    // Euler degrees of a pure rotation block (out.w not written).
    static void ToEulerClamped(KFbxVector4& out, const KFbxMatrix& m);
    // Euler degrees after dividing the scale out of the block.
    static void ToEuler(KFbxVector4& out, const KFbxMatrix& m);
    static void GetQuaternion(KFbxVector4& out, const KFbxMatrix& m);
    // The block of the angles a, b and c (degrees) about the axes (i, j, k) of a rotation
    // order code: bit 0 selects the repeated-axis form, bit 1 an odd permutation (whose
    // angles are negated); codes above 11 take (X, Y, Z). Code 0 is SetEulerRotation. Other
    // elements unchanged.
    static void SetEulerRotationByOrder(KFbxMatrix& out, double a, double b, double c, int code);
    // The axes (i, j, k) of a rotation order code (0 X, 1 Y, 2 Z).
    static const int* GetOrderAxes(int code);
    // The inverse: the angles about i, j and k, in degrees.
    static void ToEulerByOrder(KFbxVector4& out, const KFbxMatrix& m, int code);
    // The block of the quaternion (normalised on the way); other elements unchanged.
    static void SetRotationFromQuaternion(KFbxMatrix& out, const KFbxVector4& q);

    KFbxVector4 mData[4];
};

// Euler degrees of the rotation of a quaternion (no scale removed).
KFbxVector4 QuaternionToEuler(const KFbxVector4& quaternion);
// The quaternion of Euler degrees, normalised.
KFbxVector4 EulerToQuaternion(double x, double y, double z);

}  // namespace QOR::Fbx

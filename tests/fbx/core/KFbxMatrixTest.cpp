// Vectors, colours and matrices, with the quaternion and Euler conversions, the affine
// comparison and inverses, and the interpolation helpers.
#include "fbx/core/KFbxMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxInterpolation.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {
namespace {

// Checks vector, colour, quaternion and matrix arithmetic against numbers worked out by hand.
// Points are row vectors, so a matrix keeps its translation in row 3; Euler angles are in degrees,
// and quaternions hold w last. Many matrix checks send a point through Apply, which reads the
// elements with Get and so does not depend on the products being tested. Results go through
// ExpectVector or ExpectMatrix with a tolerance, while exact comparisons are kept for values that
// must match to the last bit or stay untouched.
constexpr double TOLERANCE = 1e-9;

// Compares w as well, so a test can put an odd value such as 7 or 9 there beforehand and see
// whether a call overwrites it.
void ExpectVector(const KFbxVector4& v, double x, double y, double z, double w,
                  double tolerance = TOLERANCE) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
    EXPECT_NEAR(v[3], w, tolerance);
}

// The expected values are listed row by row: element 13 is row 3, column 1, the y translation.
void ExpectMatrix(const KFbxMatrix& m, const double (&e)[16], double tolerance = TOLERANCE) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.Get(i / 4, i % 4), e[i], tolerance) << "element " << i;
}

// A row-vector point through a matrix, computed independently of the code under test.
KFbxVector4 Apply(const KFbxVector4& p, const KFbxMatrix& m) {
    // The w of the point decides whether row 3 counts: 1 adds the translation, 0 leaves it out.
    KFbxVector4 out(0, 0, 0, 0);
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.Get(0, c) + p[1] * m.Get(1, c) + p[2] * m.Get(2, c) + p[3] * m.Get(3, c);
    return out;
}

TEST(KFbxVectorTest, VectorsAndColours) {
    KFbxVector2 uv(1, 2);
    uv[1] = 3;
    EXPECT_TRUE(uv == KFbxVector2(1, 3));
    EXPECT_TRUE(uv != KFbxVector2(1, 3.0000001)) << "exact comparison";

    KFbxVector4 a(1, 2, 3, 4), b(4, 3, 2, 1);
    ExpectVector(a + b, 5, 5, 5, 5);
    ExpectVector(a - b, -3, -1, 1, 3);
    ExpectVector(-a, -1, -2, -3, -4);
    ExpectVector(a * 2, 2, 4, 6, 8);
    ExpectVector(a / 2, 0.5, 1, 1.5, 2);
    KFbxVector4 c = a;
    c += b;
    c -= a;
    c *= 3;
    c /= 3;
    ExpectVector(c, 4, 3, 2, 1);
    // 1*4 + 2*3 + 3*2 = 16; including w would add another 4.
    EXPECT_EQ(a.DotProduct(b), 16.0) << "x, y, z only";
    EXPECT_EQ(KFbxVector4(3, 4, 0, 9).Length(), 5.0);
    // The result has w = 1, whatever the operands hold there, here 7.
    ExpectVector(KFbxVector4(1, 0, 0, 7).CrossProduct(KFbxVector4(0, 1, 0, 7)), 0, 0, 1, 1);
    KFbxVector4 zero(0, 0, 0, 5);
    // A zero vector has no direction: it is left as it is instead of being divided by its length.
    zero.Normalize();
    ExpectVector(zero, 0, 0, 0, 5);
    KFbxVector4 n(0, 3, 4, 2);
    // Returns the length from before the division, sqrt(9 + 16) = 5, and leaves w at 2.
    EXPECT_EQ(n.Normalize(), 5.0);
    ExpectVector(n, 0, 0.6, 0.8, 2);
    EXPECT_TRUE(KFbxVector4(1, 2, 3, 4) == KFbxVector4(1, 2, 3, 9)) << "w is not compared";
    EXPECT_TRUE(KFbxVector4(1, 2, 3) == KFbxVector4(1 + 1e-7, 2, 3));
    EXPECT_TRUE(KFbxVector4(1, 2, 3) != KFbxVector4(1 + 2e-6, 2, 3));
    // Zero and minus zero are equal as numbers but differ in the sign bit, which a byte comparison
    // sees.
    EXPECT_TRUE(KFbxVector4::IsDifferent3(KFbxVector4(0.0, 0, 0), KFbxVector4(-0.0, 0, 0), 0.0))
        << "a tolerance of 0 compares bytes";
    EXPECT_FALSE(KFbxVector4::IsDifferent3(KFbxVector4(0.0, 0, 0), KFbxVector4(-0.0, 0, 0), 1e-9));
    const double xyz[3] = {7, 8, 9};
    KFbxVector4 fromThree(xyz);
    ExpectVector(fromThree, 7, 8, 9, 1);
    // Cleared first, so that the check after the assignment proves that it sets w back to 1.
    fromThree.Set(0, 0, 0, 0);
    fromThree = xyz;
    ExpectVector(fromThree, 7, 8, 9, 1);

    KFbxColor colour;
    EXPECT_TRUE(colour == KFbxColor(1, 1, 1, 1));
    // Components are clamped to the range 0 to 1: 2 and 3 become 1, and -1 becomes 0.
    colour.Set(2, -1, 0.5, 3);
    EXPECT_TRUE(colour == KFbxColor(1, 0, 0.5, 1));
    KFbxColor copied(1.5, std::nan(""), -0.0, 0.25);
    EXPECT_EQ(copied.mRed, 1.0);
    EXPECT_EQ(copied.mGreen, 0.0) << "NaN is outside the range too";
    EXPECT_EQ(copied.mAlpha, 0.25);
}

TEST(KFbxVectorTest, QuaternionHelpers) {
    KFbxVector4 product;
    // i * j = k
    KFbxVector4::QuaternionProduct(product, KFbxVector4(1, 0, 0, 0), KFbxVector4(0, 1, 0, 0));
    ExpectVector(product, 0, 0, 1, 0);
    // Swapping the operands flips the sign, which pins down the order of the product.
    KFbxVector4::QuaternionProduct(product, KFbxVector4(0, 1, 0, 0), KFbxVector4(1, 0, 0, 0));
    ExpectVector(product, 0, 0, -1, 0);
    KFbxVector4 q(1, 2, 2, 4);
    // Unlike Normalize, this divides by the length over all four components, sqrt(1 + 4 + 4 + 16)
    // = 5. Source and target may be the same object.
    KFbxVector4::NormalizeQuaternion(q, q);
    ExpectVector(q, 0.2, 0.4, 0.4, 0.8);
    KFbxVector4 out(9, 9, 9, 9);
    // Writes x, y and z and leaves the target's w at 9; a source of zero length gives zeros.
    KFbxVector4::NormalizeInto(out, KFbxVector4(0, 0, 2, 5));
    ExpectVector(out, 0, 0, 1, 9);
    KFbxVector4::NormalizeInto(out, KFbxVector4(0, 0, 0, 5));
    ExpectVector(out, 0, 0, 0, 9);
    // 90 degrees about X turns Y onto Z.
    const double h = std::sqrt(0.5);
    KFbxVector4::QuaternionYAxis(out, KFbxVector4(h, 0, 0, h));
    ExpectVector(out, 0, 0, 1, 9);
}

TEST(KFbxMatrixTest, ConstructionCopiesAndComparisons) {
    const KFbxMatrix identity;
    ExpectMatrix(identity, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    KFbxMatrix source;
    for (int i = 0; i < 16; ++i) source.Set(i / 4, i % 4, i + 1);
    // The copy constructor takes all 16 elements, whereas the assignment operator tested below
    // does not.
    const KFbxMatrix full(source);
    ExpectMatrix(full, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    KFbxMatrix affine;
    // A mark in element 3, outside what the affine assignment writes, to show that it survives.
    affine.Set(0, 3, 5);
    affine = source;
    // The affine assignment leaves elements 3, 7 and 11.
    ExpectMatrix(affine, {1, 2, 3, 5, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 16});
    // Assign copies column 3 too, which makes it the call to use when a full copy is needed.
    KFbxMatrix::Assign(affine, source);
    EXPECT_EQ(affine.Get(0, 3), 4.0);
    EXPECT_TRUE(affine == source);

    // operator!= compares the 12 affine elements within 1e-6, operator== all 16.
    KFbxMatrix other(source);
    // These four elements form column 3, outside the affine part. Both operators therefore give
    // false for the same pair, so one must not be replaced by the negation of the other.
    for (int i : {3, 7, 11, 15}) other.Set(i / 4, i % 4, 100);
    EXPECT_FALSE(other != source);
    EXPECT_EQ(KFbxMatrix::CompareAffine(other, source, 1e-6), 0);
    EXPECT_FALSE(other == source);
    other = source;
    // The change from 15 to 15.5 is exact in binary, so the difference is precisely 0.5 and tests
    // the boundary itself.
    other.Set(3, 2, source.Get(3, 2) + 0.5);
    EXPECT_EQ(KFbxMatrix::CompareAffine(other, source, 0.5), 0) << "exactly the tolerance";
    EXPECT_EQ(KFbxMatrix::CompareAffine(other, source, 0.4999), 1);
    EXPECT_TRUE(other != source);
}

TEST(KFbxMatrixTest, EulerQuaternionAndDecomposition) {
    // Single-axis rotations, points as row vectors.
    const KFbxMatrix rz(0, 0, 90);
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 1), rz), 0, 1, 0, 1);
    ExpectVector(Apply(KFbxVector4(0, 1, 0, 1), rz), -1, 0, 0, 1);
    const KFbxMatrix rx(90, 0, 0);
    ExpectVector(Apply(KFbxVector4(0, 1, 0, 1), rx), 0, 0, 1, 1);

    KFbxVector4 angles;
    // With Y at 90 degrees, X and Z turn about the same axis and cannot be told apart. Z is
    // reported as 0 and X takes the difference, 30 - 20 = 10.
    KFbxMatrix::ToEulerClamped(angles, KFbxMatrix(30, 90, 20));
    ExpectVector(angles, 10, 90, 0, 0, 1e-6);
    KFbxMatrix::ToEulerClamped(angles, KFbxMatrix(30, -90, 20));
    EXPECT_NEAR(angles[1], -90, 1e-9);
    for (const KFbxVector4& r :
         {KFbxVector4(10, 20, 30, 0), KFbxVector4(-45, 60, 170, 0), KFbxVector4(0, -80, 5, 0)}) {
        // With Y strictly between -90 and 90 the same three angles come back.
        KFbxMatrix::ToEulerClamped(angles, KFbxMatrix(r[0], r[1], r[2]));
        ExpectVector(angles, r[0], r[1], r[2], 0, 1e-9);
    }

    KFbxVector4 q;
    KFbxMatrix::GetQuaternion(q, KFbxMatrix());
    ExpectVector(q, 0, 0, 0, 1);
    // A half turn has w = cos(90 degrees) = 0, so the other components cannot be found by dividing
    // by w. The three axes each make a different component the largest.
    KFbxMatrix::GetQuaternion(q, KFbxMatrix(180, 0, 0));
    ExpectVector(q, 1, 0, 0, 0, 1e-9);
    KFbxMatrix::GetQuaternion(q, KFbxMatrix(0, 180, 0));
    ExpectVector(q, 0, 1, 0, 0, 1e-9);
    KFbxMatrix::GetQuaternion(q, KFbxMatrix(0, 0, 180));
    ExpectVector(q, 0, 0, 1, 0, 1e-9);
    KFbxMatrix fromQ;
    KFbxMatrix::SetRotationFromQuaternion(fromQ, KFbxVector4(0, 0, std::sqrt(0.5), std::sqrt(0.5)));
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 1), fromQ), 0, 1, 0, 1);
    // A zero quaternion describes no rotation and gives the identity rather than a division by
    // zero.
    KFbxMatrix::SetRotationFromQuaternion(fromQ, KFbxVector4(0, 0, 0, 0));
    ExpectMatrix(fromQ, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // A quaternion holds half the angle: 0.5 radians here stands for 1 radian, which is 57.2957...
    // degrees.
    ExpectVector(QuaternionToEuler(KFbxVector4(0, 0, std::sin(0.5), std::cos(0.5))), 0, 0,
                 57.29577951308232, 0, 1e-9);
    ExpectVector(EulerToQuaternion(0, 0, 90), 0, 0, std::sqrt(0.5), std::sqrt(0.5));
    ExpectVector(EulerToQuaternion(90, 0, 0), std::sqrt(0.5), 0, 0, std::sqrt(0.5));

    // Translation, rotation and scaling come back out of SetTRS, a mirror included.
    const KFbxVector4 t(1, -2, 3, 0), r(15, -30, 45, 0), s(2, 3, 0.5, 0);
    KFbxMatrix trs(t, r, s);
    ExpectVector(trs.GetTranslation(), 1, -2, 3, 0);
    ExpectVector(trs.GetRotation(), 15, -30, 45, 0, 1e-9);
    ExpectVector(trs.GetScaling(), 2, 3, 0.5, 0, 1e-12);
    EXPECT_EQ(trs.Get(0, 3), 0.0);
    EXPECT_EQ(trs.Get(3, 3), 1.0);
    // Three negative factors make the determinant negative. The extraction puts the sign on all
    // three axes, which is why the original angles come back unchanged.
    const KFbxMatrix mirrored(t, r, KFbxVector4(-2, -3, -0.5, 0));
    ExpectVector(mirrored.ExtractScaling(), -2, -3, -0.5, 0, 1e-12);
    ExpectVector(mirrored.GetRotation(), 15, -30, 45, 0, 1e-9);
    EXPECT_FALSE(KFbxMatrix::IsRightHanded(mirrored));
    // Each replacement below works on the result of the one before, and the checks show that the
    // other parts stay.
    trs.ReplaceTranslation(KFbxVector4(7, 8, 9, 0));
    ExpectVector(trs.GetTranslation(), 7, 8, 9, 0);
    ExpectVector(trs.GetScaling(), 2, 3, 0.5, 0, 1e-12);
    trs.ReplaceScaling(KFbxVector4(1, 1, 1, 0));
    ExpectVector(trs.GetRotation(), 15, -30, 45, 0, 1e-9);
    trs.ReplaceRotation(KFbxVector4(0, 0, 90, 0));
    // The rotation turns X onto Y, and the translation set earlier is still there: (0, 1, 0) + (7,
    // 8, 9) = (7, 9, 9).
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 1), trs), 7, 9, 9, 1);
    trs.ReplaceRotationQuaternion(KFbxVector4(0, 0, 0, 1));
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 1), trs), 8, 8, 9, 1);
    ExpectVector(trs.GetRotationQuaternion(), 0, 0, 0, 1);
    KFbxMatrix tqs;
    tqs.SetTQS(t, EulerToQuaternion(0, 0, 90), s);
    // Scaling comes first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), then (0,
    // 2, 0), then (1, 0, 3).
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 1), tqs), 1, 0, 3, 1);

    // MultEuler: the rotation of the angles, then the matrix.
    ExpectVector(KFbxMatrix(0, 0, 30).MultEuler(KFbxVector4(0, 0, 15, 0)), 0, 0, 45, 0, 1e-9);
}

TEST(KFbxMatrixTest, ProductsAndInverses) {
    const KFbxMatrix a(KFbxVector4(1, 2, 3, 0), KFbxVector4(10, 20, 30, 0),
                       KFbxVector4(1, 2, 3, 0));
    const KFbxMatrix b(KFbxVector4(-4, 0, 1, 0), KFbxVector4(-30, 5, 60, 0),
                       KFbxVector4(2, 2, 2, 0));
    const KFbxVector4 p(0.5, -1.5, 2, 1);
    // Multiply(out, A, B) applies B first.
    KFbxMatrix ab;
    KFbxMatrix::Multiply(ab, a, b);
    ExpectVector(Apply(p, ab), Apply(Apply(p, b), a)[0], Apply(Apply(p, b), a)[1],
                 Apply(Apply(p, b), a)[2], 1, 1e-9);
    ExpectVector(Apply(p, a * b), Apply(p, ab)[0], Apply(p, ab)[1], Apply(p, ab)[2], 1, 1e-12);
    KFbxMatrix inPlace(a);
    // The output is also an operand, so the product must not overwrite elements that it has yet to
    // read.
    KFbxMatrix::Multiply(inPlace, inPlace, b);
    EXPECT_TRUE(inPlace == ab);
    KFbxMatrix full;
    KFbxMatrix::MultiplyFull(full, a, b);
    EXPECT_TRUE(full == ab);
    // The order rule is the same here: the second operand, a, is applied first.
    KFbxMatrix::MultiplyInto(inPlace, b, a);
    ExpectVector(Apply(p, inPlace), Apply(Apply(p, a), b)[0], Apply(Apply(p, a), b)[1],
                 Apply(Apply(p, a), b)[2], 1, 1e-9);

    // The inverse undoes the matrix; a block with no volume gives the identity.
    const KFbxMatrix inverse = a.Inverse();
    ExpectVector(Apply(Apply(p, a), inverse), p[0], p[1], p[2], 1, 1e-9);
    KFbxMatrix flat;
    // The determinant is not zero, merely very small, and still counts as no volume. The whole
    // identity comes back, so the translation of 5 is dropped as well.
    flat.Set(0, 0, 1e-4);
    flat.Set(1, 1, 1e-4);
    flat.Set(2, 2, 1e-3);  // determinant 1e-11
    flat.Set(3, 0, 5);
    ExpectMatrix(flat.Inverse(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    // The orthogonal inverse of a translation by (1, 2, 3) with a uniform scale of 2.
    KFbxMatrix scaled(KFbxVector4(1, 2, 3, 0), KFbxVector4(0, 0, 0, 0), KFbxVector4(2, 2, 2, 0));
    KFbxMatrix orthogonal;
    KFbxMatrix::InverseOrthogonal(orthogonal, scaled);
    // The block is halved, and the translation is negated and halved: -(1, 2, 3) / 2 = (-0.5, -1,
    // -1.5).
    ExpectMatrix(orthogonal, {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, -0.5, -1, -1.5, 1});
    for (bool order : {true, false}) {
        KFbxMatrix product;
        KFbxMatrix::Multiply(product, order ? orthogonal : scaled, order ? scaled : orthogonal);
        ExpectMatrix(product, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    KFbxMatrix rotated(KFbxVector4(4, 5, 6, 0), KFbxVector4(20, 40, 60, 0),
                       KFbxVector4(1, 2, 3, 0));
    // The scales may differ per axis, since scaling before the rotation keeps the rows of the
    // block perpendicular.
    KFbxMatrix::InverseOrthogonal(orthogonal, rotated);
    ExpectVector(Apply(Apply(p, rotated), orthogonal), p[0], p[1], p[2], 1, 1e-9);
    KFbxMatrix::InverseOrthogonal(rotated, rotated);  // in place
    EXPECT_TRUE(rotated == orthogonal);

    // A zero scale has no inverse, but gives no NaN either.
    KFbxMatrix collapsed(KFbxVector4(1, 2, 3, 0), KFbxVector4(0, 0, 30, 0),
                         KFbxVector4(2, 0, 1, 0));
    KFbxMatrix::InverseOrthogonal(orthogonal, collapsed);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(orthogonal.Get(i / 4, i % 4))) << i;
    EXPECT_EQ(orthogonal.Get(1, 1), 0.0);
    // Row 1 is all zeros and carries no direction, yet the angles are recovered; the rows for X
    // and Z are enough to fix the missing axis.
    ExpectVector(collapsed.GetRotation(), 0, 0, 30, 0, 1e-9);

    // Transposes and the block-only products.
    KFbxMatrix numbered;
    for (int i = 0; i < 16; ++i) numbered.Set(i / 4, i % 4, i);
    KFbxMatrix transposed = numbered.Transposed();
    // Element (1, 3) now holds what was at (3, 1): 3 * 4 + 1 = 13.
    EXPECT_EQ(transposed.Get(1, 3), 13.0);
    // In place, where each pair must be swapped without losing one of its values.
    KFbxMatrix::Transpose(numbered, numbered);
    EXPECT_TRUE(numbered == transposed);
    KFbxMatrix block;
    KFbxMatrix::TransposeRotation(block, KFbxMatrix(0, 0, 90));
    ExpectVector(Apply(KFbxVector4(0, 1, 0, 1), block), 1, 0, 0, 1);
    KFbxMatrix rotation = KFbxMatrix(0, 0, 30);
    // A mark in the translation row; the vector sent through below has w = 0, so this 5 does not
    // enter its result.
    rotation.Set(3, 0, 5);
    KFbxMatrix::MultiplyRotation(rotation, rotation, KFbxMatrix(0, 0, 60));
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 0), rotation), 0, 1, 0, 0);
    EXPECT_EQ(rotation.Get(3, 0), 5.0) << "the block product keeps the other elements";
    // One operand is used transposed, which for a rotation is its inverse, so two equal rotations
    // cancel out.
    KFbxMatrix::MultiplyRotationTransposed(rotation, KFbxMatrix(0, 0, 90), KFbxMatrix(0, 0, 90));
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 0), rotation), 1, 0, 0, 0);
}

TEST(KFbxMatrixTest, PointsRowsAndTranslations) {
    KFbxMatrix translation;
    KFbxMatrix::SetTranslationMatrix(translation, KFbxVector4(10, 20, 30, 0));
    // The translation is added, but the result comes back with w = 0, not the 1 that was passed
    // in.
    ExpectVector(translation.MultVector(KFbxVector4(1, 2, 3, 1)), 11, 22, 33, 0);
    KFbxVector4 out(0, 0, 0, 7);
    KFbxMatrix::TransformPoint3(out, translation, KFbxVector4(1, 2, 3, 1));
    ExpectVector(out, 11, 22, 33, 7);
    // Leaves the translation out even though the input has w = 1, and keeps the target's w like
    // the point version.
    KFbxMatrix::TransformVector3(out, translation, KFbxVector4(1, 2, 3, 1));
    ExpectVector(out, 1, 2, 3, 7);
    KFbxMatrix scaledRows;
    KFbxMatrix::ScaleRows(scaledRows, KFbxMatrix(0, 0, 90), KFbxVector4(2, 3, 4, 0));
    // Scaling rows acts before the rotation: (1, 1, 1) becomes (2, 3, 4), then (-3, 2, 4). Scaling
    // afterwards would give (-2, 3, 4).
    ExpectVector(Apply(KFbxVector4(1, 1, 1, 1), scaledRows), -3, 2, 4, 1);
    KFbxMatrix composed;
    KFbxMatrix::SetScaledRotation(composed, KFbxVector4(1, 1, 1, 0), KFbxMatrix(),
                                  KFbxVector4(2, 2, 2, 0));
    ExpectVector(Apply(KFbxVector4(1, 0, 0, 1), composed), 3, 1, 1, 1);
    KFbxMatrix euler;
    euler.Set(3, 1, 9);
    KFbxMatrix::SetRotationFromEuler(euler, 0, 0, 90);
    EXPECT_EQ(euler.Get(3, 1), 0.0) << "the translation is cleared";
    euler.Set(3, 1, 9);
    KFbxMatrix::SetEulerRotation(euler, 90, 0, 0);
    EXPECT_EQ(euler.Get(3, 1), 9.0) << "only the block is written";
    KFbxMatrix::SetRotationFromEulerVector(euler, KFbxVector4(0, 90, 0, 0));
    // The y of 0 shows that the vector form clears the translation too, since the 9 set above
    // would appear there.
    ExpectVector(Apply(KFbxVector4(0, 0, 1, 1), euler), 1, 0, 0, 1);
}

TEST(KFbxInterpolationTest, HelpersTable) {
    const double a[4] = {1, 2, 3, 4}, b[4] = {4, 3, 2, 1};
    double out[4];
    // All four components count here, 4 + 6 + 6 + 4 = 20, in contrast to DotProduct with its 16
    // for the same numbers.
    EXPECT_EQ(KFbxVector4Dot(a, b), 20.0);
    KFbxVector4Scale(out, a, 2);
    EXPECT_EQ(out[3], 8.0);
    KFbxVector4Sum(out, a, b);
    EXPECT_EQ(out[0], 5.0);
    KFbxArraySum(out, a, b, 2);
    EXPECT_EQ(out[1], 5.0);
    KFbxArrayScale(out, a, -1, 3);
    EXPECT_EQ(out[2], -3.0);
    // 1 + 0.25 * (4 - 1) = 1.75: a weight of 0 stands for the first array and 1 for the second.
    KFbxArrayInterpolate(out, a, b, 0.25, 4);
    EXPECT_EQ(out[0], 1.75);

    struct AngleCase {
        double a, b, expected;
    };
    // The first angle is moved by whole turns until it lies within 180 degrees of the second: -30
    // needs three turns to reach 1050, which is 50 from 1000. A distance of exactly 180 moves
    // nothing, while 181 takes a full turn.
    for (const AngleCase& c :
         {AngleCase{10, 350, 370}, AngleCase{350, 10, -10}, AngleCase{0, 180, 0},
          AngleCase{0, 181, 360}, AngleCase{0, -181, -360}, AngleCase{720, 0, 0},
          AngleCase{-30, 1000, 1050}})
        EXPECT_EQ(KFbxNearestEquivalentAngle(c.a, c.b), c.expected) << c.a << " to " << c.b;

    KFbxMatrix m;
    const double identity[4] = {0, 0, 0, 1}, zero[4] = {0, 0, 0, 0};
    // A leftover translation, which the conversion has to clear because it writes the whole
    // matrix.
    m.Set(3, 0, 9);
    KFbxQuaternionToMatrix(m, identity);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    KFbxQuaternionToMatrix(m, zero);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(KFbxInterpolationTest, BezierOfAnyLength) {
    // Arrays longer than 20 values are defined too.
    const int n = 37;
    std::vector<double> p0(n), p1(n), p2(n), p3(n), out(n);
    for (int i = 0; i < n; ++i) {
        p0[i] = i;
        p1[i] = i + 3;
        p2[i] = -i;
        p3[i] = 2 * i + 1;
    }
    // At both ends the curve must equal its end point exactly, hence the comparison without a
    // tolerance.
    KFbxArrayCubicBezier(out.data(), p0.data(), p1.data(), p2.data(), p3.data(), 0.0, n);
    EXPECT_EQ(out, p0);
    KFbxArrayCubicBezier(out.data(), p0.data(), p1.data(), p2.data(), p3.data(), 1.0, n);
    EXPECT_EQ(out, p3);
    const double t = 0.3;
    KFbxArrayCubicBezier(out.data(), p0.data(), p1.data(), p2.data(), p3.data(), t, n);
    for (int i = 0; i < n; ++i) {
        const double u = 1 - t;
        // The reference is the Bernstein form, with weights 0.343, 0.441, 0.189 and 0.027 at t =
        // 0.3. For i = 0 the control values 0, 3, 0 and 1 give 1.323 + 0.027 = 1.35.
        const double bernstein =
            u * u * u * p0[i] + 3 * u * u * t * p1[i] + 3 * u * t * t * p2[i] + t * t * t * p3[i];
        EXPECT_NEAR(out[i], bernstein, 1e-12) << i;
    }
    // The weights add up to 1, so four equal control values must give that value back, apart from
    // rounding.
    KFbxArrayCubicBezier(out.data(), p1.data(), p1.data(), p1.data(), p1.data(), 0.77, n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], p1[i], 1e-12);
}

}  // namespace
}  // namespace QOR::Fbx

/*
 * Checks transformations against an independent model in double precision: a transformation is
 * expanded to a 4x4 column matrix, and its point maps, products and inverses are compared with
 * plain matrix multiplication and Gauss-Jordan elimination. A seeded generator builds random
 * transformations of a requested form, so loops over the forms reach the identity, uniform,
 * non-uniform and general cases. Further tests pin exact results for the form flags, degenerate
 * inverses, planes, norms, matrix layout, box frames and arrays. The script test replaces hooks
 * that are static state shared by all transformations, so it saves the installed ones first and
 * puts them back at its end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "math/Box3.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Plane3.h"
#include "math/Transformation.h"
#include "math/Vector3.h"

namespace QOR {
namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

// The column-vector 4x4 matrix a transformation stands for, from its homogeneous form
// (which is written for row vectors), widened to double.
Mat4 ColumnForm(const Transformation& t) {
    Matrix4f h;
    t.GetHomogeneous(h);
    Mat4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Swapping the indices transposes the matrix. The translation sits in the bottom row
            // of the row-vector form and lands in the last column here, where a product with (x,
            // 1) adds it.
            m[r][c] = h(c, r);
        }
    }
    return m;
}

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    // The braces zero the entries, which the loop below needs because it accumulates into them.
    Mat4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                m[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return m;
}

// Gauss-Jordan with partial pivoting.
Mat4 Invert(Mat4 a) {
    // Starts as the identity and receives the same row operations as a. Once a has been reduced to
    // the identity, this holds the inverse. The input must be invertible: a singular one leads to
    // a zero pivot and a division by zero.
    Mat4 inv{};
    for (int i = 0; i < 4; ++i) {
        inv[i][i] = 1;
    }
    for (int col = 0; col < 4; ++col) {
        // Takes the row at or below the diagonal with the largest magnitude in this column. A zero
        // on the diagonal is therefore no obstacle, and dividing by the largest candidate keeps
        // rounding errors small.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        std::swap(a[col], a[pivot]);
        std::swap(inv[col], inv[pivot]);
        // Copied before the loop, because the loop overwrites a[col][col] with 1 at c == col and
        // the later columns still need the old pivot.
        const double p = a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= p;
            inv[col][c] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != col) {
                // Copied for the same reason: a[r][col] becomes zero at c == col, after which the
                // remaining columns and the inverse would have nothing subtracted.
                const double f = a[r][col];
                for (int c = 0; c < 4; ++c) {
                    a[r][c] -= f * a[col][c];
                    inv[r][c] -= f * inv[col][c];
                }
            }
        }
    }
    return inv;
}

void ExpectMatrixNear(const Mat4& actual, const Mat4& expected, double tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The bound is absolute near zero and relative for large entries. With tolerance 1e-5
            // an expected 0 may be off by 1e-5 and an expected 9 by 1e-4.
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance * (1.0 + std::fabs(expected[r][c])))
                << "entry (" << r << "," << c << ")";
        }
    }
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance) {
    // One scale serves all three components, taken from the largest expected one, since a small
    // component computed by cancelling large terms inherits their rounding error. Expecting (100,
    // 0, 0) with tolerance 1e-5 allows about 1e-3 in y as well.
    const float scale = 1.0f + std::max({std::fabs(b.x), std::fabs(b.y), std::fabs(b.z)});
    EXPECT_NEAR(a.x, b.x, tolerance * scale);
    EXPECT_NEAR(a.y, b.y, tolerance * scale);
    EXPECT_NEAR(a.z, b.z, tolerance * scale);
}

// Selects which representation the generator builds. RSUniform and RSNonUniform hold a rotation
// with a separate scale, General an arbitrary invertible matrix, and Identity stays as
// constructed.
enum class Kind {
    Identity,
    RSUniform,
    RSNonUniform,
    General
};

// Source of repeatable random inputs. Each draw advances the one engine, so adding or reordering
// calls in a test changes the values of everything drawn after them.
class RandomTransformations {
public:
    explicit RandomTransformations(unsigned seed) : m_rng(seed) {}

    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(m_rng);
    }
    Vector3f Point(float range = 10) {
        // The order in which the three arguments are evaluated is unspecified, so another compiler
        // may hand the same draws to different components.
        return Vector3f(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
    }
    Matrix3f Rotation() {
        Vector3f axis = Point(1);
        axis.Normalize();
        // Normalize turns a vector that is too short into exact zeros, and a zero axis defines no
        // rotation, so the z axis stands in. The exact comparison works because cleared components
        // are +0.
        if (axis == Vector3f(0, 0, 0)) {
            axis = Vector3f(0, 0, 1);
        }
        return Matrix3f(axis, Uniform(-3.1f, 3.1f));
    }
    float ScaleValue() {
        // Magnitudes stay between 0.5 and 3, away from zero, so that inverting does not blow up
        // rounding errors. About one value in five is negative, which brings mirroring maps into
        // the tests.
        const float s = Uniform(0.5f, 3.0f);
        return Uniform(0, 1) < 0.2f ? -s : s;
    }
    Transformation Make(Kind kind) {
        Transformation t;
        switch (kind) {
            case Kind::Identity:
                break;
            case Kind::RSUniform:
                t.SetRotate(Rotation());
                t.SetTranslate(Point());
                t.SetUniformScale(ScaleValue());
                break;
            case Kind::RSNonUniform:
                t.SetRotate(Rotation());
                t.SetTranslate(Point());
                t.SetScale(Vector3f(ScaleValue(), ScaleValue(), ScaleValue()));
                break;
            case Kind::General:
                // Draws whole matrices until one has a determinant clearly away from zero. The
                // inverse tests need this, because their tolerances would not hold for a nearly
                // singular matrix.
                for (;;) {
                    Matrix3f m;
                    for (int i = 0; i < 9; ++i) {
                        m.Data()[i] = Uniform(-2, 2);
                    }
                    if (std::fabs(m.Determinant()) > 0.2f) {
                        t.SetMatrix(m);
                        // Leaves the endless loop and not the switch, so the translation and the
                        // scale below are still set.
                        break;
                    }
                }
                t.SetTranslate(Point());
                t.SetScale(Vector3f(5, 6, 7));  // stored, takes no part
                break;
        }
        return t;
    }

private:
    std::mt19937 m_rng;
};

constexpr Kind KINDS[] = {Kind::Identity, Kind::RSUniform, Kind::RSNonUniform, Kind::General};

TEST(TransformationTest, NewTransformationIsTheIdentity) {
    const Transformation t;
    EXPECT_TRUE(t.IsIdentity());
    EXPECT_TRUE(t.IsRSMatrix());
    EXPECT_TRUE(t.IsUniformScale());
    const Vector3f p(1.5f, -2, 3);
    EXPECT_EQ(t.ApplyForward(p), p);
    EXPECT_EQ(t.ApplyInverse(p), p);
    EXPECT_EQ(t.InvertVector(p), p);
    // The normal has length 3 on purpose for this check: an identity map that renormalised it
    // would return (0, 1, 0) and a changed constant.
    const Plane3f plane(Vector3f(0, 3, 0), 7.0f);
    const Plane3f image = t.ApplyForward(plane);
    EXPECT_EQ(image.Normal, plane.Normal);
    EXPECT_EQ(image.Constant, plane.Constant);
    Matrix4f h;
    t.GetHomogeneous(h);
    EXPECT_EQ(h, Matrix4f::IDENTITY);

    EXPECT_TRUE(Transformation::IDENTITY.IsIdentity());
    EXPECT_EQ(Transformation::IDENTITY.GetMatrix(), Matrix3f::IDENTITY);
    EXPECT_EQ(Transformation::IDENTITY.GetScale(), Vector3f(1, 1, 1));
}

TEST(TransformationTest, SettersMaintainTheFlags) {
    Transformation t;
    // Moving the origin ends the identity state but leaves the rotation and scale parts alone, so
    // the other two flags stay set.
    t.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_TRUE(t.IsRSMatrix());
    EXPECT_TRUE(t.IsUniformScale());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three NaNs do not count as uniform, because NaN is unequal even to itself in a float
    // comparison.
    const std::pair<Vector3f, bool> scales[] = {
        {Vector3f(2, 2, 2), true}, {Vector3f(2, 2, 3), false}, {Vector3f(nan, nan, nan), false}};
    for (const auto& [scale, uniform] : scales) {
        Transformation s;
        s.SetScale(scale);
        EXPECT_FALSE(s.IsIdentity());
        EXPECT_EQ(s.IsUniformScale(), uniform);
    }

    // General form ignores its stored scale.
    Transformation g;
    const Matrix3f m(1, 2, 0, 0, 1, 0, 0, 0, 1);
    g.SetMatrix(m);
    g.SetScale(Vector3f(2, 3, 4));
    EXPECT_FALSE(g.IsRSMatrix());
    EXPECT_EQ(g.GetScale(), Vector3f(2, 3, 4));
    // The matrix alone gives 1 + 2 = 3 in x. If the stored scale (2, 3, 4) took part, the result
    // would be (8, 3, 4).
    EXPECT_EQ(g.ApplyForward(Vector3f(1, 1, 1)), Vector3f(3, 1, 1));

    // MakeUnitScale sets the stored flag, which the query shows only in RS form.
    g.MakeUnitScale();
    EXPECT_FALSE(g.IsUniformScale());
    EXPECT_EQ(g.GetScale(), Vector3f(1, 1, 1));
    // Going back to RS form makes the stored flag visible again.
    g.SetRotate(Matrix3f::IDENTITY);
    EXPECT_TRUE(g.IsUniformScale());

    // Values that happen to be the identity do not make the flag.
    Transformation v;
    v.SetTranslate(Vector3f(0, 0, 0));
    EXPECT_FALSE(v.IsIdentity());
    v.MakeIdentity();
    EXPECT_TRUE(v.IsIdentity());

    Transformation u;
    u.SetUniformScale(-4);
    EXPECT_TRUE(u.IsUniformScale());
    // A negative factor is kept with its sign, so this is the signed scale and not a magnitude.
    EXPECT_EQ(u.GetUniformScale(), -4);
    EXPECT_EQ(u.GetScale(), Vector3f(-4, -4, -4));
}

TEST(TransformationTest, MapsAgreeWithTheHomogeneousMatrix) {
    RandomTransformations random(1);
    for (Kind kind : KINDS) {
        for (int trial = 0; trial < 50; ++trial) {
            const Transformation t = random.Make(kind);
            const Mat4 h = ColumnForm(t);
            // Inverting the model rather than asking the transformation keeps the expected values
            // independent of the code under test.
            const Mat4 hInverse = Invert(h);
            for (int i = 0; i < 5; ++i) {
                const Vector3f x = random.Point();
                const Vector3f y = t.ApplyForward(x);
                Vector3f expected;
                for (int r = 0; r < 3; ++r) {
                    // The last column is added in full because a point has a fourth coordinate of
                    // 1.
                    expected[r] =
                        static_cast<float>(h[r][0] * x.x + h[r][1] * x.y + h[r][2] * x.z + h[r][3]);
                }
                ExpectNear(y, expected, 1e-5f);
                // There and back again.
                ExpectNear(t.ApplyInverse(y), x, 1e-4f);
                for (int r = 0; r < 3; ++r) {
                    // The translation column is left out here: a vector is a direction with fourth
                    // coordinate 0, so just the linear part of the inverse applies to it.
                    expected[r] = static_cast<float>(hInverse[r][0] * x.x + hInverse[r][1] * x.y +
                                                     hInverse[r][2] * x.z);
                }
                // The inverse checks allow ten times the forward tolerance, since inverting a
                // float matrix magnifies its rounding errors.
                ExpectNear(t.InvertVector(x), expected, 1e-4f);
            }
        }
    }
}

// Runs all sixteen pairs of forms, because the form of the product and the way it is computed
// depend on both operands.
TEST(TransformationTest, ProductAndInverseAgreeWithMatrixAlgebra) {
    RandomTransformations random(2);
    for (Kind ka : KINDS) {
        for (Kind kb : KINDS) {
            for (int trial = 0; trial < 20; ++trial) {
                const Transformation a = random.Make(ka);
                const Transformation b = random.Make(kb);
                Transformation ab;
                ab.Product(a, b);
                ExpectMatrixNear(ColumnForm(ab), Multiply(ColumnForm(a), ColumnForm(b)), 1e-5);
                const Vector3f x = random.Point();
                // Fixes the order of composition: Product(a, b) applies b first and then a.
                ExpectNear(ab.ApplyForward(x), a.ApplyForward(b.ApplyForward(x)), 1e-5f);

                Transformation inverse;
                ab.Inverse(inverse);
                // Inverting the product instead of a freshly made transformation also covers forms
                // that Product itself produced.
                ExpectMatrixNear(ColumnForm(inverse), Invert(ColumnForm(ab)), 1e-4);
                ExpectNear(inverse.ApplyForward(ab.ApplyForward(x)), x, 1e-4f);
            }
        }
    }
}

// The receiver may be the same object as an operand. An implementation that stored the new matrix
// before reading the old one for the translation would fail here, and exact equality leaves no
// room for partial overwrites.
TEST(TransformationTest, ProductAndInverseMayWriteAnOperand) {
    RandomTransformations random(3);
    for (Kind ka : KINDS) {
        for (Kind kb : KINDS) {
            const Transformation a = random.Make(ka);
            const Transformation b = random.Make(kb);
            Transformation expected;
            expected.Product(a, b);

            Transformation first = a;
            first.Product(first, b);
            Transformation second = b;
            second.Product(a, second);
            // The scale is not compared. A product in general form leaves the receiver's stored
            // scale untouched, and the three receivers start with different ones, so a difference
            // there is legitimate.
            for (const Transformation* t : {&first, &second}) {
                EXPECT_EQ(t->GetMatrix(), expected.GetMatrix());
                EXPECT_EQ(t->GetTranslate(), expected.GetTranslate());
                EXPECT_EQ(t->IsRSMatrix(), expected.IsRSMatrix());
                EXPECT_EQ(t->IsUniformScale(), expected.IsUniformScale());
            }

            Transformation inverse;
            a.Inverse(inverse);
            // Inverse reads the matrix and the translation of the object it is overwriting, so the
            // result must match the one written to a separate object.
            Transformation self = a;
            self.Inverse(self);
            EXPECT_EQ(self.GetMatrix(), inverse.GetMatrix());
            EXPECT_EQ(self.GetTranslate(), inverse.GetTranslate());
        }
    }
}

TEST(TransformationTest, ProductForms) {
    RandomTransformations random(4);
    const Transformation a = random.Make(Kind::General);
    const Transformation identity;
    // Begins with unrelated values so that leftovers from the receiver would show in the
    // comparisons below.
    Transformation out = random.Make(Kind::RSNonUniform);
    out.Product(identity, a);
    EXPECT_EQ(out.GetMatrix(), a.GetMatrix());
    EXPECT_EQ(out.GetTranslate(), a.GetTranslate());
    // With an identity operand the other one is taken over whole, including a stored scale that
    // its general form does not use.
    EXPECT_EQ(out.GetScale(), a.GetScale());
    EXPECT_FALSE(out.IsRSMatrix());
    // The receiver is in general form at this point, so the identity flag has to be set again by
    // the product.
    out.Product(identity, identity);
    EXPECT_TRUE(out.IsIdentity());

    Transformation two, three;
    two.SetRotate(random.Rotation());
    two.SetUniformScale(2);
    three.SetRotate(random.Rotation());
    three.SetTranslate(Vector3f(1, 2, 3));
    three.SetUniformScale(3);
    Transformation six;
    // The rotations multiply and the factors multiply separately: 2 * 3 = 6, exact in float.
    six.Product(two, three);
    EXPECT_TRUE(six.IsRSMatrix());
    EXPECT_TRUE(six.IsUniformScale());
    EXPECT_EQ(six.GetScale(), Vector3f(6, 6, 6));

    // A uniform first operand keeps RS form even for a non-uniform second one.
    Transformation stretched;
    stretched.SetScale(Vector3f(1, 2, 3));
    Transformation mixed;
    // A uniform factor commutes with any matrix, so it can be moved into the second scale: 2 * (1,
    // 2, 3) = (2, 4, 6), and the rest is still a rotation.
    mixed.Product(two, stretched);
    EXPECT_TRUE(mixed.IsRSMatrix());
    EXPECT_EQ(mixed.GetScale(), Vector3f(2, 4, 6));

    // A non-uniform first operand gives general form, and the receiver keeps its scale.
    Transformation general;
    general.SetScale(Vector3f(7, 8, 9));
    // Here the non-uniform scale stands to the left of a rotation. That is in general not a
    // rotation times a diagonal scale, so the product is kept as a plain matrix.
    general.Product(stretched, two);
    EXPECT_FALSE(general.IsRSMatrix());
    EXPECT_FALSE(general.IsUniformScale());
    EXPECT_EQ(general.GetScale(), Vector3f(7, 8, 9));
}

TEST(TransformationTest, InverseOfUniformRotationScale) {
    RandomTransformations random(5);
    Transformation t;
    const Matrix3f r = random.Rotation();
    const Vector3f translate(1, -2, 3);
    t.SetRotate(r);
    t.SetTranslate(translate);
    t.SetUniformScale(2);
    Transformation inverse;
    // A recognisable scale, used at the end of this block to show that Inverse leaves it alone.
    inverse.SetScale(Vector3f(4, 5, 6));
    t.Inverse(inverse);
    // For a rotation r and factor 2 the inverse of 2r is the transpose of r divided by 2. Solving
    // y = 2r * x + t for x then gives the translation -(inverse * t).
    const Matrix3f expected = r.Transpose() / 2.0f;
    EXPECT_EQ(inverse.GetMatrix(), expected);
    EXPECT_EQ(inverse.GetTranslate(), -(expected * translate));
    EXPECT_FALSE(inverse.IsIdentity());
    // The result is stored in general form, although it is mathematically still a rotation with a
    // uniform scale.
    EXPECT_FALSE(inverse.IsRSMatrix());
    EXPECT_FALSE(inverse.IsUniformScale());
    EXPECT_EQ(inverse.GetScale(), Vector3f(4, 5, 6));  // not written

    Transformation identityInverse;
    // Spoils the receiver first, so that the identity flag can come only from Inverse.
    identityInverse.SetTranslate(Vector3f(1, 1, 1));
    Transformation().Inverse(identityInverse);
    EXPECT_TRUE(identityInverse.IsIdentity());
    EXPECT_TRUE(identityInverse.IsUniformScale());
}

TEST(TransformationTest, DegenerateMaps) {
    const float max = std::numeric_limits<float>::max();
    Transformation zero;
    zero.SetUniformScale(0);
    // Division by a zero scale fills in the largest float whatever the numerator, so even the -1
    // and 0 components in the next check give a positive maximum.
    EXPECT_EQ(zero.ApplyInverse(Vector3f(1, 2, 3)), Vector3f(max, max, max));
    EXPECT_EQ(zero.InvertVector(Vector3f(-1, 0, 3)), Vector3f(max, max, max));
    Transformation zeroInverse;
    zero.Inverse(zeroInverse);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(zeroInverse.GetMatrix().Data()[i], max);
    }

    Transformation singular;
    // The second row is twice the first, so the determinant is 0 and no inverse exists. Such a
    // matrix sends points and vectors to zero instead of to the largest float.
    singular.SetMatrix(Matrix3f(1, 2, 3, 2, 4, 6, 0, 0, 1));
    singular.SetTranslate(Vector3f(5, 5, 5));
    EXPECT_EQ(singular.ApplyInverse(Vector3f(1, 2, 3)).Length(), 0.0f);
    EXPECT_EQ(singular.InvertVector(Vector3f(1, 2, 3)).Length(), 0.0f);
    Transformation singularInverse;
    singular.Inverse(singularInverse);
    EXPECT_EQ(singularInverse.GetMatrix(), Matrix3f::ZERO);
    // Vector equality compares bytes and tells -0 from +0. Negating a zero product can leave -0 in
    // the translation, so the length is tested instead.
    EXPECT_EQ(singularInverse.GetTranslate().Length(), 0.0f);

    // Skipping the test divides by the tiny determinant instead.
    Transformation tiny;
    tiny.SetMatrix(Matrix3f(1e-7f, 1, 1));
    // The determinant is 1e-7. With false it counts as singular and the point goes to zero; with
    // true the division goes ahead and x = 1e-7 / 1e-7 = 1.
    EXPECT_EQ(tiny.ApplyInverse(Vector3f(1, 1, 1), false).Length(), 0.0f);
    EXPECT_NEAR(tiny.ApplyInverse(Vector3f(1e-7f, 1, 1), true).x, 1.0f, 1e-5f);
}

TEST(TransformationTest, PlaneImages) {
    RandomTransformations random(6);
    // Uniform scale, no translation: the constant scales, the normal keeps its length.
    Transformation uniform;
    uniform.SetRotate(random.Rotation());
    uniform.SetUniformScale(3);
    const Plane3f plane(Vector3f(0, 0, 2), 5.0f);
    const Plane3f image = uniform.ApplyForward(plane);
    // Without a translation the constant is simply multiplied by the factor: 3 * 5 = 15.
    EXPECT_FLOAT_EQ(image.Constant, 15.0f);
    EXPECT_NEAR(image.Normal.Length(), 2.0f, 1e-6f);

    for (Kind kind : {Kind::RSUniform, Kind::RSNonUniform, Kind::General}) {
        for (int trial = 0; trial < 30; ++trial) {
            const Transformation t = random.Make(kind);
            Vector3f normal = random.Point(1);
            // A draw too short to normalise comes back as zero, which is no plane normal, so that
            // trial is skipped.
            if (normal.Normalize() == 0) {
                continue;
            }
            const Plane3f p(normal, random.Uniform(-5, 5));
            const Plane3f q = t.ApplyForward(p);
            if (kind != Kind::RSUniform) {
                EXPECT_NEAR(q.Normal.Length(), 1.0f, 1e-5f);
            }
            // Points on the plane map onto the image, and sides are kept.
            Vector3f u, v;
            Vector3f::MakeOrthonormalBasis(u, v, normal);
            // The normal has unit length, so normal * Constant is the plane's point nearest the
            // origin. Steps along u and v are perpendicular to the normal and stay in the plane.
            const Vector3f onPlane =
                normal * p.Constant + u * random.Uniform(-3, 3) + v * random.Uniform(-3, 3);
            // The distance is the difference of a dot product and the constant, so its rounding
            // error grows with the length of the normal and of the point.
            const float scale = q.Normal.Length() * (1 + t.ApplyForward(onPlane).Length());
            EXPECT_NEAR(q.DistanceTo(t.ApplyForward(onPlane)), 0.0f, 1e-5f * scale);
            const Vector3f front = onPlane + normal;
            const Vector3f back = onPlane - normal;
            // The uniform form scales the plane's equation by s, so a negative s swaps the
            // sides; the renormalising forms keep them.
            const int frontSide = kind == Kind::RSUniform && t.GetUniformScale() < 0 ? -1 : 1;
            // With s = -2 the front point, one unit along the normal, maps to signed distance -2
            // from the image plane, so side -1 is expected.
            EXPECT_EQ(q.WhichSide(t.ApplyForward(front)), frontSide);
            EXPECT_EQ(q.WhichSide(t.ApplyForward(back)), -frontSide);
        }
    }
}

TEST(TransformationTest, NormTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector3f scale;
        float norm;
    };
    // In RS form the norm is the largest scale magnitude. In the last row the comparison with NaN
    // is false, so it is passed over and 3 replaces 1.
    const Case cases[] = {{{1, -5, 3}, 5}, {{-7, 2, 3}, 7}, {{1, nan, 3}, 3}};
    for (const Case& c : cases) {
        Transformation t;
        t.SetScale(c.scale);
        EXPECT_EQ(t.GetNorm(), c.norm);
    }
    Transformation leadingNan;
    leadingNan.SetScale(Vector3f(nan, 2, 3));
    EXPECT_TRUE(std::isnan(leadingNan.GetNorm()));  // a NaN maximum stays

    Transformation general;
    general.SetMatrix(Matrix3f(1, -2, 0, 0, 0, 4, 1, 1, 1));
    general.SetScale(Vector3f(100, 100, 100));
    // The magnitudes in the rows add up to 3, 4 and 3, so the largest row sum is 4. Column sums
    // would give 5, and the stored scale would give 100.
    EXPECT_EQ(general.GetNorm(), 4);
}

TEST(TransformationTest, HomogeneousLayout) {
    Transformation t;
    // Not a rotation, but distinct entries with distinct powers of ten as scales show where each
    // value ends up.
    t.SetRotate(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9));
    t.SetScale(Vector3f(10, 100, 1000));
    t.SetTranslate(Vector3f(-1, -2, -3));
    Matrix4f h;
    t.GetHomogeneous(h);
    // The scale multiplies columns: the first column (1, 4, 7) times 10 becomes the first row 10,
    // 40, 70 of the row-vector form. The translation fills the bottom row.
    const Matrix4f expected(10, 40, 70, 0, 200, 500, 800, 0, 3000, 6000, 9000, 0, -1, -2, -3, 1);
    EXPECT_EQ(h, expected);
    // Setting the same matrix again switches to general form, which drops the scale from the
    // output.
    t.SetMatrix(t.GetMatrix());
    t.GetHomogeneous(h);
    EXPECT_EQ(h, Matrix4f(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, -1, -2, -3, 1));
}

TEST(TransformationTest, BoxFrameMapsTheUnitCubeOntoTheBox) {
    const Box3f box(Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), 2,
                    0.5f, 4);
    const Transformation frame(box, true);
    EXPECT_FALSE(frame.IsIdentity());
    EXPECT_TRUE(frame.IsRSMatrix());
    EXPECT_FALSE(frame.IsUniformScale());
    // The scale is twice the box extents 2, 0.5 and 4, because the unit cube reaches only 0.5 from
    // its centre.
    EXPECT_EQ(frame.GetScale(), Vector3f(4, 1, 8));
    Vector3f corners[8];
    box.ComputeVertices(corners);
    const Box3f cube(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                     0.5f, 0.5f, 0.5f);
    Vector3f unit[8];
    cube.ComputeVertices(unit);
    for (int k = 0; k < 8; ++k) {
        // Corners can be compared by index because both boxes go through the same vertex order.
        // The cube corner (0.5, 0.5, 0.5) lands on (0.5, 4, 7).
        ExpectNear(frame.ApplyForward(unit[k]), corners[k], 1e-6f);
    }

    const Transformation unscaled(box, false);
    EXPECT_TRUE(unscaled.IsUniformScale());
    EXPECT_EQ(unscaled.GetScale(), Vector3f(1, 1, 1));
    // The first box axis is (0, 1, 0), so one unit along x ends at the centre plus that axis.
    EXPECT_EQ(unscaled.ApplyForward(Vector3f(1, 0, 0)), Vector3f(1, 3, 3));
}

TEST(TransformationTest, ArrayMapEqualsPointMap) {
    RandomTransformations random(7);
    std::vector<Vector3f> in(37);
    for (Vector3f& p : in) {
        p = random.Point();
    }
    for (Kind kind : KINDS) {
        const Transformation t = random.Make(kind);
        // Sized in advance, since the array overload writes through a bare pointer.
        std::vector<Vector3f> out(in.size());
        t.ApplyForward(static_cast<int>(in.size()), in.data(), out.data());
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(out[i], t.ApplyForward(in[i]));  // bit for bit
        }
        // A count of zero must simply return.
        t.ApplyForward(0, in.data(), out.data());
    }
}

// Test doubles for the script class's hooks: record what the object asks of them.
struct HookLog {
    int pushes = 0;
    int releases = 0;
    bool lastOwned = false;
};
// The hooks receive little more than the object, so they report to the test through this global.
HookLog g_hookLog;

int RecordPush(Transformation& object, VirtualMachine*, bool owned) {
    ++g_hookLog.pushes;
    g_hookLog.lastOwned = owned;
    // The hook itself marks the box as pushed. The test below relies on this mark to tell the
    // object that needs a release from the others.
    object.Binding().Pushed = true;
    object.Binding().Owned = owned;
    // A recognisable value, so the test can see that PushToLua passes the hook's result through.
    return 7;
}
void RecordRelease(Transformation&) { ++g_hookLog.releases; }

TEST(TransformationTest, ScriptBindingFieldsAndHooks) {
    // Setting hooks returns the previous ones. Empty hooks are installed first to show that a push
    // without a hook gives 0.
    const Transformation::ScriptHooks installed = Transformation::SetScriptHooks({});
    Transformation unhooked;
    EXPECT_EQ(unhooked.PushToLua(nullptr, true), 0);

    Transformation::SetScriptHooks({RecordPush, RecordRelease});
    g_hookLog = {};
    {
        // The inner block destroys all three objects while the recording hooks are still
        // installed, so the release count is final when it is read.
        Transformation pushed;
        pushed.SetTranslate(Vector3f(1, 2, 3));
        EXPECT_EQ(pushed.PushToLua(nullptr, true), 7);
        EXPECT_TRUE(g_hookLog.lastOwned);

        // A copy is a new object without a box; assignment keeps the target's box.
        const Transformation copy(pushed);
        EXPECT_FALSE(copy.Binding().Pushed);
        EXPECT_EQ(copy.GetTranslate(), Vector3f(1, 2, 3));
        Transformation target;
        target.Binding().Permanent = true;
        target = pushed;
        EXPECT_TRUE(target.Binding().Permanent);
        EXPECT_FALSE(target.Binding().Pushed);
        EXPECT_EQ(target.GetTranslate(), Vector3f(1, 2, 3));
    }
    // Only the pushed object asked for the clean-up of its box.
    EXPECT_EQ(g_hookLog.pushes, 1);
    EXPECT_EQ(g_hookLog.releases, 1);
    // Without this, later tests would keep calling the recorders.
    Transformation::SetScriptHooks(installed);
}

}  // namespace
}  // namespace QOR

/*
 * Checks the curve filters that rewrite rotations: unrolling Euler angles, splitting large
 * rotation steps, and baking a transform with pivots and offsets into plain curves. Tests build
 * curves or a node tree from literal keys, run a filter over them in place, then read the keys
 * back. The end of a split rotation and the baked transforms are compared as matrices, because one
 * orientation has several angle triples; small 4x4 helpers work out the expected transform apart
 * from the converter. Whatever a filter overwrites has to be read or cloned before Apply.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterGimbleKiller.h"
#include "fbx/animation/KFCurveFilterMatrixConverter.h"
#include "fbx/animation/KFCurveFilterUnroll.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/scene/KFbxRotationOrder.h"
#include "support/FbxCurveNodes.h"

namespace QOR {
namespace {

using Fbx::KFbxMatrix;
using Fbx::KFCurve;
using Fbx::KFCurveFilterMatrixConverter;
using Fbx::KFCurveNode;
using Fbx::KTime;
using Test::MakeCompound;
using Test::MakeCurve;
using Test::Sec;
using Attr = Fbx::KFCurveKeyAttribute;

// Owns a node tree for the length of a scope, so that an ASSERT that returns early still destroys
// it. Pass it by reference: a copy would destroy the same root a second time.
struct Tree {
    explicit Tree(KFCurveNode* node) : root(node) {}
    ~Tree() { KFCurveNode::Destroy(root); }
    KFCurveNode* operator->() const { return root; }
    KFCurveNode* root;
};

// Takes (seconds, degrees) pairs per axis. The three lists may differ in length, which the tests
// use to see keys being synchronised.
KFCurveNode* Rotation(std::initializer_list<std::pair<double, float>> x,
                      std::initializer_list<std::pair<double, float>> y,
                      std::initializer_list<std::pair<double, float>> z) {
    return MakeCompound("R", "Lcl Rotation", KFCurveNode::eLAYER_EULER,
                        {MakeCurve(x), MakeCurve(y), MakeCurve(z)});
}

// Key values only, without times, so that a whole channel can be compared with a literal list. The
// comparison is exact, which suits results reached by adding or taking away whole turns.
std::vector<float> Values(const KFCurve* curve) {
    std::vector<float> values;
    for (int i = 0; i < curve->KeyGetCount(); ++i) values.push_back(curve->KeyGetValue(i));
    return values;
}

TEST(KFCurveFilterUnroll, TakesTheEquivalentClosestToThePreviousKey) {
    // Key 1 may be -170 or -170 + 360 = 190. Seen from 170 these lie 340 and 20 away, so 190 is
    // taken; from 190 the last key's 170 is again only 20 away and stays.
    Tree node(Rotation({{0, 170}, {1, -170}, {2, 170}}, {{0, 0}, {1, 0}, {2, 0}},
                       {{0, 0}, {1, 0}, {2, 0}}));
    Fbx::KFCurveFilterUnroll filter;
    ASSERT_TRUE(filter.Apply(*node.root, true));
    EXPECT_EQ(Values(node->Get(0)->GetCurve()), (std::vector<float>{170, 190, 170}));
    // From key 0 the reference is (0, 0, 0).
    Tree first(Rotation({{0, 350}, {1, 355}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}));
    // 350 lies 350 from the zero reference but 350 - 360 = -10 lies only 10 from it. Key 1 then
    // follows key 0's new value, not its old one: 355 becomes -5, which is 5 away from -10.
    ASSERT_TRUE(filter.Apply(*first.root, true));
    EXPECT_EQ(Values(first->Get(0)->GetCurve()), (std::vector<float>{-10, -5}));
    // The spheric order keeps the angles and only synchronises the keys.
    Tree spheric(Rotation({{0, 350}, {1, 355}}, {{0, 0}}, {{0, 0}, {1, 0}}));
    spheric->SetRotationOrder(12);
    ASSERT_TRUE(filter.Apply(*spheric.root, true));
    EXPECT_EQ(Values(spheric->Get(0)->GetCurve()), (std::vector<float>{350, 355}));
    // Y started with a single key and gains one at X's second time, so synchronising happens even
    // though no angle is changed.
    EXPECT_EQ(spheric->Get(1)->GetCurve()->KeyGetCount(), 2);
}

TEST(KFCurveFilterUnroll, QualityTestKeepsTheReferenceOverEulerFlips) {
    // Key 1 is key 0's orientation written in the alternate form.
    Tree node(Rotation({{0, 10}, {1, 190}, {2, 20}}, {{0, 0}, {1, 180}, {2, 0}},
                       {{0, 0}, {1, 180}, {2, 0}}));
    Fbx::KFCurveFilterUnroll filter;
    // An Euler triple (x, y, z) and (x + 180, 180 - y, z + 180) give the same orientation. Here
    // (10, 0, 0) becomes (190, 180, 180), which no whole turn per axis brings back, so plain
    // unrolling could not return key 1 to 10.
    filter.SetTestForPath(true);
    ASSERT_TRUE(filter.Apply(*node.root, true));
    const std::vector<float> x = Values(node->Get(0)->GetCurve());
    // A tolerance is used here, unlike in the plain unrolling test, because the test for the path
    // works on rotations and not just on whole turns.
    EXPECT_NEAR(x[1], 10.0f, 1e-3);
    EXPECT_NEAR(x[2], 20.0f, 1e-3);
}

// The quality ratio is the squared angle of the rotation from one triple to the other, in
// degrees, over the squared distance of the triples: the angle taken from the whole relative
// rotation's quaternion, bit for bit, for random triples and for half turns (trace -1).
TEST(KFCurveFilterUnroll, QualityRatioIsTheRelativeRotationAngleOverTheDistance) {
    // Reference calculation for the ratio. The order of the operations matters as much as the
    // formula, since the result is later compared bit by bit: regrouping a sum here could change
    // the last bit.
    auto full = [](const double* a, const double* b) {
        KFbxMatrix ma, mb, relative;
        KFbxMatrix::SetEulerRotation(ma, a[0], a[1], a[2]);
        KFbxMatrix::SetEulerRotation(mb, b[0], b[1], b[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                // Multiplies ma by the transpose of mb, which for a rotation is its inverse. Equal
                // orientations therefore give the identity, and its quaternion an angle of zero.
                for (int k = 0; k < 3; ++k) s += ma.Get(i, k) * mb.Get(j, k);
                relative.Set(i, j, s);
            }
        Fbx::KFbxVector4 q;
        KFbxMatrix::GetQuaternion(q, relative);
        double d = 0.0;
        for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
        // Rounding can push the quaternion's fourth component just past 1, where acos returns NaN;
        // the clamp prevents that. For (0, 0, 0) and (180, 0, 0) the component is about 0, the
        // angle about 180, and the ratio 180 * 180 / (180 * 180) = 1.
        const double angle = 2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)) * 57.29577951308232;
        // Coinciding triples would divide by zero, so they get the fixed value 100. The pair of
        // equal (5, 5, 5) triples takes this branch.
        return d <= 2.220446049250313e-16 ? 100.0 : angle * angle / d;
    };
    // Chosen pairs come first: half turns about each axis, (10, 20, 30) against its alternate form
    // (190, 160, 210), two equal triples, and a full turn whose triples differ although the
    // orientation does not.
    std::vector<std::array<double, 6>> pairs = {{0, 0, 0, 180, 0, 0},        {0, 0, 0, 0, 180, 0},
                                                {10, 20, 30, 190, 160, 210}, {0, 0, 0, 0, 0, 180},
                                                {5, 5, 5, 5, 5, 5},          {0, 0, 0, 360, 0, 0}};
    // The fixed seed makes a failing pair come up again on the next run. The range goes beyond one
    // turn each way, so angles that are not reduced to 360 degrees are covered too.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(-400.0, 400.0);
    for (int i = 0; i < 2000; ++i) {
        std::array<double, 6> p;
        for (double& v : p) v = angle(random);
        pairs.push_back(p);
    }
    for (const auto& p : pairs) {
        const double expected = full(p.data(), p.data() + 3);
        const double ratio = Fbx::KFCurveFilterUnroll::QualityRatio(p.data(), p.data() + 3);
        // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0, and it also lets
        // two identical NaN patterns match.
        ASSERT_EQ(std::memcmp(&ratio, &expected, sizeof ratio), 0)
            << p[0] << " " << p[1] << " " << p[2] << " / " << p[3] << " " << p[4] << " " << p[5];
    }
}

// Keys at 0, 1 and 2 seconds (TCB keys for Attr::TCB, others with automatic tangents when
// cubic), the curve's own value set apart from theirs.
KFCurve* Keys(uint32_t interpolation, float a, float b, float c) {
    if (interpolation != Attr::TCB) return MakeCurve({{0, a}, {1, b}, {2, c}}, interpolation, 5.0f);
    KFCurve* curve = KFCurve::Create();
    curve->SetValue(5.0f);
    const Fbx::KFCurveTCBKey keys[] = {{Sec(0).Get(), a, 0.5f, 0.25f, -0.25f},
                                       {Sec(1).Get(), b, 0.5f, 0.25f, -0.25f},
                                       {Sec(2).Get(), c, 0.5f, 0.25f, -0.25f}};
    curve->KeyAppendTCB(keys, 3);
    return curve;
}

// Keys with a derived tangent at an end are rewritten through a copy, the others changed where
// they are: either way the keys take the same angles and keep their kind, and the curve's own
// value becomes its first key's value before the filter, as emptying the curve leaves it.
TEST(KFCurveFilterUnroll, KeysChangedInPlaceEndAsThroughACopy) {
    // The three kinds of key cover both routes with the same angles, so one set of expected values
    // serves them all.
    for (uint32_t interpolation : {Attr::CUBIC, Attr::LINEAR, Attr::TCB}) {
        SCOPED_TRACE(interpolation);
        Tree node(MakeCompound("R", "Lcl Rotation", KFCurveNode::eLAYER_EULER,
                               {Keys(interpolation, 350, -170, 170), Keys(interpolation, 0, 0, 0),
                                Keys(interpolation, 0, 0, 0)}));
        // Read before Apply, which may rebuild the keys; comparing afterwards shows that
        // interpolation and tangent flags survived the rewrite.
        const uint32_t flags = node->Get(0)->GetCurve()->KeyGetFlags(1);
        Fbx::KFCurveFilterUnroll filter;
        ASSERT_TRUE(filter.Apply(*node.root, true));
        const KFCurve* x = node->Get(0)->GetCurve();
        // 350 becomes -10. From there -170 is 160 away and 190 is 200 away, so -170 stays; from
        // -170 the last key's 170 is nearest as 170 - 360 = -190.
        EXPECT_EQ(Values(x), (std::vector<float>{-10, -170, -190}));
        // The curve's own value was 5. It ends as 350, the first key's value before unrolling, and
        // not as the -10 which that key holds now.
        EXPECT_EQ(x->GetValue(), 350.0f);
        EXPECT_EQ(node->Get(1)->GetCurve()->GetValue(), 0.0f);
        EXPECT_EQ(x->KeyGetFlags(1), flags);
    }
    // A single key has nothing to unroll against: the curve keeps its value.
    Tree single(MakeCompound(
        "R", "Lcl Rotation", KFCurveNode::eLAYER_EULER,
        {MakeCurve({{0, 350}}, Attr::LINEAR, 5.0f), MakeCurve({{0, 0}}), MakeCurve({{0, 0}})}));
    Fbx::KFCurveFilterUnroll filter;
    ASSERT_TRUE(filter.Apply(*single.root, true));
    // 350 is kept although -10 lies nearer to the zero reference, so the reference from key 0
    // counts only when there are more keys.
    EXPECT_EQ(Values(single->Get(0)->GetCurve()), (std::vector<float>{350}));
    EXPECT_EQ(single->Get(0)->GetCurve()->GetValue(), 5.0f);
}

// Three curves are filtered as the node holding them, with the filter's rotation order, is:
// where they are when that comes to the same, through the node's copy otherwise, and refused
// without keys.
TEST(KFCurveFilterUnroll, CurvesUnrollAsTheNodeHoldingThemDoes) {
    using Make = std::array<KFCurve*, 3> (*)();
    const struct {
        const char* name;
        Make make;
        int order;
    } cases[] = {
        {"TCB keys",
         [] {
             return std::array{Keys(Attr::TCB, 350, -170, 170), Keys(Attr::TCB, 0, 0, 0),
                               Keys(Attr::TCB, 0, 0, 0)};
         },
         0},
        {"linear keys, another order",
         [] {
             return std::array{Keys(Attr::LINEAR, 10, 100, -150), Keys(Attr::LINEAR, 20, 170, -80),
                               Keys(Attr::LINEAR, 30, -120, 60)};
         },
         2},
        {"automatic tangents",
         [] {
             return std::array{Keys(Attr::CUBIC, 350, -170, 170), Keys(Attr::CUBIC, 0, 0, 0),
                               Keys(Attr::CUBIC, 0, 0, 0)};
         },
         0},
        {"keys at other times",
         [] {
             return std::array{MakeCurve({{0, 350}, {1, -170}, {2, 170}}, Attr::LINEAR),
                               MakeCurve({{0, 0}, {1.5, 0}}, Attr::LINEAR),
                               MakeCurve({{0, 0}}, Attr::LINEAR)};
         },
         0},
        {"no keys",
         [] {
             return std::array{MakeCurve({}), MakeCurve({}), MakeCurve({})};
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built twice, because both runs change their curves in place. The first set stays with
        // the test, the second is handed to the node.
        std::array<KFCurve*, 3> curves = c.make();
        const std::array<KFCurve*, 3> held = c.make();
        Tree node(
            MakeCompound("R", nullptr, KFCurveNode::eLAYER_EULER, {held[0], held[1], held[2]}));
        node->SetRotationOrder(c.order);
        Fbx::KFCurveFilterUnroll direct, throughNode;
        // Loose curves carry no rotation order, so the direct filter is told it. The other filter
        // is left at its defaults, and the order is set on its node instead.
        direct.SetRotationOrder(c.order);
        // Results are compared with each other and not with literals: a refusal matches as well,
        // provided both sides refuse with the same error.
        EXPECT_EQ(direct.Apply(curves.data(), 3), throughNode.Apply(*node.root, true));
        EXPECT_EQ(direct.GetLastErrorID(), throughNode.GetLastErrorID());
        for (int i = 0; i < 3; ++i) {
            const KFCurve* expected = node->Get(i)->GetCurve();
            // Has to be an ASSERT, since the loop below indexes both curves by the expected key
            // count.
            ASSERT_EQ(curves[i]->KeyGetCount(), expected->KeyGetCount()) << i;
            EXPECT_EQ(Values(curves[i]), Values(expected)) << i;
            EXPECT_EQ(curves[i]->GetValue(), expected->GetValue()) << i;
            for (int k = 0; k < expected->KeyGetCount(); ++k) {
                EXPECT_EQ(curves[i]->KeyGetTime(k).Get(), expected->KeyGetTime(k).Get());
                EXPECT_EQ(curves[i]->KeyGetFlags(k), expected->KeyGetFlags(k));
            }
            // No node owns these curves, so they are destroyed by hand; the held set goes with its
            // Tree.
            Fbx::KFCurveDestroy(curves[i]);
        }
    }
}

TEST(KFCurveFilterRotation, WrongShapesAreRefused) {
    Fbx::KFCurveFilterUnroll unroll;
    Fbx::KFCurveFilterGimbleKiller killer;
    KFCurve* a = MakeCurve({{0, 1}});
    KFCurve* b = MakeCurve({{0, 1}});
    KFCurve* two[2] = {a, b};
    // Two curves are not a rotation. Both filters answer error 2, and a single curve is refused by
    // the unroll filter as well.
    EXPECT_FALSE(unroll.Apply(two, 2));
    EXPECT_EQ(unroll.GetLastErrorID(), 2);
    EXPECT_FALSE(killer.Apply(two, 2));
    EXPECT_EQ(killer.GetLastErrorID(), 2);
    EXPECT_FALSE(unroll.Apply(*a));
    Fbx::KFCurveDestroy(a);
    Fbx::KFCurveDestroy(b);
    Tree four(MakeCompound("R", nullptr, 4,
                           {MakeCurve({{0, 0}}), MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    EXPECT_FALSE(killer.Apply(*four.root, true));
    EXPECT_EQ(killer.GetLastErrorID(), 2);
    // Three channels are the right number, but the node is built with 0 where Rotation passes
    // eLAYER_EULER. The killer has its own error for this, 3, while the unroll filter reports 2 as
    // for a wrong count.
    Tree plain(MakeCompound("P", nullptr, 0, {MakeCurve({{0, 0}}), MakeCurve({}), MakeCurve({})}));
    EXPECT_FALSE(killer.Apply(*plain.root, true));
    EXPECT_EQ(killer.GetLastErrorID(), 3);
    EXPECT_FALSE(unroll.Apply(*plain.root, true));
    EXPECT_EQ(unroll.GetLastErrorID(), 2);
}

// Squared distance between the angle triples at keys a and b. The same index is read from all
// three curves, so their keys must already be synchronised.
double Distance(const KFCurveNode& node, int a, int b) {
    double d = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double v =
            node.Get(c)->GetCurve()->KeyGetValue(a) - node.Get(c)->GetCurve()->KeyGetValue(b);
        d += v * v;
    }
    return d;
}

TEST(KFCurveFilterGimbleKiller, SplitsLargeStepsButNotCloseKeys) {
    Tree node(Rotation({{0, 0}, {0.5, 180}}, {{0, 0}, {0.5, 0}}, {{0, 0}, {0.5, 0}}));
    Fbx::KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(*node.root, true));
    const int count = node->Get(0)->GetCurve()->KeyGetCount();
    EXPECT_GT(count, 2);
    // 75 is a squared distance, so neighbouring triples differ by less than about 8.66 degrees.
    // Going straight from 0 to 180 takes at least 21 such steps, since 180 / 8.66 is about 20.8.
    for (int i = 1; i < count; ++i) EXPECT_LT(Distance(*node.root, i - 1, i), 75.0) << i;
    // The rotation still ends where it did.
    KFbxMatrix end, expected;
    double angles[3];
    for (int c = 0; c < 3; ++c) angles[c] = node->Get(c)->GetCurve()->KeyGetValue(count - 1);
    // The last key may hold a different triple for the same orientation, so the matrices are
    // compared instead of the angles.
    KFbxMatrix::SetEulerRotation(end, angles[0], angles[1], angles[2]);
    KFbxMatrix::SetEulerRotation(expected, 180, 0, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(end.Get(i, j), expected.Get(i, j), 1e-4);
    // The same 180 degree jump within half a millisecond: with the keys this close in time nothing
    // is inserted, however large the step.
    Tree close(Rotation({{0, 0}, {0.0005, 180}}, {{0, 0}, {0.0005, 0}}, {{0, 0}, {0.0005, 0}}));
    ASSERT_TRUE(filter.Apply(*close.root, true));
    EXPECT_EQ(close->Get(0)->GetCurve()->KeyGetCount(), 2);
}

// ----- Matrix converter -----

// Column-form 4x4 matrices, composed here independently of the converter.
struct M4 {
    // Starts as the identity, which lets the builders below set just the elements that differ from
    // it.
    double a[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    M4 operator*(const M4& o) const {
        M4 out;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // The result also starts as the identity, so each element is cleared before its
                // sum is built up.
                out.a[i][j] = 0;
                for (int k = 0; k < 4; ++k) out.a[i][j] += a[i][k] * o.a[k][j];
            }
        return out;
    }
};

M4 Translate(double x, double y, double z) {
    M4 m;
    m.a[0][3] = x;
    m.a[1][3] = y;
    m.a[2][3] = z;
    return m;
}

M4 Scale(double x, double y, double z) {
    M4 m;
    m.a[0][0] = x;
    m.a[1][1] = y;
    m.a[2][2] = z;
    return m;
}

// X first, then Y, then Z (degrees).
M4 RotateXYZ(double x, double y, double z) {
    const double r = M_PI / 180.0;
    M4 rx, ry, rz;
    rx.a[1][1] = rx.a[2][2] = std::cos(x * r);
    rx.a[2][1] = std::sin(x * r);
    rx.a[1][2] = -std::sin(x * r);
    ry.a[0][0] = ry.a[2][2] = std::cos(y * r);
    ry.a[0][2] = std::sin(y * r);
    ry.a[2][0] = -std::sin(y * r);
    rz.a[0][0] = rz.a[1][1] = std::cos(z * r);
    rz.a[1][0] = std::sin(z * r);
    rz.a[0][1] = -std::sin(z * r);
    // With column vectors the rightmost factor acts first, hence X stands last in the product.
    return rz * ry * rx;
}

// The toolkit's row-vector matrix of a column-form one.
KFbxMatrix RowOf(const M4& m) {
    // Transposes, because row vectors keep the translation in the last row. Translate(1, 0, 0) has
    // its 1 at [0][3], and that ends at (3, 0).
    KFbxMatrix out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.Set(j, i, m.a[i][j]);
    return out;
}

// Expects nine curves: X, Y and Z of translation, then rotation, then scaling. Shorter lists would
// be read past their end. The order of the Add calls fixes the child indices 0, 1 and 2 that
// Channel and the tests use.
KFCurveNode* Transform(std::initializer_list<KFCurve*> curves) {
    auto it = curves.begin();
    KFCurveNode* node = KFCurveNode::Create("Transform", nullptr);
    node->Add(MakeCompound("T", "Lcl Translation", 1, {it[0], it[1], it[2]}));
    node->Add(MakeCompound("R", "Lcl Rotation", 2, {it[3], it[4], it[5]}));
    node->Add(MakeCompound("S", "Lcl Scaling", 3, {it[6], it[7], it[8]}));
    return node;
}

double Channel(const KFCurveNode& node, int compound, int axis, KTime time) {
    return node.Get(compound)->Get(axis)->GetCurve()->Evaluate(time);
}

TEST(KFCurveFilterMatrixConverter, OutputTransformsEqualTheSourceTransforms) {
    // A node with offsets, pivots and pre- and post-rotations, baked into plain curves.
    const M4 offset = Translate(1, 2, 3), pivot = Translate(0.5, 0, -1),
             pre = RotateXYZ(10, 20, 30), post = RotateXYZ(-5, 0, 15),
             scalingPivot = Translate(0, 1, 0), scalingOffset = Translate(0.2, 0, 0);
    // Negating the offsets inverts pure translations only, which is all it is used for here.
    auto inverse = [](const M4& t) { return Translate(-t.a[0][3], -t.a[1][3], -t.a[2][3]); };
    for (int order : {0, 10}) {
        Tree source(Transform({MakeCurve({{0, 0}, {1, 2}}), MakeCurve({{0, 1}, {0.5, -1}}),
                               MakeCurve({}, Attr::CUBIC, 0.5f), MakeCurve({{0, 0}, {1, 90}}),
                               MakeCurve({{0, 10}, {1, 40}}), MakeCurve({{0, -30}, {1, 60}}),
                               MakeCurve({{0, 1}, {1, 2}}), MakeCurve({}, Attr::CUBIC, 1),
                               MakeCurve({{0, 1}, {1, 0.5}})}));
        // Apply overwrites its input, so the filter works on a clone while the source stays
        // available for computing the expected transform.
        Tree converted(source->Clone(false));
        KFCurveFilterMatrixConverter filter;
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreTranslate, RowOf(offset));
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::eRotationPivot, RowOf(pivot));
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreRotate, RowOf(pre));
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePostRotate, RowOf(post));
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::eScalingPivot, RowOf(scalingPivot));
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreScale, RowOf(scalingOffset));
        filter.SetPeriod(Sec(1.0 / 30));
        // Reduction would drop the samples of channels that do not change and upset the key count
        // checked below.
        filter.SetReduceConstantKeys(false);
        filter.mDestinationRotationOrder = order;
        ASSERT_TRUE(filter.Apply(*converted.root, true));
        // One second at a period of 1/30 gives 30 steps and, with both ends, 31 keys.
        EXPECT_EQ(converted->Get(0)->Get(0)->GetCurve()->KeyGetCount(), 31);
        for (int i = 0; i <= 30; ++i) {
            const KTime t = Sec(i / 30.0);
            auto value = [&](const Tree& tree, int c, int a) {
                return Channel(*tree.root, c, a, t);
            };
            // Everything to the left of Scale is a rotation or a translation, and the inverse
            // pivot to its right adds only to the translation. The product can therefore be
            // written exactly as one translation, rotation and scaling, which makes a comparison
            // with plain curves possible.
            const M4 expected =
                offset * Translate(value(source, 0, 0), value(source, 0, 1), value(source, 0, 2)) *
                pivot * pre *
                RotateXYZ(value(source, 1, 0), value(source, 1, 1), value(source, 1, 2)) * post *
                inverse(pivot) * scalingPivot * scalingOffset *
                Scale(value(source, 2, 0), value(source, 2, 1), value(source, 2, 2)) *
                inverse(scalingPivot);
            const double angles[3] = {value(converted, 1, 0), value(converted, 1, 1),
                                      value(converted, 1, 2)};
            KFbxMatrix rotation;
            Fbx::KFbxRotationOrder(order).AnglesToMatrix(
                rotation, Fbx::KFbxVector4(angles[0], angles[1], angles[2], 0));
            M4 r;
            // Swapping the indices turns the toolkit's row form back into column form, the reverse
            // of RowOf.
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) r.a[a][b] = rotation.Get(b, a);
            const M4 actual =
                Translate(value(converted, 0, 0), value(converted, 0, 1), value(converted, 0, 2)) *
                r * Scale(value(converted, 2, 0), value(converted, 2, 1), value(converted, 2, 2));
            // The bottom row is left out: it is 0, 0, 0, 1 for every product of these matrices.
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 4; ++b)
                    ASSERT_NEAR(actual.a[a][b], expected.a[a][b], 1e-4)
                        << "order " << order << " sample " << i << " element " << a << b;
        }
    }
}

TEST(KFCurveFilterMatrixConverter, TranslationOffsetsAndWhatIsWritten) {
    // The offset of 1 turns X values 0 and 3 into 1 and 4 on 11 samples when translation is
    // written. Otherwise the two source keys must come through untouched.
    for (bool write : {true, false}) {
        Tree node(
            Transform({MakeCurve({{0, 0}, {1, 3}}), MakeCurve({{0, 1}, {1, 1}}), MakeCurve({}),
                       MakeCurve({}), MakeCurve({}), MakeCurve({}), MakeCurve({}, Attr::CUBIC, 1),
                       MakeCurve({}, Attr::CUBIC, 1), MakeCurve({}, Attr::CUBIC, 1)}));
        KFCurveFilterMatrixConverter filter;
        filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreTranslate,
                               RowOf(Translate(1, 0, 0)));
        filter.SetPeriod(Sec(0.1));
        filter.SetWriteTranslation(write);
        filter.SetReduceConstantKeys(false);
        ASSERT_TRUE(filter.Apply(*node.root, true));
        const KFCurve* x = node->Get(0)->Get(0)->GetCurve();
        ASSERT_EQ(x->KeyGetCount(), write ? 11 : 2);
        if (write) {
            EXPECT_NEAR(x->KeyGetValue(0), 1.0, 1e-6);
            EXPECT_NEAR(x->KeyGetValue(10), 4.0, 1e-6);
            EXPECT_NEAR(node->Get(0)->Get(2)->GetCurve()->GetValue(), 0.0, 1e-6);
        } else {
            EXPECT_EQ(x->KeyGetValue(1), 3.0f);
        }
    }
}

TEST(KFCurveFilterMatrixConverter, EqualSetsChangeNothingButTheCleanUp) {
    Tree node(
        Transform({MakeCurve({{0, 0}, {1, 3}}), MakeCurve({}), MakeCurve({}),
                   MakeCurve({{0, 170}, {1, -170}}), MakeCurve({{0, 0}, {1, 0}}),
                   MakeCurve({{0, 0}, {1, 0}}), MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    KFCurveFilterMatrixConverter filter;
    filter.SetPeriod(Sec(0.5));
    // No matrix was set, so source and destination are equal and there is nothing to convert:
    // Apply returns false with error 1. The result does not mean that the node is unchanged, as
    // the rotation below shows.
    EXPECT_FALSE(filter.Apply(*node.root, true));
    EXPECT_EQ(filter.GetLastErrorID(), 1);
    EXPECT_EQ(node->Get(0)->Get(0)->GetCurve()->KeyGetCount(), 2);
    // The rotation was unrolled and resampled.
    EXPECT_EQ(Values(node->Get(1)->Get(0)->GetCurve()), (std::vector<float>{170, 180, 190}));
    KFCurve* eight[8] = {};
    // The array holds null pointers, so the wrong count has to be refused before any curve is
    // touched.
    EXPECT_FALSE(filter.Apply(eight, 8));
    EXPECT_EQ(filter.GetLastErrorID(), 3);
}

TEST(KFCurveFilterMatrixConverter, SamplesUpToAKeyAtTheStop) {
    Tree node(Transform({MakeCurve({{0, 0}, {1, 1}}), MakeCurve({}), MakeCurve({}), MakeCurve({}),
                         MakeCurve({}), MakeCurve({}), MakeCurve({}, Attr::CUBIC, 1),
                         MakeCurve({}, Attr::CUBIC, 1), MakeCurve({}, Attr::CUBIC, 1)}));
    KFCurveFilterMatrixConverter filter;
    filter.SetPeriod(Sec(0.1));
    // Source and destination are equal here too; without forcing, Apply would stop as in the
    // previous test and sample nothing.
    filter.mForceConversion = true;
    filter.SetReduceConstantKeys(false);
    ASSERT_TRUE(filter.Apply(*node.root, true));
    const KFCurve* x = node->Get(0)->Get(0)->GetCurve();
    ASSERT_EQ(x->KeyGetCount(), 11);
    // Times are compared as whole ticks, so steps that collected rounding errors would show. The
    // key at the stop falls on sample 10 and must not be added a second time.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(x->KeyGetTime(i).Get(), i * Sec(0.1).Get()) << i;
    // Every channel is sampled once one has keys; without any key only defaults convert.
    EXPECT_EQ(node->Get(1)->Get(0)->GetCurve()->KeyGetCount(), 11);
    Tree still(
        Transform({MakeCurve({}, Attr::CUBIC, 2), MakeCurve({}), MakeCurve({}), MakeCurve({}),
                   MakeCurve({}), MakeCurve({}), MakeCurve({}, Attr::CUBIC, 1),
                   MakeCurve({}, Attr::CUBIC, 1), MakeCurve({}, Attr::CUBIC, 1)}));
    filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreTranslate, RowOf(Translate(1, 0, 0)));
    ASSERT_TRUE(filter.Apply(*still.root, true));
    EXPECT_EQ(still->Get(0)->Get(0)->GetCurve()->KeyGetCount(), 0);
    // The channel's own value 2 plus the offset 1 gives 3, stored as the value again without
    // creating a key.
    EXPECT_EQ(still->Get(0)->Get(0)->GetCurve()->GetValue(), 3.0f);
}

}  // namespace
}  // namespace QOR

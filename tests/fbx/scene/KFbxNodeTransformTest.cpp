// Transform evaluation: rotation orders and their conversions, the pivot term, scale
// inheritance, and global matrices of node chains against matrices built here from
// elementary rotations, scalings and translations (every inherit type and rotation order,
// with pivots, pre- and post-rotation and limits).
#include "fbx/scene/KFbxNodeTransformData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxLimits.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeLimitSet.h"
#include "fbx/scene/KFbxRotationOrder.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// Checks node transform evaluation against a small matrix model that shares no code with it. One
// NodeValues goes two ways: Apply writes it into a node's properties, and Expected builds the same
// global matrix from elementary rotations, scalings and translations, after which ExpectMatrix
// compares the two. Expected takes its parent's Global, so a chain has to be worked out from the
// root down. The remaining tests compare the evaluator with itself, asking for matrices in
// different orders and after changes, so that an answer depending on earlier calls shows up.
constexpr double PI = 3.14159265358979323846;

// A 4 x 4 matrix of the test's own, with row vectors (p' = p M) and translation in row 3.
struct Mat {
    // Starts as all zeros, not as the identity. The product adds into a fresh Mat, so any other
    // start value would end up in the sums.
    std::array<std::array<double, 4>, 4> m{};
    static Mat Identity() {
        Mat r;
        for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
        return r;
    }
    // With row vectors the left factor acts first: p * (A * B) is A applied and then B. Every
    // chain of factors below therefore reads left to right in the order of application.
    Mat operator*(const Mat& o) const {
        Mat r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
};

Mat Rotation(int axis, double degrees) {
    const double a = degrees * PI / 180.0, c = std::cos(a), s = std::sin(a);
    Mat r = Mat::Identity();
    // The two axes that turn, taken cyclically so that a positive angle carries u towards v. For
    // axis 2 they are X and Y, and 90 degrees gives m[0][1] = 1: X lands on Y. For axis 1 they are
    // Z and X, in that order; swapping them would reverse the turn.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    r.m[u][u] = c;
    r.m[u][v] = s;
    r.m[v][u] = -s;
    r.m[v][v] = c;
    return r;
}

// The rotation of the angles applied about the axes in the order given (first first).
Mat Ordered(const double angles[3], const int order[3]) {
    // The angles are indexed by axis, not by position in the order. With the order {1, 2, 0} the Y
    // angle angles[1] is applied first, then angles[2], then angles[0].
    return Rotation(order[0], angles[order[0]]) * Rotation(order[1], angles[order[1]]) *
           Rotation(order[2], angles[order[2]]);
}

Mat Xyz(const double angles[3]) {
    const int xyz[3] = {0, 1, 2};
    return Ordered(angles, xyz);
}

Mat Scaling(const double s[3]) {
    Mat r = Mat::Identity();
    for (int i = 0; i < 3; ++i) r.m[i][i] = s[i];
    return r;
}

// A sign of -1 gives the inverse translation, which moves a pivot to the origin before the step
// that works about it.
Mat Translation(const double t[3], double sign = 1.0) {
    Mat r = Mat::Identity();
    for (int i = 0; i < 3; ++i) r.m[3][i] = sign * t[i];
    return r;
}

// For a pure rotation the transpose is the inverse, which is how LocalRotation undoes the
// post-rotation. This holds only while row 3 has no translation; otherwise the translation would
// move into column 3.
Mat Transposed(const Mat& a) {
    Mat r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

// Compares the three rotation and scale columns and the translation row. Column 3 of the matrix is
// not looked at. The tolerance is absolute, so it suits the small values used here.
void ExpectMatrix(const KFbxMatrix& actual, const Mat& expected, const char* what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual[i][j], expected.m[i][j], 1e-9)
                << what << " [" << i << "][" << j << "]";
}

// The Euler orders by "RotationOrder" item: the axes in the order they apply.
constexpr int ORDERS[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

TEST(KFbxRotationOrderTest, EveryEulerOrderAppliesItsAxesInTurn) {
    // In all six orders the middle angle of each triple stays strictly between -90 and 90 (the
    // widest is -80), and the outer ones stay within 180. That makes the triple unique, so
    // extraction can be compared with the input angles themselves and not only with the matrix.
    const double angles[][3] = {{30, 45, 60}, {-70, 10, -25}, {5, -80, -15}};
    for (int index = 0; index < 6; ++index) {
        // The Euler order codes are the even numbers 0 to 10, while ORDERS is indexed 0 to 5,
        // hence the doubling here and the halving where a code is turned back into an index.
        const KFbxRotationOrder order(index * 2);
        for (const auto& a : angles) {
            KFbxMatrix m;
            order.AnglesToMatrix(m, KFbxVector4(a[0], a[1], a[2]));
            ExpectMatrix(m, Ordered(a, ORDERS[index]), "order");
            // Back to the same angles away from the middle angle's poles.
            KFbxVector4 back;
            order.MatrixToAngles(back, m);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], a[i], 1e-9) << "order " << index;
        }
    }
    // A rotation about one axis is the same in every order; X goes to Y under 90 about Z.
    for (int code = 0; code <= 10; code += 2) {
        for (const KFbxVector4& single :
             {KFbxVector4(0, 0, 90), KFbxVector4(90, 0, 0), KFbxVector4(0, -35, 0)}) {
            KFbxMatrix byOrder, xyz;
            KFbxRotationOrder(code).AnglesToMatrix(byOrder, single);
            KFbxMatrix::SetEulerRotation(xyz, single[0], single[1], single[2]);
            EXPECT_FALSE(byOrder != xyz) << code;
        }
    }
    KFbxMatrix quarter;
    KFbxRotationOrder(KFbxRotationOrder::eEULER_ZYX).AnglesToMatrix(quarter, KFbxVector4(0, 0, 90));
    EXPECT_NEAR(quarter[0][1], 1.0, 1e-12) << "X onto Y";
    EXPECT_NEAR(quarter[1][0], -1.0, 1e-12) << "Y onto -X";
}

TEST(KFbxRotationOrderTest, SphericAndClampedConversions) {
    KFbxMatrix m;
    const KFbxRotationOrder spheric(KFbxRotationOrder::eSPHERIC_XYZ);
    spheric.AnglesToMatrix(m, KFbxVector4(0, 0, 0));
    EXPECT_FALSE(m != KFbxMatrix());
    KFbxMatrix flip;
    // Diagonal (-1, -1, 1) is a half turn about Z. The conversion is held to exactly 180 in all
    // three components for it, not merely to some triple that gives the same rotation.
    flip[0][0] = -1.0;
    flip[1][1] = -1.0;
    KFbxVector4 angles;
    spheric.MatrixToAngles(angles, flip);
    EXPECT_EQ(angles[0], 180.0);
    EXPECT_EQ(angles[1], 180.0);
    EXPECT_EQ(angles[2], 180.0);
    // A spheric rotation comes back from its block.
    spheric.AnglesToMatrix(m, KFbxVector4(20, 30, -40));
    spheric.MatrixToAngles(angles, m);
    KFbxMatrix again;
    // The matrices are compared rather than the angles, since another triple may stand for the
    // same rotation.
    spheric.AnglesToMatrix(again, angles);
    EXPECT_FALSE(again != m);

    // At the clamp the third angle is 0 and the first carries the difference.
    KFbxMatrix::SetEulerRotation(m, 30, 90, 20);
    KFbxMatrix::ToEulerClamped(angles, m);
    EXPECT_NEAR(angles[0], 10.0, 1e-6);
    EXPECT_NEAR(angles[1], 90.0, 1e-6);
    EXPECT_EQ(angles[2], 0.0);
    KFbxMatrix::GetQuaternion(angles, KFbxMatrix());
    EXPECT_EQ(angles[3], 1.0);
    // A half turn about X has the quaternion (sin 90, 0, 0, cos 90) = (1, 0, 0, 0). The scalar
    // part is component 3, as the identity case above shows.
    KFbxMatrix::SetEulerRotation(m, 180, 0, 0);
    KFbxMatrix::GetQuaternion(angles, m);
    EXPECT_NEAR(angles[0], 1.0, 1e-12);
    EXPECT_NEAR(angles[3], 0.0, 1e-12);
}

TEST(KFbxNodeTransformDataTest, PivotTermAndScaleInheritance) {
    KFbxNodeTransformData data;
    data.SetRotationPivot(KFbxVector4(1, 0, 0));
    KFbxMatrix quarter;
    KFbxMatrix::SetEulerRotation(quarter, 0, 0, 90);
    KFbxVector4 term;
    // The term is the pivot minus its rotated image. The quarter turn takes (1, 0, 0) to (0, 1,
    // 0), so the result is (1, -1, 0): what has to be added for the pivot to stay in place.
    data.GetPivotTranslation(term, quarter, KFbxMatrix());
    EXPECT_NEAR(term[0], 1.0, 1e-12);
    EXPECT_NEAR(term[1], -1.0, 1e-12);
    EXPECT_NEAR(term[2], 0.0, 1e-12);
    data.SetRotationPivot(KFbxVector4(0, 0, 0));
    EXPECT_EQ(data.mPieces, 0u) << "a zero piece is absent";

    // Parent scale (2, 1, 1), no parent rotation, a local quarter turn about Z.
    KFbxMatrix parentScale;
    parentScale[0][0] = 2.0;
    KFbxMatrix scale, block;
    data.mInheritType = KFbxNodeTransformData::eRrSs;
    data.ComputeGlobalScale(scale, parentScale, KFbxMatrix(), quarter, KFbxVector4(2, 1, 1));
    data.ComposeGlobalMatrix(block, KFbxVector4(), quarter, scale);
    EXPECT_FALSE(block != KFbxMatrix(KFbxVector4(), KFbxVector4(0, 0, 90), KFbxVector4(2, 1, 1)))
        << "diag(2, 1, 1) x Rl";
    data.mInheritType = KFbxNodeTransformData::eRSrs;
    // Back to the identity, so that this case starts from the same scale matrix as the first one
    // and not from its result.
    scale = KFbxMatrix();
    data.ComputeGlobalScale(scale, parentScale, KFbxMatrix(), quarter, KFbxVector4(2, 1, 1));
    data.ComposeGlobalMatrix(block, KFbxVector4(), quarter, scale);
    KFbxMatrix expected;
    // The first factor is the one applied last, so this is the turn followed by the parent's
    // scale. The two inherit types differ visibly: here the child's Y axis becomes (-2, 0, 0),
    // whereas in the case above its X axis became (0, 2, 0).
    KFbxMatrix::MultiplyRotation(expected, parentScale, quarter);
    EXPECT_FALSE(block != expected) << "Rl x diag(2, 1, 1)";

    // A zero parent scale collapses an axis but never gives NaN.
    data.mInheritType = KFbxNodeTransformData::eRrs;
    // For eRrs the expected scale is the parent's global scaling divided by the parent's own. With
    // both zero on Y that is 0 / 0, which plain floating-point division turns into NaN.
    KFbxMatrix zero;
    zero[1][1] = 0.0;
    scale = KFbxMatrix();
    data.ComputeGlobalScale(scale, zero, KFbxMatrix(), quarter, KFbxVector4(1, 0, 1));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(scale[i][j]));
}

// A child takes the parent matrix it is given, whichever parents came before: one parent
// matrix changed in place, or parents taken in turn, give the results that each parent gives
// on its own, bit for bit.
TEST(KFbxNodeTransformDataTest, AChildTakesTheParentItIsGiven) {
    KFbxNodeTransformData data;
    data.SetRotationPivot(KFbxVector4(0.5, -1, 2));
    const KFbxVector4 t(1, 2, 3), r(10, 20, 30), s(1.5, 0.5, 2);
    const KFbxVector4 parentScaling(2, 1, 0.5);
    const KFbxMatrix first(KFbxVector4(4, 5, 6), KFbxVector4(30, -40, 50), KFbxVector4(2, 1, 0.5));
    // The same but for one rotation angle.
    const KFbxMatrix second(KFbxVector4(4, 5, 6), KFbxVector4(30, -40, 51), KFbxVector4(2, 1, 0.5));
    // Compares the stored bytes, so even 0.0 and -0.0 count as different. A tolerance could hide a
    // result taken from the other parent, as the two parents are only one degree apart.
    const auto same = [](const KFbxMatrix& a, const KFbxMatrix& b) {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                if (std::memcmp(&a[row][column], &b[row][column], sizeof(double)) != 0)
                    return false;
        return true;
    };
    for (int inherit : {KFbxNodeTransformData::eRrSs, KFbxNodeTransformData::eRrs}) {
        data.mInheritType = inherit;
        KFbxMatrix ofFirst, ofSecond;
        data.ComputeGlobalMatrix(ofFirst, &first, parentScaling, t, r, s);
        data.ComputeGlobalMatrix(ofSecond, &second, parentScaling, t, r, s);
        // Guards the checks that follow. If both parents gave the same block, a result left over
        // from the wrong parent would pass unnoticed.
        bool blocksDiffer = false;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                blocksDiffer |= ofFirst[row][column] != ofSecond[row][column];
        ASSERT_TRUE(blocksDiffer) << inherit << ": the parent's turn reaches the child's block";

        KFbxMatrix parent(first);
        KFbxMatrix out;
        data.ComputeGlobalMatrix(out, &parent, parentScaling, t, r, s);
        EXPECT_TRUE(same(out, ofFirst)) << inherit;
        // The address stays the same and only the contents change, so a result remembered by the
        // parent's pointer alone would fail here.
        parent = second;
        data.ComputeGlobalMatrix(out, &parent, parentScaling, t, r, s);
        EXPECT_TRUE(same(out, ofSecond)) << inherit << ": the parent changed in place";
        // Turn 0 takes second, whose values the call just before used at another address. Each
        // later turn switches to the other parent, so a result kept from the previous call would
        // be wrong.
        for (int turn = 0; turn < 4; ++turn) {
            const bool odd = turn % 2;
            data.ComputeGlobalMatrix(out, odd ? &first : &second, parentScaling, t, r, s);
            EXPECT_TRUE(same(out, odd ? ofFirst : ofSecond)) << inherit << ", turn " << turn;
        }
    }
}

TEST(KFbxNodeTransformDataTest, LocalRotationWithPreAndPostRotationInverts) {
    KFbxNodeRotationData rotation;
    rotation.SetPreRotation(KFbxVector4(10, -20, 30));
    rotation.SetPostRotation(KFbxVector4(-5, 15, 25));
    // The setters raise the flags themselves; nothing else here turns pre- or post-rotation on.
    EXPECT_EQ(rotation.mFlags,
              KFbxNodeRotationData::ePRE_ROTATION | KFbxNodeRotationData::ePOST_ROTATION);
    for (int code = 0; code <= 10; code += 2) {
        rotation.mOrder.SetOrder(code);
        const KFbxVector4 angles(40, 25, -65);
        KFbxMatrix local;
        rotation.ComputeLocalRotation(local, angles);
        const double a[3] = {40, 25, -65}, pre[3] = {10, -20, 30}, post[3] = {-5, 15, 25};
        ExpectMatrix(local, Transposed(Xyz(post)) * Ordered(a, ORDERS[code / 2]) * Xyz(pre),
                     "Post^-1 x R x Pre");
        KFbxVector4 back;
        // Extraction has to strip both the pre- and the post-rotation before it reads the angles.
        // Every angle used lies between -90 and 90, so whichever axis is in the middle of the
        // order, the same triple comes back.
        rotation.ExtractRotationAngles(back, local);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], a[i], 1e-9);
    }
}

// A node's values for the chain cases.
struct NodeValues {
    double t[3], r[3], s[3];
    double rotationOffset[3], rotationPivot[3], scalingOffset[3], scalingPivot[3];
    double pre[3], post[3];
    // An index from 0 to 5 into ORDERS, written unchanged to the RotationOrder property. It is not
    // the even code that KFbxRotationOrder takes.
    int order;
    int inherit;
    bool rotationActive;
};

void Apply(KFbxNode* node, const NodeValues& v) {
    node->LclTranslation.Set(v.t, eFbxVector);
    node->LclRotation.Set(v.r, eFbxVector);
    node->LclScaling.Set(v.s, eFbxVector);
    node->RotationOffset.Set(v.rotationOffset, eFbxVector);
    node->RotationPivot.Set(v.rotationPivot, eFbxVector);
    node->ScalingOffset.Set(v.scalingOffset, eFbxVector);
    node->ScalingPivot.Set(v.scalingPivot, eFbxVector);
    node->PreRotation.Set(v.pre, eFbxVector);
    node->PostRotation.Set(v.post, eFbxVector);
    const int32_t order = v.order, inherit = v.inherit;
    node->RotationOrder.Set(&order, eFbxEnum);
    node->InheritType.Set(&inherit, eFbxEnum);
    const uint8_t active = v.rotationActive ? 1 : 0;
    node->RotationActive.Set(&active, eFbxBool);
    // Runs after all the properties are set, so that the pivot information is taken from the
    // complete set and not from a mix with the node's previous values.
    node->UpdatePivotInfoFromProperties();
}

// The local rotation a node's values give: through the order, pre- and post-rotation when
// the rotation limits are active, else plain XYZ.
Mat LocalRotation(const NodeValues& v, const double r[3]) {
    if (!v.rotationActive) return Xyz(r);
    return Transposed(Xyz(v.post)) * Ordered(r, ORDERS[v.order]) * Xyz(v.pre);
}

// The translation of the local transform: S about the scaling pivot, the scaling offset,
// the rotation about the rotation pivot, the rotation offset, the translation.
Mat LocalTranslation(const NodeValues& v, const double r[3], const double s[3]) {
    const Mat chain = Translation(v.scalingPivot, -1.0) * Scaling(s) * Translation(v.scalingPivot) *
                      Translation(v.scalingOffset) * Translation(v.rotationPivot, -1.0) *
                      LocalRotation(v, r) * Translation(v.rotationPivot) *
                      Translation(v.rotationOffset) * Translation(v.t);
    // Only row 3 is kept, because Expected builds the upper block separately for each inherit
    // type. Example: scale 2 on X about the scaling pivot (1, 0, 0), with everything else neutral,
    // takes the origin to -1, then -2, then -1, so the translation is (-1, 0, 0).
    return Translation(chain.m[3].data());
}

// What the test expects of a node: its global matrix, rotation and (diagonal) scaling.
struct Global {
    Mat matrix;
    Mat rotation;
    // Filled in for a root and for an eRrSs node only. A Global computed with another inherit type
    // therefore cannot be passed on as a parent; the bottom node of the chain, which takes every
    // type, has no children.
    double scaling[3];
    double localScaling[3];
};

Global Expected(const NodeValues& v, const Global* parent, const double r[3], const double s[3]) {
    Global g;
    const Mat rl = LocalRotation(v, r);
    const Mat translation = LocalTranslation(v, r, s);
    for (int i = 0; i < 3; ++i) g.localScaling[i] = s[i];
    if (!parent) {
        g.rotation = rl;
        for (int i = 0; i < 3; ++i) g.scaling[i] = s[i];
        g.matrix = Scaling(s) * rl * translation;
        return g;
    }
    g.rotation = rl * parent->rotation;
    Mat block;
    if (v.inherit == KFbxNodeTransformData::eRrSs) {
        // Here the scales multiply per axis and act before any rotation, so the block has no
        // shear. In the other branch the inherited scale sits between the local and the parent's
        // rotation, where it can shear.
        for (int i = 0; i < 3; ++i) g.scaling[i] = s[i] * parent->scaling[i];
        block = Scaling(g.scaling) * g.rotation;
    } else {
        // What the parent hands down. Dividing out its own scaling leaves what it had inherited
        // itself: a global 3 with an own 1.5 passes on 2. The division needs a parent without zero
        // scales.
        double inherited[3];
        for (int i = 0; i < 3; ++i)
            inherited[i] = v.inherit == KFbxNodeTransformData::eRSrs
                               ? parent->scaling[i]
                               : parent->scaling[i] / parent->localScaling[i];
        block = Scaling(s) * rl * Scaling(inherited) * parent->rotation;
    }
    // The position goes through the parent's whole matrix whatever the inherit type; the type only
    // affects the upper block. That is why just row 3 is taken from this product.
    const Mat t = translation * parent->matrix;
    g.matrix = block;
    for (int j = 0; j < 3; ++j) g.matrix.m[3][j] = t.m[3][j];
    return g;
}

class KFbxNodeGlobalTest : public FbxTest {};

TEST_F(KFbxNodeGlobalTest, EveryInheritTypeAndOrderWithPivotsAndLimits) {
    const NodeValues top = {{10, -4, 3},
                            {15, -30, 45},
                            {2, 0.5, 1.5},
                            {1, 2, 3},
                            {-2, 0.5, 1},
                            {0.5, 0, -1},
                            {1, 1, 0},
                            {0, 0, 0},
                            {0, 0, 0},
                            0,
                            0,
                            false};
    const NodeValues middle = {{3, 1, -2},  {-20, 35, 10}, {1.5, 2, 0.75}, {0, 1, 0},    {1, -1, 2},
                               {0, 0, 0.5}, {0.25, 0, 0},  {5, 0, 0},      {0, -10, 20}, 2,
                               0,           true};
    KFbxNode* topNode = KFbxNode::Create(manager, "top");
    KFbxNode* middleNode = KFbxNode::Create(manager, "middle");
    KFbxNode* bottomNode = KFbxNode::Create(manager, "bottom");
    topNode->AddChild(middleNode);
    middleNode->AddChild(bottomNode);
    Apply(topNode, top);
    Apply(middleNode, middle);
    const Global topGlobal = Expected(top, nullptr, top.r, top.s);
    const Global middleGlobal = Expected(middle, &topGlobal, middle.r, middle.s);
    ExpectMatrix(topNode->EvaluateGlobalTransform(), topGlobal.matrix, "top");
    ExpectMatrix(middleNode->EvaluateGlobalTransform(), middleGlobal.matrix, "middle");

    // The 36 combinations run on one bottom node without rebuilding it. Apply writes every value
    // again on each pass, and the limits are set again after it.
    for (int inherit = 0; inherit < 3; ++inherit) {
        for (int order = 0; order < 6; ++order) {
            for (bool active : {true, false}) {
                NodeValues bottom = {{-1, 4, 2},    {50, -25, 70}, {0.5, 3, 2}, {2, 0, -1},
                                     {0.5, 1.5, 0}, {1, -1, 0},    {0, 2, 1},   {30, 0, -15},
                                     {-10, 5, 0},   order,         inherit,     active};
                Apply(bottomNode, bottom);
                // Limits through the properties, as the readers set them: X translation at
                // most -2, Y rotation at least -10, Z scaling at most 1.5.
                const uint8_t on = 1;
                // RotationActive is left out on purpose of the check: Apply has set it from
                // active. The Y minimum is thus switched on in every pass but takes effect only
                // when rotation is active.
                for (KFbxProperty* p : {&bottomNode->TranslationActive,
                                        &bottomNode->TranslationMaxX, &bottomNode->RotationMinY,
                                        &bottomNode->ScalingActive, &bottomNode->ScalingMaxZ})
                    p->Set(&on, eFbxBool);
                // Only the components whose flag was raised count. The 0 for the Y maximum of the
                // translation, for instance, does not clamp the node's 4.
                const double translationMax[3] = {-2, 0, 0}, rotationMin[3] = {0, -10, 0},
                             scalingMax[3] = {1, 1, 1.5};
                bottomNode->TranslationMax.Set(translationMax, eFbxVector);
                bottomNode->RotationMin.Set(rotationMin, eFbxVector);
                bottomNode->ScalingMax.Set(scalingMax, eFbxVector);
                bottomNode->UpdatePivotInfoFromProperties();

                // From here the limited values are worked out by hand, for the expectation alone:
                // X translation -1 drops to its maximum -2, Y rotation -25 rises to its minimum
                // -10, and Z scaling 2 drops to 1.5.
                bottom.t[0] = -2.0;
                double r[3] = {bottom.r[0], bottom.r[1], bottom.r[2]};
                if (active) r[1] = -10.0;
                const double s[3] = {0.5, 3, 1.5};
                const Global expected = Expected(bottom, &middleGlobal, r, s);
                // The label is a temporary string, and its c_str() stays valid until the call
                // returns because temporaries live to the end of the full expression.
                ExpectMatrix(bottomNode->EvaluateGlobalTransform(), expected.matrix,
                             ("inherit " + std::to_string(inherit) + " order " +
                              std::to_string(order) + (active ? " active" : " inactive"))
                                 .c_str());
            }
        }
    }
}

TEST_F(KFbxNodeGlobalTest, ZeroScaleGivesNoNaN) {
    KFbxNode* parent = KFbxNode::Create(manager, "parent");
    KFbxNode* child = KFbxNode::Create(manager, "child");
    parent->AddChild(child);
    // The parent is a root, so its global and its own Y scaling are both 0. The inherit type that
    // divides one by the other meets 0 / 0 again, this time through whole nodes.
    const double flat[3] = {1, 0, 2}, turn[3] = {10, 20, 30};
    parent->LclScaling.Set(flat, eFbxVector);
    parent->LclRotation.Set(turn, eFbxVector);
    child->LclRotation.Set(turn, eFbxVector);
    for (int inherit = 0; inherit < 3; ++inherit) {
        child->SetInheritType(inherit);
        const KFbxMatrix global = child->EvaluateGlobalTransform();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(global[i][j])) << inherit;
    }
}

// Global matrices asked for again after a change to a node, its parents, its pivots, its
// limits or the tree equal those of a twin chain that had the same changes before it was
// ever evaluated: nothing stale survives from the earlier answers.
TEST_F(KFbxNodeGlobalTest, GlobalMatricesFollowEveryChange) {
    struct Chain {
        KFbxNode* nodes[3];
    };
    const auto makeChain = [&](const char* prefix) {
        Chain chain;
        for (int i = 0; i < 3; ++i) {
            chain.nodes[i] =
                KFbxNode::Create(manager, (std::string(prefix) + char('a' + i)).c_str());
            const double t[3] = {1.0 + i, 0.5 * i, -1.0}, r[3] = {10.0 * i, 5, 0};
            chain.nodes[i]->LclTranslation.Set(t, eFbxVector);
            chain.nodes[i]->LclRotation.Set(r, eFbxVector);
            if (i) chain.nodes[i - 1]->AddChild(chain.nodes[i]);
        }
        return chain;
    };
    using Change = void (*)(Chain&);
    // The changes build on one another, so their order matters, and the one that destroys the top
    // must stay last: each round begins by evaluating all three nodes. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    const struct {
        const char* what;
        Change change;
    } changes[] = {
        {"top translation",
         [](Chain& c) {
             const double t[3] = {4, 5, 6};
             c.nodes[0]->LclTranslation.Set(t, eFbxVector);
         }},
        {"middle scaling",
         [](Chain& c) {
             const double s[3] = {2, 1, 0.5};
             c.nodes[1]->LclScaling.Set(s, eFbxVector);
         }},
        {"middle inherit type", [](Chain& c) { c.nodes[1]->SetInheritType(2); }},
        {"middle pivot and pre-rotation",
         [](Chain& c) {
             c.nodes[1]->SetRotationPivot(KFbxNode::eSOURCE_SET, KFbxVector4(0, 1, 2));
             c.nodes[1]->SetPreRotation(KFbxNode::eSOURCE_SET, KFbxVector4(30, 0, 0));
             // Pre-rotation counts only while rotation is active. It stays on for the later
             // post-rotation change, until a further step switches it off and both drop out.
             c.nodes[1]->SetRotationActive(true);
         }},
        {"top rotation order",
         [](Chain& c) { c.nodes[0]->SetRotationOrder(KFbxNode::eSOURCE_SET, 4); }},
        {"middle translation limits on",
         [](Chain& c) {
             c.nodes[1]->GetLimits().mTranslationLimits.SetActive(true);
             const bool on = true;
             c.nodes[1]->TranslationActive.Set(&on, eFbxBool);
         }},
        {"middle translation maximum",
         [](Chain& c) {
             KFbxLimits& limits = c.nodes[1]->GetLimits().mTranslationLimits;
             // The middle node starts at (2, 0.5, -1), so this maximum clamps X to 1 and leaves Y
             // and Z. It takes effect because the change before it switched the limits on.
             limits.SetMax(KFbxVector4(1, 1, 1));
             limits.SetMaxActive(true, true, true);
         }},
        {"middle post-rotation",
         [](Chain& c) {
             c.nodes[1]->SetPostRotation(KFbxNode::eSOURCE_SET, KFbxVector4(0, 25, 0));
         }},
        {"top scaling pivot and offset",
         [](Chain& c) {
             // A scaling pivot does nothing at scale 1. With 3 on X and the pivot at 1 it adds 1 -
             // 3 = -2 on X ahead of the rotation.
             const double s[3] = {3, 1, 1};
             c.nodes[0]->LclScaling.Set(s, eFbxVector);
             c.nodes[0]->SetScalingPivot(KFbxNode::eSOURCE_SET, KFbxVector4(1, 0, 0));
             c.nodes[0]->SetScalingOffset(KFbxNode::eSOURCE_SET, KFbxVector4(0, 0, 2));
         }},
        {"middle rotation offset",
         [](Chain& c) {
             c.nodes[1]->SetRotationOffset(KFbxNode::eSOURCE_SET, KFbxVector4(0, 3, 0));
         }},
        {"bottom rotation order through the property",
         [](Chain& c) {
             const int32_t order = 5;
             c.nodes[2]->RotationOrder.Set(&order, eFbxEnum);
             c.nodes[2]->UpdatePivotInfoFromProperties();
         }},
        {"middle rotation limits off", [](Chain& c) { c.nodes[1]->SetRotationActive(false); }},
        {"bottom inherit type through the property",
         [](Chain& c) {
             // Unlike the rotation order change, this one is not followed by
             // UpdatePivotInfoFromProperties, so evaluation has to pick up the property write by
             // itself.
             const int32_t inherit = 1;
             c.nodes[2]->InheritType.Set(&inherit, eFbxEnum);
         }},
        {"bottom moved below the top", [](Chain& c) { c.nodes[0]->AddChild(c.nodes[2]); }},
        {"top destroyed", [](Chain& c) { c.nodes[0]->Destroy(); }},
    };
    Chain evaluated = makeChain("e");
    for (size_t done = 0; done < std::size(changes); ++done) {
        // Gives every node an answer to keep before the change. Without this there would be
        // nothing stale for the comparison to find.
        for (KFbxNode* node : evaluated.nodes) node->EvaluateGlobalTransform();
        changes[done].change(evaluated);
        Chain fresh = makeChain(("f" + std::to_string(done)).c_str());
        // Replays all the changes so far, from the first on, before the new chain is evaluated at
        // all.
        for (size_t i = 0; i <= done; ++i) changes[i].change(fresh);
        // Starts at the middle node because the last change destroys nodes[0] in both chains and
        // leaves its pointer dangling.
        for (int n = 1; n < 3; ++n) {
            const KFbxMatrix expected = fresh.nodes[n]->EvaluateGlobalTransform();
            const KFbxMatrix actual = evaluated.nodes[n]->EvaluateGlobalTransform();
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_DOUBLE_EQ(actual[r][k], expected[r][k])
                        << changes[done].what << ", node " << n;
        }
    }
}

// A kept matrix is the computed one bit for bit, whether it was computed for the node itself
// or on the way to a descendant, and whichever node of the chain is asked first.
TEST_F(KFbxNodeGlobalTest, KeptMatricesAreTheComputedOnesBitForBit) {
    KFbxNode* nodes[3];
    for (int i = 0; i < 3; ++i) {
        nodes[i] = KFbxNode::Create(manager, ("n" + std::to_string(i)).c_str());
        const double t[3] = {1.0 + i, -0.3 * i, 2.0}, r[3] = {17.0 * i, 33, -12.5},
                     s[3] = {1.5, 0.7 + i, 1.1};
        nodes[i]->LclTranslation.Set(t, eFbxVector);
        nodes[i]->LclRotation.Set(r, eFbxVector);
        nodes[i]->LclScaling.Set(s, eFbxVector);
        nodes[i]->SetRotationPivot(KFbxNode::eSOURCE_SET, KFbxVector4(0.5, 1, -1));
        nodes[i]->SetInheritType(i);
        if (i) nodes[i - 1]->AddChild(nodes[i]);
    }
    KFbxNode* unrelated = KFbxNode::Create(manager, "unrelated");
    const auto same = [](const KFbxMatrix& a, const KFbxMatrix& b) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (a[r][c] != b[r][c]) return false;
        return true;
    };
    // Asking for the bottom first makes the middle matrix a by-product of that call; the next line
    // then reads it.
    const KFbxMatrix bottomFirst = nodes[2]->EvaluateGlobalTransform();
    const KFbxMatrix middleKept = nodes[1]->EvaluateGlobalTransform();
    EXPECT_TRUE(same(nodes[2]->EvaluateGlobalTransform(), bottomFirst)) << "asked again";
    const double x[3] = {9, 9, 9};
    // The test counts on this write to a node outside the chain to have the middle matrix computed
    // anew, this time for itself. Nothing in the chain has changed, so the result must be
    // identical.
    unrelated->LclTranslation.Set(x, eFbxVector);
    const KFbxMatrix middleAlone = nodes[1]->EvaluateGlobalTransform();
    EXPECT_TRUE(same(middleAlone, middleKept)) << "kept on the way down, computed alone";
    // Writes the same value once more: it is the write that matters here, not a different value.
    // The chain is then asked from the top down, the reverse of the first time.
    unrelated->LclTranslation.Set(x, eFbxVector);
    for (KFbxNode* node : nodes) node->EvaluateGlobalTransform();
    EXPECT_TRUE(same(nodes[2]->EvaluateGlobalTransform(), bottomFirst)) << "top asked first";
}

// A child's matrix is the same whether or not its parent's was asked for first.
TEST_F(KFbxNodeGlobalTest, AChildAgreesWhetherOrNotItsParentWasAskedFirst) {
    const auto build = [&](const char* prefix) {
        KFbxNode* arm = KFbxNode::Create(manager, (std::string(prefix) + "Arm").c_str());
        const double t[3] = {1, 2, 3}, r[3] = {10, 20, 30}, s[3] = {1, 2, 3};
        arm->LclTranslation.Set(t, eFbxVector);
        arm->LclRotation.Set(r, eFbxVector);
        arm->LclScaling.Set(s, eFbxVector);
        KFbxNode* hand = KFbxNode::Create(manager, (std::string(prefix) + "Hand").c_str());
        arm->AddChild(hand);
        const double ht[3] = {0, 5, 0}, hr[3] = {0, 0, 45}, hs[3] = {2, 1, 1};
        hand->LclTranslation.Set(ht, eFbxVector);
        hand->LclRotation.Set(hr, eFbxVector);
        hand->LclScaling.Set(hs, eFbxVector);
        hand->SetInheritType(1);
        return std::pair{arm, hand};
    };
    const auto [armFirst, handAfter] = build("a");
    armFirst->EvaluateGlobalTransform();
    const KFbxMatrix after = handAfter->EvaluateGlobalTransform();
    // A second pair with the same values, whose arm is never asked for directly. The prefix keeps
    // the names of the two pairs apart.
    const KFbxMatrix alone = build("b").second->EvaluateGlobalTransform();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(after[r][k], alone[r][k], 1e-12) << r << k;
}

}  // namespace
}  // namespace QOR::Fbx

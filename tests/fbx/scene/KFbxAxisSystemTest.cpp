// Axis systems, their conversion of a scene, system units of a scene, and the global
// settings object that states both.
#include "fbx/scene/KFbxAxisSystem.h"

#include <gtest/gtest.h>

#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxAnimationDoubles.h"

namespace QOR::Fbx {
namespace {

using Test::FbxAnimationTest;
using Test::FbxTest;
using Test::TestCurve;
using Test::TestCurveNode;
using Test::TestStack;

// Each table row gives an index and the three axis and sign pairs it must produce, with axes
// numbered 0 to 2 for X to Z. In every row, handedness 0 goes with coord × up = front. For index
// 0, X × Z = -Y, which matches front axis 1 with sign -1. Index 5 flips only the coord sign of
// index 1, so its handedness becomes 1.
TEST(KFbxAxisSystemTest, PredefinedSystemsAndConstruction) {
    struct Case {
        int index;
        int up, upSign, front, frontSign, coord, coordSign;
        int handedness;
    };
    for (const Case& c : {Case{0, 2, 1, 1, -1, 0, 1, 0}, Case{1, 1, 1, 2, 1, 0, 1, 0},
                          Case{2, 2, 1, 1, -1, 0, 1, 0}, Case{3, 1, 1, 2, 1, 0, 1, 0},
                          Case{4, 1, 1, 2, 1, 0, 1, 0}, Case{5, 1, 1, 2, 1, 0, -1, 1},
                          Case{6, 1, 1, 2, 1, 0, -1, 1}, Case{9, 1, 1, 2, 1, 0, 1, 0}}) {
        const KFbxAxisSystem system(c.index);
        EXPECT_EQ(system.mUpAxis, c.up) << c.index;
        EXPECT_EQ(system.mUpSign, c.upSign) << c.index;
        EXPECT_EQ(system.mFrontAxis, c.front) << c.index;
        EXPECT_EQ(system.mFrontSign, c.frontSign) << c.index;
        EXPECT_EQ(system.mCoordAxis, c.coord) << c.index;
        EXPECT_EQ(system.mCoordSign, c.coordSign) << c.index;
        EXPECT_EQ(system.GetCoorSystem(), c.handedness) << c.index;
        // It starts at 0 so that the expected 1 can only have come from GetUpVector, which returns
        // the axis counted from one and the sign through this argument.
        int sign = 0;
        EXPECT_EQ(system.GetUpVector(sign), c.up + 1);
        EXPECT_EQ(sign, 1);
    }
    // Comparison goes by content, not by the index used to build the system: indices 1 and 4 have
    // identical rows in the table above.
    EXPECT_TRUE(KFbxAxisSystem(1) == KFbxAxisSystem(4));
    EXPECT_TRUE(KFbxAxisSystem(0) != KFbxAxisSystem(1));

    // The signed arguments here count from one, and a front of magnitude 1 picks the first axis
    // left over once up is taken. With X up, Y and Z remain, so front is Y and coord is Z. The
    // coord sign is then worked out from the handedness: Z × X = +Y, so a right-handed system
    // needs +1.
    const KFbxAxisSystem xUp(1, 1, 0);
    EXPECT_EQ(xUp.mFrontAxis, 1);
    EXPECT_EQ(xUp.mCoordAxis, 2);
    EXPECT_EQ(xUp.mCoordSign, 1);
    // Y down leaves X and Z, so front -1 means -X and coord is Z. Since Z × -Y = +X is opposite to
    // the front, a coord sign of +1 makes this system left-handed.
    const KFbxAxisSystem odd(-2, -1, 1);
    EXPECT_EQ(odd.mUpSign, -1);
    EXPECT_EQ(odd.mFrontAxis, 0);
    EXPECT_EQ(odd.mFrontSign, -1);
    EXPECT_EQ(odd.mCoordAxis, 2);
    EXPECT_EQ(odd.mCoordSign, 1);
    EXPECT_EQ(odd.GetCoorSystem(), KFbxAxisSystem::eLeftHanded);
}

// A small scene: a top node with pivots, a pre-rotation, wide rotation limits and an
// animated translation, a child with a camera.
class KFbxAxisConversionTest : public FbxAnimationTest {
protected:
    void SetUp() override {
        FbxAnimationTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
        top = KFbxNode::Create(manager, "top");
        child = KFbxNode::Create(manager, "child");
        scene->GetRootNode()->AddChild(top);
        top->AddChild(child);
        for (KFbxNode* node : {top, child}) scene->RootProperty.ConnectSrcObject(node);
        // The components of each vector differ in size, so an axis that ends up in the wrong place
        // shows in the result.
        const double t[3] = {1, 2, 3}, r[3] = {15, -25, 40}, s[3] = {2, 1, 0.5},
                     childT[3] = {4, 5, 6}, childR[3] = {-30, 10, 5};
        top->LclTranslation.Set(t, eFbxVector);
        top->LclRotation.Set(r, eFbxVector);
        top->LclScaling.Set(s, eFbxVector);
        top->SetRotationActive(true);
        top->SetPreRotation(0, KFbxVector4(10, 20, 30));
        top->SetRotationOffset(0, KFbxVector4(1, -1, 2));
        top->SetRotationPivot(0, KFbxVector4(0.5, 1, -1));
        top->SetScalingPivot(0, KFbxVector4(1, 0, 1));
        // This is a reference into the node, so the setters below change the node's own limits.
        KFbxLimits& limits = top->GetLimits().mRotationLimits;
        limits.SetMin(KFbxVector4(-100, -110, -120));
        limits.SetMax(KFbxVector4(100, 110, 120));
        // X and Y each have one side enabled and the other not, so a test can tell a swapped pair
        // from a kept one.
        limits.SetMinActive(true, false, true);
        limits.SetMaxActive(false, true, true);
        child->LclTranslation.Set(childT, eFbxVector);
        child->LclRotation.Set(childR, eFbxVector);
        camera = KFbxCamera::Create(manager, "camera");
        child->SetNodeAttribute(camera);
    }

    KFbxScene* scene = nullptr;
    KFbxNode* top = nullptr;
    KFbxNode* child = nullptr;
    KFbxCamera* camera = nullptr;
};

// The tolerance absorbs rounding from matrix arithmetic. All three checks share one label, so the
// failing line number tells which component is off.
void ExpectXYZ(const KFbxDouble3& v, double x, double y, double z, const char* what) {
    EXPECT_NEAR(v.mData[0], x, 1e-12) << what;
    EXPECT_NEAR(v.mData[1], y, 1e-12) << what;
    EXPECT_NEAR(v.mData[2], z, 1e-12) << what;
}

TEST_F(KFbxAxisConversionTest, YUpToZUpTurnsTheTopNodesOnly) {
    // Both global matrices are taken first because ConvertScene edits the nodes in place and the
    // old values could not be recovered afterwards.
    const KFbxMatrix topBefore = top->EvaluateGlobalTransform();
    const KFbxMatrix childBefore = child->EvaluateGlobalTransform();
    const KFbxAxisSystem yUp(1), zUp(0);
    // The object is the target system and the argument is the source, here and in ConvertScene.
    // Swapping them would give the opposite turn.
    const KFbxMatrix m = zUp.GetConversionMatrix(yUp);
    zUp.ConvertScene(scene->GetRootNode(), yUp);

    ExpectXYZ(top->LclTranslation.GetDouble3(), 1, -3, 2, "(x, y, z) becomes (x, -z, y)");
    ExpectXYZ(child->LclTranslation.GetDouble3(), 4, 5, 6, "deeper nodes keep theirs");
    // The camera sits on the child, whose own transform is left alone, yet its up vector is still
    // rewritten: (0, 1, 0) under the same mapping gives (0, 0, 1).
    ExpectXYZ(camera->UpVector.GetDouble3(), 0, 0, 1, "the camera's up follows");
    // The whole tree turns with the conversion: every global matrix is the old one then M.
    KFbxMatrix expected;
    KFbxMatrix::Multiply(expected, m, topBefore);
    EXPECT_FALSE(top->EvaluateGlobalTransform() != expected);
    // The child's local values did not change, so its new global matrix can only come from the
    // parent above it. Converting the child as well would apply M twice.
    KFbxMatrix::Multiply(expected, m, childBefore);
    EXPECT_FALSE(child->EvaluateGlobalTransform() != expected);
    EXPECT_EQ(top->GetRotationPivot(0)[1], 1.0) << "the pivot stays";

    // Rotation limits follow the axes: X stays, Y takes Z's range negated (its enables
    // swapped with it), Z takes Y's.
    const KFbxLimits& limits = top->GetLimits().mRotationLimits;
    const KFbxVector4 minimum = limits.GetMin(), maximum = limits.GetMax();
    EXPECT_EQ(minimum[0], -100.0);
    EXPECT_EQ(maximum[0], 100.0);
    // Negating a range also swaps its ends: the new minimum is -(Z's maximum) = -120 and the new
    // maximum is -(Z's minimum) = 120.
    EXPECT_EQ(minimum[1], -120.0);
    EXPECT_EQ(maximum[1], 120.0);
    EXPECT_EQ(minimum[2], -110.0);
    EXPECT_EQ(maximum[2], 110.0);
    bool x, y, z;
    // The enables started as minimum (true, false, true) and maximum (false, true, true). Y's new
    // pair is Z's pair with the sides exchanged, while Z takes Y's pair as it was, which is why
    // Z's minimum is now off.
    limits.GetMinActive(x, y, z);
    EXPECT_TRUE(x);
    EXPECT_TRUE(y) << "from Z's maximum";
    EXPECT_FALSE(z);
    limits.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y) << "from Z's minimum";
    EXPECT_TRUE(z);
}

TEST_F(KFbxAxisConversionTest, SkinClustersFollowTheConversion) {
    KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
    child->AddNodeAttribute(mesh);
    // The camera from SetUp already holds attribute index 0, so the mesh lands at index 1 and has
    // to be made the default attribute explicitly.
    child->SetDefaultNodeAttributeIndex(1);
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    mesh->AddDeformer(skin);
    KFbxCluster* cluster = KFbxCluster::Create(manager, "cluster");
    skin->RootProperty.ConnectSrcObject(cluster);
    KFbxMatrix bind(KFbxVector4(1, 2, 3), KFbxVector4(10, 20, 30), KFbxVector4(1, 2, 1));
    // A matrix built from translation, rotation and scaling has 0 here. A non-zero value in the
    // last column makes the test notice a product that assumes a purely affine matrix and skips
    // that column.
    bind.Set(1, 3, 0.25);
    cluster->SetTransformMatrix(bind);
    cluster->SetTransformLinkMatrix(bind);
    const KFbxAxisSystem yUp(1), zUp(0);
    const KFbxMatrix m = zUp.GetConversionMatrix(yUp);
    zUp.ConvertScene(scene->GetRootNode(), yUp);
    // The bind matrix followed by the conversion, all sixteen elements.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double expected = 0.0;
            // The product is written out by hand so that the expected values do not depend on
            // KFbxMatrix::Multiply or its argument order.
            for (int k = 0; k < 4; ++k) expected += bind.Get(row, k) * m.Get(k, column);
            EXPECT_NEAR(cluster->GetStoredTransformMatrix().Get(row, column), expected, 1e-12);
            EXPECT_NEAR(cluster->GetStoredTransformLinkMatrix().Get(row, column), expected, 1e-12);
            // The associate matrix was never set, so M alone is expected, which is what identity
            // followed by the conversion gives.
            EXPECT_NEAR(cluster->GetStoredTransformAssociateModelMatrix().Get(row, column),
                        m.Get(row, column), 1e-12);
        }
    }
}

TEST_F(KFbxAxisConversionTest, HandednessChangeReversesTheTurnAboutTheOtherAxes) {
    // SetUp's ranges are symmetric, and negating and swapping a symmetric range returns the same
    // range. These lopsided ones make the change visible.
    KFbxLimits& limits = top->GetLimits().mRotationLimits;
    limits.SetMin(KFbxVector4(-10, -20, -30));
    limits.SetMax(KFbxVector4(50, 60, 70));
    limits.SetMinActive(true, false, true);
    limits.SetMaxActive(false, true, false);
    // Left-handed Y up to right-handed Y up mirrors X: a turn about X keeps its sense, turns
    // about Y and Z reverse theirs.
    const KFbxAxisSystem left(5), right(1);
    const KFbxMatrix m = right.GetConversionMatrix(left);
    // A negative determinant means the matrix mirrors. The test stops here if it does not, because
    // the expectations below hold only for a mirroring conversion.
    ASSERT_LT(KFbxMatrix::Determinant3(m), 0.0);
    right.ConvertScene(scene->GetRootNode(), left);
    ExpectXYZ(top->LclTranslation.GetDouble3(), -1, 2, 3, "X negated");
    const KFbxVector4 minimum = limits.GetMin(), maximum = limits.GetMax();
    EXPECT_EQ(minimum[0], -10.0) << "X kept";
    EXPECT_EQ(maximum[0], 50.0);
    // The old Y range of -20 to 60 becomes -60 to 20, and the old Z range of -30 to 70 becomes -70
    // to 30.
    EXPECT_EQ(minimum[1], -60.0) << "Y negated and swapped";
    EXPECT_EQ(maximum[1], 20.0);
    EXPECT_EQ(minimum[2], -70.0) << "Z negated and swapped";
    EXPECT_EQ(maximum[2], 30.0);
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    EXPECT_TRUE(x);
    EXPECT_TRUE(y) << "Y's maximum enable went with its range";
    EXPECT_FALSE(z);
    limits.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_FALSE(y);
    EXPECT_TRUE(z) << "Z's minimum enable went with its range";
}

TEST_F(KFbxAxisConversionTest, TranslationCurvesMoveBetweenChannels) {
    TestStack* stack = AddStack(scene, "Take 001");
    auto* curveNode =
        static_cast<TestCurveNode*>(top->LclTranslation.GetCurveNode(LayerOf(stack), true));
    ASSERT_NE(curveNode, nullptr);
    TestCurve* curves[3];
    for (int i = 0; i < 3; ++i) {
        curves[i] = static_cast<TestCurve*>(curveNode->CreateCurve("Lcl Translation", i));
        // The curves hold {1, 10}, {2, 20} and {3, 30}. Their first values equal the static
        // translation, and their contents identify each curve after it has moved.
        curves[i]->values = {float(i + 1), float(10 * (i + 1))};
    }
    const KFbxAxisSystem yUp(1), zUp(0);
    zUp.ConvertScene(scene->GetRootNode(), yUp);
    EXPECT_EQ(curveNode->GetChannelValue(1, 0.0), -3.0);
    EXPECT_EQ(curveNode->GetChannelValue(2, 0.0), 2.0);
    // Pointers are compared because the conversion must reconnect the existing curve objects, not
    // build new ones.
    EXPECT_EQ(curveNode->GetCurve(0), curves[0]);
    EXPECT_EQ(curveNode->GetCurve(1), curves[2]) << "Z's curve on Y";
    EXPECT_EQ(curveNode->GetCurve(2), curves[1]) << "Y's curve on Z";
    EXPECT_EQ(curves[2]->values, (std::vector<float>{-3.0f, -30.0f})) << "negated";
    // Negating values also reverses the slopes, so the curve records a factor of -1 for each of
    // its two keys. X's curve keeps its sign and records no factor.
    EXPECT_EQ(curves[2]->derivativeFactors, (std::vector<float>{-1.0f, -1.0f}));
    EXPECT_EQ(curves[1]->values, (std::vector<float>{2.0f, 20.0f}));
    EXPECT_TRUE(curves[0]->derivativeFactors.empty());
    // The second index asks for another curve on channel 1. Null shows that Y's old curve was
    // detached when Z's arrived.
    EXPECT_EQ(curveNode->GetCurve(1, 1), nullptr) << "one curve a channel";
}

TEST_F(KFbxAxisConversionTest, EqualSystemsChangeNothing) {
    const KFbxAxisSystem system(4);
    system.ConvertScene(scene->GetRootNode(), KFbxAxisSystem(3));
    ExpectXYZ(top->LclTranslation.GetDouble3(), 1, 2, 3, "unchanged");
    EXPECT_EQ(top->GetPreRotation(0)[0], 10.0);
    // Systems 4 and 0 differ, so equality cannot end this call early; the null root itself has to
    // be tolerated.
    system.ConvertScene(nullptr, KFbxAxisSystem(0));
}

class KFbxGlobalSettingsTest : public FbxTest {};

TEST_F(KFbxGlobalSettingsTest, AxisSystemUnitAndTimeOfAScene) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxGlobalSettings* settings = scene->GetGlobalSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_STREQ(settings->GetName(), "GlobalSettings");
    EXPECT_TRUE(settings->GetAxisSystem() == KFbxAxisSystem(3));
    EXPECT_EQ(settings->OriginalUpAxis.GetIntValue(), -1);
    EXPECT_EQ(settings->GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(settings->TimeMode.GetEnumCount(), 16);
    EXPECT_EQ(settings->GetTimeMode(), KTime::eFRAMES30) << "the default mode resolved";
    EXPECT_EQ(settings->GetTimelineDefaultTimeSpan().GetStop().Get(), KTime::ONE_SECOND);

    settings->SetAxisSystem(KFbxAxisSystem(0));
    EXPECT_EQ(settings->UpAxis.GetIntValue(), 2);
    EXPECT_EQ(settings->FrontAxisSign.GetIntValue(), -1);
    const int32_t x = 0;
    // The property is written directly, bypassing SetAxisSystem, to show that GetAxisSystem
    // rebuilds its answer from the properties on each call.
    settings->UpAxis.Set(&x, eFbxInteger);
    EXPECT_EQ(settings->GetAxisSystem().mUpAxis, 0) << "the properties are authoritative";

    // Units: the scale factor is kept, the multiplier is not.
    settings->SetSystemUnit(KFbxSystemUnit::m);
    // The factor is the target's scale divided by this unit's own, with scales in centimetres: 1 /
    // 100 = 0.01 here, and 100 / 1 in the opposite direction below.
    EXPECT_DOUBLE_EQ(settings->GetSystemUnit().GetConversionFactorTo(KFbxSystemUnit::cm), 0.01);
    EXPECT_DOUBLE_EQ(KFbxSystemUnit::cm.GetConversionFactorTo(settings->GetSystemUnit()), 100.0);
    settings->SetSystemUnit(KFbxSystemUnit(2.54, 2.0));
    EXPECT_TRUE(settings->GetSystemUnit() == KFbxSystemUnit::Inch);
    // A unit that was not stored in the settings still has its multiplier of 2, so it is not named
    // as an inch despite the matching scale.
    EXPECT_EQ(KFbxSystemUnit(2.54, 2.0).GetScaleFactorAsString(false), "custom unit");

    settings->SetAmbientColor(KFbxColor(0.25, 0.5, 0.75, 0.1));
    const KFbxColor ambient = settings->GetAmbientColor();
    EXPECT_EQ(ambient.mRed, 0.25);
    EXPECT_EQ(ambient.mGreen, 0.5);
    EXPECT_EQ(ambient.mBlue, 0.75);
    EXPECT_FALSE(settings->SetDefaultCamera(nullptr));
    // The name is accepted although no such camera was created; only null is refused here.
    EXPECT_TRUE(settings->SetDefaultCamera("Nobody"));
    settings->SetTimeMode(KTime::ePAL);
    EXPECT_EQ(settings->GetTimeMode(), KTime::ePAL);

    // A copy takes everything, the time mode resolved.
    settings->SetTimeMode(KTime::eDEFAULT_MODE);
    KFbxGlobalSettings* copy = KFbxGlobalSettings::Create(manager, "copy");
    copy->Copy(*settings);
    // The raw property is read because GetTimeMode would resolve the default mode itself and hide
    // whether Copy had done so.
    EXPECT_EQ(copy->TimeMode.GetIntValue(), KTime::eFRAMES30);
    EXPECT_EQ(copy->GetDefaultCamera(), "Nobody");
    EXPECT_EQ(copy->GetAxisSystem().mUpAxis, 0);
    EXPECT_DOUBLE_EQ(copy->GetSystemUnit().GetScaleFactor(), 2.54);

    settings->RestoreDefaultSettings();
    EXPECT_EQ(settings->GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(settings->UnitScaleFactor.GetDoubleValue(), 1.0);
    EXPECT_EQ(settings->GetAmbientColor().mRed, 0.0);
}

}  // namespace
}  // namespace QOR::Fbx

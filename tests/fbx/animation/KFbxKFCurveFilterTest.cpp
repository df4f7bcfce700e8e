/*
 * Runs curve filters through their wrapper classes on a small animated scene and checks which
 * curves they change. The fixture adds a stack and a layer to the inherited scene, and its helper
 * puts keyed curves on the node's translation. Filters are then applied to curve arrays, to a node
 * with a stack, or to a curve node, whose channels are reached through a mirror of low-level
 * curves. The last test covers that mirror alone: which curves it shares with curve objects, which
 * it owns, and who must destroy them.
 */
#include "fbx/animation/KFbxKFCurveFilter.h"

#include <gtest/gtest.h>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterScale.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxValueCode.h"
#include "support/FbxAnimationScene.h"

namespace QOR {
namespace {

using namespace Fbx;

// Converts seconds to ticks; the cast drops any fraction of a tick, so Sec(1) is exactly
// ONE_SECOND.
KTime Sec(double seconds) { return KTime(int64_t(seconds * KTime::ONE_SECOND)); }

class KFbxKFCurveFilterTest : public Fbx::Test::FbxAnimationSceneTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the stack and layer are attached to the
        // inherited scene.
        FbxAnimationSceneTest::SetUp();
        stack = KFbxAnimStack::CreateInContainer(scene, "take");
        layer = KFbxAnimLayer::CreateInContainer(stack, "base");
        scene->RootProperty.ConnectSrcObject(layer);
    }
    // A curve on a channel of the node's translation with keys of one value.
    KFbxAnimCurve* FlatCurve(const char* channel, float value) {
        KFbxAnimCurve* curve = node->LclTranslation.GetCurveForChannel(layer, channel, true);
        // Three equal keys make a curve that a constant key reducer can empty completely, while a
        // scale still has values to change.
        for (double t : {0.0, 1.0, 2.0}) {
            KFbxAnimCurveKey key(Sec(t), value);
            curve->KeyAdd(key.GetTime(), key);
        }
        return curve;
    }
    KFbxAnimStack* stack = nullptr;
    KFbxAnimLayer* layer = nullptr;
};

TEST_F(KFbxKFCurveFilterTest, WrappersAreMadeByClassAndOwnTheirFilter) {
    struct Case {
        KFbxClassId id;
        const char* name;
    };
    for (const Case& c :
         {Case{KFbxKFCurveFilterKeyReducer::ClassId, "Bezier Fit/Key Reducer"},
          Case{KFbxKFCurveFilterConstantKeyReducer::ClassId, "Constant Key Reducer"},
          Case{KFbxKFCurveFilterMatrixConverter::ClassId, "FCurve Matrix Converter"},
          Case{KFbxKFCurveFilterResample::ClassId, "FCurve Resample"},
          Case{KFbxKFCurveFilterUnroll::ClassId, "Unroll Filter"},
          Case{KFbxKFCurveFilterGimbleKiller::ClassId, "Gimble Killer"},
          Case{KFbxKFCurveFilterTSS::ClassId, "TimeShiftAndScaleFilter"},
          Case{KFbxKFCurveFilterKeySync::ClassId, "FCurve Key Synchronizer"},
          Case{KFbxKFCurveFilterScale::ClassId, "Filter Scale"}}) {
        // The static cast does no checking at run time; it relies on each id in the table naming a
        // class derived from the wrapper base.
        auto* wrapper = static_cast<KFbxKFCurveFilter*>(manager->CreateObject(c.id, "filter"));
        ASSERT_NE(wrapper, nullptr) << c.name;
        EXPECT_STREQ(wrapper->GetName(), c.name);
        wrapper->SetStartTime(Sec(1));
        EXPECT_EQ(wrapper->GetStartTime().Get(), Sec(1).Get());
        wrapper->Destroy();
    }
    auto* bare =
        static_cast<KFbxKFCurveFilter*>(manager->CreateObject(KFbxKFCurveFilter::ClassId, "bare"));
    ASSERT_NE(bare, nullptr);
    // The base class can be created but has no filter behind it, so it answers with null, a zero
    // time and a failed Apply.
    EXPECT_EQ(bare->GetName(), nullptr);
    EXPECT_EQ(bare->GetStartTime().Get(), 0);
    EXPECT_EQ(bare->GetError(), nullptr);
    EXPECT_FALSE(bare->Apply(stack));
    bare->Destroy();
}

TEST_F(KFbxKFCurveFilterTest, CurveArraysNeedCurves) {
    KFbxKFCurveFilterConstantKeyReducer* filter =
        KFbxKFCurveFilterConstantKeyReducer::Create(manager, "reducer");
    KFbxAnimCurve* none[2] = {nullptr, nullptr};
    EXPECT_FALSE(filter->Check(none, 0));
    // An array of null curves is refused just like an empty one, and the refusal leaves the last
    // error at -1.
    EXPECT_FALSE(filter->Check(none, 2));
    EXPECT_FALSE(filter->Apply(none, 2));
    EXPECT_EQ(filter->GetLastErrorID(), -1);
    filter->Destroy();
}

TEST_F(KFbxKFCurveFilterTest, FiltersReachCurvesThroughTheirObjectsAndStacks) {
    KFbxAnimCurve* x = FlatCurve("X", 2.0f);
    KFbxAnimCurve* y = FlatCurve("Y", 3.0f);
    KFbxKFCurveFilterConstantKeyReducer* filter =
        KFbxKFCurveFilterConstantKeyReducer::Create(manager, "reducer");
    EXPECT_TRUE(filter->Apply(node, stack));
    // All three keys have the same value, so none is needed. The value itself survives as the
    // curve's own, which is why Y still gives 3 without any key.
    EXPECT_EQ(x->KeyGetCount(), 0);
    EXPECT_EQ(y->KeyGetCount(), 0);
    EXPECT_EQ(y->GetHeldKFCurve()->GetValue(), 3.0f);
    filter->Destroy();
}

TEST_F(KFbxKFCurveFilterTest, CurveNodesAreFilteredThroughTheirMirror) {
    KFbxAnimCurve* x = FlatCurve("X", 2.0f);
    KFbxAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer);
    ASSERT_NE(curveNode, nullptr);
    KFbxKFCurveFilterScale* filter = KFbxKFCurveFilterScale::Create(manager, "scale");
    // The factor is set on the inner filter, not on the wrapper. Applied to keys of 2, it gives
    // the 4 expected below.
    static_cast<KFCurveFilterScale*>(filter->GetFilter())->SetScale(2.0);
    EXPECT_TRUE(filter->Apply(*curveNode));
    EXPECT_EQ(x->KeyGetValue(1), 4.0f);
    // The matrix converter works on whole transforms only: its node form touches nothing.
    KFbxKFCurveFilterMatrixConverter* converter =
        KFbxKFCurveFilterMatrixConverter::Create(manager, "converter");
    EXPECT_FALSE(converter->Apply(*curveNode));
    EXPECT_FALSE(converter->Apply(stack));
    EXPECT_EQ(x->KeyGetCount(), 3);
    EXPECT_EQ(x->KeyGetValue(1), 4.0f);
    filter->Destroy();
    converter->Destroy();
}

TEST_F(KFbxKFCurveFilterTest, MirrorsShareCurveObjectsAndOwnTheirOwn) {
    KFbxAnimCurve* x = FlatCurve("X", 2.0f);
    KFbxAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer);
    KFCurveNode* mirror = curveNode->GetKFCurveNode();
    ASSERT_NE(mirror, nullptr);
    ASSERT_EQ(mirror->GetCount(), 3);
    // X has a curve object, so the mirror refers to the very same low-level curve and edits on
    // either side are seen by both.
    EXPECT_EQ(mirror->Get(0)->GetCurve(), x->GetHeldKFCurve());
    // Y and Z have no curve objects: the mirror made theirs, holding the channel values.
    KFCurve* y = mirror->Get(1)->GetCurve();
    ASSERT_NE(y, nullptr);
    y->SetValue(7.0f);
    // A value set on a mirror-made curve reaches the channel only through this call, so it has to
    // come before the mirror is released.
    curveNode->SyncChannelsFromKFCurves();
    EXPECT_EQ(curveNode->GetChannelValue(1, 0.0), 7.0);
    // The pointer is fetched first, since after the release the mirror no longer leads to the
    // curve.
    KFCurve* z = mirror->Get(2)->GetCurve();
    curveNode->ReleaseMirrorCurve(2);
    curveNode->ReleaseKFCurveNode();
    // x's curve lives on with its object; z's was released to the caller.
    EXPECT_EQ(x->KeyGetCount(), 3);
    // With true the call answers null once the mirror is gone, whereas the plain call above
    // supplied one.
    EXPECT_EQ(curveNode->GetKFCurveNode(true), nullptr);
    // Ownership of z passed to this test with ReleaseMirrorCurve, so leaving this out would leak
    // the curve.
    KFCurveDestroy(z);
}

}  // namespace
}  // namespace QOR

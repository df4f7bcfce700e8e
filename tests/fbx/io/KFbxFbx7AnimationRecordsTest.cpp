/*
 * Writes animation curves and takes to a file in a temporary folder, opens it again and compares
 * what was read with the scene, once in binary and once in ASCII form. The fixture supplies the
 * scene side: stacks of two layers, and curves whose keys mix interpolations and tangent modes.
 * The curve test compares keys and evaluated values exactly. The take tests follow names, time
 * spans and descriptions from the stacks into the file, on into a list of takes, and from there
 * back to the stacks that are still selected. They also check that take file names in the file
 * neither create files nor cause a device to be read.
 */
#include "fbx/io/KFbxFbx7AnimationRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/FbxAnimationScene.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Fbx;
using QOR::Test::FbxForm;
using QOR::Test::TempDir;
using Attr = KFCurveKeyAttribute;
using Records = KFbxFbx7AnimationRecords;

// The product is cut to a whole tick, so expected times should be built with this same function to
// compare equal.
KTime Sec(double seconds) { return KTime(int64_t(seconds * KTime::ONE_SECOND)); }

class KFbxFbx7AnimationRecordsTest : public Fbx::Test::FbxAnimationSceneTest,
                                     public ::testing::WithParamInterface<FbxForm> {
protected:
    KFbxAnimStack* AddStack(const char* name) {
        KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, name);
        for (const char* layerName : {"base", "top"}) {
            KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, layerName);
            // The layer belongs to its stack and is also connected to the scene's root property.
            scene->RootProperty.ConnectSrcObject(layer);
        }
        return stack;
    }
    // A curve on each translation channel of each layer, together with every tangent mode.
    std::vector<KFbxAnimCurve*> Animate(KFbxAnimStack* stack) {
        std::vector<KFbxAnimCurve*> curves;
        // The loop ends at the first index for which the stack returns no layer.
        for (int l = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(l); ++l) {
            for (const char* channel : {"X", "Y", "Z"}) {
                KFbxAnimCurve* curve =
                    node->LclTranslation.GetCurveForChannel(layer, channel, true);
                EXPECT_NE(curve, nullptr);
                // ASSERT_NE cannot be used in a function that returns a value, so the failure is
                // recorded and the curve skipped. The result is then shorter than layers times
                // channels.
                if (!curve) continue;
                KFCurve* function = curve->GetHeldKFCurve();
                // Eight keys take the four modes in turn, twice each. Key 5 is linear with the
                // second mode, key 6 constant with the third, and the others start as cubic.
                const uint32_t modes[] = {Attr::AUTO, Attr::USER, Attr::USER | Attr::BREAK,
                                          Attr::AUTO | Attr::BREAK | Attr::CLAMP};
                for (int k = 0; k < 8; ++k) {
                    KFCurveKeyInfo info;
                    const uint32_t interpolation = k == 5   ? Attr::LINEAR
                                                   : k == 6 ? Attr::CONSTANT
                                                            : Attr::CUBIC;
                    // Keys stand half a second apart and start at l seconds, so the first layer
                    // covers 0 to 3.5 s and the second 1 to 4.5 s. The takes test relies on that
                    // range. Only key 2 is given the weighted flag.
                    info.Set(Sec(k * 0.5 + l), float(k % 3) - l, interpolation, modes[k % 4],
                             0.5f * k, -1.0f, k == 2 ? Attr::WEIGHTED : 0u, 0.2f, 0.7f, 0.1f,
                             -0.05f);
                    function->KeyAdd(info.mTime, info);
                }
                // The time passed is the one key 3 already has, 3 * 0.5 + l, so the keys stay in
                // order.
                function->KeySetTCB(3, Sec(1.5 + l), 2.0f, 0.3f, -0.2f, 0.4f);
                curve->SetPostExtrapolation(3);
                // A negative count checks that the sign survives the round trip.
                curve->SetPreExtrapolationCount(-1);
                curves.push_back(curve);
            }
        }
        return curves;
    }
    TempDir dir;
};

TEST_P(KFbxFbx7AnimationRecordsTest, CurvesOfTwoLayersReadBackEqual) {
    const std::vector<KFbxAnimCurve*> written = Animate(AddStack("take"));
    // Two layers with three channels each.
    ASSERT_EQ(written.size(), 6u);
    KFbxAnimCurve* empty = KFbxAnimCurve::Create(manager, "empty");
    const std::string path = dir / "curves.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, GetParam(), [&](KFbx& fbx) {
        // A curve without keys is refused. It is tried with no field open, and the count of 6
        // after reopening shows that it added no curve record.
        EXPECT_FALSE(Records::WriteAnimCurve(&fbx, empty));
        for (KFbxAnimCurve* curve : written) {
            // The caller opens and closes the field and its block; WriteAnimCurve fills in what is
            // inside. Reading below is split the same way.
            fbx.FieldWriteBegin("AnimationCurve");
            fbx.FieldWriteBlockBegin();
            EXPECT_TRUE(Records::WriteAnimCurve(&fbx, curve));
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }
    }));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    ASSERT_EQ(fbx.FieldGetInstanceCount("AnimationCurve"), 6);
    for (size_t c = 0; c < written.size(); ++c) {
        KFbxAnimCurve* read = KFbxAnimCurve::Create(manager, "read");
        ASSERT_TRUE(fbx.FieldReadBeginAt("AnimationCurve", int(c)));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        ASSERT_TRUE(Records::ReadAnimCurve(&fbx, read));
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        KFCurve& a = *read->GetKFCurve();
        KFCurve& b = *written[c]->GetKFCurve();
        ASSERT_EQ(a.KeyGetCount(), b.KeyGetCount());
        EXPECT_EQ(read->GetPostExtrapolation(), 3);
        EXPECT_EQ(read->GetPreExtrapolationCount(), -1);
        for (int k = 0; k < a.KeyGetCount(); ++k) {
            const KFCurveKeyInfo x = a.KeyGet(k), y = b.KeyGet(k);
            EXPECT_EQ(x.mTime.Get(), y.mTime.Get());
            EXPECT_EQ(x.mValue, y.mValue);
            EXPECT_EQ(x.mFlags, y.mFlags);
            // The four data values must match exactly, since a small change in a tangent or weight
            // would alter the evaluated curve.
            for (int n = 0; n < 4; ++n) EXPECT_EQ(x.mData[n], y.mData[n]) << c << " " << k;
        }
        // The samples run from -3 s to 6.99 s in steps of a hundredth, well past the keys at both
        // ends (0 to 4.5 s over both layers), so the extrapolation is compared as well as the
        // segments.
        for (int i = 0; i < 1000; ++i) {
            const KTime t(Sec(-3).Get() + int64_t(i) * (KTime::ONE_SECOND / 100));
            // Comparing bits is stricter than comparing floats: it tells 0 from -0, and equal NaN
            // patterns would count as equal.
            ASSERT_EQ(std::bit_cast<uint32_t>(read->Evaluate(t)),
                      std::bit_cast<uint32_t>(written[c]->Evaluate(t)))
                << c << " at " << t.Get();
        }
    }
}

TEST_P(KFbxFbx7AnimationRecordsTest, TakesNameTheirFilesAndSpans) {
    AddStack("Default");
    // The tab and the space must survive in the take's name, while its file name gets an
    // underscore for each.
    KFbxAnimStack* run = AddStack("run\tfast now");
    KFbxAnimStack* walk = AddStack("walk");
    walk->SetLocalTimeSpan(KTimeSpan(Sec(2), Sec(3)));
    Animate(walk);
    const KString description("slow");
    walk->Description.Set(&description, eFbxKString);
    // This matches no stack, so the reader has to choose the current take itself.
    const KString active("none of them");
    scene->ActiveAnimStackName.Set(&active, eFbxKString);
    (void)run;
    const std::string path = dir / "takes.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, GetParam(),
                                    [&](KFbx& fbx) { Records::WriteTakes(&fbx, scene); }));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    ASSERT_TRUE(fbx.FieldReadBegin("Takes"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_EQ(fbx.FieldGetInstanceCount("Take"), 2);  // not "Default"
    ASSERT_TRUE(fbx.FieldReadBeginAt("Take", 0));
    EXPECT_STREQ(fbx.FieldReadString(), "run\tfast now");
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_STREQ(fbx.FieldReadStringNamed("FileName"), "run_fast_now.tak");
    KTime start, stop;
    // This stack has no keys and no span of its own, and is written with a span of 0 to 1 second.
    fbx.FieldReadTimeSpanNamed("LocalTime", start, stop);
    EXPECT_EQ(start.Get(), 0);
    EXPECT_EQ(stop.Get(), KTime::ONE_SECOND);
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();

    Records::TakeList takes;
    KString current;
    // The single "Takes" field was already read above, yet ReadTakeInfo must still find it, so it
    // cannot depend on where earlier reads stopped.
    Records::ReadTakeInfo(&fbx, takes, current);
    ASSERT_EQ(takes.size(), 2u);
    EXPECT_EQ(current, "run\tfast now");  // "Current" named no take: the first one
    EXPECT_EQ(takes[1]->mLocalTimeSpan.GetStart().Get(), Sec(2).Get());      // set on the stack
    EXPECT_EQ(takes[1]->mReferenceTimeSpan.GetStart().Get(), Sec(0).Get());  // animated
    // The last key of the second layer: 7 * 0.5 + 1.
    EXPECT_EQ(takes[1]->mReferenceTimeSpan.GetStop().Get(), Sec(4.5).Get());
    EXPECT_EQ(takes[1]->mDescription, "slow");

    // A deselected take stays in the list and reaches no stack.
    takes[1]->mSelect = false;
    // This span exists only in the list, so finding it on the stack below shows that the list was
    // applied and not the file.
    takes[0]->mLocalTimeSpan.Set(Sec(7), Sec(8));
    EXPECT_TRUE(Records::ApplySelectedTakes(&fbx, scene, takes));
    EXPECT_EQ(run->GetLocalTimeSpan().GetStart().Get(), Sec(7).Get());
    // Still the span set before writing, as the deselected take was passed over.
    EXPECT_EQ(walk->GetLocalTimeSpan().GetStart().Get(), Sec(2).Get());
    EXPECT_EQ(scene->GetTakeInfo(KString("walk")), nullptr);
}

// Writing names take files but writes none (nothing beside the file, nothing outside its
// folder), and only regular files are read as take files: a device named by a take's
// "FileName" leaves the take to its block.
TEST_P(KFbxFbx7AnimationRecordsTest, WritingMakesNoTakeFilesAndDevicesAreNotRead) {
    // The output goes one folder down, so a take file written through "../" would land in dir,
    // where the test can look for it.
    const std::filesystem::path folder = std::filesystem::path(dir / "inner");
    std::filesystem::create_directories(folder);
    AddStack("../escape");
    AddStack("walk");
    const std::string path = (folder / "takes.fbx").string();
    ASSERT_TRUE(QOR::Test::WriteFbx(path, GetParam(),
                                    [&](KFbx& fbx) { Records::WriteTakes(&fbx, scene); }));
    EXPECT_FALSE(std::filesystem::exists(folder / "walk.tak"));
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.tak"));
    KFbx written;
    ASSERT_TRUE(QOR::Test::OpenFbx(written, path));
    Records::TakeList takes;
    KString current;
    Records::ReadTakeInfo(&written, takes, current);
    ASSERT_EQ(takes.size(), 2u);
    // Neither stack has keys, so the one-second end is the span stored in the take's block.
    EXPECT_EQ(takes[0]->mLocalTimeSpan.GetStop().Get(), KTime::ONE_SECOND) << "from the block";
    EXPECT_EQ(takes[1]->mLocalTimeSpan.GetStop().Get(), KTime::ONE_SECOND);

    const std::string hostile = dir / "hostile.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(hostile, GetParam(), [&](KFbx& fbx) {
        fbx.FieldWriteBegin("Takes");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteBegin("Take");
        fbx.FieldWriteString("zero");
        fbx.FieldWriteBlockBegin();
        // The many parent steps are meant to reach the root from however deep the temporary folder
        // lies. That device supplies zeros without end, so reading it as a take file would not
        // finish.
        fbx.FieldWriteStringNamed("FileName", "../../../../../../../../../../../../dev/zero");
        fbx.FieldWriteStringNamed("Comments", "kept in the block");
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }));
    KFbx file;
    ASSERT_TRUE(QOR::Test::OpenFbx(file, hostile));
    Records::ReadTakeInfo(&file, takes, current);
    // The same list held two takes before this call, so a size of 1 shows that ReadTakeInfo
    // replaces the contents instead of adding to them.
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0]->mDescription, "kept in the block");
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxFbx7AnimationRecordsTest,
                         ::testing::Values(FbxForm::Binary, FbxForm::Ascii), [](const auto& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param == FbxForm::Binary ? "Binary" : "Ascii");
                         });

}  // namespace
}  // namespace QOR

// A node whose translation is animated on two layers of a stack, written as FBX 7 in binary
// and ASCII, reads back with the same curves (keys, attribute words, extrapolation) under
// stacks, layers and curve nodes of their own classes, evaluates the same, and writes the
// same bytes again. A curve without keys leaves neither a record nor a connection. Takes
// travel in ".tak" files of their own as well as in the "Takes" section, and a stack's
// thumbnail with its record and its take.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "support/FbxAnimationScene.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Attr = KFCurveKeyAttribute;

// Seconds to time units, with any fraction of a unit cut off towards zero. The tests use multiples
// of half a second.
KTime Sec(double seconds) { return KTime(int64_t(seconds * KTime::ONE_SECOND)); }

// Looks through the root's direct children and gives the first with the name, or null when there
// is none.
KFbxNode* FindChild(KFbxScene* scene, const char* name) {
    KFbxNode* root = scene->GetRootNode();
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (std::string(root->GetChild(i)->GetName()) == name) return root->GetChild(i);
    return nullptr;
}

// Each test runs once for each file form, given by the parameter. The base class supplies the
// manager, the scene and the node; SetUp puts a stack with two layers and six translation curves
// on them, which the tests write, read back and compare.
class KFbxFbx7AnimationRoundTripTest : public Fbx::Test::FbxAnimationSceneTest,
                                       public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // Has to come first, as the steps below use the scene and the node.
        FbxAnimationSceneTest::SetUp();
        stack = KFbxAnimStack::CreateInContainer(scene, "walk");
        for (const char* layerName : {"base", "top"}) {
            KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, layerName);
            scene->RootProperty.ConnectSrcObject(layer);
        }
        const double half = 50.0;
        // At a weight of 50 the top layer counts in part, so a weight lost on the way would change
        // the evaluated translation.
        stack->GetSrcAnimLayer(1)->Weight.Set(&half, eFbxNumber);
        const KString active("walk");
        scene->ActiveAnimStackName.Set(&active, eFbxKString);
        // The spans the takes carry; read takes give them to their stack.
        stack->SetLocalTimeSpan(KTimeSpan(Sec(0), Sec(4.5)));
        stack->SetReferenceTimeSpan(KTimeSpan(Sec(0), Sec(4.5)));
        // Every tangent mode, weighted and TCB keys, linear and constant segments.
        const uint32_t modes[] = {Attr::AUTO, Attr::USER, Attr::USER | Attr::BREAK,
                                  Attr::AUTO | Attr::BREAK | Attr::CLAMP};
        for (int l = 0; l < 2; ++l) {
            for (const char* channel : {"X", "Y", "Z"}) {
                // The last argument asks for the curve to be made when the channel has none;
                // lookups in the tests leave it out.
                KFbxAnimCurve* curve = node->LclTranslation.GetCurveForChannel(
                    stack->GetSrcAnimLayer(l), channel, true);
                ASSERT_NE(curve, nullptr);
                KFCurve* function = curve->GetHeldKFCurve();
                // Eight keys half a second apart, shifted by one second on the top layer: 0 to 3.5
                // s on layer 0, 1 to 4.5 s on layer 1. The last one falls on the end of the
                // stack's time span.
                for (int k = 0; k < 8; ++k) {
                    KFCurveKeyInfo info;
                    // Key 5 is linear and key 6 constant; the others are cubic and go through the
                    // four tangent modes by k % 4.
                    const uint32_t interpolation = k == 5   ? Attr::LINEAR
                                                   : k == 6 ? Attr::CONSTANT
                                                            : Attr::CUBIC;
                    // The channel's letter sets the curves of a layer apart: X is 88, so key 4 of
                    // X on layer 1 has the value 1 - 1 + 0.88 = 0.88, and the same key of Y has
                    // 0.89. Curves swapped between channels would be noticed. Key 2 alone is
                    // weighted.
                    info.Set(Sec(k * 0.5 + l), float(k % 3) - l + channel[0] * 0.01f, interpolation,
                             modes[k % 4], 0.5f * k, -1.0f, k == 2 ? Attr::WEIGHTED : 0u, 0.2f,
                             0.7f, 0.1f, -0.05f);
                    function->KeyAdd(info.mTime, info);
                }
                // The time is the one key 3 already has, 3 * 0.5 + l, so the keys stay in order.
                function->KeySetTCB(3, Sec(1.5 + l), 2.0f, 0.3f, -0.2f, 0.4f);
                curve->SetPostExtrapolation(3);
                curve->SetPreExtrapolationCount(-1);
                // Pushed layer by layer and X, Y, Z within a layer; the tests walk the read curves
                // in the same order and pair them by a running index.
                curves.push_back(curve);
            }
        }
        // A rotation curve without keys: no record, and no connection names it.
        KFbxAnimCurve* keyless =
            node->LclRotation.GetCurveForChannel(stack->GetSrcAnimLayer(0), "X", true);
        ASSERT_NE(keyless, nullptr);
        // The name is there to be searched for in the written file.
        keyless->SetName("keyless");
    }

    // Evaluates with the evaluator of the scene given, so the node has to belong to that scene.
    KFbxDouble3 Translation(KFbxScene* from, KFbxNode* animated, KTime time) {
        KFbxAnimEvaluator* evaluator = from->GetEvaluator();
        const KFbxVector4 t = evaluator->GetNodeLocalTransform(animated, time).GetTranslation();
        return KFbxDouble3{{t[0], t[1], t[2]}};
    }

    TempDir dir;
    KFbxAnimStack* stack = nullptr;
    // The six translation curves of the original scene, as plain pointers that this list does not
    // own. The keyless rotation curve is not among them.
    std::vector<KFbxAnimCurve*> curves;
};

TEST_P(KFbxFbx7AnimationRoundTripTest, CurvesReadBackEqualAndRewriteTheSameBytes) {
    const std::string first = dir / "first.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, first, GetParam()));
    KFbxScene* read = KFbxScene::Create(manager, "scene");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, first));
    KString active;
    read->ActiveAnimStackName.Get(&active, eFbxKString);
    EXPECT_EQ(active, KString("walk"));

    ASSERT_EQ(read->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId), 1);
    auto* readStack =
        static_cast<KFbxAnimStack*>(read->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, 0));
    EXPECT_STREQ(readStack->GetName(), "walk");
    KFbxNode* readNode = FindChild(read, "node");
    ASSERT_NE(readNode, nullptr);
    // Runs over the six original curves in the order SetUp stored them.
    size_t c = 0;
    for (int l = 0; l < 2; ++l) {
        KFbxAnimLayer* layer = readStack->GetSrcAnimLayer(l);
        ASSERT_NE(layer, nullptr);
        // The cast gives null for an object of another class, so this checks the class of the read
        // curve node and not just that something is connected.
        EXPECT_NE(KFbxCast<KFbxAnimCurveNode>(readNode->LclTranslation.GetCurveNode(layer)),
                  nullptr);
        for (const char* channel : {"X", "Y", "Z"}) {
            KFbxAnimCurve* curve = readNode->LclTranslation.GetCurveForChannel(layer, channel);
            ASSERT_NE(curve, nullptr) << l << channel;
            KFCurve& a = *curve->GetKFCurve();
            KFCurve& b = *curves[c++]->GetKFCurve();
            // Equal counts have to be certain before the loop, which indexes both curves by the
            // count of one.
            ASSERT_EQ(a.KeyGetCount(), b.KeyGetCount());
            EXPECT_EQ(curve->GetPostExtrapolation(), 3);
            EXPECT_EQ(curve->GetPreExtrapolationCount(), -1);
            for (int k = 0; k < a.KeyGetCount(); ++k) {
                const KFCurveKeyInfo x = a.KeyGet(k), y = b.KeyGet(k);
                EXPECT_EQ(x.mTime.Get(), y.mTime.Get());
                // The bits are compared and not the numbers, so a zero that lost its sign counts
                // as a difference. The four data words of the key are held to the same below.
                EXPECT_EQ(std::bit_cast<uint32_t>(x.mValue), std::bit_cast<uint32_t>(y.mValue));
                EXPECT_EQ(x.mFlags, y.mFlags);
                for (int n = 0; n < 4; ++n)
                    EXPECT_EQ(std::bit_cast<uint32_t>(x.mData[n]),
                              std::bit_cast<uint32_t>(y.mData[n]))
                        << l << channel << " key " << k;
            }
        }
    }
    EXPECT_EQ(readNode->LclRotation.GetCurveForChannel(readStack->GetSrcAnimLayer(0), "X"),
              nullptr);
    // The blended layers evaluate the same before, across and after the keys.
    for (int i = 0; i < 1000; ++i) {
        // A thousand steps of 1/125 s cover 8 s from -2 s on, up to just under 6 s. The keys lie
        // between 0 and 4.5 s, so both extrapolated ends are included.
        const KTime t(Sec(-2).Get() + int64_t(i) * (KTime::ONE_SECOND / 125));
        const KFbxDouble3 a = Translation(read, readNode, t), b = Translation(scene, node, t);
        // No tolerance: equal keys and weights have to give the same doubles.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(a.mData[k], b.mData[k]) << "at " << t.Get();
    }

    const std::string second = dir / "second.fbx";
    // Written from the read scene in the same form, so whatever the comparisons above don't look
    // at still shows as a difference in bytes.
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, read, second, GetParam()));
    // The comparison stands inside EXPECT_TRUE, so a failure prints the short message and not two
    // whole files.
    EXPECT_TRUE(TempDir::Read(second) == TempDir::Read(first)) << "the rewritten file differs";
    // With QOR_WRITE_FUZZ_SEEDS=1 the file becomes a seed of the reader's fuzz target.
    if (std::getenv("QOR_WRITE_FUZZ_SEEDS")) {
        const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fbx7_reader/";
        std::filesystem::create_directories(corpus);
        // The copy goes into the source tree and replaces an earlier seed of the same form.
        std::filesystem::copy_file(
            first, corpus + (GetParam() ? "animation_binary.fbx" : "animation_ascii.fbx"),
            std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_P(KFbxFbx7AnimationRoundTripTest, RecordsKeepTheirTypesAndConnectOnlyWrittenObjects) {
    const std::string path = dir / "scene.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, path, GetParam()));
    // The search covers the whole file, so the name may turn up neither in a record nor in a
    // connection or anywhere else.
    EXPECT_EQ(TempDir::Read(path).find("keyless"), std::string::npos);

    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    // Collects the ids of the written objects. 0 is in from the start, since connections may name
    // it though none of the records counted below supplies it.
    std::set<int64_t> ids = {0};
    ASSERT_TRUE(fbx.FieldReadBegin("Objects"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    struct Expected {
        const char* type;
        int count;
    };
    for (const Expected& e :
         {Expected{"Model", 1}, Expected{"AnimationStack", 1}, Expected{"AnimationLayer", 2},
          Expected{"AnimationCurveNode", 3}, Expected{"AnimationCurve", 6}}) {
        // Two of the three curve nodes carry the translation, one for each layer. The third is the
        // rotation's, which is written although its curve has no keys and is not.
        EXPECT_EQ(fbx.FieldGetInstanceCount(e.type), e.count) << e.type;
        for (int i = 0; i < fbx.FieldGetInstanceCount(e.type); ++i) {
            ASSERT_TRUE(fbx.FieldReadBeginAt(e.type, i));
            // The id is the first value of a record, so one read straight after opening it is
            // enough.
            ids.insert(fbx.FieldReadInt64());
            fbx.FieldReadEnd();
        }
    }
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Connections"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    const int connections = fbx.FieldGetInstanceCount("C");
    // At least 12 connections. This also keeps the loop below from passing on an empty section.
    EXPECT_GE(connections, 2 + 1 + 3 + 6);
    for (int i = 0; i < connections; ++i) {
        ASSERT_TRUE(fbx.FieldReadBeginAt("C", i));
        // The values have to be read in the order they stand: kind, source, destination. Where the
        // kind starts with 'P' the source is a property, and its name stands before the
        // destination and has to be read past.
        const std::string kind = fbx.FieldReadString();
        const int64_t source = fbx.FieldReadInt64();
        if (kind[0] == 'P') fbx.FieldReadString();
        const int64_t destination = fbx.FieldReadInt64();
        fbx.FieldReadEnd();
        EXPECT_TRUE(ids.count(source)) << "connection " << i << " from " << source;
        EXPECT_TRUE(ids.count(destination)) << "connection " << i << " to " << destination;
    }
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
}

TEST_P(KFbxFbx7AnimationRoundTripTest, TakesGiveTheCurrentTakeNameAndReachTheScene) {
    const KString description("a slow walk");
    stack->Description.Set(&description, eFbxKString);
    const std::string path = dir / "takes.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, path, GetParam()));

    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "settings");
    struct Case {
        bool select;
        bool animation;  // the import option
    };
    // Of the four combinations the one with both switches off is left out, as either switch alone
    // already keeps the take from the scene.
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        const bool select = c.select;
        SCOPED_TRACE(c.animation ? "animation imported" : "animation not imported");
        settings->SetBoolProp("Import|IncludeGrp|Animation", c.animation);
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        reader.SetIOSettings(settings);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        ASSERT_TRUE(reader.GetReadOptions(false));
        // The fallback "unset" comes back when the option has no value, which tells a missing name
        // from a wrong one.
        EXPECT_EQ(KString(settings->GetStringProp(
                      "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "unset")),
                  KString("walk"));
        // The list is there once GetReadOptions has run and before Read. The selection is changed
        // in between, because Read acts on it.
        KBaseArray<KFbxTakeInfo*>* takes = reader.GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        ASSERT_EQ(takes->GetCount(), 1);
        EXPECT_EQ((*takes)[0]->mName, KString("walk"));
        EXPECT_EQ((*takes)[0]->mDescription, KString("a slow walk"));
        (*takes)[0]->mSelect = select;
        KFbxScene* read = KFbxScene::Create(manager, "read");
        ASSERT_TRUE(reader.Read(read));
        EXPECT_TRUE(reader.FileClose());
        // A deselected take stays in the list but does not reach the scene; without animation
        // no take does.
        const KFbxTakeInfo* applied = read->GetTakeInfo("walk");
        // The take is there in the first case alone. The check is fatal, and the description is
        // looked at only when a take was found.
        ASSERT_EQ(applied != nullptr, select && c.animation);
        if (applied) EXPECT_EQ(applied->mDescription, KString("a slow walk"));
    }
}

TEST_P(KFbxFbx7AnimationRoundTripTest, TakesAndThumbnailsReadBackWithTheCurves) {
    const KString description("a slow walk");
    stack->Description.Set(&description, eFbxKString);
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "walk thumbnail");
    thumbnail->SetDataFormat(KFbxThumbnail::eRGBA_32);
    thumbnail->SetSize(KFbxThumbnail::e64x64);
    // Format and size are set before this, since the number of bytes is asked of the thumbnail
    // itself.
    std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()));
    // The bytes start at 3 and rise by 7, wrapping from 255 at index 36 to 6 at index 37. As 7 is
    // odd, the 256 values come up before any repeats, so a shifted or cut picture doesn't compare
    // equal.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(thumbnail->SetThumbnailImage(pixels.data()));
    stack->SetThumbnail(thumbnail);
    // Null comes first, then format and size; only when these match are as many bytes read from
    // the image as were put in.
    auto samePixels = [&](const KFbxThumbnail* read) {
        return read && read->GetDataFormat() == KFbxThumbnail::eRGBA_32 &&
               read->GetSize() == KFbxThumbnail::e64x64 &&
               std::vector<uint8_t>(read->GetThumbnailImage(),
                                    read->GetThumbnailImage() + pixels.size()) == pixels;
    };

    const std::string path = dir / "takes.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, path, GetParam()));
    // The take's "FileName" names a take file; the writer writes none.
    const std::string takePath = dir / "walk.tak";
    // Has to hold before the first read, which would otherwise not show what the take's block
    // gives by itself.
    EXPECT_FALSE(std::filesystem::exists(takePath));

    // Reads the file; the take as listed, and the scene it gave.
    struct Read {
        KFbxTakeInfo take;
        KFbxScene* scene = nullptr;
    };
    // Used three times below: with the block alone, with a take file beside it, and after that
    // file is removed. The checks inside are the non-fatal kind because the fatal ones return
    // without a value, which this lambda can't do.
    auto readFile = [&]() {
        Read result;
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        reader.SetIOSettings(KFbxIOSettings::Create(manager, "settings"));
        EXPECT_TRUE(reader.FileOpen(path.c_str()));
        EXPECT_TRUE(reader.GetReadOptions(false));
        KBaseArray<KFbxTakeInfo*>* takes = reader.GetTakeInfo();
        EXPECT_TRUE(takes && takes->GetCount() == 1);
        // Copied out of the list, as the reader is a local and ends with the lambda. If the count
        // is wrong the take keeps its default values and the checks after the call fail.
        if (takes && takes->GetCount() == 1) result.take = *(*takes)[0];
        result.scene = KFbxScene::Create(manager, "read");
        EXPECT_TRUE(reader.Read(result.scene));
        EXPECT_TRUE(reader.FileClose());
        return result;
    };
    const Read read = readFile();
    EXPECT_EQ(read.take.mName, KString("walk"));
    EXPECT_EQ(read.take.mDescription, description);
    EXPECT_EQ(read.take.mLocalTimeSpan.GetStop().Get(), Sec(4.5).Get());
    EXPECT_EQ(read.take.mReferenceTimeSpan.GetStop().Get(), Sec(4.5).Get());
    EXPECT_TRUE(samePixels(read.take.mTakeThumbnail)) << "the take's thumbnail";
    ASSERT_EQ(read.scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId), 1);
    auto* readStack = static_cast<KFbxAnimStack*>(
        read.scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, 0));
    EXPECT_TRUE(samePixels(readStack->GetThumbnail())) << "the stack's thumbnail";
    // The stack's span has to match the take's, which gives it to the stack on reading.
    EXPECT_EQ(readStack->GetLocalTimeSpan().GetStop().Get(), Sec(4.5).Get());
    KString stackDescription;
    readStack->Description.Get(&stackDescription, eFbxKString);
    EXPECT_EQ(stackDescription, description);
    KFbxNode* readNode = FindChild(read.scene, "node");
    ASSERT_NE(readNode, nullptr);
    size_t c = 0;
    for (int l = 0; l < 2; ++l) {
        for (const char* channel : {"X", "Y", "Z"}) {
            KFbxAnimCurve* curve =
                readNode->LclTranslation.GetCurveForChannel(readStack->GetSrcAnimLayer(l), channel);
            ASSERT_NE(curve, nullptr) << l << channel;
            const KFCurve& a = *curve->GetKFCurve();
            const KFCurve& b = *curves[c++]->GetKFCurve();
            ASSERT_EQ(a.KeyGetCount(), b.KeyGetCount());
            for (int k = 0; k < a.KeyGetCount(); ++k) {
                // Times and values are enough here; the attribute words and tangent data are
                // compared in the round trip test.
                EXPECT_EQ(a.KeyGet(k).mTime.Get(), b.KeyGet(k).mTime.Get());
                EXPECT_EQ(a.KeyGet(k).mValue, b.KeyGet(k).mValue);
            }
        }
    }

    // A take file made elsewhere is read in place of the take's block, and without it the
    // block serves; the thumbnail always comes from the block.
    {
        KFbx take;
        // The mode is set before the file is created, as the header and fields written next belong
        // to that form.
        take.SetFbx7Mode(true);
        ASSERT_TRUE(take.ProjectCreate(takePath.c_str(), nullptr, 7100, false, false));
        ASSERT_TRUE(take.WriteHeaderExtensionBlock(nullptr));
        // The file gets a comment and no time span, so the next read shows which values come from
        // it.
        take.FieldWriteStringNamed("Comments", "from the take file");
        ASSERT_TRUE(take.ProjectClose());
    }
    const Read edited = readFile();
    EXPECT_EQ(edited.take.mDescription, KString("from the take file"));
    // The block's span ended at 4.5 s; 0 here means that the file replaces the block's values as a
    // whole, with no span filled in from the block.
    EXPECT_EQ(edited.take.mLocalTimeSpan.GetStop().Get(), 0);
    EXPECT_TRUE(samePixels(edited.take.mTakeThumbnail));
    std::filesystem::remove(takePath);
    // With the file gone the block's description and span come back, so nothing of the take file
    // was kept from the read before.
    const Read fromBlock = readFile();
    EXPECT_EQ(fromBlock.take.mDescription, description);
    EXPECT_EQ(fromBlock.take.mLocalTimeSpan.GetStop().Get(), Sec(4.5).Get());
    EXPECT_TRUE(samePixels(fromBlock.take.mTakeThumbnail));
}

// The test names come from the parameter, non-zero for binary and zero for ASCII. They have to
// differ, since GoogleTest refuses two tests of one name in a suite.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxFbx7AnimationRoundTripTest,
                         ::testing::Values(int(KFbxWriter::eBinaryFile),
                                           int(KFbxWriter::eAsciiFile)),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

}  // namespace
}  // namespace QOR::Fbx

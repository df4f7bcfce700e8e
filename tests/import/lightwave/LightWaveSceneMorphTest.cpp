// LightWave scene morph targets: the amount channel, the target item found by its reading
// number and hidden, one MorphController per paired child geometry sampled once a frame, and
// the pairs that give no controller.
#include <gtest/gtest.h>

#include "LightWaveSceneTestSupport.h"
#include "animation/MorphController.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "object/SharedArray.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using namespace Test;

// Imports scenes of two or three loaded objects and looks at the MorphController that ends up on a
// source item's first geometry. Three small object files are put in place before each test: a
// source, the same triangle moved by 3, and a shape with another corner count. A scene text is the
// shared amount block followed by Object lines, and the position of an item among these lines is
// the number that MorphTarget refers to. Item 2 is therefore child 1 of the root.
class LightWaveSceneMorph : public LightWaveSceneTest {
protected:
    void SetUp() override {
        LightWaveSceneTest::SetUp();
        Put("Objects/src.lwo", TriangleObject("skin", 0.0f));
        Put("Objects/dst.lwo", TriangleObject("skin", 3.0f));
        // Two triangles: six corners against three.
        Put("Objects/two.lwo",
            Form("LWO2", Tags({"skin"}) + Layer(0, "layer1") +
                             Points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +
                             Polygons("FACE", {{0, 1, 2}, {1, 3, 2}}) +
                             PolygonTags("SURF", {{0, 0}, {1, 0}}) + Surface("skin")));
    }
    static std::string Object(const std::string& file, const std::string& lines = "") {
        return "LoadObjectLayer 1 Objects/" + file + "\n" + lines;
    }
    // Gives null at the first step that fails: a layer that is no node, no first child, no
    // controller, or a controller of another type. A null result therefore means "no morph"
    // without telling why.
    static MorphController* MorphOf(Spatial* layer) {
        Node* node = DynamicCast<Node>(layer);
        Spatial* geometry = node ? node->GetChild(0) : nullptr;
        return geometry && geometry->GetControllerQuantity() > 0
                   ? DynamicCast<MorphController>(geometry->GetController(0))
                   : nullptr;
    }
};

// The amount rises from 0 at 0 s to 1 at 2 s. It stands ahead of the items in the scene texts, and
// the items after it share it.
const std::string AMOUNT =
    "MorphAmount\n" + ChannelBlock(0, {{0.0f, 0.0f}, {1.0f, 2.0f}}, 1, 1, false);

// Sixty frames give 60 keys at either rate; only the spacing changes. At 30 per second the keys
// run from 0 to 59/30 s and the controller ends at 2.0 s, at 60 per second it ends at 1.0 s. The
// two morph targets are the source shape as target 0 and the offsets as target 1.
TEST_F(LightWaveSceneMorph, AmountSampledOncePerFrame) {
    struct Case {
        const char* rate;
        int keys;
        double maxTime;
    };
    for (const Case& c : {Case{"30", 60, 2.0}, Case{"60", 60, 1.0}}) {
        SCOPED_TRACE(c.rate);
        ObjectPointer<Node> root = ImportScene(
            std::string("LWSC\n3\nPreviewLastFrame 60\nFramesPerSecond ") + c.rate + "\n" + AMOUNT +
            Object("src.lwo", "MorphTarget 2\nMorphSurfaces 0\n") + Object("dst.lwo"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetChild(1)->Visibility, Spatial::VM_HIDDEN);
        EXPECT_EQ(root->GetChild(1)->Culling, Spatial::CULL_ALWAYS);
        MorphController* morph = MorphOf(root->GetChild(0));
        ASSERT_TRUE(morph);
        EXPECT_TRUE(morph->Active);
        EXPECT_EQ(morph->GetTargetQuantity(), 2);
        EXPECT_DOUBLE_EQ(morph->MaxTime, c.maxTime);
        ASSERT_EQ(morph->GetKeyQuantity(), c.keys);
        FloatArray* times = morph->GetTimes();
        ASSERT_TRUE(times);
        ASSERT_EQ(times->GetQuantity(), c.keys);
        const float rate = float(std::atoi(c.rate));
        for (int i = 0; i < c.keys; ++i) {
            // Each time is computed from the frame index in double precision and then narrowed, so
            // rounding errors cannot add up over the keys.
            EXPECT_FLOAT_EQ(times->GetData()[i], float(double(i) / rate));
            // The amount is linear from 0 at 0 s to 1 at 2 s.
            EXPECT_NEAR(morph->GetWeights(i)->GetData()[0], times->GetData()[i] / 2.0f, 1e-5f);
        }
        // Target 1 is the move from the source triangle to the target triangle.
        Vector3fArray* offsets = morph->GetTarget(1);
        ASSERT_TRUE(offsets);
        // The files differ by a shift of 3 along x, so every offset has that length; its sign is
        // left open.
        for (int v = 0; v < offsets->GetQuantity(); ++v)
            EXPECT_NEAR(std::abs(offsets->GetData()[v].x), 3.0f, 1e-5f);
    }
}

TEST_F(LightWaveSceneMorph, TargetsThatGiveNoController) {
    LogCapture log;
    struct Case {
        const char* what;
        std::string text;
        // Refers to the second item alone. An accepted target number hides that item even when no
        // controller can be built afterwards.
        bool hidden;
        std::string line;
    };
    const Case cases[] = {
        {"a hexadecimal number names no item",
         AMOUNT + Object("src.lwo", "MorphTarget 10000002\nMorphSurfaces 0\n") + Object("dst.lwo"),
         false, ""},
        {"the item itself",
         AMOUNT + Object("src.lwo", "MorphTarget 1\nMorphSurfaces 0\n") + Object("dst.lwo"), false,
         ""},
        {"no amount read yet: hidden, no controller",
         Object("src.lwo", "MorphTarget 2\nMorphSurfaces 0\n") + Object("dst.lwo"), true, ""},
        {"different corner counts",
         AMOUNT + Object("src.lwo", "MorphTarget 2\nMorphSurfaces 0\n") + Object("two.lwo"), true,
         "Different number of morphing vertices between"},
        {"a child number past the children",
         AMOUNT +
             Object("src.lwo",
                    "MorphTarget 2\n"
                    "MorphSurfaces 5 -1\n") +
             Object("dst.lwo"),
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One LogCapture spans all cases, so the entries of the previous case are removed first.
        LogCapture::Entries().clear();
        ObjectPointer<Node> root = ImportScene("LWSC\n3\n" + c.text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetChild(1)->Visibility == Spatial::VM_HIDDEN, c.hidden);
        EXPECT_FALSE(MorphOf(root->GetChild(0)));
        if (!c.line.empty()) {
            ASSERT_FALSE(LogCapture::Entries().empty());
            // The expected text is only the start of the last entry, since the rest of the message
            // depends on the items. The check above comes first because back() needs a non-empty
            // list.
            EXPECT_EQ(LogCapture::Entries().back().rfind(c.line, 0), 0u);
        }
    }
}

// Both sources name item 3 and load the same file, so the second may be a clone of the first. Each
// still needs its own controller, and the amount must not be used up by the first.
TEST_F(LightWaveSceneMorph, OneAmountServesSeveralItems) {
    ObjectPointer<Node> root =
        ImportScene("LWSC\n3\n" + AMOUNT + Object("src.lwo", "MorphTarget 3\nMorphSurfaces 0\n") +
                    Object("src.lwo", "MorphTarget 3\nMorphSurfaces 0\n") + Object("dst.lwo"));
    ASSERT_TRUE(root);
    EXPECT_TRUE(MorphOf(root->GetChild(0)));
    EXPECT_TRUE(MorphOf(root->GetChild(1)));
}

}  // namespace
}  // namespace QOR

// LightWave scene motions: channel blocks into poses and keyframe controllers, by key times
// and baked at every frame, checked against the envelopes of the same channels; heading and
// pitch signs, quaternion hemispheres, controller messages and incomplete blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "LightWaveSceneTestSupport.h"
#include "animation/KeyframeController.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "object/SharedArray.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using namespace Test;

// Turns channel blocks into scenes with a moving null object and checks the pose and the
// KeyframeController that the import gives it. ImportNull writes the scene from key lists,
// ControllerOf fetches the result, and EnvelopesOf builds envelopes from the same lists as the
// reference. Two modes are covered: keys at the channels' own key times, and samples at each frame
// when the preference LW_BAKE_ANIMATION is on. Preferences have to be set before the import, since
// they act while the scene is built.
constexpr float PI = 3.14159265f;

// The item under test is the only one in an ImportNull scene, so it is child 0 of the root, and a
// dropped item leaves no root at all.
class LightWaveSceneMotion : public LightWaveSceneTest {
protected:
    // A null object moved by the channels, in a scene of the given timing.
    ObjectPointer<Node> ImportNull(const std::vector<std::vector<SceneKey>>& channels,
                                   const std::string& timing =
                                       "PreviewLastFrame 60\n"
                                       "FramesPerSecond 30\n",
                                   const std::string& extra = "") {
        text = "LWSC\n3\n" + timing + "AddNullObject Mover\nObjectMotion\n" +
               MotionBlock(channels) + extra + "ShadowOptions 0\n";
        return ImportScene(text);
    }
    // Accepts a null root and gives null when the first item has no controller or one of another
    // type, so callers assert on the result before using it.
    static KeyframeController* ControllerOf(Node* root) {
        Spatial* item = root ? root->GetChild(0) : nullptr;
        return item && item->GetControllerQuantity() > 0
                   ? DynamicCast<KeyframeController>(item->GetController(0))
                   : nullptr;
    }
    // The envelopes of the same channels as the importer's table would hold them.
    LightWaveSceneImporter::EnvelopeList EnvelopesOf(
        const std::vector<std::vector<SceneKey>>& channels) {
        // The nine channels are position in 0 to 2, heading, pitch and bank in 3 to 5, and scale
        // in 6 to 8. A channel that is absent or empty gets a single key at time 0 with its
        // neutral value, 1 for scale and 0 for the others.
        LightWaveChannelTable table;
        for (int i = 0; i < 9; ++i) {
            LightWaveChannel channel;
            for (const SceneKey& key : i < int(channels.size()) && !channels[size_t(i)].empty()
                                           ? channels[size_t(i)]
                                           : std::vector<SceneKey>{{i >= 6 ? 1.0f : 0.0f, 0}}) {
                LightWaveChannelKey k;
                k.value = key.value;
                k.time = key.time;
                k.shape = key.shape;
                channel.keys.push_back(k);
            }
            channel.preBehavior = channel.postBehavior = 1;
            table.channels.push_back(channel);
        }
        // The conversion is the importer's own, so the tests compare the controller with the
        // envelopes and not with values worked out by hand.
        return LightWaveSceneImporter::ChannelsToEnvelopes(table);
    }

    // Holds the scene text of the latest ImportNull call. The test of the sample budget has a
    // local variable of the same name, which hides this one.
    std::string text;
};

// Each key is value, time and shape. The channels have different key times on purpose: x has 0,
// 0.5 and 1.5, y has 0 and 0.5, and heading has 0 and 1, so the controller has to merge them into
// one list.
const std::vector<std::vector<SceneKey>> CURVE = {
    {{0.0f, 0.0f, 0}, {2.0f, 0.5f, 0}, {-1.0f, 1.5f, 0}},  // x, TCB
    {{1.0f, 0.0f, 3}, {3.0f, 0.5f, 3}},                    // y, linear
    {},
    {{0.0f, 0.0f, 3}, {0.5f, 1.0f, 3}},  // heading
};

TEST_F(LightWaveSceneMotion, KeyModeFollowsTheEnvelopesAtEveryKeyTime) {
    ObjectPointer<Node> root = ImportNull(CURVE);
    KeyframeController* controller = ControllerOf(root);
    ASSERT_TRUE(controller);
    // Times 0, 0.5, 1 and 1.5, the shared time 0.5 once.
    std::vector<float> times;
    for (const auto& [time, key] : controller->GetKeys()) times.push_back(time);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f}));
    const auto envelopes = EnvelopesOf(CURVE);
    for (float t : times) {
        SCOPED_TRACE(t);
        const Transformation pose = controller->GetTransformation(t);
        EXPECT_NEAR(pose.GetTranslate().x, envelopes[0]->Evaluate(t), 1e-4f);
        EXPECT_NEAR(pose.GetTranslate().y, envelopes[1]->Evaluate(t), 1e-4f);
        // The sign is turned because a positive heading is a negative rotation about y. At 1 s the
        // heading is 0.5, so the expected matrix turns by -0.5.
        const Matrix3f expected(Vector3f(0.0f, 1.0f, 0.0f), -envelopes[3]->Evaluate(t));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pose.GetRotate()(r, c), expected(r, c), 1e-4f);
    }
    // The end comes from the timing lines, 60 / 30 = 2.0 s, and not from the last key at 1.5 s.
    EXPECT_DOUBLE_EQ(controller->MaxTime, 2.0);
}

TEST_F(LightWaveSceneMotion, BakedModeSamplesEveryFrameBelowTheMaximumTime) {
    MediaManager::SetBoolPref("LW_BAKE_ANIMATION", true);
    ObjectPointer<Node> root = ImportNull(CURVE);
    KeyframeController* controller = ControllerOf(root);
    ASSERT_TRUE(controller);
    FloatArray* times = controller->GetTranslationTimes();
    ASSERT_TRUE(times);
    // 60 frames at 30 per second: 0 s to 59/30 s, one time array for all three parts.
    ASSERT_EQ(times->GetQuantity(), 60);
    // The same array object is expected, not just equal times. Scale has no times because CURVE
    // does not animate it.
    EXPECT_EQ(controller->GetRotationTimes(), times);
    EXPECT_FALSE(controller->GetScaleTimes());
    const auto envelopes = EnvelopesOf(CURVE);
    for (int i = 0; i < times->GetQuantity(); ++i) {
        const float t = times->GetData()[i];
        // The import has to divide the frame index by the rate; the last sample is at 59 / 30,
        // about 1.967 s. ASSERT is used because the values below are compared at this time.
        ASSERT_FLOAT_EQ(t, float(double(i) / 30.0));
        EXPECT_NEAR(controller->GetTranslationData()->GetData()[i].x, envelopes[0]->Evaluate(t),
                    1e-5f);
        EXPECT_NEAR(controller->GetTranslationData()->GetData()[i].y, envelopes[1]->Evaluate(t),
                    1e-5f);
    }
}

TEST_F(LightWaveSceneMotion, BakedSamplesStayWithinTheirBound) {
    MediaManager::SetBoolPref("LW_BAKE_ANIMATION", true);
    struct Case {
        const char* timing;
        int samples;
    };
    // Adding up steps of 1/7 could end one sample short or over, so the count has to follow from
    // the frames: 1000. A last frame of 0 or below gives no samples but still a controller, and
    // 2000000000 frames are cut to the limit.
    const Case cases[] = {
        // A rate whose step does not add up exactly in single precision.
        {"PreviewLastFrame 1000\nFramesPerSecond 7\n", 1000},
        {"PreviewLastFrame 0\nFramesPerSecond 30\n", 0},
        {"PreviewLastFrame -4\nFramesPerSecond 30\n", 0},
        {"PreviewLastFrame 2000000000\nFramesPerSecond 1\n", KeyframeController::MAX_BAKE_SAMPLES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timing);
        ObjectPointer<Node> root = ImportNull(CURVE, c.timing);
        ASSERT_TRUE(root);
        KeyframeController* controller = ControllerOf(root);
        ASSERT_TRUE(controller);
        FloatArray* times = controller->GetTranslationTimes();
        // A missing array counts as 0 samples, so a null pointer and an empty array both satisfy
        // the cases without frames.
        EXPECT_EQ(times ? times->GetQuantity() : 0, c.samples);
    }
}

TEST_F(LightWaveSceneMotion, SamplesOfOneSceneHaveABudget) {
    MediaManager::SetBoolPref("LW_BAKE_ANIMATION", true);
    LogCapture log;
    // Each motion alone asks for 2000000000 samples and is cut to MAX_BAKE_SAMPLES. The limit in
    // the message, 4194304, divided among four motions is 1048576 each.
    std::string text = "LWSC\n3\nPreviewLastFrame 2000000000\nFramesPerSecond 1\n";
    for (int i = 0; i < 5; ++i)
        text += "AddNullObject N" + std::to_string(i) + "\nObjectMotion\n" +
                MotionBlock({{{0.0f, 0.0f}, {1.0f, 1.0f}}}) + "ShadowOptions 0\n";
    ObjectPointer<Node> root = ImportScene(text);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetFilledQuantity(), 5);
    // Four baked motions fill the budget; the fifth keeps its keys with arrays at its ends.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* controller = DynamicCast<KeyframeController>(root->GetChild(i)->GetController(0));
        ASSERT_TRUE(controller);
        FloatArray* times = controller->GetTranslationTimes();
        ASSERT_TRUE(times);
        if (i < 4)
            EXPECT_EQ(times->GetQuantity(), KeyframeController::MAX_BAKE_SAMPLES);
        else
            EXPECT_LE(times->GetQuantity(), 2);
    }
    // The message belongs to the scene and not to a motion, so it may appear only once.
    EXPECT_EQ(std::count(LogCapture::Entries().begin(), LogCapture::Entries().end(),
                         "Scene scene.lws holds more than 4194304 animation samples: further "
                         "motions are sampled more coarsely\n"),
              1);
}

TEST_F(LightWaveSceneMotion, FirstKeysPoseWithoutController) {
    // Heading -pi/2 alone turns by +pi/2 about y; single keys build no controller.
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
    // The lists follow the channel order: position 1, 2, 3, then the heading, empty pitch and
    // bank, and a scale of 2 on all three axes, which is why the scale can be read back as
    // uniform. The swap is off here, so z stays 3.
    ObjectPointer<Node> root = ImportNull({{{1.0f, 0}},
                                           {{2.0f, 0}},
                                           {{3.0f, 0}},
                                           {{-PI / 2, 0}},
                                           {},
                                           {},
                                           {{2.0f, 0}},
                                           {{2.0f, 0}},
                                           {{2.0f, 0}}});
    ASSERT_TRUE(root);
    Spatial* item = root->GetChild(0);
    // One key in a channel describes no movement, so the values go straight into the item's local
    // transformation.
    EXPECT_EQ(item->GetControllerQuantity(), 0);
    EXPECT_EQ(item->Local.GetTranslate(), Vector3f(1.0f, 2.0f, 3.0f));
    const Matrix3f expected(Vector3f(0.0f, 1.0f, 0.0f), PI / 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(item->Local.GetRotate()(r, c), expected(r, c), 1e-6f);
    EXPECT_FLOAT_EQ(item->Local.GetUniformScale(), 2.0f);

    // With the z swap the position z is negated.
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", true);
    root = ImportNull({{{1.0f, 0}}, {{2.0f, 0}}, {{3.0f, 0}}});
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetChild(0)->Local.GetTranslate(), Vector3f(1.0f, 2.0f, -3.0f));
}

// A quaternion and its negative are the same rotation, but interpolating between keys on opposite
// sides would take the long way round. Heading -3.5 is a turn by 3.5 about y with w = cos(1.75),
// about -0.178, and y = sin(1.75), about 0.984. Its dot product with the first key, the identity,
// is negative, so the key is stored as w 0.178 and y -0.984.
TEST_F(LightWaveSceneMotion, OppositeHemisphereKeysAreNegated) {
    ObjectPointer<Node> root = ImportNull({{}, {}, {}, {{0.0f, 0.0f}, {-3.5f, 1.0f}}});
    KeyframeController* controller = ControllerOf(root);
    ASSERT_TRUE(controller);
    const auto& keys = controller->GetKeys();
    ASSERT_EQ(keys.size(), 2u);
    // The keys are ordered by time, so the last one belongs to 1 s.
    const Quaternionf& second = keys.rbegin()->second.Rotation;
    // q(y, 3.5) has a negative w; the stored key is on the side of the first key.
    EXPECT_NEAR(second.w, -std::cos(1.75f), 1e-5f);
    EXPECT_NEAR(second.y, -std::sin(1.75f), 1e-5f);
}

TEST_F(LightWaveSceneMotion, HeadingAndPitchControllersAndLookAhead) {
    LogCapture log;
    // In the section: heading 2 and a look-ahead align the controller to its path.
    ObjectPointer<Node> root =
        ImportNull(CURVE, "PreviewLastFrame 60\nFramesPerSecond 30\n",
                   "HController 2\nPController 0\nPathAlignLookAhead 0.25\n");
    KeyframeController* controller = ControllerOf(root);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->AlignToPath);
    EXPECT_FLOAT_EQ(controller->LookAhead, 0.25f);
    // At the top level: a value of 1 is logged and, with the other one 0, the look-ahead
    // stays unused.
    Put("Objects/box.lwo", TriangleObject("box"));
    // Here the lines follow a loaded object instead of standing inside a null object's section. No
    // PController line is given, and the value 1 for heading is not accepted, so nothing asks for
    // path alignment.
    root = ImportScene("LWSC\n3\nLoadObjectLayer 1 Objects/box.lwo\nObjectMotion\n" +
                       MotionBlock(CURVE) + "HController 1\nPathAlignLookAhead 0.5\n");
    ASSERT_TRUE(root);
    EXPECT_EQ(std::count(LogCapture::Entries().begin(), LogCapture::Entries().end(),
                         "Error importing 'layer1' in file 'scene.lws': animation Heading "
                         "Controller is 1, neither 0 (key frames) nor 2 (align to path, "
                         "default)\n"),
              1);
    // The pointer fetched earlier belongs to the first scene, which root no longer holds, so it
    // has to be fetched again.
    controller = ControllerOf(root);
    ASSERT_TRUE(controller);
    EXPECT_FALSE(controller->AlignToPath);
}

TEST_F(LightWaveSceneMotion, MalformedBlocksLeaveNoMotion) {
    // Begins with "Channel 0" and a newline, exactly 10 characters. The case with the wrong number
    // cuts these off with substr(10) and puts "Channel 3" in their place.
    const std::string good = ChannelBlock(0, {{1.0f, 0.0f}});
    struct Case {
        const char* what;
        std::string block;
        bool kept;
    };
    // The handler block has braces nested inside the envelope, so skipping it has to count them to
    // find the right end. The key count of 400000000 has no keys behind it: reading has to fail at
    // the missing text and cannot rely on the announced number.
    const Case cases[] = {
        {"a channel handler block is skipped",
         "NumChannels 1\nChannel 0\n{ Envelope\n  1\n  Key 1 0 3 0 0 0 0 0 0\n"
         "  Behaviors 1 1\n{ ChannelHandler\n  Server \"x\"\n  { Data\n  }\n}\n}\n",
         true},
        {"wrong channel number", "NumChannels 1\nChannel 3\n" + good.substr(10), false},
        {"no keys", "NumChannels 1\nChannel 0\n{ Envelope\n  0\n  Behaviors 1 1\n}\n", false},
        {"text ends inside the keys", "NumChannels 1\nChannel 0\n{ Envelope\n  400000000\n", false},
        {"behaviours without post",
         "NumChannels 1\nChannel 0\n{ Envelope\n  1\n"
         "  Key 1 0 3\n  Behaviors 1\n}\n",
         false},
        {"unclosed channel handler",
         "NumChannels 1\nChannel 0\n{ Envelope\n  1\n  Key 1 0 3\n  Behaviors 1 1\n"
         "{ ChannelHandler\n  Server x\n",
         false},
        {"fewer channels than announced", "NumChannels 2\n" + good, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectPointer<Node> root =
            ImportScene("LWSC\n3\nAddNullObject N\nObjectMotion\n" + c.block + "ShadowOptions 0\n");
        // The null object is the scene's only item. If its motion is rejected the item is dropped,
        // nothing remains, and the import gives null; a root therefore means that the block was
        // accepted.
        EXPECT_EQ(bool(root), c.kept);
    }
}

}  // namespace
}  // namespace QOR

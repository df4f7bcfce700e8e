// The FBX adapter's moving scenes, built in code: takes become keyframe controllers named after
// them (the active take's playing), skins become skin controllers whose bones are the engine
// bones, constraints become baked keys. Engine world placements and skinned positions are
// sampled against the toolkit's evaluator at key times.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "import/fbx/FbxSceneChecks.h"
#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/Bone.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "support/FbxFbx7Scenes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Fbx;
using E = KFbxLayerElement;

// The key tables and the evaluator calls both turn seconds into toolkit time through this
// function, so a time such as 0.52 names the same instant when a key is written and when it is
// evaluated.
KTime Sec(double seconds) {
    KTime time;
    time.SetSecondDouble(seconds);
    return time;
}

// A null result is a valid answer that tests rely on: a node that makes no engine object, such as
// the texture holder, is checked by finding nothing under its name.
Spatial* Find(Spatial* spatial, const std::string& name) {
    return QOR::Test::FindConverted(spatial, name);
}

// Looks at the controllers of this one spatial and not at its children's. A null spatial gives an
// empty list, because the loop condition tests the pointer first. The order of attachment is kept,
// and tests that index the result depend on it.
std::vector<KeyframeController*> Keyframes(Spatial* spatial) {
    std::vector<KeyframeController*> out;
    for (int i = 0; spatial && i < spatial->GetControllerQuantity(); ++i)
        if (auto* c = dynamic_cast<KeyframeController*>(spatial->GetController(i)))
            out.push_back(c);
    return out;
}

// Fixes the tolerance at 2e-3, the same figure the skin and constraint checks below compare with.
void ExpectWorld(const Spatial* spatial, const KFbxMatrix& global, const std::string& what) {
    QOR::Test::ExpectWorld(spatial, global, what, 2e-3);
}

// Shared fixture: a test fills the adapter's own toolkit scene in code, names the active take and
// calls ConvertScene, with no file in between. The toolkit scene stays available afterwards, so
// the engine result can be held against the evaluator of the very scene it came from. Nodes,
// curves and take settings have to be in place before the conversion.
class FbxAnimationTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        // Nodes and meshes are created with the manager that scene I/O hands out, so this pointer
        // is borrowed and the fixture does not destroy it.
        m_manager = SceneIO::GetFbxManager();
        ASSERT_NE(m_manager, nullptr);
        // Read before a test body can change the preference, so that TearDown puts back the value
        // that stood before the test.
        m_extend = MediaManager::GetBoolPref("FBX_EXTEND_TIMESPANS");
        Restart();
    }
    // A new adapter with an empty scene, for each case of a table.
    void Restart() {
        // The old adapter goes first and the stack table with it: the table's pointers belong to
        // the old scene, and PlayAt would otherwise hand one of them to the evaluator of the new
        // scene.
        m_adapter.reset();
        m_stacks.clear();
        // The path only gives the adapter a name to work with; the tests write no file there and
        // fill the scene through m_scene instead.
        m_adapter = std::make_unique<FbxAdapter>(m_dir / "moving.fbx", false);
        m_scene = m_adapter->GetScene();
        m_scene->GetGlobalSettings()->SetTimeMode(10);  // 25 frames per second
    }
    // Runs after a failed assertion as well, so a test may change the time span preference and
    // return early without affecting the tests that follow.
    void TearDown() override {
        m_adapter.reset();
        MediaManager::SetBoolPref("FBX_EXTEND_TIMESPANS", m_extend);
    }

    // A take: a stack with one layer.
    KFbxAnimLayer* AddTake(const char* name) {
        // The stack is remembered by name for PlayAt, which needs it as evaluation context. The
        // order of these calls matters to callers: controllers on a node are expected in the order
        // in which their takes were added.
        KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(m_scene, name);
        KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "base");
        m_scene->RootProperty.ConnectSrcObject(layer);
        m_stacks[name] = stack;
        return layer;
    }
    // The active take is chosen by name alone and nothing here checks it, so it must be spelled as
    // it was for AddTake. It has to be set before the conversion, which decides there which
    // controllers play.
    void Activate(const char* name) {
        const KString take(name);
        m_scene->ActiveAnimStackName.Set(&take, eFbxKString);
    }
    // Linear keys (seconds, value) on one channel (0 X, 1 Y, 2 Z) of the property.
    static void Keys(KFbxProperty& property, KFbxAnimLayer* layer, int channel,
                     std::initializer_list<std::pair<double, float>> keys) {
        // The assertions in this helper end the helper and not the calling test. The test runs on
        // after such a failure, which is still recorded.
        KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
        ASSERT_NE(curveNode, nullptr);
        KFbxAnimCurve* curve = curveNode->GetCurve(channel);
        // A curve is made only when the channel has none yet, so a second call for the same
        // property, layer and channel adds its keys to the existing curve.
        if (!curve) curve = curveNode->CreateCurve(curveNode->GetName(), channel);
        ASSERT_NE(curve, nullptr);
        for (const auto& [t, v] : keys) {
            KFbxAnimCurveKey key(Sec(t), v);
            // Linear keys let expected values be worked out by hand: a channel keyed 1 at 0 s and
            // 3 at 1 s is 1 + 2 * 0.4 = 1.8 at 0.4 s. The constraint test computes its offsets in
            // this way.
            key.SetInterpolation(KFCurveKeyAttribute::LINEAR);
            curve->KeyAdd(key.GetTime(), key);
        }
    }
    // One take in which "Short" is keyed from 0 to 2 s and "Long" from 0 to 5 s, converted:
    // the keyframe controllers of "Short" (none when the conversion fails).
    std::vector<KeyframeController*> ConvertShortBesideLong() {
        // The two nodes share one take of 5 s, of which "Short" fills the first 2 s. With time
        // spans extended its controller should run to 5, otherwise to 2. The returned pointers
        // lead into the current adapter's scene, so use them before the next Restart.
        KFbxNode* shortNode = AddNode("Short", nullptr, KFbxNull::Create(m_manager, ""));
        KFbxNode* longNode = AddNode("Long", nullptr, KFbxNull::Create(m_manager, ""));
        KFbxAnimLayer* take = AddTake("take");
        Keys(shortNode->LclTranslation, take, 0, {{0.0, 0.0f}, {2.0, 1.0f}});
        Keys(longNode->LclTranslation, take, 0, {{0.0, 0.0f}, {5.0, 1.0f}});
        Activate("take");
        if (!m_adapter->ConvertScene()) {
            // ADD_FAILURE records the failure and lets the function return a value; the ASSERT
            // macros return without one and so cannot be used in a function that yields a vector.
            ADD_FAILURE() << "the conversion failed";
            return {};
        }
        return Keyframes(Find(m_adapter->GetRoot(), "Short"));
    }
    // Without a parent the node goes below the scene's root. Without an attribute it stays a plain
    // group, which the conversion has to handle apart from nodes that carry a null, a light, a
    // bone or a mesh.
    KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr,
                      KFbxNodeAttribute* attribute = nullptr) {
        KFbxNode* node = KFbxNode::Create(m_manager, name);
        (parent ? parent : m_scene->GetRootNode())->AddChild(node);
        if (attribute) node->SetNodeAttribute(attribute);
        return node;
    }
    static void SetVector(KFbxProperty& property, double x, double y, double z) {
        const double v[3] = {x, y, z};
        // The type code tells the property what the pointer leads to, here three doubles, so the
        // array's type and the code have to be changed together.
        property.Set(v, eFbxVector);
    }
    // Plays the scene at the time and returns the toolkit's global transform of the node in
    // the take.
    KFbxMatrix PlayAt(const char* take, KFbxNode* node, double seconds) {
        // Plays the engine side and evaluates the toolkit side at the same time. The engine scene
        // keeps this pose after the return, which is why callers read world transforms and skinned
        // vertices after this call and not before it.
        m_adapter->GetRoot()->UpdateGS(seconds, true);
        KFbxAnimEvaluator* evaluator = m_scene->GetEvaluator();
        // The take must have been added with AddTake since the last Restart: indexing the map with
        // an unknown name would insert a null stack and pass that on as the context.
        evaluator->SetContext(m_stacks[take]);
        return KFbxMatrix(evaluator->GetNodeGlobalTransform(node, Sec(seconds)));
    }

    KFbxSdkManager* m_manager = nullptr;
    QOR::Test::TempDir m_dir;
    // Declared after the temporary directory, so that it is destroyed before the directory if it
    // still exists then.
    std::unique_ptr<FbxAdapter> m_adapter;
    // Borrowed from the adapter and replaced at every Restart; node, layer and mesh pointers a
    // test got earlier must not be used with the new scene.
    KFbxScene* m_scene = nullptr;
    std::map<std::string, KFbxAnimStack*> m_stacks;
    bool m_extend = true;
};

// ---- Takes --------------------------------------------------------------------------------

TEST_F(FbxAnimationTest, EachTakeGivesKeyframeControllersAndTheActiveOnePlays) {
    // A null below a plain group, both animated; a still node; a take named "Default".
    KFbxNode* group = AddNode("Group");
    KFbxNode* mover = AddNode("Mover", group, KFbxNull::Create(m_manager, ""));
    SetVector(mover->RotationPivot, 0.5, 0, 0);
    SetVector(mover->PreRotation, 0, 0, 30);
    // In the FBX transform the pre-rotation takes part only while the node's rotation is active,
    // so without this call the 30 degrees set above would not be tested.
    mover->SetRotationActive(true);
    KFbxNode* still = AddNode("Still", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxAnimLayer* walk = AddTake("walk");
    Keys(mover->LclRotation, walk, 0, {{0.0, 0.0f}, {1.0, 60.0f}});
    // A single key at a time when the rotation has none. It adds a third key time to the
    // controller, and it makes translation an animated component although its value never changes.
    Keys(mover->LclTranslation, walk, 1, {{0.52, 2.0f}});
    Keys(group->LclTranslation, walk, 0, {{0.0, 0.0f}, {0.8, 4.0f}});
    KFbxAnimLayer* run = AddTake("run");
    Keys(mover->LclScaling, run, 2, {{0.0, 1.0f}, {0.4, 3.0f}});
    AddTake("Default");
    Activate("walk");
    ASSERT_TRUE(m_adapter->ConvertScene());
    Node* root = m_adapter->GetRoot();

    // One controller per take but "Default", named after it; only the active take's play.
    Spatial* engineMover = Find(root, "Mover");
    const std::vector<KeyframeController*> controllers = Keyframes(engineMover);
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(controllers[0]->GetName(), "walk");
    EXPECT_TRUE(controllers[0]->Active);
    EXPECT_EQ(controllers[1]->GetName(), "run");
    EXPECT_FALSE(controllers[1]->Active);
    EXPECT_TRUE(Keyframes(Find(root, "Still")).empty());
    // The plain group is driven by its own take.
    ASSERT_EQ(Keyframes(Find(root, "Group")).size(), 1u);

    // Keys at every time of a transform curve, carrying the animated components only.
    const auto& keys = controllers[0]->GetKeys();
    // The rotation curve gives the times 0 and 1 and the translation curve gives 0.52, so their
    // union has three entries. The group's key at 0.8 is not among them, as it belongs to another
    // node.
    ASSERT_EQ(keys.size(), 3u);
    for (const auto& [time, key] : keys) {
        EXPECT_TRUE(key.HasRotation && key.HasTranslation && !key.HasScale) << time;
        EXPECT_EQ(key.Scale, Vector3f(1, 1, 1));
    }
    EXPECT_FLOAT_EQ(keys.begin()->first, 0.0f);
    EXPECT_FLOAT_EQ(std::next(keys.begin())->first, 0.52f);
    EXPECT_FLOAT_EQ(controllers[1]->GetKeys().size(), 2u);
    EXPECT_TRUE(controllers[1]->GetKeys().begin()->second.HasScale);

    // Pivots and pre-rotations are baked in: the world follows the toolkit's evaluation.
    for (double t : {0.0, 0.52, 0.8}) {
        // The mover has keys at 0 and 0.52, while 0.8 lies between two of them. The last time
        // therefore checks what the controller interpolates: the rotation curve has reached 60 *
        // 0.8 = 48 degrees there.
        const KFbxMatrix expected = PlayAt("walk", mover, t);
        ExpectWorld(engineMover, expected, "mover at " + std::to_string(t));
        ExpectWorld(Find(root, "Group"), PlayAt("walk", group, t), "group");
    }
    (void)still;
}

// The takes without curves stand before and after the one with curves, so the progress count has
// to take them in at both places, and the last step must still reach the total.
TEST_F(FbxAnimationTest, ATakeWithoutCurvesKeysNothingAndStillCountsItsNodesDone) {
    KFbxNode* mover = AddNode("Mover", nullptr, KFbxNull::Create(m_manager, ""));
    AddNode("Still", nullptr, KFbxNull::Create(m_manager, ""));
    AddTake("pose");
    Keys(mover->LclTranslation, AddTake("walk"), 0, {{0.0, 0.0f}, {1.0, 2.0f}});
    AddTake("wait");
    Activate("walk");
    struct Report {
        // Starting at -1 shows whether the callback ran at all. If it did not, current and total
        // would still be equal, and the check that the total is above 0 is what fails.
        double current = -1, total = -1;
    } last;
    void* savedUser = nullptr;
    const ProgressCallback saved = System::GetProgressCallback(&savedUser);
    System::SetProgressCallback(
        [](void* user, double current, double total, int) {
            *static_cast<Report*>(user) = Report{current, total};
        },
        &last);
    const bool converted = m_adapter->ConvertScene();
    // The previous callback is put back before the result is asserted. A failed assertion leaves
    // the function at once, and the callback would then keep a pointer to the local report.
    System::SetProgressCallback(saved, savedUser);
    ASSERT_TRUE(converted);

    const std::vector<KeyframeController*> controllers =
        Keyframes(Find(m_adapter->GetRoot(), "Mover"));
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0]->GetName(), "walk");
    EXPECT_EQ(controllers[0]->GetKeys().size(), 2u);
    EXPECT_TRUE(Keyframes(Find(m_adapter->GetRoot(), "Still")).empty());
    // Every node of every take is a step of the progress, the takes without curves too.
    EXPECT_GT(last.total, 0.0);
    EXPECT_EQ(last.current, last.total);
}

TEST_F(FbxAnimationTest, ExtendedTimeSpansHoldTheLastKeyUntilTheTakeEnds) {
    for (bool extend : {true, false}) {
        Restart();
        // Set after Restart and before the conversion, which is when the preference takes effect.
        MediaManager::SetBoolPref("FBX_EXTEND_TIMESPANS", extend);
        const std::vector<KeyframeController*> controllers = ConvertShortBesideLong();
        ASSERT_EQ(controllers.size(), 1u);
        const auto& keys = controllers[0]->GetKeys();
        SCOPED_TRACE(extend ? "extended" : "not extended");
        EXPECT_DOUBLE_EQ(controllers[0]->MaxTime, extend ? 5.0 : 2.0);
        // Extended, the keys are at 0, 2 and 5 s, the last one added at the end of the take;
        // otherwise the two keys of the node's own curve remain.
        ASSERT_EQ(keys.size(), extend ? 3u : 2u);
        if (extend) {
            // Looking up the key by the float 2 works because 2 is exactly representable. The
            // added key must repeat its translation, so the node stands still from 2 s to 5 s.
            EXPECT_EQ(keys.rbegin()->second.Translation, keys.at(2.0f).Translation);
        }
    }
}

// The preference as a script leaves it between conversions: an entry that is no boolean
// reads as false and is repaired to it, as every boolean read does.
TEST_F(FbxAnimationTest, EachConversionSeesTheTimeSpanPreferenceAScriptLeft) {
    // One row holds what the script stores, whether the conversion should extend the time spans,
    // and the type and value the entry should have afterwards.
    struct Case {
        const char* entry;  // Lua expression
        bool extend;
        const char* after;
    };
    const Case cases[] = {{"true", true, "boolean true"},
                          {"false", false, "boolean false"},
                          {"'yes'", false, "boolean false"},
                          {"nil", false, "boolean false"},
                          {"1", false, "boolean false"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Restart();
        // The entry is written by Lua itself and not through SetBoolPref, since that setter takes
        // a bool and could not leave a string, a number or nil behind. By Lua's own rules 'yes'
        // and 1 would count as true; here both are expected to read as false.
        QOR::Test::RunInApplication(std::string("QOR.__prefs.FBX_EXTEND_TIMESPANS = ") + c.entry);
        const std::vector<KeyframeController*> controllers = ConvertShortBesideLong();
        ASSERT_EQ(controllers.size(), 1u);
        EXPECT_DOUBLE_EQ(controllers[0]->MaxTime, c.extend ? 5.0 : 2.0);
        // Checked after the conversion, because reading the preference there is what repairs the
        // entry.
        EXPECT_EQ(QOR::Test::PrefEntry("FBX_EXTEND_TIMESPANS"), c.after);
    }
}

TEST_F(FbxAnimationTest, ANodeIsKeyedAtEveryTimeOfAnyOfItsChannels) {
    // Channels with as many keys as each other, at the same times or not, in any order.
    MediaManager::SetBoolPref("FBX_EXTEND_TIMESPANS", false);
    KFbxNode* node = AddNode("Keyed", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxAnimLayer* take = AddTake("take");
    // The first two channels share both times and the third has two others, so equal numbers of
    // keys must not be taken for equal times.
    Keys(node->LclTranslation, take, 0, {{0.1, 1.0f}, {0.5, 2.0f}});
    Keys(node->LclTranslation, take, 1, {{0.1, 3.0f}, {0.5, 4.0f}});
    Keys(node->LclTranslation, take, 2, {{0.2, 5.0f}, {0.6, 6.0f}});
    Keys(node->LclScaling, take, 0, {{0.1, 1.0f}, {0.5, 2.0f}});
    // Holds the earliest time of all, 0.05, on the last channel keyed, so the result cannot come
    // from the first curve or from the order in which the curves are visited.
    Keys(node->LclScaling, take, 1, {{0.05, 1.0f}, {0.6, 2.0f}});
    Activate("take");
    ASSERT_TRUE(m_adapter->ConvertScene());
    const std::vector<KeyframeController*> controllers =
        Keyframes(Find(m_adapter->GetRoot(), "Keyed"));
    ASSERT_EQ(controllers.size(), 1u);
    std::vector<float> times;
    for (const auto& key : controllers[0]->GetKeys()) times.push_back(key.first);
    // Five channels with two keys each give ten keys but five distinct times: 0.1 occurs three
    // times, 0.5 three times and 0.6 twice, and each is kept once, in ascending order.
    EXPECT_EQ(times, (std::vector<float>{0.05f, 0.1f, 0.2f, 0.5f, 0.6f}));
}

TEST_F(FbxAnimationTest, APropertyWithTwoCurveNodesOnTheLayerMovesByItsFirstSource) {
    // "Pair" has two curve nodes of the take's layer on its translation, which the layer lists
    // in the other order than the property; the evaluator takes the property's first. "Solo"
    // has one, and "Still" has one only on another take's layer.
    MediaManager::SetBoolPref("FBX_EXTEND_TIMESPANS", false);
    KFbxNode* pair = AddNode("Pair", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxNode* solo = AddNode("Solo", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxNode* stillNode = AddNode("Still", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxAnimLayer* take = AddTake("take");
    KFbxAnimLayer* other = AddTake("other");
    // Keys a given curve node directly. The Keys helper asks the property for its curve node on
    // the layer and so could not address the two nodes of "Pair" separately.
    const auto keyed = [&](KFbxAnimCurveNode* curveNode,
                           std::initializer_list<std::pair<double, float>> keys) {
        KFbxAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), 0);
        ASSERT_NE(curve, nullptr);
        for (const auto& [t, v] : keys) {
            KFbxAnimCurveKey key(Sec(t), v);
            key.SetInterpolation(KFCurveKeyAttribute::LINEAR);
            curve->KeyAdd(key.GetTime(), key);
        }
    };
    KFbxAnimCurveNode* second =
        KFbxAnimCurveNode::CreateTypedCurveNode(pair->LclTranslation, m_scene);
    KFbxAnimCurveNode* first =
        KFbxAnimCurveNode::CreateTypedCurveNode(pair->LclTranslation, m_scene);
    ASSERT_TRUE(first && second);
    // The order of these four connections is the point of the test: the layer gets second before
    // first, the property first before second. Swapping either pair would make both orders agree,
    // and the test could no longer tell which one the conversion follows.
    take->RootProperty.ConnectSrcObject(second);
    take->RootProperty.ConnectSrcObject(first);
    pair->LclTranslation.ConnectSrcObject(first);
    pair->LclTranslation.ConnectSrcObject(second);
    // The two nodes share no key time and differ in value, so a wrong choice shows in both. At 0.5
    // s the first gives x = 2, whereas the second has a key of 7 there.
    keyed(first, {{0.0, 0.0f}, {1.0, 4.0f}});
    keyed(second, {{0.5, 7.0f}, {2.0, 9.0f}});
    Keys(solo->LclTranslation, take, 1, {{0.2, 1.0f}, {0.8, 3.0f}});
    // Keyed in the other take alone and up to 3 s, so neither a controller named "take" nor one of
    // its times may turn up on this node.
    Keys(stillNode->LclTranslation, other, 0, {{0.0, 0.0f}, {3.0, 5.0f}});
    Activate("take");
    ASSERT_TRUE(m_adapter->ConvertScene());
    Node* root = m_adapter->GetRoot();
    const struct {
        KFbxNode* node;
        std::vector<float> times;
    } cases[] = {{pair, {0.0f, 1.0f}}, {solo, {0.2f, 0.8f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->GetName());
        Spatial* converted = Find(root, c.node->GetName());
        // Only a take that keys a node gives it a controller.
        const std::vector<KeyframeController*> controllers = Keyframes(converted);
        // The scene has two takes, yet one controller is expected here because the second take has
        // no curve on this node.
        ASSERT_EQ(controllers.size(), 1u);
        EXPECT_EQ(controllers[0]->GetName(), "take");
        std::vector<float> times;
        for (const auto& key : controllers[0]->GetKeys()) times.push_back(key.first);
        EXPECT_EQ(times, c.times);
        // Played at the first key and between the keys (the last key's time wraps to the first).
        for (float t : {c.times[0], (c.times[0] + c.times[1]) / 2})
            ExpectWorld(converted, PlayAt("take", c.node, t), "at " + std::to_string(t));
    }
    // The other take moves "Still" alone.
    const std::vector<KeyframeController*> still = Keyframes(Find(root, "Still"));
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0]->GetName(), "other");
}

TEST_F(FbxAnimationTest, KeysOfAnAttributeBelowAGroupWidenTheTake) {
    MediaManager::SetBoolPref("FBX_EXTEND_TIMESPANS", true);
    KFbxNode* mover = AddNode("Mover", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxLight* light = KFbxLight::Create(m_manager, "");
    // The inner call runs first and puts the plain group below the root; the light then hangs one
    // level deeper, so its curve is found only if the search goes through the group and looks at
    // attributes as well as nodes.
    AddNode("Lamp", AddNode("Rig"), light);
    KFbxAnimLayer* take = AddTake("take");
    Keys(mover->LclTranslation, take, 0, {{0.0, 0.0f}, {2.0, 1.0f}});
    // Only the light's own property is keyed, and up to a later time than the mover.
    Keys(light->Intensity, take, 0, {{0.0, 10.0f}, {5.0, 90.0f}});
    Activate("take");
    ASSERT_TRUE(m_adapter->ConvertScene());
    const std::vector<KeyframeController*> controllers =
        Keyframes(Find(m_adapter->GetRoot(), "Mover"));
    ASSERT_EQ(controllers.size(), 1u);
    // The mover's own last key is at 2 s, so 5 can come only from the light's intensity curve. The
    // additional key at 5 s makes three with those at 0 and 2.
    EXPECT_DOUBLE_EQ(controllers[0]->MaxTime, 5.0);
    EXPECT_EQ(controllers[0]->GetKeys().size(), 3u);
}

TEST_F(FbxAnimationTest, TimeModesWithoutAFrameRateConvertNoAnimation) {
    // The first two modes should leave the node without a controller and the other two should give
    // it one. The conversion itself has to succeed in all four cases, so a mode that gives no
    // animation still gives a scene.
    const struct {
        int mode;
        bool animated;
    } cases[] = {{14, false}, {99, false}, {1, true}, {13, true}};  // 0 reads as 30 frames
    for (const auto& c : cases) {
        Restart();
        // Has to follow Restart, which sets the mode for 25 frames per second on every new scene.
        m_scene->GetGlobalSettings()->SetTimeMode(c.mode);
        KFbxNode* node = AddNode("Timed", nullptr, KFbxNull::Create(m_manager, ""));
        Keys(node->LclTranslation, AddTake("take"), 0, {{0.0, 0.0f}, {1.0, 1.0f}});
        Activate("take");
        ASSERT_TRUE(m_adapter->ConvertScene());
        EXPECT_EQ(Keyframes(Find(m_adapter->GetRoot(), "Timed")).size(), c.animated ? 1u : 0u)
            << c.mode;
    }
}

TEST_F(FbxAnimationTest, AFarOffKeyIsSampledWithinABudget) {
    // Four keys spread over nearly three hours: sampling at the frame rate would take 250,000
    // samples; the arrays keep within the budget at a lower rate and the keys still play.
    KFbxNode* node = AddNode("Far", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxAnimLayer* take = AddTake("take");
    // The far key lies at 10,000 s, and 10,000 * 25 gives the 250,000 samples. The three near keys
    // rise by 1 per second, so x equals the time between 0 and 2 s, which the last check uses.
    Keys(node->LclTranslation, take, 0, {{0.0, 0.0f}, {1.0, 1.0f}, {2.0, 2.0f}, {1e4, 3.0f}});
    Activate("take");
    // Constructed before the conversion, so that the message about the reduced rate is captured.
    QOR::Test::LogCapture log;
    ASSERT_TRUE(m_adapter->ConvertScene());
    const std::vector<KeyframeController*> controllers =
        Keyframes(Find(m_adapter->GetRoot(), "Far"));
    ASSERT_EQ(controllers.size(), 1u);
    ASSERT_NE(controllers[0]->GetTranslationTimes(), nullptr);
    // The budget is 2^16 = 65,536 intervals, and the sample at the far end adds one more. Spread
    // over 10,000 s that is about 6.55 per second, which agrees with the 6 in the expected
    // message.
    EXPECT_LE(controllers[0]->GetTranslationTimes()->GetQuantity(), (1 << 16) + 1);
    EXPECT_EQ(log.Count("Animation 'take': 10000 s at 25 frames per second sampled at 6"), 1);
    for (double t : {1.0, 2.0})
        EXPECT_NEAR(controllers[0]->GetTransformation(t).GetTranslate().x, t, 1e-3) << t;
}

// A quaternion and its negative are the same rotation, but blending between neighbours with a
// negative dot product goes the long way round. The controller's keys therefore need matching
// signs, and not just correct rotations.
TEST_F(FbxAnimationTest, RotationKeysAcrossHalfTurnsStayInOneHemisphere) {
    KFbxNode* spinner = AddNode("Spinner", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxAnimLayer* take = AddTake("spin");
    // The step from 350 to 540 degrees is 190, more than half a turn. The half-angle quaternions
    // of the two differ by 95 degrees and have a dot product of about -0.09, so one of them must
    // change its sign to pass.
    Keys(spinner->LclRotation, take, 2,
         {{0.0, 0.0f}, {0.4, 170.0f}, {0.8, 190.0f}, {1.2, 350.0f}, {1.6, 540.0f}});
    // One key holds the tilt at 10 degrees throughout, so the spin is not a plain turn about Z,
    // and the product of both rotations is tested.
    Keys(spinner->LclRotation, take, 0, {{0.0, 10.0f}});
    Activate("spin");
    ASSERT_TRUE(m_adapter->ConvertScene());
    Spatial* engine = Find(m_adapter->GetRoot(), "Spinner");
    const std::vector<KeyframeController*> controllers = Keyframes(engine);
    ASSERT_EQ(controllers.size(), 1u);
    const Quaternionf* previous = nullptr;
    for (const auto& [time, key] : controllers[0]->GetKeys()) {
        // The first key has no predecessor to be compared with. Afterwards the pointer refers to
        // the key inside the controller's own container, which does not change during the loop.
        if (previous) {
            EXPECT_GE(key.Rotation.Dot(*previous), 0.0f) << time;
        }
        previous = &key.Rotation;
    }
    for (double t : {0.4, 0.8, 1.2}) ExpectWorld(engine, PlayAt("spin", spinner, t), "spin");
}

TEST_F(FbxAnimationTest, KeysOfNodesKeyedAtDifferentTimesMatchTheirOwnEvaluation) {
    // A turned and scaled arm; below it a holder that makes no engine object (its keys move
    // the hand, and it moves between them), a hand and a finger that inherits its parent's
    // scale apart from rotations. Each is keyed at times of its own, so that sampling several
    // nodes per time has to evaluate every ancestor at the time of the key.
    MediaManager::SetBoolPref("FBX_EXTEND_TIMESPANS", false);
    KFbxNode* arm = AddNode("Arm", nullptr, KFbxNull::Create(m_manager, ""));
    SetVector(arm->PreRotation, 0, 0, 40);
    arm->SetRotationActive(true);
    KFbxNode* holder = AddNode("TextureHolder", arm, KFbxNull::Create(m_manager, ""));
    KFbxNode* hand = AddNode("Hand", holder, KFbxNull::Create(m_manager, ""));
    KFbxNode* finger = AddNode("Finger", hand, KFbxNull::Create(m_manager, ""));
    finger->SetInheritType(2);
    SetVector(finger->LclTranslation, 0, 1, 0);
    // A still, turned and scaled stand whose lamp turns about a pivot of its own.
    KFbxNode* stand = AddNode("Stand", nullptr, KFbxNull::Create(m_manager, ""));
    SetVector(stand->LclTranslation, 1, 2, 3);
    SetVector(stand->LclRotation, 0, 30, 0);
    SetVector(stand->LclScaling, 2, 2, 2);
    KFbxNode* lamp = AddNode("Lamp", stand, KFbxNull::Create(m_manager, ""));
    SetVector(lamp->RotationPivot, 0.5, 0, 0);
    SetVector(lamp->LclTranslation, 0, 0, 1);
    // A gate whose active limits stop its turn at 45 degrees and its slide at 2.
    KFbxNode* gate = AddNode("Gate", nullptr, KFbxNull::Create(m_manager, ""));
    const uint8_t on = 1;
    gate->RotationActive.Set(&on, eFbxBool);
    gate->RotationMaxZ.Set(&on, eFbxBool);
    SetVector(gate->RotationMax, 0, 0, 45);
    gate->TranslationActive.Set(&on, eFbxBool);
    gate->TranslationMaxX.Set(&on, eFbxBool);
    SetVector(gate->TranslationMax, 2, 0, 0);
    // The limits above are written straight to the properties, so this call follows the last of
    // them to bring the node's pivot information up to date before anything is evaluated.
    gate->UpdatePivotInfoFromProperties();
    KFbxAnimLayer* take = AddTake("reach");
    Keys(arm->LclRotation, take, 2, {{0.0, 0.0f}, {0.3, 50.0f}, {0.9, -30.0f}});
    // A lone key at 0.6 adds a time to the arm's rotation times and doubles its X scale for the
    // whole take, so the nodes below are evaluated under a parent that is scaled unevenly.
    Keys(arm->LclScaling, take, 0, {{0.6, 2.0f}});
    // The holder has no engine object to carry these keys, so they must reach the hand: its time
    // 0.45 appears in the hand's list although no curve of the hand has a key there.
    Keys(holder->LclTranslation, take, 1, {{0.1, 1.0f}, {0.45, 3.0f}});
    Keys(hand->LclTranslation, take, 0, {{0.1, 1.0f}, {0.5, 2.0f}, {0.9, 0.5f}});
    Keys(hand->LclScaling, take, 1, {{0.1, 1.0f}, {0.5, 3.0f}, {0.9, 0.5f}});
    Keys(finger->LclRotation, take, 0, {{0.15, 10.0f}, {0.3, 80.0f}});
    Keys(lamp->LclRotation, take, 1, {{0.2, 0.0f}, {0.4, 60.0f}, {0.7, 90.0f}});
    Keys(lamp->LclTranslation, take, 2, {{0.4, 1.0f}});
    // At 0.5 s the curve asks for 80 degrees and the limit gives 45; at 1 s it asks for 20, which
    // is within the limit. The slide below asks for 2.5 and 5 at those times and is held at 2 for
    // both.
    Keys(gate->LclRotation, take, 2, {{0.0, 0.0f}, {0.5, 80.0f}, {1.0, 20.0f}});
    Keys(gate->LclTranslation, take, 0, {{0.0, 0.0f}, {1.0, 5.0f}});
    Activate("reach");
    ASSERT_TRUE(m_adapter->ConvertScene());
    Node* root = m_adapter->GetRoot();
    ASSERT_EQ(Find(root, "TextureHolder"), nullptr);

    // The global transform at the time, evaluated on its own: the evaluator starts again from
    // another time for each.
    KFbxAnimEvaluator* evaluator = m_scene->GetEvaluator();
    evaluator->SetContext(m_stacks["reach"]);
    auto fresh = [&](KFbxNode* node, double seconds) {
        evaluator->GetNodeGlobalTransform(m_scene->GetRootNode(), Sec(-100.0));
        return KFbxMatrix(evaluator->GetNodeGlobalTransform(node, Sec(seconds)));
    };
    // Here frame is the nearest ancestor that has an engine object, or null for a node placed
    // directly in the scene: the hand's is the arm, since the holder between them is dropped. The
    // flags tell which components the keys must carry; a parent's motion does not count as the
    // node's own.
    const struct {
        KFbxNode* node;
        KFbxNode* frame;
        std::vector<double> times;
        bool rotates, scales, moves;
    } cases[] = {
        {arm, nullptr, {0.0, 0.3, 0.6, 0.9}, true, true, false},
        {hand, arm, {0.1, 0.45, 0.5, 0.9}, false, true, true},
        {finger, hand, {0.15, 0.3}, true, false, false},
        {lamp, stand, {0.2, 0.4, 0.7}, true, false, true},
        {gate, nullptr, {0.0, 0.5, 1.0}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->GetName());
        const std::vector<KeyframeController*> controllers =
            Keyframes(Find(root, c.node->GetName()));
        ASSERT_EQ(controllers.size(), 1u);
        const auto& keys = controllers[0]->GetKeys();
        // This must be fatal on a mismatch, because the loop below moves the key iterator along
        // with the list of times and would run past the end if there were fewer keys.
        ASSERT_EQ(keys.size(), c.times.size());
        auto key = keys.begin();
        for (double t : c.times) {
            SCOPED_TRACE(t);
            EXPECT_FLOAT_EQ(key->first, float(t));
            KFbxMatrix local = fresh(c.node, t);
            // Dividing out the global transform of the engine parent leaves the local transform
            // that the key should hold. For the hand it still contains the holder's translation,
            // which the engine scene has no other place for.
            if (c.frame) local = fresh(c.frame, t).Inverse() * local;
            const Transformation expected = FbxAdapter::MatrixToTransformation(local);
            const KeyframeKey& actual = key->second;
            EXPECT_EQ(actual.HasRotation, c.rotates);
            EXPECT_EQ(actual.HasScale, c.scales);
            EXPECT_EQ(actual.HasTranslation, c.moves);
            if (c.moves) {
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(actual.Translation[i], expected.GetTranslate()[i], 1e-4) << i;
            }
            if (c.rotates) {
                Quaternionf rotation;
                rotation.FromRotationMatrix(expected.GetRotate());
                // The absolute value is taken because a rotation may be stored with either sign of
                // its quaternion; a result of 1 means the same rotation.
                EXPECT_NEAR(std::fabs(actual.Rotation.Dot(rotation)), 1.0f, 1e-5f);
            }
            if (c.scales) {
                // Nodes take the average of the three scales.
                const Vector3f& s = expected.GetScale();
                // The arm, with its X scale keyed at 2 and the other two at 1, gets (2 + 1 + 1) /
                // 3 = 1.333.
                EXPECT_NEAR(actual.Scale.x, (s.x + s.y + s.z) / 3.0f, 1e-4);
            }
            ++key;
        }
    }
}

// ---- Skins --------------------------------------------------------------------------------

// Two bones, a hip and a knee above it, skin a sheet of two triangles whose normals split
// the shared corners. The take moves the hip and bends the knee.
class FbxSkinTest : public FbxAnimationTest {
protected:
    // The bind pose is whatever the mesh's node and the bone evaluate to at the time of this call.
    // Both must already be placed, and the mesh must be attached to its node, because the node is
    // reached through the mesh. A point may occur more than once in the weights.
    KFbxCluster* AddCluster(KFbxSkin* skin, KFbxNode* bone, int linkMode,
                            std::initializer_list<std::pair<int, double>> weights) {
        KFbxCluster* cluster = KFbxCluster::Create(m_manager, "");
        cluster->SetLink(bone);
        cluster->SetLinkMode(linkMode);
        for (const auto& [point, weight] : weights) cluster->AddControlPointIndex(point, weight);
        cluster->SetTransformMatrix(m_mesh->GetNode()->EvaluateGlobalTransform());
        cluster->SetTransformLinkMatrix(bone->EvaluateGlobalTransform());
        skin->RootProperty.ConnectSrcObject(cluster);
        return cluster;
    }
    // Fills an empty scene, so it is called once after SetUp or Restart and before the conversion.
    // The two arguments are the link modes of the hip's and the knee's cluster, in the order in
    // which the clusters are connected to the skin.
    void Build(int firstMode, int secondMode) {
        m_hip = AddNode("Hip", nullptr, KFbxSkeleton::Create(m_manager, ""));
        m_knee = AddNode("Knee", m_hip, KFbxSkeleton::Create(m_manager, ""));
        SetVector(m_knee->LclTranslation, 0, 1, 0);
        KFbxNode* leg = AddNode("Leg");
        SetVector(leg->LclTranslation, 0.5, 0, 0);
        // A geometric offset moves the mesh but is no part of the node's own transform. It makes
        // the bind matrices differ from the place where the points really lie, so a conversion
        // that left it out would be off by 0.25 in Z.
        leg->SetGeometricTranslation(0, KFbxVector4(0, 0, 0.25));
        m_mesh = KFbxMesh::Create(m_manager, "");
        m_mesh->InitControlPoints(4);
        const double points[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0.5}};
        for (int i = 0; i < 4; ++i)
            m_mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2]), i);
        // The triangles share the edge from point 1 to point 2, and those two points are the ones
        // that can be split.
        for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2}, {1, 3, 2}}) {
            m_mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner : polygon) m_mesh->AddPolygon(corner);
        }
        m_mesh->CreateLayer();
        auto* normals = KFbxLayerElementNormal::Create(m_mesh, "");
        normals->SetMappingMode(E::MappingByPolygonVertex);
        normals->SetReferenceMode(E::ReferenceDirect);
        // Corners 0 to 2 belong to the first triangle and 3 to 5 to the second. Their normals
        // differ in Y, 0 against 0.6, so points 1 and 2 each need two vertices, and four points
        // become six vertices.
        for (int corner = 0; corner < 6; ++corner)
            normals->GetDirectArray().Add(KFbxVector4(0, corner < 3 ? 0.0 : 0.6, 0.8));
        m_mesh->GetLayer(0)->SetNormals(normals);
        // Comes before the clusters are made, as AddCluster asks the mesh for its node.
        leg->SetNodeAttribute(m_mesh);
        KFbxSkin* skin = KFbxSkin::Create(m_manager, "");
        m_mesh->AddDeformer(skin);
        // The hip's second weight of point 0 and its weight of 1e-17 count for nothing; the
        // knee's 1e-15 counts.
        AddCluster(skin, m_hip, firstMode, {{0, 1.0}, {1, 0.5}, {2, 0.5}, {0, 0.3}, {3, 1e-17}});
        AddCluster(skin, m_knee, secondMode, {{1, 0.5}, {2, 0.25}, {3, 1.0}, {0, 1e-15}});
        // Both bones are keyed with 0 at 0 s, so the pose at the start of the take is also the
        // bind pose, and the skin should be undeformed there.
        KFbxAnimLayer* take = AddTake("walk");
        Keys(m_hip->LclTranslation, take, 0, {{0.0, 0.0f}, {1.0, 2.0f}});
        Keys(m_knee->LclRotation, take, 2, {{0.0, 0.0f}, {1.0, 90.0f}});
        Activate("walk");
    }

    KFbxNode* m_hip = nullptr;
    KFbxNode* m_knee = nullptr;
    KFbxMesh* m_mesh = nullptr;
};

TEST_F(FbxSkinTest, WeightsFollowSplitVerticesAndTheBonesMoveTheSkin) {
    Build(0, 0);
    ASSERT_TRUE(m_adapter->ConvertScene());
    Node* root = m_adapter->GetRoot();
    auto* leg = dynamic_cast<TriMesh*>(Find(root, "Leg"));
    ASSERT_NE(leg, nullptr);
    // Points 1 and 2 carry two normals each: six vertices.
    ASSERT_EQ(leg->GetVertices()->GetVertexQuantity(), 6);
    // The scene has one take, and a skin gets one controller for each take.
    ASSERT_EQ(leg->GetControllerQuantity(), 1);
    auto* skin = dynamic_cast<SkinController*>(leg->GetController(0));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetName(), "walk");
    EXPECT_TRUE(skin->Active);
    EXPECT_NE(skin->DeformationType, 0);  // normalised
    std::vector<SkinBone>& bones = skin->GetSkinBones();
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0].BoneNode, Find(root, "Hip"));
    EXPECT_EQ(bones[1].BoneNode, Find(root, "Knee"));
    EXPECT_EQ(bones[0].NodeName, "Hip");
    ASSERT_NE(dynamic_cast<Bone*>(bones[1].BoneNode), nullptr);

    // Every vertex has its control point's weights (found by its bind position).
    const std::vector<Vector3f>& bind = skin->GetBindPositions();
    ASSERT_EQ(bind.size(), 6u);
    // Maps a point's x and y to its hip and knee weights. These two coordinates differ among the
    // four points and are small whole numbers, so an exact lookup finds them. The weights of point
    // 2 add up to 0.75: they are stored as given and normalised only when the skin is played.
    const std::map<std::pair<float, float>, std::pair<float, float>> expected = {
        {{0, 0}, {1.0f, 1e-15f}},
        {{1, 0}, {0.5f, 0.5f}},
        {{0, 2}, {0.5f, 0.25f}},
        {{1, 2}, {0.0f, 1.0f}}};
    for (int v = 0; v < 6; ++v) {
        float weights[2] = {0.0f, 0.0f};
        // Entries are counted as well as summed, so that a repeated or negligible weight cannot
        // hide: the hip's second weight of point 0 would make 1.3 instead of 1, and 1e-17 on point
        // 3 would hardly show in the sum.
        int entries[2] = {0, 0};
        for (int b = 0; b < 2; ++b)
            for (const auto& [vertex, weight] : bones[size_t(b)].Weights)
                if (vertex == v) {
                    weights[b] += weight;
                    ++entries[b];
                }
        const auto found = expected.find({bind[size_t(v)].x, bind[size_t(v)].y});
        ASSERT_NE(found, expected.end()) << v;
        EXPECT_FLOAT_EQ(weights[0], found->second.first) << v;
        EXPECT_FLOAT_EQ(weights[1], found->second.second) << v;
        EXPECT_LE(entries[0], 1);
        EXPECT_LE(entries[1], 1);
    }

    // Played: each vertex is where the toolkit's bones put it, weights normalised.
    KFbxMatrix transform, link[2];
    KFbxNode* nodes[2] = {m_hip, m_knee};
    KFbxMatrix geometric;
    geometric.SetTRS(KFbxVector4(0, 0, 0.25), KFbxVector4(0, 0, 0), KFbxVector4(1, 1, 1));
    transform = m_mesh->GetNode()->EvaluateGlobalTransform();
    // These are the same evaluations from which AddCluster took the bind matrices.
    for (int b = 0; b < 2; ++b) link[b] = nodes[b]->EvaluateGlobalTransform();
    for (double t : {0.0, 0.4, 0.8}) {
        // Each call also plays the engine scene at this time, so the vertex buffer read below
        // holds the skinned positions for it.
        KFbxMatrix globals[2];
        for (int b = 0; b < 2; ++b) globals[b] = PlayAt("walk", nodes[b], t);
        const VertexBuffer* vertices = leg->GetVertices();
        for (int v = 0; v < 6; ++v) {
            const auto& w = expected.at({bind[size_t(v)].x, bind[size_t(v)].y});
            const float weights[2] = {w.first, w.second};
            const float sum = weights[0] + weights[1];
            KFbxVector4 sought(0, 0, 0);
            for (int b = 0; b < 2; ++b) {
                // Read from the right: the point goes through the geometric offset into the leg's
                // node, from there into the world at bind time, then into the bone's space, and
                // finally out to where the bone is at the played time.
                const KFbxMatrix bone = globals[b] * link[b].Inverse() * transform * geometric;
                const KFbxVector4 p = bone.MultVector(
                    KFbxVector4(bind[size_t(v)].x, bind[size_t(v)].y, bind[size_t(v)].z));
                // Dividing by the sum gives the normalised blend. For point 2 the weights 0.5 and
                // 0.25 become 2/3 and 1/3; without the division the vertex would be drawn a
                // quarter of the way towards the origin.
                for (int i = 0; i < 3; ++i) sought[i] += p[i] * weights[b] / sum;
            }
            // The buffer holds positions in the leg's own space, so its world transform is applied
            // before comparing with the toolkit's world positions.
            const Vector3f actual = leg->World.ApplyForward(vertices->GetPosition(v));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(actual[i], sought[i], 2e-3) << "t " << t << " vertex " << v;
        }
    }
}

// With a material per triangle the leg splits into two submeshes: each one's skin weighs
// its own vertices, as their control points are weighed.
TEST_F(FbxSkinTest, EachSubmeshWeighsItsOwnVertices) {
    // The materials are assigned to the finished mesh but before the conversion, which does the
    // splitting. Submeshes are then found under the names of their materials.
    Build(0, 0);
    ::QOR::Test::AssignMaterials(m_mesh, KFbxSurfaceLambert::Create(m_manager, "Front"),
                                 KFbxSurfaceLambert::Create(m_manager, "Back"));
    ASSERT_TRUE(m_adapter->ConvertScene());

    // Hip and knee weights by the point's x and y.
    const std::map<std::pair<float, float>, std::pair<float, float>> expected = {
        {{0, 0}, {1.0f, 1e-15f}},
        {{1, 0}, {0.5f, 0.5f}},
        {{0, 2}, {0.5f, 0.25f}},
        {{1, 2}, {0.0f, 1.0f}}};
    for (const char* name : {"Front", "Back"}) {
        SCOPED_TRACE(name);
        auto* triangles = dynamic_cast<TriMesh*>(Find(m_adapter->GetRoot(), name));
        ASSERT_NE(triangles, nullptr);
        // A submesh holds the three vertices of its one triangle. Points 1 and 2 are in both
        // submeshes, so their weights have to appear twice, under different vertex numbers.
        ASSERT_EQ(triangles->GetVertices()->GetVertexQuantity(), 3);
        ASSERT_EQ(triangles->GetControllerQuantity(), 1);
        auto* skin = dynamic_cast<SkinController*>(triangles->GetController(0));
        ASSERT_NE(skin, nullptr);
        const std::vector<SkinBone>& bones = skin->GetSkinBones();
        ASSERT_EQ(bones.size(), 2u);
        const std::vector<Vector3f>& bind = skin->GetBindPositions();
        ASSERT_EQ(bind.size(), 3u);
        for (int v = 0; v < 3; ++v) {
            float weights[2] = {0.0f, 0.0f};
            for (int b = 0; b < 2; ++b)
                for (const auto& [vertex, weight] : bones[size_t(b)].Weights) {
                    // Weights must use the submesh's own numbering from 0 to 2. Numbers from the
                    // unsplit leg, which has six vertices, would go beyond the submesh's buffer.
                    ASSERT_GE(vertex, 0);
                    ASSERT_LT(vertex, 3);
                    if (vertex == v) weights[b] += weight;
                }
            const auto found = expected.find({bind[size_t(v)].x, bind[size_t(v)].y});
            ASSERT_NE(found, expected.end()) << v;
            EXPECT_FLOAT_EQ(weights[0], found->second.first) << v;
            EXPECT_FLOAT_EQ(weights[1], found->second.second) << v;
        }
    }
}

TEST_F(FbxSkinTest, SkinsAndTakesSurviveAFile) {
    Build(0, 0);
    const std::string path = m_dir / "skinned.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(m_manager, m_scene, path, 0));
    // A second adapter reads the written file, so what is checked below comes from the file and
    // not from the scene in memory, which this test does not convert.
    FbxAdapter reader(path, false);
    ObjectPointer<Spatial> scene = reader.Import();
    ASSERT_NE(scene, nullptr);
    Spatial* leg = Find(scene, "Leg");
    ASSERT_NE(leg, nullptr);
    ASSERT_EQ(leg->GetControllerQuantity(), 1);
    auto* skin = dynamic_cast<SkinController*>(leg->GetController(0));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->Active);  // the file names its active take
    ASSERT_EQ(skin->GetSkinBones().size(), 2u);
    // The bone must be the knee of the imported scene: links are stored in the file as connections
    // and have to be resolved to the new engine nodes.
    EXPECT_EQ(skin->GetSkinBones()[1].BoneNode, Find(scene, "Knee"));
    EXPECT_EQ(Keyframes(Find(scene, "Knee")).size(), 1u);
}

TEST_F(FbxSkinTest, TheLastLinkedClusterDecidesNormalisationAndTakesCopyTheSkin) {
    // The first two rows use the same two modes in opposite order and expect opposite results,
    // which shows that the later cluster decides. Mode 0 at the end gives a normalised skin, modes
    // 1 and 2 do not.
    const struct {
        int first, second;
        bool normalised;
    } cases[] = {{1, 0, true}, {0, 1, false}, {2, 2, false}};
    for (const auto& c : cases) {
        Restart();
        Build(c.first, c.second);
        // This take has no curves, so the bones get no keys from it, but the skin is still
        // expected to have a second controller with its name.
        AddTake("run");
        ASSERT_TRUE(m_adapter->ConvertScene());
        Spatial* leg = Find(m_adapter->GetRoot(), "Leg");
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        ASSERT_EQ(leg->GetControllerQuantity(), 2);
        for (int i = 0; i < 2; ++i) {
            auto* skin = dynamic_cast<SkinController*>(leg->GetController(i));
            ASSERT_NE(skin, nullptr);
            EXPECT_EQ(skin->GetName(), i == 0 ? "walk" : "run");
            EXPECT_EQ(skin->DeformationType != 0, c.normalised);
        }
    }
    // Without takes no skin controller remains.
    Restart();
    Build(0, 0);
    // Taking the stack out of the scene leaves the skin and its clusters intact, so the missing
    // controller is due to the missing take and not to a missing skin.
    m_scene->RootProperty.DisconnectSrcObject(m_stacks["walk"]);
    ASSERT_TRUE(m_adapter->ConvertScene());
    EXPECT_EQ(Find(m_adapter->GetRoot(), "Leg")->GetControllerQuantity(), 0);
}

// ---- Constraints --------------------------------------------------------------------------

TEST_F(FbxAnimationTest, ConstraintsBakeTheirSourcesWithWeightsAndOffsets) {
    // The weight is a percentage. With offsetCurve the X offset is keyed from its given value to 3
    // over the first second, and with parented the follower hangs below a moved and turned node,
    // so the baked local keys have to cancel that parent.
    struct Case {
        const char* name;
        int type;  // 1 position, 2 rotation, 3 scale
        double weight;
        double offset[3];
        bool offsetCurve;
        bool parented;
    };
    const Case cases[] = {
        {"position", 1, 100, {1, 0, 0}, false, false},
        {"half position", 1, 50, {1, 0, 0}, true, false},
        {"rotation", 2, 100, {0, 90, 0}, false, false},
        {"scale", 3, 100, {1, 1, 1}, false, false},
        {"position below a parent", 1, 100, {0, 0, 2}, false, true},
    };
    for (const Case& c : cases) {
        Restart();
        SCOPED_TRACE(c.name);
        KFbxNode* parent = AddNode("Parent", nullptr, KFbxNull::Create(m_manager, ""));
        SetVector(parent->LclTranslation, 0, 3, 0);
        SetVector(parent->LclRotation, 0, 0, 45);
        // The follower has no curves of its own, so the keys found on it later can come only from
        // the constraint.
        KFbxNode* follower =
            AddNode("Follower", c.parented ? parent : nullptr, KFbxNull::Create(m_manager, ""));
        SetVector(follower->LclTranslation, -2, 0, 0);
        SetVector(follower->LclRotation, 30, 0, 0);
        KFbxNode* source = AddNode("Source", nullptr, KFbxNull::Create(m_manager, ""));
        SetVector(source->LclScaling, 2, 2, 2);
        KFbxAnimLayer* take = AddTake("take");
        Keys(source->LclTranslation, take, 0, {{0.0, 0.0f}, {1.0, 4.0f}});
        Keys(source->LclRotation, take, 1, {{0.0, 0.0f}, {1.0, 80.0f}});
        Keys(source->LclScaling, take, 2, {{0.0, 2.0f}, {1.0, 3.0f}});
        KFbxConstraint* constraint = nullptr;
        const char* property = "Translation";
        switch (c.type) {
            case 1:
                constraint = KFbxConstraintPosition::Create(m_manager, "follow");
                break;
            case 2:
                constraint = KFbxConstraintRotation::Create(m_manager, "follow");
                property = "Rotation";
                break;
            default:
                constraint = KFbxConstraintScale::Create(m_manager, "follow");
                property = "Scaling";
                break;
        }
        m_scene->RootProperty.ConnectSrcObject(constraint);
        // The constraint takes part through its connections: the scene holds it, one property
        // names the node it moves and another the node it follows. All three are needed before the
        // conversion.
        constraint->FindProperty("Constrained Object").ConnectSrcObject(follower);
        constraint->FindProperty("Source").ConnectSrcObject(source);
        KFbxProperty offset = constraint->FindProperty(property);
        SetVector(offset, c.offset[0], c.offset[1], c.offset[2]);
        if (c.offsetCurve) Keys(offset, take, 0, {{0.0, float(c.offset[0])}, {1.0, 3.0f}});
        // Created on the constraint under the source node's name, so the node's name and the text
        // before the dot have to stay the same.
        KFbxProperty weight = KFbxProperty::Create(constraint, DTNumber, "Source.Weight");
        weight.Set(&c.weight, eFbxNumber);
        Activate("take");
        ASSERT_TRUE(m_adapter->ConvertScene());
        Spatial* engine = Find(m_adapter->GetRoot(), "Follower");
        const std::vector<KeyframeController*> controllers = Keyframes(engine);
        // The source is keyed at 0 and 1 s only, yet a constraint is baked frame by frame: 25
        // steps in one second and both ends give 26 keys.
        ASSERT_EQ(controllers.size(), 1u);
        // Keys at every frame (25 per second) between the curve keys.
        EXPECT_EQ(controllers[0]->GetKeys().size(), 26u);

        // The expected global transform at a time, from the toolkit's evaluation.
        KFbxAnimEvaluator* evaluator = m_scene->GetEvaluator();
        evaluator->SetContext(m_stacks["take"]);
        // The follower's own placement, which is the part that remains when the weight is below
        // 100. It is not animated, so one evaluation at time 0 serves for all times.
        const Transformation rest = FbxAdapter::MatrixToTransformation(
            KFbxMatrix(evaluator->GetNodeGlobalTransform(follower, KTime(0))));
        for (double t : {0.0, 0.4, 0.8}) {
            m_adapter->GetRoot()->UpdateGS(t, true);
            const Transformation followed = FbxAdapter::MatrixToTransformation(
                KFbxMatrix(evaluator->GetNodeGlobalTransform(source, Sec(t))));
            // For the half position at 0.4 s the source is at x = 1.6 and the offset is 1 + 2 *
            // 0.4 = 1.8, so the target is 3.4. Blended half and half with the rest position of -2
            // this gives 0.7.
            const float k = float(c.weight / 100.0);
            const double x = c.offsetCurve ? c.offset[0] + (3.0 - c.offset[0]) * t : c.offset[0];
            const std::string what = "t " + std::to_string(t);
            if (c.type == 1) {
                // The offset is added along the world's axes and is not turned with the source,
                // although the source rotates during the take.
                const Vector3f target = followed.GetTranslate() +
                                        Vector3f(float(x), float(c.offset[1]), float(c.offset[2]));
                const Vector3f sought = rest.GetTranslate() * (1.0f - k) + target * k;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(engine->World.GetTranslate()[i], sought[i], 2e-3) << what;
            } else if (c.type == 2) {
                // The followed rotation turned a quarter about Y.
                const Matrix3f sought =
                    followed.GetRotate() * Matrix3f(Vector3f(0, 1, 0), float(M_PI / 2));
                for (int i = 0; i < 9; ++i)
                    EXPECT_NEAR(engine->World.GetRotate()[i / 3][i % 3], sought[i / 3][i % 3], 2e-3)
                        << what;
            } else {
                // A Node takes the average of the three scales.
                const Vector3f& s = followed.GetScale();
                // At 0.4 s the source's scale is (2, 2, 2.4), which gives 6.4 / 3 = 2.133. The
                // constraint's offset of 1 on every axis leaves this value as it is.
                EXPECT_NEAR(engine->World.GetUniformScale(), (s.x + s.y + s.z) / 3.0f, 2e-3)
                    << what;
            }
        }
    }
}

TEST_F(FbxAnimationTest, UnsupportedConstraintsAreReportedAndLeaveTheNodeAlone) {
    KFbxNode* node = AddNode("Aimed", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxNode* target = AddNode("Target", nullptr, KFbxNull::Create(m_manager, ""));
    KFbxConstraintAim* aim = KFbxConstraintAim::Create(m_manager, "aim");
    // The constraint is fully connected, with a node to move and a target, so it is its type that
    // keeps it from being baked and not an incomplete setup.
    m_scene->RootProperty.ConnectSrcObject(aim);
    aim->FindProperty("Constrained Object").ConnectSrcObject(node);
    aim->FindProperty("Aim At Object").ConnectSrcObject(target);
    AddTake("take");
    Activate("take");
    QOR::Test::LogCapture log;
    // An unsupported constraint is reported and passed over; it does not make the conversion fail.
    // The take has no curves either, so the aimed node ends without a controller.
    ASSERT_TRUE(m_adapter->ConvertScene());
    EXPECT_EQ(log.Count("\tUnsupported constraint 'aim' with type 6!\n"), 1);
    EXPECT_TRUE(Keyframes(Find(m_adapter->GetRoot(), "Aimed")).empty());
}

}  // namespace
}  // namespace QOR

// LightWave scene bones and skins: bone sections into bone sets, the bones' place in the
// hierarchy and their rest poses, falloff weights by distance, weight maps, shared bone sets
// and their messages.
#include <gtest/gtest.h>

#include <cmath>

#include "LightWaveSceneTestSupport.h"
#include "animation/SkinController.h"
#include "graphics/VertexBuffer.h"
#include "scene/Bone.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using namespace Test;

// Builds small LightWave scenes as text, imports them, and checks the bones and skin weights that
// come out. SetUp stores one triangle object for the scenes to load; Body and BoneSection put
// together the scene lines that load it and give it bones, and WeightsOf reads the weights back
// from the skin of its first geometry. The three points lie at different distances from the bone,
// so a weight shows how distance, strength or weight map acted on its point. In these scenes a
// bone section follows the Body it belongs to.
constexpr float PI = 3.14159265f;

class LightWaveSceneBone : public LightWaveSceneTest {
protected:
    void SetUp() override {
        LightWaveSceneTest::SetUp();
        // Set after the base's SetUp, so this value is the one in force when a test imports. The
        // expected rest rotation and the distances to the bone take z as the file gives it.
        MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
        // A bone along z from the origin with length 1: the first point lies on it, the
        // second 0.5 from it, the third 2 from it. Point 1 has the weight 0.5 in "my map".
        Put("Objects/body.lwo",
            Form("LWO2", Tags({"skin"}) + Layer(0, "body") +
                             Points({0, 0, 0.5f, 0.5f, 0, 1, 0, 2, 1}) +
                             Chunk("VMAP", Fields().Id("WGHT").U2(1).S0("my map").VX(1).F4(0.5f)) +
                             Polygons("FACE", {{0, 1, 2}}) + PolygonTags("SURF", {{0, 0}}) +
                             Surface("skin")));
    }
    // The extra lines go in after the default rest length and before the motion, so a case can add
    // settings or give BoneRestLength again: with 1 and then 1.5 the later value counts. Each
    // extra line has to end with a newline, or BoneMotion would run into it; the parent is passed
    // without one.
    static std::string BoneSection(const std::string& name, const std::string& parent,
                                   const std::string& lines = "") {
        return "AddBone\nBoneName " + name + "\nBoneRestPosition 0 0 0\nBoneRestLength 1\n" +
               lines + "BoneMotion\n" + MotionBlock() + "ParentItem " + parent + "\n";
    }
    // The falloff type is set on the object, not on the bone, which is why it is passed here and
    // not to BoneSection. Passing other lines replaces the default type 5 altogether.
    static std::string Body(const std::string& lines = "BoneFalloffType 5\n") {
        return "LoadObjectLayer 1 Objects/body.lwo\n" + lines;
    }
    // Weight by the vertex's x and y (its point), from the geometry's skin.
    static std::map<std::pair<float, float>, float> WeightsOf(Node* item, int bone = 0) {
        // Keyed by x and y because the importer's vertex order need not be that of the file. The
        // three points differ in x and y, so none overwrites another, and their coordinates are
        // exact in binary, so a lookup with the same literals finds them.
        std::map<std::pair<float, float>, float> weights;
        Geometry* geometry = GeometriesOf(item).at(0);
        // The skin is looked for as the first controller; the quantity is checked first because an
        // item without bones may have no controller at all.
        auto* skin = geometry->GetControllerQuantity() > 0
                         ? DynamicCast<SkinController>(geometry->GetController(0))
                         : nullptr;
        // An empty map makes the callers' size check fail with a plain message instead of a null
        // access here.
        if (!skin) return weights;
        const SkinBone& skinBone = skin->GetSkinBones().at(size_t(bone));
        for (const auto& [v, w] : skinBone.Weights) {
            const float* p = geometry->GetVertices()->Position3(v);
            weights[{p[0], p[1]}] = w;
        }
        return weights;
    }
};

TEST_F(LightWaveSceneBone, WeightsFallOffWithDistance) {
    ObjectPointer<Node> root = ImportScene("LWSC\n3\n" + Body() + BoneSection("B", "10000000"));
    ASSERT_TRUE(root);
    Node* body = DynamicCast<Node>(root->GetChild(0));
    ASSERT_TRUE(body);
    // The top-level bone is the object's first child.
    Bone* bone = DynamicCast<Bone>(body->GetChild(0));
    ASSERT_TRUE(bone);
    EXPECT_EQ(bone->GetName(), "B");
    const auto weights = WeightsOf(body);
    // The third point, 2 away from the bone, has no entry: a weight this small is left out of the
    // skin.
    ASSERT_EQ(weights.size(), 2u);
    // The second point is 0.5 away, and 1 / 0.5^8 = 256.
    EXPECT_FLOAT_EQ(weights.at({0.5f, 0.0f}), 256.0f);
    // A point on the bone has distance 0, yet its weight stays finite, at about 1e32. Dividing by
    // 1e32 first turns the tolerance into a relative one of a thousandth.
    EXPECT_NEAR(weights.at({0.0f, 0.0f}) / 1e32f, 1.0f, 1e-3f);
    // The map of the skinned geometry is emptied.
    EXPECT_TRUE(GeometriesOf(body)[0]->WeightMaps.empty());
    // The cast cannot give null here: WeightsOf found two weights, which it does only through a
    // SkinController in this place.
    auto* skin = DynamicCast<SkinController>(GeometriesOf(body)[0]->GetController(0));
    EXPECT_TRUE(skin->Active);
}

TEST_F(LightWaveSceneBone, FalloffTypeOneAndWeightMaps) {
    struct Case {
        const char* what;
        // Falloff goes to the object's lines through Body, the lines below to the bone's section.
        std::string falloff;
        std::string lines;
        std::map<std::pair<float, float>, float> expected;  // -1: very large
    };
    // With type 1 distance plays no part, so all three points get the strength: 2 * 1.5 (rest
    // length) = 3, or plain 2 when scaling is off. The map holds just the second point, with 0.5:
    // map only gives it 0.5, otherwise 0.5 * 2 = 1, and the points outside the map keep 2 both
    // times. Type 99 gives the 256 of type 5.
    const Case cases[] = {
        {"type 1 gives the scaled strength",
         "BoneFalloffType 1\n",
         "BoneStrength 2\nBoneRestLength 1.5\n",
         {{{0.0f, 0.0f}, 3.0f}, {{0.5f, 0.0f}, 3.0f}, {{0.0f, 2.0f}, 3.0f}}},
        {"strength not scaled",
         "BoneFalloffType 1\n",
         "BoneStrength 2\nBoneRestLength 1.5\nScaleBoneStrength 0\n",
         {{{0.0f, 0.0f}, 2.0f}, {{0.5f, 0.0f}, 2.0f}, {{0.0f, 2.0f}, 2.0f}}},
        {"map only: the map's weight, others by distance",
         "BoneFalloffType 1\n",
         "BoneWeightMapName my map\nBoneWeightMapOnly 1\nBoneStrength 2\n",
         {{{0.0f, 0.0f}, 2.0f}, {{0.5f, 0.0f}, 0.5f}, {{0.0f, 2.0f}, 2.0f}}},
        {"map times distance weight",
         "BoneFalloffType 1\n",
         "BoneWeightMapName my map\nBoneStrength 2\n",
         {{{0.0f, 0.0f}, 2.0f}, {{0.5f, 0.0f}, 1.0f}, {{0.0f, 2.0f}, 2.0f}}},
        {"falloff outside 1 to 10 acts as 5",
         "BoneFalloffType 99\n",
         "",
         {{{0.0f, 0.0f}, -1.0f}, {{0.5f, 0.0f}, 256.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectPointer<Node> root =
            ImportScene("LWSC\n3\n" + Body(c.falloff) + BoneSection("B", "10000000", c.lines));
        ASSERT_TRUE(root);
        const auto weights = WeightsOf(DynamicCast<Node>(root->GetChild(0)));
        // The sizes must agree too, so a point missing from the expected map, such as the third
        // one for type 99, must have no weight.
        ASSERT_EQ(weights.size(), c.expected.size());
        for (const auto& [point, weight] : c.expected) {
            ASSERT_TRUE(weights.count(point));
            if (weight < 0)
                EXPECT_GT(weights.at(point), 1e30f);
            else
                EXPECT_FLOAT_EQ(weights.at(point), weight);
        }
    }
}

// Parent 40000000 names the scene's first bone, here Upper, while 10000000 names the first object.
TEST_F(LightWaveSceneBone, ChildBonesAndRestDirection) {
    ObjectPointer<Node> root = ImportScene(
        "LWSC\n3\n" + Body() + BoneSection("Upper", "10000000", "BoneRestDirection 90 0 0\n") +
        "AddBone\nBoneName Lower\nBoneRestPosition 0 0 1\nBoneMotion\n" + MotionBlock() +
        "ParentItem 40000000\n" + BoneSection("Off", "10000000", "BoneActive 0\n"));
    ASSERT_TRUE(root);
    Node* body = DynamicCast<Node>(root->GetChild(0));
    ASSERT_TRUE(body);
    // Searched by name, since Off is also a top-level bone of the object and the order is not the
    // point here. A child slot may be empty, hence the null check.
    Bone* upper = nullptr;
    for (int i = 0; i < body->GetQuantity(); ++i)
        if (body->GetChild(i) && body->GetChild(i)->GetName() == "Upper")
            upper = DynamicCast<Bone>(body->GetChild(i));
    ASSERT_TRUE(upper);
    // Heading 90 degrees: -90 degrees about y.
    const Matrix3f expected(Vector3f(0.0f, 1.0f, 0.0f), -PI / 2);
    // Compared with a tolerance because the cosine of a float PI / 2 is not exactly 0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(upper->Local.GetRotate()(r, c), expected(r, c), 1e-6f);
    ASSERT_EQ(upper->GetFilledQuantity(), 1);
    EXPECT_EQ(upper->GetChild(0)->GetName(), "Lower");
    // The inactive bone takes no part in the skin.
    auto* skin = DynamicCast<SkinController>(GeometriesOf(body)[0]->GetController(0));
    ASSERT_TRUE(skin);
    for (const SkinBone& bone : skin->GetSkinBones()) EXPECT_NE(bone.NodeName, "Off");
}

// UseBonesFrom counts items from 1. The second item takes the bones of the first; 9 names no item;
// the fourth asks the third, which got no bones because its own request failed.
TEST_F(LightWaveSceneBone, BoneSetsAreSharedByUseBonesFrom) {
    // Has to exist before the import, whose messages it collects.
    LogCapture log;
    ObjectPointer<Node> root =
        ImportScene("LWSC\n3\n" + Body() + BoneSection("B", "10000000") + Body("UseBonesFrom 1\n") +
                    Body("UseBonesFrom 9\n") + Body("UseBonesFrom 3\n"));
    ASSERT_TRUE(root);
    const auto& entries = LogCapture::Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Cannot use bones from invalid item 9!\n"),
              entries.end());
    // Matched by its beginning, as the item's name follows in the message.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& line) {
        return line.rfind("Cannot use bones from item '", 0) == 0;
    }));
    // The copy's skin refers to the first item's bone itself.
    auto* copy = DynamicCast<SkinController>(
        GeometriesOf(DynamicCast<Node>(root->GetChild(1)))[0]->GetController(0));
    ASSERT_TRUE(copy);
    // Compares pointers, not names: a cloned bone called B would fail here.
    EXPECT_EQ(copy->GetSkinBones().at(0).BoneNode,
              DynamicCast<Node>(root->GetChild(0))->GetChild(0));
}

}  // namespace
}  // namespace QOR

// The render-state pass: nearest states win per type, lights and atoms accumulate from the
// root, and every geometry keeps one automatic core effect and one automatic lighting
// effect at the front of its effects, whatever was attached and detached in between.
#include <gtest/gtest.h>

#include "graphics/AlphaState.h"
#include "graphics/Effect.h"
#include "graphics/LightingEffect.h"
#include "graphics/ZBufferState.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "shading/CoreEffect.h"
#include "shading/TextureAtom.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeBoxMesh;
using Test::TestMesh;

class RenderStateTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureSceneInitialized();
        root = new Node;
        node = new Node;
        root->AttachChild(node);
        mesh = MakeBoxMesh(1, "mesh");
        sibling = MakeBoxMesh(1, "sibling");
        node->AttachChild(mesh);
        node->AttachChild(sibling);
    }
    ObjectPointer<Node> root;
    Node* node = nullptr;
    ObjectPointer<TestMesh> mesh, sibling;
};

TEST_F(RenderStateTest, TheNearestStateOfEachTypeIsInForce) {
    ObjectPointer<AlphaState> alpha = new AlphaState;
    ObjectPointer<ZBufferState> nodeZ = new ZBufferState, meshZ = new ZBufferState;
    root->AttachGlobalState(alpha);
    node->AttachGlobalState(nodeZ);
    mesh->AttachGlobalState(meshZ);
    root->UpdateRS();
    EXPECT_EQ(mesh->GetState(GlobalState::ZBUFFER), meshZ.Get());
    EXPECT_EQ(sibling->GetState(GlobalState::ZBUFFER), nodeZ.Get());
    EXPECT_EQ(mesh->GetState(GlobalState::ALPHA), alpha.Get());
    EXPECT_EQ(mesh->GetState(GlobalState::CULL), nullptr);

    // A pass started inside the tree brings in everything above it.
    mesh->DetachGlobalState(GlobalState::ZBUFFER);
    mesh->UpdateRS();
    EXPECT_EQ(mesh->GetState(GlobalState::ZBUFFER), nodeZ.Get());
    EXPECT_EQ(mesh->GetState(GlobalState::ALPHA), alpha.Get());

    // A second state of one type replaces the first in its place.
    ObjectPointer<ZBufferState> other = new ZBufferState;
    node->AttachGlobalState(alpha);
    node->AttachGlobalState(other);
    EXPECT_EQ(node->GetGlobalStateQuantity(), 2);
    EXPECT_EQ(node->GetGlobalStateAt(0), other.Get());
    EXPECT_FALSE(mesh->CanAttachGlobalState(alpha));
    const ObjectPointer<AlphaState> fresh = new AlphaState;
    EXPECT_TRUE(mesh->CanAttachGlobalState(fresh));
}

TEST_F(RenderStateTest, LightsAndAtomsAccumulateAndTheAutomaticEffectsStayUnique) {
    ObjectPointer<Light> sun = new Light(Light::LT_DIRECTIONAL);
    ObjectPointer<Light> lamp = new Light(Light::LT_POINT);
    ObjectPointer<TextureAtom> wood = new TextureAtom("wood", "wood.png", 0);
    ObjectPointer<Effect> attached = new Effect;
    mesh->AttachEffect(attached);
    root->AttachLight(sun);
    node->AttachLight(lamp);
    node->AttachShadingAtom(wood);
    root->UpdateRS();

    auto effects = [this] {
        std::vector<Effect*> list;
        for (int i = 0; i < mesh->GetEffectQuantity(); ++i) list.push_back(mesh->GetEffect(i));
        return list;
    };
    ASSERT_EQ(mesh->GetEffectQuantity(), 3);
    CoreEffect* core = DynamicCast<CoreEffect>(mesh->GetEffect(0));
    LightingEffect* lighting = mesh->GetAutoLightingEffect();
    ASSERT_NE(core, nullptr);
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(core->GetGeometry(), mesh.Get());
    EXPECT_EQ(effects(), (std::vector<Effect*>{core, lighting, attached}));
    EXPECT_EQ(lighting->GetLightQuantity(), 2);
    EXPECT_EQ(mesh->GetShadingAtomQuantity(true), 1);
    EXPECT_EQ(mesh->GetShadingAtomQuantity(false), 0);

    // The same objects on the next pass.
    root->UpdateRS();
    EXPECT_EQ(effects(), (std::vector<Effect*>{core, lighting, attached}));

    // Lights go and come back, atoms go and come back: one of each, in place.
    root->DetachLight(sun);
    node->DetachLight(lamp);
    root->UpdateRS();
    EXPECT_EQ(effects(), (std::vector<Effect*>{core, attached}));
    node->AttachLight(lamp);
    root->UpdateRS();
    ASSERT_EQ(mesh->GetEffectQuantity(), 3);
    EXPECT_EQ(mesh->GetEffect(0), core);
    EXPECT_EQ(mesh->GetEffect(1), mesh->GetAutoLightingEffect());
    node->DetachShadingAtom(wood);
    root->UpdateRS();
    EXPECT_EQ(effects(), (std::vector<Effect*>{mesh->GetAutoLightingEffect(), attached}));
    node->AttachShadingAtom(wood);
    root->UpdateRS();
    ASSERT_EQ(mesh->GetEffectQuantity(), 3);
    EXPECT_TRUE(mesh->GetEffect(0)->IsDerived(CoreEffect::TYPE));
    EXPECT_EQ(mesh->GetEffect(1), mesh->GetAutoLightingEffect());
    EXPECT_EQ(mesh->GetEffect(2), attached.Get());

    // Nothing in force: only the attached effect.
    node->DetachAllLights();
    node->DetachShadingAtom(wood);
    root->UpdateRS();
    EXPECT_EQ(effects(), (std::vector<Effect*>{attached}));
}

TEST_F(RenderStateTest, AnAtomHeldAboveCannotBeAttachedAgainBelow) {
    ObjectPointer<TextureAtom> a = new TextureAtom("a", "a.png", 0);
    EXPECT_TRUE(root->AttachShadingAtom(a));
    EXPECT_FALSE(root->AttachShadingAtom(a));
    EXPECT_FALSE(mesh->CanAttachShadingAtom(a));
    const ObjectPointer<TextureAtom> same = new TextureAtom("b", "a.png", 0);
    EXPECT_TRUE(mesh->CanAttachShadingAtom(same));
    EXPECT_TRUE(root->DetachShadingAtom(a));
    EXPECT_FALSE(root->DetachShadingAtom(a));
}

}  // namespace
}  // namespace QOR

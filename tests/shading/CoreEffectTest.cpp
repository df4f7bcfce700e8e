// The core effect's atom list: light indices, texture slots and the special roles, the
// atoms it leaves without a slot, removal, the reset before a compilation, the programs
// retained across it, and the fall-back of Invalidate.
#include "shading/CoreEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/PixelShader.h"
#include "graphics/VertexShader.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/ReflectionAtom.h"
#include "support/EffectTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

class CoreEffectTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }

    // The light is handed straight to the atom, so a test that needs it asks the atom through
    // GetLight.
    ObjectPointer<LightingAtom> Lighting(const std::string& name, int type = Light::LT_POINT) {
        return new LightingAtom(name, new Light(type));
    }

    // Members are built in this order and destroyed in reverse. The scope for the catalogs
    // therefore surrounds the whole life of the effect, and the mesh exists before the effect that
    // is built on it.
    QOR::Test::ProgramCatalogScope catalogs;
    ObjectPointer<Geometry> mesh = QOR::Test::MakeMesh({{0, 0, 0}}, "mesh").Get();
    ObjectPointer<CoreEffect> effect = new CoreEffect("", mesh);
};

TEST_F(CoreEffectTest, LightsAndTexturesTakeIndicesInTheOrderOffered) {
    ObjectPointer<TextureAtom> first = new TextureAtom("first", "a", 0);
    ObjectPointer<LightingAtom> projector = Lighting("projector");
    // Gives the light a texture atom of its own, which the test never adds by hand.
    projector->SetProjection(new Camera(true), "slide");
    ObjectPointer<TextureAtom> second = new TextureAtom("second", "b", 1);
    EXPECT_FALSE(effect->AddAtom(nullptr));
    for (ShadingAtom* atom : std::initializer_list<ShadingAtom*>{first, projector, second})
        EXPECT_TRUE(effect->AddAtom(atom));
    // Offering a known atom again answers true although nothing is added, so true means the atom
    // is in the list, not that it is new.
    EXPECT_TRUE(effect->AddAtom(first));  // once only
    // The projected texture follows its light and takes the next slot.
    ASSERT_EQ(effect->GetAtomQuantity(), 4);
    // The list is now first, projector, its projection, second, at positions 0 to 3. Lights and
    // textures are counted apart: the light at position 1 has light index 0, and the textures at
    // 0, 2 and 3 have slots 0, 1 and 2.
    EXPECT_EQ(effect->Atoms[2], projector->GetProjection());
    EXPECT_EQ(effect->LightingIndices, (std::vector<int32_t>{1}));
    EXPECT_EQ(effect->TextureIndices, (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(effect->ProjectorSlots, (std::map<int32_t, int32_t>{{0, 1}}));
    // ProjectorSlots maps a light index to a slot and this call goes the other way: slot 1 belongs
    // to light 0. A slot that serves no projector gives -1.
    EXPECT_EQ(effect->GetProjectorLight(1), 0);
    EXPECT_EQ(effect->GetProjectorLight(0), -1);
    EXPECT_EQ(effect->GetShadowLight(1), -1);
    EXPECT_EQ(effect->GetLightingAtom(0), projector.Get());
    EXPECT_EQ(effect->GetLightingAtom(1), nullptr);
    EXPECT_EQ(effect->GetLight(0), projector->GetLight());
    EXPECT_EQ(effect->GetTextureAtom(2), second.Get());
    EXPECT_EQ(effect->GetTextureAtom(3), nullptr);
    // Slots outside the list, here below 0 and above the last slot 2, do not count as unbound.
    EXPECT_FALSE(effect->IsSlotUnbound(-1));
    EXPECT_FALSE(effect->IsSlotUnbound(7));

    // Per vertex, a projector's texture gets no slot.
    ObjectPointer<CoreEffect> perVertex = new CoreEffect("", mesh);
    // Must be set before the atom is added, because AddAtom decides there and then whether the
    // projection joins the list.
    perVertex->PerPixel = false;
    perVertex->AddAtom(projector);
    EXPECT_EQ(perVertex->GetAtomQuantity(), 1);
    EXPECT_TRUE(perVertex->ProjectorSlots.empty());
}

TEST_F(CoreEffectTest, AtomsThatDoNotFitStayWithoutIndexOrSlot) {
    std::vector<ObjectPointer<LightingAtom>> lights;
    // All nine lights enter the atom list, but light indices end at MAX_LIGHTS. List length and
    // light count may therefore differ, and code must not use one for the other.
    for (int i = 0; i < 9; ++i) {
        lights.push_back(Lighting("light" + std::to_string(i)));
        effect->AddAtom(lights.back());
    }
    EXPECT_EQ(effect->GetAtomQuantity(), 9);
    EXPECT_EQ(effect->GetLightQuantity(), CoreEffect::MAX_LIGHTS);
    EXPECT_EQ(effect->GetLightingAtom(7), lights[7].Get());
    EXPECT_EQ(effect->GetTextureSlotQuantity(), 0);

    // The first reflection keeps the reflection slot; a planar one that is not ready and a
    // second one get none.
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<PlanarReflectionAtom> notReady = new PlanarReflectionAtom("mirror", "m");
    ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("cube", "sky");
    // As a static cube it takes its slot with neither scene nor origin set, unlike the planar atom
    // above.
    cube->Dynamic = false;
    ObjectPointer<ReflectionAtom> again = new ReflectionAtom("again", "x");
    effect->AddAtom(notReady);
    effect->AddAtom(cube);
    effect->AddAtom(again);
    EXPECT_EQ(effect->GetAtomQuantity(), 12);
    // A position in the atom list: nine lights at 0 to 8, the mirror at 9, the cube at 10.
    // ReflectionSlot counts texture slots instead, and is 0 because nothing before the cube took
    // one.
    EXPECT_EQ(effect->ReflectionIndex, 10);
    EXPECT_EQ(effect->ReflectionSlot, 0);
    EXPECT_EQ(effect->GetReflectionAtom(), cube.Get());
    EXPECT_EQ(effect->GetRefractionAtom(), nullptr);
    // With no refraction atom at all the answer is true, so callers need no separate check for a
    // missing one.
    EXPECT_TRUE(effect->IsRefractionUnbound());
    EXPECT_FALSE(effect->IsReflectionUnbound());
    // Marks the slot held by the cube. The reflection's state is read through its slot number, so
    // it turns unbound at once.
    effect->UnboundSlots.insert(0);
    EXPECT_TRUE(effect->IsReflectionUnbound());
}

TEST_F(CoreEffectTest, RemovingTakesOnlyTextureAtomsOut) {
    ObjectPointer<LightingAtom> light = Lighting("light");
    ObjectPointer<TextureAtom> texture = new TextureAtom("t", "t", 0);
    ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("cube", "sky");
    cube->Dynamic = false;
    effect->AddAtom(light);
    effect->AddAtom(texture);
    effect->AddAtom(cube);
    // Answers true, yet the count stays at 3: a light is left in the list, and true is no proof of
    // removal.
    EXPECT_TRUE(effect->RemoveAtom(light));
    EXPECT_EQ(effect->GetAtomQuantity(), 3);
    EXPECT_TRUE(effect->RemoveAtom(cube));
    EXPECT_EQ(effect->GetAtomQuantity(), 2);
    EXPECT_EQ(effect->ReflectionIndex, -1);
    // The texture sits at list position 1 because the light kept position 0. Removing the cube
    // also cleared the reflection index, which would otherwise point past the end.
    EXPECT_EQ(effect->TextureIndices, (std::vector<int32_t>{1}));
    // Position 0 holds the light. The call wants the atom and its position to agree and otherwise
    // leaves the list as it is.
    EXPECT_FALSE(effect->RemoveTextureAtom(texture, 0));  // not at that position
    EXPECT_FALSE(effect->RemoveAtom(nullptr));
}

TEST_F(CoreEffectTest, ALongListKeepsEveryIndexThroughGrowthAndRemovals) {
    // Lights and textures alternate well past the lists' first blocks; texture atoms then
    // leave from the front, the middle and the end, and every light index and slot still
    // names its own atom.
    std::vector<ObjectPointer<ShadingAtom>> order;
    std::vector<ObjectPointer<LightingAtom>> lights;
    std::vector<ObjectPointer<TextureAtom>> textures;
    for (int i = 0; i < 24; ++i) {
        // Lights fall on 1, 4, 7 and so on up to 22. The cap keeps out any light that would get no
        // index, since the check below expects an index for each one.
        if (i % 3 == 1 && lights.size() < size_t(CoreEffect::MAX_LIGHTS)) {
            lights.push_back(Lighting("light" + std::to_string(i)));
            order.push_back(lights.back().Get());
        } else {
            textures.push_back(new TextureAtom("t" + std::to_string(i), "i", i % 4));
            order.push_back(textures.back().Get());
        }
        ASSERT_TRUE(effect->AddAtom(order.back()));
    }
    // Compares the effect with three plain vectors that the test changes in step with it. An
    // ASSERT that fails in here leaves the lambda only.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(effect->GetAtomQuantity(), int(order.size()));
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(effect->Atoms[i], order[i]);
        ASSERT_EQ(effect->GetLightQuantity(), int(lights.size()));
        for (size_t i = 0; i < lights.size(); ++i)
            EXPECT_EQ(effect->GetLightingAtom(int(i)), lights[i].Get());
        ASSERT_EQ(effect->GetTextureSlotQuantity(), int(textures.size()));
        for (size_t i = 0; i < textures.size(); ++i)
            EXPECT_EQ(effect->GetTextureAtom(int(i)), textures[i].Get());
    };
    check("added");
    // Each number applies to the list already shortened by the ones before it. Removing 0, then 7,
    // then 3 takes out the textures first added as numbers 0, 8 and 4.
    for (const size_t at : {size_t(0), size_t(7), size_t(3)}) {
        // Takes a reference of its own, since erasing from both vectors drops the test's other
        // ones before RemoveAtom is called.
        ObjectPointer<TextureAtom> leaving = textures[at];
        textures.erase(textures.begin() + long(at));
        order.erase(std::find(order.begin(), order.end(), leaving.Get()));
        ASSERT_TRUE(effect->RemoveAtom(leaving));
    }
    ObjectPointer<TextureAtom> last = textures.back();
    textures.pop_back();
    order.erase(std::find(order.begin(), order.end(), last.Get()));
    ASSERT_TRUE(effect->RemoveAtom(last));
    check("removed");
}

TEST_F(CoreEffectTest, AResetRetainsTheProgramsUntilTheNewOnesAreLoaded) {
    const std::string vertexText = QOR::Test::VERTEX_TEXT, pixelText = QOR::Test::PIXEL_TEXT;
    effect->SetVShader(0, new VertexShader(vertexText));
    effect->SetPShader(0, new PixelShader(pixelText));
    effect->LoadPrograms();
    // Kept as an address to compare: finding the same one after the reset shows that the program
    // was reused and not made again.
    Program* vertex = effect->GetVProgram(0);
    ASSERT_NE(vertex, nullptr);
    ObjectPointer<TextureAtom> texture = new TextureAtom("t", "t", 0);
    effect->AddAtom(texture);
    // Gives the atom a sampler index for this effect, so that Reset has something to undo. The
    // atom outlives its place in the list, and a stale index would mislead the next compilation.
    texture->SetSamplerIndexFor(0, effect);
    effect->VRCs.emplace_back(5, 0, 4);
    effect->FixedConstantsLoaded = true;

    effect->Reset();
    EXPECT_EQ(effect->GetAtomQuantity(), 0);
    EXPECT_TRUE(effect->VRCs.empty());
    EXPECT_FALSE(effect->FixedConstantsLoaded);
    EXPECT_EQ(texture->GetSamplerIndex(effect), -1);
    EXPECT_EQ(effect->GetVShader(0)->GetShaderName(), CoreEffect::PLACEHOLDER_NAME);
    // The shader slots already hold placeholders, so this retained shader is what still leads to
    // the old program.
    EXPECT_EQ(effect->RetainedVertexShader->GetProgram(), vertex);
    // The same text again finds the retained program in the catalog.
    effect->SetVShader(0, new VertexShader(vertexText));
    effect->SetPShader(0, new PixelShader(pixelText));
    effect->LoadPrograms();
    EXPECT_EQ(effect->GetVProgram(0), vertex);
    effect->ReleasePrograms(nullptr);
    EXPECT_EQ(effect->RetainedVertexShader.Get(), nullptr);
    EXPECT_EQ(effect->RetainedPixelShader.Get(), nullptr);
}

TEST_F(CoreEffectTest, InvalidateFallsBackToPerVertexOnce) {
    effect->Configured = true;
    // Starting per pixel, this both empties the passes and asks for a new configuration. The lock
    // goes on together with the switch to per vertex.
    effect->Invalidate(true);
    EXPECT_FALSE(effect->IsValid());
    EXPECT_FALSE(effect->PerPixel);
    EXPECT_FALSE(effect->Configured);
    EXPECT_TRUE(effect->PerPixelLocked);
    EXPECT_TRUE(effect->RetryPending);
    EXPECT_EQ(effect->GetVShader(0), nullptr);
    effect->LoadPrograms();  // an emptied pass loads nothing
    effect->Revalidate();
    EXPECT_TRUE(effect->IsValid());
    EXPECT_FALSE(effect->RetryPending);  // no renderer: every profile counts as capable

    // Already per vertex: only the programs go.
    effect->Configured = true;
    effect->RetryPending = false;
    effect->Invalidate(true);
    // There is no simpler mode left to fall back to, so the effect stays configured and no retry
    // is requested. Otherwise a failing effect would be configured again and again.
    EXPECT_TRUE(effect->Configured);
    EXPECT_FALSE(effect->RetryPending);
    // An effect without a mesh takes no part in the fallback: it becomes invalid but stays per
    // pixel.
    ObjectPointer<CoreEffect> auxiliary = new CoreEffect("aux", nullptr);
    auxiliary->Invalidate(true);
    EXPECT_TRUE(auxiliary->PerPixel);
    EXPECT_FALSE(auxiliary->IsValid());
}

}  // namespace
}  // namespace QOR

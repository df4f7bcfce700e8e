// Default and multitexture shader effects: shader names per texture count and blending,
// image names on the pixel shader, the empty effect, clones that name their shaders again,
// and loaded effects that keep the shaders and states of their record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/DefaultShaderEffect.h"
#include "graphics/MultitextureEffect.h"
#include "graphics/Texture.h"
#include "support/EffectTestSupport.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

QOR_STREAM_SAMPLE(DefaultShaderEffect) { object.SetName("plain"); }
ObjectPointer<MultitextureEffect> DefaultMultitexture() { return new MultitextureEffect; }
// Names two images but does not call BuildShaders(), so the sample is saved with the shaders its
// constructor gave it.
ObjectPointer<MultitextureEffect> PopulatedMultitexture() {
    ObjectPointer<MultitextureEffect> effect = new MultitextureEffect(2);
    effect->SetImageName(0, "stone");
    effect->SetImageName(1, "moss");
    return effect;
}
// Registered through functions because the filled sample has to pass a texture count to the
// constructor.
[[maybe_unused]] const bool g_multitextureSample =
    Test::RegisterStreamSample<MultitextureEffect>(&DefaultMultitexture, &PopulatedMultitexture);

class MultitextureEffectTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureEffectsStarted(); }
};

// Reads the texture names in the shader's own order, so comparing the result checks the number of
// images and their positions together.
std::vector<std::string> Images(const PixelShader& shader) {
    std::vector<std::string> names;
    for (int i = 0; i < shader.GetTextureQuantity(); ++i)
        names.push_back(shader.GetTexture(i)->GetName());
    return names;
}

TEST_F(MultitextureEffectTest, ShadersAreNamedAfterTheTexturesAndTheirBlending) {
    struct Case {
        int textures;
        const char* vertex;
        const char* pixel;
    };
    // No texture and one texture have fixed names. From two on the name is put together from one
    // part per texture: the third adds T2d2 to the vertex name and T2s2d0 to the pixel name.
    const Case cases[] = {
        {0, "Default", "Default"},
        {1, "Texture", "Texture"},
        {2, "T0d2T1d2PassThrough", "T0s1d0T1s2d0"},
        {3, "T0d2T1d2T2d2PassThrough", "T0s1d0T1s2d0T2s2d0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textures);
        MultitextureEffect effect(c.textures);
        std::vector<std::string> images;
        for (int i = 0; i < c.textures; ++i) {
            images.push_back("image" + std::to_string(i));
            effect.SetImageName(i, images.back());
        }
        // Comes after the image names are set, since this step is expected to carry them over to
        // the pixel shader as well as choose the shader names.
        effect.BuildShaders();
        EXPECT_EQ(effect.GetVShader(0)->GetShaderName(), c.vertex);
        EXPECT_EQ(effect.GetPShader(0)->GetShaderName(), c.pixel);
        EXPECT_EQ(Images(*effect.GetPShader(0)), images);
        // Every texture has a blending entry, the first one included, so the two counts stay
        // equal.
        EXPECT_EQ(effect.GetBlendingQuantity(), c.textures);
    }
}

TEST_F(MultitextureEffectTest, AnEffectWithoutTexturesIsEmptyThroughout) {
    // Starts with three textures so that going to 0 has to remove existing images and blending,
    // not merely leave an empty effect as it was.
    MultitextureEffect effect(3);
    effect.SetTextureQuantity(0);
    EXPECT_EQ(effect.GetTextureQuantity(), 0);
    EXPECT_EQ(effect.GetBlendingQuantity(), 0);
    // Asking for an entry that does not exist gives null for the blending and an empty string for
    // the image name. Callers must check the blending before using it.
    EXPECT_EQ(effect.GetBlending(0), nullptr);
    EXPECT_EQ(effect.GetImageName(0), "");
    // A negative quantity is treated as 0.
    effect.SetTextureQuantity(-4);
    EXPECT_EQ(effect.GetTextureQuantity(), 0);
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({&effect}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<MultitextureEffect>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTextureQuantity(), 0);
    EXPECT_EQ(copy->GetBlendingQuantity(), 0);
}

TEST_F(MultitextureEffectTest, ClonesNameTheirShadersAgainAndLoadsKeepTheRecord) {
    ObjectPointer<MultitextureEffect> effect = new MultitextureEffect(2);
    effect->SetImageName(0, "stone");
    effect->SetImageName(1, "moss");
    // Changes the second texture away from its default blending so that the change can be seen in
    // the shader name.
    effect->GetBlending(1)->SrcBlend = AlphaState::SBF_SRC_ALPHA;
    effect->GetBlending(1)->DstBlend = AlphaState::DBF_ONE;
    // Before BuildShaders the shaders are the constructor's; a clone names them.
    ObjectPointer<Object> clone;
    Object::Clone(effect, clone);
    auto* twin = DynamicCast<MultitextureEffect>(clone.Get());
    ASSERT_NE(twin, nullptr);
    // The pixel name encodes the blending: the second part was T1s2d0 with the defaults and is
    // T1s4d1 after the change above. A clone therefore picks its shaders from its current
    // blending, not from the shaders of the original.
    EXPECT_EQ(twin->GetPShader(0)->GetShaderName(), "T0s1d0T1s4d1");
    EXPECT_EQ(Images(*twin->GetPShader(0)), (std::vector<std::string>{"stone", "moss"}));
    // The clone has its own blending objects, so later edits to one effect do not change the
    // other.
    EXPECT_NE(twin->GetBlending(1), effect->GetBlending(1));

    // A record whose shaders differ from what the blending would name keeps them.
    effect->SetVShader(0, new VertexShader("Custom"));
    effect->SetPShader(0, new PixelShader("CustomPixel"));
    // Loading must not run the naming step that cloning runs. If it did, the pixel shader would
    // come back as T0s1d0T1s4d1 and the custom one would be lost.
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({effect.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<MultitextureEffect>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVShader(0)->GetShaderName(), "Custom");
    EXPECT_EQ(copy->GetPShader(0)->GetShaderName(), "CustomPixel");
    ASSERT_NE(copy->GetBlending(1), nullptr);
    EXPECT_EQ(copy->GetBlending(1)->SrcBlend, AlphaState::SBF_SRC_ALPHA);
    EXPECT_EQ(copy->GetImageName(1), "moss");

    ObjectPointer<DefaultShaderEffect> plain = new DefaultShaderEffect;
    EXPECT_EQ(plain->GetVShader(0)->GetShaderName(), "Default");
    // The same rule for the effect without textures: its constructor names the shaders Default,
    // and the load has to put the recorded shader in place of that.
    plain->SetPShader(0, new PixelShader("Other"));
    const auto reloaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({plain.Get()}));
    ASSERT_EQ(reloaded.size(), 1u);
    auto* plainCopy = DynamicCast<DefaultShaderEffect>(reloaded[0].Get());
    ASSERT_NE(plainCopy, nullptr);
    EXPECT_EQ(plainCopy->GetPShader(0)->GetShaderName(), "Other");
}

}  // namespace
}  // namespace QOR

// Shader effects: default blending, installing and restoring a pass's blending, resolving
// programs with the fit and limit fallbacks, drawing passes through a recording renderer,
// the stream record (with damaged counts), searches, string trees and clones.
#include "graphics/ShaderEffect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/Program.h"
#include "graphics/VertexBuffer.h"
#include "object/StringTree.h"
#include "support/EffectRenderer.h"
#include "support/EffectTestSupport.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::PIXEL_TEXT;
using QOR::Test::VERTEX_TEXT;

void ExpectBlending(const AlphaState* state, int src, int dst) {
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->BlendEnabled);
    EXPECT_EQ(state->SrcBlend, src);
    EXPECT_EQ(state->DstBlend, dst);
}

// An effect whose passes name the two test programs.
ObjectPointer<ShaderEffect> MakeEffect(int passes, const std::string& vertex = VERTEX_TEXT,
                                       const std::string& pixel = PIXEL_TEXT) {
    ObjectPointer<ShaderEffect> effect = new ShaderEffect(passes);
    for (int pass = 0; pass < passes; ++pass) {
        effect->SetVShader(pass, new VertexShader(vertex));
        effect->SetPShader(pass, new PixelShader(pixel));
    }
    return effect;
}

ObjectPointer<ShaderEffect> MakeEmptyEffect() { return new ShaderEffect; }
// Two passes with their shaders, one blending state changed.
ObjectPointer<ShaderEffect> MakeTwoPassEffect() {
    ObjectPointer<ShaderEffect> effect = MakeEffect(2, "vs", "ps");
    effect->SetName("fx");
    effect->GetBlending(1)->SrcBlend = AlphaState::SBF_ONE;
    return effect;
}
[[maybe_unused]] const bool SHADER_EFFECT_SAMPLE =
    Test::RegisterStreamSample<ShaderEffect>(&MakeEmptyEffect, &MakeTwoPassEffect);

TEST(ShaderEffect, DefaultBlendingPerPass) {
    ObjectPointer<ShaderEffect> effect = new ShaderEffect(2);
    EXPECT_EQ(effect->GetPassQuantity(), 2);
    ExpectBlending(effect->GetBlending(0), AlphaState::SBF_SRC_ALPHA,
                   AlphaState::DBF_ONE_MINUS_SRC_ALPHA);
    ExpectBlending(effect->GetBlending(1), AlphaState::SBF_DST_COLOR, AlphaState::DBF_ZERO);
    EXPECT_EQ(effect->GetBlending(2), nullptr);
    EXPECT_EQ(effect->GetVShader(-1), nullptr);
    EXPECT_EQ(effect->GetPTextureQuantity(0), 0);
    EXPECT_EQ(ObjectPointer<ShaderEffect>(new ShaderEffect(0))->GetPassQuantity(), 1);
}

TEST(ShaderEffect, GlobalStateSwapsAndRestores) {
    QOR::Test::StateScope services;
    QOR::Test::EffectRenderer renderer;
    ObjectPointer<AlphaState> current = new AlphaState;
    renderer.Alpha = current;
    ObjectPointer<ShaderEffect> effect = new ShaderEffect(2);
    ObjectPointer<AlphaState> pass0 = effect->GetBlending(0);
    ObjectPointer<AlphaState> pass1 = effect->GetBlending(1);

    // The primary effect's first pass draws with the renderer's blending.
    effect->SetGlobalState(0, &renderer, true);
    EXPECT_EQ(renderer.Alpha.Get(), current.Get());
    EXPECT_EQ(renderer.Count("SetAlphaState"), 0);
    effect->RestoreGlobalState(0, &renderer, true);

    struct Case {
        int pass;
        bool primary;
        AlphaState* own;
    };
    for (const Case& c :
         {Case{0, false, pass0.Get()}, Case{1, true, pass1.Get()}, Case{1, false, pass1.Get()}}) {
        effect->SetGlobalState(c.pass, &renderer, c.primary);
        EXPECT_EQ(renderer.Alpha.Get(), c.own);
        EXPECT_EQ(effect->GetBlending(c.pass), current.Get());  // the slot keeps the former state
        effect->RestoreGlobalState(c.pass, &renderer, c.primary);
        EXPECT_EQ(renderer.Alpha.Get(), current.Get());
        EXPECT_EQ(effect->GetBlending(c.pass), c.own);
    }
    // Without a current state to keep, the pass's state stays in its slot.
    renderer.Alpha = nullptr;
    effect->SetGlobalState(1, &renderer, false);
    EXPECT_EQ(renderer.Alpha.Get(), pass1.Get());
    EXPECT_EQ(effect->GetBlending(1), pass1.Get());
}

TEST(ShaderEffect, LoadProgramsFallsBackToDefaultAndDrawsNothing) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::ProgramCatalogScope catalogs;
    QOR::Test::CatalogScope textures;

    // Fitting programs are bound.
    ObjectPointer<ShaderEffect> fits = MakeEffect(1);
    fits->LoadPrograms(0, 4, 8, 4, 16);
    ASSERT_NE(fits->GetVProgram(0), nullptr);
    EXPECT_EQ(fits->GetVProgram(0)->GetProgramText(), VERTEX_TEXT);
    EXPECT_EQ(fits->GetPProgram(0)->GetProgramText(), PIXEL_TEXT);
    EXPECT_TRUE(fits->IsPassDrawable(0));

    // A vertex shader with a program already: nothing changes, even without a pixel program.
    fits->GetPShader(0)->OnReleaseProgram();
    fits->LoadPrograms(0, 4, 8, 4, 16);
    EXPECT_EQ(fits->GetPProgram(0), nullptr);

    struct Case {
        const char* what;
        std::string vertexName;
        std::string pixelName;
        int maxColors;
        int maxTCoords;
        int maxPImages;
        bool normalsMismatch;
        bool drawable;
    };
    const Case cases[] = {
        {"fits", VERTEX_TEXT, PIXEL_TEXT, 4, 8, 16, false, true},
        {"layouts differ", VERTEX_TEXT, PIXEL_TEXT, 4, 8, 16, true, false},
        {"unknown names", "Material", "PassThrough4", 4, 8, 16, false, false},
        {"Default itself", "Default", "Default", 4, 8, 16, false, false},
        {"too many colours", VERTEX_TEXT, PIXEL_TEXT, 0, 8, 16, false, false},
        {"too many samplers", VERTEX_TEXT, PIXEL_TEXT, 4, 8, 0, false, false},
    };
    for (const Case& c : cases) {
        QOR::Test::ProgramCatalogScope fresh;
        // Programs with one colour unit and one sampler, catalogued under their texts.
        ObjectPointer<VertexProgram> vertex = VertexProgram::Create(VERTEX_TEXT);
        ObjectPointer<PixelProgram> pixel = PixelProgram::Create(PIXEL_TEXT);
        vertex->GetOutputAttributes().SetCChannels(0, 4);
        vertex->GetOutputAttributes().SetNChannels(c.normalsMismatch ? 3 : 0);
        pixel->GetInputAttributes().SetCChannels(0, 4);
        pixel->GetSamplers().push_back({"s", 1, 0, 0});

        ObjectPointer<ShaderEffect> effect = MakeEffect(1, c.vertexName, c.pixelName);
        effect->LoadPrograms(0, c.maxColors, c.maxTCoords, 4, c.maxPImages);
        EXPECT_EQ(effect->IsPassDrawable(0), c.drawable) << c.what;
        if (!c.drawable) {
            EXPECT_EQ(effect->GetVShader(0)->GetShaderName(), "Default") << c.what;
            EXPECT_EQ(effect->GetPShader(0)->GetShaderName(), "Default") << c.what;
            EXPECT_EQ(effect->GetVProgram(0), nullptr) << c.what;
            // Loading again keeps the fallback shaders.
            VertexShader* fallback = effect->GetVShader(0);
            effect->LoadPrograms(0, c.maxColors, c.maxTCoords, 4, c.maxPImages);
            EXPECT_EQ(effect->GetVShader(0), fallback) << c.what;
        }
    }
}

TEST(ShaderEffect, DrawingIssuesTheCallsOfEachPass) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::ProgramCatalogScope catalogs;
    QOR::Test::CatalogScope textures;
    QOR::Test::StateScope services;
    QOR::Test::EffectRenderer renderer;
    renderer.Alpha = new AlphaState;

    ObjectPointer<VertexProgram> vertex = VertexProgram::Create(VERTEX_TEXT);
    ObjectPointer<PixelProgram> pixel = PixelProgram::Create(PIXEL_TEXT);
    vertex->GetNumericalConstants().push_back({7, {1, 2, 3, 4}});
    pixel->GetSamplers().push_back({"s", 1, 3, 0});

    ObjectPointer<ShaderEffect> effect = MakeEffect(2);
    // The second pass cannot be resolved: it is skipped, not dereferenced.
    effect->SetVShader(1, new VertexShader("Material"));
    Attributes layout;
    layout.SetPChannels(3);
    ObjectPointer<VertexBuffer> buffer = new VertexBuffer(layout, 3);

    bool primary = true;
    effect->Apply(&renderer, buffer, primary);
    EXPECT_FALSE(primary);
    const std::vector<std::string> expected = {"OnLoadVertexProgram 1",
                                               "OnEnableVertexProgram 1",
                                               "SetVertexProgramConstants 1 7 1",
                                               "OnLoadPixelProgram 2",
                                               "OnEnablePixelProgram 2",
                                               "OnLoadTexture 3",
                                               "OnEnableTexture 3",
                                               "OnLoadVertexBuffer 4",
                                               "OnEnableVertexBuffer 4",
                                               "DrawElements",
                                               "OnDisableVertexBuffer 4",
                                               "OnDisableTexture 3",
                                               "OnDisablePixelProgram 2",
                                               "OnDisableVertexProgram 1"};
    std::vector<std::string> seen;
    for (const std::string& line : renderer.Log) {
        if (line.rfind("Apply", 0) != 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(effect->GetVShader(1)->GetShaderName(), "Default");

    // As a later effect, pass 0 installs its blending and gives the renderer's back.
    renderer.Clear();
    AlphaState* before = renderer.Alpha;
    effect->Apply(&renderer, buffer, primary);
    EXPECT_EQ(renderer.Count("SetAlphaState"), 2);
    EXPECT_EQ(renderer.Count("DrawElements"), 1);
    EXPECT_EQ(renderer.Count("OnLoadVertexProgram 1"), 0);  // loaded once per renderer
    EXPECT_EQ(renderer.Alpha.Get(), before);

    // Releasing frees the renderer's copies and unbinds the programs.
    renderer.Clear();
    effect->ReleaseResources(&renderer, nullptr);
    EXPECT_EQ(effect->GetVProgram(0), nullptr);
    EXPECT_EQ(renderer.Count("OnReleaseTexture 3"), 1);
    EXPECT_EQ(renderer.Count("OnReleasePixelProgram 2"), 1);
    EXPECT_EQ(renderer.Count("OnReleaseVertexProgram 1"), 1);

    // A device that refuses the programs gets nothing drawn, and its state is left alone.
    QOR::Test::EffectRenderer refusing;
    refusing.ProgramLoadsSucceed = false;
    refusing.Alpha = new AlphaState;
    AlphaState* refusingState = refusing.Alpha;
    primary = false;
    effect->Apply(&refusing, buffer, primary);
    EXPECT_EQ(refusing.Count("DrawElements"), 0);
    EXPECT_EQ(refusing.Alpha.Get(), refusingState);
}

std::string SaveEffect(Object* object) { return QOR::Test::SaveRecords({object}); }

TEST(ShaderEffect, StreamRecordRoundTrip) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::CatalogScope textures;
    ObjectPointer<ShaderEffect> effect = MakeEffect(2, "vs", "ps");
    effect->SetName("fx");
    effect->GetBlending(1)->SrcBlend = AlphaState::SBF_ONE;
    const uint64_t objectSize = 16 + std::strlen("QOR.ShaderEffect") + 2;
    EXPECT_EQ(effect->GetDiskUsed(StreamVersion()), objectSize + 32);

    QOR::Test::RecordLoader loader;
    auto* loaded = DynamicCast<ShaderEffect>(loader.Load(SaveEffect(effect)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "fx");
    ASSERT_EQ(loaded->GetPassQuantity(), 2);
    ASSERT_EQ(loaded->GetBlendingQuantity(), 2);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_NE(loaded->GetVShader(pass), nullptr);
        EXPECT_EQ(loaded->GetVShader(pass)->GetShaderName(), "vs");
        EXPECT_EQ(loaded->GetPShader(pass)->GetShaderName(), "ps");
        EXPECT_NE(loaded->GetBlending(pass), effect->GetBlending(pass));
    }
    EXPECT_EQ(loaded->GetBlending(1)->SrcBlend, AlphaState::SBF_ONE);
    EXPECT_TRUE(loaded->GetBlending(0)->IsEqual(effect->GetBlending(0)));

    // Searches reach the shaders, pass by pass.
    loaded->GetPShader(1)->SetName("findme");
    EXPECT_EQ(loaded->GetObjectByName("findme"), loaded->GetPShader(1));
    EXPECT_EQ(loaded->GetObjectByID(loaded->GetVShader(1)->GetID()), loaded->GetVShader(1));
    std::vector<Object*> all;
    loaded->GetAllObjectsByName("findme", all);
    EXPECT_EQ(all.size(), 1u);
}

TEST(ShaderEffect, DamagedRecordsAndMismatchedCounts) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::LogCapture log;
    for (int32_t passes : {-1, 50000, 0x7FFFFFFF}) {
        QOR::Test::RecordBytes bytes;
        bytes.Raw(std::string(1, '\1'))
            .TopLevelHeader("QOR.ShaderEffect", 1, "fx")
            .I32(passes)
            .I32(0)
            .I32(0);
        QOR::Test::RecordLoader loader;
        EXPECT_EQ(loader.Load(bytes.data), nullptr) << passes;
    }
    QOR::Test::RecordBytes states;
    states.Raw(std::string(1, '\1')).TopLevelHeader("QOR.ShaderEffect", 1, "fx").I32(0).I32(1000);
    QOR::Test::RecordLoader statesLoader;
    EXPECT_EQ(statesLoader.Load(states.data), nullptr);

    // One pass with empty shader slots and three blending states (the counts are stored
    // apart): drawing skips the pass, and the dump and the clone handle the surplus.
    QOR::Test::RecordBytes odd;
    odd.Raw(std::string(1, '\1'))
        .TopLevelHeader("QOR.ShaderEffect", 1, "odd")
        .I32(1)
        .I32(0)
        .I32(0)
        .I32(3);
    odd.I32(2).I32(0).I32(3);
    odd.ObjectHeader("QOR.AlphaState", 2, "a")
        .Bool(true)
        .I32(4)
        .I32(5)
        .Bool(false)
        .I32(7)
        .F32(0)
        .F32(0)
        .F32(0)
        .F32(0)
        .F32(0);
    odd.ObjectHeader("QOR.AlphaState", 3, "b")
        .Bool(true)
        .I32(1)
        .I32(1)
        .Bool(false)
        .I32(7)
        .F32(0)
        .F32(0)
        .F32(0)
        .F32(0)
        .F32(0);
    QOR::Test::RecordLoader oddLoader;
    auto* effect = DynamicCast<ShaderEffect>(oddLoader.Load(odd.data));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPassQuantity(), 1);
    EXPECT_EQ(effect->GetBlendingQuantity(), 3);
    EXPECT_EQ(effect->GetBlending(1), nullptr);

    QOR::Test::StateScope services;
    QOR::Test::EffectRenderer renderer;
    bool primary = false;
    effect->Apply(&renderer, nullptr, primary);
    EXPECT_TRUE(renderer.Log.empty());

    const std::unique_ptr<StringTree> tree = effect->SaveStrings();
    EXPECT_EQ(tree->GetLine(1), "pass quantity = 1");
    ObjectPointer<Object> clone;
    Object::Clone(effect, clone);
    auto* copy = DynamicCast<ShaderEffect>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBlendingQuantity(), 3);
    EXPECT_EQ(copy->GetBlending(1), nullptr);
    ASSERT_NE(copy->GetBlending(2), nullptr);
    EXPECT_NE(copy->GetBlending(2), effect->GetBlending(2));
    EXPECT_EQ(copy->GetBlending(2)->SrcBlend, AlphaState::SBF_ONE);
}

TEST(ShaderEffect, CloneSharesShadersAndCopiesBlending) {
    ObjectPointer<ShaderEffect> effect = MakeEffect(2, "vs", "ps");
    ObjectPointer<Object> clone;
    Object::Clone(effect, clone);
    auto* copy = DynamicCast<ShaderEffect>(clone.Get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetPassQuantity(), 2);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(copy->GetVShader(pass), effect->GetVShader(pass));
        EXPECT_EQ(copy->GetPShader(pass), effect->GetPShader(pass));
        ASSERT_NE(copy->GetBlending(pass), nullptr);
        EXPECT_NE(copy->GetBlending(pass), effect->GetBlending(pass));
        EXPECT_EQ(copy->GetBlending(pass)->DstBlend, effect->GetBlending(pass)->DstBlend);
    }
}

}  // namespace
}  // namespace QOR

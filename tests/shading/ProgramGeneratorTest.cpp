// The program generator over a table of atom and light combinations (texture stages, lights
// of each kind and count, a projector, per pixel and per vertex): every generated program
// pair is accepted by Mesa's ARB program compiler within its native limits, two pairs are
// read against reference texts, and the constants and texture slots of the pairs are what
// the texts use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexShader.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CoreEffect.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/DefaultAtom.h"
#include "shading/LightingAtom.h"
#include "shading/ProgramSnippets.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/MesaContext.h"
#include "support/PipelineTestSupport.h"
#include "support/ShadingTestSupport.h"

namespace QOR {
namespace {

// What one call of Generate leaves behind. The effect is a raw pointer, kept alive through the
// mesh that stays attached to the fixture's root. Without a CoreEffect, compiled stays false, both
// texts stay empty and effect is null, so tests assert compiled before they follow the pointer.
struct Generated {
    bool compiled = false;
    std::string vertex;
    std::string pixel;
    CoreEffect* effect = nullptr;
};

using QOR::Test::Altered;
using QOR::Test::Bumped;
using QOR::Test::Lights;
using QOR::Test::MakeTableTriangle;
using QOR::Test::Projector;
using QOR::Test::Reflective;
using QOR::Test::Refractive;
using QOR::Test::Shadowed;
using QOR::Test::Textures;

ObjectPointer<Light> MakeLight(int type) { return QOR::Test::MakeTableLight(type); }

// Builds one mesh per Generate call under a common root. Earlier meshes stay attached, so a test
// can compare the results of two calls; GetChild(0) is the mesh of the first call.
class ProgramGenerator : public QOR::Test::PipelineFixture {
protected:
    // A lit, two-unit textured triangle with the atoms that `attach` gives it, compiled.
    Generated Generate(const std::function<void(Geometry&)>& attach, bool perPixel = true,
                       Renderer* compiler = nullptr) {
        ObjectPointer<Geometry> mesh = MakeTableTriangle();
        // The root takes its reference here; the local pointer ends with this function, and the
        // returned effect would go with the mesh.
        root->AttachChild(mesh);
        QOR::Test::AttachTableMaterial(*mesh);
        // This is a request. The effect's own PerPixel tells which kind was compiled in the end,
        // and the two differ when the device cannot do per-pixel lighting.
        mesh->CorePerPixel = perPixel;
        // The atoms have to be on the mesh before the two updates, since the effect read below is
        // the one found after them.
        attach(*mesh);
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        Generated generated;
        generated.effect = DynamicCast<CoreEffect>(mesh->GetEffect(0));
        if (!generated.effect) return generated;
        // A null compiler means the fixture's renderer; tests of weaker devices pass their own.
        generated.compiled = generated.effect->Compile(compiler ? compiler : &renderer);
        // GetShaderName returns the program text itself, which is why the tests can hand it to
        // Mesa or search it for instructions.
        generated.vertex = generated.effect->GetVShader(0)->GetShaderName();
        generated.pixel = generated.effect->GetPShader(0)->GetShaderName();
        return generated;
    }

    ObjectPointer<Node> root = new Node;
};

TEST_F(ProgramGenerator, EveryCombinationCompilesUnderMesa) {
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    // Stops the test with a failure where no context can be made, instead of passing with nothing
    // compiled.
    ASSERT_NE(mesa, nullptr) << "no OpenGL context through EGL";
    for (const QOR::Test::ProgramCombination& c : QOR::Test::ProgramCombinations()) {
        for (const bool perPixel : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (perPixel ? ", per pixel" : ", per vertex"));
            const Generated generated = Generate(c.Attach, perPixel);
            // An assertion, as the lines below follow the effect pointer and search both texts.
            ASSERT_TRUE(generated.compiled);
            EXPECT_EQ(generated.effect->PerPixel, perPixel);
            // Per vertex a projector is dropped: its texture takes no slot.
            if (!perPixel) EXPECT_TRUE(generated.effect->ProjectorSlots.empty());
            // Per pixel every atom of the table changes the result: each slot is sampled
            // (the cube-face selector only once the shadow pass has unfolded a cube map into
            // its rectangle, which these effects have not drawn yet).
            if (perPixel) {
                EXPECT_TRUE(generated.effect->UnboundSlots.empty());
                for (int s = 0; s < generated.effect->GetTextureSlotQuantity(); ++s) {
                    if (s == generated.effect->FaceSelectorSlot) continue;
                    // The closing bracket belongs to the search: "texture[1]" does not match
                    // inside "texture[10]", so a slot cannot pass on the strength of another one.
                    const std::string sampler = "texture[" + std::to_string(s) + "]";
                    EXPECT_NE(generated.pixel.find(sampler), std::string::npos) << sampler;
                }
            }
            for (const bool vertex : {true, false}) {
                const std::string& text = vertex ? generated.vertex : generated.pixel;
                ASSERT_FALSE(text.empty());
                const auto verdict = mesa->Compile(vertex, text);
                // On failure the text is printed in two halves, split where the compiler stopped.
                // The position is clamped to 0 because OpenGL reports -1 when there is no syntax
                // error, for example when only a native limit is exceeded, and substr would throw
                // on that value cast to size_t.
                EXPECT_TRUE(verdict.Accepted())
                    << "at " << verdict.ErrorPosition << ": " << verdict.Error << "\n"
                    << text.substr(0, size_t(std::max(verdict.ErrorPosition, 0))) << "<<<\n"
                    << text.substr(size_t(std::max(verdict.ErrorPosition, 0)));
            }
        }
    }
}

// A point light with linear attenuation, white diffuse material with grey specular, and one
// multiplying texture: the per-pixel pair interpolates the packed eye normal and the eye
// position, the per-vertex pair lights in the vertex program and passes the diffuse and the
// specular sum in the two colours.
constexpr const char* POINT_TEXTURED_PIXEL_VP = R"(!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM _0_5 = {0.500000,0.500000,0.500000,0.500000};
TEMP EyeNormal;
MUL EyeNormal.xyz, vertex.normal.x, state.matrix.modelview.inverse.row[0];
MAD EyeNormal.xyz, vertex.normal.y, state.matrix.modelview.inverse.row[1], EyeNormal;
MAD EyeNormal.xyz, vertex.normal.z, state.matrix.modelview.inverse.row[2], EyeNormal;
DP3 EyeNormal.w, EyeNormal, EyeNormal;
RSQ EyeNormal.w, EyeNormal.w;
MUL EyeNormal.xyz, EyeNormal, EyeNormal.w;
MAD result.color.xyz, EyeNormal, _0_5, _0_5;
TEMP EyePosition;
DP4 EyePosition.x, vertex.position, state.matrix.modelview.row[0];
DP4 EyePosition.y, vertex.position, state.matrix.modelview.row[1];
DP4 EyePosition.z, vertex.position, state.matrix.modelview.row[2];
MOV result.texcoord[1].xyz, EyePosition;
MOV result.texcoord[0], vertex.texcoord[0];
END
)";
// The normal arrives packed in the colour: component 0 travels as 0.5 and comes back as 2 * 0.5 -
// 1 = 0, then is normalised again after interpolation. DST builds (1, d, d*d, 1/d): at distance 4,
// Distance.yz is 16 and Distance2.yw is 0.25, giving (1, 4, 16, 0.25), whose DP3 with the
// attenuation factors is the divisor. The texts are compared character by character, including the
// space that ends the "MOV OutColor2" line; an editor that strips trailing spaces breaks the test.
constexpr const char* POINT_TEXTURED_PIXEL_FP = R"(!!ARBfp1.0
OPTION ARB_precision_hint_nicest;
PARAM _0_0 = {0.000000,0.000000,0.000000,0.000000};
PARAM _1_0 = {1.000000,1.000000,1.000000,1.000000};
PARAM _2_0 = {2.000000,2.000000,2.000000,2.000000};
TEMP OutColor;
TEMP OutColor2;
MOV OutColor, _0_0;
MOV OutColor2, OutColor; 
TEMP TexColor;
# fragment.texcoord[1] = EYEPOSITION
TEMP EyeNormal;
MAD EyeNormal.xyz, fragment.color, _2_0, -_1_0;
DP3 EyeNormal.w, EyeNormal, EyeNormal;
RSQ EyeNormal.w, EyeNormal.w;
MUL EyeNormal.xyz, EyeNormal, EyeNormal.w;
TEMP EyeReflection;
DP3 EyeReflection.w, fragment.texcoord[1], fragment.texcoord[1];
RSQ EyeReflection.w, EyeReflection.w;
MUL EyeReflection.xyz, fragment.texcoord[1], EyeReflection.w;
DP3 EyeReflection.w, EyeNormal, -EyeReflection;
ADD EyeReflection.w, EyeReflection.w, EyeReflection.w;
MAD EyeReflection.xyz, EyeReflection.w, EyeNormal, EyeReflection;
TEMP EyeLight;
TEMP Distance;
TEMP Distance2;
ADD EyeLight.xyz, state.light[0].position, -fragment.texcoord[1];
DP3 Distance.yz, EyeLight, EyeLight;
RSQ Distance2.yw, Distance.y;
MUL EyeLight.xyz, EyeLight, Distance2.y;
DST Distance, Distance, Distance2;
DP3 Distance2.x, Distance, state.light[0].attenuation;
RCP Distance2.x, Distance2.x;
DP3_SAT EyeLight.w, EyeLight, EyeNormal;
MUL EyeLight.w, EyeLight.w, Distance2.x;
MAD OutColor.xyz, EyeLight.w, state.lightprod[0].diffuse, OutColor;
DP3_SAT EyeLight.w, EyeLight, EyeReflection;
POW EyeLight.w, EyeLight.w, state.material.shininess.x;
MUL EyeLight.w, EyeLight.w, Distance2.x;
MAD OutColor2.xyz, EyeLight.w, state.lightprod[0].specular, OutColor2;
ADD OutColor, state.lightmodel.scenecolor, OutColor;
TEX TexColor, fragment.texcoord[0], texture[0], 2D;
MUL OutColor.xyz, OutColor, TexColor;
ADD OutColor.xyz, OutColor, OutColor2;
MOV result.color, OutColor;
END
)";
// ARB vertex programs have no _SAT suffix, so negative dot products are cut off by MAX against
// OutColor.w. That works because OutColor starts at zero and the light terms write just its xyz;
// the scene colour, which does write w, must therefore be added after the last MAX. The trailing
// space after "MOV OutColor2, OutColor;" counts here too.
constexpr const char* POINT_TEXTURED_VERTEX_VP = R"(!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM _0_0 = {0.000000,0.000000,0.000000,0.000000};
TEMP OutColor;
TEMP OutColor2;
MOV OutColor, _0_0;
MOV OutColor2, OutColor; 
TEMP EyeNormal;
MUL EyeNormal.xyz, vertex.normal.x, state.matrix.modelview.inverse.row[0];
MAD EyeNormal.xyz, vertex.normal.y, state.matrix.modelview.inverse.row[1], EyeNormal;
MAD EyeNormal.xyz, vertex.normal.z, state.matrix.modelview.inverse.row[2], EyeNormal;
DP3 EyeNormal.w, EyeNormal, EyeNormal;
RSQ EyeNormal.w, EyeNormal.w;
MUL EyeNormal.xyz, EyeNormal, EyeNormal.w;
TEMP EyePosition;
DP4 EyePosition.x, vertex.position, state.matrix.modelview.row[0];
DP4 EyePosition.y, vertex.position, state.matrix.modelview.row[1];
DP4 EyePosition.z, vertex.position, state.matrix.modelview.row[2];
TEMP EyeReflection;
DP3 EyeReflection.w, EyePosition, EyePosition;
RSQ EyeReflection.w, EyeReflection.w;
MUL EyeReflection.xyz, EyePosition, EyeReflection.w;
DP3 EyeReflection.w, EyeNormal, -EyeReflection;
ADD EyeReflection.w, EyeReflection.w, EyeReflection.w;
MAD EyeReflection.xyz, EyeReflection.w, EyeNormal, EyeReflection;
TEMP EyeLight;
TEMP Distance;
TEMP Distance2;
ADD EyeLight.xyz, state.light[0].position, -EyePosition;
DP3 Distance.yz, EyeLight, EyeLight;
RSQ Distance2.yw, Distance.y;
MUL EyeLight.xyz, EyeLight, Distance2.y;
DST Distance, Distance, Distance2;
DP3 Distance2.x, Distance, state.light[0].attenuation;
RCP Distance2.x, Distance2.x;
DP3 EyeLight.w, EyeLight, EyeNormal;
MAX EyeLight.w, EyeLight.w, OutColor.w;
MUL EyeLight.w, EyeLight.w, Distance2.x;
MAD OutColor.xyz, EyeLight.w, state.lightprod[0].diffuse, OutColor;
DP3 EyeLight.w, EyeLight, EyeReflection;
MAX EyeLight.w, EyeLight.w, OutColor.w;
POW EyeLight.w, EyeLight.w, state.material.shininess.x;
MUL EyeLight.w, EyeLight.w, Distance2.x;
MAD OutColor2.xyz, EyeLight.w, state.lightprod[0].specular, OutColor2;
ADD OutColor, state.lightmodel.scenecolor, OutColor;
MOV result.texcoord[0], vertex.texcoord[0];
MOV result.color, OutColor;
MOV result.color.secondary.xyz, OutColor2;
END
)";
// The specular sum travels in the secondary colour because it is added after the texture
// multiplication; within the primary colour the texture would tint the highlight.
constexpr const char* POINT_TEXTURED_VERTEX_FP = R"(!!ARBfp1.0
OPTION ARB_precision_hint_nicest;
TEMP OutColor;
MOV OutColor, fragment.color;
TEMP TexColor;
TEX TexColor, fragment.texcoord[0], texture[0], 2D;
MUL OutColor.xyz, OutColor, TexColor;
ADD OutColor.xyz, OutColor, fragment.color.secondary;
MOV result.color, OutColor;
END
)";

TEST_F(ProgramGenerator, TheFresnelShareOfAReflectionIsComputedWhereTheLightIs) {
    // Per pixel the fragment program computes it, per vertex the vertex program passes it
    // in the secondary colour's alpha; both read the material's terms from constant 171.
    const auto reflective = [](Geometry& g) { Reflective(g, 2.0f, 0.25f); };
    // Power 2 and the other term 0.25 are the same for both calls, so the two results differ just
    // in where the lighting is computed.
    const Generated perPixel = Generate(reflective, true);
    ASSERT_TRUE(perPixel.compiled);
    // Fragments of instructions are searched, not whole texts, so the test survives changes
    // elsewhere in the program but not a renaming of these registers.
    EXPECT_NE(perPixel.pixel.find("ADD_SAT EyeNormal.w"), std::string::npos);
    EXPECT_NE(perPixel.pixel.find("POW EyeNormal.w, EyeNormal.w"), std::string::npos);
    EXPECT_NE(perPixel.pixel.find("MAD OutColor2.w, EyeNormal.w"), std::string::npos);
    // Looks for type 171 at any position in the list, so other constants may stand beside it.
    const auto uses171 = [](const std::vector<ProgramConstant>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const ProgramConstant& c) { return c.Type == 171; });
    };
    // PRCs belong to the pixel program and VRCs to the vertex program; the constant has to be
    // listed with the program that reads it, or its register would not be filled.
    EXPECT_TRUE(uses171(perPixel.effect->PRCs));
    const Generated perVertex = Generate(reflective, false);
    ASSERT_TRUE(perVertex.compiled);
    EXPECT_NE(perVertex.vertex.find("MAD result.color.secondary.w, EyeView.w"), std::string::npos);
    EXPECT_TRUE(uses171(perVertex.effect->VRCs));
}

// The atom also sits beside a point light, yet its own pixel text comes out unchanged and no
// vertex constant appears for the light: the ready pair takes the place of the generated one.
TEST_F(ProgramGenerator, ADefaultAtomBringsItsOwnProgramPairAndConstants) {
    ObjectPointer<DefaultAtom> program = new DefaultAtom("ready");
    program->PixelProgramText = "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";
    // Placed at register 0, which is the program.local[0] that the text above reads.
    program->AddPixelConstant(ProgramConstant(ProgramConstant::MATERIAL_DIFFUSE, 0, 1));
    // A constant with a fixed value, under key 2; it must arrive in the effect's own list of the
    // same name with that key.
    program->VNCs.emplace_back(2, Vector4f(1, 2, 3, 4));
    const Generated generated = Generate([&](Geometry& g) {
        Lights(g, {Light::LT_POINT});
        g.AttachShadingAtom(program);
    });
    ASSERT_TRUE(generated.compiled);
    // The empty vertex text stands for the neutral one.
    EXPECT_EQ(generated.vertex, DefaultAtom::DEFAULT_VERTEX_TEXT);
    EXPECT_EQ(generated.pixel, program->PixelProgramText);
    ASSERT_EQ(generated.effect->PRCs.size(), 1u);
    EXPECT_EQ(generated.effect->PRCs[0].Type, int(ProgramConstant::MATERIAL_DIFFUSE));
    ASSERT_EQ(generated.effect->VNCs.size(), 1u);
    EXPECT_EQ(generated.effect->VNCs[0].Key, 2);
    EXPECT_TRUE(generated.effect->VRCs.empty());
    // A non-empty effect name marks a finished compile. An empty one makes the next draw compile
    // again.
    EXPECT_NE(generated.effect->GetName(), "") << "compiled once, not at every draw";
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr);
    EXPECT_TRUE(mesa->Compile(true, generated.vertex).Accepted());
    EXPECT_TRUE(mesa->Compile(false, generated.pixel).Accepted());
}

// A device with fewer interpolated coordinate sets than the recording one.
class NarrowRenderer : public QOR::Test::RecordingRenderer {
public:
    // Set on construction, ahead of FillProfile, so the device reports the full profile but this
    // smaller limit.
    explicit NarrowRenderer(int coordinateSets) { m_maxTCoords = coordinateSets; }
};

TEST_F(ProgramGenerator, APerPixelPairThatCannotBeGeneratedFallsBackToPerVertex) {
    // Two projectors need two coordinate sets; the device has one. The compile falls back
    // to per-vertex lighting at once, where projectors are left out.
    NarrowRenderer narrow(1);
    narrow.FillProfile(AT_FULL);
    narrow.Activate();
    // Has to exist before Generate runs, since it is the compile that writes the message counted
    // below.
    QOR::Test::LogCapture log;
    const Generated generated = Generate(
        [](Geometry& g) {
            // Each projector wants a coordinate set of its own: two wanted, one present.
            Projector(g, Light::LT_SPOT);
            Projector(g, Light::LT_POINT);
        },
        true, &narrow);
    EXPECT_TRUE(generated.compiled);
    // Per pixel was asked for, so a false value here shows the fallback and not the request.
    EXPECT_FALSE(generated.effect->PerPixel);
    // The lock goes with the fallback: the effect is marked as held to per-vertex lighting, not
    // just compiled that way once.
    EXPECT_TRUE(generated.effect->PerPixelLocked);
    EXPECT_TRUE(generated.effect->IsValid());
    // Per vertex nothing is left to generate: named all the same, so it is not compiled at
    // every draw, and drawn with the neutral pair.
    EXPECT_EQ(generated.effect->GetAtomQuantity(), 0);
    EXPECT_NE(generated.effect->GetName(), "");
    // Exactly one message: the fallback happens within a single compile and reports itself once.
    EXPECT_EQ(log.Count("the per-pixel programs cannot be generated; compiling per vertex"), 1)
        << log.All();
}

TEST_F(ProgramGenerator, BelowAPartialProfileOnlyTheVertexProgramIsGenerated) {
    // A device without fragment programs: per-vertex lighting, the fixed fragment stages,
    // and the atoms it cannot draw (bump maps) left out.
    QOR::Test::RecordingRenderer minimal;
    // Passed to Generate as the compiler below, so that this profile and not the fixture's decides
    // what is generated.
    minimal.FillProfile(AT_MINIMAL);
    minimal.Activate();
    const Generated generated = Generate(
        [](Geometry& g) {
            Lights(g, {Light::LT_POINT, Light::LT_SPOT});
            Textures(g, 1);
            Bumped(g);
        },
        true, &minimal);
    ASSERT_TRUE(generated.compiled);
    EXPECT_FALSE(generated.effect->PerPixel);
    // Here an empty pixel text goes together with a successful compile. Code that takes an empty
    // text for a failure would be wrong for this profile.
    EXPECT_EQ(generated.pixel, "");
    EXPECT_TRUE(generated.effect->BumpSlots.empty());
    EXPECT_NE(generated.effect->GetName(), "");
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr);
    // With no fragment text to check, the vertex program alone goes to Mesa.
    const auto verdict = mesa->Compile(true, generated.vertex);
    EXPECT_TRUE(verdict.Accepted()) << verdict.Error << "\n" << generated.vertex;
    // Makes the fixture's renderer the active one again while minimal still exists; minimal is
    // destroyed at the end of this scope.
    renderer.Activate();
}

TEST_F(ProgramGenerator, AnAlphaTestedTextureGetsAFencePairThatCompiles) {
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr) << "no OpenGL context through EGL";
    // A catalogued image with alpha: the fence pass tests its alpha.
    ObjectPointer<Image> leaves =
        new Image(Image::IT_RGBA8888, 1, 1, new unsigned char[4](), "leaves.png", true);
    // The alpha test is on in both rounds; blending alone decides. Without blending the effect
    // gets its fence pair, with blending HasFencePrograms stays false.
    for (const bool tested : {true, false}) {
        SCOPED_TRACE(tested ? "alpha-tested" : "blended");
        const Generated generated = Generate([&](Geometry& g) {
            ObjectPointer<AlphaState> alpha = new AlphaState;
            alpha->TestEnabled = true;
            alpha->BlendEnabled = !tested;
            g.AttachGlobalState(alpha);
            Lights(g, {Light::LT_DIRECTIONAL});
            // Uses the file name under which the image above was catalogued, which is how the atom
            // comes by a texture with alpha.
            g.AttachShadingAtom(new TextureAtom("leaves", "leaves.png", 0));
            Textures(g, 1);
        });
        ASSERT_TRUE(generated.compiled);
        const std::string& vertex = generated.effect->FenceVertexShader->GetShaderName();
        const std::string& pixel = generated.effect->FencePixelShader->GetShaderName();
        EXPECT_EQ(generated.effect->HasFencePrograms, tested);
        // The blended round ends here: it has no fence pair whose texts could be compiled.
        if (!tested) continue;
        // The first pair states the element type and the second takes it over; the bool tells Mesa
        // which kind of program it gets.
        for (const auto& [isVertex, text] : {std::pair{true, vertex}, {false, pixel}}) {
            const auto verdict = mesa->Compile(isVertex, text);
            EXPECT_TRUE(verdict.Accepted())
                << "at " << verdict.ErrorPosition << ": " << verdict.Error << "\n"
                << text;
        }
        // The fence pass reads the textures' alpha only.
        EXPECT_NE(pixel.find("MOV result.color.w, OutColor.w;"), std::string::npos) << pixel;
    }
}

// Runs without the fixture, so it sets up the scene library, the catalogs and a renderer itself.
// Locals are destroyed in reverse order, so the renderer goes before the catalog scope that its
// programs were made in.
TEST(AuxiliaryPrograms, EveryFixedPairCompilesUnderMesa) {
    QOR::Test::EnsureSceneInitialized();
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr) << "no OpenGL context through EGL";
    QOR::Test::ProgramCatalogScope catalogs;
    QOR::Test::RecordingRenderer renderer;
    renderer.FillProfile(AT_FULL);
    renderer.Activate();
    // Has to succeed before the loop, which looks the auxiliary effects up by name in this
    // renderer.
    ASSERT_TRUE(renderer.EnsureResources());
    // Written out by hand: an auxiliary effect added to the renderer is not covered until its name
    // is added here.
    const char* names[] = {"AuxEmpty",
                           "AuxChecker",
                           "AuxZOnly",
                           "AuxPlanarRefractionDistanceVertex",
                           "AuxPlanarRefractionDistancePixel",
                           "AuxPlanarRefractionIntersectionVertex",
                           "AuxPlanarRefractionIntersectionPixel",
                           "AuxPlanarReflectionDistanceVertex",
                           "AuxPlanarReflectionDistancePixel",
                           "AuxPlanarReflectionIntersectionVertex",
                           "AuxPlanarReflectionIntersectionPixel"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CoreEffect* effect = renderer.FindAuxiliaryEffect(name);
        ASSERT_NE(effect, nullptr);
        for (const bool vertex : {true, false}) {
            // Both branches are cast to the base class because the conditional operator needs one
            // common type for the vertex and the pixel shader.
            const Shader* shader = vertex ? static_cast<const Shader*>(effect->GetVShader(0))
                                          : static_cast<const Shader*>(effect->GetPShader(0));
            ASSERT_NE(shader, nullptr);
            const std::string& text = shader->GetShaderName();
            const auto verdict = mesa->Compile(vertex, text);
            EXPECT_TRUE(verdict.Accepted())
                << "at " << verdict.ErrorPosition << ": " << verdict.Error << "\n"
                << text;
        }
    }
}

// These texts come from static functions and need neither a renderer nor a scene, just the Mesa
// context.
TEST(ProgramSnippetsTest, EveryCompleteFixedProgramCompilesUnderMesa) {
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr) << "no OpenGL context through EGL";
    using S = ProgramSnippets;
    // Each row holds the function and not its text, so a program is first requested inside the
    // loop, under the trace that names it. The last field picks the compiler: a vertex program
    // given to the fragment compiler would be rejected at its header.
    const struct {
        const char* name;
        const std::string& (*text)();
        bool vertex;
    } programs[] = {
        {"EmptyVertexProgram", &S::EmptyVertexProgram, true},
        {"PlanarDistanceVertexProgram", &S::PlanarDistanceVertexProgram, true},
        {"PlanarEyePositionVertexProgram", &S::PlanarEyePositionVertexProgram, true},
        {"PlanarIntersectionVertexProgram", &S::PlanarIntersectionVertexProgram, true},
        {"PlanarIntersectionEyeVertexProgram", &S::PlanarIntersectionEyeVertexProgram, true},
        {"CheckerFragmentProgram", &S::CheckerFragmentProgram, false},
        {"BlackFragmentProgram", &S::BlackFragmentProgram, false},
        {"EmptyFragmentProgram", &S::EmptyFragmentProgram, false},
        {"DepthToColorFragmentProgram", &S::DepthToColorFragmentProgram, false},
        {"PassColorFragmentProgram", &S::PassColorFragmentProgram, false},
        {"PlanarDistanceFragmentProgram", &S::PlanarDistanceFragmentProgram, false},
        {"PlanarIntersectionFragmentProgram", &S::PlanarIntersectionFragmentProgram, false},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        const std::string& text = program.text();
        const auto verdict = mesa->Compile(program.vertex, text);
        EXPECT_TRUE(verdict.Accepted())
            << "at " << verdict.ErrorPosition << ": " << verdict.Error << "\n"
            << text;
    }
}

TEST_F(ProgramGenerator, APointLitTextureGivesTheReferenceTexts) {
    // One lambda serves both calls, so the pairs differ in the lighting mode alone.
    const auto attach = [](Geometry& g) {
        Lights(g, {Light::LT_POINT});
        Textures(g, 1);
    };
    const Generated perPixel = Generate(attach, true);
    // Whole texts are compared: any change in instruction order, register names or spacing fails
    // here, even when the picture would be the same. A deliberate change to the generator needs
    // the four reference texts changed with it.
    EXPECT_EQ(perPixel.vertex, POINT_TEXTURED_PIXEL_VP);
    EXPECT_EQ(perPixel.pixel, POINT_TEXTURED_PIXEL_FP);
    const Generated perVertex = Generate(attach, false);
    EXPECT_EQ(perVertex.vertex, POINT_TEXTURED_VERTEX_VP);
    EXPECT_EQ(perVertex.pixel, POINT_TEXTURED_VERTEX_FP);
    // The texts read fixed-function state only: no renderer constants.
    for (const Generated* generated : {&perPixel, &perVertex}) {
        EXPECT_TRUE(generated->effect->VRCs.empty());
        EXPECT_TRUE(generated->effect->PRCs.empty());
        // One texture, one entry: the light takes no texture slot in either mode.
        EXPECT_EQ(generated->effect->TextureIndices.size(), 1u);
    }
}

// ---- Drawing with the generated programs ------------------------------------------------
//
// A 64 x 64 orthographic view of the square [-1, 1]^2 at z = -2 (eye space: the modelview is
// the identity), facing the viewer, white ambient and diffuse and grey specular material,
// one light set in the OpenGL light state as a back end sets it, and a one-texel texture.
// The colour of a pixel follows the lighting equations the generator writes: the light's
// ambient share (neither attenuated nor limited by the cone) plus the attenuated,
// cone-limited diffuse term, times the texture, plus the Phong specular term (reflected eye
// vector against the light vector), clamped.

constexpr float SHININESS = 16.0f;
// Used both for the expected colour and for the material given to OpenGL, so the two sides cannot
// drift apart.
constexpr float MATERIAL_SPECULAR = 0.2f;
// The same texel as the bytes 128, 255, 64 uploaded in BindTexel, roughly (0.50, 1.0, 0.25). Three
// different values, so swapped channels would show up. Change both places together.
constexpr float TEXEL[3] = {128.0f / 255.0f, 1.0f, 64.0f / 255.0f};

struct Vec {
    float x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Scale(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Divides by the length, so a zero vector is not allowed. The points passed in have z = -2 and are
// at least two units long.
Vec Unit(Vec a) { return Scale(a, 1.0f / std::sqrt(Dot(a, a))); }

// One light description feeds both the OpenGL state and the expected colour. The channels of
// ambient and diffuse differ, so a mixed-up channel or a missing term changes the result.
ObjectPointer<Light> DrawnLight(int type) {
    ObjectPointer<Light> light = new Light(type);
    light->Ambient = ColorRGB(0.1f, 0.05f, 0.0f);
    light->Diffuse = ColorRGB(0.5f, 0.4f, 0.2f);
    light->Specular = ColorRGB(1, 1, 1);
    // Six units in front of the square at z = -2 and off its centre, so the compared pixels see
    // different distances and angles.
    light->Position = Vector3f(0.25f, 0.5f, 4);
    // Lights shine along -DVector: from z = 4 down towards the square.
    light->DVector = Vector3f(0.1f, 0.2f, 1);
    light->DVector.Normalize();
    // For the point of the square straight under the light, the linear term adds 0.125 * 6 = 0.75
    // to the divisor. The other types keep the light's default.
    if (type == Light::LT_POINT) light->Linear = 0.125f;
    // In radians. The axis meets the square near (-0.35, -0.7) with a cone radius of roughly 0.9,
    // so the square is lit in one part and dark in another.
    if (type == Light::LT_SPOT) light->SetAngle(0.15f);
    return light;
}

// The expected colour at eye-space point p (normal +z) under the light.
Vec ExpectedColor(const Light& light, Vec p, bool textured) {
    const Vec n = {0, 0, 1};
    // The direction the light travels, opposite to DVector; the spot test below compares it with
    // the direction from the light to the point.
    const Vec shine = {-light.DVector.x, -light.DVector.y, -light.DVector.z};
    // The value for a directional light, where the vector to the light is the same at every point.
    // Positional lights replace it below.
    Vec l = Scale(shine, -1.0f);
    float factor = 1.0f;
    // An ambient light enters this branch as well; that does no harm, because its diffuse and
    // specular terms are set to zero further down.
    if (light.Type != Light::LT_DIRECTIONAL) {
        const Vec toLight = Sub({light.Position.x, light.Position.y, light.Position.z}, p);
        const float distance = std::sqrt(Dot(toLight, toLight));
        l = Scale(toLight, 1.0f / distance);
        if (light.Type == Light::LT_POINT)
            factor = 1.0f / (light.Constant + light.Linear * distance +
                             light.Quadratic * distance * distance);
        // A hard edge: inside the cone the factor stays 1. The limit is cos 0.15 = 0.989; pixel
        // (0, 0) reaches 0.994 and is lit, pixel (63, 63) reaches 0.938 and keeps just the ambient
        // share.
        if (light.Type == Light::LT_SPOT && Dot(shine, Scale(l, -1.0f)) < light.CosAngle)
            factor = 0.0f;
    }
    // The eye is at the origin of eye space, so the normalised point is itself the vector from the
    // eye.
    const Vec e = Unit(p);
    // Mirrors the eye vector at the surface. For p = (0, 0, -2): e = (0, 0, -1), n.e = -1, and r =
    // (0, 0, 1), pointing back at the viewer.
    const Vec r = Sub(e, Scale(n, 2.0f * Dot(n, e)));
    const bool directed = light.Type != Light::LT_AMBIENT;
    const float diffuse = directed ? std::max(Dot(n, l), 0.0f) * factor : 0.0f;
    // The clamp comes before the power, so a light behind the reflected vector gives 0; an even
    // exponent such as 16 would turn a negative product into a positive highlight.
    const float specular =
        directed ? std::pow(std::max(Dot(r, l), 0.0f), SHININESS) * factor * MATERIAL_SPECULAR
                 : 0.0f;
    const float color[3] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b};
    const float ambient[3] = {light.Ambient.r, light.Ambient.g, light.Ambient.b};
    float out[3];
    for (int c = 0; c < 3; ++c) {
        // The texture scales the ambient and diffuse part, and the specular term comes on top
        // untouched. Red at pixel (32, 32) under the directional light, textured: (0.1 + 0.976 *
        // 0.5) * 0.502 + 0.140, about 0.44.
        out[c] = (ambient[c] + diffuse * color[c]) * (textured ? TEXEL[c] : 1.0f) + specular;
        // An 8-bit target stores nothing above 1, so the expected value has to be cut off in the
        // same way.
        out[c] = std::min(out[c], 1.0f);
    }
    return {out[0], out[1], out[2]};
}

// The light state a back end gives light 0 (eye space = world space here).
void SetGLLight(const Light& light) {
    const GLfloat ambient[4] = {light.Ambient.r, light.Ambient.g, light.Ambient.b, 1};
    const GLfloat diffuse[4] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, 1};
    const GLfloat specular[4] = {light.Specular.r, light.Specular.g, light.Specular.b, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    if (light.Type == Light::LT_DIRECTIONAL) {
        // With a last component of 0 OpenGL reads a direction towards the light, which is DVector
        // itself and not its negative.
        const GLfloat toward[4] = {light.DVector.x, light.DVector.y, light.DVector.z, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, toward);
    } else {
        // A last component of 1 makes it a point. OpenGL transforms it by the modelview matrix
        // current at this call, so the identity must have been loaded before.
        const GLfloat position[4] = {light.Position.x, light.Position.y, light.Position.z, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
    }
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, light.Constant);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, light.Linear);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, light.Quadratic);
    const GLfloat direction[3] = {-light.DVector.x, -light.DVector.y, -light.DVector.z};
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    // OpenGL wants degrees: 0.15 radians are about 8.6. The value 180 is its setting for a light
    // without a cone.
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, light.Type == Light::LT_SPOT ? light.AngleDegrees : 180.0f);
    // Exponent 0 means no fading towards the edge of the cone, which matches the 0-or-1 factor in
    // ExpectedColor.
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f);
}

// Black emission and black global ambient make the red, green and blue of
// state.lightmodel.scenecolor zero, so the constant term of the programs adds nothing. White
// ambient and diffuse pass the light's colours through unchanged, as ExpectedColor assumes.
void SetGLMaterial() {
    const GLfloat black[4] = {0, 0, 0, 1};
    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat grey[4] = {MATERIAL_SPECULAR, MATERIAL_SPECULAR, MATERIAL_SPECULAR, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, grey);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, SHININESS);
}

void BindTexel(QOR::Test::MesaContext& mesa) {
    // Kept between calls: the texture name is generated once, and later calls bind it again and
    // upload the same texel.
    static GLuint texture = 0;
    // Unit 0 is the one the programs read as texture[0]; binding on another active unit would
    // leave them sampling something else.
    mesa.SetActiveTexture(0);
    if (texture == 0) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {128, 255, 64, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // With nearest filtering and a single texel, each lookup returns exactly this colour, whatever
    // the coordinate.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Draws the generated pair with Mesa for each light type, lighting mode and texture choice, and
// compares pixels with ExpectedColor. This catches programs that compile but light wrongly, which
// the reference texts cover for the point light alone.
TEST_F(ProgramGenerator, LitTexturedSquaresGiveTheColoursOfTheLightingEquations) {
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr) << "no OpenGL context through EGL";
    constexpr int SIZE = 64;
    // Per pixel within two steps of 8 bits (the normal travels packed in a colour); per
    // vertex the colour is interpolated between the corners, so only pixels next to a
    // corner are compared, with the interpolation's slack.
    const struct {
        int x, y;
    } pixels[] = {{32, 32}, {12, 50}, {50, 12}, {0, 0}, {63, 63}, {0, 63}, {63, 0}};
    for (const int type :
         {Light::LT_AMBIENT, Light::LT_DIRECTIONAL, Light::LT_POINT, Light::LT_SPOT}) {
        for (const bool perPixel : {true, false}) {
            for (const bool textured : {false, true}) {
                SCOPED_TRACE("light type " + std::to_string(type) +
                             (perPixel ? ", per pixel" : ", per vertex") +
                             (textured ? ", textured" : ""));
                ObjectPointer<Light> light = DrawnLight(type);
                const Generated generated = Generate(
                    [&](Geometry& g) {
                        g.AttachShadingAtom(new LightingAtom("light", light));
                        // The texture is bound in every round, but a program generated without
                        // this atom does not sample it, so ExpectedColor leaves the texel out as
                        // well.
                        if (textured) Textures(g, 1);
                    },
                    perPixel);
                ASSERT_TRUE(generated.compiled);
                // No program is bound explicitly before drawing: the draw relies on these two
                // calls leaving the accepted programs current.
                ASSERT_TRUE(mesa->Compile(true, generated.vertex).Accepted());
                ASSERT_TRUE(mesa->Compile(false, generated.pixel).Accepted());
                mesa->BindTarget(SIZE, SIZE);
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                // The square at z = -2 lies between the near distance 0.5 and the far distance 10,
                // and [-1, 1] fills the whole target. The reference vertex programs use the
                // position-invariant option, so these matrices place the vertices.
                glOrtho(-1, 1, -1, 1, 0.5, 10);
                glMatrixMode(GL_MODELVIEW);
                // Has to come before SetGLLight, whose position and spot direction are transformed
                // by this matrix when they are set.
                glLoadIdentity();
                SetGLMaterial();
                SetGLLight(*light);
                BindTexel(*mesa);
                glEnable(GL_VERTEX_PROGRAM_ARB);
                glEnable(GL_FRAGMENT_PROGRAM_ARB);
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glBegin(GL_QUADS);
                // Counter-clockwise from the lower left corner, as seen by the viewer.
                for (const auto& [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                    // The normal and the coordinate are current state that glVertex3f picks up, so
                    // both have to be set before the vertex they belong to.
                    glNormal3f(0, 0, 1);
                    mesa->SetMultiTexCoord(0, 0.5f, 0.5f);
                    glVertex3f(float(x), float(y), -2);
                }
                glEnd();
                glDisable(GL_VERTEX_PROGRAM_ARB);
                glDisable(GL_FRAGMENT_PROGRAM_ARB);
                // Catches an OpenGL error in the setup or the draw here, before it shows up as an
                // unexplained wrong colour.
                ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                for (const auto& [px, py] : pixels) {
                    // True for the four corner pixels. Their centres are 1/64 from the edges, so
                    // the interpolated colour is close to the one computed at the vertex.
                    const bool corner = (px == 0 || px == SIZE - 1) && (py == 0 || py == SIZE - 1);
                    if (!perPixel && !corner) continue;
                    // From the pixel to the point under its centre: px = 0 gives 0.5 * 2 / 64 - 1
                    // = -0.984, px = 32 gives 0.016. Without the half, the expected point would be
                    // off by half a pixel.
                    const Vec at = {(float(px) + 0.5f) * 2.0f / SIZE - 1.0f,
                                    (float(py) + 0.5f) * 2.0f / SIZE - 1.0f, -2.0f};
                    const Vec expected = ExpectedColor(*light, at, textured);
                    const std::vector<unsigned char> got = mesa->ReadPixel(px, py);
                    // About 0.0098 per pixel and 0.0235 per vertex.
                    const float tolerance = perPixel ? 2.5f / 255.0f : 6.0f / 255.0f;
                    const float wanted[3] = {expected.x, expected.y, expected.z};
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_NEAR(got[size_t(c)] / 255.0f, wanted[c], tolerance)
                            << "pixel (" << px << ", " << py << ") channel " << c;
                    }
                }
            }
        }
    }
}

TEST_F(ProgramGenerator, SamplerSettingsOutsideTheirRangesNeverReachTheTexture) {
    // A file or a script may leave any value in the atom; the bound texture takes only the
    // valid ones and keeps its own for the others.
    ObjectPointer<TextureAtom> atom = new TextureAtom("odd", "odd.png", 0);
    // One valid value among the invalid ones, to show that they are judged one by one and a bad
    // axis does not discard a good one.
    atom->Wrap[0] = Texture::CLAMP_EDGE;
    atom->Wrap[1] = 99;
    atom->Wrap[2] = -4;
    atom->Filter = 1234;
    atom->Anisotropy = -1;
    const Generated generated = Generate([&](Geometry& g) {
        Lights(g, {Light::LT_DIRECTIONAL});
        g.AttachShadingAtom(atom);
    });
    ASSERT_TRUE(generated.compiled);
    // The directional light takes no texture slot, so the atom's texture is the first one of the
    // pixel pass.
    const Texture* texture = generated.effect->GetPTexture(0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWrapType(0), Texture::CLAMP_EDGE);
    for (int axis = 1; axis < 3; ++axis)
        EXPECT_TRUE(Texture::IsValidWrap(texture->GetWrapType(axis)));
    EXPECT_TRUE(Texture::IsValidFilter(texture->GetFilterType()));
    // The atom keeps what it was given; the values are filtered on the way to the texture and not
    // corrected in the atom.
    EXPECT_EQ(atom->Wrap[1], 99);
}

TEST_F(ProgramGenerator, ARecompilationToTheSameTextsLoadsNoProgramAgain) {
    const Generated generated = Generate([](Geometry& g) {
        Lights(g, {Light::LT_SPOT, Light::LT_POINT});
        Textures(g, 1);
    });
    ASSERT_TRUE(generated.compiled);
    Geometry* mesh = DynamicCast<Geometry>(root->GetChild(0));
    // Empties the log, so the count below starts with the first draw.
    renderer.Clear();
    renderer.DrawGeometry(mesh, false);
    // A copy and not a reference: the recompiles below may replace the shader's text, and a
    // reference would then compare it with itself.
    const std::string vertex = generated.effect->GetVShader(0)->GetShaderName();
    for (int frame = 0; frame < 3; ++frame) {
        generated.effect->SetName("");  // as after a change of the geometry's states
        renderer.DrawGeometry(mesh, false);
    }
    EXPECT_EQ(generated.effect->GetVShader(0)->GetShaderName(), vertex);
    // The retained shaders kept the programs alive: the catalogs found them by their text,
    // and the device loaded each program of the pair once.
    int loads = 0;
    // rfind with position 0 tests whether the line begins with the prefix, so a mention later in a
    // line does not count.
    for (const std::string& line : renderer.Log) {
        loads +=
            line.rfind("OnLoadVertexProgram", 0) == 0 || line.rfind("OnLoadPixelProgram", 0) == 0;
    }
    // One vertex and one pixel program for four draws, three of them after a recompile.
    EXPECT_EQ(loads, 2);
    // The first draw and three frames: the recompiled effects did draw, so the low load count does
    // not come from skipped draws.
    EXPECT_EQ(renderer.Drawn.size(), 4u);
}

TEST_F(ProgramGenerator, ASoftSpotConeReachesTheRendererAsAProgramConstant) {
    ObjectPointer<Light> spot = MakeLight(Light::LT_SPOT);
    spot->SetSoftRange(0.25f);
    // With the soft range of 0.25 the full light ends at 0.75 - 0.25 = 0.5 radians, and from there
    // it fades to the outer angle 0.75.
    spot->SetAngle(0.75f);
    const Generated generated =
        Generate([&](Geometry& g) { g.AttachShadingAtom(new LightingAtom("soft", spot)); });
    ASSERT_TRUE(generated.compiled);
    ASSERT_EQ(generated.effect->PRCs.size(), 1u);
    EXPECT_EQ(generated.effect->PRCs[0].Type, 117);
    // Register 0 of the constant must agree with program.local[0] in the text; with a mismatch the
    // program would read an unset register.
    EXPECT_EQ(generated.effect->PRCs[0].BaseRegister, 0);
    EXPECT_NE(generated.pixel.find("program.local[0].x"), std::string::npos);
    renderer.Clear();
    // Emptied separately from the log, so the size check below counts just the uploads of the two
    // draws.
    renderer.Uploads.clear();
    renderer.DrawGeometry(DynamicCast<Geometry>(root->GetChild(0)), false);
    renderer.DrawGeometry(DynamicCast<Geometry>(root->GetChild(0)), false);
    // (-cos outer, 1 / (cos inner - cos outer), 1, cos outer), once: the second draw finds
    // the value in the program's registers.
    EXPECT_EQ(renderer.Count("SetPixelProgramConstants 0 0 1"), 1);
    ASSERT_EQ(renderer.Uploads.size(), 1u);
    const float outer = std::cos(0.75f), inner = std::cos(0.5f);
    // In numbers: cos 0.75 = 0.732 and cos 0.5 = 0.878, so the upload is (-0.732, 6.85, 1, 0.732).
    // Adding the first value to a cosine and multiplying by the second maps the outer edge to 0
    // and the inner edge to 1.
    const std::vector<float> expected = {-outer, 1.0f / (inner - outer), 1.0f, outer};
    // Checked before the loop, which would otherwise read past the end of a shorter upload.
    ASSERT_EQ(renderer.Uploads[0].size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(renderer.Uploads[0][i], expected[i]) << i;
}

}  // namespace
}  // namespace QOR

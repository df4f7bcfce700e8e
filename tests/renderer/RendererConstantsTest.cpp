// Program constants: the values of the renderer's constant ids (matrices and their forms,
// material, camera and projector frames, lights present and missing, texture sizes, the
// alpha test and the depth offset), and the upload of a core effect's lists with the register
// cache.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/ShaderEffect.h"
#include "graphics/Texture.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "shading/BumpAtom.h"
#include "shading/LightingAtom.h"
#include "support/PipelineTestSupport.h"

namespace QOR {
namespace {

using Values = std::vector<float>;

Matrix4f Translation(float x, float y, float z) {
    return Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

class Constants : public QOR::Test::PipelineFixture {
protected:
    Values Constant(int id, int registers = 1) {
        float values[ProgramConstant::DATA_SIZE] = {};
        EXPECT_TRUE(renderer.SetConstant(id, values)) << id;
        return Values(values, values + 4 * registers);
    }
};

Values Rows(const Matrix4f& m) { return Values(m.Data(), m.Data() + 16); }

TEST_F(Constants, MatrixIdsNameTheMatrixAndItsForm) {
    renderer.SetWorldMatrix(Translation(1, 2, 3));
    renderer.SetViewMatrix(Translation(0, 0, -5));
    renderer.SetProjectionMatrix(Matrix4f::IDENTITY);
    struct Case {
        const char* name;
        int id;
        Matrix4f expected;
    };
    const Case cases[] = {
        {"WMatrix", 0, Translation(1, 2, 3)},
        {"WVMatrix", 3, Translation(1, 2, -2)},
        {"VMatrixT", 7, Translation(0, 0, -5).Transpose()},
        {"WMatrixI", 12, Translation(-1, -2, -3)},
        {"WVPMatrixI", 17, Translation(-1, -2, 2)},
        {"WVPMatrixIT", 23, Matrix4f(1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, 2, 0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ProgramConstant::GetTypeName(c.id), c.name);
        EXPECT_EQ(Constant(c.id, 4), Rows(c.expected)) << c.name;
    }
}

TEST_F(Constants, MaterialCameraProjectorAndLights) {
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Diffuse = ColorRGB(0.25f, 0.5f, 0.75f);
    material->Alpha = 0.5f;
    material->Specular = ColorRGB(1, 1, 1);
    material->Shininess = 32.0f;
    renderer.SetMaterialState(material);
    EXPECT_EQ(Constant(ProgramConstant::MATERIAL_DIFFUSE), (Values{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(Constant(ProgramConstant::MATERIAL_SPECULAR), (Values{1, 1, 1, 32}));

    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetFrame(Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    renderer.SetCamera(camera, false);
    // Outside a draw the world is the identity: model space is world space.
    EXPECT_EQ(Constant(28), (Values{0, 0, 5, 1}));
    EXPECT_EQ(Constant(32), (Values{0, 0, 5, 1}));
    EXPECT_EQ(Constant(33), (Values{0, 0, 1, 0}));
    renderer.SetCamera(nullptr, false);

    // Without a projector: the origin, zero vectors and an identity projector matrix.
    EXPECT_EQ(Constant(36), (Values{0, 0, 0, 1}));
    EXPECT_EQ(Constant(43), (Values{0, 0, 0, 0}));
    EXPECT_EQ(Constant(ProgramConstant::PROJECTOR_MATRIX, 4), Rows(Matrix4f::IDENTITY));
    ObjectPointer<Camera> projector = new Camera(true);
    projector->SetFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    projector->SetFrustumExtents(-1, 1, -1, 1, 1, 3);
    renderer.SetProjector(projector);
    // W V P B with identity W and V: the projection times the texture bias.
    EXPECT_EQ(Constant(ProgramConstant::PROJECTOR_MATRIX, 4),
              (Values{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 1.5f, 1, 0, 0, -1.5f, 0}));
    EXPECT_EQ(Constant(39), (Values{1, 0, 0, 0}));
    renderer.SetProjector(nullptr);

    // A missing light gives the neutral values of each item.
    const float pi = Math<float>::PI;
    EXPECT_EQ(Constant(ProgramConstant::LightType(3, 7)), (Values{pi, -1, 0, 1}));
    EXPECT_EQ(Constant(ProgramConstant::LightType(3, 8)), (Values{1, 0, 0, 1}));
    EXPECT_EQ(Constant(ProgramConstant::LightType(3, 0)), (Values{0, 0, 0, 1}));
    ObjectPointer<Light> light = new Light(Light::LT_SPOT);
    light->Position = Vector3f(1, 2, 3);
    light->Diffuse = ColorRGB(0.5f, 0.5f, 0.5f);
    light->Exponent = 4.0f;
    renderer.SetLight(3, light);
    EXPECT_EQ(Constant(ProgramConstant::LightType(3, 2)), (Values{1, 2, 3, 1}));
    EXPECT_EQ(Constant(ProgramConstant::LightType(3, 5)), (Values{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(Constant(ProgramConstant::LightType(3, 7)),
              (Values{light->Angle, light->CosAngle, light->SinAngle, 4}));
    EXPECT_STREQ(ProgramConstant::GetTypeName(ProgramConstant::LightType(3, 7)),
                 "Light3SpotCutoff");
    renderer.SetLight(3, nullptr);
}

TEST_F(Constants, GeneratedIdsOfTheRendererState) {
    ObjectPointer<AlphaState> alpha = new AlphaState;
    alpha->Reference = 0.25f;
    alpha->Test = AlphaState::TF_GREATER;
    renderer.SetAlphaState(alpha);
    EXPECT_EQ(Constant(253), (Values{-0.25f, -0.25f, -0.25f, 1}));
    alpha->Test = AlphaState::TF_LESS;
    EXPECT_EQ(Constant(253), (Values{0.25f, 0.25f, 0.25f, -1}));
    ObjectPointer<PolygonOffsetState> offset = new PolygonOffsetState;
    offset->FillEnabled = true;
    offset->Scale = 1.0f;
    offset->Bias = 1.0f;
    renderer.SetPolygonOffsetState(offset);
    EXPECT_EQ(Constant(254), (Values{0, 0, 2.0f * 0.0015f, 0}));
    // Ids the renderer does not know leave the values alone.
    float values[4] = {7, 7, 7, 7};
    EXPECT_FALSE(renderer.SetConstant(255, values));
    EXPECT_FALSE(renderer.SetConstant(-1, values));
    EXPECT_EQ(Values(values, values + 4), (Values{7, 7, 7, 7}));
}

TEST_F(Constants, GeneratedIdsOfTheEffectsLightsMaterialAndBumps) {
    ObjectPointer<CoreEffect> effect = new CoreEffect("constants", nullptr);
    const auto spot = [&](float angle, float softRange) {
        ObjectPointer<Light> light = new Light(Light::LT_SPOT);
        light->SetAngle(angle);
        light->SetSoftRange(softRange);
        ObjectPointer<LightingAtom> atom = new LightingAtom("spot", light);
        effect->AddAtom(atom);
        return atom;
    };
    spot(0.75f, 0.25f);                                         // light 0: a soft edge
    spot(0.5f, 0.0f);                                           // light 1: a hard edge
    spot(0.0f, 0.5f);                                           // light 2: an edge of no width
    spot(0.5f, 0.0f)->SaveDiffuse = 0.25f;                      // light 3
    ObjectPointer<BumpAtom> bump = new BumpAtom("bumps", "b");  // bump 0, strength 0
    bump->BumpStrength = 0.0f;
    effect->AddAtom(bump);
    ASSERT_EQ(effect->BumpSlots.size(), 1u);
    renderer.SetAppliedEffect(effect);
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Refraction = 0.0f;
    renderer.SetMaterialState(material);

    const float outer = std::cos(0.75f), inner = std::cos(0.5f);
    const Values soft = Constant(117);
    ASSERT_EQ(soft.size(), 4u);
    EXPECT_FLOAT_EQ(soft[0], -outer);
    EXPECT_FLOAT_EQ(soft[1], 1.0f / (inner - outer));
    EXPECT_EQ(soft[2], 1.0f);
    EXPECT_FLOAT_EQ(soft[3], outer);
    // A hard edge writes only w.
    float values[4] = {7, 7, 7, 7};
    EXPECT_TRUE(renderer.SetConstant(118, values));
    EXPECT_EQ(Values(values, values + 3), (Values{7, 7, 7}));
    EXPECT_FLOAT_EQ(values[3], std::cos(0.5f));
    EXPECT_EQ(Constant(136), (Values{0, 0, 0.25f, 0.75f}));
    // Divisions by zero give the largest float, never an infinity: an edge of no width, an
    // index of refraction of 0, a bump strength of 0.
    const auto finite = [](const Values& v) {
        for (float x : v) {
            if (!std::isfinite(x)) return false;
        }
        return true;
    };
    const Values edge = Constant(119);
    EXPECT_TRUE(finite(edge));
    EXPECT_EQ(edge[1], FLT_MAX);
    const Values refraction = Constant(164);
    EXPECT_TRUE(finite(refraction));
    EXPECT_EQ(refraction[0], FLT_MAX);
    EXPECT_EQ(Constant(175)[2], FLT_MAX);
    EXPECT_TRUE(finite(Constant(174)));
    renderer.SetAppliedEffect(nullptr);
}

TEST_F(Constants, GeneratedIdsOfTheViewportAndTheStateBindings) {
    ObjectPointer<CoreEffect> effect = new CoreEffect("bindings", nullptr);
    renderer.SetAppliedEffect(effect);
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Emissive = ColorRGB(0.25f, 0.5f, 0.75f);
    material->Alpha = 0.5f;
    material->Shininess = 8.0f;
    renderer.SetMaterialState(material);

    // The viewport's offset in the window; a plain window mapping blends fully.
    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetViewport(0.25f, 0.75f, 1.0f, 0.5f);
    renderer.SetCamera(camera, false);
    EXPECT_EQ(Constant(157), (Values{-0.5f, -1.0f, 0, 0}));
    const Values mapping = Constant(158);
    EXPECT_EQ(Values(mapping.begin() + 2, mapping.end()), (Values{1, 0}));
    renderer.SetCamera(nullptr, false);

    EXPECT_EQ(Constant(179), (Values{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(Constant(220), (Values{8, 8, 8, 8}));
    // Without lights: black products with the material's alpha, zero eye-space vectors.
    for (int id : {180, 192, 203}) EXPECT_EQ(Constant(id), (Values{0, 0, 0, 0.5f})) << id;
    for (int id : {204, 211, 219}) EXPECT_EQ(Constant(id), (Values{0, 0, 0, 0})) << id;
    // Without texture matrices every unit and form is the identity.
    for (int id : {221, 238, 252}) EXPECT_EQ(Constant(id, 4), Rows(Matrix4f::IDENTITY)) << id;
    renderer.SetAppliedEffect(nullptr);
}

TEST_F(Constants, TextureSizesOfSlotsWithAndWithoutImages) {
    ObjectPointer<Geometry> mesh = QOR::Test::MakeMesh({{0, 0, 0}}, "m").Get();
    mesh->UpdateGS(0.0, true);
    CoreEffect* core = QOR::Test::MakeCore(*mesh, "sizes");
    core->GetPShader(0)->SetTextureQuantity(2);
    ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 4, 2, new unsigned char[24](), "sized", true);
    core->GetPShader(0)->GetTexture(0)->SetImage(image);
    core->TextureIndices = {0, 0};
    core->VRCs.emplace_back(141, 0, 1);
    core->VRCs.emplace_back(142, 1, 1);
    core->VRCs.emplace_back(156, 2, 1);  // beyond the slots
    renderer.DrawGeometry(mesh, false);
    ASSERT_EQ(renderer.Uploads.size(), 3u);
    EXPECT_EQ(renderer.Uploads[0], (Values{4, 2, 0, 1}));
    EXPECT_EQ(renderer.Uploads[1], (Values{1, 1, 0, 1}));
    EXPECT_EQ(renderer.Uploads[2], (Values{1, 1, 0, 1}));
}

TEST_F(Constants, UploadsFilterByIdAndSkipWhatTheProgramHolds) {
    ObjectPointer<CoreEffect> effect = new CoreEffect("first", nullptr);
    QOR::Test::GivePrograms(*effect, "shared");
    effect->LoadPrograms();
    effect->VRCs.emplace_back(ProgramConstant::MatrixType(5, 0), 0, 4);
    effect->VRCs.emplace_back(ProgramConstant::MATERIAL_DIFFUSE, 4, 1);
    effect->VNCs.emplace_back(6, Vector4f(1, 2, 3, 4));
    effect->PNCs.emplace_back(0, Vector4f(5, 6, 7, 8));

    renderer.UploadEffectConstants(effect, 1);
    EXPECT_EQ(renderer.Lines("Set"), (std::vector<std::string>{"SetVertexProgramConstants 0 0 4",
                                                               "SetVertexProgramConstants -1 6 1",
                                                               "SetPixelProgramConstants -1 0 1"}));
    // The fixed values went once; the computed ones go every time.
    renderer.Clear();
    renderer.UploadEffectConstants(effect, 2);
    EXPECT_EQ(renderer.Lines("Set"), (std::vector<std::string>{"SetVertexProgramConstants 0 4 1"}));

    // Another effect of the same program text writes its own fixed value into the register;
    // the first one then sends its value again, and only the one that differs.
    ObjectPointer<CoreEffect> second = new CoreEffect("second", nullptr);
    QOR::Test::GivePrograms(*second, "shared");
    second->LoadPrograms();
    EXPECT_EQ(second->GetVProgram(0), effect->GetVProgram(0));
    second->VNCs.emplace_back(6, Vector4f(9, 9, 9, 9));
    second->PNCs.emplace_back(0, Vector4f(5, 6, 7, 8));
    renderer.Clear();
    renderer.UploadEffectConstants(second, 2);
    renderer.UploadEffectConstants(effect, 2);
    EXPECT_EQ(renderer.Lines("Set"),
              (std::vector<std::string>{
                  "SetVertexProgramConstants -1 6 1", "SetPixelProgramConstants -1 0 1",
                  "SetVertexProgramConstants 0 4 1", "SetVertexProgramConstants -1 6 1"}));
    EXPECT_EQ(renderer.Uploads.back(), (Values{1, 2, 3, 4}));

    // Without the cache (Direct3D 9) every application sends the fixed values.
    renderer.SetConstantCache(false);
    ObjectPointer<CoreEffect> uncached = new CoreEffect("uncached", nullptr);
    QOR::Test::GivePrograms(*uncached, "uncached");
    uncached->LoadPrograms();
    uncached->VNCs.emplace_back(6, Vector4f(1, 2, 3, 4));
    renderer.Clear();
    renderer.UploadEffectConstants(uncached, 2);
    renderer.UploadEffectConstants(uncached, 2);
    EXPECT_EQ(renderer.Count("SetVertexProgramConstants -1 6 1"), 2);
    EXPECT_FALSE(uncached->FixedConstantsLoaded);
    // ... also for an effect whose fixed values a caching renderer has already sent.
    ASSERT_TRUE(effect->FixedConstantsLoaded);
    renderer.Clear();
    renderer.UploadEffectConstants(effect, 2);
    EXPECT_EQ(renderer.Count("SetVertexProgramConstants -1 6 1"), 1);
    EXPECT_EQ(renderer.Count("SetPixelProgramConstants -1 0 1"), 1);
}

// The register cache mirrors one device object of the program: a renderer that makes a new
// one (another renderer after the first was destroyed, or a reload) sends the fixed values
// again, though the effect and its programs outlive the renderer that sent them first.
TEST_F(Constants, ANewDeviceProgramGetsTheValuesAnEarlierOneHeld) {
    ObjectPointer<CoreEffect> effect = new CoreEffect("kept", nullptr);
    QOR::Test::GivePrograms(*effect, "kept");
    effect->LoadPrograms();
    effect->VNCs.emplace_back(6, Vector4f(1, 2, 3, 4));
    effect->PNCs.emplace_back(0, Vector4f(5, 6, 7, 8));
    Program* vertex = effect->GetVProgram(0);
    // The fixed values sent on loading what the renderer lacks and uploading.
    const auto upload = [&](QOR::Test::RecordingRenderer& r) {
        r.LoadVertexProgram(vertex);
        r.LoadPixelProgram(effect->GetPProgram(0));
        r.Clear();
        r.UploadEffectConstants(effect, -1);
        return r.Lines("Set");
    };
    const std::vector<std::string> both = {"SetVertexProgramConstants -1 6 1",
                                           "SetPixelProgramConstants -1 0 1"};
    {
        QOR::Test::RecordingRenderer first;
        first.Activate();
        EXPECT_EQ(upload(first), both);
        EXPECT_TRUE(upload(first).empty()) << "the device programs hold them";
        first.ReleaseAll();
    }
    QOR::Test::RecordingRenderer second;
    second.Activate();
    EXPECT_EQ(upload(second), both);
    // A reload of one program on the same renderer sends that program's value.
    second.ReleaseVertexProgram(vertex);
    EXPECT_EQ(upload(second), (std::vector<std::string>{"SetVertexProgramConstants -1 6 1"}));
    second.ReleaseAll();
    renderer.Activate();
}

TEST_F(Constants, PlainProgramsTakeTheirConstantsFromTheRenderer) {
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Emissive = ColorRGB(0.5f, 0.25f, 0);
    renderer.SetMaterialState(material);
    ObjectPointer<Geometry> mesh = QOR::Test::MakeMesh({{0, 0, 0}}, "m").Get();
    ObjectPointer<ShaderEffect> effect = new ShaderEffect(1);
    effect->SetVShader(0, new VertexShader(QOR::Test::VertexText("plain")));
    effect->SetPShader(0, new PixelShader(QOR::Test::PixelText("plain")));
    effect->LoadPrograms(0, 4, 8, 4, 16);
    effect->GetVProgram(0)->GetConstants().emplace_back(ProgramConstant::MATERIAL_EMISSIVE, 3, 1);
    mesh->AttachEffect(effect);
    renderer.DrawGeometry(mesh, false);
    ASSERT_EQ(renderer.Uploads.size(), 1u);
    EXPECT_EQ(renderer.Lines("SetVertexProgramConstants"),
              (std::vector<std::string>{"SetVertexProgramConstants 0 3 1"}));
    EXPECT_EQ(renderer.Uploads[0], (Values{0.5f, 0.25f, 0, 1}));
}

}  // namespace
}  // namespace QOR

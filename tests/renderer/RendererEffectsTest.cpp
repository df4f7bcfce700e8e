// Effect preparation: the light slots sent for each kind of light (every value, so that a
// reused slot keeps nothing of an earlier light), the texture matrices of projected, shadow,
// environment and remapped slots, and the extra passes started only while out of date and
// never nested.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "support/PipelineTestSupport.h"

namespace QOR {
namespace {

using Lines = std::vector<std::string>;

class Effects : public QOR::Test::PipelineFixture {
protected:
    Effects() {
        mesh = QOR::Test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "m").Get();
        mesh->UpdateGS(0.0, true);
        core = QOR::Test::MakeCore(*mesh, "prepared");
    }

    // Adds a texture atom with a slot and its pixel-shader texture of the given type.
    int AddSlot(TextureAtom* atom, int textureType = Texture::TEXTURE_2D) {
        const int slot = core->GetTextureSlotQuantity();
        core->TextureIndices.push_back(int32_t(core->Atoms.size()));
        core->Atoms.emplace_back(atom);
        PixelShader& pixel = *core->GetPShader(0);
        pixel.SetImageName(slot, "");
        pixel.GetTexture(slot)->SetType(textureType);
        return slot;
    }
    // Adds a lighting atom with the next light index.
    int AddLight(LightingAtom* atom) {
        core->LightingIndices.push_back(int32_t(core->Atoms.size()));
        core->Atoms.emplace_back(atom);
        return core->GetLightQuantity() - 1;
    }

    ObjectPointer<Geometry> mesh;
    CoreEffect* core;
};

TEST_F(Effects, EveryValueOfALightSlotIsSent) {
    ObjectPointer<Light> spot = new Light(Light::LT_SPOT);
    spot->Diffuse = ColorRGB(1, 1, 1);
    spot->Exponent = 8.0f;
    spot->DVector = Vector3f(0, -1, 0);
    AddLight(new LightingAtom("spot", spot));
    renderer.DrawGeometry(mesh, false);
    EXPECT_EQ(renderer.Lines("SetLightSpot"),
              (Lines{"SetLightSpotDirection 0 (-0, 1, -0)", "SetLightSpotExponent 0 (8)",
                     "SetLightSpotCutoff 0 (30)"}));

    // The slot now serves an ambient light: black diffuse and specular, the default
    // attenuation and no cone replace the spot's values; an omitted light sends nothing.
    ObjectPointer<Light> ambient = new Light(Light::LT_AMBIENT);
    ambient->Ambient = ColorRGB(0.5f, 0.5f, 0.5f);
    ambient->Diffuse = ColorRGB(1, 0, 0);
    ObjectPointer<Light> omitted = new Light(Light::LT_POINT);
    core->LightingIndices.clear();
    AddLight(new LightingAtom("ambient", ambient));
    AddLight(new LightingAtom("omitted", omitted));
    core->OmittedLights.insert(1);
    renderer.Clear();
    renderer.DrawGeometry(mesh, false);
    EXPECT_EQ(renderer.Lines("SetLight"),
              (Lines{"SetLightAmbient 0 (0.5, 0.5, 0.5)", "SetLightDiffuse 0 (0, 0, 0)",
                     "SetLightSpecular 0 (0, 0, 0)", "SetLightAttenuation 0 (1, 0, 0)",
                     "SetLightSpotExponent 0 (0)", "SetLightSpotCutoff 0 (180)"}));
}

TEST_F(Effects, TextureMatricesOfEachKindOfSlot) {
    ObjectPointer<Camera> viewer = new Camera(true);
    viewer->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    renderer.SetCamera(viewer, false);

    // A cube reflection: the view's rotation inverted, without translation.
    ObjectPointer<CubicReflectionAtom> reflection = new CubicReflectionAtom("env", "sky");
    AddSlot(reflection, Texture::TEXTURE_CUBE);
    // A remapped coordinate channel whose matrix is used inverted.
    ObjectPointer<TextureAtom> remapped = new TextureAtom("remapped", "r", 1);
    AddSlot(remapped);
    mesh->AddTCoordChannel(1, 0);
    TCoordChannel* channel = mesh->GetTCoordChannel(1);
    channel->Matrix = Matrix4f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    channel->ComposeMatrix = true;
    // A unit without a channel: an all-zero matrix.
    ObjectPointer<TextureAtom> unmapped = new TextureAtom("unmapped", "u", 5);
    AddSlot(unmapped);
    // No coordinate unit: no matrix; an unbound slot: no matrix.
    AddSlot(new TextureAtom("plain", "p", -1));
    const int unbound = AddSlot(new TextureAtom("unbound", "x", 0));
    core->UnboundSlots.insert(unbound);

    renderer.DrawGeometry(mesh, false);
    EXPECT_EQ(renderer.Lines("LoadTextureMatrix"),
              (Lines{"LoadTextureMatrix -1", "LoadTextureMatrix 1", "LoadTextureMatrix 5"}));
    ASSERT_EQ(renderer.TextureMatrices.size(), 3u);
    Matrix4f rotation = renderer.GetViewMatrix().Transpose();
    for (int i : {3, 7, 11, 12, 13, 14}) rotation.Data()[i] = 0.0f;
    EXPECT_EQ(renderer.TextureMatrices[0], rotation);
    EXPECT_EQ(renderer.TextureMatrices[1],
              Matrix4f(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1));
    EXPECT_EQ(renderer.TextureMatrices[2], Matrix4f());
    EXPECT_EQ(renderer.Count("BeginTextureMatrices"), 1);
    EXPECT_EQ(renderer.Count("EndTextureMatrices"), 1);
    renderer.SetCamera(nullptr, false);
}

TEST_F(Effects, ShadowMatricesCarryTheBiasOfTheirApi) {
    ObjectPointer<Light> light = new Light(Light::LT_POINT);
    ObjectPointer<ShadowLightingAtom> shadow = new ShadowLightingAtom("shadow", light);
    ObjectPointer<Camera> camera = new Camera(true);
    shadow->SetShadowCamera(camera);
    const int index = AddLight(shadow);
    const int slot = AddSlot(new TextureAtom("map", "map", 0));
    core->ShadowSlots[index] = slot;
    core->GetPShader(0)->GetTexture(slot)->SetImage(
        new Image(Image::IT_RGB888, 8, 4, new unsigned char[96](), "shadow-map", true));

    renderer.DrawGeometry(mesh, false);
    ASSERT_EQ(renderer.TextureMatrices.size(), 1u);
    const Matrix4f view = camera->GetViewMatrix() * camera->GetProjectionMatrix();
    const Matrix4f openGL(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);
    EXPECT_EQ(renderer.TextureMatrices[0], mesh->GetHomogeneousWorld() * view * openGL);

    // Direct3D 9: the v axis flipped, and no half-texel offset: the map was drawn through a
    // projection shifted by half a pixel, so its texel centres lie where OpenGL has them.
    renderer.SetApiKind(RA_D3D);
    renderer.Clear();
    renderer.DrawGeometry(mesh, false);
    const Matrix4f direct3D(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
    ASSERT_EQ(renderer.TextureMatrices.size(), 1u);
    EXPECT_EQ(renderer.TextureMatrices[0], mesh->GetHomogeneousWorld() * view * direct3D);
    renderer.SetApiKind(RA_OPENGL);

    // A cube shadow on a 2D map: the world matrix less the camera's location.
    shadow->Cubic = true;
    camera->SetLocation(Vector3f(1, 2, 3));
    renderer.Clear();
    renderer.DrawGeometry(mesh, false);
    Matrix4f shifted = mesh->GetHomogeneousWorld();
    shifted(3, 0) -= 1;
    shifted(3, 1) -= 2;
    shifted(3, 2) -= 3;
    ASSERT_EQ(renderer.TextureMatrices.size(), 1u);
    EXPECT_EQ(renderer.TextureMatrices[0], shifted);
}

TEST_F(Effects, PassesRunOnlyWhileOutOfDateAndNeverNested) {
    ObjectPointer<Light> light = new Light(Light::LT_POINT);
    std::vector<ObjectPointer<ShadowLightingAtom>> shadows;
    for (const char* name : {"ready", "stale1", "stale2", "unbound"}) {
        shadows.push_back(new ShadowLightingAtom(name, light));
        const int index = AddLight(shadows.back());
        core->ShadowSlots[index] = AddSlot(new TextureAtom(name, name, 0));
    }
    for (size_t i = 1; i < shadows.size(); ++i) shadows[i]->UpToDate = false;
    core->UnboundSlots.insert(3);
    renderer.DrawGeometry(mesh, false);
    EXPECT_TRUE(shadows[1]->UpToDate);
    EXPECT_TRUE(shadows[2]->UpToDate);
    EXPECT_FALSE(shadows[3]->UpToDate);  // its light was left out: no pass
    EXPECT_FALSE(renderer.IsDrawingShadowMaps());
    EXPECT_EQ(renderer.Drawn, (Lines{"m"}));

    // While a reflection pass runs, a refraction atom gets no pass.
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<PlanarRefractionAtom> refraction = new PlanarRefractionAtom("glass", "glass");
    refraction->Scene = scene.Get();
    core->RefractionIndex = int32_t(core->Atoms.size());
    core->RefractionSlot = AddSlot(refraction);
    refraction->UpToDate = false;
    renderer.SetPassFlags(false, false, true);
    renderer.DrawGeometry(mesh, false);
    EXPECT_FALSE(refraction->UpToDate);
    renderer.SetPassFlags(false, false, false);
    renderer.DrawGeometry(mesh, false);
    EXPECT_TRUE(refraction->UpToDate);
    EXPECT_TRUE(renderer.IsPlanarPass());
    EXPECT_FALSE(renderer.IsDrawingRefraction());

    // A dynamic cube with nothing to redraw is only marked up to date: no pass starts.
    ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("cube", "");
    cube->Dynamic = true;
    cube->Scene = scene.Get();
    cube->Origin = scene.Get();
    core->ReflectionIndex = int32_t(core->Atoms.size());
    core->ReflectionSlot = AddSlot(cube, Texture::TEXTURE_CUBE);
    cube->UpToDate = false;
    cube->UpdateMask = 0;
    renderer.DrawGeometry(mesh, false);
    EXPECT_TRUE(cube->UpToDate);
    EXPECT_TRUE(renderer.IsPlanarPass());
    cube->UpToDate = false;
    cube->UpdateMask = CubicTargets::ALL_FACES;
    renderer.DrawGeometry(mesh, false);
    EXPECT_TRUE(cube->UpToDate);
    EXPECT_FALSE(renderer.IsPlanarPass());
    EXPECT_EQ(renderer.GetCurrentGeometry(), nullptr);
}

TEST_F(Effects, BelowPartialTexturesTakeFixedFunctionEnvironments) {
    QOR::Test::RecordingRenderer weak;
    weak.FillProfile(AT_MINIMAL);
    weak.Activate();
    ObjectPointer<TextureAtom> added = new TextureAtom("added", "a", 0);
    added->BlendMode = TextureAtom::BM_ADD;
    AddSlot(added);
    ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("cube", "sky");
    cube->Dynamic = false;
    AddSlot(cube, Texture::TEXTURE_CUBE);
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Reflectance = 0.25f;
    core->Material = material;
    weak.DrawGeometry(mesh, false);
    EXPECT_EQ(weak.Lines("SetTextureEnvironment"),
              (Lines{"SetTextureEnvironment 2 (1, 1, 1, 1)",
                     "SetTextureEnvironment 3 (0.75, 0.75, 0.75, 1)"}));
    // The textures are unbound again after the draw.
    const auto draw = std::find(weak.Log.begin(), weak.Log.end(), "DrawElements");
    ASSERT_NE(draw, weak.Log.end());
    EXPECT_EQ(std::count(draw, weak.Log.end(), "OnDisableTexture 1"), 1);
    EXPECT_EQ(std::count(draw, weak.Log.end(), "OnDisableTexture 2"), 1);
    renderer.Activate();
}

}  // namespace
}  // namespace QOR

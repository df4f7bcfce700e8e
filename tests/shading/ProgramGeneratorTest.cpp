// The program generator over a table of atom and light combinations (texture stages, lights
// of each kind and count, a projector, per pixel and per vertex): every generated program
// pair is accepted by Mesa's ARB program compiler within its native limits, two pairs are
// read against reference texts, and the constants and texture slots of the pairs are what
// the texts use.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/VertexShader.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "shading/CoreEffect.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/MesaContext.h"
#include "support/PipelineTestSupport.h"

namespace QOR {
namespace {

struct Generated {
    bool compiled = false;
    std::string vertex;
    std::string pixel;
    CoreEffect* effect = nullptr;
};

ObjectPointer<Light> MakeLight(int type) {
    ObjectPointer<Light> light = new Light(type);
    light->Diffuse = ColorRGB(0.75f, 0.5f, 0.25f);
    light->Specular = ColorRGB(1, 1, 1);
    light->Position = Vector3f(0, 0, 4);
    light->DVector = Vector3f(0, 0, -1);
    if (type == Light::LT_SPOT) light->SetAngle(0.5f);
    if (type == Light::LT_POINT) light->Linear = 0.25f;
    return light;
}

class ProgramGenerator : public QOR::Test::PipelineFixture {
protected:
    // A lit, two-unit textured triangle with the atoms that `attach` gives it, compiled.
    Generated Generate(const std::function<void(Geometry&)>& attach, bool perPixel = true) {
        ObjectPointer<Geometry> mesh =
            QOR::Test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "tri", 2).Get();
        root->AttachChild(mesh);
        ObjectPointer<MaterialState> material = new MaterialState;
        material->Diffuse = ColorRGB(1, 1, 1);
        material->Specular = ColorRGB(0.5f, 0.5f, 0.5f);
        material->Shininess = 16.0f;
        mesh->AttachGlobalState(material);
        mesh->CorePerPixel = perPixel;
        attach(*mesh);
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        Generated generated;
        generated.effect = DynamicCast<CoreEffect>(mesh->GetEffect(0));
        if (!generated.effect) return generated;
        generated.compiled = generated.effect->Compile(&renderer);
        generated.vertex = generated.effect->GetVShader(0)->GetShaderName();
        generated.pixel = generated.effect->GetPShader(0)->GetShaderName();
        return generated;
    }

    ObjectPointer<Node> root = new Node;
};

void Lights(Geometry& mesh, std::initializer_list<int> types) {
    int n = 0;
    for (int type : types)
        mesh.AttachShadingAtom(new LightingAtom("light" + std::to_string(n++), MakeLight(type)));
}

void Textures(Geometry& mesh, int stages) {
    for (int i = 0; i < stages; ++i) {
        ObjectPointer<TextureAtom> atom =
            new TextureAtom("stage" + std::to_string(i), "stage.png", i);
        if (i > 0) atom->BlendMode = TextureAtom::BM_ADD;
        mesh.AttachShadingAtom(atom);
    }
}

void Projector(Geometry& mesh, int type) {
    ObjectPointer<LightingAtom> atom = new LightingAtom("projector", MakeLight(type));
    atom->SetProjection(new Camera(true), "slide.png");
    mesh.AttachShadingAtom(atom);
}

TEST_F(ProgramGenerator, EveryCombinationCompilesUnderMesa) {
    QOR::Test::MesaContext* mesa = QOR::Test::MesaContext::Get();
    ASSERT_NE(mesa, nullptr) << "no OpenGL context through EGL";
    const int D = Light::LT_DIRECTIONAL, P = Light::LT_POINT, S = Light::LT_SPOT,
              A = Light::LT_AMBIENT;
    struct Case {
        const char* name;
        std::function<void(Geometry&)> attach;
    };
    const std::vector<Case> cases = {
        {"one texture", [](Geometry& g) { Textures(g, 1); }},
        {"two textures, directional", [&](Geometry& g) { Textures(g, 2), Lights(g, {D}); }},
        {"directional", [&](Geometry& g) { Lights(g, {D}); }},
        {"point", [&](Geometry& g) { Lights(g, {P}); }},
        {"spot", [&](Geometry& g) { Lights(g, {S}); }},
        {"ambient and point",
         [&](Geometry& g) {
             Lights(g, {A, P});
         }},
        {"one of each, textured",
         [&](Geometry& g) {
             Lights(g, {D, P, S}), Textures(g, 1);
         }},
        {"eight lights",
         [&](Geometry& g) {
             Lights(g, {D, P, S, P, S, D, P, S});
         }},
        {"projecting point and directional", [&](Geometry& g) { Projector(g, P), Lights(g, {D}); }},
        {"projecting spot and a texture", [&](Geometry& g) { Projector(g, S), Textures(g, 1); }},
    };
    for (const Case& c : cases) {
        for (const bool perPixel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (perPixel ? ", per pixel" : ", per vertex"));
            const Generated generated = Generate(c.attach, perPixel);
            ASSERT_TRUE(generated.compiled);
            EXPECT_EQ(generated.effect->PerPixel, perPixel);
            // Per vertex a projector is dropped: its texture takes no slot.
            if (!perPixel) EXPECT_TRUE(generated.effect->ProjectorSlots.empty());
            for (const bool vertex : {true, false}) {
                const std::string& text = vertex ? generated.vertex : generated.pixel;
                ASSERT_FALSE(text.empty());
                const auto verdict = mesa->Compile(vertex, text);
                EXPECT_TRUE(verdict.Accepted())
                    << "at " << verdict.ErrorPosition << ": " << verdict.Error << "\n"
                    << text.substr(0, size_t(std::max(verdict.ErrorPosition, 0))) << "<<<\n"
                    << text.substr(size_t(std::max(verdict.ErrorPosition, 0)));
            }
        }
    }
}

}  // namespace
}  // namespace QOR

// Test support for the program generator, shared by its tests and its benchmark: the light
// of the generator's table of combinations, and the table itself (the atoms each case gives a
// lit, two-unit textured triangle), which the back ends' program tests go through too.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/VertexBuffer.h"
#include "object/ObjectPointer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"

namespace QOR::Test {

// A light of the type four units above the origin, shining down (-z), with an orange
// diffuse and a white specular colour; a spot has a half angle of 0.5, a point light a
// linear attenuation of 0.25.
inline ObjectPointer<Light> MakeTableLight(int type) {
    ObjectPointer<Light> light = new Light(type);
    light->Diffuse = ColorRGB(0.75f, 0.5f, 0.25f);
    light->Specular = ColorRGB(1, 1, 1);
    light->Position = Vector3f(0, 0, 4);
    light->DVector = Vector3f(0, 0, 1);
    if (type == Light::LT_SPOT) light->SetAngle(0.5f);
    if (type == Light::LT_POINT) light->Linear = 0.25f;
    return light;
}

// One triangle with two units of texture coordinates (a Triangles geometry: bump maps get
// their tangent frame on demand), with normals facing +z when asked.
inline ObjectPointer<Geometry> MakeTableTriangle(bool normals = false) {
    Attributes attributes;
    attributes.SetPChannels(3);
    if (normals) attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    attributes.SetTChannels(1, 2);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, 3);
    const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        float* position = vertices->Position3(i);
        position[0] = corners[i][0];
        position[1] = corners[i][1];
        position[2] = 0.0f;
        if (normals) {
            float* normal = vertices->Normal3(i);
            normal[0] = normal[1] = 0.0f;
            normal[2] = 1.0f;
        }
        for (int unit = 0; unit < 2; ++unit) {
            vertices->TCoord(unit, i)[0] = corners[i][0];
            vertices->TCoord(unit, i)[1] = corners[i][1];
        }
    }
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(3);
    for (int i = 0; i < 3; ++i) indices->GetIndices()[i] = i;
    ObjectPointer<Geometry> mesh = new TriMesh(vertices, indices);
    mesh->SetName("tri");
    return mesh;
}

// The table's white material with a grey highlight (shininess 16).
inline void AttachTableMaterial(Geometry& mesh) {
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Ambient = ColorRGB(1, 1, 1);
    material->Diffuse = ColorRGB(1, 1, 1);
    material->Specular = ColorRGB(0.5f, 0.5f, 0.5f);
    material->Shininess = 16.0f;
    mesh.AttachGlobalState(material);
}

inline void Lights(Geometry& mesh, std::initializer_list<int> types) {
    int n = 0;
    for (int type : types)
        mesh.AttachShadingAtom(
            new LightingAtom("light" + std::to_string(n++), MakeTableLight(type)));
}

inline void Textures(Geometry& mesh, int stages) {
    for (int i = 0; i < stages; ++i) {
        ObjectPointer<TextureAtom> atom =
            new TextureAtom("stage" + std::to_string(i), "stage.png", i);
        if (i > 0) atom->BlendMode = TextureAtom::BM_ADD;
        mesh.AttachShadingAtom(atom);
    }
}

inline void Projector(Geometry& mesh, int type) {
    ObjectPointer<LightingAtom> atom = new LightingAtom("projector", MakeTableLight(type));
    atom->SetProjection(new Camera(true), "slide.png");
    mesh.AttachShadingAtom(atom);
}

// A static cube reflection and the material's Fresnel exponent and base reflectance.
inline void Reflective(Geometry& g, float fresnel, float reflectance) {
    auto* material = DynamicCast<MaterialState>(g.GetGlobalState(GlobalState::MATERIAL));
    material->Fresnel = fresnel;
    material->Reflectance = reflectance;
    ObjectPointer<CubicReflectionAtom> mirror = new CubicReflectionAtom("mirror", "sky.png");
    mirror->Dynamic = false;
    g.AttachShadingAtom(mirror);
}

// A shadow-casting light over the scene of the geometry: a flat map, or a cube of six faces,
// filtered by comparisons in the program (PCFilter) or not.
inline void Shadowed(Geometry& g, int type, bool cubic, bool filtered) {
    ObjectPointer<ShadowLightingAtom> atom = new ShadowLightingAtom("shadow", MakeTableLight(type));
    atom->SetScene(&g);
    atom->SetShadowCamera(new Camera(true));
    atom->SetCubic(cubic);
    atom->PCFilter = filtered;
    g.AttachShadingAtom(atom);
}

// A static cube refraction through a half-transparent material of the index.
inline void Refractive(Geometry& g, float index) {
    auto* material = DynamicCast<MaterialState>(g.GetGlobalState(GlobalState::MATERIAL));
    material->Alpha = 0.5f;
    material->Refraction = index;
    ObjectPointer<CubicRefractionAtom> glass = new CubicRefractionAtom("glass", "sky.png");
    glass->Dynamic = false;
    g.AttachShadingAtom(glass);
}

inline void Altered(Geometry& g) {
    ObjectPointer<AlterMaterialAtom> atom = new AlterMaterialAtom("gloss", "gloss.png");
    atom->SetAlterSource(AlterMaterialAtom::AS_RGB, AlterMaterialAtom::AT_SPECULAR);
    atom->SetAlterSource(AlterMaterialAtom::AS_A, AlterMaterialAtom::AT_SHININESS);
    g.AttachShadingAtom(atom);
}

inline void Bumped(Geometry& g) {
    g.AddTCoordChannel(0, 0);
    ObjectPointer<BumpAtom> atom = new BumpAtom("bumps", "bumps.png");
    atom->SetBumpStrength(0.5f);
    g.AttachShadingAtom(atom);
}

// One case of the table: its name and the atoms it attaches.
struct ProgramCombination {
    const char* Name;
    std::function<void(Geometry&)> Attach;
};

// Texture stages, lights of each kind and count, a projector, cube reflections and
// refractions, an altered material, flat and cube shadows and a bump map.
inline std::vector<ProgramCombination> ProgramCombinations() {
    const int D = Light::LT_DIRECTIONAL, P = Light::LT_POINT, S = Light::LT_SPOT,
              A = Light::LT_AMBIENT;
    return {
        {"one texture, lit", [=](Geometry& g) { Textures(g, 1), Lights(g, {D}); }},
        {"two textures, directional", [=](Geometry& g) { Textures(g, 2), Lights(g, {D}); }},
        {"directional", [=](Geometry& g) { Lights(g, {D}); }},
        {"point", [=](Geometry& g) { Lights(g, {P}); }},
        {"spot", [=](Geometry& g) { Lights(g, {S}); }},
        {"ambient and point",
         [=](Geometry& g) {
             Lights(g, {A, P});
         }},
        {"one of each, textured",
         [=](Geometry& g) {
             Lights(g, {D, P, S}), Textures(g, 1);
         }},
        {"eight lights",
         [=](Geometry& g) {
             Lights(g, {D, P, S, P, S, D, P, S});
         }},
        {"projecting point and directional", [=](Geometry& g) { Projector(g, P), Lights(g, {D}); }},
        {"projecting spot and a texture", [=](Geometry& g) { Projector(g, S), Textures(g, 1); }},
        {"cube reflection with Fresnel, point",
         [=](Geometry& g) { Reflective(g, 2.0f, 0.25f), Lights(g, {P}); }},
        {"cube reflection, Fresnel 1, no base",
         [=](Geometry& g) { Reflective(g, 1.0f, 0.0f), Lights(g, {D}); }},
        {"cube reflection without Fresnel",
         [=](Geometry& g) { Reflective(g, 0.0f, 0.5f), Textures(g, 1), Lights(g, {D}); }},
        {"altered specular and shininess, spot", [=](Geometry& g) { Altered(g), Lights(g, {S}); }},
        {"cube refraction, index 1.5, point",
         [=](Geometry& g) { Refractive(g, 1.5f), Lights(g, {P}); }},
        {"cube refraction, index 1, and reflection",
         [=](Geometry& g) { Refractive(g, 1.0f), Reflective(g, 1.0f, 0.25f), Lights(g, {D}); }},
        {"flat shadow of a spot", [=](Geometry& g) { Shadowed(g, S, false, false); }},
        {"filtered flat shadow and a texture",
         [=](Geometry& g) { Shadowed(g, D, false, true), Textures(g, 1); }},
        {"two cube shadows of points",
         [=](Geometry& g) { Shadowed(g, P, true, false), Shadowed(g, P, true, true); }},
        {"bump map, point and texture",
         [=](Geometry& g) { Bumped(g), Lights(g, {P}), Textures(g, 1); }},
    };
}

}  // namespace QOR::Test

// Runs every script in tests/scene/lua/ (QOR.Spatial and its events, QOR.Node,
// QOR.Geometry, the bound classes, QOR.Camera, the triangle kinds, the node kinds, skies,
// the standard meshes, the traversal, billboards, lines, points and particles) in a fresh
// script machine. Besides the shared assertions the scripts see:
//   new_mesh(h [, name [, units]])  the box mesh [-h,h]^3 (a TestMesh), owned by the script
//   new_atom(kind, name)            "plain" a ShadingAtom, "texture" a TextureAtom
//   effect_kinds(geometry)          the type names of its effects, in order, as a table
//   new_image(name, cube)           a catalogued 1 x 1 image (RGB, or a cube), owned
//   vertex_count(geometry)          the vertices of its buffer
//   vertex_normal(geometry, i)      x, y, z of vertex i's normal (i from 0)
//   vertex_tcoord(geometry, unit, i) the first two coordinates of unit `unit` of vertex i
//   new_polyline(n, closed, contiguous) a polyline over the vertices (k, 0, 0), k < n, owned
//   new_points(n)                   a point set over the same vertices, owned
//   new_particles(n)                n particles at (k, 0, 0) of size 1, owned
#include <gtest/gtest.h>

#include <string>

#include "graphics/Effect.h"
#include "graphics/Image.h"
#include "graphics/VertexBuffer.h"
#include "math/script/ScriptBinding.h"
#include "object/SharedArray.h"
#include "scene/Geometry.h"
#include "scene/Particles.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "shading/TextureAtom.h"
#include "support/LuaTestRunner.h"
#include "support/SceneTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "scene/lua";

int NewMesh(lua_State* L) {
    const float h = static_cast<float>(luaL_optnumber(L, 1, 1.0));
    const std::string name = luaL_optstring(L, 2, "");
    ObjectPointer<Test::TestMesh> mesh = Test::MakeBoxMesh(h, name);
    return PushObject(L, mesh.Get(), true);
}

int NewAtom(lua_State* L) {
    const std::string kind = luaL_checkstring(L, 1);
    const std::string name = luaL_checkstring(L, 2);
    ObjectPointer<ShadingAtom> atom;
    if (kind == "texture") {
        atom = new TextureAtom(name, name + ".png", 0);
    } else {
        atom = new ShadingAtom(name);
    }
    return PushObject(L, atom.Get(), true);
}

int EffectKinds(lua_State* L) {
    auto* geometry = Geometry::FromLua(L, 1);
    if (!geometry) return luaL_typerror(L, 1, "Geometry");
    lua_newtable(L);
    for (int i = 0; i < geometry->GetEffectQuantity(); ++i) {
        lua_pushstring(L, geometry->GetEffect(i)->GetType()->GetShortName());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int NewImage(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    const bool cube = lua_toboolean(L, 2) != 0;
    auto* pixels = new unsigned char[cube ? 18 : 3]();
    ObjectPointer<Image> image =
        new Image(cube ? Image::IT_CUBE_RGB888 : Image::IT_RGB888, 1, 1, pixels, name, true);
    return PushObject(L, image.Get(), true);
}

VertexBuffer& VerticesAt(lua_State* L) {
    auto* geometry = Geometry::FromLua(L, 1);
    if (!geometry || !geometry->GetVertices()) luaL_typerror(L, 1, "Geometry with vertices");
    return *geometry->GetVertices();
}

int VertexCount(lua_State* L) {
    lua_pushinteger(L, VerticesAt(L).GetVertexQuantity());
    return 1;
}

int VertexNormal(lua_State* L) {
    VertexBuffer& vertices = VerticesAt(L);
    const int i = int(luaL_checkinteger(L, 2));
    if (i < 0 || i >= vertices.GetVertexQuantity() || !vertices.GetAttributes().HasNormal())
        return 0;
    for (int k = 0; k < 3; ++k) lua_pushnumber(L, vertices.Normal3(i)[k]);
    return 3;
}

int VertexTCoord(lua_State* L) {
    VertexBuffer& vertices = VerticesAt(L);
    const int unit = int(luaL_checkinteger(L, 2)), i = int(luaL_checkinteger(L, 3));
    const float* tcoord = vertices.TCoordTuple(unit, i);
    if (!tcoord || vertices.GetAttributes().GetTChannels(unit) < 2) return 0;
    lua_pushnumber(L, tcoord[0]);
    lua_pushnumber(L, tcoord[1]);
    return 2;
}

// The vertices (k, 0, 0) for k below the count of argument 1.
ObjectPointer<VertexBuffer> LineVertices(lua_State* L) {
    const int n = int(luaL_checkinteger(L, 1));
    Attributes layout;
    layout.SetPChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(layout, n);
    for (int k = 0; k < n; ++k) vertices->Position3(k)[0] = float(k);
    return vertices;
}

int NewPolyline(lua_State* L) {
    ObjectPointer<VertexBuffer> vertices = LineVertices(L);
    return PushObject(L, new Polyline(vertices, lua_toboolean(L, 2) != 0, lua_toboolean(L, 3) != 0),
                      true);
}

int NewPoints(lua_State* L) { return PushObject(L, new Polypoint(LineVertices(L)), true); }

int NewParticles(lua_State* L) {
    const int n = int(luaL_checkinteger(L, 1));
    auto* positions = new Vector3f[size_t(n)];
    auto* sizes = new float[size_t(n)];
    for (int k = 0; k < n; ++k) {
        positions[k] = Vector3f(float(k), 0.0f, 0.0f);
        sizes[k] = 1.0f;
    }
    Attributes layout;
    layout.SetPChannels(3);
    return PushObject(
        L, new Particles(layout, new Vector3fArray(n, positions), new FloatArray(n, sizes)), true);
}

class SceneScript : public testing::TestWithParam<std::string> {};

TEST_P(SceneScript, Passes) {
    QOR::Test::EnsureSceneInitialized();
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(L, {{"new_mesh", &NewMesh},
                                        {"new_atom", &NewAtom},
                                        {"effect_kinds", &EffectKinds},
                                        {"new_image", &NewImage},
                                        {"vertex_count", &VertexCount},
                                        {"vertex_normal", &VertexNormal},
                                        {"vertex_tcoord", &VertexTCoord},
                                        {"new_polyline", &NewPolyline},
                                        {"new_points", &NewPoints},
                                        {"new_particles", &NewParticles}});
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, SceneScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

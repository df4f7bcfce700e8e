// Runs every script in tests/scene/lua/ (QOR.Spatial and its events, QOR.Node,
// QOR.Geometry, the bound classes, QOR.Camera) in a fresh script machine. Besides the
// shared assertions the scripts see:
//   new_mesh(h [, name [, units]])  the box mesh [-h,h]^3 (a TestMesh), owned by the script
//   new_atom(kind, name)            "plain" a ShadingAtom, "texture" a TextureAtom
//   effect_kinds(geometry)          the type names of its effects, in order, as a table
#include <gtest/gtest.h>

#include <string>

#include "graphics/Effect.h"
#include "math/script/ScriptBinding.h"
#include "scene/Geometry.h"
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

class SceneScript : public testing::TestWithParam<std::string> {};

TEST_P(SceneScript, Passes) {
    QOR::Test::EnsureSceneInitialized();
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(
        L, {{"new_mesh", &NewMesh}, {"new_atom", &NewAtom}, {"effect_kinds", &EffectKinds}});
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, SceneScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

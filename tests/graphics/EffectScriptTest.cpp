// Runs every script in tests/graphics/lua/effects/ in a fresh script machine, with the
// shared assertions of tests/math/script/lua/support.lua, and reports each failed check with
// its script position. Besides the assertions the scripts see:
//   new_effect(name)                    a new Effect, pushed owned
//   new_shader_effect(passes, name)     a new ShaderEffect, pushed owned
//   new_lighting_effect(name)           a new LightingEffect, pushed owned
//   last_log(), clear_log()
#include <gtest/gtest.h>

#include <string>

#include "graphics/LightingEffect.h"
#include "graphics/ShaderEffect.h"
#include "scripting/VirtualMachine.h"
#include "support/EffectTestSupport.h"
#include "support/LuaTestRunner.h"

namespace QOR {
namespace {

constexpr const char* FOLDER = "graphics/lua/effects";

std::string NameArgument(lua_State* L, int index) {
    const char* name = lua_tostring(L, index);
    return name ? name : "";
}

template <class T> int PushNamed(lua_State* L, T* object, const std::string& name) {
    object->SetName(name);
    return PushObject(L, object, true);
}

int NewEffect(lua_State* L) { return PushNamed(L, new Effect, NameArgument(L, 1)); }
int NewShaderEffect(lua_State* L) {
    return PushNamed(L, new ShaderEffect(int(luaL_checkinteger(L, 1))), NameArgument(L, 2));
}
int NewLightingEffect(lua_State* L) { return PushNamed(L, new LightingEffect, NameArgument(L, 1)); }

class EffectScript : public testing::TestWithParam<std::string> {};

TEST_P(EffectScript, Passes) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(L, {{"new_effect", &NewEffect},
                                        {"new_shader_effect", &NewShaderEffect},
                                        {"new_lighting_effect", &NewLightingEffect}});
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, EffectScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

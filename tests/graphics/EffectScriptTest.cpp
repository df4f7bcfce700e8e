// Runs every script in tests/graphics/lua/effects/ in a fresh script machine, with the
// shared assertions of tests/math/script/lua/support.lua, and reports each failed check with
// its script position. Besides the assertions the scripts see:
//   new_effect(name)                    a new Effect, pushed owned
//   new_shader_effect(passes, name)     a new ShaderEffect, pushed owned
//   new_lighting_effect(name)           a new LightingEffect, pushed owned
//   last_log(), clear_log()
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/LightingEffect.h"
#include "graphics/ShaderEffect.h"
#include "scripting/VirtualMachine.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

const std::filesystem::path& ScriptFolder() {
    static const std::filesystem::path folder =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "graphics" / "lua" / "effects";
    return folder;
}

std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ScriptFolder())) {
        if (entry.path().extension() == ".lua") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int LastLog(lua_State* L) {
    std::string text = QOR::Test::LogCapture::Last();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int ClearLog(lua_State*) {
    QOR::Test::LogCapture::Entries().clear();
    return 0;
}

std::string NameArgument(lua_State* L, int index) {
    const char* name = lua_tostring(L, index);
    return name ? name : "";
}

template <class T>
int PushNamed(lua_State* L, T* object, const std::string& name) {
    object->SetName(name);
    return PushObject(L, object, true);
}

int NewEffect(lua_State* L) { return PushNamed(L, new Effect, NameArgument(L, 1)); }
int NewShaderEffect(lua_State* L) {
    return PushNamed(L, new ShaderEffect(int(luaL_checkinteger(L, 1))), NameArgument(L, 2));
}
int NewLightingEffect(lua_State* L) { return PushNamed(L, new LightingEffect, NameArgument(L, 1)); }

bool RunFile(lua_State* L, const std::filesystem::path& path, std::string& error) {
    std::string source;
    if (FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) source.append(buffer, n);
        std::fclose(file);
    } else {
        error = "cannot open " + path.string();
        return false;
    }
    const std::string chunk = "@" + path.filename().string();
    if (luaL_loadbuffer(L, source.data(), source.size(), chunk.c_str()) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error without a message";
        lua_pop(L, 1);
        return false;
    }
    return true;
}

class EffectScript : public testing::TestWithParam<std::string> {};

TEST_P(EffectScript, Passes) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    lua_register(L, "last_log", &LastLog);
    lua_register(L, "clear_log", &ClearLog);
    lua_register(L, "new_effect", &NewEffect);
    lua_register(L, "new_shader_effect", &NewShaderEffect);
    lua_register(L, "new_lighting_effect", &NewLightingEffect);

    std::string error;
    const auto support =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "math" / "script" / "lua" / "support.lua";
    ASSERT_TRUE(RunFile(L, support, error)) << error;
    if (!RunFile(L, ScriptFolder() / (GetParam() + ".lua"), error)) ADD_FAILURE() << error;

    lua_getglobal(L, "failures");
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, EffectScript, testing::ValuesIn(ScriptNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace QOR

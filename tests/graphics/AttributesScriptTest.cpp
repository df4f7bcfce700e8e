// Runs every script in tests/graphics/lua/attributes/ in a fresh script machine, with the
// shared assertions of tests/math/script/lua/support.lua, and reports each failed check with
// its script position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scripting/VirtualMachine.h"
#include "support/LogCapture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

const std::filesystem::path& ScriptFolder() {
    static const std::filesystem::path folder =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "graphics" / "lua" / "attributes";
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
    std::string text = Test::LogCapture::Last();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int ClearLog(lua_State*) {
    Test::LogCapture::Entries().clear();
    return 0;
}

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

class AttributesScript : public testing::TestWithParam<std::string> {};

TEST_P(AttributesScript, Passes) {
    ::QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    lua_register(L, "last_log", &LastLog);
    lua_register(L, "clear_log", &ClearLog);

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

INSTANTIATE_TEST_SUITE_P(Scripts, AttributesScript, testing::ValuesIn(ScriptNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace QOR

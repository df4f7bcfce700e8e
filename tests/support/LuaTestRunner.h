// LuaTestRunner: runs the Lua test files of a folder, one GoogleTest case per file. The
// caller opens the state (a bare value-type state or a full script machine, with its own
// loader and helper functions) and holds a LogCapture for last_log(); RunLuaTest then loads
// the shared assertions of tests/math/script/lua/support.lua, runs the file and reports
// every failed check with its script position ("Vector3.lua:12: ...").
//
// A runner reads:
//   class VectorScript : public testing::TestWithParam<std::string> {};
//   TEST_P(VectorScript, Passes) {
//       QOR::Test::LogCapture log;
//       ... open the state L, register the runner's own helpers ...
//       QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile("math/script/lua", GetParam()));
//   }
//   INSTANTIATE_TEST_SUITE_P(Scripts, VectorScript, QOR::Test::LuaTestFiles("math/script/lua"),
//                            QOR::Test::LuaTestName);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "support/LogCapture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR::Test {

// A folder of Lua tests, relative to tests/ ("graphics/lua/states").
inline std::filesystem::path LuaTestFolder(const std::string& folder) {
    return std::filesystem::path(QOR_TEST_SOURCE_DIR) / folder;
}

// The test file `name` (without ".lua") of a folder relative to tests/.
inline std::filesystem::path LuaTestFile(const std::string& folder, const std::string& name) {
    return LuaTestFolder(folder) / (name + ".lua");
}

// The sorted names (without ".lua") of the test files of a folder relative to tests/;
// support.lua holds the assertions and is no test of its own.
inline std::vector<std::string> LuaTestNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(LuaTestFolder(folder))) {
        if (entry.path().extension() == ".lua" && entry.path().filename() != "support.lua")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The parameters of a suite with one case per test file of the folder.
inline auto LuaTestFiles(const std::string& folder) {
    return testing::ValuesIn(LuaTestNames(folder));
}

// Names each case after its file, so that a failure reads "Scripts/VectorScript.Passes/Vector3".
inline std::string LuaTestName(const testing::TestParamInfo<std::string>& info) {
    return info.param;
}

// Registers C functions as globals of the state.
inline void RegisterLuaFunctions(lua_State* L, std::initializer_list<luaL_Reg> functions) {
    for (const luaL_Reg& function : functions) lua_register(L, function.name, function.func);
}

// Runs a file under a short chunk name ("@name.lua"), so that positions read "name.lua:12:".
inline bool RunLuaFile(lua_State* L, const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string chunk = "@" + path.filename().string();
    if (luaL_loadbuffer(L, source.data(), source.size(), chunk.c_str()) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error without a message";
        lua_pop(L, 1);
        return false;
    }
    return true;
}

namespace LuaTestDetail {

// last_log(): the newest entry of the running LogCapture, without its newline.
inline int LastLog(lua_State* L) {
    std::string text = LogCapture::Last();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

inline int ClearLog(lua_State*) {
    LogCapture::Entries().clear();
    return 0;
}

}  // namespace LuaTestDetail

// Gives the state last_log() and clear_log(), loads support.lua and then `preludes` (files
// a folder shares), runs `script` and reports each entry of the global `failures` table that
// support.lua fills, and any error that ended the file, as a failure of the running test.
inline void RunLuaTest(lua_State* L, const std::filesystem::path& script,
                       std::initializer_list<std::filesystem::path> preludes = {}) {
    ASSERT_NE(L, nullptr);
    RegisterLuaFunctions(
        L, {{"last_log", &LuaTestDetail::LastLog}, {"clear_log", &LuaTestDetail::ClearLog}});

    std::string error;
    ASSERT_TRUE(RunLuaFile(L, LuaTestFile("math/script/lua", "support"), error)) << error;
    for (const std::filesystem::path& prelude : preludes)
        ASSERT_TRUE(RunLuaFile(L, prelude, error)) << error;
    if (!RunLuaFile(L, script, error)) ADD_FAILURE() << error;

    lua_getglobal(L, "failures");
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace QOR::Test

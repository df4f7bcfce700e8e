// Runs every script in tests/math/script/lua/ (but the shared support.lua) in a state made
// by OpenValueTypes and reports each failed check with its script position. SCRATCH is a
// fresh folder for the scripts that need files.
#include "math/script/ScriptState.h"
#include "support/LuaTestRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

constexpr const char* FOLDER = "math/script/lua";

class LuaScript : public testing::TestWithParam<std::string> {};

TEST_P(LuaScript, Passes) {
    QOR::Test::LogCapture log;
    const QOR::Test::TempDir scratch;
    lua_State* L = OpenValueTypes();
    ASSERT_NE(L, nullptr);
    lua_pushstring(L, scratch.Path().c_str());
    lua_setglobal(L, "SCRATCH");
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    CloseScriptState(&L);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

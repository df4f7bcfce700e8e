// Runs every script in tests/graphics/lua/states/ in a fresh script machine, with the shared
// assertions of tests/math/script/lua/support.lua, and reports each failed check with its
// script position. Besides the assertions and ../state_support.lua the scripts see:
//   native_equal(a, b)   the native IsEqual of two states (names compared)
//   compare_names(s)     the state's CompareNames flag
#include <gtest/gtest.h>

#include <string>

#include "graphics/GlobalState.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"

namespace QOR {
namespace {

constexpr const char* FOLDER = "graphics/lua/states";

int NativeEqual(lua_State* L) {
    GlobalState* a = GlobalState::FromLua(L, 1);
    GlobalState* b = GlobalState::FromLua(L, 2);
    if (!a) return luaL_typerror(L, 1, "GlobalState");
    lua_pushboolean(L, a->IsEqual(b));
    return 1;
}

int CompareNames(lua_State* L) {
    GlobalState* state = GlobalState::FromLua(L, 1);
    if (!state) return luaL_typerror(L, 1, "GlobalState");
    lua_pushboolean(L, state->CompareNames);
    return 1;
}

class StateScript : public testing::TestWithParam<std::string> {};

TEST_P(StateScript, Passes) {
    ::QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(
        L, {{"native_equal", &NativeEqual}, {"compare_names", &CompareNames}});
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()),
                          {QOR::Test::LuaTestFile("graphics/lua", "state_support")});
}

INSTANTIATE_TEST_SUITE_P(Scripts, StateScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

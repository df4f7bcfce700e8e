// Opening and closing script states, the panic handler and print reaching the log file.
#include "math/script/ScriptState.h"
#include "math/script/SystemScript.h"
#include "support/TempDir.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

// Both globals are looked up by name, so the test covers what a script would find. Each lookup
// leaves its table on the stack until the settop(0).
TEST(ScriptState, OpensWithAnEmptyStackAndTheLibraries) {
    lua_State* L = OpenValueTypes();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    lua_getglobal(L, "QOR");
    ASSERT_TRUE(lua_istable(L, -1));
    lua_getfield(L, -1, "System");
    EXPECT_TRUE(lua_istable(L, -1));
    // The address serves as the table's identity. The table stays reachable through QOR, so no new
    // table can take the same address before the comparison below.
    const void* library = lua_topointer(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "Vector2f");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);

    EXPECT_TRUE(RegisterSystemLibrary(L));
    EXPECT_EQ(lua_gettop(L), 0);
    lua_getglobal(L, "QOR");
    lua_getfield(L, -1, "System");
    EXPECT_EQ(lua_topointer(L, -1), library) << "a second registration keeps the first table";
    CloseScriptState(&L);
    // Closing takes the address of the pointer so that it can clear the caller's variable as well.
    EXPECT_EQ(L, nullptr);
}

TEST(ScriptState, CloseIgnoresEmptyHolders) {
    CloseScriptState(nullptr);
    lua_State* empty = nullptr;
    CloseScriptState(&empty);
    EXPECT_EQ(empty, nullptr);
}

TEST(ScriptStateDeathTest, PanicIsLogged) {
    // The threadsafe style starts the test program again for the child, which runs this test body
    // from its top.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // lua_error is called with no lua_pcall around it, so Lua goes to the panic handler. The
    // message must reach stderr and the process must end with EXIT_FAILURE.
    EXPECT_EXIT(
        {
            lua_State* L = OpenValueTypes();
            lua_pushstring(L, "boom");
            lua_error(L);
        },
        testing::ExitedWithCode(EXIT_FAILURE),
        "Time = [0-9]+\\.[0-9][0-9][0-9] PANIC: unprotected error in call to Lua API \\(boom\\)");
}

TEST(ScriptStateDeathTest, PrintReachesTheLogFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QOR::Test::TempDir dir;
    // The child repeats these lines and so has its own folder and prefix. It therefore reads the
    // log file itself and reports through its exit code. 1.5 must come out without trailing zeros
    // and 1/3 as 0.333333.
    const std::string prefix = dir / "run_";
    // A fresh process, so that the log file is opened under this prefix.
    EXPECT_EXIT(
        {
            System::Strcpy(System::LogPrefix, sizeof System::LogPrefix, prefix.c_str());
            lua_State* L = OpenValueTypes();
            const int status = luaL_dostring(L, "print('hello', 1.5, 1/3, nil)");
            CloseScriptState(&L);
            const std::string log = QOR::Test::TempDir::Read(prefix + "Log.txt");
            const bool ok =
                status == 0 &&
                std::regex_match(
                    log, std::regex("Time = [0-9]+\\.[0-9]{3} hello\t1\\.5\t0\\.333333\tnil\n"));
            if (!ok) std::fprintf(stderr, "log file: [%s]\n", log.c_str());
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace QOR

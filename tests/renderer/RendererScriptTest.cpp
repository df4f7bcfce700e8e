// Runs the scripts of tests/renderer/lua/ (QOR.Renderer) in a fresh script machine with a live
// renderer (pushed twice) and the box of a destroyed one.
#include <gtest/gtest.h>

#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/RecordingRenderer.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "renderer/lua";

class RendererScript : public testing::TestWithParam<std::string> {};

TEST_P(RendererScript, Passes) {
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RecordingRenderer live;
    ASSERT_NE(live.PushToLua(&machine, false), 0);
    lua_setglobal(L, "renderer");
    live.PushToLua(&machine, true);
    lua_setglobal(L, "again");
    auto* dead = new QOR::Test::RecordingRenderer;
    ASSERT_NE(dead->PushToLua(&machine, false), 0);
    lua_setglobal(L, "dead");
    delete dead;
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    EXPECT_EQ(Renderer::FromLua(L, 0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RendererScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

TEST(RendererScriptClass, RegistersOnceAndCollectsOwnedRenderers) {
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    const int table = Renderer::GetClassTable(L);
    ASSERT_NE(table, 0);
    const void* first = lua_topointer(L, table);
    lua_pop(L, 1);
    EXPECT_TRUE(Renderer::RegisterClass(&machine));
    ASSERT_NE(Renderer::GetClassTable(L), 0);
    EXPECT_EQ(lua_topointer(L, -1), first);
    lua_pop(L, 1);

    // A renderer owned by its box dies with the box; pushing it again finds the same box.
    auto* owned = new QOR::Test::RecordingRenderer;
    const int index = owned->PushToLua(&machine, true);
    ASSERT_NE(index, 0);
    EXPECT_EQ(Renderer::FromLua(L, index), owned);
    const int again = owned->PushToLua(&machine, true);
    EXPECT_EQ(again, lua_gettop(L)) << "the box is pushed on top";
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace QOR

// Runs the scripts of tests/renderer/text/lua/ (QOR.Font, QOR.OutlineText, QOR.SolidText) in a
// script machine whose loader registers the text classes, with a recording renderer and its
// two fonts published as `renderer`, `font` (texture) and `vfont` (vector).
#include <gtest/gtest.h>

#include "renderer/text/Font.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/TextTestSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "renderer/text/lua";

int LoadTextClasses(lua_State* L) {
    return Font::RegisterTextClasses(VirtualMachine::FromState(L)) ? 1 : 0;
}

class TextScript : public ::QOR::Test::TextTest, public testing::WithParamInterface<std::string> {};

TEST_P(TextScript, Passes) {
    ::QOR::Test::LogCapture log;
    VirtualMachine machine(&LoadTextClasses);
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(Renderer.SetFont(0, "DejaVu Sans", 12, false, false));
    ASSERT_TRUE(Renderer.SetFont(1, "DejaVu Sans", 12, false, false));
    ASSERT_NE(Renderer.PushToLua(&machine, false), 0);
    lua_setglobal(L, "renderer");
    ASSERT_NE(Renderer.GetFont(0)->PushToLua(&machine, false), 0);
    lua_setglobal(L, "font");
    ASSERT_NE(Renderer.GetFont(1)->PushToLua(&machine, false), 0);
    lua_setglobal(L, "vfont");
    ::QOR::Test::RunLuaTest(L, ::QOR::Test::LuaTestFile(FOLDER, GetParam()));
    machine.Reset();
}

INSTANTIATE_TEST_SUITE_P(Scripts, TextScript, ::QOR::Test::LuaTestFiles(FOLDER),
                         ::QOR::Test::LuaTestName);

TEST(TextScriptClasses, RegistrationStopsAtTheFirstFailure) {
    ::QOR::Test::LogCapture log;
    EXPECT_FALSE(Font::RegisterTextClasses(nullptr));
    EXPECT_NE(
        ::QOR::Test::LogCapture::Last().find("VirtualMachine cannot instantiate QOR.Font class!"),
        std::string::npos);
}

}  // namespace
}  // namespace QOR

// Runs the scripts of tests/renderer/opengl/lua/ (QOR.OpenGLRenderer) in a fresh script
// machine with a live OpenGL window renderer.
#include <gtest/gtest.h>

#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/OpenGLTestSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "renderer/opengl/lua";

class OpenGLRendererScript : public QOR::Test::GLFixture,
                             public testing::WithParamInterface<std::string> {};

TEST_P(OpenGLRendererScript, Passes) {
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    ASSERT_NE(window->PushToLua(&machine, false), 0);
    lua_setglobal(L, "renderer");
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, OpenGLRendererScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

// Runs the scripts of tests/renderer/d3d9/lua/ (QOR.Dx9Renderer) in a fresh script machine
// with a Direct3D 9 window renderer on the device layer (surfaceless EGL, no display).
#include <gtest/gtest.h>

#include <memory>

#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "scripting/VirtualMachine.h"
#include "support/Dx9TestSupport.h"
#include "support/LogCapture.h"
#include "support/LuaTestRunner.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

// Used both to list the scripts and to open them, so the two cannot drift apart.
constexpr const char* FOLDER = "renderer/d3d9/lua";

// Runs one test for each script file, the parameter being the script's name. SetUp builds a device
// owner and then a window renderer that shares its device.
class Dx9RendererScript : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        QOR::Test::EnsureDx9EngineStarted();
        RendererRequest request;
        request.config = {2, 2, 0, 0, 0, 64, 64, nullptr, RA_D3D};
        m_owner.reset(RendererFactory::CreateRenderer(RA_D3D, request));
        // Without an owner the machine lacks the graphics support, so the test is skipped. Once an
        // owner exists, a missing window counts as a failure.
        if (!m_owner) GTEST_SKIP() << "no OpenGL context for the device layer";
        request.config.sharedRenderer = m_owner.get();
        // The cast is unchecked and relies on the request for RA_D3D. A null result stays null and
        // is caught below.
        m_window.reset(static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        // The window goes first because it uses the owner's device.
        m_window.reset();
        m_owner.reset();
    }
    std::unique_ptr<Renderer> m_owner;
    std::unique_ptr<Dx9Renderer> m_window;
};

TEST_P(Dx9RendererScript, Passes) {
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    ASSERT_NE(m_window->PushToLua(&machine, false), 0);
    lua_setglobal(L, "renderer");
    // Pushes the same renderer a second time, so scripts have two separately pushed values to
    // compare.
    ASSERT_NE(m_window->PushToLua(&machine, false), 0);
    lua_setglobal(L, "again");
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Dx9RendererScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

// A renderer that goes while its box lives leaves an empty box behind.
TEST(Dx9RendererScriptBox, ABoxOutlivesItsRendererSafely) {
    QOR::Test::EnsureDx9EngineStarted();
    QOR::Test::LogCapture log;
    auto device = std::make_shared<Dx9::Dx9TraceDevice>();
    RendererConfig config{2, 2, 0, 1, 0, 64, 64, nullptr, RA_D3D};
    auto owner = std::make_unique<Dx9Renderer>(nullptr, config, device);
    config.sharedRenderer = owner.get();
    int handle = 0;
    // The address of a local integer serves as a window handle that is not null. The device is
    // passed to the owner alone, and the window reaches it through sharedRenderer.
    auto window = std::make_unique<Dx9Renderer>(&handle, config, nullptr);
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(window->PushToLua(&machine, false), 0);
    EXPECT_EQ(Dx9Renderer::FromLua(L, -1), window.get());
    lua_setglobal(L, "renderer");
    window.reset();
    lua_getglobal(L, "renderer");
    EXPECT_EQ(Dx9Renderer::FromLua(L, -1), nullptr);
    lua_pop(L, 1);
    // The inner pcall catches the error, so the chunk itself succeeds and leaves two results: the
    // status at -2 and the message at -1.
    ASSERT_EQ(luaL_dostring(L, "return pcall(function() return renderer:Version() end)"), 0);
    EXPECT_FALSE(lua_toboolean(L, -2)) << "a method on an empty box is a script error";
}

}  // namespace
}  // namespace QOR

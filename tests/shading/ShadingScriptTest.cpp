// Runs every script in tests/shading/lua/ (the script classes of the shading atoms) in a
// fresh script machine. Besides the shared assertions the scripts see:
//   new_image(name, alpha)  a catalogued 1 x 1 image, RGBA with alpha, else RGB; owned
#include <gtest/gtest.h>

#include <string>

#include "graphics/Image.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/SceneTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "shading/lua";

int NewImage(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    const bool alpha = lua_toboolean(L, 2) != 0;
    auto* pixels = new unsigned char[alpha ? 4 : 3]();
    ObjectPointer<Image> image =
        new Image(alpha ? Image::IT_RGBA8888 : Image::IT_RGB888, 1, 1, pixels, name, true);
    return PushObject(L, image.Get(), true);
}

class ShadingScript : public testing::TestWithParam<std::string> {};

TEST_P(ShadingScript, Passes) {
    QOR::Test::EnsureSceneInitialized();
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(L, {{"new_image", &NewImage}});
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ShadingScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

// Runs every script in tests/graphics/lua/resources/ (QOR.Image and QOR.Texture) in a fresh
// script machine, with fresh image and texture catalogs and a temporary search directory,
// after the shared assertions of tests/math/script/lua/support.lua. Besides the assertions
// the scripts see:
//   new_image(name, format, width, height, catalog)  a 2D image with zeroed pixels, owned
//   texture_state(texture)   its upToDate flag and its change bits
//   temp_path(name)          a path in the search directory; files there are found by name
#include <gtest/gtest.h>

#include <string>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "math/script/ScriptBinding.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/ImageTestSupport.h"
#include "support/LuaTestRunner.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

constexpr const char* FOLDER = "graphics/lua/resources";

std::string g_folder;

int NewImage(lua_State* L) {
    const int32_t format = ScriptToInt(L, 2);
    const int width = ScriptToInt(L, 3), height = ScriptToInt(L, 4);
    const uint64_t raw = Image::ComputeRawSize(format, width, height, 1);
    const ObjectPointer<Image> image =
        new Image(format, width, height, new unsigned char[raw ? raw : 1](), luaL_checkstring(L, 1),
                  lua_toboolean(L, 5) != 0);
    return PushObject(L, image.Get(), true);
}

int TextureState(lua_State* L) {
    Texture* texture = Texture::FromLua(L, 1);
    if (!texture) return luaL_typerror(L, 1, "Texture");
    lua_pushboolean(L, texture->IsUpToDate());
    lua_pushinteger(L, texture->GetChanges());
    return 2;
}

int TempPath(lua_State* L) {
    const std::string path = g_folder + "/" + luaL_checkstring(L, 1);
    lua_pushstring(L, path.c_str());
    return 1;
}

class ResourceScript : public testing::TestWithParam<std::string> {};

TEST_P(ResourceScript, Passes) {
    QOR::Test::CatalogScope catalogs;
    QOR::Test::TempDir folder;
    g_folder = folder.Path();
    System::InsertDirectory(folder.Path().c_str());
    QOR::Test::LogCapture log;
    {
        VirtualMachine machine;
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        QOR::Test::RegisterLuaFunctions(
            L,
            {{"new_image", &NewImage}, {"texture_state", &TextureState}, {"temp_path", &TempPath}});
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
    // Every texture the script made is gone with the machine; the catalog holds no dead one.
    EXPECT_EQ(catalogs.Textures.GetQuantity(), 0);
    System::RemoveDirectory(folder.Path().c_str());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ResourceScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

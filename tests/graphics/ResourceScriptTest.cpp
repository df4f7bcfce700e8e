// Runs every script in tests/graphics/lua/resources/ (QOR.Image and QOR.Texture) in a fresh
// script machine, with fresh image and texture catalogs and a temporary search directory,
// after the shared assertions of tests/math/script/lua/support.lua. Besides the assertions
// the scripts see:
//   new_image(name, format, width, height, catalog)  a 2D image with zeroed pixels, owned
//   texture_state(texture)   its upToDate flag and its change bits
//   temp_path(name)          a path in the search directory; files there are found by name
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "math/script/ScriptBinding.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

const std::filesystem::path& ScriptFolder() {
    static const std::filesystem::path folder =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "graphics" / "lua" / "resources";
    return folder;
}

std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ScriptFolder())) {
        if (entry.path().extension() == ".lua") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string g_folder;

int LastLog(lua_State* L) {
    std::string text = Test::LogCapture::Last();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int ClearLog(lua_State*) {
    Test::LogCapture::Entries().clear();
    return 0;
}

int NewImage(lua_State* L) {
    const int32_t format = ScriptToInt(L, 2);
    const int width = ScriptToInt(L, 3), height = ScriptToInt(L, 4);
    const uint64_t raw = Image::ComputeRawSize(format, width, height, 1);
    const ObjectPointer<Image> image = new Image(format, width, height, new unsigned char[raw ? raw : 1](),
                                                 luaL_checkstring(L, 1), lua_toboolean(L, 5) != 0);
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

// Loads a file under a short chunk name ("name.lua"), so positions read "name.lua:12:".
bool RunFile(lua_State* L, const std::filesystem::path& path, std::string& error) {
    std::string source = Test::TempDir::Read(path.string());
    if (source.empty()) {
        error = "cannot read " + path.string();
        return false;
    }
    const std::string chunk = "@" + path.filename().string();
    if (luaL_loadbuffer(L, source.data(), source.size(), chunk.c_str()) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error without a message";
        lua_pop(L, 1);
        return false;
    }
    return true;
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
        lua_register(L, "last_log", &LastLog);
        lua_register(L, "clear_log", &ClearLog);
        lua_register(L, "new_image", &NewImage);
        lua_register(L, "texture_state", &TextureState);
        lua_register(L, "temp_path", &TempPath);

        std::string error;
        const auto support =
            std::filesystem::path(QOR_TEST_SOURCE_DIR) / "math" / "script" / "lua" / "support.lua";
        ASSERT_TRUE(RunFile(L, support, error)) << error;
        if (!RunFile(L, ScriptFolder() / (GetParam() + ".lua"), error)) ADD_FAILURE() << error;

        lua_getglobal(L, "failures");
        const int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    // Every texture the script made is gone with the machine; the catalog holds no dead one.
    EXPECT_EQ(catalogs.Textures.GetQuantity(), 0);
    System::RemoveDirectory(folder.Path().c_str());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ResourceScript, testing::ValuesIn(ScriptNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace QOR

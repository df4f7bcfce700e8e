// The script classes of the media layer (QOR.MediaManager, QOR.SceneIO, QOR.ImageIO,
// QOR.MovieIO), run
// from the Lua files of tests/media/lua in a window's machine: preferences are the
// application machine's whatever machine asks.
//
// Helpers of the scripts:
//   scene_file(name [, camera])  writes a native scene (a node of that name, and a camera node
//                                named camera when given) and answers its path
//   temp_path(name)              a path in the test's own folder
//   sample_path(name)            a sample image of tests/data/media
//   update_movies()              one MovieIO::UpdateMovies
#include <gtest/gtest.h>

#include <string>

#include "MediaTestSupport.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "object/Stream.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/TempDir.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "media/lua";

// Upvalue 1: the test's folder.
int TempPath(lua_State* L) {
    const std::string path =
        std::string(lua_tostring(L, lua_upvalueindex(1))) + "/" + luaL_checkstring(L, 1);
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

int SamplePath(lua_State* L) {
    const std::string path =
        std::string(QOR_TEST_SOURCE_DIR) + "/data/media/" + luaL_checkstring(L, 1);
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

int SceneFile(lua_State* L) {
    const std::string path =
        std::string(lua_tostring(L, lua_upvalueindex(1))) + "/" + luaL_checkstring(L, 1) + ".qors";
    Stream stream;
    ObjectPointer<Node> scene = new Node;
    scene->SetName(luaL_checkstring(L, 1));
    stream.Insert(scene);
    ObjectPointer<Node> camera;
    if (lua_isstring(L, 2)) {
        camera = new Node;
        camera->SetName(lua_tostring(L, 2));
        stream.Insert(camera);
    }
    if (!stream.SaveFile(path)) return luaL_error(L, "cannot write %s", path.c_str());
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

// Updates every movie once (the first update of a movie sets it up).
int UpdateMovies(lua_State*) {
    MovieIO::GetInstance()->UpdateMovies();
    return 0;
}

class MediaScript : public testing::TestWithParam<std::string> {};

TEST_P(MediaScript, Passes) {
    QOR::Test::EnsureMediaStarted();
    const std::string saved = MediaManager::FormatPrefs();
    QOR::Test::LogCapture log;
    QOR::Test::TempDir dir;
    {
        VirtualMachine window(&MediaManager::RegisterScriptClasses);
        lua_State* L = window.GetState();
        ASSERT_NE(L, nullptr);
        for (const luaL_Reg& helper :
             {luaL_Reg{"temp_path", &TempPath}, luaL_Reg{"scene_file", &SceneFile}}) {
            lua_pushstring(L, dir.Path().c_str());
            lua_pushcclosure(L, helper.func, 1);
            lua_setglobal(L, helper.name);
        }
        lua_register(L, "sample_path", &SamplePath);
        lua_register(L, "update_movies", &UpdateMovies);
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
    QOR::Test::RunInApplication("QOR.__prefs = {}");
    QOR::Test::RunInApplication("for k, v in pairs({\n" + saved + "\n}) do QOR.__prefs[k] = v end");
}

INSTANTIATE_TEST_SUITE_P(Scripts, MediaScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

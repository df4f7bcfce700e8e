// Runs every script in tests/scripting/lua/ in a real VirtualMachine (with the probe classes
// as its external loader), after the shared assertions of tests/math/script/lua/support.lua,
// and reports each failed check with its script position.
//
// Besides last_log() and clear_log(), the scripts get:
//   new_probe(name), new_child(name), new_record(name), new_controller(name)
//       a new native object, pushed owned (its box keeps it alive until collected);
//   destroy_native(box)   deletes the boxed object natively, whatever holds it;
//   collect()             a full garbage collection;
//   live(id)              whether an object with that ID is alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/ObjectTestSupport.h"
#include "support/ScriptProbe.h"
#include "support/TempDir.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

const std::filesystem::path& ScriptFolder() {
    static const std::filesystem::path folder =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "scripting" / "lua";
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

// The log of the running script, one entry per message.
std::vector<std::string>& LogEntries() {
    static std::vector<std::string> entries;
    return entries;
}

int RecordLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    LogEntries().push_back(text);
    return length;
}

int LastLog(lua_State* L) {
    std::string text = LogEntries().empty() ? std::string() : LogEntries().back();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int ClearLog(lua_State*) {
    LogEntries().clear();
    return 0;
}

std::string NameArgument(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    return name ? name : "";
}

int NewProbe(lua_State* L) { return PushObject(L, new Test::ScriptProbe(NameArgument(L)), true); }

int NewChild(lua_State* L) {
    auto* child = new Test::ScriptProbeChild;
    child->SetName(NameArgument(L));
    return PushObject(L, child, true);
}

int NewRecord(lua_State* L) { return PushObject(L, new Test::TestRecord(NameArgument(L)), true); }

int NewController(lua_State* L) {
    return PushObject(L, new Test::TestController(NameArgument(L)), true);
}

int DestroyNative(lua_State* L) {
    delete ObjectFromLua(L, 1);
    return 0;
}

int Collect(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

int Live(lua_State* L) {
    lua_pushboolean(L, Object::FindInUse(static_cast<uint32_t>(lua_tonumber(L, 1))) != nullptr);
    return 1;
}

// Loads a file under a short chunk name ("name.lua"), so positions read "name.lua:12:".
bool RunScript(lua_State* L, const std::filesystem::path& path, std::string& error) {
    std::string source;
    if (FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) source.append(buffer, n);
        std::fclose(file);
    } else {
        error = "cannot open " + path.string();
        return false;
    }
    std::string chunk = path.filename().string();
    chunk.insert(chunk.begin(), '@');
    if (luaL_loadbuffer(L, source.data(), source.size(), chunk.c_str()) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error without a message";
        lua_pop(L, 1);
        return false;
    }
    return true;
}

class LuaMachineScript : public testing::TestWithParam<std::string> {};

TEST_P(LuaMachineScript, Passes) {
    QOR::Test::EnsureMainInitialized();
    LogEntries().clear();
    struct LogGuard {
        int (*previous)(const char*, ...) = System::LogFunction;
        LogGuard() { System::LogFunction = &RecordLog; }
        ~LogGuard() { System::LogFunction = previous; }
    } logGuard;
    const QOR::Test::TempDir scratch;
    VirtualMachine machine(&QOR::Test::LoadProbeClasses, false);
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    lua_register(L, "last_log", &LastLog);
    lua_register(L, "clear_log", &ClearLog);
    lua_register(L, "new_probe", &NewProbe);
    lua_register(L, "new_child", &NewChild);
    lua_register(L, "new_record", &NewRecord);
    lua_register(L, "new_controller", &NewController);
    lua_register(L, "destroy_native", &DestroyNative);
    lua_register(L, "collect", &Collect);
    lua_register(L, "live", &Live);
    lua_pushstring(L, scratch.Path().c_str());
    lua_setglobal(L, "SCRATCH");

    const std::filesystem::path support =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "math" / "script" / "lua" / "support.lua";
    std::string error;
    ASSERT_TRUE(RunScript(L, support, error)) << error;
    if (!RunScript(L, ScriptFolder() / (GetParam() + ".lua"), error)) ADD_FAILURE() << error;

    lua_getglobal(L, "failures");
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaMachineScript, testing::ValuesIn(ScriptNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace QOR

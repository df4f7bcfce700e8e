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

#include <string>

#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/ObjectTestSupport.h"
#include "support/ScriptProbe.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

constexpr const char* FOLDER = "scripting/lua";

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

class LuaMachineScript : public testing::TestWithParam<std::string> {};

TEST_P(LuaMachineScript, Passes) {
    QOR::Test::EnsureMainInitialized();
    QOR::Test::LogCapture log;
    const QOR::Test::TempDir scratch;
    VirtualMachine machine(&QOR::Test::LoadProbeClasses, false);
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(L, {{"new_probe", &NewProbe},
                                        {"new_child", &NewChild},
                                        {"new_record", &NewRecord},
                                        {"new_controller", &NewController},
                                        {"destroy_native", &DestroyNative},
                                        {"collect", &Collect},
                                        {"live", &Live}});
    lua_pushstring(L, scratch.Path().c_str());
    lua_setglobal(L, "SCRATCH");
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaMachineScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR

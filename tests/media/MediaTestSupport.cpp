/*
 * Keeps one application script machine and the media services ready for the tests, and gives them
 * small helpers. Start-up runs once per process, while the machine and the services are looked at
 * on each EnsureMediaStarted and made again when a test has taken them down. The script helpers
 * reach the machine through ApplicationMachine, so they too make it on demand.
 */
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "media/MediaManager.h"
#include "object/Main.h"
#include "object/Object.h"
#include "object/Stream.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR::Test {

ObjectPointer<TriMesh> MakeOneTriangleMesh() {
    Attributes attributes;
    attributes.SetPChannels(3);
    return new TriMesh(new VertexBuffer(attributes, 3), new IndexBuffer(3));
}

namespace {

VirtualMachine*& MachineSlot() {
    static VirtualMachine* machine = nullptr;
    return machine;
}

// Stops the services and destroys the machine when the tests are done, so that nothing the
// media layer made outlives them.
class MediaEnvironment : public testing::Environment {
public:
    void TearDown() override {
        MediaManager::Terminate();
        DestroyApplicationMachine();
    }
};

}  // namespace

void EnsureMediaStarted() {
    // The static's initialiser runs once, so the environment, which googletest then owns, is not
    // added twice; the steps after it run on every call.
    static const bool started = [] {
        if (!Object::FindFactory("Node")) Main::Initialize();
        testing::AddGlobalTestEnvironment(new MediaEnvironment);
        return true;
    }();
    (void)started;
    // The machine comes before the services because it holds the preferences.
    ApplicationMachine();
    if (!MediaManager::IsInitialized()) MediaManager::Initialize();
}

VirtualMachine* ApplicationMachine() {
    VirtualMachine*& machine = MachineSlot();
    if (!VirtualMachine::IsValid(machine)) {
        MediaManager::RegisteringApplicationMachine = true;
        machine = new VirtualMachine(&MediaManager::RegisterScriptClasses);
        MediaManager::RegisteringApplicationMachine = false;
    }
    return machine;
}

void DestroyApplicationMachine() {
    VirtualMachine*& machine = MachineSlot();
    if (VirtualMachine::IsValid(machine)) delete machine;
    machine = nullptr;
}

bool RunInApplication(const std::string& chunk) {
    lua_State* L = ApplicationMachine()->GetState();
    // Going back to this top takes off the chunk's results or its error message, so calls leave
    // nothing on the stack.
    const int top = lua_gettop(L);
    const bool ran = luaL_dostring(L, chunk.c_str()) == 0;
    if (!ran) ADD_FAILURE() << lua_tostring(L, -1);
    lua_settop(L, top);
    return ran;
}

std::string NativeFileBytes(std::initializer_list<Object*> objects) {
    Stream stream;
    for (Object* object : objects) stream.Insert(object);
    char* buffer = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(stream.Save(buffer, length));
    // Save's buffer does not include the version label, so the label goes in front here.
    std::string bytes(StreamVersion::LABEL, StreamVersion::LABEL_LENGTH);
    bytes.append(buffer, length);
    delete[] buffer;
    return bytes;
}

std::string PrefEntry(const std::string& name) {
    lua_State* L = ApplicationMachine()->GetState();
    const int top = lua_gettop(L);
    // A missing entry answers the text "nil", so "(failed)" means that the chunk did not run.
    const std::string chunk = "local v = QOR.__prefs[\"" + name +
                              "\"] if v == nil then return 'nil' end "
                              "return type(v) .. ' ' .. tostring(v)";
    std::string entry = "(failed)";
    if (luaL_dostring(L, chunk.c_str()) == 0 && lua_isstring(L, -1)) entry = lua_tostring(L, -1);
    lua_settop(L, top);
    return entry;
}

bool IsMapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(fileName) != std::string::npos;
}

}  // namespace QOR::Test

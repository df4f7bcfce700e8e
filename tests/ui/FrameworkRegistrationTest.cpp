// The type records, factories and script classes that the framework's classes and a group
// of other classes set up before the program starts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "object/Main.h"
#include "object/RuntimeType.h"
#include "object/Stream.h"
#include "scripting/VirtualMachine.h"
#include "support/LogCapture.h"
#include "support/ToolkitTestSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

// Every class of a script machine by type name, from its registry of classes
// (QOR.__classes: metatable -> type record).
std::map<std::string, const RuntimeType*> RegisteredTypes(VirtualMachine& machine) {
    std::map<std::string, const RuntimeType*> types;
    lua_State* L = machine.GetState();
    // Remembers the stack height so that whatever is pushed below can be dropped in one step at
    // the end.
    const int top = lua_gettop(L);
    const int classes = machine.GetClassesTable();
    if (!classes) return types;
    // A nil key makes lua_next start with the first entry.
    lua_pushnil(L);
    while (lua_next(L, classes) != 0) {
        // The value is on top with its key below it. Values that are not light userdata are
        // skipped, since only those are read as type records.
        if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
            const auto* type = static_cast<const RuntimeType*>(lua_touserdata(L, -1));
            types[type->GetName()] = type;
        }
        // Pops the value only; lua_next needs the key to find the following entry.
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return types;
}

TEST(FrameworkRegistration, TypeRecordsNameTheirBases) {
    QOR::Test::LogCapture log;
    VirtualMachine machine(&QOR::Test::LoadToolkitClasses);
    const auto types = RegisteredTypes(machine);
    struct Row {
        const char* type;
        const char* base;
    };
    const Row rows[] = {
        {"QOR.ViewContainer", "QOR.Object"},
        {"QOR.EventHandler", "QOR.ViewContainer"},
        {"QOR.QORBaseWindow", "QOR.RenderWindow"},
        {"QOR.QORSpatialView", "QOR.SpatialView"},
        {"QOR.SkyBackground", "QOR.Spatial"},
        {"QOR.SphereBV", "QOR.BoundingVolume"},
        {"QOR.Style", "QOR.Object"},
        {"QOR.SplitView", "QOR.View"},
        {"QOR.SimpleView", "QOR.View"},
        {"QOR.TabView", "QOR.View"},
        {"QOR.QuadView", "QOR.View"},
        {"QOR.Navigator", "QOR.Object"},
        {"QOR.View", "QOR.EventHandler"},
    };
    int present = 0;
    for (const Row& row : rows) {
        const auto found = types.find(row.type);
        // Absent classes are passed over, so a wrong base is reported only for classes that are
        // registered. The count checked after the loop keeps the test from passing when hardly any
        // were found.
        if (found == types.end()) continue;  // a class not built yet
        ++present;
        SCOPED_TRACE(row.type);
        ASSERT_NE(found->second->GetBaseType(), nullptr);
        // Compares the direct base only, and by name rather than by record address.
        EXPECT_STREQ(found->second->GetBaseType()->GetName(), row.base);
    }
    EXPECT_GE(present, 4) << "the framework's own classes and the bound of the scene core";
}

TEST(FrameworkRegistration, StreamsCannotCreateTheFrameworkClasses) {
    // Initialises only if the factories are not there yet, as an earlier test in the same process
    // may have done it. Factory names carry no "QOR." prefix, unlike the type names above.
    if (!Object::FindFactory("ViewContainer")) Main::Initialize();
    Stream stream;
    for (const char* name : {"ViewContainer", "EventHandler", "View"}) {
        SCOPED_TRACE(name);
        const FactoryFunction factory = Object::FindFactory(name);
        // The factory has to exist and still return null: the name is known, but no object comes
        // from a stream.
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory(stream), nullptr);
    }
}

}  // namespace
}  // namespace QOR

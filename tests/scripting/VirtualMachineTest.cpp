// The script machine's life: registration, running scripts and their messages, root and
// user, Reset and destruction releasing boxes, objects pushed into two machines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "object/Object.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/ObjectTestSupport.h"
#include "support/ScriptProbe.h"
#include "support/TempDir.h"
#include "system/System.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

using Test::LogCapture;
using Test::ScriptProbe;

// Runs a chunk that must succeed and answers its one result as text (nil as "nil").
std::string Eval(VirtualMachine& machine, const std::string& expression) {
    lua_State* L = machine.GetState();
    const int top = lua_gettop(L);
    EXPECT_TRUE(machine.RunString(("return tostring(" + expression + ")").c_str())) << expression;
    // A failed run leaves nothing above top, so the answer is then an empty string. The text must
    // be copied into a std::string here, because the pointer from lua_tostring is good only while
    // the value stays on the stack, and the next line removes it.
    std::string result = lua_gettop(L) > top && lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, top);
    return result;
}

// Publishes the object's box as a global of the machine.
void SetGlobal(VirtualMachine& machine, const char* name, Object& object, bool owned = false) {
    // The object's box goes on the stack and lua_setglobal pops it, so the stack ends at its old
    // height. The global then keeps the box from being collected until a script or test clears it.
    // With owned left at false the box adds no reference, so the caller must keep the object alive
    // itself. A failed ASSERT leaves just this helper, and the calling test runs on.
    lua_State* L = machine.GetState();
    ASSERT_NE(object.PushToLua(&machine, owned), 0);
    lua_setglobal(L, name);
}

class VirtualMachineTest : public testing::Test {
protected:
    // Runs before the body of each TEST_F below, thus before any machine is built there.
    // HashNameTest at the end of the file uses plain TEST and does without it.
    void SetUp() override { QOR::Test::EnsureMainInitialized(); }
};

TEST_F(VirtualMachineTest, RegistrationOrderIsATableOfSlots) {
    // With 62 slots the valid indices run from 0 to 61, so 62 is the first one past the end and
    // must answer null instead of reading beyond the table. Adding or moving a class in the order
    // means changing these numbers too.
    EXPECT_EQ(VirtualMachine::GetClassQuantity(), 62);
    EXPECT_STREQ(VirtualMachine::GetClassName(0), "Transformation");
    EXPECT_STREQ(VirtualMachine::GetClassName(5), "Object");
    EXPECT_STREQ(VirtualMachine::GetClassName(61), "ShadowLightingAtom");
    EXPECT_EQ(VirtualMachine::GetClassName(62), nullptr);
    EXPECT_NE(VirtualMachine::GetClassRegistration("Transformation"), nullptr);
    EXPECT_NE(VirtualMachine::GetClassRegistration("Object"), nullptr);
    // The probe classes therefore reach a machine another way, through the loader given to its
    // constructor.
    EXPECT_FALSE(VirtualMachine::SetClassRegistration("ScriptProbe", &ScriptProbe::RegisterClass))
        << "a class outside the order has no slot";
}

TEST_F(VirtualMachineTest, ConstructionBuildsTheTablesAndTheMachineIsFound) {
    LogCapture log;
    // Made with new so that the test can delete it midway and then ask about its old state and
    // address.
    auto* machine = new VirtualMachine(&QOR::Test::LoadProbeClasses, false);
    lua_State* L = machine->GetState();
    EXPECT_EQ(VirtualMachine::FromState(L), machine);
    EXPECT_TRUE(VirtualMachine::IsValid(machine));
    EXPECT_EQ(Eval(*machine, "QOR"), "namespace QOR");
    // next answers nil for an empty table, so this one expression checks that there are no entries
    // at all.
    EXPECT_EQ(Eval(*machine, "next(QOR.__objects)"), "nil") << "no box before a push";
    // One __classes entry per class registered by the pattern: Object and the two probes.
    EXPECT_EQ(Eval(*machine,
                   "(function() local n = 0 for _ in pairs(QOR.__classes) do n = n + 1 end return "
                   "n end)()"),
              "3");
    EXPECT_EQ(Eval(*machine, "QOR.Transformation"), "class QOR.Transformation");
    EXPECT_EQ(Eval(*machine, "type(QOR.Object.CloneAttributes)"), "function");
    delete machine;
    // L and machine both dangle from here on. They serve as lookup keys that must no longer be
    // found, and must not be used for anything else.
    EXPECT_EQ(VirtualMachine::FromState(L), nullptr);
    EXPECT_FALSE(VirtualMachine::IsValid(machine));
    EXPECT_FALSE(VirtualMachine::IsValid(nullptr));
    EXPECT_EQ(VirtualMachine::FromState(nullptr), nullptr);
}

TEST_F(VirtualMachineTest, RunStringAndRunFileReportErrorsAndStayUsable) {
    LogCapture log;
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    // Every failing run below has to bring the stack back to this height. An error message left
    // behind would pile up with each bad script.
    const int top = lua_gettop(L);

    EXPECT_FALSE(machine.RunString(nullptr));
    EXPECT_TRUE(log.Lines().empty()) << "a null text logs nothing";

    // Lua names a chunk loaded from a string after its text, which is why the script itself
    // appears inside the expected message.
    EXPECT_FALSE(machine.RunString("x = "));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(),
              "> VM: Error: [string \"x = \"]:1: unexpected symbol near '<eof>'\n");
    EXPECT_EQ(lua_gettop(L), top);

    // This one compiles and fails while running, unlike the syntax error above. Lua's error
    // function puts the chunk name and line before the text it is given, hence the \":1:\" in
    // front of boom.
    EXPECT_FALSE(machine.RunString("error('boom')"));
    EXPECT_EQ(log.Lines().back(), "> VM: Error: [string \"error('boom')\"]:1: boom\n");
    EXPECT_EQ(lua_gettop(L), top);

    EXPECT_FALSE(machine.RunFile("no-such-script.lua"));
    EXPECT_EQ(log.Lines().back(), "> VM: Error: cannot locate file no-such-script.lua!\n");

    const QOR::Test::TempDir folder;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before RunFile reads it. Held in a named variable, it could still sit unflushed in the
    // buffer.
    std::ofstream(std::filesystem::path(folder.Path()) / "good.lua") << "return 1, 2\n";
    std::ofstream(std::filesystem::path(folder.Path()) / "bad.lua")
        << "local t = nil\nreturn t.x\n";
    const std::string directory = folder.Path() + "/";
    // The folder list is reached through static calls and outlives the machine, so the same string
    // is taken out again at the end of the test. Left in place, it would point later tests at a
    // deleted folder.
    ASSERT_TRUE(System::InsertDirectory(directory.c_str()));
    EXPECT_TRUE(machine.RunFile("good.lua"));
    // The chunk returns two values, so the height is top + 2. Whoever runs a script that returns
    // something has to clear the stack, as the next line and Eval do.
    EXPECT_EQ(lua_gettop(L), top + 2) << "the chunk's results stay on the stack";
    lua_settop(L, top);
    EXPECT_FALSE(machine.RunFile("bad.lua"));
    const std::string last = log.Lines().back();
    // rfind with position 0 can match only at the start, so this tests a prefix. The whole line
    // can't be compared because the path of the temporary folder may stand between the prefix and
    // bad.lua.
    EXPECT_EQ(last.rfind("> VM: Error: ", 0), 0u) << last;
    EXPECT_NE(last.find("bad.lua:2: attempt to index local 't' (a nil value)"), std::string::npos)
        << last;
    EXPECT_EQ(lua_gettop(L), top);
    System::RemoveDirectory(directory.c_str());

    EXPECT_TRUE(machine.RunString("ok = 1 + 1"));
    EXPECT_EQ(Eval(machine, "ok"), "2");
}

// LUA_PATH (read when a state opens its libraries) for the life of the object.
class ScopedLuaPath {
public:
    // The old value is copied before setenv runs, since the pointer from getenv may no longer be
    // valid afterwards. The environment belongs to the whole process, so objects of this class
    // must be nested and not overlap in any other way.
    explicit ScopedLuaPath(const std::string& path) {
        const char* saved = std::getenv("LUA_PATH");
        m_had = saved != nullptr;
        if (saved) m_saved = saved;
        setenv("LUA_PATH", path.c_str(), 1);
    }
    // An unset variable is removed again instead of being set to an empty text, because Lua treats
    // the two differently: unset means its default path, empty means a path with no places to
    // search.
    ~ScopedLuaPath() {
        if (m_had)
            setenv("LUA_PATH", m_saved.c_str(), 1);
        else
            unsetenv("LUA_PATH");
    }

private:
    // Tells a variable that was set but empty from one that was not set; m_saved is empty in both
    // cases.
    bool m_had = false;
    std::string m_saved;
};

// Found neither among the data folders nor by Lua's own search, each module is a logged error.
TEST_F(VirtualMachineTest, PreloadWithoutSocketScriptsLogsEachModule) {
    LogCapture log;
    std::unique_ptr<VirtualMachine> machine;
    {
        ScopedLuaPath path("/nonexistent-qor-folder/?.lua");
        // The machine has to be built while the path object lives, as the path is read during
        // construction. The unique_ptr lets the machine outlast the inner block, so that it can
        // still be questioned after the path is restored.
        machine = std::make_unique<VirtualMachine>(nullptr, true);
    }
    const char* modules[] = {"socket", "ltn12", "mime", "tp", "url", "ftp", "http", "smtp"};
    for (const char* module : modules) {
        EXPECT_EQ(log.Count(std::string("> VM: Error: cannot locate file ") + module + ".lua!\n"),
                  1)
            << module;
    }
    // Eight failed modules in a row must not stop the constructor from leaving the engine's own
    // classes in place.
    EXPECT_EQ(Eval(*machine, "QOR.Transformation"), "class QOR.Transformation");
}

// A module that Lua's search finds but that fails to run logs its own error, not a missing
// file.
TEST_F(VirtualMachineTest, PreloadLogsAModuleThatFailsToLoad) {
    const QOR::Test::TempDir folder;
    // The failing access stands on the second line, which gives the \":2:\" expected in the log.
    folder.Write("ltn12.lua", "local t = nil\nreturn t.field\n");
    LogCapture log;
    {
        // Lua replaces the question mark with the module name, so ltn12 leads to the file just
        // written. The machine is declared after the path and is destroyed before it.
        ScopedLuaPath path(folder / "?.lua");
        VirtualMachine machine(nullptr, true);
    }
    EXPECT_EQ(log.Count("> VM: Error: cannot locate file ltn12.lua!\n"), 0) << log.All();
    EXPECT_NE(log.All().find("ltn12.lua:2: attempt to index local 't' (a nil value)"),
              std::string::npos)
        << log.All();
}

// The installed LuaSocket scripts load quietly, whether the data folders name their folders
// or Lua's own search finds them.
TEST_F(VirtualMachineTest, PreloadPublishesTheSocketModules) {
    // Both folders are needed for the named round, since the modules are spread over a main folder
    // and its socket subfolder.
    const char* folders[] = {"/usr/share/lua/5.1/", "/usr/share/lua/5.1/socket/"};
    if (!std::filesystem::exists(std::string(folders[0]) + "socket.lua"))
        GTEST_SKIP() << "no LuaSocket scripts";
    // The unnamed round must come first. Folders inserted in the second round stay listed until
    // after the loop, so with the order reversed both rounds would find the scripts through them
    // and Lua's own search would go untested.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "folders named" : "Lua's search");
        if (named)
            for (const char* folder : folders) System::InsertDirectory(folder);
        LogCapture log;
        VirtualMachine machine(nullptr, true);
        EXPECT_EQ(log.Count("> VM: Error"), 0) << log.All();
        EXPECT_EQ(Eval(machine, "type(socket)"), "table");
        EXPECT_EQ(Eval(machine, "type(ltn12)"), "table");
        EXPECT_EQ(Eval(machine, "type(mime)"), "table");
        EXPECT_EQ(Eval(machine, "type(socket.url.escape)"), "function");
        EXPECT_EQ(Eval(machine, "type(socket.http.request)"), "function");
    }
    // Reached even when a check above fails, because those are EXPECT and not ASSERT. An early
    // return would leave the folders listed for later tests.
    for (const char* folder : folders) System::RemoveDirectory(folder);
}

TEST_F(VirtualMachineTest, AFailingLoaderIsLoggedAndTheEngineClassesRemain) {
    LogCapture log;
    // A loader reports failure by answering 0. The log is declared before the machine because the
    // message comes out of the constructor.
    VirtualMachine machine([](lua_State*) { return 0; }, false);
    EXPECT_EQ(log.Count("> VM: Error: external loader fails!\n"), 1);
    EXPECT_EQ(Eval(machine, "type(QOR.Object.GetName)"), "function");
}

TEST_F(VirtualMachineTest, RootAndUserAreHeldAndPublished) {
    LogCapture log;
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    EXPECT_TRUE(machine.RunString("root = 5"));
    // The script set root itself and SetRoot has not been called, so Reset has nothing of its own
    // to withdraw.
    machine.Reset();
    EXPECT_EQ(Eval(machine, "root"), "5") << "Reset without root leaves the global";

    machine.SetRoot(nullptr);
    EXPECT_EQ(Eval(machine, "root"), "nil");

    ObjectPointer<ScriptProbe> scene = new ScriptProbe("Scene");
    ObjectPointer<ScriptProbe> viewer = new ScriptProbe("Viewer");
    machine.SetRoot(scene);
    machine.SetRoot(scene);
    // One reference is the local pointer's and one the machine's. Counting the second SetRoot as
    // well would give 3, and a single release in Reset would then leak the object.
    EXPECT_EQ(scene->GetReferences(), 2) << "the same root twice keeps one reference";
    machine.SetUser(viewer);
    EXPECT_EQ(Eval(machine, "root:GetName()"), "Scene");
    EXPECT_EQ(Eval(machine, "user:GetName()"), "Viewer");
    EXPECT_EQ(Eval(machine, "root:GetReferences()"), "2") << "the published box is not owned";

    machine.Reset();
    // Back from 2 to 1: Reset gave up the machine's reference and the local pointer's remains.
    EXPECT_EQ(scene->GetReferences(), 1);
    EXPECT_EQ(viewer->GetReferences(), 1);
    EXPECT_EQ(Eval(machine, "root"), "nil");
    EXPECT_EQ(Eval(machine, "user"), "nil");

    // The local pointers are declared after the machine and go first, so the machine then holds
    // the last reference to viewer and its destructor must release it.
    machine.SetUser(viewer);
    // Destruction releases what is still held.
}

TEST_F(VirtualMachineTest, PushingTwiceGivesTheSameBoxAndCountsOnce) {
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    lua_State* L = machine.GetState();
    ObjectPointer<ScriptProbe> probe = new ScriptProbe("Twice");
    // The count goes from 1 to 2 here. The second push finds the existing box and adds nothing,
    // although it asks for ownership again.
    const int first = probe->PushToLua(&machine, true);
    const int second = probe->PushToLua(&machine, true);
    EXPECT_TRUE(lua_rawequal(L, first, second));
    EXPECT_EQ(probe->GetReferences(), 2) << "only the first, owned push adds a reference";
    // The two stack entries would keep the box reachable, and Reset could not collect it.
    lua_settop(L, 0);
    machine.Reset();
    EXPECT_EQ(probe->GetReferences(), 1) << "Reset collected the box and released its reference";
    EXPECT_TRUE(probe->Binding().Pushed) << "the binding remembers the machine";
    EXPECT_EQ(probe->Binding().Box, nullptr);

    // The next push makes a new box, owned as the first one was.
    ASSERT_NE(probe->PushToLua(&machine, false), 0);
    EXPECT_EQ(probe->GetReferences(), 2);
    // The local pointer goes before the machine, so the box's reference is the last one and is
    // given up when the machine closes.
    lua_settop(L, 0);
}

TEST_F(VirtualMachineTest, FieldsOnABoxAreLostWhenTheBoxIsMadeAgain) {
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    ObjectPointer<ScriptProbe> probe = new ScriptProbe("Field");
    SetGlobal(machine, "p", *probe);
    // The field belongs to the script side of the box. The native object knows nothing of it and
    // can't hand it to a later box.
    EXPECT_TRUE(machine.RunString("p.score = 3"));
    EXPECT_EQ(Eval(machine, "p.score"), "3");
    // Without this the global would hold the old box through Reset, and the test would no longer
    // show what happens to a collected one.
    EXPECT_TRUE(machine.RunString("p = nil"));
    machine.Reset();
    SetGlobal(machine, "p", *probe);
    EXPECT_EQ(Eval(machine, "p.score"), "nil");
}

TEST_F(VirtualMachineTest, ResetReleasesOwnedObjects) {
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    EXPECT_TRUE(
        machine.RunString("made = QOR.ScriptProbeChild('made'); id = made:GetID(); made = nil"));
    // The ID is carried over as a number because a pointer to the object would dangle after Reset.
    // Eval answers text, hence the conversion.
    const auto id = static_cast<uint32_t>(std::stoul(Eval(machine, "id")));
    ASSERT_NE(Object::FindInUse(id), nullptr);
    machine.Reset();
    EXPECT_EQ(Object::FindInUse(id), nullptr);
}

TEST_F(VirtualMachineTest, DestroyingAMachineReleasesOwnedObjectsAndLeavesOthersAlone) {
    auto* machine = new VirtualMachine(&QOR::Test::LoadProbeClasses);
    EXPECT_TRUE(machine->RunString("kept = QOR.ScriptProbeChild('kept'); id = kept:GetID()"));
    const auto id = static_cast<uint32_t>(std::stoul(Eval(*machine, "id")));
    ObjectPointer<ScriptProbe> outside = new ScriptProbe("Outside");
    SetGlobal(*machine, "outside", *outside);
    delete machine;
    // Unlike the test above, the script still holds the object in a global here. Reset would not
    // free such a box, but closing the state collects everything.
    EXPECT_EQ(Object::FindInUse(id), nullptr) << "the box held by a global was collected at close";
    EXPECT_EQ(outside->GetReferences(), 1);
    EXPECT_EQ(outside->Binding().Box, nullptr);
    // Its binding names a destroyed machine, which its destruction leaves alone.
}

TEST_F(VirtualMachineTest, DeathEmptiesTheBoxAndItsEntry) {
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    // A raw pointer, so that the test can end the object's life with delete. Its box must not be
    // owned, or the box would hold a reference to an object deleted behind its back.
    auto* probe = new ScriptProbe("Mortal");
    SetGlobal(machine, "p", *probe);
    EXPECT_TRUE(machine.RunString("id = p:GetID()"));
    delete probe;
    // The entry is keyed by the object's ID. It has to go with the object, or a later lookup could
    // answer a box for something that no longer exists.
    EXPECT_EQ(Eval(machine, "QOR.__objects[id]"), "nil");
    EXPECT_FALSE(machine.RunString("p:GetName()")) << "the bad-self error";
}

TEST_F(VirtualMachineTest, ABoxKeptAcrossResetIsEmptiedWhenTheObjectDies) {
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    auto* probe = new ScriptProbe("Kept");
    SetGlobal(machine, "kept", *probe);
    machine.Reset();
    // The object has now been pushed before and after a Reset while the first global was still
    // held. Whichever box each global names, both must refuse their methods once the object is
    // dead.
    SetGlobal(machine, "fresh", *probe);
    delete probe;
    LogCapture log;
    EXPECT_FALSE(machine.RunString("return kept:GetName()"));
    EXPECT_NE(log.All().find("on bad self"), std::string::npos) << log.All();
    EXPECT_FALSE(machine.RunString("return fresh:GetName()"));
    // Runs over boxes whose object is already gone, which must not touch its old address.
    machine.Reset();
}

TEST_F(VirtualMachineTest, AnObjectInTwoMachinesDiesCleanly) {
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned" : "not owned");
        auto* first = new VirtualMachine(&QOR::Test::LoadProbeClasses);
        auto* second = new VirtualMachine(&QOR::Test::LoadProbeClasses);
        ObjectPointer<ScriptProbe> keeper = new ScriptProbe("Shared");
        // Outlives keeper as a plain address. It stays usable only while some box still holds a
        // reference, so each branch below has its own last point of use.
        ScriptProbe* probe = keeper.Get();
        SetGlobal(*first, "p", *probe, owned);
        SetGlobal(*second, "p", *probe, owned);
        EXPECT_EQ(probe->Binding().Machine, second) << "the binding follows the latest machine";
        EXPECT_EQ(Eval(*first, "p:GetName()"), "Shared");
        EXPECT_EQ(Eval(*second, "p:GetName()"), "Shared");
        if (owned) {
            keeper = nullptr;
            // Keeper and the two owned boxes made 3 references, and dropping keeper leaves 2.
            // Deleting second brings it to 1 and deleting first to 0.
            EXPECT_EQ(probe->GetReferences(), 2) << "each owned box holds a reference";
            delete second;  // its box releases one
            EXPECT_EQ(probe->GetReferences(), 1);
            EXPECT_EQ(Eval(*first, "p:GetName()"), "Shared");
            delete first;  // the last reference: the object dies during the close
        } else {
            // Built before keeper lets go, since reading the ID afterwards would touch a dead
            // object.
            const std::string entry = "QOR.__objects[" + std::to_string(probe->GetID()) + "]";
            keeper = nullptr;  // the object dies
            EXPECT_FALSE(first->RunString("p:GetName()"));
            EXPECT_FALSE(second->RunString("p:GetName()"));
            EXPECT_EQ(Eval(*first, entry), "nil");
            EXPECT_EQ(Eval(*second, entry), "nil");
            // The first machine is no longer the one named in the binding, yet its box was emptied
            // too and its Reset must cope with that.
            first->Reset();
            delete second;
            delete first;
        }
    }
}

TEST_F(VirtualMachineTest, DestroyReportsABrokenObjectsTable) {
    VirtualMachine machine(&QOR::Test::LoadProbeClasses);
    auto* probe = new ScriptProbe("Broken");
    SetGlobal(machine, "p", *probe);
    // Taken before the delete, because both expected messages need it afterwards.
    const uint32_t id = probe->GetID();
    // The destructor of Object runs last: the dying object reads as a plain Object.
    const std::string who = "Object \"Broken\" (" + std::to_string(id) + ")";
    // Replaces the table with a number, which is why the message ends with the type name in
    // brackets.
    EXPECT_TRUE(machine.RunString("QOR.__objects = 5"));
    LogCapture log;
    delete probe;
    EXPECT_EQ(log.Count("> VM: " + who + ":Destroy has invalid objects table (number)!\n"), 1)
        << log.All();
    EXPECT_EQ(log.Count("Cannot remove Broken (ID " + std::to_string(id) + ")!\n"), 1) << log.All();
    EXPECT_FALSE(machine.RunString("p:GetName()")) << "the box was emptied all the same";
    machine.Reset();
    EXPECT_EQ(log.Count("Resetting instance "), 0) << "a non-table is still a field";
}

TEST_F(VirtualMachineTest, PrintCutsLongMessages) {
    LogCapture log;
    VirtualMachine::Print("%s", std::string(3000, 'x').c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    // Of 3000 characters 2047 are kept. The limit applies to the message alone: the prefix and the
    // line break are added outside it, so even a cut message ends its line.
    EXPECT_EQ(log.Lines()[0], "> VM: " + std::string(2047, 'x') + "\n");
}

TEST(HashNameTest, WeightsAndLength) {
    // The first character weighs 1 and each later one ten times more. \"AB\" is 65 + 66 * 10 =
    // 725. \"_AB\" is 95 + 650 + 6600 and \"_KA\" is 95 + 750 + 6500, both 7345, so equal hashes
    // do not prove equal names.
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"A", 65},
        {"AB", 725},
        {"_AB", 7345},
        {"_KA", 7345},
        // Weights stop growing at 10^9: the eleventh character weighs as the tenth.
        {"\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 1111111111u + 1000000000u},
    };
    // The fallback text is for the null case, as a null char pointer must not be streamed.
    for (const Case& c : cases) EXPECT_EQ(HashName(c.text), c.hash) << (c.text ? c.text : "null");
    EXPECT_EQ(ObjectScript::OBJECT.FindScriptProperty(std::string(31, 'a').c_str()), nullptr);
}

}  // namespace
}  // namespace QOR

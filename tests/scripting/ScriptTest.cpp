// Object scripts: attachment to an owner, compiling with Obj bound, the Init handler, calls,
// their messages, and the stream record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scripting/Script.h"
#include "scripting/VirtualMachine.h"
#include "support/ObjectTestSupport.h"
#include "support/ScriptProbe.h"
#include "support/StreamSamples.h"
#include "support/TempDir.h"
#include "system/System.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

using Test::LogCapture;
using Test::ScriptProbe;

// Takes object scripts through their life: attached to a probe, compiled in a virtual machine with
// Obj bound to the owner, initialized through Obj:Init, then called by handler text. The tests
// observe the result through Lua globals, captured log lines and reference counts. A script needs
// an owner and some text before Compile succeeds, and Compile has to succeed before Initialize.
// The fixture's owner holds the script through its AttachedScript field, so the raw Script
// pointers in the tests stay usable only while that field, or another ObjectPointer, refers to
// them.
class ScriptTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureMainInitialized(); }

    // A text script attached to a new owner named "Owner".
    Script* Attach(const std::string& text) {
        m_owner = new ScriptProbe("Owner");
        // The constructor puts the script into the owner's field, which then holds it, so
        // returning a bare pointer leaks nothing. A second call replaces m_owner, and a script
        // that only the former owner held goes with it.
        return new Script(m_owner.Get(), text.data(), int(text.size()));
    }
    // Reads a global as text: "nil" when it is unset, "?" when the value has no string form, such
    // as a table or a boolean. Numbers are converted, so 5 comes back as "5".
    std::string Global(const char* name) {
        lua_State* L = m_machine.GetState();
        lua_getglobal(L, name);
        std::string value = lua_isnil(L, -1)      ? "nil"
                            : lua_tostring(L, -1) ? lua_tostring(L, -1)
                                                  : "?";
        // The string was copied before this pop because Lua may collect the original once it
        // leaves the stack.
        lua_pop(L, 1);
        return value;
    }

    // Declared before m_owner and so destroyed after it: the owner is let go while the machine
    // still exists.
    VirtualMachine m_machine{&QOR::Test::LoadProbeClasses};
    ObjectPointer<ScriptProbe> m_owner;
};

TEST_F(ScriptTest, AttachingNamesTheScriptAndTheOwnerHoldsIt) {
    Script* script = Attach("x = 1");
    EXPECT_EQ(script->GetName(), "Owner.lua");
    EXPECT_EQ(m_owner->AttachedScript.Get(), script);
    // The one reference is the owner's field; the local pointer is not counted.
    EXPECT_EQ(script->GetReferences(), 1);
    // The reference is a Lua expression that finds the owner's box by its object ID.
    EXPECT_EQ(script->GetReference(), "QOR.__objects[" + std::to_string(m_owner->GetID()) + "]");

    Script unowned(nullptr, "y", 1);
    EXPECT_EQ(unowned.GetName(), "");
    EXPECT_EQ(unowned.GetReference(), "");

    // Moving the only holder's script to another owner keeps it alive.
    ObjectPointer<ScriptProbe> other = new ScriptProbe("Other");
    script->SetObject(other);
    EXPECT_EQ(m_owner->AttachedScript.Get(), nullptr);
    EXPECT_EQ(other->AttachedScript.Get(), script);
    EXPECT_EQ(script->GetReferences(), 1);

    // A new script replaces the old one, which loses its owner.
    ObjectPointer<Script> keep = script;
    // The replacement takes away the field's reference to the old script. Only keep holds it from
    // here on, which is why the checks below can still read it and find a count of 1.
    Script* second = new Script(other.Get(), "z", 1);
    EXPECT_EQ(other->AttachedScript.Get(), second);
    EXPECT_EQ(script->GetOwner(), nullptr);
    EXPECT_EQ(script->GetReferences(), 1);
}

// An object of a kind that holds no scripts is refused as an owner before anything is
// counted: the script made for it lives on, unparented, and one moved to it stays put.
TEST_F(ScriptTest, AnOwnerWithoutAScriptFieldIsRefused) {
    ObjectPointer<Object> record = new QOR::Test::TestRecord("Plain");
    LogCapture log;
    ObjectPointer<Script> made = new Script(record.Get(), "x = 1", 5);
    EXPECT_EQ(made->GetReferences(), 1);
    EXPECT_EQ(made->GetOwner(), nullptr);
    // The script is named after the record, "Plain.lua", although the attachment itself is
    // refused.
    EXPECT_EQ(log.Count("Cannot attach script Script \"Plain.lua\" (" +
                        std::to_string(made->GetID()) + ") to TestRecord \"Plain\" (" +
                        std::to_string(record->GetID()) + "), which holds no scripts!"),
              1)
        << log.All();

    Script* attached = Attach("y = 2");
    attached->SetObject(record.Get());
    EXPECT_EQ(attached->GetOwner(), m_owner.Get());
    EXPECT_EQ(m_owner->AttachedScript.Get(), attached);
    EXPECT_EQ(attached->GetReferences(), 1);
    // One message came from the constructor above and one from SetObject, as the same capture
    // spans both.
    EXPECT_EQ(log.Count("which holds no scripts!"), 2);
}

TEST_F(ScriptTest, CompileBindsObjAndInitializeRunsInit) {
    // Compile runs the top level of this text, which defines the two handlers and sets
    // compiledFor. The body of Init waits for Initialize, so initialized is still nil in between.
    Script* script = Attach(
        "function Obj:Init() self.ready = true; initialized = self:GetName() end\n"
        "function Obj:Hit(n) hits = (hits or 0) + n end\n"
        "compiledFor = Obj:GetName()");
    LogCapture log;
    ASSERT_TRUE(script->Compile(&m_machine)) << log.All();
    EXPECT_EQ(Global("compiledFor"), "Owner");
    EXPECT_TRUE(script->IsCompiled());
    EXPECT_EQ(Global("initialized"), "nil");
    ASSERT_TRUE(script->Initialize());
    EXPECT_EQ(Global("initialized"), "Owner");
    // The text names a method of Obj together with its arguments. hits starts as nil, so the first
    // call gives 0 + 2 = 2 and the second 2 + 3 = 5.
    EXPECT_TRUE(script->Call("Hit(2)"));
    EXPECT_TRUE(script->Call("Hit(3)"));
    EXPECT_EQ(Global("hits"), "5");
    // Has to come before the repeated calls below, which do write to the log.
    EXPECT_TRUE(log.Lines().empty()) << log.All();

    const std::string who = script->GetQualifiedName(QN_LOG);
    // Repeating either step succeeds and leaves only a note in the log.
    EXPECT_TRUE(script->Compile(&m_machine));
    EXPECT_TRUE(script->Initialize());
    EXPECT_EQ(log.Count("> VM: " + who + " is already compiled!\n\n"), 1);
    EXPECT_EQ(log.Count("> VM: " + who + " is already initialized!\n\n"), 1);
}

TEST_F(ScriptTest, CallsOfMissingHandlersFailSilentlyAndOthersAreLogged) {
    Script* script = Attach("function Obj:Fail() error('bad hit') end");
    EXPECT_FALSE(script->Call("Fail()")) << "not compiled yet";
    ASSERT_TRUE(script->Compile(&m_machine));
    ASSERT_TRUE(script->Initialize()) << "an owner without Init is initialized without a call";
    // Captured from here on, so that the single line expected below can only come from the calls.
    LogCapture log;
    EXPECT_FALSE(script->Call("Missing()"));
    EXPECT_TRUE(log.Lines().empty()) << log.All();
    EXPECT_FALSE(script->Call(""));
    EXPECT_FALSE(script->Call("Fail()"));
    ASSERT_EQ(log.Lines().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix is Lua's own error text, searched separately for "bad hit".
    EXPECT_EQ(log.Lines()[0].rfind("> VM: Error in " + script->GetQualifiedName(QN_LOG) + " for " +
                                       m_owner->GetQualifiedName(QN_LOG) + ": ",
                                   0),
              0u)
        << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("bad hit"), std::string::npos);
}

TEST_F(ScriptTest, FailuresAreLoggedAndLeaveTheScriptRetryable) {
    LogCapture log;
    Script unparented(nullptr, "x = 1", 5);
    EXPECT_FALSE(unparented.Compile(&m_machine));
    // The script has no name, so the message shows just its type and ID, without a quoted part.
    EXPECT_EQ(log.Lines().back(), "> VM: Cannot compile unparented script Script (" +
                                      std::to_string(unparented.GetID()) + ")!\n\n");

    // This one script goes through the remaining failures in turn: no text, text that does not
    // parse, and an Init that raises an error. New text is enough to try again after a failed
    // Compile.
    Script* empty = Attach("");
    const std::string who = empty->GetQualifiedName(QN_LOG);
    const std::string owner = m_owner->GetQualifiedName(QN_LOG);
    EXPECT_FALSE(empty->Compile(&m_machine));
    EXPECT_EQ(log.Lines().back(),
              "> VM: Cannot compile empty script " + who + " for " + owner + "!\n\n");
    EXPECT_FALSE(empty->Initialize());
    EXPECT_EQ(log.Lines().back(), "> VM: Cannot initialize uncompiled script " + who + "!\n\n");

    empty->SetText("this is not lua");
    EXPECT_FALSE(empty->Compile(&m_machine));
    // Lua names a chunk loaded from a string after the beginning of its source. The prefix
    // therefore shows that the compiled text opens with a line binding Obj to the owner's
    // reference, ahead of the script's own text.
    EXPECT_EQ(log.Lines().back().rfind(
                  "> VM: Error compiling " + who + ": [string \"local Obj = QOR.__objects[", 0),
              0u)
        << log.Lines().back();

    empty->SetText("function Obj:Init() error('no start') end");
    // Compiling only defines Init; its error is raised when Initialize calls it.
    ASSERT_TRUE(empty->Compile(&m_machine));
    EXPECT_FALSE(empty->Initialize());
    EXPECT_EQ(
        log.Lines().back().rfind("> VM: Error initializing " + who + " for " + owner + ": ", 0),
        0u);
    EXPECT_FALSE(empty->IsInitialized());

    empty->Reset();
    EXPECT_EQ(empty->GetOwner(), nullptr);
    EXPECT_FALSE(empty->IsCompiled());
    EXPECT_FALSE(empty->Initialize());
}

TEST_F(ScriptTest, FileScriptsAreFoundOnTheSearchPath) {
    const QOR::Test::TempDir folder;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Compile reads it.
    std::ofstream(std::filesystem::path(folder.Path()) / "door.lua")
        << "function Obj:Init() opened = 'yes' end\n";
    const std::string directory = folder.Path() + "/";
    ASSERT_TRUE(System::InsertDirectory(directory.c_str()));

    m_owner = new ScriptProbe("Door");
    // A std::string selects the constructor that takes a file name; script text is passed as a
    // pointer and a length.
    Script* script = new Script(m_owner.Get(), std::string("door.lua"));
    LogCapture log;
    ASSERT_TRUE(script->Compile(&m_machine)) << log.All();
    // The name comes from the file, not from the owner, which would have given "Door.lua".
    EXPECT_EQ(script->GetName(), "door.lua");
    ASSERT_TRUE(script->Initialize());
    EXPECT_EQ(Global("opened"), "yes");

    // This takes over the owner's field, so script must not be used after this line.
    Script* missing = new Script(m_owner.Get(), std::string("nowhere.lua"));
    EXPECT_FALSE(missing->Compile(&m_machine));
    EXPECT_EQ(log.Lines().back(), "> VM: Cannot locate script nowhere.lua!\n\n");
    // The search path belongs to System and outlives the test, so the folder is taken off again.
    System::RemoveDirectory(directory.c_str());
}

TEST_F(ScriptTest, AnOwnerBoxedInAnotherMachineIsBoxedHereToo) {
    VirtualMachine other(&QOR::Test::LoadProbeClasses);
    Script* script = Attach("seen = Obj:GetName()");
    // Boxes the owner in the other machine without giving that box ownership; m_owner still keeps
    // it alive.
    ASSERT_NE(m_owner->PushToLua(&other, false), 0);
    lua_settop(other.GetState(), 0);
    // Fails if the owner's existing box is taken as enough: Obj would then be looked up in this
    // machine's table, where the owner is absent, and Obj:GetName() would raise an error.
    ASSERT_TRUE(script->Compile(&m_machine));
    EXPECT_EQ(Global("seen"), "Owner");
}

QOR_STREAM_SAMPLE(ScriptProbe) {
    object.SetName("probe");
    // Placed straight into the field instead of being attached through the constructor that takes
    // an owner.
    object.AttachedScript = new Script;
    object.AttachedScript->SetText("function Update() end");
}

TEST_F(ScriptTest, StreamRecordRoundTripsPerVersion) {
    // The default version and 4.24, the last one before the script's file name is part of the
    // record.
    for (const StreamVersion& version : {StreamVersion(), StreamVersion(4, 24)}) {
        SCOPED_TRACE(version.GetCombined());
        ObjectPointer<ScriptProbe> owner = new ScriptProbe("Saved");
        Script* script = new Script(owner.Get(), "print(1)", 8);
        script->SetFile("lamp.lua");
        script->SetText("print(2)");  // a text script again, with a file name kept
        Stream out;
        out.SetVersion(version);
        ASSERT_TRUE(out.Insert(owner));
        char* buffer = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(out.Save(buffer, size));
        // Save hands over an array the caller must free, and the unique_ptr does so even when an
        // assertion leaves the test early.
        const std::unique_ptr<char[]> saved(buffer);

        // The compress byte leads every saved buffer; files before 4.31 have none.
        const std::string records(buffer, size);
        // For 4.24 one byte is skipped: a saved buffer of 100 bytes is loaded from offset 1 with
        // length 99.
        const size_t skip = version.IsAtLeast(StreamVersion(4, 31)) ? 0 : 1;
        Stream in;
        in.SetVersion(version);
        ASSERT_TRUE(in.Load(records.data() + skip, uint32_t(records.size() - skip)));
        auto* loaded = DynamicCast<ScriptProbe>(in.GetObjectAt(0));
        ASSERT_NE(loaded, nullptr);
        ObjectPointer<ScriptProbe> hold = loaded;
        Script* copy = loaded->AttachedScript.Get();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetOwner(), loaded);
        EXPECT_EQ(copy->GetText(), "print(2)");
        EXPECT_FALSE(copy->IsFromFile());
        // From 4.25 the file name travels even for a text script; a 4.24 record brings it back
        // empty.
        EXPECT_EQ(copy->GetFile(), version.IsAtLeast(StreamVersion(4, 25)) ? "lamp.lua" : "");
    }
}

// A scripted object saved into a packed native file comes back with its script, which
// compiles against the loaded owner and runs its handlers with Obj bound to it.
TEST_F(ScriptTest, ScriptedObjectRoundTripsThroughAPackedFileAndRuns) {
    QOR::Test::TempDir dir;
    {
        // The block ends the life of the original owner and its script before loading, so what
        // runs later can only come from the file.
        ObjectPointer<ScriptProbe> owner = new ScriptProbe("Lamp");
        const std::string text = "function Obj:Init() lit = self:GetName() end";
        new Script(owner.Get(), text.data(), int(text.size()));
        Stream out;
        ASSERT_TRUE(out.Insert(owner));
        ASSERT_TRUE(out.SaveFile(dir / "lamp.qors"));
    }
    ASSERT_TRUE(System::CompressFile(dir / "lamp.qors", dir / "lamp.qorsz"));

    Stream in;
    // The packed file goes to the same LoadFile as a plain one, with no separate unpacking step.
    ASSERT_TRUE(in.LoadFile(dir / "lamp.qorsz"));
    auto* loaded = DynamicCast<ScriptProbe>(in.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "Lamp");
    Script* script = loaded->AttachedScript.Get();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetOwner(), loaded);
    LogCapture log;
    ASSERT_TRUE(script->Compile(&m_machine)) << log.All();
    ASSERT_TRUE(script->Initialize()) << log.All();
    EXPECT_EQ(Global("lit"), "Lamp");
}

TEST_F(ScriptTest, StringTreeLines) {
    Script* script = Attach("go()");
    const std::unique_ptr<StringTree> tree = script->SaveStrings();
    // The script is never compiled here, so it does not matter that go is undefined, and inited is
    // false. The length of 4 counts the characters of "go()".
    ASSERT_EQ(tree->GetLineQuantity(), 7);
    EXPECT_EQ(tree->GetLine(1), StringTree::FormatInt("script length =", 4));
    EXPECT_EQ(tree->GetLine(2), StringTree::FormatString("script text =", "go()"));
    EXPECT_EQ(tree->GetLine(4), StringTree::FormatBool("inited =", false));
    EXPECT_EQ(tree->GetChildQuantity(), 1);
}

}  // namespace
}  // namespace QOR

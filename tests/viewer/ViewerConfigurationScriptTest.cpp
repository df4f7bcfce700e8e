#include "viewer/ViewerConfigurationScript.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/MediaManager.h"
#include "scripting/VirtualMachine.h"
#include "support/TempDir.h"
#include "system/System.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

RecentEntry Entry(const std::string& path, const std::string& thumbnail, int visits,
                  int64_t fileTime) {
    RecentEntry entry;
    entry.path = path;
    entry.thumbnail = thumbnail;
    entry.visits = visits;
    entry.fileTime = fileTime;
    return entry;
}

TEST(ViewerConfigurationScriptTest, OrdinaryValuesComeOutInTheirFixedForm) {
    EXPECT_EQ(ViewerConfigurationScript::GetFileName("QOR.QORViewerWindow"), "QORViewerWindow.lua");
    std::string text;
    ViewerConfigurationScript::WriteRecentEntry(
        Entry("//server/share/a.qorz", "QORViewerCache_1_ab.qori", 3, 0x1234567890LL), text);
    ViewerConfigurationScript::WriteRecentEntry(Entry("", "ignored", 1, 1), text);
    ViewerConfigurationScript::WriteRecentEntry(Entry("http://host/b.obj", "", 0, 7), text);
    EXPECT_EQ(text,
              "    {\"//server/share/a.qorz\", \"QORViewerCache_1_ab.qori\", 3, 878082192},\n"
              "    {\"http://host/b.obj\", \"\", 0, 7},\n");

    const std::string full = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {}, "\tTOP_SCENES_QUANTITY = 18.000000,", ColorRGBA(-1, -1, -1, -1),
        Rectangle(10, 20, 640, 480), true);
    EXPECT_EQ(full,
              "-- QORViewerWindow configuration\n"
              "local OpenRecent = {\n"
              "}\n"
              "local Preferences = {\n"
              "\tTOP_SCENES_QUANTITY = 18.000000,\n"
              "}\n"
              "local spatialcolor = QOR.ColorRGBA(-1.000000,-1.000000,-1.000000,-1.000000)\n"
              "return QOR.Rectangle(10,20,640,480),true,OpenRecent,Preferences,spatialcolor\n");
    EXPECT_EQ(
        ViewerConfigurationScript::FormatShort("QORViewerWindow", Rectangle(1, 2, 3, 4), false),
        "-- QORViewerWindow configuration\nreturn QOR.Rectangle(1,2,3,4),false\n");
}

// Texts that would break an unescaped literal: quotes, backslashes, line breaks, control bytes
// and a digit after a control byte (a short decimal escape would swallow it).
TEST(ViewerConfigurationScriptTest, EveryTextReadsBackUnchanged) {
    const std::vector<RecentEntry> entries = {
        Entry("/home/u/say \"hi\".obj", "thumb\\name\n.qori", 5, 0xFFFFFFFFLL),
        Entry("\\\\server\\share\\x.lwo", "tab\there", 0, 0),
        Entry(std::string("/tmp/ctl\x01"
                          "9\x7f\r.fbx"),
              "]]--", 2147483647, 12),
    };
    const std::string odd = "say \"x\" \\ \n ]] end";
    const std::string preferences = "\tSTARTUP_ACTION = " + MediaManager::QuoteLiteral(odd) + ",";
    const std::string script = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", entries, preferences, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f),
        Rectangle(-5, 7, 800, 600), false);

    VirtualMachine machine;
    lua_State* state = machine.GetState();
    const int base = lua_gettop(state);
    ASSERT_TRUE(machine.RunString(script.c_str()));
    ASSERT_EQ(lua_gettop(state) - base, 5);
    EXPECT_EQ(lua_type(state, base + 1), LUA_TUSERDATA);
    EXPECT_EQ(lua_type(state, base + 2), LUA_TBOOLEAN);
    EXPECT_FALSE(lua_toboolean(state, base + 2));
    EXPECT_EQ(lua_type(state, base + 5), LUA_TUSERDATA);
    Rectangle rectangle;
    bool maximized = true;
    ViewerConfigurationScript::ReadStartup(state, base + 1, 5, rectangle, maximized);
    EXPECT_EQ(rectangle, Rectangle(-5, 7, 800, 600));
    EXPECT_FALSE(maximized);

    const std::vector<RecentEntry> read =
        ViewerConfigurationScript::ReadRecentEntries(state, base + 3);
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read[i].path, entries[i].path) << i;
        EXPECT_EQ(read[i].thumbnail, entries[i].thumbnail) << i;
        EXPECT_EQ(read[i].visits, entries[i].visits) << i;
        EXPECT_EQ(read[i].fileTime, entries[i].fileTime) << i;
    }
    lua_getfield(state, base + 4, "STARTUP_ACTION");
    size_t length = 0;
    const char* value = lua_tolstring(state, -1, &length);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value, length), odd);
    lua_settop(state, base);
}

// Strings, tables without a path and values of other kinds in the Open Recent table.
TEST(ViewerConfigurationScriptTest, ReadingSkipsElementsWithoutPath) {
    VirtualMachine machine;
    lua_State* state = machine.GetState();
    const int base = lua_gettop(state);
    ASSERT_TRUE(machine.RunString(
        "return { '/a.obj', {''}, {}, 42, {'/b.obj', nil, 'x', -1}, {'/c.obj', 't', 1e300} }"));
    const std::vector<RecentEntry> read =
        ViewerConfigurationScript::ReadRecentEntries(state, base + 1);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].path, "/a.obj");
    EXPECT_EQ(read[1].path, "/b.obj");
    EXPECT_EQ(read[1].visits, 0);
    EXPECT_EQ(read[1].fileTime, 0);
    EXPECT_EQ(read[2].thumbnail, "t");
    EXPECT_EQ(read[2].visits, 0);
    EXPECT_TRUE(ViewerConfigurationScript::ReadRecentEntries(state, base + 1 + 5).empty());
    lua_settop(state, base);
}

// A window that is not a main window must not wipe the main window's Open Recent list and
// preferences by writing its short form over the full form.
TEST(ViewerConfigurationScriptTest, ShortFormNeverReplacesFullForm) {
    ::QOR::Test::TempDir folder;
    const std::string path = folder / "QORViewerWindow.lua";
    const std::string shortForm =
        ViewerConfigurationScript::FormatShort("QORViewerWindow", Rectangle(1, 2, 3, 4), true);
    const std::string full = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {Entry("/a.obj", "", 1, 1)}, "", ColorRGBA(), Rectangle(), false);

    EXPECT_TRUE(ViewerConfigurationScript::Write(path, shortForm));
    EXPECT_EQ(::QOR::Test::TempDir::Read(path), shortForm);
    EXPECT_TRUE(ViewerConfigurationScript::Write(path, full));
    EXPECT_FALSE(ViewerConfigurationScript::Write(path, shortForm));
    EXPECT_EQ(::QOR::Test::TempDir::Read(path), full);
    EXPECT_FALSE(ViewerConfigurationScript::Write(folder / "missing/x.lua", full));
}

// The file is replaced only by a complete new one: where the new text cannot be written, the
// old file stays whole and no temporary file is left.
TEST(ViewerConfigurationScriptTest, AWriteThatFailsLeavesTheOldFileWhole) {
    ::QOR::Test::TempDir folder;
    const std::string path = folder / "QORViewerWindow.lua";
    const std::string full = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {Entry("/a.obj", "", 1, 1)}, "", ColorRGBA(), Rectangle(), false);
    ASSERT_TRUE(ViewerConfigurationScript::Write(path, full));
    std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be made
    const std::string other = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {Entry("/b.obj", "", 2, 2)}, "", ColorRGBA(), Rectangle(), false);
    EXPECT_FALSE(ViewerConfigurationScript::Write(path, other));
    EXPECT_EQ(::QOR::Test::TempDir::Read(path), full);
}

// A program killed while it writes its configuration (as a kill at exit does) leaves the old
// or the new complete file, which loads: a writer process rewrites the file with two
// alternating Open Recent lists and is killed at a different point of its writing each time.
TEST(ViewerConfigurationScriptTest, AKilledWriterLeavesAWholeFileThatLoads) {
    ::QOR::Test::TempDir folder;
    const std::string path = folder / "QORViewerWindow.lua";
    std::string texts[2];
    for (int t = 0; t < 2; ++t) {
        std::vector<RecentEntry> entries;
        for (int i = 0; i < 4000; ++i)
            entries.push_back(Entry(
                "/models/" + std::to_string(t) + "/scene" + std::to_string(i) + ".obj", "", i, i));
        texts[t] = ViewerConfigurationScript::FormatFull("QORViewerWindow", entries,
                                                         "\tTOP_SCENES_QUANTITY = 18.000000,",
                                                         ColorRGBA(), Rectangle(1, 2, 3, 4), false);
    }
    ASSERT_TRUE(ViewerConfigurationScript::Write(path, texts[0]));
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 40; ++attempt) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(ready[0]);
            for (int n = 0;; ++n) {
                // One byte before each write: the test kills during one of the writes.
                if (write(ready[1], "w", 1) != 1) _exit(2);
                ViewerConfigurationScript::Write(path, texts[n % 2]);
            }
        }
        close(ready[1]);
        const int writes = 1 + static_cast<int>(random() % 4);
        char byte = 0;
        for (int i = 0; i < writes; ++i) ASSERT_EQ(read(ready[0], &byte, 1), 1);
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        close(ready[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string text = ::QOR::Test::TempDir::Read(path);
        ASSERT_TRUE(text == texts[0] || text == texts[1])
            << "attempt " << attempt << ": " << text.size() << " bytes";
        VirtualMachine machine;
        lua_State* state = machine.GetState();
        const int base = lua_gettop(state);
        ASSERT_TRUE(machine.RunString(text.c_str())) << attempt;
        EXPECT_EQ(ViewerConfigurationScript::ReadRecentEntries(state, base + 3).size(), 4000u);
        lua_settop(state, base);
    }
}

// The Open Recent list reaches the file through a temporary file and a rename: a write cut
// short (the file size limit stops it halfway) and a folder that cannot be written both
// leave the old file whole, and no temporary file stays behind.
TEST(ViewerConfigurationScriptTest, AWriteCutShortLeavesTheOldFileAndNoTemporaryFile) {
    ::QOR::Test::TempDir folder;
    const std::string path = folder / "QORViewerWindow.lua";
    const std::string old = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {Entry("/a.obj", "", 1, 1)}, "", ColorRGBA(), Rectangle(), false);
    ASSERT_TRUE(ViewerConfigurationScript::Write(path, old));
    std::vector<RecentEntry> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(Entry("/b" + std::to_string(i) + ".obj", "", 1, 1));
    const std::string large = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", many, "", ColorRGBA(), Rectangle(), false);
    ASSERT_GT(large.size(), 16384u);

    // In a child process: the limit stays out of the test's own process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        _exit(ViewerConfigurationScript::Write(path, large) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short write is reported as failed";
    EXPECT_EQ(::QOR::Test::TempDir::Read(path), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A folder that cannot be written (checked only where permissions apply to the test).
    std::filesystem::permissions(
        folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access(folder.Path().c_str(), W_OK) != 0) {
        EXPECT_FALSE(ViewerConfigurationScript::Write(path, large));
        EXPECT_EQ(::QOR::Test::TempDir::Read(path), old);
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
}

// Configuration and start-up scripts run with a bound on their work: a script that never
// ends is stopped with the bound's error, and the machine runs the next script as before.
TEST(ViewerConfigurationScriptTest, ScriptsRunWithABoundOnTheirWork) {
    ::QOR::Test::TempDir folder;
    folder.Write("endless.lua", "while true do end\n");
    folder.Write("deep.lua", "local function f() return f() end\nreturn f()\n");
    folder.Write("damaged.lua", "return QOR.Rectangle(1,2,\n\x01\x02garbage");
    folder.Write("fine.lua", "local n = 0\nfor i = 1, 1000 do n = n + i end\nreturn n\n");
    const std::string base = folder.Path() + "/";
    ASSERT_TRUE(System::InsertDirectory(base.c_str()));
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    const int top = lua_gettop(L);
    struct Case {
        const char* name;
        bool runs;
        const char* error;
    } cases[] = {
        {"endless.lua", false, "bound of work"},
        {"deep.lua", false, "bound of work"},
        {"damaged.lua", false, "damaged.lua"},
        {"missing.lua", false, "cannot locate file missing.lua"},
        {"fine.lua", true, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ViewerConfigurationScript::Run(&machine, c.name, &error, 1000000), c.runs)
            << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(lua_gettop(L) - top, c.runs ? 1 : 0) << c.name;
        lua_settop(L, top);
    }
    // The bound is lifted after each run.
    EXPECT_TRUE(machine.RunString("local n = 0 for i = 1, 3000000 do n = n + 1 end"));
    System::RemoveDirectory(base.c_str());
}

}  // namespace
}  // namespace QOR

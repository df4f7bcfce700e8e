// MediaManager: the preference table (typed reads that repair their entries, the writers,
// the script text and its reading back, the defaults, a destroyed application machine), the
// start and stop of the services with the fatal reports of a failing one, and the class
// registration of every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "media/SceneIO.h"
#include "platform/Dialogs.h"
#include "platform/QuitRequest.h"
#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace QOR {
namespace {

using QOR::Test::PrefEntry;
using QOR::Test::RunInApplication;

// Puts each test between a saved and a restored preference table, so tests may empty the table,
// destroy the application machine or ask the application to quit without affecting the next one.
// The table is kept as the text of FormatPrefs and comes back through LoadPrefs, so the fixture
// itself relies on the round trip that FormattedPreferencesReadBackUnchanged checks.
class MediaManagerTest : public testing::Test {
protected:
    // The media services have to be up before the table is read: without an application machine
    // FormatPrefs answers an empty text, and TearDown would then restore nothing.
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        m_saved = MediaManager::FormatPrefs();
    }
    void TearDown() override {
        // A test may have left the application machine destroyed, and a load without one changes
        // nothing, so the machine has to exist again before the table is put back.
        QOR::Test::EnsureMediaStarted();
        // Back to the table the test found (the configuration text reads back as it was).
        RunInApplication("QOR.__prefs = {}");
        // The saved text holds only the entry lines, so the return and the braces are added here.
        // The last entry may end in a comma, which Lua accepts, and an empty text still gives a
        // valid empty table.
        LoadScriptTable("return {\n" + m_saved + "\n}");
        // Fatal reports leave a quit request behind, which is global and would be seen by later
        // tests.
        Platform::ClearQuitRequest();
    }

    // Runs the chunk in a state of its own and loads the table it returns.
    static void LoadScriptTable(const std::string& chunk) {
        // The chunk runs apart from the application machine, so LoadPrefs has to carry values from
        // one Lua state to another, and nothing the chunk defines stays in the application.
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        // luaL_dostring answers 0 on success and leaves the chunk's results on the stack, so index
        // -1 is the returned table.
        if (luaL_dostring(L, chunk.c_str()) == 0) {
            MediaManager::LoadPrefs(L, -1);
            // LoadPrefs must leave the source stack balanced: the one value left is the table
            // itself.
            EXPECT_EQ(lua_gettop(L), 1);
        } else {
            // On failure the top of the stack holds Lua's error message. ADD_FAILURE does not
            // return, so the state is still closed below.
            ADD_FAILURE() << lua_tostring(L, -1) << "\n" << chunk;
        }
        lua_close(L);
    }

    // Entry lines as FormatPrefs wrote them, without enclosing braces. Entries that FormatPrefs
    // skips, such as tables, are not kept.
    std::string m_saved;
};

// Writes each entry by script, reads it through one typed getter, then checks both the answer and
// what the read left in the table.
TEST_F(MediaManagerTest, ReadersRepairEntriesOfAnotherType) {
    struct Case {
        const char* name;
        const char* stored;  // Lua expression, or nullptr for a missing entry
        const char* read;    // "bool", "number" or "string"
        std::string answer;
        // The Lua type and the value, separated by a space, as PrefEntry gives them. An empty
        // string therefore shows as "string " with the space at its end.
        std::string entryAfter;
    };
    // Numbers and numeric strings convert into each other without touching the entry: '12' read as
    // a number answers 12 and stays a string. Whatever does not convert is replaced by the default
    // of the type asked for: 'twelve' answers 0 and the entry becomes the number 0. A missing
    // entry is created in the same way.
    const std::vector<Case> cases = {
        {"a string read as a boolean", "'yes'", "bool", "false", "boolean false"},
        {"a boolean", "true", "bool", "true", "boolean true"},
        {"a missing boolean", nullptr, "bool", "false", "boolean false"},
        {"a numeric string read as a number", "'12'", "number", "12", "string 12"},
        {"a word read as a number", "'twelve'", "number", "0", "number 0"},
        {"a table read as a number", "{}", "number", "0", "number 0"},
        {"a number read as a string", "12.5", "string", "12.5", "number 12.5"},
        {"a boolean read as a string", "true", "string", "", "string "},
        {"a missing string", nullptr, "string", "", "string "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning nil removes the entry, which also clears what the previous case left under the
        // same name.
        RunInApplication(std::string("QOR.__prefs.X = ") + (c.stored ? c.stored : "nil"));
        std::string answer;
        if (std::string(c.read) == "bool")
            answer = MediaManager::GetBoolPref("X") ? "true" : "false";
        else if (std::string(c.read) == "number")
            answer = FormatText("%g", MediaManager::GetNumberPref("X"));
        else
            answer = MediaManager::GetStringPref("X");
        // The answer is taken before the entry is looked at, since the repair is a side effect of
        // the read.
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(PrefEntry("X"), c.entryAfter);
    }
    // The boolean read of "yes" leaves false, which a string read then replaces by "".
    RunInApplication("QOR.__prefs.X = 'yes'");
    // Two repairs in a row: 'yes' becomes false, and false, which does not convert to a string,
    // becomes an empty one. Reading the string first would have answered "yes".
    EXPECT_FALSE(MediaManager::GetBoolPref("X"));
    EXPECT_EQ(MediaManager::GetStringPref("X"), "");
}

// A look at several boolean entries answers what a boolean read would, and leaves every
// entry as it was: an entry of another type is for the read to repair.
TEST_F(MediaManagerTest, ALookAtBooleansAnswersWithoutRepairing) {
    // D is missing, while C and E hold values that Lua would treat as true in a condition but that
    // are not booleans.
    RunInApplication(
        "QOR.__prefs.A = true QOR.__prefs.B = false QOR.__prefs.C = 'yes' "
        "QOR.__prefs.D = nil QOR.__prefs.E = 0");
    // A null name is allowed in the list and answers -1 like a missing entry.
    const char* const names[] = {"A", "B", "C", "D", "E", nullptr};
    // Left uninitialized, so the call has to write a value for every name, the null one included.
    int8_t values[std::size(names)];
    MediaManager::PeekBoolPrefs(names, values, std::size(names));
    // 1 and 0 stand for a stored true and false; -1 means there is no boolean to answer.
    EXPECT_EQ(std::vector<int>(values, values + std::size(values)),
              (std::vector<int>{1, 0, -1, -1, -1, -1}));
    EXPECT_EQ(PrefEntry("C"), "string yes");
    EXPECT_EQ(PrefEntry("D"), "nil");
    EXPECT_EQ(PrefEntry("E"), "number 0");
    // The look works on the application machine's own stack, which must be as high afterwards as
    // before, or repeated looks would make it grow.
    lua_State* L = MediaManager::GetApplicationMachine()->GetState();
    const int top = lua_gettop(L);
    MediaManager::PeekBoolPrefs(names, values, std::size(names));
    EXPECT_EQ(lua_gettop(L), top);
}

// A name is its text, wherever it is held: a buffer that holds one name, then another, reads
// and writes each one's entry, also on a machine made after the one that read it first.
TEST_F(MediaManagerTest, ANameIsItsTextWhereverItIsHeld) {
    RunInApplication("QOR.__prefs.AAA = true QOR.__prefs.BBB = false");
    // The same address serves for three names in turn, so a lookup that remembered names by
    // pointer would answer the entry of an earlier text.
    char name[] = "AAA";
    EXPECT_TRUE(MediaManager::GetBoolPref(name));
    // Only the three letters are replaced; the terminating zero of the buffer stays in place.
    std::memcpy(name, "BBB", 3);
    EXPECT_FALSE(MediaManager::GetBoolPref(name));
    EXPECT_TRUE(MediaManager::SetNumberPref(name, 2));
    EXPECT_EQ(PrefEntry("BBB"), "number 2");
    EXPECT_EQ(PrefEntry("AAA"), "boolean true");
    // Cuts "BBB" to "BB", a name without an entry yet. The string read creates it as an empty
    // string and must leave "BBB" at 2.
    name[2] = '\0';
    EXPECT_EQ(MediaManager::GetStringPref(name), "");
    EXPECT_EQ(PrefEntry("BB"), "string ");
    EXPECT_EQ(PrefEntry("BBB"), "number 2");

    // Anything remembered for a name in the old Lua state is invalid in the new one, so the same
    // buffer is read again on a fresh machine.
    QOR::Test::DestroyApplicationMachine();
    QOR::Test::EnsureMediaStarted();
    RunInApplication("QOR.__prefs.BB = true");
    EXPECT_TRUE(MediaManager::GetBoolPref(name));
}

TEST_F(MediaManagerTest, WritersReplaceEntriesAndKeepEveryByte) {
    // The length is given because of the zero byte: a, zero, b, quote and backslash make 5,
    // whereas a plain C string would end after the first letter.
    const std::string bytes("a\0b\"\\", 5);
    EXPECT_TRUE(MediaManager::SetStringPref("TEXT", bytes));
    EXPECT_EQ(MediaManager::GetStringPref("TEXT"), bytes);
    // The same entry goes from string to number to boolean, so a writer replaces the type along
    // with the value.
    EXPECT_TRUE(MediaManager::SetNumberPref("TEXT", 2.5));
    EXPECT_EQ(PrefEntry("TEXT"), "number 2.5");
    EXPECT_TRUE(MediaManager::SetBoolPref("TEXT", true));
    EXPECT_TRUE(MediaManager::GetBoolPref("TEXT"));
    // The stack of the application machine is where it was.
    EXPECT_EQ(lua_gettop(QOR::Test::ApplicationMachine()->GetState()), 0);
}

TEST_F(MediaManagerTest, FormatsOneSortedLinePerEntryWithoutTheLastNewline) {
    RunInApplication("QOR.__prefs = {}");
    EXPECT_EQ(MediaManager::FormatPrefs(), "");
    MediaManager::SetBoolPref("ONE", true);
    EXPECT_EQ(MediaManager::FormatPrefs(), "\tONE = true,");
    MediaManager::SetNumberPref("ASSIMP_SMOOTHING_ANGLE", 45);
    MediaManager::SetStringPref("B_TEXT", "value");
    // An entry that holds a table and one whose key is a number are both left out of the text.
    RunInApplication("QOR.__prefs.SKIPPED = {} QOR.__prefs[7] = true");
    // Sorted by name, not by order of writing: ONE was set first and comes last. Numbers carry six
    // decimals, so 45 is written as 45.000000.
    EXPECT_EQ(MediaManager::FormatPrefs(),
              "\tASSIMP_SMOOTHING_ANGLE = 45.000000,\n"
              "\tB_TEXT = \"value\",\n"
              "\tONE = true,");
}

TEST_F(MediaManagerTest, FormattedPreferencesReadBackUnchanged) {
    RunInApplication("QOR.__prefs = {}");
    // Each text holds something that a Lua string literal must escape or could misread: quotes,
    // backslashes, line ends, control bytes, a zero byte, closing brackets, bytes above 127. The
    // zero byte's literal is split because "\01" would be read as a single octal escape; its 6
    // bytes are the word, the zero and the digit.
    const std::vector<std::string> texts = {"plain",
                                            "say \"hi\"",
                                            "back\\slash\\",
                                            "two\nlines\r\n",
                                            "tab\there",
                                            std::string("zero\0"
                                                        "1",
                                                        6),
                                            "\x01\x1f\x7f",
                                            "]]",
                                            "caf\xc3\xa9",
                                            ""};
    for (size_t i = 0; i < texts.size(); ++i)
        MediaManager::SetStringPref(FormatText("TEXT_%zu", i).c_str(), texts[i]);
    // Infinities have no plain numeral in Lua: a printed "inf" would be read as the name of a
    // variable, so the text needs another form for them.
    MediaManager::SetNumberPref("HUGE", HUGE_VAL);
    MediaManager::SetNumberPref("TINY", -HUGE_VAL);
    MediaManager::SetNumberPref("QUARTER", 0.25);
    // Neither this name nor the one with a space can stand as a bare key in a Lua table, where it
    // would be a syntax error and lose the whole load.
    MediaManager::SetBoolPref("end", true);  // a reserved word
    MediaManager::SetBoolPref("with space", false);
    // Were it missing, a boolean read would store false under it, and the final comparison of the
    // texts would find an extra line.
    MediaManager::SetBoolPref("LEGACY_MIPMAPS", true);  // loading reads it
    const std::string text = MediaManager::FormatPrefs();

    // Emptied first, so that every value found below must have come from the text.
    RunInApplication("QOR.__prefs = {}");
    LoadScriptTable("return {\n" + text + "\n}");
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(MediaManager::GetStringPref(FormatText("TEXT_%zu", i).c_str()), texts[i]) << i;
    EXPECT_EQ(MediaManager::GetNumberPref("HUGE"), HUGE_VAL);
    EXPECT_EQ(MediaManager::GetNumberPref("TINY"), -HUGE_VAL);
    EXPECT_EQ(MediaManager::GetNumberPref("QUARTER"), 0.25);
    EXPECT_EQ(PrefEntry("end"), "boolean true");
    EXPECT_EQ(PrefEntry("with space"), "boolean false");
    EXPECT_EQ(MediaManager::FormatPrefs(), text);  // and the text is the same again
}

TEST_F(MediaManagerTest, LoadingTakesBooleansNumbersAndTextsOnly) {
    RunInApplication("QOR.__prefs = {}");
    // Shows the conversions of a load: the numeric string '12' is stored as the number 12, unlike
    // in a typed read, which keeps the string, and the number key 5 becomes the name "5". Values
    // of other types are dropped without stopping the load.
    LoadScriptTable(
        "return { FLAG = true, COUNT = 3, NUMERIC = '12', NAME = 'x', [5] = 'five',"
        " TABLE = {}, FUNCTION = print }");
    EXPECT_EQ(PrefEntry("FLAG"), "boolean true");
    EXPECT_EQ(PrefEntry("COUNT"), "number 3");
    EXPECT_EQ(PrefEntry("NUMERIC"), "number 12");
    EXPECT_EQ(PrefEntry("NAME"), "string x");
    EXPECT_EQ(PrefEntry("5"), "string five");
    EXPECT_EQ(PrefEntry("TABLE"), "nil");
    EXPECT_EQ(PrefEntry("FUNCTION"), "nil");
}

TEST_F(MediaManagerTest, LoadingSetsTheRenderersMipmapSwitch) {
    // False comes first and true second, so the second load has to change the switch whatever its
    // value was before the test.
    LoadScriptTable("return { LEGACY_MIPMAPS = false }");
    EXPECT_FALSE(Renderer::LegacyMipmaps);
    LoadScriptTable("return { LEGACY_MIPMAPS = true }");
    EXPECT_TRUE(Renderer::LegacyMipmaps);
}

TEST_F(MediaManagerTest, TheApplicationMachineRegistersTheDefaults) {
    struct Default {
        const char* key;
        const char* entry;
    };
    const std::vector<Default> defaults = {
        {"FBX_CONVERT_UNITS", "boolean false"},        {"FBX_SINGLE_CHANNEL_UVS", "boolean false"},
        {"FBX_USE_BLENDMODE", "boolean false"},        {"FBX_ALT_TRIANGULATE", "boolean false"},
        {"FBX_DEFAULT_MATERIAL", "boolean false"},     {"FBX_EXTEND_TIMESPANS", "boolean true"},
        {"FBX_IMPORT_CAMERAS", "boolean false"},       {"FBX_IMPORT_LIGHTS", "boolean false"},
        {"LW_SWAP_Z_COORDINATE", "boolean true"},      {"LW_USE_ALPHATEST", "boolean true"},
        {"LW_USE_DOUBLESIDED", "boolean true"},        {"LW_USE_BLENDMODE", "boolean false"},
        {"LW_USE_REFLECTIONS", "boolean true"},        {"LW_USE_REFRACTIONS", "boolean true"},
        {"LW_DEFAULT_MATERIAL", "boolean false"},      {"LW_BAKE_ANIMATION", "boolean false"},
        {"ASSIMP_HANDLE_RAZUZORO", "boolean true"},    {"ASSIMP_HANDLE_COLLADA", "boolean true"},
        {"ASSIMP_HANDLE_NEWTEK", "boolean false"},     {"ASSIMP_VALIDATE_DATA", "boolean true"},
        {"ASSIMP_FIND_DEGENERATES", "boolean true"},   {"ASSIMP_OPTIMIZE_MESHES", "boolean true"},
        {"ASSIMP_SMOOTH_NORMALS", "boolean true"},     {"ASSIMP_SMOOTHING_ANGLE", "number 45"},
        {"ASSIMP_DEFAULT_MATERIAL", "boolean false"},  {"ASSIMP_IMPORT_CAMERAS", "boolean true"},
        {"ASSIMP_IMPORT_LIGHTS", "boolean true"},      {"MOVIE_THREADED_EXPORT", "boolean true"},
        {"IMAGE_STREAM_COMPRESSION", "boolean false"}, {"LEGACY_MIPMAPS", "boolean true"},
    };
    // Entries set or repaired earlier go with the old machine; the new one holds just what its
    // creation registers.
    QOR::Test::DestroyApplicationMachine();
    QOR::Test::ApplicationMachine();
    for (const Default& d : defaults) EXPECT_EQ(PrefEntry(d.key), d.entry) << d.key;
    lua_State* L = QOR::Test::ApplicationMachine()->GetState();
    // Counts the entries in Lua, so a default added to the application but not to the list above
    // fails the test too.
    luaL_dostring(L, "local n = 0 for _ in pairs(QOR.__prefs) do n = n + 1 end return n");
    EXPECT_EQ(lua_tointeger(L, -1), lua_Integer(defaults.size()));
    // The machine is shared with later tests, one of which expects its stack to be empty.
    lua_settop(L, 0);

    // A Radeon renderer in charge turns the legacy mipmaps off.
    struct RadeonRenderer : QOR::Test::RecordingRenderer {
        RadeonRenderer() { m_isRadeon = true; }
    } radeon;
    // The default depends on the renderer in charge when the machine is created, so the renderer
    // is activated before the old machine is destroyed and a new one made.
    radeon.Activate();
    QOR::Test::DestroyApplicationMachine();
    EXPECT_EQ(PrefEntry("LEGACY_MIPMAPS"), "boolean false");
}

TEST_F(MediaManagerTest, ADestroyedApplicationMachineGivesDefaultsAndRefusesWrites) {
    MediaManager::SetNumberPref("KEPT", 4);
    QOR::Test::DestroyApplicationMachine();
    EXPECT_EQ(MediaManager::GetApplicationMachine(), nullptr);
    // This entry is registered as true, so the false here is the default of the type and not the
    // registered one.
    EXPECT_FALSE(MediaManager::GetBoolPref("FBX_EXTEND_TIMESPANS"));
    EXPECT_EQ(MediaManager::GetNumberPref("KEPT"), 0.0);
    EXPECT_EQ(MediaManager::GetStringPref("KEPT"), "");
    EXPECT_FALSE(MediaManager::SetBoolPref("KEPT", true));
    EXPECT_FALSE(MediaManager::SetNumberPref("KEPT", 1));
    EXPECT_FALSE(MediaManager::SetStringPref("KEPT", "x"));
    const char* const names[] = {"FBX_EXTEND_TIMESPANS"};
    // Starts at 1 so that the -1 expected below must have been written by the call.
    int8_t value = 1;
    MediaManager::PeekBoolPrefs(names, &value, 1);
    EXPECT_EQ(value, -1) << "left for the read, which answers the default";
    EXPECT_EQ(MediaManager::PushPrefs(), 0);
    EXPECT_EQ(MediaManager::FormatPrefs(), "");
    // The switch is set against the loaded value: with no application machine the load must not
    // reach the renderer either.
    Renderer::LegacyMipmaps = true;
    lua_State* L = luaL_newstate();
    luaL_dostring(L, "return { LEGACY_MIPMAPS = false }");
    MediaManager::LoadPrefs(L, -1);
    lua_close(L);
    EXPECT_TRUE(Renderer::LegacyMipmaps);  // untouched
}

// ---- Start and stop -----------------------------------------------------------------------

// Stand-ins for the services' start and stop functions: each records its call; a start runs
// the real one unless its service is made to fail.
std::vector<std::string> g_calls;
// Index of the service that is to fail. -1 matches no service, so all of them start.
int g_failing = -1;
MediaManager::Service g_real[MediaManager::SERVICE_COUNT];

// The table holds plain function pointers, which cannot carry an index, so each service gets an
// instance of its own with the index as template argument.
template <int I> bool FakeStart(ServiceError* error) {
    g_calls.push_back(std::string("start ") + g_real[I].name);
    if (I != g_failing) return g_real[I].initialize(error);
    ServiceError report;
    // Two ways to fail. Services with these codes have already shown a message, and their report
    // carries the code. The others report code 0 with a text, which the manager puts into its own
    // fatal message.
    if (g_real[I].errorCode == 2 || g_real[I].errorCode == 4) {
        // Image and movie I/O show their own message and answer their code.
        DisplayMessage(std::string(g_real[I].name) + " I/O shows its own message");
        report = MediaManager::ReportError(g_real[I].errorCode, "%s", "own report\n");
    } else {
        report = MediaManager::ReportError(0, "%s cannot start!\n", g_real[I].name);
    }
    // The caller may pass no record; the failure is then told by the return value alone.
    if (error) *error = report;
    return false;
}
// Records the call before passing it on, so the list keeps the order in which the services are
// stopped.
template <int I> void FakeStop() {
    g_calls.push_back(std::string("stop ") + g_real[I].name);
    g_real[I].terminate();
}

class ServiceOrderTest : public MediaManagerTest {
protected:
    void SetUp() override {
        MediaManagerTest::SetUp();
        // The base class has just started the services with their real functions, so they are
        // stopped with these too, before the table changes. Otherwise the first Initialize of a
        // test would find everything running and record nothing.
        MediaManager::Terminate();
        for (int i = 0; i < MediaManager::SERVICE_COUNT; ++i) g_real[i] = MediaManager::Services[i];
        // Written out one by one because a template argument must be a constant, which a loop
        // variable is not.
        MediaManager::Services[0].initialize = &FakeStart<0>;
        MediaManager::Services[1].initialize = &FakeStart<1>;
        MediaManager::Services[2].initialize = &FakeStart<2>;
        MediaManager::Services[3].initialize = &FakeStart<3>;
        MediaManager::Services[0].terminate = &FakeStop<0>;
        MediaManager::Services[1].terminate = &FakeStop<1>;
        MediaManager::Services[2].terminate = &FakeStop<2>;
        MediaManager::Services[3].terminate = &FakeStop<3>;
        // Both globals outlive a test, so the recorded calls and the chosen failure are reset
        // here.
        g_calls.clear();
        g_failing = -1;
    }
    void TearDown() override {
        // Services still running are stopped before the real entries return; the base class then
        // starts them again through the restored table.
        MediaManager::Terminate();
        for (int i = 0; i < MediaManager::SERVICE_COUNT; ++i) MediaManager::Services[i] = g_real[i];
        MediaManagerTest::TearDown();
    }
};

TEST_F(ServiceOrderTest, StartsInOrderStopsInReverseAndStartsOnce) {
    EXPECT_TRUE(MediaManager::Initialize());
    EXPECT_TRUE(MediaManager::Initialize());  // at once, nothing started again
    EXPECT_TRUE(MediaManager::HasInstance());
    EXPECT_TRUE(SceneIO::HasInstance() && ImageIO::HasInstance() && MovieIO::HasInstance());
    // Given a value so that the empty folder checked after the stop shows that Terminate clears
    // it.
    SceneIO::CurrentFolder = "/project/";
    MediaManager::Terminate();
    // Exactly eight calls: had the second Initialize started anything, more starts would be
    // listed.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"start Scene", "start Movie", "start Image", "start Sound",
                                        "stop Sound", "stop Image", "stop Movie", "stop Scene"}));
    EXPECT_FALSE(MediaManager::IsInitialized());
    EXPECT_FALSE(MediaManager::HasInstance());
    EXPECT_EQ(SceneIO::CurrentFolder, "");
}

TEST_F(ServiceOrderTest, AFailingServiceStopsTheStartWithItsReport) {
    struct Case {
        int failing;
        std::string dialog;  // what the user sees last
        bool fatal;
    };
    // Scene and sound leave the message to the manager, which puts its own line before their
    // report and asks the application to quit. After the movie or image service has shown its
    // message, the manager adds no dialog and no quit request.
    const std::vector<Case> cases = {
        {0, "MediaManager cannot initialize Scene I/O!\nScene cannot start!\n", true},
        {1, "Movie I/O shows its own message", false},
        {2, "Image I/O shows its own message", false},
        {3, "MediaManager cannot initialize Sound I/O!\nSound cannot start!\n", true},
    };
    // No failure outlives its start: a service that fails after another one has shown its
    // own message (movie, image) still gets its fatal report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Stops what the previous case left running. This may record stop calls, so the list is
        // cleared after it.
        MediaManager::Terminate();
        Platform::ClearQuitRequest();
        g_calls.clear();
        g_failing = c.failing;
        EXPECT_FALSE(MediaManager::Initialize());
        EXPECT_FALSE(MediaManager::IsInitialized());
        // With image failing, index 2, the calls are the starts of Scene, Movie and Image: 3. The
        // count also rules out stop calls, so a failed Initialize leaves the services before the
        // failing one started until Terminate.
        ASSERT_EQ(int(g_calls.size()), c.failing + 1);  // nothing after the failing service
        EXPECT_EQ(Platform::GetLastDialog().text, c.dialog);
        EXPECT_EQ(Platform::IsQuitRequested(), c.fatal);
    }
}

// The fixture has stopped the services, so no manager exists when it is asked for. The caller
// still gets an instance, along with a message and a quit request.
TEST_F(ServiceOrderTest, TheManagerAskedForBeforeItsStartIsFatal) {
    Platform::ClearQuitRequest();
    EXPECT_NE(MediaManager::GetInstance(), nullptr);  // made all the same
    EXPECT_EQ(Platform::GetLastDialog().text, "MediaManager has not been initialized yet!");
    EXPECT_TRUE(Platform::IsQuitRequested());
}

TEST_F(MediaManagerTest, TheApplicationReachesTheServicesThroughItsHooks) {
    EXPECT_EQ(MediaHooks::Initialize, &MediaManager::Initialize);
    EXPECT_EQ(MediaHooks::Terminate, &MediaManager::Terminate);
    EXPECT_EQ(MediaHooks::RegisterScriptClasses, &MediaManager::RegisterScriptClasses);
    std::deque<std::string> extensions;
    // The count is returned and the list comes back sorted.
    EXPECT_GT(MediaHooks::ListSceneFileTypes(extensions), 6);
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    // The addresses are compared, not the values: both names must refer to one variable, or a
    // change made through one would not be seen through the other.
    EXPECT_EQ(&MediaManager::RegisteringApplicationMachine,
              &MediaHooks::RegisteringApplicationMachine);
}

// ---- Class registration --------------------------------------------------------------------

int RegisterIn(lua_State* L) { return MediaManager::RegisterScriptClasses(L); }

TEST_F(MediaManagerTest, EveryMachineGetsTheMediaClassesAndAFailureRaises) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Registration raises a Lua error when it fails. lua_cpcall catches it and answers a status;
    // outside a protected call the error would reach Lua's panic function and end the process.
    EXPECT_EQ(lua_cpcall(L, &RegisterIn, nullptr), 0);
    luaL_dostring(L,
                  "return type(QOR.SceneIO.Import), type(QOR.MediaManager.GetPref), "
                  "type(QOR.ImageIO.GetSupportedFileTypes)");
    // A successful lua_cpcall leaves nothing on the stack, so the three type names are at
    // positions 1 to 3.
    EXPECT_STREQ(lua_tostring(L, 1), "function");
    EXPECT_STREQ(lua_tostring(L, 2), "function");
    EXPECT_STREQ(lua_tostring(L, 3), "function");
    lua_settop(L, 0);
    // A missing class table is simply made again, but a number in its place cannot take the
    // methods. The error therefore names ImageIO and not SceneIO.
    luaL_dostring(L, "QOR.SceneIO = nil QOR.ImageIO = 5");
    EXPECT_NE(lua_cpcall(L, &RegisterIn, nullptr), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "Cannot instantiate QOR.ImageIO class!");
    lua_close(L);

    // Machines made outside the application's creation hold no preferences.
    VirtualMachine window(&MediaManager::RegisterScriptClasses);
    // Creating another machine must not replace the one that holds the preferences.
    EXPECT_EQ(MediaManager::GetApplicationMachine(), QOR::Test::ApplicationMachine());
}

}  // namespace
}  // namespace QOR

// Script-driven downloads of a base window: the methods' messages, the buffer seen from a
// script, the pump routing with its log lines, and whole transfers through LuaSocket pumps
// (tests/viewer/lua/download_pumps.lua) from loopback HTTP and FTP servers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "object/QualifiedName.h"
#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackFtpServer.h"
#include "support/LoopbackHttpServer.h"
#include "system/System.h"
#include "viewer/DownloadRecord.h"
#include "viewer/QORBaseWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

// Drives the window's downloads from Lua: the C++ side hands chunks to the window's own script
// machine and reads the outcome back. Lua globals such as finished, failed and steps live on
// between chunks, so callbacks that run on a later timer tick can leave results there for a
// following check. Transfers advance only while the event loop is pumped, which is why waiting
// means alternating between a Lua expression and the loop. The HTTP and FTP tests must load the
// pump script before they use DownloadPumps. The tests also check that the window's download count
// returns to zero, so a timer left running shows up.
class DownloadsApplication : public Test::BuildDataApplication {
public:
    DownloadsApplication() : BuildDataApplication("QORDownloadsTest") {}
};

// Fixes the constructor's arguments, so that the window can be made without any.
class DownloadWindow : public QORBaseWindow {
public:
    DownloadWindow()
        : QORBaseWindow("Downloads", Rectangle(60, 60, 320, 240), TYPE_DOCUMENT, 0, nullptr,
                        nullptr) {}
};

class QORBaseWindowDownloadsXTest
    : public ::QOR::Test::FocusedWindowFixture<DownloadsApplication, DownloadWindow> {
protected:
    // Dereferences the fixture's pointer unchecked, so the window must still be held when this is
    // called.
    QORBaseWindow& Base() { return static_cast<QORBaseWindow&>(*window.Get()); }
    // The state belongs to the window's machine: callers leave its stack as high as they found it.
    lua_State* State() { return Base().GetScriptMachine()->GetState(); }

    // Runs a chunk in the window's machine; the error text, or empty.
    std::string Run(const std::string& code) {
        lua_State* L = State();
        const int top = lua_gettop(L);
        std::string error;
        // A failed load skips the call, and either failure leaves one error value on top of the
        // stack. The "=" in the chunk name makes Lua print the rest as it stands, so messages
        // begin with "test:" and a line.
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 ||
            lua_pcall(L, 0, 0, 0) != 0) {
            // Lua answers null for an error value that is neither string nor number, such as a
            // table. The substitute text keeps that failure apart from the empty string that means
            // success.
            const char* text = lua_tostring(L, -1);
            error = text ? text : "(no message)";
        }
        // Comes after the copy into the string, since the text's memory belongs to the Lua value
        // dropped here.
        lua_settop(L, top);
        return error;
    }
    // Evaluates a Lua expression. One that does not compile or raises an error counts as false, so
    // "finished.ok" is simply false while finished is nil. Lua's truth applies: 0 and the empty
    // string are true.
    bool LuaTrue(const std::string& expression) {
        lua_State* L = State();
        const int top = lua_gettop(L);
        const std::string code = "return " + expression;
        const bool truth = luaL_loadbuffer(L, code.data(), code.size(), "=test") == 0 &&
                           lua_pcall(L, 0, 1, 0) == 0 && lua_toboolean(L, -1);
        lua_settop(L, top);
        return truth;
    }
    // Pumps the loop until the expression holds or the seconds pass.
    bool PumpUntil(const std::string& expression, double seconds) {
        // The seconds become whole milliseconds: 1.5 gives 1500.
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!LuaTrue(expression) && std::chrono::steady_clock::now() < end) Pump(20);
        // Asks once more, so that a result that arrived during the last pump before the deadline
        // still counts.
        return LuaTrue(expression);
    }
    void LoadPumps() {
        // The path stands in Lua's long brackets, where backslashes and quotes need no escaping.
        ASSERT_EQ(Run("dofile([[" QOR_TEST_SOURCE_DIR "/viewer/lua/download_pumps.lua]])"), "");
    }
};

// Each method's checks run in their order; a refused start leaves no timer behind.
TEST_F(QORBaseWindowDownloadsXTest, MethodsRefuseBadArgumentsWithTheirMessages) {
    ::QOR::Test::LogCapture log;
    // The messages are searched as plain text (the true given to find), because their parentheses
    // would otherwise be pattern characters. After EndDownload the table d still has its timer
    // value, so the later calls get as far as the missing entry instead of stopping at "timer is
    // nil".
    const std::string failure = Run(R"lua(
        local d = {target = "probe"}
        local cases = {
            {function() return window:StartDownload() end,
             "StartDownload(download): not enough parameters"},
            {function() return window:StartDownload(5) end,
             "StartDownload(download): download is not a table (number)"},
            {function() return window:StartDownload({}) end,
             "StartDownload(download): no target specified (nil)"},
            {function() return window:DoDownload(d, "x") end,
             "DoDownload(download,data,size): not enough parameters"},
            {function() return window:DoDownload("d", "x", 1) end,
             "DoDownload(download,data,size): download is not a table (string)"},
            {function() return window:DoDownload({timer = 3}, "x", 1) end,
             "DoDownload(download,data,size): download is not valid (timer is number)"},
            {function() return window:GetDownload() end,
             "GetDownload(download): not enough parameters"},
            {function() return window:GetDownload({}) end,
             "GetDownload(download): download is not valid (timer is nil)"},
            {function() return window:EndDownload(true) end,
             "EndDownload(download): download is not a table (boolean)"},
        }
        for i, case in ipairs(cases) do
            local result, message = case[1]()
            assert(result == nil, "case " .. i .. " answered a value")
            local expected = "Invalid call to QORBaseWindow." .. case[2]
            assert(message and message:find(expected, 1, true),
                   "case " .. i .. ": " .. tostring(message))
        end

        -- A running download: the checks that need its record.
        assert(type(window:StartDownload(d)) == "number")
        local _, m = window:DoDownload(d, 7, 1)
        assert(m:find("data is not a string (number)", 1, true), m)
        _, m = window:DoDownload(d, "x", "one")
        assert(m:find("size is not a number (string)", 1, true), m)
        assert(window:EndDownload(d) == nil)
        _, m = window:DoDownload(d, "x", 1)
        assert(m:find("DoDownload(download,data,size): cannot find download entry", 1, true), m)
        _, m = window:GetDownload(d)
        assert(m:find("GetDownload(download): cannot find download entry", 1, true), m)
    )lua");
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Base().GetDownloadQuantity(), 0u);
    // Nine refusals from the table of cases and four around the running download make 13, each of
    // them logged as well as returned.
    EXPECT_GE(log.Count("Invalid call to QORBaseWindow."), 13);
}

// The buffer as a script sees it, and the tables under QOR.__downloads.
TEST_F(QORBaseWindowDownloadsXTest, ScriptsCollectBytesAndEndTheirDownloads) {
    ::QOR::Test::LogCapture log;
    // The held count follows the smaller of size and data length, with fractions cut off: 100,
    // then 103 (1000 is limited to the 3 bytes of "bcd"), then 105 (2.9 takes "ef"), and still 105
    // after a size of -1.
    const std::string failure = Run(R"lua(
        QOR.__downloads = 7 -- not a table: the first start replaces it
        local d = {target = "bytes"}
        local timer = window:StartDownload(d)
        assert(type(timer) == "number" and type(d.timer) == "userdata")
        assert(QOR.__downloads.bytes == d)
        local data, held = window:GetDownload(d)
        assert(data == "" and held == 0)
        held, capacity = window:DoDownload(d, string.rep("a", 100), 100)
        assert(held == 100 and capacity == 1048576, held .. " " .. capacity)
        -- A size beyond the data appends the data only.
        held = window:DoDownload(d, "bcd", 1000)
        assert(held == 103, held)
        held = window:DoDownload(d, "efg", 2.9)
        assert(held == 105, held)
        held = window:DoDownload(d, "zzz", -1)
        assert(held == 105, held)
        data, held = window:GetDownload(d)
        assert(data == string.rep("a", 100) .. "bcdef" and held == 105)
        assert(window:GetDownload(d) == data, "reading does not consume")
        window:EndDownload(d)
        assert(QOR.__downloads.bytes == nil)
        assert(select("#", window:EndDownload(d)) == 0, "a second end is silent")

        -- Without QOR.__downloads the end cannot remove the entry (the timer is gone already).
        local e = {target = "lost"}
        window:StartDownload(e)
        QOR.__downloads = nil
        local _, m = window:EndDownload(e)
        assert(m:find("EndDownload(download): cannot remove download entry", 1, true), m)
    )lua");
    EXPECT_EQ(failure, "");
    // Holds for the "lost" download too: its timer is stopped although its table entry could not
    // be removed.
    EXPECT_EQ(Base().GetDownloadQuantity(), 0u);
    // The repeated EndDownload must leave no line in the log either, besides returning nothing.
    EXPECT_EQ(log.Count("cannot find download entry"), 0);
}

// Every tick of a download whose table is missing or broken logs its line and the timer
// keeps running until the script ends the download.
TEST_F(QORBaseWindowDownloadsXTest, PumpProblemsAreLoggedOnEveryTick) {
    // The setup breaks the download in the same chunk that starts it, so no tick comes in between;
    // the line is the end of what each tick then logs.
    struct Case {
        const char* name;
        const char* setup;
        const char* line;
    };
    // Level 0 in error('boom', 0) keeps Lua from putting the position before the message, so the
    // logged text is exactly "boom".
    const Case cases[] = {
        {"no pump", "d.pump = 5", "cannot find pump!"},
        {"failing pump", "d.pump = function() error('boom', 0) end", "pump error: boom!"},
        {"table gone", "QOR.__downloads[d.target] = nil", "cannot be found!"},
        {"no downloads", "QOR.__downloads = false", "cannot find downloads!"},
    };
    for (const Case& c : cases) {
        ::QOR::Test::LogCapture log;
        // d is a global on purpose: the chunk that ends the download needs the same table.
        ASSERT_EQ(Run(std::string("d = {target = 'probe'}; window:StartDownload(d); ") + c.setup),
                  "")
            << c.name;
        Pump(300);
        const int lines = log.Count(c.line);
        EXPECT_GE(lines, 3) << c.name;
        // Two of the cases removed the entry or the whole table, so it is built anew for
        // EndDownload to find the entry in.
        ASSERT_EQ(Run("QOR.__downloads = {probe = d}; window:EndDownload(d)"), "") << c.name;
        Pump(100);
        // An unchanged count after another 100 ms of pumping shows that the timer has stopped.
        EXPECT_EQ(log.Count(c.line), lines) << c.name << ": no tick after the end";
        const std::string all = log.All();
        const std::string name = window->GetQualifiedName(QN_LOG);
        EXPECT_NE(all.find(name + " timer "), std::string::npos) << all;
        EXPECT_NE(all.find(" for probe " + std::string(c.line)), std::string::npos) << all;
    }
    EXPECT_EQ(Base().GetDownloadQuantity(), 0u);
}

// A 50 MB answer arrives through the pump with progress; a 404, a truncated and a trickling
// answer end the download with a reason, each in bounded time.
TEST_F(QORBaseWindowDownloadsXTest, HttpDownloadsThroughTheirPump) {
    LoadPumps();
    // 52,428,800 bytes, fifty times the capacity of 1048576 that a new download's buffer reports.
    std::string big(50u * 1048576u, '\0');
    // Marks the start of each 4096-byte block with its number modulo 256 (block 257 gets 1), so
    // that lost or shifted blocks change the comparison.
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
    ::QOR::Test::LoopbackHttpServer server(std::chrono::seconds(60));
    server.Set("/big.bin", {200, big, true});
    // The body has 1000 bytes against a stated 5000, the two numbers in the expected "truncated"
    // reason.
    server.Set("/short", {200, std::string(1000, 's'), true, std::chrono::milliseconds(0), 5000});
    server.Set("/slow", {200, std::string(200, 't'), true, std::chrono::milliseconds(50)});

    // The callbacks only store into globals; the checks below read them once the loop has run.
    ASSERT_EQ(Run("steps = {}; big = DownloadPumps.Http(window, [[" + server.Url("/big.bin") +
                  R"(]], {target = "big", progress = function(held, total)
                      steps[#steps + 1] = held; total_seen = total end,
                      done = function(d) finished = d end}))"),
              "");
    ASSERT_TRUE(PumpUntil("finished ~= nil", 60.0));
    // The streamed part runs only on failure: raising the download's error text inside Run brings
    // it back as a C++ string.
    EXPECT_TRUE(LuaTrue("finished.ok")) << Run("error(tostring(finished.error))");
    EXPECT_TRUE(LuaTrue("finished.size == " + std::to_string(big.size())));
    EXPECT_TRUE(LuaTrue("total_seen == " + std::to_string(big.size())));
    EXPECT_TRUE(LuaTrue("#steps > 2"));
    // Each progress call must report more bytes than the one before.
    EXPECT_EQ(Run(R"(for i = 2, #steps do assert(steps[i] > steps[i - 1]) end)"), "");
    lua_State* L = State();
    lua_getglobal(L, "finished");
    lua_getfield(L, -1, "data");
    size_t length = 0;
    // Read with its length, since the body is mostly zero bytes and would end at the first one as
    // a C string. The pointer is good only while the value stays on the stack, hence the pop after
    // the comparison.
    const char* data = lua_tolstring(L, -1, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::string(data, length) == big) << "the bytes arrive unchanged";
    lua_pop(L, 2);
    // Lets Lua free the 50 MB before the next transfers.
    ASSERT_EQ(Run("finished = nil; big = nil; collectgarbage()"), "");

    struct Case {
        const char* path;
        const char* reason;
    };
    // No answer was set for "/missing", which makes the server reply 404.
    const Case failures[] = {
        {"/missing", "HTTP status 404"},
        {"/short", "truncated: 1000 of 5000 bytes"},
        {"/slow", "deadline passed"},
    };
    for (const Case& c : failures) {
        const auto start = std::chrono::steady_clock::now();
        // Clears failed first, so that the previous case's result cannot satisfy the wait.
        ASSERT_EQ(Run("failed = nil; DownloadPumps.Http(window, [[" + server.Url(c.path) +
                      "]], {target = 'f', deadline = 1.5, done = function(d) failed = d end})"),
                  "");
        ASSERT_TRUE(PumpUntil("failed ~= nil", 10.0)) << c.path;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Leaves room above the 1.5 second deadline, yet stays below the 10 seconds of the wait.
        EXPECT_LT(seconds, 5.0) << c.path;
        EXPECT_TRUE(LuaTrue("failed.ok == false and failed.data == nil")) << c.path;
        EXPECT_TRUE(LuaTrue(std::string("failed.error == '") + c.reason + "'"))
            << c.path << ": " << Run("error(tostring(failed.error))");
    }
    EXPECT_EQ(Base().GetDownloadQuantity(), 0u);
}

// An anonymous FTP file arrives through the FTP pump; a missing one fails.
TEST_F(QORBaseWindowDownloadsXTest, FtpDownloadsThroughTheirPump) {
    LoadPumps();
    ::QOR::Test::TempDir folder;
    std::string body(300000, 'f');
    // Puts a letter at every thousandth byte: at 1000 it is 'm', as 1000 % 26 is 12. With letters
    // alone the body can be pasted between long brackets in the comparison below.
    for (size_t i = 0; i < body.size(); i += 1000) body[i] = static_cast<char>('a' + i % 26);
    folder.Write("model.obj", body);
    ::QOR::Test::LoopbackFtpServer server(folder.Path());
    if (!server.Ready()) GTEST_SKIP() << "no loopback FTP server (python3-pyftpdlib)";

    ASSERT_EQ(Run("steps = 0; DownloadPumps.Ftp(window, [[" + server.Url("/model.obj") +
                  "]], {target = 'ftp', progress = function() steps = steps + 1 end, "
                  "done = function(d) fetched = d end})"),
              "");
    ASSERT_TRUE(PumpUntil("fetched ~= nil", 20.0));
    EXPECT_TRUE(LuaTrue("fetched.ok")) << Run("error(tostring(fetched.error))");
    EXPECT_TRUE(LuaTrue("fetched.data == [[" + body + "]]"));
    EXPECT_TRUE(LuaTrue("steps >= 1"));

    ASSERT_EQ(Run("DownloadPumps.Ftp(window, [[" + server.Url("/none.obj") +
                  "]], {target = 'none', done = function(d) missing = d end})"),
              "");
    ASSERT_TRUE(PumpUntil("missing ~= nil", 20.0));
    // 550 is the FTP reply for a file that is unavailable; the text around it is left open.
    EXPECT_TRUE(LuaTrue("missing.ok == false and missing.error:find('550') ~= nil"))
        << Run("error(tostring(missing.error))");
    EXPECT_EQ(Base().GetDownloadQuantity(), 0u);
}

// Closing the window stops its downloads.
TEST_F(QORBaseWindowDownloadsXTest, ClosingTheWindowStopsItsDownloads) {
    ASSERT_EQ(Run("for i = 1, 3 do window:StartDownload({target = 'd' .. i}) end"), "");
    EXPECT_EQ(Base().GetDownloadQuantity(), 3u);
    // A reference of the test's own, so that the window object outlives its removal and can still
    // be asked for its count.
    ObjectPointer<Window> keep(window.Get());
    ASSERT_TRUE(application->RemoveWindow(window.Get()));
    // Nothing is pumped in between: the downloads must be gone when RemoveWindow returns, while
    // the object still exists.
    EXPECT_EQ(Base().GetDownloadQuantity(), 0u);
}

}  // namespace
}  // namespace QOR

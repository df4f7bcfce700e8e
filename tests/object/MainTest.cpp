/*
 * Runs complete start-ups and shut-downs of the library and checks the order of the registered
 * callbacks and the report of objects still alive. Each Run function is the body of a child
 * process: it points the log prefix at a temporary folder, calls Main::Initialize, sets up its
 * situation, calls Main::Terminate and ends in Finish. Failures are collected as text on the way,
 * and the parent sees just the exit code. The last test needs no lifecycle and runs in the parent
 * itself.
 */
#include "object/Main.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "object/Object.h"
#include "support/ObjectTestSupport.h"
#include "support/TableOrder.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using Test::TempDir;
using Test::TestRecord;

// Each lifecycle runs in a fresh child process (the binary is started again for this one
// test), because Main::Initialize and Main::Terminate change process-wide state for good.
// The child checks everything itself and reports through its exit code; it leaves with
// _Exit, so that the objects leaked on purpose are not reported by the leak checker.
class MainTest : public ::testing::Test {
protected:
    // Must be set before EXPECT_EXIT begins, which reads the style to decide how the child is
    // started.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Turns the collected failures into the exit code: 0 for none, otherwise 1. The texts are flushed
// first, because _Exit need not flush open streams.
[[noreturn]] void Finish(const std::vector<std::string>& failures) {
    for (const std::string& f : failures) std::fprintf(stderr, "FAILED: %s\n", f.c_str());
    std::fflush(stderr);
    std::_Exit(failures.empty() ? 0 : 1);
}

std::vector<std::string> g_calls;
// Adds an initializer while the list is being run; it must still run in the same pass, after
// Second.
void First() {
    g_calls.push_back("first");
    Main::AddInitializer([] { g_calls.push_back("added while running"); });
}
void Second() { g_calls.push_back("second"); }
// Unlike an initializer, a terminator added while the list runs is expected not to be called.
void Terminator() {
    g_calls.push_back("terminator");
    Main::AddTerminator([] { g_calls.push_back("late terminator"); });
}

void RunLists() {
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    };
    TempDir dir;
    // Set before Initialize so that AppLog.txt lands in the temporary folder. The slash is needed
    // because the prefix goes directly before the file name.
    System::Strcpy(System::LogPrefix, System::PATH_BUFFER_SIZE, (dir.Path() + "/").c_str());
    Main::AddInitializer(&First);
    Main::AddInitializer(&Second);
    Main::AddTerminator(&Terminator);
    Main::Initialize();
    check(g_calls == std::vector<std::string>{"first", "second", "added while running"},
          "initializers ran in order, with the one added meanwhile");
    check(Object::FindFactory("TestRecord") != nullptr, "factories registered at start-up");
    check(!std::filesystem::exists(dir / "AppLog.txt"), "no report without early objects");
    // Emptied so that the next comparison sees the calls of Terminate alone.
    g_calls.clear();
    Main::Terminate();
    check(g_calls == std::vector<std::string>{"terminator"}, "only the listed terminator ran");
    check(!Object::HasFactoryRegistry(), "the registry is gone after shut-down");
    check(Object::GetInUse() == nullptr, "the in-use table is gone after shut-down");
    check(!std::filesystem::exists(dir / "AppLog.txt"), "no report when nothing leaked");
    Finish(failures);
}

void RunLeak() {
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    };
    TempDir dir;
    System::Strcpy(System::LogPrefix, System::PATH_BUFFER_SIZE, (dir.Path() + "/").c_str());
    Main::Initialize();
    {
        // Created and deleted within the run: not reported.
        ObjectPointer<TestRecord> temporary(new TestRecord("temporary"));
    }
    auto* leaked = new TestRecord("leaked");
    // Raised by hand and not released, so the report must show refs = 1 for this object and refs =
    // 0 for the orphan.
    leaked->IncrementReferences();
    auto* orphan = new TestRecord("");
    ::QOR::Test::LogCapture log;
    Main::Terminate();
    const std::string report = TempDir::Read(dir / "AppLog.txt");
    char line1[128], line2[128];
    // The ID is right-aligned in seven places: ID 12 gives five spaces and then 12.
    std::snprintf(line1, sizeof line1, "id = %7u, type = QOR.TestRecord, name = leaked, refs = 1\n",
                  leaked->GetID());
    std::snprintf(line2, sizeof line2, "id = %7u, type = QOR.TestRecord, name = , refs = 0\n",
                  orphan->GetID());
    // Both IDs differ in their low bits, so the iteration order is by bucket.
    const std::string expectedA =
        std::string("Not all objects were deleted before post-main termination\n") + line1 + line2 +
        "\n";
    const std::string expectedB =
        std::string("Not all objects were deleted before post-main termination\n") + line2 + line1 +
        "\n";
    check(report == expectedA || report == expectedB,
          "report lists exactly the leaked objects:\n" + report);
    check(log.Count("*** Object count is not correct!!!") == 1, "one log line for the mismatch");
    Finish(failures);
}

// Thousands of survivors, with deleted objects between them: the report lists exactly the
// survivors, in the in-use table's order (by bucket of the ID, the newest first).
void RunManyLeaks() {
    std::vector<std::string> failures;
    TempDir dir;
    System::Strcpy(System::LogPrefix, System::PATH_BUFFER_SIZE, (dir.Path() + "/").c_str());
    Main::Initialize();
    std::vector<TestRecord*> survivors;
    for (int i = 0; i < 3000; ++i) {
        auto* object = new TestRecord("n" + std::to_string(i));
        // Drops single objects such as 2, 7 and 12, and whole hundreds such as 100 to 199 and 500
        // to 599, so the table has gaps of both kinds when the report walks it.
        if (i % 5 == 2 || (i / 100) % 4 == 1) {
            delete object;
            continue;
        }
        if (i % 2) object->IncrementReferences();
        survivors.push_back(object);
    }
    std::vector<uint32_t> ids;
    for (TestRecord* object : survivors) ids.push_back(object->GetID());
    std::string expected = "Not all objects were deleted before post-main termination\n";
    for (uint32_t id : ::QOR::Test::InTableOrder(ids)) {
        const TestRecord* object = nullptr;
        for (TestRecord* s : survivors) {
            if (s->GetID() == id) object = s;
        }
        char line[128];
        std::snprintf(line, sizeof line, "id = %7u, type = QOR.TestRecord, name = %s, refs = %d\n",
                      id, object->GetName().c_str(), object->GetReferences());
        expected += line;
    }
    expected += "\n";
    ::QOR::Test::LogCapture log;
    Main::Terminate();
    const std::string report = TempDir::Read(dir / "AppLog.txt");
    if (report != expected) failures.push_back("report:\n" + report.substr(0, 2000));
    if (log.Count("*** Object count is not correct!!!") != 1) failures.push_back("log line");
    Finish(failures);
}

// The empty pattern accepts any output, so the exit code decides. A Run function that returned
// instead of ending the process would fail the test.
TEST_F(MainTest, StartUpAndShutDownListsRunInOrder) {
    EXPECT_EXIT(RunLists(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainTest, ShutDownReportsExactlyTheObjectsStillAlive) {
    EXPECT_EXIT(RunLeak(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainTest, ShutDownReportOfManyObjectsFollowsTheTableOrder) {
    EXPECT_EXIT(RunManyLeaks(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainTest, PrintInUseFallsBackToStandardError) {
    ::QOR::Test::LogCapture log;
    Object::PrintInUse("/nonexistent-folder/AppLog.txt", "message");
    EXPECT_EQ(log.Count("Cannot create '/nonexistent-folder/AppLog.txt', using stderr:"), 1);
}

}  // namespace
}  // namespace QOR

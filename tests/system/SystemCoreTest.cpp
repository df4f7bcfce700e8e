/*
 * Checks the basic services of System: logging, the clock, the wrappers around C file functions,
 * the progress callback and the operating system query. The log test runs its scenario in a child
 * process and judges it by exit code, standard error and the log file left behind. The progress
 * callback is process-wide state, so its test clears it both before and after use.
 */
#include "system/System.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace QOR {
namespace {

using Test::TempDir;

// Runs the log scenario in a child process, so that the lazily opened log file starts
// from nothing and stays out of the other tests.
void LogScenario(const std::string& prefix) {
    // No prefix is set yet, so this line reaches standard error but must not appear in the log
    // file.
    System::Log("before the prefix\n");
    System::Strcpy(System::LogPrefix, sizeof System::LogPrefix, prefix.c_str());
    System::LogFunction("value %d\n", 42);
    // A leading ']' suppresses the space after the time, giving "Time = 0.001]glued" where other
    // messages give "Time = 0.001 value 42".
    System::LogFunction("]glued\n");
    const int n = System::Log("%s\n", "x");
    char expected[64];
    const int length = System::Sprintf(expected, sizeof expected, "Time = %.3f x\n",
                                       static_cast<double>(static_cast<float>(System::GetTime())));
    // The child has to end itself for EXPECT_EXIT, and its exit code is the only way the
    // comparison reaches the parent: 3 fails the test.
    std::exit(n == length || n == length + 1 ? 0 : 3);
}

TEST(SystemLog, WritesTimeSpaceRuleToStandardErrorAndPrefixedLogFile) {
    TempDir dir;
    const std::string prefix = dir / "run_";
    TempDir::Read(dir.Write("run_Log.txt", "old contents to be truncated"));
    // This pattern may match anywhere in the child's standard error, whereas the regex_match below
    // must cover the whole log file, so leftover old contents or the line logged before the prefix
    // would fail it.
    EXPECT_EXIT(LogScenario(prefix), ::testing::ExitedWithCode(0),
                "Time = [0-9]+\\.[0-9]{3} before the prefix\n.*"
                "Time = [0-9]+\\.[0-9]{3} value 42\n.*Time = [0-9]+\\.[0-9]{3}\\]glued");
    const std::string log = TempDir::Read(prefix + "Log.txt");
    EXPECT_TRUE(std::regex_match(log, std::regex("Time = \\d+\\.\\d{3} value 42\n"
                                                 "Time = \\d+\\.\\d{3}\\]glued\n"
                                                 "Time = \\d+\\.\\d{3} x\n")))
        << log;
}

TEST(SystemClock, StartsAtZeroAndNeverGoesBack) {
    const double first = System::GetTime();
    EXPECT_GE(first, 0.0);
    double last = first;
    for (int i = 0; i < 1000; ++i) {
        const double t = System::GetTime();
        // Equal values are allowed, because many of these calls fall within the same millisecond.
        EXPECT_GE(t, last);
        last = t;
    }
    // Millisecond resolution: every value is a whole number of milliseconds.
    const double ms = last * 1000.0;
    // The tolerance absorbs binary rounding: a time such as 0.123 has no exact double, so its
    // product with 1000 need not be exactly 123.
    EXPECT_NEAR(ms, std::round(ms), 1e-6);
}

TEST(SystemFiles, FopenFprintfAndNullArguments) {
    TempDir dir;
    const std::string p = dir / "f.txt";
    FILE* f = System::Fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(System::Fprintf(f, "%d-%s", 7, "x"), 3);
    EXPECT_EQ(System::Fclose(f), 0);
    EXPECT_EQ(TempDir::Read(p), "7-x");
    EXPECT_EQ(System::Fprintf(nullptr, "x"), -1);
    EXPECT_EQ(System::Fprintf(stderr, nullptr), -1);
    EXPECT_EQ(System::Fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(System::Fopen((dir / "missing").c_str(), "r"), nullptr);
}

TEST(SystemProgress, InstallReportAndClear) {
    System::SetProgressCallback(nullptr, nullptr);
    EXPECT_FALSE(System::ReportProgress(1, 2, 3));
    // Static because the lambda must convert to a plain function pointer and so cannot capture;
    // the counter travels through the user pointer instead.
    static double got[3];
    int user = 0;
    System::SetProgressCallback(
        [](void* u, double c, double t, int p) {
            ++*static_cast<int*>(u);
            got[0] = c;
            got[1] = t;
            got[2] = p;
        },
        &user);
    EXPECT_TRUE(System::ReportProgress(10, 20, 4));
    EXPECT_EQ(user, 1);
    EXPECT_EQ(got[2], 4);
    void* stored = nullptr;
    EXPECT_NE(System::GetProgressCallback(&stored), nullptr);
    EXPECT_EQ(stored, &user);
    // The caller may pass null when it does not want the user pointer.
    EXPECT_NE(System::GetProgressCallback(nullptr), nullptr);
    System::SetProgressCallback(nullptr, nullptr);
    EXPECT_EQ(System::GetProgressCallback(&stored), nullptr);
    // stored still held the address of user, so null here shows that the getter writes it even
    // when no callback is set.
    EXPECT_EQ(stored, nullptr);
}

TEST(SystemOS, LinuxIsReportedAsUnknown) {
    EXPECT_STREQ(System::GetOSVersionName(), "VER_UNKNOWN");
    EXPECT_TRUE(System::DetectOSVersion());
    EXPECT_EQ(System::GetOSVersion(), System::VER_UNKNOWN);
    EXPECT_EQ(System::GetOSVendor(), System::OSV_UNKNOWN);
    EXPECT_STREQ(System::GetOSVersionName(), "VER_UNKNOWN");
    EXPECT_EQ(System::GetVersion(), 0u);
}

}  // namespace
}  // namespace QOR

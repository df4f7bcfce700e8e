#include "platform/Shell.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace QOR {
namespace {

using namespace Platform;
using Test::TempDir;

bool WaitFor(const std::string& path) {
    for (int i = 0; i < 250; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Shell, TargetIsPassedAsOneUninterpretedArgument) {
    TempDir dir;
    // "touch" stands in for the handler: it creates exactly the file it is given. Shell
    // syntax in the name must reach it unchanged and run nothing.
    SetDefaultHandlerProgram("touch");
    const std::string target = dir / "a b; touch injected $(x) `y` 'q'.txt";
    ASSERT_TRUE(OpenWithDefaultHandler(target));
    EXPECT_TRUE(WaitFor(target));
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));

    SetDefaultHandlerProgram("/nonexistent/handler");
    EXPECT_FALSE(OpenWithDefaultHandler(target));
    EXPECT_FALSE(OpenWithDefaultHandler(""));
    SetDefaultHandlerProgram("");
}

}  // namespace
}  // namespace QOR

/*
 * Checks that one instance at a time holds a folder and that refused ones leave it a request, then
 * private folder creation and the executable's folder. Several Instance objects in one process
 * stand for separate programs, each with its own lock and socket descriptors.
 */
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

namespace QOR {
namespace {

using namespace Platform;
using Test::TempDir;

// The descriptors of one process's instance, given up when it goes.
struct Instance {
    explicit Instance(std::string folder) : folder(std::move(folder)) {}
    // Runs on a failed assertion too, so descriptors do not outlast the test.
    ~Instance() { Release(); }
    bool Acquire() { return AcquireInstance(folder, lock, socket); }
    void Release() { ReleaseInstance(folder, lock, socket); }
    int Requests() const { return TakeInstanceRequests(socket); }
    std::string folder;
    // -1 means no descriptor, the state after a refusal or a release.
    int lock = -1, socket = -1;
};

TEST(SingleInstance, SecondInstanceIsRefusedAndAsksTheFirstToComeForward) {
    TempDir dir;
    Instance first(dir.Path()), second(dir.Path()), third(dir.Path());
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(std::filesystem::exists(dir / "instance.socket"));
    EXPECT_EQ(first.Requests(), 0) << "nobody asked yet";

    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(third.Acquire());
    EXPECT_EQ(second.lock, -1);
    // The two refused attempts each left one request; taking them empties the count.
    EXPECT_EQ(first.Requests(), 2);
    EXPECT_EQ(first.Requests(), 0) << "each request is answered once";

    // The instance given up, the next one is first and serves its own socket.
    first.Release();
    EXPECT_EQ(first.lock, -1);
    EXPECT_EQ(first.socket, -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "instance.socket"));
    ASSERT_TRUE(second.Acquire());
    EXPECT_FALSE(third.Acquire());
    // Only the third's latest attempt counts, as the earlier requests went to the first instance.
    EXPECT_EQ(second.Requests(), 1);
}

TEST(SingleInstance, WithoutALockFileThereIsNothingToCoordinate) {
    Instance instance("/nonexistent/qor-instance-folder");
    // Acquiring succeeds although the folder is missing, so a program that cannot lock still
    // starts.
    EXPECT_TRUE(instance.Acquire());
    EXPECT_EQ(instance.Requests(), 0);
}

TEST(FileSystem, MakePrivatePathMakesEveryMissingFolderForTheUserOnly) {
    TempDir dir;
    const std::string path = dir / "a/b/c";
    ASSERT_TRUE(MakePrivatePath(path));
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        struct stat info {};
        ASSERT_EQ(stat((dir / folder).c_str(), &info), 0) << folder;
        // The mask drops the file type bits, which st_mode holds as well.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(MakePrivatePath(path)) << "an existing folder is fine";
    dir.Write("file", "x");
    EXPECT_FALSE(MakePrivatePath(dir / "file")) << "a file is no folder";
}

TEST(Process, ExecutableFolderIsTheFolderOfTheRunningTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_NE(folder.back(), '/');
    EXPECT_NE(ProcessId(), 0u);
}

}  // namespace
}  // namespace QOR

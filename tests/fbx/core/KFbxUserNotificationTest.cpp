// The summary a user notification writes when it shuts down, and what it gives back: the
// output to its owner, the heading, the output level; and the manager's destruction of it.
#include "fbx/core/KFbxUserNotification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// Records what reaches the output and what the owner gets back, beyond the output's life.
struct Journal {
    std::vector<std::string> lines;
    int flushes = 0;
    int destroyed = 0;
};

class RecordingOutput : public KFbxUserNotificationOutput {
public:
    explicit RecordingOutput(Journal& journal) : mJournal(journal) {}
    ~RecordingOutput() override { ++mJournal.destroyed; }
    void WriteLine(const char* text) override { mJournal.lines.push_back(text); }
    void Flush() override { ++mJournal.flushes; }

private:
    Journal& mJournal;
};

class CountingOwner : public KFbxUserNotificationOutputOwner {
public:
    int GetOutputCount() const override { return count; }
    void ReleaseOutput(KFbxUserNotificationOutput* output) override {
        released.push_back(output);
        --count;
    }
    int count = 1;
    std::vector<KFbxUserNotificationOutput*> released;
};

// A notification whose summaries start from level 2 after a shutdown.
class LeveledNotification : public KFbxUserNotification {
public:
    int GetDefaultOutputLevel() const override { return 2; }
};

TEST(KFbxUserNotificationTest, ShutdownWritesTheSummaryOnceAndGivesTheOutputBack) {
    Journal journal;
    CountingOwner owner;
    LeveledNotification notification;
    auto* output = KFbxNew<RecordingOutput>(journal);
    notification.SetOutput(output, &owner);
    notification.SetHeading("Import of scene.fbx");
    notification.AddEntry(6, "Missing plug-in", "A plug-in extension is missing.", 2);
    notification.AddEntry(3, "Renamed", "", 1);
    notification.AddEntry(8, "Unsupported NURBS", "Left out.", 0);
    notification.AddDetail(6, "Cube");
    notification.AddDetail(6, "Sphere");
    notification.AddDetail(6, "Cube");
    notification.AddDetail(3, "Light");
    notification.SetOutputLevel(1);

    notification.Shutdown();
    // Entries in creation order, below the level left out; details distinct.
    const std::vector<std::string> expected = {
        "Import of scene.fbx", "Missing plug-in", "    A plug-in extension is missing.",
        "        Cube",        "        Sphere",  "Renamed",
        "        Light"};
    EXPECT_EQ(journal.lines, expected);
    EXPECT_EQ(journal.flushes, 1);
    EXPECT_EQ(owner.released, std::vector<KFbxUserNotificationOutput*>{output});
    EXPECT_EQ(journal.destroyed, 1);
    EXPECT_EQ(notification.GetOutput(), nullptr);
    EXPECT_EQ(notification.GetHeading(), nullptr);
    EXPECT_EQ(notification.GetOutputLevel(), 2);
    EXPECT_EQ(notification.GetEntryCount(), 0);

    // A second shutdown does nothing.
    notification.SetOutputLevel(0);
    notification.Shutdown();
    EXPECT_EQ(journal.lines.size(), expected.size());
    EXPECT_EQ(notification.GetOutputLevel(), 0);
}

TEST(KFbxUserNotificationTest, OutputsAreGivenBackOnlyWhileTheOwnerHoldsAny) {
    Journal journal;
    CountingOwner owner;
    owner.count = 0;
    {
        KFbxUserNotification notification;
        notification.SetOutput(KFbxNew<RecordingOutput>(journal), &owner);
        // Nothing to show: no heading alone.
        notification.SetHeading("Export");
        notification.Shutdown();
        EXPECT_TRUE(journal.lines.empty());
        EXPECT_TRUE(owner.released.empty());
        EXPECT_EQ(journal.destroyed, 1);

        // Replacing an output gives the earlier one back; destruction without a shutdown
        // still frees the last one.
        owner.count = 2;
        auto* first = KFbxNew<RecordingOutput>(journal);
        notification.SetOutput(first, &owner);
        notification.SetOutput(KFbxNew<RecordingOutput>(journal), &owner);
        EXPECT_EQ(owner.released, std::vector<KFbxUserNotificationOutput*>{first});
        EXPECT_EQ(journal.destroyed, 2);
        notification.SetOutput(notification.GetOutput(), nullptr);
        EXPECT_EQ(journal.destroyed, 2) << "the same output stays";
    }
    EXPECT_EQ(journal.destroyed, 3);
    EXPECT_EQ(owner.released.size(), 1u) << "the last output had no owner";
}

TEST_F(FbxTest, DestroyUserNotificationShutsDownAndClearsTheManager) {
    Journal journal;
    auto* notification = KFbxNew<KFbxUserNotification>();
    notification->SetOutput(KFbxNew<RecordingOutput>(journal));
    notification->AddEntry(1, "Problem", "", 0);
    manager->SetUserNotification(notification);
    KFbxUserNotification::DestroyUserNotification(manager);
    EXPECT_EQ(manager->GetUserNotification(), nullptr);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"Problem"});
    EXPECT_EQ(journal.destroyed, 1);
    KFbxUserNotification::DestroyUserNotification(manager);
    KFbxUserNotification::DestroyUserNotification(nullptr);
}

}  // namespace
}  // namespace QOR::Fbx

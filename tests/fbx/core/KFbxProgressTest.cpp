// Progress records: percentages, the callback's rhythm and the final report.
#include "fbx/core/KFbxProgress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace QOR::Fbx {
namespace {

// Global because Record is handed to SetCallback as a plain function pointer and has no object to
// keep state in; a test that reads it must clear it first.
std::vector<float> gReports;
void Record(float percent, KString) { gReports.push_back(percent); }

TEST(KFbxProgressTest, Percentages) {
    KFbxProgress progress;
    EXPECT_EQ(progress.GetPercent(), 0.0f);
    progress.SetTotal(0.0f);
    EXPECT_EQ(progress.GetPercent(), 0.0f) << "0 / 0 is no number";
    progress.SetTotal(200.0f);
    progress.Add(50.0f, "quarter");
    EXPECT_EQ(progress.GetPercent(), 25.0f);
    EXPECT_EQ(progress.GetStatus(), "quarter");
    // 50 + 500 of a total of 200 would be 275 percent, so the clamp must step in.
    progress.Add(500.0f, "beyond");
    EXPECT_EQ(progress.GetPercent(), 100.0f) << "never above 100";
    progress.Reset();
    EXPECT_EQ(progress.GetPercent(), 0.0f);
    EXPECT_EQ(progress.GetStatus(), "");
}

TEST(KFbxProgressTest, CallbackEveryHalfPercent) {
    gReports.clear();
    KFbxProgress progress;
    progress.SetCallback(&Record);
    progress.SetTotal(1000.0f);
    // Each step adds 0.5 percent. A step of exactly half a percent is not yet reported, so the six
    // steps give reports at 1, 2 and 3.
    for (int i = 0; i < 6; ++i) progress.Add(5.0f, "step");
    EXPECT_EQ(gReports, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    progress.Complete("done");
    EXPECT_EQ(gReports.back(), 100.0f);
    EXPECT_EQ(progress.GetStatus(), "done");
}

TEST(KFbxProgressTest, PolledFromAnotherThread) {
    KFbxProgress progress;
    progress.SetTotal(10000.0f);
    std::thread worker([&] {
        // Whole numbers up to 10000 are exact in a float, so the sum ends at exactly 100 percent
        // and the polling loop below can end.
        for (int i = 0; i < 10000; ++i) progress.Add(1.0f, "working");
    });
    float last = 0.0f;
    while (last < 100.0f) {
        const float now = progress.GetPercent();
        EXPECT_GE(now, last);
        last = now;
    }
    worker.join();
    EXPECT_EQ(progress.GetPercent(), 100.0f);
}

}  // namespace
}  // namespace QOR::Fbx

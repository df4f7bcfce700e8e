// A still scene costs no drawing: once nothing in it moves, the view's frame ticks go on (its
// clock runs) without presenting a frame, and a camera move, a command, a script call or a
// part that moves by itself brings frames back. The tests wait for ticks and frames, not time.
#include <gtest/gtest.h>

#include <cstdint>

#include "navigation/Navigator.h"
#include "scene/Camera.h"
#include "support/ViewerViewFixture.h"
#include "viewer/ViewerCommands.h"

namespace QOR {
namespace {

// A unit box below a node.
constexpr const char* SCENE = R"lua(
    scene = QOR.Node()
    box = QOR.StandardMesh(QOR.Attributes(3, 0, { 0, 0 }, {})):Box(1, 1, 1)
    scene:AttachChild(box)
)lua";

// Frame ticks that the still check waits for.
constexpr uint64_t STILL_TICKS = 12;

class QORSpatialViewStillXTest : public Test::ViewerViewFixture {
protected:
    void SetUp() override {
        ViewerViewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Run(SCENE), "");
        Show(Global("scene"));
    }
    void TearDown() override {
        if (view) view->StopFrameTimer();
        ViewerViewFixture::TearDown();
    }

    uint64_t Presented() const { return viewer->GetPresentedFrames(); }

    // Waits for the view to go still: a tick with nothing to draw, then STILL_TICKS more with
    // no frame presented over them. A frame that a late window event asks for (a loaded
    // machine delivers exposures late) starts the count again, a few times at most.
    bool StaysStill() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const uint64_t first = view->GetStillTicks();
            if (!WaitFor([&] { return view->GetStillTicks() > first; })) return false;
            const uint64_t frames = Presented();
            const uint64_t ticks = view->GetStillTicks();
            if (!WaitFor([&] { return view->GetStillTicks() >= ticks + STILL_TICKS; }))
                return false;
            if (Presented() == frames) return true;
        }
        return false;
    }
    // Waits until the view has presented that many frames more than given.
    bool PresentsAgain(uint64_t since, uint64_t more = 1) {
        return WaitFor([&] { return Presented() >= since + more; });
    }
};

TEST_F(QORSpatialViewStillXTest, StillSceneStopsPresentingWhileItsClockRuns) {
    const double clock = view->GetSceneClock();
    ASSERT_TRUE(StaysStill());
    EXPECT_GT(view->GetSceneClock(), clock);
    EXPECT_TRUE(view->IsFrameTimerRunning());
}

// Each change presents a frame and the view falls still again after it.
TEST_F(QORSpatialViewStillXTest, ChangesPresentAgain) {
    ASSERT_TRUE(StaysStill());

    // The wheel moves the camera.
    const Vector3f before = view->GetNavigator()->GetCamera()->GetLocation();
    int32_t x = 0, y = 0;
    Centre(x, y);
    MoveTo(x, y);
    uint64_t frames = Presented();
    Click(4);
    EXPECT_TRUE(PresentsAgain(frames)) << "camera move";
    EXPECT_GT((view->GetNavigator()->GetCamera()->GetLocation() - before).Length(), 0.0f);
    ASSERT_TRUE(StaysStill());

    // A script moves the box.
    frames = Presented();
    ASSERT_EQ(Run("box.Local:SetTranslate(QOR.Vector3f(0.25, 0, 0))"), "");
    EXPECT_TRUE(PresentsAgain(frames)) << "script";
    ASSERT_TRUE(StaysStill());

    // A command shows the axes; while the frames run it draws nothing by itself.
    frames = Presented();
    const bool axes = view->GetShowAxes();
    ASSERT_TRUE(viewer->PostCommand(CMD_VIEW_AXES));
    EXPECT_TRUE(PresentsAgain(frames)) << "command";
    EXPECT_NE(view->GetShowAxes(), axes);
    ASSERT_TRUE(StaysStill());
}

// A part with an "Update" handler moves by itself: every tick presents a frame until the
// handler goes.
TEST_F(QORSpatialViewStillXTest, PartThatMovesByItselfKeepsTheFramesRunning) {
    ASSERT_TRUE(StaysStill());
    ASSERT_EQ(Run("box.Update = function(self, time) end"), "");
    const uint64_t frames = Presented();
    ASSERT_TRUE(PresentsAgain(frames, 2 * STILL_TICKS));
    const uint64_t still = view->GetStillTicks();
    ASSERT_TRUE(PresentsAgain(Presented(), STILL_TICKS));
    EXPECT_EQ(view->GetStillTicks(), still);

    ASSERT_EQ(Run("box.Update = nil"), "");
    EXPECT_TRUE(StaysStill());
}

}  // namespace
}  // namespace QOR

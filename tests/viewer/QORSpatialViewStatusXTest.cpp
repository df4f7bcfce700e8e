// The status display of the viewer's view under Xvfb: the welcome and progress screens and the
// time and frame-rate lines where they belong (read back), the time text, the frame-rate average
// and the progress states that a sequence of reports goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "navigation/Overlay.h"
#include "support/ViewerViewFixture.h"
#include "ui/SplitView.h"

namespace QOR {
namespace {

// Above the view's background (0.35, 0.4, 0.45) by far: white text or bar.
constexpr int BRIGHT = 520;

class QORSpatialViewStatusXTest : public Test::ViewerViewFixture {
protected:
    Vector3f Measure(const std::string& text) {
        return window->GetRenderer()->GetTextExtentA(view->GetFont(View::CURRENT_STATE),
                                                     text.c_str(), nullptr);
    }
    // The number of bright pixels of the rectangle in the last read-back.
    int BrightIn(const std::vector<uint8_t>& pixels, const Rectangle& r) const {
        int count = 0;
        for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.height, height); ++y)
            for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.width, width); ++x)
                if (Brightness(pixels, width, x, y) > BRIGHT) ++count;
        return count;
    }
    // The horizontal extent of the bright pixels in the rows [top, bottom).
    void BrightColumns(const std::vector<uint8_t>& pixels, int32_t top, int32_t bottom,
                       int32_t& first, int32_t& last) const {
        first = width;
        last = -1;
        for (int32_t y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int32_t x = 0; x < width; ++x)
                if (Brightness(pixels, width, x, y) > BRIGHT) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
    }
    void Borders(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
        view->GetBorders(left, top, right, bottom);
    }
};

TEST(QORSpatialViewTimeText, ShowsDaysHoursMinutesOnlyWhenReached) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {3725.46, "Time: 01:02:05.4"}, {59.99, "Time: 59.9"},   {90061.0, "Time: 1:01:01:01.0"},
        {0.0, "Time: 00.0"},           {60.0, "Time: 01:00.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(QORSpatialView::FormatTime(c.seconds), c.text);
}

// The empty main window shows the logo in the middle and the welcome line near the bottom,
// centred on the view, with its baseline where the screen puts it.
TEST_F(QORSpatialViewStatusXTest, WelcomeScreenShowsLogoAndWelcomeLine) {
    ASSERT_TRUE(view->IsWelcomeShown());
    const std::vector<uint8_t> pixels = Paint();
    const Rectangle rect = view->GetWindowRect();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Borders(left, top, right, bottom);
    const std::string text =
        "Welcome to " + application->GetName() + " " + application->GetVersion();
    const Vector3f extent = Measure(text);
    const int32_t baseline =
        int32_t(double(rect.height) - double(rect.height) * 0.075 + 12.0) - bottom - 6;
    const int32_t x = left + rect.x + rect.width / 2 - int32_t((extent.x + 0.5f) * 0.5f);
    const int32_t lineHeight = view->GetLineHeight();
    ASSERT_GT(lineHeight, 0);
    int32_t first = 0, last = 0;
    BrightColumns(pixels, baseline - lineHeight, baseline + 4, first, last);
    ASSERT_LE(first, last) << "no welcome text";
    EXPECT_GE(first, x - 1);
    EXPECT_LE(last, x + int32_t(extent.x + 0.5f) + 1);
    EXPECT_GT(last - first, int32_t(extent.x * 0.7f));
    // The logo covers the middle of the view.
    int32_t logoWidth = 0, logoHeight = 0;
    view->GetLogo()->GetBounds(logoWidth, logoHeight);
    ASSERT_GT(logoWidth, 0);
    const Rectangle logo(left + rect.x + (rect.width - logoWidth) / 2,
                         top + rect.y + (rect.height - logoHeight) / 2, logoWidth, logoHeight);
    int differing = 0;
    const int background = Brightness(pixels, width, rect.x + 20, rect.y + rect.height / 2);
    for (int32_t y = logo.y; y < logo.y + logo.height; ++y)
        for (int32_t px = logo.x; px < logo.x + logo.width; ++px)
            if (std::abs(Brightness(pixels, width, px, y) - background) > 30) ++differing;
    EXPECT_GE(differing, std::max(1, logoWidth * logoHeight / 20))
        << logoWidth << "x" << logoHeight;
    // Nothing of the logo outside its rectangle, along the middle row.
    const int32_t middle = logo.y + logo.height / 2;
    for (int32_t px : {logo.x - 3, logo.x + logo.width + 2})
        EXPECT_LT(std::abs(Brightness(pixels, width, px, middle) - background), 30) << px;
}

// The progress states of an import: the start shows the progress screen with the hints, the
// running reports repaint once per whole percent, the end asks for the start of the frames
// and goes back to idle; a running view never shows the progress screen again.
TEST_F(QORSpatialViewStatusXTest, ProgressReportsFollowTheImportStates) {
    ASSERT_FALSE(view->IsFrameTimerRunning());
    view->OnProgress(0.0, 0.0, 3);
    EXPECT_EQ(view->GetProgressPhase(), 3u);
    EXPECT_TRUE(view->IsWelcomeShown());
    EXPECT_TRUE(view->GetHints()->IsEnabled());
    EXPECT_EQ(view->FormatProgressLine("car.obj"),
              application->GetName() + ": Starting import of car.obj (please wait...)");

    view->OnProgress(50.2, 100.0, 4);
    EXPECT_EQ(view->GetProgressPhase(), 4u);
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 50.2);
    view->OnProgress(50.9, 100.0, 4);  // the same whole percent: no repaint
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 50.2);
    view->OnProgress(51.1, 100.0, 4);
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 51.1);
    EXPECT_EQ(view->FormatProgressLine("car.obj"), application->GetName() + ": Importing car.obj");

    // The progress screen: frame and fill of the bar up to the fraction, then the background.
    const std::vector<uint8_t> pixels = Paint();
    const Rectangle rect = view->GetWindowRect();
    const int32_t barWidth = rect.width / 2, barX = (rect.width - barWidth) / 2;
    const int32_t barY = int32_t(double(rect.height) - double(rect.height) * 0.075 + 12.0);
    const int32_t filled = int32_t(0.511 * barWidth + 0.5) - 4;
    EXPECT_GT(Brightness(pixels, width, barX, barY + 6), BRIGHT) << "frame";
    EXPECT_GT(Brightness(pixels, width, barX + 2 + filled / 2, barY + 6), BRIGHT) << "fill";
    EXPECT_LT(Brightness(pixels, width, barX + 2 + filled + 20, barY + 6), 200) << "background";
    EXPECT_LT(Brightness(pixels, width, barX + 1, barY + 6), 200) << "inner edge";

    // A report beyond its total completes the import.
    view->OnProgress(120.0, 100.0, 4);
    EXPECT_EQ(view->GetProgressPhase(), 9u);
    EXPECT_FALSE(view->GetHints()->IsEnabled());
    // The paint of the completion started the frames.
    EXPECT_TRUE(view->IsFrameTimerRunning());
    EXPECT_FALSE(view->IsWelcomeShown());
    view->OnProgress(0.0, 0.0, 0);
    EXPECT_EQ(view->GetProgressPhase(), 9u);
    EXPECT_FALSE(view->IsWelcomeShown());
    view->StopFrameTimer();
}

// Downloads: the size suffix in megabytes, and a repaint only for a tenth of a percent.
TEST_F(QORSpatialViewStatusXTest, DownloadReportsShowTheSizeAndRepaintPerTenthPercent) {
    view->OnProgress(0.0, 0.0, 0);
    view->OnProgress(5.0 * 1048576.0, 10.0 * 1048576.0, 1);
    EXPECT_EQ(view->FormatProgressLine("town.qorz"),
              application->GetName() + ": Downloading town.qorz (10.0MB)");
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 5.0 * 1048576.0);
    view->OnProgress(50.0, 100.0, 1);  // the same percent
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 5.0 * 1048576.0);
    view->OnProgress(50.05, 100.0, 1);  // less than a tenth of a percent more
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 5.0 * 1048576.0);
    view->OnProgress(50.2, 100.0, 1);
    EXPECT_DOUBLE_EQ(view->GetProgressDone(), 50.2);
    view->OnProgress(1.0, 0.0, 1);  // no total: completed
    EXPECT_EQ(view->GetProgressPhase(), 2u);
    EXPECT_EQ(view->FormatProgressLine("town.qorz"),
              application->GetName() + ": Completed download of town.qorz");
    EXPECT_TRUE(view->IsWelcomeShown());
    EXPECT_FALSE(view->IsFrameTimerRunning());
}

// A running scene shows "Time: ..." centred under the navigation bar and the frame rate centred
// at the bottom; the first frame of a clock shows its own rate, every eighth the average of
// the last eight.
TEST_F(QORSpatialViewStatusXTest, TimeAndFrameRateLinesAndTheirAverage) {
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    Show(scene.Get());
    // Ticks far apart: the test drives them.
    view->SetFrameInterval(100000.0f);
    ASSERT_TRUE(view->IsFrameTimerRunning());
    view->ResetClock();
    view->OnTimer(25.0);
    std::vector<uint8_t> pixels = Paint();
    EXPECT_DOUBLE_EQ(view->GetFrameRateValue(), 40.0);
    EXPECT_EQ(view->GetFrameCounter(), 1u);

    const Rectangle rect = view->GetWindowRect();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Borders(left, top, right, bottom);
    const int32_t lineHeight = view->GetLineHeight();
    const std::string time = QORSpatialView::FormatTime(0.025);
    const Vector3f timeExtent = Measure(time);
    const int32_t timeX = left + rect.x + rect.width / 2 - int32_t((timeExtent.x + 0.5f) * 0.5f);
    const Rectangle& bar = view->GetNavigationArea()->GetRect();
    const int32_t timeY = top + rect.y + bar.y + bar.height;
    int32_t first = 0, last = 0;
    BrightColumns(pixels, timeY, timeY + lineHeight + 1, first, last);
    ASSERT_LE(first, last) << "no time text";
    EXPECT_GE(first, timeX - 1);
    EXPECT_LE(last, timeX + int32_t(timeExtent.x + 1.5f));

    const Vector3f rateExtent = Measure("FPS: 40.0");
    const int32_t base = rect.y + rect.height - bottom - 8;
    const int32_t m = std::max(lineHeight, int32_t(std::lround(rateExtent.y)));
    const int32_t rateX = left + rect.x + rect.width / 2 - int32_t((rateExtent.x + 0.5f) * 0.5f);
    BrightColumns(pixels, base - m - 2, base + 1, first, last);
    ASSERT_LE(first, last) << "no frame-rate text";
    EXPECT_GE(first, rateX - 1);
    EXPECT_LE(last, rateX + int32_t(rateExtent.x + 1.5f));

    // Seven more frames at 20 per second: the eighth frame shows the average of the eight.
    for (int frame = 0; frame < 7; ++frame) {
        view->OnTimer(50.0);
        Paint();
        if (frame < 6) EXPECT_DOUBLE_EQ(view->GetFrameRateValue(), 40.0);
    }
    EXPECT_EQ(view->GetFrameCounter(), 8u);
    EXPECT_NEAR(view->GetFrameRateValue(), (40.0 + 7 * 20.0) / 8.0, 1e-6);
    view->StopFrameTimer();
}

// The key bindings panel rises from the bottom of the view: the frame-rate line moves up
// above it, off the panel's text, and comes back down when the panel is gone.
TEST_F(QORSpatialViewStatusXTest, TheFrameRateLineStaysAboveTheKeyBindingsPanel) {
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    Show(scene.Get());
    view->SetFrameInterval(100000.0f);
    view->ResetClock();
    view->OnTimer(25.0);
    const Rectangle rect = view->GetWindowRect();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Borders(left, top, right, bottom);
    const Vector3f extent = Measure("FPS: 40.0");
    const int32_t m = std::max(view->GetLineHeight(), int32_t(std::lround(extent.y)));
    const int32_t ground = rect.y + rect.height - bottom - 8;
    int32_t first = 0, last = 0;

    view->ShowHelp(true);
    // The panel has slid in once its time has passed.
    view->SetSceneTime(view->GetSceneTime() + 1.0);
    Paint();
    std::vector<uint8_t> pixels = Paint();
    const int32_t panel = view->GetHelpPanelHeight();
    ASSERT_GT(panel, 2 * m);
    BrightColumns(pixels, ground - panel - m - 2, ground - panel + 1, first, last);
    EXPECT_LE(first, last) << "no frame-rate text above the panel";

    view->ShowHelp(false);
    view->SetSceneTime(view->GetSceneTime() + 1.0);
    Paint();
    pixels = Paint();
    EXPECT_EQ(view->GetHelpPanelHeight(), 0);
    BrightColumns(pixels, ground - m - 2, ground + 1, first, last);
    EXPECT_LE(first, last) << "no frame-rate text at the bottom";
    view->StopFrameTimer();
}

}  // namespace
}  // namespace QOR

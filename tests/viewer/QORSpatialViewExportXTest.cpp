// Movie and frame export of the viewer's view in a main viewer window under Xvfb: a cube scene
// is opened, single frames go to image files, a movie takes one frame per drawn frame at a
// fixed scene step (read back with ffprobe), and Escape ends a movie as aborted.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "graphics/Image.h"
#include "media/ImageIO.h"
#include "renderer/Renderer.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "support/BuildDataApplication.h"
#include "support/LogCapture.h"
#include "support/MainViewerWindow.h"
#include "support/ViewerWindowFixture.h"
#include "system/System.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

// Last: the X headers define macros that clash with names of ours.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace QOR {
namespace {

using Test::LogCapture;

class ExportApplication : public Test::BuildDataApplication {
public:
    ExportApplication() : BuildDataApplication("QORExportTest") {}
};

class ExportWindow : public Test::MainViewerWindow {
public:
    ExportWindow() : MainViewerWindow(320, 240) {}
};

std::string Probe(const std::string& path) {
    std::string text;
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames -of csv=p=0 '" +
        path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

class QORSpatialViewExportXTest
    : public Test::ViewerWindowFixture<ExportApplication, ExportWindow> {
protected:
    void SetUp() override {
        ViewerWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Pump(100);
        OpenCube();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(view->IsWelcomeShown());
        // The frames below are drawn by the test alone.
        ASSERT_TRUE(view->StopFrameTimer());
        Pump(100);
    }
    void TearDown() override {
        if (view) view->StopMovieExport(true);
        ViewerWindowFixture::TearDown();
    }

    // One frame: a tick of the frame clock (whose real elapsed time a running movie ignores)
    // or a plain redraw request, then the paint.
    void Frame(bool tick) {
        if (tick)
            view->OnTimer(500.0);
        else
            view->RequestRender(true);
        window->PerformDisplay();
    }
};

// The next drawn frame goes to the file, whole or scaled, with its log line; the request is
// refused while another one waits, and a frame that cannot be written is dropped silently.
TEST_F(QORSpatialViewExportXTest, FrameExportWritesTheNextDrawnFrame) {
    LogCapture log;
    // Not while frames are about to start.
    view->RequestStart();
    EXPECT_FALSE(view->RequestFrameExport(folder / "early.png", 1.0f, 1.0f));
    EXPECT_FALSE(view->StartMovieExport(folder / "early.mp4"));
    Frame(false);
    ASSERT_TRUE(view->StopFrameTimer());
    Renderer* renderer = window->GetRenderer();
    const int width = renderer->GetWidth(), height = renderer->GetHeight();
    struct Case {
        const char* name;
        float scale;
    } cases[] = {{"whole.png", 1.0f}, {"half.png", 0.5f}};
    for (const Case& c : cases) {
        const std::string path = folder / c.name;
        ASSERT_TRUE(view->RequestFrameExport(path, c.scale, c.scale));
        EXPECT_FALSE(view->RequestFrameExport(folder / "other.png", 1.0f, 1.0f)) << "one waits";
        Frame(false);
        EXPECT_FALSE(view->IsFrameExportPending());
        EXPECT_EQ(log.Count("Frame export output at: " + path + "\n"), 1) << log.All();
        ObjectPointer<Image> image = ImageIO::ImportFromFile(path, false, nullptr);
        ASSERT_NE(image, nullptr) << path;
        EXPECT_EQ(image->GetWidth(), int(float(width) * c.scale));
        EXPECT_EQ(image->GetHeight(), int(float(height) * c.scale));
    }
    // The picture is the view: its background around the cube, the cube in the middle.
    ObjectPointer<Image> image = ImageIO::ImportFromFile(folder / "whole.png", false, nullptr);
    ASSERT_NE(image, nullptr);
    const int bytes = image->GetBytesPerPixel();
    ASSERT_GE(bytes, 3);
    const auto pixel = [&](int x, int y) {
        const unsigned char* p = image->GetData() + (size_t(y) * image->GetWidth() + x) * bytes;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    const int corner = pixel(12, image->GetHeight() / 2);
    const int middle = pixel(image->GetWidth() / 2, image->GetHeight() / 2);
    EXPECT_NE(corner, middle) << "the cube stands out of the background";

    ASSERT_TRUE(view->RequestFrameExport(folder / "missing/x.png", 1.0f, 1.0f));
    Frame(false);
    EXPECT_FALSE(view->IsFrameExportPending()) << "a failed export is not retried";
    EXPECT_EQ(log.Count("missing/x.png\n"), 0);
}

// A movie of N drawn frames reads back as N frames; every tick advanced the scene by exactly
// one frame interval whatever the real time, and the start reset the scene time.
TEST_F(QORSpatialViewExportXTest, MovieTakesOneFramePerDrawAtAFixedSceneStep) {
    LogCapture log;
    view->OnTimer(2000.0);
    ASSERT_GT(view->GetSceneClock(), 0.0);
    const std::string path = folder / "movie.mp4";
    ASSERT_TRUE(view->StartMovieExport(path));
    EXPECT_TRUE(view->IsExporting());
    EXPECT_EQ(view->GetSceneClock(), 0.0) << "the movie starts at scene time 0";
    EXPECT_EQ(view->GetFrameCounter(), 0u);
    EXPECT_NEAR(view->GetExportFrameInterval(), 1000.0 / 30.0, 1e-9);
    EXPECT_EQ(log.Count("Movie export begins on: " + path + "\n"), 1);
    // Neither another movie nor a frame while it runs.
    EXPECT_FALSE(view->StartMovieExport(folder / "second.mp4"));
    EXPECT_FALSE(view->RequestFrameExport(folder / "frame.png", 1.0f, 1.0f));
    const auto help = [&] {
        std::string text;
        view->GetHelpText(text);
        return text;
    };
    EXPECT_NE(help().find("SHORTCUTS\n\tESC - End movie recording\n\tH - "), std::string::npos);

    constexpr int FRAMES = 12;
    for (int i = 0; i < FRAMES; ++i) Frame(i > 0);
    EXPECT_DOUBLE_EQ(view->GetSceneClock(), (FRAMES - 1) * view->GetExportFrameInterval());
    view->StopMovieExport(false);
    EXPECT_FALSE(view->IsExporting());
    EXPECT_EQ(help().find("End movie recording"), std::string::npos);
    EXPECT_EQ(log.Count("Movie export output at: " + path + " (aborted = false)\n"), 1);
    Renderer* renderer = window->GetRenderer();
    const int width = renderer->GetWidth() + renderer->GetWidth() % 2;
    const int height = renderer->GetHeight() + renderer->GetHeight() % 2;
    EXPECT_EQ(Probe(path), std::to_string(width) + "," + std::to_string(height) + "," +
                               std::to_string(FRAMES) + "\n");
    view->StopMovieExport(true);
    EXPECT_EQ(log.Count("Movie export output at:"), 1) << "nothing more without a movie";
}

// Escape ends a running movie as aborted, also with
// the escape switch off, and closing the window ends one as not aborted.
TEST_F(QORSpatialViewExportXTest, EscapeEndsTheMovieAsAbortedAndClosingAsFinished) {
    LogCapture log;
    const bool off[QORSpatialView::KS_QUANTITY] = {false, true, true, true};
    view->SetKeySwitches(off);
    const std::string path = folder / "escaped.mp4";
    ASSERT_TRUE(view->StartMovieExport(path));
    Frame(false);
    Focus();
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(WaitFor([&] { return !view->IsExporting(); }));
    EXPECT_EQ(log.Count("Movie export output at: " + path + " (aborted = true)\n"), 1) << log.All();

    const std::string closed = folder / "closed.mp4";
    ASSERT_TRUE(view->StartMovieExport(closed));
    Frame(false);
    ASSERT_TRUE(application->RemoveWindow(window.Get()));
    EXPECT_EQ(log.Count("Movie export output at: " + closed + " (aborted = false)\n"), 1);
    view = nullptr;
}

}  // namespace
}  // namespace QOR

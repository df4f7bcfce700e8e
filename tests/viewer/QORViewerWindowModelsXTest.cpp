// Models of the Assimp library's test models (Debian's assimp-testmodels) open in the viewer
// and look right: a LightWave object reads as in LightWave (its texture's first cell at the
// top left), a duck lit for its own camera is still a lit yellow duck from the front, and
// FBX models find a texture named by another machine's path and an embedded one (no
// magenta default image).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "renderer/Renderer.h"
#include "scene/Spatial.h"
#include "scripting/VirtualMachine.h"
#include "support/ConfiguredViewerApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/MainViewerWindow.h"
#include "support/WindowPixels.h"
// Xlib defines Status, a field name of the navigator tools.
#undef Status
#include "system/System.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerConfigurationScript.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;

const std::string MODELS = "/usr/share/assimp/models/";

class ModelsTestApplication : public Test::ConfiguredViewerApplication {
public:
    ModelsTestApplication() : ConfiguredViewerApplication("QORViewerModelsTest") {}
};

class MainViewerWindow : public Test::MainViewerWindow {
public:
    MainViewerWindow() : Test::MainViewerWindow(320, 240) {}
};

// The pixels of a frame, with the box of those that differ from the background.
struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    int left = 0, top = 0, right = -1, bottom = -1;  // the model's box (inclusive)
    const uint8_t* At(int x, int y) const {
        return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    }
    int Count(bool (*test)(const uint8_t*)) const {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) count += test(At(x, y));
        return count;
    }
};

bool IsMagenta(const uint8_t* p) { return p[0] > 180 && p[1] < 80 && p[2] > 180; }
bool IsYellow(const uint8_t* p) { return p[0] > 150 && p[1] > 110 && p[2] < 90; }
bool IsOrange(const uint8_t* p) { return p[0] > 180 && p[1] > 60 && p[1] < 160 && p[2] < 60; }
// The deep blue of the earth's oceans; the earth without its texture is grey.
bool IsOcean(const uint8_t* p) { return p[2] > p[0] + 15 && p[2] > p[1] + 15; }

class QORViewerWindowModelsXTest
    : public ::QOR::Test::FocusedWindowFixture<ModelsTestApplication, MainViewerWindow> {
protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        fs::create_directories(folder.Path() + "/cache");
        // Media that models embed go below the test's folder, never beside the models.
        savedMediaFolder = SceneIO::EmbeddedMediaFolder;
        SceneIO::EmbeddedMediaFolder = folder.Path() + "/cache/media";
        FocusedWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        if (!fs::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
        MediaManager::SetBoolPref("SCENE_CACHE", false);
        viewer = static_cast<QORViewerWindow*>(window.Get());
        view = viewer->GetView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitFor([&] { return viewer->IsFirstDisplayDone(); }));
        Pump(50);
        // Only the scene shows: no grids, scale, axes, clock or frame rate.
        view->SetGridsShown(false);
        view->SetShowScale(false);
        view->SetShowAxes(false);
        view->SetShowTime(false);
        view->SetShowFrameRate(false);
    }
    void TearDown() override {
        if (view) view->StopFrameTimer();
        view = nullptr;
        viewer = nullptr;
        FocusedWindowFixture::TearDown();
        SceneIO::EmbeddedMediaFolder = savedMediaFolder;
    }

    // Opens the model, lets the view frame it and reads the frame.
    Shot Open(const std::string& model) {
        Shot shot;
        EXPECT_TRUE(viewer->OpenFile(MODELS + model, true)) << model;
        Pump(50);
        const ::QOR::Test::WindowFrame frame = ::QOR::Test::ReadWindowFrame(*window);
        shot.rgba = frame.rgba;
        shot.width = frame.width;
        shot.height = frame.height;
        shot.left = shot.width;
        shot.top = shot.height;
        // The background's colour at the left edge; the model is what differs from it below
        // the navigation bars.
        const size_t edge = (size_t(shot.height / 2) * size_t(shot.width) + 2) * 4;
        const std::vector<uint8_t> background(shot.rgba.begin() + long(edge),
                                              shot.rgba.begin() + long(edge) + 3);
        for (int y = shot.height / 8; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const uint8_t* p = shot.At(x, y);
                bool differs = false;
                for (int c = 0; c < 3; ++c)
                    differs = differs || std::abs(int(p[c]) - int(background[size_t(c)])) > 12;
                if (!differs) continue;
                shot.left = std::min(shot.left, x);
                shot.right = std::max(shot.right, x);
                shot.top = std::min(shot.top, y);
                shot.bottom = std::max(shot.bottom, y);
            }
        return shot;
    }

    QORViewerWindow* viewer = nullptr;
    QORSpatialView* view = nullptr;
    std::string savedMediaFolder;
};

double Brightness(const Shot& shot, float fx, float fy) {
    const int x = shot.left + int(fx * float(shot.right - shot.left));
    const int y = shot.top + int(fy * float(shot.bottom - shot.top));
    const uint8_t* p = shot.At(x, y);
    return (p[0] + p[1] + p[2]) / 3.0;
}

// The texture's cells read from the top left: 1 (grey), 2 (white), ... The corner of each
// cell is the cell's colour; seen from behind or mirrored the grey and white cells swap.
TEST_F(QORViewerWindowModelsXTest, ALightWaveObjectReadsAsItsTexture) {
    const Shot shot = Open("LWO/LWO2/uvtest.lwo");
    ASSERT_GT(shot.right - shot.left, 40);
    ASSERT_GT(shot.bottom - shot.top, 40);
    EXPECT_LT(Brightness(shot, 0.05f, 0.05f) + 40.0, Brightness(shot, 0.30f, 0.05f));
    EXPECT_LT(Brightness(shot, 0.55f, 0.05f) + 40.0, Brightness(shot, 0.80f, 0.05f));
}

// The duck read through the Assimp library (the default) and through the toolkit's own COLLADA
// reader shows its texture, lit yellow, the right way up: its beak is orange (upside down it
// shows the black and white of the eye).
TEST_F(QORViewerWindowModelsXTest, ADuckLitForItsOwnCameraIsALitYellowDuck) {
    for (const bool library : {true, false}) {
        SCOPED_TRACE(library ? "through the Assimp library" : "through the toolkit's reader");
        MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", library);
        const Shot shot = Open("Collada/duck.dae");
        const int area = (shot.right - shot.left + 1) * (shot.bottom - shot.top + 1);
        ASSERT_GT(area, 1000);
        // The duck fills about half its box; most of it is yellow.
        EXPECT_GT(shot.Count(&IsYellow), area / 4);
        EXPECT_GT(shot.Count(&IsOrange), area / 400);
        EXPECT_EQ(shot.Count(&IsMagenta), 0);
    }
    MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", true);
}

// The earth names its image from the root of another machine's drive, in another letter case,
// and writes its numbers with a decimal comma: through either reader it shows its oceans.
TEST_F(QORViewerWindowModelsXTest, TheEarthShowsItsTextureThroughEitherReader) {
    for (const bool library : {true, false}) {
        SCOPED_TRACE(library ? "through the Assimp library" : "through the toolkit's reader");
        MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", library);
        const Shot shot = Open("Collada/earthCylindrical.DAE");
        const int area = (shot.right - shot.left + 1) * (shot.bottom - shot.top + 1);
        ASSERT_GT(area, 1000);
        EXPECT_GT(shot.Count(&IsOcean), area / 3);
        EXPECT_EQ(shot.Count(&IsMagenta), 0);
    }
    MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", true);
}

TEST_F(QORViewerWindowModelsXTest, FbxModelsFindForeignAndEmbeddedTextures) {
    for (const char* model : {"FBX/spider.fbx", "FBX/box_orphant_embedded_texture.fbx"}) {
        const Shot shot = Open(model);
        EXPECT_GT(shot.right - shot.left, 40) << model;
        EXPECT_EQ(shot.Count(&IsMagenta), 0) << model;
    }
    // The embedded texture went below the cache, not beside the model.
    EXPECT_FALSE(fs::exists(folder.Path() + "/cache/QORViewer/media") &&
                 fs::is_empty(folder.Path() + "/cache/QORViewer/media"));
}

}  // namespace
}  // namespace QOR

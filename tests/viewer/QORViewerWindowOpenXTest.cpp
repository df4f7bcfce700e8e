// The road of a scene to the viewer window's screen: Open Recent with its ids, labels, menu
// and thumbnails, the visits kept in step between windows, the open-file road with the cached
// native copy, the default lights, the Top Scenes gallery and the view commands, each checked
// on a window under Xvfb with a configuration of its own (no remote default entries).
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphics/CullState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/WireframeState.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "navigation/Navigator.h"
#include "platform/Dialogs.h"
#include "platform/MessageQueue.h"
#include "platform/PeriodicTimers.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scripting/Script.h"
#include "scripting/VirtualMachine.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/ConfiguredViewerApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/ForeignLeaks.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainViewerWindow.h"
#include "support/TempDir.h"
#include "support/WindowPixels.h"
#include "support/XdndPeer.h"
#include "support/ZipWriter.h"
#include "ui/Textbox.h"
// Xlib defines Status, a field name of the navigator tools.
#undef Status
#include "system/System.h"
#include "ui/Menu.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORURLDialog.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerConfigurationScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

namespace fs = std::filesystem;

class OpenTestApplication : public Test::ConfiguredViewerApplication {
public:
    OpenTestApplication() : ConfiguredViewerApplication("QORViewerOpenTest") {}
};

class MainViewerWindow : public Test::MainViewerWindow {
public:
    MainViewerWindow() : Test::MainViewerWindow(320, 240) {}
    void OnDisplay() override {
        if (IsOpenInProgress()) ++paintsDuringOpen;
        // The welcome screen, not an import's progress screen.
        const QORSpatialView* shown = GetView();
        if (IsOpenInProgress() && shown && shown->IsWelcomeShown() &&
            shown->GetProgressTotal() == 0.0)
            ++welcomePaintsDuringOpen;
        const bool first = !IsFirstDisplayDone();
        Test::MainViewerWindow::OnDisplay();
        // Nothing switches the grids while a frame is drawn: as they are after it, they were
        // drawn.
        if (first && IsFirstDisplayDone() && GetView())
            gridsInFirstFrame = GetView()->GetGridsShown() ? 1 : 0;
    }
    int paintsDuringOpen = 0;
    int welcomePaintsDuringOpen = 0;
    int gridsInFirstFrame = -1;  // unknown until the first frame is drawn
};

class QORViewerWindowOpenXTest
    : public ::QOR::Test::FocusedWindowFixture<OpenTestApplication, MainViewerWindow> {
protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        fs::create_directories(folder.Path() + "/cache");
        FocusedWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The preferences of the viewer application that these tests read.
        MediaManager::SetBoolPref("SCENE_CACHE", true);
        MediaManager::SetBoolPref("IMAGE_STREAM_COMPRESSION", false);
        MediaManager::SetBoolPref("TOP_SCENES_UNLIMITED", true);
        MediaManager::SetNumberPref("TOP_SCENES_QUANTITY", 18);
        MediaManager::SetStringPref("TOP_SCENES_SORTING", "visits");
        MediaManager::SetBoolPref("TOP_SCENES_INVERT", true);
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
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder / name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A triangle OBJ file facing the default camera, three times as large when large is set.
    std::string WriteObj(const std::string& name, bool large = false) {
        const char* text = large ? "o large\nv -3 -3 0\nv 3 -3 0\nv 0 3 0\nf 1 2 3\n"
                                 : "o small\nv -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";
        return Write(name, text);
    }
    // The radius of the shown scene's bound (0 without a scene).
    float SceneRadius() {
        Object* root = viewer->GetRoot();
        if (!root || !root->IsDerived(Spatial::TYPE)) return 0.0f;
        auto* scene = static_cast<Spatial*>(root);
        scene->UpdateGS();
        return scene->WorldBound ? scene->WorldBound->GetRadius() : 0.0f;
    }
    static void SetFileTime(const std::string& path, time_t seconds) {
        utimbuf times{seconds, seconds};
        utime(path.c_str(), &times);
    }

    // Paints the window and reads its pixels.
    std::vector<uint8_t> Frame() {
        view->RequestRender(true);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
        Renderer* renderer = window->GetRenderer();
        renderer->MakeCurrent(true);
        const int width = renderer->GetWidth();
        const int height = renderer->GetHeight();
        ObjectPointer<Image> image =
            new Image(Image::IT_RGBA8888, width, height,
                      new unsigned char[size_t(width) * size_t(height) * 4](), "read", false);
        renderer->ReadPixels(0, 0, width, height, image);
        return std::vector<uint8_t>(image->GetData(),
                                    image->GetData() + size_t(width) * size_t(height) * 4);
    }
    int GeometryCount() {
        Object* root = viewer->GetRoot();
        if (!root || !root->IsDerived(Spatial::TYPE)) return 0;
        SceneTraversal traversal(static_cast<Spatial*>(root), SceneTraversal::TO_GEOMETRIES);
        return int(traversal.GetGeometries().size());
    }
    std::vector<std::string> MenuTexts() {
        std::vector<std::string> texts;
        int32_t command = 0;
        std::string text;
        for (int32_t i = 0; viewer->GetOpenRecentMenu()->GetItemAt(i, command, text); ++i)
            texts.push_back(text);
        return texts;
    }

    QORViewerWindow* viewer = nullptr;
    QORSpatialView* view = nullptr;
};

// The menu lists the entries newest first under "Clear Menu" with its count; a path enters
// once (case counts), a missing file only when forced, and a refreshed entry moves to the top
// with the former top entry second.
TEST_F(QORViewerWindowOpenXTest, OpenRecentKeepsOneEntryPerPathNewestFirst) {
    EXPECT_EQ(viewer->GetRecentMap().Size(), 0u);  // the test's configuration has none
    const std::string a = WriteObj("car/a.obj");
    const std::string b = WriteObj("car/B.obj");
    const std::string c = WriteObj("house/c.obj");
    EXPECT_FALSE(viewer->AddRecentFile(folder / "missing.obj", "", 0, 0, false, false));
    ASSERT_TRUE(viewer->AddRecentFile(a, "", 0, 0, false, true));
    EXPECT_EQ(MenuTexts()[0], "Clear Menu (1 items)");
    ASSERT_TRUE(viewer->AddRecentFile(a, "", 0, 0, false, true));
    ASSERT_TRUE(viewer->AddRecentFile(b, "", 0, 0, false, false));
    ASSERT_TRUE(viewer->AddRecentFile(c, "", 0, 0, false, false));
    ASSERT_TRUE(viewer->AddRecentFile(WriteObj("car/b.obj"), "", 0, 0, false, false));
    EXPECT_EQ(viewer->GetRecentMap().Size(), 4u);
    EXPECT_EQ(viewer->FindRecentEntry(a)->visits, 1);
    EXPECT_EQ(viewer->FindRecentEntry(a)->label, "car/a.obj");
    EXPECT_EQ(viewer->FindRecentId(a), CMD_OPEN_RECENT_FIRST);
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Clear Menu (4 items)", "", "car/b.obj",
                                                     "house/c.obj", "car/B.obj", "car/a.obj"}));
    // The third entry comes to the top; the former first is second.
    ASSERT_TRUE(viewer->AddRecentFile(b, "", 0, 0, false, true));
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Clear Menu (4 items)", "", "car/B.obj",
                                                     "car/b.obj", "house/c.obj", "car/a.obj"}));
    EXPECT_EQ(viewer->FindRecentEntry(b)->visits, 1);
    // Thumbnail names are unique and lie in the cache folder.
    const std::string thumbA = viewer->FindRecentEntry(a)->thumbnail;
    EXPECT_EQ(thumbA.rfind("QORViewerCache_", 0), 0u);
    EXPECT_NE(thumbA, viewer->FindRecentEntry(b)->thumbnail);
    EXPECT_EQ(QORViewerWindow::GetThumbnailFolder(),
              folder.Path() + "/cache/QORViewerOpenTest/QORTopScenes/");

    // The configuration keeps them oldest first and brings back the same menu.
    const std::vector<RecentEntry> kept = viewer->GetRecentEntries();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept.front().path, a);
    EXPECT_EQ(kept.back().path, b);
}

// A removal frees its id; the next entry takes the lowest free one, so ids never repeat
// (counting the entries would give the id of the last entry a second time).
TEST_F(QORViewerWindowOpenXTest, IdsStayUniqueAfterRemovals) {
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(WriteObj("s" + std::to_string(i) + "/m.obj"));
        ASSERT_TRUE(viewer->AddRecentFile(paths.back(), "", 0, 0, false, false));
    }
    ASSERT_TRUE(viewer->RemoveRecentEntry(CMD_OPEN_RECENT_FIRST + 1, true, false));
    EXPECT_FALSE(viewer->RemoveRecentEntry(CMD_OPEN_RECENT_FIRST + 1, true, false));
    const std::string fresh = WriteObj("fresh/m.obj");
    ASSERT_TRUE(viewer->AddRecentFile(fresh, "", 0, 0, false, false));
    EXPECT_EQ(viewer->FindRecentId(fresh), CMD_OPEN_RECENT_FIRST + 1);
    EXPECT_EQ(viewer->FindRecentId(paths[3]), CMD_OPEN_RECENT_FIRST + 3);
    // Opening the last entry by its menu command opens that very file.
    Pump(50);
    ASSERT_TRUE(viewer->OnCommand(CMD_OPEN_RECENT_FIRST + 3));
    EXPECT_TRUE(WaitFor([&] { return viewer->GetFileName() == paths[3] && GeometryCount() > 0; }));

    viewer->ClearOpenRecent();
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Clear Menu", ""}));
    ASSERT_TRUE(viewer->AddRecentFile(fresh, "", 0, 0, false, false));
    EXPECT_EQ(viewer->FindRecentId(fresh), CMD_OPEN_RECENT_FIRST);
}

// More than 250 entries: the menu shows 250 and a disabled "(More in Top Scenes...)", the map
// keeps them all.
TEST_F(QORViewerWindowOpenXTest, TheMenuShowsAtMost250Entries) {
    for (int i = 0; i < 251; ++i)
        ASSERT_TRUE(
            viewer->AddRecentFile("/remote/site" + std::to_string(i) + "/", "", 0, 0, true, false));
    const std::vector<std::string> texts = MenuTexts();
    ASSERT_EQ(texts.size(), 253u);
    EXPECT_EQ(texts[0], "Clear Menu (250+ items)");
    EXPECT_EQ(texts[2], "remote/site250/");
    EXPECT_EQ(texts.back(), "(More in Top Scenes...)");
    EXPECT_FALSE(viewer->GetOpenRecentMenu()->IsItemEnabled(CMD_MORE_TOP_SCENES));
    EXPECT_EQ(viewer->GetRecentMap().Size(), 251u);
    // The entry the menu no longer shows is kept first in the configuration.
    EXPECT_EQ(viewer->GetRecentEntries().front().path, "/remote/site0/");
}

// A second window (File > New) starts with the same list at times 0, 20 pixels down and right;
// a counted visit of a new file, a removal and a visit reset reach it.
TEST_F(QORViewerWindowOpenXTest, VisitsStayInStepAcrossWindows) {
    const std::string a = WriteObj("a/a.obj");
    ASSERT_TRUE(viewer->AddRecentFile(a, "", 3, 0, false, false));
    ASSERT_TRUE(viewer->OnCommand(CMD_NEW));
    Application::WindowRegistry windows;
    application->GetWindowsOfType(QORViewerWindow::TYPE, windows);
    QORViewerWindow* other = nullptr;
    for (auto& [title, each] : windows)
        if (each.Get() != window.Get()) other = static_cast<QORViewerWindow*>(each.Get());
    ASSERT_NE(other, nullptr);
    int32_t l1 = 0, t1 = 0, r1 = 0, b1 = 0, l2 = 0, t2 = 0, r2 = 0, b2 = 0;
    window->GetFrame(l1, t1, r1, b1);
    other->GetFrame(l2, t2, r2, b2);
    EXPECT_EQ(l2 - l1, 20) << l1 << "," << t1 << " then " << l2 << "," << t2;
    ASSERT_NE(other->FindRecentEntry(a), nullptr);
    EXPECT_EQ(other->FindRecentEntry(a)->visits, 3);
    EXPECT_EQ(other->FindRecentEntry(a)->fileTime, 0);

    const std::string b = WriteObj("b/b.obj");
    ASSERT_TRUE(viewer->AddRecentFile(b, "", 1, 0, false, true));
    ASSERT_NE(other->FindRecentEntry(b), nullptr);
    EXPECT_EQ(other->FindRecentEntry(b)->thumbnail, viewer->FindRecentEntry(b)->thumbnail);
    EXPECT_EQ(other->GetPendingThumbnail(), 0);

    viewer->ResetVisits(true);
    EXPECT_EQ(other->FindRecentEntry(a)->visits, 0);
    EXPECT_EQ(viewer->FindRecentEntry(a)->visits, 0);
    ASSERT_TRUE(viewer->RemoveRecentEntry(viewer->FindRecentId(b), true, true));
    EXPECT_EQ(other->FindRecentEntry(b), nullptr);
    EXPECT_NE(other->FindRecentEntry(a), nullptr);
    application->RemoveWindow(other);
}

// The open road: an OBJ file is imported, lit by the four default lights, shown, entered in
// Open Recent with a visit, and its native copy is cached once its first frame is shown; the
// next open imports the copy while it is not older than the file, and the file again once it
// is newer.
TEST_F(QORViewerWindowOpenXTest, OpenedFilesAreLitCachedAndReopenedFromTheCache) {
    const std::vector<uint8_t> empty = Frame();
    const std::string path = WriteObj("model/model.obj");
    SetFileTime(path, 1000000000);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->OpenFile(path, true));
    ASSERT_NE(viewer->FindRecentEntry(path), nullptr);
    EXPECT_FALSE(fs::exists(QORViewerWindow::GetCachePath(*viewer->FindRecentEntry(path))))
        << "the copy waits for the first frame";
    const std::vector<uint8_t> shown = Frame();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(GeometryCount(), 1);
    const float small = SceneRadius();
    EXPECT_FALSE(viewer->HasOwnLighting());
    ASSERT_NE(viewer->GetDefaultLight(0), nullptr);
    EXPECT_EQ(viewer->GetDefaultLight(0)->GetName(), "key light");
    EXPECT_EQ(viewer->GetDefaultLight(3)->Type, int32_t(Light::LT_AMBIENT));
    const RecentEntry* entry = viewer->FindRecentEntry(path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->visits, 1);
    const std::string cache = QORViewerWindow::GetCachePath(*entry);
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_NE(log.find("Cached scene '" + path + "'"), std::string::npos);
    EXPECT_GT(::QOR::Test::CountDifferingPixels(shown, empty), 100);

    // The file changes but keeps its old time: the copy is used (the small triangle).
    WriteObj("model/model.obj", true);
    SetFileTime(path, 1000000000);
    ASSERT_TRUE(viewer->OpenFile(path, true));
    EXPECT_FLOAT_EQ(SceneRadius(), small);
    EXPECT_EQ(viewer->FindRecentEntry(path)->visits, 2);
    // The copy brought its default lights: they still switch.
    EXPECT_FALSE(viewer->HasOwnLighting());
    ASSERT_NE(viewer->GetDefaultLight(0), nullptr);
    EXPECT_EQ(viewer->GetDefaultLight(0)->GetName(), "key light");
    // Newer than the copy: the file itself is imported and cached again.
    SetFileTime(path, std::time(nullptr) + 100);
    ASSERT_TRUE(viewer->OpenFile(path, true));
    EXPECT_GT(SceneRadius(), 2.0f * small);
    EXPECT_EQ(viewer->FindRecentEntry(path)->fileTime, System::LastFileTime(path));
    Frame();
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> copy = SceneIO::ImportFromFile(cache, camera, nullptr, false);
    ASSERT_NE(copy, nullptr);
    copy->UpdateGS();
    EXPECT_GT(copy->WorldBound->GetRadius(), 2.0f * small);

    // Purging the other formats' group leaves it; every format group deletes the copy.
    EXPECT_EQ(viewer->PurgeSceneCache(8), 0);
    EXPECT_TRUE(fs::exists(cache));
    EXPECT_EQ(viewer->PurgeSceneCache(7), 1);
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_NE(viewer->FindRecentEntry(path), nullptr);
}

// A native scene is never cached, and a failed open keeps the scene on screen.
TEST_F(QORViewerWindowOpenXTest, NativeScenesAreNotCached) {
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    const std::string path = folder / "native.qors";
    ASSERT_TRUE(SceneIO::ExportToFile(scene.Get(), path));
    ASSERT_TRUE(viewer->OpenFile(path, true));
    const RecentEntry* entry = viewer->FindRecentEntry(path);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(fs::exists(QORViewerWindow::GetCachePath(*entry)));
    Object* shown = viewer->GetRoot();
    ASSERT_TRUE(viewer->OpenFile(folder / "broken.obj", true));
    EXPECT_EQ(viewer->GetRoot(), shown);
}

// A file that gives no scene is named in the message with the reason, and, for a file cut
// short, with what its importer found and the byte at which it stopped.
TEST_F(QORViewerWindowOpenXTest, AFailedOpenSaysWhereTheFileBreaksOff) {
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    const std::string whole = folder / "whole.qors";
    ASSERT_TRUE(SceneIO::ExportToFile(scene.Get(), whole));
    ASSERT_TRUE(viewer->OpenFile(whole, true));
    Object* shown = viewer->GetRoot();
    // The label (21 bytes) and the flag byte, then "Top Level" as a string: its length at
    // byte 22 and its text from byte 26, cut short at byte 30.
    const std::string cut = Write("cut.qors", ::QOR::Test::TempDir::Read(whole).substr(0, 30));
    const uint64_t before = Platform::GetMessageCount();
    ASSERT_TRUE(viewer->OpenFile(cut, true));
    EXPECT_EQ(viewer->GetRoot(), shown);
    EXPECT_EQ(Platform::GetMessageCount(), before + 1) << "one message, the window's";
    const std::string text = Platform::GetLastDialog().text;
    const std::string start = "Cannot open 'cut.qors'.\nNo scene could be read from it: ";
    const std::string end = "\nAt byte 26: a string runs past the end of the data.";
    EXPECT_EQ(text.substr(0, start.size()), start) << text;
    ASSERT_GE(text.size(), end.size()) << text;
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

// An OBJ file whose material library sets a property before it names a material is one the
// importing library cannot read without ending the program: opening it says why it was
// refused, and the shown scene stays.
TEST_F(QORViewerWindowOpenXTest, AnObjWhoseMaterialsTheImporterCannotReadIsRefusedWithAMessage) {
    ASSERT_TRUE(viewer->OpenFile(WriteObj("shown.obj"), true));
    Object* shown = viewer->GetRoot();
    Write("broken.mtl", "map_Kd wood.png\nnewmtl wood\nKd 1 1 1\n");
    const std::string path =
        Write("broken.obj", "mtllib broken.mtl\nusemtl wood\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const uint64_t before = Platform::GetMessageCount();
    viewer->OpenFile(path, true);
    EXPECT_EQ(viewer->GetRoot(), shown);
    ASSERT_GT(Platform::GetMessageCount(), before);
    const std::string text = Platform::GetLastDialog().text;
    EXPECT_NE(text.find("broken.mtl sets a property before it names a material"), std::string::npos)
        << text;
}

// A cached copy that does not load (cut short by a full disk or a kill while it was written)
// is deleted and the model comes from its own file, which caches it anew; a copy that cannot
// be written is logged and leaves no file.
TEST_F(QORViewerWindowOpenXTest, ADamagedCachedCopyGivesWayToTheModelAndAFailedWriteLeavesNone) {
    const std::string path = WriteObj("model/model.obj");
    SetFileTime(path, 1000000000);
    ASSERT_TRUE(viewer->OpenFile(path, true));
    Frame();
    const std::string cache = QORViewerWindow::GetCachePath(*viewer->FindRecentEntry(path));
    ASSERT_TRUE(fs::exists(cache));
    const std::string whole = ::QOR::Test::TempDir::Read(cache);
    const std::string damages[] = {whole.substr(0, whole.size() / 2), "garbage", ""};
    for (const std::string& damaged : damages) {
        SCOPED_TRACE(damaged.size());
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << damaged;
        ASSERT_TRUE(viewer->OpenFile(path, true));
        EXPECT_EQ(GeometryCount(), 1);
        Frame();
        ObjectPointer<Spatial> camera;
        EXPECT_NE(SceneIO::ImportFromFile(cache, camera, nullptr, false), nullptr)
            << "written anew";
    }

    // The temporary file cannot be made: nothing is left where the copy would be.
    fs::remove(cache);
    fs::create_directories(cache + ".tmp");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->OpenFile(path, true));
    Frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GeometryCount(), 1);
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_NE(log.find("Cannot write the scene cache file"), std::string::npos) << log;
    fs::remove(cache + ".tmp");
}

// Names reach the reader as the file system spells them: a backslash is part of a name here,
// and spaces, brackets, quotes and paths of 4,000 bytes open as well.
TEST_F(QORViewerWindowOpenXTest, FileNamesOpenAsTheFileSystemSpellsThem) {
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    const std::string plain = folder / "plain.qors";
    ASSERT_TRUE(SceneIO::ExportToFile(scene.Get(), plain));
    std::string deep = "deep";
    while (deep.size() < 3900 - folder.Path().size()) deep += "/" + std::string(200, 'd');
    const std::string names[] = {
        "only\\backslash.qors",
        "with space [brackets] 'single' \"double\".qors",
        deep + "/model.qors",
    };
    for (const std::string& name : names) {
        const std::string path = folder / name;
        SCOPED_TRACE(path.size());
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(plain, path, fs::copy_options::overwrite_existing);
        Object* before = viewer->GetRoot();
        ASSERT_TRUE(viewer->OpenFile(path, true));
        EXPECT_NE(viewer->GetRoot(), before);
        const RecentEntry* entry = viewer->FindRecentEntry(path);
        ASSERT_NE(entry, nullptr) << "the import failed";
        EXPECT_EQ(entry->path, path);
    }
}

// A request that arrives while an open runs is logged and skipped; the first open completes.
TEST_F(QORViewerWindowOpenXTest, AReentrantOpenIsSkipped) {
    const std::string path = WriteObj("re/model.obj", true);
    struct Probe {
        QORViewerWindow* viewer;
        int calls = 0;
    } probe{viewer};
    viewer->OpenFile(path, false);  // posted; the window keeps the path
    System::SetProgressCallback(
        [](void* user, double, double, int) {
            auto* p = static_cast<Probe*>(user);
            if (p->calls++ == 0) p->viewer->OnCommand(CMD_OPEN_FILE);
        },
        &probe);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->OnCommand(CMD_OPEN_FILE));
    const std::string log = testing::internal::GetCapturedStderr();
    System::SetProgressCallback(nullptr, nullptr);
    if (probe.calls == 0) GTEST_SKIP() << "the import reported no progress";
    EXPECT_NE(log.find("@@@ Re-entrant open file request skipped!"), std::string::npos);
    EXPECT_EQ(GeometryCount(), 1);
    EXPECT_FALSE(viewer->IsOpenInProgress());
}

// The import's progress pumps messages: a close among them waits for the open's end, so the
// window and its view outlive the import, and the close is asked again afterwards.
TEST_F(QORViewerWindowOpenXTest, AClosePumpedDuringAnImportWaitsForTheOpensEnd) {
    const std::string path = WriteObj("close/model.obj", true);
    struct Probe {
        Platform::WindowHandle handle;
        int calls = 0;
    } probe{viewer->GetWindowHandle()};
    viewer->OpenFile(path, false);  // posted; the window keeps the path
    System::SetProgressCallback(
        [](void* user, double, double, int) {
            auto* p = static_cast<Probe*>(user);
            if (p->calls++ != 0) return;
            Platform::MessageQueue::Main().Post({p->handle, Platform::NM_CLOSE, 0, 0});
            for (int i = 0; i < 100 && Application::Get()->ProcessPendingMessage(); ++i) {}
        },
        &probe);
    const int windows = application->GetWindowQuantity();
    ASSERT_TRUE(viewer->OnCommand(CMD_OPEN_FILE));
    System::SetProgressCallback(nullptr, nullptr);
    if (probe.calls == 0) GTEST_SKIP() << "the import reported no progress";
    EXPECT_EQ(application->GetWindowQuantity(), windows);
    EXPECT_EQ(viewer->GetView(), view);
    EXPECT_EQ(GeometryCount(), 1);
    EXPECT_FALSE(viewer->IsOpenInProgress());
    // Taken out again, so that the fixture closes the window itself.
    EXPECT_EQ(Platform::MessageQueue::Main().Remove(probe.handle, Platform::NM_CLOSE), 1u);
}

// An open paints no progress screen when its import starts: a short import goes from what the
// window showed straight to the opened scene. An import that runs a while shows the screen.
TEST_F(QORViewerWindowOpenXTest, OnlyAnImportThatRunsAWhilePaintsTheProgressScreen) {
    struct Probe {
        MainViewerWindow* viewer;
        bool slow;
        int calls = 0;
        int paintsAtStart = 0;
    };
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        const std::string path = WriteObj(std::string(slow ? "slow" : "quick") + "/model.obj");
        Probe probe{static_cast<MainViewerWindow*>(viewer), slow};
        viewer->OpenFile(path, false);  // posted; the window keeps the path
        System::SetProgressCallback(
            [](void* user, double done, double total, int phase) {
                auto* p = static_cast<Probe*>(user);
                QORViewerWindow::OnProgress(p->viewer, done, total, phase);
                if (p->calls++ > 0) return;
                p->paintsAtStart = p->viewer->paintsDuringOpen;
                // The import stands still at its start for longer than a short one takes.
                if (p->slow) std::this_thread::sleep_for(std::chrono::milliseconds(400));
            },
            &probe);
        probe.viewer->paintsDuringOpen = 0;
        ASSERT_TRUE(viewer->OnCommand(CMD_OPEN_FILE));
        System::SetProgressCallback(nullptr, nullptr);
        if (probe.calls == 0) GTEST_SKIP() << "the import reported no progress";
        EXPECT_EQ(GeometryCount(), 1);
        EXPECT_EQ(probe.paintsAtStart, 0);
        if (slow) EXPECT_GT(probe.viewer->paintsDuringOpen, 0);
        view->StopFrameTimer();
    }
}

// A window not painted yet (a file given at start) imports at once instead of painting a
// welcome screen first: its first frame is the opened model (or the progress screen of an
// import that runs a while). A file that cannot be opened leaves the welcome screen painted.
TEST_F(QORViewerWindowOpenXTest, AWindowNotPaintedYetOpensBeforeItsFirstPaint) {
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "missing");
        ObjectPointer<MainViewerWindow> fresh = new MainViewerWindow;
        ASSERT_TRUE(application->AddWindow(fresh.Get(), true));
        ASSERT_FALSE(fresh->IsFirstDisplayDone());
        const std::string path =
            readable ? WriteObj("fresh/model.obj") : folder.Path() + "/fresh/missing.obj";
        fresh->OpenFile(path, true);
        QORSpatialView* freshView = fresh->GetView();
        ASSERT_NE(freshView, nullptr);
        if (readable) {
            EXPECT_EQ(fresh->welcomePaintsDuringOpen, 0);
            EXPECT_FALSE(freshView->IsSceneEmpty(false));
            EXPECT_TRUE(WaitFor([&] { return fresh->IsFirstDisplayDone(); }));
            EXPECT_FALSE(freshView->IsWelcomeShown());
        } else {
            EXPECT_TRUE(fresh->IsFirstDisplayDone());
            EXPECT_TRUE(freshView->IsWelcomeShown());
        }
        freshView->StopFrameTimer();
        application->RemoveWindow(fresh.Get());
    }
}

// The grids go off after a window's first frame. A model opened before the window ever
// painted (a file given at start) is that first frame, and it shows no grids, as a model opened
// after the welcome frame does not; the welcome frame of a window without a file shows them.
// Either way they are off afterwards, switched once. The timers' clock stands still meanwhile:
// an import that runs a while shows the progress screen first, and however long a loaded
// machine takes over this one, it takes no time by that clock.
TEST_F(QORViewerWindowOpenXTest, TheFirstFrameOfAModelOpenedAtStartShowsNoGrids) {
    struct StillClock {
        StillClock() { Platform::SetManualTimerClock(true); }
        ~StillClock() { Platform::SetManualTimerClock(false); }
        StillClock(const StillClock&) = delete;
        StillClock& operator=(const StillClock&) = delete;
    };
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "model opened before the first paint" : "welcome frame");
        const StillClock still;
        ObjectPointer<MainViewerWindow> fresh = new MainViewerWindow;
        ASSERT_TRUE(application->AddWindow(fresh.Get(), true));
        ASSERT_FALSE(fresh->IsFirstDisplayDone());
        QORSpatialView* freshView = fresh->GetView();
        ASSERT_NE(freshView, nullptr);
        ASSERT_TRUE(freshView->GetGridsShown());
        if (opened) fresh->OpenFile(WriteObj("grids/model.obj"), true);
        EXPECT_EQ(freshView->IsSceneEmpty(false), !opened);
        EXPECT_TRUE(WaitFor([&] { return fresh->IsFirstDisplayDone(); }));
        EXPECT_EQ(fresh->gridsInFirstFrame, opened ? 0 : 1);
        // The commands the first frame posted.
        Pump(50);
        EXPECT_FALSE(freshView->GetGridsShown());
        freshView->StopFrameTimer();
        application->RemoveWindow(fresh.Get());
    }
}

// Where a scene without a camera is seen from does not depend on whether the window had
// painted before the open: opened before the first paint (a file given at start), it is seen
// from where it is seen when opened in a painted window of the same size. The ground is flat
// and edge-on to the camera a new view starts with, so that it is turned to as well as framed.
TEST_F(QORViewerWindowOpenXTest, AModelOpenedBeforeTheFirstPaintIsFramedAsOneOpenedAfter) {
    std::string ground = "o ground\n";
    for (int z = 0; z <= 4; ++z)
        for (int x = 0; x <= 4; ++x)
            ground += "v " + std::to_string(x - 2) + " 0 " + std::to_string(z - 2) + "\n";
    // Counter-clockwise seen from above.
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) {
            const std::string a = std::to_string(z * 5 + x + 1), b = std::to_string(z * 5 + x + 2),
                              c = std::to_string(z * 5 + x + 6), d = std::to_string(z * 5 + x + 7);
            ground += "f " + a + " " + c + " " + b + "\nf " + b + " " + c + " " + d + "\n";
        }
    // Two files, so that the second open does not take the first one's cached copy.
    const std::string first = Write("framing/first/ground.obj", ground);
    const std::string second = Write("framing/second/ground.obj", ground);
    // The camera's place, axes and lens.
    const auto cameraOf = [](const QORSpatialView& shown) {
        const Navigator* navigator = shown.GetNavigator();
        const Camera* camera = navigator ? navigator->GetCamera() : nullptr;
        std::vector<float> values;
        if (!camera) return values;
        for (const Vector3f& v : {camera->GetLocation(), camera->GetDVector(), camera->GetUVector(),
                                  camera->GetRVector()})
            values.insert(values.end(), {v.x, v.y, v.z});
        float frustum[4] = {};
        camera->GetFrustum(frustum[0], frustum[1], frustum[2], frustum[3]);
        values.insert(values.end(), std::begin(frustum), std::end(frustum));
        return values;
    };

    // In the painted window first: the importer is made then, and the unpainted window's
    // import is too short for a progress screen (which would paint that window before the
    // scene comes).
    ASSERT_TRUE(viewer->IsFirstDisplayDone());
    ASSERT_TRUE(viewer->OpenFile(first, true));
    Pump(50);
    const std::vector<float> after = cameraOf(*view);

    ObjectPointer<MainViewerWindow> fresh = new MainViewerWindow;
    ASSERT_TRUE(application->AddWindow(fresh.Get(), true));
    ASSERT_FALSE(fresh->IsFirstDisplayDone());
    ASSERT_TRUE(fresh->OpenFile(second, true));
    QORSpatialView* freshView = fresh->GetView();
    ASSERT_NE(freshView, nullptr);
    ASSERT_TRUE(WaitFor([&] { return fresh->IsFirstDisplayDone(); }));
    // The commands the open posted.
    Pump(50);
    const std::vector<float> before = cameraOf(*freshView);
    freshView->StopFrameTimer();
    application->RemoveWindow(fresh.Get());

    ASSERT_EQ(before.size(), 16u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], after[i], 1e-4f * std::max(1.0f, std::fabs(after[i]))) << i;
    // Seen from above, not along the ground.
    EXPECT_GT(std::fabs(after[4]), 0.5f);
}

// The light, wireframe and culling commands change the next frame; a scene with its own
// lighting ignores the light commands.
TEST_F(QORViewerWindowOpenXTest, LightAndStateCommandsChangeTheNextFrame) {
    ASSERT_TRUE(viewer->OpenFile(WriteObj("lit/model.obj"), true));
    view->StopFrameTimer();
    const std::vector<uint8_t> lit = Frame();
    for (int32_t command :
         {CMD_VIEW_KEY_LIGHT, CMD_VIEW_FILL_LIGHT, CMD_VIEW_BACK_LIGHT, CMD_VIEW_AMBIENT_LIGHT})
        ASSERT_TRUE(viewer->OnCommand(command));
    EXPECT_FALSE(viewer->GetDefaultLight(0)->On);
    const std::vector<uint8_t> dark = Frame();
    EXPECT_GT(::QOR::Test::CountDifferingPixels(lit, dark), 100);
    for (int32_t command :
         {CMD_VIEW_KEY_LIGHT, CMD_VIEW_FILL_LIGHT, CMD_VIEW_BACK_LIGHT, CMD_VIEW_AMBIENT_LIGHT})
        ASSERT_TRUE(viewer->OnCommand(command));
    EXPECT_LT(::QOR::Test::CountDifferingPixels(lit, Frame()), 20);

    ASSERT_NE(viewer->GetWireframeState(), nullptr);
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_WIREFRAME));
    EXPECT_TRUE(viewer->GetWireframeState()->Enabled);
    EXPECT_GT(::QOR::Test::CountDifferingPixels(lit, Frame()), 100);
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_WIREFRAME));
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_CULLING));
    EXPECT_FALSE(viewer->GetCullState()->Enabled);

    // Rates: the frame interval follows until sync to the monitor holds it at 8 ms.
    ASSERT_TRUE(viewer->OnCommand(CMD_RATE_LOW));
    EXPECT_FLOAT_EQ(view->GetFrameInterval(), GetRateInterval(CMD_RATE_LOW));
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_MONITORSYNC));
    EXPECT_FLOAT_EQ(view->GetFrameInterval(), 8.0f);
    EXPECT_TRUE(window->GetRenderer()->GetVerticalSync());
    ASSERT_TRUE(viewer->OnCommand(CMD_RATE_TOP));
    EXPECT_FLOAT_EQ(view->GetFrameInterval(), 8.0f);
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_MONITORSYNC));
    ASSERT_TRUE(viewer->OnCommand(CMD_ANIM_HALF));
    EXPECT_DOUBLE_EQ(view->GetAnimationRate(), 0.5);
    EXPECT_FALSE(viewer->OnCommand(SIZE_CURRENT));
}

// Save As: a name without extension becomes a native scene that reopens equal; a PNG name
// writes the next frame.
TEST_F(QORViewerWindowOpenXTest, SaveAsWritesANativeSceneAndAnImage) {
    ASSERT_TRUE(viewer->OpenFile(WriteObj("save/model.obj", true), true));
    const int geometries = GeometryCount();
    Platform::SetSaveFileAnswer(folder / "saved");
    ASSERT_TRUE(viewer->OnCommand(CMD_SAVE_AS));
    const std::string saved = folder / "saved.qors";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(viewer->GetFileName(), saved);
    ASSERT_TRUE(viewer->OpenFile(saved, true));
    EXPECT_EQ(GeometryCount(), geometries);

    // The image is the scene as the view renders it after the dialog, without the time line
    // that the window draws over it.
    if (!view->GetShowTime()) ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_TIME));
    if (view->GetShowFrameRate()) ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_FPS));
    Platform::SetSaveFileAnswer(folder / "frame.png");
    ASSERT_TRUE(viewer->OnCommand(CMD_SAVE_AS));
    const std::vector<uint8_t> shown = Frame();
    ASSERT_TRUE(fs::exists(folder / "frame.png"));
    Platform::SetSaveFileAnswer("");
    ObjectPointer<Image> image(ImageIO::ImportFromFile(folder / "frame.png", false, "saved"));
    ASSERT_NE(image, nullptr);
    Renderer* renderer = window->GetRenderer();
    ASSERT_EQ(image->GetWidth(), renderer->GetWidth());
    ASSERT_EQ(image->GetHeight(), renderer->GetHeight());
    // White text in the band at the top of the view: in the window, not in the image.
    const Rectangle rect = view->GetWindowRect();
    const auto whiteInBand = [&](const uint8_t* pixels, int channels, bool topFirst) {
        int count = 0;
        const int height = renderer->GetHeight();
        for (int y = rect.y; y < rect.y + 70; ++y) {
            const int row = topFirst ? y : height - 1 - y;
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                const uint8_t* p =
                    pixels +
                    (size_t(row) * size_t(renderer->GetWidth()) + size_t(x)) * size_t(channels);
                count += p[0] > 230 && p[1] > 230 && p[2] > 230;
            }
        }
        return count;
    };
    EXPECT_GT(whiteInBand(shown.data(), 4, false), 10) << "the window shows the time line";
    // Whichever way the file's rows run.
    EXPECT_EQ(whiteInBand(image->GetData(), image->GetBytesPerPixel(), false) +
                  whiteInBand(image->GetData(), image->GetBytesPerPixel(), true),
              0)
        << "the saved image does not";
}

// Top Scenes: 20 entries with quantity 18 add one row, fill all 20 faces and hide the four
// faces past the last entry; a quantity without a layout fills nothing and does not fail.
TEST_F(QORViewerWindowOpenXTest, TopScenesShowsTheEntriesAsFaces) {
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(viewer->AddRecentFile(WriteObj("g" + std::to_string(i) + "/m.obj"), "", i, 0,
                                          false, false));
    // One entry has a thumbnail: its face gets the picture.
    const RecentEntry* first = viewer->FindRecentEntry(folder / "g19/m.obj");
    fs::create_directories(QORViewerWindow::GetThumbnailFolder());
    fs::copy_file(std::string(QOR_DATA_DIR) + "/cursor.tga",
                  QORViewerWindow::GetThumbnailFolder() + first->thumbnail);
    ASSERT_TRUE(viewer->OnCommand(CMD_TOP_SCENES));
    ASSERT_TRUE(viewer->IsGalleryShown());
    EXPECT_EQ(viewer->GetFileName(), "Top Scenes");
    // The gallery's own camera faces the wall: the faces' area in the middle of the window
    // shows the wall and its faces, not the background seen at the left edge.
    {
        Camera* camera = view->GetNavigator()->GetCamera();
        EXPECT_GT(camera->GetVVector().Dot(-camera->GetLocation()), 0.0f) << "looks at the wall";
        const std::vector<uint8_t> pixels = Frame();
        Renderer* renderer = window->GetRenderer();
        const int width = renderer->GetWidth();
        const int height = renderer->GetHeight();
        auto at = [&](int x, int y) {
            return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        };
        const uint8_t* background = at(6, height / 2);
        int covered = 0, total = 0;
        for (int y = height * 3 / 8; y < height * 5 / 8; ++y)
            for (int x = width / 4; x < width * 3 / 4; ++x, ++total) {
                const uint8_t* p = at(x, y);
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(p[c]) - int(background[c])) > 8) {
                        ++covered;
                        break;
                    }
            }
        EXPECT_GT(covered, total * 9 / 10) << covered << " of " << total;
    }
    EXPECT_TRUE(viewer->GetAnimationEntries().empty());
    auto* gallery = static_cast<Node*>(viewer->GetRoot());
    ASSERT_NE(gallery, nullptr);
    auto* large = static_cast<Node*>(gallery->FindByName("tWall_large", false, true));
    ASSERT_NE(large, nullptr);
    auto* added = static_cast<Node*>(large->FindByName("tRow_4", false, false));
    ASSERT_NE(added, nullptr);
    for (int face = 1; face <= 6; ++face) {
        Spatial* node = added->FindByName("tFace_" + std::to_string(face), false, false);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Visibility == Spatial::VM_HIDDEN, face > 2) << face;
        EXPECT_EQ(node->GetScript() != nullptr, face <= 2) << face;
    }
    // The most visited entry comes first; its face script carries its path as a literal.
    Spatial* face = large->FindByName("tRow_1", false, false);
    ASSERT_NE(face, nullptr);
    face = static_cast<Node*>(face)->FindByName("tFace_1", false, false);
    ASSERT_NE(face->GetScript(), nullptr);
    EXPECT_EQ(face->GetScript()->GetName(), "topscenes");
    EXPECT_NE(face->GetScript()->GetText().find("\"" + first->path + "\""), std::string::npos);

    lua_State* L = viewer->GetScriptMachine()->GetState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "QOR");
    lua_getfield(L, -1, "fYLimit");
    EXPECT_NEAR(lua_tonumber(L, -1), 0.694676, 1e-6);
    lua_getfield(L, -2, "tAtoms");
    ASSERT_TRUE(lua_istable(L, -1));
    EXPECT_EQ(int(lua_objlen(L, -1)), 1);
    lua_settop(L, top);

    // Shown again it does nothing; a preference change of the gallery rebuilds it.
    ASSERT_TRUE(viewer->OnCommand(CMD_TOP_SCENES));
    EXPECT_EQ(static_cast<Object*>(viewer->GetRoot()), static_cast<Object*>(gallery));
    EXPECT_FALSE(viewer->OnPrefsChanged(1, false));

    // A quantity without a layout: a gallery without faces, no division by zero.
    MediaManager::SetNumberPref("TOP_SCENES_QUANTITY", 10);
    ASSERT_TRUE(viewer->OnPrefsChanged(8, false));
    Pump(100);
    ASSERT_TRUE(viewer->IsGalleryShown());
    auto* plain = static_cast<Node*>(viewer->GetRoot());
    ASSERT_NE(plain, gallery);
    SceneTraversal scripts(plain, SceneTraversal::TO_SCRIPTS);
    EXPECT_TRUE(scripts.GetScripts().empty());
    MediaManager::SetNumberPref("TOP_SCENES_QUANTITY", 18);

    // Choosing a face ends in an ordinary open.
    ASSERT_TRUE(viewer->OpenFile(first->path, true));
    EXPECT_FALSE(viewer->IsGalleryShown());
    EXPECT_EQ(GeometryCount(), 1);
}

// Every model of the library's test set that the scene I/O takes opens in the window without
// a crash or a hang, and shows something, or says why not: a failed import is logged, a scene
// without geometry, or whose only triangles are degenerate, queues its warning.
TEST_F(QORViewerWindowOpenXTest, EveryAcceptedTestModelOpensAndShowsSomething) {
    const std::string models = "/usr/share/assimp/models/";
    if (!fs::is_directory(models)) GTEST_SKIP() << "the test models are not installed";
    // The folders the scene I/O tests walk, the malformed files among them.
    std::vector<std::string> paths;
    for (const char* part :
         {"OBJ", "3DS", "DXF", "Collada", "glTF", "glTF2", "LWO", "OFF", "invalid"})
        for (const auto& item : fs::recursive_directory_iterator(models + part))
            if (item.is_regular_file() && SceneIO::IsSupportedFileType(item.path().string()))
                paths.push_back(item.path().string());
    std::sort(paths.begin(), paths.end());
    ASSERT_GT(paths.size(), 100u);
    // The library leaks a few allocations on these files; they are not ours to report.
    const char* const leaking[] = {"/LWOB/", "/LXOB", "/SceneWithoutNodes.gltf"};
    MediaManager::SetBoolPref("SCENE_CACHE", false);
    // A blank frame is the frame of a model that imports and draws nothing: the only triangle
    // of this one has its corners on a line. (The window before any model differs from it in
    // what it shows around the scene, so that comparing with it found no blank frame at all.)
    std::vector<uint8_t> empty;
    {
        ::QOR::Test::LogCapture log;
        ASSERT_TRUE(viewer->OpenFile(models + "OBJ/number_formats.obj", true));
        Pump(20);
        empty = Frame();
        viewer->OnCommand(CMD_SHOW_QUEUED_MESSAGE);
        EXPECT_EQ(log.Count("No valid geometries were found in 'number_formats.obj'"), 1);
    }
    std::vector<std::string> silent;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::optional<::QOR::Test::ForeignLeaksIgnored> ignored;
        if (std::any_of(std::begin(leaking), std::end(leaking),
                        [&](const char* part) { return path.find(part) != std::string::npos; }))
            ignored.emplace();
        ::QOR::Test::LogCapture log;
        viewer->SetRoot(nullptr);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(viewer->OpenFile(path, true));
        Pump(20);  // the zoom that frames the scene
        const std::vector<uint8_t> shown = Frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 120.0) << "one model took " << seconds << " s";
        const bool imported = viewer->GetFileName() == path && viewer->GetRoot() != nullptr;
        // The warning may already have been shown while the frames ran.
        const bool warned = !viewer->GetQueuedMessage().empty() ||
                            log.Count("No valid geometries were found in") > 0;
        const bool logged = !log.Lines().empty();
        if (::QOR::Test::CountDifferingPixels(shown, empty) == 0 && !warned &&
            !(!imported && logged))
            silent.push_back(path);
        // The next model starts from an empty queue.
        viewer->OnCommand(CMD_SHOW_QUEUED_MESSAGE);
    }
    std::string list;
    for (const std::string& path : silent) list += "\n" + path;
    EXPECT_TRUE(silent.empty()) << silent.size() << " silent blank frames:" << list;
    MediaManager::SetBoolPref("SCENE_CACHE", true);
}

// A model made where file names ignore case names its texture "EarthCylindric.jpg", from the
// root of the drive, beside a file "earthCylindric.jpg": it shows the earth, not the magenta
// of the missing image.
TEST_F(QORViewerWindowOpenXTest, ATextureNamedInAnotherCaseShowsOnTheModel) {
    const std::string path = "/usr/share/assimp/models/Collada/earthCylindrical.DAE";
    if (!fs::exists(path)) GTEST_SKIP() << "the test models are not installed";
    MediaManager::SetBoolPref("SCENE_CACHE", false);
    ::QOR::Test::LogCapture log;
    ASSERT_TRUE(viewer->OpenFile(path, true));
    Pump(20);  // the zoom that frames the scene
    const std::vector<uint8_t> frame = Frame();
    MediaManager::SetBoolPref("SCENE_CACHE", true);
    EXPECT_EQ(log.Count("Cannot obtain data reference"), 0);
    int magenta = 0, ocean = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
        const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
        if (r > 150 && b > 150 && g < 80) ++magenta;
        if (b > 2 * r && b > 20 && r < 40) ++ocean;  // deep blue, unlike the grey backdrop
    }
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(ocean, 1000);
}

// A scene opened inside a package names its texture by another machine's path, in another
// letter case: the texture is found among the package's members as it would be in folders,
// not replaced by the fallback image.
TEST_F(QORViewerWindowOpenXTest, APackagedScenesTextureIsFoundAmongItsMembers) {
    ObjectPointer<Image> pixels =
        new Image(Image::IT_RGB888, 4, 2, new unsigned char[24](), "packaged_pixels", true);
    const std::string png = folder / "wood.png";
    ASSERT_TRUE(ImageIO::PrepareExporter(png, false, pixels.Get()));
    ASSERT_TRUE(ImageIO::ExportToFile(pixels.Get(), png, true));
    const std::string zip = folder / "Pack.zip";
    ::QOR::Test::WriteZip(zip, {{"scenes/model.obj",
                                 "mtllib model.mtl\nv -1 -1 0\nv 1 -1 0\nv 0 1 0\n"
                                 "vt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n"},
                                {"scenes/model.mtl", "newmtl a\nmap_Kd C:\\Work\\MAPS\\Wood.PNG\n"},
                                {"maps/wood.png", ::QOR::Test::TempDir::Read(png)}});
    MediaManager::SetBoolPref("SCENE_CACHE", false);
    const bool opened = viewer->OpenFile(zip + "/scenes/model.obj", true);
    MediaManager::SetBoolPref("SCENE_CACHE", true);
    ASSERT_TRUE(opened);
    Object* root = viewer->GetRoot();
    ASSERT_TRUE(root && root->IsDerived(Spatial::TYPE));
    const SceneTraversal traversal(static_cast<Spatial*>(root), SceneTraversal::TO_SHADINGATOMS);
    std::vector<std::string> names;
    for (ShadingAtom* atom : traversal.GetShadingAtoms())
        if (auto* texture = DynamicCast<TextureAtom>(atom))
            names.push_back(texture->GetImageName());
    EXPECT_EQ(names, std::vector<std::string>{zip + "/MAPS/Wood.PNG"});
}

// Every road of a scene into the window takes the one of a file named on the command line:
// the dropped file, the open dialog's answer and an address typed in Open Remote URL each
// import the scene, show it, enter Open Recent with a thumbnail, and a second open of the
// same local file imports the cached native copy while the file is not newer.
TEST_F(QORViewerWindowOpenXTest, EveryRoadImportsShowsEntersAndCaches) {
    enum class Road {
        COMMAND_LINE,
        DROP,
        DIALOG,
        URL
    };
    struct Case {
        const char* name;
        Road road;
    };
    const Case cases[] = {{"command line", Road::COMMAND_LINE},
                          {"drop", Road::DROP},
                          {"dialog", Road::DIALOG},
                          {"url", Road::URL}};
    ::QOR::Test::LoopbackHttpServer server(std::chrono::seconds(40));
    // Remote addresses bring native scenes: the triangle's, served by the loopback server.
    {
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> triangle =
            SceneIO::ImportFromFile(WriteObj("remote/model.obj"), camera, nullptr, false);
        ASSERT_NE(triangle, nullptr);
        const std::string native = folder / "remote/model.qors";
        ASSERT_TRUE(SceneIO::ExportToFile(triangle.Get(), native));
        std::ifstream in(native, std::ios::binary);
        server.Set("/remote/model.qors",
                   {200, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    const std::vector<uint8_t> empty = Frame();
    ::QOR::Test::XdndPeer peer(display);
    const ::Window target = XWindow();
    ASSERT_NE(target, 0u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = WriteObj(std::string("road/") + c.name + "/model.obj");
        SetFileTime(local, 1000000000);
        const std::string path = c.road == Road::URL ? server.Url("/remote/model.qors") : local;
        // Opens the path along the case's road; the open runs from the message loop.
        const auto open = [&] {
            switch (c.road) {
                case Road::COMMAND_LINE:
                    return viewer->OpenFile(path, false);
                case Road::DROP: {
                    int32_t x = 0, y = 0;
                    const Rectangle content = view->GetContentRect();
                    x = content.x + content.width / 2;
                    y = content.y + content.height / 2;
                    window->WindowToScreen(x, y);
                    return peer.DropFiles(target, {path}, x, y, [&] { Pump(20); });
                }
                case Road::DIALOG:
                    // The dialog takes the preset answer in place of a person's.
                    Platform::SetInteractive(false);
                    Platform::SetOpenFileAnswer(path);
                    return viewer->OnCommand(CMD_OPEN_DIALOG);
                case Road::URL: {
                    if (!viewer->OnCommand(CMD_SHOW_URL_DIALOG)) return false;
                    auto* dialog = dynamic_cast<QORURLDialog*>(
                        application->GetWindowByName("Open Remote URL"));
                    if (!dialog || !dialog->GetTextbox()) return false;
                    dialog->GetTextbox()->SetText(path);
                    return dialog->OnCommand(QORURLDialog::CMD_OK);
                }
            }
            return false;
        };
        ASSERT_TRUE(open());
        ASSERT_TRUE(WaitFor([&] { return viewer->FindRecentEntry(path) != nullptr; }));
        EXPECT_FALSE(viewer->IsOpenInProgress());
        EXPECT_EQ(GeometryCount(), 1);
        const float radius = SceneRadius();
        EXPECT_GT(radius, 0.0f);
        EXPECT_GT(::QOR::Test::CountDifferingPixels(Frame(), empty), 100) << "the scene shows";
        const RecentEntry* entry = viewer->FindRecentEntry(path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->visits, 1);
        ASSERT_FALSE(entry->thumbnail.empty());
        const std::string thumbnail = QORViewerWindow::GetThumbnailFolder() + entry->thumbnail;
        EXPECT_TRUE(WaitFor([&] {
            view->RequestRender(true);
            return fs::exists(thumbnail);
        })) << thumbnail;
        const std::vector<std::string> texts = MenuTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), entry->label), texts.end());
        const std::string cache = QORViewerWindow::GetCachePath(*entry);
        if (c.road == Road::URL) {
            // A remote entry is labelled like a file, has no file time and no cached copy:
            // the next open downloads the address again and counts a second visit.
            EXPECT_EQ(entry->label, "remote/model.qors");
            EXPECT_EQ(entry->fileTime, 0);
            EXPECT_FALSE(fs::exists(cache));
            const int requests = server.Requests();
            EXPECT_GE(requests, 1);
            ASSERT_TRUE(open());
            ASSERT_TRUE(WaitFor([&] {
                const RecentEntry* again = viewer->FindRecentEntry(path);
                return again && again->visits == 2 && !viewer->IsOpenInProgress();
            }));
            EXPECT_GT(server.Requests(), requests);
            EXPECT_EQ(GeometryCount(), 1);
            EXPECT_FALSE(fs::exists(cache));
            continue;
        }
        ASSERT_TRUE(fs::exists(cache));

        // The file changes but keeps its time: the same road imports the copy.
        WriteObj(std::string("road/") + c.name + "/model.obj", true);
        SetFileTime(local, 1000000000);
        ASSERT_TRUE(open());
        ASSERT_TRUE(WaitFor([&] {
            const RecentEntry* again = viewer->FindRecentEntry(path);
            return again && again->visits == 2 && !viewer->IsOpenInProgress();
        }));
        EXPECT_FLOAT_EQ(SceneRadius(), radius);
    }
}

// A model's images leave the catalog when another model replaces it; the shown model's images
// stay, and so does an image made in memory that only a live texture atom names (it could not
// be read again), while an image in memory that nothing uses goes.
TEST_F(QORViewerWindowOpenXTest, OpeningAnotherModelDeletesTheImagesOnlyTheFormerOneUsed) {
    MediaManager::SetBoolPref("SCENE_CACHE", false);
    const std::string media = std::string(QOR_TEST_SOURCE_DIR) + "/data/media/";
    auto writeTextured = [&](const std::string& name, const std::string& picture) {
        fs::copy_file(media + picture, folder / (name + ".png"),
                      fs::copy_options::overwrite_existing);
        Write(name + ".mtl", "newmtl skin\nKd 1 1 1\nmap_Kd " + name + ".png\n");
        return Write(name + ".obj", "mtllib " + name +
                                        ".mtl\nv -1 -1 0\nv 1 -1 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                        "vt 0.5 1\nusemtl skin\nf 1/1 2/2 3/3\n");
    };
    auto shownImageNames = [&] {
        std::set<std::string> names;
        Object* root = viewer->GetRoot();
        if (!root || !root->IsDerived(Spatial::TYPE)) return names;
        SceneTraversal traversal(static_cast<Spatial*>(root), SceneTraversal::TO_SHADINGATOMS);
        for (ShadingAtom* atom : traversal.GetShadingAtoms())
            if (auto* texture = DynamicCast<TextureAtom>(atom))
                if (!texture->GetImageName().empty()) names.insert(texture->GetImageName());
        return names;
    };
    auto magentaPixels = [](const std::vector<uint8_t>& frame) {
        int count = 0;
        for (size_t i = 0; i + 3 < frame.size(); i += 4)
            count += frame[i] > 240 && frame[i + 1] < 16 && frame[i + 2] > 240;
        return count;
    };
    ImageCatalog* catalog = ImageCatalog::GetActive();
    ASSERT_NE(catalog, nullptr);

    // Made in memory: one that a texture atom outside any scene names, one that nothing uses.
    const std::string kept = catalog->MakeUniqueName("memory/kept.png", false);
    const std::string dropped = catalog->MakeUniqueName("memory/dropped.png", false);
    new Image(Image::IT_RGB888, 1, 1, new unsigned char[3](), kept, true);
    new Image(Image::IT_RGB888, 1, 1, new unsigned char[3](), dropped, true);
    ObjectPointer<TextureAtom> user = new TextureAtom("user", kept, 0);

    ASSERT_TRUE(viewer->OpenFile(writeTextured("first", "rgb.png"), true));
    Pump(20);
    Frame();
    const std::set<std::string> first = shownImageNames();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_NE(catalog->Find(*first.begin(), true), nullptr);

    // Replaced before its first frame: its image was read but never drawn.
    ASSERT_TRUE(viewer->OpenFile(writeTextured("unseen", "rgba.png"), true));
    const std::set<std::string> unseen = shownImageNames();
    ASSERT_EQ(unseen.size(), 1u);
    ASSERT_NE(catalog->Find(*unseen.begin(), true), nullptr);

    ASSERT_TRUE(viewer->OpenFile(writeTextured("second", "grey.png"), true));
    Pump(20);
    const std::vector<uint8_t> frame = Frame();
    const std::set<std::string> second = shownImageNames();
    ASSERT_EQ(second.size(), 1u);
    ASSERT_NE(*first.begin(), *second.begin());
    EXPECT_EQ(catalog->GetQuantity(*first.begin()), 0);
    EXPECT_EQ(catalog->GetQuantity(*unseen.begin()), 0);
    EXPECT_EQ(catalog->GetQuantity(*second.begin()), 1);
    EXPECT_EQ(magentaPixels(frame), 0);
    EXPECT_EQ(catalog->GetQuantity(kept), 1);
    EXPECT_EQ(catalog->GetQuantity(dropped), 0);

    // Opening the same model again leaves one copy of its image, not one per open.
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(viewer->OpenFile(folder / "second.obj", true));
        Pump(20);
        Frame();
    }
    EXPECT_EQ(catalog->GetQuantity(*second.begin()), 1);

    user = nullptr;
    catalog->DeleteUnreferenced();
    EXPECT_EQ(catalog->GetQuantity(kept), 0);
}

}  // namespace
}  // namespace QOR

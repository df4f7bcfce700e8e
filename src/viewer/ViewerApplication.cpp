#include "viewer/ViewerApplication.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "object/ObjectPointer.h"
#include "platform/DisplayLoss.h"
#include "platform/DriverPreload.h"
#include "platform/HeapPrefault.h"
#include "platform/Process.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/MenuBar.h"
#include "ui/ScreenFit.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerConfigurationScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

const Rectangle DEFAULT_RECTANGLE(12, 48, 1000, 625);
constexpr const char* CACHE_MARK = "QORViewerCache";
constexpr const char* SHIPPED_WEB_SERVER = "https://www.qor3d.example/";

std::string& WebServerSetting() {
    static std::string address;
    return address;
}

void InsertFolder(const std::string& folder) {
    if (!folder.empty() && System::IsDirectory(folder)) System::InsertDirectory(folder.c_str());
}

QORViewerWindow* AsViewerWindow(Window* window) {
    return window && window->IsDerived(QORViewerWindow::TYPE)
               ? static_cast<QORViewerWindow*>(window)
               : nullptr;
}

// The X server went: the main windows write their configuration as a quit would (the
// program ends right after).
void SaveOnDisplayLoss() {
    Application* application = Application::Get();
    if (!application) return;
    for (Window* window : application->GetWindowList()) {
        QORViewerWindow* viewer = AsViewerWindow(window);
        if (viewer && viewer->IsMainWindow()) viewer->WriteConfiguration();
    }
}

// The bytes of the multisampled buffers of a window whose client area is that rectangle, at
// the anti-aliasing the preferences ask for (0 without): colour and depth-stencil of each
// sample as the renderer reckons them, the window's menu bar and a large page of slack.
std::size_t MultisampledBufferBytes(const Rectangle& client, const Renderer* master) {
    const double level = MediaManager::GetNumberPref("DEFAULT_ANTIALIAS");
    if (!master || !master->IsMultisamplingAvailable() || !(level >= 1.0 && level <= 4.0)) return 0;
    const int samples = std::min(2 * static_cast<int>(level), master->GetMaxSamples());
    if (samples < 1) return 0;
    constexpr std::size_t BYTES_PER_SAMPLE = 20;
    return std::size_t(client.width) * std::size_t(client.height + MenuBar::HEIGHT) *
               std::size_t(samples) * BYTES_PER_SAMPLE +
           (std::size_t(2) << 20);
}

}  // namespace

ViewerApplication::ViewerApplication() : Application(NAME, true, true) {}

ViewerApplication::~ViewerApplication() = default;

std::string ViewerApplication::GetLookFolder() {
    const std::string program = Platform::ExecutableFolder();
    if (program.empty()) return std::string();
    for (const char* relative : {"/../share/qor3d", "/../../share/qor3d"}) {
        const std::string folder = program + relative;
        if (System::IsFile(folder + "/UIColors.lua")) return folder;
    }
    return std::string();
}

std::string ViewerApplication::GetWebServer() {
    std::string address = WebServerSetting();
    if (address.empty()) {
        const char* environment = std::getenv("QOR_WEB_SERVER");
        address = environment && *environment ? environment : SHIPPED_WEB_SERVER;
    }
    if (address.back() != '/') address += '/';
    return address;
}

void ViewerApplication::SetWebServer(const std::string& address) { WebServerSetting() = address; }

std::string ViewerApplication::GetCacheFolder() const {
    std::string folder = GetDragFolder();  // <cache>/<application>/drag/
    constexpr std::string_view DRAG = "drag/";
    if (folder.size() < DRAG.size()) return std::string();
    folder.resize(folder.size() - DRAG.size());
    return folder + "QORTopScenes/";
}

bool ViewerApplication::InitializeDataFolders() {
    const std::string user = GetDataPath(true);
    const std::string common = GetDataPath(false);
    if (user.empty()) return false;
    // Inserted in reverse: each insertion goes to the front of the search.
    const std::string look = GetLookFolder();
    InsertFolder(look);
    // The native copies of the look's images, made when the look was: a first start need not
    // decode the images and write copies of its own.
    if (!look.empty()) InsertFolder(look + "/native");
    InsertFolder(common);
    InsertFolder(common + "interface");
    InsertFolder(common + "scripts");
    InsertFolder(user);
    const std::string cache = GetCacheFolder();
    if (cache.empty()) return false;
    // Media embedded in a scene file go below the cache, never beside a file only read.
    const std::string drag = GetDragFolder();  // <cache>/<application>/drag/
    SceneIO::EmbeddedMediaFolder = drag.substr(0, drag.size() - 5) + "media";
    // Another viewer starting at the same time may make the folder first: what counts is
    // that it is there afterwards.
    std::error_code error;
    if (!System::IsDirectory(cache)) std::filesystem::create_directories(cache, error);
    if (!System::IsDirectory(cache)) {
        System::Log("Cannot create the scene cache folder %s\n", cache.c_str());
        return false;
    }
    return true;
}

void ViewerApplication::RegisterPrefs() {
    MediaManager::SetBoolPref("SCENE_CACHE", true);
    MediaManager::SetBoolPref("TOP_SCENES_UNLIMITED", true);
    MediaManager::SetNumberPref("TOP_SCENES_SCROLLING", 10);
    MediaManager::SetNumberPref("TOP_SCENES_QUANTITY", 18);
    MediaManager::SetStringPref("TOP_SCENES_SORTING", "visits");
    MediaManager::SetBoolPref("TOP_SCENES_INVERT", true);
    MediaManager::SetStringPref("STARTUP_ACTION", "none");
    MediaManager::SetNumberPref("DEFAULT_ANTIALIAS", 1);
    MediaManager::SetNumberPref("DEFAULT_FRAME_RATE", 8);
}

bool ViewerApplication::Initialize(bool filesGiven) {
    // Without a display there is no window to show anything in: say so and stop.
    const std::string failure = Platform::GetWindowSystem().GetStartFailure();
    if (!failure.empty()) {
        QOR::DisplayMessage("QORViewer cannot open its window: the display cannot be reached (" +
                            failure + ").");
        return false;
    }
    // The first file named is read while the windows and their renderers are made.
    if (filesGiven && !GetStartFiles().empty()) {
        std::string path = GetStartFiles().front();
        System::StripFileURL(path);  // as the open does
        SceneIO::ReadAhead(path);
    }
    if (InitializeViewer(filesGiven)) return true;
    SceneIO::DropReadAhead();
    return false;
}

bool ViewerApplication::InitializeViewer(bool filesGiven) {
    // The Assimp library's importer waits for the first file that goes through it: the
    // welcome screen needs none.
    SceneIO::MakeImporterAtStart = false;
    if (!Application::Initialize(filesGiven)) return false;
    // The master window has the driver loaded for itself now.
    Platform::EndDriverPreload();
    MediaManager::RegisteringApplicationMachine = true;
    m_machine = std::make_unique<VirtualMachine>(&Application::RegisterScriptClasses, false);
    MediaManager::RegisteringApplicationMachine = false;
    lua_State* state = m_machine->GetState();
    if (!state) return false;
    lua_pushnil(state);
    lua_setglobal(state, "application");
    RegisterPrefs();

    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<CameraNode> user = new CameraNode;
    user->SetName("user");

    Rectangle rectangle = DEFAULT_RECTANGLE;
    bool maximized = false;
    const int top = lua_gettop(state);
    // The interface colours of the look folder (QOR.UIColors).
    // Run from where the search found it (GetPath answers in a buffer the next call reuses).
    if (const char* found = System::GetPath("UIColors.lua"))
        ViewerConfigurationScript::RunFile(m_machine.get(), std::string(found));
    lua_settop(state, top);
    const std::string file =
        ViewerConfigurationScript::GetFileName(QORViewerWindow::TYPE.GetName());
    std::string error;
    m_configurationDamaged = false;
    if (System::GetPath(file.c_str())) {
        if (ViewerConfigurationScript::Run(m_machine.get(), file.c_str(), &error)) {
            ViewerConfigurationScript::ReadStartup(state, top + 1, lua_gettop(state) - top,
                                                   rectangle, maximized);
        } else {
            m_configurationDamaged = true;
            QOR::DisplayMessage("The preferences could not be read (" + error +
                                "). The viewer starts with the default preferences.");
        }
    }
    lua_settop(state, top);
    if (rectangle.width < 1 || rectangle.height < 1) rectangle = DEFAULT_RECTANGLE;
    // The screens may have changed since the rectangle was saved: the window opens visible
    // and no larger than the window system allows, its menu bar (above the client area,
    // inside the window) included.
    const int32_t bar = MenuBar::HEIGHT;
    const Rectangle frame = FitToScreens(
        Rectangle(rectangle.x, rectangle.y - bar, rectangle.width, rectangle.height + bar),
        GetScreenAreas());
    rectangle = Rectangle(frame.x, frame.y + bar, frame.width, std::max(frame.height - bar, 1));

    if (!CheckVersionFile()) ClearCaches();
    // A file given at start is shown in the window's first frame, anti-aliased: the memory of
    // its multisampled buffers is faulted in meanwhile.
    if (filesGiven) Platform::PrefaultHeap(MultisampledBufferBytes(rectangle, GetMasterRenderer()));

    ObjectPointer<QORViewerWindow> window =
        new QORViewerWindow(NAME, rectangle, root.Get(), user.Get());
    if (!AddWindow(window.Get(), true)) return false;
    if (maximized) window->Zoom(true);
    Platform::InstallDisplayLossHandler(&SaveOnDisplayLoss);
    return true;
}

bool ViewerApplication::Terminate(bool requestTermination) {
    if (!Application::Terminate(requestTermination)) return false;
    if (!requestTermination) return true;
    if (!WriteVersionFile()) System::Log("Could not write version information!\n");
    m_machine.reset();
    return true;
}

std::string ViewerApplication::GetVersionFilePath() const {
    const std::string folder = GetDataPath(true);
    return folder.empty() ? std::string() : folder + GetName() + "Version.lua";
}

bool ViewerApplication::CheckVersionFile() {
    const std::string path = GetVersionFilePath();
    if (path.empty() || !System::FileExists(path) || !m_machine) return false;
    lua_State* state = m_machine->GetState();
    const int top = lua_gettop(state);
    const std::string name = GetName() + "Version.lua";
    bool same = false;
    if (ViewerConfigurationScript::Run(m_machine.get(), name.c_str()) && lua_gettop(state) > top &&
        lua_type(state, -1) == LUA_TSTRING)
        same = GetVersion() == lua_tostring(state, -1);
    lua_settop(state, top);
    return same;
}

bool ViewerApplication::WriteVersionFile() {
    const std::string path = GetVersionFilePath();
    if (path.empty()) return false;
    // Written beside the file and renamed into place: an end of the program while it writes
    // leaves the previous file whole.
    const std::string temporary = path + ".tmp";
    FILE* file = System::Fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const std::string name = GetName() + "Version.lua";
    const bool written = std::fprintf(file, "-- %s\n", name.c_str()) > 0 &&
                         std::fprintf(file, "return \"%s\"\n", GetVersion().c_str()) > 0;
    if (std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

void ViewerApplication::ClearCaches() {
    const std::string folder = GetCacheFolder();
    if (folder.empty()) return;
    System::TokenList entries;
    System::ListDirectory(folder, entries);
    for (const std::string& entry : entries) {
        if (entry.find(CACHE_MARK) == std::string::npos) continue;
        const std::string name = entry.substr(entry.find_last_of('/') + 1);
        if (name.find(CACHE_MARK) != std::string::npos) std::remove((folder + name).c_str());
    }
}

bool ViewerApplication::OpenFile(const std::string& path) {
    QORViewerWindow* window = AsViewerWindow(GetFrontWindow());
    if (!window) {
        const std::vector<Window*> windows = GetWindowList();
        window = windows.empty() ? nullptr : AsViewerWindow(windows.front());
    }
    if (!window) return false;
    if (QORSpatialView* view = window->GetView()) view->StopFrameTimer();
    if (!IsPaused()) Pause();
    const bool opened = window->OpenFile(path, false);
    if (!opened && IsPaused()) Resume();
    return opened;
}

Window* ViewerApplication::FindWindowByFilename(const std::string& path) {
    for (Window* window : GetWindowList()) {
        QORViewerWindow* viewer = AsViewerWindow(window);
        if (viewer && viewer->GetFileName() == path) return viewer;
    }
    return nullptr;
}

}  // namespace QOR

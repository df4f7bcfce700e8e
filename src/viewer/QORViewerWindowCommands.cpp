// QORViewerWindow's command handler, files, scenes and windows: the dispatch, the open-file
// road (CMD_OPEN_FILE) with its re-entrance guard, web pages naming a package and the cached
// native copy, File > Open, Open Recent, File > New, Save As, Top Scenes, a scene a script
// assigns and changed preferences. The view, light, rate and animation commands are in
// QORViewerWindowViewCommands.cpp.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "graphics/CullState.h"
#include "graphics/WireframeState.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "media/SceneIO.h"
#include "navigation/Navigator.h"
#include "object/Stream.h"
#include "platform/Dialogs.h"
#include "platform/QuitRequest.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "system/LowerCase.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

bool IsRemote(const std::string& path) {
    return path.compare(0, 7, "http://") == 0 || path.compare(0, 8, "https://") == 0 ||
           path.compare(0, 6, "ftp://") == 0;
}

std::string ApplicationName() {
    const Application* application = Application::Get();
    return application ? application->GetName() : std::string("QORViewer");
}

// What a user is told when a file gives no scene and its importer said nothing itself: the
// file, the kind of failure, then what the importer found and where, when it says so.
std::string ImportFailureText(const std::string& requestPath, const ImportError& error) {
    std::string name;
    std::string folder;
    System::ParsePath(requestPath, name, folder);
    if (name.empty()) name = requestPath;
    std::string local = requestPath;
    std::string reason;
    if (System::StripFileURL(local) && !System::IsFile(local))
        reason = "The file does not exist or cannot be read.";
    else if (!SceneIO::IsSupportedFileType(local))
        reason = "Its type is not one that " + ApplicationName() + " can import" +
                 (LowerExtension(local).empty() ? " (the name has no extension)." : ".");
    else
        reason =
            "No scene could be read from it: the file is damaged or uses a part of its "
            "format that " +
            ApplicationName() + " cannot read.";
    std::string text = "Cannot open '" + name + "'.\n" + reason;
    const bool told =
        error.code == ImportError::NO_IMPORTER || error.code == ImportError::CANNOT_READ;
    if (error.IsSet() && !told && !error.text.empty()) {
        std::string detail = error.text;
        if (std::string(".!?").find(detail.back()) == std::string::npos) detail += '.';
        if (error.HasOffset()) {
            text += "\nAt byte " + std::to_string(error.offset) + ": " + detail;
        } else {
            detail[0] = char(std::toupper(static_cast<unsigned char>(detail[0])));
            text += "\n" + detail;
        }
    }
    return text;
}

}  // namespace

bool QORViewerWindow::OnCommand(int32_t commandId) {
    // Many commands change only what the next frame shows.
    if (m_view) m_view->NoteChange();
    if (QORBaseWindow::OnCommand(commandId)) return true;
    switch (commandId) {
        case CMD_QUIT:
            // Quits from the message loop, as a termination signal does: ended here, inside
            // the menu's command, the windows would be torn down while the command still holds
            // this one (left alive at the end), and the exit code would be the command's.
            Platform::RequestQuit(0);
            return true;
        case CMD_OPEN_DIALOG:
            return OnOpenDialog();
        case CMD_SAVE_AS:
            return OnSaveAs();
        case CMD_NEW:
            return OnNewWindow();
        default:
            break;
    }
    if (commandId >= CMD_OPEN_RECENT_FIRST && commandId <= CMD_OPEN_RECENT_LAST)
        return OnRecentEntry(commandId);
    if (commandId >= CMD_ANIM_FIRST_ENTRY && commandId < CMD_MORE_TOP_SCENES)
        return OnAnimationEntry(commandId);
    if (commandId >= CMD_ANIM_NONE && commandId <= CMD_ANIM_QUAD)
        return OnAnimationCommand(commandId);
    switch (commandId) {
        case CMD_CLEAR_OPEN_RECENT:
            ClearOpenRecent();
            return true;
        case CMD_OPEN_FILE:
            return OnOpenFile();
        case CMD_TOP_SCENES:
            return OnTopScenes();
        case CMD_ASSIGN_SCENE:
            return OnAssignScene();
        default:
            if (OnSecondaryWindowCommand(commandId)) return true;
            return OnViewCommand(commandId);
    }
}

void QORViewerWindow::RedrawNow() {
    Invalidate(nullptr, true);
    PerformDisplay();
}

void QORViewerWindow::AwaitFirstDisplay() {
    Application* application = Application::Get();
    if (m_firstDisplayDone || !application) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!m_firstDisplayDone && std::chrono::steady_clock::now() < end) {
        if (!application->ProcessPendingMessage())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!m_firstDisplayDone) RedrawNow();
}

bool QORViewerWindow::OnOpenDialog() {
    Application* application = Application::Get();
    if (application) application->Pause();
    SceneIO::ExtensionList extensions;
    SceneIO::ListSupportedFileTypes(extensions);
    const std::string path =
        System::OpenFileRequest(ApplicationName() + ": " + "Open Scene",
                                std::vector<std::string>(extensions.begin(), extensions.end()));
    RedrawNow();
    if (!path.empty())
        OpenFile(path, false);
    else if (application && application->IsPaused())
        application->Resume();
    return true;
}

bool QORViewerWindow::OnRecentEntry(int32_t id) {
    const RecentEntry* entry = m_recent.Get(id);
    if (!entry) return true;
    Application* application = Application::Get();
    if (application) application->Pause();
    const std::string path = entry->path;
    return OpenFile(path, false);
}

bool QORViewerWindow::OnOpenFile() {
    if (m_openInProgress) {
        System::Log("@@@ Re-entrant open file request skipped!\n");
        return true;
    }
    m_openInProgress = true;
    m_sceneCache = MediaManager::GetBoolPref("SCENE_CACHE");
    const bool wasGallery = m_galleryShown;
    m_galleryShown = false;
    const bool wasEmpty = !m_view || m_view->IsSceneEmpty(false);
    Application* application = Application::Get();
    // A window never painted yet (a file given at start) does not wait for a welcome frame
    // that the opened scene would replace at once: its first frame is the scene, the progress
    // screen once the import runs a while, or the welcome screen when the open fails. A message
    // box that comes before any of them stands over the welcome screen, as it would over a
    // window painted before the open.
    const bool unpainted = !m_firstDisplayDone;
    if (unpainted) {
        Platform::SetMessageBoxPreparer([this] {
            if (!m_firstDisplayDone && m_view) m_view->KeepWelcome();
            AwaitFirstDisplay();
        });
    }

    std::string requestPath = m_fileName;
    std::string base;
    std::string extension;
    System::ParseExtension(requestPath, base, extension, false);
    System::StripFileURL(requestPath);
    if (IsRemote(requestPath) && extension.empty()) {
        // The window is painted before the page downloads.
        RedrawNow();
        if (application) application->ProcessPendingMessage();
    }
    const std::string link = FindPackageLink(requestPath);
    if (!link.empty()) {
        if (requestPath.back() != '/') {
            requestPath += '/';
            m_fileName += '/';
        }
        m_fileName += link;
    }
    if (m_view) m_view->HaltFrames();

    std::string importPath = m_fileName;
    std::string cachePath;
    if (m_mainWindow && m_sceneCache && !m_fileName.empty()) {
        if (RecentEntry* entry = FindRecentEntry(m_fileName)) {
            const std::string path = GetCachePath(*entry);
            if (!entry->thumbnail.empty() && IsCacheValid(path, entry->path))
                cachePath = path;
            else
                entry->fileTime = System::LastFileTime(entry->path);
        }
    }
    System::StripFileURL(importPath);
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene;
    ImportError error;
    const uint64_t messagesBefore = Platform::GetMessageCount();
    if (!cachePath.empty()) {
        // A cached copy that does not load (a full disk, a kill while it was written) is
        // deleted, and the model comes from its own file, which writes the copy anew.
        scene = SceneIO::ImportFromFile(cachePath, camera, nullptr, false);
        if (!scene) {
            System::Log("The cached scene %s does not load; it is deleted and %s is imported\n",
                        cachePath.c_str(), importPath.c_str());
            std::remove(cachePath.c_str());
            camera = nullptr;
        }
    }
    if (!scene && !importPath.empty())
        scene = SceneIO::ImportFromFile(importPath, camera, nullptr, true, &error);
    // A read begun at start that this open did not take is of no more use.
    SceneIO::DropReadAhead();

    if (scene) {
        RecentEntry entry;
        const bool known = GetRecentEntry(requestPath, entry);
        AddRecentFile(requestPath, std::string(), known ? entry.visits : 1,
                      known ? entry.fileTime : 0, !link.empty(), true);
    } else {
        System::ReportProgress(0.0, 0.0, 5);
        // With an empty view the welcome and progress display stay and the application stays
        // paused.
        if (wasEmpty && m_view) m_view->KeepWelcome();
        if (!wasEmpty) {
            if (application && application->IsPaused()) application->Resume();
            if (wasGallery && !m_fileName.empty()) PostCommand(CMD_TOP_SCENES);
            // The previous scene stays; its frames go on.
            if (m_view) m_view->RequestStart();
        }
        if (m_view) m_view->RequestRender(false);
        RestoreSearchDirectories();
        // The window shows what it showed before, then says why the file gave nothing,
        // unless the importer has told already (the importers that answer an error record
        // leave that to the window).
        AwaitFirstDisplay();
        RedrawNow();
        if (Platform::GetMessageCount() == messagesBefore)
            DisplayMessage(ImportFailureText(requestPath, error));
    }
    Spatial* cameraNode = camera && camera->IsDerived(CameraNode::TYPE) ? camera.Get() : nullptr;
    SetScene(scene.Get(), cameraNode, false);
    if (m_view) {
        m_view->SetHintsShown(false);
        if (m_view->IsSceneEmpty(true)) m_view->SetNavigationMode(Navigator::NM_ICON);
    }
    System::SetProgressCallback(nullptr, nullptr);
    if (unpainted) Platform::SetMessageBoxPreparer(nullptr);
    m_openInProgress = false;
    m_returnFreeMemory = true;
    if (m_closeAfterOpen) {
        m_closeAfterOpen = false;
        PostCommand(CMD_CLOSE);
    }
    return true;
}

bool QORViewerWindow::OnSaveAs() {
    if (!GetRoot()) return true;
    Application* application = Application::Get();
    if (application) application->Pause();
    const auto resume = [application] {
        if (application && application->IsPaused()) application->Resume();
    };
    std::string base;
    std::string extension;
    System::ParseExtension(m_fileName, base, extension, false);
    std::string path = System::SaveFileRequest(ApplicationName() + ": " + "Save As", base);
    if (path.empty()) {
        resume();
        return true;
    }
    System::ParseExtension(path, base, extension, true);
    if (extension.empty()) {
        extension = ".qors";
        path += extension;
    }
    RedrawNow();
    m_fileName = path;
    bool done = false;
    if (extension == ".qors") {
        Stream stream;
        StreamVersion version = stream.GetVersion();
        version.Compress = false;
        stream.SetVersion(version);
        stream.Insert(GetRoot());
        if (GetUser()) stream.Insert(GetUser());
        Spatial* root =
            GetRoot()->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(GetRoot()) : nullptr;
        if (root) root->SetFlagInSubtree(true);
        done = stream.SaveFile(m_fileName);
        if (root) root->SetFlagInSubtree(false);
        if (done) {
            std::string name;
            std::string folder;
            System::ParsePath(m_fileName, name, folder);
            SetTitle(ApplicationName() + ": " + name);
            if (m_mainWindow) AddRecentFile(m_fileName, std::string(), 0, 0, false, false);
        }
    } else if (MovieIO::IsSupportedFileType(m_fileName)) {
        done = m_view && m_view->StartMovieExport(m_fileName);
    } else {
        done = RequestFrameExport(m_fileName);
    }
    if (!done) DisplayMessage("Sorry, cannot export to '" + m_fileName + "'!");
    resume();
    return true;
}

bool QORViewerWindow::OnNewWindow() {
    Application* application = Application::Get();
    if (!application) return false;
    application->Pause();
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    GetFrame(left, top, right, bottom);
    const Rectangle rect(left + 20, top + 20, right - left, bottom - top);
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<CameraNode> user = new CameraNode;
    user->SetName("user");
    for (Spatial* spatial :
         {static_cast<Spatial*>(root.Get()), static_cast<Spatial*>(user.Get())}) {
        spatial->UpdateGS(-DBL_MAX, true);
        spatial->UpdateRS();
    }
    ObjectPointer<QORViewerWindow> window =
        new QORViewerWindow("QORViewer", rect, root.Get(), user.Get());
    const bool added = application->AddWindow(window.Get(), true);
    if (application->IsPaused()) application->Resume();
    if (!added) return false;
    for (const auto& [id, entry] : m_recent) {
        RecentEntry copy = entry;
        copy.fileTime = 0;
        window->AddRecentRecord(copy);
    }
    window->m_pendingThumbnail = 0;
    return true;
}

bool QORViewerWindow::OnTopScenes() {
    if (m_galleryShown || !m_view) return true;
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> gallery = ShowTopScenes(camera);
    if (!gallery) return true;
    ClearAnimationMenu();
    SetScene(gallery.Get(), camera.Get(), true);
    m_view->SetHintsShown(false);
    if (WireframeState* wireframe = GetWireframeState()) wireframe->Enabled = false;
    if (CullState* cull = GetCullState()) cull->Enabled = true;
    if (m_view->IsHelpShown()) OnCommand(CMD_VIEW_HELP);
    m_view->SetGridsShown(false);
    m_view->SetShowScale(false);
    m_view->SetShowAxes(false);
    return true;
}

bool QORViewerWindow::OnAssignScene() {
    m_sceneCache = false;
    Object* scene = m_pendingScene.Get();
    Object* user = m_pendingUser.Get();
    Spatial* spatial =
        scene && scene->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(scene) : nullptr;
    Spatial* camera =
        user && user->IsDerived(CameraNode::TYPE) ? static_cast<Spatial*>(user) : nullptr;
    if (SetScene(spatial, camera, false)) {
        m_pendingScene = nullptr;
        m_pendingUser = nullptr;
    }
    m_sceneCache = MediaManager::GetBoolPref("SCENE_CACHE");
    return true;
}

bool QORViewerWindow::OnPrefsChanged(uint32_t mask, bool deferred) {
    if (mask == 0) return false;
    const auto send = [this, deferred](int32_t command) {
        return deferred ? PostDelayedCommand(command) : PostCommand(command);
    };
    if (m_galleryShown) {
        if (!(mask & 8u)) return false;
        m_galleryShown = false;
        return send(CMD_TOP_SCENES);
    }
    const bool reload = (mask & 7u) == 7u || ((mask & 2u) && SceneIO::IsFbxFile(m_fileName)) ||
                        ((mask & 1u) && SceneIO::IsAssimpFile(m_fileName)) ||
                        ((mask & 4u) && SceneIO::IsLightWaveFile(m_fileName));
    if (!reload) return false;
    if (Application* application = Application::Get()) application->Pause();
    return send(CMD_OPEN_FILE);
}

}  // namespace QOR

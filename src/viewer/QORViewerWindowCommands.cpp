// QORViewerWindow's command handler: File > Open, the open-file road (CMD_OPEN_FILE), the
// grids switch, the reset of the navigation mode, and SetScene, which shows what an open
// brought.
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "navigation/Navigator.h"
#include "scene/CameraNode.h"
#include "scene/Spatial.h"
#include "system/System.h"
#include "ui/Application.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

bool QORViewerWindow::OnCommand(int32_t commandId) {
    if (QORBaseWindow::OnCommand(commandId)) return true;
    switch (commandId) {
        case CMD_OPEN_DIALOG:
            return OnOpenDialog();
        case CMD_OPEN_FILE:
            return OnOpenFile();
        case CMD_VIEW_GRIDS:
            if (m_view) {
                m_view->SetGridsShown(!m_view->GetGridsShown());
                if (!m_view->IsFrameTimerRunning()) m_view->RequestRender(false);
            }
            return true;
        case CMD_RESET_NAVIGATION_MODE:
            if (m_view) m_view->SetNavigationMode(Navigator::NM_ICON);
            return true;
        default:
            return OnSecondaryWindowCommand(commandId);
    }
}

void QORViewerWindow::RedrawNow() {
    Invalidate(nullptr, true);
    PerformDisplay();
}

bool QORViewerWindow::OnOpenDialog() {
    Application* application = Application::Get();
    if (application) application->Pause();
    SceneIO::ExtensionList extensions;
    SceneIO::ListSupportedFileTypes(extensions);
    const std::string name = application ? application->GetName() : std::string();
    const std::string path = System::OpenFileRequest(
        name + ": " + "Open Scene", std::vector<std::string>(extensions.begin(), extensions.end()));
    RedrawNow();
    if (!path.empty())
        OpenFile(path, false);
    else if (application && application->IsPaused())
        application->Resume();
    return true;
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
    if (m_view) m_view->HaltFrames();

    std::string importPath = m_fileName;
    System::StripFileURL(importPath);
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene;
    if (!importPath.empty()) scene = SceneIO::ImportFromFile(importPath, camera, nullptr, true);

    Application* application = Application::Get();
    if (!scene) {
        System::ReportProgress(0.0, 0.0, 5);
        if (!wasEmpty && application) {
            if (application->IsPaused()) application->Resume();
            if (wasGallery && !m_fileName.empty()) PostCommand(CMD_TOP_SCENES);
        }
        if (m_view) {
            // The previous scene stays; its frames go on.
            if (!wasEmpty) m_view->RequestStart();
            m_view->RequestRender(false);
        }
    }
    Spatial* cameraNode = camera && camera->IsDerived(CameraNode::TYPE) ? camera.Get() : nullptr;
    SetScene(scene.Get(), cameraNode, false);
    if (m_view) {
        m_view->SetHintsShown(false);
        if (m_view->IsSceneEmpty(true)) m_view->SetNavigationMode(Navigator::NM_ICON);
    }
    System::SetProgressCallback(nullptr, nullptr);
    m_openInProgress = false;
    return true;
}

bool QORViewerWindow::SetScene(Spatial* scene, Spatial* camera, bool gallery) {
    if (!scene || !m_view) return false;
    ObjectPointer<Spatial> keepScene(scene);
    ObjectPointer<Spatial> keepCamera(camera);
    m_galleryShown = gallery;
    SetRoot(scene);
    m_view->SetScene(scene, camera == nullptr);
    if (camera && camera->IsDerived(CameraNode::TYPE))
        if (Camera* view = static_cast<CameraNode*>(camera)->GetCamera())
            m_view->MoveUserToCamera(view);
    m_view->InvalidateUpdateList();
    m_view->RequestStart();
    m_view->RequestRender(true);
    Application* application = Application::Get();
    if (application && application->IsPaused()) application->Resume();
    return true;
}

}  // namespace QOR

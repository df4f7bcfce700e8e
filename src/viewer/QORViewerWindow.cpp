#include "viewer/QORViewerWindow.h"

#include "media/MediaManager.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/UIStyle.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerConfigurationScript.h"

namespace QOR {

namespace {

const ColorRGBA BACKGROUND(0.2f, 0.2f, 0.25f, 1.0f);
constexpr const char* TYPE_NAME = "QOR.QORViewerWindow";

}  // namespace

QORViewerWindow::QORViewerWindow(const std::string& title, const Rectangle& rect, bool mainWindow)
    : RenderWindow(title, rect, BACKGROUND, TYPE_DOCUMENT,
                   ATTR_RESIZABLE | ATTR_CLOSE_BOX | ATTR_MINIMIZE_BOX | ATTR_ZOOM_BOX),
      m_mainWindow(mainWindow) {}

int QORViewerWindow::ms_started = 0;

QORViewerWindow::~QORViewerWindow() {
    if (m_started) --ms_started;
}

bool QORViewerWindow::OnInitialize() {
    if (!RenderWindow::OnInitialize()) return false;
    if (!BuildMenus()) return false;
    m_started = true;
    ++ms_started;
    return true;
}

Rectangle QORViewerWindow::GetConfigurationRect() const {
    const Rectangle& rect = GetRect();
    const bool misplaced = rect.x < 0 || rect.y < 0 || rect.width < 1 || rect.height < 1;
    return IsZoomed() || Application::IsFullScreen() || misplaced ? GetRestoreRect() : rect;
}

bool QORViewerWindow::OnTerminate() {
    const bool last = m_started && ms_started <= 1;
    if (m_started) {
        m_started = false;
        --ms_started;
    }
    Application* application = Application::Get();
    const std::string folder = application ? application->GetDataPath(true) : std::string();
    if (!folder.empty() && (!m_mainWindow || last)) {
        const std::string name = ViewerConfigurationScript::GetFileName(TYPE_NAME);
        const std::string base = name.substr(0, name.size() - 4);
        const std::string text =
            m_mainWindow
                ? ViewerConfigurationScript::FormatFull(base, {}, MediaManager::FormatPrefs(),
                                                        UIStyle::GetColor(nullptr, "spatialcolor"),
                                                        GetConfigurationRect(), IsZoomed())
                : ViewerConfigurationScript::FormatShort(base, GetConfigurationRect(), IsZoomed());
        ViewerConfigurationScript::Write(folder + name, text);
    }
    return RenderWindow::OnTerminate();
}

ViewerSituation QORViewerWindow::GetSituation() {
    ViewerSituation situation;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    GetFrame(left, top, right, bottom);
    const NativeWindow* native = GetNativeWindow();
    situation.clientWidth = right - left - (native ? native->frameExtraWidth : 0);
    situation.clientHeight = bottom - top - (native ? native->frameExtraHeight : 0);
    situation.resizable = GetAttribute(ATTR_RESIZABLE);
    situation.viewExists = false;
    return situation;
}

Menu* QORViewerWindow::FindMenuOf(int32_t commandId) const {
    for (Menu* menu : {m_fileMenu, m_openRecentMenu, m_viewMenu, m_frameRateMenu, m_antialiasMenu,
                       m_lightsMenu, m_sizeMenu, m_animMenu, m_animRateMenu, m_helpMenu})
        if (menu && menu->HasItem(commandId)) return menu;
    return nullptr;
}

bool QORViewerWindow::UpdateCommand(int32_t commandId) {
    const CommandState state = EvaluateViewerCommand(commandId, GetSituation());
    if (!state.handled) return false;
    Menu* menu = FindMenuOf(commandId);
    if (!menu) return true;
    if (state.enabled == CommandState::ON) menu->EnableItem(commandId);
    if (state.enabled == CommandState::OFF) menu->DisableItem(commandId);
    if (state.checked != CommandState::KEEP)
        menu->MarkItem(commandId, state.checked == CommandState::ON);
    if (!state.text.empty()) menu->SetItemText(commandId, state.text, 0, 0);
    return true;
}

std::string QORViewerWindow::GetCommandName(int32_t commandId) {
    if (const char* name = GetViewerCommandName(commandId)) return name;
    return RenderWindow::GetCommandName(commandId);
}

}  // namespace QOR

#include "viewer/QORViewerWindow.h"

#include <algorithm>
#include <iterator>

#include "graphics/CullState.h"
#include "graphics/WireframeState.h"
#include "math/script/ColorScript.h"
#include "media/MediaManager.h"
#include "navigation/Overlay.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/HeapPrefault.h"
#include "platform/LargeMemory.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/UIStyle.h"
#include "viewer/QORSpatialView.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerConfigurationScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

QOR_IMPLEMENT_RTTI(QORViewerWindow, "QOR.QORViewerWindow", QORBaseWindow)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORViewerWindow)

namespace {

[[maybe_unused]] const bool g_factoryRegistered = QORViewerWindow::RegisterFactory();

int32_t InitialAntialiasLevel() {
    const Application* application = Application::Get();
    const Renderer* master = application ? application->GetMasterRenderer() : nullptr;
    if (!master || !master->IsMultisamplingAvailable()) return 0;
    const double level = MediaManager::GetNumberPref("DEFAULT_ANTIALIAS");
    return level >= 0.0 && level <= 4.0 ? static_cast<int32_t>(level) : 0;
}

// Shows the window at once in the colour, before its first frame (which follows at once when
// a file was given at start): where the renderer cannot, the window waits for that frame as
// before.
void ShowPlain(Window& window, const ColorRGBA& color, bool frameFollows) {
    auto* renderer = dynamic_cast<OpenGLRenderer*>(window.GetRenderer());
    const Platform::WindowHandle handle = window.GetWindowHandle();
    if (!renderer || !handle) return;
    renderer->ShowPlainWindow(
        color, [handle] { Platform::GetWindowSystem().Show(handle); }, frameFollows);
}

}  // namespace

bool HoldsChild(const Object* object) {
    const Node* node =
        object && object->IsDerived(Node::TYPE) ? static_cast<const Node*>(object) : nullptr;
    return node && node->GetFilledQuantity() > 0;
}

QORViewerWindow::QORViewerWindow(const std::string& title, const Rectangle& rect, Object* root,
                                 Object* user)
    : QORBaseWindow(title, rect, TYPE_DOCUMENT,
                    ATTR_RESIZABLE | ATTR_CLOSE_BOX | ATTR_MINIMIZE_BOX | ATTR_ZOOM_BOX, root,
                    user) {
    SetStartupScript(STARTUP_SCRIPT);
    SetSavesGeometry(false);
    SetPublishesWindow(false);
    SetAntialiasLevel(InitialAntialiasLevel());
    SetDefersAntialiasing(true);
}

int QORViewerWindow::ms_started = 0;

QORViewerWindow::~QORViewerWindow() {
    if (m_started) --ms_started;
    // Progress reports after this window is gone must not reach it.
    void* user = nullptr;
    if (System::GetProgressCallback(&user) == &QORViewerWindow::OnProgress && user == this)
        System::SetProgressCallback(nullptr, nullptr);
}

std::unique_ptr<StringTree> QORViewerWindow::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(QORBaseWindow::SaveStrings(nullptr));
    return tree;
}

bool QORViewerWindow::OnInitialize() {
    m_galleryShown = false;
    m_pendingScene = nullptr;
    m_pendingUser = nullptr;
    Application* application = Application::Get();
    // Read before this window joins the registry.
    const bool firstWindow = !application || application->GetWindowQuantity() == 0;
    if (!QORBaseWindow::OnInitialize()) return false;
    // A start that fails from here on leaves no script machine behind.
    const auto fail = [this] {
        DeleteScriptMachine();
        return false;
    };
    if (!BuildMenus()) return fail();
    VirtualMachine* machine = GetScriptMachine();
    if (machine) {
        if (!RegisterClass(machine)) {
            System::Log("VirtualMachine cannot instantiate QOR.%s class!\n", "QORViewerWindow");
            return fail();
        }
        if (PushToLua(machine, false)) lua_setglobal(machine->GetState(), "window");
    }
    m_sceneCache = MediaManager::GetBoolPref("SCENE_CACHE");
    if (m_mainWindow && firstWindow) ReadConfiguration();
    if (!SetupNavigators()) return fail();
    // The navigator popup fits its items from the start, not only once a scene is set.
    if (m_view) m_view->FitNavigatorMenu();
    // The program's window shows its view's colour as soon as it has its size and menu bar:
    // the first frame (texts, lines, the bar's titles) takes a while longer to make, and a
    // software driver that compiles its drawing states anew much longer.
    if (m_mainWindow && firstWindow && m_view)
        ShowPlain(*this, m_view->GetBackgroundColor(), application && application->GetFilesGiven());
    m_started = true;
    ++ms_started;
    if (m_mainWindow && firstWindow && application && !application->GetFilesGiven()) {
        const std::string action = MediaManager::GetStringPref("STARTUP_ACTION");
        PostDelayedCommand(GetStartupActionCommand(action.c_str()));
    }
    return true;
}

void QORViewerWindow::ReadConfiguration() {
    VirtualMachine* machine = GetScriptMachine();
    if (!machine) return;
    lua_State* state = machine->GetState();
    const int top = lua_gettop(state);
    const std::string file = ViewerConfigurationScript::GetFileName(TYPE.GetName());
    // A script the application could not run is not run again: the user was told once,
    // and Open Recent starts anew.
    const auto* viewer = dynamic_cast<const ViewerApplication*>(Application::Get());
    const bool ran = !(viewer && viewer->IsConfigurationDamaged()) &&
                     System::GetPath(file.c_str()) &&
                     ViewerConfigurationScript::Run(machine, file.c_str());
    if (!ran) AddDefaultRecentEntries();
    if (ran) {
        const int count = lua_gettop(state) - top;
        if (count >= 3)
            for (const RecentEntry& entry :
                 ViewerConfigurationScript::ReadRecentEntries(state, top + 3))
                AddRecentFile(entry.path, entry.thumbnail, entry.visits, entry.fileTime, false,
                              false);
        if (count >= 5) {
            if (const void* value =
                    ScriptValueFromLua(state, top + 5, ScriptClassOf<ColorRGBA>())) {
                // The marker stands for "no colour chosen": the look's own colour stays.
                const ColorRGBA& color = *static_cast<const ColorRGBA*>(value);
                if (color != UIStyle::MARKER_COLOR) StoreBackgroundColor(color);
            }
        }
    }
    lua_settop(state, top);
}

void QORViewerWindow::StoreBackgroundColor(const ColorRGBA& color) {
    // The window's machine holds the colour when its look table has one, else the program's
    // machine, whose colour the view falls back on.
    if (!UIStyle::SetColor(GetScriptMachine(), "spatialcolor", color))
        UIStyle::SetColor(nullptr, "spatialcolor", color);
    m_backgroundChosen = true;
}

ColorRGBA QORViewerWindow::GetStoredBackgroundColor() {
    const ColorRGBA own = UIStyle::GetColor(GetScriptMachine(), "spatialcolor");
    if (own != UIStyle::MARKER_COLOR || !m_backgroundChosen) return own;
    return UIStyle::GetColor(nullptr, "spatialcolor");
}

void QORViewerWindow::WriteConfiguration() {
    Application* application = Application::Get();
    const std::string folder = application ? application->GetDataPath(true) : std::string();
    if (folder.empty()) return;
    const std::string name = ViewerConfigurationScript::GetFileName(TYPE.GetName());
    const std::string base = name.substr(0, name.size() - 4);
    const std::string text =
        m_mainWindow
            ? ViewerConfigurationScript::FormatFull(
                  base, GetRecentEntries(), MediaManager::FormatPrefs(), GetStoredBackgroundColor(),
                  GetConfigurationRect(), IsZoomed())
            : ViewerConfigurationScript::FormatShort(base, GetConfigurationRect(), IsZoomed());
    ViewerConfigurationScript::Write(folder + name, text);
}

bool QORViewerWindow::OnTerminate() {
    if (m_openInProgress) {
        // The import is still on the stack and uses the view.
        m_closeAfterOpen = true;
        return false;
    }
    m_pendingScene = nullptr;
    m_pendingUser = nullptr;
    WritePendingSceneCache();
    const bool last = m_started && ms_started <= 1;
    if (m_started) {
        m_started = false;
        --ms_started;
    }
    if (!m_mainWindow || last) WriteConfiguration();
    m_view = nullptr;
    // The default lights go with the scene, which the window lets go of now; a command state
    // asked for later (a message still on its way) must not read them.
    std::fill(std::begin(m_lights), std::end(m_lights), nullptr);
    return QORBaseWindow::OnTerminate();
}

void QORViewerWindow::OnTimer(double elapsedMilliseconds) {
    if (m_view && m_view->GetScene()) m_view->OnTimer(elapsedMilliseconds);
}

void QORViewerWindow::OnDisplay() {
    const bool sceneShown = m_view && !m_view->IsSceneEmpty(false);
    // Multisampled from the first frame that shows a scene on: the switch clears the frame
    // buffer and asks for the whole window, which this paint then draws.
    if (IsAntialiasingDeferred() && sceneShown) ApplyDeferredAntialiasing();
    // The window's first frame switches the grids (off, as the view starts with them on). A
    // scene opened before the window ever painted (a file given at start) is that first frame:
    // it is drawn with the grids switched already, as a scene opened after the welcome or
    // progress frame is, instead of showing them for one frame.
    if (!m_firstDisplayDone && !m_gridsSwitched && sceneShown) {
        m_gridsSwitched = true;
        m_view->SetGridsShown(!m_view->GetGridsShown());
    }
    QORBaseWindow::OnDisplay();
    // The scene's first frame is on the screen: its native copy is written now.
    if (m_cacheScene && (!m_view || m_view->GetFrameCounter() != m_sceneFrameStart))
        WritePendingSceneCache();
    if (m_returnFreeMemory) {
        m_returnFreeMemory = false;
        Platform::ReturnFreeMemory();
    }
    CaptureAfterDisplay();
    if (!m_firstDisplayDone) {
        m_firstDisplayDone = true;
        // Memory faulted in for the first frame's buffers that they did not take.
        Platform::ReleasePrefaultedHeap();
        if (!m_gridsSwitched) {
            m_gridsSwitched = true;
            PostCommand(CMD_VIEW_GRIDS);
        }
    }
}

bool QORViewerWindow::OpenFile(const std::string& path, bool immediate) {
    Application* application = Application::Get();
    auto* viewer = dynamic_cast<ViewerApplication*>(application);
    if (Window* shown = viewer ? viewer->FindWindowByFilename(path) : nullptr) {
        if (application->IsPaused()) application->Resume();
        shown->Select(true);
        return false;
    }
    ReleaseSceneFolder();
    m_fileName = path;
    // The import's progress reports reach the view's progress display until the open ends.
    System::SetProgressCallback(&QORViewerWindow::OnProgress, this);
    return immediate ? OnCommand(CMD_OPEN_FILE) : PostCommand(CMD_OPEN_FILE);
}

void QORViewerWindow::OnProgress(void* window, double current, double total, int phase) {
    auto* self = static_cast<QORViewerWindow*>(window);
    if (!self || phase == static_cast<int>(QORSpatialView::PROGRESS_IDLE) || !self->m_view) return;
    self->m_view->OnProgress(current, total, static_cast<unsigned>(phase));
}

void QORViewerWindow::SetPendingScene(Object* scene, Object* user) {
    m_pendingScene = scene;
    m_pendingUser = user;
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
    situation.viewExists = m_view.Get() != nullptr;
    situation.gallery = m_galleryShown;
    situation.fullScreen = Application::IsFullScreen();
    situation.ownLighting = m_ownLighting;
    situation.ownBackground = m_ownBackground;
    situation.resourcesLoaded = m_resourcesLoaded;
    situation.recentEntries = int(m_recent.Size());
    for (int i = 0; i < 4; ++i) situation.lightsOn[i] = m_lights[i] && m_lights[i]->On;
    situation.wireframeExists = GetWireframeState() != nullptr;
    situation.wireframeOn = situation.wireframeExists && GetWireframeState()->Enabled;
    situation.cullExists = GetCullState() != nullptr;
    situation.cullOn = situation.cullExists && GetCullState()->Enabled;
    for (const auto& [id, entry] : m_animations) {
        // The entries' ids run on from the first one; a gap would shift the flags.
        if (size_t(id - CMD_ANIM_FIRST_ENTRY) != situation.animationActive.size()) break;
        situation.animationActive.push_back(entry.active);
    }
    if (const Renderer* renderer = GetRenderer()) {
        situation.sync = renderer->GetVerticalSync();
        situation.maxSamples = renderer->GetMaxSamples();
        situation.antialiasLevel = GetAntialiasLevel();
        if (const RenderingCaps* caps = renderer->GetCaps()) {
            situation.editingContext =
                Renderer::GetCurrentAPI() == RA_D3D && caps->GetCapability(CT_EDITINGCONTEXT) > 0;
            situation.fullHdrCapable = caps->IsAtLeastFullHDR();
            for (int level = 0; level < 5; ++level)
                situation.multisampleLevels[level] =
                    caps->GetCapability(CT_MULTISAMPLE_MAX + level) > 0;
        }
    }
    if (m_view) {
        situation.empty = m_view->IsSceneEmpty(false);
        situation.userEmpty = m_view->IsSceneEmpty(true);
        situation.running = m_view->IsFrameTimerRunning();
        situation.exporting = m_view->IsExporting();
        situation.frameInterval = m_view->GetFrameInterval();
        situation.gridsShown = m_view->GetGridsShown();
        situation.scaleShown = m_view->GetShowScale();
        situation.axesShown = m_view->GetShowAxes();
        situation.timeShown = m_view->GetShowTime();
        situation.performanceShown = m_view->GetShowFrameRate();
        situation.scriptsEnabled = m_view->GetSceneScriptsEnabled();
        situation.cameraTransitionTime = m_view->GetTransitionTime();
        situation.hintsShown = m_view->GetHints() && m_view->GetHints()->IsEnabled();
        situation.helpShown = m_view->IsHelpShown();
        situation.hdr = m_view->IsHDR();
        situation.hasCursorImage = m_view->HasCursorImage();
        situation.cursorShown = m_view->GetShowCursor();
        situation.animationRate = float(m_view->GetAnimationRate());
    }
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
    return QORBaseWindow::GetCommandName(commandId);
}

}  // namespace QOR

/*
 * Carries a desktop program from start to exit: it claims the single instance, starts the engine,
 * opens the files of the command line, runs the message loop and takes everything down again. Run
 * calls Initialize, then OpenFile for each argument, then RunMessageLoop, which passes messages
 * from the main queue and the window system through DispatchMessage to WindowProc. The window
 * registry, keyed by title, exists between Initialize and a completed Terminate; without it the
 * window queries give null or 0. Quit requests reach the loop as MSG_QUIT, and a window can refuse
 * them in OnTerminate.
 */
#include "ui/Application.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "object/Main.h"
#include "platform/DesktopDrop.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/FontFiles.h"
#include "platform/KeyCodes.h"
#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "platform/QuitRequest.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "renderer/RendererFactory.h"
#include "renderer/text/Font.h"
#include "scripting/VirtualMachine.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"
#include "ui/DesktopDrag.h"
#include "ui/FaceCatalog.h"
#include "ui/MediaHooks.h"
#include "ui/Menu.h"
#include "ui/MenuPresenter.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TimerService.h"
#include "ui/Window.h"
#include "ui/WindowProc.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#ifndef QOR_VERSION_TEXT
#define QOR_VERSION_TEXT "1.0.0.0"
#endif

namespace QOR {

using namespace Platform;

Application* Application::ms_application = nullptr;
// Initialize and Terminate both read this, so it must not change in between: otherwise the engine
// would be started without being shut down, or the reverse.
bool Application::ms_startsEngine = true;

namespace {

// The quit message of the loop (the desktop's number for it).
constexpr uint32_t MSG_QUIT = 0x0012;

std::atomic<bool> g_running{true};
std::thread::id g_mainThread;
bool g_quitHandlerInstalled = false;

Platform::WindowSystem& Native() { return Platform::GetWindowSystem(); }
Platform::MessageQueue& Queue() { return Platform::MessageQueue::Main(); }

void WakeWindowSystem(void*) { Native().Wake(); }

void InstallQuitHandler() {
    if (g_quitHandlerInstalled) return;
    g_quitHandlerInstalled = true;
    Platform::SetQuitHandler([](int exitCode) {
        // The code is widened through int64_t to keep its sign: -1 travels as 0xFFFFFFFFFFFFFFFF
        // and RunMessageLoop's casts turn it back into -1.
        Queue().Post({nullptr, MSG_QUIT, static_cast<uint64_t>(static_cast<int64_t>(exitCode)), 0});
    });
}

// The folder of the program, or the current folder when the system does not say.
std::string ProgramFolder() {
    const std::string folder = Platform::ExecutableFolder();
    return folder.empty() ? Platform::CurrentDirectory() : folder;
}

// The keyboard, mouse and paint messages that ProcessPendingMessage drops.
bool IsUserInput(uint32_t message) {
    return (message >= 0x100 && message <= 0x109) || (message >= 0x200 && message <= 0x20E);
}

bool IsAcceleratorCandidate(const Platform::Message& message) {
    return (message.message == Platform::NM_KEYDOWN && (message.second & Platform::KF_SPECIAL)) ||
           (message.message == Platform::NM_CHAR && (message.second & Platform::KF_CONTROL));
}

}  // namespace

void Application::DispatchMessage(const Platform::Message& message) {
    if (message.message == Platform::NM_DESKTOP_DROP) {
        DesktopDrag::ProcessEvents();
        return;
    }
    Window* window = GetWindowFromHandle(message.window);
    // The liveness test comes first, so GetNativeWindow is not called on a window that has gone.
    // For the key, Ctrl+C arrives as character 3 and 3 + 64 = 67 is 'C'; a special key keeps its
    // low seven bits.
    if (Window::IsLive(window) && IsAcceleratorCandidate(message) &&
        window->GetNativeWindow()->acceleratorTable) {
        // A control character stands for its letter, a special key for its virtual key.
        const int32_t key = message.message == Platform::NM_CHAR
                                ? static_cast<int32_t>(message.first) + 64
                                : static_cast<int32_t>(message.first) & 0x7F;
        // The modifiers held when the key went down, where the window system says.
        Application* application = Application::Get();
        // Three sources in order: eight bits packed in the message, the present keyboard state, or
        // 0 without an application. The packed ones are preferred since the keys may have been
        // released before the message is handled.
        const int32_t modifiers =
            (message.second & Platform::KF_HAS_MODIFIERS)
                ? static_cast<int32_t>(message.second >> Platform::KEY_FLAGS_MODIFIER_SHIFT) & 0xFF
            : application ? application->GetKeyModifiers()
                          : 0;
        // Command 0 stands for no match and lets the key go on as an ordinary message. A match
        // sends the command in place of the key, so the window does not get both.
        if (const int32_t command = window->TranslateAccelerator(modifiers, key)) {
            WindowProc(message.window, Platform::NM_COMMAND, static_cast<uint32_t>(command), 0);
            return;
        }
    }
    WindowProc(message.window, message.message, message.first, message.second);
}

// ---- Constants ------------------------------------------------------------------------------

const Application::Constant Application::CONSTANTS[] = {
    {"CT_DEFAULT", 0},
    {"CT_SIZE", 1},
    {"CT_HSIZE", 2},
    {"CT_VSIZE", 3},
    {"CT_PROMPT", 4},
    {"CT_COPY", 5},
    {"KEY_BACKSPACE", KEY_BACKSPACE},
    {"KEY_TAB", KEY_TAB},
    {"KEY_RETURN", KEY_RETURN},
    {"KEY_ESCAPE", KEY_ESCAPE},
    {"KEY_PAGE_UP", KEY_PAGE_UP},
    {"KEY_PAGE_DOWN", KEY_PAGE_DOWN},
    {"KEY_END", KEY_END},
    {"KEY_HOME", KEY_HOME},
    {"KEY_LEFT_ARROW", KEY_LEFT_ARROW},
    {"KEY_UP_ARROW", KEY_UP_ARROW},
    {"KEY_RIGHT_ARROW", KEY_RIGHT_ARROW},
    {"KEY_DOWN_ARROW", KEY_DOWN_ARROW},
    {"KEY_ENTER", KEY_ENTER},
    {"KEY_INSERT", KEY_INSERT},
    {"KEY_DELETE", KEY_DELETE},
    {"KEY_F1", KEY_F1},
    {"KEY_F2", KEY_F2},
    {"KEY_F3", KEY_F3},
    {"KEY_F4", KEY_F4},
    {"KEY_F5", KEY_F5},
    {"KEY_F6", KEY_F6},
    {"KEY_F7", KEY_F7},
    {"KEY_F8", KEY_F8},
    {"KEY_F9", KEY_F9},
    {"KEY_F10", KEY_F10},
    {"KEY_F11", KEY_F11},
    {"KEY_F12", KEY_F12},
    {"KEY_UP", 0},
    {"KEY_DOWN", 1},
    {"KEY_SHIFT", MB_SHIFT},
    {"KEY_CONTROL", MB_CONTROL},
    {"KEY_ALT", MB_ALT},
    {"KEY_COMMAND", MB_COMMAND},
    {"MOUSE_NO_BUTTON", 0},
    {"MOUSE_LEFT_BUTTON", 1},
    {"MOUSE_RIGHT_BUTTON", 2},
    {"MOUSE_MIDDLE_BUTTON", 16},
    {"MOUSE_WHEEL_FORWARD", 1},
    {"MOUSE_WHEEL_BACKWARD", -1},
    {"MOUSE_UP", 0},
    {"MOUSE_DOWN", 1},
    {"MOUSE_DOUBLECLICK", 2},
    {"CMD_OK", 1},
    {"CMD_CANCEL", 2},
    {"CMD_QUIT", 18},
    {"CMD_UNDO", 199},
    {"CMD_REDO", 1108},
    {"CMD_CUT", 768},
    {"CMD_COPY", 769},
    {"CMD_PASTE", 770},
    {"CMD_CLEAR", 771},
    {"CMD_SELECT_ALL", 177},
    {"CMD_HIDE", 24},
    {"CMD_PREFERENCES", 36868},
    {"CMD_ZOOM_WINDOW", 36869},
    {"CMD_MINIMIZE_WINDOW", 36870},
    {"CMD_ARRANGE_IN_FRONT", 36871},
    {"CMD_ABOUT", 36872},
    {"CMD_NEW", 36873},
    {"CMD_OPEN", 36874},
    {"CMD_CLOSE", 16},
    {"CMD_SAVE", 36875},
    {"CMD_SAVE_AS", 36876},
    {"CMD_REVERT", 36877},
    {"CMD_PRINT", 36878},
    {"CMD_PAGE_SETUP", 36879},
    {"CMD_CHILD_NOTIFICATION", 36880},
    {"CMD_CHANGE_NOTIFICATION", 36881},
    {"", -2},
};
// The extra row is the closing entry with the empty name and -2. A constant added to the table
// needs CONSTANT_QUANTITY raised too, or the build stops here.
static_assert(sizeof Application::CONSTANTS / sizeof Application::CONSTANTS[0] ==
              Application::CONSTANT_QUANTITY + 1);

// ---- Script classes of the framework ----------------------------------------------------------

namespace {

// The index in this array is the slot number and also the order of registration. The first four
// entries must keep their places: slot 3 is replaced by the media hook and slots 0 to 3 are exempt
// from the result check.
constexpr const char* SCRIPT_CLASS_ORDER[] = {
    "Font",        "OutlineText",   "SolidText",    "Media",           "OpenGLRenderer",
    "Dx9Renderer", "Application",   "Menu",         "ListItem",        "TreeItem",
    "Navigator",   "ViewContainer", "EventHandler", "Window",          "RenderWindow",
    "View",        "QuadView",      "SpatialView",  "Overlay",         "SimpleView",
    "SplitView",   "TabView",       "ScrollView",   "ListView",        "TreeView",
    "Control",     "Label",         "PopupMenu",    "Button",          "Checkbox",
    "Slider",      "Textbox",       "Style",        "StyleBackground", "StyleFace",
    "Icon",
};
constexpr int SCRIPT_CLASS_QUANTITY =
    static_cast<int>(sizeof SCRIPT_CLASS_ORDER / sizeof SCRIPT_CLASS_ORDER[0]);
// Zero before any static initialiser runs.
Application::ClassLoader g_scriptClasses[SCRIPT_CLASS_QUANTITY];
// The font and media classes: their results are not checked.
constexpr int UNCHECKED_SLOTS = 4;

int FindScriptSlot(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < SCRIPT_CLASS_QUANTITY; ++i) {
        if (std::strcmp(SCRIPT_CLASS_ORDER[i], name) == 0) return i;
    }
    return -1;
}

}  // namespace

int Application::GetScriptClassQuantity() { return SCRIPT_CLASS_QUANTITY; }

const char* Application::GetScriptClassName(int slot) {
    return slot >= 0 && slot < SCRIPT_CLASS_QUANTITY ? SCRIPT_CLASS_ORDER[slot] : nullptr;
}

// Gives false for a null or unknown name. A null loader empties the slot, and
// RegisterScriptClasses then passes over it, except for slot 3, where the media hook is used
// whatever is stored.
bool Application::SetScriptClass(const char* name, ClassLoader loader) {
    const int slot = FindScriptSlot(name);
    if (slot < 0) return false;
    g_scriptClasses[slot] = loader;
    return true;
}

Application::ClassLoader Application::GetScriptClass(const char* name) {
    const int slot = FindScriptSlot(name);
    return slot < 0 ? nullptr : g_scriptClasses[slot];
}

int Application::RegisterScriptClasses(lua_State* state) {
    for (int i = 0; i < SCRIPT_CLASS_QUANTITY; ++i) {
        ClassLoader loader = g_scriptClasses[i];
        if (i == 3) loader = MediaHooks::RegisterScriptClasses;  // the media classes
        if (!loader) continue;
        const int result = loader(state);
        if (i < UNCHECKED_SLOTS) continue;
        if (result == 0) {
            VirtualMachine::Print("VirtualMachine cannot instantiate QOR.%s class!",
                                  SCRIPT_CLASS_ORDER[i]);
            // luaL_error leaves through Lua's error handling and does not return, so the classes
            // after this one are not registered.
            luaL_error(state, "VirtualMachine cannot instantiate QOR.%s class!",
                       SCRIPT_CLASS_ORDER[i]);
            return 0;
        }
    }
    return 1;
}

// ---- Life ---------------------------------------------------------------------------------------

Application::Application(const std::string& name, bool useCLI, bool createHelpMenu)
    : m_name(name), m_useCLI(useCLI) {
    // The window system's and the desktop's libraries write to pipes and sockets whose other
    // end may go at any time (a bus that is not there, a helper that exits): an error for the
    // writer, never the end of the program.
    Platform::IgnoreBrokenPipes();
    // A refusal ends the process here, before ms_application is set and before the log prefix is
    // written. std::exit does not run this object's destructor.
    if (!AcquireInstance()) std::exit(1);
    if (createHelpMenu) m_helpMenu = std::make_unique<Menu>("Help");
    ms_application = this;
    m_startTime = static_cast<float>(TimerService::GetTimeMilliseconds() * 0.001);
    m_filesGiven = false;
    const std::string data = GetDataPath(true);
    if (!data.empty()) {
        // The name follows the folder as the last component, which the system layer's message
        // captions are taken from. snprintf cuts a longer prefix to the buffer and still
        // terminates it.
        const std::string prefix = System::NormalizePath(data, true) + m_name;
        std::snprintf(System::LogPrefix, sizeof System::LogPrefix, "%s", prefix.c_str());
    }
}

Application::~Application() {
    // Windows still registered go with the registry; the master window with its renderer.
    m_registry.reset();
    ReleaseMenuWindows();
    if (m_masterWindow) {
        // The members are cleared before the reference is given back, so code that runs while the
        // window is being destroyed finds no master window or renderer.
        RenderWindow* master = m_masterWindow;
        m_masterWindow = nullptr;
        m_masterRenderer = nullptr;
        master->DecrementReferences();
    }
    // The active pointer must be dropped before the catalog is freed, or it would be left
    // dangling; a different catalog that has been made active stays active.
    if (FaceCatalog::GetActive() == m_faceCatalog.get()) FaceCatalog::SetActive(nullptr);
    m_faceCatalog.reset();
    ReleaseInstance();
    if (ms_application == this) ms_application = nullptr;
    m_quitting = false;
}

// Returns true when this process may run. The folder belongs to one user: XDG_RUNTIME_DIR with the
// name, or TMPDIR or /tmp with the user id added, as in "/tmp/Viewer-1000", so that users sharing
// a temporary folder do not block each other. An empty variable counts as unset.
bool Application::AcquireInstance() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime) {
        folder = std::string(runtime) + "/" + m_name;
    } else {
        const char* temp = std::getenv("TMPDIR");
        folder = std::string(temp && *temp ? temp : "/tmp") + "/" + m_name + "-" +
                 std::to_string(Platform::UserId());
    }
    if (!Platform::MakePrivatePath(folder)) return true;  // no folder: nothing to coordinate with
    m_instanceFolder = folder;
    return Platform::AcquireInstance(folder, m_instanceLock, m_instanceSocket);
}

void Application::ReleaseInstance() {
    Platform::ReleaseInstance(m_instanceFolder, m_instanceLock, m_instanceSocket);
}

void Application::ServeInstanceRequests() {
    for (int requests = Platform::TakeInstanceRequests(m_instanceSocket); requests > 0;
         --requests) {
        // The first window whose title begins with the name, palettes excepted.
        if (!m_registry) continue;
        // Walked in registry order; the first match ends the search even when it has no window
        // handle to raise.
        for (const auto& [title, window] : *m_registry) {
            if (window->GetWindowType() == Window::TYPE_FLOATING) continue;
            if (title.compare(0, m_name.size(), m_name) != 0) continue;
            if (window->GetWindowHandle()) Native().Raise(window->GetWindowHandle(), true);
            break;
        }
    }
}

// ---- Program entry and loop ---------------------------------------------------------------

int Application::Run(int argc, char** argv) {
    Application* application = ms_application;
    if (!application) return EXIT_NO_APPLICATION;
    g_mainThread = std::this_thread::get_id();
    if (application->GetPath().empty()) return EXIT_NO_START_FOLDER;
    if (application->GetDataPath(false).empty()) return EXIT_NO_COMMON_DATA;
    if (application->GetDataPath(true).empty()) return EXIT_NO_USER_DATA;
    // Message boxes and dialogs come on screen, except in batch and CI runs, which take the
    // answers set beforehand.
    Platform::SetInteractive(!std::getenv("CI") && !std::getenv("QOR_NONINTERACTIVE"));
    // A termination signal quits as File > Quit does, also while the start is under way: the
    // quit message waits in the queue for the loop.
    InstallQuitHandler();
    if (!Platform::InstallQuitSignals())
        System::LogFunction("Termination signals cannot be served: %s\n", std::strerror(errno));
    application->m_startFiles.clear();
    for (int i = 1; i < argc; ++i) application->m_startFiles.emplace_back(argv[i]);
    if (!application->Initialize(argc > 1)) return EXIT_INITIALIZE_FAILED;
    application->SetCursorType(CT_DEFAULT);
    bool success = true;
    for (int i = 1; i < argc; ++i) {
        if (!application->OpenFile(argv[i])) success = false;
    }
    // One open window is enough to go on: with two files of which the second fails, the first
    // one's window keeps the program alive. If a file failed and no window exists, Run returns 1
    // without entering the loop.
    if (!success && application->GetWindowQuantity() > 0) success = true;
    g_running = success;
    int exitCode = 1;
    if (g_running) exitCode = application->RunMessageLoop();
    return exitCode;
}

int Application::RunMessageLoop() {
    InstallQuitHandler();
    if (g_mainThread == std::thread::id()) g_mainThread = std::this_thread::get_id();
    Queue().SetWakeHandler(&WakeWindowSystem, nullptr);
    int64_t last = 0;
    g_running = true;
    // Another start's request waits at most the loop's longest wait: it is not looked for at
    // every wake-up (a running timer wakes the loop many times a second).
    constexpr auto SERVE_INTERVAL = std::chrono::milliseconds(100);
    // Starts one interval in the past, so the first idle turn looks for requests at once.
    auto served = std::chrono::steady_clock::now() - SERVE_INTERVAL;
    while (g_running) {
        Platform::Message message;
        // The program's own queue goes first; the window system is asked when it is empty and
        // waits up to 100 ms. Coming back without a message gives the idle moment in which other
        // starts are served.
        if (!Queue().Pop(message)) {
            if (!Native().GetMessage(message, 100)) {
                const auto now = std::chrono::steady_clock::now();
                if (now - served >= SERVE_INTERVAL) {
                    served = now;
                    ServeInstanceRequests();
                }
                continue;
            }
        }
        // For a quit message this is the exit code, and it becomes the return value.
        last = static_cast<int64_t>(message.first);
        if (message.message == MSG_QUIT) {
            // False means that a window refused to close. The flag is set again since a
            // RequestTermination may have cleared it, and without that the loop would end anyway.
            if (Terminate(true)) break;
            g_running = true;
            continue;
        }
        DispatchMessage(message);
    }
    Queue().SetWakeHandler(nullptr, nullptr);
    // A quit message that the termination posted has done its work.
    Queue().Remove(nullptr, MSG_QUIT);
    Platform::ClearQuitRequest();
    return static_cast<int>(last);
}

// Handles at most one message without waiting. True means that a message was taken, even one that
// was dropped, so a caller may repeat until false.
bool Application::ProcessPendingMessage() {
    Platform::Message message;
    if (!Queue().Pop(message) && !Native().GetMessage(message, 0)) return false;
    if (message.message == MSG_QUIT) {
        // The loop's business: it stays for the loop.
        Queue().Post(message);
        // False although the quit message is still queued: true would make a caller that repeats
        // until false take and repost it without end.
        return false;
    }
    if (IsUserInput(message.message)) return true;
    DispatchMessage(message);
    return true;
}

// Another thread posts the quit message straight to the queue; the main thread goes through
// Platform::RequestQuit, whose handler posts the same message. Both carry exit code 1.
void Application::RequestTermination() {
    InstallQuitHandler();
    if (g_mainThread == std::thread::id() || std::this_thread::get_id() == g_mainThread) {
        Platform::RequestQuit(1);
    } else {
        Queue().Post({nullptr, MSG_QUIT, 1, 0});
    }
    g_running = false;
}

bool Application::IsRunning() { return g_running; }

// ---- Initialize and terminate --------------------------------------------------------------

bool Application::Initialize(bool filesGiven) {
    System::LogFunction("%s %s initializing...\n", m_name.c_str(), GetVersion().c_str());
    m_filesGiven = filesGiven;
    m_cursorShown = true;
    m_paused = false;
    m_menuTracking = false;
    m_registry = std::make_unique<WindowRegistry>();
    EmptyDragFolder();  // the drag files of an earlier run
    m_hasInitialized = true;
    if (ms_startsEngine) {
        Main::Initialize();
        Font::InitializeFreeType();
    }
    System::LogFunction("System Version: %s\n", System::GetOSVersionName());
    if (!InitializeDataFolders()) {
        System::LogFunction("%s: Cannot initialize system directories!\n", m_name.c_str());
        return false;
    }
    // The first window's default font is looked up right after the renderers start: the
    // font configuration is read meanwhile (the window system, which sets the environment
    // at its start, is up before that reading starts).
    Native();
    Platform::PrepareFontLookup();
    auto* master = new RenderWindow("HiddenMasterContext", Rectangle(0, 0, 16, 16),
                                    ColorRGBA(0, 0, 0, 1), Window::TYPE_DOCUMENT, 0);
    // This reference belongs to m_masterWindow and is given back by Terminate or the destructor.
    // The window is not put into the registry, so it does not count as an open window or keep the
    // program running.
    master->IncrementReferences();
    m_masterWindow = master;
    Renderer* renderer = CreateMasterContext(master, 0, true);
    // The renderer has not yet been handed to the window here, so the failure path deletes it
    // itself; deleting null does nothing. The master window stays in its member for the destructor
    // to release.
    if (!renderer || !renderer->GetCaps() || !renderer->GetCaps()->IsSufficient()) {
        DisplayMessage(m_name +
                       " failure: This machine currently has insufficient 3D support...\nEither "
                       "its graphics hardware or drivers (or both) do not provide enough "
                       "acceleration!");
        delete renderer;
        return false;
    }
    master->SetRenderer(renderer);
    m_masterRenderer = renderer;
    if (renderer->GetCaps()) m_driverVersion = renderer->GetCaps()->GetDriverText();
    m_faceCatalog = std::make_unique<FaceCatalog>("Main");
    FaceCatalog::SetActive(m_faceCatalog.get());
    bool result = true;
    // The media hooks are optional: an empty pointer counts as success. On failure the window
    // gives up its renderer and the member is cleared, so later code finds no master renderer.
    if (MediaHooks::Initialize && !MediaHooks::Initialize()) {
        result = false;
        master->SetRenderer(nullptr);
        m_masterRenderer = nullptr;
    }
    int32_t width = 0, height = 0;
    if (Native().GetDisplaySize(width, height)) {
        System::LogFunction("Active displays = %d\n", 1);
        System::LogFunction("\t%d: (%d,%d,%d,%d)\n", 1, 0, 0, width, height);
    }
    return result;
}

// Works in two modes. For the master it creates a renderer from each registered back end and keeps
// one; for other windows it uses the API already chosen and shares with the master renderer. The
// result may be null.
Renderer* Application::CreateMasterContext(RenderWindow* window, int32_t samples, bool master) {
    if (!window) return nullptr;
    RendererRequest request;
    request.config.colorFormat = 2;
    request.config.depthFormat = 2;
    request.config.stencilFormat = 0;
    request.config.width = window->GetRect().width;
    request.config.height = window->GetRect().height;
    request.nativeWindow = Native().GetNativeObject(window->GetWindowHandle());
    request.window = window->GetWindowHandle();
    if (master) {
        request.config.buffering = 0;
        request.probe = true;
        const NativeWindow* native = window->GetNativeWindow();
        request.screenWidth = native->screenWidth;
        request.screenHeight = native->screenHeight;
        // Every registered back end competes; the best profile wins.
        Renderer* chosen = nullptr;
        int chosenApi = RA_UNKNOWN;
        // A knockout: the holder meets each new candidate and the loser is deleted at once, so no
        // more than two candidates exist at a time.
        for (const RendererFactory::Entry& entry : RendererFactory::GetEntries()) {
            Renderer* candidate = entry.create(request);
            if (!candidate) continue;
            if (!chosen) {
                chosen = candidate;
                chosenApi = entry.apiKind;
                continue;
            }
            RenderingCaps* a = chosen->GetCaps();
            RenderingCaps* b = candidate->GetCaps();
            const int levelA = a ? a->GetAcceleration(false) : 0;
            const int levelB = b ? b->GetAcceleration(false) : 0;
            // Between OpenGL and Direct3D 9 the choice keeps its rule; between others the
            // higher level wins.
            int winner = chosenApi;
            if (chosenApi == RA_OPENGL && entry.apiKind == RA_D3D) {
                // The rule takes the OpenGL level first, then the Direct3D level, then the card
                // value of the Direct3D side, with 3 when that side has no caps.
                winner =
                    RendererFactory::ChooseMasterApi(levelA, levelB, b ? b->GetCardValue() : 3);
            } else if (chosenApi == RA_D3D && entry.apiKind == RA_OPENGL) {
                // The same contest with the roles exchanged: the levels are swapped, so the rule
                // gets the same arguments whichever back end was registered first.
                winner =
                    RendererFactory::ChooseMasterApi(levelB, levelA, a ? a->GetCardValue() : 3);
            } else if (levelB > levelA) {
                // Strictly higher only: at equal levels a back end of another kind does not
                // displace the one found first.
                winner = entry.apiKind;
            }
            if (winner == entry.apiKind) {
                delete chosen;
                chosen = candidate;
                chosenApi = entry.apiKind;
            } else {
                delete candidate;
            }
        }
        if (chosen) chosen->Activate();
        return chosen;
    }
    // The back ends take the anti-aliasing level (1 to 4 for 2, 4, 6 and 8 samples).
    switch (samples) {
        case 2:
        case 4:
        case 6:
        case 8:
            request.config.multisampling = samples / 2;
            break;
        default:
            request.config.multisampling = 0;
            break;
    }
    request.config.buffering = 1;
    request.config.sharedRenderer = m_masterRenderer;
    const int api = Renderer::GetCurrentAPI();
    if (api == RA_UNKNOWN) return nullptr;
    return RendererFactory::CreateRenderer(api, request);
}

// Closes the windows one by one, then releases what they shared. False means a window refused;
// those closed before it stay closed and the program goes on.
bool Application::Terminate(bool requestTermination) {
    if (!m_cursorShown) {
        m_cursorShown = true;
        ApplyCursorVisibility();
    }
    m_quitting = true;
    // Reached on a call before Initialize or after a completed Terminate. There are no windows to
    // ask then, so such a call counts as success.
    if (!m_registry) {
        if (MediaHooks::Terminate) MediaHooks::Terminate();
        m_quitting = false;
        return true;
    }
    while (!m_registry->empty()) {
        Window* window = GetFrontWindow();
        // With the focus elsewhere the first registry entry is next. The loop depends on
        // Unregister taking the window out of the registry; without that it would ask the same
        // window again and again.
        if (!window) window = m_registry->begin()->second.Get();
        // Keeps the window alive through the calls below, since Unregister may drop the last other
        // reference.
        ObjectPointer<Window> hold(window);
        if (!window->OnTerminate()) {
            m_quitting = false;
            return false;
        }
        window->Hide();
        window->Unregister();
    }
    m_registry.reset();
    m_builtinStyles.clear();
    if (ms_modeIconReset) ms_modeIconReset();
    if (FaceCatalog::GetActive() == m_faceCatalog.get()) FaceCatalog::SetActive(nullptr);
    m_faceCatalog.reset();
    if (requestTermination) RequestTermination();
    ReleaseMenuWindows();
    if (m_masterWindow) {
        RenderWindow* master = m_masterWindow;
        m_masterWindow = nullptr;
        m_masterRenderer = nullptr;
        master->DecrementReferences();
    }
    if (MediaHooks::Terminate) MediaHooks::Terminate();
    if (ms_startsEngine) {
        // FreeType goes before Main, the opposite of the order in Initialize.
        Font::TerminateFreeType();
        Main::Terminate();
    }
    m_hasInitialized = false;
    m_quitting = false;
    return true;
}

// Pauses are not counted: a second Pause does nothing and one Resume restarts the timers.
void Application::Pause() {
    if (m_paused) return;
    m_paused = true;
    TimerService::SuspendAll();
}

void Application::Resume() {
    if (!m_paused) return;
    m_paused = false;
    TimerService::ResumeAll();
}

bool Application::IsPaused() const { return m_paused; }
bool Application::OpenFile(const std::string&) { return false; }
Window* Application::FindWindowByFilename(const std::string&) { return nullptr; }
void Application::BeginMenuTracking(Menu*) { m_menuTracking = true; }
void Application::EndMenuTracking(Menu*) { m_menuTracking = false; }
bool Application::IsTrackingMenu() const { return m_menuTracking; }
bool Application::InitializeDataFolders() { return true; }
void Application::ApplyCursorVisibility() { Native().ShowCursor(m_cursorShown); }

// ---- Window registry ----------------------------------------------------------------------

bool Application::AddWindow(Window* window, bool show) {
    if (!window || !m_registry || !window->IsDerived(RenderWindow::TYPE)) {
        return false;
    }
    if (m_masterRenderer) m_masterRenderer->EnsureResources();
    ObjectPointer<Window> hold(window);
    if (!window->OnInitialize()) return false;
    m_registry->emplace(window->GetName(), ObjectPointer<Window>(window));
    if (show) {
        window->Show();
        window->Select(true);
    }
    return true;
}

// Closes one registered window. The name narrows the search and the pointer decides, so another
// window with the same title is not mistaken for it. False means not registered or refused by
// OnTerminate.
bool Application::RemoveWindow(Window* window) {
    if (!window || !m_registry) return false;
    bool found = false;
    const auto range = m_registry->equal_range(window->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.Get() == window) found = true;
    }
    if (!found) return false;
    ObjectPointer<Window> hold(window);
    if (!window->OnTerminate()) return false;
    window->Hide();
    if (!GetFrontWindow()) window->DisableMenus();
    window->Unregister();
    // Some OpenGL drivers drop the sharing of the remaining windows' contexts with the
    // master when a window goes: each shares with the master again.
    if (Renderer::GetCurrentAPI() == RA_OPENGL && m_masterRenderer && m_registry &&
        m_masterRenderer->GetVendor() == RV_ATI && System::GetOSVersion() != 11) {
        for (const auto& [title, each] : *m_registry) {
            auto* render = dynamic_cast<RenderWindow*>(each.Get());
            if (render && render->GetRenderer())
                RendererFactory::ShareLists(render->GetRenderer(), m_masterRenderer);
        }
    }
    // Closing the last window ends the program. The registry is tested again because closing a
    // window runs its own code, which may have taken the registry down.
    if (!m_registry || m_registry->empty()) {
        if (Terminate(true)) RequestTermination();
    }
    return true;
}

void Application::EraseWindow(Window* window) {
    if (!m_registry || !window) return;
    const auto range = m_registry->equal_range(window->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.Get() != window) continue;
        // Moved out before the erase, so that the reference is given back when this function
        // returns and the registry is no longer being changed; a window's destruction may call
        // back into the application.
        ObjectPointer<Window> hold = std::move(it->second);
        m_registry->erase(it);
        return;
    }
}

// Call it after the window has its new name: the old title finds the entry and GetName gives the
// new key. A key cannot be changed in place, so the entry is taken out and put back, with hold
// keeping the window alive between.
void Application::RetitleWindow(Window* window, const std::string& oldTitle) {
    if (!m_registry || !window) return;
    const auto range = m_registry->equal_range(oldTitle);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.Get() != window) continue;
        ObjectPointer<Window> hold = std::move(it->second);
        m_registry->erase(it);
        m_registry->emplace(window->GetName(), std::move(hold));
        return;
    }
}

Window* Application::GetWindowByName(const std::string& title) const {
    if (!m_registry) return nullptr;
    const auto entry = m_registry->find(title);
    return entry == m_registry->end() ? nullptr : entry->second.Get();
}

std::vector<Window*> Application::GetWindowList() const {
    std::vector<Window*> windows;
    if (m_registry) {
        for (const auto& [title, window] : *m_registry) windows.push_back(window.Get());
    }
    return windows;
}

int Application::GetWindowQuantity() const {
    return m_registry ? static_cast<int>(m_registry->size()) : 0;
}

// Earlier content of windows is discarded. The entries copy the registry's ObjectPointers, so they
// hold the windows until the caller clears them.
int Application::GetWindowsOfType(const RuntimeType& type, WindowRegistry& windows) const {
    windows.clear();
    if (!m_registry) return 0;
    for (const auto& [title, window] : *m_registry) {
        if (window->IsDerived(type)) windows.emplace(title, window);
    }
    return static_cast<int>(windows.size());
}

Window* Application::GetFrontWindow() const {
    if (!m_registry) return nullptr;
    const Platform::WindowHandle focus = Native().GetFocusWindow();
    if (!focus) return nullptr;
    for (const auto& [title, window] : *m_registry) {
        if (window->GetWindowHandle() == focus) return window.Get();
    }
    return nullptr;
}

// x and y are results only: they are written when a registered window is found, first as screen
// coordinates and then converted to that window's. In other cases they keep their values.
Window* Application::GetWindowUnderCursor(int32_t& x, int32_t& y) const {
    if (!m_registry) return nullptr;
    int32_t sx = 0, sy = 0;
    if (!Native().GetCursorPosition(sx, sy)) return nullptr;
    const Platform::WindowHandle under = Native().GetWindowAt(sx, sy);
    if (!under) return nullptr;
    for (const auto& [title, window] : *m_registry) {
        if (window->GetWindowHandle() != under) continue;
        x = sx;
        y = sy;
        window->ScreenToWindow(x, y);
        return window.Get();
    }
    return nullptr;
}

// ---- Cursor, keyboard, mouse ------------------------------------------------------------------

bool Application::SetCursorType(int32_t type) {
    if (type < CT_DEFAULT || type > CT_COPY) return false;
    // An unchanged type is skipped while the cursor is shown; while it is hidden the shape is sent
    // again. Both this and a type out of range give false, so false does not always mean an error.
    if (type == m_cursorType && m_cursorShown) return false;
    m_cursorType = type;
    Native().SetCursorShape(type);
    return true;
}

void Application::HideCursor(Window*) {
    if (!m_cursorShown) return;
    m_cursorShown = false;
    ApplyCursorVisibility();
}

void Application::ShowCursor(Window*) {
    if (m_cursorShown) return;
    m_cursorShown = true;
    ApplyCursorVisibility();
}

bool Application::CaptureMouse(Window* window, const Rectangle* screenRect) {
    if (window && window->GetWindowHandle()) Native().Capture(window->GetWindowHandle());
    if (screenRect) {
        Native().ClipCursor(screenRect->x, screenRect->y, screenRect->width, screenRect->height);
    }
    return true;
}

bool Application::ReleaseMouse() {
    Native().ClipCursor(0, 0, 0, 0);
    Native().ReleaseCapture();
    return true;
}

int32_t Application::GetKeyModifiers() const { return Native().GetKeyModifiers(); }

int32_t Application::GetKeyState(int32_t key) const { return Native().IsKeyHeld(key) ? 1 : 0; }

// Reports one button, left before right before middle, with the values of the MOUSE_ constants:
// left and right held together give 1.
int32_t Application::GetMouseButton() const {
    const uint32_t held = Native().GetMouseButtons();
    if (held & Platform::BB_LEFT) return 1;
    if (held & Platform::BB_RIGHT) return 2;
    if (held & Platform::BB_MIDDLE) return 16;
    return 0;
}

// Bits outside the mask are ignored: 5 and 4 match, since 5 & 108 is 4, while 12 and 4 do not.
bool Application::ModifiersMatch(int32_t a, int32_t b) {
    constexpr int32_t MASK = 4 | 8 | 32 | 64;
    return (a & MASK) == (b & MASK);
}

// ---- Messages and queries -------------------------------------------------------------------

void Application::DisplayMessage(const std::string& text) {
    Pause();
    System::LogFunction("%s: %s\n", m_name.c_str(), text.c_str());
    Platform::ShowMessage(Platform::MessageKind::Information, m_name, text);
    Resume();
}

// Shows no box: the text goes to the log. std::exit leaves without Terminate and without
// destroying objects on the stack, but runs the exit handlers, among them JoinAbandoned when a
// worker was left behind.
void Application::FatalErrorMessage(const std::string& text) {
    Pause();
    System::LogFunction("%s will now terminate. %s\n", m_name.c_str(), text.c_str());
    std::exit(1);
}

void Application::ConfirmWindowClose(Window* window, const std::string& name, bool& save,
                                     bool& cancelled) {
    // Both answers start as false, which means close without saving; this also holds without a
    // window and when the question is not shown.
    save = false;
    cancelled = false;
    if (!window || !window->GetNativeWindow()) return;
    std::string caption = window->GetTitle();
    // Drops the change mark with the space before it: "Scene *" becomes "Scene".
    if (caption.find('*') != std::string::npos && caption.size() >= 2) {
        caption.resize(caption.size() - 2);
    }
    const std::string text =
        "Save changes to \"" + (name.empty() ? window->GetTitle() : name) + "\" before closing?";
    switch (Platform::AskYesNoCancel(caption, text)) {
        case Platform::QuestionAnswer::Yes:
            save = true;
            break;
        case Platform::QuestionAnswer::Cancel:
            cancelled = true;
            break;
        case Platform::QuestionAnswer::No:
        case Platform::QuestionAnswer::NotShown:
            break;
    }
}

std::string Application::GetVersion() const { return QOR_VERSION_TEXT; }

std::string Application::GetPath() const {
    const std::string folder = ProgramFolder();
    if (folder.empty()) return folder;
    return System::NormalizePath(folder, true);
}

// With HOME "/home/u" and the name "Viewer" the user's folder is "/home/u/.local/share/Viewer/";
// XDG_DATA_HOME, when set, replaces the part up to "share". Without both variables the result is
// empty, which Run and the constructor test for.
std::string Application::GetDataPath(bool perUser) const {
    std::string base;
    if (perUser) {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data && *data) {
            base = data;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            base = std::string(home) + "/.local/share";
        } else {
            return std::string();
        }
    } else {
        base = "/usr/share";
        Platform::FileStatus status;
        if (!Platform::QueryStatus(base + "/" + m_name, status)) base = ProgramFolder();
        if (base.empty()) return std::string();
    }
    const std::string path = base + "/" + m_name + "/";
    // The closing slash is cut off for the call. The path is returned whether or not the folder
    // could be made.
    Platform::MakePrivatePath(path.substr(0, path.size() - 1));
    return path;
}

}  // namespace QOR

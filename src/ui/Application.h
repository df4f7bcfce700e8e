// Application: the one program object. It keeps one instance of the program running (a
// second one asks the first to come forward and ends with exit code 1), starts the services
// (start-up list, fonts, the hidden master rendering context and the choice of rendering
// API, the face catalog, the media services), keeps the registry of open windows, runs the
// message loop of the user-interface thread and takes everything down again in reverse
// order. Not an engine object: no ID, no reference count.
//
// Run (the program entry) -> Initialize -> OpenFile per argument -> the loop -> the last
// window removed: Terminate(true) -> RequestTermination -> the loop ends -> destruction.
//
// Script class QOR.Application: ApplicationScript.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "math/Rectangle.h"
#include "object/ObjectPointer.h"
#include "ui/ViewContainer.h"

struct lua_State;

namespace QOR::Platform {
struct Message;
}

namespace QOR {

class DragItem;
class FaceCatalog;
class Menu;
class Object;
class RenderWindow;
class Renderer;
class RuntimeType;
class Style;
class VirtualMachine;
class Window;

class ColorRGB;

class Application {
public:
    // Cursor shapes.
    enum CursorType : int32_t {
        CT_DEFAULT = 0,
        CT_SIZE = 1,
        CT_HSIZE = 2,
        CT_VSIZE = 3,
        CT_PROMPT = 4,
        CT_COPY = 5
    };

    // Exit codes of the program entry.
    enum ExitCode : int {
        EXIT_NO_APPLICATION = -1,
        EXIT_NO_START_FOLDER = -2,
        EXIT_NO_WINDOW_CLASS = -3,
        EXIT_NO_COMMON_DATA = -9,
        EXIT_NO_USER_DATA = -10,
        EXIT_INITIALIZE_FAILED = -11
    };

    // One {name, value} entry of the script constants; the table ends with an empty name
    // and the value -2.
    struct Constant {
        const char* name;
        int32_t value;
    };
    static const Constant CONSTANTS[];
    static constexpr int CONSTANT_QUANTITY = 74;

    using WindowRegistry = std::multimap<std::string, ObjectPointer<Window>, TitleLess>;

    // A second instance of the program never returns from here: it asks the first to
    // restore and raise its window and exits with 1.
    Application(const std::string& name, bool useCLI, bool createHelpMenu);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- The application's virtual operations, in their order ---------------------------
    virtual ~Application();
    virtual bool Initialize(bool filesGiven);
    // Closes every window (false, the program running on, when one refuses) and takes the
    // services down; with requestTermination the loop ends.
    virtual bool Terminate(bool requestTermination);
    virtual void Pause();
    virtual void Resume();
    virtual bool IsPaused() const;
    virtual bool OpenFile(const std::string& path);
    virtual Window* FindWindowByFilename(const std::string& path);
    virtual void BeginMenuTracking(Menu* menu);
    virtual void EndMenuTracking(Menu* menu);
    virtual bool IsTrackingMenu() const;
    virtual bool InitializeDataFolders();
    virtual void ApplyCursorVisibility();
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    // ---- Program entry and loop ------------------------------------------------------------
    // The program entry: answers the exit code.
    static int Run(int argc, char** argv);
    // Runs the loop until the running flag goes; answers the last message's parameter.
    int RunMessageLoop();
    // Handles one waiting message that is not user input; true when one was taken.
    bool ProcessPendingMessage();
    // Steps 2 and 3 of the loop for one message: the accelerator table of its window, then
    // the window procedure.
    static void DispatchMessage(const Platform::Message& message);
    // Ends the loop (any thread).
    static void RequestTermination();
    static bool IsRunning();

    // Creates the renderer of a window; with master it chooses the rendering API among the
    // registered back ends. samples: 0, 2, 4, 6 or 8.
    Renderer* CreateMasterContext(RenderWindow* window, int32_t samples, bool master);

    // ---- Window registry -------------------------------------------------------------------
    bool AddWindow(Window* window, bool show);
    bool RemoveWindow(Window* window);
    Window* GetWindowByName(const std::string& title) const;
    std::vector<Window*> GetWindowList() const;
    int GetWindowQuantity() const;
    int GetWindowsOfType(const RuntimeType& type, WindowRegistry& windows) const;
    Window* GetFrontWindow() const;
    Window* GetWindowUnderCursor(int32_t& x, int32_t& y) const;
    // A window's title changed: its entry moves (nothing for an unregistered window).
    void RetitleWindow(Window* window, const std::string& oldTitle);
    // Takes the window's entry out (Window::Unregister).
    void EraseWindow(Window* window);
    const WindowRegistry* GetRegistry() const { return m_registry.get(); }

    // ---- Cursor, keyboard, mouse ----------------------------------------------------------
    bool SetCursorType(int32_t type);
    int32_t GetCursorType() const { return m_cursorType; }
    void HideCursor(Window* window);
    void ShowCursor(Window* window);
    bool IsCursorShown() const { return m_cursorShown; }
    bool CaptureMouse(Window* window, const Rectangle* screenRect);
    bool ReleaseMouse();
    int32_t GetKeyModifiers() const;
    int32_t GetKeyState(int32_t key) const;
    int32_t GetMouseButton() const;
    static bool ModifiersMatch(int32_t a, int32_t b);

    // ---- Menus, styles, full screen, colours ------------------------------------------------
    // The first call hands out the shared Help menu, every later one a new "Help" menu.
    std::unique_ptr<Menu> CreateHelpMenu(Window* window);
    // The shared Help menu was detached from its window: the application lets it go.
    void ForgetHelpMenu(const Menu* menu);
    // The render windows' highlight, shadow and fade styles, made on first request; null
    // for any other name.
    Style* GetBuiltinStyle(const std::string& name, int32_t& cellSize);
    std::string GetAboutText() const;
    // The render window's renderer switches; a window that is not a render window: false.
    bool EnterFullScreen(Window* window);
    bool LeaveFullScreen(Window* window);
    static bool IsFullScreen() { return ms_fullScreen; }
    // The colour chooser, starting from the colour; true when a colour was chosen.
    bool SelectColor(ColorRGB& color);

    // Runs when Terminate takes the services down (the navigators' mode icons go); null
    // until the navigation code installs it.
    using ShutdownHook = void (*)();
    static void SetModeIconReset(ShutdownHook hook) { ms_modeIconReset = hook; }

    // ---- Messages and queries --------------------------------------------------------------
    void DisplayMessage(const std::string& text);
    [[noreturn]] void FatalErrorMessage(const std::string& text);
    // (save, cancelled) of the question before a modified window closes.
    void ConfirmWindowClose(Window* window, const std::string& name, bool& save, bool& cancelled);
    const std::string& GetName() const { return m_name; }
    std::string GetVersion() const;
    const std::string& GetDriverVersion() const { return m_driverVersion; }
    std::string GetPath() const;
    std::string GetDataPath(bool perUser) const;
    bool HasInitialized() const { return m_hasInitialized; }
    bool IsQuitting() const { return m_quitting; }
    bool GetUseCLI() const { return m_useCLI; }
    bool GetFilesGiven() const { return m_filesGiven; }
    // The files named on the command line, known from the start of Initialize on.
    const std::vector<std::string>& GetStartFiles() const { return m_startFiles; }
    RenderWindow* GetMasterWindow() const { return m_masterWindow; }
    Renderer* GetMasterRenderer() const { return m_masterRenderer; }
    float GetStartTime() const { return m_startTime; }

    // ---- Drag (ApplicationDrag.cpp) -----------------------------------------------------------
    // The one drag under way in the program: the window that holds it, its item and its
    // state (DRAG_NONE, DRAG_WINDOWS: among the program's windows, DRAG_SYSTEM: the desktop
    // drag loop runs for it as well, offering the item's object as a drag file).
    enum DragState : int32_t {
        DRAG_NONE = -1,
        DRAG_WINDOWS = 0,
        DRAG_SYSTEM = 1
    };
    using DragFiles = std::map<std::string, ObjectPointer<Object>>;
    // Records the drag; with system the desktop drag loop runs before it returns.
    bool BeginDrag(Window* window, DragItem* item, bool system);
    bool EndDrag();
    // The drag passes to the window: the old window hands it over (EndDragging(true,
    // true)), the new one continues it; StartDragging's answer.
    bool MoveDrag(Window* window);
    // Hands the item's image to the desktop drag while its loop runs.
    void UpdateDragImage();
    // Writes every drag file in path order; false at the first failure.
    bool WriteDragFiles();
    // The file written for one object: an image through the image export hooks (or its
    // own format), any other object as a native object file.
    static bool WriteDragFile(const std::string& path, Object* object);
    // The path offered for an object dragged out of the folder (which ends with '/').
    static std::string GetDragFileName(const Object* object, const std::string& folder);
    // $XDG_CACHE_HOME/<name>/drag/ (~/.cache when unset), and the fresh folder of one drag
    // inside it (made); EmptyDragFolder removes everything inside the first.
    std::string GetDragFolder() const;
    std::string MakeDragFileFolder();
    void EmptyDragFolder();
    // Empties the drag files and enters the item's object under its file name.
    void PrepareDragFiles();
    bool AddDroppedFile(const std::string& path);
    void ClearDroppedFiles() { m_droppedFiles.clear(); }
    const std::set<std::string>& GetDroppedFiles() const { return m_droppedFiles; }
    Window* GetDragWindow() const { return m_dragWindow; }
    DragItem* GetDragItem() const { return m_dragItem; }
    int32_t GetDragState() const { return m_dragState; }
    const DragFiles& GetDragFiles() const { return m_dragFiles; }
    // The desktop drag loop: runs until the drop ended (installed by DesktopDrag.cpp; no
    // loop runs without it).
    using SystemDragLoop = void (*)(Application& application);
    static void SetSystemDragLoop(SystemDragLoop loop) { ms_systemDragLoop = loop; }

    // ---- Script machines -------------------------------------------------------------------
    // The loader that every script machine runs for the framework: 1, or 0 after raising
    // "VirtualMachine cannot instantiate QOR.%s class!".
    static int RegisterScriptClasses(lua_State* state);
    // The classes registered by RegisterScriptClasses, in their order; each class fills its
    // slot at start-up, and an empty slot is skipped.
    using ClassLoader = int (*)(lua_State* state);
    static int GetScriptClassQuantity();
    static const char* GetScriptClassName(int slot);
    static bool SetScriptClass(const char* name, ClassLoader loader);
    static ClassLoader GetScriptClass(const char* name);

    // The application, or null.
    static Application* Get() { return ms_application; }
    // Whether Initialize and Terminate start and stop the engine's start-up list and fonts
    // (true; a process that runs the engine already, such as a test, clears it).
    static void SetStartsEngineServices(bool starts) { ms_startsEngine = starts; }

    // ---- Script binding state ---------------------------------------------------------------
    void*& ScriptBox() { return m_scriptBox; }
    VirtualMachine*& ScriptMachine() { return m_scriptMachine; }
    bool& ScriptRegisteredGlobal() { return m_scriptGlobal; }

protected:
    // The windows' renderers: the master context's renderer is shared with each.
    bool m_cursorShown = true;
    bool m_filesGiven = false;
    std::vector<std::string> m_startFiles;
    bool m_paused = false;
    bool m_menuTracking = false;
    int32_t m_cursorType = CT_DEFAULT;

private:
    // Restores and raises the first instance's window, or locks the instance; false for a
    // second instance.
    bool AcquireInstance();
    void ReleaseInstance();
    // Serves the raise requests of later instances (between messages).
    void ServeInstanceRequests();

    std::string m_name;
    bool m_useCLI;
    bool m_hasInitialized = false;
    bool m_quitting = false;
    float m_startTime = 0.0f;
    std::string m_driverVersion;
    RenderWindow* m_masterWindow = nullptr;  // counted
    Renderer* m_masterRenderer = nullptr;    // the master window's
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<FaceCatalog> m_faceCatalog;
    std::unique_ptr<Menu> m_helpMenu;
    bool m_helpMenuHandedOut = false;
    const Menu* m_sharedHelpMenu = nullptr;
    struct BuiltinStyle {
        ObjectPointer<Style> style;
        int32_t cellSize = 0;
    };
    std::map<std::string, BuiltinStyle> m_builtinStyles;
    int m_instanceLock = -1;
    int m_instanceSocket = -1;
    std::string m_instanceFolder;
    void* m_scriptBox = nullptr;
    VirtualMachine* m_scriptMachine = nullptr;
    bool m_scriptGlobal = false;

    Window* m_dragWindow = nullptr;
    DragItem* m_dragItem = nullptr;
    int32_t m_dragState = DRAG_NONE;
    DragFiles m_dragFiles;
    std::set<std::string> m_droppedFiles;
    uint32_t m_dragFolderSerial = 0;

    static Application* ms_application;
    static bool ms_startsEngine;
    static SystemDragLoop ms_systemDragLoop;
    static bool ms_fullScreen;
    static ShutdownHook ms_modeIconReset;
};

}  // namespace QOR

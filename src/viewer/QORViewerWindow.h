// QORViewerWindow: the viewer's window, a base window with the viewer's menu bar (File, View,
// Size, Anim and Help) and one 3D view ("user view") with a perspective and six orthographic
// navigators. A main viewer window is one whose root and user objects held no child when its
// menus were built: only it has the first part of the File menu, Open Recent, Quit and the
// Help menu, reads the Open Recent list from the configuration script and runs the start-up
// action. Script class QOR.QORViewerWindow: QORViewerWindowScript.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "viewer/OpenRecentMap.h"
#include "viewer/QORBaseWindow.h"
#include "viewer/RecentEntry.h"
#include "viewer/ViewerCommandState.h"

namespace QOR {

class CullState;
class FaceScriptTemplate;
class Light;
class LightingAtom;
class Menu;
class Navigator;
class QORSpatialView;
class Spatial;
class WireframeState;

class QORViewerWindow : public QORBaseWindow {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(QORViewerWindow)

public:
    // The start-up script that every viewer window runs in its script machine.
    static constexpr const char* STARTUP_SCRIPT = "boot.lua";

    QORViewerWindow(const std::string& title, const Rectangle& rect, Object* root, Object* user);
    ~QORViewerWindow() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Base start, menus, script class and "window", the Open Recent entries of the
    // configuration script (first main window), the view and its navigators, then the
    // start-up action (first main window started without files).
    bool OnInitialize() override;
    // Writes the configuration script when the window is the last viewer window (a main
    // window, full form) or is not a main window (short form), then stops the base window.
    // While a file opens (its import pumps messages, and a close may come among them) it
    // refuses: the close is asked again once the open has ended.
    bool OnTerminate() override;
    // Writes the configuration script of this window: the full form for a main window, the
    // short form otherwise.
    void WriteConfiguration();
    // The frame tick, handed to the view while it shows a scene.
    void OnTimer(double elapsedMilliseconds) override;
    // Paints; the first paint of the window's life posts CMD_VIEW_GRIDS.
    void OnDisplay() override;
    // Refreshes the menu item of the command from the window's situation; false for an id
    // without a rule.
    bool UpdateCommand(int32_t commandId) override;
    // The command handler (QORViewerWindowCommands.cpp): the base window's commands, then File >
    // Open (the file chooser, then OpenFile), the open-file road of CMD_OPEN_FILE (import, then
    // SetScene), the grids switch and the reset of the navigation mode. False when unhandled.
    bool OnCommand(int32_t commandId) override;
    bool IsOpenInProgress() const { return m_openInProgress; }
    // The viewer's names for its own ids, then the base window's and the framework's.
    std::string GetCommandName(int32_t commandId) override;
    // Asks the window to open the file: false, and the window showing it brought forward,
    // when another viewer window shows it already; otherwise CMD_OPEN_FILE is handled at
    // once (immediate) or posted.
    bool OpenFile(const std::string& path, bool immediate) override;
    // The progress callback that OpenFile installs (the user object is the window): every
    // report but an idle one goes to the view's progress display.
    static void OnProgress(void* window, double current, double total, int phase);

    // Builds the five menus of the bar and fixes the main-window flag; false when a menu
    // cannot be attached.
    bool BuildMenus();
    // Creates the 3D view with its navigators and adds it to the window; false when the view
    // cannot be added.
    bool SetupNavigators();
    // Replaces Open Recent with the entries, given oldest first, without looking at the
    // files; the newest ends at the top of the menu.
    void SetRecentEntries(const std::vector<RecentEntry>& entries);
    // The entries in the order the configuration keeps them: those the menu does not show in
    // ascending id, then the menu's from the bottom to the top (oldest first).
    std::vector<RecentEntry> GetRecentEntries() const;

    bool IsMainWindow() const { return m_mainWindow; }
    // The rectangle the configuration keeps (the base window's geometry rectangle).
    Rectangle GetConfigurationRect() const { return GetGeometryRect(); }
    // What the window shows now, as the menu rules read it.
    ViewerSituation GetSituation();
    QORSpatialView* GetView() const { return m_view.Get(); }
    const std::string& GetFileName() const { return m_fileName; }
    bool IsGalleryShown() const { return m_galleryShown; }
    // An image file of the next frame (Save As with an image type); false without an exporter.
    bool RequestFrameExport(const std::string& path);
    bool IsFirstDisplayDone() const { return m_firstDisplayDone; }
    // Returns once the window has been painted: a window never painted yet serves the window
    // system's messages until its first paint (so that it is drawn at the size and place the
    // window system gave it), two seconds at most, then is painted at once.
    void AwaitFirstDisplay();
    bool GetSceneCache() const { return m_sceneCache; }
    // The objects a script handed over with AssignScene; held until CMD_ASSIGN_SCENE runs.
    void SetPendingScene(Object* scene, Object* user);
    Object* GetPendingScene() const { return m_pendingScene.Get(); }
    Object* GetPendingUser() const { return m_pendingUser.Get(); }

    Menu* GetFileMenu() const { return m_fileMenu; }
    Menu* GetOpenRecentMenu() const { return m_openRecentMenu; }
    Menu* GetViewMenu() const { return m_viewMenu; }
    Menu* GetSizeMenu() const { return m_sizeMenu; }
    Menu* GetAnimMenu() const { return m_animMenu; }
    Menu* GetHelpMenu() const { return m_helpMenu; }

    // ---- Open Recent, scene cache and preferences -----------------------------------------------
    // The menu shows this many entries at most.
    static constexpr size_t RECENT_MENU_LIMIT = 250;
    // Adds the path's entry at the top of Open Recent or refreshes it (moves it to the top and,
    // with countVisit, counts a visit). thumbnail names a thumbnail to reuse (empty: a new
    // one); fileTime is not stored (the file's own time is); force admits a path that does not
    // exist; countVisit also gives a new entry to every other viewer window. False for a
    // missing file, a full id range or no free thumbnail name.
    bool AddRecentFile(const std::string& path, const std::string& thumbnail, int visits,
                       int64_t fileTime, bool force, bool countVisit);
    // Adds an entry as it is (a copy from another window): no check of the file.
    bool AddRecentRecord(const RecentEntry& entry);
    RecentEntry* FindRecentEntry(const std::string& path);
    bool GetRecentEntry(const std::string& path, RecentEntry& entry);
    int32_t FindRecentId(const std::string& path) const;
    // Removes the entry's menu item and its thumbnail file; erase drops the entry, otherwise
    // only its thumbnail name goes. With propagate, every other viewer window erases its entry
    // of the same path. False when no entry has the id.
    bool RemoveRecentEntry(int32_t id, bool erase, bool propagate);
    void ClearOpenRecent();
    void UpdateClearMenuLabel(size_t count);
    const OpenRecentMap& GetRecentMap() const { return m_recent; }
    // The entry whose thumbnail the view captures next (0: none), and where it goes.
    int32_t GetPendingThumbnail() const { return m_pendingThumbnail; }
    void SetPendingThumbnail(int32_t id) { m_pendingThumbnail = id; }
    std::string GetThumbnailPath(int32_t id) const;
    // "QORTopScenes/" in the per-user data folder (empty without an application).
    static std::string GetThumbnailFolder();
    // The content server of the default Open Recent entries.
    static constexpr const char* CONTENT_SERVER = "https://www.qor3d.net/content";
    // The cached native copy of an entry: the thumbnail's base name with ".qors".
    static std::string GetCachePath(const RecentEntry& entry);
    // Whether the copy exists and is not older than the scene file.
    static bool IsCacheValid(const std::string& cachePath, const std::string& scenePath);
    // Every Open Recent visit count becomes 0; with propagate, in every other main viewer window
    // too.
    void ResetVisits(bool propagate);
    // Deletes the thumbnails and cached copies of the Open Recent entries of the format groups
    // in the mask (1 Assimp, 2 FBX toolkit, 4 LightWave; 7 every entry); the number of entries
    // whose files were deleted.
    int PurgeSceneCache(uint32_t mask);
    // The preferences changed (mask bits 1 Assimp, 2 FBX toolkit, 4 LightWave, 8 Top Scenes).
    bool OnPrefsChanged(uint32_t mask, bool deferred);

    // ---- Opening scenes, Top Scenes, view commands ----------------------------------------------
    // Shows a scene: wraps a lone geometry or sky, adds the default lights to a scene without
    // lighting, repairs texture names, caches a foreign scene of a main window, gives the
    // scene the view states, hands it and the camera node to the view and builds the
    // animation menu. The references are released before the return. False without a scene.
    bool SetScene(Spatial* scene, Spatial* camera, bool gallery = false);
    void AddDefaultLights(Spatial* scene);
    void SetUserNode(Spatial* camera);
    void ShowSceneInView(Spatial* scene, bool moveCamera);
    static void FitNavigatorToScene(Navigator& navigator, Spatial* scene);
    // The animation entries of the root's controllers; the number of distinct names.
    int BuildAnimationMenu();
    void ClearAnimationMenu();
    // Takes the current scene's folder out of the search directories (main window, not
    // during the gallery); RestoreSearchDirectories puts them back.
    void ReleaseSceneFolder();
    void RestoreSearchDirectories();
    // Gives the scene new wireframe (off) and cull (back faces) states.
    void AttachViewStates(Spatial* scene);
    // The Top Scenes gallery of the Open Recent entries; its camera node goes to camera.
    ObjectPointer<Spatial> ShowTopScenes(ObjectPointer<Spatial>& camera);
    struct AnimationEntry {
        std::string name;
        int count = 0;
        bool active = false;
    };
    const std::map<int32_t, AnimationEntry>& GetAnimationEntries() const { return m_animations; }
    Light* GetDefaultLight(int index) const;  // 0 key, 1 fill, 2 back, 3 ambient
    bool HasOwnLighting() const { return m_ownLighting; }
    bool HasOwnBackground() const { return m_ownBackground; }
    WireframeState* GetWireframeState() const;
    CullState* GetCullState() const;
    const std::vector<std::string>& GetRemovedDirectories() const { return m_removedDirectories; }

    // ---- Secondary windows and the update check -------------------------------------------------
    // The About window, the Open URL and Software Update dialogs and the update check; false
    // for any other command.
    bool OnSecondaryWindowCommand(int32_t commandId);
    // Downloads the newest version's text from the maker's web server and compares it with
    // the program's version: a newer one posts CMD_SHOW_SWUPDATE_DIALOG, otherwise (or when
    // the download fails) a message says so. Only a main window checks.
    bool CheckForUpdates();
    // The version text of the last successful check (white space around it removed).
    const std::string& GetRemoteVersion() const { return m_remoteVersion; }
    // The address of the newest version's text: the web server followed by "software/version".
    static std::string GetVersionAddress();
    static constexpr const char* UPDATE_FAILED_MESSAGE =
        "Cannot check for updates at this time:\nthe network connection might be down or "
        "inactive!";
    static constexpr const char* NO_UPDATE_MESSAGE =
        "There are no available updates at this time:\nyou are using the latest application "
        "version.";

private:
    // ---- Opening scenes, Top Scenes, view commands (private) ------------------------------------
    // Once a scene has been drawn for more than 8 frames, the pending thumbnail is written at
    // half the view's size; a requested frame export is written at the next paint.
    void CaptureAfterDisplay();
    // Draws the view again into the back buffer, without showing it, and writes it.
    bool WriteViewImage(const std::string& path, float scale);
    // Takes the four lights of a scene that carries exactly the default lighting atoms on its
    // root (a cached copy) as the default lights; false for any other lighting.
    bool AdoptDefaultLights(Spatial* scene, const std::vector<LightingAtom*>& lighting);
    // Whether the thumbnail of the entry is due (the pending-thumbnail rule).
    bool ThumbnailDue(const RecentEntry& entry, bool refreshed) const;
    // A thumbnail name that no file of the cache folder and no entry uses; empty when none.
    std::string MakeThumbnailName() const;
    // Stores the entry under a new id with its menu item at the top; the id, or 0.
    int32_t InsertRecent(const RecentEntry& entry);
    // The native copy of an imported scene is written once the scene's first frame is shown
    // (or before another scene takes its place, or the window closes), as the scene was when
    // it was set: the view's own states are not part of it.
    void WriteSceneCache(Spatial* scene, Spatial* camera, const std::string& fileName);
    void WritePendingSceneCache();
    bool BuildTopScenesFace(int quantity, Spatial* gallery, int column, int row, double wallWidth,
                            const RecentEntry& entry, const FaceScriptTemplate& script);
    bool OnNewWindow();
    bool OnSaveAs();
    bool OnTopScenes();
    bool OnAssignScene();
    bool OnRecentEntry(int32_t id);
    bool OnViewCommand(int32_t commandId);
    bool OnAnimationEntry(int32_t id);
    bool OnAnimationCommand(int32_t commandId);
    bool OnAntialias(int32_t level);
    bool OnBackgroundColor();
    bool OnLoadAllResources();
    bool OnWindowSize(int32_t commandId);
    void ToggleLight(Light* light);
    void RequestRedisplay();
    // Runs the root's controllers again at the current scene time.
    void ReevaluateScene();

    // ---- Secondary windows and the update check (private) ---------------------------------------
    bool ShowAboutWindow();
    bool ShowPreferences();
    bool ShowURLDialog();
    bool ShowUpdateDialog();
    // Registers a new dialog at the geometry saved for its class; a refused dialog is
    // destroyed. The registered dialog, or null.
    Window* RegisterDialog(QORBaseWindow* dialog);

    std::string m_remoteVersion;

    // The menu of the window that holds the command's item, or null.
    Menu* FindMenuOf(int32_t commandId) const;
    // Runs the configuration script in the window's machine and takes its Open Recent
    // entries; the default (empty) list when it cannot run.
    void ReadConfiguration();
    // A background colour chosen by the user or read from the configuration, and the colour
    // the configuration keeps: the marker colour while none was chosen.
    void StoreBackgroundColor(const ColorRGBA& color);
    ColorRGBA GetStoredBackgroundColor();
    // The entries of the content server, for a first start without a configuration.
    void AddDefaultRecentEntries();
    // The commands of the handler, each answering whether it handled the id.
    bool OnOpenDialog();
    bool OnOpenFile();
    // The window's full redisplay followed by an immediate paint.
    void RedrawNow();

    static int ms_started;  // viewer windows started and not yet stopped

    bool m_mainWindow = false;
    bool m_started = false;
    bool m_galleryShown = false;
    bool m_sceneCache = false;
    bool m_firstDisplayDone = false;
    bool m_gridsSwitched = false;  // the first frame's switch of the grids is made or posted
    bool m_openInProgress = false;
    // An open's temporary memory is given back to the system after its first frame.
    bool m_returnFreeMemory = false;
    bool m_closeAfterOpen = false;
    std::string m_fileName;
    OpenRecentMap m_recent;
    bool m_moreItemAdded = false;
    int32_t m_pendingThumbnail = 0;
    bool m_ownLighting = true;
    bool m_ownBackground = false;
    bool m_backgroundChosen = false;
    bool m_resourcesLoaded = false;
    bool m_lightsAdopted = false;
    Light* m_lights[4] = {nullptr, nullptr, nullptr, nullptr};  // owned by their atoms
    ObjectPointer<Object> m_wireframeState;
    ObjectPointer<Object> m_cullState;
    std::map<int32_t, AnimationEntry> m_animations;
    std::vector<std::string> m_removedDirectories;
    std::vector<std::pair<int, int>> m_faceAtoms;
    unsigned m_sceneFrameStart = 0;  // the view's frame counter when the scene was shown
    // The scene whose native copy is due, its camera, its file and its root's global states as
    // they were before the view's states were attached.
    ObjectPointer<Object> m_cacheScene;
    ObjectPointer<Object> m_cacheCamera;
    std::string m_cacheFileName;
    std::vector<ObjectPointer<Object>> m_cacheRootStates;
    ObjectPointer<QORSpatialView> m_view;
    ObjectPointer<Object> m_pendingScene;
    ObjectPointer<Object> m_pendingUser;
    Menu* m_fileMenu = nullptr;
    Menu* m_openRecentMenu = nullptr;
    Menu* m_viewMenu = nullptr;
    Menu* m_frameRateMenu = nullptr;
    Menu* m_antialiasMenu = nullptr;
    Menu* m_lightsMenu = nullptr;
    Menu* m_sizeMenu = nullptr;
    Menu* m_animMenu = nullptr;
    Menu* m_animRateMenu = nullptr;
    Menu* m_helpMenu = nullptr;
};

// Whether the object is a Node with at least one filled child slot.
bool HoldsChild(const Object* object);

}  // namespace QOR

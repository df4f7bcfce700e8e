// QORViewerWindow: the viewer's window, a base window with the viewer's menu bar (File, View,
// Size, Anim and Help) and one 3D view ("user view") with a perspective and six orthographic
// navigators. A main viewer window is one whose root and user objects held no child when its
// menus were built: only it has the first part of the File menu, Open Recent, Quit and the
// Help menu, reads the Open Recent list from the configuration script and runs the start-up
// action. Script class QOR.QORViewerWindow: QORViewerWindowScript.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/QORBaseWindow.h"
#include "viewer/RecentEntry.h"
#include "viewer/ViewerCommandState.h"

namespace QOR {

class Menu;
class QORSpatialView;
class Spatial;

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
    bool OnTerminate() override;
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
    // Shows an imported scene in the view (the root object becomes the scene; a camera node
    // moves the user camera onto its camera) and resumes the application. False without a
    // scene or a view.
    bool SetScene(Spatial* scene, Spatial* camera, bool gallery = false);
    bool IsOpenInProgress() const { return m_openInProgress; }
    // The viewer's names for its own ids, then the base window's and the framework's.
    std::string GetCommandName(int32_t commandId) override;
    // Asks the window to open the file: false, and the window showing it brought forward,
    // when another viewer window shows it already; otherwise CMD_OPEN_FILE is handled at
    // once (immediate) or posted.
    bool OpenFile(const std::string& path, bool immediate) override;

    // Builds the five menus of the bar and fixes the main-window flag; false when a menu
    // cannot be attached.
    bool BuildMenus();
    // Creates the 3D view with its navigators and adds it to the window; false when the view
    // cannot be added.
    bool SetupNavigators();
    // Fills Open Recent with the entries (most recent first, up to the menu's limit).
    void SetRecentEntries(const std::vector<RecentEntry>& entries);
    const std::vector<RecentEntry>& GetRecentEntries() const { return m_recentEntries; }

    bool IsMainWindow() const { return m_mainWindow; }
    // The rectangle the configuration keeps (the base window's geometry rectangle).
    Rectangle GetConfigurationRect() const { return GetGeometryRect(); }
    // What the window shows now, as the menu rules read it.
    ViewerSituation GetSituation();
    QORSpatialView* GetView() const { return m_view.Get(); }
    const std::string& GetFileName() const { return m_fileName; }
    bool IsGalleryShown() const { return m_galleryShown; }
    bool IsFirstDisplayDone() const { return m_firstDisplayDone; }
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

    // ---- Secondary windows and the update check (private) ---------------------------------------
    bool ShowAboutWindow();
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
    bool m_openInProgress = false;
    std::string m_fileName;
    std::vector<RecentEntry> m_recentEntries;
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

// QORSpatialView: the 3D view of a viewer window ("user view"). On top of the spatial view it
// keeps the frame clock: the window's single periodic timer drives the frame ticks (a tick
// waits until the window has painted, so ticks never pile up), each tick advances the scene
// clock, sets the scene time with the per-frame update marks and keeps the window's "user"
// camera node on the current navigator's camera. It carries the logo, the optional software
// cursor and the command bar, and is published to the window's scripts as the global "view".
// Script class QOR.QORSpatialView: QORSpatialViewScript.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "navigation/SpatialView.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Camera;
class Icon;
class IconBar;
class Overlay;
class QORViewerWindow;
class Spatial;
class VirtualMachine;

class QORSpatialView : public SpatialView {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(QORSpatialView)

public:
    // The hints scene: a package whose scene root is a CameraNode.
    static constexpr const char* HINTS_FILE = "qorhints.qorz";
    // Frame interval when the preference gives none below 1 ms.
    static constexpr float DEFAULT_FRAME_INTERVAL = 8.0f;

    QORSpatialView(QORViewerWindow* window, const std::string& title, const Rectangle& rect);
    ~QORSpatialView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Registers the script class and publishes "view", takes the logo and the cursor, and
    // starts the frame timer when the window's root already holds content.
    bool OnInitialize() override;
    // Stops the frame timer, withdraws "view", then stops the spatial view.
    bool OnTerminate() override;
    // The frame tick: advances the scene clock and asks for a redraw.
    void OnTimer(double elapsedMilliseconds) override;
    // One frame: the spatial view, then the deferred timer start.
    void Draw(const Rectangle& clip) override;
    // With update, marks what changes this frame first; the animation rate scales the time
    // the scene sees while GetSceneTime keeps reporting unscaled seconds.
    double SetSceneTime(double time, bool update = true, bool force = false) override;
    double GetSceneTime() const override;
    // The command bar's commands go to the window's command handler; anything else to the
    // spatial view.
    void OnControlCommand(View* control, int32_t kind, int32_t commandId) override;

    // The window's periodic timer at the frame interval; false when it does not start.
    bool StartFrameTimer(bool resetClock);
    bool StopFrameTimer();
    // Ignored below 1 ms or when unchanged; a running timer restarts at the new interval.
    void SetFrameInterval(float milliseconds);
    float GetFrameInterval() const { return m_frameInterval; }
    bool IsFrameTimerRunning() const { return m_timerRunning; }
    // The next drawn frame starts the frame timer.
    void RequestStart() { m_startPending = true; }
    // Stops the frame timer and drops a pending start (a scene is about to be replaced).
    void HaltFrames();
    // The grids switch (the spatial view's reference grids), as the menus read it.
    void SetGridsShown(bool shown);
    bool GetGridsShown() const { return m_gridsShown; }

    void ResetClock();
    void SyncUserCamera(double seconds);
    void MoveUserToCamera(Camera* camera);
    // Whether neither the scene root (unless ignored) nor the user node holds a child.
    bool IsSceneEmpty(bool ignoreScene) const;

    double GetSceneClock() const { return m_sceneClock; }
    unsigned GetFrameCounter() const { return m_frameCounter; }
    double GetAnimationRate() const { return m_animationRate; }
    void SetAnimationRate(double rate) { m_animationRate = rate; }
    bool IsExporting() const { return m_exporting; }
    bool GetSceneScriptsEnabled() const { return m_sceneScripts; }
    bool GetUserScriptsEnabled() const { return m_userScripts; }
    void SetUserScriptsEnabled(bool on) { m_userScripts = on; }
    bool IsWelcomeShown() const { return m_welcomeShown; }
    bool GetShowTime() const { return m_showTime; }
    bool GetShowFrameRate() const { return m_showFrameRate; }
    bool GetShowCursor() const { return m_showCursor; }
    void SetShowTime(bool on) { m_showTime = on; }
    void SetShowFrameRate(bool on) { m_showFrameRate = on; }
    void SetShowCursor(bool on) { m_showCursor = on; }
    void SetSceneScriptsOn(bool on) { m_sceneScripts = on; }
    bool HasCursorImage() const { return m_cursor.Get() != nullptr; }
    Icon* GetLogo() const { return m_logo.Get(); }
    // The hints overlay (hidden until the hints command shows it).
    Overlay* GetHints() const { return m_hints.Get(); }
    void SetHintsShown(bool shown);
    IconBar* GetCommandBar() const { return m_commandBar.Get(); }
    // The spatials that the last update pass considered, deepest first.
    const std::vector<Spatial*>& GetUpdateList() const { return m_updateList; }
    // Rebuilt scene bookkeeping at the next update.
    void InvalidateUpdateList() { m_refreshUpdateList = true; }

    // ---- Status display and script events ----------------------------------------------------
    // Calls the key handler of the object under (x, y) ("KeyDown" or "KeyUp"); true when a
    // handler reported the key handled.
    bool FireKeyEvent(const char* eventName, int32_t key, int32_t x, int32_t y);
    // "Quit" to the owners of the started scripts.
    void SendQuitEvents(VirtualMachine* machine);

    // ---- Scene assignment and processing --------------------------------------------------------
    // Walks a scene after it was set.
    void ProcessScene(Spatial* scene, bool reset);
    void UpdateScene(bool userOnly, bool useSceneTime);

    // ---- Export, keys, help text and drops ------------------------------------------------------

private:
    // ---- Status display and script events (private) --------------------------------------------

    // ---- Scene assignment and processing (private) ---------------------------------------------

    // ---- Export, keys, help text and drops (private) -------------------------------------------

    QORViewerWindow* GetViewerWindow() const;
    // The command bar (Zoom Selected, Zoom Center) before the navigation bars.
    void BuildCommandBar();
    // Imports the hints scene and adds it as the hidden overlay "hints"; false when the file
    // is missing or its root is no CameraNode.
    bool LoadHints();
    Spatial* GetUserNode() const;
    size_t RefreshUpdateList();
    bool IsAnimated(Spatial* spatial) const;
    static void MarkForUpdate(Spatial* spatial);

    // Frame clock.
    float m_frameInterval = DEFAULT_FRAME_INTERVAL;
    bool m_timerRunning = false;
    double m_lastTickTime = 0.0;
    double m_sceneClock = 0.0;
    double m_pendingAdvance = 0.0;
    double m_sceneSeconds = 0.0;
    double m_previousSceneSeconds = 0.0;
    double m_exportFrameInterval = 0.0;
    double m_animationRate = 1.0;
    double m_reportedTime = 0.0;  // unscaled scene time while the rate is not 1
    unsigned m_frameCounter = 0;
    bool m_frameAdvanced = false;
    bool m_exporting = false;
    // Screen states.
    bool m_welcomeShown = true;
    bool m_startPending = false;
    bool m_blankNextFrame = false;
    bool m_showTime = true;
    bool m_showFrameRate = true;
    bool m_showCursor = false;
    bool m_gridsShown = true;
    // Scene bookkeeping.
    std::vector<Spatial*> m_updateList;
    bool m_refreshUpdateList = true;
    bool m_sceneScripts = true;
    bool m_userScripts = true;
    // Owned parts.
    ObjectPointer<Icon> m_logo;
    ObjectPointer<Icon> m_cursor;
    int32_t m_cursorX = -1, m_cursorY = -1;
    int32_t m_cursorWidth = 0, m_cursorHeight = 0;
    ObjectPointer<IconBar> m_commandBar;
    ObjectPointer<Overlay> m_hints;
};

}  // namespace QOR

// QORSpatialView: the 3D view of a viewer window ("user view"). On top of the spatial view it
// keeps the frame clock: the window's single periodic timer drives the frame ticks (a tick
// waits until the window has painted, so ticks never pile up), each tick advances the scene
// clock, sets the scene time with the per-frame update marks and keeps the window's "user"
// camera node on the current navigator's camera. A tick draws a frame only when the picture
// may differ from the last one: while something in the scene or its overlays moves, a camera
// transition, the help panel's slide, a movie or an export runs, or after input, a command, a
// script call or a frame drawn for another reason (one more frame then, so that what the tick
// itself brings along, the user node on the camera and the turned billboards, is shown too).
// A still scene thus costs no drawing, while its clock goes on; the time and frame-rate texts
// show the values of the last drawn frame. It carries the logo, the optional software cursor
// and the command bar, and is published to the window's scripts as the global "view".
// Script class QOR.QORSpatialView: QORSpatialViewScript.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "math/ColorRGBA.h"
#include "math/Vector3.h"

#include "navigation/SpatialView.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Bound;
class Camera;
class CameraNode;
class Icon;
class IconBar;
class LightNode;
class Navigator;
class Overlay;
class Picker;
class QORViewerWindow;
class SceneTraversal;
class Script;
class Spatial;
class TransparencySorter;
class VirtualMachine;
struct PickRecord;

class QORSpatialView : public SpatialView {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(QORSpatialView)

public:
    // The hints scene: a package whose scene root is a CameraNode.
    static constexpr const char* HINTS_FILE = "qorhints.qorz";
    // Frame interval when the preference gives none below 1 ms.
    static constexpr float DEFAULT_FRAME_INTERVAL = 8.0f;
    // The progress phase while no progress screen is up.
    static constexpr unsigned PROGRESS_IDLE = 9;

    QORSpatialView(QORViewerWindow* window, const std::string& title, const Rectangle& rect);
    ~QORSpatialView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Registers the script class and publishes "view", takes the logo and the cursor, and
    // starts the frame timer when the window's root already holds content.
    bool OnInitialize() override;
    // Stops the frame timer, withdraws "view", then stops the spatial view.
    bool OnTerminate() override;
    // The frame tick: advances the scene clock and asks for a redraw when a frame is due.
    void OnTimer(double elapsedMilliseconds) override;
    // Something on screen may have changed: the next frame tick draws.
    void NoteChange() { m_changeNoted = true; }
    // A redraw that does not come from a frame tick counts as a change.
    void RequestDisplay() override;
    // Frame ticks that had nothing to draw.
    uint64_t GetStillTicks() const { return m_stillTicks; }
    // Whether the spatial changes with time by itself: an active controller or an "Update"
    // handler.
    static bool MovesByItself(const Spatial* spatial);
    // One frame: the spatial view, then the deferred timer start.
    void Draw(const Rectangle& clip) override;
    // With update, marks what changes this frame first; the animation rate scales the time
    // the scene sees while GetSceneTime keeps reporting unscaled seconds.
    double SetSceneTime(double time, bool update = true, bool force = false) override;
    double GetSceneTime() const override;
    // The command bar's commands go to the window's command handler; anything else to the
    // spatial view. A navigator switch puts the user node on the new camera and sends "Warp";
    // over an empty view (once the window has been shown) the view is placed again as well.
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
    // The user node takes the current navigator's camera at the time, then the bounds are
    // tracked at its place.
    void SyncUserCamera(double seconds);
    // The user node jumps to the camera with its scripts held off (their switch is left as it
    // was), then the bounds are tracked at its new place. A null camera only tracks.
    void MoveUserToCamera(Camera* camera);
    // Whether neither the scene root (unless ignored) nor the user node holds a child.
    bool IsSceneEmpty(bool ignoreScene) const;
    // Gives the current navigator's camera (unless fixed) the projection that a frame of the
    // view's content area gives it, so that a scene framed before the view's first frame is
    // framed as one framed after it.
    void ProjectForContentArea();
    // Frames the whole scene for a scene that came without a camera. The scene change has
    // already put the bound in front of the camera; the perspective camera turns to the side
    // the faces turn to when every face shows it its back or its edge, and faces a flat scene
    // (thinner than a hundredth of its diameter) that it sees edge-on or nearly so. False when
    // there is nothing to frame.
    bool ZoomAll();

    double GetSceneClock() const { return m_sceneClock; }
    unsigned GetFrameCounter() const { return m_frameCounter; }
    double GetAnimationRate() const { return m_animationRate; }
    void SetAnimationRate(double rate) { m_animationRate = rate; }
    bool IsExporting() const { return m_exporting; }
    bool GetSceneScriptsEnabled() const { return m_sceneScripts; }
    bool GetUserScriptsEnabled() const { return m_userScripts; }
    bool IsWelcomeShown() const { return m_welcomeShown; }
    // An open that failed over an empty view: the welcome screen comes back (the failed
    // import's progress goes with it) and no frames run.
    void KeepWelcome() {
        HaltFrames();
        m_welcomeShown = true;
        m_progressPhase = PROGRESS_IDLE;
        m_progressDone = 0.0;
        m_progressTotal = 0.0;
        m_lastPercent = 0.0;
    }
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
    // "Quit" to the owners of the started scripts, last started first; the list is emptied.
    void SendQuitEvents(VirtualMachine* machine);

    // Script events of the input: the user node, then the object under the pointer below the
    // user node, then the one in the scene, then the navigation (QORSpatialViewEvents.cpp).
    bool OnKeyUp(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t buttons, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t notches, int32_t x, int32_t y,
                      int32_t modifiers) override;
    // While a scene is shown every left release reaches the view, so that the object pressed
    // and the user node hear it wherever the pointer went.
    bool AcceptsUntrackedRelease() const override;
    // The placement, then "Resize" to the overlays' camera nodes.
    void Fit(const Rectangle& parentRect) override;
    // The object under the window pixel (x, y): below the user node or in the scene. With
    // the pointer hidden the centre of the view is picked and written back. The ray and the
    // closest record with a parameter not below 0; false when nothing is hit.
    bool PickAt(int32_t& x, int32_t& y, PickRecord& record, Vector3f& origin, Vector3f& direction,
                bool userSide);
    // Whether the pixel lies in the view's rectangle inside its borders, clipped to what is
    // visible of the view.
    bool ContainsContentPoint(int32_t x, int32_t y) const;
    // The picker's filter: an object drawn as a pure mask (blending zero, one minus source
    // alpha) is not picked.
    static bool IsPickable(Spatial* spatial);
    // The position of the user's camera: "EnterBound" and "ExitBound" for the bounds it came
    // into or left since the last call.
    void TrackBounds(const Vector3f& position);
    // "Warp" on the user node with the current navigator's camera.
    bool FireWarp();
    // "Resize" on each overlay's camera node; false at the first one without a handler or
    // whose handler fails.
    bool FireResize(int32_t width, int32_t height);
    size_t GetStartedScriptQuantity() const { return m_startedScripts.size(); }
    const std::set<Spatial*>& GetEnteredBounds() const { return m_enteredBounds; }

    // Status texts over the view (QORSpatialViewStatus.cpp), drawn by Draw.
    void DrawTime(double seconds);
    void DrawFrameRate(double now, double previous);
    void DrawWelcome();
    void DrawProgress(double fraction);
    void DrawLogo(bool force);
    // A progress report of a download, an import or a clone (phase 0 to 9): drives the
    // progress screen while no scene runs.
    void OnProgress(double done, double total, unsigned phase);
    // System::ProgressCallback form of OnProgress; the user object is the view.
    static void ForwardProgress(void* view, double done, double total, int phase);
    // The navigator menu as wide as its widest item (at least 80 pixels).
    void FitNavigatorMenu();
    // "Time: [d:][hh:][mm:]ss.t" of the scene seconds.
    static std::string FormatTime(double seconds);
    // The progress line's verb and suffix of a phase ("" when it has none).
    std::string FormatProgressLine(const std::string& fileName) const;
    unsigned GetProgressPhase() const { return m_progressPhase; }
    double GetProgressDone() const { return m_progressDone; }
    double GetProgressTotal() const { return m_progressTotal; }
    double GetFrameRateValue() const { return m_frameRateValue; }
    int32_t GetLineHeight() const { return m_lineHeight; }
    bool IsStartPending() const { return m_startPending; }

    // ---- Scene assignment and processing --------------------------------------------------------
    // Walks a scene after it was set: camera nodes become fixed navigators, billboards and
    // texts get the renderer, and the scripts of the scene, the user node and the hints
    // start. With reset (or without a scene) the per-scene bookkeeping is emptied first.
    void ProcessScene(Spatial* scene, bool reset);
    // Geometric update of the scene (then SetScene without camera move) or, with userOnly,
    // of the user node alone; at the view's scene time when asked, else at no time.
    void UpdateScene(bool userOnly, bool useSceneTime);
    // Stops and restarts the clock around the new scene, sends "Quit" when the scene changes
    // without a camera move, retargets the transparency sorter and the script switches.
    // False without any scene or when the scene root is not a Node.
    bool SetScene(Spatial* scene, bool moveCamera = true) override;
    // Compiles and initialises the scripts of the traversal; true when every one started.
    bool StartScripts(VirtualMachine* machine, const SceneTraversal& traversal);
    // With rescanScene the sorter takes the scene (null: the current one) again; then the
    // overlays' sorters follow their cameras.
    bool RefreshTransparency(Spatial* scene, bool rescanScene);
    void SetSceneScriptsEnabled(bool on, bool alsoUser);
    void SetUserScriptsEnabled(bool on);
    // Adds the hints overlay again, last, and brings it up to date.
    bool ShowHints();
    const std::deque<ObjectPointer<Navigator>>& GetSceneNavigators() const {
        return m_sceneNavigators;
    }
    const std::deque<ObjectPointer<CameraNode>>& GetCameraNodes() const { return m_cameraNodes; }
    const std::deque<ObjectPointer<LightNode>>& GetLightNodes() const { return m_lightNodes; }
    TransparencySorter* GetTransparencySorter() const { return m_sorter.get(); }

    // ---- Export, keys, help text and drops ------------------------------------------------------
    // The key navigation switches, in the order scripts read and write them.
    enum KeySwitch : int {
        KS_ESCAPE = 0,       // Escape reaches the navigation
        KS_MODE = 1,         // Tab changes the navigation mode
        KS_PERSPECTIVE = 2,  // tool keys on a fixed navigator jump to the perspective one
        KS_GRAVITY = 3,      // 'f' switches between fly and walk
        KS_QUANTITY = 4
    };
    // The first block of the script byte buffer, in bytes.
    static constexpr int32_t BUFFER_FIRST_CAPACITY = 1 << 20;

    // Records a movie of the view at the path: the scene starts again at time 0 and every
    // frame tick advances it by exactly one movie frame, whatever the real time. Refused
    // while the welcome or progress screen is up or another export runs; true when running.
    bool StartMovieExport(const std::string& path);
    // Completes the movie (nothing without one) and logs where it went.
    void StopMovieExport(bool aborted);
    // The next drawn frame goes to the image file at the path, scaled; refused as a movie is.
    bool RequestFrameExport(const std::string& path, float scaleX, float scaleY);
    bool IsFrameExportPending() const { return m_frameExportPending; }
    const std::string& GetExportPath() const { return m_exportPath; }
    // Milliseconds of scene time per movie frame.
    double GetExportFrameInterval() const { return m_exportFrameInterval; }

    // The view's key rules (hints, Escape, centring, the perspective jump and the switches),
    // then the scripts' "KeyDown" handlers, then the navigation.
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    // Back to the perspective navigator ("TopScenes" while the gallery is shown); false when
    // it is current already or there is none.
    bool GoToPerspective();
    // The navigation mode whose tool of the first movable perspective navigator uses the key
    // (the user mode's tools first).
    bool FindToolKey(int32_t key, int& mode) const;
    // Appends the "KEYBOARD SHORTCUTS" section.
    void GetHelpText(std::string& text) override;
    // A main viewer window takes files dragged in from other programs; one dropped scene file
    // is opened.
    bool AcceptsDrag(DragItem* item) override;
    void OnDragDone(DragItem* item, View* source) override;
    bool GetKeySwitch(int which) const;
    void SetKeySwitches(const bool switches[KS_QUANTITY]);

    // The script byte buffer: emptied and freed by InitBuffer; AddToBuffer appends the first
    // count bytes of data (never more than size, the bytes there are), growing the block by
    // doubling; nothing is appended for a negative count or when the block cannot grow.
    void InitBuffer();
    void AddToBuffer(const char* data, size_t size, int32_t count);
    const char* GetBufferData() const { return m_buffer.get(); }
    int32_t GetBufferLength() const { return m_bufferLength; }
    int32_t GetBufferCapacity() const { return m_bufferCapacity; }

private:
    // ---- Status display and script events (private) --------------------------------------------
    // How a handler call went.
    enum HandlerOutcome {
        HANDLER_NONE,
        HANDLER_UNHANDLED,
        HANDLER_HANDLED,
        HANDLER_FAILED
    };
    // Finds the event's handler on the object (and its parents when asked) and calls it in the
    // view's machine with the holder first and then what push adds. A boolean result is the
    // handled flag; an error is logged through report (holder's name, error text).
    HandlerOutcome CallHandler(Spatial* object, const char* event, bool searchParents,
                               const std::function<int(lua_State*)>& push,
                               const std::function<void(const std::string&, const char*)>& report);
    VirtualMachine* GetEventMachine() const;
    // Calls the event's handler on the target (or a parent) with the target, the values, the
    // pointer position and the picked point; an error is logged as "holder:label(target,...)".
    bool FirePointerHandler(const char* event, const char* label, Spatial* target,
                            std::initializer_list<int32_t> values, int32_t x, int32_t y,
                            const Vector3f& point);
    bool FireMouseClick(Spatial* target, int32_t button, int32_t state, int32_t modifiers,
                        int32_t x, int32_t y, const Vector3f& point);
    bool FireMouseEvent(const char* event, Spatial* target, int32_t button, int32_t modifiers,
                        int32_t x, int32_t y, const Vector3f& point);
    bool FireMouseWheel(Spatial* target, int32_t direction, int32_t notches, int32_t modifiers,
                        int32_t x, int32_t y, const Vector3f& point);
    bool FireKeyHandler(const char* event, Spatial* target, int32_t key, int32_t x, int32_t y,
                        const Vector3f& point);
    void FireBoundEvent(const char* event, Spatial* bound, const Vector3f& position);
    // The click's road on one side (user node or scene), with that side's targets.
    bool ClickSide(bool userSide, int32_t button, int32_t state, int32_t x, int32_t y,
                   int32_t modifiers);
    bool MotionSide(bool userSide, int32_t buttons, int32_t x, int32_t y, int32_t modifiers);
    // Whether the rectangle (window pixels) meets the visible part of the view.
    bool IsRectVisible(const Rectangle& rect) const;
    // Draws the status text with its shadow (baseline y).
    void DrawShadowedText(const char* text, int32_t x, int32_t y);
    // The renderer's measure of a text in the view's font: (width, height).
    Vector3f MeasureText(const char* text, bool wide) const;
    void ClearSideTargets(bool userSide);

    // Progress screen.
    unsigned m_progressPhase = PROGRESS_IDLE;
    double m_progressDone = 0.0;
    double m_progressTotal = 0.0;
    double m_lastPercent = 0.0;
    double m_lastProgressPaint = 0.0;  // when the progress screen was last painted (ms)
    double m_importStart = 0.0;        // when the running import reported its start (ms)
    // 8-frame average of the frame rate.
    double m_frameRateSum = 0.0;
    double m_frameRateValue = 0.0;
    int32_t m_lineHeight = 0;
    ColorRGBA m_fontColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    Rectangle m_statusClip;
    // Event targets of each side: the press, the press a handler took, the hovered object.
    ObjectPointer<Spatial> m_userPress, m_userHandled, m_userHover;
    ObjectPointer<Spatial> m_scenePress, m_sceneHandled, m_sceneHover;
    // The Bound objects of the scene (deepest first) and those holding the last position.
    std::vector<ObjectPointer<Spatial>> m_boundObjects;
    std::set<Spatial*> m_enteredBounds;
    Vector3f m_lastTracked;
    // Scripts whose initialisation succeeded: their owners get "Reset" and "Quit".
    std::deque<ObjectPointer<Script>> m_startedScripts;
    std::unique_ptr<Picker> m_picker;
    // The software cursor's tint: white, red while a button is down.
    ColorRGBA m_cursorTint = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);

    // ---- Scene assignment and processing (private) ---------------------------------------------
    // Billboards and texts get the renderer; below the partial level the advanced atoms are
    // switched off (answers whether any was).
    bool PrepareTraversal(const SceneTraversal& traversal, bool switchAtoms);
    void SetScriptsByte(Spatial* root, bool on);
    // Traverses a side root (user node, hints) and starts its scripts.
    bool ProcessSide(Spatial* root, VirtualMachine* machine, bool belowPartial);

    std::unique_ptr<TransparencySorter> m_sorter;
    std::deque<ObjectPointer<Navigator>> m_sceneNavigators;
    std::deque<ObjectPointer<CameraNode>> m_cameraNodes;
    std::deque<ObjectPointer<LightNode>> m_lightNodes;

    // ---- Export, keys, help text and drops (private) -------------------------------------------
    // The render step: the scene (held back while a progress screen covers an old scene), the
    // software cursor, then the movie frame or the pending image of the finished frame.
    bool DrawScene() override;
    // Whether a progress screen covers the view's old scene.
    bool IsProgressCovering() const;
    // The 'C' and 'c' keys: the scene's bound in front of the camera ('c' also fills the view
    // with it). True when the key ends there (no scene to centre on).
    bool CenterOnScene(bool zoom);
    bool IsGalleryShown() const;

    bool m_frameExportPending = false;
    std::string m_exportPath;
    float m_exportScaleX = 1.0f, m_exportScaleY = 1.0f;
    bool m_keySwitches[KS_QUANTITY] = {true, true, true, true};
    std::unique_ptr<char[]> m_buffer;
    int32_t m_bufferLength = 0;
    int32_t m_bufferCapacity = 0;

    QORViewerWindow* GetViewerWindow() const;
    // The command bar (Zoom Selected, Zoom Center) before the navigation bars.
    void BuildCommandBar();
    // The spatial view's bar update, then the command bar leaves the navigation area while the
    // navigator is fixed (a scene camera: nothing to zoom) and comes back before the
    // navigation bars otherwise.
    void UpdateCommandBar() override;
    // Copies the source camera's place and axes into the user node's camera and attaches it
    // again at the time; nothing without either camera.
    void PlaceUserCamera(const Camera* source, double time);
    // Imports the hints scene and adds it as the hidden overlay "hints"; false when the file
    // is missing or its root is no CameraNode.
    bool LoadHints();
    // An orthographic hints camera sees the view in window pixels, or more when the hints
    // would not fit the view otherwise.
    void FitHintsCamera();
    Spatial* GetUserNode() const;
    size_t RefreshUpdateList();
    bool IsAnimated(Spatial* spatial) const;
    // Whether the frame tick that asks has a frame to draw (and takes the changes noted).
    bool IsFrameDue();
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
    // Drawing on change.
    bool m_changeNoted = true;
    bool m_inTick = false;
    bool m_tickFramePending = false;
    bool m_sceneMoving = false;  // by the last update pass
    bool m_wasMoving = false;    // at the previous tick: one frame more after motion ends
    uint64_t m_scriptCallsSeen = 0;
    uint64_t m_stillTicks = 0;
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
    // The split view that holds the command bar and the navigation bars (both views belong to
    // the navigation area).
    SplitView* m_commandSplitter = nullptr;
    View* m_navigationBars = nullptr;
    ObjectPointer<Overlay> m_hints;
    float m_hintsHalfWidth = 0.0f;  // the hints' extent around the view axis, camera units
    float m_hintsHalfHeight = 0.0f;
};

}  // namespace QOR

// SpatialView: the 3D view. It shows a scene root through the camera of its current
// navigator, culls the scene into the buckets of its embedded culler when a re-cull is
// pending and draws them each frame inside its content rectangle (the view inside borders of
// 4 pixels). Switching navigators blends the previous camera into the new one over
// GetTransitionTime seconds of scene time with the weight 0.5 - 0.5 cos(pi s).
//
// Navigators are listed in the order they were added; each takes a serial that only grows
// (the first 1) and the command id NAVIGATOR_COMMAND + serial. Selecting a navigator goes
// through that command (OnControlCommand), whether it comes from a script, the keys or the
// navigator menu. The navigation area over the view's top holds that menu, a bar of the
// current navigator's modes beside it and a bar of its tool icons at the right
// (SpatialViewNavigation.cpp).
//
// Decorations (SpatialViewDecorations.cpp): the ground and work-plane grids drawn into the
// scene, the grid scale label, the axes indicator, the crosshair of the first-person mode and
// a help panel sliding in over 0.33 s of scene time. With HDR on, the scene is drawn into a
// float target and copied back scaled by the exposure (SpatialViewHdr.cpp).
//
// Input: mouse, wheel and keys drive the current navigator's tools (drags put the cursor back
// where they started); the 25 ms tracking timer drives held keys in the modes that walk. Every
// handler answers true for what it did not take (the view is in presentation mode) and keeps
// the real outcome in WasLastEventHandled.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "navigation/Navigator.h"
#include "object/ObjectPointer.h"
#include "scene/Culler.h"
#include "ui/View.h"

namespace QOR {

class BucketManager;
class Camera;
class CoreEffect;
class FrameBuffer;
class IconBar;
class Menu;
class Overlay;
class PopupMenu;
class SimpleView;
class Spatial;
class SplitView;
class Style;
class Texture;
class TextLayout;
class TransparencySorter;

class SpatialView : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SpatialView)

public:
    static constexpr int32_t TOOL_COMMAND = 0xA000;
    static constexpr int32_t NAVIGATOR_COMMAND = 0xA200;
    static constexpr int32_t MODE_COMMAND = 0xA400;
    // The navigator menu's item of the attached overlay at a 1-based position (outside
    // presentation mode only).
    static constexpr int32_t OVERLAY_COMMAND = 0xA600;
    static constexpr int32_t BORDER = 4;
    static constexpr float TRACKING_INTERVAL_MS = 25.0f;
    static constexpr float DEFAULT_TRANSITION_TIME = 2.0f;
    // The event code of a chosen menu item.
    static constexpr int32_t MENU_ITEM_CHOSEN = 4;

    SpatialView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                ColorRGBA backgroundColor);
    ~SpatialView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    bool OnTerminate() override;

    // ---- View operations replaced --------------------------------------------------------
    void Draw(const Rectangle& clip) override;
    void ResetDisplayState() override;
    // Icon spacing and sizes for the navigation bars and the side of the axes indicator;
    // other parts are ignored.
    void SetSize(int32_t part, int32_t size) override;
    int32_t GetSize(int32_t part) const;
    void OnControlCommand(View* control, int32_t kind, int32_t commandId) override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnKeyUp(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t buttons, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t notches, int32_t x, int32_t y,
                      int32_t modifiers) override;
    // The keys of a drag hovering the view reach the navigator's bindings (OnKeyDown).
    bool TakesDragTimerKeys() const override { return true; }
    // On showing, the navigation mode is applied again; on hiding, its effects are removed.
    void OnShow() override;
    void OnHide() override;
    // The navigation area keeps the width of rect (script Fit).
    void Fit(const Rectangle& rect) override;
    // A left-button release ends a tool drag even when the press went elsewhere.
    bool AcceptsUntrackedRelease() const override;
    // A drag holds every button it uses.
    bool ReleasesAllButtons() const override;
    // The modes that hold the pointer leave through Escape.
    bool EscapesOnRelease() const override;

    // ---- Navigators ----------------------------------------------------------------------
    // False for a navigator already present or null. The first one added becomes current.
    bool AddNavigator(Navigator* navigator);
    bool RemoveNavigator(Navigator* navigator);
    bool RenameNavigator(Navigator* navigator, const std::string& name);
    // Index in list order, 0-based; false beyond the list.
    bool SelectNavigatorAt(int index);
    // The first navigator whose name equals name; false when none does.
    bool SetNavigator(const std::string& name);
    bool SetNavigationMode(int mode, bool applyToAll = false);
    int GetNavigationMode() const { return m_navigationMode; }
    Navigator* GetNavigator() const { return m_navigator; }
    int GetNavigatorQuantity() const { return int(m_navigators.size()); }
    Navigator* GetNavigatorAt(int index) const;
    // The command id of the navigator at the index (NAVIGATOR_COMMAND + serial), 0 beyond.
    int32_t GetNavigatorCommand(int index) const;
    int GetDefaultNavigator() const { return m_defaultNavigator; }
    // The navigator menu's items, one per navigator in list order.
    Menu* GetNavigatorMenu() const;
    PopupMenu* GetNavigatorMenuView() const { return m_navMenu; }
    void SetNavigatorMenuStyle(Style* style);
    // The bars shown for the current navigator (null when it has none).
    IconBar* GetCurrentToolBar() const { return m_currentToolBar; }
    IconBar* GetCurrentModeBar() const { return m_currentModeBar; }
    SplitView* GetNavigationArea() const { return m_navArea; }

    // ---- Frame state ---------------------------------------------------------------------
    void SetTransitionTime(float seconds) { m_transitionTime = seconds; }
    float GetTransitionTime() const { return m_transitionTime; }
    bool IsTransitionActive() const { return m_transitionActive; }
    // Whether the help panel is sliding in or out at the view's scene time.
    bool IsHelpSliding() const;
    // Stops a running camera transition: the current camera shows from the next frame on.
    void CancelTransition() {
        m_transitionStart = -std::numeric_limits<double>::infinity();
        m_transitionActive = false;
    }
    float GetTransitionWeight() const { return m_transitionWeight; }
    Culler& GetCuller() { return m_culler; }
    Spatial* GetScene() const { return m_scene.Get(); }
    bool IsRecullPending() const { return m_recullPending; }
    const Rectangle& GetContentRect() const { return m_contentRect; }
    // The camera the last frame was drawn through (made when transitions are on).
    Camera* GetLastFrameCamera() const { return m_lastFrameCamera.Get(); }
    void SetSceneVisible(bool visible) { m_sceneVisible = visible; }
    void SetOverlaysVisible(bool visible) { m_overlaysVisible = visible; }
    void SetDrawChildren(bool draw) { m_drawChildren = draw; }
    bool WasLastEventHandled() const { return m_lastEventHandled; }
    int GetDragTool() const { return m_dragTool; }
    bool IsDragging() const { return m_dragging; }
    uint32_t GetTrackingTimer() const { return m_trackingTimer; }
    float GetHdrExposure() const { return m_hdrExposure; }

    // ---- HDR -------------------------------------------------------------------------------
    // The scene is drawn into a float target and copied back scaled by the exposure. True.
    bool SetHDR(bool enable);
    bool IsHDR() const { return m_hdrEnabled; }
    Texture* GetHdrTexture() const { return m_hdrTexture.Get(); }
    FrameBuffer* GetHdrFrameBuffer() const { return m_hdrFrameBuffer; }

    // ---- Decorations -----------------------------------------------------------------------
    void SetShowGrids(bool show) { m_showGrids = show; }
    void SetShowScale(bool show) { m_showScale = show; }
    void SetShowAxes(bool show) { m_showAxes = show; }
    bool GetShowScale() const { return m_showScale; }
    bool GetShowAxes() const { return m_showAxes; }
    bool IsHelpShown() const { return m_helpShown; }
    void ShowHelp(bool show);
    float GetGridSpacing() const { return m_gridSpacing; }
    int GetGroundGridLines() const { return m_groundGrid.lineCount; }
    int GetWorkPlaneGridLines() const { return m_workPlaneGrid.lineCount; }
    // The text of the scale label for a grid spacing and a scale level.
    static std::string FormatScaleLabel(float spacing, int level);
    int GetHelpPanelHeight() const { return m_helpHeightCurrent; }
    float GetHelpPanelAlpha() const { return m_helpAlphaCurrent; }
    const Rectangle& GetScaleRect() const { return m_scaleRect; }

    // ---- Overlays ------------------------------------------------------------------------
    // Adding, removing and clearing rebuild the overlays' items of the navigator menu (after
    // the navigators' own), which a view in presentation mode does not show.
    bool AddOverlay(Overlay* overlay);
    bool RemoveOverlay(Overlay* overlay);
    void ClearOverlays();
    int GetOverlayQuantity() const { return int(m_overlays.size()); }
    // The overlay at the index in drawing order, null beyond the list.
    Overlay* GetOverlayAt(int index) const {
        return index >= 0 && index < GetOverlayQuantity() ? m_overlays[size_t(index)].Get()
                                                          : nullptr;
    }

    // ---- The view's own virtual operations, in their order ----------------------------------
    virtual void RequestRender(bool recull);
    // True; a derived view may refuse a scene.
    virtual bool SetScene(Spatial* scene, bool moveCamera = true);
    // Returns the previous scene time.
    virtual double SetSceneTime(double time, bool update = true, bool force = false);
    virtual double GetSceneTime() const;
    virtual void SetBucketContext(TransparencySorter* context);
    virtual void RedrawIfVisible(Object* object);
    virtual bool IsPresentationMode() const;
    virtual void Render(CoreEffect* effect);
    virtual void OnBeforeRender(BucketManager* buckets);
    virtual void DrawScaleLabel();
    virtual void DrawAxesIndicator();
    virtual void DrawCrosshair();
    virtual void DrawBlackboard();
    virtual void UpdateProjection(Camera* camera, Navigator* navigator, float aspect,
                                  const Rectangle& rect);
    // False without a navigator; true otherwise, drawn or not.
    virtual bool DrawScene();
    virtual void DrawExtras();
    virtual void ExtensionHook(int32_t a, int32_t b);
    virtual void DrawAttachedOverlays(bool selectedOnly);
    virtual bool DrawOverlay(Overlay* overlay, bool flag);
    virtual bool UpdateOverlay(Overlay* overlay, bool flag);
    virtual void DrawHelpPanel();
    virtual Camera* BeginCamera();
    virtual void ComputeVisibleSet(Camera* camera);
    virtual void OnNavigatorChanged();
    virtual void RefreshHelpText();
    // Marks the overlay items of the selected overlays; nothing in presentation mode.
    virtual void UpdateOverlayMenuStates();
    virtual void GetHelpText(std::string& text);
    virtual void ReapplyNavigationMode();
    virtual void SuspendNavigationMode();
    // Refreshes the navigation area's bars for the current navigator and mode.
    virtual void UpdateCommandBar();

    // Reference grids (built by the navigator) drawn into the scene.
    void DrawGrids();
    void UpdateWorkPlaneGrid(Camera* camera);

private:
    struct NavigatorEntry {
        ObjectPointer<Navigator> navigator;
        int32_t serial = 0;
        IconBar* toolBar = nullptr;  // owned by the bar area
        IconBar* modeBar = nullptr;  // owned by the menu area
    };
    // A grid in a plane: the rows of cells the navigator found in view.
    struct GridRecord {
        GridRecord() = default;
        GridRecord(const GridRecord&) = delete;
        GridRecord& operator=(const GridRecord&) = delete;
        ~GridRecord() { delete[] rows; }
        Matrix3f orientation;
        int32_t firstRow = 0;
        int32_t lineCount = -1;
        int32_t* rows = nullptr;
        int32_t capacity = 0;
        bool edgeOn = false;
    };

    static void CopyCameraState(Camera& target, const Camera& source);
    static float NearOf(const Camera& camera);
    static float FarOf(const Camera& camera);
    void BuildNavigationArea();
    bool BuildBars(Navigator* navigator, NavigatorEntry& entry);
    void WidenMenuFor(const std::string& name);
    IconBar* MakeBar(const std::string& title, const std::string& hint);
    bool ComputeGridRecord(GridRecord& record, Camera* camera, float* lens);
    void DrawGrid(const GridRecord& record, const ColorRGBA& fill, const ColorRGBA& rowLine,
                  const ColorRGBA& columnLine, bool flip, const Plane3f& plane);
    bool PrepareHdr();
    void BeginHdr();
    void EndHdr(bool depthCopy);
    void ReleaseHdrBuffers();

    void SwitchToSerial(int32_t serial);
    void StartTransition(Navigator* previous, Navigator* next);
    void BuildFrameCamera(Camera* target, Camera* start, Camera* current, float w) const;
    void ApplyTool(int tool, int32_t dx, int32_t dy);
    void EndTracking();
    void StopDrag();
    void MoveCursorTo(int32_t x, int32_t y);
    void ReadCursor(int32_t& x, int32_t& y) const;
    bool AnyOverlayVisible() const;
    void RebuildOverlayMenuItems();
    bool HandleKeyBinding(int32_t key, bool down);
    bool IsTypedSpecialCode(int32_t key) const;

    // Scene and time
    ObjectPointer<Spatial> m_scene;
    double m_sceneTime;
    bool m_recullPending = true;
    bool m_sceneVisible = true;
    bool m_overlaysVisible = true;
    Culler m_culler;
    bool m_drawChildren = true;

    // Navigators
    std::vector<NavigatorEntry> m_navigators;
    int32_t m_nextMenuSerial = 1;
    int32_t m_currentSerial = 0;
    Navigator* m_navigator = nullptr;
    Navigator* m_previousNavigator = nullptr;
    int m_defaultNavigator = -1;
    int m_navigationMode = Navigator::NM_ICON;

    // Pointer interaction
    bool m_dragging = false;
    int m_dragTool = -1;
    int m_trackingTool = -1;
    uint32_t m_trackingTimer = 0;
    int32_t m_savedCursor[2] = {0, 0};
    int32_t m_lastCursor[2] = {0, 0};
    float m_blackboardCursor[2] = {0.0f, 0.0f};
    bool m_lastEventHandled = false;
    bool m_pointerCaptured = false;

    // Camera transition
    float m_transitionTime = DEFAULT_TRANSITION_TIME;
    double m_transitionStart = -1.0;
    ObjectPointer<Camera> m_transitionCamera;
    ObjectPointer<Camera> m_lastFrameCamera;
    bool m_transitionActive = false;
    float m_transitionWeight = -1.0f;
    float m_lensNear = -1.0f, m_lensFar = -1.0f;
    float m_startNear = -1.0f, m_startFar = -1.0f;

    // Projection and rectangles
    Rectangle m_contentRect;
    Rectangle m_clipRect;
    Rectangle m_renderRect;
    Rectangle m_letterboxRect;
    float m_verticalExtentFactor = 0.0f;

    // Navigation area (children of the view; the container holds them)
    SplitView* m_navArea = nullptr;
    SplitView* m_navMenuSplitter = nullptr;
    SimpleView* m_navMenuArea = nullptr;
    SimpleView* m_navBarArea = nullptr;
    PopupMenu* m_navMenu = nullptr;
    IconBar* m_currentToolBar = nullptr;
    IconBar* m_currentModeBar = nullptr;
    int32_t m_partSizes[VP_COUNT] = {0, 0, 1, 1, 0, 0, 16, 16, 0, 0, 48};

    // Decorations
    bool m_showGrids = true;
    bool m_showScale = true;
    bool m_showAxes = true;
    GridRecord m_groundGrid;
    GridRecord m_workPlaneGrid;
    float m_gridSpacing = 0.0f;
    int32_t m_gridDistance = 30;
    int32_t m_gridDistanceOffset = 0;
    int m_dominantAxis = 1;
    bool m_workPlaneHorizontal = false;
    bool m_cameraAbove = false;
    bool m_gridsEnabled = true;
    int m_scaleLevel = 0;
    Rectangle m_scaleRect;
    ObjectPointer<Camera> m_axesCamera;
    bool m_helpShown = false;
    std::unique_ptr<TextLayout> m_helpText;
    // The lines of the help text in each of its columns, as many as the view's height allows.
    int32_t HelpRows() const;
    int32_t m_helpLineHeight = 0;
    int32_t m_helpMargin = 4;
    double m_helpAnimStart;
    int32_t m_helpHeightStart = 0, m_helpHeightCurrent = 0, m_helpHeightTarget = 0;
    float m_helpAlphaStart = 0.0f, m_helpAlphaCurrent = 0.0f, m_helpAlphaTarget = 0.0f;

    // HDR
    bool m_hdrEnabled = false;
    bool m_hdrBuffersMade = false;
    FrameBuffer* m_hdrFrameBuffer = nullptr;
    ObjectPointer<Texture> m_hdrTexture;
    float m_hdrExposure = 1.0f;
    float m_savedViewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Attached overlays
    std::vector<ObjectPointer<Overlay>> m_overlays;
    std::map<int32_t, Transformation> m_selectedOverlays;
    // How many overlay items the navigator menu holds (OVERLAY_COMMAND + 1 onwards).
    int32_t m_overlayMenuItems = 0;
};

}  // namespace QOR

// Navigator: the camera controller of a 3D view. It owns (or steers a copy of) a camera, keeps
// a pivot point and an ordered list of tools; each tool turns an input step (a mouse drag, a
// wheel tick, a held key) into one kind of camera change: rotation, translation, optical zoom
// or a move of the pivot. Tools belong to one of four navigation modes; the view asks which
// tool a button, modifier set or key selects in its mode and applies it (UseTool), and its
// key timer walks the camera with the held keys (UseActiveKeyTools).
//
// Walking: with collision on, camera moves sweep a sphere (or, with gravity on, an upright
// capsule from the foot to the eye) against the triangles of the scene and slide along what
// they hit (NavigatorCollision.cpp, the per-triangle tests in NavigatorSweep.cpp); with gravity
// the body falls towards the gravity plane, jumps and crouches.
//
// Also here: the axis map (an image that tells how a drag maps to rotation axes), the
// crosshair, a saved camera checkpoint, the reference-grid footprint (NavigatorGrid.cpp) and
// the help text of the bindings (NavigatorHelp.cpp). The process keeps one icon per navigation
// mode, shared by all navigators. Script class QOR.Navigator: NavigatorScript.cpp.
//
// Units: rotation steps in radians (a 100-pixel drag at speed 1 turns one radian), fields of
// view in degrees, fall times in seconds, tick lengths in milliseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "math/Matrix3.h"
#include "math/Plane3.h"
#include "math/Rectangle.h"
#include "math/Transformation.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "navigation/CameraCheckpoint.h"
#include "navigation/CollisionTriangle.h"
#include "navigation/NavigatorTool.h"
#include "navigation/SweepContact.h"
#include "navigation/SweptVolume.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "platform/KeyCodes.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Geometry;
class Icon;
class Image;
class Spatial;

class Navigator : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_SCRIPT_CLASS(Navigator)

public:
    enum NavigationMode : int32_t {
        NM_ICON = 0,
        NM_FPS = 1,
        NM_BLACKBOARD = 2,
        NM_USER = 3,
        NM_QUANTITY = 4,
        NM_ALL = 4  // an argument that stands for all four modes
    };
    // Types 3 and 4 have no script names.
    enum ToolType : int32_t {
        TT_ROTATE = 0,
        TT_TRANSLATE = 1,
        TT_ZOOM = 2,
        TT_ROTATE_TRANSLATE = 3,  // rotate with action A, translate with action B
        TT_MOVE_PIVOT = 4,
        TT_QUANTITY = 5
    };
    enum ActionType : int32_t {
        AT_ACTION_A = 0,
        AT_ACTION_B = 1
    };
    enum AxisMode : int32_t {
        AM_X = 0,
        AM_Y = 1,
        AM_Z = 2,
        AM_PIVOT = 3
    };
    enum TransformMode : int32_t {
        TM_NONE = 0,
        TM_LOCAL = 1,
        TM_WORLD = 2,
        TM_PROJ_YZ = 3,
        TM_PROJ_XZ = 4,
        TM_PROJ_XY = 5,
        TM_PROJ = 6
    };
    // Anchors of the axis map: the View anchor family.
    enum AxisMapAnchor : int32_t {
        ANCHOR_NONE = 0,
        ANCHOR_CENTER = 1,
        ANCHOR_N = 2,
        ANCHOR_NE = 3,
        ANCHOR_E = 4,
        ANCHOR_SE = 5,
        ANCHOR_S = 6,
        ANCHOR_SW = 7,
        ANCHOR_W = 8,
        ANCHOR_NW = 9,
        ANCHOR_FIT = 10
    };
    // Modifier bits and mouse buttons of input events.
    enum InputCode : int32_t {
        KEY_SHIFT = Platform::MB_SHIFT,
        KEY_CONTROL = Platform::MB_CONTROL,
        KEY_ALT = Platform::MB_ALT,
        KEY_COMMAND = Platform::MB_COMMAND,
        MODIFIER_MASK = KEY_SHIFT | KEY_CONTROL | KEY_ALT | KEY_COMMAND,
        MOUSE_LEFT_BUTTON = 1,
        MOUSE_RIGHT_BUTTON = 2,
        MOUSE_MIDDLE_BUTTON = 16
    };

    // The script class's integer constants, ended by {"", -2}.
    static const ObjectConstant CONSTANTS[];

    // A navigator over the camera (null: one of its own, see Navigator.cpp). A fixed navigator
    // steers a copy of the camera and keeps the original as its fixed camera.
    Navigator(Camera* camera, bool perspective, bool fixed, int32_t tag);
    ~Navigator() override;

    // ---- Cameras ---------------------------------------------------------------------------

    Camera* GetCamera() const { return m_camera.Get(); }
    Camera* GetPivotCamera() const { return m_pivotCamera.Get(); }
    Camera* GetFixedCamera() const { return m_fixedCamera.Get(); }
    Icon* GetCrosshair() const { return m_crosshair.Get(); }
    int32_t GetTag() const { return m_tag; }
    // Frame and projection from source, or from the fixed camera when source is null.
    void CopyCamera(Camera* source);
    // The other navigator's camera state and pivot; false when either camera is missing or
    // the projections differ.
    bool CopyView(const Navigator& other);
    // The camera frame from a transformation (columns of its rotation: R, U, D).
    bool SetCameraTransformation(const Transformation& transformation);
    void FixCameraBounds();
    void UpdateCameraFrustum();
    void SaveCameraCheckpoint();
    const CameraCheckpoint& GetCameraCheckpoint() const { return m_checkpoint; }
    Vector3f GetCameraLocation() const;
    // Writes fovOrExtent only in the cases that change it; nothing without a fixed camera.
    void AdjustFov(float ratio, float& fovOrExtent, float& heightScale, float& widthScale) const;
    void SetPivot(const Vector3f& pivot, bool update);
    const Vector3f& GetPivot() const { return m_pivot; }
    float GetGlobalScale() const { return m_globalScale; }
    // The step factor of translations from the pivot camera (a != b: at distance b).
    void ComputeGlobalScale(float a, float b);
    float GetZoomFov() const { return m_zoomFov; }
    bool IsLandscape() const { return m_landscape; }
    void SetZoomFov(float zoomFov, bool landscape) {
        m_zoomFov = zoomFov;
        m_landscape = landscape;
    }

    // ---- Tools and bindings ----------------------------------------------------------------

    int AddTool(const std::string& name, int32_t type, Icon* icon, bool pivot,
                int32_t navigationMode, bool trackingTool, int32_t mouseButton, int32_t modifiers,
                const std::string& status);
    void SetupTool(int tool, int action, int32_t axis, int32_t transform, float speed,
                   int32_t positiveKey, int32_t negativeKey, float keySpeed);
    int GetToolQuantity() const { return static_cast<int>(m_tools.size()); }
    Icon* GetToolIcon(int tool) const;
    // Null for an index out of range.
    const NavigatorTool* GetTool(int tool) const;
    void SetToolKeyState(int tool, int action, bool positive, bool down);
    bool HasKeyBinding(int32_t key, int mode, int& tool, int& action, bool& positive) const;
    int HasButtonShortcut(int mode, int32_t button, int32_t modifiers) const;
    bool HasButton(int32_t button, int tool) const;
    int GetTrackingTool(int mode) const;
    void UpdateModeSupport();
    bool SupportsNavigationMode(int mode) const;
    bool ModeHasKeys(int mode) const;
    void SetKeyNavigation(int mode, bool on);
    void SetKeyGravity(int mode, bool on);
    bool IsKeyNavigationEnabled(int mode) const;
    bool IsGravityMode(int mode) const;
    bool GetIconToolsVisibility(int mode) const;
    void SetIconToolsVisibility(int mode, bool visible);
    // The tool the mouse wheel drives in a mode, negative for none.
    int GetWheelTool(int mode) const;
    void SetWheelTool(int mode, int tool);
    int GetViewMode() const { return m_viewMode; }
    void SetViewMode(int mode) { m_viewMode = mode; }
    // Appends (key, mode) for every key of the NM_USER tools, then of the NM_FPS tools.
    void CollectKeyBindings(std::deque<std::pair<int32_t, int32_t>>& queue) const;
    // The upper-case display name of a key or modifier code.
    static std::string GetKeyName(int32_t code);

    // The process-wide icon of a navigation mode (0..3); others are ignored / give null.
    static void SetNavigationModeIcon(int mode, Icon* icon);
    static Icon* GetNavigationModeIcon(int mode);

    // ---- Axis map and crosshair ------------------------------------------------------------

    bool AttachAxisMap(const std::string& imageName, int32_t anchor, const Rectangle& rect);
    Image* GetAxisMap() const { return m_axisMapImage.Get(); }
    const Rectangle& GetAxisMapRect(bool adjusted) const {
        return adjusted ? m_axisMapAdjustedRect : m_axisMapRect;
    }
    void ComputeAxisMapAdjustedRect(int32_t width, int32_t height);
    // Weights (x, y) of a position (x, y) in a view of size (width, height).
    Vector2f SampleAxisMap(const Rectangle& positionAndSize);
    bool SetCrosshairImage(const std::string& imageName);

    // ---- Walking settings ------------------------------------------------------------------

    bool SetCollisionEnabled(bool on);
    bool IsCollisionEnabled() const { return m_collisionEnabled; }
    bool SetGravity(bool enable, const Plane3f& plane, float acceleration, float height);
    void ResetGravity();
    // Copies plane and acceleration when given; answers whether gravity is on.
    bool GetGravity(Plane3f* plane, float* acceleration) const;
    void Jump();

    // The walking state that UseActiveKeyTools advances.
    float GetEyeHeight() const { return m_eyeHeight; }
    float GetMinEyeHeight() const { return m_minEyeHeight; }
    float GetMaxEyeHeight() const { return m_maxEyeHeight; }
    const Vector3f& GetFootPoint() const { return m_footPoint; }
    bool IsLanded() const { return m_landed; }
    bool IsAscending() const { return m_ascending; }
    bool IsStandUpBlocked() const { return m_standUpBlocked; }
    float GetFallTime() const { return m_fallTime; }
    float GetInitialSpeed() const { return m_initialSpeed; }
    float GetCollisionRadius() const { return m_collisionRadius; }
    float GetJumpHeight() const { return m_jumpHeight; }
    const Vector3f& GetGravityPlanePoint() const { return m_gravityPlanePoint; }

    // ---- Camera motion (NavigatorMotion.cpp) ------------------------------------------------

    // One step of a tool: signed steps of actions A and B (pixels, or +-1 / +-3 per key
    // tick); keyStep applies the key speeds; scene (or null) collides translations.
    void UseTool(int tool, int32_t stepA, int32_t stepB, bool keyStep, Spatial* scene, float scale);
    void ApplyRotation(int tool, const int32_t steps[2], bool keyStep, float scale);
    void ApplyTranslation(int tool, const int32_t steps[2], bool keyStep, Spatial* scene,
                          float scale);
    void ApplyZoom(int tool, const int32_t steps[2], bool keyStep, float scale);
    void ApplyPivotMove(int tool, const int32_t steps[2], bool keyStep, float scale);
    // One tick of key navigation in a mode; elapsedMs -1 uses the default step lengths.
    // True when the view changed.
    bool UseActiveKeyTools(int mode, bool fast, bool crouch, Spatial* scene, float elapsedMs);

    // ---- Grid footprint (NavigatorGrid.cpp) -------------------------------------------------

    // The cells of the grid plane inside the view: rows of (minColumn, maxColumn) pairs. The
    // frame's column 0 is the plane normal, column 1 the column direction, column 2 the
    // origin. rows is the caller's array of `capacity` integers, replaced (new[]) when too
    // small; null when there is no footprint (rows then left as they were).
    int32_t* ComputeGrid(const Matrix3f& frame, int32_t& firstRow, int32_t& rowCount, int32_t* rows,
                         int32_t& capacity, bool& edgeOn, float& cellSize, Camera* camera = nullptr,
                         float* depthBlend = nullptr);

    // ---- Help text (NavigatorHelp.cpp) ------------------------------------------------------

    // The bindings of a mode (0..3) in words, or of all four for 4; empty for other modes.
    std::string GetHelpText(int mode) const;
    bool DescribeToolAction(int tool, int action, std::string& actionWord, std::string& connector,
                            std::string& transformWord, std::string& axisWord) const;
    int GetEffectiveToolType(int tool, int action) const;

    // ---- Collision (NavigatorCollision.cpp, NavigatorSweep.cpp) -----------------------------

    // Collide and slide from `from` towards `to`; at most maxIterations sweeps. elapsedMs
    // below 0 stands for 10 ms.
    Vector3f MoveWithCollision(const Vector3f& from, const Vector3f& to, Spatial* scene,
                               int maxIterations, float elapsedMs);
    // One straight sweep; sets the contact state. It starts afresh: the previous contact
    // triangle is not passed over (only the iterations of MoveWithCollision do that).
    Vector3f CollideStep(const Vector3f& from, const Vector3f& to, Spatial* scene);
    Vector3f SweepAgainstScene(const Vector3f& from, const Vector3f& to, Spatial* scene);
    bool UpdateCollisionBox(const Vector3f& from, const Vector3f& to);
    static Vector3f ComputeSlideVector(const Vector3f& volumePoint, const Vector3f& trianglePoint,
                                       const Vector3f& move, const Vector3f& up, int feature,
                                       int part);
    static SweepContact TimeOfImpact(const SweptVolume& volume, const CollisionTriangle& triangle,
                                     float radius, float squaredRadius);
    // The three tests behind TimeOfImpact; spheres (lower, upper) only for a capsule.
    static SweepContact SweepFaceTest(const SweptVolume& volume, const CollisionTriangle& triangle,
                                      float radius, const bool* spheres = nullptr);
    static SweepContact SweepEdgeTest(const SweptVolume& volume, const CollisionTriangle& triangle,
                                      float radius, float squaredRadius,
                                      const bool* spheres = nullptr);
    static SweepContact SweepVertexTest(const SweptVolume& volume,
                                        const CollisionTriangle& triangle, float radius,
                                        float squaredRadius, const bool* spheres = nullptr);

    // The contact state of the last collision step.
    bool HasCollided() const { return m_collided; }
    Geometry* GetContactGeometry() const { return m_contactGeometry; }
    int GetContactTriangle() const { return m_contactTriangle; }
    int GetContactFeature() const { return m_contactFeature; }
    int GetContactPart() const { return m_contactPart; }
    const Vector3f& GetContactVolumePoint() const { return m_contactVolumePoint; }
    const Vector3f& GetContactTrianglePoint() const { return m_contactTrianglePoint; }
    const Plane3f& GetContactPlane() const { return m_contactPlane; }
    Camera* GetCollisionCamera() const { return m_collisionCamera.Get(); }
    Culler& GetCuller() { return m_culler; }

    // Navigation modes and tool actions counted here.
    static constexpr int MODE_QUANTITY = 4;
    static constexpr int ACTION_QUANTITY = 2;

private:
    bool IsValidTool(int tool) const { return tool >= 0 && tool < GetToolQuantity(); }
    static bool IsValidAction(int action) { return action == 0 || action == 1; }
    static bool IsValidMode(int mode) { return mode >= 0 && mode < MODE_QUANTITY; }
    bool IsPerspective() const { return m_camera && m_camera->Perspective; }
    // The signed amount of one action of a step (0 when skipped).
    float StepAmount(const NavigatorTool& tool, int action, int32_t step, bool keyStep,
                     float scale) const;
    const Vector3f& Up() const { return m_gravityPlane.Normal; }
    bool UsesCapsule() const;
    // One fall (or jump) step of elapsedMs (below 0: 10 ms) from p, h above the plane offset:
    // the sphere swept along up, with the contact state of that sweep. apexPassed tells that
    // the top of a jump was passed in this step; fallen receives p moved by the free fall.
    Vector3f FallStep(const Vector3f& p, float h, float elapsedMs, Spatial* scene, bool& apexPassed,
                      Vector3f& fallen);
    // One sweep of collide and slide: CollideStep, passing over the last contact triangle once.
    Vector3f SlideStep(const Vector3f& from, const Vector3f& to, Spatial* scene);
    // CollideStep with gravity switched off (a sphere swept); restored afterwards.
    Vector3f CollideStepAsSphere(const Vector3f& from, const Vector3f& to, Spatial* scene);
    // The steps of SweepAgainstScene, sharing the state of one sweep (NavigatorCollision.cpp).
    struct SweepPass;
    struct GeometrySweep;
    bool CollectCollisionGeometries(Spatial* scene);
    bool BeginSweep(SweepPass& pass) const;
    void PlaceSweep(const SweepPass& pass, Geometry* geometry, GeometrySweep& sweep);
    bool GatherCandidates(SweepPass& pass, Geometry* geometry);
    bool TestTriangle(SweepPass& pass, GeometrySweep& sweep, const Vector3f* v, int j);
    int FindFirstImpact(const SweepPass& pass, SweepContact& best) const;
    static void MeasureAlongMove(SweepPass& pass);
    Vector3f BlockAtStart(const SweepPass& pass, const SweepContact& best, bool atStart);
    Vector3f StopAtImpact(const SweepPass& pass, const SweepContact& best, int bestIndex);
    Vector3f GrazeAlong(const SweepPass& pass);
    void AppendModeHelp(int mode, std::string& text) const;
    void AppendActionLines(int tool, std::string& text) const;

    ObjectPointer<Camera> m_camera;
    ObjectPointer<Camera> m_pivotCamera;
    ObjectPointer<Camera> m_fixedCamera;
    int32_t m_tag = 0;
    std::vector<NavigatorTool> m_tools;
    Vector3f m_pivot{0.0f, 0.0f, 0.0f};
    float m_globalScale = 1.0f;
    float m_zoomFov = 0.0f;
    bool m_landscape = false;
    float m_initialNear = 0.0f;
    float m_initialFar = 0.0f;
    ObjectPointer<Icon> m_crosshair;
    CameraCheckpoint m_checkpoint;
    bool m_modeSupported[MODE_QUANTITY] = {true, false, false, false};
    bool m_modeHasKeys[MODE_QUANTITY] = {false, false, false, false};
    int32_t m_viewMode = NM_ICON;
    int32_t m_wheelTool[MODE_QUANTITY] = {-1, -1, -1, -1};
    bool m_keyNavigation[MODE_QUANTITY] = {false, false, false, false};
    bool m_keyGravity[MODE_QUANTITY] = {false, false, false, false};
    bool m_iconToolsVisible[MODE_QUANTITY] = {true, false, false, true};
    Culler m_culler;
    ObjectPointer<Image> m_axisMapImage;
    Rectangle m_axisMapRect;
    Rectangle m_axisMapAdjustedRect;
    int32_t m_axisMapAnchor = ANCHOR_NONE;
    bool m_axisMapArgb = false;

    bool m_collisionEnabled = false;
    bool m_gravityEnabled = false;
    float m_collisionRadius = 0.25f;
    float m_collisionRadiusSquared = 0.0625f;
    ObjectPointer<Camera> m_collisionCamera;
    bool m_collided = false;
    Vector3f m_contactVolumePoint{0.0f, 0.0f, 0.0f};
    Vector3f m_contactTrianglePoint{0.0f, 0.0f, 0.0f};
    Geometry* m_contactGeometry = nullptr;  // not counted
    int m_contactTriangle = -1;
    int m_contactFeature = -1;
    int m_contactPart = -1;
    Plane3f m_contactPlane;
    Plane3f m_gravityPlane{Vector3f(0.0f, 1.0f, 0.0f), 0.0f};
    Vector3f m_gravityPlanePoint{0.0f, 0.0f, 0.0f};
    float m_gravityAcceleration = 9.8f;
    float m_jumpHeight = 0.9375f;
    float m_initialSpeed = 0.0f;
    float m_fallTime = 0.0f;
    bool m_ascending = false;
    bool m_landed = false;
    bool m_standUpBlocked = false;
    Vector3f m_footPoint{0.0f, 0.0f, 0.0f};
    float m_eyeHeight = 0.25f;
    float m_minEyeHeight = 0.25f;
    float m_maxEyeHeight = 1.5f;
    // The triangles of the mesh being swept that its tree finds near the move (storage kept
    // between sweeps).
    std::vector<int32_t> m_nearTriangles;
    // The geometries the culler found for the sweep being made (storage kept between sweeps).
    std::vector<Geometry*> m_sweepGeometries;
    // The right axis of the last collision box (the capsule's grazing rule reads it).
    Vector3f m_collisionBoxRight{0.0f, 0.0f, 0.0f};
};

}  // namespace QOR

/*
 * Prepares a camera for interactive movement and decides which tool a key or mouse button selects.
 * m_camera is the camera that is moved, while m_pivotCamera shadows it with a depth range fitted
 * around m_pivot. After a camera change, FixCameraBounds records the depth range and
 * UpdateCameraFrustum derives new planes from that record and the pivot distance. AddTool returns
 * the index that SetupTool needs to bind keys, and both refresh the mode flags that collision,
 * gravity and jumping test. Collision has to be on before gravity is switched, and gravity
 * rewrites the transforms and speeds of the walking tools until it is switched off.
 */
#include "navigation/Navigator.h"
#include "math/Math.h"
#include "navigation/VectorChecks.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "platform/KeyCodes.h"
#include "system/System.h"
#include "ui/Icon.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(Navigator, "QOR.Navigator", Object)

namespace {

// The process-wide icons of the four navigation modes, each holding a reference.
ObjectPointer<Icon> g_modeIcons[Navigator::MODE_QUANTITY];

struct KeyName {
    int32_t code;
    const char* name;
};

// Compared in this order: the modifier codes first.
constexpr KeyName KEY_NAMES[] = {
    {MB_ALT, "alt"},          {MB_COMMAND, "cmd"},          {MB_CONTROL, "ctrl"},
    {MB_SHIFT, "shift"},      {KEY_ESCAPE, "esc"},          {KEY_TAB, "tab"},
    {KEY_LEFT_ARROW, "left"}, {KEY_RIGHT_ARROW, "right"},   {KEY_UP_ARROW, "up"},
    {KEY_DOWN_ARROW, "down"}, {KEY_HOME, "home"},           {KEY_END, "end"},
    {KEY_PAGE_UP, "page up"}, {KEY_PAGE_DOWN, "page down"}, {KEY_INSERT, "insert"},
    {KEY_DELETE, "delete"},   {KEY_BACKSPACE, "backspace"}, {KEY_ENTER, "enter"},
    {KEY_RETURN, "return"},
};

}  // namespace

const ObjectConstant Navigator::CONSTANTS[] = {
    {"NM_ICON", NM_ICON},
    {"NM_FPS", NM_FPS},
    {"NM_BLACKBOARD", NM_BLACKBOARD},
    {"NM_USER", NM_USER},
    {"TT_ROTATE", TT_ROTATE},
    {"TT_TRANSLATE", TT_TRANSLATE},
    {"TT_ZOOM", TT_ZOOM},
    {"AT_ACTION_A", AT_ACTION_A},
    {"AT_ACTION_B", AT_ACTION_B},
    {"AM_X", AM_X},
    {"AM_Y", AM_Y},
    {"AM_Z", AM_Z},
    {"AM_PIVOT", AM_PIVOT},
    {"TM_NONE", TM_NONE},
    {"TM_LOCAL", TM_LOCAL},
    {"TM_WORLD", TM_WORLD},
    {"TM_PROJ_YZ", TM_PROJ_YZ},
    {"TM_PROJ_XZ", TM_PROJ_XZ},
    {"TM_PROJ_XY", TM_PROJ_XY},
    {"TM_PROJ", TM_PROJ},
    {"", -2},
};

// ---- Construction and cameras -------------------------------------------------------------

Navigator::Navigator(Camera* camera, bool perspective, bool fixed, int32_t tag) : m_camera(camera) {
    // Created before anything else because FixCameraBounds uses the pivot camera without a null
    // test.
    m_pivotCamera = new Camera(perspective);
    // A fixed camera is kept as a template only: a separate camera is created and moved, and
    // CopyCamera(nullptr) fills it from the template.
    if (fixed) {
        m_fixedCamera = camera;
        m_tag = tag;
        m_camera = new Camera(perspective);
        CopyCamera(nullptr);
    }
    // Reached without a camera only when none was passed and fixed is false, so these default
    // frustums never replace a caller's own.
    if (!m_camera) {
        m_camera = new Camera(perspective);
        if (perspective) {
            m_camera->SetLocation(Vector3f(0.0f, 1.0f, 3.0f), false);
            m_camera->SetFrustum(60.0f, 1.0f, 0.01f, 10.0f, false);
        } else {
            m_camera->SetFrustumExtents(-5.0f, 5.0f, -5.0f, 5.0f, -5.0f, 5.0f, false);
        }
    }
    // Records the starting depth range, which later UpdateCameraFrustum calls take as their lower
    // limit.
    FixCameraBounds();
    UpdateModeSupport();
    if (m_camera->Perspective) {
        float upFov = 60.0f, aspect = 1.0f, dMin = 0.0f, dMax = 0.0f;
        m_camera->GetFrustum(upFov, aspect, dMin, dMax);
        // A square view (aspect exactly 1) does not count as landscape. The zoom angle is
        // horizontal: 60 degrees upward with aspect 2 gives about 98.2 degrees.
        m_landscape = aspect > 1.0f;
        // The horizontal angle, which the zoom tool turns back into upFov exactly.
        m_zoomFov = 2.0f * std::atan(std::tan(0.5f * upFov * Math<float>::DEG_TO_RAD) * aspect) *
                    Math<float>::RAD_TO_DEG;
    } else {
        float rMin, rMax, uMin, uMax, dMin, dMax;
        m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        m_zoomFov = 0.0f;
        // rMax / uMax equals the aspect only for extents centred on the view axis, such as the
        // default -5..5, which gives 1 and so not landscape.
        m_landscape = rMax / uMax > 1.0f;
    }
    SaveCameraCheckpoint();
    m_globalScale = 1.0f;
    m_footPoint = m_camera->GetLocation();
}

Navigator::~Navigator() = default;

// Takes over the pose, the projection kind and the sideways shape of the source, but keeps this
// camera's own depth range while the kind stays the same. A null source means the fixed camera;
// copying a camera onto itself does nothing.
void Navigator::CopyCamera(Camera* source) {
    Camera* from = source ? source : m_fixedCamera.Get();
    if (!from || !m_camera || from == m_camera.Get()) return;
    const bool kindChanged = m_camera->Perspective != from->Perspective;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    // Read before the projection changes, since dMin and dMax must still be this camera's own
    // depth range when they are written back below.
    m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    m_camera->SetAxes(from->GetDVector(), from->GetUVector(), from->GetRVector());
    m_camera->SetLocation(from->GetLocation());
    m_camera->Perspective = from->Perspective;
    m_pivotCamera->Perspective = from->Perspective;
    if (from->Perspective) {
        float fov, aspect, fromNear, fromFar;
        if (from->GetFrustum(fov, aspect, fromNear, fromFar)) {
            // A depth range from the other projection kind may be unusable here (an orthographic
            // near plane can be negative), so 1..2 stands in until the frustum is recomputed
            // below.
            m_camera->SetFrustum(fov, aspect, kindChanged ? 1.0f : dMin, kindChanged ? 2.0f : dMax);
        }
    } else {
        float fr0, fr1, fu0, fu1, fd0, fd1;
        from->GetFrustumExtents(fr0, fr1, fu0, fu1, fd0, fd1);
        m_camera->SetFrustumExtents(fr0, fr1, fu0, fu1, kindChanged ? -1.0f : dMin,
                                    kindChanged ? 1.0f : dMax);
    }
    // Only a change of kind replaces the depth range with a placeholder, so only then must the
    // record and the planes be rebuilt.
    if (kindChanged) {
        FixCameraBounds();
        UpdateCameraFrustum();
    }
}

// Shows the same view as another navigator. Both cameras must be of the same kind; otherwise
// nothing changes and the result is false.
bool Navigator::CopyView(const Navigator& other) {
    if (!m_camera || !other.m_camera || m_camera->Perspective != other.m_camera->Perspective) {
        return false;
    }
    Camera& source = *other.m_camera;
    CopyCamera(&source);
    m_zoomFov = other.m_zoomFov;
    m_landscape = other.m_landscape;
    const float distance =
        source.Perspective ? (other.m_pivot - source.GetLocation()).Length() : 0.0f;
    // The pivot is not copied but placed on the view axis at the other pivot's distance, so it
    // lies in the centre of the view even if the other one did not. Orthographic views put it at
    // the camera.
    m_pivot = source.GetLocation() + source.GetVVector() * distance;
    // The first call fits the planes to the new pivot, FixCameraBounds makes them the new record
    // but also gives the pivot camera the full range, and the second call narrows the pivot camera
    // again.
    UpdateCameraFrustum();
    FixCameraBounds();
    UpdateCameraFrustum();
    // The foot starts at the eye, the same state SetGravity sets when it gets no usable height.
    m_footPoint = source.GetLocation();
    m_eyeHeight = m_minEyeHeight;
    return true;
}

// Sets the pose from a transformation whose rotation columns 0, 1 and 2 are the R, U and D axes.
// All vectors are tested before anything is written, so a refused frame leaves the camera and
// pivot untouched.
bool Navigator::SetCameraTransformation(const Transformation& transformation) {
    if (!m_camera) return false;
    const Matrix3f& rotation = transformation.GetRotate();
    const Vector3f location = transformation.GetTranslate();
    const Vector3f d = rotation.GetColumn(2), u = rotation.GetColumn(1), r = rotation.GetColumn(0);
    if (!IsFiniteVector(location) || !IsFiniteVector(d) || !IsFiniteVector(u) ||
        !IsFiniteVector(r)) {
        System::Log("Navigator %s: a camera frame that is not finite is refused\n",
                    GetName().c_str());
        return false;
    }
    const float distance = (m_pivot - location).Length();
    m_camera->SetAxes(d, u, r);
    m_camera->SetLocation(location);
    // Keeps the distance measured from the new location but swings the pivot onto the view axis.
    // With the pivot at the origin, location (0, 0, 4) and D (1, 0, 0), the distance is 4 and the
    // pivot becomes (-4, 0, 4).
    m_pivot = m_camera->Perspective ? location - d * distance : location;
    UpdateCameraFrustum();
    FixCameraBounds();
    UpdateCameraFrustum();
    m_footPoint = location;
    m_eyeHeight = m_minEyeHeight;
    return true;
}

// Takes the camera's present depth range as the record that UpdateCameraFrustum widens from.
// Calling it after an update therefore makes the widened range the new minimum.
void Navigator::FixCameraBounds() {
    if (!m_camera) return;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    m_initialNear = dMin;
    m_initialFar = dMax;
    m_pivotCamera->Perspective = m_camera->Perspective;
    m_pivotCamera->SetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
}

void Navigator::UpdateCameraFrustum() {
    if (!m_camera) return;
    if (m_camera->Perspective) {
        const Vector3f d = m_pivot - m_camera->GetLocation();
        const float depth = std::fabs(m_camera->GetVVector().Dot(d));
        // A pivot in the plane of the eye gives no usable depth, so both frustums stay as they
        // are. Written as a negated comparison, the test also catches NaN.
        if (!(depth >= FLT_EPSILON)) return;
        float upFov, aspect, nearDistance, farDistance;
        if (!m_camera->GetFrustum(upFov, aspect, nearDistance, farDistance)) return;
        // The far plane lies twice as far as the pivot and the near plane at a hundredth of that:
        // a pivot 10 away with near 0.01 gives 20.01 and 0.2001.
        float farPlane = 2.0f * d.Length() + nearDistance;
        float nearPlane = farPlane * 0.01f;
        // Keeps the near plane above zero for a pivot very close to the eye, with the same ratio
        // of 1 to 100.
        if (nearPlane < FLT_EPSILON) {
            nearPlane = FLT_EPSILON;
            farPlane = nearPlane * 100.0f;
        }
        m_pivotCamera->SetFrustum(upFov, aspect, nearPlane, farPlane);
        // The camera, unlike the pivot camera, never gets a nearer far plane or a shorter range
        // than recorded. With a record of 0.001..10 and planes 0.1005..10.05, the near plane moves
        // back to 10.05 - 9.999 = 0.051.
        if (m_initialFar > farPlane) {
            farPlane = m_initialFar;
        } else if (farPlane - nearPlane < m_initialFar - m_initialNear) {
            nearPlane = farPlane - (m_initialFar - m_initialNear);
        }
        // Depth buffers keep about six decades of range.
        if (std::log10(farPlane / nearPlane) > 6.321f) {
            // Limits far / near to about 2.09 million by pushing the near plane out, so a far
            // plane at 10000 never has its near plane closer than about 0.0048.
            nearPlane = farPlane / std::pow(10.0f, 6.321f);
        }
        m_camera->SetFrustum(upFov, aspect, nearPlane, farPlane);
    } else {
        float rMin, rMax, uMin, uMax, dMin, dMax;
        m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        m_pivotCamera->SetFrustumExtents(rMin, rMax, uMin, uMax, uMin, -uMin);
        // Half the depth follows the view's lower extent but never drops below the recorded far
        // value. With a record of 5, zooming out to uMin = -20 gives -20..20, and zooming back in
        // returns to -5..5.
        const float h = std::max(-uMin, m_initialFar);
        m_camera->SetFrustumExtents(rMin, rMax, uMin, uMax, -h, h);
    }
}

void Navigator::SaveCameraCheckpoint() {
    if (!m_camera) return;
    m_checkpoint.Location = m_camera->GetLocation();
    m_checkpoint.RVector = m_camera->GetRVector();
    m_checkpoint.UVector = m_camera->GetUVector();
    m_checkpoint.DVector = m_camera->GetDVector();
    float* f = m_checkpoint.Frustum;
    // The array holds the limits in the order D, U, R, minimum before maximum, which differs from
    // the order of the arguments.
    m_camera->GetFrustumExtents(f[4], f[5], f[2], f[3], f[0], f[1]);
}

Vector3f Navigator::GetCameraLocation() const {
    return m_camera ? m_camera->GetLocation() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Navigator::AdjustFov(float ratio, float& fovOrExtent, float& heightScale,
                          float& widthScale) const {
    // Without a fixed camera none of the three outputs is written, so callers must initialise
    // them. An unusable ratio sets both scales to 1 and leaves the angle or extent alone.
    if (!m_fixedCamera) return;
    heightScale = 1.0f;
    widthScale = 1.0f;
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return;
    if (m_fixedCamera->Perspective) {
        float fov, aspect, dMin, dMax;
        if (!m_fixedCamera->GetFrustum(fov, aspect, dMin, dMax)) return;
        // A window wider than the fixed view keeps the angle: aspect 1.5 in ratio 2 gives a height
        // scale of 0.75.
        if (aspect < ratio) {
            heightScale = aspect / ratio;
        } else {
            // Widens the upward angle so that the horizontal angle stays that of the fixed camera:
            // 60 degrees with aspect 2 in a square window becomes about 98.2 degrees, with a width
            // scale of 0.5.
            fovOrExtent =
                2.0f * std::atan(std::tan(0.5f * fov * Math<float>::DEG_TO_RAD) * aspect / ratio) *
                Math<float>::RAD_TO_DEG;
            widthScale = ratio / aspect;
        }
        return;
    }
    float rMin, rMax, uMin, uMax, dMin, dMax;
    m_fixedCamera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    const float aspect = rMax / uMax;
    // The extent written is a half width for ratios above 1 and a half height otherwise. For rMax
    // 6 and uMax 4, ratio 2 gives 6 * 2 / 1.5 = 8 with height scale 0.75, and ratio 0.75 gives 4 *
    // 1.5 / 0.75 = 8 with width scale 0.5.
    if (ratio > 1.0f) {
        if (aspect / ratio > 1.0f) {
            widthScale = ratio / aspect;
        } else {
            fovOrExtent = rMax * ratio / aspect;
            heightScale = aspect / ratio;
        }
    } else if (aspect / ratio < 1.0f) {
        heightScale = aspect / ratio;
    } else {
        fovOrExtent = uMax * aspect / ratio;
        widthScale = ratio / aspect;
    }
}

// A pivot that is not finite is ignored. With update false the depth planes keep fitting the old
// pivot until UpdateCameraFrustum runs next.
void Navigator::SetPivot(const Vector3f& pivot, bool update) {
    if (!IsFiniteVector(pivot)) return;
    m_pivot = pivot;
    if (update) UpdateCameraFrustum();
}

// Sets the scale to a tenth of the larger visible side at a distance. The distance is b, unless a
// equals b, which selects the pivot camera's far plane; a has no other use. An upward angle of 60
// degrees, aspect 1 and distance 10 give a side of 11.55 and a scale of about 1.155.
void Navigator::ComputeGlobalScale(float a, float b) {
    float scale = 0.0f;
    if (m_pivotCamera->Perspective) {
        float upFov, aspect, nearDistance, farDistance;
        if (m_pivotCamera->GetFrustum(upFov, aspect, nearDistance, farDistance)) {
            const float distance = b != a ? b : farDistance;
            float half = 0.5f * upFov * Math<float>::DEG_TO_RAD;
            if (aspect > 1.0f) half = std::atan(std::tan(half) * aspect);
            scale = 2.0f * distance * std::tan(half);
        }
    } else {
        float rMin, rMax, uMin, uMax, dMin, dMax;
        m_pivotCamera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        scale = std::max(rMax - rMin, uMax - uMin);
    }
    // The lower bound keeps the scale above zero even when GetFrustum fails and the side stays 0.
    m_globalScale = std::max(scale * 0.1f, FLT_EPSILON);
}

// ---- Tools and bindings ---------------------------------------------------------------------

int Navigator::AddTool(const std::string& name, int32_t type, Icon* icon, bool pivot,
                       int32_t navigationMode, bool trackingTool, int32_t mouseButton,
                       int32_t modifiers, const std::string& status) {
    NavigatorTool tool;
    tool.Name = name;
    tool.Type = type;
    tool.ToolIcon = icon;
    tool.Pivot = pivot;
    tool.Status = status;
    tool.NavigationMode = navigationMode;
    tool.TrackingTool = trackingTool;
    tool.MouseButton = mouseButton;
    tool.Modifiers = modifiers;
    m_tools.push_back(std::move(tool));
    // The tracking flag and mouse button decide whether the mode is supported, so the flags must
    // follow each new tool.
    UpdateModeSupport();
    return GetToolQuantity() - 1;
}

void Navigator::SetupTool(int tool, int action, int32_t axis, int32_t transform, float speed,
                          int32_t positiveKey, int32_t negativeKey, float keySpeed) {
    if (!IsValidTool(tool) || !IsValidAction(action)) return;
    NavigatorTool& t = m_tools[size_t(tool)];
    t.Axis[action] = axis;
    t.Transform[action] = transform;
    // Saved as well, so that switching gravity off has the tool's own transform to restore.
    t.SavedTransform[action] = transform;
    t.Speed[action] = speed;
    t.PositiveKey[action] = positiveKey;
    t.NegativeKey[action] = negativeKey;
    t.KeySpeed[action] = keySpeed;
    // A new binding starts released; a key held under the old binding would otherwise still count
    // as down.
    t.PositiveDown[action] = false;
    t.NegativeDown[action] = false;
    UpdateModeSupport();
}

Icon* Navigator::GetToolIcon(int tool) const {
    return IsValidTool(tool) ? m_tools[size_t(tool)].ToolIcon.Get() : nullptr;
}

const NavigatorTool* Navigator::GetTool(int tool) const {
    return IsValidTool(tool) ? &m_tools[size_t(tool)] : nullptr;
}

// Records a key press or release for one direction of a tool's action. The latest press wins: it
// clears the opposite direction, while a release leaves the opposite one alone.
void Navigator::SetToolKeyState(int tool, int action, bool positive, bool down) {
    if (!IsValidTool(tool) || !IsValidAction(action)) return;
    NavigatorTool& t = m_tools[size_t(tool)];
    (positive ? t.PositiveDown : t.NegativeDown)[action] = down;
    if (down) (positive ? t.NegativeDown : t.PositiveDown)[action] = false;
}

// Finds the first tool, in the order of adding, with this key in exactly this mode. The three
// outputs are written only when the result is true.
bool Navigator::HasKeyBinding(int32_t key, int mode, int& tool, int& action, bool& positive) const {
    // Lets 'W' match a binding stored as 'w', so letter keys for these modes must be bound in
    // lower case. When folding is off, the code has to match exactly.
    const bool fold = ((mode == NM_FPS || mode == NM_USER) && m_keyNavigation[mode]) ||
                      (mode == NM_ALL && (m_modeSupported[NM_FPS] || m_modeSupported[NM_USER]));
    if (fold && key >= 'A' && key <= 'Z') key += 'a' - 'A';
    for (int i = 0; i < GetToolQuantity(); ++i) {
        const NavigatorTool& t = m_tools[size_t(i)];
        if (t.NavigationMode != mode) continue;
        for (int a = 0; a < ACTION_QUANTITY; ++a) {
            if (t.PositiveKey[a] == key || t.NegativeKey[a] == key) {
                tool = i;
                action = a;
                positive = t.PositiveKey[a] == key;
                return true;
            }
        }
    }
    return false;
}

int Navigator::HasButtonShortcut(int mode, int32_t button, int32_t modifiers) const {
    for (int i = 0; i < GetToolQuantity(); ++i) {
        const NavigatorTool& t = m_tools[size_t(i)];
        if (t.NavigationMode != mode || t.MouseButton != button) continue;
        // A tool without modifiers matches whatever is held, and the first match wins. A plain
        // left-button tool added before a CTRL+left one of the same mode therefore hides it; add
        // the specific one first.
        if (t.Modifiers == 0 || (t.Modifiers & MODIFIER_MASK) == (modifiers & MODIFIER_MASK)) {
            return i;
        }
    }
    return -1;
}

bool Navigator::HasButton(int32_t button, int tool) const {
    return IsValidTool(tool) && m_tools[size_t(tool)].MouseButton == button;
}

int Navigator::GetTrackingTool(int mode) const {
    if (mode == NM_ICON) return -1;
    for (int i = 0; i < GetToolQuantity(); ++i) {
        const NavigatorTool& t = m_tools[size_t(i)];
        if (t.NavigationMode == mode && t.TrackingTool) return i;
    }
    return -1;
}

// Rebuilds both flag tables from the tool list, so it has to run after every change to tools or
// bindings. Icon mode is always supported, the FPS and blackboard modes need a tracking tool, and
// user mode needs a tool with a mouse button.
void Navigator::UpdateModeSupport() {
    for (int m = 0; m < MODE_QUANTITY; ++m) {
        bool supported = m == NM_ICON;
        if (m == NM_FPS || m == NM_BLACKBOARD) supported = GetTrackingTool(m) >= 0;
        bool keys = false;
        for (const NavigatorTool& t : m_tools) {
            if (t.NavigationMode != m) continue;
            if (m == NM_USER && t.MouseButton >= 0) supported = true;
            for (int a = 0; a < ACTION_QUANTITY; ++a) {
                if (t.PositiveKey[a] >= 0 || t.NegativeKey[a] >= 0) keys = true;
            }
        }
        m_modeSupported[m] = supported;
        m_modeHasKeys[m] = keys;
    }
}

bool Navigator::SupportsNavigationMode(int mode) const {
    return IsValidMode(mode) && m_modeSupported[mode];
}

bool Navigator::ModeHasKeys(int mode) const { return IsValidMode(mode) && m_modeHasKeys[mode]; }

// NM_ALL or a negative mode switches every mode; other values outside the table change nothing.
void Navigator::SetKeyNavigation(int mode, bool on) {
    for (int m = 0; m < MODE_QUANTITY; ++m) {
        if (mode == m || mode == NM_ALL || mode < 0) m_keyNavigation[m] = on;
    }
}

void Navigator::SetKeyGravity(int mode, bool on) {
    for (int m = 0; m < MODE_QUANTITY; ++m) {
        if (mode == m || mode == NM_ALL || mode < 0) m_keyGravity[m] = on;
    }
}

// For NM_ALL the answer comes from the supported modes alone; the switches set by SetKeyNavigation
// are not consulted.
bool Navigator::IsKeyNavigationEnabled(int mode) const {
    if (mode == NM_FPS || mode == NM_USER) return m_keyNavigation[mode];
    if (mode == NM_ALL) return m_modeSupported[NM_FPS] || m_modeSupported[NM_USER];
    return false;
}

// A single mode needs both its key navigation and its gravity switch on, so SetKeyGravity alone
// has no effect here.
bool Navigator::IsGravityMode(int mode) const {
    if (mode == NM_FPS || mode == NM_USER) return m_keyNavigation[mode] && m_keyGravity[mode];
    if (mode == NM_ALL) return m_modeSupported[NM_FPS] || m_modeSupported[NM_USER];
    return false;
}

bool Navigator::GetIconToolsVisibility(int mode) const {
    return IsValidMode(mode) && m_iconToolsVisible[mode];
}

void Navigator::SetIconToolsVisibility(int mode, bool visible) {
    for (int m = 0; m < MODE_QUANTITY; ++m) {
        if (mode == m || mode == NM_ALL) m_iconToolsVisible[m] = visible;
    }
}

int Navigator::GetWheelTool(int mode) const { return IsValidMode(mode) ? m_wheelTool[mode] : -1; }

void Navigator::SetWheelTool(int mode, int tool) {
    if (IsValidMode(mode)) m_wheelTool[mode] = tool;
}

// Appends (key, mode) pairs to whatever the queue holds, user mode before FPS, and the negative
// key before the positive one. Negative codes mean unbound and are left out; duplicates stay.
void Navigator::CollectKeyBindings(std::deque<std::pair<int32_t, int32_t>>& queue) const {
    for (int mode : {int(NM_USER), int(NM_FPS)}) {
        for (const NavigatorTool& t : m_tools) {
            if (t.NavigationMode != mode) continue;
            for (int a = 0; a < ACTION_QUANTITY; ++a) {
                if (t.NegativeKey[a] >= 0) queue.emplace_back(t.NegativeKey[a], mode);
                if (t.PositiveKey[a] >= 0) queue.emplace_back(t.PositiveKey[a], mode);
            }
        }
    }
}

// Gives a name in capitals for display. Codes outside the table become "F1" to "F12", a single
// character above 32, or eight hex digits, so code 7 gives "00000007".
std::string Navigator::GetKeyName(int32_t code) {
    std::string name;
    for (const KeyName& entry : KEY_NAMES) {
        if (entry.code == code) {
            name = entry.name;
            break;
        }
    }
    if (name.empty()) {
        char text[16];
        if (code >= KEY_F1 && code <= KEY_F12) {
            std::snprintf(text, sizeof text, "f%d", code - KEY_F1 + 1);
        } else if (code > 32) {
            std::snprintf(text, sizeof text, "%c", static_cast<char>(code));
        } else {
            std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(code));
        }
        name = text;
    }
    // Folds the table's names and single letters alike, so 'w' and 'W' both read "W".
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

void Navigator::SetNavigationModeIcon(int mode, Icon* icon) {
    if (IsValidMode(mode)) g_modeIcons[mode] = icon;
}

Icon* Navigator::GetNavigationModeIcon(int mode) {
    return IsValidMode(mode) ? g_modeIcons[mode].Get() : nullptr;
}

// ---- Axis map and crosshair ------------------------------------------------------------------

bool Navigator::AttachAxisMap(const std::string& imageName, int32_t anchor, const Rectangle& rect) {
    // An empty name detaches the image, after which SampleAxisMap computes its result from the
    // pointer position alone. The failing returns below leave the previous image attached.
    if (imageName.empty()) {
        m_axisMapImage = nullptr;
        return true;
    }
    ImageCatalog* catalog = ImageCatalog::GetActive();
    Image* image = catalog ? catalog->Find(imageName) : nullptr;
    if (!image) {
        System::Log("Navigator %s: no axis-map image \"%s\"\n", GetName().c_str(),
                    imageName.c_str());
        return false;
    }
    // The sampling reads four bytes per texel.
    if (image->GetBytesPerPixel() != 4 || !image->GetData()) {
        System::Log("Navigator %s: the axis-map image \"%s\" has no 32-bit texels\n",
                    GetName().c_str(), imageName.c_str());
        return false;
    }
    m_axisMapImage = image;
    m_axisMapArgb = image->GetFormat() == Image::IT_ARGB8888;
    m_axisMapRect = rect;
    m_axisMapAdjustedRect = rect;
    m_axisMapAnchor = anchor;
    return true;
}

// Places the map in a window of the given size, with y growing downwards. A 64 x 64 map in 800 x
// 600 lands at (736, 536) for ANCHOR_SE and at (368, 268) for ANCHOR_CENTER. It starts from
// m_axisMapRect each time, so repeated calls do not drift; an anchor not listed keeps the
// rectangle's own corner.
void Navigator::ComputeAxisMapAdjustedRect(int32_t width, int32_t height) {
    const Rectangle& r = m_axisMapRect;
    const int32_t dx = width - r.width, dy = height - r.height;
    Rectangle a(r.x, r.y, r.width, r.height);
    switch (m_axisMapAnchor) {
        case ANCHOR_CENTER:
            a.x = dx / 2, a.y = dy / 2;
            break;
        case ANCHOR_N:
            a.x = dx / 2, a.y = 0;
            break;
        case ANCHOR_NE:
            a.x = dx, a.y = 0;
            break;
        case ANCHOR_E:
            a.x = dx, a.y = dy / 2;
            break;
        case ANCHOR_SE:
            a.x = dx, a.y = dy;
            break;
        case ANCHOR_S:
            a.x = dx / 2, a.y = dy;
            break;
        case ANCHOR_SW:
            a.x = 0, a.y = dy;
            break;
        case ANCHOR_W:
            a.x = 0, a.y = dy / 2;
            break;
        case ANCHOR_NW:
            a.x = 0, a.y = 0;
            break;
        case ANCHOR_FIT:
            a = Rectangle(0, 0, width, height);
            break;
        default:
            break;
    }
    m_axisMapAdjustedRect = a;
}

// Turns a pointer position into two signed strengths, horizontal then vertical, within -255..255.
// The argument packs two things: x and y are the position, width and height the size of the
// window.
Vector2f Navigator::SampleAxisMap(const Rectangle& r) {
    if (r.width <= 0 || r.height <= 0) return Vector2f(0.0f, 0.0f);
    Image* image = m_axisMapImage.Get();
    if (!image) {
        const float a = 2.0f * (1.0f - float(r.y) / float(r.height)) - 1.0f;
        const float b = 2.0f * (float(r.x) / float(r.width)) - 1.0f;
        auto weight = [](float v) {
            const float v2 = v * v;
            // The fourth power with the sign kept makes the middle gentle and the edges strong:
            // three quarters across gives b = 0.5 and 0.0625 * 255 = about 15.9, the right edge
            // 255.
            return (v < 0.0f ? -1.0f : v > 0.0f ? 1.0f : 0.0f) * v2 * v2 * 255.0f;
        };
        return Vector2f(weight(b), weight(a));
    }
    const int32_t imageWidth = image->GetWidth(), imageHeight = image->GetHeight();
    const unsigned char* data = image->GetData();
    if (imageWidth <= 0 || imageHeight <= 0 || !data) return Vector2f(0.0f, 0.0f);
    // A rectangle without a size takes on that of the image. This is stored, so it holds until
    // another map is attached.
    if (m_axisMapRect.width == 0 || m_axisMapRect.height == 0) {
        m_axisMapRect.width = imageWidth;
        m_axisMapRect.height = imageHeight;
    }
    ComputeAxisMapAdjustedRect(r.width, r.height);
    const Rectangle& a = m_axisMapAdjustedRect;
    if (a.width <= 0 || a.height <= 0 || r.x < a.x || r.y < a.y || r.x - a.x >= a.width ||
        r.y - a.y >= a.height) {
        return Vector2f(0.0f, 0.0f);
    }
    const float u = float(r.x - a.x) / float(a.width);
    // Flipped because the image's row 0 belongs at the bottom of the map while y grows downwards.
    const float v = 1.0f - float(r.y - a.y) / float(a.height);
    // Rounding can reach one past the end, which the clamp prevents: u = 0.999 in a 64 texel row
    // gives 64, held to 63.
    const int32_t column = std::clamp(int32_t(u * float(imageWidth) + 0.5f), 0, imageWidth - 1);
    const int32_t row = std::clamp(int32_t(float(imageHeight) * v + 0.5f), 0, imageHeight - 1);
    const unsigned char* c = data + (size_t(row) * size_t(imageWidth) + size_t(column)) * 4;
    // Each component is the difference of two opposing channels, so texels with equal channels
    // mean no movement. The two layouts keep these channels in different bytes.
    if (m_axisMapArgb) return Vector2f(float(c[2]) - float(c[1]), float(c[0]) - float(c[3]));
    return Vector2f(float(c[1]) - float(c[0]), float(c[3]) - float(c[2]));
}

bool Navigator::SetCrosshairImage(const std::string& imageName) {
    m_crosshair = new Icon(imageName, true, false);
    return true;
}

// ---- Walking settings ------------------------------------------------------------------------

bool Navigator::SetCollisionEnabled(bool on) {
    if (!m_modeSupported[NM_FPS] && !m_modeSupported[NM_USER]) return false;
    // Gravity has to go first: SetGravity refuses every call once collision is off, so the tools
    // could no longer get their transforms back.
    if (!on && m_gravityEnabled) {
        SetGravity(false, Plane3f(Vector3f(0.0f, 1.0f, 0.0f), 0.0f), 9.8f, -1.0f);
    }
    m_collisionEnabled = on;
    return true;
}

bool Navigator::SetGravity(bool enable, const Plane3f& plane, float acceleration, float height) {
    if (!m_collisionEnabled || (!m_modeSupported[NM_FPS] && !m_modeSupported[NM_USER])) {
        return false;
    }
    const Vector3f& n = plane.Normal;
    // A plane without a direction (or with values that are not numbers) has no up.
    if (!IsFiniteVector(n) || !std::isfinite(plane.Constant) || !(n.Length() > 1e-6f) ||
        !std::isfinite(acceleration)) {
        System::Log("Navigator %s: gravity needs a plane with a normal\n", GetName().c_str());
        return false;
    }
    const float c = plane.Constant;
    // Finds the point where the plane Normal . X = Constant crosses an axis on which the normal is
    // not zero: normal (0, 2, 0) with constant 4 gives (0, 2, 0).
    if (std::fabs(n.x) > 1e-6f) {
        m_gravityPlanePoint = Vector3f(c / n.x, 0.0f, 0.0f);
    } else if (std::fabs(n.y) > 1e-6f) {
        m_gravityPlanePoint = Vector3f(0.0f, c / n.y, 0.0f);
    } else {
        m_gravityPlanePoint = Vector3f(0.0f, 0.0f, c / n.z);
    }
    m_gravityPlane = plane;
    m_gravityAcceleration = acceleration;
    // With gravity already in the wanted state only the plane and acceleration change. Going on
    // would negate the AM_Z speeds a second time and save the projected transforms over the real
    // ones.
    if (enable == m_gravityEnabled) return true;
    const Vector3f location = GetCameraLocation();
    // The eye must be at least the collision radius above the plane. The normal is not normalised
    // here, so this and the foot offset are true distances only for a unit normal.
    if (enable && !(n.Dot(location - m_gravityPlanePoint) >= m_collisionRadius)) return false;
    m_gravityEnabled = enable;
    if (enable) {
        // A height at or below the minimum, such as -1, puts the foot at the eye. Otherwise it
        // lies below the eye: height 1.7 at (0, 5, 0) over a level floor gives (0, 3.3, 0).
        if (height > m_minEyeHeight) {
            m_eyeHeight = height;
            m_footPoint = location - n * height;
        } else {
            m_eyeHeight = m_minEyeHeight;
            m_footPoint = location;
        }
    }
    m_standUpBlocked = false;
    m_landed = false;
    // Changes the translating tools that have a key in a gravity mode. The key navigation and
    // gravity switches must be the same when gravity goes off as when it came on, or different
    // tools are restored than were changed.
    for (NavigatorTool& t : m_tools) {
        if (t.Type != TT_TRANSLATE || !IsGravityMode(t.NavigationMode)) continue;
        for (int a = 0; a < ACTION_QUANTITY; ++a) {
            if (t.PositiveKey[a] < 0 && t.NegativeKey[a] < 0) continue;
            if (enable) {
                t.SavedTransform[a] = t.Transform[a];
                // Only a normal whose y is exactly 1 uses the XZ projection; a sloping plane takes
                // the general one.
                t.Transform[a] = n.y == 1.0f ? TM_PROJ_XZ : TM_PROJ;
            } else {
                t.Transform[a] = t.SavedTransform[a];
            }
            // TM_LOCAL moves along the view direction, the projected modes along D.
            if (t.Axis[a] == AM_Z) t.Speed[a] = -t.Speed[a];
        }
    }
    return true;
}

void Navigator::ResetGravity() {
    if (!m_gravityEnabled) return;
    SetGravity(false, Plane3f(Vector3f(0.0f, 1.0f, 0.0f), 0.0f), 9.8f, -1.0f);
    SetGravity(true, m_gravityPlane, 9.8f, -1.0f);
}

// Either pointer may be null. The stored plane and acceleration are handed out even while gravity
// is off, so check the result.
bool Navigator::GetGravity(Plane3f* plane, float* acceleration) const {
    if (plane) *plane = m_gravityPlane;
    if (acceleration) *acceleration = m_gravityAcceleration;
    return m_gravityEnabled;
}

void Navigator::Jump() {
    if (!m_modeSupported[NM_FPS] && !m_modeSupported[NM_USER]) return;
    // Ignored while a jump is rising or its initial speed is still set, which prevents a second
    // jump in mid-air.
    if (!m_gravityEnabled || m_ascending || m_initialSpeed != 0.0f) return;
    m_ascending = true;
    m_landed = false;
    // The take-off speed that just reaches the jump height, from v * v = 2 * g * h: 9.8 and a
    // height of 1 give about 4.43.
    m_initialSpeed = std::sqrt(2.0f * m_gravityAcceleration * m_jumpHeight);
    m_fallTime = 0.0f;
}

}  // namespace QOR

// The viewer window's 3D view and its navigators: one perspective navigator with tools for the
// icon, first-person and user navigation modes, and six orthographic navigators named after
// the sides of the scene. The tables below are what the user navigates with.
#include <span>
#include <string>

#include "navigation/Navigator.h"
#include "navigation/SpatialView.h"
#include "platform/KeyCodes.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "system/System.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/UIStyle.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

using N = Navigator;
using namespace Platform;

// The tables pair this with modifiers 0, for tools that have no mouse binding of their own.
constexpr int32_t NO_BUTTON = -1;
constexpr int32_t ALT = N::KEY_ALT;
constexpr int32_t ALT_SHIFT = N::KEY_ALT + N::KEY_SHIFT;
constexpr int32_t ALT_CTRL = N::KEY_ALT + N::KEY_CONTROL;

// The native copy of a data image, shipped with the look, when there is one: it is read
// without the image's codec. Otherwise the image itself, base + extension.
std::string ShippedCopyOr(const std::string& base, const char* extension) {
    // "bbaxes" with ".tif" gives "bbaxes.qori" when System::GetPath finds that file and
    // "bbaxes.tif" when it doesn't. The bare name is returned, not the path that was found.
    const std::string native = base + ".qori";
    return System::GetPath(native.c_str()) ? native : base + extension;
}

// One motion of a tool (an axis of -1 leaves the action unset).
struct Action {
    int32_t axis = -1;
    int32_t transform = N::TM_NONE;
    // The sign sets the direction: BACK_X differs from LOCAL_X in nothing but its -1.
    float speed = 1.0f;
    // Both keys stay at -1 for motions without a key binding, such as LOCAL_X.
    int32_t positiveKey = -1;
    int32_t negativeKey = -1;
    float keyStep = 1.0f;
};

// One row of a tool table. The fields from name to status follow the order of AddTool's arguments,
// with the icon given by name and looked up on the way; the two actions are set afterwards through
// SetupTool.
struct ToolEntry {
    // Also the text AddTools compares to find the wheel tools, so renaming "pivot zoom",
    // "FPS_Pivot" or the orthographic "zoom" means changing the string in SetupNavigators too.
    const char* name;
    int32_t type;
    const char* icon;  // null: no icon
    bool pivot;
    int32_t mode;
    bool tracking;
    int32_t button;
    int32_t modifiers;
    const char* status;
    Action a;
    Action b;
};

constexpr Action LOCAL_X{N::AM_X, N::TM_LOCAL, 1.0f};
constexpr Action LOCAL_Y{N::AM_Y, N::TM_LOCAL, 1.0f};
constexpr Action LOCAL_Z{N::AM_Z, N::TM_LOCAL, 1.0f};
constexpr Action WORLD_Y{N::AM_Y, N::TM_WORLD, 1.0f};
constexpr Action PIVOT{N::AM_PIVOT, N::TM_NONE, 1.0f};
// The user tools pan and turn the other way round (the scene follows the pointer).
constexpr Action BACK_X{N::AM_X, N::TM_LOCAL, -1.0f};
constexpr Action BACK_Y{N::AM_Y, N::TM_LOCAL, -1.0f};
constexpr Action BACK_WORLD_Y{N::AM_Y, N::TM_WORLD, -1.0f};
// Its default axis of -1 makes SetupAction return at once. The zoom tools use it for both actions
// and so depend on their tool type alone.
constexpr Action NONE{};
// The key tools: walking one step per key repeat, looking ten.
constexpr Action USER_WALK{N::AM_Z, N::TM_LOCAL, 10.0f, KEY_UP_ARROW, KEY_DOWN_ARROW, 1.0f};
// Shared by USER_Look and FPS_Look, so a new speed or step here changes both modes.
constexpr Action LOOK_Y{N::AM_Y, N::TM_WORLD, -0.1f, KEY_RIGHT_ARROW, KEY_LEFT_ARROW, 10.0f};
// The key 'a' is also the negative key of FPS_STRAFE. The two belong to tools of different modes,
// NM_USER and NM_FPS.
constexpr Action USER_LOOK_X{N::AM_X, N::TM_LOCAL, 0.1f, 'a', 'z', 10.0f};
constexpr Action FPS_WALK{N::AM_Z, N::TM_LOCAL, 10.0f, 'w', 's', 1.0f};
constexpr Action FPS_STRAFE{N::AM_X, N::TM_LOCAL, 10.0f, 'd', 'a', 1.0f};
constexpr Action FPS_LOOK_X{N::AM_X, N::TM_LOCAL, 0.1f, KEY_UP_ARROW, KEY_DOWN_ARROW, 10.0f};
constexpr int32_t LEFT = N::MOUSE_LEFT_BUTTON;
constexpr int32_t RIGHT = N::MOUSE_RIGHT_BUTTON;

// clang-format off
// name, type, icon, pivot, mode, tracking, button, modifiers, status text, actions A and B.
constexpr ToolEntry PERSPECTIVE_TOOLS[] = {
    {"translate", N::TT_TRANSLATE, "NavigationTranslate", true, N::NM_ICON, false, LEFT, ALT_SHIFT,
     "LeftClick+Drag: Pan around the current viewing plane.", LOCAL_X, LOCAL_Y},
    {"rotate", N::TT_ROTATE, "NavigationRotate", true, N::NM_ICON, false, LEFT, ALT,
     "LeftClick+Drag: Rotate along the current axes.", WORLD_Y, LOCAL_X},
    {"pivot zoom", N::TT_TRANSLATE, "NavigationScale", false, N::NM_ICON, false, LEFT, ALT_CTRL,
     "LeftClick+Drag: Camera zoom centered on the pivot.", PIVOT, NONE},
    {"z move", N::TT_TRANSLATE, "View", true, N::NM_ICON, false, NO_BUTTON, 0,
     "LeftClick+Drag: Zoom along the current viewing direction.", LOCAL_Z, NONE},
    {"optical zoom", N::TT_ZOOM, "Zoom", false, N::NM_ICON, false, NO_BUTTON, 0,
     "LeftClick+Drag: Optical zoom on vertical field of view.", NONE, NONE},
    {"user_translate", N::TT_TRANSLATE, nullptr, true, N::NM_USER, false, LEFT, ALT_SHIFT,
     "Alt+Shift+LeftDrag: Pan around the viewing plane.", BACK_X, BACK_Y},
    {"user_rotate", N::TT_ROTATE, nullptr, true, N::NM_USER, false, LEFT, ALT,
     "Alt+LeftDrag: Rotate along the current axes.", BACK_WORLD_Y, LOCAL_X},
    {"user_zoom", N::TT_TRANSLATE, nullptr, false, N::NM_USER, false, LEFT, ALT_CTRL,
     "Alt+Ctrl+LeftDrag: Camera zoom centered on the pivot.", PIVOT, NONE},
    {"USER_Walk", N::TT_TRANSLATE, nullptr, true, N::NM_USER, false, NO_BUTTON, 0,
     "'w' or 's': User Walk.", USER_WALK, NONE},
    {"USER_Look", N::TT_ROTATE, nullptr, false, N::NM_USER, false, RIGHT, 0,
     "Cursor Keys: User Look.", LOOK_Y, USER_LOOK_X},
    {"FPS_Walk", N::TT_TRANSLATE, nullptr, true, N::NM_FPS, false, NO_BUTTON, 0,
     "'w' or 's': First Person Walk.", FPS_WALK, NONE},
    {"FPS_Strafe", N::TT_TRANSLATE, nullptr, true, N::NM_FPS, false, NO_BUTTON, 0,
     "'d' or 'a': First Person Strafe.", FPS_STRAFE, NONE},
    {"FPS_Look", N::TT_ROTATE, nullptr, true, N::NM_FPS, true, NO_BUTTON, 0,
     "Cursor Keys: First Person Look.", LOOK_Y, FPS_LOOK_X},
    {"FPS_Pivot", N::TT_MOVE_PIVOT, nullptr, true, N::NM_FPS, false, NO_BUTTON, 0,
     "", NONE, NONE},
};

// There is no NM_FPS tool here, and SetupNavigators gives these navigators neither key navigation
// nor collision. The user shortcuts differ from the perspective ones: Alt pans and Alt+Shift
// banks, where the perspective table has Alt rotate and Alt+Shift pan.
constexpr ToolEntry ORTHOGRAPHIC_TOOLS[] = {
    {"translate", N::TT_TRANSLATE, "NavigationTranslate", false, N::NM_ICON, false, LEFT, ALT_SHIFT,
     "LeftClick+Drag: Pan around the viewing plane.", LOCAL_X, LOCAL_Y},
    {"rotate", N::TT_ROTATE, "NavigationRotate", true, N::NM_ICON, false, LEFT, ALT,
     "LeftClick+Drag: Rotate along the current axes.", WORLD_Y, LOCAL_X},
    {"bank", N::TT_ROTATE, "Bank", true, N::NM_ICON, false, NO_BUTTON, 0,
     "LeftClick+Drag: Bank along the current view axis.", LOCAL_Z, NONE},
    {"zoom", N::TT_ZOOM, "NavigationScale", false, N::NM_ICON, false, LEFT, ALT_CTRL,
     "LeftClick+Drag: Zoom along the viewing direction.", NONE, NONE},
    {"user_translate", N::TT_TRANSLATE, nullptr, false, N::NM_USER, false, LEFT, ALT,
     "Alt+LeftDrag: Pan around the viewing plane.", BACK_X, BACK_Y},
    {"user_bank", N::TT_ROTATE, nullptr, false, N::NM_USER, false, LEFT, ALT_SHIFT,
     "Alt+Shift+LeftDrag: Bank along the current view axis.", LOCAL_Z, NONE},
    {"user_zoom", N::TT_ZOOM, nullptr, false, N::NM_USER, false, LEFT, ALT_CTRL,
     "Alt+Ctrl+LeftDrag: Zoom along the viewing direction.", NONE, NONE},
};
// clang-format on

struct OrthographicView {
    // Given to both the navigator and its camera.
    const char* name;
    Vector3f d, u, r;
};

// In each row the vectors have unit length, are perpendicular and satisfy r = u x d. For "Front",
// (0, 1, 0) x (0, 0, 1) = (1, 0, 0). A new row should keep the same handedness.
const OrthographicView ORTHOGRAPHIC_VIEWS[] = {
    {"Top", Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(1, 0, 0)},
    {"Bottom", Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
    {"Front", Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
    {"Back", Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)},
    {"Right", Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)},
    {"Left", Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
};

void SetupAction(Navigator& navigator, int tool, int action, const Action& entry) {
    // No SetupTool call is made for an unset action, so that slot stays as AddTool left it.
    if (entry.axis < 0) return;
    navigator.SetupTool(tool, action, entry.axis, entry.transform, entry.speed, entry.positiveKey,
                        entry.negativeKey, entry.keyStep);
}

// Adds the tools in order; answers the index of the named one (the wheel tool), or -1.
int AddTools(Navigator& navigator, std::span<const ToolEntry> tools, const char* wheelTool,
             int* secondIndex = nullptr, const char* second = nullptr) {
    // Stays -1 when no entry has the wanted name. The callers pass the result straight to
    // SetWheelTool, so their strings must match the table exactly, case included.
    int wheel = -1;
    for (const ToolEntry& entry : tools) {
        Icon* icon = entry.icon ? UIStyle::GetIcon(entry.icon, true) : nullptr;
        // The actions are set by the index that AddTool returns, so the tool has to exist before
        // SetupAction runs.
        const int tool =
            navigator.AddTool(entry.name, entry.type, icon, entry.pivot, entry.mode, entry.tracking,
                              entry.button, entry.modifiers, entry.status);
        SetupAction(navigator, tool, N::AT_ACTION_A, entry.a);
        SetupAction(navigator, tool, N::AT_ACTION_B, entry.b);
        if (std::string_view(entry.name) == wheelTool) wheel = tool;
        // Written on a match only; otherwise the caller's starting value remains, which is -1 for
        // fpsPivot.
        if (second && secondIndex && std::string_view(entry.name) == second) *secondIndex = tool;
    }
    return wheel;
}

}  // namespace

bool QORViewerWindow::SetupNavigators() {
    ObjectPointer<QORSpatialView> view =
        new QORSpatialView(this, "user view", Rectangle(0, 0, 100, 100));
    // The window's own colour, else the program's (the application's machine holds the look).
    ColorRGBA background = UIStyle::GetColor(GetScriptMachine(), "spatialcolor");
    // MARKER_COLOR means that the look names no such colour. If the second lookup gives it as
    // well, the view keeps the background it was built with.
    if (background == UIStyle::MARKER_COLOR)
        background = UIStyle::GetColor(nullptr, "spatialcolor");
    if (background != UIStyle::MARKER_COLOR) view->SetBackgroundColor(background);
    view->SetBorders(2, 2, 2, 2);
    view->SetAnchorMode(View::AM_FIT);
    // A look may lack either of these styles; the view then keeps what it has.
    if (Style* style = GetStyle(UIStyle::POPUPMENU_STYLE)) view->SetNavigatorMenuStyle(style);
    if (Style* style = GetStyle(UIStyle::EMPTY_STYLE)) view->SetStyle(style);
    view->SetSize(6, 22);
    view->SetSize(7, 22);
    view->SetSize(2, 2);
    view->SetSize(3, 2);

    // Unlike the orthographic navigators below, this one is given no camera. Its GetCamera is read
    // near the end to place the user.
    ObjectPointer<Navigator> perspective = new Navigator(nullptr, true, false, 0);
    perspective->SetName("Perspective");
    int fpsPivot = -1;
    const int pivotZoom =
        AddTools(*perspective, PERSPECTIVE_TOOLS, "pivot zoom", &fpsPivot, "FPS_Pivot");
    // The wheel works by mode: "pivot zoom" in icon mode, and FPS_Pivot in the first-person and
    // user modes, although that tool was added under NM_FPS.
    perspective->SetWheelTool(N::NM_ICON, pivotZoom);
    perspective->SetWheelTool(N::NM_FPS, fpsPivot);
    perspective->SetWheelTool(N::NM_USER, fpsPivot);
    // The walking modes allow collision and gravity; the switch goes on once the tools have
    // made those modes known (the navigator refuses it on a navigator without them).
    perspective->SetKeyNavigation(N::NM_FPS, true);
    perspective->SetKeyGravity(N::NM_FPS, true);
    perspective->SetKeyNavigation(N::NM_USER, true);
    perspective->SetKeyGravity(N::NM_USER, true);
    perspective->UpdateModeSupport();
    // A refusal is logged and nothing more: the set-up goes on and the navigator still joins the
    // view.
    if (!perspective->SetCollisionEnabled(true))
        System::Log("QORViewerWindow: the perspective navigator refused collision!\n");
    perspective->SetIconToolsVisibility(N::NM_USER, false);
    perspective->AttachAxisMap(ShippedCopyOr("bbaxes", ".tif"), N::ANCHOR_S,
                               Rectangle(0, 0, 200, 100));
    perspective->SetCrosshairImage(ShippedCopyOr("xhair", ".tif"));
    view->AddNavigator(perspective.Get());

    for (const OrthographicView& side : ORTHOGRAPHIC_VIEWS) {
        ObjectPointer<Camera> camera = new Camera(false);
        // The three pairs are equal, so the box measures 10 units each way and is centred on the
        // camera. It reaches behind the camera too, which a parallel projection allows.
        camera->SetFrustumExtents(-5.0f, 5.0f, -5.0f, 5.0f, -5.0f, 5.0f);
        ObjectPointer<Navigator> navigator = new Navigator(camera.Get(), false, false, 0);
        navigator->SetName(side.name);
        camera->SetAxes(side.d, side.u, side.r, true);
        camera->SetName(side.name);
        // Saved after SetAxes so that the checkpoint holds this side's axes. Taken earlier, it
        // would hold the orientation of a new camera.
        navigator->SaveCameraCheckpoint();
        // One index serves both modes: the wheel uses "zoom" in user mode as well, not
        // "user_zoom".
        const int zoom = AddTools(*navigator, ORTHOGRAPHIC_TOOLS, "zoom");
        navigator->SetWheelTool(N::NM_ICON, zoom);
        navigator->SetWheelTool(N::NM_USER, zoom);
        view->AddNavigator(navigator.Get());
    }

    // Runs after the last AddNavigator, so the separator follows whatever those calls have put
    // into the menu.
    if (Menu* menu = view->GetNavigatorMenu()) menu->AddSeparator();
    Object* root = GetRoot();
    // The type test is what makes the cast valid. With a null root, or one that isn't a Spatial,
    // no scene is set here.
    if (root && root->IsDerived(Spatial::TYPE)) view->SetScene(static_cast<Spatial*>(root), true);
    view->SetNavigationMode(N::NM_USER);
    view->MoveUserToCamera(perspective->GetCamera());
    // Set before AddChild, so code reached from that call already finds the view. A failed add
    // clears it again, so the member doesn't keep a view the window refused.
    m_view = view;
    if (!AddChild(view.Get())) {
        m_view = nullptr;
        return false;
    }
    // The root is tested again because m_mainWindow keeps the answer from BuildMenus. The command
    // is posted, not run here, and a failed post becomes the result although the view is already
    // in place.
    if (m_mainWindow && !HoldsChild(root)) return PostCommand(CMD_RESET_NAVIGATION_MODE);
    return true;
}

}  // namespace QOR

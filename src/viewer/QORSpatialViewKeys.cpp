// Keys, help text and dropped files of the viewer's view. The view's key rules stand in front
// of the spatial view's navigation keys; a rule either ends the key at once, passes it on (to
// the scripts, then the navigation) or swallows it (the scripts still see it, the navigation
// does not). Viewer scripts lock keys away from the user with the four key switches.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "media/SceneIO.h"
#include "navigation/Navigator.h"
#include "navigation/NavigatorTool.h"
#include "navigation/Overlay.h"
#include "platform/KeyCodes.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/PopupMenu.h"
#include "ui/RenderWindow.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

namespace QOR {

using namespace Platform;

namespace {
// From this code on, a typed character and a special key can share a number; below it no check is
// needed.
constexpr int32_t FIRST_SPECIAL_CODE = 0x80;
// The second navigator of the menu's numbering: the perspective navigator that the viewer
// window adds first.
constexpr int32_t PERSPECTIVE_COMMAND = SpatialView::NAVIGATOR_COMMAND + 1;
// A scene with a radius up to this is treated as a point, which cannot be zoomed to.
constexpr float CENTRE_EPSILON = 1.1920929e-7f;

// The description brings its own separator and line end.
std::string KeyLine(int32_t key, const char* description) {
    return "\t" + Navigator::GetKeyName(key) + description;
}

}  // namespace

bool QORSpatialView::IsGalleryShown() const {
    const QORViewerWindow* window = GetViewerWindow();
    return window && window->IsGalleryShown();
}

// An index out of range reads as a locked key, not as an error.
bool QORSpatialView::GetKeySwitch(int which) const {
    return which >= 0 && which < KS_QUANTITY && m_keySwitches[which];
}

// The array parameter is really a pointer, so the caller must supply KS_QUANTITY values; the size
// is not checked.
void QORSpatialView::SetKeySwitches(const bool switches[KS_QUANTITY]) {
    std::copy(switches, switches + KS_QUANTITY, m_keySwitches);
}

// Returning from inside the switch hides the key from scripts and navigation. Leaving the switch
// offers it to the scripts, and then to the navigation unless swallow is set. Changes to key made
// in the switch are what both of them see.
bool QORSpatialView::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    NoteChange();
    const bool gallery = IsGalleryShown();
    bool swallow = false;
    // A typed character never counts as the special key of the same number.
    const RenderWindow* window = GetWindow();
    const bool typedSpecial = key >= FIRST_SPECIAL_CODE && window && window->IsTypedKey();
    // A typed character in the special range becomes 0 here, which leads to the default case and
    // out again; key itself keeps its value for the scripts.
    switch (typedSpecial ? 0 : key) {
        case KEY_F1:
            // The key ends here even if there are no hints to switch.
            if (!gallery && !IsSceneEmpty(false) && m_hints) {
                m_hints->SetEnabled(!m_hints->IsEnabled());
                RequestRender(false);
            }
            return true;
        case KEY_ESCAPE:
            // Escape does one thing per press, in this order: leave full screen, pass on in the
            // gallery, abort a movie export. Only after these does the switch decide whether
            // navigation sees it.
            if (Application::IsFullScreen()) {
                RenderWindow* own = GetWindow();
                if (Application* application = Application::Get())
                    application->LeaveFullScreen(own);
                if (own) own->Invalidate(nullptr, true);
                return true;
            }
            if (gallery) break;
            if (m_exporting) {
                StopMovieExport(true);
                return true;
            }
            swallow = !m_keySwitches[KS_ESCAPE];
            break;
        case 'h':
            if (!gallery) key = 'H';
            break;
        case 'H':
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN:
            swallow = gallery;
            break;
        // A typed 'n' never reaches the navigation. Tab is turned into 'n' below, after the case
        // has been chosen, so it is not swallowed and the mode switch governs it.
        case 'n':
            swallow = true;
            break;
        case KEY_TAB:
            if (gallery) break;
            if (m_keySwitches[KS_MODE])
                key = 'n';
            else
                swallow = true;
            break;
        case 'f':
            swallow = !gallery && !m_keySwitches[KS_GRAVITY];
            break;
        case 'p':
        case 'P':
            if (GoToPerspective()) return true;
            break;
        case 'C':
        case 'c':
            // A true result ends the key. On false it is swallowed, so scripts see it but the
            // navigation does not.
            if (CenterOnScene(key == 'c')) return true;
            swallow = true;
            break;
        default: {
            Navigator* fixed = GetNavigator();
            int mode = 0;
            // Beyond this point the key belongs to a navigation mode but the camera is fixed. The
            // view changes to the perspective navigator, takes over the fixed view and starts that
            // mode.
            if (typedSpecial || !fixed || !fixed->GetFixedCamera() || !FindToolKey(key, mode))
                break;
            if (!m_keySwitches[KS_PERSPECTIVE] || gallery) {
                swallow = true;
                break;
            }
            // A running transition uses up the key, so a second switch cannot start in the middle
            // of one.
            if (IsTransitionActive()) return true;
            // Keep the fixed navigator alive across the switch.
            ObjectPointer<Navigator> keep = fixed;
            // Runs the complete rule for 'p', including its scripts if GoToPerspective declines.
            if (!OnKeyDown('p', x, y)) break;
            // Stops the transition before the fixed view is copied, so the copied view is not
            // animated over.
            CancelTransition();
            Navigator* current = GetNavigator();
            // A navigator without this mode gets no copied view; the original key goes on to
            // scripts and navigation.
            if (!current || !current->SupportsNavigationMode(mode)) break;
            current->CopyView(*fixed);
            SetNavigationMode(mode);
            RequestRender(true);
            return true;
        }
    }
    // Scripts are asked first, so they are told of swallowed keys too.
    if (FireKeyEvent("KeyDown", key, x, y) || swallow) return true;
    return SpatialView::OnKeyDown(key, x, y);
}

// In the gallery it goes to "TopScenes" instead. False means that nothing was selected, for
// instance because the perspective navigator is already current; 'p' then goes on as an ordinary
// key.
bool QORSpatialView::GoToPerspective() {
    if (!GetViewerWindow()) return false;
    if (IsGalleryShown()) return SetNavigator("TopScenes");
    const Navigator* navigator = GetNavigator();
    PopupMenu* menu = GetNavigatorMenuView();
    if (!navigator || navigator->GetName() == "Perspective" || !menu) return false;
    // Goes through the menu's own command, as if the user had chosen the entry.
    menu->Select(PERSPECTIVE_COMMAND);
    return true;
}

// Looks the key up in the bindings of the first navigator with a free perspective camera, because
// the current one is fixed. mode is written only on success.
bool QORSpatialView::FindToolKey(int32_t key, int& mode) const {
    const Navigator* source = nullptr;
    for (int i = 0; i < GetNavigatorQuantity() && !source; ++i) {
        const Navigator* navigator = GetNavigatorAt(i);
        if (navigator && !navigator->GetFixedCamera() && navigator->GetCamera() &&
            navigator->GetCamera()->Perspective)
            source = navigator;
    }
    if (!source) return false;
    std::deque<std::pair<int32_t, int32_t>> bindings;
    source->CollectKeyBindings(bindings);
    std::map<int32_t, int32_t> modes;
    // emplace keeps the first entry, so a key bound twice gives the mode collected first.
    for (const auto& [code, codeMode] : bindings) modes.emplace(code, codeMode);
    const auto found = modes.find(key);
    if (found == modes.end()) return false;
    mode = found->second;
    return true;
}

// Moves the pivot to the centre of the scene's bound and, with zoom, fits the bound into the view.
// True means only that there is nothing to centre on. False covers both a refusal and a finished
// move, so it cannot be read as failure.
bool QORSpatialView::CenterOnScene(bool zoom) {
    Navigator* navigator = GetNavigator();
    const int mode = GetNavigationMode();
    if (!navigator || navigator->IsKeyNavigationEnabled(mode) || IsGalleryShown()) return false;
    if (zoom && mode == Navigator::NM_FPS) return false;
    Spatial* scene = GetScene();
    if (!scene || IsSceneEmpty(false) || !scene->WorldBound) return true;
    const Vector3f centre = scene->WorldBound->GetCenter();
    const float radius = scene->WorldBound->GetRadius();
    // Falls back to plain centring, since a distance or frustum made from a zero radius would be
    // useless.
    if (zoom && radius <= CENTRE_EPSILON) return CenterOnScene(false);
    Camera* camera = navigator->GetCamera();
    if (!camera) return false;
    const bool fixed = navigator->GetFixedCamera() != nullptr;
    if (!zoom && fixed) return false;
    // The view direction: D points backwards.
    const Vector3f forward = -camera->GetDVector();
    if (!fixed) {
        if (!zoom) {
            if (camera->Perspective) {
                // Keeps the depth between camera and pivot: a pivot 5 units ahead puts the camera
                // 5 units before the new centre, looking the same way.
                const float distance = std::fabs(
                    (navigator->GetPivot() - camera->GetLocation()).Dot(camera->GetDVector()));
                camera->SetLocation(centre - forward * distance);
            } else {
                camera->SetLocation(centre);
            }
        } else if (camera->Perspective) {
            float fov = 0.0f, aspect = 1.0f, dMin = 0.0f, dMax = 0.0f;
            camera->GetFrustum(fov, aspect, dMin, dMax);
            const float half = fov * (std::numbers::pi_v<float> / 180.0f) * 0.5f;
            // The larger distance lets the sphere's radius fit both half angles. With radius 10,
            // fov 90 and aspect 0.5 the halves are 45 and 22.5 degrees, giving 10 and about 24.1,
            // so 24.1 is used.
            const float distance =
                std::max(radius / std::tan(half), radius / std::tan(half * aspect));
            camera->SetLocation(centre - forward * distance);
        } else {
            float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
            camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
            // The shorter side gets the radius and the other grows to keep the shape. For radius
            // 10, a ratio of 0.5 gives 10 across and 20 up, a ratio of 2 gives 20 across and 10
            // up.
            const float ratio = rMax / uMax;
            if (ratio < 1.0f)
                camera->SetFrustumExtents(-radius, radius, -radius / ratio, radius / ratio, dMin,
                                          dMax);
            else
                camera->SetFrustumExtents(-radius * ratio, radius * ratio, -radius, radius, dMin,
                                          dMax);
            camera->SetLocation(centre);
        }
    }
    // Zooming with a fixed camera skips the placement above and does only these steps.
    navigator->SetPivot(centre, false);
    navigator->UpdateCameraFrustum();
    RequestRender(true);
    return false;
}

void QORSpatialView::GetHelpText(std::string& text) {
    SpatialView::GetHelpText(text);
    text += "\nKEYBOARD SHORTCUTS\n";
    if (m_exporting) text += KeyLine(KEY_ESCAPE, " - End movie recording\n");
    text += KeyLine('h', " - Show this help\n");
    text += KeyLine(KEY_F1, " - Show navigation hints\n");
    text += KeyLine(KEY_TAB, " - Change navigation mode\n");
    text += KeyLine('f', " - Switch between Fly/Walk mode\n");
    text += "\t" + Navigator::GetKeyName(KEY_PAGE_UP) + ", " +
            Navigator::GetKeyName(KEY_PAGE_DOWN) + " - Go to previous/next navigator\n";
    text += KeyLine('p', " - Go to perspective navigator\n");
    text += "\tSPACE - Jump\n";
    const Navigator* navigator = GetNavigator();
    const int mode = GetNavigationMode();
    // The two centring lines follow the conditions in CenterOnScene: neither is shown while the
    // mode has key navigation, plain centring needs a free camera, and zooming is left out in
    // NM_FPS.
    const bool collides = navigator && navigator->IsKeyNavigationEnabled(mode);
    if (navigator && !navigator->GetFixedCamera() && !collides)
        text += "\t" + Navigator::GetKeyName(MB_SHIFT) + "+" + Navigator::GetKeyName('c') +
                " - Center on scene\n";
    if (navigator && mode != Navigator::NM_FPS && !collides)
        text += KeyLine('c', " - Center on and zoom to scene\n");
}

// Takes file drags on the main window only, and only once the application has the list of files.
bool QORSpatialView::AcceptsDrag(DragItem* item) {
    const QORViewerWindow* window = GetViewerWindow();
    const Application* application = Application::Get();
    return window && window->IsMainWindow() && item && item->GetKind() == DragItem::KIND_FILES &&
           application && !application->GetDroppedFiles().empty();
}

void QORSpatialView::OnDragDone(DragItem* item, View* source) {
    NoteChange();
    SpatialView::OnDragDone(item, source);
    QORViewerWindow* window = GetViewerWindow();
    Application* application = Application::Get();
    if (!window || !window->IsMainWindow() || !application) return;
    const std::string program = application->GetName() + " " + application->GetVersion();
    const std::set<std::string>& files = application->GetDroppedFiles();
    // The list is a set, so the same path twice counts as one file. An empty list also ends here.
    if (files.size() != 1) {
        DisplayMessage(program + " can only accept one dropped file at a time!");
        return;
    }
    // Copied, so the path does not depend on the application's list while the file is being
    // opened.
    const std::string path = *files.begin();
    if (!SceneIO::IsSupportedFileType(path)) {
        std::string base, extension;
        System::ParseExtension(path, base, extension, true);
        DisplayMessage(program + " does not support files of type '" + extension + "'!");
        return;
    }
    // Paused before opening; only a failed opening resumes here.
    application->Pause();
    if (!window->OpenFile(path, false)) application->Resume();
}

}  // namespace QOR

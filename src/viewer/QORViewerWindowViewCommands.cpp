// QORViewerWindow's command handler, view commands: the view switches, the four default
// lights, background colour, frame rate and vertical sync, anti-aliasing, HDR, full screen,
// window sizes, the animation entries and rates, help and support, and loading every render
// resource of the scene at once.
#include <cstdio>

#include "animation/Controller.h"
#include "graphics/CullState.h"
#include "graphics/WireframeState.h"
#include "math/ColorRGB.h"
#include "media/Sound.h"
#include "navigation/Navigator.h"
#include "platform/KeyCodes.h"
#include "renderer/Renderer.h"
#include "scene/Bound.h"
#include "scene/BucketManager.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "shading/ReflectionAtom.h"
#include "shading/RefractionAtom.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/UIStyle.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

using namespace Platform;

namespace {
constexpr const char* DOCS_SERVER = "https://www.qor3d.net/";
constexpr const char* SUPPORT_ADDRESS = "support@qor3d.net";

}  // namespace

void QORViewerWindow::RequestRedisplay() { Invalidate(nullptr, true); }

// Recomputes the scene at the view's current scene time and asks for a new picture. Used after
// animation changes, so that they show even when no frames are running.
void QORViewerWindow::ReevaluateScene() {
    Object* root = GetRoot();
    if (root && root->IsDerived(Spatial::TYPE) && m_view)
        static_cast<Spatial*>(root)->UpdateGS(m_view->GetSceneTime());
    if (m_view) m_view->RequestRender(false);
}

// Does nothing when m_ownLighting is set or the light is null. The light's state reaches the
// geometry through UpdateRS, so switching On without it would not show.
void QORViewerWindow::ToggleLight(Light* light) {
    if (m_ownLighting || !light) return;
    light->On = !light->On;
    if (Object* root = GetRoot(); root && root->IsDerived(Spatial::TYPE))
        static_cast<Spatial*>(root)->UpdateRS();
    RequestRedisplay();
}

// Handles one command and returns false for ids it does not know. The hint, help and zoom cases
// return the view's own answer instead, so false there can also mean that there is no view, that
// the scene is empty or that the view declined.
bool QORViewerWindow::OnViewCommand(int32_t id) {
    QORSpatialView* view = m_view.Get();
    const bool running = view && view->IsFrameTimerRunning();
    // With the frame timer running, the next frame shows the change anyway, so a redraw is
    // requested only when it stands still.
    const auto redrawUnlessRunning = [this, running] {
        if (!running) RequestRedisplay();
    };
    const bool empty = !view || view->IsSceneEmpty(false);
    Renderer* renderer = GetRenderer();
    switch (id) {
        case CMD_VIEW_GRIDS:
            if (view) view->SetGridsShown(!view->GetGridsShown());
            redrawUnlessRunning();
            return true;
        case CMD_VIEW_SCALE:
            if (view) view->SetShowScale(!view->GetShowScale());
            redrawUnlessRunning();
            return true;
        case CMD_VIEW_AXES:
            if (view) view->SetShowAxes(!view->GetShowAxes());
            redrawUnlessRunning();
            return true;
        case CMD_VIEW_TIME:
            if (view) view->SetShowTime(!view->GetShowTime());
            redrawUnlessRunning();
            return true;
        case CMD_VIEW_FPS:
            if (view) view->SetShowFrameRate(!view->GetShowFrameRate());
            redrawUnlessRunning();
            return true;
        case CMD_VIEW_INTERACTIVE:
            if (view) {
                const bool scene = view->GetSceneScriptsEnabled();
                // Both switches are read before either is changed. User scripts that are on stay
                // untouched, and ones that are off follow the scene: with both off, both go on;
                // with only the scene's on, both end up off.
                const bool user = view->GetUserScriptsEnabled();
                view->SetSceneScriptsOn(!scene);
                if (!user) view->SetUserScriptsEnabled(!scene);
                // Sounds follow the scene scripts: they halt when the scripts are switched off and
                // resume when they are switched on.
                if (scene)
                    Sound::HaltAllSources();
                else
                    Sound::ResumeAllSources();
            }
            return true;
        case CMD_VIEW_CURSOR:
            if (view && view->HasCursorImage() && !empty) {
                view->SetShowCursor(!view->GetShowCursor());
                RequestRedisplay();
            }
            return true;
        case CMD_VIEW_WIREFRAME:
            if (!empty)
                if (WireframeState* state = GetWireframeState()) state->Enabled = !state->Enabled;
            return true;
        case CMD_VIEW_CULLING:
            if (!empty)
                if (CullState* state = GetCullState()) state->Enabled = !state->Enabled;
            return true;
        case CMD_VIEW_HDR:
            if (view) {
                const bool hdr = !view->IsHDR();
                view->SetHDR(hdr);
                // Reflection and refraction atoms keep an HDR setting of their own, so the new one
                // is handed to each of them in the scene as well as to the view.
                if (Object* root = GetRoot(); root && root->IsDerived(Spatial::TYPE)) {
                    SceneTraversal traversal(static_cast<Spatial*>(root),
                                             SceneTraversal::TO_SHADINGATOMS);
                    for (ShadingAtom* atom : traversal.GetShadingAtoms()) {
                        if (atom->IsDerived(ReflectionAtom::TYPE))
                            static_cast<ReflectionAtom*>(atom)->SetHDR(hdr);
                        else if (atom->IsDerived(RefractionAtom::TYPE))
                            static_cast<RefractionAtom*>(atom)->SetHDR(hdr);
                    }
                }
                RequestRedisplay();
            }
            return true;
        case CMD_VIEW_CAMERA_TRANSITIONS:
            // A transition time of 0 counts as off. Switching back on sets 2.0, whatever the time
            // was before.
            if (view) view->SetTransitionTime(view->GetTransitionTime() > 0.0f ? 0.0f : 2.0f);
            return true;
        case CMD_VIEW_RESET_TIME:
            if (view) view->ResetClock();
            return true;
        case CMD_RESET_NAVIGATION_MODE:
            if (view) view->SetNavigationMode(Navigator::NM_ICON);
            return true;
        case CMD_VIEW_KEY_LIGHT:
        case CMD_VIEW_FILL_LIGHT:
        case CMD_VIEW_BACK_LIGHT:
        case CMD_VIEW_AMBIENT_LIGHT:
            // The id's distance from CMD_VIEW_KEY_LIGHT is the array index, so the four ids must
            // stay consecutive and in the order of m_lights: key 0, fill 1, back 2, ambient 3.
            ToggleLight(m_lights[id - CMD_VIEW_KEY_LIGHT]);
            return true;
        case CMD_VIEW_BACKGROUND_COLOR:
            return OnBackgroundColor();
        case CMD_RATE_LOW:
        case CMD_RATE_MEDIUM:
        case CMD_RATE_NORMAL:
        case CMD_RATE_HIGH:
        case CMD_RATE_TOP:
            // Under vertical sync a rate command is accepted but changes nothing.
            if (view && !(renderer && renderer->GetVerticalSync()))
                view->SetFrameInterval(GetRateInterval(id));
            return true;
        case CMD_VIEW_MONITORSYNC:
            if (renderer) {
                const bool sync = renderer->GetVerticalSync();
                // The normal rate has to be set before sync goes on, because the rate case above
                // ignores requests while sync is active. Switching sync off leaves the interval
                // alone.
                if (!sync) OnViewCommand(CMD_RATE_NORMAL);
                renderer->SetVerticalSync(!sync);
            }
            return true;
        case CMD_VIEW_FULLSCREEN:
            if (!empty) {
                if (Application* application = Application::Get()) {
                    if (!Application::IsFullScreen())
                        application->EnterFullScreen(this);
                    else
                        application->LeaveFullScreen(this);
                }
                RequestRedisplay();
            }
            return true;
        case CMD_VIEW_HINTS:
            // Hints, help and the two zoom commands below go through the view's key handler, so a
            // menu entry and its key do the same thing.
            return view && view->OnKeyDown(KEY_F1, 0, 0);
        case CMD_VIEW_HELP:
            return view && view->OnKeyDown('h', 0, 0);
        case CMD_ZOOM_ALL:
            // Posted by a scene shown without its own camera.
            return view && !empty && view->ZoomAll();
        case CMD_ZOOM_SELECTED:
            return view && !empty && view->OnKeyDown('c', 0, 0);
        case CMD_ZOOM_CENTER:
            return view && !empty && view->OnKeyDown('C', 0, 0);
        case CMD_VIEW_DOCS:
            System::OpenURL(std::string(DOCS_SERVER) + "viewer_docs.html");
            return true;
        case CMD_CONTACT_SUPPORT: {
            const Application* application = Application::Get();
            // A missing system name becomes an empty string, since a std::string must not be built
            // from null.
            std::string os = System::GetOSVersionName() ? System::GetOSVersionName() : "";
            std::string escaped;
            // Replaces each space in the system name, so "A B" becomes "A%20B" in the mail
            // address's subject.
            for (const char c : os) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
            std::string version = application ? application->GetVersion() : std::string();
            const std::string subject = (application ? application->GetName() : std::string()) +
                                        "%20" + version + "%20" + escaped + "%20Inquiry";
            System::OpenURL(std::string("mailto:") + SUPPORT_ADDRESS + "?subject=" + subject);
            return true;
        }
        case CMD_LOAD_ALL_RESOURCES:
            return OnLoadAllResources();
        default:
            break;
    }
    // The level is the id's distance from CMD_VIEW_ANTIALIAS_OFF, so these ids must stay
    // consecutive, with off as 0. The size ids below are tested as a range in the same way.
    if (id >= CMD_VIEW_ANTIALIAS_OFF && id <= CMD_VIEW_ANTIALIAS_8X)
        return OnAntialias(id - CMD_VIEW_ANTIALIAS_OFF);
    if (id >= SIZE_160x120 && id <= SIZE_1920x1200) return OnWindowSize(id);
    return false;
}

// Lets the user pick a colour, then applies and stores it. Cancelling changes nothing, and when
// m_ownBackground is set the command is ignored.
bool QORViewerWindow::OnBackgroundColor() {
    if (!m_view || m_ownBackground) return true;
    Application* application = Application::Get();
    if (!application) return true;
    application->Pause();
    const ColorRGBA current = m_view->GetBackgroundColor();
    ColorRGB color(current.r, current.g, current.b);
    const bool chosen = application->SelectColor(color);
    // The application may have been resumed while the colour was being chosen, so the pause is
    // lifted only if it still holds.
    if (application->IsPaused()) application->Resume();
    if (chosen) {
        // The picker handles three channels only, so the background is always stored with an alpha
        // of 1, whatever it had before.
        const ColorRGBA background(color.r, color.g, color.b, 1.0f);
        m_view->SetBackgroundColor(background);
        StoreBackgroundColor(background);
        RequestRedisplay();
    }
    return true;
}

// A level stands for twice as many samples. A renderer with at most 4 samples takes level 2 and
// refuses level 3, which would need 6. Refused requests still count as handled.
bool QORViewerWindow::OnAntialias(int32_t level) {
    const Renderer* renderer = GetRenderer();
    if (!renderer || renderer->GetMaxSamples() <= 0 || renderer->GetMaxSamples() < 2 * level)
        return true;
    // Stopping when the level is already set also ends the exchange below, where a window that
    // changes posts the same command to the others; without it they could keep posting to each
    // other.
    if ((m_view && m_view->IsHDR()) || GetAntialiasLevel() == level) return true;
    SetAntialiasLevel(level);
    CancelDeferredAntialiasing();
    SetAntialiasing(level);
    RequestRedisplay();
    // Under Direct3D the level is passed on to the application's other viewer windows. It is
    // posted rather than called, so each window changes when it handles its own messages.
    if (Renderer::GetCurrentAPI() == RA_D3D) {
        if (Application* application = Application::Get()) {
            Application::WindowRegistry registry;
            application->GetWindowsOfType(QORViewerWindow::TYPE, registry);
            for (auto& [title, window] : registry)
                if (window.Get() != this) window->PostCommand(CMD_VIEW_ANTIALIAS_OFF + level);
        }
    }
    return true;
}

// Returns false if the id has no size attached. A zoomed window is taken out of that state first,
// so that the new size applies to a normal window.
bool QORViewerWindow::OnWindowSize(int32_t id) {
    int width = 0;
    int height = 0;
    if (!GetSizeCommandExtent(id, width, height)) return false;
    if (IsZoomed()) Zoom(false);
    Resize(width, height);
    // A window that shrinks uncovers part of its owner, so the owner is redrawn at once.
    if (Window* owner = GetParentWindow()) {
        owner->Invalidate(nullptr, true);
        owner->PerformDisplay();
    }
    return true;
}

// Makes one entry the active animation. The loop visits all entries, so marks and active flags set
// earlier are cleared as the chosen one is set. An unknown id is accepted and leaves everything as
// it is.
bool QORViewerWindow::OnAnimationEntry(int32_t id) {
    if (m_animations.find(id) == m_animations.end()) return true;
    Object* root = GetRoot();
    for (auto& [entryId, entry] : m_animations) {
        const bool chosen = entryId == id;
        if (m_animMenu) m_animMenu->MarkItem(entryId, chosen);
        entry.active = chosen;
        if (chosen && root && root->IsDerived(Spatial::TYPE))
            static_cast<Spatial*>(root)->ActivateControllers(entry.name, true);
    }
    ReevaluateScene();
    return true;
}

// Handles the none and all commands and treats any other id as an animation rate, so callers must
// pass only animation commands here.
bool QORViewerWindow::OnAnimationCommand(int32_t id) {
    Object* root = GetRoot();
    Spatial* scene = root && root->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(root) : nullptr;
    if (id == CMD_ANIM_NONE || id == CMD_ANIM_ALL) {
        const bool all = id == CMD_ANIM_ALL;
        if (scene) scene->ActivateControllers(all ? "all" : "", true);
        // The menu marks and active flags are set along with the controllers; OnAnimationEntry
        // relies on the same two records.
        for (auto& [entryId, entry] : m_animations) {
            if (m_animMenu) m_animMenu->MarkItem(entryId, all);
            entry.active = all;
        }
    } else if (m_view) {
        m_view->SetAnimationRate(GetAnimationRate(id));
    }
    ReevaluateScene();
    return true;
}

// Draws the whole scene once, so that the renderer loads what each geometry needs now and not when
// it first comes into view. m_resourcesLoaded keeps later calls from repeating the work.
bool QORViewerWindow::OnLoadAllResources() {
    Object* root = GetRoot();
    if (m_resourcesLoaded || !root || !root->IsDerived(Spatial::TYPE)) return true;
    Renderer* renderer = GetRenderer();
    Navigator* navigator = m_view ? m_view->GetNavigator() : nullptr;
    Camera* camera = navigator ? navigator->GetCamera() : nullptr;
    Application* application = Application::Get();
    if (application) application->Pause();
    BucketManager buckets;
    SceneTraversal traversal(static_cast<Spatial*>(root), SceneTraversal::TO_GEOMETRIES);
    for (Geometry* geometry : traversal.GetGeometries())
        if (!geometry->IsDerived(Bound::TYPE)) buckets.Insert(geometry);
    if (renderer && camera) {
        // Another window's context may be current. It is saved before this renderer takes over and
        // put back at the end, so that window can go on drawing undisturbed.
        const bool wasCurrent = renderer->IsCurrent();
        if (!wasCurrent) {
            renderer->SaveContext();
            renderer->MakeCurrent(true);
        }
        Camera* previous = renderer->GetCamera();
        renderer->SetCamera(camera, true);
        if (renderer->BeginScene()) {
            renderer->DrawBuckets(&buckets, false, false, false);
            renderer->EndScene();
        }
        // The earlier camera returns even if BeginScene failed, and it does so before the context
        // is given back, while this renderer is still current.
        renderer->SetCamera(previous, true);
        if (!wasCurrent) renderer->RestoreContext();
    }
    buckets.Clear();
    if (application && application->IsPaused()) application->Resume();
    m_resourcesLoaded = true;
    return true;
}

}  // namespace QOR

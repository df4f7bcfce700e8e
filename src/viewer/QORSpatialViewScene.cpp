// QORSpatialView's scene assignment and processing: setting a scene stops and restarts the
// clock around it, says "Quit" to the started scripts when the scene changes without a camera
// move and retargets the transparency sorter, the culler and the script switches; processing
// walks the scene once, turning camera nodes into navigators, listing lights, giving billboards
// and texts the renderer and starting the scripts of the scene, the user node and the hints.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "graphics/VertexBuffer.h"
#include "navigation/Navigator.h"
#include "navigation/Overlay.h"
#include "renderer/Renderer.h"
#include "renderer/text/OutlineText.h"
#include "renderer/text/SolidText.h"
#include "scene/BillboardNode.h"
#include "scene/BoundingVolume.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/Picker.h"
#include "scene/SceneTraversal.h"
#include "scene/TransparencySorter.h"
#include "scene/Triangles.h"
#include "scripting/Script.h"
#include "scripting/VirtualMachine.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"
#include "ui/Menu.h"
#include "ui/SplitView.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

namespace QOR {

namespace {

// The navigator of the gallery's own camera keeps its name in the menu.
constexpr const char* GALLERY_NAVIGATOR = "TopScenes";

constexpr uint32_t PROCESS_FLAGS =
    SceneTraversal::TO_SCRIPTS | SceneTraversal::TO_NODES | SceneTraversal::TO_GEOMETRIES;

// Atoms that need more of the renderer than the partial level offers.
bool IsAdvancedAtom(const Object* atom) {
    return atom->IsDerived(AlterMaterialAtom::TYPE) || atom->IsDerived(BumpAtom::TYPE) ||
           atom->IsDerived(CubicReflectionAtom::TYPE) ||
           atom->IsDerived(PlanarReflectionAtom::TYPE) ||
           atom->IsDerived(CubicRefractionAtom::TYPE) ||
           atom->IsDerived(PlanarRefractionAtom::TYPE);
}

// The triangles of the scene in world space, each handed to visit (a, b, c).
template <typename Visit> void ForEachWorldTriangle(Spatial* scene, Visit visit) {
    SceneTraversal traversal(scene, SceneTraversal::TO_GEOMETRIES);
    for (Geometry* geometry : traversal.GetGeometries()) {
        const VertexBuffer* vertices = geometry->GetVertices();
        if (!geometry->IsDerived(Triangles::TYPE) || !vertices) continue;
        const auto* mesh = static_cast<const Triangles*>(geometry);
        const int quantity = mesh->GetTriangleQuantity();
        for (int i = 0; i < quantity; ++i) {
            int i0 = 0, i1 = 0, i2 = 0;
            if (!mesh->GetTriangle(i, i0, i1, i2)) continue;
            visit(geometry->World.ApplyForward(vertices->GetPosition(i0)),
                  geometry->World.ApplyForward(vertices->GetPosition(i1)),
                  geometry->World.ApplyForward(vertices->GetPosition(i2)));
        }
    }
}

// The faces of a scene as an eye sees them: the sum of their normals weighted by area, their
// area, the normal of the largest, and whether any turns its front (counter-clockwise) to the
// eye.
struct FaceSurvey {
    Vector3f sum{0.0f, 0.0f, 0.0f};
    Vector3f largest{0.0f, 0.0f, 0.0f};
    double area = 0.0;
    float largestArea = 0.0f;
    bool frontSeen = false;
};

FaceSurvey SurveyFaces(Spatial* scene, const Vector3f& eye) {
    FaceSurvey survey;
    ForEachWorldTriangle(scene, [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) {
        const Vector3f normal = (b - a).Cross(c - a);
        const float length = normal.Length();
        if (!std::isfinite(length) || length <= 0.0f) return;
        survey.sum = survey.sum + normal;
        survey.area += length;
        if (length > survey.largestArea) survey.largestArea = length, survey.largest = normal;
        if (normal.Dot(eye - a) > 0.0f) survey.frontSeen = true;
    });
    return survey;
}

// How far the scene's corners spread along a unit direction.
float Thickness(Spatial* scene, const Vector3f& direction) {
    float low = FLT_MAX;
    float high = -FLT_MAX;
    ForEachWorldTriangle(scene, [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) {
        for (const Vector3f* corner : {&a, &b, &c}) {
            const float height = direction.Dot(*corner);
            if (!std::isfinite(height)) continue;
            low = std::min(low, height);
            high = std::max(high, height);
        }
    });
    return high >= low ? high - low : 0.0f;
}

// The unit vector of a non-zero vector of any size (normalising would clear tiny components).
bool UnitOf(const Vector3f& vector, Vector3f& unit) {
    const float length = vector.Length();
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    unit = vector / length;
    return true;
}

// The distance from a sphere's centre at which a perspective camera shows all of the sphere
// inside the view's free area: below the navigation bars at the top and above the frame-rate
// line at the bottom (the band the wider of the two leaves free around the middle), and
// within the view's width. The sphere touches the narrower of the two half angles.
float FramingDistance(const QORSpatialView& view, float radius, float fov, float aspect) {
    const float t = std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f);
    if (!(t > 0.0f) || !(radius > 0.0f)) return radius;
    // The places the layout gives, drawn or not yet; a view not placed yet leaves no bands.
    const Rectangle rect =
        view.IsUnplaced() ? Rectangle(0, 0, 0, 0) : view.LocalRectToWindow(view.GetRect(), false);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    view.GetBorders(left, top, right, bottom);
    const float height = float(rect.height - top - bottom);
    float topBand = float(top);
    if (const SplitView* bars = view.GetNavigationArea(); bars) {
        const Rectangle area = bars->LocalRectToWindow(bars->GetRect(), false);
        if (area.y <= rect.y + rect.height / 2)
            topBand = std::max(topBand, float(area.y + area.height - rect.y));
    }
    // The frame-rate line: its margin, a line of text and the shadow's pixels.
    const float bottomBand = float(bottom + 8 + std::max(view.GetLineHeight(), 12) + 4);
    float free = 1.0f;
    if (height > 0.0f) free = (height - 2.0f * std::max(topBand, bottomBand)) / height;
    free = std::clamp(free, 0.25f, 1.0f);
    const float vertical = t * free;
    const float horizontal = aspect > 0.0f ? t * aspect : vertical;
    const float half = std::min(vertical, horizontal);
    return radius * std::sqrt(1.0f + 1.0f / (half * half));
}

// Places the camera of the navigator on its view line so that the scene's bound fills the
// free area, and opens the frustum's far side to the back of the bound.
void FrameSceneBound(const QORSpatialView& view, Navigator& navigator, const Spatial& scene) {
    Camera* camera = navigator.GetCamera();
    if (!camera || !camera->Perspective || navigator.GetFixedCamera() || !scene.WorldBound) return;
    // A box bound's radius to its corners: the one to its faces leaves the corners out.
    float radius = scene.WorldBound->GetRadius(true);
    const Vector3f centre = scene.WorldBound->GetCenter();
    if (!std::isfinite(radius) || !std::isfinite(centre.Dot(centre))) return;
    if (!(radius > 0.0f)) radius = 1.0f;
    float fov = 0.0f, aspect = 0.0f, dMin = 0.0f, dMax = 0.0f;
    camera->GetFrustum(fov, aspect, dMin, dMax);
    const float distance = FramingDistance(view, radius, fov, aspect);
    camera->SetLocation(centre - camera->GetVVector() * distance);
    if (dMax < distance + radius) camera->SetFrustum(fov, aspect, dMin, distance + radius);
    navigator.SetPivot(centre, false);
    navigator.FixCameraBounds();
    navigator.UpdateCameraFrustum();
}

}  // namespace

void QORSpatialView::SetScriptsByte(Spatial* root, bool on) {
    if (!root) return;
    SceneTraversal traversal(root, SceneTraversal::TO_SPATIALS);
    for (Spatial* spatial : traversal.GetSpatials()) spatial->ScriptsEnabled = on;
}

bool QORSpatialView::SetScene(Spatial* scene, bool moveCamera) {
    ObjectPointer<Spatial> keep(scene);
    const bool restart = moveCamera && m_timerRunning && StopFrameTimer();
    // Every return below leaves the frame timer as it was found.
    const auto finish = [&](bool result) {
        if (restart) m_timerRunning = StartFrameTimer(false);
        return result;
    };
    if (m_exporting && (moveCamera || scene != GetScene())) StopMovieExport(true);
    bool sendQuit = false;
    if (scene && scene != GetScene() && !IsSceneEmpty(false)) {
        m_welcomeShown = false;
        m_startPending = true;
        sendQuit = !moveCamera;
    } else if (!scene) {
        m_welcomeShown = false;
        m_startPending = false;
        if (GetCuller().Buckets) GetCuller().Buckets->Clear();
    }
    m_picker->Records.clear();
    if (sendQuit) SendQuitEvents(GetEventMachine());
    if (moveCamera) {
        m_updateList.clear();
        m_refreshUpdateList = true;
    }
    if (moveCamera) ProjectForContentArea();
    SpatialView::SetScene(scene, moveCamera);
    if (moveCamera && scene)
        if (Navigator* navigator = GetNavigator()) FrameSceneBound(*this, *navigator, *scene);
    if (moveCamera) {
        ResetClock();
        for (int i = 0; i < GetOverlayQuantity(); ++i)
            if (BucketManager* buckets = GetOverlayAt(i)->GetCuller().Buckets.get())
                buckets->Clear();
    }
    Spatial* target = scene ? scene : GetScene();
    if (!target || !m_sorter->SetScene(target, true, true)) return finish(false);
    for (int i = 0; i < GetOverlayQuantity(); ++i) GetOverlayAt(i)->UpdateTransparencySorter();
    SetScriptsByte(scene, m_sceneScripts);
    SetScriptsByte(GetUserNode(), m_userScripts);
    if (GetScene()) ComputeVisibleSet(nullptr);
    finish(true);
    if (moveCamera) {
        SpatialView::SetSceneTime(-DBL_MAX, false, false);
        m_reportedTime = -DBL_MAX;
        m_lastTracked = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    }
    return true;
}

bool QORSpatialView::StartScripts(VirtualMachine* machine, const SceneTraversal& traversal) {
    bool all = true;
    // Copies: an Init handler may change the scene under the walk.
    const std::deque<Script*> scripts = traversal.GetScripts();
    std::vector<ObjectPointer<Script>> held(scripts.begin(), scripts.end());
    for (const ObjectPointer<Script>& script : held) {
        // A script started before (the hints at start, then with the first scene) is listed
        // once, so that its owner hears "Quit" once.
        if (std::find(m_startedScripts.begin(), m_startedScripts.end(), script) !=
            m_startedScripts.end())
            continue;
        const bool compiled = script->IsCompiled() || script->Compile(machine);
        if (compiled && (script->IsInitialized() || script->Initialize()))
            m_startedScripts.push_back(script);
        else
            all = false;
    }
    return all;
}

bool QORSpatialView::PrepareTraversal(const SceneTraversal& traversal, bool switchAtoms) {
    Renderer* renderer = GetRenderer();
    for (Node* node : traversal.GetNodes())
        if (node->IsDerived(BillboardNode::TYPE))
            static_cast<BillboardNode*>(node)->FollowRenderer = renderer;
    for (Geometry* geometry : traversal.GetGeometries()) {
        if (geometry->IsDerived(OutlineText::TYPE))
            static_cast<OutlineText*>(geometry)->SetRenderer(renderer);
        else if (geometry->IsDerived(SolidText::TYPE))
            static_cast<SolidText*>(geometry)->SetRenderer(renderer);
    }
    bool switched = false;
    if (switchAtoms) {
        for (ShadingAtom* atom : traversal.GetShadingAtoms()) {
            if (atom && IsAdvancedAtom(atom) && atom->Enabled) {
                atom->Enabled = false;
                switched = true;
            }
        }
    }
    return switched;
}

bool QORSpatialView::ProcessSide(Spatial* root, VirtualMachine* machine, bool belowPartial) {
    if (!root) return false;
    SceneTraversal traversal(root,
                             PROCESS_FLAGS | (belowPartial ? SceneTraversal::TO_SHADINGATOMS : 0u));
    const bool switched = PrepareTraversal(traversal, belowPartial);
    StartScripts(machine, traversal);
    return switched;
}

void QORSpatialView::ProcessScene(Spatial* scene, bool reset) {
    QORViewerWindow* window = GetViewerWindow();
    if (!window) return;
    VirtualMachine* machine = Binding().Machine;
    if (!VirtualMachine::IsValid(machine)) machine = window->GetScriptMachine();
    if (!VirtualMachine::IsValid(machine)) return;
    ObjectPointer<Spatial> keep(scene);

    const bool resetting = !scene || reset;
    if (resetting) {
        m_updateList.clear();
        m_boundObjects.clear();
        m_enteredBounds.clear();
        m_refreshUpdateList = true;
        m_lastTracked = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
        ClearSideTargets(true);
        ClearSideTargets(false);
        const int first = GetDefaultNavigator();
        SelectNavigatorAt(window->IsMainWindow() && first >= 0 ? first : 0);
        m_startedScripts.clear();
        m_cameraNodes.clear();
        m_lightNodes.clear();
        for (const ObjectPointer<Navigator>& navigator : m_sceneNavigators)
            RemoveNavigator(navigator.Get());
        m_sceneNavigators.clear();
    }

    Renderer* renderer = GetRenderer();
    const RenderingCaps* caps = renderer ? renderer->GetCaps() : nullptr;
    const bool belowPartial = caps && !caps->IsAtLeastPartial();
    const uint32_t flags = PROCESS_FLAGS | (belowPartial ? SceneTraversal::TO_SHADINGATOMS : 0u);
    bool switched = false;
    if (scene) {
        SceneTraversal traversal(scene, flags);
        for (Node* node : traversal.GetNodes()) {
            if (node->IsDerived(CameraNode::TYPE)) {
                auto* cameraNode = static_cast<CameraNode*>(node);
                m_cameraNodes.emplace_back(cameraNode);
                Camera* camera = cameraNode->GetCamera();
                if (!camera) continue;
                std::string name = cameraNode->GetName();
                if (name.empty()) {
                    char text[64];
                    std::snprintf(text, sizeof text, "CameraNode (%u)", cameraNode->GetID());
                    name = text;
                }
                ObjectPointer<Navigator> navigator = new Navigator(camera, false, true, 0);
                navigator->SetName(name);
                if (!AddNavigator(navigator.Get())) continue;
                m_sceneNavigators.push_back(navigator);
                if (window->IsGalleryShown() && name != GALLERY_NAVIGATOR) {
                    std::string file, folder;
                    System::ParsePath(name, file, folder);
                    const int32_t command = GetNavigatorCommand(GetNavigatorQuantity() - 1);
                    if (Menu* menu = GetNavigatorMenu())
                        menu->SetItemText(command, file.empty() ? folder : file, 0, 0);
                }
            } else if (node->IsDerived(LightNode::TYPE)) {
                m_lightNodes.emplace_back(static_cast<LightNode*>(node));
            }
        }
        // The scene's own advanced atoms stay as they are: only what the viewer adds (the
        // user node and the hints) is fitted to a weak renderer.
        PrepareTraversal(traversal, false);
        if (resetting) {
            window->SetUser(window->GetUser());
            window->SetRoot(scene);
        }
        StartScripts(machine, traversal);
    } else if (resetting) {
        window->SetUser(window->GetUser());
        window->SetRoot(nullptr);
    }
    switched |= ProcessSide(GetUserNode(), machine, belowPartial);
    switched |= ProcessSide(m_hints ? m_hints->GetRoot() : nullptr, machine, belowPartial);
    if (switched && scene) scene->UpdateRS();
}

void QORSpatialView::UpdateScene(bool userOnly, bool useSceneTime) {
    m_refreshUpdateList = true;
    RefreshUpdateList();
    for (Spatial* spatial : m_updateList) spatial->UpdateEnabled = true;
    const double time = useSceneTime ? GetSceneTime() * m_animationRate : -DBL_MAX;
    if (!userOnly) {
        ObjectPointer<Spatial> scene(GetScene());
        if (scene) scene->UpdateGS(time, true);
        SetScene(scene.Get(), false);
    } else {
        if (Spatial* user = GetUserNode()) user->UpdateGS(time, true);
        RefreshTransparency(GetScene(), false);
    }
}

bool QORSpatialView::RefreshTransparency(Spatial* scene, bool rescanScene) {
    if (rescanScene) {
        Spatial* target = scene ? scene : GetScene();
        if (!target || !m_sorter->SetScene(target, true, true)) return false;
    }
    for (int i = 0; i < GetOverlayQuantity(); ++i) GetOverlayAt(i)->UpdateTransparencySorter();
    return true;
}

void QORSpatialView::SetSceneScriptsEnabled(bool on, bool alsoUser) {
    m_sceneScripts = on;
    ClearSideTargets(false);
    SetScriptsByte(GetScene(), on);
    if (alsoUser) SetUserScriptsEnabled(on);
}

void QORSpatialView::SetUserScriptsEnabled(bool on) {
    m_userScripts = on;
    ClearSideTargets(true);
    SetScriptsByte(GetUserNode(), on);
}

bool QORSpatialView::ShowHints() {
    if (!m_hints) return false;
    ObjectPointer<Overlay> hints = m_hints;
    RemoveOverlay(hints.Get());
    if (!AddOverlay(hints.Get())) return false;
    if (CameraNode* root = hints->GetRoot()) {
        root->UpdateGS(-DBL_MAX, true);
        root->UpdateRS();
    }
    hints->UpdateTransparencySorter();
    return true;
}

void QORSpatialView::ProjectForContentArea() {
    Navigator* navigator = GetNavigator();
    Camera* camera = navigator ? navigator->GetCamera() : nullptr;
    const int32_t width = m_rect.width - 2 * BORDER;
    const int32_t height = m_rect.height - 2 * BORDER;
    if (!camera || navigator->GetFixedCamera() || IsUnplaced() || width < 1 || height < 1) return;
    const Rectangle window = LocalRectToWindow(m_rect, false);
    UpdateProjection(camera, navigator, float(width) / float(height),
                     Rectangle(window.x + BORDER, window.y + BORDER, width, height));
}

bool QORSpatialView::ZoomAll() {
    Navigator* navigator = GetNavigator();
    Spatial* scene = GetScene();
    if (!navigator || !scene || !scene->WorldBound || IsGalleryShown() || IsSceneEmpty(false))
        return false;
    // The scene change has framed the bound already; only a perspective camera of the user's
    // own, free to turn in the current mode, is turned towards the scene's faces.
    Camera* camera = navigator->GetCamera();
    if (!camera || !camera->Perspective || navigator->GetFixedCamera() ||
        navigator->IsKeyNavigationEnabled(GetNavigationMode()))
        return true;
    const Vector3f centre = scene->WorldBound->GetCenter();
    const float radius = scene->WorldBound->GetRadius(true);
    if (!(radius > 0.0f)) return true;
    const FaceSurvey survey = SurveyFaces(scene, camera->GetLocation());
    if (survey.area <= 0.0) return true;
    // The direction from the scene back to the camera that the view takes (D of the camera).
    Vector3f back;
    const bool coherent = survey.sum.Length() > 1e-3 * survey.area;
    if (!survey.frontSeen && coherent) {
        // Every face turns its back (or its edge) to the camera: look at the side they face.
        if (!UnitOf(survey.sum, back)) return true;
    } else {
        // A flat scene seen edge-on or nearly so: face its plane, from the camera's side when
        // its faces turn both ways. Faces of both windings in equal parts leave no sum to take
        // the plane from.
        if (!UnitOf(coherent ? survey.sum : survey.largest, back)) return true;
        if (Thickness(scene, back) > 0.02f * radius) return true;
        if (camera->GetDVector().Dot(back) < 0.0f) back = -back;
        // Seen at most 60 degrees off the plane's normal: the view stays as it is.
        if (camera->GetDVector().Dot(back) >= 0.5f) return true;
    }
    // The new up keeps what it can of the old one; looking along the old up, the old view
    // direction becomes up on the screen.
    Vector3f up = camera->GetUVector() - back * camera->GetUVector().Dot(back);
    if (up.Length() < 0.1f) up = camera->GetVVector() - back * camera->GetVVector().Dot(back);
    if (up.Normalize() <= 0.0f) return true;
    float fov = 0.0f, aspect = 0.0f, dMin = 0.0f, dMax = 0.0f;
    camera->GetFrustum(fov, aspect, dMin, dMax);
    const float t = std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f);
    if (!(t > 0.0f)) return true;
    camera->SetFrame(centre + back * FramingDistance(*this, radius, fov, aspect), back, up,
                     up.Cross(back));
    navigator->SetPivot(centre, false);
    navigator->UpdateCameraFrustum();
    RequestRender(true);
    return true;
}

}  // namespace QOR

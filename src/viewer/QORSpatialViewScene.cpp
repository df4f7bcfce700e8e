// QORSpatialView's scene assignment and processing: setting a scene stops and restarts the
// clock around it, says "Quit" to the started scripts when the scene changes without a camera
// move and retargets the transparency sorter, the culler and the script switches; processing
// walks the scene once, turning camera nodes into navigators, listing lights, giving billboards
// and texts the renderer and starting the scripts of the scene, the user node and the hints.
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "navigation/Navigator.h"
#include "navigation/Overlay.h"
#include "renderer/Renderer.h"
#include "renderer/text/OutlineText.h"
#include "renderer/text/SolidText.h"
#include "scene/BillboardNode.h"
#include "scene/BucketManager.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/Picker.h"
#include "scene/SceneTraversal.h"
#include "scene/TransparencySorter.h"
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
    SpatialView::SetScene(scene, moveCamera);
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

}  // namespace QOR

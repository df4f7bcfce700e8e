// QORViewerWindow's scene assignment: every scene the window shows (an imported file, the Top
// Scenes gallery, a scene a script assigns) passes SetScene, which gives it the default lights
// and the view states, repairs texture names, writes the native copy of a foreign scene into
// the cache, hands it to the view and builds the animation menu. Also the search directories
// a scene's folder adds, which leave while another scene opens.

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "animation/Controller.h"
#include "graphics/CullState.h"
#include "graphics/GlobalState.h"
#include "graphics/ImageCatalog.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "media/TextureSearch.h"
#include "navigation/Navigator.h"
#include "navigation/Overlay.h"
#include "object/Stream.h"
#include "platform/FileSystem.h"
#include "renderer/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scene/SkyBackground.h"
#include "scene/TriMesh.h"
#include "shading/EnvironmentTargets.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/TextureAtom.h"
#include "system/LowerCase.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

std::string FileNamePart(const std::string& path) {
    std::string name;
    std::string directory;
    System::ParsePath(path, name, directory);
    return name;
}

// The image names that live texture atoms and skies look up, wherever they live (the scene
// being shown, other windows' scenes, overlays, palettes): the images under them stay.
std::set<std::string> ImageNamesInUse() {
    std::set<std::string> names;
    InUseTable* objects = Object::GetInUse();
    if (!objects) return names;
    uint32_t id = 0;
    for (Object** entry = objects->GetFirst(&id); entry; entry = objects->GetNext(&id)) {
        const Object* object = *entry;
        if (object->IsDerived(TextureAtom::TYPE))
            names.insert(static_cast<const TextureAtom*>(object)->GetImageName());
        else if (object->IsDerived(SkyBackground::TYPE))
            names.insert(static_cast<const SkyBackground*>(object)->GetImageName());
    }
    return names;
}

// Whether the texture atom's image name is one a scene file chose (not a render target).
bool HasFileImage(ShadingAtom* atom) {
    if (!atom->IsDerived(TextureAtom::TYPE)) return false;
    if (atom->IsDerived(PlanarReflectionAtom::TYPE) || atom->IsDerived(PlanarRefractionAtom::TYPE))
        return false;
    if (const auto* cubic = dynamic_cast<const CubicTargets*>(atom))
        if (cubic->IsDynamic()) return false;
    return true;
}

// Whether the geometry can show anything: a plain triangle mesh, as importers make them, needs
// one triangle whose corners are not on one line (the sine of its corner angle above 2^-20,
// whatever its size); other kinds (points, lines, and meshes such as particles and texts that
// build their triangles later) count as they are.
bool DrawsSomething(const Geometry* geometry) {
    if (!geometry->IsExactly(TriMesh::TYPE)) return true;
    const auto* mesh = static_cast<const TriMesh*>(geometry);
    const VertexBuffer* vertices = geometry->GetVertices();
    if (!vertices) return false;
    const int quantity = mesh->GetTriangleQuantity();
    for (int i = 0; i < quantity; ++i) {
        int i0 = 0, i1 = 0, i2 = 0;
        if (!mesh->GetTriangle(i, i0, i1, i2)) continue;
        const Vector3f a = vertices->GetPosition(i0);
        const Vector3f e1 = vertices->GetPosition(i1) - a;
        const Vector3f e2 = vertices->GetPosition(i2) - a;
        const double cross = double(e1.Cross(e2).Length());
        const double scale = double(e1.Length()) * double(e2.Length());
        if (std::isfinite(cross) && std::isfinite(scale) && cross > 0.0 && cross > scale * 0x1p-20)
            return true;
    }
    return false;
}

// The name a texture is known by in the log: its geometry's material, else the geometry.
std::string MaterialLabel(const Spatial* owner) {
    if (!owner) return "(scene)";
    const GlobalState* material = owner->GetGlobalState(GlobalState::MATERIAL);
    if (material && !material->GetName().empty()) return material->GetName();
    return owner->GetName().empty() ? std::string("(untitled)") : owner->GetName();
}

// Gives every texture of the scene an image name that can be loaded here. A name that is
// neither in the image catalog nor found on the search path is looked for near the scene's
// folder (a path from another machine, another letter case, a cut extension); what is found
// there is named by its path. What cannot be found is logged with its material and keeps
// its file name alone (or the default image), as before.
void RepairTextureNames(const std::deque<Geometry*>& geometries,
                        const std::deque<ShadingAtom*>& atoms, const std::string& sceneFolder) {
    std::vector<std::pair<TextureAtom*, const Spatial*>> textures;
    std::set<ShadingAtom*> owned;
    for (Geometry* geometry : geometries)
        for (int i = 0; i < geometry->GetShadingAtomQuantity(); ++i) {
            ShadingAtom* atom = geometry->GetShadingAtom(i);
            if (atom && HasFileImage(atom) && owned.insert(atom).second)
                textures.emplace_back(static_cast<TextureAtom*>(atom), geometry);
        }
    for (ShadingAtom* atom : atoms)
        if (atom && HasFileImage(atom) && owned.insert(atom).second)
            textures.emplace_back(static_cast<TextureAtom*>(atom), nullptr);

    ImageCatalog* catalog = ImageCatalog::GetActive();
    std::map<std::string, std::string> repaired;
    for (const auto& [texture, owner] : textures) {
        const std::string name = texture->GetImageName();
        if (name.empty()) continue;
        const auto known = repaired.find(name);
        if (known != repaired.end()) {
            if (known->second != name) texture->SetImageName(known->second);
            continue;
        }
        std::string result = name;
        std::error_code error;
        const bool loadable =
            (catalog && catalog->Find(name, true)) || System::GetPath(name.c_str()) ||
            (System::IsAbsolutePath(name) && std::filesystem::is_regular_file(name, error)) ||
            (System::IsArchivePath(name) && System::FileExists(name));
        if (!loadable) {
            const std::string found =
                sceneFolder.empty() ? std::string() : TextureSearch::Locate(name, sceneFolder);
            if (!found.empty()) {
                result = System::NormalizePath(found);
                System::Log("Texture '%s' of material '%s' found as '%s'\n", name.c_str(),
                            MaterialLabel(owner).c_str(), result.c_str());
            } else {
                System::Log(
                    "Texture '%s' of material '%s' not found (looked for it on the "
                    "search path and near '%s')\n",
                    name.c_str(), MaterialLabel(owner).c_str(), sceneFolder.c_str());
                const std::string part = FileNamePart(name);
                result = part != name && !part.empty() ? part : "Default";
            }
        }
        repaired[name] = result;
        if (result != name) texture->SetImageName(result);
    }
}

// Whether one of the scene's own lights lights the side of the scene that a camera looking
// along view shows: an ambient light of some strength, a light inside the scene, or one on
// the viewer's side of it.
bool LightsTheSideInView(const std::vector<LightingAtom*>& lighting, const Spatial& scene,
                         const Vector3f& view) {
    const Vector3f centre = scene.WorldBound ? scene.WorldBound->GetCenter() : Vector3f();
    const float radius = scene.WorldBound ? scene.WorldBound->GetRadius(true) : 0.0f;
    for (const LightingAtom* atom : lighting) {
        const Light* light = atom->GetLight();
        if (!light) continue;
        if (light->Type == Light::LT_AMBIENT) {
            const ColorRGB& a = light->Ambient;
            if (light->Intensity * (a.r + a.g + a.b) / 3.0f >= 0.25f) return true;
            continue;
        }
        Vector3f toLight = light->DVector;
        if (light->Type != Light::LT_DIRECTIONAL) {
            toLight = light->Position - centre;
            if (toLight.Length() <= 0.5f * radius) return true;
        }
        if (toLight.Normalize() > 0.0f && -view.Dot(toLight) > 0.25f) return true;
    }
    return false;
}

Light* MakeLight(const char* name, int32_t type) {
    auto* light = new Light(type);
    light->SetName(name);
    light->Ambient = ColorRGB(0.0f, 0.0f, 0.0f);
    light->Diffuse = ColorRGB(1.0f, 1.0f, 1.0f);
    light->Specular = ColorRGB(0.0f, 0.0f, 0.0f);
    return light;
}

}  // namespace

Light* QORViewerWindow::GetDefaultLight(int index) const {
    return index >= 0 && index < 4 ? m_lights[index] : nullptr;
}

WireframeState* QORViewerWindow::GetWireframeState() const {
    return static_cast<WireframeState*>(m_wireframeState.Get());
}

CullState* QORViewerWindow::GetCullState() const {
    return static_cast<CullState*>(m_cullState.Get());
}

bool QORViewerWindow::SetScene(Spatial* givenScene, Spatial* givenCamera, bool gallery) {
    ObjectPointer<Spatial> scene(givenScene);
    ObjectPointer<Spatial> camera(givenCamera);
    if (!scene) return false;
    m_galleryShown = gallery;

    if (!scene->IsDerived(Node::TYPE)) {
        ObjectPointer<Node> wrapper = new Node;
        wrapper->SetName(FileNamePart(m_fileName));
        if (scene->IsDerived(SkyBackground::TYPE))
            wrapper->SetSkyBackground(static_cast<SkyBackground*>(scene.Get()));
        else if (scene->IsDerived(Geometry::TYPE))
            wrapper->AttachChild(scene.Get());
        scene = wrapper.Get();
    }

    m_ownLighting = true;
    // The previous scene's default lights go with it: the new scene adopts or adds its own.
    std::fill(std::begin(m_lights), std::end(m_lights), nullptr);
    bool hasLighting = false;
    bool hasGeometry = false;
    {
        SceneTraversal traversal(scene.Get(), SceneTraversal::TO_GEOMETRIES |
                                                  SceneTraversal::TO_SHADINGATOMS |
                                                  SceneTraversal::TO_SKYBACKGROUNDS);
        const auto& geometries = traversal.GetGeometries();
        hasGeometry = std::any_of(geometries.begin(), geometries.end(), DrawsSomething);
        std::vector<LightingAtom*> lighting;
        for (ShadingAtom* atom : traversal.GetShadingAtoms())
            if (atom->IsDerived(LightingAtom::TYPE))
                lighting.push_back(static_cast<LightingAtom*>(atom));
        hasLighting = !lighting.empty();
        // A cached copy carries the default lights it was given: they stay switchable.
        if (!gallery && AdoptDefaultLights(scene.Get(), lighting)) hasLighting = false;
        // Lights of its own that leave the side in view dark (a scene lit for its own camera,
        // seen from the front) leave nothing to see: the viewer's lights join them.
        if (!gallery && hasLighting && m_mainWindow) {
            Vector3f view(0.0f, 0.0f, -1.0f);
            if (const Navigator* navigator = m_view ? m_view->GetNavigator() : nullptr)
                if (const Camera* lens = navigator->GetCamera()) view = lens->GetVVector();
            scene->UpdateGS();
            if (!LightsTheSideInView(lighting, *scene, view)) {
                System::Log(
                    "The lights of '%s' leave the side in view dark: the viewer's "
                    "lights are added\n",
                    FileNamePart(m_fileName).c_str());
                hasLighting = false;
            }
        }
        m_ownBackground = !traversal.GetSkyBackgrounds().empty();

        // Every imported scene, whatever its importer and whether it brings lights of its
        // own; native scenes name their images as they were saved.
        const std::string extension = LowerExtension(m_fileName);
        if (m_mainWindow && !gallery && !extension.empty() &&
            extension.find(".qor") == std::string::npos) {
            // A scene inside a package looks for its textures among the package's members.
            std::string folder;
            std::string local = m_fileName;
            if (System::StripFileURL(local)) {
                std::string name;
                System::ParsePath(System::AbsolutePath(local), name, folder);
            }
            RepairTextureNames(geometries, traversal.GetShadingAtoms(), folder);
        }
    }
    if (!gallery && !hasLighting) {
        m_ownLighting = false;
        if (!m_lightsAdopted) AddDefaultLights(scene.Get());
    }
    m_lightsAdopted = false;

    // The view lets go of the previous scene; its started scripts hear "Quit" first.
    if (m_view) m_view->SendQuitEvents(GetScriptMachine());
    SetUser(nullptr);
    SetRoot(nullptr);
    if (m_view) m_view->SetScene(nullptr, false);

    // The copy of the scene shown before is written now if its frame never came; this one's
    // waits for its first frame, with the root's states as they are now.
    WritePendingSceneCache();
    if (m_mainWindow && m_sceneCache && !m_galleryShown) {
        m_cacheScene = scene.Get();
        m_cacheCamera = camera.Get();
        m_cacheFileName = m_fileName;
        m_cacheRootStates.clear();
        for (int i = 0; i < scene->GetGlobalStateQuantity(); ++i)
            m_cacheRootStates.emplace_back(scene->GetGlobalStateAt(i));
    }
    // The images that only the scenes let go of used go with them, so that one model after
    // another does not keep every earlier model's images until the program ends.
    if (ImageCatalog* images = ImageCatalog::GetActive())
        images->DeleteUnreferenced(ImageNamesInUse());

    if (!gallery)
        AttachViewStates(scene.Get());
    else
        scene->UpdateRS();
    m_resourcesLoaded = false;
    SetUserNode(camera.Get());
    ShowSceneInView(scene.Get(), true);
    if (m_view) m_view->SetAnimationRate(1.0);

    if (!gallery) {
        const int names = BuildAnimationMenu();
        if (names > 0 && m_view && !m_view->IsSceneEmpty(true) && m_animMenu) {
            for (auto& [id, entry] : m_animations) {
                m_animMenu->DisableItem(id);
                m_animMenu->MarkItem(id, false);
                entry.active = false;
            }
            for (const int32_t id : {int32_t(CMD_ANIM_ALL), int32_t(CMD_ANIM_NONE)}) {
                m_animMenu->DisableItem(id);
                m_animMenu->MarkItem(id, false);
            }
        }
        if (m_mainWindow && !HoldsChild(camera.Get())) PostCommand(CMD_ZOOM_ALL);
        if (!hasGeometry) {
            const Application* application = Application::Get();
            QueueMessage("Warning:\nNo valid geometries were found in '" +
                         FileNamePart(m_fileName) + "'.\n" +
                         (application ? application->GetName() : std::string("QORViewer")) +
                         " will not display anything visible...");
        }
    } else {
        ClearAnimationMenu();
    }

    Application* application = Application::Get();
    if (application && application->IsPaused()) application->Resume();
    if (m_view) m_view->FitNavigatorMenu();
    return true;
}

bool QORViewerWindow::AdoptDefaultLights(Spatial* scene,
                                         const std::vector<LightingAtom*>& lighting) {
    static const char* const ATOMS[4] = {"key", "fill", "back", "ambient"};
    static const char* const LIGHTS[4] = {"key light", "fill light", "back light", "ambient light"};
    if (lighting.size() != 4 || scene->GetShadingAtomQuantity() < 4) return false;
    Light* found[4] = {nullptr, nullptr, nullptr, nullptr};
    for (LightingAtom* atom : lighting) {
        const auto name = std::find(std::begin(ATOMS), std::end(ATOMS), atom->GetName());
        if (name == std::end(ATOMS) || !atom->GetLight()) return false;
        const size_t index = size_t(name - std::begin(ATOMS));
        if (found[index] || atom->GetLight()->GetName() != LIGHTS[index]) return false;
        found[index] = atom->GetLight();
    }
    // Only on the scene itself, where AddDefaultLights puts them.
    int onScene = 0;
    for (int i = 0; i < scene->GetShadingAtomQuantity(); ++i)
        if (std::find(lighting.begin(), lighting.end(), scene->GetShadingAtom(i)) != lighting.end())
            ++onScene;
    if (onScene != 4) return false;
    std::copy(std::begin(found), std::end(found), m_lights);
    m_lightsAdopted = true;
    return true;
}

void QORViewerWindow::AddDefaultLights(Spatial* scene) {
    if (!scene) return;
    scene->UpdateGS();
    const BoundingVolume* bound = scene->WorldBound.Get();
    const Vector3f center = bound ? bound->GetCenter() : Vector3f(0.0f, 0.0f, 0.0f);
    const float radius = bound ? bound->GetRadius() : 1.0f;
    const auto at = [&](double x, double y, double z) {
        return Vector3f(center.x + radius * float(x), center.y + radius * float(y),
                        center.z + radius * float(z));
    };

    Light* key = MakeLight("key light", Light::LT_POINT);
    key->Specular = ColorRGB(1.0f, 1.0f, 1.0f);
    key->Position = at(2.138609, 2.248080, 3.418374);
    Light* fill = MakeLight("fill light", Light::LT_POINT);
    fill->AmbientIntensity = 0.5f;
    fill->DiffuseIntensity = 0.5f;
    fill->Position = at(-4.289127, -1.167902, 3.644820);
    Light* back = MakeLight("back light", Light::LT_POINT);
    back->DiffuseIntensity = 0.75f;
    back->Position = at(0.0, 4.650076, -5.667671);
    Light* ambient = MakeLight("ambient light", Light::LT_AMBIENT);
    ambient->Ambient = ColorRGB(0.2f, 0.2f, 0.2f);
    ambient->Diffuse = ColorRGB(0.0f, 0.0f, 0.0f);

    Light* lights[4] = {key, fill, back, ambient};
    const char* atoms[4] = {"key", "fill", "back", "ambient"};
    for (int i = 0; i < 4; ++i) {
        ObjectPointer<LightingAtom> atom = new LightingAtom(atoms[i], lights[i]);
        scene->AttachShadingAtom(atom.Get());
        m_lights[i] = lights[i];
    }
}

void QORViewerWindow::AttachViewStates(Spatial* scene) {
    if (!scene) return;
    auto* wireframe = new WireframeState;
    wireframe->Enabled = false;
    m_wireframeState = wireframe;
    auto* cull = new CullState;
    cull->Enabled = true;
    cull->FrontFace = CullState::FT_CCW;
    cull->CullFace = CullState::CT_BACK;
    m_cullState = cull;
    scene->AttachGlobalState(wireframe);
    scene->AttachGlobalState(cull);
    scene->UpdateRS();
}

void QORViewerWindow::SetUserNode(Spatial* camera) {
    if (m_view) m_view->ClearOverlays();
    if (camera && camera->IsDerived(CameraNode::TYPE)) {
        SetUser(camera);
        if (m_view) {
            ObjectPointer<Overlay> overlay = new Overlay("user", camera, nullptr);
            if (m_view->AddOverlay(overlay.Get())) {
                camera->UpdateGS();
                camera->UpdateRS();
            }
        }
    } else {
        ObjectPointer<CameraNode> user = new CameraNode;
        user->SetName("user");
        SetUser(user.Get());
    }
    // The hints overlay went with the others; it comes back as it was.
    if (m_view) m_view->ShowHints();
}

// The navigator took its place and lens from a camera node but kept the near and far planes
// that fitted the previous place: the pivot moves to the scene's depth in front of the new
// place and the planes are fitted again, so the scene is not cut away by the far plane.
void QORViewerWindow::FitNavigatorToScene(Navigator& navigator, Spatial* scene) {
    Camera* camera = navigator.GetCamera();
    if (!camera || !scene || !scene->WorldBound) return;
    const Vector3f center = scene->WorldBound->GetCenter();
    const float radius = scene->WorldBound->GetRadius();
    const Vector3f location = camera->GetLocation();
    if (!std::isfinite(radius) || !std::isfinite(center.Dot(center))) return;
    // The camera looks along its view vector (opposite to D).
    const Vector3f d = camera->GetVVector();
    // A scene behind or around the camera keeps the pivot one radius (at least 1) ahead.
    float depth = d.Dot(center - location);
    if (!(depth > FLT_EPSILON)) depth = std::max(radius, 1.0f);
    if (camera->Perspective) {
        float fov, aspect, dMin, dMax;
        const float reach = (center - location).Length() + radius;
        if (camera->GetFrustum(fov, aspect, dMin, dMax) && dMax < reach)
            camera->SetFrustum(fov, aspect, dMin, reach);
    }
    navigator.SetPivot(location + d * depth, false);
    navigator.FixCameraBounds();
    navigator.UpdateCameraFrustum();
}

void QORViewerWindow::ShowSceneInView(Spatial* scene, bool moveCamera) {
    const bool ran = m_view && m_view->StopFrameTimer();
    // A window that has not drawn a frame yet has not laid its views out: they take the
    // window's size now, as the first frame would give it, so that the scene is framed for
    // the view it will be seen in.
    if (IsResizePending()) OnResize(GetRect().width, GetRect().height);
    if (m_view) {
        // A camera node that came with the scene places the view's camera; otherwise the view
        // frames the scene.
        Object* user = GetUser();
        Camera* lens = user && user->IsDerived(CameraNode::TYPE)
                           ? static_cast<CameraNode*>(user)->GetCamera()
                           : nullptr;
        m_view->SetScene(scene, moveCamera && !lens);
        if (Navigator* navigator = m_view->GetNavigator(); navigator && lens) {
            navigator->CopyCamera(lens);
            FitNavigatorToScene(*navigator, scene);
        }
        m_view->InvalidateUpdateList();
    }
    SetRoot(scene);
    if (m_view) {
        m_view->ProcessScene(scene, true);
        m_sceneFrameStart = m_view->GetFrameCounter();
    }
    const Application* application = Application::Get();
    const std::string name = application ? application->GetName() : std::string("QORViewer");
    if (!scene)
        SetTitle(name);
    else
        SetTitle(name + ": " + (m_fileName.empty() ? scene->GetName() : FileNamePart(m_fileName)));
    Invalidate(nullptr, true);
    if (m_view) {
        if (ran)
            m_view->StartFrameTimer(false);
        else
            m_view->RequestStart();
        m_view->RequestRender(true);
    }
}

namespace {

// The copy is written whole or not at all, through a temporary file that replaces it once it
// is complete: a full disk or a kill while writing would otherwise leave a copy that never
// loads. A failure is logged and leaves no file.
bool WriteCacheFile(Stream& stream, const std::string& path) {
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!stream.Save(buffer, size)) {
        System::Log("Cannot write the scene cache file %s: the scene cannot be saved\n",
                    path.c_str());
        return false;
    }
    const std::unique_ptr<char[]> owner(buffer);
    const std::string temporary = path + ".tmp";
    FILE* file = System::Fopen(temporary.c_str(), "wb");
    if (!file) {
        System::Log("Cannot write the scene cache file %s: %s\n", temporary.c_str(),
                    std::strerror(errno));
        return false;
    }
    const size_t labelLength = StreamVersion::LABEL_LENGTH;
    bool written = std::fwrite(StreamVersion::LABEL, 1, labelLength, file) == labelLength &&
                   std::fwrite(buffer, 1, size, file) == size && Platform::SyncFile(file);
    const int writeError = errno;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        System::Log("Cannot write the scene cache file %s: %s\n", path.c_str(),
                    std::strerror(written ? errno : writeError));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

void QORViewerWindow::WritePendingSceneCache() {
    ObjectPointer<Object> held = m_cacheScene;
    ObjectPointer<Object> camera = m_cacheCamera;
    m_cacheScene = nullptr;
    m_cacheCamera = nullptr;
    auto* scene = DynamicCast<Spatial>(held.Get());
    if (!scene) return;
    // The root is saved with the states it had when it was set, in their order.
    std::vector<ObjectPointer<Object>> shown;
    for (int i = 0; i < scene->GetGlobalStateQuantity(); ++i)
        shown.emplace_back(scene->GetGlobalStateAt(i));
    const auto attachAll = [scene](const std::vector<ObjectPointer<Object>>& states) {
        scene->DetachAllGlobalStates();
        for (const ObjectPointer<Object>& state : states)
            scene->AttachGlobalState(static_cast<GlobalState*>(state.Get()));
    };
    attachAll(m_cacheRootStates);
    m_cacheRootStates.clear();
    WriteSceneCache(scene, DynamicCast<Spatial>(camera.Get()), m_cacheFileName);
    attachAll(shown);
}

void QORViewerWindow::WriteSceneCache(Spatial* scene, Spatial* camera,
                                      const std::string& fileName) {
    if (LowerExtension(fileName).find(".qor") != std::string::npos) return;
    std::string local = fileName;
    if (!System::StripFileURL(local) || System::ArchivePathExists(local)) return;
    RecentEntry* entry = FindRecentEntry(fileName);
    if (!entry || entry->thumbnail.empty()) return;
    const std::string cachePath = GetCachePath(*entry);
    if (IsCacheValid(cachePath, entry->path)) return;
    entry->fileTime = System::LastFileTime(entry->path);
    std::error_code error;
    std::filesystem::create_directories(GetThumbnailFolder(), error);
    Stream stream;
    StreamVersion version = stream.GetVersion();
    version.Compress = MediaManager::GetBoolPref("IMAGE_STREAM_COMPRESSION");
    stream.SetVersion(version);
    stream.Insert(scene);
    if (camera) stream.Insert(camera);
    if (camera) camera->SetFlagInSubtree(true);
    scene->SetFlagInSubtree(true);
    const bool saved = WriteCacheFile(stream, cachePath);
    scene->SetFlagInSubtree(false);
    if (camera) camera->SetFlagInSubtree(false);
    if (saved) {
        std::string base;
        std::string extension;
        System::ParseExtension(entry->thumbnail, base, extension, false);
        System::Log("Cached scene '%s' as '%s.qors'\n", entry->path.c_str(), base.c_str());
    }
}

// The view writes the frame it renders next, as the scene is then, before its status texts
// and controls are drawn over it.
bool QORViewerWindow::RequestFrameExport(const std::string& path) {
    if (!m_view || !ImageIO::PrepareExporter(path, false, nullptr)) return false;
    if (!m_view->RequestFrameExport(path, 1.0f, 1.0f)) return false;
    Invalidate(nullptr, true);
    return true;
}

bool QORViewerWindow::WriteViewImage(const std::string& path, float scale) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !m_view) return false;
    renderer->MakeCurrent(true);
    if (!renderer->BeginScene()) return false;
    renderer->ClearZBuffer();
    renderer->Begin2D();
    m_view->Draw(Rectangle(0, 0, renderer->GetWidth(), renderer->GetHeight()));
    renderer->End2D();
    renderer->EndScene();
    return ImageIO::ExportFrame(renderer, path, scale, scale);
}

void QORViewerWindow::CaptureAfterDisplay() {
    if (m_pendingThumbnail == 0 || !m_view) return;
    if (m_galleryShown) {
        m_pendingThumbnail = 0;
        return;
    }
    if (m_view->GetFrameCounter() - m_sceneFrameStart <= 8 || m_view->IsSceneEmpty(false)) return;
    const std::string path = GetThumbnailPath(m_pendingThumbnail);
    std::error_code error;
    std::filesystem::create_directories(GetThumbnailFolder(), error);
    if (!path.empty() && WriteViewImage(path, 0.5f)) m_pendingThumbnail = 0;
}

int QORViewerWindow::BuildAnimationMenu() {
    ClearAnimationMenu();
    Object* root = GetRoot();
    if (!root || !root->IsDerived(Node::TYPE)) return 0;
    SceneTraversal traversal(static_cast<Spatial*>(root), SceneTraversal::TO_CONTROLLERS);
    std::map<std::string, int32_t> ids;
    for (Object* object : traversal.GetControllers()) {
        const std::string& name = object->GetName();
        if (name.empty()) continue;
        const auto found = ids.find(name);
        if (found != ids.end()) {
            ++m_animations[found->second].count;
            continue;
        }
        const int32_t id = CMD_ANIM_FIRST_ENTRY + int32_t(m_animations.size());
        if (id >= CMD_MORE_TOP_SCENES) break;
        const bool active =
            object->IsDerived(Controller::TYPE) && static_cast<Controller*>(object)->Active;
        ids.emplace(name, id);
        m_animations[id] = AnimationEntry{name, 1, active};
        if (m_animMenu) {
            m_animMenu->AddItem(name, id);
            m_animMenu->MarkItem(id, active);
        }
    }
    const int names = int(m_animations.size());
    if (m_animMenu) {
        m_animMenu->MarkItem(CMD_ANIM_ALL, false);
        m_animMenu->MarkItem(CMD_ANIM_NONE, false);
        if (names == 0) {
            m_animMenu->DisableItem(CMD_ANIM_ALL);
            m_animMenu->DisableItem(CMD_ANIM_NONE);
            m_animMenu->Disable();
        } else {
            if (names > 1)
                m_animMenu->EnableItem(CMD_ANIM_ALL);
            else
                m_animMenu->DisableItem(CMD_ANIM_ALL);
            m_animMenu->EnableItem(CMD_ANIM_NONE);
            m_animMenu->Enable();
        }
    }
    return names;
}

void QORViewerWindow::ClearAnimationMenu() {
    if (m_animMenu)
        for (const auto& [id, entry] : m_animations) m_animMenu->RemoveItem(id);
    m_animations.clear();
}

void QORViewerWindow::ReleaseSceneFolder() {
    if (m_galleryShown || !m_mainWindow) return;
    std::string folder;
    if (System::IsArchivePath(m_fileName))
        folder = System::GetArchivePath(m_fileName);
    else if (!m_fileName.empty() && m_fileName != "Top Scenes")
        folder = SceneIO::FindSceneFolder(m_fileName, false);
    if (folder.empty() && m_fileName != "Top Scenes") {
        std::string name;
        System::ParsePath(m_fileName, name, folder);
    }
    if (!folder.empty()) {
        System::TokenList removed;
        System::RemoveDirectoriesStartingWith(folder.c_str(), removed);
        for (const auto& directory : removed) m_removedDirectories.push_back(directory);
    }
}

void QORViewerWindow::RestoreSearchDirectories() {
    for (const std::string& directory : m_removedDirectories)
        System::InsertDirectory(directory.c_str());
    m_removedDirectories.clear();
}

}  // namespace QOR

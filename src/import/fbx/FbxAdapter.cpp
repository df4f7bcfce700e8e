#include "import/fbx/FbxAdapter.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "animation/KeyframeController.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxVideo.h"
#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "import/fbx/FbxMeshTriangles.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "media/TextureSearch.h"
#include "platform/FileSystem.h"
#include "scene/Bone.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "system/LowerCase.h"

namespace QOR {

using namespace Fbx;

namespace {

// The last part of a path written with either separator, in lower case.
std::string LowerFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return LowerCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The preferences a scene conversion reads: the units and time spans first, then the
// conversion preferences in the order of FbxAdapter::ConversionPref.
constexpr const char* SCENE_PREF_NAMES[] = {
    "FBX_CONVERT_UNITS",    "FBX_EXTEND_TIMESPANS", "FBX_SINGLE_CHANNEL_UVS", "FBX_USE_BLENDMODE",
    "FBX_DEFAULT_MATERIAL", "FBX_IMPORT_CAMERAS",   "FBX_IMPORT_LIGHTS"};
constexpr size_t SCENE_PREFS_AHEAD = 2;

// The FBX_* preferences with their defaults, in registration order.
struct FbxPreference {
    const char* key;
    bool value;
};
constexpr FbxPreference PREFERENCES[] = {
    {"FBX_CONVERT_UNITS", false},    {"FBX_SINGLE_CHANNEL_UVS", false},
    {"FBX_USE_BLENDMODE", false},    {"FBX_ALT_TRIANGULATE", false},
    {"FBX_DEFAULT_MATERIAL", false}, {"FBX_EXTEND_TIMESPANS", true},
    {"FBX_IMPORT_CAMERAS", false},   {"FBX_IMPORT_LIGHTS", false},
};

// The smallest scale magnitude a conversion gives, so that a transformation stays invertible.
constexpr float MIN_SCALE = 1.0f / 8388608.0f;

float ClampScale(float s) {
    if (std::fabs(s) >= MIN_SCALE) return s;
    return s >= 0.0f ? MIN_SCALE : -MIN_SCALE;
}

// The converted file types by the format the toolkit needs for them: a type is offered only
// while the toolkit has a reader for it.
bool ToolkitReads(const char* extension) {
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    return manager && manager->GetIOPluginRegistry()->FindReaderByExtension(extension) >= 0;
}

// Whether the adapter takes files of the type (a lower-case extension without its dot): ".fbx"
// always; the types the ASSIMP_HANDLE_* preferences can give to the library while they leave
// them to the toolkit.
bool TakesType(std::string_view type) {
    if (type == "fbx") return true;
    const char* preference = nullptr;
    if (type == "dae")
        preference = "ASSIMP_HANDLE_COLLADA";
    else if (type == "3ds" || type == "obj" || type == "dxf")
        preference = "ASSIMP_HANDLE_RAZUZORO";
    return preference && !MediaManager::GetBoolPref(preference) &&
           ToolkitReads(std::string(type).c_str());
}

bool HasDrive(const std::string& path) {
    return path.size() > 1 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Whether the names are equal with ASCII letters folded to lower case.
bool SameIgnoringCase(const std::string& name, const char* lower) {
    if (name.size() != std::strlen(lower)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// Which of the names are folders in folder: a name as spelled where something has it, else
// its smallest spelling ignoring case, as a status of the path would answer. One listing of
// the folder answers every name (kept from import to import while the folder is unchanged);
// a folder given relative or with backslashes is asked name by name.
void FindFolders(const std::string& folder, const char* const* names, bool* found, size_t count) {
    std::vector<Platform::DirectoryEntry> entries;
    if (folder.empty() || folder[0] != '/' || folder.find('\\') != std::string::npos) {
        for (size_t i = 0; i < count; ++i) found[i] = System::IsDirectory(folder + names[i]);
        return;
    }
    if (!Platform::ListFolderKept(folder, entries)) return;
    for (size_t i = 0; i < count; ++i) {
        const Platform::DirectoryEntry* best = nullptr;
        for (const Platform::DirectoryEntry& entry : entries) {
            if (entry.name == names[i]) {
                best = &entry;
                break;
            }
            if (SameIgnoringCase(entry.name, names[i]) && (!best || entry.name < best->name))
                best = &entry;
        }
        found[i] = best && best->isDirectory;
    }
}

}  // namespace

FbxAdapter::FbxAdapter(const std::string& path, bool interactive)
    : m_path(path), m_interactive(interactive) {
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    if (!manager) return;
    const int count = manager->GetObjectCount();
    m_before.reserve(size_t(count));
    for (int i = 0; i < count; ++i) m_before.push_back(manager->GetObject(i));
    std::sort(m_before.begin(), m_before.end());
    m_importer = KFbxImporter::Create(manager, "");
    m_converter = new KFbxGeometryConverter(manager);
    m_scene = KFbxScene::Create(manager, "");
}

FbxAdapter::~FbxAdapter() { ReleaseToolkitScene(); }

ObjectPointer<Spatial> FbxAdapter::ImportOnce(const std::string& path, bool interactive) {
    std::optional<FbxAdapter> adapter;
    {
        const KFbxGlobalCameraSettings::WithoutProducers withoutProducers;
        adapter.emplace(path, interactive);
    }
    return adapter->Import();
}

void FbxAdapter::SetKeepToolkitScene(bool keep) {
    m_keepToolkitScene = keep;
    if (keep && m_scene)
        if (KFbxGlobalCameraSettings* cameras = m_scene->GetGlobalCameraSettings())
            cameras->MakeProducerCameras();
}

void FbxAdapter::ReleaseToolkitScene() {
    if (m_released) return;
    m_released = true;
    delete m_converter;
    m_converter = nullptr;
    // The scene goes with everything it holds, so that an import leaves nothing behind in the
    // manager.
    if (m_importer) m_importer->Destroy();
    if (m_scene) m_scene->Destroy(true);
    m_importer = nullptr;
    m_scene = nullptr;
    m_sceneRoot = nullptr;
    m_evaluator = nullptr;
    m_currentStack = nullptr;
    m_currentLayer = nullptr;
    // The tables keyed by toolkit objects would name destroyed ones; the conversion's
    // scratch arrays go with them.
    m_converted = {};
    m_sources = {};
    m_placements = {};
    m_skinLinks.clear();
    m_cutMeshes.clear();
    ForgetMaterials();
    m_materialElement = nullptr;
    m_boneNodes.clear();
    m_subtreeSpans = {};
    m_keyedLayer = nullptr;
    m_keyedObjects = {};
    m_keyedCurveNodes = {};
    std::vector<KeyedCurveNode>().swap(m_keyedCurveNodeList);
    m_layerCurves.Clear();
    m_sampledCurves.clear();
    std::vector<int32_t>().swap(m_cornerStarts);
    std::vector<MeshCorner>().swap(m_corners);
    std::vector<int32_t>().swap(m_polygonSlots);
    std::vector<int32_t>().swap(m_polygonTriangles);
    // What the import made beside the scene (objects a reader created that the scene does not
    // own) goes too: the manager holds what it held before.
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    if (!manager) return;
    std::vector<KFbxObject*> made;
    for (int i = 0; i < manager->GetObjectCount(); ++i) {
        KFbxObject* object = manager->GetObject(i);
        if (object && !std::binary_search(m_before.begin(), m_before.end(), object))
            made.push_back(object);
    }
    // Destroying one object may take others with it: each is asked about first.
    for (KFbxObject* object : made)
        if (manager->IsObjectRegistered(object)) object->Destroy();
    std::vector<KFbxObject*>().swap(m_before);
}

// ---- Reporting ----------------------------------------------------------------------------

void FbxAdapter::Report(const std::string& text) const {
    if (m_interactive)
        DisplayMessage(text);
    else
        System::LogFunction("%s", text.c_str());
}

void FbxAdapter::Report(const char* format, ...) const {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    Report(std::string(buffer));
}

void FbxAdapter::ProgressStep() {
    ++m_progressCurrent;
    System::ReportProgress(m_progressCurrent, m_progressTotal, 4);
}

bool FbxAdapter::GetConversionPref(ConversionPref pref) const {
    int8_t& value = m_conversionPrefs[pref];
    if (value < 0)
        value = MediaManager::GetBoolPref(SCENE_PREF_NAMES[SCENE_PREFS_AHEAD + pref]) ? 1 : 0;
    return value != 0;
}

void FbxAdapter::SceneObjectsOfClass(const KFbxScene& scene, const KFbxClassId& classId,
                                     std::vector<KFbxObject*>& found) {
    found.clear();
    const KFbxConnectionPoint* point = scene.RootProperty.GetConnectionPoint();
    const int count = point ? point->GetSrcCount() : 0;
    for (int i = 0; i < count; ++i) {
        // What a view of the class accepts: the root property of an object of the class.
        const KFbxConnectionPoint* source = point->GetSrc(i);
        const KFbxProperty property = KFbxProperty::FromConnectionPoint(source);
        if (!source || !source->GetOwner() || property.GetId() != 0 || !property.GetPage())
            continue;
        KFbxObject* owner = property.GetFbxObject();
        if (owner && owner->IsRuntimeKindOf(classId)) found.push_back(owner);
    }
}

void FbxAdapter::StepOverNodes(KFbxNode* node) {
    ProgressStep();
    for (int i = 0; i < node->GetChildCount(); ++i) StepOverNodes(node->GetChild(i));
}

void FbxAdapter::CountNodes(KFbxNode* node) {
    if (!node) return;
    ++m_progressTotal;
    for (int i = 0; i < node->GetChildCount(); ++i) CountNodes(node->GetChild(i));
}

const std::string& FbxAdapter::FindMediaFile(const std::string& lowerName) {
    const auto [entry, added] = m_mediaFiles.try_emplace(lowerName);
    if (added)
        for (const auto& [lower, path] : m_mediaPaths)
            // A path from another machine's drive ("C:\maps\wood.png") never names a file
            // of this one as it stands; the toolkit's own paths of extracted media may start
            // with a backslash, but never with a drive.
            if (lower == lowerName && !HasDrive(path) && System::FileExists(path)) {
                entry->second = path;
                break;
            }
    return entry->second;
}

// ---- File types and preferences -----------------------------------------------------------

void FbxAdapter::RegisterPrefs() {
    for (const FbxPreference& p : PREFERENCES) MediaManager::SetBoolPref(p.key, p.value);
}

int FbxAdapter::ListFileTypes(System::TokenList& extensions) {
    const size_t before = extensions.size();
    for (const char* type : {"fbx", "3ds", "obj", "dxf", "dae"})
        if (TakesType(type)) extensions.push_back(std::string(".") + type);
    return int(extensions.size() - before);
}

bool FbxAdapter::IsSupportedFileType(const std::string& path) {
    // ListFileTypes's answer for the path's extension alone: each import asks, and the list
    // would ask the preferences and the registry about every other type too.
    const std::string extension = LowerExtension(path);
    return extension.size() > 1 && TakesType(std::string_view(extension).substr(1));
}

bool FbxAdapter::IsReadableVersion(int major, int minor) {
    // Every version the toolkit reads: 5.0 to 7.x.
    return major >= 5 && major <= 7 && minor >= 0;
}

// ---- Import -------------------------------------------------------------------------------

ObjectPointer<Spatial> FbxAdapter::Import() {
    const std::string abs = System::AbsolutePath(m_path);
    if (!m_importer || !m_scene) {
        Report("Cannot initialize importer for %s: '%s'!\n", abs.c_str(), "no FBX toolkit manager");
        return nullptr;
    }
    // The producer cameras (fourteen objects of every scene, which readers only fill) are
    // never converted: unless the toolkit scene is kept for the caller, they go before
    // anything else is made, so that they are not held with the file or the engine scene.
    if (!m_keepToolkitScene)
        if (KFbxGlobalCameraSettings* cameras = m_scene->GetGlobalCameraSettings())
            cameras->ReleaseProducerCameras();
    std::string name, dir;
    System::ParsePath(abs, name, dir);
    std::string folder = SceneIO::FindSceneFolder(abs, false);
    if (folder.empty()) folder = dir;
    System::InsertDirectory(folder.c_str());
    SceneIO::CurrentFolder = folder;
    ImageIO::SetBasePath(folder);
    folder = System::NormalizePath(folder, true);
    const char* const subs[] = {"images", "textures", "pictures", "photos"};
    bool found[std::size(subs)] = {};
    FindFolders(folder, subs, found, std::size(subs));
    for (size_t i = 0; i < std::size(subs); ++i) {
        if (!found[i]) continue;
        const std::string path = folder + subs[i];
        System::InsertDirectory(path.c_str());
        SceneIO::AddImageFolders(path);
    }

    KFbxIOPluginRegistry* registry = SceneIO::GetFbxManager()->GetIOPluginRegistry();
    int format = -1;
    if (!registry->DetectReaderFileFormat(abs.c_str(), format) || format < 0)
        format = registry->GetNativeReaderFormat();
    KFbxIOSettings* settings = SceneIO::GetFbxManager()->GetIOSettings();
    if (settings)
        settings->SetStringProp("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder",
                                SceneIO::EmbeddedMediaFolder.c_str());
    if (!m_importer->Initialize(abs.c_str(), format, settings)) {
        Report("Cannot initialize importer for %s: '%s'!\n", abs.c_str(),
               m_importer->GetLastErrorString());
        return nullptr;
    }
    if (m_importer->IsFBX()) {
        int major = 0, minor = 0, revision = 0;
        m_importer->GetFileVersion(major, minor, revision);
        System::LogFunction("Scene %s version = %d.%d.%d\n", abs.c_str(), major, minor, revision);
        if (!IsReadableVersion(major, minor)) {
            Report("This FBX file version (%d.%d.%d) is currently not supported!\n", major, minor,
                   revision);
            return nullptr;
        }
        m_stackCount = m_importer->GetAnimStackCount();
        const KString stack = m_importer->GetActiveAnimStackName();
        if (m_stackCount != 0 && !stack.IsEmpty()) {
            System::LogFunction("Scene %s contains %d animations, active = '%s'\n", abs.c_str(),
                                m_stackCount, stack.GetBuffer());
            m_activeTake = m_takeToActivate = stack.GetBuffer();
        }
    }
    System::ReportProgress(0, 1, 3);
    const bool ok = m_importer->Import(m_scene);
    System::ReportProgress(0, 1, 4);
    // The reader's warnings (statements skipped, materials not found) go to the log.
    const KString& warnings = m_importer->GetMessage();
    if (!warnings.IsEmpty()) System::LogFunction("%s: %s", abs.c_str(), warnings.GetBuffer());
    if (!ok) {
        Report("Cannot import %s: '%s'!\n", abs.c_str(), m_importer->GetLastErrorString());
        return nullptr;
    }
    // The importer with its reader is not read again: it goes before the conversion makes the
    // engine scene.
    m_importer->Destroy();
    m_importer = nullptr;
    // The evaluator (an object the scene is given) serves the conversion of takes that key
    // nodes; a caller that keeps the toolkit scene finds it made.
    if (m_keepToolkitScene) m_evaluator = m_scene->GetEvaluator();
    m_mediaPaths.clear();
    m_mediaFiles.clear();
    std::vector<KFbxObject*> videos;
    SceneObjectsOfClass(*m_scene, KFbxVideo::ClassId, videos);
    for (const KFbxObject* object : videos) {
        const auto* video = static_cast<const KFbxVideo*>(object);
        std::string path = video ? std::string(video->GetFileName().GetBuffer()) : "";
        if (path.empty()) continue;
        std::string lower = LowerFileName(path);
        m_mediaPaths.emplace_back(std::move(lower), std::move(path));
    }
    // The render states are updated once the toolkit scene is gone: the engine scene's
    // effects and the toolkit scene are not held at once.
    m_importing = !m_keepToolkitScene;
    if (!ConvertScene()) {
        m_root = nullptr;
        return nullptr;
    }
    m_lastConverted = nullptr;
    if (m_importing) {
        ReleaseToolkitScene();
        m_root->UpdateRS();
    }
    return ObjectPointer<Spatial>(m_root.Get());
}

// ---- Scene and nodes ----------------------------------------------------------------------

namespace {

// Frames per second by the scene's time mode; 0 where the mode has no fixed rate.
constexpr float FRAME_RATES[] = {0.0f,  120.0f,     100.0f,     60.0f, 50.0f, 48.0f,   30.0f,
                                 30.0f, 29.970026f, 29.970026f, 25.0f, 24.0f, 1000.0f, 23.976f};

// The animation layer of a stack that the conversion reads: its first.
KFbxAnimLayer* FirstLayer(KFbxAnimStack* stack) {
    return stack ? static_cast<KFbxAnimLayer*>(
                       stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0))
                 : nullptr;
}

// Whether the animation layer (null for none) holds curve nodes.
bool HasCurveNodes(const KFbxObject* layer) {
    return layer && layer->RootProperty.GetSrcObjectCount(KFbxAnimCurveNode::ClassId) != 0;
}

}  // namespace

bool FbxAdapter::ConvertScene() {
    m_progressTotal = m_progressCurrent = 0;
    CountNodes(m_scene->GetRootNode());
    m_nodeCount = m_progressTotal;
    m_progressTotal = m_nodeCount + 7;

    std::string base, extension;
    System::ParseExtension(m_path, base, extension, false);
    std::string name, dir;
    System::ParsePath(base, name, dir);
    m_root = new Node;
    m_root->SetName(name);
    m_sceneRoot = m_scene->GetRootNode();
    m_converted.Clear();
    m_sources.Clear();
    m_placements.Clear();
    m_textureFiles.clear();
    m_imageFolders.clear();
    m_textureSearch.Forget();
    m_skinLinks.clear();
    ForgetMaterials();

    float scale = 1.0f;
    KFbxGlobalSettings* settings = m_scene->GetGlobalSettings();
    const KFbxSystemUnit unit = settings->GetSystemUnit();
    // The conversion's preferences in one look; an entry that is no boolean is read (and
    // repaired) where it is used, as without the look.
    static_assert(std::size(SCENE_PREF_NAMES) == SCENE_PREFS_AHEAD + CONVERSION_PREF_COUNT);
    int8_t prefs[std::size(SCENE_PREF_NAMES)];
    MediaManager::PeekBoolPrefs(SCENE_PREF_NAMES, prefs, std::size(SCENE_PREF_NAMES));
    std::copy(prefs + SCENE_PREFS_AHEAD, prefs + std::size(prefs), m_conversionPrefs);
    const bool convertUnits =
        prefs[0] < 0 ? MediaManager::GetBoolPref(SCENE_PREF_NAMES[0]) : prefs[0] != 0;
    if (convertUnits && unit != KFbxSystemUnit::m)
        scale = float(KFbxSystemUnit::m.GetConversionFactorTo(unit));
    ProgressStep();

    const KFbxAxisSystem target(2, 2, 0);
    const KFbxAxisSystem axes = settings->GetAxisSystem();
    if (axes != target) target.ConvertScene(m_sceneRoot, axes);
    ProgressStep();

    // Takes: one per animation stack of the scene. The scene's own record of its active
    // stack serves when the file named none.
    if (m_activeTake.empty()) {
        m_activeTake = m_scene->ActiveAnimStackName.GetStringValue().GetBuffer();
        if (m_takeToActivate.empty()) m_takeToActivate = m_activeTake;
    }
    if (m_activeTake.empty()) m_activeTake = "Default";
    m_extendSpans = prefs[1] < 0 ? MediaManager::GetBoolPref(SCENE_PREF_NAMES[1]) : prefs[1] != 0;
    m_takeNames.clear();
    m_currentStack = nullptr;
    m_currentLayer = nullptr;
    m_animation = false;
    const int stackCount = m_scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
    for (int i = 0; i < stackCount; ++i) {
        auto* stack = static_cast<KFbxAnimStack*>(
            m_scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i));
        if (!stack) continue;
        if (!m_currentStack && m_activeTake == stack->GetName()) m_currentStack = stack;
        m_takeNames.push_back(stack->GetName());
    }
    if (m_currentStack) {
        m_activeTake = m_currentStack->GetName();
        m_currentLayer = FirstLayer(m_currentStack);
        m_animation = m_currentLayer != nullptr;
    }
    if (m_animation) {
        const int mode = settings->GetTimeMode();
        m_frameRate = mode > 0 && mode < int(std::size(FRAME_RATES)) ? FRAME_RATES[mode] : 0.0f;
        m_animation = m_frameRate > 0.0f;
    }
    ProgressStep();
    if (m_animation) {
        if (m_stackCount == 0) m_stackCount = stackCount;
        m_stackCount = std::max(m_stackCount, 1);
        m_progressTotal += m_nodeCount * m_stackCount;
        CollectConstraints();
    }
    ProgressStep();

    m_untitledCounter = 0;
    m_cutMeshes.clear();
    bool result = TriangulateAll(m_sceneRoot);
    ProgressStep();
    if (result) {
        CollectGlobals(m_sceneRoot);
        result = ConvertNode(m_sceneRoot, m_root, nullptr);
        m_globals = {};
    }
    if (result) {
        if (scale != 1.0f) m_root->Local.SetUniformScale(ClampScale(scale));
        m_root->UpdateGS(-DBL_MAX, true);
        // Look-at targets between converted objects, given in the order of the toolkit
        // objects' addresses: where two objects made one engine object, the last one's target
        // stands, as it always has.
        std::vector<std::tuple<const KFbxObject*, Spatial*, Spatial*>> targets;
        for (const auto& [key, spatial] : m_converted.Entries()) {
            auto* attribute = KFbxCast<KFbxNodeAttribute>(const_cast<KFbxObject*>(key));
            KFbxNode* node = attribute ? attribute->GetNode(0) : nullptr;
            KFbxNode* target = node ? node->GetTarget() : nullptr;
            if (!target || !target->GetNodeAttribute()) continue;
            if (Spatial* found = GetConverted(target->GetNodeAttribute()))
                targets.emplace_back(key, spatial, found);
        }
        std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
            return std::less<const KFbxObject*>()(std::get<0>(a), std::get<0>(b));
        });
        for (const auto& [key, spatial, found] : targets) spatial->SetTarget(found);
        ProgressStep();
        // Every take but "Default" becomes keyframe controllers named after it.
        if (m_animation) {
            for (size_t i = 0; i < m_takeNames.size(); ++i) {
                m_activeTake = m_takeNames[i];
                if (m_activeTake == "Default") continue;
                m_currentStack = static_cast<KFbxAnimStack*>(m_scene->RootProperty.FindSrcObject(
                    KFbxAnimStack::ClassId, m_activeTake.c_str(), int(i)));
                m_currentLayer = FirstLayer(m_currentStack);
                if (!m_currentStack) continue;
                // A take whose layers hold no curve nodes keys no node, unless constraints
                // are baked: its nodes are passed over as their conversion would pass them.
                const bool still = m_constraints.empty() &&
                                   !HasCurveNodes(m_currentStack->GetSrcAnimLayer(0)) &&
                                   !HasCurveNodes(m_currentLayer);
                if (!still || m_keepToolkitScene) {
                    if (!m_evaluator) m_evaluator = m_scene->GetEvaluator();
                    m_evaluator->SetContext(m_currentStack);
                }
                if (still) {
                    StepOverNodes(m_sceneRoot);
                    continue;
                }
                ComputeAnimationInterval(m_sceneRoot, true);
                SampleCurveKeys(m_sceneRoot);
                result = ConvertAnimation(m_sceneRoot);
                m_sampledCurves.clear();
            }
        }
        ProgressStep();
        ResolveSkinBones(m_root);
        if (m_animation && !m_takeToActivate.empty())
            m_root->ActivateControllers(m_takeToActivate, true);
        if (!m_importing) m_root->UpdateRS();
    } else {
        ProgressStep();
        ProgressStep();
    }
    System::ReportProgress(m_progressCurrent, m_progressTotal, 5);
    return result;
}

bool FbxAdapter::ConvertNode(KFbxNode* node, Node* parent, KFbxNode* frame) {
    ProgressStep();
    std::string name = node->GetName();
    if (name.size() > 255) name.resize(255);
    if (name.empty()) name = "untitled" + std::to_string(++m_untitledCounter);
    m_lastConverted = nullptr;
    Node* childParent = parent;
    KFbxNode* childFrame = frame;

    auto place = [&](Spatial* spatial) { Place(spatial, node, frame, false); };
    // A node without attribute is not bound, but shown as its node says.
    auto attachNode = [&](Node* made, KFbxNodeAttribute* attribute) {
        made->SetName(name);
        parent->AttachChild(made);
        place(made);
        if (attribute)
            BindConvertedObject(made, attribute, node);
        else
            ApplyDisplay(made, node);
        m_lastConverted = made;
        childParent = made;
        childFrame = node;
    };

    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) {
        if (node != m_sceneRoot) attachNode(new Node, nullptr);
    } else {
        const int type = int(attribute->GetAttributeType());
        switch (type) {
            case KFbxNodeAttribute::eNULL:
            case 2:  // marker
                if (name.rfind("Texture", 0) != 0) attachNode(new Node, attribute);
                break;
            case 3:  // skeleton
                attachNode(new Bone, attribute);
                break;
            case KFbxNodeAttribute::eMESH:
                if (KFbxMesh* mesh = node->GetMesh()) {
                    Node* meshParent = parent;
                    if (!ConvertMesh(node, mesh, name, meshParent, frame)) return false;
                    // An import reads a mesh's points and layers only here: those of a mesh
                    // that no other node shows and that no deformer or shape reads again go
                    // once converted, so that both copies of a big mesh are not held at once.
                    // The toolkit scene goes after the conversion, which asks for the node's
                    // materials but never for their places in the connection lists.
                    if (m_importing && mesh->GetNodeCount() == 1 && mesh->GetDeformerCount() == 0 &&
                        mesh->GetShapeCount() == 0)
                        mesh->ReleaseContent();
                    if (meshParent != parent) {
                        childParent = meshParent;
                        childFrame = node;
                    }
                }
                break;
            case 7:  // camera
            case KFbxNodeAttribute::eLIGHT: {
                Node* made = nullptr;
                if (type == 7 ? !ConvertCamera(node, node->GetCamera(), parent, frame, made)
                              : !ConvertLight(node, node->GetLight(), parent, made))
                    return false;
                if (type == KFbxNodeAttribute::eLIGHT) place(made);
                // Below a node that is not in the scene, children would be lost: they stay
                // with the parent then.
                if (made->GetParent()) {
                    childParent = made;
                    childFrame = node;
                }
                m_lastConverted = made;
                break;
            }
            default:
                System::LogFunction("Unsupported attribute type (%d) for '%s'\n", type,
                                    name.c_str());
                break;
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!ConvertNode(node->GetChild(i), childParent, childFrame)) return false;
    return true;
}

bool FbxAdapter::TriangulateAll(KFbxNode* node) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute && attribute->GetAttributeType() == KFbxNodeAttribute::eMESH) {
        KFbxMesh* mesh = node->GetMesh();
        if (mesh && !m_cutMeshes.count(mesh) && !mesh->IsTriangleMesh()) {
            // The conversion reads the triangles of the mesh in place, as the toolkit's copy
            // would hold them, unless the copy differs in more than its polygons: shapes get
            // curves of their own, a mesh of several nodes leaves the others without it, and
            // texture-naming properties lose the names they offer.
            const bool copied = mesh->GetShapeCount() > 0 || mesh->GetNodeCount() > 1 ||
                                mesh->FindPropertyHierarchical("NormalMap", false).IsValid() ||
                                mesh->FindPropertyHierarchical("BumpMap", false).IsValid();
            if (!copied) {
                m_cutMeshes.insert(mesh);
            } else if (!m_converter->TriangulateInPlace(node)) {
                Report("Cannot triangulate the mesh of '%s'!\n", node->GetName());
                return false;
            }
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!TriangulateAll(node->GetChild(i))) return false;
    return true;
}

// ---- Meshes -------------------------------------------------------------------------------

namespace {

// One array's items under a read lock (none when the array refuses it).
template <typename Item> struct Locked {
    KFbxLayerElementArrayTemplate<Item>* Array = nullptr;
    Item* Items = nullptr;
    int Count = 0;

    Locked() = default;
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    void Lock(const KFbxLayerElementArrayTemplate<Item>& array) {
        // A read lock changes only the array's lock count.
        Array = const_cast<KFbxLayerElementArrayTemplate<Item>*>(&array);
        Count = Array->GetCount();
        Items = Array->GetLocked(KFbxLayerElementArray::LockRead);
        if (!Items) Count = 0;
    }
    ~Locked() {
        if (Items) Array->Release(&Items);
    }
};

// Where a corner's value is looked up: the corner's control point, polygon vertex or polygon,
// or the first item; the order of the places a corner passes to LayerValues::Get.
enum CornerPlace {
    PLACE_POINT,
    PLACE_VERTEX,
    PLACE_POLYGON,
    PLACE_FIRST,
    PLACE_NONE
};

// The values of a layer element by corner, read in place: the element's arrays stay
// read-locked while this lives. Its mapping is resolved once, for every corner of the mesh.
template <typename T> class LayerValues {
public:
    // cut: the mesh's polygons are cut into triangles, whose values by corner and by polygon
    // are taken as the toolkit's triangulation copies them: an item (value or index) that the
    // element lacks is zero.
    LayerValues(const KFbxLayerElementTemplate<T>* element, bool cut) {
        if (!element) return;
        switch (element->GetMappingMode()) {
            case KFbxLayerElement::MappingByControlPoint:
                mPlace = PLACE_POINT;
                break;
            case KFbxLayerElement::MappingByPolygonVertex:
                mPlace = PLACE_VERTEX;
                mCopied = cut;
                break;
            case KFbxLayerElement::MappingByPolygon:
                mPlace = PLACE_POLYGON;
                mCopied = cut;
                break;
            case KFbxLayerElement::MappingAllSame:
                mPlace = PLACE_FIRST;
                break;
            default:
                return;
        }
        mIndexed = element->GetReferenceMode() != KFbxLayerElement::ReferenceDirect;
        mValues.Lock(element->GetDirectArray());
        if (mIndexed) mIndices.Lock(element->GetIndexArray());
    }
    LayerValues(const LayerValues&) = delete;
    LayerValues& operator=(const LayerValues&) = delete;

    // The value at one corner, whose places are given in CornerPlace order; false when the
    // element maps no value there or its index leads outside the values.
    bool Get(const int* places, T& value) const {
        if (mPlace == PLACE_NONE) return false;
        int i = places[mPlace];
        if (mCopied && !mIndexed) {
            if (i >= 0 && i < mValues.Count) {
                value = mValues.Items[i];
            } else {
                const unsigned char zero[sizeof(T)] = {};
                std::memcpy(static_cast<void*>(&value), zero, sizeof(T));
            }
            return true;
        }
        if (mIndexed) {
            if (i >= 0 && i < mIndices.Count)
                i = mIndices.Items[i];
            else if (mCopied)
                i = 0;
            else
                return false;
        }
        if (i < 0 || i >= mValues.Count) return false;
        value = mValues.Items[i];
        return true;
    }

private:
    CornerPlace mPlace = PLACE_NONE;
    bool mCopied = false;
    bool mIndexed = false;
    Locked<T> mValues;
    Locked<int> mIndices;
};

// Each value as a float, bit for bit, into vertex-key words.
void PutFloats(uint32_t* words, const double* values, int count) {
    for (int i = 0; i < count; ++i) words[i] = std::bit_cast<uint32_t>(float(values[i]));
}
constexpr uint32_t WHITE_WORD = std::bit_cast<uint32_t>(1.0f);

// Each polygon's material slot, as FbxAdapter::GetPolygonMaterialIndex answers it, with the
// element's indices read under one lock while this lives.
class MaterialSlots {
public:
    MaterialSlots(KFbxNode* node, const KFbxLayerElementMaterial* element)
        : mNode(node), mElement(element), mCount(node->GetMaterialCount()) {
        if (!element || mCount < 1 ||
            element->GetMappingMode() != KFbxLayerElement::MappingByPolygon) {
            mAll = FbxAdapter::GetPolygonMaterialIndex(node, element, 0);
            return;
        }
        mDirect = element->GetReferenceMode() == KFbxLayerElement::ReferenceDirect;
        if (!mDirect) mIndices.Lock(element->GetIndexArray());
    }
    int At(int polygon) const {
        if (mAll >= 0) return mAll;
        int slot = polygon;
        if (!mDirect) {
            // A refused lock leaves the element to the look-up of each polygon.
            if (!mIndices.Items)
                return FbxAdapter::GetPolygonMaterialIndex(mNode, mElement, polygon);
            if (polygon < 0 || polygon >= mIndices.Count) return 0;
            slot = mIndices.Items[polygon];
        }
        return slot >= 0 && slot < mCount ? slot : 0;
    }

private:
    KFbxNode* mNode;
    const KFbxLayerElementMaterial* mElement;
    int mCount;
    // The slot of every polygon when one serves all; -1 when they differ.
    int mAll = -1;
    bool mDirect = false;
    Locked<int> mIndices;
};

}  // namespace

PackedVertexKeys::PackedVertexKeys(bool controlPoint, bool normal, uint32_t uvLayers, bool color)
    : m_controlPoint(controlPoint), m_normal(normal), m_uvLayers(uvLayers), m_color(color) {
    m_stride = (controlPoint ? 1 : 0) + 3 + (normal ? 3 : 0);
    for (int s = 0; s < FBX_MAX_LAYERS; ++s) {
        m_uvWords[s] = uvLayers & (1u << s) ? int(m_stride) : -1;
        if (m_uvWords[s] >= 0) m_stride += 2;
    }
    if (color) m_stride += 4;
}

VertexKey PackedVertexKeys::Get(size_t index) const {
    VertexKey key;
    const uint32_t* words = At(index);
    if (m_controlPoint) std::memcpy(&key.ControlPoint, words++, 4);
    std::memcpy(key.Position, words, sizeof(key.Position));
    words += 3;
    if (m_normal) {
        std::memcpy(key.Normal, words, sizeof(key.Normal));
        words += 3;
    }
    for (int s = 0; s < FBX_MAX_LAYERS; ++s) {
        if (!(m_uvLayers & (1u << s))) continue;
        std::memcpy(key.UV[s], words, sizeof(key.UV[s]));
        words += 2;
    }
    if (m_color) std::memcpy(key.Color, words, sizeof(key.Color));
    return key;
}

namespace {

// The vertices of one submesh by key: open addressing over indices into the submesh's packed
// keys, so that each key is stored once (there) and no node is allocated per vertex. Indices
// are handed out in the order the keys first come.
class VertexIndex {
public:
    // The index among vertices of the key packed in their room (PackedVertexKeys::Next),
    // which is kept there when new.
    int32_t Find(PackedVertexKeys& vertices) {
        const size_t count = m_count;
        if ((count + 1) * 2 > m_slots.size()) Grow();
        const uint32_t* key = vertices.At(count);
        const size_t stride = vertices.Stride();
        // Two words at a time, as one load.
        uint64_t raw = 0;
        size_t w = 0;
        for (; w + 1 < stride; w += 2) {
            uint64_t pair;
            std::memcpy(&pair, key + w, sizeof(pair));
            raw = (raw ^ pair) * 0x9E3779B97F4A7C15ull;
        }
        if (w < stride) raw = (raw ^ key[w]) * 0x9E3779B97F4A7C15ull;
        const uint32_t hash = uint32_t(Mix(raw));
        const size_t mask = m_slots.size() - 1;
        for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.Index < 0) {
                slot = Slot{int32_t(count), hash};
                vertices.Keep();
                ++m_count;
                return slot.Index;
            }
            if (slot.Hash == hash &&
                std::memcmp(vertices.At(size_t(slot.Index)), key, stride * 4) == 0)
                return slot.Index;
        }
    }
    // Room for count keys without growing.
    void Reserve(size_t count) {
        size_t size = 64;
        while (size < (count + 1) * 2) size *= 2;
        if (size > m_slots.size()) Grow(size);
    }
    void Clear() { std::vector<Slot>().swap(m_slots); }

private:
    // The keys found so far: those of the submesh's vertices, which only Find appends.
    size_t m_count = 0;
    struct Slot {
        int32_t Index = -1;
        uint32_t Hash = 0;
    };
    // Float keys leave the low bits of the raw hash alike; masking needs them spread.
    static uint64_t Mix(uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }
    void Grow() { Grow(std::max<size_t>(64, m_slots.size() * 2)); }
    void Grow(size_t size) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(size, Slot{});
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.Index < 0) continue;
            size_t at = size_t(slot.Hash) & mask;
            while (m_slots[at].Index >= 0) at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
};

}  // namespace

int FbxAdapter::GetPolygonMaterialIndex(KFbxNode* node, const KFbxLayerElementMaterial* element,
                                        int polygon) {
    const int count = node->GetMaterialCount();
    if (!element || count < 1) return 0;
    int at = 0;
    switch (element->GetMappingMode()) {
        case KFbxLayerElement::MappingByPolygon:
            at = polygon;
            break;
        case KFbxLayerElement::MappingAllSame:
            break;
        default:
            return 0;
    }
    int slot = at;
    if (element->GetReferenceMode() != KFbxLayerElement::ReferenceDirect) {
        const auto& indices = element->GetIndexArray();
        if (at < 0 || at >= indices.GetCount()) return 0;
        slot = indices.GetAt(at);
    }
    return slot >= 0 && slot < count ? slot : 0;
}

bool FbxAdapter::ConvertMesh(KFbxNode* node, KFbxMesh* mesh, const std::string& name, Node*& parent,
                             KFbxNode* frame) {
    const int pointCount = mesh->GetControlPointsCount();
    const KFbxVector4* points = mesh->GetControlPoints();
    const int layerCount = std::min(mesh->GetLayerCount(), FBX_MAX_LAYERS);
    const KFbxLayer* first = mesh->GetLayer(0);
    const KFbxLayerElementNormal* normals = first ? first->GetNormals() : nullptr;
    const KFbxLayerElementVertexColor* colors = first ? first->GetVertexColors() : nullptr;
    // Each layer's texture coordinates; the material element of the first layer that has one,
    // unless the node has no material.
    const KFbxLayerElementUV* uvElements[FBX_MAX_LAYERS] = {};
    m_materialElement = nullptr;
    for (int s = 0; s < layerCount; ++s) {
        const KFbxLayer* layer = mesh->GetLayer(s);
        if (!layer) continue;
        uvElements[s] = layer->GetUVs();
        if (!m_materialElement && node->GetMaterialCount() > 0)
            m_materialElement = layer->GetMaterials();
    }
    const int materialCount = node->GetMaterialCount();
    // The triangles, cut here from a mesh of other polygons (TriangulateAll left it so).
    const FbxMeshTriangles triangles(*mesh, m_cutMeshes.count(mesh) > 0);
    const bool cut = triangles.IsCut();
    // Before the corners are split: the skin's bones and where each control point is used.
    const bool hasSkin = BuildSkinBones(node, mesh, triangles);
    const bool hasShapes = mesh->GetShapeCount() > 0;

    // Triangles by material slot, each with its own vertex table and the slot's textures.
    struct Submesh {
        explicit Submesh(const PackedVertexKeys& layout) : vertices(layout) {}
        VertexIndex table;
        PackedVertexKeys vertices;
        std::vector<int32_t> indices;
        MaterialTextureSet textures;
        // Layers whose textures the slot shows, and those that gave a corner coordinates.
        uint32_t shownLayers = 0;
        uint32_t readLayers = 0;
    };
    std::map<int, Submesh> submeshes;
    uint32_t uvLayers = 0;
    for (int s = 0; s < layerCount; ++s)
        if (uvElements[s]) uvLayers |= 1u << s;
    const PackedVertexKeys layout(hasSkin || hasShapes, normals != nullptr, uvLayers,
                                  colors != nullptr);
    const int controlPointWord = layout.ControlPointWord();
    const int positionWord = layout.PositionWord();
    const int normalWord = layout.NormalWord();
    const int colorWord = layout.ColorWord();
    const LayerValues<KFbxVector4> normalValues(normals, cut);
    const LayerValues<KFbxColor> colorValues(colors, cut);
    std::optional<LayerValues<KFbxVector2>> uvs[FBX_MAX_LAYERS];
    for (int s = 0; s < layerCount; ++s) uvs[s].emplace(uvElements[s], cut);
    // The layers whose coordinates the keys carry, with the words they go to.
    int uvKeyLayers[FBX_MAX_LAYERS];
    int uvKeyWords[FBX_MAX_LAYERS];
    int uvKeyCount = 0;
    for (int s = 0; s < layerCount; ++s) {
        if (layout.UVWord(s) < 0) continue;
        uvKeyLayers[uvKeyCount] = s;
        uvKeyWords[uvKeyCount++] = layout.UVWord(s);
    }
    // The polygon vertices of a mesh of triangles laid one after the other, read in place.
    const int* packedTriangles =
        !cut && mesh->HasPackedTriangles() ? mesh->GetPolygonVertices() : nullptr;
    const int triangleCount = triangles.Count();
    const MaterialSlots slots(node, m_materialElement);
    // A skinned mesh's triangles by submesh, for the weights of their vertices.
    m_polygonSlots.clear();
    m_polygonTriangles.clear();
    if (hasSkin) {
        m_polygonSlots.resize(size_t(triangleCount));
        m_polygonTriangles.assign(size_t(triangleCount), -1);
    }
    // The triangles of each slot, counted first, so that the index lists grow once instead of
    // being copied at every doubling.
    std::map<int, size_t> fanIndices;
    {
        size_t* count = nullptr;
        int countMaterial = 0;
        const int polygonCount = mesh->GetPolygonCount();
        for (int polygon = 0; polygon < polygonCount; ++polygon) {
            const int size = mesh->GetPolygonSize(polygon);
            if (size < 3) continue;
            const int material = slots.At(polygon);
            if (!count || material != countMaterial) {
                count = &fanIndices[material];
                countMaterial = material;
            }
            *count += 3 * size_t(size - 2);
        }
    }
    // With one slot, the submesh has about a vertex per control point (fewer where equal
    // corners of different points weld) and never more than one per corner.
    const size_t soleVertices =
        fanIndices.size() == 1 ? std::min(3 * size_t(triangleCount), size_t(pointCount)) : 0;
    // Runs of triangles of one slot are the rule: the submesh of the triangle before serves
    // until the slot changes.
    Submesh* current = nullptr;
    int currentMaterial = 0, currentPolygon = -1;
    // A mesh of triangles is read polygon by polygon; a cut one through its reader.
    FbxMeshTriangles::Reader reader(triangles);
    FbxMeshTriangles::Triangle triangle;
    // The vertex of each corner of a cut polygon, once its first triangle has found it: the
    // polygon's triangles share its corners, whose keys are equal (one point, one polygon,
    // one polygon vertex, one submesh). Two entries per corner: the polygon whose triangle
    // found the vertex (-1 for none yet), then the vertex.
    std::vector<int32_t>& polygonVertices = m_polygonVertices;
    polygonVertices.clear();
    for (int t = 0;; ++t) {
        if (!cut && t >= triangleCount) break;
        if (cut && !reader.Next(triangle)) break;
        const int polygon = cut ? triangle.Polygon : t;
        int material = currentMaterial;
        if (polygon != currentPolygon) {
            currentPolygon = polygon;
            material = slots.At(polygon);
            // Entries of earlier polygons name those: nothing is cleared between polygons.
            if (cut && polygonVertices.size() < 2 * size_t(triangle.Size))
                polygonVertices.resize(2 * size_t(triangle.Size), -1);
        }
        bool isNew = false;
        if (!current || material != currentMaterial) {
            auto entry = submeshes.try_emplace(material, layout);
            current = &entry.first->second;
            currentMaterial = material;
            isNew = entry.second;
        }
        Submesh& submesh = *current;
        if (hasSkin) m_polygonSlots[size_t(t)] = material;
        if (isNew) {
            submesh.indices.reserve(fanIndices[material]);
            submesh.vertices.Reserve(soleVertices);
            submesh.table.Reserve(soleVertices);
            submesh.textures.Slot = material;
            BuildTextureSet(node, mesh, layerCount, polygon, submesh.textures);
            for (int s = 0; s < layerCount; ++s)
                for (KFbxTexture* texture : submesh.textures.Textures[s])
                    if (texture) submesh.shownLayers |= 1u << s;
        }
        int32_t corners[3];
        for (int c = 0; c < 3; ++c) {
            int32_t* known = cut ? &polygonVertices[2 * size_t(triangle.Corners[c])] : nullptr;
            if (known && known[0] == polygon) {
                corners[c] = known[1];
                continue;
            }
            const int point = cut               ? triangle.Points[c]
                              : packedTriangles ? packedTriangles[3 * t + c]
                                                : mesh->GetPolygonVertex(t, c);
            const int corner = cut ? triangle.Vertices[c] : 3 * t + c;
            const int places[] = {point, corner, polygon, 0};
            if (point < 0 || point >= pointCount) {
                Report("Mesh '%s' refers to control point %d of %d!\n", node->GetName(), point,
                       pointCount);
                return false;
            }
            // The corner's key, packed as it is made: unset values are zero, an unset colour
            // opaque white.
            uint32_t* packed = submesh.vertices.Next();
            if (controlPointWord >= 0) packed[controlPointWord] = uint32_t(point);
            PutFloats(packed + positionWord, points[point].mData, 3);
            if (normalWord >= 0) {
                KFbxVector4 normal;
                if (normalValues.Get(places, normal))
                    PutFloats(packed + normalWord, normal.mData, 3);
                else
                    std::fill_n(packed + normalWord, 3, 0u);
            }
            if (colorWord >= 0) {
                KFbxColor color;
                if (colorValues.Get(places, color)) {
                    const double rgba[4] = {color.mRed, color.mGreen, color.mBlue, color.mAlpha};
                    PutFloats(packed + colorWord, rgba, 4);
                } else {
                    std::fill_n(packed + colorWord, 4, WHITE_WORD);
                }
            }
            for (int k = 0; k < uvKeyCount; ++k) {
                const int s = uvKeyLayers[k];
                const int word = uvKeyWords[k];
                KFbxVector2 uv;
                if (!(submesh.shownLayers & (1u << s)) || !uvs[s]->Get(places, uv)) {
                    packed[word] = packed[word + 1] = 0u;
                    continue;
                }
                // Kept as the file has them, as the other importers keep theirs: a flipped v
                // showed every texture upside down.
                PutFloats(packed + word, uv.mData, 2);
                submesh.readLayers |= 1u << s;
            }
            corners[c] = submesh.table.Find(submesh.vertices);
            if (known) {
                known[0] = polygon;
                known[1] = corners[c];
            }
        }
        if (hasSkin) m_polygonTriangles[size_t(t)] = int32_t(submesh.indices.size() / 3);
        for (const int32_t vertex : corners) submesh.indices.push_back(vertex);
    }

    // The vertices are known: the tables go before the buffers are made.
    for (auto& entry : submeshes) entry.second.table.Clear();

    // A texture named by a property of the mesh or its node instead of a connected texture. It
    // only takes the place of a texture that a submesh shows with coordinates: without one,
    // the property look-ups (a case-blind walk over every property) are left out.
    bool showsTexture = false;
    for (const auto& entry : submeshes)
        for (int s = 0; s < layerCount && !showsTexture; ++s)
            if (entry.second.readLayers & (1u << s))
                for (KFbxTexture* texture : entry.second.textures.Textures[s])
                    if (texture) showsTexture = true;
    const SubmeshTexture named =
        showsTexture ? PropertyNamedTexture(node, mesh, layerCount) : SubmeshTexture();

    // A mirroring placement turns the triangles' winding: they are reversed so that they keep
    // facing the way the file's faces do.
    const bool mirrored =
        KFbxMatrix::Determinant3(StaticGlobal(node) * GetGeometricMatrix(node)) < 0.0;
    const bool hasNormals = normals != nullptr;
    std::vector<ObjectPointer<TriMesh>> made;
    std::vector<TriMesh*> skinned;
    std::vector<int32_t> skinnedSlots;
    for (auto& [material, submesh] : submeshes) {
        if (submesh.indices.empty()) continue;
        // One texture-coordinate unit per distinct texture of the slot whose layer gave
        // coordinates, in layer then channel order; a property-named texture replaces the
        // texture of its slot and reads the unit of the texture before it.
        std::vector<SubmeshTexture> textures;
        for (int s = 0; s < layerCount; ++s) {
            if (!(submesh.readLayers & (1u << s))) continue;
            for (int k = 0; k < FBX_CHANNEL_COUNT; ++k) {
                KFbxTexture* texture = submesh.textures.Textures[s][k];
                if (!texture) continue;
                if (!named.PropertyFile.empty() && s == named.Layer && k == named.Channel) continue;
                const bool seen =
                    std::any_of(textures.begin(), textures.end(),
                                [&](const SubmeshTexture& t) { return t.Texture == texture; });
                if (!seen) textures.push_back({texture, "", k, s, int(textures.size())});
            }
        }
        const int unitCount = int(textures.size());
        if (!named.PropertyFile.empty() && unitCount > 0) {
            SubmeshTexture shared = named;
            shared.Unit = unitCount - 1;
            textures.push_back(shared);
        }
        KFbxSurfaceMaterial* surface =
            material < materialCount ? node->GetMaterial(material) : nullptr;
        const std::string subName = surface ? std::string(surface->GetName()) : name;
        Attributes attributes;
        attributes.SetPChannels(3);
        attributes.SetNChannels(3);
        if (colors) attributes.SetCChannels(0, 4);
        for (int unit = 0; unit < unitCount; ++unit) attributes.SetTChannels(unit, 2);
        const int vertexCount = int(submesh.vertices.Size());
        // Every channel of every vertex is written from its key: the words of the key's
        // values, bit for bit, and zero for normals and coordinates that the keys lack.
        ObjectPointer<VertexBuffer> vb =
            new VertexBuffer(std::move(attributes), vertexCount, VertexBuffer::Unfilled{});
        vb->SetName(subName + "_VB");
        const Attributes& channels = vb->GetAttributes();
        const size_t vertexSize = size_t(vb->GetVertexSize());
        const int normalOffset = channels.GetNOffset();
        const int colorOffset = colors ? channels.GetColorOffset(0) : -1;
        int unitOffsets[FBX_MAX_LAYERS * FBX_CHANNEL_COUNT + 1];
        int unitWords[FBX_MAX_LAYERS * FBX_CHANNEL_COUNT + 1];
        for (int unit = 0; unit < unitCount; ++unit) {
            unitOffsets[unit] = channels.GetTCoordOffset(unit);
            unitWords[unit] = submesh.vertices.UVWord(textures[size_t(unit)].Layer);
        }
        const int positionOffset = channels.GetPOffset();
        float* data = vb->GetData();
        for (int i = 0; i < vertexCount; ++i) {
            const uint32_t* words = submesh.vertices.At(size_t(i));
            float* vertex = data + size_t(i) * vertexSize;
            std::memcpy(vertex + positionOffset, words + positionWord, 3 * sizeof(float));
            if (normalWord >= 0)
                std::memcpy(vertex + normalOffset, words + normalWord, 3 * sizeof(float));
            else
                std::fill_n(vertex + normalOffset, 3, 0.0f);
            if (colorOffset >= 0)
                std::memcpy(vertex + colorOffset, words + colorWord, 4 * sizeof(float));
            for (int unit = 0; unit < unitCount; ++unit) {
                if (unitWords[unit] >= 0)
                    std::memcpy(vertex + unitOffsets[unit], words + unitWords[unit],
                                2 * sizeof(float));
                else
                    std::fill_n(vertex + unitOffsets[unit], 2, 0.0f);
            }
        }
        ObjectPointer<IndexBuffer> ib =
            new IndexBuffer(int(submesh.indices.size()), IndexBuffer::Unfilled{});
        ib->SetName(subName + "_IB");
        std::memcpy(ib->GetIndices(), submesh.indices.data(), submesh.indices.size() * 4);
        std::vector<int32_t>().swap(submesh.indices);
        ObjectPointer<TriMesh> triangles = new TriMesh(vb, ib);
        triangles->SetName(subName);
        if (surface) ConvertMaterial(triangles, surface, subName);
        AttachTextureAtoms(triangles, subName, textures);
        if (!hasNormals) triangles->GenerateNormals();
        if (hasSkin) {
            skinned.push_back(triangles);
            skinnedSlots.push_back(material);
        }
        if (hasShapes) AttachMorph(triangles, submesh.vertices, mesh);
        // The buffers hold the submesh now: its lists go before the next one is made.
        submesh.vertices.Clear();
        made.push_back(triangles);
    }
    // Each submesh holds the triangles of its material slot.
    if (hasSkin && !skinned.empty() && !ApplySkin(skinned, skinnedSlots))
        System::LogFunction("\tCould not apply skinning to mesh '%s'!\n", name.c_str());
    // The corner map served this mesh alone.
    std::vector<int32_t>().swap(m_cornerStarts);
    std::vector<MeshCorner>().swap(m_corners);
    std::vector<int32_t>().swap(m_polygonSlots);
    std::vector<int32_t>().swap(m_polygonTriangles);
    m_polygonVertices.clear();
    // The model bounds stand as the meshes' constructors computed them from the vertices,
    // which nothing has moved since.
    if (mirrored) {
        for (const ObjectPointer<TriMesh>& triangles : made) {
            int32_t* indices = triangles->GetIndices()->GetIndices();
            const int count = triangles->GetIndices()->GetIndexQuantity();
            for (int i = 0; i + 2 < count; i += 3) std::swap(indices[i + 1], indices[i + 2]);
        }
    }

    HangMeshes(node, mesh, name, parent, frame, made);
    return true;
}

// The texture named by a "NormalMap" or "BumpMap" property of the mesh or its node instead
// of a connected texture; no file when there is none.
FbxAdapter::SubmeshTexture FbxAdapter::PropertyNamedTexture(KFbxNode* node, KFbxMesh* mesh,
                                                            int layerCount) {
    SubmeshTexture named;
    if (layerCount > 0) {
        const struct {
            KFbxObject* owner;
            const char* name;
            int channel;
        } lookups[] = {{mesh, "NormalMap", 3},
                       {node, "NormalMap", 3},
                       {mesh, "BumpMap", 6},
                       {node, "BumpMap", 6}};
        for (const auto& lookup : lookups) {
            const KFbxProperty property =
                lookup.owner->FindPropertyHierarchical(lookup.name, false);
            if (!property.IsValid()) continue;
            if (property.GetPropertyDataType().GetType() == eFbxEnum) {
                for (int i = 0; i < property.GetEnumCount(); ++i) {
                    if (const char* text = property.GetEnumValue(i)) {
                        named.PropertyFile = text;
                        named.Channel = lookup.channel;
                        named.Layer = layerCount - 1;
                        break;
                    }
                }
            }
            break;
        }
    }
    return named;
}

void FbxAdapter::HangMeshes(KFbxNode* node, KFbxMesh* mesh, const std::string& name, Node*& parent,
                            KFbxNode* frame, const std::vector<ObjectPointer<TriMesh>>& made) {
    // A lone mesh without materials and without child nodes hangs directly below the parent,
    // placed with the geometric offset; other meshes get a Node for the node.
    if (made.size() == 1 && node->GetMaterialCount() == 0 && node->GetChildCount() == 0) {
        TriMesh* triangles = made.front();
        parent->AttachChild(triangles);
        Place(triangles, node, frame, true);
        BindConvertedObject(triangles, mesh, node);
        return;
    }
    Node* meshNode = new Node;
    meshNode->SetName(name);
    parent->AttachChild(meshNode);
    Place(meshNode, node, frame, false);
    BindConvertedObject(meshNode, mesh, node);
    const Transformation geometric = GetGeometricTransform(node);
    for (const ObjectPointer<TriMesh>& triangles : made) {
        triangles->Local = geometric;
        meshNode->AttachChild(triangles);
    }
    parent = meshNode;
}

KFbxMatrix FbxAdapter::GetGeometricMatrix(KFbxNode* node) {
    KFbxVector4 t, r, s;
    node->GetGeometricTranslation(t, 0);
    node->GetGeometricRotation(r, 0);
    node->GetGeometricScaling(s, 0);
    return KFbxMatrix(t, r, s);
}

Transformation FbxAdapter::GetGeometricTransform(KFbxNode* node) {
    return MatrixToTransformation(GetGeometricMatrix(node));
}

// ---- Materials and textures ---------------------------------------------------------------

// The property names are the toolkit's surface-material names.
const TextureChannel TEXTURE_CHANNELS[FBX_CHANNEL_COUNT] = {
    {KFbxLayerElement::KindDiffuse, KFbxSurfaceMaterial::sDiffuse, TextureChannel::TEXTURE},
    {KFbxLayerElement::KindAmbient, KFbxSurfaceMaterial::sAmbient, TextureChannel::TEXTURE},
    {KFbxLayerElement::KindSpecular, KFbxSurfaceMaterial::sSpecular,
     TextureChannel::ALTER_SPECULAR},
    {KFbxLayerElement::KindNormalMap, KFbxSurfaceMaterial::sNormalMap, TextureChannel::BUMP},
    {KFbxLayerElement::KindSpecularFactor, KFbxSurfaceMaterial::sSpecularFactor,
     TextureChannel::ALTER_SPECULAR},
    {KFbxLayerElement::KindShininess, KFbxSurfaceMaterial::sShininess,
     TextureChannel::ALTER_SHININESS},
    {KFbxLayerElement::KindBump, KFbxSurfaceMaterial::sBump, TextureChannel::BUMP},
    {KFbxLayerElement::KindTransparent, KFbxSurfaceMaterial::sTransparentColor,
     TextureChannel::TEXTURE_ALPHA},
    {KFbxLayerElement::KindTransparencyFactor, KFbxSurfaceMaterial::sTransparencyFactor,
     TextureChannel::TEXTURE_ALPHA},
    {KFbxLayerElement::KindReflection, KFbxSurfaceMaterial::sReflection,
     TextureChannel::REFLECTION},
};

namespace {

// A property that a Lambert material holds as a member (Lambert set), or a Phong material
// alone, by its name.
struct MaterialMember {
    const char* Name;
    KFbxProperty KFbxSurfaceLambert::*Lambert;
    KFbxProperty KFbxSurfacePhong::*Phong;
};
using Lambert = KFbxSurfaceLambert;
using Phong = KFbxSurfacePhong;
using Material = KFbxSurfaceMaterial;
constexpr MaterialMember SHADING_MODEL = {Material::sShadingModel, &Lambert::ShadingModel,
                                          &Phong::ShadingModel};
constexpr MaterialMember AMBIENT = {Material::sAmbient, &Lambert::Ambient, &Phong::Ambient};
constexpr MaterialMember AMBIENT_FACTOR = {Material::sAmbientFactor, &Lambert::AmbientFactor,
                                           &Phong::AmbientFactor};
constexpr MaterialMember DIFFUSE = {Material::sDiffuse, &Lambert::Diffuse, &Phong::Diffuse};
constexpr MaterialMember DIFFUSE_FACTOR = {Material::sDiffuseFactor, &Lambert::DiffuseFactor,
                                           &Phong::DiffuseFactor};
constexpr MaterialMember EMISSIVE = {Material::sEmissive, &Lambert::Emissive, &Phong::Emissive};
constexpr MaterialMember EMISSIVE_FACTOR = {Material::sEmissiveFactor, &Lambert::EmissiveFactor,
                                            &Phong::EmissiveFactor};
constexpr MaterialMember TRANSPARENCY_FACTOR = {
    Material::sTransparencyFactor, &Lambert::TransparencyFactor, &Phong::TransparencyFactor};
constexpr MaterialMember SPECULAR = {Material::sSpecular, nullptr, &Phong::Specular};
constexpr MaterialMember SPECULAR_FACTOR = {Material::sSpecularFactor, nullptr,
                                            &Phong::SpecularFactor};
constexpr MaterialMember SHININESS = {Material::sShininess, nullptr, &Phong::Shininess};
// The channel properties, in the order of TEXTURE_CHANNELS.
constexpr MaterialMember CHANNEL_MEMBERS[FBX_CHANNEL_COUNT] = {
    DIFFUSE,
    AMBIENT,
    SPECULAR,
    {Material::sNormalMap, &Lambert::NormalMap, &Phong::NormalMap},
    SPECULAR_FACTOR,
    SHININESS,
    {Material::sBump, &Lambert::Bump, &Phong::Bump},
    {Material::sTransparentColor, &Lambert::TransparentColor, &Phong::TransparentColor},
    TRANSPARENCY_FACTOR,
    {Material::sReflection, nullptr, &Phong::Reflection},
};

// The material's property of the member's name. A material made by the Lambert or Phong
// class itself (no class defined at run time) holds that class's properties as members, made
// before any other property of the material and so the first of their names, which is what a
// look-up by name finds (ids grow: no property made later comes before them). The look-up is
// left to materials of other classes and to members that are gone.
KFbxProperty MaterialProperty(const KFbxSurfaceMaterial* material, const MaterialMember& member) {
    const KFbxClassId id = material->GetRuntimeClassId();
    const KFbxProperty* held = nullptr;
    if (id == KFbxSurfacePhong::ClassId)
        held = &(static_cast<const KFbxSurfacePhong*>(material)->*member.Phong);
    else if (member.Lambert && id == KFbxSurfaceLambert::ClassId)
        held = &(static_cast<const KFbxSurfaceLambert*>(material)->*member.Lambert);
    // A member destroyed through another handle of it keeps its id, which names nothing.
    if (held && held->IsValid() && std::strcmp(held->GetNameRaw(), member.Name) == 0) return *held;
    return material->FindProperty(member.Name);
}

}  // namespace

KFbxProperty FbxAdapter::FindChannelProperty(const KFbxSurfaceMaterial* material,
                                             int32_t elementType) {
    for (int k = 0; k < FBX_CHANNEL_COUNT; ++k)
        if (TEXTURE_CHANNELS[k].ElementType == elementType)
            return MaterialProperty(material, CHANNEL_MEMBERS[k]);
    return KFbxProperty();
}

KFbxTexture* FbxAdapter::ChannelPropertyTexture(const KFbxProperty& property, int layer) {
    if (!property.IsValid()) return nullptr;
    // A layered texture is a texture too: a channel without a texture has neither, and most
    // channels have none.
    auto* first = static_cast<KFbxTexture*>(property.GetSrcObject(KFbxTexture::ClassId, 0));
    if (!first) return nullptr;
    // Layered textures stack one texture per mesh layer.
    if (property.GetSrcObjectCount(KFbxLayeredTexture::ClassId) > 0) {
        KFbxObject* layered = property.GetSrcObject(KFbxLayeredTexture::ClassId, layer);
        return layered ? static_cast<KFbxTexture*>(
                             layered->RootProperty.GetSrcObject(KFbxTexture::ClassId, 0))
                       : nullptr;
    }
    return first;
}

void FbxAdapter::BuildTextureSet(KFbxNode* node, KFbxMesh* mesh, int layerCount, int polygon,
                                 MaterialTextureSet& set) const {
    // With one channel per layer, a layer gives the first texture it has, and a later layer
    // only one in a channel that the layer before left empty.
    const bool single = GetConversionPref(SINGLE_CHANNEL_UVS);
    for (int s = 0; s < layerCount; ++s) {
        const KFbxLayer* layer = mesh->GetLayer(s);
        if (!layer) continue;
        const KFbxLayerElementMaterial* element = layer->GetMaterials();
        if (!element && single) element = m_materialElement;
        if (!element) continue;
        // The layer's material is the same for every channel.
        const int slot = set.Slot < 0 ? GetPolygonMaterialIndex(node, element, polygon) : set.Slot;
        const KFbxSurfaceMaterial* material =
            node->GetMaterialCount() < 1 ? nullptr : node->GetMaterial(slot);
        MaterialRead* read =
            material && s == 0 ? m_materialsRead.TryEmplace(material).first : nullptr;
        for (int k = 0; k < FBX_CHANNEL_COUNT; ++k) {
            KFbxTexture* texture = nullptr;
            if (read && (read->Known & (1u << k))) {
                texture = read->Textures[k];
            } else if (material) {
                texture = ChannelPropertyTexture(MaterialProperty(material, CHANNEL_MEMBERS[k]), s);
                if (read) {
                    read->Textures[k] = texture;
                    read->Known |= 1u << k;
                }
            }
            if (!single) {
                set.Textures[s][k] = texture;
                continue;
            }
            if (!texture || (s > 0 && set.Textures[s - 1][k])) continue;
            set.Textures[s][k] = texture;
            break;
        }
    }
}

namespace {

// A colour property times its factor property; false when the colour is missing.
bool ReadColor(const KFbxSurfaceMaterial* material, const MaterialMember& name,
               const MaterialMember& factorName, ColorRGB& color) {
    const KFbxProperty property = MaterialProperty(material, name);
    if (!property.IsValid()) return false;
    const KFbxDouble3 value = property.GetDouble3();
    const KFbxProperty factorProperty = MaterialProperty(material, factorName);
    const double factor = factorProperty.IsValid() ? factorProperty.GetDoubleValue() : 1.0;
    color = ColorRGB(float(value.mData[0] * factor), float(value.mData[1] * factor),
                     float(value.mData[2] * factor));
    return true;
}

// Clones of states are made with the progress reports held back.
template <typename T> ObjectPointer<T> CloneState(const T* state) {
    SceneIO::SuspendProgress(true);
    ObjectPointer<Object> clone;
    state->CreateClone(clone, nullptr);
    SceneIO::ResumeProgress();
    return ObjectPointer<T>(dynamic_cast<T*>(clone.Get()));
}

}  // namespace

void FbxAdapter::ForgetMaterials() { m_materialsRead.Clear(); }

namespace {

// The values a material gives a material state, from a state or what was read to the other.
template <typename From, typename To> void CopyMaterialValues(const From& from, To& to) {
    to.Ambient = from.Ambient;
    to.Diffuse = from.Diffuse;
    to.Emissive = from.Emissive;
    to.Specular = from.Specular;
    to.Alpha = from.Alpha;
    to.Shininess = from.Shininess;
}

}  // namespace

void FbxAdapter::ConvertMaterial(TriMesh* mesh, KFbxSurfaceMaterial* material,
                                 const std::string& name) {
    MaterialRead* values = m_materialsRead.TryEmplace(material).first;
    const bool first = !values->ValuesRead;
    values->ValuesRead = true;
    std::string model;
    if (first) {
        const KFbxProperty shading = MaterialProperty(material, SHADING_MODEL);
        if (!shading.IsValid()) return;
        model = shading.GetStringValue().GetBuffer();
        const std::string lower = LowerCase(model);
        if (lower.find("phong") == std::string::npos && lower.find("lambert") == std::string::npos)
            return;
        values->Shaded = true;
    }
    if (!values->Shaded) return;
    ObjectPointer<MaterialState> made = new MaterialState;
    made->SetName(name + "_MS");
    if (first) {
        ReadColor(material, AMBIENT, AMBIENT_FACTOR, made->Ambient);
        ReadColor(material, DIFFUSE, DIFFUSE_FACTOR, made->Diffuse);
        ReadColor(material, EMISSIVE, EMISSIVE_FACTOR, made->Emissive);
        const KFbxProperty transparency = MaterialProperty(material, TRANSPARENCY_FACTOR);
        if (transparency.IsValid()) {
            double t = transparency.GetDoubleValue();
            if (t > 1.0) t /= 100.0;
            if (t > 0.0 && t != 1.0) made->Alpha = float(1.0 - t);
        }
        // Specular and shininess for the Phong model as the file writes it.
        if (model.find("phong") != std::string::npos || model.find("Phong") != std::string::npos) {
            ReadColor(material, SPECULAR, SPECULAR_FACTOR, made->Specular);
            const KFbxProperty shininess = MaterialProperty(material, SHININESS);
            if (shininess.IsValid())
                made->Shininess = float(shininess.GetDoubleValue()) / 100.0f * 128.0f;
            made->Shininess = std::clamp(made->Shininess, 1.0f, 128.0f);
        }
        // The values of a new state that the material changed or left as they were.
        CopyMaterialValues(*made, *values);
    } else {
        CopyMaterialValues(*values, *made);
    }
    // Shared by name while equal; a different material of the same name replaces the entry
    // for the submeshes that follow.
    ObjectPointer<MaterialState>& state = m_materials[name];
    if (!state || !state->IsEqual(made)) state = made;
    mesh->AttachGlobalState(state);
    if (state->Alpha != 1.0f) {
        ObjectPointer<AlphaState> alpha = new AlphaState;
        alpha->SetName(name + "_AS");
        AttachMadeAlphaState(mesh, std::move(alpha), name);
    }
}

FbxAdapter::TextureFile FbxAdapter::ResolveTextureFile(const std::string& given) {
    // A medium the file embeds is used where it was extracted; a file found near the scene (a
    // path of another machine, another letter case, a cut extension) by its own path. A path
    // of another machine never names a file of this one as it stands.
    std::string located = FindMediaFile(LowerFileName(given));
    if (located.empty()) {
        const bool foreign = TextureSearch::IsForeignPath(given);
        if (foreign || !System::FileExists(given)) {
            // A local path whose status could not be read is not asked about again by the
            // search, which also takes the folders that earlier searches of this conversion
            // read.
            if (!foreign && !System::IsArchivePath(given)) m_textureSearch.NoteMissing(given);
            located = TextureSearch::Locate(given, SceneIO::CurrentFolder, &m_textureSearch);
        }
    }
    TextureFile resolved;
    std::string& fileName = resolved.Path;
    fileName = System::NormalizePath(located.empty() ? given : located);
    std::string file, dir, extension;
    System::ParsePath(fileName, file, dir);
    System::ParseExtension(file, resolved.Base, extension, false);
    // The image is looked up below the project folder that its path reveals, else in its own
    // folder.
    if (!dir.empty() && located.empty()) {
        auto [known, added] = m_imageFolders.try_emplace(dir);
        if (added) known->second = ImageIO::FindImageFolder(dir, false);
        const std::string& root = known->second;
        // The folder joins the search list as a fresh look-up would add it.
        if (!root.empty()) System::InsertDirectory(root.c_str());
        if (!root.empty() && fileName.compare(0, root.size(), root) == 0) {
            fileName.erase(0, root.size());
        } else {
            if (!(System::IsLocal(dir) && System::IsUNCPath(dir)))
                System::InsertDirectory(dir.c_str());
            fileName = file;
        }
    }
    return resolved;
}

void FbxAdapter::AttachTextureAtoms(TriMesh* mesh, const std::string& name,
                                    const std::vector<SubmeshTexture>& textures) {
    // The images attached so far: one atom each.
    std::vector<const std::string*> images;
    images.reserve(textures.size());
    const bool useBlendMode = GetConversionPref(USE_BLENDMODE);
    const bool defaultMaterial = GetConversionPref(DEFAULT_MATERIAL);
    ImageCatalog* catalog = ImageCatalog::GetActive();
    for (const SubmeshTexture& texture : textures) {
        std::string given =
            texture.Texture ? std::string(texture.Texture->GetFileName()) : texture.PropertyFile;
        if (given.empty()) continue;
        auto [resolved, added] = m_textureFiles.try_emplace(std::move(given));
        if (added) resolved->second = ResolveTextureFile(resolved->first);
        const std::string& fileName = resolved->second.Path;
        const std::string& base = resolved->second.Base;
        if (std::any_of(images.begin(), images.end(),
                        [&](const std::string* image) { return *image == fileName; }))
            continue;
        images.push_back(&fileName);
        const TextureChannel::Atom kind = TEXTURE_CHANNELS[texture.Channel].AtomKind;
        const int unit = texture.Unit;
        // The catalog's image of the path when it is already there, for the alter sources.
        const Image* image = catalog ? catalog->Find(fileName, true) : nullptr;
        const int32_t format = image ? image->GetFormat() : -1;
        TextureAtom* atom = nullptr;
        switch (kind) {
            case TextureChannel::TEXTURE:
            case TextureChannel::TEXTURE_ALPHA: {
                ObjectPointer<TextureAtom>& cached = m_textureAtoms[fileName];
                if (!cached || !cached->IsExactly(TextureAtom::TYPE) || cached->CoordUnit != unit)
                    cached = new TextureAtom(base, fileName, -1);
                atom = cached;
                break;
            }
            case TextureChannel::ALTER_SPECULAR:
            case TextureChannel::ALTER_SHININESS: {
                ObjectPointer<AlterMaterialAtom>& cached = m_alterAtoms[fileName];
                const bool reused = cached && cached->CoordUnit == unit;
                if (!reused) cached = new AlterMaterialAtom(base, fileName);
                const int32_t target = kind == TextureChannel::ALTER_SPECULAR
                                           ? AlterMaterialAtom::AT_SPECULAR
                                           : AlterMaterialAtom::AT_SHININESS;
                int32_t source;
                if (target == AlterMaterialAtom::AT_SPECULAR)
                    source = format == Image::IT_ALPHA8 ? AlterMaterialAtom::AS_A
                                                        : AlterMaterialAtom::AS_RGB;
                else
                    source = format >= 0 && (format == Image::IT_ALPHA8 || Image::HasAlpha(format))
                                 ? AlterMaterialAtom::AS_A
                                 : AlterMaterialAtom::AS_R;
                if (!reused || cached->GetAlterSource(target) == AlterMaterialAtom::AS_NONE)
                    cached->SetAlterSource(source, target);
                atom = cached;
                break;
            }
            case TextureChannel::BUMP: {
                ObjectPointer<BumpAtom>& cached = m_bumpAtoms[fileName];
                if (!cached || cached->CoordUnit != unit) cached = new BumpAtom(base, fileName);
                atom = cached;
                break;
            }
            case TextureChannel::REFLECTION: {
                ObjectPointer<ReflectionAtom>& cached = m_reflectionAtoms[fileName];
                if (!cached || cached->CoordUnit != unit)
                    cached = new CubicReflectionAtom(base, fileName);
                atom = cached;
                break;
            }
        }
        if (KFbxTexture* source = texture.Texture) {
            switch (source->GetMappingType()) {
                case KFbxTexture::eBOX:
                    atom->CubemapProfile = TextureAtom::CP_POSITION;
                    break;
                case KFbxTexture::eENVIRONMENT:
                    atom->CubemapProfile = TextureAtom::CP_EYENORMAL;
                    break;
                default:
                    break;
            }
            const int wraps[2] = {source->GetWrapModeU(), source->GetWrapModeV()};
            for (int axis = 0; axis < 2; ++axis) {
                if (wraps[axis] == KFbxTexture::eREPEAT)
                    atom->SetWrap(Texture::REPEAT, axis);
                else if (wraps[axis] == KFbxTexture::eCLAMP)
                    atom->SetWrap(Texture::CLAMP_EDGE, axis);
            }
            if (kind != TextureChannel::BUMP) {
                if (!useBlendMode)
                    atom->BlendMode = TextureAtom::BM_MULTIPLY;
                else if (source->GetBlendMode() == KFbxTexture::eADDITIVE)
                    atom->BlendMode = TextureAtom::BM_ADD;
                else if (source->GetBlendMode() == KFbxTexture::eMODULATE)
                    atom->BlendMode = TextureAtom::BM_MULTIPLY;
            }
            atom->ApplyFilterType(Texture::LINEAR_NEAREST);
        }
        atom->SetCoordUnit(unit);
        mesh->AttachShadingAtom(atom);
        if (texture.Texture && kind == TextureChannel::TEXTURE_ALPHA) {
            ObjectPointer<AlphaState> alpha = new AlphaState;
            alpha->SetName(name + "_AS");
            AttachSharedAlphaState(mesh, alpha, name);
        }
        // The texture alone colours the surface: the material goes back to its defaults (for
        // every submesh that shares it).
        if (defaultMaterial)
            if (GlobalState* state = mesh->GetGlobalState(GlobalState::MATERIAL))
                if (auto* material = dynamic_cast<MaterialState*>(state)) material->SetDefaults();
    }
}

// ---- Bindings and shared states -----------------------------------------------------------

void FbxAdapter::BindConvertedObject(Spatial* spatial, KFbxObject* key, KFbxNode* node) {
    ApplyDisplay(spatial, node);
    m_converted.TryEmplace(key, spatial);
    m_sources.TryEmplace(spatial, key);
    m_lastConverted = spatial;
}

void FbxAdapter::ApplyDisplay(Spatial* spatial, KFbxNode* node) {
    // A node shown less than fully is hidden: the engine has no partial visibility.
    const bool hidden = node->GetVisibilityValue() < 1.0;
    spatial->Culling = hidden ? Spatial::CULL_ALWAYS : Spatial::CULL_DYNAMIC;
    spatial->Visibility = hidden ? Spatial::VM_HIDDEN : Spatial::VM_VISIBLE;
    if (node->GetShading() == 1) {
        ObjectPointer<WireframeState> wireframe = new WireframeState;
        wireframe->Enabled = true;
        wireframe->SetName(spatial->GetName() + "_WS");
        spatial->AttachGlobalState(wireframe);
    }
}

Spatial* FbxAdapter::GetConverted(KFbxObject* key) const {
    Spatial* const* found = m_converted.Find(key);
    return found ? *found : nullptr;
}

KFbxObject* FbxAdapter::GetSource(Spatial* spatial) const {
    Fbx::KFbxObject* const* found = m_sources.Find(spatial);
    return found ? *found : nullptr;
}

void FbxAdapter::AttachSharedAlphaState(Spatial* spatial, AlphaState* state,
                                        const std::string& key) {
    if (!state) return;
    const ObjectPointer<AlphaState> keep(state);
    ObjectPointer<AlphaState>& shared = m_alphaStates[key];
    if (!shared || !shared->IsEqual(state)) shared = CloneState(state);
    if (shared) spatial->AttachGlobalState(shared);
}

void FbxAdapter::AttachMadeAlphaState(Spatial* spatial, ObjectPointer<AlphaState> state,
                                      const std::string& key) {
    ObjectPointer<AlphaState>& shared = m_alphaStates[key];
    if (!shared || !shared->IsEqual(state)) shared = std::move(state);
    spatial->AttachGlobalState(shared);
}

TextureAtom* FbxAdapter::GetTextureAtom(Spatial* spatial, int n) {
    if (!spatial) return nullptr;
    for (int i = 0; i < spatial->GetShadingAtomQuantity(); ++i)
        if (auto* atom = dynamic_cast<TextureAtom*>(spatial->GetShadingAtom(i)))
            if (n-- == 0) return atom;
    return nullptr;
}

int32_t FbxAdapter::GetAtomChannelType(Spatial* spatial, int n, TextureAtom* atom) {
    if (!atom) atom = GetTextureAtom(spatial, n);
    if (!atom) return 0;
    if (dynamic_cast<AlterMaterialAtom*>(atom)) return KFbxLayerElement::KindSpecular;
    if (dynamic_cast<BumpAtom*>(atom)) return KFbxLayerElement::KindBump;
    if (!atom->IsExactly(TextureAtom::TYPE)) return 0;
    ImageCatalog* catalog = ImageCatalog::GetActive();
    const Image* image = catalog ? catalog->Find(atom->ImageName, true) : nullptr;
    if (!image || !image->IsCatalogImage()) return 0;
    return image->GetFormat() == Image::IT_LUMINANCE8 ? KFbxLayerElement::KindAmbient
                                                      : KFbxLayerElement::KindDiffuse;
}

MaterialState* FbxAdapter::FindMaterialState(Spatial* spatial) {
    for (; spatial; spatial = spatial->GetParent())
        if (auto* state =
                dynamic_cast<MaterialState*>(spatial->GetGlobalState(GlobalState::MATERIAL)))
            return state;
    return nullptr;
}

// ---- Cameras and lights -------------------------------------------------------------------

bool FbxAdapter::ConvertCamera(KFbxNode* node, KFbxCamera* source, Node* parent, KFbxNode* frame,
                               Node*& made) {
    const bool perspective = source->ProjectionType.GetIntValue() == 0;
    ObjectPointer<Camera> camera = new Camera(perspective);
    if (source->GetName()[0]) camera->SetName(source->GetName());

    float aspect = float(source->PixelAspectRatio.GetDoubleValue());
    double width = source->AspectWidth.GetDoubleValue();
    double height = source->AspectHeight.GetDoubleValue();
    switch (source->AspectRatioMode.GetIntValue()) {
        case 0:
            width = source->FilmWidth.GetDoubleValue();
            height = source->FilmHeight.GetDoubleValue();
            // The film's width over its height, whichever side is longer.
            if (width > 0.0 && height > 0.0) aspect = float(width / height);
            if (aspect < 0.5f) aspect = 0.5f;
            break;
        case 1:
            aspect = float(width);
            break;
        case 2:
            aspect = float(width / height);
            break;
        case 3:
            height = width * height;
            aspect = float(width / height);
            break;
        case 4:
            width = height * width;
            aspect = float(width / height);
            break;
        default:
            break;
    }
    // An aspect that is no positive number would leave no frustum.
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
    float dMin = float(source->NearPlane.GetDoubleValue());
    float dMax = float(source->FarPlane.GetDoubleValue());
    if (!(dMin < dMax)) {
        dMin = 0.1f;
        dMax = 10.0f;
    }
    if (perspective) {
        float fov = float(source->ComputeFieldOfView(source->FocalLength.GetDoubleValue()));
        if (!(fov > 1.0f)) fov = 40.0f;
        const float fovY = 2.0f * std::atan(std::tan(fov * float(M_PI) / 180.0f * 0.5f) / aspect) *
                           180.0f / float(M_PI);
        camera->SetFrustum(fovY, aspect, dMin, dMax, true);
    } else {
        float rMin, rMax, uMin, uMax, d0, d1;
        camera->GetFrustumExtents(rMin, rMax, uMin, uMax, d0, d1);
        const float zoom = float(source->OrthoZoom.GetDoubleValue());
        if (zoom != 0.0f) {
            rMin *= zoom;
            rMax *= zoom;
            uMin *= zoom;
            uMax *= zoom;
        }
        camera->SetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax, true);
    }

    ObjectPointer<CameraNode> cameraNode = new CameraNode(camera);
    cameraNode->SetName(node->GetName());
    // The scale of the placement relative to frame (ComputeRelativeTransform of no object),
    // from the collected global transformations.
    KFbxMatrix relative = StaticGlobal(node);
    if (frame) relative = StaticGlobal(frame).Inverse() * relative;
    const Vector3f s = MatrixToTransformation(relative).GetScale();
    const float scale = (s.x + s.y + s.z) / 3.0f;
    float rMin, rMax, uMin, uMax, d0, d1;
    camera->GetFrustumExtents(rMin, rMax, uMin, uMax, d0, d1);
    camera->SetFrustumExtents(rMin * scale, rMax * scale, uMin * scale, uMax * scale, d0 * scale,
                              d1 * scale, true);
    Place(cameraNode, node, frame, false);
    if (GetConversionPref(IMPORT_CAMERAS)) parent->AttachChild(cameraNode);
    BindConvertedObject(cameraNode, source, node);
    m_held.push_back(cameraNode.Get());
    made = cameraNode;
    return true;
}

bool FbxAdapter::ConvertLight(KFbxNode* node, KFbxLight* source, Node* parent, Node*& made) {
    const std::string name = node->GetName();
    const int type = source->LightType.GetIntValue();
    int32_t engineType = Light::LT_AMBIENT;
    switch (type) {
        case 0:
            engineType = Light::LT_POINT;
            break;
        case 1:
            engineType = Light::LT_DIRECTIONAL;
            break;
        case 2:
            engineType = Light::LT_SPOT;
            break;
        default:
            System::LogFunction("Unknown light type %d for '%s', using ambient\n", type,
                                name.c_str());
            break;
    }
    ObjectPointer<Light> light = new Light(engineType);
    if (source->GetName()[0]) light->SetName(source->GetName());
    const KFbxDouble3 color = source->Color.GetDouble3();
    const ColorRGB c(float(color.mData[0]), float(color.mData[1]), float(color.mData[2]));
    light->Ambient = ColorRGB(0.2f * c.r, 0.2f * c.g, 0.2f * c.b);
    light->Diffuse = c;
    light->Specular = c;
    // The toolkit's 100 is the engine's 0.5, dim lights included.
    light->Intensity = float(source->Intensity.GetDoubleValue() / 200.0);
    constexpr float EPSILON = 1.1920929e-07f;
    float angle = float(source->ConeAngle.GetDoubleValue() * M_PI / 180.0);
    if (angle >= float(M_PI / 2)) angle = float(M_PI / 2) - EPSILON;
    if (!(angle > 0.0f)) angle = EPSILON;
    light->SetAngle(angle);
    const float decay = float(source->DecayStart.GetDoubleValue());
    switch (source->DecayType.GetIntValue()) {
        case 1:
            light->Linear = decay;
            break;
        case 2:
            light->Quadratic = decay;
            break;
        default:
            break;
    }
    ObjectPointer<LightNode> lightNode = new LightNode(light);
    lightNode->SetName(name);
    if (GetConversionPref(IMPORT_LIGHTS)) {
        if (source->CastShadows.GetBoolValue())
            parent->AttachShadingAtom(new ShadowLightingAtom(name + "_SLA", light));
        else
            parent->AttachShadingAtom(new LightingAtom(name + "_LA", light));
        parent->AttachChild(lightNode);
    }
    BindConvertedObject(lightNode, source, node);
    m_held.push_back(lightNode.Get());
    made = lightNode;
    return true;
}

void FbxAdapter::Place(Spatial* object, KFbxNode* node, KFbxNode* frame, bool geometric) {
    // The engine's own type records answer as the language's casts would, without their
    // search through the class hierarchy.
    PlacedKind kind = PlacedKind::Other;
    if (DynamicCast<LightNode>(object))
        kind = PlacedKind::Light;
    else if (DynamicCast<CameraNode>(object))
        kind = PlacedKind::Camera;
    else if (DynamicCast<Node>(object))
        kind = PlacedKind::Group;
    const Placement placement{object, frame, geometric, kind};
    *m_placements.TryEmplace(node).first = placement;
    object->Local = ComputePlacement(placement, node, nullptr);
}

Transformation FbxAdapter::ComputePlacement(const Placement& placement, KFbxNode* node,
                                            const KTime* time) {
    // At a time the evaluator gives the take's transforms; without one, the nodes' own values.
    auto global = [&](KFbxNode* of) {
        return time && m_evaluator ? KFbxMatrix(m_evaluator->GetNodeGlobalTransform(of, *time))
                                   : StaticGlobal(of);
    };
    if (!placement.Frame) return PlaceGlobal(placement, node, global(node), nullptr);
    const KFbxMatrix frame = global(placement.Frame);
    return PlaceGlobal(placement, node, global(node), &frame);
}

void FbxAdapter::CollectGlobals(KFbxNode* root) {
    m_globals.Clear();
    m_globals.Reserve(size_t(std::max(m_nodeCount, 0)));
    std::vector<KFbxNode*> pending{root};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        m_globals.TryEmplace(node, node->EvaluateGlobalTransform());
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
}

KFbxMatrix FbxAdapter::StaticGlobal(KFbxNode* node) const {
    const KFbxMatrix* found = m_globals.Find(node);
    return found ? *found : node->EvaluateGlobalTransform();
}

Transformation FbxAdapter::PlaceGlobal(const Placement& placement, KFbxNode* node,
                                       KFbxMatrix matrix, const KFbxMatrix* frameGlobal) {
    if (placement.Geometric) matrix = matrix * GetGeometricMatrix(node);
    if (frameGlobal) matrix = frameGlobal->Inverse() * matrix;
    Transformation t = MatrixToTransformation(matrix);
    if (placement.Kind == PlacedKind::Light) {
        t.SetUniformScale(1.0f);
        // A light of the file shines along its node's -Y axis, one of the engine along its
        // frame's -D (the third column): D becomes the node's +Y, U its -Z.
        t.SetRotate(t.GetRotate() * Matrix3f(Vector3f(1.0f, 0.0f, 0.0f),
                                             Vector3f(0.0f, 0.0f, -1.0f),
                                             Vector3f(0.0f, 1.0f, 0.0f), true));
    } else if (placement.Kind == PlacedKind::Camera) {
        // The scale widens the frustum instead; a post-rotation about Y turns the view.
        t.SetUniformScale(1.0f);
        double turn = node->GetPostRotation(0)[1] * M_PI / 180.0;
        if (std::fabs(turn) <= 1e-6) turn = 0.0;
        if (turn != 0.0) t.SetRotate(t.GetRotate() * Matrix3f(Vector3f(0, 1, 0), float(turn)));
    } else if (placement.Kind == PlacedKind::Group) {
        const Vector3f& s = t.GetScale();
        t.SetUniformScale(ClampScale((s.x + s.y + s.z) / 3.0f));
    }
    return t;
}

Transformation FbxAdapter::MatrixToTransformation(const KFbxMatrix& matrix) {
    Transformation t;
    const KFbxVector4 translation = matrix.GetTranslation();
    const KFbxVector4 scaling = matrix.GetScaling();
    // Rows of the toolkit block are the images of the axes (row vectors), scaled: the engine
    // rotation (column vectors) is the transpose with the scales divided out.
    Matrix3f rotation;
    for (int row = 0; row < 3; ++row) {
        const double s = scaling[row] != 0.0 ? scaling[row] : 1.0;
        for (int column = 0; column < 3; ++column)
            rotation(column, row) = float(matrix.Get(row, column) / s);
    }
    rotation.Orthonormalize();
    t.SetRotate(rotation);
    t.SetTranslate(Vector3f(float(translation[0]), float(translation[1]), float(translation[2])));
    t.SetScale(Vector3f(ClampScale(float(scaling[0])), ClampScale(float(scaling[1])),
                        ClampScale(float(scaling[2]))));
    return t;
}

Transformation FbxAdapter::ComputeRelativeTransform(const Spatial* object, KFbxNode* node,
                                                    KFbxNode* frame) {
    KFbxMatrix global = node->EvaluateGlobalTransform();
    if (frame) global = frame->EvaluateGlobalTransform().Inverse() * global;
    Transformation t = MatrixToTransformation(global);
    if (dynamic_cast<const Node*>(object)) {
        const Vector3f& s = t.GetScale();
        t.SetUniformScale(ClampScale((s.x + s.y + s.z) / 3.0f));
    }
    return t;
}

}  // namespace QOR

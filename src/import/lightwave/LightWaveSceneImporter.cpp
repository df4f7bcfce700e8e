/*
 * Reads a LightWave scene text line by line and builds one engine tree from it. Load opens the
 * source and BuildScene passes each known keyword to HandleKeyword, which fills registries and
 * side maps keyed by item: parents, targets, bone sets, morphs, shadow lights and projectors.
 * Nothing is linked while lines are read, because a line may name an item that comes later.
 * AssembleScene then attaches the items under the root and resolves those records in a fixed
 * order. Reset must run before reading starts, and ReleaseBuildData drops the registries and
 * caches once the tree stands.
 */
#include "import/lightwave/LightWaveSceneImporter.h"

#include <cfloat>
#include <cstdlib>

#include "animation/KeyframeController.h"
#include "graphics/WireframeState.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "import/lightwave/LightWaveSceneKeywords.h"
#include "media/ByteReader.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "object/QualifiedName.h"
#include "scene/Bone.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/DlodNode.h"
#include "scene/Geometry.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "shading/EnvironmentTargets.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"

namespace QOR {

namespace {

// Phase numbers handed to System::ReportProgress along with the reader's position and size.
// BuildScene reports a step for each line that holds tokens.
enum ProgressPhase : int {
    PHASE_START = 3,
    PHASE_STEP = 4,
    PHASE_END = 5
};

// Built once, on first use, by numbering the entries of QOR_LWS_KEYWORDS from 0 in list order.
// Number 0 also means "no keyword" in KeywordOf, so lines that start with the first entry's text
// are skipped by BuildScene. A repeated text keeps its first number, but the count still moves on,
// so later entries do not shift.
const std::map<std::string, int32_t>& KeywordTable() {
    static const std::map<std::string, int32_t> table = [] {
        std::map<std::string, int32_t> map;
        int32_t number = 0;
#define QOR_LWS_KEYWORD_ENTRY(id, text) map.emplace(text, number++);
        QOR_LWS_KEYWORDS(QOR_LWS_KEYWORD_ENTRY)
#undef QOR_LWS_KEYWORD_ENTRY
        return map;
    }();
    return table;
}

}  // namespace

LightWaveSceneImporter::LightWaveSceneImporter(const std::string& path, bool report)
    : m_path(path), m_report(report) {
    KeywordTable();
}

// A null block gives size 0 and makes Load open the name as a file path instead. A negative size
// counts as 0.
LightWaveSceneImporter::LightWaveSceneImporter(const std::string& name, const char* data,
                                               int32_t size, bool report)
    : m_path(name), m_data(data), m_size(data ? std::max(size, 0) : 0), m_report(report) {
    KeywordTable();
}

LightWaveSceneImporter::~LightWaveSceneImporter() { ReleaseBuildData(); }

void LightWaveSceneImporter::RegisterPrefs() {
    MediaManager::SetBoolPref("LW_BAKE_ANIMATION", false);
}

int32_t LightWaveSceneImporter::KeywordOf(const std::string& token) {
    const auto& table = KeywordTable();
    const auto found = table.find(token);
    return found == table.end() ? 0 : found->second;
}

std::string LightWaveSceneImporter::SceneFileName() const {
    std::string name, folder;
    System::ParsePath(m_path, name, folder);
    return name;
}

// Does nothing without a reader, so the destructor can call ReleaseBuildData after Load has
// dropped the reader and no progress is reported.
void LightWaveSceneImporter::Progress(int phase) const {
    if (m_reader) System::ReportProgress(m_reader->GetPosition(), m_reader->GetSize(), phase);
}

// ---- Load ----------------------------------------------------------------------------------

ObjectPointer<Node> LightWaveSceneImporter::Load(ImportError* error) {
    if (error) error->Clear();
    std::string fileName, folder;
    System::ParsePath(m_path, fileName, folder);
    // Files named by the scene are looked up relative to the content folder. If the scene's path
    // has a "scenes" component, the folder found from it is used and also added to the search
    // directories; otherwise the scene's own folder serves. Both settings below are global and
    // stay in force after Load returns.
    std::string content = System::LocateComponent(folder, "scenes");
    if (!content.empty()) {
        content = System::NormalizePath(content, true);
        System::InsertDirectory(content.c_str());
    } else {
        content = System::NormalizePath(folder, true);
    }
    SceneIO::CurrentFolder = content;
    ImageIO::SetBasePath(content);

    m_reader = m_data ? std::make_unique<ByteReader>(m_data, m_size, false)
                      : std::make_unique<ByteReader>(m_path, false);
    // An unreadable source ends here with the reader's own error, before BuildScene touches any
    // state. The message box appears only when reporting is on and the caller took no error
    // object; otherwise the failure goes to the log.
    if (!m_reader->IsValid()) {
        if (m_report && !error)
            DisplayMessage("Cannot load LightWave scene " + m_path);
        else
            System::LogFunction("Cannot load LightWave Scene %s\n", m_path.c_str());
        if (error) *error = m_reader->GetError();
        m_reader.reset();
        return nullptr;
    }
    // Both errors are cleared per load, since m_error is copied to the caller whenever BuildScene
    // returns null and m_objectError is appended to its text.
    m_objectError.Clear();
    m_error.Clear();
    ObjectPointer<Node> root = BuildScene();
    if (!root && error) *error = m_error;
    m_reader.reset();
    return root;
}

// The position is taken before the line is read, so that an error can point at the line's start. A
// blank line returns true with no tokens; callers that cannot use one must test for it or call
// ReadTokens. At the end both the tokens and m_line are empty.
bool LightWaveSceneImporter::ReadLine(Tokens& tokens) {
    tokens.clear();
    if (m_reader) m_lineStart = m_reader->GetPosition();
    if (!m_reader || !m_reader->ReadLine(m_line)) {
        m_line.clear();
        return false;
    }
    System::ParseTokens(m_line, tokens);
    return true;
}

bool LightWaveSceneImporter::ReadTokens(Tokens& tokens) {
    while (ReadLine(tokens))
        if (!tokens.empty()) return true;
    return false;
}

// Brings timing, records and the sample budget back to their starting values. ReleaseBuildData
// clears only the registries, caches and morphs, so the maps that assembly still reads, such as
// parents and bone sets, are cleared here.
void LightWaveSceneImporter::Reset() {
    ReleaseBuildData();
    m_projectors.clear();
    m_lastDlodFile.clear();
    m_samplesLeft = SAMPLE_BUDGET;
    m_budgetLogged = false;
    m_boneSets.clear();
    m_parents.clear();
    m_targets.clear();
    m_shadowLights.clear();
    m_shadedSolids.clear();
    m_firstFrame = 1;
    m_lastFrame = 60;
    m_frameStep = 1;
    m_framesPerSecond = 60;
    m_currentItem = nullptr;
    m_currentController = nullptr;
    m_headingController = 0;
    m_pitchController = 0;
}

ObjectPointer<Node> LightWaveSceneImporter::BuildScene() {
    Reset();
    Progress(PHASE_START);
    Tokens tokens;
    while (m_reader->CanRead(0)) {
        if (!ReadLine(tokens) || tokens.empty()) continue;
        Progress(PHASE_STEP);
        const int32_t keyword = KeywordOf(tokens[0]);
        // Unknown keywords are skipped without a message. A false answer, which only a failed
        // object layer gives, abandons the whole scene rather than leaving a gap in it.
        if (keyword != 0 && !HandleKeyword(keyword, tokens)) {
            std::string text = "the object of the line '" + m_line + "' cannot be loaded";
            if (m_objectError.IsSet()) text += ": " + m_objectError.Describe();
            m_error.Set(ImportError::BAD_DATA, m_lineStart, text);
            Progress(PHASE_END);
            return nullptr;
        }
    }
    if (m_items.empty()) {
        m_error.Set(ImportError::BAD_DATA, ImportError::NO_OFFSET,
                    "the scene holds no object, light or camera");
        Progress(PHASE_END);
        return nullptr;
    }
    ObjectPointer<Node> root = new Node;
    root->SetName(SceneFileName());
    // The registries are released whether or not assembly worked, which also reports the end
    // phase. From then on the local root pointer keeps the tree alive, and returning null lets it
    // go.
    const bool assembled = AssembleScene(root);
    ReleaseBuildData();
    if (!assembled) {
        m_error.Set(ImportError::BAD_DATA, ImportError::NO_OFFSET,
                    "the scene's items cannot be assembled");
        return nullptr;
    }
    // AssembleScene updates the tree once midway, but sets up projections, shadows, skins and
    // active controllers after that. This second pass brings those into the state that the caller
    // receives.
    root->UpdateGS(-DBL_MAX, true);
    root->UpdateRS();
    return root;
}

// Parses the token as hexadecimal and drops the top four bits, which FindItem's identifiers use
// for the item type: "10000003" gives 3. Scenes without identifiers, and lines that are too short,
// give -1.
int32_t LightWaveSceneImporter::LineIdentifier(const Tokens& tokens, size_t index) const {
    if (!m_identifiers || tokens.size() <= index) return -1;
    return int32_t(std::strtoul(tokens[index].c_str(), nullptr, 16) & 0x0FFFFFFFu);
}

// All or nothing: a refused request takes no samples, so a smaller one may still succeed. With
// 194304 left, asking for 200000 fails and a following 100000 is granted. The members are mutable
// because const builders draw on the same budget.
bool LightWaveSceneImporter::TakeSamples(int64_t count) const {
    if (count <= m_samplesLeft) {
        m_samplesLeft -= count;
        return true;
    }
    if (!m_budgetLogged)
        System::LogFunction(
            "Scene %s holds more than %lld animation samples: further motions "
            "are sampled more coarsely\n",
            SceneFileName().c_str(), static_cast<long long>(SAMPLE_BUDGET));
    m_budgetLogged = true;
    return false;
}

// atoi cuts fractions, so "29.97" becomes 29, and text without a leading number becomes 0. Zero
// and negative rates are refused and the earlier rate stays.
void LightWaveSceneImporter::SetFramesPerSecond(const std::string& token) {
    const int32_t rate = std::atoi(token.c_str());
    if (rate <= 0) {
        System::LogFunction("Ignoring FramesPerSecond %d in %s: the scene keeps %d\n", rate,
                            SceneFileName().c_str(), m_framesPerSecond);
        return;
    }
    m_framesPerSecond = rate;
}

// Acts on one top-level line, with m_currentItem as the item it belongs to. Lines with too few
// tokens, or that need an item when there is none, are ignored. Cases that read a block move the
// reader on, so the main loop continues after that block.
bool LightWaveSceneImporter::HandleKeyword(int32_t keyword, const Tokens& tokens) {
    using namespace LightWaveSceneKeyword;
    const bool hasValue = tokens.size() >= 2;
    Spatial* item = m_currentItem;
    switch (keyword) {
        case LWSC: {
            // The version number stands on the line after the keyword, so that line is consumed
            // here. From version 5 on, item lines carry an extra identifier token, which shifts
            // the file or name token by one in the cases below.
            Tokens version;
            if (ReadLine(version) && !version.empty())
                m_identifiers = std::atoi(version[0].c_str()) >= 5;
            break;
        }
        case SHOW_OBJECT:
            if (!item || !hasValue) break;
            switch (std::atoi(tokens[1].c_str())) {
                case 0:
                    item->Culling = Spatial::CULL_ALWAYS;
                    item->Visibility = Spatial::VM_HIDDEN;
                    break;
                case 3: {
                    ObjectPointer<WireframeState> wireframe = new WireframeState;
                    wireframe->SetName(item->GetName() + "_WS");
                    wireframe->Enabled = true;
                    item->AttachGlobalState(wireframe);
                    break;
                }
                case 5:
                    // Only noted here; AssembleScene changes the geometries once the items are
                    // attached. The mapped pointer keeps the item alive, so the raw key stays
                    // valid.
                    m_shadedSolids[item] = item;
                    break;
                default:
                    break;
            }
            break;
        case LOAD_OBJECT_LAYER: {
            // With identifiers the line reads keyword, layer, identifier, file; without them the
            // file follows the layer directly.
            const size_t fileIndex = m_identifiers ? 3 : 2;
            if (tokens.size() <= fileIndex) break;
            return LoadObjectLayer(tokens[1], tokens[fileIndex], LineIdentifier(tokens, 2));
        }
        case ADD_LIGHT:
            ReadLight(LineIdentifier(tokens, 1));
            break;
        case ADD_CAMERA:
            ReadCamera(LineIdentifier(tokens, 1));
            break;
        case ADD_NULL_OBJECT: {
            const size_t nameIndex = m_identifiers ? 2 : 1;
            if (tokens.size() <= nameIndex) break;
            ReadNullObject(tokens[nameIndex], LineIdentifier(tokens, 1));
            break;
        }
        case PREVIEW_FIRST_FRAME:
            if (hasValue) m_firstFrame = std::atoi(tokens[1].c_str());
            break;
        case PREVIEW_LAST_FRAME:
            if (hasValue) m_lastFrame = std::atoi(tokens[1].c_str());
            break;
        case PREVIEW_FRAME_STEP:
            if (hasValue) m_frameStep = std::atoi(tokens[1].c_str());
            break;
        case FRAMES_PER_SECOND:
            if (hasValue) SetFramesPerSecond(tokens[1]);
            break;
        case OBJECT_MOTION: {
            LightWaveChannelTable table;
            int32_t announced = 0;
            // ReadMotion comes first in the condition so that the block's lines are consumed even
            // when there is no current item. A block with fewer channels than it announced is
            // dropped whole instead of being applied in part.
            if (ReadMotion(table, announced) == announced && !table.IsEmpty() && item) {
                ApplyFirstKeys(table, item);
                AttachMotion(table, item);
            }
            break;
        }
        case PARENT_ITEM:
            if (item && hasValue) SetParentItem(item, tokens[1]);
            break;
        case TARGET_ITEM:
            if (item && hasValue) SetTargetItem(item, tokens[1]);
            break;
        case H_CONTROLLER:
        case P_CONTROLLER: {
            if (!hasValue) break;
            const int32_t value = std::atoi(tokens[1].c_str());
            const bool heading = keyword == H_CONTROLLER;
            CheckController(heading, value, item ? item->GetName() : std::string());
            (heading ? m_headingController : m_pitchController) = value;
            break;
        }
        case PATH_ALIGN_LOOK_AHEAD:
            // Needs both controller values to be non-zero already, so the heading and pitch lines
            // must come before this one to have an effect.
            if (hasValue && m_currentController && m_headingController != 0 &&
                m_pitchController != 0) {
                m_currentController->AlignToPath = true;
                m_currentController->LookAhead = float(std::atof(tokens[1].c_str()));
            }
            break;
        case COMMENT: {
            if (!item) break;
            ObjectPointer<Spatial> answer = RunCommand(item, tokens);
            if (answer == item) break;
            // A command may answer with another object, which then takes over the item's records
            // and its registry entries. m_currentItem is assigned last, because until then it
            // holds the object that the raw pointer item refers to.
            ReplaceItem(item, answer);
            for (Registry* registry : {&m_items, &m_objectLayers})
                if (!registry->empty()) registry->rbegin()->second = answer;
            m_currentItem = answer;
            break;
        }
        case ADD_BONE:
            ReadBone();
            break;
        case BONE_FALLOFF_TYPE:
            if (!item || !hasValue) break;
            // Creates the item's bone set if there is none yet, while the next case only changes
            // an existing set. A set made by this line alone has no bones, and AssembleScene
            // builds no skins for it.
            m_boneSets.try_emplace(item, BoneSetRecord{item, {}}).first->second.set.falloffType =
                std::atoi(tokens[1].c_str());
            break;
        case FASTER_BONES: {
            const auto set = item ? m_boneSets.find(item) : m_boneSets.end();
            if (set != m_boneSets.end() && hasValue)
                set->second.set.fasterBones = std::atoi(tokens[1].c_str());
            break;
        }
        case USE_BONES_FROM: {
            if (!item || !hasValue) break;
            const uint32_t number = uint32_t(std::strtoul(tokens[1].c_str(), nullptr, 10));
            if (number == 0) break;
            // The line counts objects from 1 and identifiers count from 0, with 0x10000000 marking
            // an object: number 3 becomes 0x10000002. Number 0 names no source.
            ObjectPointer<Spatial> source = FindItem(0x10000000u | ((number - 1) & 0x0FFFFFFFu));
            if (!source) {
                System::LogFunction("Cannot use bones from invalid item %u!\n", number);
                break;
            }
            const auto set = m_boneSets.find(source);
            if (set == m_boneSets.end()) {
                System::LogFunction("Cannot use bones from item '%s'!\n",
                                    source->GetQualifiedName(QN_LOG).c_str());
                break;
            }
            // Copies the set as it stands now, so bones added to the source later are not
            // included. The bone pointers are shared, not cloned. An item that already has a set
            // keeps its own.
            m_boneSets.try_emplace(item, BoneSetRecord{item, set->second.set});
            break;
        }
        case MORPH_AMOUNT:
            // Morph lines build on each other: the amount is held in m_pendingMorph, the target
            // line copies it into the item's record, and the surfaces line appends to that record.
            // Surfaces without an earlier target are ignored.
            ReadChannels(1, m_pendingMorph, false);
            break;
        case MORPH_TARGET:
            if (!item || !hasValue) break;
            m_morphs[item] = MorphRecord{item, {m_pendingMorph, std::atoi(tokens[1].c_str()), {}}};
            break;
        case MORPH_SURFACES: {
            const auto record = item ? m_morphs.find(item) : m_morphs.end();
            if (record == m_morphs.end()) break;
            for (size_t i = 1; i < tokens.size(); ++i)
                record->second.morph.children.push_back(std::atoi(tokens[i].c_str()));
            break;
        }
        default:
            break;
    }
    return true;
}

// ---- Assembly ------------------------------------------------------------------------------

bool LightWaveSceneImporter::AssembleScene(Node* root) {
    // Items are visited in identifier order, but a parent may come later than its child, since
    // FindItem looks in the registries and not in the tree. Empty entries are skipped.
    for (const auto& [number, item] : m_items) {
        if (!item) continue;
        const auto parentRecord = m_parents.find(item);
        Node* parent = root;
        if (parentRecord != m_parents.end()) {
            ObjectPointer<Spatial> found = FindItem(parentRecord->second);
            parent = DynamicCast<Node>(found.Get());
            // A parent that is missing, is no Node or is the item itself fails the whole assembly.
            if (!parent || parent == item.Get()) return false;
            // Children of a DlodNode go below its first level. Attached to the DlodNode itself,
            // they would become siblings of its levels.
            if (parent->IsDerived(DlodNode::TYPE)) {
                Node* level = DynamicCast<Node>(parent->GetChild(0));
                if (level) parent = level;
            }
        }
        if (parent->AttachChild(item) < 0) return false;

        const auto bones = m_boneSets.find(item);
        if (bones != m_boneSets.end()) {
            const LightWaveBoneSet& set = bones->second.set;
            for (size_t i = 0; i < set.bones.size(); ++i) {
                Bone* bone = set.bones[i];
                // Items that took their bones from another item share the same Bone objects, so a
                // bone may already have been placed through the other set.
                if (bone->GetParent()) continue;
                bone->Local = BoneRestTransform(set, int32_t(i));
                const auto boneParent = m_parents.find(bone);
                if (boneParent == m_parents.end()) continue;
                ObjectPointer<Spatial> owner = FindItem(boneParent->second);
                Node* ownerNode = DynamicCast<Node>(owner.Get());
                if (!ownerNode) return false;
                // Bones below a bone are appended, while bones below any other node go in front of
                // its children. Two root bones A and B prepended to a node with child M therefore
                // end up as B, A, M.
                if (DynamicCast<Bone>(ownerNode))
                    ownerNode->AttachChild(bone);
                else
                    ownerNode->PrependChild(bone);
            }
        }

        const auto targetRecord = m_targets.find(item);
        if (targetRecord != m_targets.end()) {
            if (!DynamicCast<Node>(item.Get())) return false;
            // Unlike a parent, a target that cannot be found does not fail the scene; only an item
            // that is no Node does.
            item->SetTarget(FindItem(targetRecord->second));
        }

        if (LightNode* lightNode = DynamicCast<LightNode>(item.Get())) {
            Node* lightParent = DynamicCast<Node>(lightNode->GetParent());
            Light* light = lightNode->GetLight();
            if (!lightParent) return false;
            const auto shadow = m_shadowLights.find(lightNode);
            ObjectPointer<LightingAtom> atom;
            if (shadow == m_shadowLights.end()) {
                atom = new LightingAtom(lightNode->GetName() + "_LA", light);
            } else {
                ObjectPointer<ShadowLightingAtom>& stored = shadow->second.atom;
                if (!stored) stored = new ShadowLightingAtom(lightNode->GetName() + "_SLA", light);
                atom = stored.Get();
            }
            // The atom goes on the light's parent, which exists because the item was attached
            // above. The projector record receives the same atom, and the projector pass below
            // skips records that never got one.
            lightParent->AttachShadingAtom(atom);
            const auto projector = m_projectors.find(lightNode);
            if (projector != m_projectors.end()) projector->second.atom = atom;
        }
        if (CameraNode* cameraNode = DynamicCast<CameraNode>(item.Get())) {
            // A camera below a light keeps its viewport, because the shadow pass below reads the
            // shadow bounds from it.
            if (!DynamicCast<LightNode>(cameraNode->GetParent()) && cameraNode->GetCamera())
                cameraNode->GetCamera()->SetViewport(0.0f, 1.0f, 0.0f, 1.0f);
        }
    }

    for (auto& [key, record] : m_morphs) ApplyMorph(record.morph, record.item);

    for (const auto& [key, item] : m_shadedSolids) {
        SceneTraversal traversal(item, SceneTraversal::TO_GEOMETRIES);
        traversal.Traverse();
        for (Geometry* geometry : traversal.GetGeometries()) geometry->CorePerPixel = false;
    }

    root->UpdateGS(-DBL_MAX, true);
    root->UpdateRS();

    for (auto& [key, record] : m_projectors) {
        LightNode* lightNode = record.light;
        if (!record.atom || !DynamicCast<Node>(lightNode->GetParent())) continue;
        CameraNode* cameraNode = DynamicCast<CameraNode>(lightNode->GetChild(0));
        if (!cameraNode || !cameraNode->GetCamera()) continue;
        cameraNode->GetCamera()->SetViewport(0.0f, 1.0f, 0.0f, 1.0f);
        record.atom->SetProjection(cameraNode->GetCamera(), record.projector.image);
        record.atom->RemoveBackProjection = true;
        if (TextureAtom* texture = record.atom->GetProjection()) {
            texture->BlendMode = record.projector.blendMode;
            texture->ApplyFilterType(record.projector.filter);
            texture->SetWrap(record.projector.wrap, -1);
        }
    }

    for (auto& [key, shadow] : m_shadowLights) {
        LightNode* lightNode = shadow.node;
        ShadowLightingAtom* atom = shadow.atom;
        if (!atom || !DynamicCast<Node>(lightNode->GetParent())) continue;
        CameraNode* cameraNode = DynamicCast<CameraNode>(lightNode->GetChild(0));
        if (!cameraNode || !cameraNode->GetCamera()) continue;
        Camera* camera = cameraNode->GetCamera();
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        camera->GetViewport(left, right, top, bottom);
        camera->SetViewport(0.0f, 1.0f, 0.0f, 1.0f);
        atom->SetScene(root);
        atom->SetShadowCamera(camera);
        // The camera's viewport carried the bounds in its right and bottom values: 512 and 512
        // give bounds of 512 by 512. They are read before the viewport is set to the full 0 to 1
        // range.
        atom->SetBounds(int32_t(right), int32_t(bottom));
        atom->RemoveBackShadow = false;
        atom->Reverse = true;
        atom->PCFilter = true;
        atom->UpToDate = false;
    }

    // Render targets of the loaded objects need the scene root, which did not exist while object
    // files were being read. Cubic targets that are not dynamic are left as they are.
    SceneTraversal atoms(root, SceneTraversal::TO_SHADINGATOMS);
    atoms.Traverse();
    for (ShadingAtom* atom : atoms.GetShadingAtoms()) {
        if (PlanarTargets* planar = LightWaveObjectImporter::PlanarTargetsOf(atom)) {
            planar->Scene = root;
        } else if (CubicTargets* cubic = LightWaveObjectImporter::CubicTargetsOf(atom);
                   cubic && cubic->IsDynamic()) {
            cubic->Scene = root;
            cubic->UpToDate = false;
        }
    }

    for (const auto& [key, record] : m_boneSets)
        if (record.item && !record.set.bones.empty()) BuildSkins(record.set, record.item);

    // Controllers are switched on last, after the tree is complete and the skins are built. The
    // update in BuildScene is the first one here to run after that.
    SceneTraversal controllers(root, SceneTraversal::TO_CONTROLLERS);
    controllers.Traverse();
    for (Object* object : controllers.GetControllers())
        if (Controller* controller = DynamicCast<Controller>(object)) controller->Active = true;
    return true;
}

// Parents, targets, bone sets, lights and projectors are not cleared here; they last until Reset
// or destruction.
void LightWaveSceneImporter::ReleaseBuildData() {
    if (m_reader) Progress(PHASE_END);
    m_items.clear();
    m_objectLayers.clear();
    m_nullObjects.clear();
    m_cameras.clear();
    m_lights.clear();
    m_nameCache.clear();
    m_lengthIndex.clear();
    m_samples.clear();
    m_layerCache.clear();
    m_morphs.clear();
}

}  // namespace QOR

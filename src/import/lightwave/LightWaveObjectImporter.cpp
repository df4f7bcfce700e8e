/*
 * Reads one object file, or a block of memory, and turns it into a tree of nodes: a root with a
 * child per layer index. Load sets up the search folders, keeps a copy of the leading bytes,
 * parses the data into a record and passes it to ConvertObject. Conversion runs in a fixed order,
 * because each stage uses the one before: clips become texture atoms, surfaces become mesh
 * builders, and layers combine both into geometry. Reflection and refraction atoms are completed
 * last, since they need the finished tree. Texture atoms and states stay cached between loads,
 * while the reader and the record belong to a single load.
 */
#include "import/lightwave/LightWaveObjectImporter.h"

#include <cstring>
#include <set>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/WireframeState.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "media/ByteReader.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "media/TextureSearch.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scene/Triangles.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "system/System.h"

namespace QOR {

namespace {

// The object import's preferences with their defaults, in registration order.
struct LightWavePreference {
    const char* key;
    bool value;
};
constexpr LightWavePreference PREFERENCES[] = {
    {"LW_SWAP_Z_COORDINATE", true}, {"LW_USE_ALPHATEST", true},   {"LW_USE_DOUBLESIDED", true},
    {"LW_USE_BLENDMODE", false},    {"LW_USE_REFLECTIONS", true}, {"LW_USE_REFRACTIONS", true},
    {"LW_DEFAULT_MATERIAL", false},
};

// Progress: ten steps between the start and the end phase of a loading task.
constexpr int PROGRESS_STEPS = 10;
constexpr int PHASE_START = 3;
constexpr int PHASE_STEP = 4;
constexpr int PHASE_END = 5;

constexpr const char* XREF_FAILURE = "Found an XREF to a clip that has not been loaded yet.";
constexpr const char* CLIP_FAILURE =
    "Only 'STIL' clips (still images) and XREF (reference to clip) are supported at this time.";

// The match is exact and case-sensitive. A clip with such a name is passed over without an error
// and gets no entry in the clip map.
bool IsNoImage(const std::string& name) { return name == "(none)" || name == "none"; }

std::string FileNameOf(const std::string& path) {
    std::string name, folder;
    System::ParsePath(path, name, folder);
    return name;
}

std::string BaseNameOf(const std::string& path) {
    std::string base, extension;
    System::ParseExtension(path, base, extension);
    return base;
}

// Base "chair" and number 2 give "chair_2". Layer indices start at 0 and callers add 1, so layer 0
// of that file is "chair_1".
std::string NumberedName(const std::string& base, int32_t number) {
    return base + "_" + std::to_string(number);
}

}  // namespace

// Both planar atom classes convert to PlanarTargets, so the fix-up can treat reflection and
// refraction alike. The result points into the atom itself and is valid only as long as the atom
// lives.
PlanarTargets* LightWaveObjectImporter::PlanarTargetsOf(ShadingAtom* atom) {
    if (auto* reflection = DynamicCast<PlanarReflectionAtom>(atom)) return reflection;
    if (auto* refraction = DynamicCast<PlanarRefractionAtom>(atom)) return refraction;
    return nullptr;
}

CubicTargets* LightWaveObjectImporter::CubicTargetsOf(ShadingAtom* atom) {
    if (auto* reflection = DynamicCast<CubicReflectionAtom>(atom)) return reflection;
    if (auto* refraction = DynamicCast<CubicRefractionAtom>(atom)) return refraction;
    return nullptr;
}

LightWaveObjectImporter::LightWaveObjectImporter(const std::string& path, bool progress,
                                                 bool report)
    : m_path(path),
      m_alphaState(new AlphaState),
      m_cullState(new CullState),
      m_materialState(new MaterialState),
      m_wireframeState(new WireframeState),
      m_report(report),
      m_progress(progress) {}

LightWaveObjectImporter::LightWaveObjectImporter(const std::string& name, const char* data,
                                                 int32_t size, bool progress, bool report)
    : LightWaveObjectImporter(name, progress, report) {
    // Load takes a non-null m_data as the sign to read from memory. A null block therefore leaves
    // the importer in file mode, with the name used as a path.
    m_data = data;
    m_size = data ? size : 0;
}

LightWaveObjectImporter::~LightWaveObjectImporter() { ClearCaches(); }

void LightWaveObjectImporter::ClearCaches() {
    if (m_progress) Progress(PROGRESS_STEPS, PHASE_END);
    m_textureAtoms.clear();
    m_states.clear();
}

// The discard, report and progress settings also survive. Header bytes of the previous file must
// be fetched before this call.
void LightWaveObjectImporter::Reset(const std::string& path) {
    m_path = path;
    m_reader.reset();
    m_data = nullptr;
    m_size = 0;
    m_headerBytes.clear();
}

// The pointer refers to the importer's own buffer and goes stale at the next Load or Reset. The
// count is 0 when the data was shorter than ten bytes.
const uint8_t* LightWaveObjectImporter::GetHeaderBytes(int32_t& count) const {
    count = int32_t(m_headerBytes.size());
    return m_headerBytes.data();
}

void LightWaveObjectImporter::RegisterPrefs() {
    for (const LightWavePreference& p : PREFERENCES) MediaManager::SetBoolPref(p.key, p.value);
}

// Does not look at m_progress itself; the callers test the flag before they call.
void LightWaveObjectImporter::Progress(int step, int phase) const {
    System::ReportProgress(step, PROGRESS_STEPS, phase);
}

void LightWaveObjectImporter::ReportError(const std::string& message, uint32_t chunkId) {
    std::string text = "Error importing file " + FileNameOf(m_path) + ": ";
    // An id of 0 means that no chunk is to blame. Otherwise the four characters are unpacked from
    // the highest byte down: 0x58524546 gives 'X', 'R', 'E', 'F'.
    if (chunkId != 0) {
        const char code[5] = {char(chunkId >> 24), char(chunkId >> 16), char(chunkId >> 8),
                              char(chunkId), '\0'};
        text += "Invalid chunk type '" + std::string(code, 4) + "'. ";
    }
    text += message;
    System::LogFunction("\t%s\n", text.c_str());
    // Naming a chunk also decides the error kind: unsupported content with an id, bad data without
    // one. A later report in the same load replaces this one.
    m_error = ImportError(chunkId != 0 ? ImportError::UNSUPPORTED : ImportError::BAD_DATA,
                          ImportError::NO_OFFSET, text);
}

void LightWaveObjectImporter::ReportLoadFailure(const std::string& text, bool show) const {
    if (show)
        DisplayMessage(text + m_path);
    else
        System::LogFunction("%s %s\n", text.c_str(), m_path.c_str());
}

// ---- Load ------------------------------------------------------------------------------------

ObjectPointer<Node> LightWaveObjectImporter::Load(LightWaveObject** record, ImportError* error) {
    if (record) *record = nullptr;
    if (error) error->Clear();
    m_error.Clear();
    // A caller that takes the error reports it; the importer only logs.
    const bool show = m_report && !error;
    if (m_progress) Progress(0, PHASE_START);

    std::string fileName, folder;
    System::ParsePath(m_path, fileName, folder);
    // The folders are registered before anything is parsed, so that they are in place when images
    // are looked up during conversion.
    const std::string content = System::LocateComponent(folder, "objects");
    if (!content.empty()) {
        System::InsertDirectory(content.c_str());
        // Only an empty value is filled in, so a folder set earlier, for example while loading a
        // whole scene, stays in force. The image base path below follows the same rule.
        if (SceneIO::CurrentFolder.empty()) SceneIO::CurrentFolder = content;
    }
    const std::string imageFolder = ImageIO::FindImageFolder(folder, false);
    if (imageFolder.empty()) {
        // With no image folder found, the object's own folder is searched instead.
        if (!folder.empty()) System::InsertDirectory(folder.c_str());
    } else {
        System::InsertDirectory(imageFolder.c_str());
        if (ImageIO::GetBasePath().empty()) ImageIO::SetBasePath(imageFolder);
    }
    if (m_progress) Progress(0, PHASE_STEP);

    std::string base, extension;
    System::ParseExtension(m_path, base, extension, true);
    // The trailing space is needed because the path is appended directly to this text.
    const std::string kind = extension == ".lxo" ? "modo Object " : "LightWave Object ";

    m_reader = m_data ? std::make_unique<ByteReader>(m_data, m_size, true)
                      : std::make_unique<ByteReader>(m_path, true);
    // For a file the size is known only once the reader has opened it; for a memory block the
    // constructor has already set it.
    if (!m_data) m_size = m_reader->IsValid() ? m_reader->GetSize() : 0;
    if (m_progress) Progress(1, PHASE_STEP);
    if (!m_reader->IsValid()) {
        ReportLoadFailure("Cannot load " + kind, show);
        if (error) *error = m_reader->GetError();
        m_reader.reset();
        return nullptr;
    }

    // Integer division: 1234 bytes give a header copy of 123. The copy has to be taken here, while
    // the importer still owns the reader.
    const int32_t headerCount = m_reader->GetSize() / 10;
    m_headerBytes.assign(size_t(headerCount), 0);
    // Steps back by the amount just read, so that the parser starts at the first byte again.
    if (headerCount > 0 && m_reader->Read(m_headerBytes.data(), headerCount))
        m_reader->Skip(-headerCount);
    if (m_progress) Progress(2, PHASE_STEP);

    // Parsing failures arrive in this local error, conversion failures in m_error. The two
    // branches below pass on the one that applies.
    ImportError readError;
    // Ownership of the reader moves into the call, so m_reader is null from here on.
    std::unique_ptr<LightWaveObject> object =
        LightWaveObjectReader::Read(std::move(m_reader), nullptr, nullptr, &readError);
    if (m_progress) Progress(3, PHASE_STEP);

    ObjectPointer<Node> root;
    if (object) {
        root = ConvertObject(object.get());
        // m_object only borrows the record, which is either handed over or destroyed just below,
        // so the pointer must not outlive this step.
        m_object = nullptr;
        // The record is handed over even when the conversion failed and root is null. If it is not
        // released here, the unique pointer destroys it at the end of this block.
        if (!m_discardRecord && record) *record = object.release();
        if (!root) {
            std::string text = "Cannot load " + kind + m_path;
            if (m_error.IsSet()) text += ": " + m_error.text;
            if (show)
                DisplayMessage(text);
            else
                System::LogFunction("%s\n", text.c_str());
            if (error) {
                *error = m_error;
                // A conversion step may return null without calling ReportError. This fallback
                // makes sure the caller still gets an error with a null root.
                if (!error->IsSet())
                    *error = ImportError(ImportError::BAD_DATA, ImportError::NO_OFFSET,
                                         "the object cannot be converted");
            }
        }
    } else {
        ReportLoadFailure("Cannot import " + kind, show);
        if (error) *error = readError;
    }
    if (m_progress) Progress(PROGRESS_STEPS, PHASE_END);
    return root;
}

// ---- Conversion --------------------------------------------------------------------------

bool LightWaveObjectImporter::ConvertClips(ClipMap& clips) {
    // A still written as a path of another machine ("C:\Content\Images\wood.jpg") names
    // the file found near the object, by its own path; any other name is kept.
    std::string fileName, folder;
    System::ParsePath(m_path, fileName, folder);
    const auto imageName = [&](const std::string& name) {
        // For a memory block m_path is merely a label, so there is no real folder to search and
        // the name stays as written.
        if (m_data || !TextureSearch::IsForeignPath(name)) return name;
        const std::string located = TextureSearch::Locate(name, folder);
        return located.empty() ? name : System::NormalizePath(located);
    };
    // Names met in this object only, unlike m_textureAtoms, which spans objects. An XREF is
    // checked against this set, so an image cached by an earlier object does not satisfy it.
    std::set<std::string> loaded;
    for (const auto& clip : m_object->clips) {
        if (clip->type == LightWaveId("STIL")) {
            const std::string& name = clip->fileName;
            if (IsNoImage(name)) continue;
            // Creates an empty entry for a new name. The reference stays valid as the map grows,
            // so the atom can be filled in through it.
            ObjectPointer<TextureAtom>& atom = m_textureAtoms[name];
            // True for the first clip with this name in the object. An atom cached by an earlier
            // object is reused, but its filter is set again.
            if (loaded.insert(name).second) {
                if (!atom) atom = new TextureAtom(BaseNameOf(name), imageName(name), -1);
                atom->Filter = Texture::LINEAR_NEAREST;
            }
            // A repeated image gets the atom of its first clip, so that textures naming
            // either index find it.
            clips[clip->index] = atom;
        } else if (clip->type == LightWaveId("XREF")) {
            const LightWaveClip* target =
                LightWaveClip::Find(m_object->clips, clip->referenceIndex);
            if (!target) {
                ReportError(XREF_FAILURE, clip->type);
                return false;
            }
            if (IsNoImage(target->fileName)) continue;
            // The target exists but may come later in the list, so order matters. With clip 1 a
            // still and clip 2 an XREF to 1, index 2 gets the atom of clip 1; with the XREF listed
            // first, the whole object is refused.
            if (!loaded.count(target->fileName)) {
                ReportError(XREF_FAILURE, clip->type);
                return false;
            }
            // The reference stands for the clip it names: same image, same atom.
            clips[clip->index] = m_textureAtoms[target->fileName];
        } else {
            ReportError(CLIP_FAILURE, clip->type);
            return false;
        }
    }
    return true;
}

ObjectPointer<Node> LightWaveObjectImporter::ConvertObject(LightWaveObject* object) {
    if (!object) return nullptr;
    m_object = object;

    ClipMap clips;
    if (!ConvertClips(clips)) return nullptr;
    if (m_progress) Progress(4, PHASE_STEP);

    BuilderMap builders;
    // Builders are keyed by the address of the surface, which holds because the record stays alive
    // for the whole conversion. One failed surface abandons the object.
    for (const auto& surface : object->surfaces) {
        std::unique_ptr<SurfaceMeshBuilder> builder = ConvertSurface(*surface, clips);
        if (!builder) return nullptr;
        builders[surface.get()] = std::move(builder);
    }
    if (m_progress) Progress(5, PHASE_STEP);

    const std::string base = BaseNameOf(m_path);
    // An ordered map, so the loop that attaches the children sees the indices ascending whatever
    // their order in the file. The gap filling depends on that.
    std::map<int32_t, ObjectPointer<Node>> layers;
    for (const auto& layer : object->layers) {
        ObjectPointer<Node> node = ConvertLayer(*layer, builders, clips);
        if (!node) return nullptr;
        if (node->GetName().empty()) node->SetName(NumberedName(base, layer->index + 1));
        layers[layer->index] = node;
    }
    if (m_progress) Progress(6, PHASE_STEP);
    builders.clear();
    clips.clear();
    if (m_progress) Progress(7, PHASE_STEP);

    // Gaps in the numbering hold empty nodes, so that child k is the node of layer k. The
    // children are appended at the end (no search for a free slot: a file may number its
    // layers up to 65535).
    ObjectPointer<Node> root = new Node;
    // Holds the index of the last child attached, with -1 for none. For layers 0 and 3, layer 0
    // becomes child 0, the loop adds gaps named with 2 and 3 as children 1 and 2, and layer 3
    // lands at child 3. The 64-bit type keeps index - 1 from overflowing.
    int64_t counter = -1;
    for (const auto& [index, node] : layers) {
        while (counter < int64_t(index) - 1) {
            ++counter;
            ObjectPointer<Node> gap = new Node;
            gap->SetName(NumberedName(base, int32_t(counter + 1)));
            root->SetChild(root->GetQuantity(), gap);
        }
        root->SetChild(root->GetQuantity(), node);
        counter = index;
    }
    if (m_progress) Progress(8, PHASE_STEP);

    root->SetName(FileNameOf(m_path));
    root->UpdateGS(Spatial::NO_TIME, true);
    root->UpdateRS();
    // Runs after the tree is assembled and updated, because it walks the tree from the root and
    // stores the root as the scene of the environment atoms.
    FixEnvironmentAtoms(root);
    return root;
}

void LightWaveObjectImporter::FixEnvironmentAtoms(Node* root) {
    SceneTraversal traversal(root, SceneTraversal::TO_GEOMETRIES);
    // Meshes whose planar atom belongs to another plane. They are only noted during the walk,
    // since swapping atoms there would change the lists being iterated. The pointer also keeps the
    // old atom alive while it is detached and copied.
    std::map<Triangles*, ObjectPointer<TextureAtom>> strays;
    for (Geometry* geometry : traversal.GetGeometries()) {
        auto* mesh = DynamicCast<Triangles>(geometry);
        if (!mesh) continue;
        for (int i = 0; i < mesh->GetShadingAtomQuantity(); ++i) {
            ShadingAtom* atom = mesh->GetShadingAtom(i);
            if (PlanarTargets* planar = PlanarTargetsOf(atom)) {
                Triangles* plane = planar->GetPlane();
                // Meshes of one surface can share an atom, and the first one visited claims it. If
                // A claims it, a coplanar B goes on sharing it, while C on another plane is noted
                // for a copy.
                if (!plane) {
                    planar->SetPlane(mesh);
                    planar->Scene = root;
                } else if (plane != mesh && !mesh->IsCoplanarWith(plane)) {
                    strays[mesh] = DynamicCast<TextureAtom>(atom);
                }
            } else if (CubicTargets* cubic = CubicTargetsOf(atom); cubic && cubic->IsDynamic()) {
                // An origin already set is kept, so a shared cubic atom stays centred on the first
                // mesh that reached it.
                if (!cubic->Origin.Get()) cubic->Origin = mesh;
                cubic->Scene = root;
                cubic->UpToDate = false;
            }
        }
    }
    if (m_progress) Progress(9, PHASE_STEP);

    // A mesh off the plane of its surface's planar atom gets an atom of its own.
    for (auto& [mesh, atom] : strays) {
        ObjectPointer<TextureAtom> copy = CloneQuietly<TextureAtom>(atom);
        if (!copy) continue;
        mesh->DetachShadingAtom(atom);
        mesh->AttachShadingAtom(copy);
        if (PlanarTargets* planar = PlanarTargetsOf(copy)) planar->SetPlane(mesh);
    }
    // The atoms of some meshes were exchanged after the earlier render state update, so it has to
    // be repeated.
    if (!strays.empty()) root->UpdateRS();
    if (m_progress) Progress(10, PHASE_STEP);
}

ObjectPointer<Object> LightWaveObjectImporter::CloneObjectQuietly(const Object* object) {
    ObjectPointer<Object> copy;
    // Cloning would otherwise send progress of its own in the middle of the import's steps. Each
    // suspend needs its matching resume.
    SceneIO::SuspendProgress(true);
    Object::Clone(object, copy);
    SceneIO::ResumeProgress();
    return copy;
}

GlobalState* LightWaveObjectImporter::RegisterState(const std::string& name, GlobalState* scratch) {
    ObjectPointer<GlobalState>& entry = m_states[name];
    // Equal settings under one name share a single state object. Different settings replace the
    // cache entry, and geometry already holding the old state keeps it through its own reference.
    if (entry && entry->IsEqual(scratch)) return entry;
    // The scratch state is copied rather than stored, so that the caller can go on changing it for
    // the next surface. The cache owns the returned state, so a caller that needs it longer must
    // take its own reference before the name is registered again.
    entry = CloneQuietly<GlobalState>(scratch);
    return entry;
}

}  // namespace QOR

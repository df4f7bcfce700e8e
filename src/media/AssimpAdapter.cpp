#include "media/AssimpAdapter.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/IOStream.hpp>
#include <assimp/ProgressHandler.hpp>

#include "animation/KeyframeController.h"
#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/WireframeState.h"
#include "media/AssimpIOSystem.h"
#include "media/AssimpLibrary.h"
#include "media/AssimpReadAhead.h"
#include "media/AssimpTextureDecoder.h"
#include "media/ByteReader.h"
#include "media/FileTypes.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "scene/CameraNode.h"
#include "scene/Geometry.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "shading/ShadingAtom.h"

namespace QOR {

Assimp::Importer* AssimpAdapter::ms_importer = nullptr;
bool AssimpAdapter::PlainObjRoad = true;

namespace {

// The share of the progress bar that the library's own reading fills, in steps of the
// conversion that follows it.
constexpr int32_t READ_STEPS = 4;
constexpr int32_t CONVERT_STEPS = 8;

// Passes the library's reading progress on to the program's progress report while a read
// runs, so the progress screen moves during a long read. The importer owns it.
class ReadProgress final : public Assimp::ProgressHandler {
public:
    // The total of the running import's progress, or 0 outside a read.
    static inline double total = 0.0;
    // The adapter whose read runs, until its embedded textures start decoding: as soon as the
    // library's reader has given its scene, beside the validation and post-processing.
    static inline AssimpAdapter* reading = nullptr;

    // From the common heap without calling into the library (see AssimpIOStream).
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* block) { ::operator delete(block); }

    bool Update(float fraction) override {
        if (total > 0.0 && fraction >= 0.0f && fraction <= 1.0f)
            System::ReportProgress(double(fraction) * READ_STEPS, total, 4);
        return true;
    }

    void UpdateFileRead(int step, int steps) override {
        StartTextureDecoding();
        ProgressHandler::UpdateFileRead(step, steps);
    }
    void UpdatePostProcess(int step, int steps) override {
        StartTextureDecoding();
        ProgressHandler::UpdatePostProcess(step, steps);
    }

private:
    // The importer holds no scene while its reader runs.
    static void StartTextureDecoding() {
        if (!reading) return;
        if (const aiScene* scene =
                LoadedAssimpLibrary()->currentScene(AssimpAdapter::GetImporter())) {
            reading->StartTextureDecoding(*scene);
            reading = nullptr;
        }
    }
};

// The preferences of the adapter, in registration order.
struct AssimpPreference {
    const char* key;
    bool isNumber;
    double value;
};
constexpr AssimpPreference PREFERENCES[] = {
    {"ASSIMP_HANDLE_RAZUZORO", false, 1.0},  {"ASSIMP_HANDLE_COLLADA", false, 1.0},
    {"ASSIMP_HANDLE_NEWTEK", false, 0.0},    {"ASSIMP_VALIDATE_DATA", false, 1.0},
    {"ASSIMP_FIND_DEGENERATES", false, 1.0}, {"ASSIMP_OPTIMIZE_MESHES", false, 1.0},
    {"ASSIMP_SMOOTH_NORMALS", false, 1.0},   {"ASSIMP_SMOOTHING_ANGLE", true, 45.0},
    {"ASSIMP_DEFAULT_MATERIAL", false, 0.0}, {"ASSIMP_IMPORT_CAMERAS", false, 1.0},
    {"ASSIMP_IMPORT_LIGHTS", false, 1.0},
};

// The preferences that give extensions of other importers to the library, and the
// extensions each one moves; ".mesh.xml" is never the library's.
constexpr const char* HANDLE_PREFERENCES[] = {"ASSIMP_HANDLE_RAZUZORO", "ASSIMP_HANDLE_COLLADA",
                                              "ASSIMP_HANDLE_NEWTEK"};
constexpr int NEVER = -1;
struct FilteredExtension {
    const char* extension;
    int preference;  // index into HANDLE_PREFERENCES, or NEVER
};
constexpr FilteredExtension FILTERED_EXTENSIONS[] = {
    {".3ds", 0}, {".obj", 0}, {".dxf", 0}, {".dae", 1},
    {".lwo", 2}, {".lxo", 2}, {".lws", 2}, {".mesh.xml", NEVER},
};

// The registered default of a preference of the adapter.
double DefaultPreference(const char* key) {
    for (const AssimpPreference& p : PREFERENCES)
        if (std::strcmp(p.key, key) == 0) return p.value;
    return 0.0;
}
bool DefaultFlag(const char* key) { return DefaultPreference(key) != 0.0; }
bool CurrentFlag(const char* key) { return MediaManager::GetBoolPref(key); }

// The post-processing flags of the preferences as the function gives them.
unsigned int FlagsOf(bool (*preference)(const char* key)) {
    unsigned int flags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                         aiProcess_RemoveComponent | aiProcess_SplitLargeMeshes |
                         aiProcess_LimitBoneWeights | aiProcess_RemoveRedundantMaterials |
                         aiProcess_SortByPType | aiProcess_GenUVCoords |
                         aiProcess_TransformUVCoords | aiProcess_FindInstances;
    flags |=
        preference("ASSIMP_SMOOTH_NORMALS") ? aiProcess_GenSmoothNormals : aiProcess_GenNormals;
    if (preference("ASSIMP_VALIDATE_DATA"))
        flags |= aiProcess_ValidateDataStructure | aiProcess_FindInvalidData;
    if (preference("ASSIMP_FIND_DEGENERATES")) flags |= aiProcess_FindDegenerates;
    if (preference("ASSIMP_OPTIMIZE_MESHES")) flags |= aiProcess_OptimizeMeshes;
    return flags;
}

float ClampedAngle(double angle) { return float(std::clamp(angle, 5.0, 175.0)); }

// The library's extensions in its own order, then the link files; read once.
std::vector<std::string>& ExtensionCache() {
    static std::vector<std::string> cache;
    return cache;
}

// An OFF file declares its vertex and face counts in its header, and the library reserves
// room for all of them before it reads a vertex: a header that declares more than the file
// can hold would have it allocate without bound (and end the program). False for such a
// header; true for a header that fits or that is not plain text (left to the library). Without
// the ".off" extension only a header that opens with the OFF keyword is taken for one (the
// library recognises the format by that keyword too).
bool OffCountsFit(const char* head, size_t size, uint64_t fileSize, bool offExtension) {
    size_t at = 0;
    const auto skipSpace = [&] {
        while (at < size) {
            if (head[at] == '#') {
                while (at < size && head[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(head[at]))) {
                ++at;
            } else {
                break;
            }
        }
    };
    const auto readCount = [&](uint64_t& value) {
        skipSpace();
        if (at >= size || !std::isdigit(static_cast<unsigned char>(head[at]))) return false;
        value = 0;
        for (; at < size && std::isdigit(static_cast<unsigned char>(head[at])); ++at)
            value = std::min<uint64_t>(value * 10 + uint64_t(head[at] - '0'), UINT64_MAX / 64);
        return true;
    };
    skipSpace();
    size_t keyword = at;
    while (keyword < size && std::isalpha(static_cast<unsigned char>(head[keyword]))) ++keyword;
    const std::string word(head + at, keyword - at);
    at = keyword;
    const bool offKeyword = word.size() >= 3 && word.compare(word.size() - 3, 3, "OFF") == 0;
    if (!offKeyword && (!offExtension || !word.empty())) return true;
    uint64_t dimension = 0, vertices = 0, faces = 0;
    if (word.find('n') != std::string::npos && !readCount(dimension)) return true;
    if (!readCount(vertices) || !readCount(faces)) return true;
    // The shortest vertex line is "0 0 0" with its line end, the shortest face line "0".
    return vertices * 6 + faces * 2 <= fileSize;
}

// Text as the library's readers see it, in place: UTF-16 (by its byte order mark) narrowed
// to its low bytes, which keeps every ASCII keyword and name; a UTF-8 byte order mark dropped.
void NarrowText(std::string& text) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    if (text.size() >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const size_t low = byte(0) == 0xFF ? 0 : 1;
        size_t to = 0;
        for (size_t at = 2; at + 1 < text.size(); at += 2) text[to++] = text[at + low];
        text.resize(to);
    } else if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text.erase(0, 3);
    }
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(std::string_view text, size_t at, const char* word, bool anyCase) {
    for (; *word; ++word, ++at) {
        if (at >= text.size()) return false;
        const char c = text[at];
        if (anyCase ? std::tolower(static_cast<unsigned char>(c)) != *word : c != *word)
            return false;
    }
    return true;
}

// The names an OBJ text gives after "mtllib" at the start of a line (a backslash before the
// line end continues a line), as written and without trailing blanks: the reader opens one
// of the two. Every physical line is taken for a start, which may find more names than the
// reader does, never fewer.
std::vector<std::string> MaterialLibraryNames(std::string_view text) {
    std::vector<std::string> names;
    // Only a line that opens with 'm' can name one: the text is searched for that letter, and
    // a place is a line's start when it opens the text or follows a line end.
    for (size_t search = 0; search < text.size();) {
        const void* found = std::memchr(text.data() + search, 'm', text.size() - search);
        if (!found) break;
        const size_t at = size_t(static_cast<const char*>(found) - text.data());
        search = at + 1;
        if (at > 0 && !IsLineEnd(text[at - 1])) continue;
        std::string line;
        size_t next = at;
        for (;;) {
            size_t stop = next;
            while (stop < text.size() && !IsLineEnd(text[stop])) ++stop;
            const bool continued = stop > next && text[stop - 1] == '\\' && stop < text.size();
            line.append(text.substr(next, continued ? stop - next - 1 : stop - next));
            if (!continued) break;
            next = stop + 1;
            if (text[stop] == '\r' && next < text.size() && text[next] == '\n') ++next;
        }
        if (StartsWith(line, 0, "mtllib", false) && line.size() > 6 && IsBlank(line[6])) {
            size_t from = 7;
            while (from < line.size() && IsBlank(line[from])) ++from;
            std::string name = line.substr(from);
            if (!name.empty()) names.push_back(name);
            while (!name.empty() && IsBlank(name.back())) name.pop_back();
            if (!name.empty() && name != names.back()) names.push_back(name);
        }
    }
    return names;
}

// True when a material library has a statement that the reader writes into the current
// material without a check before its first "newmtl" statement: a texture ("map_", "bump",
// "disp", "norm" or "refl", in any case) or a line opening with "a", after blanks.
bool PropertyBeforeMaterial(const std::string& text) {
    static constexpr const char* UNCHECKED_STATEMENTS[] = {"map_", "bump", "disp", "norm", "refl"};
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && (IsBlank(text[at]) || IsLineEnd(text[at]))) ++at;
        if (StartsWith(text, at, "newmtl", false)) return false;
        if (at < text.size() && text[at] == 'a') return true;
        for (const char* statement : UNCHECKED_STATEMENTS)
            if (StartsWith(text, at, statement, true)) return true;
        while (at < text.size() && !IsLineEnd(text[at])) ++at;
    }
    return false;
}

// The content of a file the library would open by that name, through the same file system;
// false when it cannot be opened.
bool ReadThroughLibraryFiles(const std::string& name, std::string& content) {
    AssimpIOSystem files;
    std::unique_ptr<Assimp::IOStream> stream(files.Open(name.c_str()));
    if (!stream) return false;
    content.resize(stream->FileSize());
    content.resize(stream->Read(content.data(), 1, content.size()));
    return true;
}

// Where a piece of text may be cut between lines: after its last line end that does not
// continue the line (one with a backslash before it, or before its CR LF); `from` when there
// is none.
size_t LastLineBreak(std::string_view text, size_t from) {
    for (size_t at = text.size(); at > from; --at) {
        const size_t end = at - 1;
        if (!IsLineEnd(text[end])) continue;
        size_t before = end;
        if (text[end] == '\n' && before > from && text[before - 1] == '\r') --before;
        if (before > from && text[before - 1] == '\\') continue;
        return at;
    }
    return from;
}

// The OBJ reader takes a file that has one of these at the start of a line among its first
// 200 bytes, in any case and with zero bytes left out (for UTF-16), whatever its extension.
bool MayBeReadAsObj(const char* data, size_t size) {
    static constexpr const char* TOKENS[] = {"mtllib", "usemtl", "v ", "vt ", "vn ",
                                             "o ",     "g ",     "s ", "f "};
    std::string head;
    for (size_t at = 0; at < std::min<size_t>(size, 200); ++at)
        if (data[at] != '\0') head += char(std::tolower(static_cast<unsigned char>(data[at])));
    return std::any_of(std::begin(TOKENS), std::end(TOKENS),
                       [&](const char* token) { return head.find(token) != std::string::npos; });
}

}  // namespace

AssimpAdapter::AssimpAdapter(const std::string& path, bool showErrors)
    : m_path(path), m_showErrors(showErrors) {}

AssimpAdapter::AssimpAdapter(const std::string& name, const char* data, uint32_t size,
                             bool showErrors)
    : m_path(name), m_showErrors(showErrors), m_fromMemory(true), m_data(data), m_size(size) {}

AssimpAdapter::~AssimpAdapter() = default;

void AssimpAdapter::Progress(int phase) {
    System::ReportProgress(m_progressCurrent, m_progressTotal, phase);
}

void AssimpAdapter::Step() {
    Progress(4);
    ++m_progressCurrent;
}

ObjectPointer<Spatial> AssimpAdapter::Import() {
    if (!ms_importer && !CreateImporter()) {
        Report("Cannot create the importer!");
        return nullptr;
    }
    m_progressCurrent = 0;
    m_progressTotal = READ_STEPS + CONVERT_STEPS;
    Progress(3);

    std::string link;
    if (ResolveKmlLink(link)) m_path = link;

    const std::string absolute = System::AbsolutePath(m_path);
    std::string name;
    System::ParsePath(absolute, name, m_sceneFolder);
    System::InsertDirectory(m_sceneFolder.c_str());
    std::string base, extension;
    System::ParseExtension(absolute, base, extension, true);

    if (extension == ".lwo" || extension == ".lws" || extension == ".lxo" || extension == ".dae")
        m_imageBase = SceneIO::FindSceneFolder(absolute, false);
    if (m_imageBase.empty()) m_imageBase = m_sceneFolder;
    System::InsertDirectory(m_imageBase.c_str());
    SceneIO::CurrentFolder = m_imageBase;
    ImageIO::SetBasePath(m_imageBase);
    m_imageBase = System::NormalizePath(m_imageBase, true);
    for (const char* folder : {"images", "textures", "pictures", "photos", "skybox"}) {
        const std::string path = m_imageBase + folder;
        if (!System::IsDirectory(path)) continue;
        System::InsertDirectory(path.c_str());
        SceneIO::AddImageFolders(path);
    }
    Progress(4);

    // Another extension of the library's picks its reader; an unknown one leaves the choice
    // to the content.
    const bool maybeOff = extension == ".off" || !IsSupportedFileType(m_path);
    if (maybeOff && !OffHeaderFits(extension == ".off")) {
        System::ReportProgress(m_progressTotal, m_progressTotal, 5);
        Report("The OFF header declares more vertices and faces than the file holds: " + m_path);
        return nullptr;
    }

    std::string library;
    if (!MaterialLibrariesSafe(library)) {
        System::ReportProgress(m_progressTotal, m_progressTotal, 5);
        Report("The material library " + library +
               " sets a property before it names a material: " + m_path);
        return nullptr;
    }

    SetImporterProperties(*ms_importer);
    const unsigned int flags = PostProcessFlags();

    const AssimpLibrary& assimp = *LoadedAssimpLibrary();
    const aiScene* scene = nullptr;
    std::string error;
    // A file named at start may have been read already, on a thread of its own.
    aiScene* readAhead = nullptr;
    const bool wasReadAhead =
        !m_fromMemory && AssimpReadAhead::Take(m_path, {flags, SmoothingAngle()}, readAhead, error);
    aiScene* plain = PlainObjRoad && !wasReadAhead && !m_fromMemory && extension == ".obj" &&
                             CurrentReadSettings() == DefaultReadSettings()
                         ? ReadPlainObj()
                         : nullptr;
    ReadProgress::total = m_progressTotal;
    ReadProgress::reading = this;
    try {
        if (plain) {
            System::ReportProgress(double(READ_STEPS), m_progressTotal, 4);
            scene = plain;
        } else if (wasReadAhead) {
            // Where the library's own report of the read ends.
            System::ReportProgress(double(READ_STEPS), m_progressTotal, 4);
            scene = readAhead;
        } else if (m_fromMemory) {
            const std::string hint = extension.empty() ? std::string() : extension.substr(1);
            scene = assimp.readFileFromMemory(ms_importer, m_data, m_size, flags, hint.c_str());
        } else {
            scene = assimp.readFile(ms_importer, m_path.c_str(), flags);
        }
        if (!scene && !wasReadAhead) error = assimp.errorString(ms_importer);
    } catch (const std::exception& e) {
        scene = nullptr;
        error = e.what();
    }
    ReadProgress::total = 0.0;
    ReadProgress::reading = nullptr;
    m_progressBase = READ_STEPS;
    if (!scene) {
        System::ReportProgress(m_progressTotal, m_progressTotal, 5);
        Report(error);
        // Some of the library's readers keep what a failed read made (parts of the scene the
        // importer has deleted) and hand it to the next read through the same importer, which
        // then frees it twice: the next read gets a new importer.
        ReleaseImport();
        return nullptr;
    }

    // The adapter takes the scene from the importer, so that the conversion can let go of
    // each mesh once it is converted.
    const auto deleteScene = [&assimp, plain](aiScene* orphaned) {
        if (orphaned == plain)
            for (unsigned int m = 0; m < orphaned->mNumMeshes; ++m)
                DetachPlainFaces(orphaned->mMeshes[m]);
        assimp.deleteScene(orphaned);
    };
    std::unique_ptr<aiScene, decltype(deleteScene)> owned(wasReadAhead ? readAhead
                                                          : plain
                                                              ? plain
                                                              : assimp.orphanedScene(ms_importer),
                                                          deleteScene);
    if (owned) scene = owned.get();
    m_releasable = owned.get();
    m_releasablePlain = plain && owned.get() == plain;
    ObjectPointer<Spatial> root;
    try {
        root = ConvertScene(scene);
    } catch (const std::exception& e) {
        Report(e.what());
        root = nullptr;
    }
    m_releasable = nullptr;
    m_releasablePlain = false;
    owned.reset();
    System::ReportProgress(m_progressTotal, m_progressTotal, 5);
    ReleaseImport();
    return root;
}

bool AssimpAdapter::OffHeaderFits(bool offExtension) const {
    if (m_fromMemory)
        return OffCountsFit(m_data, std::min<size_t>(m_size, 4096), m_size, offExtension);
    ByteReader reader(m_path, false);
    if (!reader.IsValid()) return true;  // the library says why it cannot read it
    char head[4096];
    const int32_t read = reader.ReadRows(head, 1, int32_t(sizeof(head)));
    return OffCountsFit(head, size_t(std::max(read, 0)), uint64_t(reader.GetSize()), offExtension);
}

bool AssimpAdapter::FileMaterialLibraryNames(bool objExtension,
                                             std::vector<std::string>& names) const {
    AssimpIOSystem files;
    std::unique_ptr<Assimp::IOStream> stream(files.Open(m_path.c_str()));
    if (!stream) return false;
    // The file goes by in pieces cut between lines: a large model is never held twice, and a
    // small one takes no more room than it needs (a byte more, so that its end shows at once).
    const size_t piece = size_t(1) << 20;
    std::string buffer(std::clamp(stream->FileSize() + 1, size_t(4096), piece), '\0');
    size_t filled = stream->Read(buffer.data(), 1, buffer.size());
    bool ended = filled < buffer.size();
    if (!objExtension && !MayBeReadAsObj(buffer.data(), filled)) return false;
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(buffer[at]); };
    if (filled >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        std::string text;  // UTF-16, rare and small: read whole and narrowed
        if (!ReadThroughLibraryFiles(m_path, text)) return false;
        NarrowText(text);
        names = MaterialLibraryNames(text);
        return true;
    }
    size_t start = filled >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF ? 3 : 0;
    const auto readMore = [&] {
        const size_t wanted = buffer.size() - filled;
        const size_t got = stream->Read(buffer.data() + filled, 1, wanted);
        filled += got;
        ended = got < wanted;
    };
    for (;;) {
        const std::string_view piece(buffer.data(), filled);
        const size_t cut = ended ? filled : LastLineBreak(piece, start);
        if (cut == start && !ended) {  // a line longer than the buffer
            buffer.resize(buffer.size() * 2);
            readMore();
            continue;
        }
        for (std::string& name : MaterialLibraryNames(piece.substr(start, cut - start)))
            names.push_back(std::move(name));
        if (ended) return true;
        std::copy(buffer.begin() + ptrdiff_t(cut), buffer.begin() + ptrdiff_t(filled),
                  buffer.begin());
        filled -= cut;
        start = 0;
        readMore();
    }
}

bool AssimpAdapter::MaterialLibrariesSafe(std::string& library) const {
    std::string base, extension;
    System::ParseExtension(m_path, base, extension, true);
    std::string text;
    std::vector<std::string> names;
    if (m_fromMemory) {
        if (extension != ".obj" && !MayBeReadAsObj(m_data, m_size)) return true;
        text.assign(m_data, m_size);
        NarrowText(text);
        names = MaterialLibraryNames(text);
    } else if (!FileMaterialLibraryNames(extension == ".obj", names)) {
        return true;  // not one for the OBJ reader, or the library says why it cannot read it
    }
    if (names.empty()) return true;

    // A named library is opened beside the file (or as named, from memory); one that cannot
    // be opened gives way to the file's own name ending in "mtl", which from memory is the
    // data itself.
    std::vector<std::string> candidates;
    const size_t slash = m_path.find_last_of("\\/");
    const std::string folder =
        m_fromMemory || slash == std::string::npos ? std::string() : m_path.substr(0, slash);
    for (const std::string& name : names)
        candidates.push_back(folder.empty() || name.empty()
                                 ? name
                                 : folder + (folder.back() == '/' ? "" : "/") + name);
    if (!m_fromMemory && m_path.size() >= 3)
        candidates.push_back(m_path.substr(0, m_path.size() - 3) + "mtl");
    if (m_fromMemory && PropertyBeforeMaterial(text)) {
        library = "in the data";
        return false;
    }
    for (const std::string& candidate : candidates) {
        std::string material;
        if (!ReadThroughLibraryFiles(candidate, material)) continue;
        NarrowText(material);
        if (PropertyBeforeMaterial(material)) {
            library = candidate;
            return false;
        }
    }
    return true;
}

bool AssimpAdapter::ResolveKmlLink(std::string& link) const {
    link.clear();
    std::string base, extension;
    System::ParseExtension(m_path, base, extension, true);
    if (extension != ".kml") return false;
    char* buffer = nullptr;
    uint32_t length = 0;
    SceneIO::SuspendProgress(true);
    const bool loaded = System::LoadFile(m_path, buffer, length);
    SceneIO::ResumeProgress();
    if (!loaded) return false;
    const std::string text(buffer, length);
    delete[] buffer;
    const size_t linkAt = text.find("<Link>");
    if (linkAt == std::string::npos) return false;
    const size_t hrefAt = text.find("<href>", linkAt + 6);
    if (hrefAt == std::string::npos) return false;
    const size_t endAt = text.find("</href>", hrefAt + 6);
    if (endAt == std::string::npos) return false;
    const std::string href = text.substr(hrefAt + 6, endAt - hrefAt - 6);
    std::string name, folder;
    System::ParsePath(m_path, name, folder);
    folder = System::NormalizePath(folder, true);
    const bool drive =
        href.size() > 1 && std::isalpha(static_cast<unsigned char>(href[0])) && href[1] == ':';
    const bool unc = href.size() > 1 && (href[0] == '\\' || href[0] == '/') &&
                     (href[1] == '\\' || href[1] == '/');
    if (drive || unc) {
        // A path of another system: its last components relative to the link file's
        // folder, the longest tail that exists (else the file name alone).
        const std::string normalized = System::NormalizePath(href.substr(drive ? 2 : 0));
        link.clear();
        for (size_t at = normalized.find('/'); at != std::string::npos && link.empty();
             at = normalized.find('/', at + 1)) {
            const std::string candidate = folder + normalized.substr(at + 1);
            if (System::FileExists(candidate)) link = candidate;
        }
        if (link.empty()) link = folder + System::GetLastComponent(normalized);
    } else if (System::IsAbsolutePath(href) || href.find("://") != std::string::npos) {
        link = href;
    } else {
        link = folder + href;
    }
    const_cast<AssimpAdapter*>(this)->m_kmlLink = true;
    return true;
}

void AssimpAdapter::SetImporterProperties(Assimp::Importer& importer) {
    SetImporterProperties(importer, SmoothingAngle());
}

void AssimpAdapter::SetImporterProperties(Assimp::Importer& importer, float smoothingAngle) {
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library) return;
    library->setPropertyFloat(&importer, AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, smoothingAngle);
    library->setPropertyInteger(&importer, AI_CONFIG_PP_FD_REMOVE, 1);
    // Degenerate triangles are those whose corners coincide. The library's further test of the
    // area against a fixed 1e-6 would drop every triangle of a fine mesh in small units (a
    // unit square cut into 710x710 cells), leaving a scene without geometry.
    library->setPropertyInteger(&importer, AI_CONFIG_PP_FD_CHECKAREA, 0);
    library->setPropertyInteger(&importer, AI_CONFIG_PP_RVC_FLAGS,
                                aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS);
}

float AssimpAdapter::SmoothingAngle() {
    return ClampedAngle(MediaManager::GetNumberPref("ASSIMP_SMOOTHING_ANGLE"));
}

unsigned int AssimpAdapter::PostProcessFlags() { return FlagsOf(&CurrentFlag); }

AssimpAdapter::ReadSettings AssimpAdapter::CurrentReadSettings() {
    return {PostProcessFlags(), SmoothingAngle()};
}

AssimpAdapter::ReadSettings AssimpAdapter::DefaultReadSettings() {
    return {FlagsOf(&DefaultFlag), ClampedAngle(DefaultPreference("ASSIMP_SMOOTHING_ANGLE"))};
}

bool AssimpAdapter::ReadsByDefault(const std::string& path, const Assimp::Importer& importer) {
    // The FBX toolkit takes ".fbx" first, a link file or a package names another file, and
    // the filtered extensions go elsewhere unless their preference says otherwise.
    const std::string extension = LowerExtension(path);
    if (extension.empty() || extension == ".fbx" || extension == ".kml" ||
        System::IsArchiveExtension(extension))
        return false;
    for (const FilteredExtension& filter : FILTERED_EXTENSIONS)
        if (extension == filter.extension &&
            (filter.preference == NEVER || !DefaultFlag(HANDLE_PREFERENCES[filter.preference])))
            return false;
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library || !library->readsExtension(&importer, extension.c_str())) return false;
    // Import's checks, the OFF header's from the file's first bytes.
    AssimpIOSystem files;
    std::unique_ptr<Assimp::IOStream> stream(files.Open(path.c_str()));
    if (!stream) return false;
    char head[4096];
    const size_t read = stream->Read(head, 1, sizeof(head));
    if (!OffCountsFit(head, read, uint64_t(stream->FileSize()), extension == ".off")) return false;
    stream.reset();
    std::string unsafe;
    return AssimpAdapter(path, false).MaterialLibrariesSafe(unsafe);
}

void AssimpAdapter::ReleaseImport() {
    m_textureDecoder.reset();
    DeleteImporter();
    m_geometries.clear();
    m_cameraNodes.clear();
    m_lightNodes.clear();
    m_materials.clear();
    m_animations.clear();
}

void AssimpAdapter::Report(const std::string& text) const {
    std::string message = "Assimp: " + text;
    if (text.find("Validation ") != std::string::npos ||
        text.find("FindInvalid") != std::string::npos) {
        message +=
            "\nYou might try to import this file again after turning off the 'Validate "
            "data structures' option.";
    }
    if (m_showErrors)
        DisplayMessage(message);
    else
        System::LogFunction("%s\n", message.c_str());
}

void AssimpAdapter::RegisterPrefs() {
    for (const AssimpPreference& p : PREFERENCES) {
        if (p.isNumber)
            MediaManager::SetNumberPref(p.key, p.value);
        else
            MediaManager::SetBoolPref(p.key, p.value != 0.0);
    }
}

int AssimpAdapter::ListFileTypes(System::TokenList& extensions) {
    std::vector<std::string>& cache = ExtensionCache();
    if (cache.empty()) {
        if (!ms_importer && !CreateImporter()) return 0;
        const std::string patterns = LoadedAssimpLibrary()->extensionList(ms_importer);
        size_t start = 0;
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            if (end > start + 1) cache.push_back(patterns.substr(start + 1, end - start - 1));
            start = end + 1;
        }
        cache.push_back(".kml");
        cache.push_back(".kmz");
    }
    bool handled[std::size(HANDLE_PREFERENCES)];
    for (size_t i = 0; i < std::size(HANDLE_PREFERENCES); ++i)
        handled[i] = MediaManager::GetBoolPref(HANDLE_PREFERENCES[i]);
    int appended = 0;
    for (const std::string& extension : cache) {
        const auto filter =
            std::find_if(std::begin(FILTERED_EXTENSIONS), std::end(FILTERED_EXTENSIONS),
                         [&](const FilteredExtension& f) { return extension == f.extension; });
        if (filter != std::end(FILTERED_EXTENSIONS) &&
            (filter->preference == NEVER || !handled[filter->preference]))
            continue;
        extensions.push_back(extension);
        ++appended;
    }
    return appended;
}

bool AssimpAdapter::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListFileTypes);
}

bool AssimpAdapter::CreateImporter() {
    DeleteImporter();
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library) return false;
    ms_importer = library->createImporter(new ReadProgress);
    return ms_importer != nullptr;
}

void AssimpAdapter::DeleteImporter() {
    if (ms_importer) LoadedAssimpLibrary()->deleteImporter(ms_importer);
    ms_importer = nullptr;
}

}  // namespace QOR

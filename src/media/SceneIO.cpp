/*
 * Turns scene files and memory blocks into scenes by choosing an importer from the extension, and
 * writes scenes back out. A file import first resolves a package to the scene inside it, then
 * chooses an importer and runs it; a package held in memory is registered as an archive and then
 * takes the same path. Initialize makes the FBX manager and Terminate gives it up. CurrentFolder
 * is shared static state that importers may set, so each import clears it at the start and
 * restores it at the end. The remaining functions find folders, list extensions and park the
 * progress callback.
 */
#include "media/SceneIO.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "import/fbx/FbxAdapter.h"
#include "import/fbx/FbxToolkit.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "media/AssimpAdapter.h"
#include "media/AssimpLibrary.h"
#include "media/AssimpReadAhead.h"
#include "media/FileTypes.h"
#include "media/FolderSearch.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/NativeImporter.h"
#include "object/Archive.h"
#include "object/Stream.h"
#include "platform/FileSystem.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "scene/SubtreeDetacher.h"
#include "ui/MediaHooks.h"

namespace QOR {

// Cleared while an import runs and set by NativeImporter when it finds a project folder;
// FolderKeeper puts the earlier text back afterwards.
std::string SceneIO::CurrentFolder;
std::string SceneIO::EmbeddedMediaFolder;
Fbx::KFbxSdkManager* SceneIO::ms_fbxManager = nullptr;
// Callback and object belong together and are saved and restored as a pair.
ProgressCallback SceneIO::ms_savedProgress = nullptr;
void* SceneIO::ms_savedProgressObject = nullptr;

namespace {

// Files dropped on a palette reach the scene importer through these.
[[maybe_unused]] const bool g_paletteHooksInstalled = [] {
    // The lambda runs once during static initialization, and the bool exists to make that happen.
    // A dropped scene is imported without message boxes being asked for, and its camera is
    // discarded.
    MediaHooks::ImportScene = [](const std::string& path) -> ObjectPointer<Object> {
        ObjectPointer<Spatial> camera;
        return ObjectPointer<Object>(SceneIO::ImportFromFile(path, camera, nullptr, false).Get());
    };
    MediaHooks::IsSceneFile = &SceneIO::IsSupportedFileType;
    MediaHooks::FindSceneFolder = [](const std::string& folder, std::string& found) {
        found = SceneIO::FindSceneFolder(folder, true);
        return !found.empty();
    };
    return true;
}();

// The native extensions, and the LightWave ones that the viewer's own importers read.
constexpr const char* NATIVE_EXTENSIONS[] = {".qorz", ".qors", ".qorsz"};
// IsLightWaveFile goes by this list whatever the preferences say, while ListSupportedFileTypes
// adds it just when the Assimp library is not set to read these types.
constexpr const char* LIGHTWAVE_EXTENSIONS[] = {".lws", ".lwo", ".lxo"};

// The places a package keeps its scene, after "<package>/<separator>": base stands for the
// package's base name.
struct SceneCandidate {
    const char* folder;
    bool useBase;  // base + extension, else "demo" + extension
    const char* extension;
};
constexpr SceneCandidate SCENE_CANDIDATES[] = {
    {"", true, ".qors"},       {"", true, ".lws"},          {"scenes/", true, ".qors"},
    {"scenes/", true, ".lws"}, {"scenes/", false, ".qors"}, {"scenes/", false, ".lws"},
};

// Saves and clears the current folder; puts the saved text back when it goes.
class FolderKeeper {
public:
    // A string that was moved from holds unspecified text, so the explicit clear is what
    // guarantees an empty folder.
    FolderKeeper() : m_saved(std::move(SceneIO::CurrentFolder)) { SceneIO::CurrentFolder.clear(); }
    // Runs on each way out of an import, early returns included. Nested imports unwind in reverse
    // order, so the outermost one restores the text from before the first.
    ~FolderKeeper() { SceneIO::CurrentFolder = std::move(m_saved); }
    // A copy would put the saved text back a second time, so copying is ruled out.
    FolderKeeper(const FolderKeeper&) = delete;
    FolderKeeper& operator=(const FolderKeeper&) = delete;

private:
    std::string m_saved;
};

// Both import functions call this before any work, so a failed import leaves no camera or objects
// of an earlier one. Whatever the caller had in the list is lost.
void ClearOutputs(ObjectPointer<Spatial>& camera, SceneIO::ObjectList* objects) {
    camera = nullptr;
    if (objects) objects->clear();
}

// The name under which a file is imported: a name that holds a backslash on this file
// system stays as it is spelled. Without a backslash both readings are the same name.
std::string ImportName(const std::string& path) {
    if (path.find('\\') == std::string::npos) return path;
    return Platform::ExistsAsSpelled(path) ? path : System::NormalizePath(path);
}

bool IsLocalPath(const std::string& path) {
    // StripFileURL edits its argument, hence the copy.
    std::string local = path;
    return System::StripFileURL(local);
}

// Runs the chosen importer over a file, or over the block when data is given. Each importer
// lives for this one call; the scene is held before the importer goes.
ObjectPointer<Spatial> RunImporter(SceneIO::Importer importer, const std::string& path,
                                   const char* data, int32_t size, ObjectPointer<Spatial>& camera,
                                   SceneIO::ObjectList* objects, bool interactive,
                                   ImportError* error) {
    // Data, not size, decides between block and file. The callers reject an empty block before
    // they get here.
    const bool memory = data != nullptr;
    switch (importer) {
        // This importer is given the path alone. ChooseImporter picks it for local files outside
        // archives, and ImportFromMemory does not pick it at all.
        case SceneIO::Importer::FBX:
            return FbxAdapter::ImportOnce(path, interactive);
        case SceneIO::Importer::ASSIMP:
            // A file import through the library always shows its failures.
            return memory ? AssimpAdapter(path, data, uint32_t(size), interactive).Import()
                          : AssimpAdapter(path, true).Import();
        case SceneIO::Importer::LIGHTWAVE_OBJECT:
            return memory ? LightWaveObjectImporter(path, data, size, true, interactive)
                                .Load(nullptr, error)
                          : LightWaveObjectImporter(path, true, interactive).Load(nullptr, error);
        case SceneIO::Importer::LIGHTWAVE_SCENE:
            return memory ? LightWaveSceneImporter(path, data, size, interactive).Load(error)
                          : LightWaveSceneImporter(path, interactive).Load(error);
        // The one importer that fills camera and objects; with the others they stay as
        // ClearOutputs left them.
        case SceneIO::Importer::NATIVE:
            return memory
                       ? NativeImporter(path, data, size, interactive).Load(camera, objects, error)
                       : NativeImporter(path, interactive).Load(camera, objects, error);
        case SceneIO::Importer::NONE:
            if (error)
                error->Set(ImportError::NO_IMPORTER, ImportError::NO_OFFSET,
                           "no importer reads the type '" + LowerExtension(path) + "'");
            break;
    }
    return nullptr;
}

void AddImageFolders(const std::string& folder, std::set<std::string>& visited) {
    const std::string normalized = System::NormalizePath(folder, true);
    // A folder is listed once, however many links lead to it, so a cycle of links ends.
    std::error_code error;
    // weakly_canonical resolves links, so two routes to one folder give one key. If that fails,
    // the normalized path serves as the key instead.
    const std::string key = std::filesystem::weakly_canonical(normalized, error).string();
    if (!visited.insert(error ? normalized : key).second) return;
    System::TokenList entries;
    System::ListDirectory(normalized, entries);
    std::vector<std::string> subfolders;
    bool added = false;
    for (const std::string& name : entries) {
        const std::string entry = normalized + name;
        if (System::IsDirectory(entry)) {
            // Following "." would lead back to this folder and ".." would climb out of the tree
            // that was asked for.
            if (name != "." && name != "..") subfolders.push_back(entry);
        } else if (!added && System::IsFile(entry) && ImageIO::IsSupportedFileType(entry)) {
            // The first image is enough to list the folder. The loop still runs on, because later
            // entries may be subfolders.
            System::InsertDirectory(normalized.c_str());
            added = true;
        }
    }
    // Descending after the loop puts a folder on the search directories before those below it.
    for (const std::string& subfolder : subfolders) AddImageFolders(subfolder, visited);
}

}  // namespace

// ---- Start and stop -----------------------------------------------------------------------

bool SceneIO::Initialize(ServiceError* error) {
    // A repeated call while the service runs changes nothing and reports success.
    if (ms_initialized) return true;
    ms_fbxManager = FbxToolkit::CreateManager();
    if (!ms_fbxManager) {
        const ServiceError report =
            MediaManager::ReportError(0, "Cannot create FBX toolkit manager!\n");
        if (error) *error = report;
        return false;
    }

    // The library's warnings and errors go to the system log once it is loaded.
    StartAssimpLogging();
    // Unless MakeImporterAtStart is set, the library's importer is not made here. When making it
    // fails, the steps already taken are undone and ms_initialized stays false, so a later call
    // starts from the beginning.
    if (MakeImporterAtStart && !AssimpAdapter::CreateImporter()) {
        const ServiceError report =
            MediaManager::ReportError(0, "Cannot create Assimp library importer!\n");
        if (error) *error = report;
        AssimpReadAhead::Drop();
        StopAssimpLogging();
        FbxToolkit::DestroyManager(ms_fbxManager);
        return false;
    }
    ms_initialized = true;
    return true;
}

void SceneIO::Terminate() {
    // Makes a second call, or one after a failed start, harmless: the FBX manager is destroyed
    // once for each successful start.
    if (!ms_initialized) return;
    FbxToolkit::DestroyManager(ms_fbxManager);
    AssimpAdapter::DeleteImporter();
    AssimpReadAhead::Drop();
    StopAssimpLogging();
    DestroyInstance();
    // Reset at the end, after which Initialize can build everything again.
    ms_initialized = false;
}

void SceneIO::RegisterPrefs() {
    FbxAdapter::RegisterPrefs();
    LightWaveObjectImporter::RegisterPrefs();
    LightWaveSceneImporter::RegisterPrefs();
    AssimpAdapter::RegisterPrefs();
}

// ---- Import -------------------------------------------------------------------------------

void SceneIO::ReadAhead(const std::string& path) { AssimpReadAhead::Start(ImportName(path)); }

void SceneIO::DropReadAhead() { AssimpReadAhead::Drop(); }

ObjectPointer<Spatial> SceneIO::ImportFromFile(const std::string& path,
                                               ObjectPointer<Spatial>& camera, ObjectList* objects,
                                               bool interactive, ImportError* error) {
    if (error) error->Clear();
    // Not const, because a package's extension is replaced below by that of the scene found
    // inside.
    std::string extension = LowerExtension(path);
    ClearOutputs(camera, objects);
    // Has to live until the return, since its destructor restores the current folder after the
    // importer has finished with it.
    FolderKeeper folder;
    const double start = System::GetTime();
    System::LogFunction("Scene import starts on %s\n", path.c_str());

    std::string normalized = ImportName(path);
    // A package is swapped for the scene it holds, for example ship.zip for
    // ship.zip/scenes/ship.qors. If it holds none, extension comes back empty and no importer is
    // chosen.
    if (System::IsArchiveExtension(extension))
        normalized = ResolveArchiveScene(normalized, extension);
    // Also true for a path that named an archive member from the start. The archive itself becomes
    // a search directory, so files stored beside the scene can be found.
    if (System::IsArchivePath(normalized))
        System::InsertDirectory(System::GetArchivePath(normalized).c_str());

    ObjectPointer<Spatial> scene = RunImporter(ChooseImporter(normalized, extension), normalized,
                                               nullptr, 0, camera, objects, interactive, error);
    // A failed import writes no end line, so a start line without its end in the log points to a
    // failure.
    if (scene) {
        System::LogFunction("Scene import ends on %s (%.1fs)\n", normalized.c_str(),
                            System::GetTime() - start);
    }
    return scene;
}

ObjectPointer<Spatial> SceneIO::ImportFromMemory(const std::string& name, const char* data,
                                                 int32_t size, ObjectPointer<Spatial>& camera,
                                                 ObjectList* objects, bool interactive,
                                                 ImportError* error) {
    if (error) error->Clear();
    const std::string extension = LowerExtension(name);
    ClearOutputs(camera, objects);
    FolderKeeper folder;
    const double start = System::GetTime();
    System::LogFunction("Scene import starts on %s @ %p #%d bytes\n", name.c_str(),
                        static_cast<const void*>(data), int(size));
    // Past this check size is positive, which the casts to uint32_t further down depend on.
    if (!data || size <= 0) {
        if (error) error->Set(ImportError::TRUNCATED, 0, "there is no data");
        return nullptr;
    }
    const std::string normalized = System::NormalizePath(name);

    if (System::IsArchivePath(normalized)) {
        const std::string archivePath = System::GetArchivePath(normalized);
        // An archive already registered under this path is used as it is, and the new block is
        // then not opened.
        Archive* archive = Archive::Find(archivePath);
        if (!archive) archive = new Archive(archivePath, data, uint32_t(size));  // stays registered
        if (!archive->IsOpen()) {
            if (error)
                error->Set(ImportError::BAD_DATA, ImportError::NO_OFFSET,
                           "the data is not a package that can be opened");
            return nullptr;
        }
        // From here the archive is found by its path like one on disk. The outputs are cleared
        // once more and the current folder is saved a second time, both without effect on the
        // result.
        return ImportFromFile(name, camera, objects, false, error);
    }

    // LightWave types are tested before the Assimp library, so blocks of these types go to the
    // viewer's own importers whatever ASSIMP_HANDLE_NEWTEK says. A type that none of the tests
    // knows stays NONE, and RunImporter reports it through error.
    Importer importer = Importer::NONE;
    if (extension == ".lwo" || extension == ".lxo")
        importer = Importer::LIGHTWAVE_OBJECT;
    else if (extension == ".lws")
        importer = Importer::LIGHTWAVE_SCENE;
    else if (extension == ".qors" || extension == ".qorsz")
        importer = Importer::NATIVE;
    else if (AssimpAdapter::IsSupportedFileType(normalized))
        importer = Importer::ASSIMP;
    ObjectPointer<Spatial> scene =
        RunImporter(importer, normalized, data, size, camera, objects, interactive, error);
    if (scene) {
        System::LogFunction("Scene import ends on %s @ %p #%d bytes (%.1fs)\n", normalized.c_str(),
                            static_cast<const void*>(data), int(size), System::GetTime() - start);
    }
    return scene;
}

std::string SceneIO::ResolveArchiveScene(const std::string& path, std::string& extension) {
    std::string base, packageExtension;
    System::ParseExtension(path, base, packageExtension, false);
    // A member follows a local package after a slash and a remote one after a question mark:
    // ship.zip/ship.qors against ship.zip?ship.qors.
    const std::string separator = System::IsLocal(path) ? "/" : "?";
    std::string candidate;
    // A KMZ package holds its model behind the link file "doc.kml", whatever the letter case
    // of the package's name.
    if (LowerExtension(path) == ".kmz") {
        // No other places are tried for this kind of package; without the link file it counts as
        // holding no scene.
        candidate = path + separator + "doc.kml";
        if (System::FileExists(candidate)) {
            extension = ".kml";
            return candidate;
        }
    } else {
        for (const SceneCandidate& c : SCENE_CANDIDATES) {
            candidate = path + separator + c.folder + (c.useBase ? base : "demo") + c.extension;
            if (System::FileExists(candidate)) {
                // The caller chooses the importer by this extension, so it must change together
                // with the returned path.
                extension = c.extension;
                return candidate;
            }
        }
    }
    // The empty extension is the sign of failure. The path returned with it is just the last one
    // tried and names no existing file.
    extension.clear();
    return candidate;
}

SceneIO::Importer SceneIO::ChooseImporter(const std::string& path, const std::string& extension) {
    // A package that holds no scene leaves no extension to go by.
    if (extension.empty()) return Importer::NONE;
    // The program's own scenes first: no other importer lists their extensions, and asking the
    // others would make the Assimp library's importer for nothing.
    if (extension == ".qors" || extension == ".qorsz") return Importer::NATIVE;
    // Asked before the Assimp library, so a type that both list belongs to the FBX importer. A
    // remote or archived file of such a type is refused here and not passed on to the next
    // importer.
    if (FbxAdapter::IsSupportedFileType(path)) {
        if (!IsLocalPath(path) || System::IsArchivePath(path)) {
            System::LogFunction("FBX: Cannot import remote or archived scene %s\n", path.c_str());
            return Importer::NONE;
        }
        return Importer::FBX;
    }
    if (AssimpAdapter::IsSupportedFileType(path)) {
        // Unlike the FBX branch this one accepts members of archives and refuses just remote
        // files.
        if (!IsLocalPath(path)) {
            System::LogFunction("Assimp: Cannot import remote scene %s\n", path.c_str());
            return Importer::NONE;
        }
        return Importer::ASSIMP;
    }
    // Reached when the Assimp library did not claim the file. With the preference on, LightWave
    // files are left to that library, so here they end as NONE.
    const bool assimpReadsLightWave = MediaManager::GetBoolPref("ASSIMP_HANDLE_NEWTEK");
    if ((extension == ".lwo" || extension == ".lxo") && !assimpReadsLightWave)
        return Importer::LIGHTWAVE_OBJECT;
    if (extension == ".lws" && !assimpReadsLightWave) return Importer::LIGHTWAVE_SCENE;
    return Importer::NONE;
}

// ---- Export -------------------------------------------------------------------------------

bool SceneIO::ExportToFile(Spatial* scene, const std::string& path) {
    if (!scene) return false;
    const std::string normalized = System::NormalizePath(path);
    if (LowerExtension(path) == ".qors") {
        // The export works on a copy, so the caller's scene is not touched by the detaching below.
        ObjectPointer<Object> copy;
        Object::Copy(scene, copy, false);
        if (!copy) return false;
        // Declared before the stream and destroyed after it, so it is still in place while
        // SaveFile runs.
        SubtreeDetacher detacher(copy);
        Stream stream;
        stream.Insert(copy);
        return stream.SaveFile(normalized);
    }
    // Types other than ".qors" and those of the FBX importer fall through to false, among them the
    // compressed ".qorsz", which can be imported but not written here.
    if (FbxAdapter::IsSupportedFileType(normalized)) {
        if (!IsLocalPath(normalized) || System::IsArchivePath(normalized)) {
            System::LogFunction("Cannot export remote or archived scene %s\n", normalized.c_str());
            return false;
        }
        return FbxAdapter(normalized, false).Export(scene);
    }
    return false;
}

// ---- Folders ------------------------------------------------------------------------------

std::string SceneIO::FindSceneFolder(const std::string& path, bool add) {
    // Looks for more names than NativeImporter does for its parent folders: "qors" and "scripts"
    // count as well.
    return FindEnclosingFolder(path, {"scenes", "objects", "models", "levels", "qors", "scripts"},
                               add);
}

void SceneIO::AddRelativeFolder(const std::string& folder, const std::string& base) {
    std::string full = folder;
    if (!base.empty()) {
        // A folder is joined to base if it starts with one of these prefixes, so "../images" is
        // appended to the normalized base. A plain "images", an absolute path, or any folder with
        // an empty base is inserted unchanged.
        for (const char* prefix : {".\\", "./", "..\\", "../"}) {
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // test for a prefix.
            if (folder.rfind(prefix, 0) == 0) {
                full = System::NormalizePath(base, true) + folder;
                break;
            }
        }
    }
    System::InsertDirectory(full.c_str());
}

void SceneIO::AddImageFolders(const std::string& folder) {
    // A new set for each call, so folders visited by an earlier call are looked at again.
    std::set<std::string> visited;
    // The qualifier is needed: inside the class the member of the same name hides the helper.
    QOR::AddImageFolders(folder, visited);
}

// ---- Extensions ---------------------------------------------------------------------------

int SceneIO::ListSupportedFileTypes(ExtensionList& extensions) {
    // Remembers where the caller's own entries end, as the list may arrive filled.
    const size_t before = extensions.size();
    extensions.insert(extensions.end(), std::begin(NATIVE_EXTENSIONS), std::end(NATIVE_EXTENSIONS));
    if (!MediaManager::GetBoolPref("ASSIMP_HANDLE_NEWTEK"))
        extensions.insert(extensions.end(), std::begin(LIGHTWAVE_EXTENSIONS),
                          std::end(LIGHTWAVE_EXTENSIONS));
    FbxAdapter::ListFileTypes(extensions);
    AssimpAdapter::ListFileTypes(extensions);
    // Each extension once: the first importer that lists it takes its files.
    std::set<std::string> seen;
    // Taken after the last insertion, because growing the list can invalidate iterators.
    // Duplicates are removed from the new part alone; an extension that the caller already had may
    // appear again.
    const auto first = extensions.begin() + ptrdiff_t(before);
    extensions.erase(std::remove_if(first, extensions.end(),
                                    [&](const std::string& e) { return !seen.insert(e).second; }),
                     extensions.end());
    // Sorts the whole list, the caller's earlier entries included, so their positions are not
    // kept.
    std::sort(extensions.begin(), extensions.end());
    // Counts what was added after duplicates went: with 2 entries before, 5 added and 1 of them a
    // repeat, the size is 6 and the answer 4.
    return int(extensions.size() - before);
}

bool SceneIO::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListSupportedFileTypes);
}

bool SceneIO::IsFbxFile(const std::string& path) { return FbxAdapter::IsSupportedFileType(path); }

bool SceneIO::IsAssimpFile(const std::string& path) {
    return AssimpAdapter::IsSupportedFileType(path);
}

bool SceneIO::IsLightWaveFile(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return std::find(std::begin(LIGHTWAVE_EXTENSIONS), std::end(LIGHTWAVE_EXTENSIONS), extension) !=
           std::end(LIGHTWAVE_EXTENSIONS);
}

// ---- Progress -----------------------------------------------------------------------------

void SceneIO::SuspendProgress(bool clear) {
    // There is one place to save to, so a second call before ResumeProgress replaces the first
    // pair, and suspensions do not nest. With clear false the callback is recorded but keeps
    // running.
    ms_savedProgress = System::GetProgressCallback(&ms_savedProgressObject);
    if (clear) System::SetProgressCallback(nullptr, nullptr);
}

void SceneIO::ResumeProgress() {
    // Sets whatever was saved last. Without an earlier SuspendProgress that is the null pair,
    // which removes the current callback.
    System::SetProgressCallback(ms_savedProgress, ms_savedProgressObject);
}

}  // namespace QOR

// SceneIO: the process-wide service through which every scene enters and leaves the system.
// It owns the two foreign toolkits that the importers share (the FBX toolkit's manager and
// the Assimp library's importer), turns a path or a memory block into one reference-counted
// Spatial by resolving packages to the scene inside them and choosing an importer by
// extension, writes scenes as native object streams (or through the FBX toolkit), keeps the
// list of importable extensions and offers the folder helpers that importers use to extend
// the search directories. MediaManager starts and stops it; scripts reach it through the
// static class QOR.SceneIO.
//
// CurrentFolder is the project folder of the scene being imported: importers set it and the
// LightWave importers read it. Each import saves it, clears it and restores it on every exit,
// so a nested import leaves the outer import's folder as it was.
#pragma once

#include <deque>
#include <string>

#include "media/MediaSingleton.h"
#include "media/ServiceError.h"
#include "object/ObjectPointer.h"
#include "system/ImportError.h"
#include "system/System.h"

struct lua_State;

namespace QOR {

class Object;
class Spatial;

namespace Fbx {
class KFbxSdkManager;
}

class SceneIO : public MediaSingleton<SceneIO> {
public:
    static constexpr const char* SERVICE_NAME = "SceneIO";

    // The objects of a native stream after its scene and its camera, in stream order.
    using ObjectList = std::deque<ObjectPointer<Object>>;
    using ExtensionList = System::TokenList;

    // The importer that the extension of a path selects.
    enum class Importer {
        NONE,  // no importer: the import yields nothing
        FBX,
        ASSIMP,
        LIGHTWAVE_OBJECT,
        LIGHTWAVE_SCENE,
        NATIVE
    };

    // Creates the FBX toolkit manager with its IO settings "IOSRoot", the Assimp library's
    // logger (warnings and errors go to the system log; made when the library is loaded) and,
    // when MakeImporterAtStart is set, its importer with our file system (which loads the
    // library); true at once when initialised.
    // error, when given, receives the report of a failed start.
    static bool Initialize(ServiceError* error = nullptr);
    // Whether Initialize makes the Assimp library's importer. Otherwise the first import or
    // extension question that needs it loads the library and makes it: the library is large,
    // and making it builds every reader and post-processing step of the library, which a start
    // that opens no model through the library (the viewer's own hints and welcome scenes)
    // does not need.
    static inline bool MakeImporterAtStart = true;
    static void Terminate();

    // The preference defaults of the importers.
    static void RegisterPrefs();

    // Imports a file, a package (opened at the scene inside it) or a member of one. camera
    // receives the second object of a native stream, objects (when given) the ones after it.
    // interactive: importers show their failures in a message box. Null on failure; error,
    // when given, then receives why and where from the importers that say so (the native and
    // LightWave importers, and NO_IMPORTER for a type that none reads), and the caller
    // reports it: those importers then log their failure instead of showing it.
    static ObjectPointer<Spatial> ImportFromFile(const std::string& path,
                                                 ObjectPointer<Spatial>& camera,
                                                 ObjectList* objects, bool interactive,
                                                 ImportError* error = nullptr);
    // A model named at the program's start: the Assimp library's read of it begins on a thread
    // of its own (AssimpReadAhead), under the name that ImportFromFile of the same path gives
    // the library; DropReadAhead ends it once the first open is done.
    static void ReadAhead(const std::string& path);
    static void DropReadAhead();
    // Imports a block whose name carries the extension. A name inside a package
    // ("pkg.qorz/scenes/a.qors") opens the block as that package (once: the package stays
    // registered) and imports the member.
    static ObjectPointer<Spatial> ImportFromMemory(const std::string& name, const char* data,
                                                   int32_t size, ObjectPointer<Spatial>& camera,
                                                   ObjectList* objects, bool interactive,
                                                   ImportError* error = nullptr);
    // The path of the scene inside a package; extension receives the scene's extension
    // (lower-cased), or is cleared when the package holds no scene by the known names.
    static std::string ResolveArchiveScene(const std::string& path, std::string& extension);
    // The importer of a normalised path with its lower-cased extension; refusals of remote
    // or archived files are logged and give NONE.
    static Importer ChooseImporter(const std::string& path, const std::string& extension);

    // Writes a copy of the scene (".qors": a native stream; the FBX toolkit's formats through
    // the FBX conversion); the scene itself is not changed. False for anything else.
    static bool ExportToFile(Spatial* scene, const std::string& path);

    // The folder that holds the nearest enclosing "scenes", "objects", "models", "levels",
    // "qors" or "scripts" folder of the path (the first name that has one); added to the
    // search directories when add is set. Empty when there is none.
    static std::string FindSceneFolder(const std::string& path, bool add);
    // Adds a folder to the search directories; a relative one ("./", "../") is taken
    // relative to base when base is not empty.
    static void AddRelativeFolder(const std::string& folder, const std::string& base);
    // Adds the folder and each folder below it that holds an image file to the search
    // directories.
    static void AddImageFolders(const std::string& folder);

    // Appends the importable extensions and sorts the whole list; answers how many it
    // appended.
    static int ListSupportedFileTypes(ExtensionList& extensions);
    static bool IsSupportedFileType(const std::string& path);
    static bool IsFbxFile(const std::string& path);
    static bool IsAssimpFile(const std::string& path);
    static bool IsLightWaveFile(const std::string& path);

    // Keeps the progress callback (removing it when clear is set) until ResumeProgress puts
    // it back; one slot, a second suspension overwrites it.
    static void SuspendProgress(bool clear);
    static void ResumeProgress();

    // The FBX toolkit's manager while initialised, or null.
    static Fbx::KFbxSdkManager* GetFbxManager() { return ms_fbxManager; }

    // The script class QOR.SceneIO; 1 on success.
    static int RegisterClass(lua_State* state);

    static std::string CurrentFolder;
    // The folder below which importers extract the media a scene file embeds (one sub-folder
    // per file); empty: beside the file, as the file's own tools do.
    static std::string EmbeddedMediaFolder;

private:
    friend class MediaSingleton<SceneIO>;
    SceneIO() = default;

    static Fbx::KFbxSdkManager* ms_fbxManager;
    static ProgressCallback ms_savedProgress;
    static void* ms_savedProgressObject;
};

}  // namespace QOR

// MediaHooks: how the application reaches the media services, which live in a layer above
// it. The media layer installs the four functions during static initialisation; each is
// null until then. The application starts the services after its renderer exists
// (Initialize), stops them at shut-down (Terminate), hands every script machine it builds to
// RegisterScriptClasses, and asks ListSceneFileTypes for the extensions its open dialog
// offers. While the application creates its own script machine it raises
// RegisteringApplicationMachine: the machine whose classes are registered meanwhile holds
// the preference table.
#pragma once

#include <deque>
#include <string>

#include "object/Object.h"
#include "object/ObjectPointer.h"

struct lua_State;

namespace QOR {

class Image;
class Object;

struct MediaHooks {
    using StartFunction = bool (*)();
    using StopFunction = void (*)();
    using ClassLoader = int (*)(lua_State* state);
    using ExtensionLister = int (*)(std::deque<std::string>& extensions);
    using ExporterPreparer = bool (*)(const std::string& path, bool dialog, const Image* image);
    using ImageExporter = bool (*)(Image* image, const std::string& path, bool invert);

    // True when every media service started.
    static StartFunction Initialize;
    static StopFunction Terminate;
    // Registers the media script classes in the state of a machine being built; 1 on
    // success, 0 after raising a Lua error.
    static ClassLoader RegisterScriptClasses;
    // Appends the importable scene extensions (".qors", ...), sorts the list and answers how
    // many it appended.
    static ExtensionLister ListSceneFileTypes;
    // Image drag files: whether the path's type has an exporter (set up with fixed
    // settings), and the export itself. Without them an image drag file fails.
    static ExporterPreparer PrepareImageExporter;
    static ImageExporter ExportImage;

    static bool RegisteringApplicationMachine;

    // Files dropped on a palette. Without them a file drop is refused.
    using SceneImporter = ObjectPointer<Object> (*)(const std::string& path);
    using FileTypeTest = bool (*)(const std::string& path);
    // The media folder above a file's folder: true with its path when there is one.
    using FolderFinder = bool (*)(const std::string& folder, std::string& found);
    using ImageImporter = Image* (*)(const std::string& path, const std::string& name);
    // A scene read from the file (a Spatial), or null.
    static SceneImporter ImportScene;
    static FileTypeTest IsSceneFile;
    static FolderFinder FindSceneFolder;
    // An image read from the file under the name, or null.
    static ImageImporter ImportImage;
    static FileTypeTest IsImageFile;
    static FolderFinder FindImageFolder;
};

}  // namespace QOR

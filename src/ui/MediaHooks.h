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

struct lua_State;

namespace QOR {

class Image;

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
};

}  // namespace QOR

// ViewerApplication: the viewer program. It brings the shell up in order: the application's
// own script machine with the preferences, the viewer's preference keys, the shared "root"
// and "user" objects, the configuration script (main window rectangle, maximised flag and
// preferences), the version check that clears the scene cache of an older version, and the
// main viewer window "QORViewer". It writes the version file at the end and opens the files
// of the command line in a viewer window.
//
// Data folders: the per-user folder first, then the common "scripts" and "interface" folders,
// the common folder and the interface look next to the program. The scene cache lives in
// $XDG_CACHE_HOME/QORViewer/QORTopScenes/.
#pragma once

#include <memory>
#include <string>

#include "object/ObjectPointer.h"
#include "ui/Application.h"

namespace QOR {

class Object;
class QORViewerWindow;
class VirtualMachine;

class ViewerApplication : public Application {
public:
    static constexpr const char* NAME = "QORViewer";

    ViewerApplication();
    ~ViewerApplication() override;

    bool Initialize(bool filesGiven) override;
    bool Terminate(bool requestTermination) override;
    // Opens the file in the front viewer window, else in the first registered one; false
    // when there is none or it refuses.
    bool OpenFile(const std::string& path) override;
    // The first registered viewer window whose current file is exactly the path, or null.
    Window* FindWindowByFilename(const std::string& path) override;
    bool InitializeDataFolders() override;

    // Whether the version file names this program's version.
    bool CheckVersionFile();
    bool WriteVersionFile();
    // Deletes the cached scenes and thumbnails ("QORViewerCache" entries) of the cache folder.
    void ClearCaches();
    // "<application>Version.lua" in the per-user data folder.
    std::string GetVersionFilePath() const;
    // The scene cache folder (with a trailing '/'), or empty.
    std::string GetCacheFolder() const;
    VirtualMachine* GetScriptMachine() const { return m_machine.get(); }
    // Whether the configuration script of this start failed to run (damaged, or stopped at
    // its bound of work): the user was told once, and the defaults hold.
    bool IsConfigurationDamaged() const { return m_configurationDamaged; }

    // The folder of the interface look next to the program (<program>/../share/qor3d), or
    // empty when there is none.
    static std::string GetLookFolder();
    // Registers the viewer's preference keys with their defaults.
    static void RegisterPrefs();

    // The maker's web server, an address ending with '/': the update check and the download
    // and version history pages are below it. The address set here, else QOR_WEB_SERVER of
    // the environment, else the shipped address. An empty address restores that choice.
    static std::string GetWebServer();
    static void SetWebServer(const std::string& address);

private:
    // Initialize once the display is known to be there.
    bool InitializeViewer(bool filesGiven);

    std::unique_ptr<VirtualMachine> m_machine;
    bool m_configurationDamaged = false;
};

}  // namespace QOR

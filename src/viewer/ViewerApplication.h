// ViewerApplication: the viewer program. It sets up the data folders (the per-user folder, the
// common folder with its "scripts" and "interface" sub-folders, and the interface look that
// comes with the program), restores the main window's place and the preferences from the
// configuration script, and opens the main viewer window "QORViewer".
#pragma once

#include <string>

#include "ui/Application.h"

namespace QOR {

class ViewerApplication : public Application {
public:
    ViewerApplication();

    bool Initialize(bool filesGiven) override;
    bool OpenFile(const std::string& path) override;
    bool InitializeDataFolders() override;

    // The folder of the interface look next to the program (<program>/../share/qor3d), or
    // empty when there is none.
    static std::string GetLookFolder();
};

}  // namespace QOR

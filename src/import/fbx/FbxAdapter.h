// FbxAdapter: imports and exports the FBX toolkit's formats (FBX, COLLADA, 3DS, OBJ, DXF) by
// converting between the toolkit's scenes and the engine's. One adapter serves one import or
// export, in the toolkit manager of SceneIO.
//
// What scene I/O relies on is here: the preferences, the extension list and the entry points.
// Until the conversion exists the list is empty, so these formats go to the Assimp library,
// and Import and Export fail with a log line.
#pragma once

#include <string>

#include "object/ObjectPointer.h"
#include "system/System.h"

namespace QOR {

class Spatial;

class FbxAdapter {
public:
    // interactive: failures are shown in a message box, not only logged.
    FbxAdapter(const std::string& path, bool interactive);
    ~FbxAdapter();
    FbxAdapter(const FbxAdapter&) = delete;
    FbxAdapter& operator=(const FbxAdapter&) = delete;

    // The converted scene, or null.
    ObjectPointer<Spatial> Import();
    // Converts the scene and writes it to the path; false on failure.
    bool Export(Spatial* scene);

    // The FBX_* preferences with their defaults.
    static void RegisterPrefs();
    // Appends the extensions the conversion handles, less those the ASSIMP_HANDLE_*
    // preferences give to the Assimp library; answers how many.
    static int ListFileTypes(System::TokenList& extensions);
    // Whether the lower-cased extension of the path is in that list.
    static bool IsSupportedFileType(const std::string& path);

private:
    void Report(const std::string& text) const;

    std::string m_path;
    bool m_interactive;
};

}  // namespace QOR

// AssimpAdapter: imports one scene through the Assimp library and hands back one engine
// scene. SceneIO makes one adapter per import of every extension the library handles after
// the ASSIMP_HANDLE_* filtering, calls Import once and deletes the adapter.
//
// The library's importer is shared: SceneIO creates it at start (with our file system,
// AssimpIOSystem, as its IO handler) and deletes it at the end; the extension list creates it
// when it is missing. The extensions the library handles are read once per process and
// filtered at every query, so a change of an ASSIMP_HANDLE_* preference takes effect at the
// next one.
//
// What scene I/O relies on is here: the preferences, the extension list and the importer's
// life. Reading through the library and the conversion of its scene into engine objects come
// with the Assimp import.
#pragma once

#include <cstdint>
#include <string>

#include "object/ObjectPointer.h"
#include "system/System.h"

namespace Assimp {
class Importer;
}

namespace QOR {

class Spatial;

class AssimpAdapter {
public:
    // showErrors: reports also open a message box.
    AssimpAdapter(const std::string& path, bool showErrors);
    // Over a borrowed block; the name carries the extension.
    AssimpAdapter(const std::string& name, const char* data, uint32_t size, bool showErrors);
    ~AssimpAdapter();
    AssimpAdapter(const AssimpAdapter&) = delete;
    AssimpAdapter& operator=(const AssimpAdapter&) = delete;

    // The imported scene, or null.
    ObjectPointer<Spatial> Import();

    // Reports "Assimp: <text>" (with a hint to turn validation off when the text is a
    // validation failure) in a message box or in the log.
    void Report(const std::string& text) const;

    // The ASSIMP_* preferences with their defaults.
    static void RegisterPrefs();
    // Appends the extensions the library handles after the ASSIMP_HANDLE_* filtering, then
    // ".kml" and ".kmz"; answers how many.
    static int ListFileTypes(System::TokenList& extensions);
    // Whether the lower-cased extension of the path is in that list.
    static bool IsSupportedFileType(const std::string& path);

    // The shared importer: made with a new AssimpIOSystem (false when it cannot be made),
    // deleted, and the one in use (null when there is none).
    static bool CreateImporter();
    static void DeleteImporter();
    static Assimp::Importer* GetImporter() { return ms_importer; }

private:
    std::string m_path;
    bool m_showErrors;

    static Assimp::Importer* ms_importer;
};

}  // namespace QOR

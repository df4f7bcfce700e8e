// NativeImporter: loads a scene saved as a native object stream (".qors", or ".qorsz"
// compressed) from a file or a memory block. Besides reading the stream it puts the scene's
// folder, its project folder and the usual image folders on the search directories, hands
// the second top-level object back as the scene's camera and the later ones to the caller,
// and repairs the render settings that only make sense once the whole scene is loaded.
// SceneIO makes one importer per import, calls Load once and destroys it.
#pragma once

#include <cstdint>
#include <string>

#include "media/SceneIO.h"
#include "system/ImportError.h"

namespace QOR {

class Spatial;

class NativeImporter {
public:
    // interactive: failures are shown in a message box, not only logged.
    NativeImporter(const std::string& path, bool interactive);
    // Over a borrowed block that starts with the file's label; the name stands for the path.
    NativeImporter(const std::string& name, const char* data, int32_t size, bool interactive);

    // The scene (object 0 of the stream, which must be a Spatial), or null. camera receives
    // object 1 when it is a Spatial (else null); objects, when given, receives objects 2 and
    // later in order. error, when given, receives why the load failed and where (it is
    // cleared first); the caller who takes it reports the failure, so the importer logs it
    // instead of showing a message box.
    ObjectPointer<Spatial> Load(ObjectPointer<Spatial>& camera, SceneIO::ObjectList* objects,
                                ImportError* error = nullptr);

    // The repairs of a loaded scene: dynamic cube maps and shadow maps are drawn again, and a
    // one-channel image that a plain texture atom lays over a triangle mesh under the blend
    // (zero, one minus source alpha) becomes an alpha image.
    static void RepairScene(Spatial* scene);

private:
    // Puts the scene's folders on the search directories and takes its project folder.
    void AddFolders() const;
    void Report(const std::string& text, bool show) const;

    std::string m_path;
    const char* m_data = nullptr;
    int32_t m_size = 0;
    bool m_interactive;
};

}  // namespace QOR

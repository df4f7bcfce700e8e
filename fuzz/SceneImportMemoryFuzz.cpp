// Feeds arbitrary bytes to the scene import from memory. The first byte picks the name the
// rest is imported under: a native stream ("fuzz.qors"), or a member of a package
// ("fuzz.qorz/scenes/fuzz.qors"), whose block is then opened as the package. The scene that
// comes back must survive both update passes. After each input the package is closed and
// every object the input made is released (objects of a stream that nothing references
// stay in memory by design, for the image catalog), so nothing piles up across inputs and
// the leak checker stays on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MediaFuzzSupport.h"
#include "media/SceneIO.h"
#include "object/Archive.h"
#include "object/Object.h"
#include "scene/Spatial.h"

namespace {

constexpr const char* PACKAGE = "fuzz.qorz";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartMediaServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const bool package = (data[0] & 1) != 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int32_t length = int32_t(size - 1);
    const uint32_t firstID = QOR::Object::PeekNextID();
    {
        QOR::ObjectPointer<QOR::Spatial> camera;
        QOR::SceneIO::ObjectList objects;
        QOR::ObjectPointer<QOR::Spatial> scene =
            QOR::SceneIO::ImportFromMemory(package ? "fuzz.qorz/scenes/fuzz.qors" : "fuzz.qors",
                                           bytes, length, camera, &objects, false);
        if (scene) {
            scene->UpdateGS(1.0);
            scene->UpdateRS();
        }
    }
    delete QOR::Archive::Find(PACKAGE);
    QOR::Fuzz::ReleaseObjectsSince(firstID);
    return 0;
}

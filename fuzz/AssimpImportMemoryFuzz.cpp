// Feeds arbitrary bytes through the scene import from memory to the Assimp library and the
// conversion of its scene. The first byte picks the extension the rest is imported under
// (and so the library's reader); the scene that comes back must survive both update
// passes. Every object the input made is released afterwards, so nothing piles up across
// inputs and the leak checker stays on; it passes over what the library's readers leak
// on broken input themselves (allocations made inside the library).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "MediaFuzzSupport.h"
#include "media/SceneIO.h"
#include "scene/Spatial.h"

namespace {

constexpr const char* EXTENSIONS[] = {".obj", ".3ds", ".dxf", ".dae", ".gltf", ".glb"};

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartMediaServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const std::string name = std::string("fuzz") + EXTENSIONS[data[0] % std::size(EXTENSIONS)];
    const uint32_t firstID = QOR::Object::PeekNextID();
    {
        QOR::ObjectPointer<QOR::Spatial> camera;
        QOR::ObjectPointer<QOR::Spatial> scene =
            QOR::SceneIO::ImportFromMemory(name, reinterpret_cast<const char*>(data + 1),
                                           int32_t(size - 1), camera, nullptr, false);
        if (scene) {
            scene->UpdateGS(1.0);
            scene->UpdateRS();
        }
    }
    QOR::Fuzz::ReleaseObjectsSince(firstID);
    return 0;
}

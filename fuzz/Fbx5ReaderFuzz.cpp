// Feeds arbitrary bytes to the FBX 5 reader, binary or ASCII, in both conventions: the
// options read, then the document read (top-level models relinked by name, or definitions,
// objects and connections; legacy geometry blocks or layer elements; media, gobos,
// characters, poses, settings, takes). Whatever the input, the reader stays inside it,
// writes nothing outside the media folder and leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>

#include "Fbx5FuzzRead.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs add nothing but time: compressed arrays inflate at most 1032 to 1.
    if (size > (1u << 16)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    KFbxScene* scene = QOR::Fuzz::ReadFbx5Input(manager, settings, data, size);
    if (!scene) return 0;
    scene->Destroy(true);
    return 0;
}

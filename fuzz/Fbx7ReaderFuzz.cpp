// Feeds arbitrary bytes to the FBX 7 reader, binary or ASCII: global settings, documents and
// sub-documents, references and the instances that name them, definitions with property
// templates, every kind of object record (nodes, attributes, meshes with their layer
// elements, materials, textures, videos, generic objects), connections and the fix-ups of
// older files (producer cameras, camera switchers, inherit types).
// Whatever the input, the reader stays inside it and leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>

#include "FbxFieldWalk.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs add nothing but time (compressed arrays inflate at most 1032 to 1); the
    // limit stays above the largest seed, so that every seed is read.
    if (size > (1u << 17)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    QOR::Fuzz::InputFile input(data, size);
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    if (!reader.GetImpl().FileOpenStream(&input)) return 0;
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    scene->Destroy(true);
    return 0;
}

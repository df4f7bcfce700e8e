// Feeds arbitrary bytes to the FBX 6 reader, binary or ASCII: the options read, then the
// document read (references, definitions with property templates, objects with their
// Properties60 and Properties70 blocks, models, "Version5", connections). Whatever the input,
// the reader stays inside it and leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>

#include "FbxFieldWalk.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs add nothing but time: compressed arrays inflate at most 1032 to 1.
    if (size > (1u << 16)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    QOR::Fuzz::InputFile input(data, size);
    KFbxReaderFbx6 reader(manager, nullptr, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpenStream(&input)) return 0;
    reader.GetReadOptions(true);
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    scene->Destroy(true);
    return 0;
}

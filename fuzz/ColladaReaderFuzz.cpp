// Feeds arbitrary bytes to the COLLADA reader as a ".dae" file. Whatever the input, the reader
// reads nothing but this file (no network, no external entities), stays inside its arrays and
// leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>

#include "FuzzFiles.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    if (!QOR::Fuzz::WriteFile("fuzz.dae", data, size)) return 0;
    KFbxReaderCollada reader(manager, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpen("fuzz.dae")) return 0;
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    scene->Destroy(true);
    return 0;
}

// Feeds arbitrary text to the DXF reader, in the derivation mode that the first byte picks.
// Whatever the input, the reader stays inside it, ends (self-inserting or deeply nested blocks
// included) and leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>

#include "FuzzFiles.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = [] {
        KFbxIOSettings* io = KFbxIOSettings::Create(manager, "io");
        io->CreateProperties(true);
        return io;
    }();
    settings->SetIntProp(KFbxReaderDxf::OBJECT_DERIVATION_OPTION, data[0] % 3);
    settings->SetBoolProp(KFbxReaderDxf::WELD_VERTICES_OPTION, (data[0] & 4) == 0);
    if (!QOR::Fuzz::WriteFile("fuzz.dxf", data + 1, size - 1)) return 0;
    KFbxReaderDxf reader(manager, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpen("fuzz.dxf")) return 0;
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    scene->Destroy(true);
    return 0;
}

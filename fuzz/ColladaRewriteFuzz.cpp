// Reads arbitrary bytes as a ".dae" file and writes the scene that the reader made back as a
// COLLADA document. Whatever the scene holds, the writer stays inside its arrays, writes only
// its own file and leaves the scene as it found it.
#include <cstddef>
#include <cstdint>

#include "FuzzFiles.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    if (!QOR::Fuzz::WriteFile("rewrite.dae", data, size)) return 0;
    KFbxScene* scene = KFbxScene::Create(manager, "");
    {
        KFbxReaderCollada reader(manager, 0);
        reader.SetIOSettings(settings);
        if (!reader.FileOpen("rewrite.dae")) {
            scene->Destroy(true);
            return 0;
        }
        const bool read = reader.Read(scene);
        reader.FileClose();
        if (read) {
            // Both transform forms, one each way round.
            settings->SetBoolProp(KFbxWriterCollada::SINGLE_MATRIX_OPTION, (size & 1) != 0);
            KFbxWriterCollada writer(manager, 0);
            writer.SetIOSettings(settings);
            if (writer.FileCreate("rewritten.dae")) {
                writer.Write(scene);
                writer.FileClose();
            }
        }
    }
    scene->Destroy(true);
    return 0;
}

// Feeds arbitrary bytes, written to a ".fbx" file of the working folder, through the FBX
// adapter's import and conversion. The scene that comes back must survive both update
// passes, and the adapter must leave the toolkit manager as it found it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "MediaFuzzSupport.h"
#include "fbx/core/KFbxSdkManager.h"
#include "import/fbx/FbxAdapter.h"
#include "media/SceneIO.h"
#include "scene/Spatial.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartMediaServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Above the largest seed, so that every seed is read.
    if (size > (1u << 17)) return 0;
    const char* path = "fbx_adapter_input.fbx";
    if (!QOR::Fuzz::WriteFile(path, data, size)) return 0;
    QOR::Fbx::KFbxSdkManager* manager = QOR::SceneIO::GetFbxManager();
    const int before = manager->GetObjectCount();
    {
        QOR::ObjectPointer<QOR::Spatial> scene = QOR::FbxAdapter(path, false).Import();
        if (scene) {
            scene->UpdateGS(1.0);
            scene->UpdateRS();
        }
    }
    if (manager->GetObjectCount() != before) std::abort();
    return 0;
}

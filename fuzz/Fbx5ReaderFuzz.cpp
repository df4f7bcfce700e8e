// Feeds arbitrary bytes to the FBX 5 reader, binary or ASCII, in both conventions: the
// options read, then the document read (top-level models relinked by name, or definitions,
// objects and connections; legacy geometry blocks or layer elements; media, gobos,
// characters, poses, settings, takes). Whatever the input, the reader stays inside it,
// writes nothing outside the media folder and leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>

#include "FbxFieldWalk.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs add nothing but time: compressed arrays inflate at most 1032 to 1.
    if (size > (1u << 16)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    QOR::Fuzz::InputFile input(data, size);
    KFbxReaderFbx reader(manager, nullptr, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpenStream(&input)) return 0;
    reader.GetReadOptions(true);
    // The last byte picks the conventions, so that every input meets both layouts (an open
    // section keeps them).
    if (size > 0 && reader.GetFbx() && reader.GetFbx()->ProjectOpenMainSection())
        reader.GetFbx()->SetPreVersion6Format((data[size - 1] & 1) != 0);
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    scene->Destroy(true);
    return 0;
}

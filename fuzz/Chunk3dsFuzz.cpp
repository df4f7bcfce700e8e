// Feeds arbitrary bytes to the 3DS chunk reader and the 3DS reader: the header tree is read
// with its lengths checked, every payload and record is decoded, the tree is written back, and
// the reader builds a scene. Whatever the input, the toolkit stays inside the file and its
// chunks, and leaves nothing open.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/ChunkNode.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/formats/3ds/Records3ds.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

// Reads each of count records with the getter, as the 3DS reader does.
template <typename Record, typename Getter>
void ReadEach(Database3ds* database, size_t count, Getter get) {
    for (size_t i = 0; i < count; ++i) {
        Record record;
        get(database, i, record);
    }
}

// Every record the database holds.
void ReadRecords(Database3ds* database) {
    ReadEach<MeshObject3ds>(database, GetMeshCount3ds(database), GetMeshByIndex3ds);
    ReadEach<Material3ds>(database, GetMaterialCount3ds(database), GetMaterialByIndex3ds);
    ReadEach<Light3ds>(database, GetOmnilightCount3ds(database), GetOmnilightByIndex3ds);
    ReadEach<Light3ds>(database, GetSpotlightCount3ds(database), GetSpotlightByIndex3ds);
    ReadEach<Camera3ds>(database, GetCameraCount3ds(database), GetCameraByIndex3ds);
    ReadEach<ObjectMotion3ds>(database, GetObjectNodeCount3ds(database), GetObjectMotionByIndex3ds);
    ReadEach<CameraMotion3ds>(database, GetCameraNodeCount3ds(database), GetCameraMotionByIndex3ds);
    ReadEach<OmnilightMotion3ds>(database, GetOmnilightNodeCount3ds(database),
                                 GetOmnilightMotionByIndex3ds);
    ReadEach<SpotlightMotion3ds>(database, GetSpotlightNodeCount3ds(database),
                                 GetSpotlightMotionByIndex3ds);
    MeshSettings3ds settings;
    GetMeshSettings3ds(database, settings);
    Background3ds background;
    GetBackground3ds(database, background);
    KfSettings3ds keyframer;
    GetKfSettings3ds(database, keyframer);
}

void LoadAll(ChunkNode* node) {
    LoadPayload3ds(node);
    DropLoadedPayload3ds(node);
    for (const auto& child : node->children) LoadAll(child.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input = "chunk3ds_" + std::to_string(getpid()) + ".3ds";
    const std::string output = "chunk3ds_" + std::to_string(getpid()) + "_out.3ds";
    if (!QOR::Fuzz::WriteFile(input.c_str(), data, size)) return 0;
    FileRecord3ds* file = OpenFile3ds(input.c_str(), "rb");
    Database3ds* database = nullptr;
    InitDatabase3ds(&database);
    if (file) ReadDatabase3ds(file, database);
    if (file && database->top && !ErrorPending3ds()) {
        LoadAll(database->top.get());
        ReadRecords(database);
        ClearErrors3ds();
        if (FileRecord3ds* out = OpenFile3ds(output.c_str(), "wb"))
            WriteChunkSubtree3ds(database->top.get(), out->slot);
    }
    ReleaseDatabase3ds(&database);
    CloseAllFiles3ds();
    // The reader over the same bytes builds a scene; a manager of its own takes everything the
    // read made away with it.
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    {
        KFbxReader3DS reader(manager, 0);
        if (reader.FileOpen(input.c_str())) reader.Read(scene);
        reader.FileClose();
    }
    manager->Destroy();
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}

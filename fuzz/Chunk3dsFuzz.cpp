// Feeds arbitrary bytes to the 3DS chunk reader and the 3DS reader: the header tree is read
// with its lengths checked, every payload and record is decoded, the tree is written back,
// every record is put into a fresh database that is written and read again, and the reader
// builds a scene. Whatever the input, the toolkit stays inside the file and its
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

// Reads each of count records with the getter, as the 3DS reader does, and puts it into the
// copy.
template <typename Record, typename Getter, typename Putter>
void CopyEach(Database3ds* database, Database3ds* copy, size_t count, Getter get, Putter put) {
    for (size_t i = 0; i < count; ++i) {
        Record record;
        get(database, i, record);
        put(copy, record);
    }
}

// Every record the database holds, put into the copy.
void CopyRecords(Database3ds* database, Database3ds* copy) {
    CopyEach<MeshObject3ds>(database, copy, GetMeshCount3ds(database), GetMeshByIndex3ds,
                            PutMesh3ds);
    CopyEach<Material3ds>(database, copy, GetMaterialCount3ds(database), GetMaterialByIndex3ds,
                          PutMaterial3ds);
    CopyEach<Light3ds>(database, copy, GetOmnilightCount3ds(database), GetOmnilightByIndex3ds,
                       PutLight3ds);
    CopyEach<Light3ds>(database, copy, GetSpotlightCount3ds(database), GetSpotlightByIndex3ds,
                       PutLight3ds);
    CopyEach<Camera3ds>(database, copy, GetCameraCount3ds(database), GetCameraByIndex3ds,
                        PutCamera3ds);
    CopyEach<ObjectMotion3ds>(database, copy, GetObjectNodeCount3ds(database),
                              GetObjectMotionByIndex3ds, PutObjectMotion3ds);
    CopyEach<CameraMotion3ds>(database, copy, GetCameraNodeCount3ds(database),
                              GetCameraMotionByIndex3ds, PutCameraMotion3ds);
    CopyEach<OmnilightMotion3ds>(database, copy, GetOmnilightNodeCount3ds(database),
                                 GetOmnilightMotionByIndex3ds, PutOmnilightMotion3ds);
    CopyEach<SpotlightMotion3ds>(database, copy, GetSpotlightNodeCount3ds(database),
                                 GetSpotlightMotionByIndex3ds, PutSpotlightMotion3ds);
    MeshSettings3ds settings;
    GetMeshSettings3ds(database, settings);
    PutMeshSettings3ds(copy, settings);
    Background3ds background;
    GetBackground3ds(database, background);
    PutBackground3ds(copy, background);
    KfSettings3ds keyframer;
    GetKfSettings3ds(database, keyframer);
    PutKfSettings3ds(copy, keyframer);
}

// Writes the database to the file and reads it back.
void WriteAndRead(Database3ds* database, const std::string& path) {
    if (FileRecord3ds* out = OpenFile3ds(path.c_str(), "wb")) {
        WriteDatabase3ds(out, database);
        CloseFile3ds(out);
    }
    FileRecord3ds* in = OpenFile3ds(path.c_str(), "rb");
    Database3ds* back = nullptr;
    InitDatabase3ds(&back);
    if (in) ReadDatabase3ds(in, back);
    if (in && back->top && !ErrorPending3ds()) {
        Database3ds* again = nullptr;
        InitDatabase3ds(&again);
        CreateDatabase3ds(again, MESH_DB3DS);
        CopyRecords(back, again);
        ReleaseDatabase3ds(&again);
    }
    ReleaseDatabase3ds(&back);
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
    const std::string copyPath = "chunk3ds_" + std::to_string(getpid()) + "_copy.3ds";
    if (!QOR::Fuzz::WriteFile(input.c_str(), data, size)) return 0;
    FileRecord3ds* file = OpenFile3ds(input.c_str(), "rb");
    Database3ds* database = nullptr;
    InitDatabase3ds(&database);
    if (file) ReadDatabase3ds(file, database);
    if (file && database->top && !ErrorPending3ds()) {
        LoadAll(database->top.get());
        Database3ds* copy = nullptr;
        InitDatabase3ds(&copy);
        CreateDatabase3ds(copy, MESH_DB3DS);
        CopyRecords(database, copy);
        ClearErrors3ds();
        if (FileRecord3ds* out = OpenFile3ds(output.c_str(), "wb"))
            WriteChunkSubtree3ds(database->top.get(), out->slot);
        ClearErrors3ds();
        WriteAndRead(copy, copyPath);
        ReleaseDatabase3ds(&copy);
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
    std::remove(copyPath.c_str());
    return 0;
}

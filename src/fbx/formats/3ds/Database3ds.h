// Database3ds: one 3DS file held as a chunk tree, with the lists through which its named
// objects, materials and keyframer nodes are found. A database read from a file reads payloads
// from that file on demand, so the file stays open until the database is released.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fbx/formats/3ds/ChunkNode.h"

namespace QOR::Fbx {

struct NamedChunk3ds {
    std::string name;
    ChunkNode* chunk = nullptr;
};

struct Database3ds {
    std::unique_ptr<ChunkNode> top;
    std::vector<NamedChunk3ds> objects;
    std::vector<NamedChunk3ds> materials;
    std::vector<NamedChunk3ds> nodes;
    bool objects_stale = true;
    bool materials_stale = true;
    bool nodes_stale = true;
};

// Kinds of database, told apart by the top chunk.
enum DatabaseKind3ds {
    UNKNOWN_DB3DS = 0,
    MESH_DB3DS = 1,
    PROJECT_DB3DS = 2,
    MATERIAL_DB3DS = 3
};

void InitDatabase3ds(Database3ds** database);
void ReleaseDatabase3ds(Database3ds** database);
// Clears the error state, then gives the database a new top chunk of the kind with its
// version chunks.
void CreateDatabase3ds(Database3ds* database, int kind);
// Clears the error state, then reads the chunk headers of the file into the database. The top
// chunk's length must lie within the file.
void ReadDatabase3ds(FileRecord3ds* file, Database3ds* database);
void WriteDatabase3ds(FileRecord3ds* file, Database3ds* database);
int GetDatabaseKind3ds(const Database3ds* database);

void UpdateObjectList3ds(Database3ds* database);
void UpdateMaterialList3ds(Database3ds* database);
void UpdateNodeList3ds(Database3ds* database);
void MarkObjectListDirty3ds(Database3ds* database);
void MarkMaterialListDirty3ds(Database3ds* database);
void MarkNodeListDirty3ds(Database3ds* database);
ChunkNode* FindNamedObject3ds(Database3ds* database, const char* name);
ChunkNode* FindMaterialEntry3ds(Database3ds* database, const char* name);
ChunkNode* GetMaterialEntryByIndex3ds(Database3ds* database, size_t index);
ChunkNode* FindNodeByName3ds(Database3ds* database, const char* name, uint32_t kind);
ChunkNode* FindNodeByIndex3ds(Database3ds* database, size_t index, uint32_t kind);
// The keyframer nodes of the kind in order, from one walk: FindNodeByIndex3ds for each index
// walks the nodes again.
void ListNodesOfKind3ds(Database3ds* database, uint32_t kind, std::vector<ChunkNode*>& nodes);

// Version stamps for release 0 to 3 (a database is written with release 2).
void StampVersions3ds(Database3ds* database, int release);
// The keyframer passes: after a read, parent numbers become PARENT_NAME chunks under the
// nodes' NODE_HDR; before a write, nodes are numbered in order and PARENT_NAME texts become
// parent numbers.
void AfterReadKeyframer3ds(Database3ds* database);
void BeforeWriteKeyframer3ds(Database3ds* database);

}  // namespace QOR::Fbx

/*
 * Creates, reads, writes and releases a database held as a tree of chunks, and answers lookups by
 * name or index from three lists built on demand from that tree. The lists hold plain pointers
 * into the tree and are rebuilt only while their stale flag is set, so code that changes the tree
 * must mark the matching list dirty. Reading takes in the chunk headers and then gives keyframer
 * nodes the names of their parents. Writing goes the other way: it renumbers the nodes and turns
 * those names back into ids just before the tree is written.
 */
#include "fbx/formats/3ds/Database3ds.h"

#include <algorithm>
#include <cstring>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/FirstOfKey3ds.h"

namespace QOR::Fbx {

namespace {

// The node kinds of the keyframer hierarchy, in the order the passes visit them.
constexpr uint32_t NODE_TAGS[] = {TARGET_NODE_TAG, OBJECT_NODE_TAG,   CAMERA_NODE_TAG,
                                  LIGHT_NODE_TAG,  L_TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG};

// The payload of a chunk that may be missing.
ChunkPayload3ds* LoadIfAny(ChunkNode* chunk) { return chunk ? LoadPayload3ds(chunk) : nullptr; }

// The ambient node is not in the table: it takes no part in parent links, and the write pass
// handles it apart.
bool IsHierarchyNode(uint32_t id) {
    return std::find(std::begin(NODE_TAGS), std::end(NODE_TAGS), id) != std::end(NODE_TAGS);
}

// What the parent passes need of one node. An id of -1 means none was read, a parent of -1 means a
// node at the top level, and instance stays empty for nodes other than object nodes.
struct NodeEntry3ds {
    int32_t id = -1;
    uint32_t tag = 0;
    std::string name;
    std::string instance;
    int32_t parent = -1;
};

// The id is copied out before its payload is dropped, so nothing here points into the payload
// afterwards. A missing chunk, a failed load and an empty payload all give -1.
int32_t NodeIdOf3ds(ChunkNode* node) {
    ChunkNode* chunk = FindInSubtree3ds(node, NODE_ID);
    const ChunkPayload3ds* payload = LoadIfAny(chunk);
    const int32_t id = payload && !payload->numbers.empty() ? payload->Signed16(0) : -1;
    DropLoadedPayload3ds(chunk);
    return id;
}

// The entry of a keyframer node whose header chunk is given (null without). The header and
// instance name stay loaded for the node list and the reader of the node's motion, which lets
// them go with the rest of the node's payloads.
bool AddNodeEntry3ds(ChunkNode* node, ChunkNode* header, std::vector<NodeEntry3ds>& entries) {
    const ChunkPayload3ds* payload = LoadIfAny(header);
    if (!payload) return false;
    NodeEntry3ds entry;
    entry.name = payload->Text(0);
    // The header's third number is the parent's id; 0xFFFF there reads as -1, no parent.
    entry.parent = payload->Signed16(2);
    entry.id = NodeIdOf3ds(node);
    entry.tag = node->id;
    if (node->id == OBJECT_NODE_TAG) {
        ChunkNode* instance = FindInSubtree3ds(node, INSTANCE_NAME);
        if (const ChunkPayload3ds* text = LoadIfAny(instance)) entry.instance = text->Text(0);
    }
    entries.push_back(std::move(entry));
    return true;
}

bool AddNodeEntry3ds(ChunkNode* node, std::vector<NodeEntry3ds>& entries) {
    return AddNodeEntry3ds(node, FindInSubtree3ds(node, NODE_HDR), entries);
}

// Instances of one object share its name, so the instance is added to tell them apart: "Box" with
// instance "01" becomes "Box.01". FindNodeEntry3ds takes this form apart again.
std::string ParentText(const NodeEntry3ds& entry) {
    return entry.instance.empty() ? entry.name : entry.name + "." + entry.instance;
}

// Splits at the first point and needs both halves to match: "Box.01" finds name "Box" with
// instance "01", while plain "Box" finds only an entry without an instance. The first match wins,
// and the pointer holds only until entries grows.
const NodeEntry3ds* FindNodeEntry3ds(const std::vector<NodeEntry3ds>& entries,
                                     const std::string& text) {
    const size_t point = text.find('.');
    const std::string name = point == std::string::npos ? text : text.substr(0, point);
    const std::string instance = point == std::string::npos ? "" : text.substr(point + 1);
    for (const NodeEntry3ds& entry : entries)
        if (entry.name == name && entry.instance == instance) return &entry;
    return nullptr;
}

ChunkNode* KeyframerOf(Database3ds* database) {
    return database && database->top ? FindInSubtree3ds(database->top.get(), KFDATA) : nullptr;
}

// The keyframer section that a pass works on; a null database is an error.
ChunkNode* KeyframerForPass(Database3ds* database) {
    if (!database) PushError3ds(ERR_INVALID_ARG);
    return KeyframerOf(database);
}

ChunkNode* FindOrInsert(ChunkNode* parent, uint32_t id) {
    if (ChunkNode* found = FindInSubtree3ds(parent, id)) return found;
    return InsertChildByRank3ds(parent, NewChunkNodeOfId3ds(id));
}

void StampValue(ChunkNode* parent, uint32_t id, uint32_t value) {
    ChunkNode* chunk = ReuseOrAddChild3ds(parent, id);
    if (!chunk) return;
    NewPayload3ds(chunk)->AddNumber(value);
}

// Lists the chunks of the given id among first and its later siblings, in tree order. An entry
// whose name can't be loaded is still listed, with an empty name, so positions in the list match
// positions among the chunks.
void BuildList(ChunkNode* first, uint32_t id, bool fromNameChild,
               std::vector<NamedChunk3ds>& list) {
    for (ChunkNode* chunk = FindAmongSiblings3ds(first, id); chunk;
         chunk = NextSiblingOfId3ds(chunk, id)) {
        NamedChunk3ds entry;
        entry.chunk = chunk;
        ChunkNode* named = chunk;
        // An object carries its name in its own payload, but a material has it in a MAT_NAME
        // child; if there are several, the last one counts.
        if (fromNameChild) {
            named = nullptr;
            for (const auto& child : chunk->children)
                if (child->id == MAT_NAME) named = child.get();
        }
        // The name stays loaded for the reader of the entry, which lets it go with the rest of
        // the entry's payloads once it has read them.
        if (const ChunkPayload3ds* payload = LoadIfAny(named)) entry.name = payload->Text(0);
        list.push_back(std::move(entry));
    }
}

}  // namespace

// Makes a database when the handle is null and otherwise empties the one it holds. All lists start
// stale, so the first lookup builds them.
void InitDatabase3ds(Database3ds** database) {
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!*database) *database = new Database3ds();
    (*database)->top.reset();
    (*database)->objects.clear();
    (*database)->materials.clear();
    (*database)->nodes.clear();
    (*database)->objects_stale = (*database)->materials_stale = (*database)->nodes_stale = true;
}

void ReleaseDatabase3ds(Database3ds** database) {
    if (!database || !*database) return;
    // Must come before the delete, as it walks the tree that the delete destroys.
    SparePayloadsOfTree3ds((*database)->top.get());
    delete *database;
    *database = nullptr;
}

// The id of the top chunk alone decides the kind; without a tree the kind is unknown.
int GetDatabaseKind3ds(const Database3ds* database) {
    if (!database || !database->top) return UNKNOWN_DB3DS;
    switch (database->top->id) {
        case M3DMAGIC:
            return MESH_DB3DS;
        case CMAGIC:
            return PROJECT_DB3DS;
        case MLIBMAGIC:
            return MATERIAL_DB3DS;
        default:
            return UNKNOWN_DB3DS;
    }
}

void CreateDatabase3ds(Database3ds* database, int kind) {
    ClearErrors3ds();
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    // Indexed by kind: 1 gives M3DMAGIC, 2 CMAGIC and 3 MLIBMAGIC. A kind outside 1 to 3 gives a
    // top chunk of id 0, which counts as unknown and gets no version chunks.
    constexpr uint32_t TOP_IDS[] = {0, M3DMAGIC, CMAGIC, MLIBMAGIC};
    database->top = NewChunkNodeOfId3ds(kind >= 1 && kind <= 3 ? TOP_IDS[kind] : 0);
    // The lists may still point into the tree that was just replaced.
    MarkObjectListDirty3ds(database);
    MarkMaterialListDirty3ds(database);
    MarkNodeListDirty3ds(database);
    StampVersions3ds(database, 2);
}

void ReadDatabase3ds(FileRecord3ds* file, Database3ds* database) {
    ClearErrors3ds();
    if (!file || !database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    // A file in another mode is left alone without an error, and the database keeps its tree.
    if (file->mode != 1) return;
    // The old tree goes before the header is checked, so a failed read leaves a new tree rather
    // than the former content.
    database->top = NewChunkNodeOfId3ds(0);
    ChunkNode* top = database->top.get();
    // The node's file slot and the current file are both set before any chunk is read through
    // them.
    top->read_file = file->slot;
    SetCurrentFileByIndex3ds(file->slot);
    const int64_t size = FileSize3ds(file);
    uint8_t header[6];
    if (size < 6 || !SeekFileTo3ds(file, 0) || ReadFileBytes3ds(file, header, 6) != 6) {
        PushError3ds(ERR_READING_FILE);
        PushError3ds(ERR_CREATING_DATABASE);
        return;
    }
    top->id = uint32_t(header[0]) | uint32_t(header[1]) << 8;
    // The length is little-endian: 10 27 00 00 gives 0x2710, which is 10000.
    top->length = uint32_t(header[2]) | uint32_t(header[3]) << 8 | uint32_t(header[4]) << 16 |
                  uint32_t(header[5]) << 24;
    // An unknown top id records no error; the caller learns of it from GetDatabaseKind3ds.
    if (GetDatabaseKind3ds(database) == UNKNOWN_DB3DS) return;
    // The length includes the 6 header bytes, so less than 6 is impossible, and it may not reach
    // past the end of the file.
    if (top->length < 6 || top->length > size) {
        PushError3ds(ERR_INVALID_CHUNK);
        PushError3ds(ERR_CREATING_DATABASE);
        return;
    }
    if (!ReadChildHeaders3ds(top)) {
        PushError3ds(ERR_CREATING_DATABASE);
        return;
    }
    // Needs the child headers in place, since it looks for the keyframer nodes among them.
    AfterReadKeyframer3ds(database);
    if (ErrorPending3ds()) PushError3ds(ERR_CREATING_DATABASE);
}

// Unlike creating and reading, writing doesn't clear the error list first, so an error still
// pending from an earlier call stops the write and adds ERR_WRITING_DATABASE.
void WriteDatabase3ds(FileRecord3ds* file, Database3ds* database) {
    if (!file || !database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    StampVersions3ds(database, 2);
    if (file->mode != 2 || !database->top) return;
    // Runs before the first byte goes out because it changes the ids and parent numbers that are
    // about to be written.
    BeforeWriteKeyframer3ds(database);
    SetCurrentFileByIndex3ds(file->slot);
    if (ErrorPending3ds() || file->stream->Seek(0, 0) != 0 ||
        !WriteChunkSubtree3ds(database->top.get(), file->slot))
        PushError3ds(ERR_WRITING_DATABASE);
}

// To be called after a chunk of the list's kind is added, removed or renamed; otherwise lookups
// may return a stale name or a pointer to a deleted chunk.
void MarkObjectListDirty3ds(Database3ds* database) {
    if (database) database->objects_stale = true;
}
void MarkMaterialListDirty3ds(Database3ds* database) {
    if (database) database->materials_stale = true;
}
void MarkNodeListDirty3ds(Database3ds* database) {
    if (database) database->nodes_stale = true;
}

void UpdateObjectList3ds(Database3ds* database) {
    if (!database || !database->objects_stale) return;
    database->objects_stale = false;
    database->objects.clear();
    ChunkNode* data = database->top ? FindInSubtree3ds(database->top.get(), MDATA) : nullptr;
    if (data)
        BuildList(FindInSubtree3ds(data, NAMED_OBJECT), NAMED_OBJECT, false, database->objects);
}

void UpdateMaterialList3ds(Database3ds* database) {
    if (!database || !database->materials_stale) return;
    database->materials_stale = false;
    database->materials.clear();
    if (!database->top) return;
    ChunkNode* section = FindInSubtree3ds(database->top.get(), MDATA);
    // A tree without an MDATA section may be a material library, whose entries lie under
    // MLIBMAGIC.
    if (!section) section = FindInSubtree3ds(database->top.get(), MLIBMAGIC);
    if (section)
        BuildList(FindInSubtree3ds(section, MAT_ENTRY), MAT_ENTRY, true, database->materials);
}

void UpdateNodeList3ds(Database3ds* database) {
    if (!database || !database->nodes_stale) return;
    database->nodes.clear();
    if (ChunkNode* keyframer = KeyframerOf(database)) {
        for (const auto& child : keyframer->children) {
            // A range test, unlike IsHierarchyNode, so the ambient node is listed as well.
            if (child->id < AMBIENT_NODE_TAG || child->id > SPOTLIGHT_NODE_TAG) continue;
            NamedChunk3ds entry;
            ChunkNode* header = nullptr;
            ChunkNode* instance = nullptr;
            for (const auto& part : child->children) {
                // Only direct children are searched, and the first of each id is used.
                if (part->id == NODE_HDR && !header) header = part.get();
                if (part->id == INSTANCE_NAME && !instance) instance = part.get();
            }
            // The header and instance name stay loaded for the reader of the node's motion.
            if (const ChunkPayload3ds* payload = LoadIfAny(header)) {
                entry.chunk = child.get();
                entry.name = payload->Text(0);
                const ChunkPayload3ds* text =
                    child->id == OBJECT_NODE_TAG ? LoadIfAny(instance) : nullptr;
                if (text) entry.name += std::string(".") + text->Text(0);
            }
            // A node without a readable header is added with a null chunk, which is why the
            // lookups below test entry.chunk first.
            database->nodes.push_back(std::move(entry));
        }
    }
    database->nodes_stale = false;
}

// The match is exact, including case, and of several objects with the same name the first in the
// tree is returned.
ChunkNode* FindNamedObject3ds(Database3ds* database, const char* name) {
    if (!database || !name) return nullptr;
    UpdateObjectList3ds(database);
    for (const NamedChunk3ds& entry : database->objects)
        if (entry.name == name) return entry.chunk;
    return nullptr;
}

ChunkNode* FindMaterialEntry3ds(Database3ds* database, const char* name) {
    if (!database || !name) return nullptr;
    UpdateMaterialList3ds(database);
    for (const NamedChunk3ds& entry : database->materials)
        if (entry.name == name) return entry.chunk;
    return nullptr;
}

ChunkNode* GetMaterialEntryByIndex3ds(Database3ds* database, size_t index) {
    if (!database) return nullptr;
    UpdateMaterialList3ds(database);
    return index < database->materials.size() ? database->materials[index].chunk : nullptr;
}

// An object node with an instance must be asked for by its full name, such as "Box.01". The kind
// is compared too, so a camera and its target can share a name.
ChunkNode* FindNodeByName3ds(Database3ds* database, const char* name, uint32_t kind) {
    if (!database || !name) return nullptr;
    UpdateNodeList3ds(database);
    for (const NamedChunk3ds& entry : database->nodes)
        if (entry.chunk && entry.chunk->id == kind && entry.name == name) return entry.chunk;
    return nullptr;
}

void ListNodesOfKind3ds(Database3ds* database, uint32_t kind, std::vector<ChunkNode*>& nodes) {
    nodes.clear();
    if (!database) return;
    UpdateNodeList3ds(database);
    for (const NamedChunk3ds& entry : database->nodes)
        if (entry.chunk && entry.chunk->id == kind) nodes.push_back(entry.chunk);
}

// The index counts only nodes of the given kind, because it is lowered only after the kind
// matches. For camera, light, camera and index 1, the first camera lowers it to 0, the light is
// passed over and the second camera is returned.
ChunkNode* FindNodeByIndex3ds(Database3ds* database, size_t index, uint32_t kind) {
    if (!database) return nullptr;
    UpdateNodeList3ds(database);
    for (const NamedChunk3ds& entry : database->nodes)
        if (entry.chunk && entry.chunk->id == kind && index-- == 0) return entry.chunk;
    return nullptr;
}

// Sets the version chunks that go with a release, held to 0 to 3. Release 2 gives 3 for the mesh
// versions and 5 for the keyframer revision. A project gets no M3D_VERSION, and a material library
// is left unchanged.
void StampVersions3ds(Database3ds* database, int release) {
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    const int kind = GetDatabaseKind3ds(database);
    if (kind != MESH_DB3DS && kind != PROJECT_DB3DS) return;
    const int step = std::clamp(release, 0, 3);
    ChunkNode* top = database->top.get();
    if (kind == MESH_DB3DS) StampValue(top, M3D_VERSION, uint32_t(step + 1));
    if (ChunkNode* data = FindOrInsert(top, MDATA))
        StampValue(data, MESH_VERSION, uint32_t(step + 1));
    ChunkNode* keyframer = FindOrInsert(top, KFDATA);
    if (!keyframer) return;
    ChunkNode* header = FindInSubtree3ds(keyframer, KFHDR);
    constexpr uint32_t REVISIONS[] = {1, 2, 5, 6};
    // A new header needs its whole payload, in the order of its fields: revision, name, then the
    // second number.
    if (!header) {
        header = InsertChildByRank3ds(keyframer, NewChunkNodeOfId3ds(KFHDR));
        ChunkPayload3ds* payload = NewPayload3ds(header);
        payload->AddNumber(REVISIONS[step]);
        payload->AddText("");
        payload->AddNumber(30);
        return;
    }
    // An existing header keeps its name and second number; only the revision is replaced. An empty
    // number list is first filled to two.
    if (ChunkPayload3ds* payload = LoadIfAny(header)) {
        if (payload->numbers.empty()) payload->numbers.resize(2, 0);
        payload->numbers[0] = REVISIONS[step];
    }
}

// Gives each keyframer node with a known parent a PARENT_NAME chunk under its header, made from
// the parent id in that header. All entries are collected before any name is set, since a parent
// may stand after its child.
void AfterReadKeyframer3ds(Database3ds* database) {
    ChunkNode* keyframer = KeyframerForPass(database);
    if (!keyframer) return;
    std::vector<NodeEntry3ds> entries;
    // Each hierarchy node's header and whether it has an id chunk, and the id its entry read
    // (when it made one), kept for the parent names below rather than found and read again.
    struct Visited {
        ChunkNode* header;
        bool hasId, idRead;
        int32_t id;
    };
    // Holds one element per hierarchy node in child order, including nodes that made no entry. The
    // second loop applies the same filter and steps through it with next, so the two loops must
    // skip the same children.
    std::vector<Visited> visited;
    // Room for every hierarchy node at most, so that the entries (names and all) are not
    // moved as the lists grow.
    entries.reserve(keyframer->children.size());
    visited.reserve(keyframer->children.size());
    for (const auto& child : keyframer->children) {
        if (!IsHierarchyNode(child->id)) continue;
        ChunkNode* header = FindInSubtree3ds(child.get(), NODE_HDR);
        const bool added = AddNodeEntry3ds(child.get(), header, entries);
        visited.push_back({header, FindInSubtree3ds(child.get(), NODE_ID) != nullptr, added,
                           added ? entries.back().id : -1});
    }
    if (std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.id == -1; }))
        for (size_t i = 0; i < entries.size(); ++i) entries[i].id = int32_t(i);
    // The first entry of each id, as a search of the entries in order finds it: every node
    // finds itself and its parent without a search.
    FirstOfKey3ds<int32_t, const NodeEntry3ds> byId;
    byId.Reserve(entries.size());
    // The map keeps pointers into entries, so nothing may be added to entries from here on.
    for (const NodeEntry3ds& entry : entries) byId.Add(entry.id, &entry);
    const auto entryOf = [&byId](int32_t id) { return byId.Find(id); };
    size_t next = 0;
    for (const auto& child : keyframer->children) {
        if (!IsHierarchyNode(child->id)) continue;
        const Visited& seen = visited[next++];
        ChunkNode* header = seen.header;
        if (!header || !seen.hasId) continue;
        const NodeEntry3ds* self = entryOf(seen.idRead ? seen.id : NodeIdOf3ds(child.get()));
        // A node at the top level gets no PARENT_NAME, and the write pass reads that absence as no
        // parent.
        if (!self || self->parent == -1) continue;
        const NodeEntry3ds* parent = entryOf(self->parent);
        if (!parent) continue;
        ChunkNode* name = FindInSubtree3ds(header, PARENT_NAME);
        if (!name) name = AppendChildNode3ds(header, NewChunkNodeOfId3ds(PARENT_NAME));
        // Clears the former name first, so that the new payload holds a single text.
        FreePayload3ds(name);
        NewPayload3ds(name)->AddText(ParentText(*parent));
    }
}

// Numbers the nodes afresh in tree order, then sets each header's parent number from its
// PARENT_NAME. The names decide here and old parent ids are ignored, so nodes can be added or
// moved without keeping ids in step. Two loops are needed because a child may come before its
// parent.
void BeforeWriteKeyframer3ds(Database3ds* database) {
    ChunkNode* keyframer = KeyframerForPass(database);
    if (!keyframer) return;
    std::vector<NodeEntry3ds> entries;
    int32_t counter = 0;
    for (const auto& child : keyframer->children) {
        const bool ambient = child->id == AMBIENT_NODE_TAG;
        if (!ambient && !IsHierarchyNode(child->id)) continue;
        if (ChunkNode* id = FindInSubtree3ds(child.get(), NODE_ID)) {
            if (ChunkPayload3ds* payload = LoadIfAny(id)) {
                // The ambient node gets -1, stored as 0xFFFF, and uses up no number: ambient,
                // object, camera become -1, 0, 1.
                payload->numbers.assign(1, uint16_t(int16_t(ambient ? -1 : counter)));
                // The old bytes no longer agree with the new number.
                payload->raw.clear();
            }
        }
        if (ambient) continue;
        // The entry takes the counter rather than the id it read, so a node without a NODE_ID
        // chunk can still be found as a parent.
        if (AddNodeEntry3ds(child.get(), entries)) entries.back().id = counter;
        // Counts nodes without a header too, so ids follow the position among the hierarchy nodes.
        ++counter;
    }
    for (const auto& child : keyframer->children) {
        if (!IsHierarchyNode(child->id)) continue;
        ChunkNode* header = FindInSubtree3ds(child.get(), NODE_HDR);
        ChunkPayload3ds* payload = LoadIfAny(header);
        if (!payload) continue;
        // Makes sure the parent number at index 2 exists, even in a header that was built with
        // fewer numbers.
        payload->numbers.resize(3, 0);
        ChunkNode* name = FindInSubtree3ds(header, PARENT_NAME);
        if (!name) {
            payload->numbers[2] = 0xFFFF;
            continue;
        }
        const ChunkPayload3ds* text = LoadIfAny(name);
        // A name that can't be loaded leaves the parent number as it was.
        if (!text) continue;
        const NodeEntry3ds* parent = FindNodeEntry3ds(entries, text->Text(0));
        // A name that matches no node puts the node at the top level, the same as having no
        // PARENT_NAME.
        payload->numbers[2] = parent ? uint16_t(int16_t(parent->id)) : 0xFFFF;
    }
}

}  // namespace QOR::Fbx

/*
 * Copies what a 3DS chunk tree holds into plain records: meshes, materials, cameras, lights,
 * background, settings and keyframer motions. A getter by index picks the matching chunk and hands
 * it to a reader, which checks the chunk, resets the record to its defaults and then fills in what
 * the chunks supply. Payloads are loaded on demand while reading, and several readers let them go
 * again through DropLoadedPayload3ds, so a payload pointer is good only until that drop. When a
 * reader refuses a chunk it pushes an error and leaves the caller's record as it was.
 */
#include "fbx/formats/3ds/Records3ds.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/KeyframerNodes3ds.h"
#include "fbx/formats/3ds/RecordFields3ds.h"

namespace QOR::Fbx {

namespace {

// Passes a null chunk through as a null payload, so the result of a lookup can be handed straight
// in. Callers test the returned payload too, since a chunk that is present may still yield none.
ChunkPayload3ds* Load(ChunkNode* chunk) { return chunk ? LoadPayload3ds(chunk) : nullptr; }

// Looks at direct children only and returns the first match. FindInSubtree3ds searches deeper, so
// the two are not interchangeable where an id can also occur further down.
ChunkNode* ChildOfId(ChunkNode* node, uint32_t id) {
    if (!node) return nullptr;
    for (const auto& child : node->children)
        if (child->id == id) return child.get();
    return nullptr;
}

// Three consecutive numbers read as reals: with first 3 it takes numbers 3, 4 and 5.
Point3ds Triple(const ChunkPayload3ds& payload, size_t first) {
    return {payload.Real(first), payload.Real(first + 1), payload.Real(first + 2)};
}

// The count * stride numbers of the payload from first on, in place; numbers the payload lacks
// read 0, as Number gives them, from a padded copy.
const uint32_t* NumbersFrom(const ChunkPayload3ds& payload, size_t first, size_t count,
                            size_t stride, std::vector<uint32_t>& padded) {
    // With first 1, count 2 and stride 3 a payload needs 7 numbers. One that has 7 is read in
    // place; one that has 5 has its last 4 copied to padded and the remaining 2 read 0. The
    // pointer returned holds until the payload is dropped or padded is filled again.
    const size_t needed = count * stride;
    if (payload.numbers.size() >= first + needed) return payload.numbers.data() + first;
    padded.assign(needed, 0);
    // A payload that ends at or before first has nothing to copy, and the check keeps the start of
    // the copy from passing the end of the numbers.
    if (payload.numbers.size() > first)
        std::copy(payload.numbers.begin() + std::ptrdiff_t(first), payload.numbers.end(),
                  padded.begin());
    return padded.data();
}

// Numbers are kept as raw 32-bit words, so a real is recovered by reinterpreting the bits, not by
// converting the value: 0x3F800000 gives 1.0.
float RealOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// Scales three byte-sized components to reals: 51 gives 0.2 and 255 gives 1.0 with the default
// divisor. The ambient light passes 256 instead, where 255 gives about 0.996.
Point3ds Bytes255(const ChunkPayload3ds& payload, float divisor = 255.0f) {
    return {float(payload.Number(0)) / divisor, float(payload.Number(1)) / divisor,
            float(payload.Number(2)) / divisor};
}

// Walks the named objects of the database that pass the test, in order, until the visitor
// returns false.
template <typename Test, typename Visit>
void VisitObjectsWhere(Database3ds* database, Test test, Visit visit) {
    // With no database the error is pushed and the visitor is not called, so a count over it comes
    // out 0 and a lookup by index null.
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    // The object list has to be brought up to date before the walk, because both the counts and
    // the indexes are taken from it.
    UpdateObjectList3ds(database);
    // The order of the conditions matters: the visitor runs only for an entry that has a chunk and
    // passes the test, and only its false ends the walk.
    for (const NamedChunk3ds& entry : database->objects)
        if (entry.chunk && test(entry.chunk) && !visit(entry.chunk)) return;
}

template <typename Test> size_t CountObjectsWhere(Database3ds* database, Test test) {
    size_t count = 0;
    // The comma expression counts the object and then yields true, so the walk goes on to the end
    // of the list.
    VisitObjectsWhere(database, test, [&count](ChunkNode*) { return ++count, true; });
    return count;
}

// The index-th object that passes the test, or null.
template <typename Test> ChunkNode* NthObjectWhere(Database3ds* database, size_t index, Test test) {
    ChunkNode* found = nullptr;
    VisitObjectsWhere(database, test, [&](ChunkNode* object) {
        // The index counts down over passing objects only. For index 2 the first two calls see 2
        // and 1 and go on, and the third sees 0 and takes its object. An index beyond the last one
        // leaves found null.
        if (index-- > 0) return true;
        found = object;
        return false;
    });
    return found;
}

// The kind of an object is told by the chunk it contains, not by its own id, and the search covers
// the whole subtree.
bool HoldsMesh(ChunkNode* object) { return FindInSubtree3ds(object, N_TRI_OBJECT) != nullptr; }
bool HoldsCamera(ChunkNode* object) { return FindInSubtree3ds(object, N_CAMERA) != nullptr; }
bool HoldsLight(ChunkNode* object, bool spot) {
    // Only the first light chunk counts. An object with no light fails for both values of spot;
    // one with a light passes for exactly one of them, depending on whether DL_SPOTLIGHT lies
    // beneath it.
    ChunkNode* light = FindInSubtree3ds(object, N_DIRECT_LIGHT);
    return light && (FindInSubtree3ds(light, DL_SPOTLIGHT) != nullptr) == spot;
}

void DropLoadedSubtree(ChunkNode* node) {
    // Most chunks of a subtree hold no payload: they are passed over without a call.
    if (node->payload) DropLoadedPayload3ds(node);
    for (const auto& child : node->children) DropLoadedSubtree(child.get());
}

// An object's chunks read in place: on leaving, every payload of the subtree that its file
// can give again is let go, so reading an object holds none of its payloads afterwards.
struct ObjectRead3ds {
    // The object being read, not owned. It must outlive this guard, whose destructor walks its
    // whole subtree.
    ChunkNode* root;
    explicit ObjectRead3ds(ChunkNode* object) : root(object) {}
    // Not copyable, so that one guard stands for one reading; a copy ending early would drop
    // payloads the reader still points into.
    ObjectRead3ds(const ObjectRead3ds&) = delete;
    ObjectRead3ds& operator=(const ObjectRead3ds&) = delete;
    // Runs on early returns as well, so a reader that gives up halfway also lets its payloads go.
    // Anything the record keeps must have been copied out by then.
    ~ObjectRead3ds() { DropLoadedSubtree(root); }
};

// For each id, the first chunk of the subtree that has it, as FindInSubtree3ds finds it, from
// one walk of the subtree instead of one per id.
template <size_t N>
void FirstInSubtree(ChunkNode* node, const uint32_t (&ids)[N], ChunkNode* (&found)[N]) {
    // The node itself is tested before its children, so the first match in depth-first order wins.
    // A slot already filled is left alone, which is why callers must pass found with every slot
    // null.
    for (size_t i = 0; i < N; ++i)
        if (!found[i] && node->id == ids[i]) found[i] = node;
    for (const auto& child : node->children) FirstInSubtree(child.get(), ids, found);
}

void ReadTrackChunk(ChunkNode* chunk, TrackData3ds& track) {
    // The record is cleared first, so a missing chunk, or one without a track, leaves an empty
    // track and not the keys of an earlier read.
    track = TrackData3ds();
    ChunkPayload3ds* payload = Load(chunk);
    if (payload && payload->track) {
        // A payload read from the file goes again at once: its keys move into the record.
        if (HasLoadablePayload3ds(chunk))
            track = std::move(*payload->track);
        else
            track = *payload->track;
    }
    // This must follow the move above: the payload has been emptied, and dropping it makes the
    // next reader load the keys afresh from the file. A payload the file can't give again was
    // copied instead, so it keeps its keys.
    DropLoadedPayload3ds(chunk);
}

void ReadTrack(ChunkNode* node, uint32_t id, TrackData3ds& track) {
    ReadTrackChunk(FindInSubtree3ds(node, id), track);
}

void ReadNodeHeaderChunk(ChunkNode* header, NodeMotion3ds& motion) {
    // Without a header payload the name and flags keep the values the caller's record came with.
    if (const ChunkPayload3ds* payload = Load(header)) {
        motion.name = CutName3ds(payload->Text(0), OBJECT_NAME3DS);
        motion.flags1 = uint16_t(payload->Number(0));
        motion.flags2 = uint16_t(payload->Number(1));
    }
    // The parent is taken as text from the PARENT_NAME chunk under the header, not from a node
    // number. When there is none, motion.parent stays as it was.
    ChunkNode* parent = FindInSubtree3ds(header, PARENT_NAME);
    if (const ChunkPayload3ds* text = Load(parent))
        motion.parent = CutName3ds(text->Text(0), PARENT_NAME3DS);
    // The name and flags have been copied into motion by now, so nothing points into the header's
    // payload any more.
    DropLoadedPayload3ds(header);
}

void ReadNodeHeader(ChunkNode* node, NodeMotion3ds& motion) {
    ReadNodeHeaderChunk(FindInSubtree3ds(node, NODE_HDR), motion);
}

// Goes over the map's direct children and sets one field, or a group of them, per chunk. Fields
// without a chunk keep their values, and where two chunks set the same field, such as the two
// kinds of percentage, the later one wins.
void ReadTextureMap3ds(ChunkNode* map, TextureMap3ds& texture) {
    for (const auto& child : map->children) {
        const ChunkPayload3ds* payload = Load(child.get());
        if (!payload) continue;
        switch (child->id) {
            case INT_PERCENTAGE:
                // Whole percentages are scaled to a fraction, 75 becoming 0.75, while the real
                // form below is taken as it stands.
                texture.percent = float(payload->Number(0)) / 100.0f;
                break;
            case FLOAT_PERCENTAGE:
                texture.percent = payload->Real(0);
                break;
            case MAT_MAPNAME:
                texture.name = CutName3ds(payload->Text(0), MAP_NAME3DS);
                break;
            case MAT_MAP_TILING: {
                const uint32_t bits = payload->Number(0);
                // Bit 0x10 outranks bit 0x01: neither bit gives 1, 0x10 with or without 0x01 gives
                // 2, and 0x01 alone gives 3.
                texture.tiling = (bits & 0x11) == 0 ? 1 : (bits & 0x10) ? 2 : 3;
                texture.ignore_alpha = bits & 0x100;
                texture.filter = (bits & 0x20) ? 1 : 0;
                texture.mirror = bits & 0x02;
                texture.negative = bits & 0x08;
                // Bit 0x80 is looked at first, then 0x200, and 0x40 refines the outcome except in
                // the 0x200 case. So 0xC0 gives 3, 0x80 gives 2, 0x240 gives 4, 0x40 gives 1 and
                // none of them 0. With 0x280 the 0x80 branch wins and the result is 2.
                if (bits & 0x80)
                    texture.source = (bits & 0x40) ? 3 : 2;
                else if (bits & 0x200)
                    texture.source = 4;
                else
                    texture.source = (bits & 0x40) ? 1 : 0;
                break;
            }
            case MAT_MAP_TEXBLUR:
                texture.blur = payload->Real(0);
                break;
            case MAT_MAP_USCALE:
                texture.u_scale = payload->Real(0);
                break;
            case MAT_MAP_VSCALE:
                texture.v_scale = payload->Real(0);
                break;
            case MAT_MAP_UOFFSET:
                texture.u_offset = payload->Real(0);
                break;
            case MAT_MAP_VOFFSET:
                texture.v_offset = payload->Real(0);
                break;
            case MAT_MAP_ANG:
                texture.rotation = payload->Real(0);
                break;
            case MAT_MAP_COL1:
                texture.tint_1 = Bytes255(*payload);
                break;
            case MAT_MAP_COL2:
                texture.tint_2 = Bytes255(*payload);
                break;
            case MAT_MAP_RCOL:
                texture.red_tint = Bytes255(*payload);
                break;
            case MAT_MAP_GCOL:
                texture.green_tint = Bytes255(*payload);
                break;
            case MAT_MAP_BCOL:
                texture.blue_tint = Bytes255(*payload);
                break;
            default:
                break;
        }
    }
}

// A material colour: COLOR_24, else COLOR_F, and a LIN_COLOR_24 over either. False when the
// chunk holds neither colour.
bool ReadColour(ChunkNode* chunk, Point3ds& colour) {
    bool found = false;
    // The byte colour is preferred, and the real one is looked up only when no byte colour could
    // be loaded.
    if (const ChunkPayload3ds* bytes = Load(FindInSubtree3ds(chunk, COLOR_24))) {
        colour = Bytes255(*bytes);
        found = true;
    } else if (const ChunkPayload3ds* reals = Load(FindInSubtree3ds(chunk, COLOR_F))) {
        colour = Triple(*reals, 0);
        found = true;
    }
    // The linear colour replaces whichever was read before it, but it has no say in the returned
    // value, which reports the first two forms only.
    if (const ChunkPayload3ds* linear = Load(FindInSubtree3ds(chunk, LIN_COLOR_24)))
        colour = Bytes255(*linear);
    return found;
}

}  // namespace

void ListObjectsByKind3ds(Database3ds* database, ObjectKinds3ds& kinds) {
    // Emptied before the walk, so a null database leaves empty lists and not those of an earlier
    // call.
    kinds = ObjectKinds3ds();
    VisitObjectsWhere(
        database, [](ChunkNode*) { return true; },
        [&kinds](ChunkNode* object) {
            // As HoldsMesh, HoldsLight and HoldsCamera, from one walk of the object.
            constexpr uint32_t IDS[] = {N_TRI_OBJECT, N_DIRECT_LIGHT, N_CAMERA};
            // Starts out null because FirstInSubtree fills empty slots only. The slots follow the
            // order of IDS: mesh, light, camera.
            ChunkNode* found[3] = {};
            FirstInSubtree(object, IDS, found);
            // The kinds are tested independently, so an object that holds both a mesh and a camera
            // chunk is put in both lists.
            if (found[0]) kinds.meshes.push_back(object);
            if (ChunkNode* light = found[1])
                (FindInSubtree3ds(light, DL_SPOTLIGHT) ? kinds.spotlights : kinds.omnilights)
                    .push_back(object);
            if (found[2]) kinds.cameras.push_back(object);
            return true;
        });
}

size_t GetMeshCount3ds(Database3ds* database) { return CountObjectsWhere(database, HoldsMesh); }

// The index counts mesh objects only, in object list order. When it is out of range the record is
// left untouched and no error is pushed here.
void GetMeshByIndex3ds(Database3ds* database, size_t index, MeshObject3ds& mesh) {
    if (ChunkNode* object = NthObjectWhere(database, index, HoldsMesh)) ReadMesh3ds(object, mesh);
}

// The mesh chunk must be a direct child of the object, a stricter test than the subtree search of
// HoldsMesh. Both checks come before the reset, so a refused object leaves the caller's mesh
// alone.
void ReadMesh3ds(ChunkNode* object, MeshObject3ds& mesh) {
    if (!object) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!ChildOfId(object, N_TRI_OBJECT)) {
        PushError3ds(ERR_WRONG_OBJECT);
        return;
    }
    mesh = MeshObject3ds();
    // Set up only after the checks. From here to the end of the function the payload pointers
    // below stay usable; the guard then drops them.
    ObjectRead3ds reading(object);
    std::vector<uint32_t> padded;  // only for a payload short of its counted entries
    // The object's name is the text of its own payload, cut to 10 characters.
    if (const ChunkPayload3ds* name = Load(reading.root))
        mesh.name = CutName3ds(name->Text(0), OBJECT_NAME3DS);
    for (const auto& part : ChildOfId(reading.root, N_TRI_OBJECT)->children) {
        const ChunkPayload3ds* p = Load(part.get());
        // A part without a payload is passed over entirely, so its fields keep their defaults.
        if (!p) continue;
        switch (part->id) {
            case POINT_ARRAY: {
                // Number 0 is the count of entries and the entries start at number 1, which is why
                // the array readers here pass first as 1.
                mesh.vertices.resize(p->Number(0));
                // The stride is the count of numbers per entry, and the loop must advance by the
                // same amount: 3 for a vertex, 2 for a texture vertex, 4 for a face and 1 for
                // flags.
                const uint32_t* at = NumbersFrom(*p, 1, mesh.vertices.size(), 3, padded);
                for (Point3ds& vertex : mesh.vertices) {
                    vertex = {RealOf(at[0]), RealOf(at[1]), RealOf(at[2])};
                    at += 3;
                }
                break;
            }
            case POINT_FLAG_ARRAY: {
                mesh.vertex_flags.resize(p->Number(0));
                const uint32_t* at = NumbersFrom(*p, 1, mesh.vertex_flags.size(), 1, padded);
                for (uint16_t& flags : mesh.vertex_flags) flags = uint16_t(*at++);
                break;
            }
            case TEX_VERTS: {
                mesh.texture_vertices.resize(p->Number(0));
                const uint32_t* at = NumbersFrom(*p, 1, mesh.texture_vertices.size(), 2, padded);
                for (auto& uv : mesh.texture_vertices) {
                    uv = {RealOf(at[0]), RealOf(at[1])};
                    at += 2;
                }
                break;
            }
            case MESH_TEXTURE_INFO:
                mesh.use_texture_info = true;
                mesh.map_type = int16_t(p->Number(0));
                mesh.tile_x = p->Real(1);
                mesh.tile_y = p->Real(2);
                mesh.icon_x = p->Real(3);
                mesh.icon_y = p->Real(4);
                mesh.icon_z = p->Real(5);
                mesh.icon_scaling = p->Real(6);
                // Numbers 7 to 18 hold the twelve matrix values, between the six placement values
                // with their scaling and the planar and cylinder sizes from 19 on.
                for (size_t i = 0; i < 12; ++i) mesh.map_matrix[i] = p->Real(7 + i);
                mesh.planar_width = p->Real(19);
                mesh.planar_height = p->Real(20);
                mesh.cylinder_height = p->Real(21);
                break;
            case MESH_MATRIX:
                for (size_t i = 0; i < 12; ++i) mesh.mesh_matrix[i] = p->Real(i);
                break;
            case MESH_COLOR:
                mesh.mesh_color = uint8_t(p->Number(0));
                break;
            case PROC_NAME:
                mesh.procedural_name = CutName3ds(p->Text(0), PROCEDURAL_NAME3DS);
                break;
            case PROC_DATA:
                // The bytes are copied whole and not interpreted, so they outlast the payload.
                mesh.procedural_data = p->raw;
                break;
            case FACE_ARRAY: {
                mesh.faces.resize(p->Number(0));
                // Each face is three vertex indexes and a flag word, narrowed to 16 bits.
                const uint32_t* at = NumbersFrom(*p, 1, mesh.faces.size(), 4, padded);
                for (FaceEntry3ds& face : mesh.faces) {
                    face = {uint16_t(at[0]), uint16_t(at[1]), uint16_t(at[2]), uint16_t(at[3])};
                    at += 4;
                }
                // Material groups, smoothing and box map are children of the face chunk, not of
                // the mesh chunk. The face loop above is finished with its pointer by now, so
                // padded may be filled again for a group.
                for (const auto& sub : part->children) {
                    const ChunkPayload3ds* q = Load(sub.get());
                    if (!q) continue;
                    if (sub->id == MSH_MAT_GROUP) {
                        MaterialGroup3ds group;
                        group.name = CutName3ds(q->Text(0), MATERIAL_NAME3DS);
                        group.faces.resize(q->Number(0));
                        // A group lists the indexes of its faces, not copies of them. Groups are
                        // kept in chunk order, and a name that occurs twice gives two groups.
                        const uint32_t* in = NumbersFrom(*q, 1, group.faces.size(), 1, padded);
                        for (uint16_t& face : group.faces) face = uint16_t(*in++);
                        mesh.groups.push_back(std::move(group));
                    } else if (sub->id == SMOOTH_GROUP) {
                        // The numbers are taken over as they are, with no leading count and no
                        // fitting to the number of faces.
                        mesh.smoothing_groups = q->numbers;
                    } else if (sub->id == MSH_BOXMAP) {
                        mesh.use_box_map = true;
                        // One material name for each of the six sides, each cut to 16 characters.
                        for (size_t i = 0; i < 6; ++i)
                            mesh.box_map[i] = CutName3ds(q->Text(i), MATERIAL_NAME3DS);
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    // These settings are told by the mere presence of a chunk, which sits beside the mesh chunk
    // under the object and not inside it. A new flag needs only its id and field added to the
    // table.
    const struct {
        uint16_t id;
        bool MeshObject3ds::*flag;
    } flags[] = {{OBJ_HIDDEN, &MeshObject3ds::hidden},
                 {OBJ_VIS_LOFTER, &MeshObject3ds::vis_lofter},
                 {OBJ_DOESNT_CAST, &MeshObject3ds::doesnt_cast},
                 {OBJ_MATTE, &MeshObject3ds::matte},
                 {OBJ_FAST, &MeshObject3ds::fast},
                 {OBJ_FROZEN, &MeshObject3ds::frozen},
                 {OBJ_DONT_RCVSHADOW, &MeshObject3ds::dont_receive_shadow},
                 {OBJ_PROCEDURAL, &MeshObject3ds::procedural}};
    for (const auto& flag : flags) mesh.*flag.flag = ChildOfId(reading.root, flag.id) != nullptr;
}

size_t GetMaterialCount3ds(Database3ds* database) {
    // Unlike the counts of objects, this one gives 0 for a null database without pushing an error.
    if (!database) return 0;
    UpdateMaterialList3ds(database);
    return database->materials.size();
}

void GetMaterialByIndex3ds(Database3ds* database, size_t index, Material3ds& material) {
    // Finding the entry, and what is reported when there is none, is left to the lookup; without
    // an entry the record stays as it was.
    if (ChunkNode* entry = GetMaterialEntryByIndex3ds(database, index))
        ReadMaterial3ds(entry, material);
}

// The whole form comes first and is scaled, 40 becoming 0.4; the real form is returned unscaled. A
// chunk with neither gives 0, so the caller's field is then overwritten with 0 and doesn't keep
// its default.
float ReadPercentage3ds(ChunkNode* chunk) {
    if (const ChunkPayload3ds* whole = Load(FindInSubtree3ds(chunk, INT_PERCENTAGE)))
        return float(whole->Number(0)) / 100.0f;
    if (const ChunkPayload3ds* real = Load(FindInSubtree3ds(chunk, FLOAT_PERCENTAGE)))
        return real->Real(0);
    return 0;
}

// Goes through the entry's children once, in their order, so a later chunk can replace or alter
// what an earlier one set. Flags are set by the presence of their chunk, while values need a
// payload.
void ReadMaterial3ds(ChunkNode* entry, Material3ds& material) {
    if (!entry) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (entry->id != MAT_ENTRY) {
        PushError3ds(ERR_INVALID_CHUNK);
        return;
    }
    material = Material3ds();
    ObjectRead3ds reading(entry);
    for (const auto& owned : reading.root->children) {
        ChunkNode* child = owned.get();
        // Ids 0x8000 to 0x80FF are left out before Load is called, so their payloads are not
        // brought in for nothing.
        if ((child->id & 0xFF00) == 0x8000) continue;
        const ChunkPayload3ds* p = Load(child);
        switch (child->id) {
            case MAT_NAME:
                if (p) material.name = CutName3ds(p->Text(0), MATERIAL_NAME3DS);
                break;
            case MAT_AMBIENT:
                ReadColour(child, material.ambient);
                break;
            case MAT_DIFFUSE:
            case MAT_SPECULAR:
                // Diffuse and specular must have a readable colour, while a missing one in the
                // ambient chunk above is let pass and the default stays.
                if (!ReadColour(child,
                                child->id == MAT_DIFFUSE ? material.diffuse : material.specular)) {
                    // Reading stops here, and the record keeps what came from the earlier
                    // children: the caller gets a partly filled material along with the error.
                    PushError3ds(ERR_UNFOUND_CHUNK);
                    return;
                }
                break;
            case MAT_SHININESS:
                material.shininess = ReadPercentage3ds(child);
                break;
            case MAT_SHIN2PCT:
                material.shininess_strength = ReadPercentage3ds(child);
                break;
            case MAT_TRANSPARENCY:
                material.transparency = ReadPercentage3ds(child);
                break;
            case MAT_XPFALL:
                material.transparency_falloff = ReadPercentage3ds(child);
                break;
            case MAT_REFBLUR:
                material.reflection_blur = ReadPercentage3ds(child);
                break;
            case MAT_SELF_ILPCT:
                material.self_illumination = ReadPercentage3ds(child);
                break;
            case MAT_XPFALLIN:
                // The sign carries the direction of the falloff: 0.25 becomes -0.25. It acts on
                // the value read so far, so it relies on MAT_XPFALL coming earlier among the
                // children.
                material.transparency_falloff = -material.transparency_falloff;
                break;
            case MAT_SHADING:
                if (p) material.shading = int16_t(p->Number(0));
                break;
            case MAT_WIRE:
                // Wire is expressed as shading 0, in the same field that MAT_SHADING sets, so the
                // later of the two chunks decides.
                material.shading = 0;
                break;
            case MAT_WIRESIZE:
                if (p) material.wire_size = p->Real(0);
                break;
            case MAT_SELF_ILLUM:
                material.self_illum = true;
                break;
            case MAT_TWO_SIDE:
                material.two_sided = true;
                break;
            case MAT_ADDITIVE:
                material.additive = true;
                break;
            case MAT_WIREABS:
                material.wire_absolute = true;
                break;
            case MAT_FACEMAP:
                material.face_map = true;
                break;
            case MAT_PHONGSOFT:
                material.soften = true;
                break;
            case MAT_USE_XPFALL:
                material.use_falloff = true;
                break;
            case MAT_USE_REFBLUR:
                material.use_reflection_blur = true;
                break;
            case MAT_ACUBIC:
                if (p) {
                    material.auto_reflection = true;
                    const uint32_t bits = p->Number(2);
                    // Each option needs its own bit and bit 0x01 together: 0x19 turns on both,
                    // 0x09 only the first, and 0x18 neither.
                    material.auto_reflection_option8 = (bits & 0x09) == 0x09;
                    material.auto_reflection_option16 = (bits & 0x11) == 0x11;
                    material.auto_reflection_size = int32_t(p->Number(3));
                    material.auto_reflection_nth_frame = int32_t(p->Number(4));
                }
                break;
            default:
                // The table links each map's two chunk ids to one field, so sixteen maps need no
                // cases of their own. The reflection map has 0 as its procedural id, and the test
                // for nonzero keeps that from matching a child.
                for (const MaterialMap3ds& map : MATERIAL_MAPS3DS) {
                    if (child->id == map.map) {
                        ReadTextureMap3ds(child, material.*map.field);
                        // The bump map may carry a percentage of its own, which replaces the one
                        // just read by ReadTextureMap3ds; it must therefore be read second.
                        if (child->id == MAT_BUMPMAP)
                            if (const ChunkPayload3ds* bump =
                                    Load(FindInSubtree3ds(child, MAT_BUMP_PERCENT)))
                                material.bump.percent = float(bump->Number(0)) / 100.0f;
                    } else if (map.procedural && child->id == map.procedural && p) {
                        (material.*map.field).procedural_data = p->raw;
                    }
                }
                // Any other child (decals, supersampling and the like) has no field here.
                break;
        }
    }
}

size_t GetCameraCount3ds(Database3ds* database) { return CountObjectsWhere(database, HoldsCamera); }

void GetCameraByIndex3ds(Database3ds* database, size_t index, Camera3ds& camera) {
    if (ChunkNode* object = NthObjectWhere(database, index, HoldsCamera))
        ReadCamera3ds(object, camera);
}

void ReadCamera3ds(ChunkNode* object, Camera3ds& camera) {
    // A null object, one of another id and one without a camera directly beneath it all give the
    // same error, and the record is not touched.
    if (!object || object->id != NAMED_OBJECT || !ChildOfId(object, N_CAMERA)) {
        PushError3ds(ERR_WRONG_OBJECT);
        return;
    }
    camera = Camera3ds();
    ObjectRead3ds reading(object);
    if (const ChunkPayload3ds* name = Load(reading.root))
        camera.name = CutName3ds(name->Text(0), OBJECT_NAME3DS);
    ChunkNode* body = ChildOfId(reading.root, N_CAMERA);
    // The payload holds position in numbers 0 to 2, target in 3 to 5, roll in 6 and the lens in 7.
    if (const ChunkPayload3ds* p = Load(body)) {
        camera.position = Triple(*p, 0);
        camera.target = Triple(*p, 3);
        camera.roll = p->Real(6);
        const float lens = p->Real(7);
        // The field of view is worked out from the lens: 48 gives 50. A lens of 0, which is also
        // what a payload too short to hold one reads as, gives 45 and avoids the division by zero.
        camera.fov = lens != 0 ? 2400.0f / lens : 45.0f;
    }
    camera.see_cone = ChildOfId(body, CAM_SEE_CONE) != nullptr;
    if (const ChunkPayload3ds* ranges = Load(ChildOfId(body, CAM_RANGES))) {
        camera.near_range = ranges->Real(0);
        camera.far_range = ranges->Real(1);
    }
}

// An omnilight is a light chunk without DL_SPOTLIGHT beneath it, so together with the spotlight
// count this covers each object that holds a light once.
size_t GetOmnilightCount3ds(Database3ds* database) {
    return CountObjectsWhere(database, [](ChunkNode* o) { return HoldsLight(o, false); });
}

size_t GetSpotlightCount3ds(Database3ds* database) {
    return CountObjectsWhere(database, [](ChunkNode* o) { return HoldsLight(o, true); });
}

void GetOmnilightByIndex3ds(Database3ds* database, size_t index, Light3ds& light) {
    if (ChunkNode* object =
            NthObjectWhere(database, index, [](ChunkNode* o) { return HoldsLight(o, false); }))
        ReadLight3ds(object, light);
}

void GetSpotlightByIndex3ds(Database3ds* database, size_t index, Light3ds& light) {
    if (ChunkNode* object =
            NthObjectWhere(database, index, [](ChunkNode* o) { return HoldsLight(o, true); }))
        ReadLight3ds(object, light);
}

// Reads both kinds of light. The common fields come from the light chunk and its children; the
// spotlight part is filled from DL_SPOTLIGHT when there is one.
void ReadLight3ds(ChunkNode* object, Light3ds& light) {
    if (!object || !ChildOfId(object, N_DIRECT_LIGHT)) {
        PushError3ds(ERR_WRONG_OBJECT);
        return;
    }
    ObjectRead3ds reading(object);
    ChunkNode* body = ChildOfId(reading.root, N_DIRECT_LIGHT);
    ChunkNode* spot = FindInSubtree3ds(body, DL_SPOTLIGHT);
    light = Light3ds();
    // The record's spot pointer tells the kinds apart: it is allocated only for a spotlight and
    // stays null for an omnilight, so users must test it first.
    if (spot) light.spot = std::make_unique<Spotlight3ds>();
    if (const ChunkPayload3ds* name = Load(reading.root))
        light.name = CutName3ds(name->Text(0), OBJECT_NAME3DS);
    if (const ChunkPayload3ds* p = Load(body)) light.position = Triple(*p, 0);
    for (const auto& child : body->children) {
        // The payload may be null here without the child being skipped, since chunks such as
        // DL_OFF count by their presence alone.
        const ChunkPayload3ds* p = Load(child.get());
        switch (child->id) {
            case COLOR_F:
                if (p) light.color = Triple(*p, 0);
                break;
            case COLOR_24:
                if (p) light.color = Bytes255(*p);
                break;
            case DL_OFF:
                light.off = true;
                break;
            case DL_ATTENUATE:
                light.attenuate = true;
                break;
            case DL_EXCLUDE:
                // Each exclude chunk names one object, so the names add up in chunk order instead
                // of replacing one another. They are not cut.
                if (p) light.exclude.push_back(p->Text(0));
                break;
            case DL_INNER_RANGE:
                if (p) light.inner_range = p->Real(0);
                break;
            case DL_OUTER_RANGE:
                if (p) light.outer_range = p->Real(0);
                break;
            case DL_MULTIPLIER:
                if (p) light.multiplier = p->Real(0);
                break;
            default:
                break;
        }
    }
    // From here on light.spot is known to be allocated, as it was made under the same condition.
    if (!spot) return;
    Spotlight3ds& s = *light.spot;
    if (const ChunkPayload3ds* p = Load(spot)) {
        s.target = Triple(*p, 0);
        s.hotspot = p->Real(3);
        s.falloff = p->Real(4);
    }
    for (const auto& child : spot->children) {
        const ChunkPayload3ds* p = Load(child.get());
        switch (child->id) {
            case DL_RAYSHAD:
                s.ray_traced = 1;
                break;
            case DL_SHADOWED:
            case DL_LOCAL_SHADOW:
                s.shadowed = true;
                break;
            case DL_LOCAL_SHADOW2:
                // Local shadow settings are switched on only together with their values; a chunk
                // without a payload changes nothing.
                if (p) {
                    s.shadow_bias = p->Real(0);
                    s.shadow_filter = p->Real(1);
                    s.shadow_map_size = int16_t(p->Number(2));
                    s.local_shadow = true;
                }
                break;
            case DL_SEE_CONE:
                s.see_cone = true;
                break;
            case DL_SPOT_RECTANGULAR:
                s.rectangular = 1;
                break;
            case DL_SPOT_OVERSHOOT:
                s.overshoot = true;
                break;
            case DL_SPOT_PROJECTOR:
                s.projector = true;
                if (p) s.projector_name = p->Text(0);
                break;
            case DL_SPOT_ROLL:
                if (p) s.roll = p->Real(0);
                break;
            case DL_SPOT_ASPECT:
                if (p) s.aspect = p->Real(0);
                break;
            case DL_RAY_BIAS:
                if (p) s.ray_bias = p->Real(0);
                break;
            default:
                break;
        }
    }
}

// Without a database, a top chunk or mesh data the record is left untouched and no error is
// pushed, so callers should set it up beforehand.
void GetBackground3ds(Database3ds* database, Background3ds& background) {
    ChunkNode* data =
        database && database->top ? FindInSubtree3ds(database->top.get(), MDATA) : nullptr;
    if (!data) return;
    background = Background3ds();
    // The three chunks from one walk of the mesh data, most often without any of them.
    static constexpr uint32_t ids[] = {BIT_MAP, SOLID_BGND, V_GRADIENT};
    ChunkNode* found[std::size(ids)] = {};
    // The slots of found follow the order of ids, so 0 is the bitmap, 1 the solid colour and 2 the
    // gradient.
    FirstInSubtree(data, ids, found);
    if (const ChunkPayload3ds* p = Load(found[0])) background.bitmap = p->Text(0);
    if (ChunkNode* solid = found[1]) {
        if (const ChunkPayload3ds* p = Load(FindInSubtree3ds(solid, COLOR_F)))
            background.solid = Triple(*p, 0);
        // The linear colour comes second so that it replaces the plain one when both are present.
        if (const ChunkPayload3ds* p = Load(FindInSubtree3ds(solid, LIN_COLOR_F)))
            background.solid = Triple(*p, 0);
    }
    if (ChunkNode* gradient = found[2]) {
        if (const ChunkPayload3ds* p = Load(gradient)) background.gradient_midpoint = p->Real(0);
        // The gradient's colours are told apart only by their order: the first chunk of an id is
        // the top, the next the middle, the third the bottom.
        Point3ds* colours[] = {&background.gradient_top, &background.gradient_middle,
                               &background.gradient_bottom};
        // Two passes over the same three targets: the plain colours first, then the linear ones
        // over them. If a pass finds only two chunks of its id, the bottom colour keeps what it
        // had.
        for (uint32_t id : {uint32_t(COLOR_F), uint32_t(LIN_COLOR_F)}) {
            ChunkNode* colour = FindInSubtree3ds(gradient, id);
            for (Point3ds* target : colours) {
                if (!colour) break;
                if (const ChunkPayload3ds* p = Load(colour)) *target = Triple(*p, 0);
                colour = NextSiblingOfId3ds(colour, id);
            }
        }
    }
    // The kind comes from the USE_ chunks directly under the mesh data, not from which backgrounds
    // are defined. When several are present the bitmap wins over the solid colour, and that over
    // the gradient; with none the kind is 0.
    background.kind = ChildOfId(data, USE_BIT_MAP)      ? 3
                      : ChildOfId(data, USE_SOLID_BGND) ? 1
                      : ChildOfId(data, USE_V_GRADIENT) ? 2
                                                        : 0;
}

// As with the background, missing mesh data leaves the record alone without an error; otherwise it
// starts from the defaults.
void GetMeshSettings3ds(Database3ds* database, MeshSettings3ds& settings) {
    ChunkNode* data =
        database && database->top ? FindInSubtree3ds(database->top.get(), MDATA) : nullptr;
    if (!data) return;
    settings = MeshSettings3ds();
    for (const auto& child : data->children) {
        ChunkNode* chunk = child.get();
        // The mesh data also holds large children, such as objects and materials. Testing the id
        // first keeps Load from being called on chunks this record has no use for. An id added to
        // the switch must be added here as well.
        const bool known = chunk->id == MASTER_SCALE || chunk->id == LO_SHADOW_BIAS ||
                           chunk->id == RAY_BIAS || chunk->id == SHADOW_MAP_SIZE ||
                           chunk->id == SHADOW_FILTER || chunk->id == O_CONSTS;
        const ChunkPayload3ds* p = known ? Load(chunk) : nullptr;
        if (!p) continue;
        switch (chunk->id) {
            case MASTER_SCALE:
                settings.master_scale = p->Real(0);
                break;
            case LO_SHADOW_BIAS:
                settings.shadow_bias = p->Real(0);
                break;
            case RAY_BIAS:
                settings.ray_bias = p->Real(0);
                break;
            case SHADOW_MAP_SIZE:
                settings.shadow_map_size = int16_t(p->Number(0));
                break;
            case SHADOW_FILTER:
                settings.shadow_filter = p->Real(0);
                break;
            case O_CONSTS:
                settings.origin_constants = Triple(*p, 0);
                break;
            default:
                break;
        }
        // Each payload goes as soon as its value has been copied; p must not be used after this.
        DropLoadedPayload3ds(chunk);
    }
    // The real colour is preferred to the bytes, then a linear colour in either form replaces the
    // result. Bytes are divided by 256 here, so 128 gives 0.5 and 255 stays just below 1.
    if (ChunkNode* ambient = ChildOfId(data, AMBIENT_LIGHT)) {
        if (const ChunkPayload3ds* p = Load(FindInSubtree3ds(ambient, COLOR_F)))
            settings.ambient_light = Triple(*p, 0);
        else if (const ChunkPayload3ds* q = Load(FindInSubtree3ds(ambient, COLOR_24)))
            settings.ambient_light = Bytes255(*q, 256.0f);
        if (const ChunkPayload3ds* p = Load(FindInSubtree3ds(ambient, LIN_COLOR_F)))
            settings.ambient_light = Triple(*p, 0);
        else if (const ChunkPayload3ds* q = Load(FindInSubtree3ds(ambient, LIN_COLOR_24)))
            settings.ambient_light = Bytes255(*q, 256.0f);
    }
}

// Without a keyframer chunk the record is left untouched and no error is pushed.
void GetKfSettings3ds(Database3ds* database, KfSettings3ds& settings) {
    ChunkNode* keyframer =
        database && database->top ? FindInSubtree3ds(database->top.get(), KFDATA) : nullptr;
    if (!keyframer) return;
    settings = KfSettings3ds();
    // The animation length is the second number of the header, hence index 1.
    if (const ChunkPayload3ds* p = Load(ChildOfId(keyframer, KFHDR)))
        settings.anim_length = int32_t(p->Number(1));
    if (const ChunkPayload3ds* p = Load(ChildOfId(keyframer, KFCURTIME)))
        settings.current_frame = int32_t(p->Number(0));
    if (const ChunkPayload3ds* p = Load(ChildOfId(keyframer, KFSEG))) {
        // The presence of a readable segment chunk is what turns the segment on; its two numbers
        // are the first and last frame.
        settings.use_segment = 1;
        settings.segment_begin = int32_t(p->Number(0));
        settings.segment_end = int32_t(p->Number(1));
    }
}

namespace {

// The index-th node of the tag, and for cameras and spotlights the target node of its name.
ChunkNode* NodeOfTag(Database3ds* database, size_t index, uint32_t tag) {
    return FindNodeByIndex3ds(database, index, tag);
}

// Camera and spotlight targets are separate nodes, siblings of their owner, tied to it by having
// the same name. The search goes through the children of the node's parent for the given tag and
// compares headers.
ChunkNode* TargetOf(Database3ds* database, ChunkNode* node, uint32_t targetTag) {
    ChunkNode* keyframer = node ? node->parent : nullptr;
    const ChunkPayload3ds* header = Load(FindInSubtree3ds(node, NODE_HDR));
    if (!keyframer || !header) return nullptr;
    // Compared as full text on both sides, not cut to the record's 10 characters, so two long
    // names that differ only near the end are kept apart.
    const std::string name = header->Text(0);
    (void)database;
    for (const auto& child : keyframer->children) {
        if (child->id != targetTag) continue;
        for (const auto& part : child->children) {
            if (part->id != NODE_HDR) continue;
            const ChunkPayload3ds* other = Load(part.get());
            // The comparison must be finished before the drop on the next line, since other points
            // into that payload. Dropping each header at once keeps a search through many nodes
            // from piling up payloads.
            const bool same = other && name == other->Text(0);
            DropLoadedPayload3ds(part.get());
            if (same) return child.get();
        }
    }
    return nullptr;
}

// Fills the target fields shared by camera and spotlight motions. With a null target they are
// reset to the defaults and an empty track, so nothing stale remains.
void ReadTarget(ChunkNode* target, std::string& parent, TrackData3ds& track, uint16_t& flags1,
                uint16_t& flags2) {
    // A temporary header takes the name as well, which is not passed on because the target shares
    // its owner's name.
    NodeMotion3ds header;
    if (target) ReadNodeHeader(target, header);
    parent = header.parent;
    flags1 = header.flags1;
    flags2 = header.flags2;
    if (target)
        ReadTrack(target, POS_TRACK_TAG, track);
    else
        track = TrackData3ds();
}

}  // namespace

size_t GetObjectNodeCount3ds(Database3ds* database) {
    return CountNodesOfTag3ds(database, OBJECT_NODE_TAG);
}
// Target nodes have a tag of their own and are not included in this count.
size_t GetCameraNodeCount3ds(Database3ds* database) {
    return CountNodesOfTag3ds(database, CAMERA_NODE_TAG);
}
size_t GetOmnilightNodeCount3ds(Database3ds* database) {
    return CountNodesOfTag3ds(database, LIGHT_NODE_TAG);
}
size_t GetSpotlightNodeCount3ds(Database3ds* database) {
    return CountNodesOfTag3ds(database, SPOTLIGHT_NODE_TAG);
}

// Reads an object node's header, placing and five tracks. Both checks come before the reset, so a
// node of another tag leaves the record as it was.
void ReadObjectMotion3ds(ChunkNode* node, ObjectMotion3ds& motion) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (node->id != OBJECT_NODE_TAG) {
        PushError3ds(ERR_WRONG_OBJECT);
        return;
    }
    motion = ObjectMotion3ds();
    // Set explicitly, so a node without MORPH_SMOOTH reads as 0 whatever the record's own default
    // is.
    motion.morph_smoothing = 0;
    ObjectRead3ds reading(node);
    // These names index both ids and found, so their order must match the ids below one for one.
    // Inserting a track in one list only would read another chunk's data into its field.
    enum {
        HEADER,
        INSTANCE,
        PIVOT_AT,
        BOX,
        SMOOTHING,
        POSITION,
        ROTATION,
        SCALE,
        MORPH,
        HIDE
    };
    static constexpr uint32_t ids[] = {NODE_HDR,        INSTANCE_NAME, PIVOT,         BOUNDBOX,
                                       MORPH_SMOOTH,    POS_TRACK_TAG, ROT_TRACK_TAG, SCL_TRACK_TAG,
                                       MORPH_TRACK_TAG, HIDE_TRACK_TAG};
    ChunkNode* found[std::size(ids)] = {};
    FirstInSubtree(reading.root, ids, found);
    // A slot for which no chunk was found is null; the payload readers below then skip the field,
    // and ReadTrackChunk leaves an empty track.
    ReadNodeHeaderChunk(found[HEADER], motion);
    if (const ChunkPayload3ds* p = Load(found[INSTANCE]))
        motion.instance = CutName3ds(p->Text(0), INSTANCE_NAME3DS);
    if (const ChunkPayload3ds* p = Load(found[PIVOT_AT])) motion.pivot = Triple(*p, 0);
    if (const ChunkPayload3ds* p = Load(found[BOX])) {
        motion.bound_min = Triple(*p, 0);
        motion.bound_max = Triple(*p, 3);
    }
    if (const ChunkPayload3ds* p = Load(found[SMOOTHING])) motion.morph_smoothing = p->Real(0);
    ReadTrackChunk(found[POSITION], motion.position);
    ReadTrackChunk(found[ROTATION], motion.rotation);
    ReadTrackChunk(found[SCALE], motion.scale);
    ReadTrackChunk(found[MORPH], motion.morph);
    ReadTrackChunk(found[HIDE], motion.hide);
}

void GetObjectMotionByIndex3ds(Database3ds* database, size_t index, ObjectMotion3ds& motion) {
    if (ChunkNode* node = NodeOfTag(database, index, OBJECT_NODE_TAG))
        ReadObjectMotion3ds(node, motion);
}

// The target may be null, in which case the target fields come out as defaults. The node's tag is
// not checked, so handing in a camera node is up to the caller.
void ReadCameraMotion3ds(ChunkNode* node, ChunkNode* target, CameraMotion3ds& motion) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    motion = CameraMotion3ds();
    ReadNodeHeader(node, motion);
    ReadTrack(node, POS_TRACK_TAG, motion.position);
    ReadTrack(node, FOV_TRACK_TAG, motion.fov);
    ReadTrack(node, ROLL_TRACK_TAG, motion.roll);
    ReadTarget(target, motion.target_parent, motion.target, motion.target_flags1,
               motion.target_flags2);
}

void GetCameraMotionByIndex3ds(Database3ds* database, size_t index, CameraMotion3ds& motion) {
    // TargetOf may find nothing; the camera's own motion is read all the same.
    if (ChunkNode* node = NodeOfTag(database, index, CAMERA_NODE_TAG))
        ReadCameraMotion3ds(node, TargetOf(database, node, TARGET_NODE_TAG), motion);
}

void ReadOmnilightMotion3ds(ChunkNode* node, OmnilightMotion3ds& motion) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    motion = OmnilightMotion3ds();
    ReadNodeHeader(node, motion);
    ReadTrack(node, POS_TRACK_TAG, motion.position);
    ReadTrack(node, COL_TRACK_TAG, motion.color);
}

void GetOmnilightMotionByIndex3ds(Database3ds* database, size_t index, OmnilightMotion3ds& motion) {
    if (ChunkNode* node = NodeOfTag(database, index, LIGHT_NODE_TAG))
        ReadOmnilightMotion3ds(node, motion);
}

// Takes the same optional target as the camera reader, and leaves the node's tag to the caller
// too.
void ReadSpotlightMotion3ds(ChunkNode* node, ChunkNode* target, SpotlightMotion3ds& motion) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    motion = SpotlightMotion3ds();
    ReadNodeHeader(node, motion);
    ReadTrack(node, POS_TRACK_TAG, motion.position);
    ReadTrack(node, COL_TRACK_TAG, motion.color);
    ReadTrack(node, HOT_TRACK_TAG, motion.hotspot);
    ReadTrack(node, FALL_TRACK_TAG, motion.falloff);
    ReadTrack(node, ROLL_TRACK_TAG, motion.roll);
    ReadTarget(target, motion.target_parent, motion.target, motion.target_flags1,
               motion.target_flags2);
}

void GetSpotlightMotionByIndex3ds(Database3ds* database, size_t index, SpotlightMotion3ds& motion) {
    ChunkNode* node = NodeOfTag(database, index, SPOTLIGHT_NODE_TAG);
    ChunkNode* target = TargetOf(database, node, L_TARGET_NODE_TAG);
    // Here both nodes are required: a spotlight node whose target can't be found leaves the record
    // untouched, unlike a camera, which is read without one.
    if (node && target) ReadSpotlightMotion3ds(node, target, motion);
}

}  // namespace QOR::Fbx

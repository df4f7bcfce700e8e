// The initialising and putting operations of the 3DS toolkit's records.
#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/KeyframerNodes3ds.h"
#include "fbx/formats/3ds/RecordFields3ds.h"
#include "fbx/formats/3ds/Records3ds.h"

namespace QOR::Fbx {

namespace {

// Resets 3DS records to their defaults and writes filled records into the chunk tree of a
// database. The operations that take a database first check its kind, then find or add the
// mesh-data or keyframer section, and then build the object's chunks through the small Add helpers
// below. Values enter a payload in the order of the chunk's fields, so the order of the adding
// calls is part of the format. Meshes, lights, cameras and materials are looked up by their cut
// name and the old entry is emptied first, while motions add new nodes; both mark the matching
// lookup list dirty. Failures are reported through the pushed error, not through a return value.
constexpr const char* DUMMY_OBJECT = "$$$DUMMY";

// Reals passed as a plain number must keep their bit pattern: 1.0f becomes 0x3F800000. Handing the
// float straight to a uint32_t parameter would convert its value instead and turn 0.5 into 0.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// A colour component times 255, rounded to the nearest byte: components outside 0 to 1 take
// the nearest end rather than wrapping round, and every byte reads back within half a step.
uint32_t ColourByte(float component) {
    // Half steps round away from zero: 0.5 gives 127.5 and is stored as 128.
    const double scaled = double(component) * 255.0;
    // A NaN would pass through the clamp, and lround has no defined result for it. Infinities
    // leave here as well, so both of them give 0 and not the nearest end.
    if (!std::isfinite(scaled)) return 0;
    return uint32_t(std::lround(std::clamp(scaled, 0.0, 255.0)));
}

// A fraction as a whole percentage, truncated (or rounded), in its low 16 bits.
uint32_t Percent(float fraction, bool rounded = false) {
    // Truncation shows with fractions that a float holds slightly too low: 0.29f scales to
    // 28.999999 and gives 28, or 29 when rounded.
    double scaled = double(fraction) * 100.0;
    if (!std::isfinite(scaled)) return 0;
    // The cast below cuts towards zero, so the half is added away from zero on either side: -12.7
    // becomes -13.2 and then -13.
    if (rounded) scaled += scaled > 0 ? 0.5 : -0.5;
    // The clamp keeps the cast to int64_t defined for huge fractions. Negative percentages stay in
    // two's complement within 16 bits, so -0.25 gives -25 and is stored as 0xFFE7.
    return uint32_t(int64_t(std::clamp(scaled, -1e9, 1e9))) & 0xFFFF;
}

ChunkNode* Add(ChunkNode* parent, uint32_t id) { return AddChildOfId3ds(id, parent); }

// Returns null when no chunk could be added; the small helpers test for that before they write.
ChunkPayload3ds* AddWithPayload(ChunkNode* parent, uint32_t id) {
    ChunkNode* chunk = Add(parent, id);
    return chunk ? NewPayload3ds(chunk) : nullptr;
}

// A null payload is passed over, so the result of AddWithPayload or NewPayload3ds can be handed in
// untested.
void AddReals(ChunkPayload3ds* payload, std::initializer_list<float> reals) {
    if (payload)
        for (float real : reals) payload->AddReal(real);
}

void AddTriple(ChunkPayload3ds* payload, const Point3ds& triple) {
    AddReals(payload, {triple[0], triple[1], triple[2]});
}

// Hands back the new chunk so that further chunks can be nested in it, as PutLight3ds does with
// the light's body; null means that it could not be added.
ChunkNode* AddTripleChunk(ChunkNode* parent, uint32_t id, const Point3ds& triple) {
    ChunkNode* chunk = Add(parent, id);
    if (chunk) AddTriple(NewPayload3ds(chunk), triple);
    return chunk;
}

void AddText(ChunkNode* parent, uint32_t id, const std::string& text) {
    if (ChunkPayload3ds* payload = AddWithPayload(parent, id)) payload->AddText(text);
}

// Payload numbers are kept in 32 bits, so the mask brings the value into the range of a word: -1
// passed as a uint32_t is stored as 0xFFFF.
void AddWord(ChunkNode* parent, uint32_t id, uint32_t value) {
    if (ChunkPayload3ds* payload = AddWithPayload(parent, id)) payload->AddNumber(value & 0xFFFF);
}

void AddColourBytes(ChunkNode* parent, uint32_t id, const Point3ds& colour) {
    if (ChunkPayload3ds* payload = AddWithPayload(parent, id))
        for (float component : colour) payload->AddNumber(ColourByte(component));
}

// A holder chunk with an INT_PERCENTAGE inside.
ChunkNode* AddPercentage(ChunkNode* parent, uint32_t id, uint32_t percent) {
    // The holder gets no payload of its own; the value sits in its child chunk.
    ChunkNode* holder = Add(parent, id);
    AddWord(holder, INT_PERCENTAGE, percent);
    return holder;
}

// Checks the database against the kinds that an operation accepts.
bool Accepts(Database3ds* database, std::initializer_list<int> kinds) {
    // The tests run from the outside in, since each one reads through what the one before has
    // checked. Each failure pushes its own error, so callers simply return on false.
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return false;
    }
    if (!database->top) {
        PushError3ds(ERR_INVALID_DATABASE);
        return false;
    }
    const int kind = GetDatabaseKind3ds(database);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
        PushError3ds(ERR_WRONG_DATABASE);
        return false;
    }
    return true;
}

ChunkNode* FindOrAddMeshData(Database3ds* database) {
    // The whole tree below the top chunk is searched, not just its direct children. A section that
    // has to be created goes directly under the top.
    if (ChunkNode* data = FindInSubtree3ds(database->top.get(), MDATA)) return data;
    return Add(database->top.get(), MDATA);
}

// The named object of the name, emptied for reuse (its extension data copied aside first
// when asked), or a new one in MDATA.
ChunkNode* ReplaceNamedObject(Database3ds* database, ChunkNode* data, const std::string& name,
                              std::unique_ptr<ChunkNode>* xdata) {
    // The name must already be cut by the caller: it serves both for the lookup and as the stored
    // text, and an uncut name would miss the object that was stored under its shortened form.
    ChunkNode* object = FindNamedObject3ds(database, name.c_str());
    if (object) {
        // The copy has to be taken before the reset below empties the object. It belongs to the
        // caller, who attaches it to the new body.
        if (xdata)
            if (ChunkNode* extension = FindInSubtree3ds(object, XDATA_SECTION))
                *xdata = CopyChunkSubtree3ds(extension);
        ResetChunkNode3ds(object);
        // The emptied node is reused, so it needs its id again before it counts as a named object.
        object->id = NAMED_OBJECT;
    } else {
        object = Add(data, NAMED_OBJECT);
    }
    if (object) NewPayload3ds(object)->AddText(name);
    // The object's name and contents have changed, so a lookup list built earlier no longer
    // describes the tree.
    MarkObjectListDirty3ds(database);
    return object;
}

void InitTrack(TrackData3ds& track, uint32_t count, std::initializer_list<float> value) {
    if (count == 0) return;
    track = TrackData3ds();
    track.keys.assign(count, TrackKey3ds());
    track.values.clear();
    track.values.reserve(size_t(count) * value.size());
    // Values lie flat, one key after the other: two rotation keys give 0, 0, 0, 1, 0, 0, 0, 1. An
    // empty value list, as for morph and hide tracks, leaves the track with keys only.
    for (uint32_t i = 0; i < count; ++i) track.values.insert(track.values.end(), value);
}

// Covers just the part that the motion records share; each initialiser handles its own fields and
// tracks.
void ClearMotionHeader(NodeMotion3ds& motion) {
    motion.name.clear();
    motion.parent.clear();
    motion.flags1 = motion.flags2 = 0;
}

void PutMap(ChunkNode* entry, const MaterialMap3ds& map, const TextureMap3ds& texture) {
    // A map without a name is not in use, so its procedural data is not written either.
    if (texture.name.empty()) return;
    ChunkNode* chunk = Add(entry, map.map);
    PutTextureMap3ds(chunk, texture);
    // A bump map carries its strength twice: rounded in the INT_PERCENTAGE that PutTextureMap3ds
    // has added, and truncated here. For 0.29f these are 29 and 28.
    if (map.map == MAT_BUMPMAP) AddWord(chunk, MAT_BUMP_PERCENT, Percent(texture.percent));
    // The procedural data goes into the material entry beside the map chunk, not inside it, and is
    // stored as raw bytes.
    if (!texture.procedural_data.empty())
        if (ChunkPayload3ds* payload = AddWithPayload(entry, map.procedural))
            payload->raw = texture.procedural_data;
}

// Packs the map's options into one word. A map with tiling 3, mirror set and source 4 gives 0x01,
// 0x02 and 0x200, together 0x203.
uint32_t TilingBits(const TextureMap3ds& texture) {
    // Tiling values other than 2 and 3, the default 1 among them, set no bit.
    uint32_t bits = texture.tiling == 2 ? 0x11u : texture.tiling == 3 ? 0x01u : 0u;
    if (texture.ignore_alpha) bits |= 0x100;
    if (texture.filter == 1) bits |= 0x20;
    if (texture.mirror) bits |= 0x02;
    if (texture.negative) bits |= 0x08;
    constexpr uint32_t SOURCES[] = {0, 0x40, 0x80, 0xC0, 0x200};
    // The range test guards the table index; source 0 and unknown sources add no bits. Source 3
    // sets both the bit of source 1 and that of source 2.
    if (texture.source >= 1 && texture.source <= 4) bits |= SOURCES[texture.source];
    return bits;
}

// Adds the motion's node with its NODE_ID and NODE_HDR to KFDATA.
ChunkNode* AddMotionNode(ChunkNode* keyframer, uint32_t tag, const NodeMotion3ds& motion) {
    ChunkNode* node = Add(keyframer, tag);
    if (!node) return nullptr;
    // The id chunk and the header come first, so that the node is identified before its callers
    // add tracks to it.
    AddNodeIdChunk3ds(node);
    AddNodeHeader3ds(CutName3ds(motion.name, OBJECT_NAME3DS), motion.flags1, motion.flags2,
                     CutName3ds(motion.parent, PARENT_NAME3DS), node);
    return node;
}

void AddTrackIfKeys(uint32_t id, const TrackData3ds& track, ChunkNode* node) {
    // The number of values that each key of the track needs. Morph keys carry names and hide keys
    // carry nothing, hence 0; position-like tracks such as scale take 3.
    const size_t stride = id == FOV_TRACK_TAG || id == HOT_TRACK_TAG || id == FALL_TRACK_TAG ? 1
                          : id == ROT_TRACK_TAG                                              ? 4
                          : id == MORPH_TRACK_TAG || id == HIDE_TRACK_TAG                    ? 0
                                                                                             : 3;
    // A track with too few values is left out as a whole, not written in part: five rotation keys
    // need at least 20 values.
    if (track.keys.empty() || track.values.size() < track.keys.size() * stride) return;
    if (id == MORPH_TRACK_TAG) {
        // Each morph key names its target object, so there must be at least one name per key.
        if (track.names.size() < track.keys.size()) return;
        // The motion is const, so the names are cut in a copy.
        TrackData3ds morph = track;
        for (std::string& name : morph.names) name = CutName3ds(name, MORPH_NAME3DS);
        AddTrack3ds(id, morph, node);
        return;
    }
    TrackData3ds copy = track;
    // Surplus values are dropped so that the value count matches the keys exactly: two scale keys
    // with eight values keep six.
    copy.values.resize(track.keys.size() * stride);
    copy.names.clear();
    AddTrack3ds(id, copy, node);
}

// The keyframer section of a database that accepts motions, or null with the error recorded.
ChunkNode* MotionKeyframer(Database3ds* database) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return nullptr;
    ChunkNode* keyframer = FindOrAddKfData3ds(database->top.get());
    // Marked here once for the motion operations, which go on to add nodes to the section.
    MarkNodeListDirty3ds(database);
    return keyframer;
}

// The target node of a camera or spotlight, added first when its track has keys.
template <typename Motion>
void AddTargetOf(const Motion& motion, bool cameraTarget, ChunkNode* keyframer) {
    // Each target key needs three values. Without a usable track no target node is written, and a
    // spotlight motion without one is not read back.
    if (motion.target.keys.empty() || motion.target.values.size() < motion.target.keys.size() * 3)
        return;
    // The target node carries the name of the camera or light itself, cut to the same length as in
    // the main node, so that the two can be matched.
    AddTargetNode3ds(CutName3ds(motion.target_parent, PARENT_NAME3DS), motion.target,
                     CutName3ds(motion.name, OBJECT_NAME3DS), motion.target_flags1,
                     motion.target_flags2, cameraTarget, keyframer);
}

}  // namespace

bool operator==(const Light3ds& a, const Light3ds& b) {
    // Both pointers are tested before either is followed. A light with a spot part never equals
    // one without.
    const bool sameSpot = (!a.spot && !b.spot) || (a.spot && b.spot && *a.spot == *b.spot);
    return sameSpot && a.name == b.name && a.position == b.position && a.color == b.color &&
           a.multiplier == b.multiplier && a.off == b.off && a.attenuate == b.attenuate &&
           a.inner_range == b.inner_range && a.outer_range == b.outer_range &&
           a.exclude == b.exclude;
}

void InitMesh3ds(MeshObject3ds& mesh, uint16_t vertexCount, uint16_t faceCount, uint32_t arrays) {
    // The reset comes first, so arrays that are not selected end up empty whatever the record held
    // before.
    mesh = MeshObject3ds();
    mesh.vertices.assign(vertexCount, Point3ds{0, 0, 0});
    mesh.faces.assign(faceCount, FaceEntry3ds());
    // Vertices and faces are sized whatever the bits say; the bits matter only for the three
    // arrays from here on. With 0x12 the mesh gets texture vertices and smoothing masks but no
    // vertex flags.
    if (arrays & MESH_TEXTURE_VERTICES3DS)
        mesh.texture_vertices.assign(vertexCount, std::array<float, 2>{0, 0});
    if (arrays & MESH_VERTEX_FLAGS3DS) mesh.vertex_flags.assign(vertexCount, 0);
    if (arrays & MESH_SMOOTHING3DS) mesh.smoothing_groups.assign(faceCount, 0);
}

void InitMaterial3ds(Material3ds& material) { material = Material3ds(); }
void InitTextureMap3ds(TextureMap3ds& map) { map = TextureMap3ds(); }
void InitCamera3ds(Camera3ds& camera) { camera = Camera3ds(); }
void InitBackground3ds(Background3ds& background) { background = Background3ds(); }
void InitMeshSettings3ds(MeshSettings3ds& settings) { settings = MeshSettings3ds(); }
void InitKfSettings3ds(KfSettings3ds& settings) { settings = KfSettings3ds(); }

void InitLight3ds(Light3ds& light) {
    // The spot part is moved out around the reset, since the assignment would destroy it. A
    // spotlight therefore stays a spotlight and keeps its spot values.
    std::unique_ptr<Spotlight3ds> spot = std::move(light.spot);
    light = Light3ds();
    light.spot = std::move(spot);
}

void InitSpotlight3ds(Light3ds& light) {
    InitLight3ds(light);
    // InitLight3ds has carried the old spot part over; it is freed here and replaced by one with
    // default values.
    light.spot = std::make_unique<Spotlight3ds>();
}

void InitCameraMotion3ds(CameraMotion3ds& motion, uint32_t position, uint32_t fov, uint32_t roll,
                         uint32_t target) {
    ClearMotionHeader(motion);
    motion.target_parent.clear();
    // The length of each value list equals the stride that AddTrackIfKeys expects for the track,
    // so a freshly initialised track passes its length test. A new track needs the same agreement.
    InitTrack(motion.position, position, {0, 0, 0});
    InitTrack(motion.fov, fov, {60});
    InitTrack(motion.roll, roll, {0});
    InitTrack(motion.target, target, {0, 0, 0});
}

void InitOmnilightMotion3ds(OmnilightMotion3ds& motion, uint32_t position, uint32_t color) {
    ClearMotionHeader(motion);
    InitTrack(motion.position, position, {0, 0, 0});
    InitTrack(motion.color, color, {1, 1, 1});
}

void InitSpotlightMotion3ds(SpotlightMotion3ds& motion, uint32_t position, uint32_t color,
                            uint32_t hotspot, uint32_t falloff, uint32_t roll, uint32_t target) {
    ClearMotionHeader(motion);
    motion.target_parent.clear();
    InitTrack(motion.position, position, {0, 0, 0});
    InitTrack(motion.color, color, {0, 0, 0});
    InitTrack(motion.hotspot, hotspot, {90});
    InitTrack(motion.falloff, falloff, {90});
    InitTrack(motion.roll, roll, {0});
    InitTrack(motion.target, target, {0, 0, 0});
}

void InitObjectMotion3ds(ObjectMotion3ds& motion, uint32_t position, uint32_t rotation,
                         uint32_t scale, uint32_t morph, uint32_t hide) {
    ClearMotionHeader(motion);
    motion.instance.clear();
    motion.pivot = motion.bound_min = motion.bound_max = Point3ds{0, 0, 0};
    motion.morph_smoothing = 24;
    InitTrack(motion.position, position, {0, 0, 0});
    // Rotation keys hold four values, the other valued tracks of an object three.
    InitTrack(motion.rotation, rotation, {0, 0, 0, 1});
    InitTrack(motion.scale, scale, {1, 1, 1});
    InitTrack(motion.morph, morph, {});
    // AddTrackIfKeys drops a morph track with fewer names than keys, so each key gets a one-space
    // placeholder until the caller fills in the real name.
    if (morph != 0) motion.morph.names.assign(morph, " ");
    InitTrack(motion.hide, hide, {});
}

void PutMesh3ds(Database3ds* database, const MeshObject3ds& mesh) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return;
    ChunkNode* data = FindOrAddMeshData(database);
    // Holds the old object's extension data while the object is rebuilt; it is attached at the
    // very end.
    std::unique_ptr<ChunkNode> xdata;
    ChunkNode* object =
        ReplaceNamedObject(database, data, CutName3ds(mesh.name, OBJECT_NAME3DS), &xdata);
    ChunkNode* body = Add(object, N_TRI_OBJECT);
    if (!body) return;
    // Empty arrays get no chunk at all, rather than one with a count of 0.
    if (!mesh.vertices.empty()) {
        ChunkPayload3ds* points = AddWithPayload(body, POINT_ARRAY);
        // The count field has 16 bits, so it matches the entries that follow only up to 65535
        // vertices. The same limit holds for the other counted arrays below.
        points->AddNumber(uint32_t(mesh.vertices.size()) & 0xFFFF);
        for (const Point3ds& vertex : mesh.vertices) AddTriple(points, vertex);
    }
    if (!mesh.texture_vertices.empty()) {
        ChunkPayload3ds* uv = AddWithPayload(body, TEX_VERTS);
        uv->AddNumber(uint32_t(mesh.texture_vertices.size()) & 0xFFFF);
        for (const auto& pair : mesh.texture_vertices) AddReals(uv, {pair[0], pair[1]});
    }
    if (mesh.use_texture_info) {
        ChunkPayload3ds* info = AddWithPayload(body, MESH_TEXTURE_INFO);
        // Going through uint16_t prevents sign extension: a map type of -1 is stored as 0xFFFF,
        // not as 0xFFFFFFFF.
        info->AddNumber(uint16_t(mesh.map_type));
        AddReals(info, {mesh.tile_x, mesh.tile_y, mesh.icon_x, mesh.icon_y, mesh.icon_z,
                        mesh.icon_scaling});
        for (float value : mesh.map_matrix) info->AddReal(value);
        AddReals(info, {mesh.planar_width, mesh.planar_height, mesh.cylinder_height});
    }
    if (!mesh.vertex_flags.empty()) {
        ChunkPayload3ds* flags = AddWithPayload(body, POINT_FLAG_ARRAY);
        flags->AddNumber(uint32_t(mesh.vertex_flags.size()) & 0xFFFF);
        for (uint16_t flag : mesh.vertex_flags) flags->AddNumber(flag);
    }
    // The matrix and the colour are written for every mesh, even one without vertices or faces.
    ChunkPayload3ds* matrix = AddWithPayload(body, MESH_MATRIX);
    for (float value : mesh.mesh_matrix) matrix->AddReal(value);
    AddWithPayload(body, MESH_COLOR)->AddNumber(mesh.mesh_color);
    // Material groups, smoothing masks and the box map are children of the face array, so a mesh
    // without faces writes none of them.
    if (!mesh.faces.empty()) {
        ChunkNode* faces = Add(body, FACE_ARRAY);
        ChunkPayload3ds* payload = NewPayload3ds(faces);
        payload->AddNumber(uint32_t(mesh.faces.size()) & 0xFFFF);
        for (const FaceEntry3ds& face : mesh.faces)
            for (uint16_t value : {face.v1, face.v2, face.v3, face.flags})
                payload->AddNumber(value);
        for (const MaterialGroup3ds& group : mesh.groups) {
            ChunkPayload3ds* entry = AddWithPayload(faces, MSH_MAT_GROUP);
            entry->AddText(CutName3ds(group.name, MATERIAL_NAME3DS));
            entry->AddNumber(uint32_t(group.faces.size()) & 0xFFFF);
            for (uint16_t face : group.faces) entry->AddNumber(face);
        }
        if (!mesh.smoothing_groups.empty()) {
            ChunkPayload3ds* smoothing = AddWithPayload(faces, SMOOTH_GROUP);
            smoothing->numbers = mesh.smoothing_groups;
            // The chunk stores no count of its own, so there must be exactly one mask per face.
            // Three masks for five faces are padded with two zeros, and surplus masks are cut.
            smoothing->numbers.resize(mesh.faces.size(), 0);
        }
        if (mesh.use_box_map) {
            ChunkPayload3ds* box = AddWithPayload(faces, MSH_BOXMAP);
            for (const std::string& name : mesh.box_map)
                box->AddText(CutName3ds(name, MATERIAL_NAME3DS));
        }
    }
    // The procedural name is written only along with data; a name on its own is dropped.
    if (!mesh.procedural_data.empty()) {
        AddText(body, PROC_NAME, CutName3ds(mesh.procedural_name, PROCEDURAL_NAME3DS));
        AddWithPayload(body, PROC_DATA)->raw = mesh.procedural_data;
    }
    // These chunks have no payload: their presence alone means that the flag is set. The
    // procedural flag also needs data, in step with the chunks above.
    const struct {
        uint16_t id;
        bool set;
    } flags[] = {{OBJ_HIDDEN, mesh.hidden},
                 {OBJ_VIS_LOFTER, mesh.vis_lofter},
                 {OBJ_MATTE, mesh.matte},
                 {OBJ_DOESNT_CAST, mesh.doesnt_cast},
                 {OBJ_FAST, mesh.fast},
                 {OBJ_DONT_RCVSHADOW, mesh.dont_receive_shadow},
                 {OBJ_FROZEN, mesh.frozen},
                 {OBJ_PROCEDURAL, mesh.procedural && !mesh.procedural_data.empty()}};
    // The flag chunks belong to the named object, beside the triangle body and not inside it.
    for (const auto& flag : flags)
        if (flag.set) Add(object, flag.id);
    // The saved extension data goes under the new body; the move hands its ownership to the tree.
    if (xdata) InsertChildByRank3ds(body, std::move(xdata));
}

void PutTextureMap3ds(ChunkNode* map, const TextureMap3ds& texture) {
    if (!map) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (texture.name.empty()) return;
    // Rounded here, while the material's own percentages are mostly truncated.
    AddWord(map, INT_PERCENTAGE, Percent(texture.percent, true));
    AddText(map, MAT_MAPNAME, CutName3ds(texture.name, MAP_NAME3DS));
    // Written even when no option is set, unlike the chunks below, which appear only for values
    // that differ from the defaults.
    AddWord(map, MAT_MAP_TILING, TilingBits(texture));
    const auto addReal = [&](uint32_t id, float value) { AddValueChunk3ds(map, id, Bits(value)); };
    // Scales are written as a pair: if only the u scale is 2, the v scale of 1 is stored too. The
    // offsets work in the same way.
    if (texture.u_scale != 1 || texture.v_scale != 1) {
        addReal(MAT_MAP_USCALE, texture.u_scale);
        addReal(MAT_MAP_VSCALE, texture.v_scale);
    }
    if (texture.u_offset != 0 || texture.v_offset != 0) {
        addReal(MAT_MAP_UOFFSET, texture.u_offset);
        addReal(MAT_MAP_VOFFSET, texture.v_offset);
    }
    if (texture.rotation != 0) addReal(MAT_MAP_ANG, texture.rotation);
    if (texture.blur != 0) addReal(MAT_MAP_TEXBLUR, texture.blur);
    // The tints are tied to the source: 2 and 3 use the two general tints, 4 uses one tint per
    // colour channel, and the others store none.
    if (texture.source == 2 || texture.source == 3) {
        AddColourBytes(map, MAT_MAP_COL1, texture.tint_1);
        AddColourBytes(map, MAT_MAP_COL2, texture.tint_2);
    }
    if (texture.source == 4) {
        AddColourBytes(map, MAT_MAP_RCOL, texture.red_tint);
        AddColourBytes(map, MAT_MAP_GCOL, texture.green_tint);
        AddColourBytes(map, MAT_MAP_BCOL, texture.blue_tint);
    }
}

void PutMaterial3ds(Database3ds* database, const Material3ds& material) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS, MATERIAL_DB3DS})) return;
    // In a material library the entries sit directly under the top chunk; in the other kinds they
    // belong to the mesh-data section, which is added when absent.
    ChunkNode* section = GetDatabaseKind3ds(database) == MATERIAL_DB3DS
                             ? database->top.get()
                             : FindOrAddMeshData(database);
    // Cut before the lookup, so that a long name finds the entry stored under its shortened form
    // instead of adding a second one.
    const std::string name = CutName3ds(material.name, MATERIAL_NAME3DS);
    ChunkNode* entry = FindMaterialEntry3ds(database, name.c_str());
    if (entry) {
        ResetChunkNode3ds(entry);
        entry->id = MAT_ENTRY;
    } else {
        entry = Add(section, MAT_ENTRY);
    }
    MarkMaterialListDirty3ds(database);
    if (!entry) return;
    AddText(entry, MAT_NAME, name);
    // Each colour is stored twice with the same bytes, once as a plain and once as a linear colour
    // chunk.
    for (const auto& [id, colour] :
         {std::pair{MAT_AMBIENT, material.ambient}, std::pair{MAT_DIFFUSE, material.diffuse},
          std::pair{MAT_SPECULAR, material.specular}}) {
        ChunkNode* holder = Add(entry, id);
        AddColourBytes(holder, COLOR_24, colour);
        AddColourBytes(holder, LIN_COLOR_24, colour);
    }
    AddPercentage(entry, MAT_SHININESS, Percent(material.shininess));
    AddPercentage(entry, MAT_SHIN2PCT, Percent(material.shininess_strength));
    AddPercentage(entry, MAT_TRANSPARENCY, Percent(material.transparency));
    const float falloff = material.transparency_falloff;
    // A percentage chunk takes the magnitude only, and the sign travels as a separate empty chunk:
    // -0.25 writes 25 and adds MAT_XPFALLIN.
    AddPercentage(entry, MAT_XPFALL, Percent(std::fabs(falloff), true));
    if (falloff < 0) Add(entry, MAT_XPFALLIN);
    AddPercentage(entry, MAT_REFBLUR, Percent(material.reflection_blur));
    AddWord(entry, MAT_SHADING, uint32_t(material.shading));
    AddPercentage(entry, MAT_SELF_ILPCT, Percent(material.self_illumination));
    if (material.two_sided) Add(entry, MAT_TWO_SIDE);
    AddValueChunk3ds(entry, MAT_WIRESIZE, Bits(material.wire_size));
    for (const auto& [id, set] :
         {std::pair{MAT_USE_REFBLUR, material.use_reflection_blur},
          std::pair{MAT_USE_XPFALL, material.use_falloff},
          std::pair{MAT_SELF_ILLUM, material.self_illum},
          std::pair{MAT_ADDITIVE, material.additive}, std::pair{MAT_WIRE, material.wire},
          std::pair{MAT_WIREABS, material.wire_absolute}, std::pair{MAT_FACEMAP, material.face_map},
          std::pair{MAT_PHONGSOFT, material.soften}})
        if (set) Add(entry, id);
    // The table pairs each map's chunk ids with a pointer to the member of Material3ds that holds
    // it, so a further plain map needs a table entry and no code here.
    for (int m = 0; m < PLAIN_MAPS3DS; ++m) {
        const MaterialMap3ds& map = MATERIAL_MAPS3DS[m];
        PutMap(entry, map, material.*map.field);
    }
    // Reflection does not go through PutMap, which would skip a map without a name: automatic
    // reflection needs the map chunk even then. Only the strength and the name are stored.
    if (!material.reflection.name.empty() || material.auto_reflection) {
        ChunkNode* reflection = Add(entry, MAT_REFLMAP);
        AddWord(reflection, INT_PERCENTAGE, Percent(material.reflection.percent));
        AddText(reflection, MAT_MAPNAME, CutName3ds(material.reflection.name, MAP_NAME3DS));
    }
    PutMap(entry, REFLECTION_MASK3DS, material.reflection_mask);
    if (material.auto_reflection) {
        // The base value is 1, or 9 with option 8; option 16 then gives 0x11 or 0x19.
        uint32_t bits = material.auto_reflection_option8 ? 9u : 1u;
        if (material.auto_reflection_option16) bits |= 0x11;
        ChunkPayload3ds* cubic = AddWithPayload(entry, MAT_ACUBIC);
        // The payload is five numbers in a fixed order: two zeros, the option bits, the size and
        // the frame step.
        for (uint32_t value : {0u, 0u, bits, uint32_t(material.auto_reflection_size),
                               uint32_t(material.auto_reflection_nth_frame)})
            cubic->AddNumber(value);
    }
}

void PutCamera3ds(Database3ds* database, const Camera3ds& camera) {
    if (!Accepts(database, {MESH_DB3DS})) return;
    ChunkNode* data = FindOrAddMeshData(database);
    const std::string name = CutName3ds(camera.name, OBJECT_NAME3DS);
    std::unique_ptr<ChunkNode> xdata;
    // Differs from ReplaceNamedObject: the old node is only emptied, and the camera goes into a
    // newly added one. The extension data is copied before the reset here too.
    if (ChunkNode* old = FindNamedObject3ds(database, name.c_str())) {
        if (ChunkNode* extension = FindInSubtree3ds(old, XDATA_SECTION))
            xdata = CopyChunkSubtree3ds(extension);
        ResetChunkNode3ds(old);
    }
    ChunkNode* object = Add(data, NAMED_OBJECT);
    NewPayload3ds(object)->AddText(name);
    MarkObjectListDirty3ds(database);
    // Children of the camera are appended, not inserted by rank, so the order of these calls
    // decides the order in the tree: cone flag, ranges, extension data.
    ChunkNode* body = AppendChildNode3ds(object, NewChunkNodeOfId3ds(N_CAMERA));
    ChunkPayload3ds* payload = NewPayload3ds(body);
    AddTriple(payload, camera.position);
    AddTriple(payload, camera.target);
    // The field of view is stored as 2400 divided by the angle, so 45 becomes about 53.33. An
    // angle of 0 is stored as 0 to avoid the division.
    AddReals(payload, {camera.roll, camera.fov != 0 ? 2400.0f / camera.fov : 0.0f});
    if (camera.see_cone) AppendChildNode3ds(body, NewChunkNodeOfId3ds(CAM_SEE_CONE));
    ChunkNode* ranges = AppendChildNode3ds(body, NewChunkNodeOfId3ds(CAM_RANGES));
    AddReals(NewPayload3ds(ranges), {camera.near_range, camera.far_range});
    if (xdata) AppendChildNode3ds(body, std::move(xdata));
}

ChunkNode* AddValueChunk3ds(ChunkNode* parent, uint32_t id, uint32_t value) {
    ChunkNode* chunk = Add(parent, id);
    if (chunk) NewPayload3ds(chunk)->AddNumber(value);
    return chunk;
}

void PutLight3ds(Database3ds* database, const Light3ds& light) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return;
    ChunkNode* data = FindOrAddMeshData(database);
    // The null argument means that a replaced light does not keep its extension data, unlike a
    // mesh or camera.
    ChunkNode* object =
        ReplaceNamedObject(database, data, CutName3ds(light.name, OBJECT_NAME3DS), nullptr);
    // The position is the payload of the light's body chunk itself; everything else about the
    // light becomes a child of that chunk.
    ChunkNode* body = AddTripleChunk(object, N_DIRECT_LIGHT, light.position);
    if (!body) return;
    AddTripleChunk(body, COLOR_F, light.color);
    AddValueChunk3ds(body, DL_OUTER_RANGE, Bits(light.outer_range));
    AddValueChunk3ds(body, DL_INNER_RANGE, Bits(light.inner_range));
    AddValueChunk3ds(body, DL_MULTIPLIER, Bits(light.multiplier));
    if (light.off) Add(body, DL_OFF);
    if (light.attenuate) Add(body, DL_ATTENUATE);
    // One chunk per excluded object, with the names stored uncut.
    for (const std::string& name : light.exclude) AddText(body, DL_EXCLUDE, name);
    // Without a spot part the light is an omnilight and is complete at this point.
    if (!light.spot) return;
    const Spotlight3ds& s = *light.spot;
    ChunkNode* spot = Add(body, DL_SPOTLIGHT);
    ChunkPayload3ds* cone = NewPayload3ds(spot);
    // The payload of the spot chunk is five reals: the target point, the hotspot and the falloff.
    AddTriple(cone, s.target);
    AddReals(cone, {s.hotspot, s.falloff});
    AddValueChunk3ds(spot, DL_SPOT_ROLL, Bits(s.roll));
    if (s.aspect != 1) AddValueChunk3ds(spot, DL_SPOT_ASPECT, Bits(s.aspect));
    if (s.shadowed) Add(spot, DL_SHADOWED);
    if (s.ray_traced) Add(spot, DL_RAYSHAD);
    AddValueChunk3ds(spot, DL_RAY_BIAS, Bits(s.ray_bias));
    // The light's own shadow values are stored only when it uses them; otherwise bias, filter and
    // map size are not written. The flag and the values are two separate chunks.
    if (s.local_shadow) {
        Add(spot, DL_LOCAL_SHADOW);
        ChunkPayload3ds* shadow = AddWithPayload(spot, DL_LOCAL_SHADOW2);
        AddReals(shadow, {s.shadow_bias, s.shadow_filter});
        shadow->AddNumber(uint16_t(s.shadow_map_size));
    }
    if (s.rectangular) Add(spot, DL_SPOT_RECTANGULAR);
    if (s.see_cone) Add(spot, DL_SEE_CONE);
    if (s.overshoot) Add(spot, DL_SPOT_OVERSHOOT);
    // The presence of the chunk stands for the projector flag, so a name is not written while the
    // flag is off.
    if (s.projector) AddText(spot, DL_SPOT_PROJECTOR, s.projector_name);
}

void PutBackground3ds(Database3ds* database, const Background3ds& background) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return;
    ChunkNode* data = FindOrAddMeshData(database);
    // Existing chunks are reused, so putting a background again does not pile up duplicates.
    NewPayload3ds(ReuseOrAddChild3ds(data, BIT_MAP))->AddText(background.bitmap);
    ChunkNode* solid = ReuseOrAddChild3ds(data, SOLID_BGND);
    AddTripleChunk(solid, COLOR_F, background.solid);
    AddTripleChunk(solid, LIN_COLOR_F, background.solid);
    ChunkNode* gradient = ReuseOrAddChild3ds(data, V_GRADIENT);
    NewPayload3ds(gradient)->AddReal(background.gradient_midpoint);
    // The three stops share the same two chunk ids and only their order tells them apart. They are
    // therefore appended strictly as top, middle, bottom, with the plain and the linear colour
    // next to each other.
    for (const Point3ds* colour :
         {&background.gradient_top, &background.gradient_middle, &background.gradient_bottom}) {
        AddTriple(NewPayload3ds(AppendChildNode3ds(gradient, NewChunkNodeOfId3ds(COLOR_F))),
                  *colour);
        AddTriple(NewPayload3ds(AppendChildNode3ds(gradient, NewChunkNodeOfId3ds(LIN_COLOR_F))),
                  *colour);
    }
    // At most one of the three selector chunks should mark the background in use, so an existing
    // one is looked for under any of the ids before a new one is added.
    ChunkNode* use = nullptr;
    for (uint32_t id : {USE_BIT_MAP, USE_SOLID_BGND, USE_V_GRADIENT})
        if (!use) use = FindAmongSiblings3ds(data->Child(0), id);
    // Emptied before the kind is tested, so a kind outside 1 to 3 clears the earlier selection and
    // sets no new one.
    if (use) ResetChunkNode3ds(use);
    // Indexed by the kind: 1 is the solid colour, 2 the gradient, 3 the bitmap. Entry 0 only fills
    // the place, as the range test below returns before it could be used.
    constexpr uint32_t USE_IDS[] = {0, USE_SOLID_BGND, USE_V_GRADIENT, USE_BIT_MAP};
    if (background.kind < 1 || background.kind > 3) return;
    if (use)
        use->id = USE_IDS[background.kind];
    else
        Add(data, USE_IDS[background.kind]);
}

void PutMeshSettings3ds(Database3ds* database, const MeshSettings3ds& settings) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return;
    ChunkNode* data = FindOrAddMeshData(database);
    // Only makes sure that the chunk exists; no value is written to it here.
    ReuseOrAddChild3ds(data, MESH_VERSION);
    // Stores one 4-byte value in a reused or new chunk. Reals must come in through Bits, integers
    // as they are.
    const auto value = [&](uint32_t id, uint32_t bits) {
        NewPayload3ds(ReuseOrAddChild3ds(data, id))->AddNumber(bits);
    };
    value(MASTER_SCALE, Bits(settings.master_scale));
    value(LO_SHADOW_BIAS, Bits(settings.shadow_bias));
    value(SHADOW_MAP_SIZE, uint16_t(settings.shadow_map_size));
    value(SHADOW_FILTER, Bits(settings.shadow_filter));
    value(RAY_BIAS, Bits(settings.ray_bias));
    AddTriple(NewPayload3ds(ReuseOrAddChild3ds(data, O_CONSTS)), settings.origin_constants);
    ChunkNode* ambient = ReuseOrAddChild3ds(data, AMBIENT_LIGHT);
    AddTripleChunk(ambient, COLOR_F, settings.ambient_light);
    AddTripleChunk(ambient, LIN_COLOR_F, settings.ambient_light);
}

void PutKfHeader3ds(Database3ds* database, const KfSettings3ds& settings) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return;
    ChunkNode* keyframer = FindOrAddKfData3ds(database->top.get());
    ChunkNode* header = nullptr;
    ChunkNode* time = nullptr;
    // Takes the first chunk of each id; later duplicates are left alone.
    for (const auto& child : keyframer->children) {
        if (child->id == KFHDR && !header) header = child.get();
        if (child->id == KFCURTIME && !time) time = child.get();
    }
    ChunkPayload3ds* payload = header ? LoadPayload3ds(header) : nullptr;
    if (payload) {
        // An existing header keeps its first number and its text, and only the length is replaced.
        // The resize makes sure that index 1 exists even in a short header.
        payload->numbers.resize(2, 0);
        payload->numbers[1] = uint32_t(settings.anim_length);
    } else {
        // A header whose payload cannot be loaded is emptied, and a complete new one is written
        // instead.
        if (header) ResetChunkNode3ds(header);
        payload = AddWithPayload(keyframer, KFHDR);
        // The text is kept apart from the numbers, so the length added last becomes the second
        // number, the one that the branch above updates.
        payload->AddNumber(5);
        payload->AddText("");
        payload->AddNumber(uint32_t(settings.anim_length));
    }
    if (ChunkPayload3ds* current = time ? LoadPayload3ds(time) : nullptr)
        current->numbers.assign(1, uint32_t(settings.current_frame));
    else
        AddValueChunk3ds(keyframer, KFCURTIME, uint32_t(settings.current_frame));
}

void PutKfSegment3ds(Database3ds* database, const KfSettings3ds& settings) {
    if (!Accepts(database, {MESH_DB3DS, PROJECT_DB3DS})) return;
    ChunkNode* keyframer = FindOrAddKfData3ds(database->top.get());
    // A segment that is not in use is expressed by having no segment chunk, so one left from
    // earlier is emptied and the begin and end values are ignored.
    if (settings.use_segment == 0) {
        if (ChunkNode* segment = FindAmongSiblings3ds(keyframer->Child(0), KFSEG))
            ResetChunkNode3ds(segment);
        return;
    }
    ChunkPayload3ds* payload = NewPayload3ds(ReuseOrAddChild3ds(keyframer, KFSEG));
    payload->AddNumber(uint32_t(settings.segment_begin));
    payload->AddNumber(uint32_t(settings.segment_end));
}

void PutKfSettings3ds(Database3ds* database, const KfSettings3ds& settings) {
    PutKfHeader3ds(database, settings);
    // If the header was refused, the segment would fail on the same check and push its error a
    // second time.
    if (!ErrorPending3ds()) PutKfSegment3ds(database, settings);
}

void PutCameraMotion3ds(Database3ds* database, const CameraMotion3ds& motion) {
    // Tested ahead of MotionKeyframer, which would also let a project database through. A null
    // database goes on to it, so that the error for a missing argument is pushed there.
    if (database && GetDatabaseKind3ds(database) != MESH_DB3DS) {
        PushError3ds(ERR_INVALID_DATA);
        return;
    }
    ChunkNode* keyframer = MotionKeyframer(database);
    if (!keyframer) return;
    // The target node is added before the camera node.
    AddTargetOf(motion, true, keyframer);
    ChunkNode* node = AddMotionNode(keyframer, CAMERA_NODE_TAG, motion);
    AddPositionTrack3ds(motion.position, node);
    AddTrackIfKeys(FOV_TRACK_TAG, motion.fov, node);
    // The roll track is optional and is left out without keys, while the position track is handed
    // on whatever it holds.
    if (!motion.roll.keys.empty()) AddRollTrack3ds(motion.roll, node);
}

void PutOmnilightMotion3ds(Database3ds* database, const OmnilightMotion3ds& motion) {
    ChunkNode* keyframer = MotionKeyframer(database);
    if (!keyframer) return;
    ChunkNode* node = AddMotionNode(keyframer, LIGHT_NODE_TAG, motion);
    AddPositionTrack3ds(motion.position, node);
    AddColorTrack3ds(motion.color, node);
}

void PutSpotlightMotion3ds(Database3ds* database, const SpotlightMotion3ds& motion) {
    ChunkNode* keyframer = MotionKeyframer(database);
    if (!keyframer) return;
    // As for a camera, but the false marks the node as a spotlight's target.
    AddTargetOf(motion, false, keyframer);
    ChunkNode* node = AddMotionNode(keyframer, SPOTLIGHT_NODE_TAG, motion);
    AddPositionTrack3ds(motion.position, node);
    AddColorTrack3ds(motion.color, node);
    AddTrackIfKeys(HOT_TRACK_TAG, motion.hotspot, node);
    AddTrackIfKeys(FALL_TRACK_TAG, motion.falloff, node);
    if (!motion.roll.keys.empty()) AddRollTrack3ds(motion.roll, node);
}

void PutObjectMotion3ds(Database3ds* database, const ObjectMotion3ds& motion) {
    ChunkNode* keyframer = MotionKeyframer(database);
    if (!keyframer) return;
    ChunkNode* node = AddMotionNode(keyframer, OBJECT_NODE_TAG, motion);
    if (!node) return;
    if (!motion.instance.empty())
        AddText(node, INSTANCE_NAME, CutName3ds(motion.instance, INSTANCE_NAME3DS));
    AddTripleChunk(node, PIVOT, motion.pivot);
    // Only dummy objects store their bounds, as they have no mesh to take them from. The uncut
    // name is compared, which is enough because the marker's eight characters fit the field.
    if (motion.name == DUMMY_OBJECT) {
        ChunkPayload3ds* box = AddWithPayload(node, BOUNDBOX);
        AddTriple(box, motion.bound_min);
        AddTriple(box, motion.bound_max);
    }
    // Bit 0x02 of the second flag word decides whether the smoothing angle is written; without it
    // the value in the record is dropped.
    if (motion.flags2 & 0x02) AddValueChunk3ds(node, MORPH_SMOOTH, Bits(motion.morph_smoothing));
    AddPositionTrack3ds(motion.position, node);
    AddTrackIfKeys(ROT_TRACK_TAG, motion.rotation, node);
    AddTrackIfKeys(SCL_TRACK_TAG, motion.scale, node);
    // The morph and hide tracks carry no values: the first is checked by its names, the second
    // needs only keys.
    AddTrackIfKeys(MORPH_TRACK_TAG, motion.morph, node);
    AddTrackIfKeys(HIDE_TRACK_TAG, motion.hide, node);
}

}  // namespace QOR::Fbx

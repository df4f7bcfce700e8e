// The records through which the 3DS reader and writer exchange objects with the chunk
// toolkit: mesh objects, materials with their texture maps, lights, cameras, the background,
// the mesh settings, the keyframer settings and the four keyframer motion records. A getting
// operation copies one object's chunks and turns the copy into a record; names longer than a
// record's field are cut to it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fbx/formats/3ds/ChunkNode.h"
#include "fbx/formats/3ds/Database3ds.h"

namespace QOR::Fbx {

using Point3ds = std::array<float, 3>;
using Matrix3ds = std::array<float, 12>;

struct MaterialGroup3ds {
    std::string name;  // at most 16 characters
    std::vector<uint16_t> faces;

    bool operator==(const MaterialGroup3ds&) const = default;
};

struct MeshObject3ds {
    std::string name;  // at most 10 characters
    bool hidden = false, vis_lofter = false, matte = false, doesnt_cast = false, fast = false,
         dont_receive_shadow = false, frozen = false;
    std::vector<Point3ds> vertices;
    std::vector<uint16_t> vertex_flags;
    std::vector<std::array<float, 2>> texture_vertices;
    bool use_texture_info = false;
    int16_t map_type = 0;
    float tile_x = 1, tile_y = 1;
    float icon_x = 0, icon_y = 0, icon_z = 0, icon_scaling = 1;
    Matrix3ds map_matrix{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    float planar_width = 1, planar_height = 1, cylinder_height = 1;
    Matrix3ds mesh_matrix{};
    std::vector<FaceEntry3ds> faces;
    std::vector<uint32_t> smoothing_groups;  // one mask per face, or empty
    bool use_box_map = false;
    std::array<std::string, 6> box_map;
    uint8_t mesh_color = 0;
    std::vector<MaterialGroup3ds> groups;
    bool procedural = false;
    std::string procedural_name;
    std::vector<uint8_t> procedural_data;

    bool operator==(const MeshObject3ds&) const = default;
};

struct TextureMap3ds {
    std::string name;  // the map's file name; empty when the map is not used
    float percent = 0;
    int32_t tiling = 1;
    bool ignore_alpha = false;
    int32_t filter = 0;
    float blur = 0;
    bool mirror = false, negative = false;
    float u_scale = 1, v_scale = 1, u_offset = 0, v_offset = 0, rotation = 0;
    int32_t source = 0;
    Point3ds tint_1{0, 0, 0}, tint_2{1, 1, 1};
    Point3ds red_tint{1, 0, 0}, green_tint{0, 1, 0}, blue_tint{0, 0, 1};
    std::vector<uint8_t> procedural_data;

    bool operator==(const TextureMap3ds&) const = default;
};

struct Material3ds {
    std::string name;  // at most 16 characters
    Point3ds ambient{}, diffuse{}, specular{};
    float shininess = 0, shininess_strength = 0, reflection_blur = 0, transparency = 0,
          transparency_falloff = 0, self_illumination = 0;
    float wire_size = 1;
    int32_t shading = 3;
    bool use_reflection_blur = false, use_falloff = false, two_sided = false, self_illum = false,
         additive = false, wire = false, wire_absolute = false, face_map = false, soften = false;
    TextureMap3ds texture, texture_mask, texture2, texture2_mask, opacity, opacity_mask, bump,
        bump_mask, specular_map, specular_mask, shininess_map, shininess_mask, self_illum_map,
        self_illum_mask, reflection;
    bool auto_reflection = false, auto_reflection_option8 = false, auto_reflection_option16 = false;
    int32_t auto_reflection_size = 100, auto_reflection_nth_frame = 1;
    TextureMap3ds reflection_mask;

    bool operator==(const Material3ds&) const = default;
};

struct Camera3ds {
    std::string name;
    Point3ds position{0, 0, 0}, target{1, 1, 1};
    float roll = 0, fov = 45;
    bool see_cone = false;
    float near_range = 10, far_range = 1000;

    bool operator==(const Camera3ds&) const = default;
};

struct Spotlight3ds {
    Point3ds target{1, 1, 1};
    float hotspot = 44, falloff = 45, roll = 0, aspect = 1;
    bool shadowed = false;
    int32_t ray_traced = 0;
    bool local_shadow = false;
    float shadow_bias = 1, shadow_filter = 3;
    int16_t shadow_map_size = 512;
    float ray_bias = 1;
    int32_t rectangular = 0;
    bool see_cone = false, overshoot = false, projector = false;
    std::string projector_name;

    bool operator==(const Spotlight3ds&) const = default;
};

struct Light3ds {
    std::string name;
    Point3ds position{0, 0, 0};
    Point3ds color{0.708852f, 0.708852f, 0.708852f};
    float multiplier = 1;
    bool off = false, attenuate = false;
    float inner_range = 10, outer_range = 100;
    std::vector<std::string> exclude;
    std::unique_ptr<Spotlight3ds> spot;
};

struct Background3ds {
    std::string bitmap;
    Point3ds solid{};
    float gradient_midpoint = 0.5f;
    Point3ds gradient_top{}, gradient_middle{}, gradient_bottom{};
    int32_t kind = 0;

    bool operator==(const Background3ds&) const = default;
};

struct MeshSettings3ds {
    float master_scale = 1, shadow_bias = 1, ray_bias = 1;
    int16_t shadow_map_size = 512;
    float shadow_filter = 3;
    Point3ds ambient_light{0.39216f, 0.39216f, 0.39216f};
    Point3ds origin_constants{0, 0, 0};

    bool operator==(const MeshSettings3ds&) const = default;
};

struct KfSettings3ds {
    int32_t anim_length = 30, current_frame = 0, use_segment = 0, segment_begin = 0,
            segment_end = 30;

    bool operator==(const KfSettings3ds&) const = default;
};

// What every motion record begins with.
struct NodeMotion3ds {
    std::string name;    // at most 10 characters
    std::string parent;  // at most 22 characters
    uint16_t flags1 = 0, flags2 = 0;

    bool operator==(const NodeMotion3ds&) const = default;
};

struct CameraMotion3ds : NodeMotion3ds {
    TrackData3ds position, fov, roll;
    std::string target_parent;
    TrackData3ds target;
    uint16_t target_flags1 = 0, target_flags2 = 0;

    bool operator==(const CameraMotion3ds&) const = default;
};

struct OmnilightMotion3ds : NodeMotion3ds {
    TrackData3ds position, color;

    bool operator==(const OmnilightMotion3ds&) const = default;
};

struct SpotlightMotion3ds : NodeMotion3ds {
    TrackData3ds position, color, hotspot, falloff, roll;
    std::string target_parent;
    TrackData3ds target;
    uint16_t target_flags1 = 0, target_flags2 = 0;

    bool operator==(const SpotlightMotion3ds&) const = default;
};

struct ObjectMotion3ds : NodeMotion3ds {
    Point3ds pivot{0, 0, 0};
    std::string instance;
    Point3ds bound_min{0, 0, 0}, bound_max{0, 0, 0};
    TrackData3ds position, rotation, scale, morph, hide;
    float morph_smoothing = 24;

    bool operator==(const ObjectMotion3ds&) const = default;
};

// A light compares with its spot part, not with the part's address.
bool operator==(const Light3ds& a, const Light3ds& b);

// Array selection bits of InitMesh3ds.
enum MeshArrays3ds : uint32_t {
    MESH_VERTICES3DS = 0x01,
    MESH_TEXTURE_VERTICES3DS = 0x02,
    MESH_FACES3DS = 0x04,
    MESH_GROUPS3DS = 0x08,
    MESH_SMOOTHING3DS = 0x10,
    MESH_PROCEDURAL3DS = 0x20,
    MESH_VERTEX_FLAGS3DS = 0x40,
};

// Initialising operations: each resets the record to its defaults. InitMesh3ds sizes the
// vertex and face arrays (vertices (0, 0, 0), faces (0, 1, 2)) and, by the bits, the texture
// vertices, vertex flags and smoothing masks to match. The motion records take one key count
// per track in record order; a track of count 0 is left empty, the others get zero keys and
// the track's default values.
void InitMesh3ds(MeshObject3ds& mesh, uint16_t vertexCount, uint16_t faceCount, uint32_t arrays);
void InitMaterial3ds(Material3ds& material);
void InitTextureMap3ds(TextureMap3ds& map);
void InitCamera3ds(Camera3ds& camera);
void InitLight3ds(Light3ds& light);
void InitSpotlight3ds(Light3ds& light);
void InitBackground3ds(Background3ds& background);
void InitMeshSettings3ds(MeshSettings3ds& settings);
void InitKfSettings3ds(KfSettings3ds& settings);
void InitCameraMotion3ds(CameraMotion3ds& motion, uint32_t position, uint32_t fov, uint32_t roll,
                         uint32_t target);
void InitOmnilightMotion3ds(OmnilightMotion3ds& motion, uint32_t position, uint32_t color);
void InitSpotlightMotion3ds(SpotlightMotion3ds& motion, uint32_t position, uint32_t color,
                            uint32_t hotspot, uint32_t falloff, uint32_t roll, uint32_t target);
void InitObjectMotion3ds(ObjectMotion3ds& motion, uint32_t position, uint32_t rotation,
                         uint32_t scale, uint32_t morph, uint32_t hide);

// The named objects of the database by what they hold, each list in file order, as the counts
// and the by-index reads below see them (an object holding a mesh and a light is in both). One
// walk over the objects serves every list: a reader that takes all of them does not look each
// one up by its index, which walks the objects again for each.
struct ObjectKinds3ds {
    std::vector<ChunkNode*> meshes, omnilights, spotlights, cameras;
};
void ListObjectsByKind3ds(Database3ds* database, ObjectKinds3ds& kinds);

size_t GetMeshCount3ds(Database3ds* database);
// Fills the record from the index-th named object that holds a triangle mesh; an index past
// the count leaves the record as it is.
void GetMeshByIndex3ds(Database3ds* database, size_t index, MeshObject3ds& mesh);
void ReadMesh3ds(ChunkNode* object, MeshObject3ds& mesh);

size_t GetMaterialCount3ds(Database3ds* database);
void GetMaterialByIndex3ds(Database3ds* database, size_t index, Material3ds& material);
// Children of a material entry that the record has no field for are passed over.
void ReadMaterial3ds(ChunkNode* entry, Material3ds& material);
float ReadPercentage3ds(ChunkNode* chunk);

size_t GetCameraCount3ds(Database3ds* database);
void GetCameraByIndex3ds(Database3ds* database, size_t index, Camera3ds& camera);
void ReadCamera3ds(ChunkNode* object, Camera3ds& camera);
size_t GetOmnilightCount3ds(Database3ds* database);
size_t GetSpotlightCount3ds(Database3ds* database);
void GetOmnilightByIndex3ds(Database3ds* database, size_t index, Light3ds& light);
void GetSpotlightByIndex3ds(Database3ds* database, size_t index, Light3ds& light);
void ReadLight3ds(ChunkNode* object, Light3ds& light);
void GetBackground3ds(Database3ds* database, Background3ds& background);
void GetMeshSettings3ds(Database3ds* database, MeshSettings3ds& settings);
void GetKfSettings3ds(Database3ds* database, KfSettings3ds& settings);

size_t GetObjectNodeCount3ds(Database3ds* database);
size_t GetCameraNodeCount3ds(Database3ds* database);
size_t GetOmnilightNodeCount3ds(Database3ds* database);
size_t GetSpotlightNodeCount3ds(Database3ds* database);
void GetObjectMotionByIndex3ds(Database3ds* database, size_t index, ObjectMotion3ds& motion);
void GetCameraMotionByIndex3ds(Database3ds* database, size_t index, CameraMotion3ds& motion);
void GetOmnilightMotionByIndex3ds(Database3ds* database, size_t index, OmnilightMotion3ds& motion);
// A spotlight is read only when its target node exists.
void GetSpotlightMotionByIndex3ds(Database3ds* database, size_t index, SpotlightMotion3ds& motion);
void ReadObjectMotion3ds(ChunkNode* node, ObjectMotion3ds& motion);
// A camera or spotlight node with its target node (null without one).
void ReadCameraMotion3ds(ChunkNode* node, ChunkNode* target, CameraMotion3ds& motion);
void ReadOmnilightMotion3ds(ChunkNode* node, OmnilightMotion3ds& motion);
void ReadSpotlightMotion3ds(ChunkNode* node, ChunkNode* target, SpotlightMotion3ds& motion);

// Putting operations: each copies the record into new chunks of the database, inserted by
// sibling rank. A mesh, light or camera replaces the named object of its name (a mesh or
// camera keeps the old object's extension data), a material the entry of its name; keyframer
// nodes are added beside nodes of the same name. Names longer than the record's field are cut.
// Meshes, lights, backgrounds, settings and motions go into mesh and project databases,
// cameras into mesh databases only, materials into material libraries as well.
void PutMesh3ds(Database3ds* database, const MeshObject3ds& mesh);
void PutMaterial3ds(Database3ds* database, const Material3ds& material);
// Adds the map's sub-chunks to a map chunk; a map without a name adds nothing.
void PutTextureMap3ds(ChunkNode* map, const TextureMap3ds& texture);
void PutCamera3ds(Database3ds* database, const Camera3ds& camera);
void PutLight3ds(Database3ds* database, const Light3ds& light);
// A chunk of the id holding one 4-byte value (a real or a dword), inserted by rank.
ChunkNode* AddValueChunk3ds(ChunkNode* parent, uint32_t id, uint32_t value);
void PutBackground3ds(Database3ds* database, const Background3ds& background);
void PutMeshSettings3ds(Database3ds* database, const MeshSettings3ds& settings);
void PutKfSettings3ds(Database3ds* database, const KfSettings3ds& settings);
void PutKfHeader3ds(Database3ds* database, const KfSettings3ds& settings);
void PutKfSegment3ds(Database3ds* database, const KfSettings3ds& settings);
void PutCameraMotion3ds(Database3ds* database, const CameraMotion3ds& motion);
void PutOmnilightMotion3ds(Database3ds* database, const OmnilightMotion3ds& motion);
void PutSpotlightMotion3ds(Database3ds* database, const SpotlightMotion3ds& motion);
void PutObjectMotion3ds(Database3ds* database, const ObjectMotion3ds& motion);

}  // namespace QOR::Fbx

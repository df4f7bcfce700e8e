// The 3DS toolkit's putting operations: records put into a fresh database, written to a file
// and read back equal; the chunks that a put leaves in the written file; the initialising
// operations' defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "Chunk3dsFixture.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/Records3ds.h"
#include "support/TempDir.h"

using namespace QOR::Fbx;
using namespace QOR::Test;

namespace {

// A fresh mesh database that the test fills; Write() writes it and reads the file back.
struct RoundTrip3ds {
    // The directory comes first because path is built from it. Members are destroyed in reverse
    // order and after the destructor body, so the directory outlives the closing of the files in
    // it.
    TempDir dir;
    std::string path = dir / "out.3ds";
    Database3ds* built = nullptr;
    // Stays null until Write() gets as far as reading the file back. The destructor passes its
    // address on either way, so a Write() that stops early leaves a null database to release.
    Database3ds* read = nullptr;

    // Nothing is checked here, because a constructor cannot use the ASSERT macros. An error still
    // pending from these two calls stops the test at the first line of Write().
    explicit RoundTrip3ds(int kind = MESH_DB3DS) {
        InitDatabase3ds(&built);
        CreateDatabase3ds(built, kind);
    }
    // The databases go before the files. Write() leaves its input file open for the read database,
    // and CloseAllFiles3ds is what closes it in the end.
    ~RoundTrip3ds() {
        ReleaseDatabase3ds(&built);
        ReleaseDatabase3ds(&read);
        CloseAllFiles3ds();
    }
    // Call this once, after the last put. ASSERT macros need a function that returns void, and a
    // failure leaves only this function: the calling test goes on, with read possibly still null.
    void Write() {
        // Checked before the file is opened, so that an error left by the puts is reported as
        // theirs and not as one of writing.
        ASSERT_FALSE(ErrorPending3ds()) << FirstError3ds();
        FileRecord3ds* out = OpenFile3ds(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        WriteDatabase3ds(out, built);
        ASSERT_FALSE(ErrorPending3ds()) << FirstError3ds();
        // The output has to be closed before the same path is opened for reading, or bytes still
        // buffered could be missing from what is read.
        CloseFile3ds(out);
        // This handle is deliberately left open when the function returns. Records are fetched
        // later, and one that is read twice has to get its payloads from the file a second time.
        FileRecord3ds* in = OpenFile3ds(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        InitDatabase3ds(&read);
        ReadDatabase3ds(in, read);
        ASSERT_FALSE(ErrorPending3ds()) << FirstError3ds();
    }
    // Opens the file anew on each call and returns all of it. Binary mode keeps line-end
    // translation away from the chunk bytes.
    std::string Bytes() const {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Searches the whole file for a run of bytes without following the chunk structure. Callers
    // therefore pass complete chunks, id and length included, so that a chance match is unlikely.
    // Joining two chunks also checks that they are neighbours.
    bool Holds(const std::string& bytes) const { return Bytes().find(bytes) != std::string::npos; }
};

// Builds a track whose values can be told apart. Each key adds stride values to one flat list,
// each being base + frame + v. Track({0, 15, 30}, 3, 1) gives 1, 2, 3, then 16, 17, 18, then 31,
// 32, 33. A stride of 0 gives keys alone, as the morph and hide tracks want. Frames must not be
// negative, because the sum with v is unsigned.
TrackData3ds Track(std::initializer_list<int32_t> frames, size_t stride, float base) {
    TrackData3ds track;
    for (int32_t frame : frames) {
        TrackKey3ds key;
        key.frame = frame;
        // Only odd frames get flags and parameters, so the track of frames 0, 15 and 30 mixes one
        // key that carries them with two that keep the defaults. Both numbers are exact in binary,
        // so they can be compared with ==.
        if (frame % 2) {
            key.flags = 0x05;
            key.tension = 0.5f;
            key.bias = -0.25f;
        }
        track.keys.push_back(key);
        for (size_t v = 0; v < stride; ++v) track.values.push_back(base + float(frame + v));
    }
    return track;
}

// A mesh with its optional parts filled in, so that comparing whole records notices a part that is
// lost. The lists below must keep to the sizes given to InitMesh3ds: four entries per vertex list,
// two per face list.
MeshObject3ds SampleMesh() {
    MeshObject3ds mesh;
    InitMesh3ds(mesh, 4, 2, MESH_TEXTURE_VERTICES3DS | MESH_VERTEX_FLAGS3DS | MESH_SMOOTHING3DS);
    mesh.name = "box";
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2.5f}};
    mesh.texture_vertices = {{0, 0}, {1, 0}, {1, 1}, {0, 0.5f}};
    mesh.vertex_flags = {1, 2, 3, 4};
    // Three vertex indices, each below 4, and a fourth value that differs between the faces, so
    // that mixing them up would show.
    mesh.faces = {{0, 1, 2, 7}, {0, 2, 3, 3}};
    mesh.smoothing_groups = {1, 2};
    // Each group lists face indices. The last has none and must still come back. No test puts
    // materials of these names, so the groups have to survive without them.
    mesh.groups = {{"red", {0}}, {"blue", {1}}, {"empty", {}}};
    // Nine values of an identity, then 5, 6, 7. The last three differ, so a changed order would be
    // noticed.
    mesh.mesh_matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    mesh.mesh_color = 3;
    mesh.use_texture_info = true;
    mesh.map_type = 2;
    mesh.tile_x = 3;
    mesh.icon_scaling = 0.5f;
    // InitMesh3ds leaves this element at 0, as the test of the defaults checks, so the 1 must come
    // from the file.
    mesh.map_matrix[8] = 1;
    mesh.use_box_map = true;
    mesh.box_map = {"a", "b", "c", "d", "e", "f"};
    mesh.hidden = mesh.frozen = mesh.matte = true;
    mesh.procedural = true;
    mesh.procedural_name = "twist";
    mesh.procedural_data = {1, 2, 3};
    return mesh;
}

// The values are picked to survive the coarse steps of the file, so that the record read back can
// be compared with == instead of within a tolerance.
Material3ds SampleMaterial() {
    Material3ds material;
    material.name = "stone";
    // Material colours are stored as bytes. 0.2 is exactly 51/255, and 0 and 1 are the ends of the
    // range, so they return unchanged. A value such as 0.25 would be stored as 64 and come back as
    // about 0.251.
    material.ambient = {0.2f, 0, 1};
    material.diffuse = {1, 0.2f, 0};
    material.specular = {1, 1, 1};
    // Percentages are stored as whole numbers, so these fractions are whole hundredths: 0.25 is
    // written as 25 and read as 0.25.
    material.shininess = 0.25f;
    material.shininess_strength = 0.5f;
    material.transparency = 0.75f;
    // The negative sign is not in the stored percentage. It travels as a separate empty chunk,
    // which PutChunksAsWritten looks for.
    material.transparency_falloff = -0.25f;
    material.reflection_blur = 0.5f;
    material.self_illumination = 0.25f;
    material.wire_size = 2;
    material.shading = 2;
    material.two_sided = material.additive = material.soften = material.use_falloff = true;
    material.texture.name = "wood.png";
    material.texture.percent = 0.5f;
    material.texture.tiling = 2;
    material.texture.u_scale = 2;
    material.texture.v_offset = 0.25f;
    material.texture.rotation = 30;
    material.texture.source = 3;
    material.texture.tint_1 = {0.2f, 0, 1};
    material.texture.mirror = material.texture.ignore_alpha = true;
    material.texture.procedural_data = {9, 8};
    // The second texture differs from the first in name, percent, tiling and source, so a put or
    // read that swaps the two slots fails the comparison.
    material.texture2.name = "dirt.png";
    material.texture2.percent = 1;
    material.texture2.tiling = 3;
    material.texture2.source = 4;
    material.texture2.filter = 1;
    material.texture2.blur = 0.25f;
    material.bump.name = "bump.png";
    material.bump.percent = 0.75f;
    material.reflection.name = "sky.png";
    material.reflection.percent = 0.5f;
    material.reflection_mask.name = "mask.png";
    material.reflection_mask.negative = true;
    material.auto_reflection = material.auto_reflection_option8 = true;
    material.auto_reflection_option16 = true;
    material.auto_reflection_size = 256;
    material.auto_reflection_nth_frame = 3;
    return material;
}

}  // namespace

// Puts one database full of mesh-section records, then fetches each from the file by its index and
// compares whole records. A field added to a record is covered once its operator== includes it and
// a sample sets it.
TEST(RecordsPut3dsTest, MeshesMaterialsLightsCamerasAndSettingsReadBackEqual) {
    RoundTrip3ds trip;
    const MeshObject3ds mesh = SampleMesh();
    // The counterpart of the full sample: no optional arrays are asked for, so the parts that are
    // absent must also read back as absent.
    MeshObject3ds bare;
    InitMesh3ds(bare, 3, 1, 0);
    bare.name = "tri";
    const Material3ds material = SampleMaterial();
    Camera3ds camera;
    InitCamera3ds(camera);
    camera.name = "cam";
    camera.position = {1, 2, 3};
    camera.roll = 10;
    camera.see_cone = true;
    camera.near_range = 2;
    Light3ds omni;
    InitLight3ds(omni);
    omni.name = "omni";
    // 0.25 is not a multiple of 1/255, so the exact comparison below needs light colours stored
    // more finely than the bytes of a material colour.
    omni.color = {0.25f, 0.5f, 1};
    omni.multiplier = 0.5f;
    omni.off = omni.attenuate = true;
    omni.exclude = {"box", "tri"};
    Light3ds spot;
    InitSpotlight3ds(spot);
    spot.name = "spot";
    // InitSpotlight3ds has created the spot part, so the pointer can be followed. Both lights go
    // through the same PutLight3ds, and the read side must sort them into omnilights and
    // spotlights.
    spot.spot->hotspot = 20;
    spot.spot->aspect = 2;
    spot.spot->shadowed = spot.spot->local_shadow = true;
    spot.spot->shadow_map_size = 1024;
    spot.spot->ray_traced = spot.spot->rectangular = 1;
    spot.spot->projector = true;
    spot.spot->projector_name = "slide.png";
    Background3ds background;
    background.bitmap = "back.png";
    background.solid = {0.5f, 0.25f, 1};
    background.gradient_midpoint = 0.25f;
    background.gradient_middle = {1, 0, 0};
    // The bitmap, the solid colour and the gradient are all filled although kind holds a single
    // choice. The parts not chosen must come back too.
    background.kind = 2;
    MeshSettings3ds settings;
    settings.master_scale = 2.5f;
    settings.shadow_map_size = 500;
    settings.ambient_light = {0.1f, 0.2f, 0.3f};
    settings.origin_constants = {1, 2, 3};

    PutMesh3ds(trip.built, mesh);
    PutMesh3ds(trip.built, bare);
    PutMaterial3ds(trip.built, material);
    PutCamera3ds(trip.built, camera);
    PutLight3ds(trip.built, omni);
    PutLight3ds(trip.built, spot);
    PutBackground3ds(trip.built, background);
    PutMeshSettings3ds(trip.built, settings);
    trip.Write();

    // An assertion, since the reads by index below make sense only if both meshes are there. Index
    // 0 is the mesh that was put first.
    ASSERT_EQ(GetMeshCount3ds(trip.read), 2u);
    MeshObject3ds meshBack, bareBack;
    GetMeshByIndex3ds(trip.read, 0, meshBack);
    GetMeshByIndex3ds(trip.read, 1, bareBack);
    EXPECT_EQ(meshBack, mesh);
    EXPECT_EQ(bareBack, bare);
    ASSERT_EQ(GetMaterialCount3ds(trip.read), 1u);
    Material3ds materialBack;
    GetMaterialByIndex3ds(trip.read, 0, materialBack);
    EXPECT_EQ(materialBack, material);
    Camera3ds cameraBack;
    GetCameraByIndex3ds(trip.read, 0, cameraBack);
    // The field of view is the one value that need not return exactly. It is checked within a
    // tolerance, then replaced by the value that was put, so that == can judge the remaining
    // fields.
    EXPECT_NEAR(cameraBack.fov, 45.0f, 1e-4f);
    cameraBack.fov = camera.fov;
    EXPECT_EQ(cameraBack, camera);
    Light3ds omniBack, spotBack;
    // Indexes count within one kind: both lights are number 0, although two meshes, a camera and
    // the other light share the file with them.
    GetOmnilightByIndex3ds(trip.read, 0, omniBack);
    GetSpotlightByIndex3ds(trip.read, 0, spotBack);
    EXPECT_EQ(omniBack, omni);
    EXPECT_EQ(spotBack, spot);
    Background3ds backgroundBack;
    GetBackground3ds(trip.read, backgroundBack);
    EXPECT_EQ(backgroundBack, background);
    MeshSettings3ds settingsBack;
    GetMeshSettings3ds(trip.read, settingsBack);
    EXPECT_EQ(settingsBack, settings);
    EXPECT_FALSE(ErrorPending3ds());
}

// Reads every object by two routes, through the lists by kind and through the index of its kind,
// and expects the same record from both, in the order of the puts.
TEST(RecordsPut3dsTest, ObjectKindsListTheObjectsThatTheIndexReadsFind) {
    RoundTrip3ds trip;
    // The kinds interleaved in the file, two of each.
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        MeshObject3ds mesh;
        InitMesh3ds(mesh, 3, 1, 0);
        mesh.name = "mesh" + n;
        Light3ds omni, spot;
        InitLight3ds(omni);
        omni.name = "omni" + n;
        InitSpotlight3ds(spot);
        spot.name = "spot" + n;
        Camera3ds camera;
        InitCamera3ds(camera);
        camera.name = "camera" + n;
        // This order differs from the order of the lists in the record, so an object filed by its
        // position instead of its kind would turn up in the wrong list.
        PutLight3ds(trip.built, spot);
        PutMesh3ds(trip.built, mesh);
        PutCamera3ds(trip.built, camera);
        PutLight3ds(trip.built, omni);
    }
    trip.Write();

    ObjectKinds3ds kinds;
    ListObjectsByKind3ds(trip.read, kinds);
    // This compares two counts with each other, not with 2. If both were 0 the sizes would agree,
    // but at() in the loop would then throw and fail the test.
    ASSERT_EQ(kinds.meshes.size(), GetMeshCount3ds(trip.read));
    ASSERT_EQ(kinds.omnilights.size(), GetOmnilightCount3ds(trip.read));
    ASSERT_EQ(kinds.spotlights.size(), GetSpotlightCount3ds(trip.read));
    ASSERT_EQ(kinds.cameras.size(), GetCameraCount3ds(trip.read));
    for (size_t i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        MeshObject3ds mesh, meshByIndex;
        // No database is passed here, so the list entry alone has to lead to the object. The lists
        // are therefore used while trip.read is alive.
        ReadMesh3ds(kinds.meshes.at(i), mesh);
        GetMeshByIndex3ds(trip.read, i, meshByIndex);
        // The name ties entry i to the i-th put. Comparing the two records alone would also
        // succeed if both routes returned the same wrong object.
        EXPECT_EQ(mesh.name, "mesh" + n);
        EXPECT_EQ(mesh, meshByIndex);
        Light3ds omni, omniByIndex, spot, spotByIndex;
        ReadLight3ds(kinds.omnilights.at(i), omni);
        GetOmnilightByIndex3ds(trip.read, i, omniByIndex);
        EXPECT_EQ(omni.name, "omni" + n);
        EXPECT_EQ(omni, omniByIndex);
        ReadLight3ds(kinds.spotlights.at(i), spot);
        GetSpotlightByIndex3ds(trip.read, i, spotByIndex);
        EXPECT_EQ(spot.name, "spot" + n);
        EXPECT_EQ(spot, spotByIndex);
        Camera3ds camera, cameraByIndex;
        ReadCamera3ds(kinds.cameras.at(i), camera);
        GetCameraByIndex3ds(trip.read, i, cameraByIndex);
        EXPECT_EQ(camera.name, "camera" + n);
        EXPECT_EQ(camera, cameraByIndex);
    }
    EXPECT_FALSE(ErrorPending3ds()) << FirstError3ds();

    // Without a database the lists are empty, with the error the counts give.
    ListObjectsByKind3ds(nullptr, kinds);
    // kinds still held eight objects from the first call, so the failing call has to clear the
    // lists and not merely leave them alone.
    EXPECT_TRUE(kinds.meshes.empty() && kinds.omnilights.empty() && kinds.spotlights.empty() &&
                kinds.cameras.empty());
    EXPECT_EQ(FirstError3ds(), ERR_INVALID_ARG);
    // The error belongs to no database and would outlive this test, so it is removed once it has
    // been checked.
    ClearErrors3ds();
}

// The keyframer's counterpart of the test of meshes and lights: three object nodes, a camera, an
// omnilight and a spotlight, with hierarchy, targets and tracks, are compared as whole records.
TEST(RecordsPut3dsTest, KeyframerMotionsAndSettingsReadBackEqual) {
    RoundTrip3ds trip;
    ObjectMotion3ds box;
    // The five counts are keys for position, rotation, scale, morph and hide. All are 0 here
    // because the tracks are assigned below.
    InitObjectMotion3ds(box, 0, 0, 0, 0, 0);
    box.name = "box";
    box.instance = "1";
    box.pivot = {1, 2, 3};
    // This bit makes the put write morph_smoothing, so the 30 can be expected back. The two nodes
    // below lack the bit and set the value to 0.
    box.flags2 = 0x02;
    box.morph_smoothing = 30;
    // The stride has to fit the track: three values per key for position and scale, four for
    // rotation, none for morph and hide.
    box.position = Track({0, 15, 30}, 3, 1);
    box.rotation = Track({0, 30}, 4, 0);
    box.scale = Track({0}, 3, 1);
    box.morph = Track({0, 1}, 0, 0);
    // One name per morph key, in the order of the keys.
    box.morph.names = {"shape1", "shape2"};
    box.hide = Track({5, 7}, 0, 0);
    ObjectMotion3ds lid;
    InitObjectMotion3ds(lid, 1, 1, 1, 0, 0);
    lid.name = "lid";
    // A parent is given as name and instance joined by a dot, here the node above with instance
    // "1". A node without an instance goes by its name alone, as the camera's parent does.
    lid.parent = "box.1";
    lid.morph_smoothing = 0;  // not written without bit 0x02 of flags2
    ObjectMotion3ds dummy;
    InitObjectMotion3ds(dummy, 0, 0, 0, 0, 0);
    dummy.name = "$$$DUMMY";
    dummy.instance = "root";
    dummy.bound_min = {-1, -1, -1};
    dummy.bound_max = {1, 1, 1};
    dummy.morph_smoothing = 0;
    CameraMotion3ds camera;
    InitCameraMotion3ds(camera, 2, 1, 1, 0);
    camera.name = "cam";
    camera.parent = "lid";
    // One value per key: 45 at frame 0 and 45 + 9 = 54 at frame 9.
    camera.fov = Track({0, 9}, 1, 45);
    // Target keys are what makes the put write a target node. Without them the target's parent and
    // flags set below would have nowhere to go.
    camera.target = Track({0, 30}, 3, 4);
    camera.target_parent = "box.1";
    camera.target_flags1 = 4;
    OmnilightMotion3ds omni;
    InitOmnilightMotion3ds(omni, 1, 2);
    omni.name = "omni";
    SpotlightMotion3ds spot;
    // All counts are above zero, the target's among them: a spotlight whose target node is missing
    // is not read at all.
    InitSpotlightMotion3ds(spot, 1, 1, 2, 1, 1, 1);
    spot.name = "spot";
    spot.flags1 = 0x800;
    KfSettings3ds settings;
    settings.anim_length = 120;
    settings.current_frame = 12;
    settings.use_segment = 1;
    settings.segment_begin = 10;
    settings.segment_end = 90;

    PutObjectMotion3ds(trip.built, box);
    PutObjectMotion3ds(trip.built, lid);
    PutObjectMotion3ds(trip.built, dummy);
    PutCameraMotion3ds(trip.built, camera);
    PutOmnilightMotion3ds(trip.built, omni);
    PutSpotlightMotion3ds(trip.built, spot);
    PutKfSettings3ds(trip.built, settings);
    trip.Write();

    ASSERT_EQ(GetObjectNodeCount3ds(trip.read), 3u);
    // One record serves all three reads. The first leaves tracks, morph names and a smoothing of
    // 30 in it, so the next two compare equal only if a read overwrites what it does not find in
    // the file.
    ObjectMotion3ds back;
    GetObjectMotionByIndex3ds(trip.read, 0, back);
    EXPECT_EQ(back, box);
    GetObjectMotionByIndex3ds(trip.read, 1, back);
    EXPECT_EQ(back, lid);
    GetObjectMotionByIndex3ds(trip.read, 2, back);
    EXPECT_EQ(back, dummy);
    CameraMotion3ds cameraBack;
    GetCameraMotionByIndex3ds(trip.read, 0, cameraBack);
    EXPECT_EQ(cameraBack, camera);
    OmnilightMotion3ds omniBack;
    GetOmnilightMotionByIndex3ds(trip.read, 0, omniBack);
    EXPECT_EQ(omniBack, omni);
    SpotlightMotion3ds spotBack;
    GetSpotlightMotionByIndex3ds(trip.read, 0, spotBack);
    EXPECT_EQ(spotBack, spot);
    KfSettings3ds settingsBack;
    GetKfSettings3ds(trip.read, settingsBack);
    EXPECT_EQ(settingsBack, settings);
    EXPECT_FALSE(ErrorPending3ds());
}

// Looks at the bytes in the file as well as at the records, since a put and a read that make the
// same mistake would still agree with each other.
TEST(RecordsPut3dsTest, PutChunksAsWritten) {
    // Rounding of percentages, falloff towards the inside, the tiling and source bits.
    RoundTrip3ds trip;
    Material3ds material;
    material.name = "m";
    // 49.9 percent is given twice on purpose. The shininess is cut to 49, while the same value as
    // the texture's percent, below, is rounded to 50.
    material.shininess = 0.499f;
    material.transparency_falloff = -0.25f;
    // Colour bytes round to the nearest step and stop at the ends of the byte.
    material.diffuse = {0.25f, 1.2f, -0.1f};
    // Times 255, the diffuse values are 63.75, 306 and -25.5, stored as 64, 255 and 0. The
    // specular ones are 127.5, 254.49 and 0.255, stored as 128, 254 and 0.
    material.specular = {0.5f, 0.998f, 0.001f};
    material.texture.name = "t.png";
    material.texture.percent = 0.499f;
    material.texture.tiling = 2;
    material.texture.source = 3;
    PutMaterial3ds(trip.built, material);
    PutMaterial3ds(trip.built, material);  // one entry per name
    Camera3ds camera;
    camera.name = "box";
    PutCamera3ds(trip.built, camera);
    MeshObject3ds mesh;
    mesh.name = "box";  // replaces the camera of the name
    mesh.vertices = {{1, 2, 3}};
    mesh.groups = {{"m", {0}}};
    mesh.smoothing_groups = {1};
    PutMesh3ds(trip.built, mesh);
    PutMesh3ds(trip.built, mesh);
    ObjectMotion3ds plain;
    plain.name = "plain";
    PutObjectMotion3ds(trip.built, plain);
    CameraMotion3ds twice;
    twice.name = "twice";
    PutCameraMotion3ds(trip.built, twice);
    // Motions are not matched by name as materials and objects are: the second put adds a second
    // node, and two are counted below.
    PutCameraMotion3ds(trip.built, twice);
    Background3ds none;
    PutBackground3ds(trip.built, none);
    trip.Write();

    // Building the string from a list of characters keeps zero bytes, which a C string would end
    // at.
    const auto bytes = [](uint8_t r, uint8_t g, uint8_t b) {
        return std::string{char(r), char(g), char(b)};
    };
    // Each colour chunk holds the same three bytes twice, once in each kind of colour chunk, and
    // both copies must be there in this order.
    for (const auto& [id, colour] :
         {std::pair{MAT_DIFFUSE, bytes(64, 255, 0)}, std::pair{MAT_SPECULAR, bytes(128, 254, 0)}})
        EXPECT_TRUE(trip.Holds(Chunk(id, {Chunk(COLOR_24, colour), Chunk(LIN_COLOR_24, colour)})))
            << id;
    EXPECT_TRUE(trip.Holds(Chunk(MAT_SHININESS, Chunk(INT_PERCENTAGE, W(49)))));
    EXPECT_TRUE(
        trip.Holds(Chunk(MAT_XPFALL, Chunk(INT_PERCENTAGE, W(25))) + Chunk(MAT_XPFALLIN, "")));
    // The percentage, the name and the tiling word must follow one another directly. Tiling 2 and
    // source 3 share one word, 0x11 | 0xC0 = 0xD1.
    EXPECT_TRUE(trip.Holds(Chunk(INT_PERCENTAGE, W(50)) + Chunk(MAT_MAPNAME, Z("t.png")) +
                           Chunk(MAT_MAP_TILING, W(0x11 | 0xC0))));
    EXPECT_EQ(GetMaterialCount3ds(trip.read), 1u);
    // Meshes and cameras share one set of names, so putting the mesh "box" has removed the camera
    // "box".
    EXPECT_EQ(GetCameraCount3ds(trip.read), 0u);
    EXPECT_EQ(GetMeshCount3ds(trip.read), 1u);
    MeshObject3ds back;
    GetMeshByIndex3ds(trip.read, 0, back);
    // Without faces a mesh has no face array, and so no groups or smoothing.
    EXPECT_TRUE(back.groups.empty());
    EXPECT_TRUE(back.smoothing_groups.empty());
    EXPECT_EQ(back.vertices, mesh.vertices);
    // Only the header is searched for. Its length would be 30: 6 bytes of header and two corners
    // of three 4-byte floats. The plain node has no bounds, so no such chunk may appear.
    EXPECT_EQ(trip.Bytes().find(W(BOUNDBOX) + D(30)), std::string::npos);
    EXPECT_EQ(GetCameraNodeCount3ds(trip.read), 2u);
    // A background of kind 0 sets no kind.
    Background3ds backBackground;
    GetBackground3ds(trip.read, backBackground);
    EXPECT_EQ(backBackground.kind, 0);
}

// Puts each kind of settings twice into the same database. The second put asks for less than the
// first, so whatever the first one added has to be taken away again.
TEST(RecordsPut3dsTest, SettingsReplaceWhatTheDatabaseHeld) {
    RoundTrip3ds trip;
    Background3ds gradient;
    gradient.kind = 2;
    PutBackground3ds(trip.built, gradient);
    Background3ds none;
    PutBackground3ds(trip.built, none);
    KfSettings3ds segment;
    segment.use_segment = 1;
    PutKfSettings3ds(trip.built, segment);
    KfSettings3ds noSegment;
    noSegment.anim_length = 60;
    PutKfSettings3ds(trip.built, noSegment);
    trip.Write();
    // W(id) + D(6) is the header of a chunk without contents: two bytes of id and four of length,
    // where the length counts the header itself.
    for (uint16_t id : {USE_V_GRADIENT, USE_SOLID_BGND, USE_BIT_MAP, KFSEG})
        EXPECT_EQ(trip.Bytes().find(W(id) + D(6)), std::string::npos) << id;
    KfSettings3ds back;
    GetKfSettings3ds(trip.read, back);
    // noSegment leaves use_segment at its default, so equality also shows that the earlier choice
    // of a segment is gone.
    EXPECT_EQ(back, noSegment);
    // A fresh mesh database carries its version stamps.
    EXPECT_TRUE(trip.Holds(Chunk(M3D_VERSION, D(3))));
    EXPECT_TRUE(trip.Holds(Chunk(MESH_VERSION, D(3))));
    // The 60 is the anim_length of the settings put last.
    EXPECT_TRUE(trip.Holds(Chunk(KFHDR, {W(5), Z(""), D(60)})));
}

// Runs each put on a database it must refuse and checks the error code, then one put on a material
// library that must succeed.
TEST(RecordsPut3dsTest, PutsCheckTheirDatabase) {
    struct Case {
        const char* what;
        int kind;
        bool withTop;
        // A plain function pointer: the lambdas in the table capture nothing, so they convert to
        // it.
        void (*put)(Database3ds*);
        int32_t error;
    };
    // The codes depend on the put as well as on the database. In a project, a camera gives
    // ERR_WRONG_DATABASE but a camera motion gives ERR_INVALID_DATA.
    const Case cases[] = {
        {"camera in a project", PROJECT_DB3DS, true,
         [](Database3ds* d) { PutCamera3ds(d, Camera3ds()); }, ERR_WRONG_DATABASE},
        {"mesh in a material library", MATERIAL_DB3DS, true,
         [](Database3ds* d) { PutMesh3ds(d, MeshObject3ds()); }, ERR_WRONG_DATABASE},
        {"light without top chunk", MESH_DB3DS, false,
         [](Database3ds* d) { PutLight3ds(d, Light3ds()); }, ERR_INVALID_DATABASE},
        {"camera motion in a project", PROJECT_DB3DS, true,
         [](Database3ds* d) { PutCameraMotion3ds(d, CameraMotion3ds()); }, ERR_INVALID_DATA},
        {"object motion in a material library", MATERIAL_DB3DS, true,
         [](Database3ds* d) { PutObjectMotion3ds(d, ObjectMotion3ds()); }, ERR_WRONG_DATABASE},
        {"null database", MESH_DB3DS, true, [](Database3ds*) { PutMaterial3ds(nullptr, {}); },
         ERR_INVALID_ARG},
    };
    for (const Case& c : cases) {
        Database3ds* database = nullptr;
        InitDatabase3ds(&database);
        CreateDatabase3ds(database, c.kind);
        // Leaves a database that was created properly but has lost its root chunk.
        // ReleaseDatabase3ds below has to accept it in that state.
        if (!c.withTop) database->top.reset();
        c.put(database);
        // ClearErrors3ds is not called between the cases, so each expectation relies on the
        // previous case's error being gone by now.
        EXPECT_EQ(FirstError3ds(), c.error) << c.what;
        ReleaseDatabase3ds(&database);
    }
    // A material library takes materials at its top.
    Database3ds* library = nullptr;
    InitDatabase3ds(&library);
    CreateDatabase3ds(library, MATERIAL_DB3DS);
    Material3ds material;
    material.name = "lib";
    PutMaterial3ds(library, material);
    EXPECT_FALSE(ErrorPending3ds());
    // Counts in the built database itself, without writing it: the get operations work on a
    // database in memory as well.
    EXPECT_EQ(GetMaterialCount3ds(library), 1u);
    ReleaseDatabase3ds(&library);
}

// Pins the values that the Init operations fill in. The round trips above depend on some of them,
// so changing a default can affect those tests too.
TEST(RecordsPut3dsTest, InitialisingOperationsGiveTheirDefaults) {
    ObjectMotion3ds object;
    InitObjectMotion3ds(object, 2, 1, 1, 0, 3);
    // Two position keys at three values each make the six zeros expected next. Rotation has four
    // values per key, and its default ends in 1.
    EXPECT_EQ(object.position.keys.size(), 2u);
    EXPECT_EQ(object.position.values, std::vector<float>(6, 0.0f));
    EXPECT_EQ(object.rotation.values, (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(object.scale.values, (std::vector<float>{1, 1, 1}));
    EXPECT_TRUE(object.morph.keys.empty());
    EXPECT_EQ(object.hide.keys.size(), 3u);
    EXPECT_TRUE(object.hide.values.empty());
    EXPECT_FLOAT_EQ(object.morph_smoothing, 24.0f);
    SpotlightMotion3ds spot;
    InitSpotlightMotion3ds(spot, 0, 1, 1, 1, 1, 0);
    // A spotlight's default colour key is black, whereas the omnilight's, checked below, is white.
    EXPECT_EQ(spot.color.values, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(spot.hotspot.values, std::vector<float>{90});
    EXPECT_EQ(spot.falloff.values, std::vector<float>{90});
    CameraMotion3ds camera;
    InitCameraMotion3ds(camera, 0, 1, 0, 0);
    EXPECT_EQ(camera.fov.values, std::vector<float>{60});
    OmnilightMotion3ds omni;
    InitOmnilightMotion3ds(omni, 0, 1);
    EXPECT_EQ(omni.color.values, (std::vector<float>{1, 1, 1}));

    MeshObject3ds mesh;
    // With all sixteen low bits set, every optional array that these bits select is created, sized
    // by the four vertices or the two faces.
    InitMesh3ds(mesh, 4, 2, 0xFFFF);
    EXPECT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.texture_vertices.size(), 4u);
    EXPECT_EQ(mesh.vertex_flags, std::vector<uint16_t>(4, 0));
    // Each default face uses vertices 0, 1 and 2, so a mesh made with at least three vertices
    // starts with valid faces.
    EXPECT_EQ(mesh.faces, std::vector<FaceEntry3ds>(2, FaceEntry3ds{0, 1, 2, 0}));
    EXPECT_EQ(mesh.smoothing_groups, std::vector<uint32_t>(2, 0));
    EXPECT_FLOAT_EQ(mesh.map_matrix[8], 0.0f);

    Light3ds light;
    InitSpotlight3ds(light);
    ASSERT_NE(light.spot, nullptr);
    EXPECT_FLOAT_EQ(light.spot->hotspot, 44.0f);
    InitLight3ds(light);  // keeps the spot part
    EXPECT_NE(light.spot, nullptr);
    EXPECT_FLOAT_EQ(light.color[0], 0.708852f);
}

// Shows how the two kinds of node differ when the target is missing: the camera is still read,
// with an empty target, while the spotlight's record is left alone.
TEST(RecordsPut3dsTest, TargetsAreReadWhenTheirNodesExist) {
    RoundTrip3ds trip;
    CameraMotion3ds camera;
    camera.name = "cam";
    camera.target_flags1 = 7;  // no target keys: no target node
    PutCameraMotion3ds(trip.built, camera);
    SpotlightMotion3ds spot;
    spot.name = "spot";
    PutSpotlightMotion3ds(trip.built, spot);
    trip.Write();
    CameraMotion3ds cameraBack;
    // A value that was neither put nor is the default, so the 0 expected below proves that the
    // read resets the field.
    cameraBack.target_flags1 = 9;
    GetCameraMotionByIndex3ds(trip.read, 0, cameraBack);
    EXPECT_EQ(cameraBack.name, "cam");
    EXPECT_EQ(cameraBack.target_flags1, 0);
    EXPECT_TRUE(cameraBack.target.keys.empty());
    // A spotlight without its target node is not read.
    ASSERT_EQ(GetSpotlightNodeCount3ds(trip.read), 1u);
    SpotlightMotion3ds spotBack;
    // A marker in the output record: if it is still there after the call, nothing was written.
    spotBack.name = "untouched";
    GetSpotlightMotionByIndex3ds(trip.read, 0, spotBack);
    EXPECT_EQ(spotBack.name, "untouched");
    // The refused spotlight raises no error either. A caller can tell only from the unchanged
    // record, even though the node was counted.
    EXPECT_FALSE(ErrorPending3ds());
}

namespace {

// Chunks of the subtree that hold a payload.
int HeldPayloads(const ChunkNode* node) {
    int held = node->payload != nullptr;
    for (const auto& child : node->children) held += HeldPayloads(child.get());
    return held;
}

}  // namespace

// A record is read from its object's chunks where they are: reading it again gives it again,
// the payloads that came from the file are let go afterwards, and payloads that exist only in
// memory (a database being built) stay.
TEST(RecordsPut3dsTest, RecordsReadTwiceAreEqualAndLetGoOfTheirFilePayloads) {
    RoundTrip3ds trip;
    const MeshObject3ds mesh = SampleMesh();
    const Material3ds material = SampleMaterial();
    ObjectMotion3ds box;
    InitObjectMotion3ds(box, 0, 0, 0, 0, 0);
    box.name = "box";
    box.position = Track({0, 15, 30}, 3, 1);
    box.rotation = Track({0, 30}, 4, 0);
    PutMesh3ds(trip.built, mesh);
    PutMaterial3ds(trip.built, material);
    PutObjectMotion3ds(trip.built, box);
    trip.Write();

    ObjectMotion3ds first;
    GetObjectMotionByIndex3ds(trip.read, 0, first);
    // Only the tracks are compared with what was put. InitObjectMotion3ds gave box a
    // morph_smoothing that is not written without its flag bit, so the whole record would differ.
    EXPECT_EQ(first.position, box.position);
    EXPECT_EQ(first.rotation, box.rotation);
    for (Database3ds* database : {trip.read, trip.built}) {
        const bool fromFile = database == trip.read;
        // In the read database the second pass finds the payloads already released by the first,
        // so it succeeds only if they can be loaded again.
        for (int pass = 0; pass < 2; ++pass) {
            MeshObject3ds meshBack;
            Material3ds materialBack;
            GetMeshByIndex3ds(database, 0, meshBack);
            GetMaterialByIndex3ds(database, 0, materialBack);
            EXPECT_EQ(meshBack, mesh) << fromFile << pass;
            EXPECT_EQ(materialBack, material) << fromFile << pass;
            if (fromFile) {
                ObjectMotion3ds again;
                GetObjectMotionByIndex3ds(database, 0, again);
                EXPECT_EQ(again, first) << pass;
            }
        }
        // One chunk id each for the mesh, the material and the object node. The casts give the
        // list a single element type, which the loop needs.
        for (uint32_t id :
             {uint32_t(N_TRI_OBJECT), uint32_t(MAT_ENTRY), uint32_t(OBJECT_NODE_TAG)}) {
            const ChunkNode* object = FindInSubtree3ds(database->top.get(), id);
            ASSERT_NE(object, nullptr) << id;
            if (fromFile)
                EXPECT_EQ(HeldPayloads(object), 0) << id;
            else
                EXPECT_GT(HeldPayloads(object), 0) << id;
        }
    }
    EXPECT_FALSE(ErrorPending3ds());
}

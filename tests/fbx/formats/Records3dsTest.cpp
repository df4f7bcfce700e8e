// The 3DS toolkit's records read from chunk trees: meshes, materials, lights, cameras, scene
// settings and keyframer motions.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Chunk3dsFixture.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/Records3ds.h"
#include "support/TempDir.h"

using namespace QOR::Fbx;
using namespace QOR::Test;

namespace {

// Owns a database read from the given bytes for the length of a test. Tests declare it after their
// TempDir, so it is destroyed first and the file is closed before the directory object goes.
struct Read3ds {
    Database3ds* database = nullptr;
    explicit Read3ds(const TempDir& dir, const std::string& bytes) {
        FileRecord3ds* file = OpenFile3ds(dir.Write("f.3ds", bytes).c_str(), "rb");
        InitDatabase3ds(&database);
        if (file) ReadDatabase3ds(file, database);
    }
    // The file handle is not kept, so all open files are closed at once. The database, whose
    // records are still read after the constructor is done, is released before them.
    ~Read3ds() {
        ReleaseDatabase3ds(&database);
        CloseAllFiles3ds();
    }
};

// An empty keyframer adds no bytes, so the file then has no keyframer section at all.
std::string Mesh3ds(const std::string& data, const std::string& keyframer = "") {
    return Chunk(M3DMAGIC, {Chunk(M3D_VERSION, D(3)), Chunk(MDATA, data), keyframer});
}

std::string Key(int32_t frame) { return D(uint32_t(frame)) + W(0); }

}  // namespace

TEST(Records3dsTest, MeshObjectWithGroupsAndSmoothing) {
    const std::string points =
        Chunk(POINT_ARRAY, {W(3), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0)});
    // One face: the count, corners 0, 1 and 2, and flags 7. The group and smoothing chunks are
    // children of the face chunk and follow its own data. The group lists face 0, and the
    // smoothing chunk has one mask for the one face.
    const std::string faces = Chunk(
        FACE_ARRAY, {W(1), W(0), W(1), W(2), W(7), Chunk(MSH_MAT_GROUP, {Z("red"), W(1), W(0)}),
                     Chunk(SMOOTH_GROUP, D(5))});
    const std::string uv = Chunk(TEX_VERTS, {W(1), F(0.25f), F(0.5f)});
    const std::string object = Chunk(
        NAMED_OBJECT,
        {Z("a_long_object_name"), Chunk(N_TRI_OBJECT, {points, uv, faces}), Chunk(OBJ_HIDDEN, "")});
    // The eight floats are position, target, roll and lens. The field of view is 2400 / lens, so a
    // lens of 2400 / 45 = 53.33 has to come back as 45 degrees.
    const std::string camera =
        Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(1), F(2), F(3), F(4), F(5), F(6), F(0),
                                                        F(2400.0f / 45.0f)})});
    TempDir dir;
    Read3ds read(dir, Mesh3ds(object + camera));
    ASSERT_FALSE(ErrorPending3ds());
    ASSERT_EQ(GetMeshCount3ds(read.database), 1u);
    MeshObject3ds mesh;
    GetMeshByIndex3ds(read.database, 0, mesh);
    // Object names are cut to ten characters.
    EXPECT_EQ(mesh.name, "a_long_obj");
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(mesh.vertices[2][1], 1.0f);
    ASSERT_EQ(mesh.faces.size(), 1u);
    EXPECT_EQ(mesh.faces[0].v3, 2);
    EXPECT_EQ(mesh.faces[0].flags, 7);
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].name, "red");
    EXPECT_EQ(mesh.smoothing_groups, std::vector<uint32_t>{5});
    ASSERT_EQ(mesh.texture_vertices.size(), 1u);
    EXPECT_FLOAT_EQ(mesh.texture_vertices[0][1], 0.5f);
    EXPECT_TRUE(mesh.hidden);
    EXPECT_FALSE(mesh.frozen);

    ASSERT_EQ(GetCameraCount3ds(read.database), 1u);
    Camera3ds cam;
    GetCameraByIndex3ds(read.database, 0, cam);
    EXPECT_NEAR(cam.fov, 45.0f, 1e-4f);
    EXPECT_FLOAT_EQ(cam.target[2], 6.0f);
    // An index past the count leaves the record as it is.
    MeshObject3ds untouched;
    untouched.name = "keep";
    GetMeshByIndex3ds(read.database, 1, untouched);
    EXPECT_EQ(untouched.name, "keep");
}

// A mesh's arrays take every entry of their chunks in order; an array whose chunk is shorter
// than its count keeps the count, with zeros, and the read reports the short chunk (a short
// face array is refused when the file is read).
TEST(Records3dsTest, MeshArraysTakeEveryEntryAndZerosForAShortChunk) {
    const auto meshOf = [](const std::string& parts) {
        return Mesh3ds(Chunk(NAMED_OBJECT, {Z("m"), Chunk(N_TRI_OBJECT, parts)}));
    };
    // The second face's flags have the top bit set, which the unsigned 16-bit field must keep. The
    // group lists its faces as 1, 0, and that order must survive unsorted.
    const std::string full =
        meshOf(Chunk(POINT_ARRAY, {W(2), F(1), F(2), F(3), F(4), F(5), F(6)}) +
               Chunk(POINT_FLAG_ARRAY, {W(2), W(8), W(9)}) +
               Chunk(TEX_VERTS, {W(2), F(0.1f), F(0.2f), F(0.3f), F(0.4f)}) +
               Chunk(FACE_ARRAY, {W(2), W(0), W(1), W(2), W(3), W(4), W(5), W(6), W(0x8007),
                                  Chunk(MSH_MAT_GROUP, {Z("red"), W(2), W(1), W(0)})}));
    {
        TempDir dir;
        Read3ds read(dir, full);
        MeshObject3ds mesh;
        GetMeshByIndex3ds(read.database, 0, mesh);
        ASSERT_FALSE(ErrorPending3ds());
        EXPECT_EQ(mesh.vertices, (std::vector<Point3ds>{{1, 2, 3}, {4, 5, 6}}));
        EXPECT_EQ(mesh.vertex_flags, (std::vector<uint16_t>{8, 9}));
        EXPECT_EQ(mesh.texture_vertices,
                  (std::vector<std::array<float, 2>>{{0.1f, 0.2f}, {0.3f, 0.4f}}));
        EXPECT_EQ(mesh.faces, (std::vector<FaceEntry3ds>{{0, 1, 2, 3}, {4, 5, 6, 0x8007}}));
        ASSERT_EQ(mesh.groups.size(), 1u);
        EXPECT_EQ(mesh.groups[0].faces, (std::vector<uint16_t>{1, 0}));
    }
    // The numbers are the array lengths expected after the read, taken from the count at the front
    // of the chunk; an array without a chunk has length 0.
    struct Case {
        const char* what;
        std::string parts;
        size_t vertices, flags, uvs;
    };
    // The counts promise more than the chunks hold: three points need nine floats and get three.
    // The data that is present is dropped too, so even the complete first point (1, 2, 3) comes
    // back as zeros.
    const Case cases[] = {
        {"points", Chunk(POINT_ARRAY, {W(3), F(1), F(2), F(3)}), 3, 0, 0},
        {"point flags", Chunk(POINT_FLAG_ARRAY, {W(4), W(1)}), 0, 4, 0},
        {"texture points", Chunk(TEX_VERTS, {W(2), F(0.5f)}), 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Read3ds read(dir, meshOf(c.parts));
        // Reading the database passes; the shortage comes to light when the mesh is read below.
        // This check also shows that the error left by the previous case is gone by now.
        ASSERT_FALSE(ErrorPending3ds());
        MeshObject3ds mesh;
        GetMeshByIndex3ds(read.database, 0, mesh);
        EXPECT_TRUE(ErrorPending3ds());
        EXPECT_EQ(mesh.vertices, std::vector<Point3ds>(c.vertices, Point3ds{0, 0, 0}));
        EXPECT_EQ(mesh.texture_vertices,
                  (std::vector<std::array<float, 2>>(c.uvs, std::array<float, 2>{0, 0})));
        EXPECT_EQ(mesh.vertex_flags, std::vector<uint16_t>(c.flags, 0));
    }
}

TEST(Records3dsTest, TheNthObjectOfAKindSkipsTheObjectsOfOtherKinds) {
    const auto mesh = [](const char* name) {
        return Chunk(NAMED_OBJECT,
                     {Z(name), Chunk(N_TRI_OBJECT, Chunk(POINT_ARRAY, {W(1), F(0), F(0), F(0)}))});
    };
    const auto camera = [](const char* name) {
        return Chunk(NAMED_OBJECT,
                     {Z(name), Chunk(N_CAMERA, {F(0), F(0), F(0), F(0), F(0), F(1), F(0), F(50)})});
    };
    // Both kinds of light are an N_DIRECT_LIGHT chunk, and the DL_SPOTLIGHT child is what makes
    // one a spotlight. Without it the empty string adds nothing to the chunk.
    const auto light = [](const char* name, bool spot) {
        const std::string cone = spot ? Chunk(DL_SPOTLIGHT, {F(0), F(0), F(1), F(20), F(30)}) : "";
        return Chunk(NAMED_OBJECT, {Z(name), Chunk(N_DIRECT_LIGHT, {F(0), F(0), F(0), cone})});
    };
    TempDir dir;
    // The kinds are mixed, and the digit in a name is the object's index within its kind. Mesh 2,
    // for example, is the eighth of the nine objects.
    Read3ds read(dir, Mesh3ds(camera("c0") + mesh("m0") + light("s0", true) + light("o0", false) +
                              mesh("m1") + camera("c1") + light("o1", false) + mesh("m2") +
                              light("s1", true)));
    ASSERT_FALSE(ErrorPending3ds());
    ASSERT_EQ(GetMeshCount3ds(read.database), 3u);
    ASSERT_EQ(GetCameraCount3ds(read.database), 2u);
    ASSERT_EQ(GetOmnilightCount3ds(read.database), 2u);
    ASSERT_EQ(GetSpotlightCount3ds(read.database), 2u);
    // Index 3 is past the end for all four kinds and index 2 for three of them; there the name set
    // beforehand must survive.
    for (size_t i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        MeshObject3ds m;
        m.name = "none";
        GetMeshByIndex3ds(read.database, i, m);
        EXPECT_EQ(m.name, i < 3 ? "m" + n : "none") << i;
        Camera3ds c;
        c.name = "none";
        GetCameraByIndex3ds(read.database, i, c);
        EXPECT_EQ(c.name, i < 2 ? "c" + n : "none") << i;
        Light3ds o, s;
        o.name = s.name = "none";
        GetOmnilightByIndex3ds(read.database, i, o);
        GetSpotlightByIndex3ds(read.database, i, s);
        EXPECT_EQ(o.name, i < 2 ? "o" + n : "none") << i;
        EXPECT_EQ(s.name, i < 2 ? "s" + n : "none") << i;
    }
    // Asking past the end is not an error.
    EXPECT_FALSE(ErrorPending3ds());
}

TEST(Records3dsTest, MaterialKeepsItsFieldsPastChildrenItHasNoFieldFor) {
    // The strength is stored in whole percent, so 50 reads as 0.5. The tiling word is translated
    // as well: 0x11 gives 2.
    const std::string map =
        Chunk(MAT_TEXMAP, {Chunk(INT_PERCENTAGE, W(50)), Chunk(MAT_MAPNAME, Z("wood.png")),
                           Chunk(MAT_MAP_TILING, W(0x11)), Chunk(MAT_MAP_USCALE, F(2))});
    // The byte colour is built with an explicit length because a zero byte would otherwise end the
    // string. The empty MAT_DECAL and MAT_SUPERSMP chunks stand between the name and the colours,
    // so a reader that stopped at them would lose what follows.
    const std::string entry =
        Chunk(MAT_ENTRY, {Chunk(MAT_NAME, Z("red")), Chunk(MAT_DECAL, ""), Chunk(MAT_SUPERSMP, ""),
                          Chunk(MAT_DIFFUSE, Chunk(COLOR_24, std::string("\xff\x00\x00", 3))),
                          Chunk(MAT_AMBIENT, Chunk(LIN_COLOR_F, F(1) + F(1) + F(1))),
                          Chunk(MAT_XPFALL, Chunk(INT_PERCENTAGE, W(25))), Chunk(MAT_XPFALLIN, ""),
                          Chunk(MAT_SHININESS, Chunk(FLOAT_PERCENTAGE, F(0.25f))), map});
    TempDir dir;
    Read3ds read(dir, Mesh3ds(entry));
    ASSERT_EQ(GetMaterialCount3ds(read.database), 1u);
    Material3ds material;
    GetMaterialByIndex3ds(read.database, 0, material);
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_EQ(material.name, "red");
    // A material's byte 255 reads as 1.0, unlike the ambient light of the scene settings, where it
    // gives 255 / 256.
    EXPECT_FLOAT_EQ(material.diffuse[0], 1.0f);
    // The ambient chunk holds a linear colour alone, which is not taken for this field, so it
    // reads 0 although the chunk says 1.
    EXPECT_FLOAT_EQ(material.ambient[0], 0.0f);
    // The size comes from the 25 percent in MAT_XPFALL and the sign from the empty MAT_XPFALLIN
    // chunk.
    EXPECT_FLOAT_EQ(material.transparency_falloff, -0.25f);
    EXPECT_FLOAT_EQ(material.shininess, 0.25f);
    EXPECT_EQ(material.texture.name, "wood.png");
    EXPECT_FLOAT_EQ(material.texture.percent, 0.5f);
    EXPECT_EQ(material.texture.tiling, 2);
    EXPECT_FLOAT_EQ(material.texture.u_scale, 2.0f);
}

TEST(Records3dsTest, LightsAndSceneSettings) {
    // The light has a red byte colour and a green float colour. Green is expected, so the float
    // one wins although it comes second.
    const std::string omni = Chunk(
        NAMED_OBJECT,
        {Z("omni"), Chunk(N_DIRECT_LIGHT,
                          {F(1), F(2), F(3), Chunk(COLOR_24, std::string("\xff\0\0", 3)),
                           Chunk(COLOR_F, F(0) + F(1) + F(0)), Chunk(DL_MULTIPLIER, F(0.5f))})});
    const std::string spot = Chunk(
        NAMED_OBJECT,
        {Z("spot"), Chunk(N_DIRECT_LIGHT, {F(0), F(0), F(0),
                                           Chunk(DL_SPOTLIGHT, {F(1), F(1), F(1), F(20), F(30),
                                                                Chunk(DL_SPOT_ROLL, F(5))})})});
    const std::string settings =
        Chunk(MASTER_SCALE, F(2)) +
        Chunk(AMBIENT_LIGHT, Chunk(COLOR_24, std::string("\xff\xff\xff", 3))) +
        Chunk(SOLID_BGND, Chunk(COLOR_F, F(0.5f) + F(0.25f) + F(1))) + Chunk(USE_SOLID_BGND, "");
    TempDir dir;
    Read3ds read(dir, Mesh3ds(settings + omni + spot));
    ASSERT_EQ(GetOmnilightCount3ds(read.database), 1u);
    ASSERT_EQ(GetSpotlightCount3ds(read.database), 1u);
    Light3ds light;
    GetOmnilightByIndex3ds(read.database, 0, light);
    EXPECT_EQ(light.color, (Point3ds{0, 1, 0}));
    EXPECT_FLOAT_EQ(light.multiplier, 0.5f);
    // Both kinds of light share one record type, and a null spot tells an omni light from a
    // spotlight.
    EXPECT_EQ(light.spot, nullptr);
    GetSpotlightByIndex3ds(read.database, 0, light);
    ASSERT_NE(light.spot, nullptr);
    EXPECT_FLOAT_EQ(light.spot->falloff, 30.0f);
    EXPECT_FLOAT_EQ(light.spot->roll, 5.0f);

    MeshSettings3ds mesh;
    GetMeshSettings3ds(read.database, mesh);
    EXPECT_FLOAT_EQ(mesh.master_scale, 2.0f);
    // Byte 255 is divided by 256 here, which gives 0.99609 and not 1.
    EXPECT_NEAR(mesh.ambient_light[1], 0.99609f, 1e-5f);
    Background3ds background;
    GetBackground3ds(read.database, background);
    EXPECT_EQ(background.kind, 1);
    EXPECT_FLOAT_EQ(background.solid[1], 0.25f);
}

// Every part of an object node lands in its own field, and where a part comes twice the first
// one in the node is read.
TEST(Records3dsTest, ObjectMotionReadsEachPartFromTheFirstChunkOfItsKind) {
    // One key whose frame tells the track apart, with the values of its stride.
    const auto track = [](uint16_t id, int32_t frame, const std::string& values) {
        // After a word and two longs, all zero, comes the key count 1, then the key and its
        // values: three floats for position and scale, four for rotation, a name for morph and
        // nothing for hide.
        return Chunk(id, {W(0), D(0), D(0), D(1), Key(frame), values});
    };
    // The second PIVOT and the second POS_TRACK_TAG close the node with other values, so a reader
    // that took the last chunk would give (7, 8, 9) and frame 60.
    const std::string node =
        Chunk(OBJECT_NODE_TAG,
              {Chunk(NODE_ID, W(0)), Chunk(NODE_HDR, {Z("box"), W(1), W(2), W(0xFFFF)}),
               Chunk(INSTANCE_NAME, Z("copy")), Chunk(PIVOT, F(1) + F(2) + F(3)),
               Chunk(BOUNDBOX, F(-1) + F(-2) + F(-3) + F(4) + F(5) + F(6)),
               Chunk(MORPH_SMOOTH, F(30)), track(POS_TRACK_TAG, 10, F(1) + F(1) + F(1)),
               track(ROT_TRACK_TAG, 20, F(0.5f) + F(0) + F(0) + F(1)),
               track(SCL_TRACK_TAG, 30, F(2) + F(2) + F(2)), track(MORPH_TRACK_TAG, 40, Z("shape")),
               track(HIDE_TRACK_TAG, 50, ""), Chunk(PIVOT, F(7) + F(8) + F(9)),
               track(POS_TRACK_TAG, 60, F(9) + F(9) + F(9))});
    TempDir dir;
    Read3ds read(dir, Mesh3ds("", Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(90)}), node})));
    ASSERT_FALSE(ErrorPending3ds());
    ObjectMotion3ds motion;
    GetObjectMotionByIndex3ds(read.database, 0, motion);
    ASSERT_FALSE(ErrorPending3ds());
    EXPECT_EQ(motion.name, "box");
    EXPECT_EQ(motion.flags1, 1);
    EXPECT_EQ(motion.flags2, 2);
    EXPECT_EQ(motion.instance, "copy");
    EXPECT_EQ(motion.pivot, (Point3ds{1, 2, 3}));
    EXPECT_EQ(motion.bound_min, (Point3ds{-1, -2, -3}));
    EXPECT_EQ(motion.bound_max, (Point3ds{4, 5, 6}));
    EXPECT_FLOAT_EQ(motion.morph_smoothing, 30.0f);
    // The table refers to the tracks in motion instead of copying them, so motion must outlive it.
    // The value lists are empty for morph, whose key carries a name that is checked at the end,
    // and for hide, whose key carries nothing.
    const struct {
        const TrackData3ds& track;
        int32_t frame;
        std::vector<float> values;
    } tracks[] = {{motion.position, 10, {1, 1, 1}},
                  {motion.rotation, 20, {0.5f, 0, 0, 1}},
                  {motion.scale, 30, {2, 2, 2}},
                  {motion.morph, 40, {}},
                  {motion.hide, 50, {}}};
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.frame);
        ASSERT_EQ(t.track.keys.size(), 1u);
        EXPECT_EQ(t.track.keys[0].frame, t.frame);
        EXPECT_EQ(t.track.values, t.values);
    }
    EXPECT_EQ(motion.morph.names, std::vector<std::string>{"shape"});
}

// The material list and the keyframer passes of a read leave the names they read loaded for
// the entries' readers; once a material or a node's motion is read, none of its chunks holds
// a payload any more.
TEST(Records3dsTest, AnEntryReadHoldsNoneOfItsPayloads) {
    const std::string entry =
        Chunk(MAT_ENTRY, {Chunk(MAT_NAME, Z("red")),
                          Chunk(MAT_DIFFUSE, Chunk(COLOR_24, std::string("\xff\x00\x00", 3)))});
    const std::string node =
        Chunk(OBJECT_NODE_TAG,
              {Chunk(NODE_ID, W(0)), Chunk(NODE_HDR, {Z("box"), W(0), W(0), W(0xFFFF)}),
               Chunk(INSTANCE_NAME, Z("copy")),
               Chunk(POS_TRACK_TAG, {W(0), D(0), D(0), D(1), Key(10), F(1) + F(2) + F(3)})});
    TempDir dir;
    Read3ds read(dir, Mesh3ds(entry, Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(90)}), node})));
    ASSERT_FALSE(ErrorPending3ds());
    ASSERT_EQ(GetMaterialCount3ds(read.database), 1u);
    std::vector<ChunkNode*> nodes;
    ListNodesOfKind3ds(read.database, OBJECT_NODE_TAG, nodes);
    ASSERT_EQ(nodes.size(), 1u);
    Material3ds material;
    GetMaterialByIndex3ds(read.database, 0, material);
    ObjectMotion3ds motion;
    // Reading by node instead of by index makes sure that the node searched for payloads below is
    // the one that was read.
    ReadObjectMotion3ds(nodes[0], motion);
    ASSERT_FALSE(ErrorPending3ds());
    EXPECT_EQ(material.name, "red");
    EXPECT_EQ(motion.name, "box");
    EXPECT_EQ(motion.instance, "copy");
    // Correct values show that the payloads were loaded, so the zero counts below mean they were
    // let go again.
    ASSERT_EQ(motion.position.values, (std::vector<float>{1, 2, 3}));
    // Counts the chunks of a subtree that hold a payload. The lambda is handed itself to recurse,
    // and its return type is written out because it calls itself before any return statement from
    // which the type could be deduced.
    const auto held = [](const auto& self, const ChunkNode* chunk) -> int {
        int count = chunk->payload ? 1 : 0;
        for (const auto& child : chunk->children) count += self(self, child.get());
        return count;
    };
    EXPECT_EQ(held(held, GetMaterialEntryByIndex3ds(read.database, 0)), 0);
    EXPECT_EQ(held(held, nodes[0]), 0);
}

TEST(Records3dsTest, KeyframerMotionsWithParentsAndTargets) {
    // Two keys at frames 0 and 30, with three floats right behind each key's header. The values
    // are kept in one flat list, so values[5] is entry 3 * 1 + 2, the z of the second key.
    const std::string track = Chunk(POS_TRACK_TAG, {W(0), D(0), D(0), D(2), Key(0), F(1), F(2),
                                                    F(3), Key(30), F(4), F(5), F(6)});
    // The last word of a NODE_HDR is the parent: the camera gives 0, the NODE_ID of the box, which
    // is read back as the name "box", and 0xFFFF means none. The camera's target is a node of its
    // own, tied to the camera by the shared name "cam".
    const std::string keyframer = Chunk(
        KFDATA,
        {Chunk(KFHDR, {W(5), Z(""), D(90)}),
         Chunk(OBJECT_NODE_TAG,
               {Chunk(NODE_ID, W(0)), Chunk(NODE_HDR, {Z("box"), W(0), W(0), W(0xFFFF)}),
                Chunk(PIVOT, F(1) + F(2) + F(3)), track}),
         Chunk(CAMERA_NODE_TAG,
               {Chunk(NODE_ID, W(1)), Chunk(NODE_HDR, {Z("cam"), W(0), W(0), W(0)})}),
         Chunk(TARGET_NODE_TAG,
               {Chunk(NODE_ID, W(2)), Chunk(NODE_HDR, {Z("cam"), W(4), W(0), W(0xFFFF)}), track})});
    TempDir dir;
    Read3ds read(dir, Mesh3ds("", keyframer));
    ASSERT_FALSE(ErrorPending3ds());
    KfSettings3ds settings;
    GetKfSettings3ds(read.database, settings);
    EXPECT_EQ(settings.anim_length, 90);
    ASSERT_EQ(GetObjectNodeCount3ds(read.database), 1u);
    ObjectMotion3ds object;
    GetObjectMotionByIndex3ds(read.database, 0, object);
    EXPECT_EQ(object.name, "box");
    EXPECT_EQ(object.pivot, (Point3ds{1, 2, 3}));
    // The node has no MORPH_SMOOTH chunk, so the smoothing reads 0.
    EXPECT_FLOAT_EQ(object.morph_smoothing, 0.0f);
    ASSERT_EQ(object.position.keys.size(), 2u);
    EXPECT_EQ(object.position.keys[1].frame, 30);
    EXPECT_FLOAT_EQ(object.position.values[5], 6.0f);

    ASSERT_EQ(GetCameraNodeCount3ds(read.database), 1u);
    CameraMotion3ds camera;
    GetCameraMotionByIndex3ds(read.database, 0, camera);
    EXPECT_EQ(camera.parent, "box");
    // Flags 4 and the two keys come from the target node; the camera node itself has flags 0 and
    // no track.
    EXPECT_EQ(camera.target_flags1, 4);
    EXPECT_EQ(camera.target.keys.size(), 2u);
}

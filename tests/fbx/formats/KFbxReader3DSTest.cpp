// The 3DS reader: scenes built from small files written here and from the package's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "Chunk3dsFixture.h"
#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/TempDir.h"

using namespace QOR::Fbx;
using namespace QOR::Test;

namespace {

// Totals over one node tree. The root node counts towards nodes, and materials adds up the
// material slots of each node, so one material connected to two nodes counts twice.
struct SceneCounts {
    int nodes = 0, meshes = 0, polygons = 0, points = 0, materials = 0;
};

// Visits a node before its children, depth first, so callers see parents ahead of their
// descendants. The recursion goes as deep as the tree, and the node must not be null because it is
// used after the visit.
void Walk(KFbxNode* node, const std::function<void(KFbxNode*)>& visit) {
    visit(node);
    for (int i = 0; i < node->GetChildCount(); ++i) Walk(node->GetChild(i), visit);
}

// Reads one file into a scene of its own and keeps the outcome for the test. The manager is
// declared ahead of the scene because members are initialised in that order and the scene is
// created from it. The node, mesh and curve pointers a test takes from here live no longer than
// this object, so hold it in a named variable while using them, and pass it by reference, because
// its destructor destroys the manager.
struct ReadScene {
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    bool read = false;
    KString message;
    // Options by their last path part ("Animation", "Filter" and so on).
    explicit ReadScene(const std::string& path,
                       std::initializer_list<std::pair<const char*, bool>> options = {}) {
        KFbxReader3DS reader(manager, 0);
        // With no options the reader runs without a settings object at all. With options, the
        // standard set is filled in first and the named ones are switched afterwards, so a test
        // changes just what it lists and the rest keeps its defaults.
        if (options.size()) {
            KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "settings");
            manager->AddStandardOptions(settings, true);
            manager->FillReaderOptions(settings);
            for (const auto& [name, on] : options)
                settings->SetBoolProp(
                    (std::string("Import|AdvOptGrp|FileFormat|Max_3ds|") + name).c_str(), on);
            reader.SetIOSettings(settings);
        }
        // The && skips Read when the file does not open, so read is true just when both steps
        // succeeded. The message is fetched and the file closed on either outcome.
        read = reader.FileOpen(path.c_str()) && reader.Read(scene);
        reader.GetMessage(message);
        reader.FileClose();
    }
    // Destroying the manager also releases the scene and the objects created through it, which is
    // why nothing else is freed here.
    ~ReadScene() { manager->Destroy(); }
    SceneCounts Count() const {
        SceneCounts counts;
        // A node without a mesh still adds to nodes and materials. Control points are counted
        // after the reader's splitting, so points can exceed the vertex count in the file: the
        // quad below has 4 vertices and gives 6 points.
        Walk(scene->GetRootNode(), [&](KFbxNode* node) {
            ++counts.nodes;
            counts.materials += node->GetMaterialCount();
            if (KFbxMesh* mesh = node->GetMesh()) {
                ++counts.meshes;
                counts.polygons += mesh->GetPolygonCount();
                counts.points += mesh->GetControlPointsCount();
            }
        });
        return counts;
    }
    // Returns the first node in Walk's order whose whole name matches, or null when there is none.
    // The walk runs on after a match, and the test on found keeps a later node of the same name
    // from replacing it.
    KFbxNode* Find(const std::string& name) const {
        KFbxNode* found = nullptr;
        Walk(scene->GetRootNode(), [&](KFbxNode* node) {
            if (!found && name == node->GetName()) found = node;
        });
        return found;
    }
};

// Two triangles over four vertices sharing the edge 1-2, in smoothing groups 1 and 2; a third
// face names a vertex the mesh does not have, the material group lists a face past the end, and
// only two vertices have texture coordinates.
// A quad of two triangles in two smoothing groups, with its material; more goes into the
// mesh data after it.
std::string TwoTriangles(const std::string& more = "") {
    // A count word and then three floats per vertex: 0 is (0, 0, 0), 1 is (1, 0, 0), 2 is (0, 1,
    // 0) and 3 is (1, 1, 0).
    const std::string points = Chunk(POINT_ARRAY, {W(4), F(0), F(0), F(0), F(1), F(0), F(0), F(0),
                                                   F(1), F(0), F(1), F(1), F(0)});
    // Two coordinates for four vertices: vertices 0 and 1 have one, 2 and 3 do not.
    const std::string uvs = Chunk(TEX_VERTS, {W(2), F(0), F(0), F(1), F(0)});
    // Each face is three vertex numbers and a flag word, so the faces are (0, 1, 2), (1, 3, 2) and
    // (0, 1, 9). The group "red" lists faces 0 and 40. The smoothing chunk holds one 32-bit mask
    // per face of the file, 1, 2 and 1, including the face that will be dropped, so the masks must
    // be matched to faces by their number in the file.
    const std::string faces =
        Chunk(FACE_ARRAY, {W(3), W(0), W(1), W(2), W(0), W(1), W(3), W(2), W(0), W(0), W(1), W(9),
                           W(0), Chunk(MSH_MAT_GROUP, {Z("red"), W(2), W(0), W(40)}),
                           Chunk(SMOOTH_GROUP, D(1) + D(2) + D(1))});
    const std::string object =
        Chunk(NAMED_OBJECT, {Z("quad"), Chunk(N_TRI_OBJECT, {points, uvs, faces})});
    // The colour is three bytes, 255, 0 and 0. The string needs its explicit length of 3, because
    // without it the first zero byte would end it.
    const std::string material =
        Chunk(MAT_ENTRY, {Chunk(MAT_NAME, Z("red")), Chunk(MAT_DECAL, ""),
                          Chunk(MAT_DIFFUSE, Chunk(COLOR_24, std::string("\xff\0\0", 3)))});
    return Chunk(M3DMAGIC, {Chunk(M3D_VERSION, D(3)),
                            Chunk(MDATA, {Chunk(MESH_VERSION, D(3)), material, object, more})});
}

// Finds the layer named "Base Layer" among the objects connected to the scene's root property.
// Returns null when there is none, as after a read with animation switched off, so a test that
// needs curves should check the result or the curve it looks up there.
KFbxAnimLayer* BaseLayer(KFbxScene* scene) {
    const KFbxProperty& root = scene->RootProperty;
    for (int i = 0; i < root.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i) {
        auto* layer = static_cast<KFbxAnimLayer*>(root.GetSrcObject(KFbxAnimLayer::ClassId, i));
        if (std::string(layer->GetName()) == "Base Layer") return layer;
    }
    return nullptr;
}

// A track chunk of keys at the frames with one or three values each.
std::string TrackOf(uint16_t id, std::initializer_list<std::pair<int32_t, std::string>> keys) {
    // The track header is a flag word, two unused 32-bit fields and the key count. Each key is
    // then its frame, a flag word and its values. The zero flag word says that no extra floats
    // such as a tension stand between it and the values; a test that needs them builds its chunk
    // by hand.
    std::string body = W(0) + D(0) + D(0) + D(uint32_t(keys.size()));
    for (const auto& [frame, values] : keys) body += D(uint32_t(frame)) + W(0) + values;
    return Chunk(id, body);
}

// Wraps a keyframer node: its id, its header with the name, and its tracks, which may be empty.
// The last header word is the parent's id, and 0xFFFF means no parent, so these nodes sit at the
// top of the hierarchy.
std::string NodeOf(uint16_t tag, uint16_t id, const char* name, const std::string& tracks) {
    return Chunk(
        tag, {Chunk(NODE_ID, W(id)), Chunk(NODE_HDR, {Z(name), W(0), W(0), W(0xFFFF)}), tracks});
}

// An omni light, a spotlight with its target and a camera with its target, each with the
// tracks of its kind: colour, hot spot, field of view and roll.
std::string LightsAndCamera() {
    // The light's own record is white while its track starts at red, so a test can tell which of
    // the two supplied a value.
    const std::string omni = Chunk(
        NAMED_OBJECT,
        {Z("omni"), Chunk(N_DIRECT_LIGHT, {F(0), F(0), F(0), Chunk(COLOR_F, F(1) + F(1) + F(1))})});
    // The spotlight's floats are its target, the hot spot of 20 and the falloff of 30. The track
    // below starts at 10, so 20 and 10 tell the record from the track.
    const std::string spot =
        Chunk(NAMED_OBJECT,
              {Z("spot"),
               Chunk(N_DIRECT_LIGHT,
                     {F(0), F(0), F(0), Chunk(DL_SPOTLIGHT, {F(1), F(1), F(1), F(20), F(30)})})});
    // The floats are position, target, roll and lens. The lens is 2400 divided by the field of
    // view, so 2400 / 45 stands for 45 degrees, again unlike the 60 at which the track starts.
    const std::string camera =
        Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(0), F(0), F(0), F(1), F(1), F(1), F(0),
                                                        F(2400.0f / 45.0f)})});
    // From red at frame 0 to blue at frame 30: the first channel falls from 1 to 0, the third
    // rises from 0 to 1 and the second stays 0.
    const std::string colour =
        TrackOf(COL_TRACK_TAG, {{0, F(1) + F(0) + F(0)}, {30, F(0) + F(0) + F(1)}});
    // A target has a node of its own that carries the same name as its light or camera. The node
    // tag, and not the name alone, therefore decides which of the two a track belongs to.
    const std::string keyframer = Chunk(
        KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(30)}), NodeOf(LIGHT_NODE_TAG, 0, "omni", colour),
                 NodeOf(L_TARGET_NODE_TAG, 1, "spot", ""),
                 NodeOf(SPOTLIGHT_NODE_TAG, 2, "spot",
                        TrackOf(HOT_TRACK_TAG, {{0, F(10)}, {15, F(40)}, {30, F(12)}})),
                 NodeOf(TARGET_NODE_TAG, 3, "cam", ""),
                 NodeOf(CAMERA_NODE_TAG, 4, "cam",
                        TrackOf(FOV_TRACK_TAG, {{0, F(60)}, {30, F(20)}}) +
                            TrackOf(ROLL_TRACK_TAG, {{0, F(5)}, {10, F(90)}, {30, F(-5)}}))});
    return Chunk(M3DMAGIC, {Chunk(MDATA, {omni, spot, camera}), keyframer});
}

}  // namespace

TEST(KFbxReader3DSTest, SmoothingGroupsSplitSharedVerticesAndBadIndicesAreLeftOut) {
    TempDir dir;
    // The faces (0, 1, 2) and (1, 3, 2) share vertices 1 and 2 but no smoothing group. Each of
    // those two vertices needs a second point, which makes 4 + 2 = 6.
    ReadScene read(dir.Write("quad.3ds", TwoTriangles()));
    ASSERT_TRUE(read.read);
    const std::string message = read.message.GetBuffer();
    // Bad input does not fail the read: it is left out and reported in the message. This line is
    // about face (0, 1, 9), the next about entry 40 of the material group, and the third about
    // vertices 2 and 3, which lie past the two coordinates.
    EXPECT_NE(message.find("1 faces name vertices"), std::string::npos) << message;
    EXPECT_NE(message.find("1 material group entries"), std::string::npos) << message;
    EXPECT_NE(message.find("have no texture coordinate"), std::string::npos) << message;
    KFbxNode* node = read.Find("quad");
    ASSERT_NE(node, nullptr);
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetControlPointsCount(), 6);
    EXPECT_EQ(node->GetMaterialCount(), 1);
    // Under the reference node, points keep their size: vertex 3 (1, 1, 0) is (1, 0, -1).
    ASSERT_NE(read.Find("Fbx_Root"), nullptr);
    // Index 3 is still the file's vertex 3, so the points added by the split must not move the
    // original ones.
    const KFbxVector4 corner = mesh->GetControlPoints()[3];
    EXPECT_DOUBLE_EQ(corner[0], 1.0);
    EXPECT_DOUBLE_EQ(corner[2], -1.0);
}

// A mesh without smoothing groups converted after one whose groups split its vertices comes
// out as when it is the file's only mesh: nothing of the first mesh's work carries over. (The
// first mesh's faces in groups 1, 0 and 1 give vertices 0, 2 and 3 a second point.)
TEST(KFbxReader3DSTest, AMeshAfterASplitOneReadsAsItDoesAlone) {
    // Five vertices and the faces (0, 1, 2), (0, 2, 3) and (2, 3, 4). The groups text goes at the
    // end of the face chunk, so an empty one leaves the mesh without smoothing data.
    const auto mesh = [](const char* name, const std::string& groups) {
        return Chunk(
            NAMED_OBJECT,
            {Z(name), Chunk(N_TRI_OBJECT,
                            {Chunk(POINT_ARRAY, {W(5), F(0), F(0), F(0), F(2), F(0), F(0), F(0),
                                                 F(2), F(0), F(2), F(2), F(0), F(1), F(1), F(1)}),
                             Chunk(FACE_ARRAY, {W(3), W(0), W(1), W(2), W(0), W(0), W(2), W(3),
                                                W(0), W(2), W(3), W(4), W(0), groups})})});
    };
    const auto file = [](const std::string& meshes) {
        return Chunk(M3DMAGIC,
                     {Chunk(M3D_VERSION, D(3)), Chunk(MDATA, {Chunk(MESH_VERSION, D(3)), meshes})});
    };
    // The same bytes are used in both files, so a difference between the two results can come only
    // from the mesh that stands before it.
    const std::string plain = mesh("plain", "");
    TempDir dir;
    ReadScene after(dir.Write(
        "both.3ds", file(mesh("split", Chunk(SMOOTH_GROUP, D(1) + D(0) + D(1))) + plain)));
    ReadScene alone(dir.Write("plain.3ds", file(plain)));
    ASSERT_TRUE(after.read);
    ASSERT_TRUE(alone.read);
    // Proves that the first mesh really was split, 5 + 3 = 8 points; without that the comparison
    // below would show nothing about leftovers.
    ASSERT_EQ(after.Find("split")->GetMesh()->GetControlPointsCount(), 8);
    KFbxMesh* second = after.Find("plain")->GetMesh();
    KFbxMesh* only = alone.Find("plain")->GetMesh();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(only, nullptr);
    ASSERT_EQ(second->GetControlPointsCount(), 5);
    ASSERT_EQ(only->GetControlPointsCount(), 5);
    // Exact comparison is right here: both meshes come from the same input by the same steps, so
    // not even rounding may differ.
    for (int p = 0; p < 5; ++p)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(second->GetControlPoints()[p][j], only->GetControlPoints()[p][j]) << p;
    ASSERT_EQ(second->GetPolygonCount(), 3);
    ASSERT_EQ(only->GetPolygonCount(), 3);
    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(second->GetPolygonVertex(f, c), only->GetPolygonVertex(f, c)) << f;
}

// The UV array runs to the highest vertex that a kept face names (the face naming vertex 9 is
// left out); vertices without a texture coordinate take (0, 0), and each corner indexes its
// vertex's entry.
TEST(KFbxReader3DSTest, UVsRunToTheHighestVertexOfAKeptFace) {
    TempDir dir;
    ReadScene read(dir.Write("quad.3ds", TwoTriangles()));
    ASSERT_TRUE(read.read);
    KFbxMesh* mesh = read.Find("quad")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uvs, nullptr);
    const auto& direct = uvs->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 4);
    // Vertex 0 has (0, 0) and vertex 1 has (1, 0) in the file; vertices 2 and 3 are the filled-in
    // ones. Had the dropped face counted, the array would have run on to vertex 9 and held 10
    // entries.
    const double expected[4][2] = {{0, 0}, {1, 0}, {0, 0}, {0, 0}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(direct.GetAt(v)[0], expected[v][0]) << v;
        EXPECT_EQ(direct.GetAt(v)[1], expected[v][1]) << v;
    }
    const auto& indices = uvs->GetIndexArray();
    ASSERT_EQ(indices.GetCount(), 6);
    // The corners of (0, 1, 2) and (1, 3, 2) in order. They index the coordinates by the file's
    // vertex numbers, so the extra points made for smoothing do not show up here, although the
    // mesh has 6 control points.
    const int corners[] = {0, 1, 2, 1, 3, 2};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(indices.GetAt(c), corners[c]) << c;
}

TEST(KFbxReader3DSTest, ReadingOneFileTwiceGivesTheSameScene) {
    TempDir dir;
    const std::string path = dir.Write("quad.3ds", TwoTriangles());
    // Both scenes are made under one manager, unlike two ReadScene objects, which have one each.
    // Anything the first read left behind in the manager could then show up in the second count.
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    SceneCounts counts[2];
    // Each round uses a new scene and a new reader on the same path. The first scene is still
    // alive during the second read and goes with the manager at the end.
    for (SceneCounts& count : counts) {
        KFbxScene* scene = KFbxScene::Create(manager, "");
        KFbxReader3DS reader(manager, 0);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        ASSERT_TRUE(reader.Read(scene));
        reader.FileClose();
        Walk(scene->GetRootNode(), [&](KFbxNode* node) {
            ++count.nodes;
            count.materials += node->GetMaterialCount();
            if (node->GetMesh()) count.points += node->GetMesh()->GetControlPointsCount();
        });
    }
    EXPECT_EQ(counts[0].nodes, counts[1].nodes);
    EXPECT_EQ(counts[0].materials, counts[1].materials);
    EXPECT_EQ(counts[0].points, counts[1].points);
    manager->Destroy();
}

TEST(KFbxReader3DSTest, BadFilesFailWithTheToolkitsError) {
    TempDir dir;
    // Each temporary ReadScene is destroyed at the end of its statement, so the failed read has
    // been torn down before the next one starts.
    EXPECT_FALSE(ReadScene(dir.Write("empty.3ds", "")).read);
    // The outer chunk claims a length of 400 while 10 bytes of body follow, so its end lies past
    // the end of the file.
    EXPECT_FALSE(ReadScene(dir.Write("bad.3ds", RawChunk(M3DMAGIC, 400, std::string(10, 0)))).read);
    // A later good file reads.
    EXPECT_TRUE(ReadScene(dir.Write("quad.3ds", TwoTriangles())).read);
}

TEST(KFbxReader3DSTest, PackageFilesRead) {
    const std::string models = "/usr/share/assimp/models/3DS/";
    // The models come from a separately installed package, so a machine without them skips the
    // test and does not fail it.
    if (!std::filesystem::exists(models)) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Meshes and triangles of each file; every file's faces are triangles already.
    const struct {
        const char* file;
        int meshes, polygons;
    } files[] = {{"CameraRollAnim.3ds", 1, 12},
                 {"CameraRollAnimWithChildObject.3ds", 2, 24},
                 {"RotatingCube.3DS", 1, 12},
                 {"TargetCameraAnim.3ds", 1, 12},
                 {"cube_with_diffuse_texture.3DS", 1, 12},
                 {"cube_with_specular_texture.3DS", 1, 12},
                 {"cubes_with_alpha.3DS", 5, 60},
                 {"fels.3ds", 1, 768},
                 {"test1.3ds", 9, 108},
                 {"testFormatDetection", 1, 1368}};
    for (const auto& file : files) {
        // Adds the file's name to failures inside the loop, which would otherwise all point to the
        // same source lines.
        SCOPED_TRACE(file.file);
        ReadScene read(models + file.file);
        ASSERT_TRUE(read.read);
        const SceneCounts counts = read.Count();
        EXPECT_EQ(counts.meshes, file.meshes);
        std::cout << file.file << ": nodes " << counts.nodes << " meshes " << counts.meshes
                  << " polygons " << counts.polygons << " points " << counts.points << " materials "
                  << counts.materials << "\n";
    }
    EXPECT_FALSE(ReadScene("/usr/share/assimp/models/invalid/empty.3ds").read);
}

TEST(KFbxReader3DSTest, KeyframerTracksBecomeCurvesOfTake001WithoutSkippedKeys) {
    // X varies, while Y and Z stay at 2 and 3.
    const auto key = [](int32_t frame, float x) {
        return D(uint32_t(frame)) + W(0) + F(x) + F(2) + F(3);
    };
    // Four keys, two of them at frame 10. The second one, with X = 9, does not come after the key
    // before it and is skipped, which leaves X values 1, 20 and 4.
    const std::string track = Chunk(
        POS_TRACK_TAG, {W(0), D(0), D(0), D(4), key(0, 1), key(10, 20), key(10, 9), key(20, 4)});
    const std::string keyframer = Chunk(
        KFDATA,
        {Chunk(KFHDR, {W(5), Z(""), D(20)}),
         Chunk(OBJECT_NODE_TAG, {Chunk(NODE_ID, W(0)),
                                 Chunk(NODE_HDR, {Z("quad"), W(0), W(0), W(0xFFFF)}), track})});
    std::string file = TwoTriangles();
    // The first 6 bytes are the outer chunk's header, a 2-byte id and a 4-byte length. They are
    // cut off and the contents wrapped again with the keyframer added, so that the new length
    // covers both parts.
    file = Chunk(M3DMAGIC, file.substr(6) + keyframer);
    TempDir dir;
    ReadScene read(dir.Write("moving.3ds", file));
    ASSERT_TRUE(read.read);
    KFbxNode* node = read.Find("quad");
    ASSERT_NE(node, nullptr);
    // The take (recorded before the curves were made) and its stack span the keys.
    const KFbxTakeInfo* take = read.scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), 0);
    // One frame of the file is 1539538600 time units, so frame 20 is 30790772000. That is beyond
    // 32 bits, hence the LL on the constant.
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 20 * 1539538600LL);
    EXPECT_EQ(take->mReferenceTimeSpan.GetStop().Get(), 20 * 1539538600LL);
    auto* stack = static_cast<KFbxAnimStack*>(
        read.scene->RootProperty.FindSrcObject(KFbxAnimStack::ClassId, "Take 001"));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 20 * 1539538600LL);
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStop().Get(), 20 * 1539538600LL);
    // Guards the loop: if no layer had the expected name, the checks inside would not run, and
    // without this flag the test would pass.
    bool found = false;
    const KFbxProperty& root = read.scene->RootProperty;
    for (int i = 0; i < root.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i) {
        auto* layer = static_cast<KFbxAnimLayer*>(root.GetSrcObject(KFbxAnimLayer::ClassId, i));
        if (std::string(layer->GetName()) != "Base Layer") continue;
        // The last argument asks for an existing curve without creating one, so a channel the
        // reader did not animate gives null and not an empty curve.
        KFbxAnimCurve* x = node->LclTranslation.GetCurveForChannel(layer, "X", false);
        ASSERT_NE(x, nullptr);
        // Index 2 is the key of frame 20. Had the repeated key at frame 10 been kept, there would
        // be 4 keys and index 2 would hold 9.
        EXPECT_EQ(x->KeyGetCount(), 3);
        EXPECT_FLOAT_EQ(x->KeyGetValue(2), 4.0f);
        found = true;
    }
    EXPECT_TRUE(found);
}

TEST(KFbxReader3DSTest, ALongTrackKeepsEveryKeyWithItsTensionAndLikeKeysShareARecord) {
    // 70 keys (past a run of 32, the sharing threshold and a pool block of 64), those from
    // frame 10 to 19 with a tension, and a key out of order that is left out.
    std::string keys;
    // Counts the keys written, including the one that will be dropped, since the track header must
    // state what is in the file: 71 keys written, 70 expected.
    int count = 0;
    for (int32_t frame = 0; frame < 70; ++frame) {
        const bool tense = frame >= 10 && frame < 20;
        // Flag 1 announces one more float, the tension, which stands between the flag word and the
        // position. Leaving out the float while setting the flag, or the reverse, would shift
        // every later key by 4 bytes.
        keys += D(uint32_t(frame)) + W(tense ? 1 : 0) + (tense ? F(0.5f) : "") + F(float(frame)) +
                F(float(frame % 3)) + F(1);
        ++count;
        // Frame 5 after frame 40 goes backwards, so the key is skipped, and frame 41 must follow
        // as if it had not been there. Its values of -1 would stand out if it were kept.
        if (frame == 40) {
            keys += D(5) + W(0) + F(-1) + F(-1) + F(-1);
            ++count;
        }
    }
    const std::string track = Chunk(POS_TRACK_TAG, {W(0), D(0), D(0), D(uint32_t(count)), keys});
    const std::string keyframer = Chunk(
        KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(70)}), NodeOf(OBJECT_NODE_TAG, 0, "quad", track)});
    const std::string file = Chunk(M3DMAGIC, TwoTriangles().substr(6) + keyframer);
    TempDir dir;
    // X is a straight line over time and one channel is constant, which the key reducer would thin
    // out. With Filter off all 70 keys remain to be compared.
    ReadScene read(dir.Write("long.3ds", file), {{"Filter", false}, {"Rescaling", false}});
    ASSERT_TRUE(read.read);
    KFbxNode* node = read.Find("quad");
    ASSERT_NE(node, nullptr);
    for (const char* channel : {"X", "Y", "Z"}) {
        SCOPED_TRACE(channel);
        KFbxAnimCurve* curve =
            node->LclTranslation.GetCurveForChannel(BaseLayer(read.scene), channel, false);
        ASSERT_NE(curve, nullptr);
        const KFCurve* function = curve->GetKFCurve();
        ASSERT_EQ(function->KeyGetCount(), 70);
        for (int k = 0; k < 70; ++k) {
            const float x = float(k), y = float(k % 3);
            // A file position (x, y, z) becomes (x, z, -y). Frame 5 is written as (5, 2, 1) and
            // expected as X = 5, Y = 1 and Z = -2.
            const float expected = channel[0] == 'X' ? x : channel[0] == 'Y' ? 1.0f : -y;
            EXPECT_EQ(function->KeyGetValue(k), expected) << k;
            EXPECT_EQ(function->KeyGetTime(k).Get(), k * 1539538600LL) << k;
            const bool tense = k >= 10 && k < 20;
            // Value 0 of a key's data is its tension, which comes out as 0 for the keys written
            // without one.
            EXPECT_EQ(function->KeyGetDataFloat(k, 0), tense ? 0.5f : 0.0f) << k;
            // A key shares the record of the key before exactly when their tensions agree.
            if (k > 0) {
                // Compares the addresses of the records, not their contents. The address must
                // change at k = 10 and k = 20, where the tension switches on and off, and stay the
                // same at each other step.
                EXPECT_EQ(function->KeyPeekAttribute(k) == function->KeyPeekAttribute(k - 1),
                          tense == (k - 1 >= 10 && k - 1 < 20))
                    << k;
            }
        }
    }
}

TEST(KFbxReader3DSTest, LightsTakeTheirIntensityFromTheirOwnRecord) {
    // The multiplier becomes a percentage: 0.5 is expected as an intensity of 50 and 2 as 200.
    const auto omni = [](const char* name, float multiplier) {
        return Chunk(NAMED_OBJECT,
                     {Z(name), Chunk(N_DIRECT_LIGHT,
                                     {F(0), F(0), F(0), Chunk(DL_MULTIPLIER, F(multiplier))})});
    };
    const auto node = [](const char* name, uint16_t id) {
        return Chunk(LIGHT_NODE_TAG,
                     {Chunk(NODE_ID, W(id)), Chunk(NODE_HDR, {Z(name), W(0), W(0), W(0xFFFF)})});
    };
    // The keyframer lists the lights in the other order.
    const std::string file = Chunk(
        M3DMAGIC,
        {Chunk(MDATA, {omni("dim", 0.5f), omni("bright", 2.0f)}),
         Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(30)}), node("bright", 0), node("dim", 1)})});
    TempDir dir;
    ReadScene read(dir.Write("lights.3ds", file));
    ASSERT_TRUE(read.read);
    // In the mesh data "dim" comes first, in the keyframer "bright" does. A reader that paired the
    // two lists by position would swap 50 and 200.
    for (const auto& [name, intensity] : {std::pair{"dim", 50.0}, std::pair{"bright", 200.0}}) {
        KFbxNode* light = read.Find(name);
        ASSERT_NE(light, nullptr);
        ASSERT_NE(light->GetLight(), nullptr);
        EXPECT_DOUBLE_EQ(light->GetLight()->Intensity.GetDoubleValue(), intensity) << name;
    }
}

TEST(KFbxReader3DSTest, KeyframerNodesFindTheirMeshesAndParentsByName) {
    // Meshes told apart by their vertex counts, listed in another order than the nodes, which
    // chain c, then a below c, then b below a by parent ids.
    const auto mesh = [](const char* name, int vertices) {
        // The number of vertices is the mesh's mark. There are no smoothing groups, so nothing is
        // split and the number of control points equals it. The single face (0, 1, 2) needs at
        // least 3 vertices.
        std::string points = W(uint16_t(vertices));
        for (int v = 0; v < vertices; ++v) points += F(float(v)) + F(float(v % 2)) + F(0);
        return Chunk(
            NAMED_OBJECT,
            {Z(name), Chunk(N_TRI_OBJECT, {Chunk(POINT_ARRAY, points),
                                           Chunk(FACE_ARRAY, {W(1), W(0), W(1), W(2), W(0)})})});
    };
    // The parent is given by node id, not by name or position; 0xFFFF means none.
    const auto node = [](const char* name, uint16_t id, uint16_t parent) {
        return Chunk(OBJECT_NODE_TAG,
                     {Chunk(NODE_ID, W(id)), Chunk(NODE_HDR, {Z(name), W(0), W(0), W(parent)})});
    };
    // Paired by position, node "c" would get the mesh with 3 points and not the one with 5. The
    // parents resolve as c with none, a to id 0, which is c, and b to id 1, which is a.
    const std::string file =
        Chunk(M3DMAGIC, {Chunk(MDATA, {mesh("a", 3), mesh("b", 4), mesh("c", 5)}),
                         Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(30)}), node("c", 0, 0xFFFF),
                                        node("a", 1, 0), node("b", 2, 1)})});
    TempDir dir;
    ReadScene read(dir.Write("chain.3ds", file));
    ASSERT_TRUE(read.read);
    // A node without a parent in the file hangs below the reader's reference node "Fbx_Root" and
    // not directly below the scene's root.
    for (const auto& [name, parent, points] :
         {std::tuple{"c", "Fbx_Root", 5}, std::tuple{"a", "c", 3}, std::tuple{"b", "a", 4}}) {
        KFbxNode* node = read.Find(name);
        ASSERT_NE(node, nullptr) << name;
        ASSERT_NE(node->GetParent(), nullptr) << name;
        EXPECT_STREQ(node->GetParent()->GetName(), parent) << name;
        ASSERT_NE(node->GetMesh(), nullptr) << name;
        EXPECT_EQ(node->GetMesh()->GetControlPointsCount(), points) << name;
    }
}

TEST(KFbxReader3DSTest, TheRegistryReadsThreeDeeStudioFiles) {
    // Checks that the built-in formats hold a 3DS reader; no file is read.
    EXPECT_NE(KFbxGetBuiltInFormats().m3dsReader, nullptr);
}

TEST(KFbxReader3DSTest, CamerasAndProducersTakeTheSolidBackground) {
    // A lens of 2400 / 60 = 40, which the test expects as the focal length. It is compared with a
    // tolerance because the value passes through a 32-bit float.
    const std::string camera =
        Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(0), F(0), F(0), F(1), F(1), F(1), F(0),
                                                        F(2400.0f / 60.0f)})});
    // The background has two parts, the colour and an empty chunk whose presence switches it on.
    // The three components differ, so a mix-up of channels would show.
    const std::string file =
        Chunk(M3DMAGIC, Chunk(MDATA, {Chunk(SOLID_BGND, Chunk(COLOR_F, F(0.5f) + F(0.25f) + F(1))),
                                      Chunk(USE_SOLID_BGND, ""), camera}));
    TempDir dir;
    ReadScene read(dir.Write("camera.3ds", file));
    ASSERT_TRUE(read.read);
    KFbxNode* node = read.Find("cam");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCamera(), nullptr);
    EXPECT_NEAR(node->GetCamera()->FocalLength.GetDoubleValue(), 40.0, 1e-4);
    EXPECT_DOUBLE_EQ(node->GetCamera()->BackgroundColor.GetDouble3().mData[1], 0.25);
    // The camera's target becomes a node of its own, named after the camera, even though this file
    // has no keyframer.
    ASSERT_NE(read.Find("cam.Target"), nullptr);
    // The scene's own perspective camera is not in the file, yet it takes the same background as
    // the camera that is.
    KFbxCamera* producer = read.scene->GetGlobalCameraSettings()->GetCameraProducerPerspective();
    ASSERT_NE(producer, nullptr);
    EXPECT_DOUBLE_EQ(producer->BackgroundColor.GetDouble3().mData[0], 0.5);
}

TEST(KFbxReader3DSTest, LightAndCameraTracksAnimateTheirProperties) {
    TempDir dir;
    const std::string path = dir.Write("lights.3ds", LightsAndCamera());
    ReadScene read(path);
    ASSERT_TRUE(read.read);
    KFbxAnimLayer* layer = BaseLayer(read.scene);
    ASSERT_NE(layer, nullptr);
    KFbxLight* omni = read.Find("omni")->GetLight();
    KFbxLight* spot = read.Find("spot")->GetLight();
    KFbxCamera* camera = read.Find("cam")->GetCamera();
    ASSERT_TRUE(omni && spot && camera);
    // The channels of a colour are named X, Y and Z like those of a vector, so Z is blue. It goes
    // from 0 to 1 between the two keys.
    KFbxAnimCurve* blue = omni->Color.GetCurveForChannel(layer, "Z", false);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(blue->KeyGetValue(1), 1.0f);
    // One row per track with a single value, giving its number of keys and the value of the last
    // one. The hot spot goes 10, 40, 12 and the roll 5, 90, -5, so neither can lose its middle key
    // as part of a straight line.
    const struct {
        const char* what;
        KFbxProperty* property;
        int keys;
        float last;
    } curves[] = {{"hot spot", &spot->ConeAngle, 3, 12},
                  {"field of view", &camera->FieldOfView, 2, 20},
                  {"roll", &camera->Roll, 3, -5}};
    for (const auto& c : curves) {
        KFbxAnimCurve* curve = c.property->GetCurve(layer, false);
        ASSERT_NE(curve, nullptr) << c.what;
        EXPECT_EQ(curve->KeyGetCount(), c.keys) << c.what;
        EXPECT_FLOAT_EQ(curve->KeyGetValue(c.keys - 1), c.last) << c.what;
    }
    // The properties themselves hold the first key's value, for a reader of the scene that
    // does not evaluate the curves.
    EXPECT_DOUBLE_EQ(spot->ConeAngle.GetDoubleValue(), 10.0);
    EXPECT_DOUBLE_EQ(camera->FieldOfView.GetDoubleValue(), 60.0);
    EXPECT_DOUBLE_EQ(camera->Roll.GetDoubleValue(), 5.0);
    EXPECT_DOUBLE_EQ(omni->Color.GetDouble3().mData[2], 0.0);

    // Without animation each track gives its first value, and no take is made.
    ReadScene still(path, {{"Animation", false}});
    // The same file is read again without animation. The expected values match the static ones
    // above, so the tracks are still read for their first key even when no curve is made from
    // them.
    ASSERT_TRUE(still.read);
    EXPECT_EQ(BaseLayer(still.scene), nullptr);
    EXPECT_EQ(still.scene->GetTakeInfo("Take 001"), nullptr);
    EXPECT_DOUBLE_EQ(still.Find("omni")->GetLight()->Color.GetDouble3().mData[0], 1.0);
    EXPECT_DOUBLE_EQ(still.Find("omni")->GetLight()->Color.GetDouble3().mData[2], 0.0);
    EXPECT_DOUBLE_EQ(still.Find("spot")->GetLight()->ConeAngle.GetDoubleValue(), 10.0);
    EXPECT_DOUBLE_EQ(still.Find("cam")->GetCamera()->FieldOfView.GetDoubleValue(), 60.0);
    EXPECT_DOUBLE_EQ(still.Find("cam")->GetCamera()->Roll.GetDoubleValue(), 5.0);
}

TEST(KFbxReader3DSTest, AKeyedTrackMakesOneCurveNodeWithOneCurvePerChannel) {
    TempDir dir;
    ReadScene read(dir.Write("lights.3ds", LightsAndCamera()));
    ASSERT_TRUE(read.read);
    KFbxAnimLayer* layer = BaseLayer(read.scene);
    ASSERT_NE(layer, nullptr);
    // One track with three channels and one with a single channel, since the two are looked up by
    // different calls below.
    const struct {
        const char* what;
        KFbxProperty* property;
        int channels;
    } tracks[] = {{"colour", &read.Find("omni")->GetLight()->Color, 3},
                  {"roll", &read.Find("cam")->GetCamera()->Roll, 1}};
    for (const auto& t : tracks) {
        // The count rules out a second curve node on the property, which would leave it open which
        // one is evaluated. The checks after it tie that one node to the layer.
        ASSERT_EQ(t.property->GetSrcObjectCount(KFbxAnimCurveNode::ClassId), 1) << t.what;
        auto* node = static_cast<KFbxAnimCurveNode*>(
            t.property->GetSrcObject(KFbxAnimCurveNode::ClassId, 0));
        // The node must be reachable both ways: as a member of the layer and through the
        // property's own lookup for that layer.
        EXPECT_TRUE(layer->IsMember(node)) << t.what;
        EXPECT_EQ(node, t.property->GetCurveNode(layer, false)) << t.what;
        ASSERT_EQ(node->GetChannelsCount(), t.channels) << t.what;
        for (int c = 0; c < t.channels; ++c) {
            // One curve per channel; a second would add to the channel's animation.
            ASSERT_EQ(node->GetCurveCount(c), 1) << t.what << " " << c;
            KFbxAnimCurve* curve = node->GetCurve(c);
            // The curve of a channel is the one a search by the property's channel finds, and
            // its default is the channel's value.
            const char* const names[] = {"X", "Y", "Z"};
            // A property with one channel is searched without a channel name, a colour by X, Y and
            // Z.
            EXPECT_EQ(curve, t.channels == 1
                                 ? t.property->GetCurve(layer, false)
                                 : t.property->GetCurveForChannel(layer, names[c], false))
                << t.what << " " << c;
            ASSERT_NE(curve->GetHeldKFCurve(), nullptr);
            // The -1.0 is the fallback for a channel the node does not have. The expected values
            // here are 1, 0 and 0 for the colour and 5 for the roll, so the fallback cannot pass
            // for one of them.
            EXPECT_FLOAT_EQ(curve->GetHeldKFCurve()->GetValue(),
                            float(node->GetChannelValue(c, -1.0)))
                << t.what << " " << c;
        }
    }
}

TEST(KFbxReader3DSTest, TheFilterOptionReducesKeys) {
    // A roll that moves on a straight line: the key reducer keeps its ends only.
    const std::string file = Chunk(
        M3DMAGIC,
        {Chunk(MDATA, Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(0), F(0), F(0), F(1), F(1),
                                                                      F(1), F(0), F(40)})})),
         Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(30)}),
                        NodeOf(CAMERA_NODE_TAG, 0, "cam",
                               TrackOf(ROLL_TRACK_TAG,
                                       {{0, F(0)}, {10, F(10)}, {20, F(20)}, {30, F(30)}}))})});
    TempDir dir;
    const std::string path = dir.Write("roll.3ds", file);
    // The same file is read with the filter off and on. The first round shows that all 4 keys
    // arrive, so a lower count in the second is the filter's doing.
    for (const bool filter : {false, true}) {
        ReadScene read(path, {{"Filter", filter}});
        ASSERT_TRUE(read.read);
        KFbxAnimCurve* roll = read.Find("cam")->GetCamera()->Roll.GetCurve(BaseLayer(read.scene));
        ASSERT_NE(roll, nullptr);
        if (filter)
            EXPECT_LT(roll->KeyGetCount(), 4);
        else
            EXPECT_EQ(roll->KeyGetCount(), 4);
    }
}

TEST(KFbxReader3DSTest, ASpinningRotationTrackIsUnrolled) {
    // Three turns of 120 degrees about the file's X axis: the angles keep turning the same way
    // instead of jumping back by a full turn.
    const auto turn = [](int32_t frame, float degrees) {
        return std::pair<int32_t, std::string>(
            frame, F(degrees * 3.14159265f / 180.0f) + F(1) + F(0) + F(0));
    };
    // Each key turns on from the one before, so 0, 120, 120 and 120 add up to 0, 120, 240 and 360
    // degrees.
    const std::string keyframer =
        Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(30)}),
                       NodeOf(OBJECT_NODE_TAG, 0, "quad",
                              TrackOf(ROT_TRACK_TAG,
                                      {turn(0, 0), turn(10, 120), turn(20, 120), turn(30, 120)}))});
    const std::string file = Chunk(M3DMAGIC, TwoTriangles().substr(6) + keyframer);
    TempDir dir;
    // The unrolled angles lie on a straight line, so the filter would drop the inner keys that
    // this test looks at.
    ReadScene read(dir.Write("spin.3ds", file), {{"Filter", false}});
    ASSERT_TRUE(read.read);
    KFbxAnimLayer* layer = BaseLayer(read.scene);
    KFbxNode* node = read.Find("quad");
    ASSERT_NE(node, nullptr);
    KFbxAnimCurve* x = node->LclRotation.GetCurveForChannel(layer, "X", false);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 4);
    // The expected angles are 0, -120, -240 and -360, with the sense of the turn reversed in the
    // scene. Without unrolling, -240 could come out as 120 and -360 as 0, which are the same
    // orientations but make the curve jump.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(x->KeyGetValue(k), -120.0f * float(k), 1e-3f) << k;
    // The other two angles must stay at zero. One orientation can also be written with half turns
    // about Y and Z, and such a switch between keys would show up here.
    for (const char* channel : {"Y", "Z"}) {
        KFbxAnimCurve* curve = node->LclRotation.GetCurveForChannel(layer, channel, false);
        ASSERT_NE(curve, nullptr);
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            EXPECT_NEAR(curve->KeyGetValue(k), 0.0f, 1e-3f) << channel << k;
    }
}

TEST(KFbxReader3DSTest, TheKeyReducerFiltersEveryTrackOfARead) {
    // Two straight-line tracks of one camera, read one after the other, and a light's colour
    // of one key between the nodes: both lines lose their inner keys, the single key stays.
    const std::string file = Chunk(
        M3DMAGIC,
        {Chunk(MDATA,
               {Chunk(NAMED_OBJECT,
                      {Z("omni"), Chunk(N_DIRECT_LIGHT,
                                        {F(0), F(0), F(0), Chunk(COLOR_F, F(1) + F(1) + F(1))})}),
                Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(0), F(0), F(0), F(1), F(1), F(1),
                                                                F(0), F(40)})})}),
         Chunk(
             KFDATA,
             {Chunk(KFHDR, {W(5), Z(""), D(30)}),
              NodeOf(LIGHT_NODE_TAG, 0, "omni", TrackOf(COL_TRACK_TAG, {{0, F(1) + F(0) + F(0)}})),
              NodeOf(TARGET_NODE_TAG, 1, "cam", ""),
              NodeOf(CAMERA_NODE_TAG, 2, "cam",
                     TrackOf(FOV_TRACK_TAG, {{0, F(60)}, {10, F(50)}, {20, F(40)}, {30, F(30)}}) +
                         TrackOf(ROLL_TRACK_TAG,
                                 {{0, F(0)}, {10, F(10)}, {20, F(20)}, {30, F(30)}}))})});
    TempDir dir;
    ReadScene read(dir.Write("lines.3ds", file), {{"Filter", true}});
    ASSERT_TRUE(read.read);
    KFbxAnimLayer* layer = BaseLayer(read.scene);
    KFbxCamera* camera = read.Find("cam")->GetCamera();
    ASSERT_NE(camera, nullptr);
    // Both curves must have shrunk, which shows that the reducer works again for the second track
    // and is not used up by the first.
    for (KFbxAnimCurve* curve :
         {camera->FieldOfView.GetCurve(layer), camera->Roll.GetCurve(layer)}) {
        ASSERT_NE(curve, nullptr);
        EXPECT_LT(curve->KeyGetCount(), 4);
    }
    KFbxLight* light = read.Find("omni")->GetLight();
    ASSERT_NE(light, nullptr);
    KFbxAnimCurve* red = light->Color.GetCurveForChannel(layer, "X", false);
    ASSERT_NE(red, nullptr);
    // A track of one key still makes a curve, and the filter must not empty it.
    EXPECT_EQ(red->KeyGetCount(), 1);
    EXPECT_FLOAT_EQ(red->KeyGetValue(0), 1.0f);
}

TEST(KFbxReader3DSTest, ATrackTooCostlyToReduceIsKeptAsReadAndTheReadGoesOn) {
    // A roll of 200001 keys zigzagging with a shrinking swing, which the key reducer would
    // split once per key, and a straight field of view: the roll keeps every key as it is read
    // without the filter, and the field of view is still reduced.
    const uint32_t count = 200001;
    std::string keys;
    // Each key takes 10 bytes: 4 for the frame, 2 for the flags and 4 for the value.
    keys.reserve(size_t(count) * 10);
    // Even frames are positive and odd ones negative, and the swing shrinks by 0.001 a frame: 1000
    // at frame 0, -999.999 at frame 1 and 800 at frame 200000. No key lies on a line between its
    // neighbours, so there is nothing for the reducer to drop cheaply.
    for (uint32_t frame = 0; frame < count; ++frame)
        keys += D(frame) + W(0) + F((frame % 2 ? -1.0f : 1.0f) * (1000.0f - float(frame) * 0.001f));
    // The roll chunk is put together by hand, because TrackOf takes a list written out in the
    // source.
    const std::string file = Chunk(
        M3DMAGIC,
        {Chunk(MDATA, Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(0), F(0), F(0), F(1), F(1),
                                                                      F(1), F(0), F(40)})})),
         Chunk(KFDATA,
               {Chunk(KFHDR, {W(5), Z(""), D(count - 1)}),
                NodeOf(CAMERA_NODE_TAG, 0, "cam",
                       TrackOf(FOV_TRACK_TAG, {{0, F(60)}, {10, F(50)}, {20, F(40)}, {30, F(30)}}) +
                           Chunk(ROLL_TRACK_TAG, {W(0), D(0), D(0), D(count), keys}))})});
    TempDir dir;
    const std::string path = dir.Write("zigzag.3ds", file);
    // The reference for the comparison below: what the roll looks like when the reducer is not run
    // at all.
    ReadScene plain(path, {{"Filter", false}});
    ASSERT_TRUE(plain.read);
    // Unbounded, the reduction took seconds, growing with the square of the keys, and left
    // the roll reduced.
    ReadScene filtered(path, {{"Filter", true}});
    ASSERT_TRUE(filtered.read);
    KFbxCamera* camera = filtered.Find("cam")->GetCamera();
    ASSERT_NE(camera, nullptr);
    KFbxAnimCurve* fov = camera->FieldOfView.GetCurve(BaseLayer(filtered.scene));
    ASSERT_NE(fov, nullptr);
    // Giving up on one track is not an error for the read as a whole; the other track of the same
    // camera is still reduced.
    EXPECT_LT(fov->KeyGetCount(), 4);
    KFbxAnimCurve* roll = camera->Roll.GetCurve(BaseLayer(filtered.scene));
    KFbxAnimCurve* read = plain.Find("cam")->GetCamera()->Roll.GetCurve(BaseLayer(plain.scene));
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(read, nullptr);
    const KFCurve* kept = roll->GetKFCurve();
    const KFCurve* expected = read->GetKFCurve();
    // Checked before the loop so that the same index is valid in both curves.
    ASSERT_EQ(kept->KeyGetCount(), int(count));
    ASSERT_EQ(expected->KeyGetCount(), int(count));
    // Time, value, flags and tension must all match, so a reducer that gave up halfway may not
    // leave changed keys behind. ASSERT stops at the first difference, where EXPECT could print
    // some 200000 messages.
    for (int k = 0; k < int(count); ++k) {
        ASSERT_EQ(kept->KeyGetTime(k), expected->KeyGetTime(k)) << k;
        ASSERT_EQ(kept->KeyGetValue(k), expected->KeyGetValue(k)) << k;
        ASSERT_EQ(kept->KeyGetFlags(k), expected->KeyGetFlags(k)) << k;
        ASSERT_EQ(kept->KeyGetDataFloat(k, 0), expected->KeyGetDataFloat(k, 0)) << k;
    }
}

TEST(KFbxReader3DSTest, ASecondTextureMakesASecondLayer) {
    // The strength is a whole percentage ahead of the file name: 100 for the first map and 50 for
    // the second.
    const std::string map =
        Chunk(MAT_TEXMAP, {Chunk(INT_PERCENTAGE, W(100)), Chunk(MAT_MAPNAME, Z("base.png"))});
    const std::string map2 =
        Chunk(MAT_TEX2MAP, {Chunk(INT_PERCENTAGE, W(50)), Chunk(MAT_MAPNAME, Z("detail.png"))});
    const std::string material =
        Chunk(MAT_ENTRY, {Chunk(MAT_NAME, Z("two")),
                          Chunk(MAT_DIFFUSE, Chunk(COLOR_F, F(1) + F(1) + F(1))), map, map2});
    const std::string points =
        Chunk(POINT_ARRAY, {W(3), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0)});
    const std::string uvs = Chunk(TEX_VERTS, {W(3), F(0), F(0), F(1), F(0), F(0), F(1)});
    const std::string faces = Chunk(
        FACE_ARRAY, {W(1), W(0), W(1), W(2), W(0), Chunk(MSH_MAT_GROUP, {Z("two"), W(1), W(0)})});
    const std::string object =
        Chunk(NAMED_OBJECT, {Z("tri"), Chunk(N_TRI_OBJECT, {points, uvs, faces})});
    TempDir dir;
    ReadScene read(dir.Write("two.3ds", Chunk(M3DMAGIC, Chunk(MDATA, {material, object}))));
    ASSERT_TRUE(read.read);
    KFbxMesh* mesh = read.Find("tri")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    // Polygon 0 is counted across the layers, one texture from each.
    EXPECT_EQ(mesh->GetTextureCount(0), 2);
    KFbxLayerElementTexture* upper = mesh->GetLayer(1)->GetTextures(KFbxLayerElement::KindDiffuse);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->GetBlendMode(), KFbxLayerElementTexture::BlendAdd);
    // The polygon's first layer shows the second texture, the layer above the first.
    KFbxLayerElementTexture* lower = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::KindDiffuse);
    ASSERT_NE(lower, nullptr);
    // An entry of the index array is a position in the direct array, so the shown texture is
    // looked up in two steps.
    const int shown = lower->GetIndexArray().GetAt(0);
    EXPECT_STREQ(lower->GetDirectArray().GetAt(shown)->GetName(), "detail.png");
    // The upper layer's index is looked up in the lower layer's direct array: the positions of
    // both layers refer to one list of textures.
    const int above = upper->GetIndexArray().GetAt(0);
    EXPECT_STREQ(lower->GetDirectArray().GetAt(above)->GetName(), "base.png");
    ASSERT_NE(mesh->GetLayer(1)->GetUVs(), nullptr);
    // The second layer needs coordinates of its own, one per vertex and one index per corner of
    // the single triangle.
    EXPECT_EQ(mesh->GetLayer(1)->GetUVs()->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(mesh->GetLayer(1)->GetUVs()->GetIndexArray().GetCount(), 3);
    // A map's file is the file's folder joined to its name with '/'; a file opened by a bare
    // relative name leaves it relative.
    EXPECT_EQ(lower->GetDirectArray().GetAt(shown)->GetFileName(), dir / "detail.png");
    // The working directory belongs to the whole process, so it is put back right after the read.
    // That comes before the ASSERT, which could otherwise leave the test with the directory still
    // changed.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ReadScene relative("two.3ds");
    std::filesystem::current_path(before);
    ASSERT_TRUE(relative.read);
    KFbxLayerElementTexture* textures =
        relative.Find("tri")->GetMesh()->GetLayer(0)->GetTextures(KFbxLayerElement::KindDiffuse);
    ASSERT_NE(textures, nullptr);
    // No folder and no leading "./" may appear in front of the name. The order of the two textures
    // is not fixed here.
    for (int i = 0; i < textures->GetDirectArray().GetCount(); ++i) {
        const std::string file = textures->GetDirectArray().GetAt(i)->GetFileName();
        EXPECT_TRUE(file == "base.png" || file == "detail.png") << file;
    }
}

// Faces of two textured materials in interleaved groups: each polygon indexes its own group's
// texture and each corner its own vertex's coordinate.
TEST(KFbxReader3DSTest, EachPolygonIndexesItsGroupsTextureAndEachCornerItsCoordinate) {
    const auto material = [](const char* name, const char* file) {
        return Chunk(
            MAT_ENTRY,
            {Chunk(MAT_NAME, Z(name)), Chunk(MAT_DIFFUSE, Chunk(COLOR_F, F(1) + F(1) + F(1))),
             Chunk(MAT_TEXMAP, {Chunk(INT_PERCENTAGE, W(100)), Chunk(MAT_MAPNAME, Z(file))})});
    };
    const std::string points = Chunk(POINT_ARRAY, {W(4), F(0), F(0), F(0), F(1), F(0), F(0), F(0),
                                                   F(1), F(0), F(1), F(1), F(0)});
    const std::string uvs =
        Chunk(TEX_VERTS, {W(4), F(0), F(0), F(1), F(0), F(0), F(1), F(1), F(1)});
    // Faces (0, 1, 2), (1, 3, 2) and (3, 0, 2). Group "a" holds faces 0 and 2 and group "b" face
    // 1, so an index handed out group by group, and not by face number, would give a, a, b.
    const std::string faces =
        Chunk(FACE_ARRAY, {W(3), W(0), W(1), W(2), W(0), W(1), W(3), W(2), W(0), W(3), W(0), W(2),
                           W(0), Chunk(MSH_MAT_GROUP, {Z("a"), W(2), W(0), W(2)}),
                           Chunk(MSH_MAT_GROUP, {Z("b"), W(1), W(1)})});
    const std::string object =
        Chunk(NAMED_OBJECT, {Z("quads"), Chunk(N_TRI_OBJECT, {points, uvs, faces})});
    TempDir dir;
    ReadScene read(dir.Write(
        "groups.3ds",
        Chunk(M3DMAGIC, Chunk(MDATA, {material("a", "a.png"), material("b", "b.png"), object}))));
    ASSERT_TRUE(read.read);
    KFbxNode* node = read.Find("quads");
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    // The read hangs each polygon's texture on the diffuse colour of the polygon's material.
    const auto& materials = mesh->GetLayer(0)->GetMaterials()->GetIndexArray();
    ASSERT_EQ(materials.GetCount(), 3);
    const char* expected[] = {"a.png", "b.png", "a.png"};
    for (int p = 0; p < 3; ++p) {
        // The way to a polygon's texture goes from its material index to the node's material, then
        // to that material's diffuse property and to the texture connected there.
        KFbxSurfaceMaterial* material = node->GetMaterial(materials.GetAt(p));
        ASSERT_NE(material, nullptr) << p;
        const KFbxProperty diffuse = material->FindProperty(KFbxSurfaceMaterial::sDiffuse);
        const KFbxObject* texture = diffuse.GetSrcObject(KFbxTexture::ClassId, 0);
        ASSERT_NE(texture, nullptr) << p;
        EXPECT_STREQ(texture->GetName(), expected[p]) << p;
    }
    const auto& corners = mesh->GetLayer(0)->GetUVs()->GetIndexArray();
    ASSERT_EQ(corners.GetCount(), 9);
    // Three corners for each face, in the order of the file. All four vertices have a coordinate
    // and the four differ, so a wrong index would show a different one.
    const int vertices[] = {0, 1, 2, 1, 3, 2, 3, 0, 2};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(corners.GetAt(c), vertices[c]) << c;
}

TEST(KFbxReader3DSTest, WithoutKeyframerLightsAndCamerasKeepTheirRecordsValues) {
    // At (1, 2, 3) in the file, which is (1, 3, -2) in the scene, and green, so that a default
    // white could not pass the checks.
    const std::string omni = Chunk(
        NAMED_OBJECT,
        {Z("omni"), Chunk(N_DIRECT_LIGHT, {F(1), F(2), F(3), Chunk(COLOR_F, F(0) + F(1) + F(0))})});
    const std::string spot =
        Chunk(NAMED_OBJECT,
              {Z("spot"),
               Chunk(N_DIRECT_LIGHT,
                     {F(0), F(0), F(0), Chunk(DL_SPOTLIGHT, {F(1), F(1), F(1), F(25), F(30)})})});
    // At (4, 5, 6) in the file, which is (4, 6, -5) in the scene. The roll is 15 and the lens 2400
    // / 40 = 60, expected as a field of view of 40.
    const std::string camera =
        Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(4), F(5), F(6), F(1), F(1), F(1), F(15),
                                                        F(2400.0f / 40.0f)})});
    // There is no keyframer here, so the records are the sole source of the values. With Rescaling
    // off the positions come out in the file's own numbers.
    TempDir dir;
    ReadScene read(dir.Write("still.3ds", Chunk(M3DMAGIC, Chunk(MDATA, {omni, spot, camera}))),
                   {{"Rescaling", false}});
    ASSERT_TRUE(read.read);
    KFbxNode* omniNode = read.Find("omni");
    ASSERT_NE(omniNode, nullptr);
    EXPECT_DOUBLE_EQ(omniNode->GetLight()->Color.GetDouble3().mData[1], 1.0);
    EXPECT_DOUBLE_EQ(omniNode->GetLight()->Color.GetDouble3().mData[0], 0.0);
    // (x, y, z) in the file is (x, z, -y) in the scene.
    EXPECT_DOUBLE_EQ(omniNode->LclTranslation.GetDouble3().mData[1], 3.0);
    EXPECT_DOUBLE_EQ(read.Find("spot")->GetLight()->ConeAngle.GetDoubleValue(), 25.0);
    KFbxNode* cameraNode = read.Find("cam");
    EXPECT_NEAR(cameraNode->GetCamera()->FieldOfView.GetDoubleValue(), 40.0, 1e-4);
    EXPECT_DOUBLE_EQ(cameraNode->GetCamera()->Roll.GetDoubleValue(), 15.0);
    EXPECT_DOUBLE_EQ(cameraNode->LclTranslation.GetDouble3().mData[2], -5.0);
}

// Each content option, switched off alone, leaves out what it governs; the others keep their
// defaults.
TEST(KFbxReader3DSTest, EachContentOptionLeavesOutWhatItGoverns) {
    TempDir dir;
    const std::string quad = dir.Write("quad.3ds", TwoTriangles());
    const std::string lit = dir.Write("lit.3ds", LightsAndCamera());
    // What one read brought in. It holds plain numbers, so it stays valid after the scene it was
    // counted from is gone.
    struct Found {
        int meshes = 0, materials = 0, lights = 0, cameras = 0;
    };
    const auto look = [](const ReadScene& read) {
        Found found;
        Walk(read.scene->GetRootNode(), [&](KFbxNode* node) {
            if (node->GetMesh()) ++found.meshes;
            // The file's own material; a mesh without it may be given a default one.
            for (int m = 0; m < node->GetMaterialCount(); ++m)
                if (std::string(node->GetMaterial(m)->GetName()) == "red") ++found.materials;
            if (node->GetLight()) ++found.lights;
            if (node->GetCamera()) ++found.cameras;
        });
        return found;
    };
    // The temporary scene lasts until the end of the statement, long enough to be counted. Passing
    // an option, even one set to true, makes these reads use a settings object just as the reads
    // below do.
    const Found quadAll = look(ReadScene(quad, {{"Animation", true}}));
    const Found litAll = look(ReadScene(lit, {{"Animation", true}}));
    // Shows that with everything on each kind is there: one mesh, its material, two lights and one
    // camera. Without this a zero below could mean that the file never held the thing.
    ASSERT_EQ(quadAll.meshes, 1);
    ASSERT_GT(quadAll.materials, 0);
    ASSERT_EQ(litAll.lights, 2);
    ASSERT_EQ(litAll.cameras, 1);
    // Materials counts the file's material "red".
    const struct {
        const char* option;
        const std::string& path;
        Found expected;
    } cases[] = {
        {"Mesh", quad, {0, 0, 0, 0}},
        {"Material", quad, {1, 0, 0, 0}},
        {"Light", lit, {0, 0, 0, 1}},
        {"Camera", lit, {0, 0, 2, 0}},
    };
    // All four counts are checked for each option, so one that left out too much fails as well as
    // one that left out too little.
    for (const auto& c : cases) {
        const ReadScene read(c.path, {{c.option, false}});
        ASSERT_TRUE(read.read) << c.option;
        const Found found = look(read);
        EXPECT_EQ(found.meshes, c.expected.meshes) << c.option;
        EXPECT_EQ(found.materials, c.expected.materials) << c.option;
        EXPECT_EQ(found.lights, c.expected.lights) << c.option;
        EXPECT_EQ(found.cameras, c.expected.cameras) << c.option;
    }
}

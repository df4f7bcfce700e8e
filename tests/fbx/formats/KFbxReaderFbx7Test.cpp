// What the FBX 7 reader and writer do with files that are not what a writer of ours makes:
// indices that name nothing, layers out of order, embedded media whose names climb out of
// the media folder or claim more bytes than they hold, and writes that cannot be completed;
// and blobs, which travel as binary data.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxFieldFiles.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;
using Test::FbxTest;
using E = KFbxLayerElement;

// Writes one field whose value is a whole integer array. The count comes from the vector, so the
// file's length and data agree, and a test that wants bad input has to put it in the values. The
// field goes into whichever block the caller has open.
void Ints(KFbx& fbx, const char* name, const std::vector<int32_t>& values) {
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayInt(int(values.size()), values.data());
    fbx.FieldWriteEnd();
}

// The double counterpart of Ints. Tuples are written flat: the nine numbers Mesh passes as
// "Vertices" are three points of x, y and z.
void Doubles(KFbx& fbx, const char* name, const std::vector<double>& values) {
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayDouble(int(values.size()), values.data());
    fbx.FieldWriteEnd();
}

// A layer-element record with its mode names; body writes the kind's own fields.
void Element(KFbx& fbx, const char* name, int typedIndex, const char* elementName,
             const char* mapping, const char* reference, const std::function<void(KFbx&)>& body) {
    fbx.FieldWriteBegin(name);
    // Attachment does not hang on this number being unique. The layer-order test writes 0 in all
    // three of its normal records, and its layers still tell them apart by the order of the
    // records in the file.
    fbx.FieldWriteInt(typedIndex);
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", 101);
    fbx.FieldWriteStringNamed("Name", elementName);
    fbx.FieldWriteStringNamed("MappingInformationType", mapping);
    fbx.FieldWriteStringNamed("ReferenceInformationType", reference);
    // Runs while the record's block is still open and after the mode names, so whatever the body
    // writes becomes a field of this element.
    body(fbx);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Writes a layer record that refers to elements instead of holding them. Each pair is an element
// type and a TypedIndex, counted separately per type: {"LayerElementNormal", 1} means the second
// normal record of the mesh, whatever other element records stand between. The layer number goes
// out as given, so a caller can leave gaps.
void Layer(KFbx& fbx, int number, const std::vector<std::pair<const char*, int>>& elements) {
    fbx.FieldWriteBegin("Layer");
    fbx.FieldWriteInt(number);
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", 100);
    for (const auto& [type, typed] : elements) {
        fbx.FieldWriteBegin("LayerElement");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteStringNamed("Type", type);
        fbx.FieldWriteIntNamed("TypedIndex", typed);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// A file of one object type; objects writes the records inside "Objects".
bool WriteObjects(const std::string& path, const char* type,
                  const std::function<void(KFbx&)>& objects) {
    // Writes "Definitions" before "Objects", and no connections at all. Tests that use this helper
    // therefore find what they read among the sources of the scene's RootProperty, not by walking
    // the nodes. The result is false if the file could not be written, which callers assert before
    // they read it.
    return QOR::Test::WriteFbx(path, FbxForm::Binary, [&](KFbx& fbx) {
        fbx.FieldWriteBegin("Definitions");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteBegin("ObjectType");
        fbx.FieldWriteString(type);
        fbx.FieldWriteBlockBegin();
        // Stays 1 whatever the callback writes. The spot-cone test puts two records under it and
        // expects both back, so the reader must not take this as a limit.
        fbx.FieldWriteIntNamed("Count", 1);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Objects");
        fbx.FieldWriteBlockBegin();
        objects(fbx);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    });
}

// A triangle mesh record of three control points; body adds fields.
void Mesh(KFbx& fbx, const std::function<void(KFbx&)>& body) {
    fbx.FieldWriteBegin("Geometry");
    // The blend-shape test connects its deformer to this id, so a change here has to be made in
    // that test's connection list too.
    fbx.FieldWriteInt64(7);
    fbx.FieldWriteString("Geometry::Tri");
    fbx.FieldWriteString("Mesh");
    fbx.FieldWriteBlockBegin();
    // The points are (0,0,0), (1,0,0) and (0,1,0), so 0 to 2 are the valid control point indices.
    // The bad-index rows and the expected shape positions both rest on these values.
    Doubles(fbx, "Vertices", {0, 0, 0, 1, 0, 0, 0, 1, 0});
    body(fbx);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Gives each test a temporary folder and a shortcut for reading a file into a scene. The manager
// and the captured log are not declared here but come with the base fixture; the warnings the
// tests look for are searched in that log.
class KFbxReaderFbx7Test : public FbxTest {
protected:
    // The file read into a new scene (also kept in scene).
    KFbxScene* ReadScene(const std::string& path) {
        // Failures are reported with EXPECT because the ASSERT macros return without a value and
        // cannot be used in a function that returns one. The test thus goes on after a failed open
        // or read, and callers check the objects they fetch for null.
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        EXPECT_TRUE(reader.FileOpen(path.c_str()));
        // Each call makes a fresh scene and points the member at it, so objects from an earlier
        // file cannot be mistaken for those of this one.
        scene = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(scene));
        reader.FileClose();
        return scene;
    }
    // Returns the first mesh connected to the scene's RootProperty, so it also finds a mesh that
    // no node carries, as in the files made by WriteObjects. The scene it came from is left in the
    // member for further checks.
    KFbxMesh* ReadMesh(const std::string& path) {
        return static_cast<KFbxMesh*>(
            ReadScene(path)->RootProperty.GetSrcObject(KFbxMesh::ClassId));
    }
    // Looks for a fragment anywhere in a line, so tests need not repeat a whole message. Lines
    // pile up over a test; one that reads several files has to clear them between reads, as the
    // index table does.
    bool Logged(const std::string& text) const {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
};

// The scene files the reader is fuzzed with (meshes with shapes, animation, rigs, NURBS), read
// into a scene that is then destroyed with its content, leave the manager as it was.
TEST_F(KFbxReaderFbx7Test, ASceneReadAndDestroyedLeavesNoObjectBehind) {
    // The path is built from a source directory macro, so the test reads these files from the
    // source tree and not from the temporary folder.
    const std::filesystem::path corpus =
        std::filesystem::path(QOR_SOURCE_DIR) / "fuzz/corpus/fbx7_reader";
    for (const char* name :
         {"scene_ascii.fbx", "scene_binary.fbx", "animation_ascii.fbx", "animation_binary.fbx",
          "rig_ascii.fbx", "rig_binary.fbx", "nurbs_ascii.fbx", "nurbs_binary.fbx"}) {
        SCOPED_TRACE(name);
        // Taken anew for every file, so objects left by one file are not counted against the next.
        const int before = manager->GetObjectCount();
        {
            // The reader lives in its own block and is gone before the objects are counted again,
            // so nothing it holds can show up as left behind.
            KFbxReaderFbx7 reader(manager, nullptr, 0);
            ASSERT_TRUE(reader.FileOpen((corpus / name).c_str()));
            // A local that hides the fixture's member on purpose of scope: the scene is destroyed
            // a few lines down, and the member must not be left pointing at it.
            KFbxScene* scene = KFbxScene::Create(manager, "");
            EXPECT_TRUE(reader.Read(scene));
            reader.FileClose();
            scene->Destroy(true);
        }
        // Only feeds the failure message. It lists class and name of the objects at positions from
        // the old count on, which are the new ones as long as the manager appends; the check
        // itself compares the counts alone.
        std::vector<std::string> left;
        for (int i = before; i < manager->GetObjectCount(); ++i)
            left.push_back(std::string(manager->GetObject(i)->GetClassId().GetName()) + " " +
                           manager->GetObject(i)->GetName());
        EXPECT_EQ(manager->GetObjectCount(), before) << ::testing::PrintToString(left);
    }
}

// Writes integer properties as doubles that no integer of their type can hold. In C++ converting
// such a double, or a NaN, is undefined, so the reader has to bring the number into range before
// the cast. The expected results are the nearest limit, and 0 for NaN.
TEST_F(KFbxReaderFbx7Test, IntegerPropertiesClampNumbersOutOfTheirRange) {
    const std::string path = dir / "range.fbx";
    struct Value {
        const char* name;
        const char* type;
        double number;
    };
    // One value for each way to miss the range: -4.7e37 lies below int and gives INT_MIN, NaN has
    // no nearest integer and gives 0, 1e12 lies above int and gives INT_MAX, and 1e30 is too large
    // even for 64 bits.
    const Value values[] = {{"BlendMode", "enum", -4.7e37},
                            {"RotationAccumulationMode", "enum", std::nan("")},
                            {"ScaleAccumulationMode", "enum", 1e12},
                            {"BlendModeBypass", "ULongLong", 1e30}};
    ASSERT_TRUE(WriteObjects(path, "AnimationLayer", [&](KFbx& fbx) {
        fbx.FieldWriteBegin("AnimationLayer");
        fbx.FieldWriteInt64(5);
        fbx.FieldWriteString("AnimLayer::top");
        fbx.FieldWriteString("");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteBegin("Properties70");
        fbx.FieldWriteBlockBegin();
        for (const Value& value : values) {
            fbx.FieldWriteBegin("P");
            // A property record opens with four strings, the name and the type first, and the
            // value follows them. The value must come last, or the reader would find a number
            // where it expects text.
            for (const char* text : {value.name, value.type, "", ""}) fbx.FieldWriteString(text);
            fbx.FieldWriteDouble(value.number);
            fbx.FieldWriteEnd();
        }
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }));
    auto* layer = static_cast<KFbxAnimLayer*>(
        ReadScene(path)->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->BlendMode.GetIntValue(), INT_MIN);
    EXPECT_EQ(layer->RotationAccumulationMode.GetIntValue(), 0);
    EXPECT_EQ(layer->ScaleAccumulationMode.GetIntValue(), INT_MAX);
    // The file calls the type "ULongLong", yet the property is read as a signed 64-bit number, so
    // the upper limit is INT64_MAX and not the unsigned maximum.
    int64_t bypass = 0;
    layer->BlendModeBypass.Get(&bypass, eFbxLongLong);
    EXPECT_EQ(bypass, INT64_MAX);
}

// Each row writes one mesh with good or bad indices and states what must survive. A bad index
// costs only the part that uses it: a bad corner loses the polygon but not the points, a bad edge
// loses the edges but not the polygon, and a bad UV or material index loses that element alone.
TEST_F(KFbxReaderFbx7Test, IndicesThatNameNothingAreRefusedWithAWarning) {
    // Returns a function that the table stores and calls later, so the inner lambda copies the
    // indices. A reference would point at a parameter that is gone by then.
    const auto uvs = [](std::vector<int32_t> indices) {
        return [indices](KFbx& fbx) {
            // A negative number closes a polygon and stands for -n - 1, so -3 is point 2 and the
            // three entries make one triangle of points 0, 1 and 2.
            Ints(fbx, "PolygonVertexIndex", {0, 1, -3});
            Element(fbx, "LayerElementUV", 0, "uv", "ByPolygonVertex", "IndexToDirect",
                    [&](KFbx& f) {
                        // Two UV pairs, so only the indices 0 and 1 name one. The row with {0, 1,
                        // 2} goes one past the end, and the one with -7 lies below the start.
                        Doubles(f, "UV", {0, 0, 1, 0});
                        Ints(f, "UVIndex", indices);
                    });
            Layer(fbx, 0, {{"LayerElementUV", 0}});
        };
    };
    // Gives the same indices to a material and a texture element. ByPolygon mapping needs one
    // index for the single triangle, which is why the sound row expects an index array of exactly
    // one entry.
    const auto materials = [](std::vector<int32_t> indices) {
        return [indices](KFbx& fbx) {
            Ints(fbx, "PolygonVertexIndex", {0, 1, -3});
            Element(fbx, "LayerElementMaterial", 0, "", "ByPolygon", "IndexToDirect",
                    [&](KFbx& f) { Ints(f, "Materials", indices); });
            Element(fbx, "LayerElementTexture", 0, "", "ByPolygon", "IndexToDirect",
                    [&](KFbx& f) { Ints(f, "TextureId", indices); });
            Layer(fbx, 0, {{"LayerElementMaterial", 0}, {"LayerElementTexture", 0}});
        };
    };
    // The columns after the body are the expected polygon count, the edge count, whether layer 0
    // has UVs, whether it has materials, and a fragment of the warning. A null warning is a check
    // of its own: the log must then be empty, so sound data may not cause any message.
    const struct {
        const char* name;
        std::function<void(KFbx&)> body;
        int polygons;
        int edges;
        bool uv;
        bool materials;
        const char* warning;
    } cases[] = {
        {"sound mesh", uvs({0, 1, 1}), 1, 0, true, false, nullptr},
        {"end marker of INT_MIN",
         [](KFbx& f) {
             // INT_MIN decodes to INT_MAX by -n - 1, far past the three points. It is the one
             // value that cannot simply be negated first, since -INT_MIN overflows an int.
             Ints(f, "PolygonVertexIndex", {0, 1, INT_MIN});
         },
         0, 0, false, false, "names no control point"},
        {"corner past the points",
         [](KFbx& f) {
             // Index 3 is the first one past the points 0 to 2. It sits in the middle of the
             // polygon, so positive corners are tested here and not just the closing one.
             Ints(f, "PolygonVertexIndex", {0, 3, -3});
         },
         0, 0, false, false, "names no control point"},
        {"edge past the corners",
         [](KFbx& f) {
             Ints(f, "PolygonVertexIndex", {0, 1, -3});
             // Edges name positions in the polygon vertex list, not control points. The triangle
             // has positions 0 to 2, so 3 names nothing; the two good entries are dropped with it,
             // as the row expects no edges.
             Ints(f, "Edges", {0, 1, 3});
         },
         1, 0, false, false, "an edge names no polygon vertex"},
        {"sound edges",
         [](KFbx& f) {
             Ints(f, "PolygonVertexIndex", {0, 1, -3});
             Ints(f, "Edges", {0, 1, 2});
         },
         1, 3, false, false, nullptr},
        {"UV index past the UVs", uvs({0, 1, 2}), 1, 0, false, false, "LayerElementUV"},
        {"negative UV index", uvs({0, -7, 1}), 1, 0, false, false, "LayerElementUV"},
        {"material index below -1", materials({-2}), 1, 0, false, false, "LayerElementMaterial"},
        {"sound material indices", materials({0}), 1, 0, false, true, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Without this a warning from an earlier row could satisfy a later one, or spoil a row
        // that expects silence.
        log.lines.clear();
        const std::string path = dir / "mesh.fbx";
        ASSERT_TRUE(WriteObjects(path, "Geometry", [&](KFbx& fbx) { Mesh(fbx, row.body); }));
        KFbxMesh* mesh = ReadMesh(path);
        ASSERT_NE(mesh, nullptr);
        // Holds for all rows: the points are kept even when the only polygon is refused.
        EXPECT_EQ(mesh->GetControlPointsCount(), 3);
        EXPECT_EQ(mesh->GetPolygonCount(), row.polygons);
        EXPECT_EQ(mesh->GetMeshEdgeCount(), row.edges);
        // A mesh may come back with no layer at all, so the checks below treat a missing layer the
        // same as a layer without the element.
        const KFbxLayer* layer = mesh->GetLayerCount() ? mesh->GetLayer(0) : nullptr;
        EXPECT_EQ(layer && layer->GetUVs(), row.uv);
        EXPECT_EQ(layer && layer->GetMaterials() &&
                      layer->GetMaterials()->GetIndexArray().GetCount() == 1,
                  row.materials);
        if (row.warning)
            EXPECT_TRUE(Logged(row.warning))
                << (log.lines.empty() ? "no warning" : log.lines.front());
        else
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

// Three normal records are told apart by name only. Layers 0 and 1 name them crosswise, so a
// reader that attached elements in file order, or by the number in the record, would fail.
TEST_F(KFbxReaderFbx7Test, ElementsAttachToTheLayerThatNamesThemAndAGapIsRefused) {
    const std::string path = dir / "layers.fbx";
    ASSERT_TRUE(WriteObjects(path, "Geometry", [](KFbx& fbx) {
        Mesh(fbx, [](KFbx& f) {
            Ints(f, "PolygonVertexIndex", {0, 1, -3});
            for (const char* name : {"first", "second", "third"})
                Element(f, "LayerElementNormal", 0, name, "AllSame", "Direct", [](KFbx& g) {
                    Doubles(g, "Normals", {0, 0, 1});
                });
            // Typed index 1 is the second record and 0 the first, so layer 0 must get "second" and
            // layer 1 "first".
            Layer(f, 0, {{"LayerElementNormal", 1}});
            Layer(f, 1, {{"LayerElementNormal", 0}});
            // Skips layer 2. The record is refused with a warning and no empty layer is made to
            // fill the gap, so the mesh ends with two layers and "third" is on neither.
            Layer(f, 3, {{"LayerElementNormal", 2}});
        });
    }));
    KFbxMesh* mesh = ReadMesh(path);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    EXPECT_STREQ(mesh->GetLayer(0)->GetNormals()->GetName(), "second");
    EXPECT_STREQ(mesh->GetLayer(1)->GetNormals()->GetName(), "first");
    EXPECT_TRUE(Logged("layer 3 does not follow layer 1"))
        << (log.lines.empty() ? "" : log.lines.front());
}

TEST_F(KFbxReaderFbx7Test, SkippedElementsLeaveTheTypedIndicesOfTheOthersRight) {
    // Layer 0's polygon-group element refers directly (not written); layer 1's by index: the
    // written one is the first "LayerElementPolygonGroup" record and must come back on layer 1.
    KFbxScene* built = KFbxScene::Create(manager, "s");
    KFbxNode* node = KFbxNode::Create(manager, "n");
    built->GetRootNode()->AddChild(node);
    KFbxMesh* mesh = KFbxMesh::Create(manager, "m");
    mesh->InitControlPoints(3);
    mesh->BeginPolygon(-1, -1, -1, false);
    for (int corner = 0; corner < 3; ++corner) mesh->AddPolygon(corner);
    while (mesh->GetLayerCount() < 2) mesh->CreateLayer();
    auto* direct = KFbxLayerElementPolygonGroup::Create(mesh, "direct");
    direct->SetMappingMode(E::MappingAllSame);
    direct->SetReferenceMode(E::ReferenceDirect);
    mesh->GetLayer(0)->SetPolygonGroups(direct);
    auto* indexed = KFbxLayerElementPolygonGroup::Create(mesh, "indexed");
    indexed->SetMappingMode(E::MappingByPolygon);
    indexed->SetReferenceMode(E::ReferenceIndex);
    // One index for the one polygon, as ByPolygon mapping asks for.
    indexed->GetIndexArray().Add(0);
    mesh->GetLayer(1)->SetPolygonGroups(indexed);
    node->SetNodeAttribute(mesh);
    const std::string path = dir / "skipped.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, built, path, KFbxWriter::eAsciiFile));
    KFbxMesh* read = ReadMesh(path);
    ASSERT_NE(read, nullptr);
    // Layer 0 has nothing left in the file but must still come back, since otherwise the element
    // of layer 1 would move down to layer 0.
    ASSERT_EQ(read->GetLayerCount(), 2);
    // If the writer counted the skipped element, layer 1 would name typed index 1, which no record
    // has, and the group would be lost. If it tied the record to the first layer, the group would
    // turn up here.
    EXPECT_EQ(read->GetLayer(0)->GetPolygonGroups(), nullptr);
    ASSERT_NE(read->GetLayer(1)->GetPolygonGroups(), nullptr);
    EXPECT_STREQ(read->GetLayer(1)->GetPolygonGroups()->GetName(), "indexed");
    EXPECT_EQ(read->GetLayer(1)->GetPolygonGroups()->GetMappingMode(), E::MappingByPolygon);
}

// The video's two names both climb two levels. The reader must keep only the last part of the
// name, write the bytes into a folder beside the scene file and point the video at the result.
TEST_F(KFbxReaderFbx7Test, EmbeddedMediaStayInsideTheMediaFolder) {
    // The scene lies one level below the temporary folder, so two steps up from a media folder
    // beside it land in the temporary folder itself, where the test can look for a stray file.
    const std::string folder = dir / "scenes";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/media.fbx";
    ASSERT_TRUE(WriteObjects(path, "Video", [](KFbx& fbx) {
        fbx.FieldWriteBegin("Video");
        fbx.FieldWriteInt64(3);
        fbx.FieldWriteString("Video::clip");
        fbx.FieldWriteString("Clip");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteStringNamed("Filename", "../../escape.png");
        fbx.FieldWriteStringNamed("RelativeFilename", "../../escape.png");
        fbx.FieldWriteBegin("Content");
        // The content is a bare run of seven bytes with no size before it, unlike the "Embedding"
        // section, which states one.
        fbx.FieldWriteRaw("PNGDATA", 7);
        fbx.FieldWriteEnd();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }));
    ReadScene(path);
    auto* video = static_cast<KFbxVideo*>(scene->RootProperty.GetSrcObject(KFbxVideo::ClassId));
    ASSERT_NE(video, nullptr);
    const std::string extracted = video->GetFileName().GetBuffer();
    EXPECT_EQ(std::filesystem::path(extracted).filename(), "escape.png");
    // The file must lie exactly one folder below the scene's own. The name of that folder is left
    // open here.
    EXPECT_EQ(std::filesystem::path(extracted).parent_path().parent_path(),
              std::filesystem::path(folder));
    EXPECT_EQ(TempDir::Read(extracted), "PNGDATA");
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/../escape.png"));
}

TEST_F(KFbxReaderFbx7Test, BlobsTravelAsBinaryDataInChunks) {
    std::string bytes(5000, '\0');
    // Since 7 and 256 have no common factor, the pattern runs through all 256 byte values, zero
    // included, and repeats every 256 bytes. A chunk of 2688 bytes is ten and a half such runs, so
    // chunks that were swapped would not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    for (const int mode : {int(KFbxWriter::eAsciiFile), int(KFbxWriter::eBinaryFile)}) {
        SCOPED_TRACE(mode);
        KFbxScene* built = KFbxScene::Create(manager, "s");
        KFbxNode* node = KFbxNode::Create(manager, "n");
        built->GetRootNode()->AddChild(node);
        const KFbxBlob blob(bytes.data(), int(bytes.size()));
        QOR::Fbx::Test::UserProperty(node, DTBlob, "Data", false).Set(&blob, eFbxBlob);
        // The case of no data: the property must be written and read without trouble and come back
        // with size 0.
        const KFbxBlob empty;
        QOR::Fbx::Test::UserProperty(node, DTBlob, "Empty", false).Set(&empty, eFbxBlob);
        const std::string path = dir / "blob.fbx";
        ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, built, path, mode));
        // ASCII chunks hold at most 2688 bytes each.
        if (mode == KFbxWriter::eAsciiFile) {
            // Walks the written file field by field, because a round trip alone would not show how
            // the data was split.
            KFbx fbx;
            ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
            ASSERT_TRUE(fbx.FieldReadBegin("Objects") && fbx.FieldReadBlockBegin());
            ASSERT_TRUE(fbx.FieldReadBegin("Model") && fbx.FieldReadBlockBegin());
            ASSERT_TRUE(fbx.FieldReadBegin("Properties70") && fbx.FieldReadBlockBegin());
            ASSERT_TRUE(fbx.FieldReadBeginAt("P", 1));
            // Skips the four strings that open a property record; the next value is the total size
            // of the blob, stored ahead of the chunks.
            for (int i = 0; i < 4; ++i) fbx.FieldReadString();
            EXPECT_EQ(fbx.FieldReadInt(), 5000);
            ASSERT_TRUE(fbx.FieldReadBlockBegin() && fbx.FieldReadBegin("BinaryData"));
            int length = 0;
            fbx.FieldReadRaw(length);
            // 5000 bytes split into a full chunk of 2688 and a rest of 2312. Both are read from
            // the same "BinaryData" field, one call for each chunk.
            EXPECT_EQ(length, 2688);
            fbx.FieldReadRaw(length);
            EXPECT_EQ(length, 2312);
        }
        scene = KFbxScene::Create(manager, "");
        ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, scene, path));
        KFbxNode* read = scene->GetRootNode()->GetChild(0);
        ASSERT_NE(read, nullptr);
        const KFbxBlob back = read->FindProperty("Data").GetBlobValue();
        ASSERT_EQ(back.GetSize(), 5000);
        // Compared with an explicit length because the data holds zero bytes, at which a plain C
        // string would end.
        EXPECT_EQ(std::string(static_cast<const char*>(back.GetData()), 5000), bytes);
        EXPECT_EQ(read->FindProperty("Empty").GetBlobValue().GetSize(), 0);
    }
}

// Covers the "Embedding" section, where each file states its size apart from its bytes. One entry
// has a climbing name and a true size, the other a plain name and a false size.
TEST_F(KFbxReaderFbx7Test, EmbeddedFilesAreExtractedUnderTheirLastNameAndBadSizesRefused) {
    const std::string folder = dir / "scenes";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/embedding.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Binary, [](KFbx& fbx) {
        fbx.FieldWriteBegin("Embedding");
        fbx.FieldWriteBlockBegin();
        // Takes the claimed size and the data separately so that the two can disagree. The true
        // length comes from strlen, so the data must not contain zero bytes.
        const auto file = [&](const char* name, int size, const char* data) {
            fbx.FieldWriteBegin("File");
            fbx.FieldWriteBlockBegin();
            fbx.FieldWriteStringNamed("Filename", name);
            fbx.FieldWriteBegin("Content");
            fbx.FieldWriteInt(size);
            fbx.FieldWriteBlockBegin();
            fbx.FieldWriteBegin("BinaryData");
            fbx.FieldWriteRaw(data, int(std::strlen(data)));
            fbx.FieldWriteEnd();
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        };
        file("../../climb.png", 4, "PNG!");
        // Claims two billion bytes and holds four. The reader must not rely on the claim, neither
        // to reserve memory nor to decide how much to write.
        file("huge.png", 2000000000, "tiny");
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }));
    // Also expects the read as a whole to succeed: a refused entry is skipped and does not fail
    // the scene.
    ReadScene(path);
    // The media folder takes the scene file's name with the ending "fbm" and lies beside it. The
    // climbing name would lead from there to the temporary folder, which is checked below.
    const std::string media = folder + "/embedding.fbm";
    EXPECT_EQ(TempDir::Read(media + "/climb.png"), "PNG!");
    EXPECT_FALSE(std::filesystem::exists(dir / "climb.png"));
    EXPECT_FALSE(std::filesystem::exists(media + "/huge.png"));
}

TEST_F(KFbxReaderFbx7Test, AProtectedFileOpensOnlyWithItsPassword) {
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    // The options are filled in first, so the values set below stand whatever defaults these calls
    // bring.
    manager->FillWriterOptions(settings);
    manager->FillReaderOptions(settings);
    settings->SetStringProp("Export|AdvOptGrp|Fbx|Password", "open sesame");
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true);
    const std::string path = dir / "protected.fbx";
    {
        // The block ends the writer's life before the file is read. Its settings are handed over
        // before the file is created, and the close is asserted since the file is complete only
        // after it.
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eEncryptedFile, 0);
        writer.SetIOSettings(settings);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(QOR::Fbx::Test::BuildFbx7Scene(manager)));
        ASSERT_TRUE(writer.FileClose());
    }
    // Tries no password, a wrong one and the right one on the same file, with a new reader each
    // time so that no error or state carries over.
    for (const char* password : {"", "wrong", "open sesame"}) {
        SCOPED_TRACE(password);
        settings->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", password);
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        reader.SetIOSettings(settings);
        const bool right = std::string(password) == "open sesame";
        // The password is checked on opening, so it has to be in the settings by then. A wrong one
        // is reported here, with its own error, and not later by the read.
        ASSERT_EQ(reader.FileOpen(path.c_str()), right);
        if (!right) {
            EXPECT_EQ(reader.GetLastErrorID(), KFbxReader::eWrongPassword);
            EXPECT_STREQ(reader.GetLastErrorString(), "Wrong password");
            continue;
        }
        scene = KFbxScene::Create(manager, "");
        ASSERT_TRUE(reader.Read(scene));
        // Three is the number of top-level nodes in the scene the support code builds; it shows
        // that the content was really decoded.
        EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 3);
    }
}

TEST_F(KFbxReaderFbx7Test, AWriteThatCannotCompleteIsAFailure) {
    // The file may not grow past a few kilobytes: the write is cut short.
    KFbxScene* built = QOR::Fbx::Test::BuildFbx7Scene(manager);
    const std::string path = dir / "short.fbx";
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write call fails instead and the writer gets the chance to report it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit alone. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = true;
    {
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eBinaryFile, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        written = writer.Write(built);
        // The close comes first in the expression, so it runs even when the write has already
        // failed. Both results count, because buffered data may reach the disk, and fail, only on
        // closing.
        written = writer.FileClose() && written;
        EXPECT_NE(writer.GetLastErrorID(), -1);
    }
    // The limit applies to the whole process, so it is lifted before anything else writes a file.
    // It goes back before the signal handler does, so that no write can raise the signal with its
    // default action in between.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
}

TEST_F(KFbxReaderFbx7Test, SpotConesOfEitherNamingReachTheLight) {
    const std::string path = dir / "spots.fbx";
    // A light of a 7.3 or later file names its cone only "OuterAngle" and "InnerAngle"; one of
    // an older file only "Cone angle" and "HotSpot".
    const struct {
        int64_t id;
        const char* outer;
        const char* inner;
        double cone, hotspot;
    } lights[] = {{11, "OuterAngle", "InnerAngle", 60, 50}, {12, "Cone angle", "HotSpot", 30, 20}};
    ASSERT_TRUE(WriteObjects(path, "NodeAttribute", [&](KFbx& fbx) {
        for (const auto& light : lights) {
            fbx.FieldWriteBegin("NodeAttribute");
            // The id is also made part of the name, which is how the check below tells the two
            // lights apart.
            fbx.FieldWriteInt64(light.id);
            fbx.FieldWriteString(("NodeAttribute::Spot" + std::to_string(light.id)).c_str());
            fbx.FieldWriteString("Light");
            fbx.FieldWriteBlockBegin();
            fbx.FieldWriteBegin("Properties70");
            fbx.FieldWriteBlockBegin();
            for (const auto& [name, value] :
                 {std::pair{light.outer, light.cone}, std::pair{light.inner, light.hotspot}}) {
                fbx.FieldWriteBegin("P");
                for (const char* text : {name, "Number", "", "A"}) fbx.FieldWriteString(text);
                fbx.FieldWriteDouble(value);
                fbx.FieldWriteEnd();
            }
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
            // Type 2 is a spot light, the same number the writer test below sets on its light.
            fbx.FieldWriteIntNamed("LightType", 2);
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }
    }));
    ReadScene(path);
    for (const auto& expected : lights) {
        SCOPED_TRACE(expected.id);
        KFbxLight* light = nullptr;
        // Searches by name so that the test does not depend on the order in which the scene lists
        // its lights.
        for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxLight::ClassId); ++i) {
            auto* found =
                static_cast<KFbxLight*>(scene->RootProperty.GetSrcObject(KFbxLight::ClassId, i));
            if (std::string(found->GetName()) == "Spot" + std::to_string(expected.id))
                light = found;
        }
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->ConeAngle.GetDoubleValue(), expected.cone);
        EXPECT_EQ(light->HotSpot.GetDoubleValue(), expected.hotspot);
        // The file's name for the angle must be mapped onto ConeAngle and not kept as an extra
        // property beside it, where the two could come to differ.
        EXPECT_FALSE(light->FindProperty("OuterAngle").IsValid());
    }
}

TEST_F(KFbxReaderFbx7Test, TheWriterStoresTheSpotConeUnderBothNamings) {
    KFbxScene* built = KFbxScene::Create(manager, "spot");
    KFbxNode* node = KFbxNode::Create(manager, "Spot");
    KFbxLight* light = KFbxLight::Create(manager, "Spot");
    const int spot = 2;
    light->LightType.Set(&spot, eFbxEnum);
    // Both numbers are exact in binary and short in decimal, so the text search and the equality
    // checks after reading need no tolerance.
    const double cone = 33.5, hotspot = 21.25;
    light->ConeAngle.Set(&cone, eFbxNumber);
    light->HotSpot.Set(&hotspot, eFbxNumber);
    node->SetNodeAttribute(light);
    built->GetRootNode()->AddChild(node);
    const std::string path = dir / "spot.fbx";
    {
        // ASCII form, so that the property lines can be searched as plain text.
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(built));
        ASSERT_TRUE(writer.FileClose());
    }
    const std::string text = TempDir::Read(path);
    // The cone must appear under both names with the same value, 33.5. The flags differ, "A" for
    // one and "A+" for the other, and are part of what is compared.
    for (const char* line : {"P: \"OuterAngle\", \"Number\", \"\", \"A\",33.5",
                             "P: \"InnerAngle\", \"Number\", \"\", \"A\",21.25",
                             "P: \"Cone angle\", \"Number\", \"\", \"A+\",33.5"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    ReadScene(path);
    auto* read = static_cast<KFbxLight*>(scene->RootProperty.GetSrcObject(KFbxLight::ClassId));
    ASSERT_NE(read, nullptr);
    // The file now holds the cone twice, and reading it back must still give the one value that
    // was set.
    EXPECT_EQ(read->ConeAngle.GetDoubleValue(), cone);
    EXPECT_EQ(read->HotSpot.GetDoubleValue(), hotspot);
}

// Builds the chain by which the file stores blend shapes, from target to channel to blend shape to
// mesh, and expects the reader to fold it into a single shape on the mesh. It also covers a
// deformer kind the reader does not know.
TEST_F(KFbxReaderFbx7Test, BlendShapesBecomeShapesOfTheirMeshAndUnknownKindsAreReported) {
    const std::string path = dir / "blend.fbx";
    const auto record = [](KFbx& fbx, const char* type, int64_t id, const char* name,
                           const char* subType, const std::function<void(KFbx&)>& body) {
        fbx.FieldWriteBegin(type);
        fbx.FieldWriteInt64(id);
        fbx.FieldWriteString(name);
        fbx.FieldWriteString(subType);
        fbx.FieldWriteBlockBegin();
        body(fbx);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    };
    const auto percent = [](KFbx& fbx, double value) {
        fbx.FieldWriteBegin("Properties70");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteBegin("P");
        for (const char* text : {"DeformPercent", "Number", "", "A"}) fbx.FieldWriteString(text);
        fbx.FieldWriteDouble(value);
        fbx.FieldWriteEnd();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    };
    ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Binary, [&](KFbx& fbx) {
        fbx.FieldWriteBegin("Definitions");
        fbx.FieldWriteBlockBegin();
        for (const char* type : {"Geometry", "Deformer"}) {
            fbx.FieldWriteBegin("ObjectType");
            fbx.FieldWriteString(type);
            // The block is left empty, without the count that WriteObjects writes; the records of
            // both types are still expected to be read.
            fbx.FieldWriteBlockBegin();
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Objects");
        fbx.FieldWriteBlockBegin();
        Mesh(fbx, [](KFbx& fbx) { Ints(fbx, "PolygonVertexIndex", {0, 1, -3}); });
        // The full target moves points 1 and 2; the in-between one and an offset for a point
        // the mesh lacks are refused with a warning.
        record(fbx, "Geometry", 20, "Geometry::SmileFull", "Shape", [](KFbx& fbx) {
            Ints(fbx, "Indexes", {1, 2, 9});
            Doubles(fbx, "Vertices", {0, 0, 1, 0, 0, 2, 5, 5, 5});
        });
        record(fbx, "Geometry", 21, "Geometry::SmileHalf", "Shape", [](KFbx& fbx) {
            Ints(fbx, "Indexes", {1});
            Doubles(fbx, "Vertices", {0, 0, 0.5});
        });
        record(fbx, "Deformer", 30, "Deformer::Morpher", "BlendShape", [](KFbx&) {});
        // The channel carries the current strength, 25, and one full weight per target: 100 for
        // the first connected, 50 for the second. The target at 50 is the in-between one, which
        // the mesh's shape has no place for.
        record(fbx, "Deformer", 31, "SubDeformer::Smile", "BlendShapeChannel", [&](KFbx& fbx) {
            percent(fbx, 25);
            Doubles(fbx, "FullWeights", {100, 50});
        });
        // Two records of the same unknown kind, to show that the warning is given once per kind
        // and not once per object.
        for (const int64_t id : {40, 41})
            record(fbx, "Deformer", id, "Deformer::Odd", "Wobble", [](KFbx&) {});
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Connections");
        fbx.FieldWriteBlockBegin();
        // Each pair runs from the part to its owner: 20 and 21 are the targets of channel 31,
        // which belongs to blend shape 30, which deforms mesh 7. Of the two unknown deformers only
        // 40 is connected.
        for (const auto& [from, to] : {std::pair{20, 31}, std::pair{21, 31}, std::pair{31, 30},
                                       std::pair{30, 7}, std::pair{40, 7}}) {
            fbx.FieldWriteBegin("C");
            fbx.FieldWriteString("OO");
            fbx.FieldWriteInt64(from);
            fbx.FieldWriteInt64(to);
            fbx.FieldWriteEnd();
        }
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }));
    KFbxMesh* mesh = ReadMesh(path);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    // The shape is named after the channel, not after the target "SmileFull".
    EXPECT_STREQ(mesh->GetShapeName(0), "Smile");
    const KFbxShape* shape = mesh->GetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), 3);
    // The file stores offsets for some points, the shape holds positions for all of them. Point 0
    // has no offset and stays at (0,0,0), point 1 becomes (1,0,0) + (0,0,1) = (1,0,1), and point 2
    // becomes (0,1,0) + (0,0,2) = (0,1,2).
    const double expected[3][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}};
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(shape->GetControlPoints()[p][c], expected[p][c]) << p << " " << c;
    EXPECT_EQ(mesh->GetShapeChannelValue(0), 25.0);
    // The channel and the blend shape are gone; the unknown kind stays, reported once.
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCountAny(); ++i) {
        const std::string name = scene->RootProperty.GetSrcObjectAny(i)->GetName();
        EXPECT_NE(name, "Smile");
        EXPECT_NE(name, "Morpher");
    }
    // Counts the lines instead of using Logged, which would be content with two reports as well as
    // one.
    int reports = 0;
    for (const std::string& line : log.lines)
        reports += line.find("\"Deformer\", \"Wobble\" are not converted") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(Logged("in-between"));
    // The one offset is that for index 9, while the mesh has points 0 to 2. The other two offsets
    // of the same target were still applied above.
    EXPECT_TRUE(Logged("moves 1 control points that its geometry does not have"));
}

}  // namespace
}  // namespace QOR::Fbx

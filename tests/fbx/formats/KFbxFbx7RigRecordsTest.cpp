// Hand-written ASCII FBX 7 files for the rules of the rig and deformer records: clusters of the
// legacy "Link" fields join the skin the geometry already has, cluster indices that name no
// control point are dropped with a warning, cluster modes ignore case, short weight arrays are
// zero-filled, character groups read by name (across groups) or by position, a parent-child
// constraint of version 101 takes its first offsets, and pose entries that name no node are
// left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;

// The tests of the rig records join text fragments into an ASCII file, read it with KFbxReaderFbx7
// into a new scene and check the objects found there. HEADER comes first, then an Objects block
// and a Connections block that the fixture's Read wraps around each test's text. MESH_AND_BONES
// ends inside its Geometry record, so the text appended to it must supply the closing brace, and
// may put more fields into the geometry before that. The last two tests build scenes in code
// instead, write and read them back, and check which files on disk the reader finds or creates.
const char* const HEADER = R"(; FBX 7.1.0 project file
FBXHeaderExtension:  {
    FBXHeaderVersion: 1003
    FBXVersion: 7100
}
Definitions:  {
    ObjectType: "Model" {
        Count: 3
    }
    ObjectType: "Geometry" {
        Count: 1
    }
    ObjectType: "Deformer" {
        Count: 2
    }
    ObjectType: "Pose" {
        Count: 1
    }
    ObjectType: "Constraint" {
        Count: 2
    }
}
)";

// A triangle mesh on node 10, and two bones 20 and 21.
const char* const MESH_AND_BONES = R"(
    Model: 10, "Model::Body", "Mesh" {
    }
    Model: 20, "Model::Hips", "LimbNode" {
    }
    Model: 21, "Model::Spine", "LimbNode" {
    }
    Geometry: 30, "Geometry::Body", "Mesh" {
        Vertices: *9 {
            a: 0,0,0,1,0,0,0,1,0
        }
        PolygonVertexIndex: *3 {
            a: 0,1,-3
        }
)";

// Each line names the child first and the parent second. Identifier 0 is the root node, so Body
// and Hips hang under the root, Spine under Hips, and geometry 30 belongs to node 10. Tests add
// their own lines after these for the deformers.
const char* const CONNECT_MESH = R"(
    C: "OO",10,0
    C: "OO",20,0
    C: "OO",21,20
    C: "OO",30,10
)";

// Runs the reader on text fixtures and gives access to what it logged. The manager and the log
// come from FbxTest; the tests tell dropped or refused data from accepted data by the log lines as
// well as by the scene.
class KFbxFbx7RigRecordsTest : public FbxTest {
protected:
    // Writes the fixture, reads it into a new scene and returns that scene. The checks are EXPECT
    // and not ASSERT because ASSERT can only be used in functions that return void. After a failed
    // read the caller therefore still gets a scene, perhaps an empty one, and has to assert on the
    // objects it needs.
    KFbxScene* Read(const std::string& objects, const std::string& connections) {
        const std::string path = dir / "fixture.fbx";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the same path. A named stream would need an explicit close here.
        std::ofstream(path) << HEADER << "Objects:  {" << objects << "}\nConnections:  {"
                            << connections << "}\n";
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        EXPECT_TRUE(reader.FileOpen(path.c_str())) << reader.GetLastErrorString();
        KFbxScene* scene = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(scene));
        reader.FileClose();
        return scene;
    }
    // Looks for the text anywhere within a logged line, so a test can ask for a name or phrase
    // without knowing the whole message. Lines stay in the log until a test clears them.
    bool Logged(const std::string& text) const {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Takes the first mesh connected to the scene and its first skin. Returns null when there is
    // no mesh or no skin, which the tests assert on before they use the result.
    static KFbxSkin* SkinOf(KFbxScene* scene) {
        auto* mesh = static_cast<KFbxMesh*>(scene->RootProperty.GetSrcObject(KFbxMesh::ClassId));
        return mesh ? static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN)) : nullptr;
    }

    // GoogleTest makes a new fixture object for each test, so each test starts with a directory of
    // its own.
    TempDir dir;
};

// Covers both ways of storing clusters in one file: Deformer records joined by connections, and
// Link fields inside the geometry that name their bone directly. The expected order is the
// connected cluster first, then the Link fields as they stand in the file.
TEST_F(KFbxFbx7RigRecordsTest, LegacyLinksJoinTheSkinTheGeometryHas) {
    // The Link fields land inside Geometry 30, which the first lone brace after them closes. The
    // second Link has neither Mode nor Weights, to exercise the defaults.
    const std::string objects = std::string(MESH_AND_BONES) + R"(
        Link: "Model::Spine" {
            Mode: "additive"
            Indexes: 2,0
            Weights: 0.5,0.25
            Transform: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1
            TransformLink: 1,0,0,0,0,1,0,0,0,0,1,0,0,3,0,1
        }
        Link: "Model::Hips" {
            Indexes: 1
        }
    }
    Deformer: 40, "Deformer::Skin", "Skin" {
        Version: 100
        Link_DeformAcuracy: 10
    }
    Deformer: 41, "SubDeformer::Hips", "Cluster" {
        Version: 100
        Mode: "TOTAL1"
        Indexes: *3 {
            a: 0,1,7
        }
        Weights: *2 {
            a: 0.5,0.5
        }
    }
)";
    // Skin 40 goes to geometry 30, cluster 41 to the skin, and bone 20 to the cluster as its link.
    KFbxScene* scene = Read(objects, std::string(CONNECT_MESH) + R"(
    C: "OO",40,30
    C: "OO",41,40
    C: "OO",20,41
)");
    KFbxSkin* skin = SkinOf(scene);
    ASSERT_NE(skin, nullptr);
    auto* mesh = static_cast<KFbxMesh*>(scene->RootProperty.GetSrcObject(KFbxMesh::ClassId));
    EXPECT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1) << "no second skin";
    EXPECT_EQ(skin->GetDeformAccuracy(), 10.0);
    // One cluster comes from record 41 and two from the Link fields. Hips appears in both forms
    // and the two are not merged.
    ASSERT_EQ(skin->GetClusterCount(), 3);
    // The cluster of the record: mode in capitals, index 7 dropped with its zero-filled weight.
    const KFbxCluster* record = skin->GetCluster(0);
    EXPECT_EQ(record->GetLinkMode(), KFbxCluster::eTOTAL1);
    ASSERT_EQ(record->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(record->GetControlPointWeights()[1], 0.5);
    EXPECT_TRUE(Logged("Hips")) << "the dropped index is reported";
    // The legacy clusters, by link name.
    const KFbxCluster* spine = skin->GetCluster(1);
    EXPECT_STREQ(spine->GetLinkName(), "Model::Spine");
    EXPECT_EQ(spine->GetLinkMode(), KFbxCluster::eADDITIVE);
    ASSERT_EQ(spine->GetControlPointIndicesCount(), 2);
    // Indices keep the order of the file and are not sorted: 2,0 with weights 0.5,0.25 gives point
    // 2 the weight 0.5 and point 0 the weight 0.25.
    EXPECT_EQ(spine->GetControlPointIndices()[0], 2);
    EXPECT_EQ(spine->GetControlPointWeights()[1], 0.25);
    // The translation is in row 3 of the matrix, so the 14th of the sixteen values, 3, is element
    // (3, 1).
    EXPECT_EQ(spine->GetStoredTransformLinkMatrix().Get(3, 1), 3.0);
    // Transform is the identity in the file, so the 3 found here can only have come from
    // TransformLink.
    EXPECT_EQ(spine->GetStoredTransformMatrix().Get(3, 1), 3.0) << "link times transform";
    const KFbxCluster* hips = skin->GetCluster(2);
    // The Link field gives no Mode, which reads as eNORMALIZE.
    EXPECT_EQ(hips->GetLinkMode(), KFbxCluster::eNORMALIZE);
    ASSERT_EQ(hips->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(hips->GetControlPointWeights()[0], 0.0) << "no weights: zero";
}

TEST_F(KFbxFbx7RigRecordsTest, LegacyLinksMakeASkinWhenThereIsNone) {
    // The geometry has nine coordinates, so three control points, and valid indices run from 0 to
    // 2. Index 9 is beyond them although it has a weight. No Deformer record follows, so the
    // reader has to create the skin itself.
    const std::string objects = std::string(MESH_AND_BONES) + R"(
        Link: "Model::Hips" {
            Indexes: 0,1,2,9
            Weights: 1,1,1,1
        }
    }
)";
    KFbxScene* scene = Read(objects, CONNECT_MESH);
    KFbxSkin* skin = SkinOf(scene);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 3) << "index 9 is dropped";
    // The new skin is also connected to the scene, and there is just one of it.
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCount(KFbxSkin::ClassId), 1);
}

TEST_F(KFbxFbx7RigRecordsTest, PosesConstraintsAndCharacterGroups) {
    // The text opens with the brace that closes the geometry. NbPoseNodes says 4, but only nodes
    // 20 and 21 can become entries: 30 is the geometry and 99 is not defined at all.
    const std::string objects = std::string(MESH_AND_BONES) + R"(
    }
    Pose: 50, "Pose::Bind", "BindPose" {
        Type: "BindPose"
        NbPoseNodes: 4
        PoseNode:  {
            Node: 20
            Matrix: *16 {
                a: 1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1
            }
        }
        PoseNode:  {
            Node: 30
        }
        PoseNode:  {
            Node: 99
        }
        PoseNode:  {
            Node: 21
        }
    }
    Constraint: 60, "Constraint::Parent", "Parent-Child" {
        Type: "Parent-Child"
        Version: 101
        Properties70:  {
            P: "Hips.Offset R", "Vector", "", "A",0,0,0
            P: "Hips.Offset T", "Vector4", "", "A",0,0,0,0
        }
        Offset: 1,2,3,4,5,6
    }
    Constraint: 61, "Constraint::Hero", "Character" {
        Type: "Character"
        CHARACTERIZE: 1
        REFERENCE:  {
            NAME: "Ground"
        }
        RIGHTHAND:  {
            LINK: "LeftHandThumb2" {
                TOFFSETX: 7
            }
            LINK: "Nothing" {
            }
        }
        SPINE:  {
            LINK: "" {
            }
            LINK: "" {
            }
            LINK: "" {
                ROFFSETY: 8
            }
        }
    }
)";
    KFbxScene* scene = Read(objects, CONNECT_MESH);
    ASSERT_EQ(scene->GetPoseCount(), 1);
    const KFbxPose* pose = scene->GetPose(0);
    // The count comes from the entries kept and not from NbPoseNodes. The kept entries close up,
    // so Spine, fourth in the file, is entry 1.
    ASSERT_EQ(pose->GetCount(), 2) << "ids of no node add nothing";
    EXPECT_STREQ(pose->GetNode(0)->GetName(), "Hips");
    EXPECT_EQ(pose->GetMatrix(0).Get(3, 0), 5.0);
    EXPECT_STREQ(pose->GetNode(1)->GetName(), "Spine");
    EXPECT_EQ(pose->GetMatrix(1).Get(0, 0), 1.0) << "no matrix: the identity";

    auto* parent = KFbxCast<KFbxConstraintParent>(
        scene->RootProperty.GetSrcObject(KFbxConstraintParent::ClassId));
    ASSERT_NE(parent, nullptr);
    // The six Offset values are split in order: 1,2,3 go to Offset R and 4,5,6 to Offset T. So the
    // last part of R is 3 and the first part of T is 4.
    EXPECT_EQ(parent->FindProperty("Hips.Offset R").GetDouble3().mData[2], 3.0);
    EXPECT_EQ(parent->FindProperty("Hips.Offset T").GetDouble4().mData[0], 4.0);
    // Offset T has four components but gets only three values, so the fourth keeps the 0 of its
    // property record.
    EXPECT_EQ(parent->FindProperty("Hips.Offset T").GetDouble4().mData[3], 0.0);

    auto* character = KFbxCast<KFbxCharacter>(scene->GetCharacter(0));
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->Characterize.GetBoolValue());
    KFbxCharacterLink link;
    // Element 67 is the one the REFERENCE block fills. Its NAME is kept as the template name,
    // though the file has no node called Ground.
    ASSERT_TRUE(character->GetCharacterLink(67, &link));
    EXPECT_EQ(link.mTemplateName, KString("Ground"));
    EXPECT_EQ(link.mOffsetS, KFbxVector4(1, 1, 1)) << "scaling offsets default to 1";
    // Without a link to fill, the call only tells whether the element is present.
    ASSERT_TRUE(character->GetCharacterLink(67));
    // "LeftHandThumb2" in the right-hand block reads into the left hand's element.
    EXPECT_EQ(character->GetLink(38)->mOffsetT[0], 7.0);
    // By position: the third spine element, "Spine3".
    EXPECT_EQ(character->GetLink(30)->mOffsetR[1], 8.0);
}

// A cache file that moved with the FBX file is found by its relative name, but only inside the
// FBX file's folder: "../" names keep what the file says.
TEST_F(KFbxFbx7RigRecordsTest, CacheFilesAreLookedUpOnlyInsideTheFilesFolder) {
    namespace fs = std::filesystem;
    // The FBX file goes into "moved", so secret.mc lies one level above its folder and can be
    // reached only by a name with "..".
    fs::create_directories(dir / "moved/caches");
    std::ofstream(dir / "moved/caches/walk.mc") << "cache";
    std::ofstream(dir / "secret.mc") << "not for us";
    // The flag says whether the reader should replace the absolute name with the file it found.
    // The first two cases differ only in their separator, and the last one stays inside the folder
    // but names no file.
    const struct {
        const char* relative;
        bool found;
    } cases[] = {{"caches/walk.mc", true},
                 {"caches\\walk.mc", true},
                 {"../secret.mc", false},
                 {"caches/../../secret.mc", false},
                 {"caches/missing.mc", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        KFbxScene* scene = KFbxScene::Create(manager, "");
        KFbxCache* cache = KFbxCache::Create(manager, "walk");
        // The absolute name points to a place that does not exist, so a changed absolute name
        // after reading shows that the relative one was used.
        cache->SetCacheFileName(c.relative, "/nowhere/walk.mc");
        scene->RootProperty.ConnectSrcObject(cache);
        const std::string path = dir / "moved/scene.fbx";
        ASSERT_TRUE(Fbx::Test::WriteFbx7(manager, scene, path, KFbxWriter::eBinaryFile));
        KFbxScene* read = KFbxScene::Create(manager, "");
        ASSERT_TRUE(Fbx::Test::ReadFbx7(manager, read, path));
        auto* readCache =
            static_cast<KFbxCache*>(read->RootProperty.GetSrcObject(KFbxCache::ClassId));
        ASSERT_NE(readCache, nullptr);
        KString relative, absolute;
        readCache->GetCacheFileName(relative, absolute);
        // The relative name comes back just as it was written, backslash included, whether or not
        // the file was found.
        EXPECT_EQ(relative, KString(c.relative));
        // Compared as paths, since path comparison goes element by element and is not upset by
        // repeated separators.
        if (c.found)
            EXPECT_EQ(fs::path(absolute.GetBuffer()), fs::path(dir / "moved/caches/walk.mc"));
        else
            EXPECT_EQ(absolute, KString("/nowhere/walk.mc"));
        // Only names that climb with ".." are reported: "../secret.mc" by its start and
        // "caches/../../secret.mc" by the "/.." within it. A missing file inside the folder gives
        // no such message.
        EXPECT_EQ(Logged("outside the folder"),
                  std::string(c.relative).find("..") == 0 ||
                      std::string(c.relative).find("/..") != std::string::npos);
        // Without this, the message of one case would still be found by the cases after it.
        log.lines.clear();
    }
}

// Embedded container templates are extracted into the media folder's "templates" folder, one
// folder per part of the dotted name, with the templates they extend; a hostile name stays
// inside that folder.
TEST_F(KFbxFbx7RigRecordsTest, ContainerTemplatesExtractInsideTheMediaFolder) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "src");
    // The full path of the base template is written into rig.template, so the writer can find the
    // extended file wherever the test directory is.
    const std::string base = dir / "src/base.template";
    std::ofstream(base) << "<templates><template/></templates>\n";
    std::ofstream(dir / "src/rig.template")
        << "<templates><template><extends template=\"" << base << "\"/></template></templates>\n";
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    manager->FillWriterOptions(settings);
    // The options are filled in first and then this one is switched on, so that the template files
    // travel inside the FBX file and there is something to extract.
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    // In the first case each dot starts a new folder, so org.acme.rig becomes
    // org/acme/rig.template. In the second only the last word is left, directly under "templates".
    const struct {
        const char* templateName;
        const char* extracted;  // relative to the media folder
    } cases[] = {
        {"org.acme.rig", "templates/org/acme/rig.template"},
        {"org/../../..//evil", "templates/evil.template"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        // Each case starts with an empty output folder; files extracted by the case before could
        // otherwise satisfy the checks below.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        KFbxScene* scene = KFbxScene::Create(manager, "");
        KFbxContainer* container = KFbxContainer::Create(manager, "rig");
        const KString name(c.templateName), path((dir / "src/rig.template").c_str());
        // Set takes the address of a value and the code of its type, so the variable must really
        // be a KString to match eFbxKString.
        container->TemplateName.Set(&name, eFbxKString);
        container->TemplatePath.Set(&path, eFbxKString);
        scene->RootProperty.ConnectSrcObject(container);
        const std::string file = dir / "out/scene.fbx";
        {
            // The writer is used directly because it needs the settings with embedding on. The
            // inner scope destroys it before the file is read.
            KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
            writer.SetIOSettings(settings);
            ASSERT_TRUE(writer.FileCreate(file.c_str()));
            ASSERT_TRUE(writer.Write(scene)) << writer.GetError().GetLastErrorString();
            ASSERT_TRUE(writer.FileClose());
        }
        KFbxScene* read = KFbxScene::Create(manager, "");
        ASSERT_TRUE(Fbx::Test::ReadFbx7(manager, read, file));
        auto* readContainer =
            static_cast<KFbxContainer*>(read->RootProperty.GetSrcObject(KFbxContainer::ClassId));
        ASSERT_NE(readContainer, nullptr);
        // The media folder stands beside the FBX file and has its name with the ending .fbm.
        const fs::path extracted = dir / ("out/scene.fbm/" + std::string(c.extracted));
        EXPECT_TRUE(fs::exists(extracted));
        // After reading, the container refers to the extracted copy and no longer to the file in
        // "src".
        EXPECT_EQ(
            fs::path(
                readContainer->GetTemplate()->ContainerTemplatePath.GetStringValue().GetBuffer()),
            extracted);
        // The extended template goes into the same folder as the one that extends it, for the
        // first case templates/org/acme.
        EXPECT_TRUE(fs::exists(extracted.parent_path() / "base.template")) << "the extended one";
        // These are places above the media folder where the second name could end up if its ".."
        // parts were followed.
        EXPECT_FALSE(fs::exists(dir / "evil.template"));
        EXPECT_FALSE(fs::exists(dir / "out/evil.template"));
    }
}

}  // namespace
}  // namespace QOR::Fbx

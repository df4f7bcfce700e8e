// The FBX 5 reader on files written here record by record, binary and ASCII, in both
// conventions: 5.5 files that keep one "Model" field per node and name their links, 5.8 files
// with "Definitions", "Objects" and "Connections"; then input that must not be trusted
// (indices past their arrays, child names that close a cycle, layers beyond those read,
// embedded names that climb out of the media folder) and the character-pose scene that an
// FBX 7 file embeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "support/FbxCurveNodes.h"
#include "support/FbxRecordWriter.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;
using namespace QOR::Test::FbxRecords;
using E = KFbxLayerElement;

// ----- A 5.5 scene: models by name, legacy geometry blocks, scene-level blocks -----

// A legacy "Transform" channel whose "T" holds X, Y and Z with those defaults; X keyed at 0 s
// and 1 s when keyed.
void TranslationChannel(KFbx& f, double x, double y, double z, bool keyed) {
    // Three nested "Channel" levels: "Transform", then "T", then one per axis, named by adding the
    // loop index to 'X', so index 2 gives "Z". Tests find the values again on the node's "Lcl
    // Translation" property.
    Block(f, "Channel", {"Transform"}, [&](KFbx& t) {
        Block(t, "Channel", {"T"}, [&](KFbx& c) {
            const double values[] = {x, y, z};
            for (int axis = 0; axis < 3; ++axis)
                Block(c, "Channel", {std::string(1, char('X' + axis))}, [&](KFbx& a) {
                    // The default comes before the early return, so Y and Z of a keyed channel
                    // still carry theirs. The take for "Hips" relies on it: with 4, 5, 6 and keys
                    // on X alone, the test reads 5 back as Y.
                    a.FieldWriteDoubleNamed("Default", values[axis]);
                    if (!keyed || axis != 0) return;
                    a.FieldWriteIntNamed("KeyVer", 4005);
                    // This count has to match the records written to "Key" below: the field is one
                    // flat list without separators between keys.
                    a.FieldWriteIntNamed("KeyCount", 2);
                    // A key takes three consecutive values in this order: time, value, one letter.
                    // The second key is one second, 10.0, 'L'. With two keys the field holds six
                    // values.
                    a.FieldWriteBegin("Key");
                    for (int key = 0; key < 2; ++key) {
                        a.FieldWriteTime(KTime(key * KTime::ONE_SECOND));
                        a.FieldWriteDouble(key * 10.0);
                        a.FieldWriteChar('L');
                    }
                    a.FieldWriteEnd();
                });
        });
    });
}

// Writes one node in the older layout. A null type leaves the "Type" field out, as the mesh node
// needs, and the body is tested before the call because its default is empty. Fields from the body
// follow "Version", so a body may add a second "Version" of its own, as the camera's does.
void Model(KFbx& f, const char* name, const char* type, const Body& body = {}) {
    Block(f, "Model", {name}, [&](KFbx& m) {
        m.FieldWriteIntNamed("Version", 100);
        if (type) m.FieldWriteStringNamed("Type", type);
        if (body) body(m);
    });
}

// A mesh in the older layout: polygons, normals, groups, colours, materials, textures, a skin
// link, a shape, material and texture assignments and UVs, with indices past their arrays.
void LegacyBody(KFbx& m) {
    // Writes bare fields with no enclosing block, so the same data serves twice: inside the "Body"
    // model of LegacyScene, and as the whole main section in the block tests. Changing an index or
    // a count here therefore affects expectations in both fixtures.
    m.FieldWriteIntNamed("GeometryVersion", 124);
    // The corners of a unit square, control points 0 to 3. In the polygon list below, a negative
    // entry ends a polygon and holds the bitwise complement of its index: -3 is point 2 and -4 is
    // point 3. That gives the triangle 0, 1, 2 and a second polygon 0, 9, 2, 3, of which 0, 2, 3
    // remain.
    Doubles(m, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // The 9 names no control point: it is skipped, its polygon keeps the others.
    Ints(m, "PolygonVertexIndex", {0, 1, -3, 0, 9, 2, -4});
    // Four normals for four control points. The older layout names no mapping here, and the block
    // test expects the reader to settle on one normal per control point.
    Doubles(m, "Normals", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    // One group for each of the two polygons. A list of another length would be dropped, as
    // LegacyPolygonGroupsNeedOneGroupPerPolygon checks.
    Ints(m, "PolygonGroup", {4, 5});
    Block(m, "VertexColorInfo", {}, [](KFbx& c) {
        c.FieldWriteStringNamed("MappingInformationType", "ByVertice");
        // Two colours of four components each. The four indices below go with the four control
        // points; the last, 7, is past both colours and is expected back as 0.
        Doubles(c, "Colors", {1, 0, 0, 1, 0, 1, 0, 1});
        Ints(c, "ColorIndex", {0, 1, 1, 7});
    });
    // Written twice with equal content, so the mesh lists two materials. The assignment 3 further
    // down is therefore past the list and is expected to read as 0.
    Block(m, "Material", {"Material::Red"}, [](KFbx& t) {
        t.FieldWriteStringNamed("ShadingModel", "Lambert");
        Doubles(t, "Diffuse", {1, 0, 0});
        t.FieldWriteDoubleNamed("Alpha", 0.25);
    });
    Block(m, "Material", {"Material::Red"}, [](KFbx& t) {
        t.FieldWriteStringNamed("ShadingModel", "Lambert");
        Doubles(t, "Diffuse", {1, 0, 0});
        t.FieldWriteDoubleNamed("Alpha", 0.25);
    });
    // Together with "Backdrop" the two copies make a list of three textures: ids 0 and 1 are
    // "Wood", id 2 is "Backdrop". Reading the mesh alone keeps three entries; after a read of the
    // complete scene one "Wood" is left.
    for (int copy = 0; copy < 2; ++copy)
        Block(m, "Texture", {"Texture::Wood"}, [](KFbx& t) {
            t.FieldWriteStringNamed("Media", "Video::WoodClip");
            // A value below the valid range: the test expects a default alpha of 0.
            t.FieldWriteDoubleNamed("TextureAlpha", -1);
            // Four different values, so that a swapped pair would show up in the comparison with a
            // texture cropped through SetCropping.
            Ints(t, "Cropping", {1, 2, 3, 4});
        });
    // Holds no fields, just a name. The camera's "BackgroundTexture" names "Backdrop" without the
    // prefix, and the test expects an object of that name on the camera's property.
    Block(m, "Texture", {"Texture::Backdrop"}, {});
    // The link names a node whose model block comes later in LegacyScene, after "Body". It can
    // become a pointer only once the models have been read, which is why the test checks both the
    // link and the associate model against the finished nodes.
    Block(m, "Link", {"Model::Hips"}, [](KFbx& l) {
        l.FieldWriteStringNamed("Mode", "additive");
        Ints(l, "Indexes", {0, 1});
        Doubles(l, "Weights", {0.5, 0.25});
        // No "Transform" field accompanies this matrix. The test still expects the cluster's
        // transform matrix to hold the translation of 1 along X.
        Doubles(l, "TransformLink", Translation(1, 0, 0));
        Block(l, "AssociateModel", {"Model::Root"}, {});
    });
    // Index 7 names no control point: its offset is skipped.
    Block(m, "Shape", {"Shape::Bulge"}, [](KFbx& s) {
        // Three offset values belong to each index, so point 1 gets (0, 1, 0) and moves from (1,
        // 0, 0) to (1, 1, 0), while (5, 5, 5) belongs to index 7. The shape is expected to hold
        // positions, not offsets: the test reads Y of point 1 as 1 and X of the untouched point 3
        // as 0.
        Ints(s, "Indexes", {1, 7});
        Doubles(s, "Vertices", {0, 1, 0, 5, 5, 5});
    });
    m.FieldWriteStringNamed("MaterialAssignation", "ByPolygon");
    // One entry per polygon. Entry 0 is valid and entry 3 is past the two materials.
    Ints(m, "Materials", {0, 3});
    m.FieldWriteStringNamed("TextureMode", "ByPolygon");
    // Again one entry per polygon: 2 selects "Backdrop", and the negative id is expected back as
    // 0.
    Ints(m, "TextureId", {2, -4});
    Block(m, "GeometryUVInfo", {}, [](KFbx& u) {
        u.FieldWriteStringNamed("MappingInformationType", "ByPolygon");
        // Three UV pairs, addressed by six indices: three for each polygon once the bad vertex 9
        // is gone. Although the mapping says "ByPolygon", the test expects one index per polygon
        // vertex. The last index, 5, is past the three pairs.
        Doubles(u, "TextureUV", {0, 0, 1, 0, 1, 1});
        Ints(u, "TextureVertexIndex", {0, 1, 2, 0, 2, 5});
    });
}

void LegacyScene(KFbx& f) {
    // Children are listed by name before their own blocks appear, so the hierarchy has to be tied
    // after reading. "Target", "Surface" and "Quad" are in no list and must end under the scene's
    // root. There are nine top-level models in this function, the number the options test expects;
    // adding one here means changing it there.
    Model(f, "Model::Root", "Null", [](KFbx& m) {
        Strings(m, "Children", {"Model::Cam", "Model::Lamp", "Model::Body", "Model::Hips"});
    });
    Model(f, "Model::Cam", "Camera", [](KFbx& m) {
        m.FieldWriteIntNamed("Version", 195);  // the camera block's own version
        // Both target fields name the same node, which also stands later in the file than the
        // camera, so the two lookups must work independently and after the fact.
        m.FieldWriteStringNamed("LookAtModel", "Model::Target");
        m.FieldWriteStringNamed("UpVectorModel", "Model::Target");
        // The far plane is not written on purpose of the check for 4000, which therefore tests a
        // value that does not come from this file.
        m.FieldWriteDoubleNamed("NearPlane", 2);
        m.FieldWriteStringNamed("BackgroundTexture", "Backdrop");
        m.FieldWriteIntNamed("DisplayMode", 9);
    });
    // Defaults without keys: this covers channel values that sit in the model block itself rather
    // than in a take.
    Model(f, "Model::Target", "Null", [](KFbx& m) { TranslationChannel(m, 1, 2, 3, false); });
    Model(f, "Model::Lamp", "Light", [](KFbx& m) {
        m.FieldWriteIntNamed("LightTypeVersion", 202);
        m.FieldWriteDoubleNamed("Intensity", 75);
        m.FieldWriteIntNamed("LightType", 2);
    });
    // Passing a null type leaves the block without "Type", so the reader has nothing but the
    // geometry fields to tell that this node carries a mesh.
    Model(f, "Model::Body", nullptr, LegacyBody);
    Model(f, "Model::Hips", "LimbNode", [](KFbx& m) {
        m.FieldWriteDoubleNamed("Size", 0.5);
        // The empty name ends the list, and "Model::Ghost" behind it has no model block either.
        // One child, "Spine", is expected.
        Strings(m, "Children", {"Model::Spine", "", "Model::Ghost"});
    });
    Model(f, "Model::Spine", "LimbNode");
    // The two form names differ in letter case, and the test expects code 1 for "closed" and 2 for
    // "OPEN", so case must not matter. Dimensions of 2 by 2 ask for four points of four values,
    // the 16 numbers given.
    Model(f, "Model::Surface", "Nurb", [](KFbx& m) {
        m.FieldWriteIntNamed("NurbVersion", 200);
        Ints(m, "NurbOrder", {2, 2});
        Strings(m, "Form", {"closed", "OPEN"});
        Ints(m, "Dimensions", {2, 2});
        Doubles(m, "Points", {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0});
    });
    // Type names in mixed case again, expected as codes 3 and 4. Dimensions of 2 by 1 ask for two
    // points of three values, yet five numbers are given: the second point becomes (4, 5, 0).
    Model(f, "Model::Quad", "Patch", [](KFbx& m) {
        Strings(m, "PatchType", {"bspline", "Linear"});
        Ints(m, "Dimensions", {2, 1});
        Doubles(m, "Points", {1, 2, 3, 4, 5});
    });
    // One clip and one audio entry, so that the media count of 1 shows that entries of another
    // type are left out.
    Block(f, "Media", {}, [](KFbx& media) {
        Block(media, "Video", {}, [](KFbx& v) {
            Block(v, "Video", {"Video::WoodClip"}, [](KFbx& c) {
                c.FieldWriteStringNamed("Type", "Clip");
                // The name climbs out of the folder: the content lands under its base name.
                c.FieldWriteStringNamed("Filename", "../../escape/wood.png");
                c.FieldWriteBegin("Content");
                // Seven bytes without the terminating zero. They need not form an image, since the
                // test asks whether the extracted file exists and does not decode it.
                c.FieldWriteRaw("PNGDATA", 7);
                c.FieldWriteEnd();
            });
            Block(v, "Video", {"Video::Other"}, [](KFbx& c) {
                c.FieldWriteStringNamed("Type", "Audio");
                c.FieldWriteStringNamed("Filename", "sound.wav");
            });
        });
    });
    // The two "LightGobo" pairs name the same lamp, first with a gobo that is not defined, then
    // with the real one. A failed lookup must not keep the second pair from being applied: the
    // lamp ends with "star.tif".
    Block(f, "GoboManager", {}, [](KFbx& g) {
        Block(g, "Gobo", {}, [](KFbx& b) {
            b.FieldWriteStringNamed("GoboName", "Gobo::Star");
            b.FieldWriteStringNamed("GoboPath", "star.tif");
            // The flags differ from one another so that the test can tell them apart: ground
            // projection is expected on and volumetric light off.
            Ints(b, "DrawComponent", {1, 0, 1});
        });
        Strings(g, "LightGobo", {"Model::Lamp", "Gobo::Missing"});
        Strings(g, "LightGobo", {"Model::Lamp", "Gobo::Star"});
    });
    // Two identical blocks without a name. The scene is expected to call them "Character" and
    // "Character1", so equal characters must stay separate.
    for (int i = 0; i < 2; ++i)
        Block(f, "CHARACTER", {}, [](KFbx& c) {
            c.FieldWriteIntNamed("INPUTOUTPUTTYPE", 2);
            Block(c, "FILTERSET", {}, [](KFbx& fs) {
                Block(fs, "PARAM", {}, [](KFbx& p) {
                    // The last letter of the name selects the component: the test finds the value
                    // on "HipsTOffset" at index 1, with X still 0. When both value fields are
                    // present "VALUE0" counts, so 5 is expected and not 2.
                    p.FieldWriteStringNamed("NAME", "HipsTOffsetY");
                    p.FieldWriteDoubleNamed("VALUE", 2);
                    p.FieldWriteDoubleNamed("VALUE0", 5);
                });
            });
            // "Hips" lies in the base group, "Spine1" in the spine group: each "LINK" is
            // searched from the block's own group.
            Block(c, "SPINE", {}, [](KFbx& s) {
                Block(s, "LINK", {"Hips"},
                      [](KFbx& l) { l.FieldWriteStringNamed("MODEL", "Model::Hips"); });
                Block(s, "LINK", {"Spine1"}, [](KFbx& l) {
                    l.FieldWriteStringNamed("MODEL", "Model::Spine");
                    Block(l, "ROTATIONSPACE", {}, [](KFbx& r) {
                        // "MAX" is left out to reach the fallback: the upper Y limit is expected
                        // to be -20, the same as the lower one.
                        Doubles(r, "MIN", {-10, -20, -30});
                    });
                });
            });
        });
    Block(f, "SceneGenericPersistence", {}, [](KFbx& p) {
        Block(p, "Pose", {"Pose::Bind"}, [](KFbx& b) {
            b.FieldWriteStringNamed("Type", "BindPose");
            // Announces three nodes while two follow, one of which names no model. The finished
            // pose is expected to hold one entry, so the announced count must not decide the size.
            b.FieldWriteIntNamed("NbPoseNodes", 3);
            Block(b, "PoseNode", {}, [](KFbx& n) {
                // The bare name without "Model::". The newer scene writes its pose node with the
                // prefix, so both spellings are covered.
                n.FieldWriteStringNamed("Node", "Hips");
                Doubles(n, "Matrix", Translation(0, 2, 0));
                n.FieldWriteIntNamed("Local", 1);
            });
            Block(b, "PoseNode", {}, [](KFbx& n) { n.FieldWriteStringNamed("Node", "Nobody"); });
        });
        // The title sits one level down, in "MetaData". The newer scene writes the type as
        // "userdata" instead; both are expected to reach the document information.
        Block(p, "SceneInfo", {"GlobalInfo", "UserData"}, [](KFbx& s) {
            Block(s, "MetaData", {}, [](KFbx& d) { d.FieldWriteStringNamed("Title", "Stage"); });
        });
    });
    Block(f, "Settings", {}, [](KFbx& s) {
        // The second camera block has a different near plane, 4, and comes last. If its name were
        // not checked, the value 3 of the producer camera would be overwritten.
        Block(s, "Camera", {"Model::Producer Top"},
              [](KFbx& c) { c.FieldWriteDoubleNamed("NearPlane", 3); });
        Block(s, "Camera", {"Model::Somebody"},
              [](KFbx& c) { c.FieldWriteDoubleNamed("NearPlane", 4); });
    });
    Block(f, "RendererSetting", {},
          [](KFbx& r) { r.FieldWriteStringNamed("DefaultCamera", "Model::Producer Top"); });
    Block(f, "Takes", {}, [](KFbx& t) {
        t.FieldWriteStringNamed("Current", "Walk");
        Block(t, "Take", {"Walk"}, [](KFbx& take) {
            Block(take, "TimeWarps", {}, [](KFbx& w) {
                w.FieldWriteIntNamed("Version", 100);
                Ints(w, "TW", {2});  // without a block: nothing
            });
            // The "Hips" model block has no channel of its own, so the curve and the Y value of 5
            // checked later can come from this take entry alone.
            Block(take, "Model", {"Model::Hips"},
                  [](KFbx& m) { TranslationChannel(m, 4, 5, 6, true); });
            // An animated entry for a node that the scene lacks: it must be passed over without
            // failing the read.
            Block(take, "Model", {"Model::Nobody"},
                  [](KFbx& m) { TranslationChannel(m, 7, 8, 9, true); });
        });
    });
}

class KFbxReaderFbx5Test : public FbxTest, public ::testing::WithParamInterface<bool> {
protected:
    // Writes the body as a file, reads it back into a new scene and returns that scene. The checks
    // are EXPECT and not ASSERT because ASSERT macros need a function that returns void. The scene
    // is thus returned even after a failure, and callers should test pointers from it before using
    // them.
    KFbxScene* Read(const std::string& name, int version, const Body& body, bool expectRead = true,
                    const char* option = nullptr) {
        path = dir / name;
        // The test parameter selects the form: true writes binary, false ASCII, matching the
        // suffixes given where the suite is instantiated.
        EXPECT_TRUE(Write(path, GetParam(), version, body));
        KFbxReaderFbx reader(manager, nullptr, 0);
        // Replaces the settings on each call, so Count reports on the latest Read.
        settings = KFbxIOSettings::Create(manager, "io");
        reader.SetIOSettings(settings);
        EXPECT_TRUE(reader.FileOpen(path.c_str())) << reader.GetLastErrorString();
        // Fills in the counts that Count looks up. The extra option is switched on after this step
        // and before the read, so that the import itself sees it.
        EXPECT_TRUE(reader.GetReadOptions(true));
        if (option) settings->SetBoolProp(option, true);
        KFbxScene* scene = KFbxScene::Create(manager, "");
        EXPECT_EQ(reader.Read(scene), expectRead) << reader.GetLastErrorString();
        reader.FileClose();
        return scene;
    }
    // Looks for a part of a log line rather than a full one, so tests hold on to the telling words
    // and survive changes to the rest of the message.
    bool Logged(const std::string& text) const {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Searches below the root at any depth, as "Spine" under "Hips" under "Root" shows. With
    // several nodes of one name it yields just one, which is why the twins test walks the tree
    // itself.
    KFbxNode* Node(KFbxScene* scene, const char* name) {
        return scene->GetRootNode()->FindChild(name);
    }

    // The fallback of -1 separates a count that was not set from a count of 0. Call it after Read,
    // since the settings pointer is null until then.
    int Count(const char* name) const {
        return settings->GetIntProp(
            (std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name + "_Count").c_str(), -1);
    }

    TempDir dir;
    std::string path;
    KFbxIOSettings* settings = nullptr;
};

TEST_P(KFbxReaderFbx5Test, OlderFilesRelinkTheirNodesByNameAndReadTheLegacyBlocks) {
    KFbxScene* scene = Read("legacy.fbx", 5500, LegacyScene);
    // Hierarchy by child names; the orphans end under the root node.
    KFbxNode* root = Node(scene, "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), scene->GetRootNode());
    // "Cam", "Lamp", "Body" and "Hips". "Spine" belongs to "Hips" and is not counted here.
    EXPECT_EQ(root->GetChildCount(), 4);
    KFbxNode* hips = Node(scene, "Hips");
    ASSERT_NE(hips, nullptr);
    EXPECT_EQ(hips->GetParent(), root);
    ASSERT_EQ(hips->GetChildCount(), 1) << "names after an empty one are not children";
    EXPECT_STREQ(hips->GetChild(0)->GetName(), "Spine");
    EXPECT_EQ(Node(scene, "Target")->GetParent(), scene->GetRootNode());
    // The counterpart is in the 5.8 test, where a node is expected not to be marked as legacy.
    EXPECT_TRUE(root->IsLegacyModel());

    // Targets, camera block, background texture.
    KFbxNode* cam = Node(scene, "Cam");
    ASSERT_NE(cam->GetCamera(), nullptr);
    EXPECT_EQ(cam->GetTarget(), Node(scene, "Target"));
    EXPECT_EQ(cam->GetTargetUp(), Node(scene, "Target"));
    KFbxCamera* camera = cam->GetCamera();
    EXPECT_DOUBLE_EQ(camera->GetNearPlane(), 2);
    EXPECT_DOUBLE_EQ(camera->GetFarPlane(), 4000);
    EXPECT_TRUE(camera->FindProperty("FitImage").GetBoolValue());
    EXPECT_TRUE(camera->FindProperty("Crop").GetBoolValue());
    EXPECT_FALSE(camera->FindProperty("Center").GetBoolValue());
    const KFbxProperty background = camera->FindProperty("Background Texture");
    ASSERT_EQ(background.GetSrcObjectCountAny(), 1);
    EXPECT_STREQ(background.GetSrcObjectAny(0)->GetName(), "Backdrop");

    // Light with its gobo; the missing gobo changes nothing.
    KFbxLight* light = Node(scene, "Lamp")->GetLight();
    ASSERT_NE(light, nullptr);
    EXPECT_DOUBLE_EQ(light->FindProperty("Intensity").GetDoubleValue(), 75);
    EXPECT_EQ(light->FindProperty("FileName").GetStringValue(), KString("star.tif"));
    EXPECT_TRUE(light->FindProperty("DrawGroundProjection").GetBoolValue());
    EXPECT_FALSE(light->FindProperty("DrawVolumetricLight").GetBoolValue());

    // Skeletons: a limb node without properties reads its size times 100.
    ASSERT_NE(hips->GetSkeleton(), nullptr);
    EXPECT_DOUBLE_EQ(hips->GetSkeleton()->FindProperty("Size").GetDoubleValue(), 50);

    // The document information and the bind pose (an entry that names nothing is left out).
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetDocumentInfo()->mTitle, KString("Stage"));
    auto* pose = KFbxCast<KFbxPose>(scene->RootProperty.GetSrcObject(KFbxPose::ClassId));
    ASSERT_NE(pose, nullptr);
    EXPECT_TRUE(pose->IsBindPose());
    ASSERT_EQ(pose->GetCount(), 1);
    EXPECT_FALSE(pose->IsLocalMatrix(0)) << "a bind pose ignores \"Local\"";

    // Channel defaults of the model block; the take's curves on their own stack.
    const KFbxProperty target = Node(scene, "Target")->FindProperty("Lcl Translation");
    EXPECT_DOUBLE_EQ(target.GetDouble3().mData[2], 3);
    auto* stack = KFbxCast<KFbxAnimStack>(scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId));
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "Walk");
    auto* layer = KFbxCast<KFbxAnimLayer>(stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId));
    ASSERT_NE(layer, nullptr);
    // A curve node is looked up on the property for one particular layer, so this also proves that
    // the keys landed on the layer of the "Walk" stack and not merely somewhere on the property.
    KFbxAnimCurveNode* curves = hips->FindProperty("Lcl Translation").GetCurveNode(layer);
    ASSERT_NE(curves, nullptr);
    ASSERT_NE(curves->GetCurve(0), nullptr);
    EXPECT_EQ(curves->GetCurve(0)->KeyGetCount(), 2);
    EXPECT_DOUBLE_EQ(hips->FindProperty("Lcl Translation").GetDouble3().mData[1], 5);

    // Settings: the producer top camera, not another one; the default camera.
    KFbxGlobalCameraSettings* cameras = scene->GetGlobalCameraSettings();
    EXPECT_DOUBLE_EQ(cameras->GetCameraProducerTop()->GetNearPlane(), 3);
    // The file says "Model::Producer Top"; the prefix must be gone from the stored name.
    EXPECT_STREQ(cameras->GetDefaultCamera(), "Producer Top");
}

TEST_P(KFbxReaderFbx5Test, LegacyMeshesMergeTheirTexturesAndExtractTheirClips) {
    KFbxScene* scene = Read("mesh.fbx", 5500, LegacyScene);
    KFbxNode* body = Node(scene, "Body");
    ASSERT_NE(body, nullptr);
    KFbxMesh* mesh = body->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_TRUE(Logged("name no control point"));

    // Two equal textures became one.
    std::vector<KFbxTexture*> woods;
    // Goes through the textures by index because "Backdrop" is in the scene too, so a total would
    // not tell whether the two "Wood" copies merged.
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxTexture::ClassId); ++i) {
        auto* texture =
            KFbxCast<KFbxTexture>(scene->RootProperty.GetSrcObject(KFbxTexture::ClassId, i));
        if (std::string(texture->GetName()) == "Wood") woods.push_back(texture);
    }
    // Has to stop the test on failure, as the next line takes the first element.
    ASSERT_EQ(woods.size(), 1u);
    KFbxTexture* wood = woods[0];
    EXPECT_DOUBLE_EQ(wood->GetDefaultAlpha(), 0);
    // A second texture cropped through the public setter supplies the expected values, so the test
    // need not know how SetCropping arranges the four numbers. It is not part of the scene and is
    // destroyed after the comparison.
    KFbxTexture* cropped = KFbxTexture::Create(manager, "");
    cropped->SetCropping(1, 2, 3, 4);
    EXPECT_EQ(wood->GetCropping2(), cropped->GetCropping2()) << "cropping in the order read";
    EXPECT_EQ(wood->GetCropping3(), cropped->GetCropping3());
    cropped->Destroy();

    // The embedded clip lands in the media folder under its base name only.
    const std::filesystem::path media = std::filesystem::path(path).replace_extension(".fbm");
    EXPECT_TRUE(std::filesystem::exists(media / "wood.png"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir / "escape")));
    // The texture has no file name in the file, just a "Media" entry naming the clip. Finding
    // "wood.png" here shows that the name was carried over from the clip.
    EXPECT_NE(std::string(wood->GetFileName()).find("wood.png"), std::string::npos);

    // The skin link, relinked by name; the shape's offset outside the points is skipped.
    ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    auto* skin = KFbxCast<KFbxSkin>(mesh->GetDeformer(0, KFbxDeformer::eSKIN));
    ASSERT_EQ(skin->GetClusterCount(), 1);
    KFbxCluster* cluster = skin->GetCluster(0);
    EXPECT_EQ(cluster->GetLink(), Node(scene, "Hips"));
    EXPECT_EQ(cluster->GetAssociateModel(), Node(scene, "Root"));
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eADDITIVE);
    KFbxMatrix transform;
    cluster->GetTransformMatrix(transform);
    EXPECT_DOUBLE_EQ(transform.Get(3, 0), 1) << "the transform is the link matrix times it";
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    KFbxShape* shape = mesh->GetShape(0);
    EXPECT_DOUBLE_EQ(shape->GetControlPoints()[1].mData[1], 1);
    EXPECT_DOUBLE_EQ(shape->GetControlPoints()[3].mData[0], 0);
    EXPECT_TRUE(Logged("shape indices"));
}

TEST_P(KFbxReaderFbx5Test, OlderFilesReadSurfacesAndCharacters) {
    KFbxScene* scene = Read("surfaces.fbx", 5500, LegacyScene);
    KFbxNurb* nurb = Node(scene, "Surface")->GetNurb();
    ASSERT_NE(nurb, nullptr);
    EXPECT_EQ(nurb->GetUForm(), 1);
    EXPECT_EQ(nurb->GetVForm(), 2);
    EXPECT_GE(nurb->GetLayerCount(), 1) << "a legacy NURBS ends with one more layer";
    KFbxPatch* patch = Node(scene, "Quad")->GetPatch();
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetPatchUType(), 3);
    EXPECT_EQ(patch->GetPatchVType(), 4);
    ASSERT_EQ(patch->GetControlPointsCount(), 2);
    EXPECT_DOUBLE_EQ(patch->GetControlPoints()[1].mData[1], 5);
    EXPECT_DOUBLE_EQ(patch->GetControlPoints()[1].mData[2], 0) << "values that run out are 0";

    // The options read counted what the main section holds (clips only among the media).
    EXPECT_EQ(Count("Model"), 9);
    EXPECT_EQ(Count("Character"), 2);
    EXPECT_EQ(Count("Media"), 1);
    ASSERT_EQ(scene->GetCharacterCount(), 2);
    EXPECT_STREQ(scene->GetCharacter(0)->GetName(), "Character");
    EXPECT_STREQ(scene->GetCharacter(1)->GetName(), "Character1");
    auto* character = KFbxCast<KFbxCharacter>(scene->GetCharacter(0));
    int group = 2, index = -1;
    // The name has to be found in group 2, the spine group, which yields the index for the link
    // query below. The group is checked again afterwards because the call takes it as a variable
    // and could have changed it.
    ASSERT_TRUE(KFbxCharacter::FindCharacterGroupIndexByName("Spine1", true, group, index));
    ASSERT_EQ(group, 2);
    KFbxCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(
        KFbxCharacter::GetCharacterGroupElementByIndex(2, index), &link));
    EXPECT_EQ(link.mNode, Node(scene, "Spine"));
    EXPECT_TRUE(link.mHasRotSpace);
    EXPECT_DOUBLE_EQ(link.mRLimitsMax[1], -20) << "a rotation space without MAX takes MIN";
    // A solver parameter sets one component of its vector property.
    const KFbxProperty offset = character->FindProperty("HipsTOffset");
    ASSERT_TRUE(offset.IsValid());
    EXPECT_DOUBLE_EQ(offset.GetDouble3().mData[1], 5);
    EXPECT_DOUBLE_EQ(offset.GetDouble3().mData[0], 0);
}

TEST_P(KFbxReaderFbx5Test, AChildNameThatClosesACycleIsSkippedAndEqualMaterialsMerge) {
    // "A" asks for "B", then "B" asks for "A" and for itself. The first request makes B a child of
    // A; the other two would make a node its own ancestor, and a walk down the tree would not end.
    // Both are refused, so A stays under the root and B has no child.
    KFbxScene* scene = Read("cycle.fbx", 5500, [](KFbx& f) {
        Model(f, "Model::A", "Null", [](KFbx& m) { Strings(m, "Children", {"Model::B"}); });
        Model(f, "Model::B", "Null", [](KFbx& m) {
            Strings(m, "Children", {"Model::A", "Model::B"});
        });
    });
    KFbxNode* a = Node(scene, "A");
    KFbxNode* b = Node(scene, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetParent(), scene->GetRootNode());
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(b->GetChildCount(), 0);
    EXPECT_TRUE(Logged("its own ancestor"));
}

// Two top-level models of one name are both kept: the later one is the child that a name
// finds, the earlier one hangs under the root node.
TEST_P(KFbxReaderFbx5Test, TopLevelModelsOfOneNameAreAllKept) {
    // The order of the blocks matters: the parent stands between the two twins, so its child name
    // cannot simply be bound to the last twin read so far. "Kid" is listed by the second twin
    // alone and serves to recognise it.
    KFbxScene* scene = Read("twins.fbx", 5500, [](KFbx& f) {
        Model(f, "Model::Twin", "Null", [](KFbx&) {});
        Model(f, "Model::Parent", "Null", [](KFbx& m) { Strings(m, "Children", {"Model::Twin"}); });
        Model(f, "Model::Twin", "Null", [](KFbx& m) { Strings(m, "Children", {"Model::Kid"}); });
        Model(f, "Model::Kid", "Null", [](KFbx&) {});
    });
    std::vector<KFbxNode*> twins;
    // Declared as a std::function because the lambda calls itself by name. It collects nodes over
    // the complete tree, so a twin lost or attached twice would change the count.
    const std::function<void(KFbxNode*)> walk = [&](KFbxNode* node) {
        if (std::string(node->GetName()) == "Twin") twins.push_back(node);
        for (int i = 0; i < node->GetChildCount(); ++i) walk(node->GetChild(i));
    };
    walk(scene->GetRootNode());
    ASSERT_EQ(twins.size(), 2u);
    KFbxNode* parent = Node(scene, "Parent");
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->GetChildCount(), 1);
    KFbxNode* later = parent->GetChild(0);
    // Takes whichever twin is not the parent's child, so the test does not depend on the order in
    // which the walk met them.
    KFbxNode* earlier = twins[0] == later ? twins[1] : twins[0];
    EXPECT_EQ(earlier->GetParent(), scene->GetRootNode());
    // The child list must stay with the block it was written in: "Kid" belongs to the later twin,
    // not to another node of the same name.
    ASSERT_EQ(later->GetChildCount(), 1);
    EXPECT_STREQ(later->GetChild(0)->GetName(), "Kid");
}

// The ambient light, fog and shadow planes at the top of older FBX 5 files reach the scene's
// light settings.
TEST_P(KFbxReaderFbx5Test, LegacyLightSettingsReachTheScene) {
    const auto blocks = [](KFbx& f) {
        Block(f, "AmbientRenderSettings", {}, [](KFbx& a) {
            a.FieldWriteBegin("AmbientLightColor");
            // The colour and the fog density are fractions that binary floating point holds
            // exactly, so the comparisons below can ask for equality in the ASCII form as well.
            for (double v : {0.25, 0.5, 0.75, 1.0}) a.FieldWriteDouble(v);
            a.FieldWriteEnd();
        });
        Block(f, "FogOptions", {}, [](KFbx& o) {
            o.FieldWriteBoolNamed("FlogEnable", true);
            o.FieldWriteDoubleNamed("FogDensity", 0.5);
        });
        Block(f, "ShadowPlanes", {}, [](KFbx& s) {
            // Announces the single "Plane" field that follows; the test expects one shadow plane.
            s.FieldWriteIntNamed("Count", 1);
            s.FieldWriteBegin("Plane");
            for (double v : {0.0, 0.0, 0.0, 0.0, 1.0, 0.0}) s.FieldWriteDouble(v);
            s.FieldWriteBool(true);
            s.FieldWriteEnd();
            s.FieldWriteBoolNamed("UseShadow", true);
        });
    };
    const struct {
        int version;
        bool inVersion5;
    } cases[] = {{5500, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        KFbxScene* scene = Read(c.inVersion5 ? "newer.fbx" : "older.fbx", c.version, [&](KFbx& f) {
            if (c.inVersion5)
                Block(f, "Version5", {}, blocks);
            else
                blocks(f);
        });
        const KFbxGlobalLightSettings& lights = *scene->GetGlobalLightSettings();
        EXPECT_EQ(lights.GetAmbientColor(), KFbxColor(0.25, 0.5, 0.75, 1.0));
        EXPECT_TRUE(lights.GetFogEnable());
        EXPECT_EQ(lights.GetFogDensity(), 0.5);
        EXPECT_EQ(lights.GetShadowPlaneCount(), 1);
        EXPECT_TRUE(lights.GetShadowEnable());
    }
}

// ----- A 5.8 scene with "Definitions": objects, layer elements, connections -----

void CurrentScene(KFbx& f) {
    // The list names "Model" twice and leaves out "Stranger", which does occur in "Objects".
    // Neither a repeated type nor an unannounced object may fail the read.
    Block(f, "Definitions", {}, [](KFbx& d) {
        for (const char* type : {"Model", "Material", "Texture", "Deformer", "Pose", "Constraint",
                                 "SceneInfo", "Model"})
            Strings(d, "ObjectType", {type});
    });
    Block(f, "Objects", {}, [](KFbx& o) {
        Block(o, "Model", {"Model::Body", "Mesh"}, [](KFbx& m) {
            m.FieldWriteIntNamed("Version", 232);
            Doubles(m, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
            Ints(m, "PolygonVertexIndex", {0, 1, -3});
            // The element's index is an integer in front of the block, so the field is opened and
            // closed by hand, unlike the named blocks elsewhere. Begin and end calls must stay
            // paired: the block closes first, then the field.
            m.FieldWriteBegin("LayerElementNormal");
            m.FieldWriteInt(0);
            m.FieldWriteBlockBegin();
            m.FieldWriteIntNamed("Version", 101);
            // The prefix belongs to the file form: the element is expected to be called "Smooth".
            m.FieldWriteStringNamed("Name", "Geometry::Smooth");
            m.FieldWriteStringNamed("MappingInformationType", "ByVertice");
            // Three normals and one number too many. The stray 9 does not fill a vector, so three
            // entries are expected.
            Doubles(m, "Normals", {0, 0, 1, 0, 0, 1, 0, 0, 1, 9});
            m.FieldWriteBlockEnd();
            m.FieldWriteEnd();
            // Two texture elements with the same index 0, differing in their reference mode. The
            // layer below asks for texture element 0, and the expected result is the
            // "IndexToDirect" one.
            for (const char* reference : {"Direct", "IndexToDirect"}) {
                m.FieldWriteBegin("LayerElementTexture");
                m.FieldWriteInt(0);
                m.FieldWriteBlockBegin();
                m.FieldWriteStringNamed("MappingInformationType", "ByEdge");
                m.FieldWriteStringNamed("ReferenceInformationType", reference);
                // Above the valid range: 1 is expected back. Together with the -1 in the legacy
                // mesh, both ends of the range are covered.
                m.FieldWriteDoubleNamed("TextureAlpha", 1.5);
                Ints(m, "TextureId", {0});
                m.FieldWriteBlockEnd();
                m.FieldWriteEnd();
            }
            // Writes one "Layer" field whose entries pair an element type with the index of an
            // element written earlier. It writes to the enclosing model's file object, so it may
            // be called only while that block is open.
            const auto layer = [&](int index, std::vector<std::pair<const char*, int>> entries) {
                m.FieldWriteBegin("Layer");
                m.FieldWriteInt(index);
                m.FieldWriteBlockBegin();
                for (const auto& entry : entries)
                    Block(m, "LayerElement", {}, [&](KFbx& e) {
                        e.FieldWriteStringNamed("Type", entry.first);
                        e.FieldWriteIntNamed("TypedIndex", entry.second);
                    });
                m.FieldWriteBlockEnd();
                m.FieldWriteEnd();
            };
            // Two entries name elements that are not in the file. For the material an element with
            // one material for the whole mesh is still expected, while UV set 3 must give a null
            // pointer.
            layer(0, {{"LayerElementNormal", 0},
                      {"LayerElementTexture", 0},
                      {"LayerElementMaterial", 0},
                      {"LayerElementUV", 3}});
            layer(7, {{"LayerElementNormal", 0}});  // beyond the layers read
            Ints(m, "Layer", {1});                  // without a block
            Block(m, "Properties", {}, [](KFbx& p) {
                p.FieldWriteIntNamed("Version", 100);
                p.FieldWriteIntNamed("Show", 0);
            });
        });
        Block(o, "Model", {"Model::Hips", "LimbNode"}, [](KFbx& m) {
            m.FieldWriteIntNamed("Version", 232);
            m.FieldWriteStringNamed("Type", "LimbNode");
        });
        // A producer camera kept as a model: the scene's own producer camera takes it over.
        Block(o, "Model", {"Model::Producer Front", "Camera"}, [](KFbx& m) {
            m.FieldWriteStringNamed("Type", "Camera");
            // A different name from the property it ends in: the test reads the 3 from "OrthoZoom"
            // of the scene's front producer camera.
            m.FieldWriteDoubleNamed("CameraOrthoZoom", 3);
        });
        // The material is looked up as a KFbxSurfacePhong even though its shading model says
        // "Lambert", and the name is expected back in lower case.
        Block(o, "Material", {"Material::Red", ""},
              [](KFbx& m) { m.FieldWriteStringNamed("ShadingModel", "Lambert"); });
        Block(o, "Texture", {"Texture::Wood", ""}, [](KFbx& t) {
            t.FieldWriteStringNamed("FileName", "wood.png");
            t.FieldWriteStringNamed("Media", "Video::Clip");
        });
        Block(o, "Deformer", {"Deformer::Skin", "Skin"}, [](KFbx& d) {
            d.FieldWriteIntNamed("MultiLayer", 1);
            // The field name must keep this spelling; the test reads its value, 25, through
            // GetDeformAccuracy.
            d.FieldWriteDoubleNamed("Link_DeformAcuracy", 25);
        });
        Block(o, "Deformer", {"SubDeformer::Cluster", "Cluster"}, [](KFbx& d) {
            d.FieldWriteStringNamed("Mode", "total1");
            // Three indices with two weights: the third weight is expected to be 0, so the two
            // lists must not be assumed to have equal length.
            Ints(d, "Indexes", {0, 1, 2});
            Doubles(d, "Weights", {0.5, 0.5});
            Doubles(d, "TransformLink", Translation(1, 0, 0));
        });
        Block(o, "Pose", {"Pose::Rest", "RestPose"}, [](KFbx& p) {
            p.FieldWriteIntNamed("NbPoseNodes", 1);
            Block(p, "PoseNode", {}, [](KFbx& n) {
                n.FieldWriteStringNamed("Node", "Model::Hips");
                // The same flag as in the legacy bind pose. In a rest pose it counts, and the
                // entry is expected to be local.
                n.FieldWriteIntNamed("Local", 1);
            });
        });
        // The next two differ in the case of the type name, and just one aim constraint is
        // expected: here the case matters, unlike the "userdata" of the scene information.
        Block(o, "Constraint", {"Constraint::Aim", "Aim"}, {});
        Block(o, "Constraint", {"Constraint::Lower", "aim"}, {});
        Block(o, "Constraint", {"Character::Hero", "Character"}, [](KFbx& c) {
            Block(c, "SPINE", {}, [](KFbx& s) {
                // Five links without a name or a node, carrying nothing but a template name. They
                // must take five different places in the spine group instead of overwriting one.
                for (int i = 0; i < 5; ++i)
                    Block(s, "LINK", {""},
                          [](KFbx& l) { l.FieldWriteStringNamed("NAME", "Template"); });
            });
        });
        Block(o, "SceneInfo", {"GlobalInfo", "userdata"}, [](KFbx& s) {
            Block(s, "MetaData", {}, [](KFbx& d) { d.FieldWriteStringNamed("Author", "Me"); });
        });
        Block(o, "Stranger", {"Stranger::X", ""}, {});
    });
    Block(f, "Connections", {}, [](KFbx& c) {
        // The source comes first, then the destination. "Model::Scene" stands for the scene's
        // root, so "Body" hangs there and "Hips" below it.
        Strings(c, "Connect", {"OO", "Model::Body", "Model::Scene"});
        Strings(c, "Connect", {"OO", "Model::Hips", "Model::Body"});
        Strings(c, "Connect", {"OO", "SubDeformer::Cluster", "Deformer::Skin"});
        // A property-to-property connection between the same two objects as the next line. It is
        // expected to be left out, which keeps the source count of "DiffuseColor" at 1.
        Strings(c, "Connect", {"PP", "Texture::Wood", "Alpha", "Material::Red", "DiffuseColor"});
        Strings(c, "Connect", {"OP", "Texture::Wood", "Material::Red", "DiffuseColor"});
    });
    Block(f, "Version5", {}, [](KFbx& v) {
        Block(v, "RendererSetting", {}, [](KFbx& r) {
            // The prefix is doubled, and the expected name is the plain "Producer Top": removing a
            // single prefix would not do.
            r.FieldWriteStringNamed("DefaultCamera", "Model::Model::Producer Top");
        });
    });
}

TEST_P(KFbxReaderFbx5Test, NewerFilesReadTheirObjectsLayersAndConnections) {
    KFbxScene* scene = Read("current.fbx", 5800, CurrentScene);
    KFbxNode* body = Node(scene, "Body");
    ASSERT_NE(body, nullptr);
    // The second argument keeps the search from going deeper, so this checks that "Hips" is a
    // direct child of "Body" and not just somewhere below it.
    KFbxNode* hips = body->FindChild("Hips", false);
    ASSERT_NE(hips, nullptr);
    EXPECT_FALSE(body->IsLegacyModel());
    KFbxMesh* mesh = body->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLayerCount(), 1)
        << "layers beyond those read, or without a block, are skipped";
    KFbxLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer->GetNormals(), nullptr);
    EXPECT_STREQ(layer->GetNormals()->GetName(), "Smooth");
    EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 3);
    // The direct texture element had no ids read: the second is list index 0.
    KFbxLayerElementTexture* textures = layer->GetTextures(E::KindDiffuse);
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->GetReferenceMode(), E::ReferenceIndexToDirect);
    EXPECT_EQ(textures->GetMappingMode(), E::MappingNone) << "no \"ByEdge\" in these files";
    EXPECT_DOUBLE_EQ(textures->GetAlpha(), 1);
    ASSERT_NE(layer->GetMaterials(), nullptr);
    EXPECT_EQ(layer->GetMaterials()->GetMappingMode(), E::MappingAllSame);
    EXPECT_EQ(layer->GetUVs(E::KindDiffuse), nullptr);

    auto* material =
        KFbxCast<KFbxSurfacePhong>(scene->RootProperty.GetSrcObject(KFbxSurfacePhong::ClassId));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->ShadingModel.GetStringValue(), KString("lambert"));
    EXPECT_EQ(material->FindProperty("DiffuseColor").GetSrcObjectCountAny(), 1)
        << "only OO, PO and OP connect";

    auto* skin = KFbxCast<KFbxSkin>(scene->RootProperty.GetSrcObject(KFbxSkin::ClassId));
    ASSERT_NE(skin, nullptr);
    EXPECT_DOUBLE_EQ(skin->GetDeformAccuracy(), 25);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    KFbxCluster* cluster = skin->GetCluster(0);
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eTOTAL1);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 3);
    EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[2], 0);

    auto* pose = KFbxCast<KFbxPose>(scene->RootProperty.GetSrcObject(KFbxPose::ClassId));
    ASSERT_NE(pose, nullptr);
    EXPECT_TRUE(pose->IsRestPose());
    ASSERT_EQ(pose->GetCount(), 1);
    EXPECT_TRUE(pose->IsLocalMatrix(0));
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCount(KFbxConstraintAim::ClassId), 1);

    // The model must not also appear as a node of its own: its values belong to the scene's
    // producer camera, checked next.
    EXPECT_EQ(Node(scene, "Producer Front"), nullptr);
    EXPECT_DOUBLE_EQ(scene->GetGlobalCameraSettings()
                         ->GetCameraProducerFront()
                         ->FindProperty("OrthoZoom")
                         .GetDoubleValue(),
                     3);
    ASSERT_EQ(scene->GetCharacterCount(), 1);
    auto* character = KFbxCast<KFbxCharacter>(scene->GetCharacter(0));
    // The number of places in the group limits how many of the five links can be kept, hence the
    // minimum in the expectation below.
    const int spine = KFbxCharacter::GetCharacterGroupCount(2);
    int filled = 0;
    for (int i = 0; i < spine; ++i)
        filled += character->GetCharacterLink(KFbxCharacter::GetCharacterGroupElementByIndex(2, i))
                      ? 1
                      : 0;
    EXPECT_EQ(filled, std::min(spine, 5));
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetDocumentInfo()->mAuthor, KString("Me"));
    EXPECT_STREQ(scene->GetGlobalCameraSettings()->GetDefaultCamera(), "Producer Top");
}

// A "Transform" channel whose "T" keys X at 0 s and 1 s; with a further layer keyed the same
// way when given.
void KeyedTransform(KFbx& f, float from, float to, const float* layerTo = nullptr) {
    using QOR::Test::MakeCompound, QOR::Test::MakeCurve;
    constexpr auto LINEAR = KFCurveKeyAttribute::LINEAR;
    // Builds real curve nodes and lets them store themselves, unlike TranslationChannel, which
    // writes the fields by hand. The node is needed just for the call to FbxStore and is destroyed
    // right after it.
    Block(f, "Channel", {"Transform"}, [&](KFbx& c) {
        KFCurveNode* base =
            MakeCompound("T", nullptr, 0,
                         {MakeCurve({{0, from}, {1, to}}, LINEAR), MakeCurve({}), MakeCurve({})});
        if (layerTo)
            base->SetNextLayer(MakeCompound(
                "T", nullptr, 0,
                {MakeCurve({{0, 0.0f}, {1, *layerTo}}, LINEAR), MakeCurve({}), MakeCurve({})}, 1));
        base->FbxStore(&c);
        KFCurveNode::Destroy(base);
    });
}

// A take names a file of its own for its curves: read when it lies beside the main file,
// else the take's own block is read. With the merge option, layered channels are baked into
// the take's single layer.
TEST_P(KFbxReaderFbx5Test, TakesComeFromTheirOwnFileBesideTheMainFileOrFromTheirBlock) {
    // Take files are FBX files of their own.
    ASSERT_TRUE(Write(dir / "walk_take.fbx", GetParam(), 5800, [](KFbx& f) {
        // Reaches 6 at one second, whereas the take's own block in the main file reaches 1. The
        // result tells which source was read.
        Block(f, "Model", {"Model::Hips"}, [](KFbx& m) { KeyedTransform(m, 0, 6); });
    }));
    // Lies one folder above the main file and holds 99, a value found nowhere else. A result of 99
    // for "Run" would mean that the path had been followed.
    ASSERT_TRUE(Write(dir / "../run_take.fbx", GetParam(), 5800, [](KFbx& f) {
        Block(f, "Model", {"Model::Hips"}, [](KFbx& m) { KeyedTransform(m, 0, 99); });
    }));
    // Writes a take that names a file and also carries its own block ending at the given value, so
    // both sources are present and the reader has to choose.
    const auto take = [](KFbx& t, const char* name, const char* file, float last,
                         const float* layerTo = nullptr) {
        Block(t, "Take", {name}, [&](KFbx& k) {
            k.FieldWriteStringNamed("FileName", file);
            Block(k, "Model", {"Model::Hips"},
                  [&](KFbx& m) { KeyedTransform(m, 0, last, layerTo); });
        });
    };
    const float layerTo = 5;
    KFbxScene* scene = Read(
        "takes.fbx", 5500,
        [&](KFbx& f) {
            Model(f, "Model::Hips", "Null");
            Block(f, "Takes", {}, [&](KFbx& t) {
                t.FieldWriteStringNamed("Current", "Walk");
                take(t, "Walk", "walk_take.fbx", 1);
                take(t, "Run", "../run_take.fbx", 3);
                take(t, "Jump", "missing.tak", 4);
                take(t, "Layered", "Layered.tak", 2, &layerTo);
            });
        },
        true, "Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp");
    // This file lies outside the test's own folder, so it is removed by hand once the read is
    // over.
    std::filesystem::remove(std::filesystem::path(dir / "../run_take.fbx"));
    KFbxNode* hips = Node(scene, "Hips");
    ASSERT_NE(hips, nullptr);
    // Expected X at one second: "Walk" takes 6 from its file, "Run" and "Jump" take 3 and 4 from
    // their blocks, and "Layered" adds its two layers, 2 + 5 = 7.
    const struct {
        const char* take;
        float atEnd;
        bool plotted;
    } CASES[] = {{"Walk", 6, false}, {"Run", 3, false}, {"Jump", 4, false}, {"Layered", 7, true}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.take);
        KFbxAnimStack* stack = nullptr;
        for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId); ++i) {
            auto* candidate = KFbxCast<KFbxAnimStack>(
                scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i));
            // Stacks are found by name, so the test does not rely on the order in which the takes
            // were made.
            if (candidate && std::strcmp(candidate->GetName(), c.take) == 0) stack = candidate;
        }
        ASSERT_NE(stack, nullptr);
        // Holds for "Layered" too: its second layer is baked into the first and must not remain as
        // a layer of the stack.
        ASSERT_EQ(stack->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId), 1);
        auto* layer =
            KFbxCast<KFbxAnimLayer>(stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId));
        KFbxAnimCurveNode* curves = hips->LclTranslation.GetCurveNode(layer);
        ASSERT_NE(curves, nullptr);
        KFbxAnimCurve* x = curves->GetCurve(0);
        ASSERT_NE(x, nullptr);
        // Compares with a tolerance because curve values are floats and a baked curve is sampled.
        EXPECT_NEAR(x->GetKFCurve()->Evaluate(QOR::Test::Sec(1)), c.atEnd, 1e-4);
        // Baking replaces the two written keys by samples along the curve, so more than two keys
        // mark a plotted curve, and exactly two show that the other takes were left as they were.
        if (c.plotted)
            EXPECT_GT(x->KeyGetCount(), 2);
        else
            EXPECT_EQ(x->KeyGetCount(), 2);
    }
}

// Runs each parameterised test twice, once per file form, and names the runs after the form.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxReaderFbx5Test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

// ----- Single readers on a block -----

class KFbxReaderFbx5BlockTest : public FbxTest {
protected:
    // Runs read over the body's fields, written as the main section of a 5.8 file.
    void OnBlock(const Body& body, const std::function<void(KFbxReaderFbx&, KFbx&)>& read,
                 int version = 5800) {
        const std::string path = dir / "block.fbx";
        // An ASSERT here leaves OnBlock but not the test that called it; the reader callback is
        // then simply not run.
        ASSERT_TRUE(Write(path, true, version, body));
        KFbxReaderFbx reader(manager, nullptr, 0);
        reader.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        // Puts the file at the body's fields, so a reader function sees them as if it had just
        // entered its own block. The full Read is bypassed, so the callback has to set any state
        // that Read would have prepared.
        ASSERT_TRUE(reader.GetFbx()->ProjectOpenMainSection());
        read(reader, *reader.GetFbx());
        reader.FileClose();
    }
    TempDir dir;
};

TEST_F(KFbxReaderFbx5BlockTest, AParentConstraintTakesItsOffsetsOnlyFromAnOffsetField) {
    const struct {
        bool offset;
        double rotationZ, translationX;
    } CASES[] = {{true, 3, 4}, {false, 7, 8}};
    for (const auto& c : CASES) {
        auto* constraint = KFbxConstraintParent::Create(manager, "Parent");
        const KFbxDataType vector = KFbxDataType::FindByName("Vector");
        KFbxProperty rotation = KFbxProperty::Create(constraint, vector, "Cube.Offset R");
        KFbxProperty translation = KFbxProperty::Create(constraint, vector, "Cube.Offset T");
        // Starting values that differ from those in the file. Without an "Offset" field they must
        // survive, which a reset to 0 would not pass.
        const double before[4] = {7, 7, 7, 0}, beforeT[4] = {8, 8, 8, 0};
        rotation.Set(before, eFbxVector4);
        translation.Set(beforeT, eFbxVector4);
        OnBlock(
            [&](KFbx& f) {
                f.FieldWriteIntNamed("Version", 101);
                // Rotation comes first, then translation: 1, 2, 3 and 4, 5, 6. The table checks
                // the last rotation value, 3, and the first translation value, 4, the two on
                // either side of the split.
                if (c.offset) Doubles(f, "Offset", {1, 2, 3, 4, 5, 6});
            },
            [&](KFbxReaderFbx& reader, KFbx&) { EXPECT_TRUE(reader.ReadConstraint(*constraint)); });
        double r[4] = {}, t[4] = {};
        rotation.Get(r, eFbxVector4);
        translation.Get(t, eFbxVector4);
        EXPECT_DOUBLE_EQ(r[2], c.rotationZ);
        EXPECT_DOUBLE_EQ(t[0], c.translationX);
        constraint->Destroy();
    }
}

TEST_F(KFbxReaderFbx5BlockTest, LegacyMeshIndicesStayWithinTheirArrays) {
    OnBlock(LegacyBody, [&](KFbxReaderFbx& reader, KFbx& file) {
        // No full Read runs here, so the file is told by hand to use the older conventions before
        // the mesh is read. The legacy block tests below do the same.
        file.SetPreVersion6Format(true);
        KFbxMesh* mesh = KFbxMesh::Create(manager, "");
        reader.ReadMesh(*mesh);
        ASSERT_EQ(mesh->GetPolygonCount(), 2);
        EXPECT_EQ(mesh->GetPolygonSize(1), 3);
        // The second polygon was written as 0, 9, 2, 3. With 9 gone, point 2 moves up to position
        // 1.
        EXPECT_EQ(mesh->GetPolygonVertex(1, 1), 2);
        KFbxLayer* layer = mesh->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->GetNormals(), nullptr);
        EXPECT_EQ(layer->GetNormals()->GetMappingMode(), E::MappingByControlPoint);
        ASSERT_NE(layer->GetPolygonGroups(), nullptr);
        EXPECT_EQ(layer->GetPolygonGroups()->GetIndexArray().GetAt(1), 5);
        EXPECT_EQ(mesh->GetPolygonGroup(0), 4);
        EXPECT_EQ(mesh->GetPolygonGroup(1), 5);
        // Four colour indices, the last of which names no colour.
        ASSERT_NE(layer->GetVertexColors(), nullptr);
        EXPECT_EQ(layer->GetVertexColors()->GetIndexArray().GetAt(3), 0);
        KFbxLayerElementTexture* textures = layer->GetTextures(E::KindDiffuse);
        ASSERT_NE(textures, nullptr);
        // Still three entries, both copies of "Wood" among them: equal textures are not merged
        // while a single mesh is read.
        EXPECT_EQ(textures->GetDirectArray().GetCount(), 3);
        EXPECT_EQ(textures->GetMappingMode(), E::MappingByPolygon);
        ASSERT_EQ(textures->GetIndexArray().GetCount(), 2);
        EXPECT_EQ(textures->GetIndexArray().GetAt(0), 2);
        EXPECT_EQ(textures->GetIndexArray().GetAt(1), 0) << "a negative texture id reads as 0";
        KFbxLayerElementMaterial* materials = layer->GetMaterials();
        ASSERT_NE(materials, nullptr);
        ASSERT_EQ(materials->GetIndexArray().GetCount(), 2);
        EXPECT_EQ(materials->GetIndexArray().GetAt(1), 0)
            << "a material index past them reads as 0";
        KFbxLayerElementUV* uvs = layer->GetUVs(E::KindDiffuse);
        ASSERT_NE(uvs, nullptr);
        EXPECT_EQ(uvs->GetMappingMode(), E::MappingByPolygonVertex);
        ASSERT_EQ(uvs->GetIndexArray().GetCount(), 6);
        EXPECT_EQ(uvs->GetIndexArray().GetAt(5), 0) << "a UV index past the UVs reads as 0";
        mesh->Destroy();
    });
}

// A legacy "PolygonGroup" needs one group per polygon; otherwise every polygon is in group 0
// and no group element is made.
TEST_F(KFbxReaderFbx5BlockTest, LegacyPolygonGroupsNeedOneGroupPerPolygon) {
    // One group for two polygons, then no group field at all. Both must lead to the same result;
    // with the first, a group of 7 on polygon 0 would be wrong.
    for (const std::vector<int>& groups : {std::vector<int>{7}, std::vector<int>{}}) {
        SCOPED_TRACE(groups.size());
        OnBlock(
            [&](KFbx& f) {
                Doubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
                // The triangles 0, 1, 2 and 2, 3, 0: the closing -1 is the complement of index 0.
                Ints(f, "PolygonVertexIndex", {0, 1, -3, 2, 3, -1});
                if (!groups.empty()) Ints(f, "PolygonGroup", groups);
            },
            [&](KFbxReaderFbx& reader, KFbx& file) {
                file.SetPreVersion6Format(true);
                KFbxMesh* mesh = KFbxMesh::Create(manager, "");
                reader.ReadMesh(*mesh);
                ASSERT_EQ(mesh->GetPolygonCount(), 2);
                EXPECT_EQ(mesh->GetPolygonGroup(0), 0);
                EXPECT_EQ(mesh->GetPolygonGroup(1), 0);
                // The mesh may end without a layer, so the layer pointer is tested before its
                // polygon groups are asked for.
                EXPECT_TRUE(!mesh->GetLayer(0) || !mesh->GetLayer(0)->GetPolygonGroups());
                mesh->Destroy();
            });
    }
}

TEST_F(KFbxReaderFbx5BlockTest, LegacyTextureIndicesGrowTheTexturesOnlyWithinTheList) {
    // Two layers of textures on a mesh of two polygons; ids past the three listed textures
    // neither grow the element nor read outside the list.
    OnBlock(
        [](KFbx& f) {
            f.FieldWriteIntNamed("GeometryVersion", 100);
            Doubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
            Ints(f, "PolygonVertexIndex", {0, 1, -3, 0, 2, -4});
            for (const char* name : {"Texture::A", "Texture::B", "Texture::C"})
                Block(f, "Texture", {name}, {});
            for (int layer = 0; layer < 2; ++layer)
                Block(f, "GeometryLayer", {}, [&](KFbx& g) {
                    Block(g, "LayerTextureInfo", {}, [&](KFbx& t) {
                        t.FieldWriteIntNamed("TextureMode", 6);
                        // The first layer uses the valid id 2 and then 9, past the list of three.
                        // The second uses a negative id and then the valid 1.
                        Ints(t, "TextureId",
                             layer == 0 ? std::vector<int>{2, 9} : std::vector<int>{-1, 1});
                    });
                });
        },
        [&](KFbxReaderFbx& reader, KFbx& file) {
            file.SetPreVersion6Format(true);
            KFbxMesh* mesh = KFbxMesh::Create(manager, "");
            reader.ReadMesh(*mesh);
            // Each "GeometryLayer" appends a layer after those the polygons made.
            const int count = mesh->GetLayerCount();
            ASSERT_GE(count, 2);
            for (int l = 0; l < count; ++l) {
                KFbxLayerElementTexture* textures = mesh->GetLayer(l)->GetTextures(E::KindDiffuse);
                ASSERT_NE(textures, nullptr);
                EXPECT_LE(textures->GetDirectArray().GetCount(), 3);
                // The rule that keeps later lookups within bounds: an index must stay below the
                // number of textures the element holds.
                for (int i = 0; i < textures->GetIndexArray().GetCount(); ++i)
                    EXPECT_LT(textures->GetIndexArray().GetAt(i),
                              textures->GetDirectArray().GetCount());
            }
            // The two "GeometryLayer" blocks append the last two layers, so the first of them is
            // at count - 2.
            KFbxLayerElementTexture* first = mesh->GetLayer(count - 2)->GetTextures(E::KindDiffuse);
            // The element's textures follow the ids and not the list: id 2 puts "C" at position 0,
            // and 9 falls back to "A" at position 1.
            EXPECT_STREQ(first->GetDirectArray().GetAt(0)->GetName(), "C");
            EXPECT_STREQ(first->GetDirectArray().GetAt(1)->GetName(), "A")
                << "an id past the list reads as the first texture";
            mesh->Destroy();
        });
}

TEST_F(KFbxReaderFbx5BlockTest, MappingNamesHaveNoEdgeMapping) {
    // An unknown name gives 0. "byvertice" is in the table to show that case matters here,
    // although "ByVertice" gives 1.
    const struct {
        const char* text;
        int code;
    } CASES[] = {{"ByVertice", 1}, {"ByPolygonVertex", 2}, {"ByPolygon", 3},
                 {"AllSame", 5},   {"ByEdge", 0},          {"byvertice", 0}};
    for (const auto& c : CASES)
        EXPECT_EQ(KFbxReaderFbx::ParseMappingMode(c.text), c.code) << c.text;
}

// ----- An FBX 7 file whose character pose keeps an older scene -----

TEST_F(KFbxReaderFbx5BlockTest, AnFbx7CharacterPoseReadsItsPoseScene) {
    const std::string path = dir / "pose7.fbx";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the reader opens it. The nodes inside "PoseScene" use the older style, with
    // "Children" listed by name, while the file around them is version 7.
    std::ofstream(path) << R"(; FBX 7.1.0 project file
FBXHeaderExtension:  {
    FBXHeaderVersion: 1003
    FBXVersion: 7100
}
Definitions:  {
    ObjectType: "Pose" {
        Count: 1
    }
}
Objects:  {
    Pose: 40, "Pose::Stance", "CharacterPose" {
        PoseScene:  {
            Model: "Model::Hips" {
                Type: "LimbNode"
                Children: "Model::Spine"
            }
            Model: "Model::Spine" {
                Type: "LimbNode"
            }
        }
    }
}
Connections:  {
}
)";
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << reader.GetLastErrorString();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader.Read(scene));
    reader.FileClose();
    ASSERT_EQ(scene->GetCharacterPoseCount(), 1);
    auto* pose = KFbxCast<KFbxCharacterPose>(scene->GetCharacterPose(0));
    ASSERT_NE(pose, nullptr);
    // The nodes are looked up in the pose's own scene, below its root, and not in the scene that
    // was read.
    KFbxNode* hips = pose->GetPoseScene()->GetRootNode()->FindChild("Hips");
    ASSERT_NE(hips, nullptr);
    // The file has no connections, so this child can come only from the "Children" name: the older
    // relinking must run for the embedded scene as well.
    ASSERT_EQ(hips->GetChildCount(), 1);
    EXPECT_STREQ(hips->GetChild(0)->GetName(), "Spine");
}

}  // namespace
}  // namespace QOR::Fbx

// Geometries: control points, the normals of layer 0, deformers by type, shapes and their
// weight channels, the pivot and its application, the content stream, and copies.
#include "fbx/geometry/KFbxGeometry.h"

#include <gtest/gtest.h>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;

// GoogleTest builds a new fixture for each test, so every test starts with its own mesh, and no
// control points, layers, shapes or pivot carry over from one test to the next.
class KFbxGeometryTest : public FbxTest {
protected:
    void SetUp() override {
        // The manager is inherited, so the base set-up runs before the mesh is created with it.
        FbxTest::SetUp();
        mesh = KFbxMesh::Create(manager, "mesh");
    }
    KFbxMesh* mesh = nullptr;
};

TEST_F(KFbxGeometryTest, ControlPoints) {
    EXPECT_EQ(mesh->GetControlPoints(), nullptr);
    // This is the figure for a mesh without control points. The last check of the test adds 32 for
    // each of three points, 164 in all.
    EXPECT_EQ(mesh->MemoryUsage(), 68);
    // Writing past the end grows the array to the index plus one: index 1 gives two points, index
    // 5 gives six. The write at -1 is dropped, so the count stays 6.
    mesh->SetControlPointAt(KFbxVector4(1, 2, 3), 1);
    mesh->SetControlPointAt(KFbxVector4(4, 5, 6), 5);
    mesh->SetControlPointAt(KFbxVector4(7, 8, 9), -1);
    ASSERT_EQ(mesh->GetControlPointsCount(), 6);
    // Index 3 lies in the gap between the two writes and reads as zero in all four components, w
    // included. Reads past either end give the same value, so a zero vector alone does not tell a
    // missing point from a zeroed one.
    EXPECT_EQ(mesh->GetControlPointAt(3), KFbxVector4(0, 0, 0, 0));
    EXPECT_EQ(mesh->GetControlPointAt(5), KFbxVector4(4, 5, 6));
    EXPECT_EQ(mesh->GetControlPointAt(6), KFbxVector4(0, 0, 0, 0));
    EXPECT_EQ(mesh->GetControlPointAt(-1), KFbxVector4(0, 0, 0, 0));
    mesh->SetControlPointCount(2);
    EXPECT_EQ(mesh->GetControlPointAt(1), KFbxVector4(1, 2, 3)) << "the first points kept";
    // Unlike SetControlPointCount above, this zeroes the points even where the old and new ranges
    // overlap.
    mesh->InitControlPoints(3);
    EXPECT_EQ(mesh->GetControlPointAt(1), KFbxVector4(0, 0, 0, 0)) << "nothing kept";
    EXPECT_EQ(mesh->MemoryUsage(), 68 + 3 * 32);
}

TEST_F(KFbxGeometryTest, NormalsOfLayerZero) {
    mesh->InitControlPoints(8);
    KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
    EXPECT_FALSE(mesh->GetNormals(&normals));
    // Layer 0 has no normals yet, so the whole call is dropped: the position is not written
    // either, although index 0 is within the eight points.
    mesh->SetControlPointAndNormalAt(KFbxVector4(1, 1, 1), KFbxVector4(0, 0, 1, 0), 0);
    EXPECT_EQ(mesh->GetControlPointAt(0), KFbxVector4(0, 0, 0, 0)) << "nothing without normals";

    struct Case {
        int count;
        E::EMappingMode mapping;
        int size;
    };
    // The requested count picks the mapping. With eight control points, 0 and 8 both give one
    // normal per control point, while 24 matches no control point count and is mapped by polygon
    // vertex. Running 8 after 24 also shows that a second call replaces the mapping and shrinks
    // the array again.
    for (const Case& c :
         {Case{0, E::MappingByControlPoint, 8}, Case{24, E::MappingByPolygonVertex, 24},
          Case{8, E::MappingByControlPoint, 8}}) {
        mesh->InitNormals(c.count);
        ASSERT_TRUE(mesh->GetNormals(&normals));
        EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), c.mapping) << c.count;
        EXPECT_EQ(normals->GetCount(), c.size);
        EXPECT_EQ(normals->GetAt(c.size - 1), KFbxVector4(0, 0, 0, 0));
    }

    // Through indices, a search stores equal normals once.
    KFbxLayerElementNormal* element = mesh->GetLayer(0)->GetNormals();
    element->SetReferenceMode(E::ReferenceIndexToDirect);
    // The last case left eight zero normals in the direct array. They are cleared so that the
    // counts below come only from the three writes that follow.
    element->GetDirectArray().Clear();
    const KFbxVector4 up(0, 0, 1, 0);
    // The first call stores the vector as direct entry 0. The second finds it and only sets index
    // 3 to 0. The third does not search, so it appends a duplicate as direct entry 1 and sets
    // index 4 to 1. That leaves two direct entries and an index array grown to five.
    mesh->SetControlPointNormalAt(up, 0, true);
    mesh->SetControlPointNormalAt(up, 3, true);
    mesh->SetControlPointNormalAt(up, 4, false);
    EXPECT_EQ(element->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(element->GetIndexArray().GetCount(), 5);
    EXPECT_EQ(element->GetIndexArray().GetAt(3), 0);
    EXPECT_EQ(element->GetIndexArray().GetAt(4), 1);
}

TEST_F(KFbxGeometryTest, DeformersByType) {
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    KFbxVertexCacheDeformer* cache = KFbxVertexCacheDeformer::Create(manager, "cache");
    EXPECT_EQ(mesh->AddDeformer(nullptr), -1);
    EXPECT_EQ(mesh->AddDeformer(skin), 0);
    EXPECT_EQ(mesh->AddDeformer(cache), 1);
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    // With a type given, the index counts only deformers of that type: the cache is second in the
    // full list but number 0 among vertex caches. Index 1 among skins is therefore out of range,
    // as there is one skin.
    EXPECT_EQ(mesh->GetDeformer(0, KFbxDeformer::eVERTEX_CACHE), cache);
    EXPECT_EQ(mesh->GetDeformer(1, KFbxDeformer::eSKIN), nullptr);
    EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eINDEX_OUT_OF_RANGE);
    EXPECT_EQ(mesh->GetDeformer(2), nullptr);
}

// A geometry taken into a document brings its shapes and its layers' textures, and joins the
// document once, also when a texture or shape it brings has the geometry among its own sources
// and brings it first. A geometry in a document stays there.
TEST_F(KFbxGeometryTest, DocumentTakesShapesAndTexturesAlong) {
    enum With {
        NOTHING,
        SHAPE,
        TEXTURE,
        SHAPE_HOLDING_IT,
        TEXTURE_HOLDING_IT
    };
    // Each round makes new objects, because a geometry that has joined a scene stays in it and
    // could not be used for the next case.
    for (const With with : {NOTHING, SHAPE, TEXTURE, SHAPE_HOLDING_IT, TEXTURE_HOLDING_IT}) {
        SCOPED_TRACE(int(with));
        KFbxMesh* geometry = KFbxMesh::Create(manager, "geometry");
        KFbxScene* scene = KFbxScene::Create(manager, "scene");
        KFbxObject* along = nullptr;
        if (with == SHAPE || with == SHAPE_HOLDING_IT) {
            KFbxShape* shape = KFbxShape::Create(manager, "shape");
            ASSERT_EQ(geometry->AddShape(shape, "Shape"), 0);
            along = shape;
        } else if (with == TEXTURE || with == TEXTURE_HOLDING_IT) {
            KFbxTexture* texture = KFbxTexture::Create(manager, "texture");
            ASSERT_GE(geometry->AddTexture(texture), 0);
            along = texture;
        }
        // This closes a loop: the geometry brings the shape or texture, which in turn has the
        // geometry as a source. Joining the scene then reaches the geometry a second time.
        if (with == SHAPE_HOLDING_IT || with == TEXTURE_HOLDING_IT)
            ASSERT_TRUE(along->RootProperty.ConnectSrcObject(geometry));
        EXPECT_TRUE(geometry->SetDocument(scene));
        EXPECT_EQ(geometry->GetDocument(), scene);
        // A count of 1 shows that the loop did not connect the geometry to its document twice.
        EXPECT_EQ(geometry->RootProperty.GetDstObjectCount(KFbxDocument::ClassId), 1);
        if (along) EXPECT_EQ(along->GetDocument(), scene);
        // The call returns true although the geometry does not move, so the result cannot be read
        // as a sign that the document changed.
        EXPECT_TRUE(geometry->SetDocument(KFbxScene::Create(manager, "other")));
        EXPECT_EQ(geometry->GetDocument(), scene);
    }
}

TEST_F(KFbxGeometryTest, ShapesAndWeights) {
    KFbxShape* smile = KFbxShape::Create(manager, "smile");
    KFbxShape* frown = KFbxShape::Create(manager, "frown");
    // Blanks and tabs around the name are trimmed before it is stored, and the weight property
    // gets the trimmed name too.
    EXPECT_EQ(mesh->AddShape(smile, "  Smile \t"), 0);
    EXPECT_STREQ(mesh->GetShapeName(0), "Smile");
    ASSERT_TRUE(mesh->FindProperty("Smile").IsValid()) << "the weight channel";
    EXPECT_TRUE(mesh->FindProperty("Smile").GetFlag(PropertyFlag::Animatable));
    EXPECT_EQ(mesh->GetShapeChannelValue(0), 0.0);

    struct Case {
        KFbxShape* shape;
        const char* name;
        int error;
    };
    // Each case breaks one rule. Smile is refused under a free name because the shape itself is
    // already listed, and a name of blanks is invalid. Frown is refused twice here and still gets
    // index 1 below, so a failed call leaves nothing behind.
    for (const Case& c : {Case{nullptr, "x", KFbxGeometry::eNULL_PARAMETER},
                          Case{smile, "Other", KFbxGeometry::eSHAPE_ALREADY_ADDED},
                          Case{frown, "   ", KFbxGeometry::eSHAPE_INVALID_NAME},
                          Case{frown, "Smile", KFbxGeometry::eSHAPE_NAME_CLASH}}) {
        EXPECT_EQ(mesh->AddShape(c.shape, c.name), -1) << c.name;
        EXPECT_EQ(mesh->GetLastErrorID(), c.error) << c.name;
    }
    EXPECT_STREQ(mesh->GetLastErrorString(), "Shape name is already used.");
    EXPECT_EQ(mesh->AddShape(frown, "Frown"), 1);
    EXPECT_EQ(mesh->GetShape(1), frown);
    EXPECT_EQ(mesh->GetShape(2), nullptr);
    EXPECT_EQ(mesh->GetShapeChannel("Frown", nullptr), nullptr);
    EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eSHAPE_NO_CURVE_FOUND);
    // Only the mesh's list is emptied; the shapes stay registered with the manager.
    mesh->ClearShape();
    EXPECT_EQ(mesh->GetShapeCount(), 0);
    EXPECT_TRUE(manager->IsObjectRegistered(smile)) << "shapes outlive the list";
}

// A shape's weight curve by stack name: the named stack's first layer, the first stack when
// no stack has the name, nothing without a scene.
TEST_F(KFbxGeometryTest, ShapeChannelFunctionCurvesByStackName) {
    KFbxShape* smile = KFbxShape::Create(manager, "smile");
    ASSERT_EQ(mesh->AddShape(smile, "Smile"), 0);
    // Even with creation requested, there is no curve while the mesh is connected to no scene.
    EXPECT_EQ(mesh->GetShapeChannelFCurve("Smile", true, nullptr), nullptr) << "no scene";

    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    scene->RootProperty.ConnectSrcObject(mesh);
    EXPECT_EQ(mesh->GetShapeChannelFCurve(0, true, "Walk"), nullptr) << "no stack";
    // Walk is made before Run, which makes it the first stack and so the fallback for an unknown
    // name.
    KFbxAnimStack* walk = KFbxAnimStack::CreateInContainer(scene, "Walk");
    KFbxAnimStack* run = KFbxAnimStack::CreateInContainer(scene, "Run");
    KFbxAnimLayer* walkLayer = KFbxAnimLayer::CreateInContainer(walk, "Base");
    KFbxAnimLayer* runLayer = KFbxAnimLayer::CreateInContainer(run, "Base");

    // Asking without creation comes first, while the curve is still missing; after the next call
    // the same lookup would find one.
    EXPECT_EQ(mesh->GetShapeChannelFCurve("Smile", false, "Run"), nullptr) << "not made";
    KFCurve* running = mesh->GetShapeChannelFCurve("Smile", true, "Run");
    ASSERT_NE(running, nullptr);
    ASSERT_NE(mesh->GetShapeChannel("Smile", runLayer), nullptr);
    EXPECT_EQ(mesh->GetShapeChannel("Smile", runLayer)->GetKFCurve(), running);
    EXPECT_EQ(mesh->GetShapeChannelFCurve(0, false, "Run"), running) << "by index";

    // The name matches no stack, so the curve is made on Walk's layer and differs from the one
    // made for Run.
    KFCurve* walking = mesh->GetShapeChannelFCurve(0, true, "NoSuchStack");
    ASSERT_NE(walking, nullptr);
    EXPECT_NE(walking, running);
    EXPECT_EQ(mesh->GetShapeChannel(0, walkLayer)->GetKFCurve(), walking) << "the first stack";

    EXPECT_EQ(mesh->GetShapeChannelFCurve(3, true, "Run"), nullptr);
    EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eINDEX_OUT_OF_RANGE);
    EXPECT_EQ(mesh->GetShapeChannelFCurve("Frown", true, "Run"), nullptr) << "no such shape";
}

TEST_F(KFbxGeometryTest, PivotAndItsApplication) {
    KFbxMatrix out;
    // A value is put in beforehand to show that GetPivot overwrites the matrix it is given.
    out.Set(0, 0, 5.0);
    EXPECT_TRUE(mesh->GetPivot(out) == KFbxMatrix()) << "no pivot reads as the identity";
    KFbxMesh* other = KFbxMesh::Create(manager, "other");
    // Copying from a mesh without a pivot gives the other mesh none, so applying it leaves the
    // point alone.
    other->CopyPivot(mesh);
    other->SetControlPointAt(KFbxVector4(1, 0, 0), 0);
    other->ApplyPivot();
    EXPECT_EQ(other->GetControlPointAt(0), KFbxVector4(1, 0, 0)) << "no pivot was made";

    // A quarter turn about Z, scaled by 2, moved by (10, 0, 0).
    const KFbxMatrix pivot(KFbxVector4(10, 0, 0), KFbxVector4(0, 0, 90), KFbxVector4(2, 2, 2));
    mesh->SetPivot(pivot);
    mesh->SetControlPointAt(KFbxVector4(1, 0, 0, 7), 0);
    KFbxShape* shape = KFbxShape::Create(manager, "shape");
    shape->SetControlPointAt(KFbxVector4(0, 1, 0), 0);
    // The shape has two points and the mesh one; only the point they have in common is
    // transformed.
    shape->SetControlPointAt(KFbxVector4(5, 5, 5), 1);
    mesh->AddShape(shape, "shape");
    // A count of 0 sizes the normals by the control points, so this has to follow the point being
    // set.
    mesh->InitNormals(0);
    mesh->SetControlPointNormalAt(KFbxVector4(1, 0, 0, 0), 0);
    mesh->ApplyPivot();
    // The point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0).
    const KFbxVector4 point = mesh->GetControlPointAt(0);
    EXPECT_NEAR(point[0], 10.0, 1e-9);
    EXPECT_NEAR(point[1], 2.0, 1e-9);
    EXPECT_EQ(point[3], 7.0) << "w is kept";
    // The shape's point (0, 1, 0) becomes (0, 2, 0), then (-2, 0, 0), then (8, 0, 0).
    EXPECT_NEAR(shape->GetControlPointAt(0)[0], 8.0, 1e-9);
    EXPECT_EQ(shape->GetControlPointAt(1), KFbxVector4(5, 5, 5)) << "beyond the mesh's points";
    KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
    ASSERT_TRUE(mesh->GetNormals(&normals));
    EXPECT_NEAR(normals->GetAt(0)[0], 0.0, 1e-9);
    EXPECT_NEAR(normals->GetAt(0)[1], 1.0, 1e-9) << "turned, not scaled";
}

TEST_F(KFbxGeometryTest, ContentAndCopies) {
    mesh->SetControlPointAt(KFbxVector4(1, 2, 3), 0);
    mesh->SetControlPointAt(KFbxVector4(4, 5, 6), 1);
    mesh->InitNormals(0);
    KFbxMemoryStream stream;
    ASSERT_TRUE(mesh->WriteContent(stream));
    KFbxMesh* read = KFbxMesh::Create(manager, "read");
    ASSERT_TRUE(read->ReadContent(stream));
    EXPECT_EQ(read->GetControlPointAt(1), KFbxVector4(4, 5, 6));
    ASSERT_EQ(read->GetLayerCount(), 1);
    EXPECT_NE(read->GetLayer(0)->GetNormals(), nullptr);
    // The stream holds just the four bytes of the largest int32_t, 2147483647, with no data behind
    // them, and the read must report failure.
    const int32_t lie[] = {0x7FFFFFFF};
    KFbxMemoryStream lying(lie, sizeof lie);
    EXPECT_FALSE(read->ReadContent(lying));
    read->ClearContent();
    EXPECT_EQ(read->GetControlPointsCount(), 0);
    EXPECT_EQ(read->GetLayerCount(), 0);

    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    // The cluster shows how deep the clone goes: the copied skin must have a cluster as well.
    skin->RootProperty.ConnectSrcObject(KFbxCluster::Create(manager, "cluster"));
    mesh->AddDeformer(skin);
    mesh->AddShape(KFbxShape::Create(manager, "s"), "Target");
    mesh->SetPivot(KFbxMatrix(KFbxVector4(1, 0, 0), KFbxVector4(), KFbxVector4(1, 1, 1)));
    KFbxMesh* copy = mesh->CloneMesh(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetDeformerCount(), 1);
    EXPECT_NE(copy->GetDeformer(0), skin) << "a clone of the skin";
    EXPECT_EQ(static_cast<KFbxSkin*>(copy->GetDeformer(0))->GetClusterCount(), 1);
    ASSERT_EQ(copy->GetShapeCount(), 1);
    EXPECT_STREQ(copy->GetShapeName(0), "Target");
    EXPECT_NE(copy->GetShape(0), mesh->GetShape(0));
    KFbxMatrix pivot;
    // The translation sits in row 3 of the matrix, so the pivot's x offset of 1 is read at (3, 0).
    EXPECT_EQ(copy->GetPivot(pivot).Get(3, 0), 1.0);
    EXPECT_EQ(copy->GetControlPointAt(0), KFbxVector4(1, 2, 3));
}

}  // namespace
}  // namespace QOR::Fbx

// Picking: the triangle and barycentric weights of a hit, in model space under any world
// placement; the first and all hits; culling of back and front faces (mirrored placements
// included); the closest record; bounding-volume picking of spheres, boxes and helper
// symbols; switch nodes; the options the 3D view uses; and hostile index buffers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "math/Math.h"
#include "scene/Bound.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/Picker.h"
#include "scene/SphereBV.h"
#include "scene/SwitchNode.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeBoxAt;
using Test::MakeTriMesh;

class PickerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// The unit square in z = 0 as two triangles, (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1),
// counterclockwise seen from +z.
ObjectPointer<TriMesh> Square(const std::string& name = "square") {
    ObjectPointer<TriMesh> square =
        MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    square->SetName(name);
    return square;
}

const Vector3f DOWN(0, 0, -1);

TEST_F(PickerTest, AHitGivesItsTriangleAndWeightsWhereverTheMeshIs) {
    for (bool placed : {false, true}) {
        ObjectPointer<TriMesh> square = Square();
        Vector3f origin(0.75f, 0.25f, 5);
        Vector3f direction = DOWN;
        if (placed) {
            // Turned a quarter about x and moved: the ray follows the square.
            square->Local.SetRotate(Matrix3f(Vector3f(1, 0, 0), Math<float>::HALF_PI));
            square->Local.SetTranslate(Vector3f(10, 0, 0));
            origin = Vector3f(10.75f, -5, 0.25f);
            direction = Vector3f(0, 1, 0);
        }
        square->UpdateGS();
        Picker picker;
        picker.Execute(square, origin, direction, 0, FLT_MAX, Picker::PICK_ALL_HITS);
        ASSERT_EQ(picker.Records.size(), 1u) << placed;
        const PickRecord& hit = picker.Records[0];
        EXPECT_EQ(hit.Intersected, square);
        EXPECT_EQ(hit.Triangle, 0);
        EXPECT_NEAR(hit.T, 5.0f, 1e-5f);
        EXPECT_NEAR(hit.B0, 0.25f, 1e-5f);
        EXPECT_NEAR(hit.B1, 0.5f, 1e-5f);
        EXPECT_NEAR(hit.B2, 0.25f, 1e-5f);
    }
}

TEST_F(PickerTest, FirstHitStopsAtTheFirstTriangleInIndexOrder) {
    // Triangle 0 lies at z = -2, triangle 1 at z = 0: the first one is the farther.
    ObjectPointer<TriMesh> layers = MakeTriMesh(
        {{0, 0, -2}, {1, 0, -2}, {0, 1, -2}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 3, 4, 5});
    layers->UpdateGS();
    Picker picker;
    picker.Execute(layers, {0.2f, 0.2f, 5}, DOWN, 0, FLT_MAX, Picker::PICK_FIRST_HIT);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_EQ(picker.Records[0].Triangle, 0);
    picker.Execute(layers, {0.2f, 0.2f, 5}, DOWN, 0, FLT_MAX, Picker::PICK_ALL_HITS);
    ASSERT_EQ(picker.Records.size(), 2u);
    EXPECT_EQ(picker.GetClosestNonnegative().Triangle, 1);
    // Hits outside [tmin, tmax] are dropped; the line behind the origin counts with tmin.
    picker.Execute(layers, {0.2f, 0.2f, 5}, DOWN, 0, 6, Picker::PICK_ALL_HITS);
    EXPECT_EQ(picker.Records.size(), 1u);
    picker.Execute(layers, {0.2f, 0.2f, -1}, DOWN, -FLT_MAX, FLT_MAX, Picker::PICK_ALL_HITS);
    EXPECT_EQ(picker.Records.size(), 2u);
    EXPECT_EQ(picker.GetClosestNonnegative().Triangle, 0);
    // An excluded triangle of this mesh is passed over.
    picker.Execute(layers, {0.2f, 0.2f, 5}, DOWN, 0, FLT_MAX, Picker::PICK_FIRST_HIT, layers, 0);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_EQ(picker.Records[0].Triangle, 1);
}

TEST_F(PickerTest, FacesAreCulledByTheirSideEvenUnderAMirror) {
    for (bool mirrored : {false, true}) {
        ObjectPointer<TriMesh> square = Square();
        if (mirrored) {
            // Mirrored in x: seen from +z the triangles now wind clockwise.
            square->Local.SetScale(Vector3f(-1, 1, 1));
        }
        square->UpdateGS();
        const float x = mirrored ? -0.75f : 0.75f;
        // The side that faces the viewer in the world: +z, or -z under the mirror.
        const size_t fromAbove = mirrored ? 0 : 1;
        Picker picker;
        picker.Execute(square, {x, 0.25f, 5}, DOWN, 0, FLT_MAX, Picker::PICK_CULL_BACK);
        EXPECT_EQ(picker.Records.size(), fromAbove) << "from above " << mirrored;
        picker.Execute(square, {x, 0.25f, -5}, -DOWN, 0, FLT_MAX, Picker::PICK_CULL_BACK);
        EXPECT_EQ(picker.Records.size(), 1 - fromAbove) << "from below " << mirrored;
        picker.Execute(square, {x, 0.25f, -5}, -DOWN, 0, FLT_MAX, Picker::PICK_CULL_FRONT);
        EXPECT_EQ(picker.Records.size(), fromAbove) << mirrored;
        picker.Execute(square, {x, 0.25f, -5}, -DOWN, 0, FLT_MAX, 0);
        EXPECT_EQ(picker.Records.size(), 1u) << "either winding is hit";
    }
}

TEST_F(PickerTest, TheClosestRecordIsTheNearestNonNegativeOne) {
    Picker picker;
    EXPECT_EQ(&picker.GetClosestNonnegative(), &Picker::EmptyRecord());
    const PickRecord& empty = Picker::EmptyRecord();
    EXPECT_EQ(empty.Intersected, nullptr);
    EXPECT_EQ(empty.T, 0.0f);
    EXPECT_EQ(empty.Triangle, 0);
    picker.Records = {{nullptr, -1, 1, 0, 0, 0},
                      {nullptr, 2, 2, 0, 0, 0},
                      {nullptr, NAN, 3, 0, 0, 0},
                      {nullptr, 2, 4, 0, 0, 0},
                      {nullptr, 3, 5, 0, 0, 0}};
    EXPECT_EQ(picker.GetClosestNonnegative().Triangle, 2);
    picker.Records = {{nullptr, -1, 1, 0, 0, 0}, {nullptr, NAN, 3, 0, 0, 0}};
    EXPECT_EQ(&picker.GetClosestNonnegative(), &Picker::EmptyRecord());
}

TEST_F(PickerTest, BoundingVolumesGiveOneRecordPerCrossing) {
    ObjectPointer<TriMesh> ball = Square("ball");
    ball->SetModelBound(new SphereBV(Sphere3f(Vector3f(0, 0, 0), 2)));
    ball->WorldBound = new SphereBV;
    ball->UpdateGS();
    constexpr uint32_t BOUNDS = Picker::PICK_BOUNDS | Picker::PICK_GEOMETRY_BOUNDS;
    Picker picker;
    picker.Execute(ball, {0, 0, 10}, DOWN, 0, FLT_MAX, BOUNDS);
    ASSERT_EQ(picker.Records.size(), 2u);
    EXPECT_NEAR(picker.Records[0].T, 12.0f, 1e-4f) << "the far crossing first";
    EXPECT_NEAR(picker.Records[1].T, 8.0f, 1e-4f);
    EXPECT_EQ(picker.Records[0].Triangle, -1);
    EXPECT_EQ(picker.Records[0].B0, -1.0f);
    // Without the geometry-bounds option meshes give nothing in this mode.
    picker.Execute(ball, {0, 0, 10}, DOWN, 0, FLT_MAX, Picker::PICK_BOUNDS);
    EXPECT_TRUE(picker.Records.empty());
    // From inside: two crossings, or none when asked to skip.
    picker.Execute(ball, {0, 0, 0}, DOWN, -FLT_MAX, FLT_MAX, BOUNDS);
    EXPECT_EQ(picker.Records.size(), 2u);
    picker.Execute(ball, {0, 0, 0}, DOWN, -FLT_MAX, FLT_MAX, BOUNDS | Picker::PICK_SKIP_INSIDE);
    EXPECT_TRUE(picker.Records.empty());

    ObjectPointer<TriMesh> box = MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 2, 3), "box");
    box->UpdateGS();
    picker.Execute(box, {0, 0, 10}, DOWN, 0, FLT_MAX, BOUNDS);
    // The faces in their order: the one at +z first.
    ASSERT_EQ(picker.Records.size(), 2u);
    EXPECT_NEAR(picker.Records[0].T, 7.0f, 1e-4f);
    EXPECT_NEAR(picker.Records[1].T, 13.0f, 1e-4f);
    picker.Execute(box, {0, 0, 0}, DOWN, -FLT_MAX, FLT_MAX, BOUNDS | Picker::PICK_SKIP_INSIDE);
    EXPECT_TRUE(picker.Records.empty());
}

TEST_F(PickerTest, HelperSymbolsArePickedInsteadOfTheirSubtrees) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<CameraNode> eye = new CameraNode(new Camera);
    eye->Local.SetTranslate(Vector3f(0, 0, -10));
    eye->AttachChild(MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 1, 1), "below the camera"));
    root->AttachChild(eye);
    // A light far from everything else, below a node whose bound the ray misses.
    ObjectPointer<Node> group = new Node;
    group->AttachChild(MakeBoxAt(Vector3f(50, 0, 0), Vector3f(1, 1, 1)));
    ObjectPointer<LightNode> lamp = new LightNode(new Light(Light::LT_POINT));
    lamp->Local.SetTranslate(Vector3f(0, 0, -20));
    group->AttachChild(lamp);
    root->AttachChild(group);
    root->UpdateGS();
    constexpr uint32_t HELPERS = Picker::PICK_BOUNDS | Picker::PICK_CAMERA_HELPERS |
                                 Picker::PICK_LIGHT_HELPERS | Picker::PICK_GEOMETRY_BOUNDS;
    Picker picker;
    picker.Execute(root, {0, 0, 0}, DOWN, 0, FLT_MAX, HELPERS);
    ASSERT_EQ(picker.Records.size(), 4u);
    // The camera symbol (0.05 deep) and the light symbol (0.1): the camera's child is not
    // visited.
    EXPECT_EQ(picker.Records[0].Intersected, eye);
    EXPECT_NEAR(picker.Records[0].T, 9.95f, 1e-4f);
    EXPECT_EQ(picker.Records[2].Intersected, lamp);
    EXPECT_NEAR(picker.Records[2].T, 19.9f, 1e-4f);
    // Without the helper options the camera node is a node: its child's box is picked.
    picker.Execute(root, {0, 0, 0}, DOWN, 0, FLT_MAX,
                   Picker::PICK_BOUNDS | Picker::PICK_GEOMETRY_BOUNDS);
    ASSERT_EQ(picker.Records.size(), 2u);
    EXPECT_EQ(picker.Records[0].Intersected->GetName(), "below the camera");
}

TEST_F(PickerTest, SwitchesBoundsAndModesDecideWhatIsPicked) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<SwitchNode> choice = new SwitchNode;
    choice->AttachChild(Square("first"));
    choice->AttachChild(Square("second"));
    root->AttachChild(choice);
    ObjectPointer<TriMesh> always = Square("always culled");
    always->Local.SetTranslate(Vector3f(0, 0, 1));
    always->Culling = Spatial::CULL_ALWAYS;
    root->AttachChild(always);
    ObjectPointer<TriMesh> hidden = Square("hidden");
    hidden->Local.SetTranslate(Vector3f(0, 0, 2));
    hidden->Visibility = Spatial::VM_HIDDEN;
    root->AttachChild(hidden);
    const ObjectPointer<Bound> region =
        new Bound(Box3f(Vector3f(0.5f, 0.5f, 3), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                        Vector3f(0, 0, 1), 1, 1, 0.5f));
    root->AttachChild(region);
    root->UpdateGS();
    Picker picker;
    const Vector3f origin(0.75f, 0.25f, 10);
    // The 3D view's options: the nearest front faces, culled objects skipped, hidden ones not.
    picker.Execute(root, origin, DOWN, 0, FLT_MAX, 0x412);
    EXPECT_EQ(picker.GetClosestNonnegative().Intersected, hidden);
    EXPECT_EQ(picker.Records.size(), 1u) << "no active child, no Bound objects";
    picker.Execute(root, origin, DOWN, 0, FLT_MAX,
                   0x412 | Picker::PICK_SKIP_HIDDEN | Picker::PICK_BOUND_OBJECTS);
    EXPECT_EQ(picker.GetClosestNonnegative().Intersected, region);
    choice->SetActiveChild(1);
    picker.Execute(root, origin, DOWN, 0, FLT_MAX,
                   Picker::PICK_SKIP_HIDDEN | Picker::PICK_SKIP_CULLED);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_EQ(picker.Records[0].Intersected->GetName(), "second");
    // An active slot outside the children picks nothing.
    choice->SetActiveChild(7);
    picker.Execute(choice, origin, DOWN, 0, FLT_MAX, 0);
    EXPECT_TRUE(picker.Records.empty());
    // A filter leaves objects out.
    picker.Filter = [](Spatial* object) { return object && object->GetName() != "hidden"; };
    picker.Execute(root, origin, DOWN, 0, FLT_MAX, 0x412);
    EXPECT_TRUE(picker.Records.empty());
}

TEST_F(PickerTest, IndicesOutsideTheVerticesAreSkipped) {
    ObjectPointer<TriMesh> hostile =
        MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 0, 1, 1000000, -5, 1, 2});
    hostile->UpdateGS();
    Picker picker;
    picker.Execute(hostile, {0.75f, 0.25f, 5}, DOWN, 0, FLT_MAX, Picker::PICK_ALL_HITS);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_EQ(picker.Records[0].Triangle, 0);
}

}  // namespace
}  // namespace QOR

// Transparency order: the pair relations of gathered boxes (a slab between separated boxes,
// flat boxes, crossing and nested boxes), and the order of the TRANSPARENT bucket for a
// viewpoint: farther first, unconstrained pairs in bucket order, nested boxes by where the
// viewpoint is, a cycle broken by the last candidate, one sort per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/BucketManager.h"
#include "scene/Node.h"
#include "scene/TransparencySorter.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeAlpha;
using Test::MakeBoxAt;

class TransparencySorterTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// A scene of transparent boxes (and an opaque one that is never gathered).
struct Boxes {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<AlphaState> blend = MakeAlpha(true, false);
    std::vector<ObjectPointer<TriMesh>> meshes;

    TriMesh* Add(const std::string& name, const Vector3f& center, const Vector3f& extents,
                 const Matrix3f* rotate = nullptr) {
        const ObjectPointer<TriMesh> mesh = MakeBoxAt(center, extents, name);
        if (rotate) mesh->Local.SetRotate(*rotate);
        mesh->AttachGlobalState(blend);
        root->AttachChild(mesh);
        meshes.push_back(mesh);
        return mesh;
    }
    void Update() {
        root->UpdateGS();
        root->UpdateRS();
    }
};

TEST_F(TransparencySorterTest, SeparatedBoxesGetASlabAlongTheirCentres) {
    Boxes scene;
    scene.Add("a", {0, 0, 0}, {1, 1, 1});
    scene.Add("b", {5, 0, 0}, {1, 1, 1});
    scene.root->AttachChild(MakeBoxAt({0, 9, 0}, {1, 1, 1}, "opaque"));
    scene.Update();
    TransparencySorter sorter;
    ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
    ASSERT_EQ(sorter.GetGeometryQuantity(), 2);
    ASSERT_EQ(sorter.GetSlabQuantity(), 1);
    const auto& a = sorter.GetSlabPlane(0, true);
    const auto& b = sorter.GetSlabPlane(0, false);
    EXPECT_EQ(a.Plane.Normal, Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(a.Plane.Constant, -1.0f) << "touching a at x = 1";
    EXPECT_EQ(b.Plane.Normal, Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(b.Plane.Constant, -4.0f) << "touching b at x = 4";
    EXPECT_EQ(a.Negative, 0);
    EXPECT_EQ(a.Positive, 1);
    const TransparencySorter::PairRelation* ab = sorter.GetRelation(0, 1);
    const TransparencySorter::PairRelation* ba = sorter.GetRelation(1, 0);
    ASSERT_TRUE(ab && ba);
    EXPECT_EQ(ab->Slab, 0);
    EXPECT_TRUE(ab->NegativeSide);
    EXPECT_FALSE(ba->NegativeSide);
    EXPECT_EQ(sorter.GetRelation(0, 0), nullptr);
}

TEST_F(TransparencySorterTest, FlatBoxesUseTheirRectangle) {
    Boxes scene;
    scene.Add("flat", {0, 0, 0}, {2, 0, 2});
    scene.Add("above", {0, 3, 0}, {1, 1, 1});
    scene.Update();
    TransparencySorter sorter;
    ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
    const TransparencySorter::SortBox& flat = sorter.GetBox(0);
    EXPECT_EQ(flat.FlatAxis, 1);
    EXPECT_EQ(sorter.GetBox(1).FlatAxis, -1);
    // The rectangle's upward face separates it from the box above.
    const TransparencySorter::PairRelation* relation = sorter.GetRelation(0, 1);
    ASSERT_NE(relation, nullptr);
    ASSERT_GE(relation->Slab, 0);
    EXPECT_TRUE(relation->NegativeSide);
    EXPECT_GT(sorter.GetSlabPlane(relation->Slab, true).Plane.Normal.y, 0.99f);
}

TEST_F(TransparencySorterTest, OverlappingBoxesCountWhichLiesInside) {
    struct Case {
        const char* name;
        Vector3f firstExtents, secondExtents, secondCenter;
        bool firstInside;
    };
    const Case cases[] = {
        // A plus sign: one point (the centre) of each inside the other: the lower index wins.
        {"crossing", {3, 0.5f, 0.5f}, {0.5f, 3, 0.5f}, {0, 0, 0}, true},
        // Nested, whatever the counts.
        {"first inside", {0.5f, 0.5f, 0.5f}, {2, 2, 2}, {0, 0, 0}, true},
        {"second inside", {2, 2, 2}, {0.5f, 0.5f, 0.5f}, {0.5f, 0, 0}, false},
        // Three of the second's points in the first, none of the first's in the second.
        {"more points of the second", {2, 2, 2}, {1, 1, 1}, {1.5f, 1.5f, 0}, false},
    };
    for (const Case& c : cases) {
        Boxes scene;
        scene.Add("first", {0, 0, 0}, c.firstExtents);
        scene.Add("second", c.secondCenter, c.secondExtents);
        scene.Update();
        TransparencySorter sorter;
        ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
        const auto* first = sorter.GetRelation(0, 1);
        const auto* second = sorter.GetRelation(1, 0);
        ASSERT_TRUE(first && second) << c.name;
        EXPECT_EQ(first->Slab, -1) << c.name;
        EXPECT_EQ(first->Inside, c.firstInside) << c.name;
        EXPECT_EQ(second->Inside, !c.firstInside) << c.name;
    }
}

TEST_F(TransparencySorterTest, ScenesAreNodesAndGatheringKeepsItsIndices) {
    TransparencySorter sorter;
    EXPECT_TRUE(sorter.SetScene(nullptr, true, true));
    Boxes scene;
    TriMesh* only = scene.Add("only", {0, 0, 0}, {1, 1, 1});
    scene.Update();
    EXPECT_FALSE(sorter.SetScene(only, true, true));
    ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
    EXPECT_EQ(sorter.GetGeometryQuantity(), 1);
    EXPECT_EQ(sorter.GetSlabQuantity(), 0);
    // The same scene again without reset: nothing is gathered twice.
    ASSERT_TRUE(sorter.SetScene(scene.root, false, true));
    EXPECT_EQ(sorter.GetGeometryQuantity(), 1);
    EXPECT_EQ(sorter.GetIndex(only), 0);
    EXPECT_TRUE(sorter.SetScene(nullptr, false, false));
    EXPECT_EQ(sorter.GetGeometryQuantity(), 0);
}

using Names = std::vector<std::string>;

// The TRANSPARENT bucket in drawing order.
Names Drawn(BucketManager& buckets) {
    Names names;
    if (!buckets.BeginIteration(BucketManager::TRANSPARENT, true)) return names;
    const int n = buckets.GetQuantity(BucketManager::BUCKET_SELECTED);
    for (int i = 0; i < n; ++i) names.push_back(buckets.Next()->GetName());
    return names;
}

// A new frame of the bucket: the scene's boxes filed in the scene's order.
void Refill(BucketManager& buckets, const Boxes& scene) {
    buckets.Clear();
    for (const ObjectPointer<TriMesh>& mesh : scene.meshes) buckets.Insert(mesh);
}

// The order the sorter gives the bucket of one frame.
Names Order(TransparencySorter& sorter, Boxes& scene, const Camera* camera = nullptr) {
    BucketManager buckets(&sorter);
    buckets.ViewCamera = const_cast<Camera*>(camera);
    Refill(buckets, scene);
    return Drawn(buckets);
}

// Two boxes along -z, "near" at 5 and "far" at 10, gathered by the sorter.
bool NearAndFar(Boxes& scene, TransparencySorter& sorter) {
    scene.Add("near", {0, 0, -5}, {1, 1, 1});
    scene.Add("far", {0, 0, -10}, {1, 1, 1});
    scene.Update();
    return sorter.SetScene(scene.root, true, true);
}

TEST_F(TransparencySorterTest, FartherBoxesAreDrawnFirst) {
    Boxes scene;
    TransparencySorter sorter(true);
    ASSERT_TRUE(NearAndFar(scene, sorter));
    sorter.SetViewPoint(Vector3f(0, 0, 0));
    EXPECT_EQ(Order(sorter, scene), (Names{"far", "near"}));
    sorter.SetViewPoint(Vector3f(0, 0, -20));
    EXPECT_EQ(Order(sorter, scene), (Names{"near", "far"}));
    // Between the slab's planes there is no constraint: the bucket's (backward) order.
    sorter.SetViewPoint(Vector3f(0, 0, -7.5f));
    EXPECT_EQ(Order(sorter, scene), (Names{"far", "near"}));
    // A camera's location serves a sorter without a fixed viewpoint.
    TransparencySorter following;
    ASSERT_TRUE(following.SetScene(scene.root, true, true));
    const ObjectPointer<Camera> camera = QOR::Test::MakeCamera({0, 0, -20}, {0, 0, 0});
    EXPECT_EQ(Order(following, scene, camera), (Names{"near", "far"}));
}

TEST_F(TransparencySorterTest, BoxesApartOnScreenKeepTheBucketOrder) {
    Boxes scene;
    scene.Add("left", {-5, 0, -10}, {1, 1, 1});
    scene.Add("right", {5, 0, -20}, {1, 1, 1});
    scene.Update();
    TransparencySorter sorter(true);
    ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
    sorter.SetViewPoint(Vector3f(0, 0, 0));
    EXPECT_EQ(Order(sorter, scene), (Names{"right", "left"}));
    // Seen from the side the farther one hides behind the nearer one.
    sorter.SetViewPoint(Vector3f(-25, 0, 5));
    const Names sideways = Order(sorter, scene);
    sorter.SetViewPoint(Vector3f(25, 0, -35));
    EXPECT_NE(Order(sorter, scene), sideways);
}

TEST_F(TransparencySorterTest, NestedBoxesFollowTheViewpoint) {
    Boxes scene;
    scene.Add("outer", {0, 0, 0}, {4, 4, 4});
    scene.Add("inner", {0, 0, 0}, {1, 1, 1});
    scene.Update();
    TransparencySorter sorter(true);
    ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
    sorter.SetViewPoint(Vector3f(0, 0, 10));
    EXPECT_EQ(Order(sorter, scene), (Names{"inner", "outer"}));
    sorter.SetViewPoint(Vector3f(0, 0, 3));
    EXPECT_EQ(Order(sorter, scene), (Names{"outer", "inner"}));
}

TEST_F(TransparencySorterTest, ACycleIsBrokenByTheLastCandidate) {
    // Three tilted sticks in a pinwheel seen from above: each one crosses over the next, so
    // each must be drawn before the next and the three orders form a cycle.
    Boxes scene;
    const float tilt = 0.2f;
    for (int i = 0; i < 3; ++i) {
        const float turn = 2.0943951f * float(i);
        const Matrix3f rotate =
            Matrix3f(Vector3f(0, 0, 1), turn) * Matrix3f(Vector3f(0, 1, 0), -tilt);
        const Vector3f center = Matrix3f(Vector3f(0, 0, 1), turn) * Vector3f(0, 1, 0);
        scene.Add(std::string(1, char('A' + i)), center, {3, 0.1f, 0.1f}, &rotate);
    }
    scene.Update();
    TransparencySorter sorter(true);
    ASSERT_TRUE(sorter.SetScene(scene.root, true, true));
    EXPECT_EQ(sorter.GetSlabQuantity(), 3);
    sorter.SetViewPoint(Vector3f(0, 0, 20));
    // Candidates C, B, A: none may go first or last; A, the last candidate, goes first, and
    // of the two left B, under C, goes before C.
    EXPECT_EQ(Order(sorter, scene), (Names{"A", "B", "C"}));
    // The cycle turns the other way from below.
    sorter.SetViewPoint(Vector3f(0, 0, -20));
    EXPECT_EQ(Order(sorter, scene), (Names{"A", "C", "B"}));
}

TEST_F(TransparencySorterTest, TheBucketSortsOncePerFrame) {
    Boxes scene;
    TransparencySorter sorter(true);
    ASSERT_TRUE(NearAndFar(scene, sorter));
    sorter.SetViewPoint(Vector3f(0, 0, 0));
    BucketManager buckets(&sorter);
    Refill(buckets, scene);
    EXPECT_EQ(Drawn(buckets), (Names{"far", "near"}));
    sorter.SetViewPoint(Vector3f(0, 0, -20));
    EXPECT_EQ(Drawn(buckets), (Names{"far", "near"})) << "the same frame";
    Refill(buckets, scene);
    EXPECT_EQ(Drawn(buckets), (Names{"near", "far"}));
    // One geometry is copied without a test; none gives nothing.
    buckets.Clear();
    buckets.Insert(scene.meshes[0]);
    EXPECT_EQ(Drawn(buckets), (Names{"near"}));
    buckets.Clear();
    EXPECT_EQ(Drawn(buckets), Names{});
}

}  // namespace
}  // namespace QOR

// Culling: a table of camera placements over one scene, each with the visible set (effect
// brackets included) and the bucket of every collected geometry; the culling and visibility
// modes; the plane state handed down a subtree and restored for siblings; point bounds,
// exact tests (a sphere bound never read as a box), sorting, growth of the sets, helpers,
// bounds and bones, and the bracket nodes that never reach a bucket.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/Effect.h"
#include "scene/Bone.h"
#include "scene/Bound.h"
#include "scene/BucketManager.h"
#include "scene/CameraNode.h"
#include "scene/Culler.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/SkyBoxBackground.h"
#include "scene/SphereBV.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeAlpha;
using Test::MakeBoxAt;
using Test::MakeCamera;

class CullerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// The names of a set's entries; an opening bracket reads "[" + node name, a closing one "]".
std::vector<std::string> Names(const VisibleSet& set) {
    std::vector<std::string> names;
    for (int i = 0; i < set.GetQuantity(); ++i) {
        const VisibleObject& entry = set.GetEntry(i);
        if (!entry.Object) {
            names.push_back("]");
        } else {
            names.push_back((entry.GlobalEffect ? "[" : "") + entry.Object->GetName());
        }
    }
    return names;
}

// The names in each bucket, in drawing order.
std::map<int, std::vector<std::string>> Buckets(BucketManager& buckets) {
    std::map<int, std::vector<std::string>> contents;
    for (int b = 0; b < BucketManager::BUCKET_QUANTITY; ++b) {
        if (!buckets.BeginIteration(b, false)) continue;
        const int n = buckets.GetQuantity(BucketManager::BUCKET_SELECTED);
        for (int i = 0; i < n; ++i) contents[b].push_back(buckets.Next()->GetName());
    }
    return contents;
}

// A scene of four boxes around the origin, one per bucket class, a group node, an effect on
// the root and a Bound region:
//   A opaque at (0, 0, -10); B transparent at (20, 0, -10); C alpha-tested at (0, 0, 10),
//   inside the group; D occluder at (-10, 0, 0), inside the group; region at (0, 5.5, -10).
struct Scene {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<Node> group = new Node;
    ObjectPointer<Effect> effect = new Effect;
    ObjectPointer<Bound> region = new Bound(Box3f(Vector3f(0, 5.5f, -10), Vector3f(1, 0, 0),
                                                  Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1, 1, 1));

    Scene() {
        root->SetName("root");
        group->SetName("group");
        region->SetName("region");
        root->AttachEffect(effect);
        root->AttachChild(MakeBoxAt(Vector3f(0, 0, -10), Vector3f(1, 1, 1), "A"));
        const ObjectPointer<TriMesh> b = MakeBoxAt(Vector3f(20, 0, -10), Vector3f(1, 1, 1), "B");
        b->AttachGlobalState(MakeAlpha(true, false));
        root->AttachChild(b);
        root->AttachChild(group);
        const ObjectPointer<TriMesh> c = MakeBoxAt(Vector3f(0, 0, 10), Vector3f(1, 1, 1), "C");
        c->AttachGlobalState(MakeAlpha(false, true));
        group->AttachChild(c);
        const ObjectPointer<TriMesh> d = MakeBoxAt(Vector3f(-10, 0, 0), Vector3f(1, 1, 1), "D");
        d->Occluder = true;
        group->AttachChild(d);
        root->AttachChild(region);
        root->UpdateGS();
        root->UpdateRS();
    }
};

TEST_F(CullerTest, EachCameraPlacementCollectsItsObjectsIntoTheirBuckets) {
    using B = BucketManager;
    using Contents = std::map<int, std::vector<std::string>>;
    struct Case {
        const char* name;
        ObjectPointer<Camera> camera;
        std::vector<std::string> mainSet;
        Contents buckets;
    };
    const Vector3f origin(0, 0, 0);
    const Case cases[] = {
        {"looking -z", MakeCamera(origin, {0, 0, -1}), {"[root", "A", "]"}, {{B::OPAQUE, {"A"}}}},
        {"looking +z", MakeCamera(origin, {0, 0, 1}), {"[root", "C", "]"}, {{B::FENCE, {"C"}}}},
        {"looking -x", MakeCamera(origin, {-1, 0, 0}), {"[root", "D", "]"}, {{B::OCCLUDER, {"D"}}}},
        {"beside B",
         MakeCamera({20, 0, 0}, {20, 0, -1}),
         {"[root", "B", "]"},
         {{B::TRANSPARENT, {"B"}}}},
        {"far behind",
         MakeCamera({0, 0, 30}, {0, 0, 0}),
         {"[root", "A", "B", "C", "D", "]"},
         {{B::OCCLUDER, {"D"}}, {B::OPAQUE, {"A"}}, {B::FENCE, {"C"}}, {B::TRANSPARENT, {"B"}}}},
        {"far plane short of A", MakeCamera(origin, {0, 0, -1}, true, 1.0f, 5.0f), {}, {}},
        {"orthographic",
         MakeCamera(origin, {0, 0, -1}, false, 1.0f, 100.0f),
         {"[root", "A", "]"},
         {{B::OPAQUE, {"A"}}}},
        {"orthographic wide",
         MakeCamera(origin, {0, 0, -1}, false, -50.0f, 50.0f, {0, 1, 0}, 30.0f),
         {"[root", "A", "B", "C", "D", "]"},
         {{B::OCCLUDER, {"D"}}, {B::OPAQUE, {"A"}}, {B::FENCE, {"C"}}, {B::TRANSPARENT, {"B"}}}},
    };
    Scene scene;
    Culler plain;
    Culler bucketed(0, 0, nullptr, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain.ViewCamera = c.camera;
        plain.ComputeVisibleSet(scene.root);
        // The root's bound is always seen: an empty bracket stays.
        const std::vector<std::string> expected =
            c.mainSet.empty() ? std::vector<std::string>{"[root", "]"} : c.mainSet;
        EXPECT_EQ(Names(plain.MainSet), expected);
        bucketed.ViewCamera = c.camera;
        bucketed.ComputeVisibleSet(scene.root);
        // TRANSPARENT is drawn backward.
        Contents contents = Buckets(*bucketed.Buckets);
        EXPECT_EQ(contents, c.buckets);
        // The region is never in a set or a bucket unless bounds are collected.
        bucketed.ComputeVisibleSet(scene.root, false, false, true, false, false, true);
        EXPECT_EQ(Names(bucketed.MainSet), expected);
        const bool regionSeen = c.buckets.count(B::OPAQUE) != 0;
        EXPECT_EQ(Names(bucketed.BoundSet),
                  regionSeen ? std::vector<std::string>{"region"} : std::vector<std::string>{});
    }
}

TEST_F(CullerTest, BracketNodesNeverReachABucket) {
    Scene scene;
    scene.group->AttachEffect(new Effect);
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 30}, {0, 0, 0});
    Culler culler(0, 0, camera, true);
    culler.ComputeVisibleSet(scene.root, false, false, true);
    EXPECT_EQ(Names(culler.MainSet),
              (std::vector<std::string>{"[root", "A", "B", "[group", "C", "D", "]", "]"}));
    int filed = 0;
    for (int b = 0; b < BucketManager::BUCKET_QUANTITY; ++b)
        filed += culler.Buckets->GetQuantity(b);
    EXPECT_EQ(filed, 4);
}

TEST_F(CullerTest, PerChildCollectionSkipsTheRootAndItsBracket) {
    Scene scene;
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 30}, {0, 0, 0});
    Culler culler(0, 0, camera);
    culler.ComputeVisibleSet(scene.root, false, false, false, false, false, false, true);
    EXPECT_EQ(Names(culler.MainSet), (std::vector<std::string>{"A", "B", "C", "D"}));
    // Without a camera nothing is collected and nothing emptied.
    culler.ViewCamera = nullptr;
    culler.ComputeVisibleSet(scene.root);
    EXPECT_EQ(culler.MainSet.GetQuantity(), 4);
}

TEST_F(CullerTest, CullingAndVisibilityModesDecideWhatIsTested) {
    Scene scene;
    // Looking down on everything from above: only what is never culled is collected.
    const ObjectPointer<Camera> away =
        MakeCamera({0, 5, 0}, {0, 0, 0}, true, 1.0f, 100.0f, Vector3f(0, 0, -1));
    Culler culler(0, 0, away);
    scene.group->Culling = Spatial::CULL_NEVER;
    scene.group->GetChild(1)->Culling = Spatial::CULL_ALWAYS;
    culler.ComputeVisibleSet(scene.root);
    EXPECT_EQ(Names(culler.MainSet), (std::vector<std::string>{"[root", "C", "]"}));
    // Ignoring the modes tests every bound.
    culler.ComputeVisibleSet(scene.root, true);
    EXPECT_EQ(Names(culler.MainSet), (std::vector<std::string>{"[root", "]"}));
    // With visibility modes the culling modes play no part: D is tested and C too.
    const ObjectPointer<Camera> behind = MakeCamera({0, 0, 30}, {0, 0, 0});
    culler.ViewCamera = behind;
    scene.root->GetChild(0)->Visibility = Spatial::VM_HIDDEN;
    culler.ComputeVisibleSet(scene.root, false, false, false, true);
    EXPECT_EQ(Names(culler.MainSet), (std::vector<std::string>{"[root", "B", "C", "D", "]"}));
}

// A geometry that notes the plane state the culler hands it.
class StateProbe : public TriMesh {
public:
    void CollectVisible(Culler& culler, bool noCull) override {
        Seen = culler.PlaneState;
        TriMesh::CollectVisible(culler, noCull);
    }
    uint32_t Seen = 0;
};

TEST_F(CullerTest, APlaneABoundLiesInsideIsNotTestedBelowIt) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<Node> near = new Node;
    ObjectPointer<StateProbe> inner = new StateProbe, sibling = new StateProbe;
    for (StateProbe* probe : {inner.Get(), sibling.Get()}) {
        const ObjectPointer<TriMesh> box = MakeBoxAt(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        probe->SetVertices(box->GetVertices());
        probe->SetIndices(box->GetIndices());
        probe->UpdateMS(false);
    }
    // The sibling reaches across the far plane (100), so the root leaves that plane to its
    // children; the inner box lies inside it, and so does its node.
    inner->Local.SetTranslate(Vector3f(0, 0, -10));
    sibling->Local.SetTranslate(Vector3f(0, 0, -99.8f));
    near->AttachChild(inner);
    root->AttachChild(near);
    root->AttachChild(sibling);
    root->UpdateGS();
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 0}, {0, 0, -1});
    Culler culler(0, 0, camera);
    culler.ComputeVisibleSet(root);
    constexpr uint32_t SIX_PLANES = 0x3f;
    EXPECT_EQ(inner->Seen & SIX_PLANES, 0u);
    EXPECT_EQ(sibling->Seen & SIX_PLANES, 2u) << "the root's state: the far plane to test";
    EXPECT_EQ(culler.PlaneState, Culler::ALL_PLANES);
}

TEST_F(CullerTest, PointBoundsAreStrictlyInsideOrNot) {
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 0}, {0, 0, -1});
    Culler culler(0, 0, camera);
    float frustum[6] = {1, 100, -1, 1, -1, 1};
    culler.SetFrustum(frustum);
    const ObjectPointer<BoundingVolume> point = new SphereBV(Sphere3f(Vector3f(0, 0, -1), 0));
    EXPECT_FALSE(culler.IsVisible(point)) << "on the near plane";
    point->SetCenter(Vector3f(0, 0, -1.001f));
    EXPECT_TRUE(culler.IsVisible(point));
    EXPECT_EQ(culler.PlaneState, Culler::ALL_PLANES);
    // Without a test mode a bound of positive radius is never visible.
    culler.TestModes = 0;
    const ObjectPointer<BoundingVolume> ball = new SphereBV(Sphere3f(Vector3f(0, 0, -5), 1));
    EXPECT_FALSE(culler.IsVisible(ball));
    EXPECT_TRUE(culler.IsVisible(point));
}

TEST_F(CullerTest, ExactTestsUseTheBoundsOwnShape) {
    // A sphere bound whose box reading would reach into the view (radius 3 as extents of a
    // unit box would not); the sphere itself is tested.
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 0}, {0, 0, -1});
    Culler culler(0, 0, camera);
    culler.TestModes = Culler::TM_EXACT;
    ASSERT_TRUE(culler.BuildExactVolume());
    struct Case {
        Vector3f center;
        float radius;
        bool visible;
    };
    const Case cases[] = {{{0, 0, -10}, 1, true},
                          {{15, 0, -10}, 3, false},
                          {{12, 0, -10}, 3, true},
                          {{0, 0, 10}, 2, false}};
    for (const Case& c : cases) {
        const ObjectPointer<BoundingVolume> sphere = new SphereBV(Sphere3f(c.center, c.radius));
        EXPECT_EQ(culler.IsVisible(sphere), c.visible) << c.center.x << " " << c.center.z;
    }
    const ObjectPointer<Camera> orthographic = MakeCamera({0, 0, 0}, {0, 0, -1}, false);
    culler.ViewCamera = orthographic;
    ASSERT_TRUE(culler.BuildExactVolume());
    const ObjectPointer<BoundingVolume> inside = new SphereBV(Sphere3f(Vector3f(6, 0, -10), 1.5f));
    const ObjectPointer<BoundingVolume> outside = new SphereBV(Sphere3f(Vector3f(7, 0, -10), 1.5f));
    EXPECT_TRUE(culler.IsVisible(inside));
    EXPECT_FALSE(culler.IsVisible(outside));
}

TEST_F(CullerTest, SetsGrowAndSortNearestFirst) {
    VisibleSet set;
    EXPECT_EQ(set.GetCapacity(), 32);
    std::vector<ObjectPointer<TriMesh>> boxes;
    for (int i = 0; i < 33; ++i) {
        boxes.push_back(MakeBoxAt(Vector3f(0, 0, -float(i % 5) - 2), Vector3f(0.1f, 0.1f, 0.1f),
                                  std::to_string(i)));
        boxes.back()->UpdateGS();
        set.Insert(boxes.back(), nullptr);
    }
    EXPECT_EQ(set.GetCapacity(), 64);
    EXPECT_EQ(set.GetEntry(31).Object, boxes[31]);
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 0}, {0, 0, -1});
    ASSERT_TRUE(set.Sort(camera, false));
    EXPECT_TRUE(set.Sorted);
    // Depths 2, 3, ... : the boxes 0, 5, 10, ... first, in insertion order.
    EXPECT_EQ(set.GetEntry(0).Object->GetName(), "0");
    EXPECT_EQ(set.GetEntry(1).Object->GetName(), "5");
    EXPECT_EQ(set.GetEntry(32).Object->GetName(), "29");
    const ObjectPointer<Effect> effect = new Effect;
    set.Insert(boxes[0], effect);
    EXPECT_FALSE(set.Sort(camera, true));
    EXPECT_FALSE(set.Sorted);
}

TEST_F(CullerTest, HelpersBoundsAndBonesAreCollectedOnRequest) {
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    root->AttachChild(MakeBoxAt(Vector3f(0, 0, -10), Vector3f(1, 1, 1), "mesh"));
    ObjectPointer<CameraNode> eye = new CameraNode(new Camera);
    ObjectPointer<LightNode> lamp = new LightNode(new Light(Light::LT_POINT));
    ObjectPointer<Bone> bone = new Bone("bone");
    eye->SetName("eye");
    lamp->SetName("lamp");
    eye->Local.SetTranslate(Vector3f(0, 0, -5));
    lamp->Local.SetTranslate(Vector3f(1, 0, -5));
    // The bone reaches from (0, 0, -3) back to the root at the origin.
    bone->Local.SetTranslate(Vector3f(0, 0, -3));
    root->AttachChild(eye);
    root->AttachChild(lamp);
    root->AttachChild(bone);
    // Behind the camera, a node whose bound the culler rejects, with a light and a region
    // that lies in view.
    ObjectPointer<Node> far = new Node;
    far->Local.SetTranslate(Vector3f(0, 0, 50));
    ObjectPointer<LightNode> hidden = new LightNode(new Light(Light::LT_POINT));
    hidden->SetName("hidden");
    far->AttachChild(hidden);
    const ObjectPointer<Bound> region = new Bound(Box3f(
        Vector3f(0, 0, -52), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1, 1, 1));
    region->SetName("region");
    far->AttachChild(region);
    root->AttachChild(far);
    root->UpdateGS();
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 0}, {0, 0, -1});
    Culler culler(0, 0, camera);
    culler.ComputeVisibleSet(root, false, true, false, false, true, true, false, true);
    // The options of one call are cleared after it, the others kept until the next.
    EXPECT_FALSE(culler.CollectHelpers || culler.CollectBounds || culler.CollectBones);
    EXPECT_TRUE(culler.UseHelperBounds);
    EXPECT_EQ(Names(culler.MainSet), (std::vector<std::string>{"mesh"}));
    EXPECT_EQ(Names(culler.HelperSet), (std::vector<std::string>{"root", "eye", "lamp", "bone"}));
    EXPECT_EQ(Names(culler.BoneSet), (std::vector<std::string>{"bone"}));
    EXPECT_EQ(Names(culler.BoundSet), (std::vector<std::string>{"region"}));
    // Without CollectBones a bone's helper is not visible and no bone is collected.
    culler.ComputeVisibleSet(root, false, true, false, false, true, true);
    EXPECT_EQ(Names(culler.HelperSet), (std::vector<std::string>{"root", "eye", "lamp"}));
    EXPECT_EQ(culler.BoneSet.GetQuantity(), 1) << "kept from the call that collected bones";
    // A call that does not collect them keeps the old sets.
    culler.ComputeVisibleSet(root);
    EXPECT_EQ(culler.HelperSet.GetQuantity(), 3);
}

TEST_F(CullerTest, TheCullingRootsSkyGoesToTheBuckets) {
    Scene scene;
    const ObjectPointer<SkyBackground> sky = new SkyBoxBackground("sky");
    scene.root->SetSkyBackground(sky);
    scene.group->SetSkyBackground(new SkyBoxBackground("other"));
    const ObjectPointer<Camera> camera = MakeCamera({0, 0, 0}, {0, 0, -1});
    Culler culler(0, 0, camera, true);
    culler.ComputeVisibleSet(scene.root);
    EXPECT_EQ(culler.Buckets->GetSkyBackground(), sky);
    EXPECT_TRUE(culler.Buckets->GetSkyFlag());
    culler.ComputeVisibleSet(scene.group);
    EXPECT_NE(culler.Buckets->GetSkyBackground(), sky);
}

}  // namespace
}  // namespace QOR

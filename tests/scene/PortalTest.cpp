// BSP nodes, convex regions and portals: the order in which a BSP node visits its slots for
// each camera and frustum side, the containing leaf, visible sets through portals for a few
// room layouts (a cycle of portals, closed and unseen portals, a camera behind a portal, a
// rectangle that leaves out part of the next room, a geometry seen through two portals, a
// camera in no room), the narrowing of a portal partly behind the camera and seen by an
// orthographic camera, look-ups that end on cycles, and the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Effect.h"
#include "object/Stream.h"
#include "scene/ConvexRegion.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::MakeBoxAt;
using Test::MakeCamera;

QOR_STREAM_SAMPLE(BspNode) {
    object.ModelPlane = Plane3f(Vector3f(0, 0, 1), 2.0f);
    object.SetChild(1, new Node);
}
QOR_STREAM_SAMPLE(ConvexRegionManager) {
    object.ModelPlane = Plane3f(Vector3f(1, 0, 0), -1.0f);
    object.SetChild(0, new ConvexRegion);
}
QOR_STREAM_SAMPLE(Portal) {
    object.SetModelVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    object.ModelPlane = Plane3f(Vector3f(0, 0, 1), 0.0f);
    object.Open = true;
}
// A room whose one portal leads back into itself.
QOR_STREAM_SAMPLE(ConvexRegion) {
    object.AttachChild(new Node);
    object.AttachPortal(new Portal({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                                   Plane3f(Vector3f(0, 0, 1), 0.0f), &object, true));
}

class PortalTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

std::vector<std::string> Names(const VisibleSet& set) {
    std::vector<std::string> names;
    for (int i = 0; i < set.GetQuantity(); ++i) {
        const VisibleObject& entry = set.GetEntry(i);
        names.push_back(!entry.Object ? "]"
                                      : (entry.GlobalEffect ? "[" : "") + entry.Object->GetName());
    }
    return names;
}

std::vector<std::string> Collect(Spatial* scene, Camera* camera) {
    scene->UpdateGS(0.0);
    Culler culler(0, 0, camera);
    culler.ComputeVisibleSet(scene);
    return Names(culler.MainSet);
}

// ---- BSP nodes ---------------------------------------------------------------------------------

// The plane z = 0 with a never-culled box in each slot, so that the visible set shows which
// slots the node visits, in order.
ObjectPointer<BspNode> SplitScene() {
    ObjectPointer<BspNode> bsp = new BspNode;
    bsp->SetName("bsp");
    bsp->ModelPlane = Plane3f(Vector3f(0, 0, 1), 0.0f);
    const char* names[3] = {"p", "q", "n"};
    for (int i = 0; i < 3; ++i) {
        ObjectPointer<TriMesh> box =
            MakeBoxAt(Vector3f(0, 0, 5.0f - 5.0f * float(i)), Vector3f(1, 1, 1), names[i]);
        box->Culling = Spatial::CULL_NEVER;
        bsp->SetChild(i, box);
    }
    return bsp;
}

TEST_F(PortalTest, ABspNodeVisitsItsSlotsByTheCameraSideAndTheFrustumSide) {
    struct Case {
        const char* what;
        Vector3f eye, target;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"positive camera, frustum across", {0, 0, 20}, {0, 0, -1}, {"n", "q", "p"}},
        {"positive camera, frustum positive", {0, 0, 20}, {0, 0, 30}, {"p"}},
        {"positive camera, frustum negative", {0, 0, 0.5f}, {0, 0, -1}, {"n"}},
        {"negative camera, frustum across", {0, 0, -20}, {0, 0, 0}, {"p", "q", "n"}},
        {"negative camera, frustum negative", {0, 0, -20}, {0, 0, -30}, {"n"}},
        {"negative camera, frustum positive", {0, 0, -0.5f}, {0, 0, 1}, {"p"}},
        {"camera in the plane looking along the normal", {0, 0, 0}, {0, 0, 10}, {"p", "q", "n"}},
        {"camera in the plane looking across it", {0, 0, 0}, {10, 0, 0}, {"p", "q", "n"}},
        {"camera in the plane looking against the normal", {0, 0, 0}, {0, 0, -10}, {"n", "q", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectPointer<BspNode> bsp = SplitScene();
        bsp->Culling = Spatial::CULL_NEVER;
        EXPECT_EQ(Collect(bsp, MakeCamera(c.eye, c.target)), c.expected);
    }
}

TEST_F(PortalTest, ABspNodeBracketsItsChildrenWithItsEffectsAndCarriesItsPlaneIntoTheWorld) {
    const ObjectPointer<BspNode> bsp = SplitScene();
    bsp->Culling = Spatial::CULL_NEVER;
    bsp->AttachEffect(new Effect);
    bsp->AttachEffect(new Effect);
    bsp->Local.SetTranslate(Vector3f(0, 0, 2));
    const std::vector<std::string> expected = {"[bsp", "[bsp", "n", "q", "p", "]", "]"};
    EXPECT_EQ(Collect(bsp, MakeCamera(Vector3f(0, 0, 20), Vector3f(0, 0, -1))), expected);
    EXPECT_EQ(bsp->WorldPlane.Normal, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(bsp->WorldPlane.Constant, 2.0f);
}

TEST_F(PortalTest, TheContainingLeafDescendsNestedNodesByTheWorldPlanes) {
    // Outer plane z = 0; its positive side is split again at x = 0.
    ObjectPointer<BspNode> outer = new BspNode;
    outer->ModelPlane = Plane3f(Vector3f(0, 0, 1), 0.0f);
    ObjectPointer<BspNode> inner = new BspNode;
    inner->ModelPlane = Plane3f(Vector3f(1, 0, 0), 0.0f);
    ObjectPointer<Node> right = new Node, left = new Node, below = new Node, flat = new Node;
    inner->SetChild(0, right);
    inner->SetChild(2, left);
    outer->SetChild(0, inner);
    outer->SetChild(1, flat);
    outer->SetChild(2, below);
    outer->UpdateGS(0.0);
    struct Case {
        Vector3f point;
        Spatial* expected;
    };
    const Case cases[] = {
        {{1, 0, 1}, right},  {{-1, 0, 1}, left},
        {{0, 0, 1}, right},  // in the inner plane: the positive child
        {{0, 0, 0}, right},  // in the outer plane: never the coplanar child
        {{0, 0, -1}, below},
    };
    for (const Case& c : cases) EXPECT_EQ(outer->FindLeafContaining(c.point), c.expected);

    outer->SetChild(2, nullptr);
    EXPECT_EQ(outer->FindLeafContaining(Vector3f(0, 0, -1)), nullptr);
    ObjectPointer<BspNode> onlyPlane = new BspNode;
    onlyPlane->SetChild(1, new Node);
    EXPECT_EQ(onlyPlane->FindLeafContaining(Vector3f(5, 5, 5)), onlyPlane.Get());
}

// ---- Regions and portals -----------------------------------------------------------------------

// The square |x|, |y| <= 0.5 in the plane z = at, seen by a camera on its +z side.
ObjectPointer<Portal> Doorway(float at, ConvexRegion* to, float x = 0.0f) {
    return new Portal({Vector3f(x - 0.5f, -0.5f, at), Vector3f(x + 0.5f, -0.5f, at),
                       Vector3f(x + 0.5f, 0.5f, at), Vector3f(x - 0.5f, 0.5f, at)},
                      Plane3f(Vector3f(0, 0, 1), at), to, true);
}

// Room A (z > -10) holds box "a"; room B (z < -10) holds "b" in front of the doorway and
// "b2" off to the side, inside the camera's view but outside the doorway's rectangle. The
// outside scene holds "sky".
struct Rooms {
    ObjectPointer<ConvexRegionManager> manager = new ConvexRegionManager;
    ObjectPointer<ConvexRegion> a = new ConvexRegion, b = new ConvexRegion;
    Rooms() {
        manager->ModelPlane = Plane3f(Vector3f(0, 0, 1), -10.0f);
        a->SetName("A");
        b->SetName("B");
        a->AttachChild(MakeBoxAt(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f), "a"));
        b->AttachChild(MakeBoxAt(Vector3f(0, 0, -15), Vector3f(0.5f, 0.5f, 0.5f), "b"));
        b->AttachChild(MakeBoxAt(Vector3f(8, 0, -15), Vector3f(0.5f, 0.5f, 0.5f), "b2"));
        manager->SetChild(0, a);
        manager->SetChild(1, MakeBoxAt(Vector3f(0, 0, -30), Vector3f(1, 1, 1), "sky"));
        manager->SetChild(2, b);
        manager->Culling = Spatial::CULL_NEVER;
    }
};

const Vector3f kEye(0, 0, 0), kAhead(0, 0, -1);

TEST_F(PortalTest, RoomsAreSeenThroughOpenPortalsBeforeTheCamerasOwnRoom) {
    struct Case {
        const char* what;
        void (*build)(Rooms&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no portal", [](Rooms&) {}, {"a"}},
        {"an open doorway", [](Rooms& r) { r.a->AttachPortal(Doorway(-10, r.b)); }, {"b", "a"}},
        {"a cycle of doorways",
         [](Rooms& r) {
             r.a->AttachPortal(Doorway(-10, r.b));
             r.b->AttachPortal(Doorway(-10.5f, r.a));
         },
         {"b", "a"}},
        {"two doorways into the same room",
         [](Rooms& r) {
             r.a->AttachPortal(Doorway(-10, r.b));
             r.a->AttachPortal(Doorway(-10, r.b, 0.2f));
         },
         {"b", "a"}},
        {"a closed doorway",
         [](Rooms& r) {
             ObjectPointer<Portal> door = Doorway(-10, r.b);
             door->Open = false;
             r.a->AttachPortal(door);
         },
         {"a"}},
        {"a doorway out of view",
         [](Rooms& r) { r.a->AttachPortal(Doorway(-10, r.b, 50.0f)); },
         {"a"}},
        {"a doorway with the camera behind its plane",
         [](Rooms& r) {
             ObjectPointer<Portal> door = Doorway(-10, r.b);
             door->ModelPlane = Plane3f(Vector3f(0, 0, -1), 10.0f);
             r.a->AttachPortal(door);
         },
         {"a"}},
        {"an open doorway that leads nowhere",
         [](Rooms& r) { r.a->AttachPortal(Doorway(-10, nullptr)); },
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rooms rooms;
        c.build(rooms);
        const ObjectPointer<Camera> camera = MakeCamera(kEye, kAhead);
        EXPECT_EQ(Collect(rooms.manager, camera), c.expected);
        // The next frame sees the same.
        EXPECT_EQ(Collect(rooms.manager, camera), c.expected);
    }
}

TEST_F(PortalTest, ACameraInNoRoomSeesTheOutsideScene) {
    Rooms rooms;
    rooms.a->AttachPortal(Doorway(-10, rooms.b));
    rooms.manager->SetChild(2, nullptr);
    EXPECT_EQ(Collect(rooms.manager, MakeCamera(Vector3f(0, 0, -20), Vector3f(0, 0, -30))),
              std::vector<std::string>{"sky"});
    rooms.manager->SetChild(1, nullptr);
    EXPECT_TRUE(
        Collect(rooms.manager, MakeCamera(Vector3f(0, 0, -20), Vector3f(0, 0, -30))).empty());
}

TEST_F(PortalTest, NarrowingBoundsTheProjectionOfAPortalPartlyBehindTheCamera) {
    // Camera at the origin looking down -z, up +y, near 1: the frustum is [-1, 1] both ways.
    const ObjectPointer<Camera> eye = MakeCamera(kEye, kAhead);
    Culler culler(0, 0, eye);
    const ObjectPointer<Node> nothing = new Node;
    culler.ComputeVisibleSet(nothing);
    float narrowed[6];
    // Two vertices in front (x = -0.5 and 1 at depth 1), two behind the camera; the closing
    // edge from the last vertex (behind) to the first crosses depth 1e-6 at x = -0.75, which
    // projects far to the left and so keeps the left bound at the frustum's.
    Portal partly({Vector3f(-0.5f, 0.5f, -1), Vector3f(1, 0.5f, -1), Vector3f(1, 0.5f, 1),
                   Vector3f(-1, 0.5f, 1)},
                  Plane3f(Vector3f(0, -1, 0), -0.5f), nullptr, true);
    partly.TransformToWorld(Transformation());
    ASSERT_TRUE(partly.NarrowFrustum(culler, narrowed));
    EXPECT_FLOAT_EQ(narrowed[2], 0.5f);   // UMIN: the front vertices' height
    EXPECT_FLOAT_EQ(narrowed[3], 1.0f);   // UMAX: the crossings lie far above
    EXPECT_FLOAT_EQ(narrowed[4], -1.0f);  // RMIN: the closing edge's crossing
    EXPECT_FLOAT_EQ(narrowed[5], 1.0f);
    EXPECT_EQ(narrowed[0], culler.Frustum[0]);
    EXPECT_EQ(narrowed[1], culler.Frustum[1]);

    // A doorway wholly left of the frustum fails.
    Portal left({Vector3f(-30, 0, -10), Vector3f(-20, 0, -10), Vector3f(-20, 1, -10)},
                Plane3f(Vector3f(0, 0, 1), -10.0f), nullptr, true);
    left.TransformToWorld(Transformation());
    EXPECT_FALSE(left.NarrowFrustum(culler, narrowed));

    // An orthographic camera narrows by the unprojected coordinates.
    const ObjectPointer<Camera> orthographic =
        MakeCamera(kEye, kAhead, false, 1.0f, 100.0f, Vector3f(0, 1, 0), 5.0f);
    Culler flat(0, 0, orthographic);
    flat.ComputeVisibleSet(nothing);
    Portal square({Vector3f(1, 2, -10), Vector3f(3, 2, -10), Vector3f(3, 7, -10)},
                  Plane3f(Vector3f(0, 0, 1), -10.0f), nullptr, true);
    square.TransformToWorld(Transformation());
    ASSERT_TRUE(square.NarrowFrustum(flat, narrowed));
    EXPECT_FLOAT_EQ(narrowed[2], 2.0f);
    EXPECT_FLOAT_EQ(narrowed[3], 5.0f);
    EXPECT_FLOAT_EQ(narrowed[4], 1.0f);
    EXPECT_FLOAT_EQ(narrowed[5], 3.0f);
}

TEST_F(PortalTest, LookUpsFollowPortalsAndEndOnCycles) {
    Rooms rooms;
    rooms.a->AttachPortal(Doorway(-10, rooms.b));
    rooms.b->AttachPortal(Doorway(-10.5f, rooms.a));
    EXPECT_EQ(rooms.a->GetObjectByName("b2"), rooms.b->GetChild(1));
    EXPECT_EQ(rooms.a->GetObjectByName("nowhere"), nullptr);
    EXPECT_EQ(rooms.a->GetObjectByID(0xfffffff0u), nullptr);
    EXPECT_EQ(rooms.b->GetObjectByID(rooms.a->GetChild(0)->GetID()), rooms.a->GetChild(0));
    std::vector<Object*> found;
    rooms.a->GetAllObjectsByName("a", found);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(PortalTest, APortalForgetsARegionThatIsGone) {
    ObjectPointer<ConvexRegion> room = new ConvexRegion;
    const ObjectPointer<Portal> door = Doorway(0, room);
    EXPECT_EQ(door->GetAdjacentRegion(), room.Get());
    room = nullptr;
    EXPECT_EQ(door->GetAdjacentRegion(), nullptr);
}

// ---- Records -------------------------------------------------------------------------------------

TEST_F(PortalTest, ALayoutWithACycleRoundTripsThroughAStream) {
    Rooms rooms;
    rooms.a->AttachPortal(Doorway(-10, rooms.b));
    rooms.b->AttachPortal(Doorway(-10.5f, rooms.a));
    const std::string bytes = QOR::Test::SaveRecords({rooms.manager.Get()});
    ASSERT_FALSE(bytes.empty());
    const auto loaded = QOR::Test::LoadObjects(bytes);
    ASSERT_EQ(loaded.size(), 1u);
    auto* manager = DynamicCast<ConvexRegionManager>(loaded[0].Get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->ModelPlane.Normal, Vector3f(0, 0, 1));
    EXPECT_EQ(manager->ModelPlane.Constant, -10.0f);
    auto* a = DynamicCast<ConvexRegion>(manager->GetChild(0));
    auto* b = DynamicCast<ConvexRegion>(manager->GetChild(2));
    ASSERT_TRUE(a && b && a->GetPortalQuantity() == 1 && b->GetPortalQuantity() == 1);
    EXPECT_EQ(a->GetPortal(0)->GetAdjacentRegion(), b);
    EXPECT_EQ(b->GetPortal(0)->GetAdjacentRegion(), a);
    EXPECT_TRUE(a->GetPortal(0)->Open);
    EXPECT_EQ(a->GetPortal(0)->GetModelVertices()[2], Vector3f(0.5f, 0.5f, -10));
    EXPECT_EQ(QOR::Test::SaveRecords({manager}), bytes);
    EXPECT_EQ(Collect(manager, MakeCamera(kEye, kAhead)), (std::vector<std::string>{"b", "a"}));
}

TEST_F(PortalTest, AClonedLayoutLeadsThroughItsOwnRooms) {
    Rooms rooms;
    rooms.a->AttachPortal(Doorway(-10, rooms.b));
    rooms.b->AttachPortal(Doorway(-10.5f, rooms.a));
    ObjectPointer<Object> clone;
    Object::Clone(rooms.manager, clone);
    auto* manager = DynamicCast<ConvexRegionManager>(clone.Get());
    ASSERT_NE(manager, nullptr);
    auto* a = DynamicCast<ConvexRegion>(manager->GetChild(0));
    auto* b = DynamicCast<ConvexRegion>(manager->GetChild(2));
    ASSERT_TRUE(a && b && a != rooms.a.Get() && b != rooms.b.Get());
    EXPECT_EQ(a->GetPortal(0)->GetAdjacentRegion(), b);
    EXPECT_EQ(b->GetPortal(0)->GetAdjacentRegion(), a);
    // The rooms' contents are copies with unique names.
    EXPECT_EQ(Collect(manager, MakeCamera(kEye, kAhead)), (std::vector<std::string>{"b_", "a_"}));
    // A room cloned alone leads into the rooms its source led into.
    Object::Clone(rooms.a, clone);
    auto* lone = DynamicCast<ConvexRegion>(clone.Get());
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->GetPortal(0)->GetAdjacentRegion(), rooms.b.Get());
}

TEST_F(PortalTest, CountsAndLinksOfTheRecordsAreChecked) {
    ObjectPointer<ConvexRegion> room = new ConvexRegion;
    room->AttachPortal(Doorway(0, room));
    const std::string bytes = QOR::Test::SaveRecords({room.Get()}, false);
    // The portal's vertex quantity (4) comes right before its first vertex.
    std::string quantity("\x04\x00\x00\x00", 4);
    const float first[3] = {-0.5f, -0.5f, 0.0f};
    const std::string pattern = quantity + std::string(reinterpret_cast<const char*>(first), 12);
    const size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    for (const char* count : {"\xff\xff\xff\x7f", "\xff\xff\xff\xff"}) {
        std::string bad = bytes;
        bad.replace(at, 4, count, 4);
        const StreamVersion uncompressed = [] {
            StreamVersion v;
            v.Compress = false;
            return v;
        }();
        EXPECT_TRUE(QOR::Test::LoadObjects(bad, uncompressed).empty());
    }
}

}  // namespace
}  // namespace QOR

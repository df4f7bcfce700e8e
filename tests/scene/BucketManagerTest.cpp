// Draw buckets: the bucket rule (alpha state in force, own texture atom showing an alpha
// image, occluder flag), list growth and reuse, iteration in both directions, buckets that
// do not accept or iterate, the sorter run once per frame, the sorted bucket modes, held
// references and the first sky of a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Image.h"
#include "scene/BucketManager.h"
#include "scene/Node.h"
#include "scene/SkyBoxBackground.h"
#include "scene/TransparencySorter.h"
#include "shading/TextureAtom.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeAlpha;
using Test::MakeBoxAt;

class BucketManagerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Geometry under a parent, both updated, with the parent's and its own attachments.
struct Placed {
    // A parent is needed because some cases attach their state or atom above the mesh, to tell
    // inherited attachments from its own.
    ObjectPointer<Node> parent = new Node;
    ObjectPointer<TriMesh> mesh = MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    Placed() { parent->AttachChild(mesh); }
    // The update starts at the parent and comes after the case has made its attachments, so that
    // GetBucket sees the state in force. Attaching something later would need another update.
    int Bucket() {
        parent->UpdateRS();
        return BucketManager::GetBucket(*mesh);
    }
};

TEST_F(BucketManagerTest, TheBucketFollowsTheAlphaStateAtomsAndOccluder) {
    // Atoms refer to images by name, so these names must match the strings the cases pass to the
    // texture maker. One image has alpha and the other does not, which is what separates DECAL
    // from TRANSPARENT.
    const ObjectPointer<Image> mask =
        new Image(Image::IT_ALPHA8, 1, 1, new unsigned char[1]{255}, "bucket-mask", true);
    const ObjectPointer<Image> colour =
        new Image(Image::IT_RGB888, 1, 1, new unsigned char[3]{1, 2, 3}, "bucket-colour", true);
    auto texture = [](const char* image) { return new TextureAtom("atom", image, 0); };
    using B = BucketManager;
    // The arrange member is a plain function pointer, so the case lambdas cannot capture anything;
    // the texture maker is handed to them as an argument instead.
    struct Case {
        const char* name;
        void (*arrange)(Placed&, TextureAtom* (*)(const char*));
        int bucket;
    };
    const Case cases[] = {
        {"nothing in force", [](Placed&, auto) {}, B::OPAQUE},
        {"occluder", [](Placed& p, auto) { p.mesh->Occluder = true; }, B::OCCLUDER},
        {"alpha test", [](Placed& p, auto) { p.mesh->AttachGlobalState(MakeAlpha(false, true)); },
         B::FENCE},
        {"inherited alpha test on an occluder",
         [](Placed& p, auto) {
             p.parent->AttachGlobalState(MakeAlpha(false, true));
             // The mesh qualifies for two buckets here, and the alpha test takes precedence over
             // the occluder flag.
             p.mesh->Occluder = true;
         },
         B::FENCE},
        {"blend and test",
         [](Placed& p, auto) { p.mesh->AttachGlobalState(MakeAlpha(true, true)); }, B::TRANSPARENT},
        {"blend, own alpha image",
         [](Placed& p, auto t) {
             p.mesh->AttachGlobalState(MakeAlpha(true, false));
             p.mesh->AttachShadingAtom(t("bucket-mask"));
         },
         B::DECAL},
        {"blend, own colour image",
         [](Placed& p, auto t) {
             p.mesh->AttachGlobalState(MakeAlpha(true, false));
             p.mesh->AttachShadingAtom(t("bucket-colour"));
         },
         B::TRANSPARENT},
        {"blend, two own atoms",
         [](Placed& p, auto t) {
             p.mesh->AttachGlobalState(MakeAlpha(true, false));
             p.mesh->AttachShadingAtom(t("bucket-mask"));
             // The image is the same as in the decal case, but a second own atom is enough to rule
             // the decal bucket out.
             p.mesh->AttachShadingAtom(t("bucket-mask"));
         },
         B::TRANSPARENT},
        {"blend, the alpha image on the parent",
         [](Placed& p, auto t) {
             p.mesh->AttachGlobalState(MakeAlpha(true, false));
             // Only atoms on the mesh itself count for a decal, although the alpha state may be
             // inherited.
             p.parent->AttachShadingAtom(t("bucket-mask"));
         },
         B::TRANSPARENT},
        {"a nearer state without blending wins",
         [](Placed& p, auto) {
             p.parent->AttachGlobalState(MakeAlpha(true, false));
             p.mesh->AttachGlobalState(MakeAlpha(false, false));
         },
         B::OPAQUE},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh parent and mesh, so no attachment carries over from the previous
        // one.
        Placed placed;
        c.arrange(placed, texture);
        EXPECT_EQ(placed.Bucket(), c.bucket) << c.name;
    }
}

// Names in the order Next gives them after BeginIteration.
std::vector<std::string> Iterate(BucketManager& buckets, int bucket, bool reverse) {
    std::vector<std::string> names;
    if (!buckets.BeginIteration(bucket, reverse)) return {"(refused)"};
    // BUCKET_SELECTED refers to the bucket BeginIteration has just chosen, so the count can only
    // be read after that call. Next is then called exactly that many times, never past the end.
    const int n = buckets.GetQuantity(BucketManager::BUCKET_SELECTED);
    for (int i = 0; i < n; ++i) names.push_back(buckets.Next()->GetName());
    return names;
}

TEST_F(BucketManagerTest, ListsGrowByDoublingAndKeepTheirSlots) {
    BucketManager buckets;
    // Before any BeginIteration nothing is selected: the quantity is 0 and Next gives a null
    // pointer.
    EXPECT_EQ(buckets.GetQuantity(BucketManager::BUCKET_SELECTED), 0);
    EXPECT_EQ(buckets.Next(), nullptr);
    std::vector<ObjectPointer<TriMesh>> meshes;
    // One more than 64 forces a growth step, which leaves 128 slots. The vector holds a pointer to
    // each mesh for as long as the buckets are used, since KeepReferences is not set here.
    for (int i = 0; i < 65; ++i) {
        meshes.push_back(MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 1, 1), std::to_string(i)));
        EXPECT_TRUE(buckets.Insert(meshes.back()));
    }
    EXPECT_EQ(buckets.GetQuantity(BucketManager::OPAQUE), 65);
    EXPECT_EQ(buckets.GetSlotCount(BucketManager::OPAQUE), 128);
    const std::vector<std::string> order = Iterate(buckets, BucketManager::OPAQUE, false);
    EXPECT_EQ(order.front(), "0");
    EXPECT_EQ(order.back(), "64");
    // Clearing drops the entries and the selection but keeps the 128 slots, so the next frame can
    // fill the list without growing it again.
    buckets.Clear();
    EXPECT_EQ(buckets.GetQuantity(BucketManager::OPAQUE), 0);
    EXPECT_EQ(buckets.GetSlotCount(BucketManager::OPAQUE), 128);
    EXPECT_EQ(buckets.GetQuantity(BucketManager::BUCKET_SELECTED), 0);
}

TEST_F(BucketManagerTest, IterationAcceptanceAndTheSorter) {
    std::vector<ObjectPointer<TriMesh>> meshes;
    BucketManager buckets;
    for (const char* name : {"A", "B", "C"}) {
        meshes.push_back(MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 1, 1), name));
        meshes.back()->AttachGlobalState(MakeAlpha(true, false));
        // The blend state has to be in force before Insert, because the bucket is chosen from it
        // at that moment.
        meshes.back()->UpdateRS();
        buckets.Insert(meshes.back());
    }
    EXPECT_EQ(Iterate(buckets, BucketManager::TRANSPARENT, true),
              (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(Iterate(buckets, BucketManager::TRANSPARENT, false),
              (std::vector<std::string>{"A", "B", "C"}));
    // An index that names no bucket is refused with a false result.
    EXPECT_FALSE(buckets.BeginIteration(5, false));
    // Iterable affects only the reading side: the three meshes are still in the bucket, yet the
    // iteration is refused.
    buckets.Iterable[BucketManager::TRANSPARENT] = false;
    EXPECT_EQ(Iterate(buckets, BucketManager::TRANSPARENT, true),
              (std::vector<std::string>{"(refused)"}));
    // An empty bucket is still selected.
    EXPECT_TRUE(buckets.BeginIteration(BucketManager::FENCE, false));
    EXPECT_EQ(buckets.GetQuantity(BucketManager::BUCKET_SELECTED), 0);

    // A plain box belongs in OPAQUE, so closing that bucket makes Insert return false instead of
    // placing it elsewhere.
    buckets.Accepts[BucketManager::OPAQUE] = false;
    EXPECT_FALSE(buckets.Insert(MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));

    // A sorter without the scene's relations keeps the bucket's order.
    TransparencySorter sorter(true);
    // The manager gets the address of the sorter, which is declared first and so is destroyed
    // after it.
    BucketManager sorted(&sorter);
    sorted.Clear();
    for (const ObjectPointer<TriMesh>& mesh : meshes) sorted.Insert(mesh);
    EXPECT_EQ(Iterate(sorted, BucketManager::TRANSPARENT, true),
              (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(BucketManagerTest, SortedBucketsOrderByTheirKeyFromTheCamera) {
    const ObjectPointer<Camera> camera =
        QOR::Test::MakeCamera(Vector3f(0, 0, 0), Vector3f(0, 0, -1));
    BucketManager buckets;
    buckets.ViewCamera = camera;
    buckets.SortModes[BucketManager::OPAQUE] = BucketManager::SM_DEPTH;
    buckets.SortModes[BucketManager::OCCLUDER] = BucketManager::SM_SQUARED_DISTANCE;
    // The camera and the sort modes are set first, then Update runs, and only then are meshes
    // inserted.
    buckets.Update(BucketManager::BUCKET_ALL);
    std::vector<ObjectPointer<TriMesh>> meshes;
    // Depths 5, 2 and 2 (the two equal ones in insertion order); distances 5, sqrt 8, 2.
    const Vector3f places[] = {{0, 0, -5}, {2, 0, -2}, {0, 0, -2}};
    const char* names[] = {"far", "side", "near"};
    for (int i = 0; i < 3; ++i) {
        // Each place is used twice, once per flag value, so the same three positions land in both
        // sorted buckets and can be compared under two keys.
        for (bool occluder : {false, true}) {
            meshes.push_back(MakeBoxAt(places[i], Vector3f(0.1f, 0.1f, 0.1f), names[i]));
            meshes.back()->Occluder = occluder;
            meshes.back()->UpdateGS();
            buckets.Insert(meshes.back());
        }
    }
    // Side and near tie at depth 2, so the insertion order decides and side comes first. The
    // reverse pass is the exact mirror, ties included, so near precedes side there.
    EXPECT_EQ(Iterate(buckets, BucketManager::OPAQUE, false),
              (std::vector<std::string>{"side", "near", "far"}));
    EXPECT_EQ(Iterate(buckets, BucketManager::OPAQUE, true),
              (std::vector<std::string>{"far", "near", "side"}));
    // The squared distances are 25, 8 and 4. Side is as deep as near but lies off the axis, so
    // this key separates the two that depth could not.
    EXPECT_EQ(Iterate(buckets, BucketManager::OCCLUDER, false),
              (std::vector<std::string>{"near", "side", "far"}));
    buckets.Clear();
    EXPECT_EQ(buckets.GetQuantity(BucketManager::OPAQUE), 0);
}

TEST_F(BucketManagerTest, ReferencesAndTheSkyLastOneFrame) {
    BucketManager buckets;
    buckets.KeepReferences = true;
    ObjectPointer<TriMesh> mesh = MakeBoxAt(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    buckets.Insert(mesh);
    // One reference belongs to the local pointer and the other to the bucket, which gives it up in
    // Clear.
    EXPECT_EQ(mesh->GetReferences(), 2);
    EXPECT_EQ(buckets.ReferenceCount, 1);
    buckets.Clear();
    EXPECT_EQ(mesh->GetReferences(), 1);
    EXPECT_EQ(buckets.ReferenceCount, 0);

    const ObjectPointer<SkyBackground> first = new SkyBoxBackground("first");
    const ObjectPointer<SkyBackground> second = new SkyBoxBackground("second");
    EXPECT_TRUE(buckets.SetSkyBackground(first, true));
    // The first sky of the frame wins: the second is refused, and the flag stays true as given
    // with the first. After Clear the slot is free and the second is accepted.
    EXPECT_FALSE(buckets.SetSkyBackground(second, false));
    EXPECT_EQ(buckets.GetSkyBackground(), first);
    EXPECT_TRUE(buckets.GetSkyFlag());
    buckets.Clear();
    EXPECT_EQ(buckets.GetSkyBackground(), nullptr);
    EXPECT_TRUE(buckets.SetSkyBackground(second, false));
    EXPECT_EQ(buckets.GetSkyBackground(), second);
}

}  // namespace
}  // namespace QOR

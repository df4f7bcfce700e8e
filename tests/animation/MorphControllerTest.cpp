// The morph controller: weighted targets over keyed weights, the rewind, incomplete
// controllers, and its record.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "animation/MorphController.h"
#include "scene/Node.h"
#include "support/AnimationTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::ExpectNear;
using QOR::Test::MakeArray;
using QOR::Test::PositionOf;

class MorphControllerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Target 0 holds whole positions and target 1 holds offsets added to them. The offsets differ per
// vertex and lie on different axes, so swapped vertices or targets give a wrong position.
const Vector3f BASE[] = {{1, 0, 0}, {0, 1, 0}};
const Vector3f OFFSET[] = {{0, 0, 2}, {4, 0, 0}};
// A marker no blend of BASE and OFFSET reaches for the weights used here, so finding it again
// proves the vertex was not written.
const Vector3f UNTOUCHED(9, 9, 9);

// Two animated vertices of three, base and one offset, weights 0 and 1 at times 0 and 1.
ObjectPointer<MorphController> TwoTargets(int targets = 2) {
    // The arguments are vertices, targets and keys.
    ObjectPointer<MorphController> c = new MorphController(2, targets, 2);
    c->SetTarget(0, MakeArray<Vector3f>({BASE[0], BASE[1]}));
    if (targets > 1) c->SetTarget(1, MakeArray<Vector3f>({OFFSET[0], OFFSET[1]}));
    c->SetTimes(MakeArray<float>({0, 1}));
    // The base carries no weight, so each key stores targets - 1 values: one for two targets, none
    // for a single target. Passing targets below 1 would wrap the size to a huge number.
    c->SetWeights(0, MakeArray<float>(std::vector<float>(size_t(targets - 1), 0.0f)));
    c->SetWeights(1, MakeArray<float>(std::vector<float>(size_t(targets - 1), 1.0f)));
    // The range is wider than the keys at 0 and 1, so times such as -1 and 3 can be used to test
    // what happens outside them.
    c->MinTime = -5;
    c->MaxTime = 5;
    return c;
}

TEST_F(MorphControllerTest, PositionsAreTheBasePlusWeightedOffsets) {
    ObjectPointer<QOR::Test::TestMesh> mesh =
        QOR::Test::MakeMesh({{0, 0, 0}, {0, 0, 0}, UNTOUCHED});
    ObjectPointer<MorphController> c = TwoTargets();
    mesh->AttachController(c);
    // Times before the first key take its weight, and times after the last key take that one's. At
    // 0.5 vertex 1 becomes (0,1,0) + 0.5 * (4,0,0) = (2,1,0). The time 0.25 has to stay last,
    // because the repeated update below relies on it.
    const std::pair<double, float> cases[] = {
        {0.5, 0.5f}, {-1.0, 0.0f}, {3.0, 1.0f}, {0.25, 0.25f}};
    for (const auto& [time, w] : cases) {
        ASSERT_TRUE(c->Update(time));
        ExpectNear(PositionOf(*mesh, 0), BASE[0] + w * OFFSET[0]);
        ExpectNear(PositionOf(*mesh, 1), BASE[1] + w * OFFSET[1]);
        ExpectNear(PositionOf(*mesh, 2), UNTOUCHED);
    }
    EXPECT_EQ(mesh->GetVertices()->GetUpdateMode(), 1);
    // The same time again changes nothing.
    float* p = mesh->GetVertices()->Position3(0);
    // Writing to the buffer directly leaves a trace: a recalculation would put 1 back in x, so a
    // surviving 42 shows the update was skipped.
    p[0] = 42;
    EXPECT_FALSE(c->Update(0.25));
    EXPECT_EQ(PositionOf(*mesh, 0).x, 42.0f);
    ASSERT_TRUE(c->Rewind());
    ExpectNear(PositionOf(*mesh, 0), BASE[0]);
}

TEST_F(MorphControllerTest, ASingleTargetResetsToTheBase) {
    ObjectPointer<QOR::Test::TestMesh> mesh = QOR::Test::MakeMesh({{5, 5, 5}, {5, 5, 5}});
    ObjectPointer<MorphController> c = TwoTargets(1);
    mesh->AttachController(c);
    // The weight arrays are empty here, yet the update still succeeds and replaces the starting
    // (5,5,5) with the base.
    ASSERT_TRUE(c->Update(0.5));
    ExpectNear(PositionOf(*mesh, 1), BASE[1]);
}

TEST_F(MorphControllerTest, AnIncompleteControllerChangesNothing) {
    // Each entry breaks one thing: no offset target, no times, no weight at the second key, or a
    // base with one vertex instead of two.
    const std::function<void(MorphController&)> damage[] = {
        [](MorphController& c) { c.SetTarget(1, nullptr); },
        [](MorphController& c) { c.SetTimes(nullptr); },
        [](MorphController& c) { c.SetWeights(1, MakeArray<float>({})); },
        [](MorphController& c) { c.SetTarget(0, MakeArray<Vector3f>({BASE[0]})); },
    };
    for (const auto& change : damage) {
        ObjectPointer<QOR::Test::TestMesh> mesh = QOR::Test::MakeMesh({UNTOUCHED, UNTOUCHED});
        // A fresh controller per case keeps one kind of damage from hiding another.
        ObjectPointer<MorphController> c = TwoTargets();
        change(*c);
        mesh->AttachController(c);
        EXPECT_FALSE(c->Update(0.5));
        ExpectNear(PositionOf(*mesh, 0), UNTOUCHED);
    }
    // Too few vertices in the mesh; a node is no mesh.
    ObjectPointer<QOR::Test::TestMesh> small = QOR::Test::MakeMesh({UNTOUCHED});
    ObjectPointer<MorphController> c = TwoTargets();
    small->AttachController(c);
    EXPECT_FALSE(c->Update(0.5));
    EXPECT_FALSE(c->Rewind());
    ObjectPointer<Node> node = new Node;
    ObjectPointer<MorphController> onNode = TwoTargets();
    node->AttachController(onNode);
    EXPECT_FALSE(onNode->Rewind());
}

ObjectPointer<MorphController> DefaultMorph() { return new MorphController; }
ObjectPointer<MorphController> PopulatedMorph() { return TwoTargets(); }
// The flag exists for its initializer, which registers both factories during static
// initialization, before any test runs.
[[maybe_unused]] const bool g_morphSample =
    QOR::Test::RegisterStreamSample<MorphController>(&DefaultMorph, &PopulatedMorph);

TEST_F(MorphControllerTest, TheRecordKeepsQuantitiesAndArrays) {
    ObjectPointer<QOR::Test::TestMesh> mesh = QOR::Test::MakeMesh({{0, 0, 0}, {0, 0, 0}});
    ObjectPointer<MorphController> c = TwoTargets();
    mesh->AttachController(c);
    // Only the mesh is passed to be saved; the controller travels with it because it is attached.
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({mesh.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<MorphController>(loaded[0]->GetController(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVertexQuantity(), 2);
    EXPECT_EQ(copy->GetTargetQuantity(), 2);
    EXPECT_EQ(copy->GetKeyQuantity(), 2);
    ExpectNear((*copy->GetTarget(1))[1], OFFSET[1]);
    EXPECT_EQ((*copy->GetWeights(1))[0], 1.0f);
    // The loaded controller must also drive the loaded mesh, moving vertex 1 to (2,1,0) there.
    ASSERT_TRUE(copy->Update(0.5));
    ExpectNear(PositionOf(*DynamicCast<Geometry>(loaded[0].Get()), 1), BASE[1] + 0.5f * OFFSET[1]);

    // A negative count and one of 1073741824, far beyond the data that follows, must both make the
    // load return no objects.
    for (const int32_t count : {-1, 1 << 30}) {
        QOR::Test::RecordBytes bytes;
        bytes.TopLevelHeader("QOR.MorphController", 1);
        QOR::Test::AppendController(bytes, StreamVersion());
        bytes.I32(2).I32(count).I32(1).I32(0).I32(0);
        EXPECT_TRUE(QOR::Test::LoadRecords(bytes.data).empty()) << count;
    }
}

}  // namespace
}  // namespace QOR

// Continuous level of detail: walks between collapse records in both directions with the
// index entries and quantities they leave, a mesh out of view that keeps its state, walks
// kept inside the data (targets outside the records, positions and vertices outside the
// storage, no records), and the records and clones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/ClodMesh.h"
#include "scene/Culler.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// A fan of three triangles (0,1,2) (0,2,3) (0,3,4) around vertex 0. Record 1 collapses 4
// into 3, record 2 collapses 3 into 2, record 3 drops the last triangle without touching
// an index.
std::vector<CollapseRecord> FanRecords() {
    // Fields in order: vertex kept, vertex thrown away, vertices and triangles left, positions in
    // the index array to rewrite. Record 1 turns the 4 at position 8 into 3 and leaves 4 vertices
    // and 2 triangles, so an index quantity of 6. Record 0 is the full mesh and changes nothing.
    return {{-1, -1, 5, 3, {}}, {3, 4, 4, 2, {8}}, {2, 3, 3, 1, {5}}, {-1, -1, 3, 0, {}}};
}

ObjectPointer<ClodMesh> FanMesh(std::vector<CollapseRecord> records = FanRecords()) {
    Attributes attributes;
    attributes.SetPChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, 5);
    for (int i = 1; i < 5; ++i) {
        // Gives (1,0), (0,1), (1,1) and (0,2) for vertices 1 to 4. Vertex 0 and the z values are
        // not written here and keep what the new buffer starts with.
        vertices->Position3(i)[0] = float(i % 2);
        vertices->Position3(i)[1] = float(i / 2);
    }
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(9);
    const int fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    std::copy(fan, fan + 9, indices->GetIndices());
    return new ClodMesh(vertices, indices, new CollapseRecordArray(std::move(records)));
}

// Reads the whole capacity and not just the active quantity, so entries behind the last drawn
// triangle are compared too. At record 3 the quantity is 0, yet all nine entries still have to be
// right for the walk back.
std::vector<int> Indices(const ClodMesh& mesh) {
    const IndexBuffer& indices = *mesh.GetIndices();
    return std::vector<int>(indices.GetIndices(),
                            indices.GetIndices() + indices.GetIndexCapacity());
}

QOR_STREAM_SAMPLE(CollapseRecordArray) { object.SetRecords(FanRecords()); }
ObjectPointer<ClodMesh> DefaultClodMesh() { return new ClodMesh; }
ObjectPointer<ClodMesh> PopulatedClodMesh() {
    ObjectPointer<ClodMesh> mesh = FanMesh();
    // Only the target changes here. No walk follows, so the sample has a target that differs from
    // its current record.
    mesh->SetTargetRecord(2);
    return mesh;
}
// The initializer does the registration while the program's static objects are set up. Nothing
// reads the variable itself, hence maybe_unused.
[[maybe_unused]] const bool g_clodSample =
    Test::RegisterStreamSample<ClodMesh>(&DefaultClodMesh, &PopulatedClodMesh);

class ClodMeshTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(ClodMeshTest, WalksApplyAndUndoWholeRecords) {
    struct Step {
        int target;
        int vertexQuantity, indexQuantity;
        std::vector<int> indices;
    };
    // The steps share one mesh and depend on their order, since each walk starts where the last
    // one ended. From 0 to 3, position 8 becomes 3 and position 5 becomes 2. Going back to 1
    // restores the 3 at position 5 but keeps record 1's change at position 8. The repeated target
    // 1 must leave everything as it was.
    const Step steps[] = {
        {0, 5, 9, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {3, 3, 0, {0, 1, 2, 0, 2, 2, 0, 3, 3}},
        {1, 4, 6, {0, 1, 2, 0, 2, 3, 0, 3, 3}},
        {1, 4, 6, {0, 1, 2, 0, 2, 3, 0, 3, 3}},
        {0, 5, 9, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        // Targets outside the records walk to the nearest end.
        {99, 3, 0, {0, 1, 2, 0, 2, 2, 0, 3, 3}},
        {-5, 5, 9, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
    };
    const ObjectPointer<ClodMesh> mesh = FanMesh();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.target);
        mesh->SetTargetRecord(step.target);
        mesh->ApplyTargetRecord();
        // The clamp mirrors the walk's limits: 99 ends at record 3 and -5 at record 0.
        EXPECT_EQ(mesh->GetCurrentRecord(), std::clamp(step.target, 0, 3));
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), step.vertexQuantity);
        EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), step.indexQuantity);
        EXPECT_EQ(Indices(*mesh), step.indices);
    }
}

TEST_F(ClodMeshTest, OnlyAMeshInViewWalks) {
    const ObjectPointer<ClodMesh> mesh = FanMesh();
    mesh->SetTargetRecord(2);
    // Brings the world bound up to date before the culler tests it.
    mesh->UpdateGS(0.0);
    const ObjectPointer<Camera> away =
        QOR::Test::MakeCamera(Vector3f(0, 0, 10), Vector3f(0, 0, 20));
    Culler culler(0, 0, away);
    culler.ComputeVisibleSet(mesh);
    // Setting target 2 did not move the mesh, and neither did a culling pass that rejected it.
    EXPECT_EQ(mesh->GetCurrentRecord(), 0);
    const ObjectPointer<Camera> toward =
        QOR::Test::MakeCamera(Vector3f(0, 0, 10), Vector3f(0, 0, 0));
    Culler seeing(0, 0, toward);
    seeing.ComputeVisibleSet(mesh);
    // There is no ApplyTargetRecord call in this test: the walk happens while the visible mesh is
    // being collected.
    EXPECT_EQ(mesh->GetCurrentRecord(), 2);
    ASSERT_EQ(seeing.MainSet.GetQuantity(), 1);
    EXPECT_EQ(seeing.MainSet.GetEntry(0).Object, mesh.Get());
}

TEST_F(ClodMeshTest, WalksStayInsideTheData) {
    // Positions past the index storage and vertices past the vertex storage are left out;
    // quantities beyond the storage are cut to it.
    const ObjectPointer<ClodMesh> wild =
        FanMesh({{-1, -1, 5, 3, {}}, {3, 4, 50, 40, {8, 900, -2}}, {77, 3, 3, 1, {0}}});
    // Record 1 may write only position 8, because 900 and -2 lie outside the nine entries. Record
    // 2 would put vertex 77 at position 0, but there are just five vertices, so the 0 stays.
    wild->SetTargetRecord(2);
    wild->ApplyTargetRecord();
    EXPECT_EQ(Indices(*wild), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 3}));
    EXPECT_EQ(wild->GetVertices()->GetVertexQuantity(), 3);
    wild->SetTargetRecord(1);
    wild->ApplyTargetRecord();
    // Record 1 asks for 50 vertices and 40 triangles, which is 120 indices; the storage limits
    // these to 5 and 9.
    EXPECT_EQ(wild->GetVertices()->GetVertexQuantity(), 5);
    EXPECT_EQ(wild->GetIndices()->GetIndexQuantity(), 9);
    // Without records there is nothing to walk.
    Attributes attributes;
    attributes.SetPChannels(3);
    const ObjectPointer<ClodMesh> bare =
        new ClodMesh(new VertexBuffer(attributes, 3), new IndexBuffer(3), nullptr);
    bare->SetTargetRecord(4);
    bare->ApplyTargetRecord();
    EXPECT_EQ(bare->GetCurrentRecord(), 0);
}

TEST_F(ClodMeshTest, TheRecordsRoundTripAndClonesOwnTheirRecords) {
    const ObjectPointer<ClodMesh> mesh = FanMesh();
    // The source is saved with target 3 but never walks, so the loaded copy has to do the whole
    // walk from its own records below.
    mesh->SetTargetRecord(3);
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({mesh.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<ClodMesh>(loaded[0].Get());
    ASSERT_TRUE(copy && copy->GetRecordArray());
    EXPECT_EQ(copy->GetTargetRecord(), 3);
    ASSERT_EQ(copy->GetRecordArray()->GetRecordQuantity(), 4);
    EXPECT_EQ(copy->GetRecordArray()->GetRecord(2).Positions, std::vector<int32_t>{5});
    EXPECT_TRUE(copy->GetRecordArray()->GetRecord(3).Positions.empty());
    copy->ApplyTargetRecord();
    EXPECT_EQ(copy->GetIndices()->GetIndexQuantity(), 0);

    // Declared outside the block so that the clone outlives its source. The positions read
    // afterwards must therefore belong to the clone.
    ObjectPointer<Object> arrayClone;
    {
        ObjectPointer<CollapseRecordArray> source = new CollapseRecordArray(FanRecords());
        Object::Clone(source, arrayClone);
    }
    auto* records = DynamicCast<CollapseRecordArray>(arrayClone.Get());
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->GetRecord(1).Positions, std::vector<int32_t>{8});

    ObjectPointer<Object> meshClone;
    Object::Clone(mesh, meshClone);
    auto* twin = DynamicCast<ClodMesh>(meshClone.Get());
    ASSERT_TRUE(twin && twin->GetRecordArray());
    // The cloned mesh gets a record array of its own, while the target is carried over as a value.
    EXPECT_NE(twin->GetRecordArray(), mesh->GetRecordArray());
    EXPECT_EQ(twin->GetTargetRecord(), 3);
}

}  // namespace
}  // namespace QOR

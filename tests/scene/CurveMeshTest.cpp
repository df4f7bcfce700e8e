// Curve meshes: vertex numbering and strip order per level, new vertices on their segments
// with the curve normal and averaged colours, levels rebuilt from the originals, positions
// placed again from the samples, locking, refused levels, records and clones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "scene/CurveMesh.h"
#include "support/RecordBytes.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {

// The parabola (u + Offset.x, u^2 + Offset.y, Offset.z); its record adds the offset.
class TestParabola : public CurveSegment {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // Offset is read on every call, so changing it moves the curve under a mesh that already holds
    // it; the derivatives leave it out, since a shift changes neither of them.
    Vector3f GetPosition(float u) const override { return Vector3f(u, u * u, 0) + Offset; }
    Vector3f GetFirstDerivative(float u) const override { return Vector3f(1, 2 * u, 0); }
    Vector3f GetSecondDerivative(float) const override { return Vector3f(0, 2, 0); }
    // The base class reads its part first and Offset follows, the order in which Save writes them.
    // Once the stream has failed nothing more is read, and Offset keeps the value it had.
    void Load(Stream& stream, StreamLink* link) override {
        CurveSegment::Load(stream, link);
        if (!stream.HasFailed()) stream.ReadVector3(Offset);
    }
    void Save(Stream& stream) const override {
        CurveSegment::Save(stream);
        stream.WriteVector3(Offset);
    }
    // Save adds three 4-byte floats to the base record, hence 12; a size that differs from the
    // bytes written makes the save fail.
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return CurveSegment::GetDiskUsed(version) + 12;
    }
    Vector3f Offset{0, 0, 0};
};

QOR_IMPLEMENT_RTTI(TestParabola, "QOR.TestParabola", CurveSegment)
QOR_IMPLEMENT_FACTORY(TestParabola)
QOR_REGISTER_FACTORY(TestParabola)

namespace {

QOR_STREAM_SAMPLE(TestParabola) { object.Offset = Vector3f(1, 2, 3); }

// S segments of the parabola over [i, i + 1], control vertices on the curve, a normal and
// one colour unit (the colour's red channel is the vertex's parameter).
ObjectPointer<CurveMesh> Chain(int s, bool dynamic, bool normals = true) {
    Attributes attributes;
    attributes.SetPChannels(3);
    if (normals) attributes.SetNChannels(3);
    attributes.SetCChannels(0, 3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, s + 1);
    ObjectPointer<TestParabola> curve = new TestParabola;
    for (int i = 0; i <= s; ++i) {
        const Vector3f p = curve->GetPosition(float(i));
        float* out = vertices->Position3(i);
        out[0] = p.x;
        out[1] = p.y;
        // New vertices take the average of their neighbours' colours, so red stays equal to the
        // curve parameter at every level: between 0 and 1 it becomes 0.5, then 0.25 and 0.75.
        vertices->Color3(0, i)[0] = float(i);
    }
    // Two parameters per segment, start and end: for s = 2 the array is 0, 1, 1, 2. Neighbouring
    // segments repeat the value where they meet.
    auto* t = new float[size_t(2 * s)];
    for (int i = 0; i < s; ++i) {
        t[2 * i] = float(i);
        t[2 * i + 1] = float(i + 1);
    }
    std::vector<ObjectPointer<CurveSegment>> segments(size_t(s), curve);
    return new CurveMesh(vertices, segments, new FloatArray(2 * s, t), dynamic);
}

ObjectPointer<CurveMesh> DefaultCurveMesh() { return new CurveMesh; }
ObjectPointer<CurveMesh> PopulatedCurveMesh() {
    ObjectPointer<CurveMesh> mesh = Chain(2, true);
    mesh->SetSubdivisionLevel(1);
    return mesh;
}
[[maybe_unused]] const bool g_curveSample =
    Test::RegisterStreamSample<CurveMesh>(&DefaultCurveMesh, &PopulatedCurveMesh);

class CurveMeshTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

std::vector<int> StripOrder(const CurveMesh& mesh) {
    const int32_t* indices = mesh.GetIndices()->GetIndices();
    return std::vector<int>(indices, indices + mesh.GetActiveQuantity());
}

TEST_F(CurveMeshTest, LevelsNumberNewVerticesBackwardsAndDrawThemInCurveOrder) {
    struct Case {
        int segments, level;
        std::vector<int> order;
    };
    // With one segment, level 1 adds vertex 2 at u = 0.5. Level 2 then numbers from the far end, 3
    // at 0.75 and 4 at 0.25, so curve order reads 0, 4, 2, 3, 1. With two segments at level 1,
    // vertex 3 lies on the second and vertex 4 on the first.
    const Case cases[] = {
        {1, 1, {0, 2, 1}},
        {1, 2, {0, 4, 2, 3, 1}},
        {2, 1, {0, 4, 1, 3, 2}},
        {2, 0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.segments) + " segments, level " + std::to_string(c.level));
        const ObjectPointer<CurveMesh> mesh = Chain(c.segments, false);
        // Level 3 comes first so that the level under test is reached from a finer one; leftovers
        // of level 3 would show in the vertex count or in the strip.
        mesh->SetSubdivisionLevel(3);
        mesh->SetSubdivisionLevel(c.level);
        EXPECT_EQ(StripOrder(*mesh), c.order);
        // Each level doubles the pieces, and a strip has one vertex more than pieces: 2 segments
        // at level 1 give (2 << 1) + 1 = 5.
        const int expected = (c.segments << c.level) + 1;
        EXPECT_EQ(mesh->GetActiveQuantity(), expected);
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), expected);
        // Every vertex lies on the parabola, at the parameter its colour carries.
        for (int i = 0; i < expected; ++i) {
            const float u = mesh->GetVertices()->Color3(0, i)[0];
            EXPECT_EQ(mesh->GetVertices()->GetPosition(i), Vector3f(u, u * u, 0)) << i;
        }
    }
    // One segment at level 2: vertex 3 halves the second half, vertex 4 the first.
    const ObjectPointer<CurveMesh> mesh = Chain(1, false);
    mesh->SetSubdivisionLevel(2);
    EXPECT_EQ(mesh->GetVertices()->GetPosition(3), Vector3f(0.75f, 0.5625f, 0));
    EXPECT_EQ(mesh->GetVertices()->GetPosition(4), Vector3f(0.25f, 0.0625f, 0));
    // The curve normal at u = 0.25: (-4u, 2, 0) normalised.
    const float* n = mesh->GetVertices()->Normal3(4);
    // At u = 0.25 the normal before scaling is (-1, 2, 0), of length sqrt(5).
    const float length = std::sqrt(1.0f + 4.0f);
    EXPECT_NEAR(n[0], -1.0f / length, 1e-6f);
    EXPECT_NEAR(n[1], 2.0f / length, 1e-6f);
}

TEST_F(CurveMeshTest, DynamicPositionsFollowTheirSegments) {
    const ObjectPointer<CurveMesh> mesh = Chain(2, true, false);
    mesh->SetSubdivisionLevel(2);
    auto* first = static_cast<TestParabola*>(mesh->GetSegment(0));
    // Both segments share one curve: every vertex names it, the control vertices included.
    std::vector<int> onFirst;
    for (size_t i = 0; i < mesh->GetSamples().size(); ++i) {
        if (mesh->GetSamples()[i].Segment == first) onFirst.push_back(int(i));
    }
    EXPECT_EQ(onFirst.size(), 9u);
    // Only the curve changes here, not the level: UpdatePositions has to evaluate each vertex
    // again at its stored parameter, which lifts z from 0 to 1.
    first->Offset = Vector3f(0, 0, 1);
    mesh->UpdatePositions();
    for (int i = 0; i < mesh->GetFullVertexQuantity(); ++i)
        EXPECT_EQ(mesh->GetVertices()->GetPosition(i).z, 1.0f);
}

TEST_F(CurveMeshTest, LockedMeshesRefusedLevelsAndClones) {
    const ObjectPointer<CurveMesh> mesh = Chain(2, false);
    // Both levels are refused and leave level 0 in place: one is negative, and 30 would ask for (2
    // << 30) + 1 vertices, more than a 32-bit int can count.
    for (const int level : {-1, 30}) {
        mesh->SetSubdivisionLevel(level);
        EXPECT_EQ(mesh->GetLevel(), 0);
    }
    mesh->SetSubdivisionLevel(2);
    ObjectPointer<Object> clone;
    Object::Clone(mesh, clone);
    auto* twin = DynamicCast<CurveMesh>(clone.Get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetLevel(), 2);
    EXPECT_EQ(twin->GetSegment(1), mesh->GetSegment(1));
    EXPECT_EQ(StripOrder(*twin), StripOrder(*mesh));
    mesh->LockLevel();
    mesh->SetSubdivisionLevel(0);
    EXPECT_EQ(mesh->GetActiveQuantity(), 9);
    // The second clone replaces the object held by `clone`, so twin has to be fetched again before
    // it is used.
    Object::Clone(mesh, clone);
    twin = DynamicCast<CurveMesh>(clone.Get());
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->IsLevelLocked());
    EXPECT_EQ(twin->GetActiveQuantity(), 9);
}

TEST_F(CurveMeshTest, TheRecordKeepsOriginalsSegmentsAndSamples) {
    const ObjectPointer<CurveMesh> mesh = Chain(2, true);
    mesh->SetSubdivisionLevel(1);
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({mesh.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<CurveMesh>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLevel(), 1);
    EXPECT_EQ(copy->GetSegmentQuantity(), 2);
    ASSERT_NE(copy->GetSegment(0), nullptr);
    ASSERT_EQ(copy->GetSamples().size(), 5u);
    // Sample 4 is the last vertex added at level 1, the middle of the first segment, hence
    // parameter 0.5 below. Its pointer must name the segment object that was loaded with the copy.
    EXPECT_EQ(copy->GetSamples()[4].Segment.Get(), copy->GetSegment(0));
    EXPECT_EQ(copy->GetSamples()[4].Parameter, 0.5f);
    EXPECT_EQ(StripOrder(*copy), StripOrder(*mesh));
    copy->SetSubdivisionLevel(2);
    EXPECT_EQ(copy->GetActiveQuantity(), 9);
}

}  // namespace
}  // namespace QOR

// The particle and point controllers: system and per-point motion over elapsed control time,
// the size factor's floor, arrays sized by the object, normals, buffer invalidation, records.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/ParticleController.h"
#include "animation/PointController.h"
#include "graphics/Attributes.h"
#include "graphics/VertexBuffer.h"
#include "object/SharedArray.h"
#include "scene/Particles.h"
#include "scene/Polypoint.h"
#include "support/AnimationTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::ExpectNear;

class PointControllersTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// n points at (k, 0, 0), with normals (0, 1, 0) when asked.
ObjectPointer<Polypoint> Points(int n, bool normals) {
    Attributes layout;
    layout.SetPChannels(3);
    if (normals) layout.SetNChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(layout, n);
    for (int k = 0; k < n; ++k) {
        // Writes x alone and relies on the buffer starting at zero for y and z; expected positions
        // such as (1, 0, 1) after a move along z need that.
        vertices->Position3(k)[0] = float(k);
        if (normals) vertices->Normal3(k)[1] = 1.0f;
    }
    return new Polypoint(vertices);
}

// Builds n particles at the origin with size 1. The raw arrays are handed to the shared arrays
// together with their length and are not deleted here.
ObjectPointer<Particles> Cloud(int n, int active) {
    auto* positions = new Vector3f[size_t(n)];
    auto* sizes = new float[size_t(n)];
    for (int k = 0; k < n; ++k) {
        positions[k] = Vector3f(0, 0, 0);
        sizes[k] = 1.0f;
    }
    Attributes layout;
    layout.SetPChannels(3);
    ObjectPointer<Particles> cloud =
        new Particles(layout, new Vector3fArray(n, positions), new FloatArray(n, sizes));
    cloud->SetActiveQuantity(active);
    return cloud;
}

TEST_F(PointControllersTest, TheSystemMovesByTheElapsedControlTime) {
    // Interval [0, 0.5], clamped: times past 0.5 add nothing, however many updates run.
    struct Step {
        double time;
        float x;
    } steps[] = {{0.0, 0.0f}, {0.25, 0.5f}, {0.5, 1.0f}, {1.0, 1.0f}, {2.0, 1.0f}, {3.0, 1.0f}};
    ObjectPointer<Polypoint> points = Points(2, false);
    ObjectPointer<PointController> c = new PointController;
    points->AttachController(c);
    c->MaxTime = 0.5;
    c->SystemLinearSpeed = 2.0f;
    c->SystemLinearAxis = Vector3f(1, 0, 0);
    // PI per unit of time over the clamped 0.5 units turns by PI / 2, which carries the x axis
    // onto the y axis. SystemAngularAxis is not set, so the check relies on z being its default.
    c->SystemAngularSpeed = Math<float>::PI;
    for (const Step& s : steps) {
        ASSERT_TRUE(c->Update(s.time));
        EXPECT_FLOAT_EQ(points->Local.GetTranslate().x, s.x) << s.time;
    }
    // Half a turn about z over the half unit of time.
    ExpectNear(points->Local.GetRotate() * Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    // The last step already updated at 3.0, so a second call with the same time returns false. The
    // clamped steps from 1.0 on returned true although they moved nothing, because their times
    // were new.
    EXPECT_FALSE(c->Update(3.0));
}

TEST_F(PointControllersTest, PointsMoveTurnTheirNormalsAndInvalidateTheBuffer) {
    for (const bool normals : {true, false}) {
        ObjectPointer<Polypoint> points = Points(3, normals);
        points->SetActiveQuantity(2);
        ObjectPointer<PointController> c = new PointController;
        points->AttachController(c);
        // Attaching sizes the per-point arrays by the buffer's 3 vertices, not by the active
        // quantity of 2, so it has to happen before the loop below may index them.
        ASSERT_EQ(c->GetPointQuantity(), 3);
        c->MaxTime = 10.0;
        for (int i = 0; i < 3; ++i) {
            c->PointLinearSpeed[size_t(i)] = 1.0f;
            c->PointLinearAxis[size_t(i)] = Vector3f(0, 0, 1);
            c->PointAngularSpeed[size_t(i)] = Math<float>::HALF_PI;
            c->PointAngularAxis[size_t(i)] = Vector3f(1, 0, 0);
        }
        VertexBuffer& vertices = *points->GetVertices();
        vertices.SetUpdateMode(VertexBuffer::UM_DYNAMIC);
        // The first update just sets the starting time. Updates at 1.0 and 2.0 leave one unit
        // elapsed, so a speed of 1 along z gives z = 1, and HALF_PI about x takes the normal (0,
        // 1, 0) to (0, 0, 1).
        ASSERT_TRUE(c->Update(1.0));
        // Marks the buffer as current again, so that the check below sees the effect of the second
        // update and not of the first.
        vertices.SetDataCurrent(true);
        ASSERT_TRUE(c->Update(2.0));
        EXPECT_FALSE(vertices.IsDataCurrent());
        ExpectNear(QOR::Test::PositionOf(*points, 1), Vector3f(1, 0, 1));
        // Point 2 lies past the active quantity, so it stays put although its speeds are set.
        ExpectNear(QOR::Test::PositionOf(*points, 2), Vector3f(2, 0, 0));
        if (normals) {
            const float* n = vertices.Normal3(0);
            ExpectNear(Vector3f(n[0], n[1], n[2]), Vector3f(0, 0, 1));
        }
    }
}

TEST_F(PointControllersTest, ParticlesGrowShrinkToZeroAndMoveOnlyWhileActive) {
    ObjectPointer<Particles> cloud = Cloud(100, 60);
    ObjectPointer<ParticleController> c = new ParticleController;
    cloud->AttachController(c);
    ASSERT_EQ(c->GetPointQuantity(), 100);
    ASSERT_EQ(c->PointLinearSpeed.size(), 100u);
    c->MaxTime = 10.0;
    c->SystemSizeChange = -0.75f;
    for (size_t i = 0; i < 100; ++i) {
        c->PointLinearSpeed[i] = 3.0f;
        c->PointSizeChange[i] = 0.5f;
    }
    cloud->SetSizeAdjust(1.0f);
    ASSERT_TRUE(c->Update(0.0));
    ASSERT_TRUE(c->Update(1.0));
    EXPECT_FLOAT_EQ(cloud->GetSizeAdjust(), 0.25f);
    ASSERT_TRUE(c->Update(2.0));
    // 1 - 0.75 * 2 would be -0.5; the factor stops at exactly 0, hence the comparison without
    // tolerance.
    EXPECT_EQ(cloud->GetSizeAdjust(), 0.0f);
    // Index 59 is the last of the 60 active particles and has moved 3 * 2 = 6 along z, its default
    // axis; index 60 is the first inactive one.
    ExpectNear((*cloud->GetPositions())[59], Vector3f(0, 0, 6));
    ExpectNear((*cloud->GetPositions())[60], Vector3f(0, 0, 0));
    // Sizes obey the same limit: particle 0 grows from 1 to 1 + 0.5 * 2 = 2, while inactive
    // particle 99 keeps 1.
    EXPECT_FLOAT_EQ((*cloud->GetSizes())[0], 2.0f);
    EXPECT_FLOAT_EQ((*cloud->GetSizes())[99], 1.0f);
    // Attaching again resets every value; shorter arrays than the cloud move only their part.
    c->SetObject(nullptr);
    EXPECT_EQ(c->GetPointQuantity(), 0);
    EXPECT_EQ(c->SystemSizeChange, 0.0f);
    cloud->SetActiveQuantity(100);
    // The controller now has no object and no points. Its updates still return true, even with a
    // system speed set that has nothing to move.
    c->SystemLinearSpeed = 1.0f;
    EXPECT_TRUE(c->Update(5.0));
    EXPECT_TRUE(c->Update(6.0));
}

QOR_STREAM_SAMPLE(ParticleController) {
    object.Reallocate(2);
    object.SystemLinearSpeed = 1.5f;
    object.SystemAngularAxis = Vector3f(1, 0, 0);
    object.SystemSizeChange = -0.5f;
    object.PointLinearSpeed[1] = 4.0f;
    object.PointLinearAxis[0] = Vector3f(0, 1, 0);
    object.PointSizeChange[1] = 0.25f;
}

QOR_STREAM_SAMPLE(PointController) {
    object.Reallocate(3);
    object.SystemAngularSpeed = 2.0f;
    object.SystemLinearAxis = Vector3f(0, 1, 0);
    object.PointAngularSpeed[2] = 0.5f;
    object.PointAngularAxis[1] = Vector3f(1, 0, 0);
}

TEST_F(PointControllersTest, RecordsKeepSystemValuesAndPerPointArrays) {
    for (const int q : {0, 2}) {
        ParticleController c;
        c.Reallocate(q);
        c.SystemLinearSpeed = 1.5f;
        c.SystemSizeChange = -0.5f;
        if (q > 0) c.PointSizeChange[1] = 0.25f;
        const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveObjects({&c}));
        ASSERT_EQ(loaded.size(), 1u);
        auto* d = DynamicCast<ParticleController>(loaded[0].Get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->SystemLinearSpeed, 1.5f);
        EXPECT_EQ(d->SystemSizeChange, -0.5f);
        EXPECT_EQ(d->GetPointQuantity(), q);
        EXPECT_EQ(d->PointSizeChange.size(), size_t(q));
        if (q > 0) EXPECT_EQ(d->PointSizeChange[1], 0.25f);
    }
    // Both records end right after the count, so not even the small count of 5 has point data
    // behind it, and no object may come out of the load.
    for (const int32_t count : {1 << 29, 5}) {
        QOR::Test::RecordBytes bytes;
        bytes.TopLevelHeader("De4.PointController", 1);
        QOR::Test::AppendController(bytes, StreamVersion());
        for (int i = 0; i < 8; ++i) bytes.F32(0);
        bytes.I32(count);
        EXPECT_TRUE(QOR::Test::LoadRecords(bytes.data).empty()) << count;
    }
}

}  // namespace
}  // namespace QOR

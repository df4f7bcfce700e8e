// The box and sphere bounds: fits, transformation (per-axis and largest-stretch scaling),
// sides, containment, merging, the corner cache and the mixing of the two kinds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "graphics/Attributes.h"
#include "graphics/VertexBuffer.h"
#include "math/Math.h"
#include "math/Transformation.h"
#include "object/SharedArray.h"
#include "scene/BoxBV.h"
#include "scene/SphereBV.h"

namespace QOR {
namespace {

// The list is copied into a new[] array that is not deleted here; its address goes to
// Vector3fArray together with the count. An empty list gives a non-null pointer with count 0,
// which the sphere fit test uses as its no-points input.
ObjectPointer<Vector3fArray> Points(std::initializer_list<Vector3f> points) {
    auto* data = new Vector3f[points.size()];
    std::copy(points.begin(), points.end(), data);
    return new Vector3fArray(int(points.size()), data);
}

// Components are compared one by one, so the tolerance bounds the error per axis and not the
// distance between the points. The checks are non-fatal: a mismatch in x still lets y and z
// report.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(BoundingVolumeTest, TheDefaultBoundIsAnAlignedUnitBox) {
    ObjectPointer<BoundingVolume> bound = BoundingVolume::Create();
    EXPECT_EQ(bound->GetBVType(), BoundingVolume::BV_BOX);
    ExpectNear(bound->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(bound->GetRadius(false), 1.0f);
    // The cast is only meaningful because the kind was checked to be BV_BOX above; alignment is a
    // property of BoxBV, not of the base type.
    EXPECT_TRUE(static_cast<BoxBV&>(*bound).IsContAligned());
}

TEST(BoundingVolumeTest, BoxFitsAndExtents) {
    ObjectPointer<BoxBV> box = new BoxBV(true);
    // The points span (0,0,0) to (2,4,2), so the middle is (1,2,1) and the half sizes are (1,2,1)
    // as well.
    box->ComputeFromData(Points({{0, 0, 0}, {2, 0, 0}, {0, 4, 2}}));
    ExpectNear(box->GetCenter(), Vector3f(1, 2, 1));
    ExpectNear(box->GetOriginalExtents(), Vector3f(1, 2, 1));
    // Moving the center must leave the original extents alone, while SetRadius below replaces all
    // three of them with the radius.
    box->SetCenter(Vector3f(5, 5, 5));
    ExpectNear(box->GetOriginalExtents(), Vector3f(1, 2, 1));
    box->SetRadius(5);
    ExpectNear(box->GetOriginalExtents(), Vector3f(5, 5, 5));
    box->SetBox(
        Box3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1, 2, 2));
    // For extents 1, 2, 2 the two radii differ: false asks for the largest extent, 2, and true for
    // the half diagonal, sqrt(1 + 4 + 4) = 3.
    EXPECT_FLOAT_EQ(box->GetRadius(false), 2.0f);
    EXPECT_FLOAT_EQ(box->GetRadius(true), 3.0f);
}

// A vertex buffer's box is the box of its positions as GetPosition reads them, in any
// layout: positions beside other channels, positions of two channels, no positions.
TEST(BoundingVolumeTest, BoxOfAVertexBufferFitsItsPositions) {
    constexpr int COUNT = 5;
    for (const int channels : {3, 2, 0}) {
        Attributes attributes;
        // With 0 channels the call is left out, so the buffer holds normals only and GetPosition
        // has no position data behind it.
        if (channels > 0) attributes.SetPChannels(channels);
        attributes.SetNChannels(3);
        ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, COUNT);
        float* data = vertices->GetData();
        // Every float is filled, normals included, with a repeatable mix of signs: 0, -1.5, -3, 3,
        // 1.5, 0, 6 and so on. A fit that read the wrong offset or stride would pick up other
        // values and give another box.
        for (int i = 0; i < COUNT * vertices->GetVertexSize(); ++i)
            data[i] = float(i % 7) - 2.5f * float(i % 3);
        auto* positions = new Vector3f[COUNT];
        // GetPosition supplies the reference points, so the test ties the buffer fit to that
        // reader instead of to a layout written out here.
        for (int i = 0; i < COUNT; ++i) positions[i] = vertices->GetPosition(i);
        ObjectPointer<Vector3fArray> points = new Vector3fArray(COUNT, positions);
        for (const bool aligned : {true, false}) {
            ObjectPointer<BoxBV> fromBuffer = new BoxBV(aligned);
            ObjectPointer<BoxBV> fromPoints = new BoxBV(aligned);
            // The casts name the ComputeFromData overload to run, one reading the buffer directly
            // and one reading the point array.
            fromBuffer->ComputeFromData(static_cast<const VertexBuffer*>(vertices));
            fromPoints->ComputeFromData(static_cast<const Vector3fArray*>(points));
            const Box3f& a = fromBuffer->GetBox();
            const Box3f& b = fromPoints->GetBox();
            SCOPED_TRACE(::testing::Message() << channels << " channels, aligned " << aligned);
            // Bytes are compared instead of values, so even 0 and -0, which are equal under ==,
            // would count as a difference. Both fits therefore have to do the same arithmetic in
            // the same order.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(Box3f)), 0);
            EXPECT_EQ(fromBuffer->GetOriginalExtents(), fromPoints->GetOriginalExtents());
        }
    }
}

TEST(BoundingVolumeTest, BoxTransformScalesPerAxisWhenAlignedAndByTheNormOtherwise) {
    const Box3f model(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1,
                      2, 3);
    Transformation t;
    t.SetRotate(Matrix3f::IDENTITY);
    t.SetScale(Vector3f(2, 1, 1));
    t.SetTranslate(Vector3f(1, 1, 1));
    // The scale is (2,1,1) and the model's extents are (1,2,3). An aligned source scales each axis
    // by its own factor: (2,2,3). Otherwise the largest factor, 2, applies to all axes: (2,4,6),
    // which stays large enough whichever way the box is turned.
    for (const auto& [aligned, expected] :
         {std::pair{true, Vector3f(2, 2, 3)}, {false, Vector3f(2, 4, 6)}}) {
        ObjectPointer<BoxBV> box = new BoxBV(model, aligned);
        // The result box is aligned in both rounds, so the differing expectations can come only
        // from the flag of the source box.
        ObjectPointer<BoxBV> world = new BoxBV(true);
        box->TransformBy(t, world);
        const Box3f& b = world->GetBox();
        ExpectNear(Vector3f(b.Extent[0], b.Extent[1], b.Extent[2]), expected);
        // The model is centered on the origin, so scaling leaves its center in place and the
        // translation alone decides the result.
        ExpectNear(b.Center, Vector3f(1, 1, 1));
        // Only the result's box changes.
        ExpectNear(world->GetOriginalExtents(), Vector3f(1, 1, 1));
    }
}

TEST(BoundingVolumeTest, SidesAndContainmentFollowEachKindsRule) {
    const Plane3f plane(Vector3f(0, 0, 1), 0.0f);
    ObjectPointer<BoxBV> box = new BoxBV(true);
    box->SetRadius(0);
    EXPECT_EQ(box->WhichSide(plane), 1);  // zero extents on the plane: positive side
    ObjectPointer<SphereBV> sphere = new SphereBV;
    // With radius 0 and distance 0 the sphere touches the plane from both sides at once; the
    // negative answer is the agreed one, the opposite of the box's.
    EXPECT_EQ(sphere->WhichSide(plane), -1);  // radius 0 on the plane: negative side
    sphere->SetRadius(1);
    sphere->SetCenter(Vector3f(0, 0, 1));
    // The center is exactly one radius from the plane. Touching counts as lying wholly on that
    // side, and only a distance below the radius, such as 0.5 further down, gives 0.
    EXPECT_EQ(sphere->WhichSide(plane), 1);
    sphere->SetCenter(Vector3f(0, 0, -1));
    EXPECT_EQ(sphere->WhichSide(plane), -1);
    sphere->SetCenter(Vector3f(0, 0, 0.5f));
    EXPECT_EQ(sphere->WhichSide(plane), 0);
    // The point is 1.5 - 0.5 = 1 from the center, exactly the radius, so the surface belongs to
    // the sphere.
    EXPECT_TRUE(sphere->Contains(Vector3f(0, 0, 1.5f)));
    box->SetRadius(1);
    // The faces belong to the box too, and a point 0.0001 beyond one is already outside: no
    // tolerance of that size may creep in.
    EXPECT_TRUE(box->Contains(Vector3f(1, 0, 0)));
    EXPECT_FALSE(box->Contains(Vector3f(1.0001f, 0, 0)));
}

TEST(BoundingVolumeTest, LinesRaysAndSegmentsAreChosenByTheLimits) {
    ObjectPointer<BoxBV> box = new BoxBV(true);  // [-1,1]^3
    const Vector3f origin(5, 0, 0), toward(-1, 0, 0), away(1, 0, 0);
    // From x = 5 the nearest face is at x = 1, four units away. That distance decides the segment
    // cases below: a limit of 3.5 stops short and 4.5 reaches the box.
    EXPECT_TRUE(box->TestIntersection(origin, toward, 0, FLT_MAX));
    EXPECT_FALSE(box->TestIntersection(origin, away, 0, FLT_MAX));
    // The direction points away, but negative parameters run backwards: the box lies between t =
    // -6 and t = -4.
    EXPECT_TRUE(box->TestIntersection(origin, away, -FLT_MAX, 0));
    EXPECT_FALSE(box->TestIntersection(origin, toward, 0, 3.5f));
    EXPECT_TRUE(box->TestIntersection(origin, toward, 0, 4.5f));
    EXPECT_TRUE(box->TestIntersection(origin, toward, 10, 4.5f));  // tmin plays no part
    // The unit sphere also begins at x = 1, so the same distance of 4 holds and the limit of 3.5
    // misses it as well.
    ObjectPointer<SphereBV> sphere = new SphereBV(Sphere3f(Vector3f(0, 0, 0), 1));
    EXPECT_TRUE(sphere->TestIntersection(origin, toward, 0, FLT_MAX));
    EXPECT_FALSE(sphere->TestIntersection(origin, away, 0, FLT_MAX));
    EXPECT_FALSE(sphere->TestIntersection(origin, toward, 0, 3.5f));
}

TEST(BoundingVolumeTest, TheCornerCacheFollowsEveryChangeOfTheBox) {
    ObjectPointer<BoxBV> box = new BoxBV(true);
    Vector3f triangle[3];
    // Six faces of two triangles each give the valid indices 0 to 11, so 12 and -1 are the nearest
    // values outside on either end.
    EXPECT_FALSE(box->GetTriangle(12, triangle, nullptr));
    EXPECT_FALSE(box->GetTriangle(-1, triangle, nullptr));
    // This first successful read also fills the cache, which gives the changes that follow
    // something stale to expose.
    ASSERT_TRUE(box->GetTriangle(0, triangle, nullptr));
    ExpectNear(triangle[0], Vector3f(-1, -1, 1));
    ExpectNear(triangle[1], Vector3f(1, -1, 1));
    ExpectNear(triangle[2], Vector3f(-1, 1, 1));
    // Each kind of change: the next triangle reads the changed box.
    box->SetCenter(Vector3f(10, 0, 0));
    box->GetTriangle(0, triangle, nullptr);
    ExpectNear(triangle[0], Vector3f(9, -1, 1));
    box->SetRadius(2);
    box->GetTriangle(0, triangle, nullptr);
    ExpectNear(triangle[0], Vector3f(8, -2, 2));
    // Here the box is written through the reference GetBox returns, with no setter involved. The
    // cache must therefore count as outdated once that reference has been handed out.
    box->GetBox().Center = Vector3f(0, 0, 0);
    box->GetTriangle(0, triangle, nullptr);
    ExpectNear(triangle[0], Vector3f(-2, -2, 2));
    ObjectPointer<BoxBV> other = new BoxBV(true);
    box->CopyFrom(other);
    box->GetTriangle(0, triangle, nullptr);
    ExpectNear(triangle[0], Vector3f(-1, -1, 1));
    other->SetCenter(Vector3f(4, 0, 0));
    // The boxes cover x from -1 to 1 and from 3 to 5, so the merged box runs from -1 to 5. Corner
    // x = -1 is the same before and after the merge; it is the corner at x = 5, read from triangle
    // 1, that proves the cache was refreshed.
    box->GrowToContain(other);
    box->GetTriangle(0, triangle, nullptr);
    ExpectNear(triangle[0], Vector3f(-1, -1, 1));
    box->GetTriangle(1, triangle, nullptr);
    ExpectNear(triangle[1], Vector3f(5, -1, 1));
}

// The reach of a box along three axes and the merge of two aligned boxes, summed axis by
// axis as the formulas read: the results must match these sums to the bit, whatever the
// boxes (skewed axes, negative, zero, huge or missing extents).
Vector3f ReachByAxis(const Box3f& b, const Vector3f axes[3]) {
    Vector3f reach;
    for (int k = 0; k < 3; ++k) {
        float sum = 0.0f;
        // Float addition is not associative, so the order of j and the product taken inside fabs
        // are part of the expected result; rearranging them could change the last bits.
        for (int j = 0; j < 3; ++j) sum += std::fabs(b.Extent[j] * b.Axis[j].Dot(axes[k]));
        reach[k] = sum;
    }
    return reach;
}

// Both boxes are projected on the axes of a, relative to the midpoint of the centers. For unit
// boxes at x = 0 and x = 4 the midpoint is 2, the intervals are [-3,-1] and [1,3], and the merged
// box has center 2 and extent 3. The axes are those of a, copied with it.
Box3f MergeByAxis(const Box3f& a, const Box3f& other) {
    const Vector3f start = (a.Center + other.Center) * 0.5f;
    Box3f merged = a;
    Vector3f center = start;
    for (int k = 0; k < 3; ++k) {
        float low = 0.0f, high = 0.0f;
        for (const Box3f* b : {&a, &other}) {
            const float middle = (b->Center - start).Dot(a.Axis[k]);
            float reach = 0.0f;
            for (int j = 0; j < 3; ++j)
                reach += std::fabs(b->Extent[j] * b->Axis[j].Dot(a.Axis[k]));
            // Comparisons with NaN are false, so a box whose reach is NaN leaves low and high as
            // they were. Rewriting these with min or max calls could change that outcome.
            if (middle - reach < low) low = middle - reach;
            if (middle + reach > high) high = middle + reach;
        }
        center += a.Axis[k] * (0.5f * (low + high));
        merged.Extent[k] = 0.5f * (high - low);
    }
    merged.Center = center;
    return merged;
}

// Comparing bytes lets a NaN match an identical NaN, which == would never do, and it tells 0 from
// -0.
bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

TEST(BoundingVolumeTest, ReachAndAlignedMergeMatchTheAxisByAxisSumsToTheBit) {
    const float nan = std::nanf("");
    const Vector3f turned(0.8f, 0.6f, 0.0f), across(-0.6f, 0.8f, 0.0f), up(0, 0, 1);
    const Vector3f skewed(0.7071f, 0.7072f, 0.001f);
    // The boxes are chosen for awkward arithmetic: axes that are not orthogonal, negative and zero
    // extents, very large and very small sizes, a NaN. Merging the last one with itself adds
    // FLT_MAX to FLT_MAX, which overflows to infinity before the halving.
    const Box3f boxes[] = {
        Box3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), up, 1, 2, 3),
        Box3f(Vector3f(3.1f, -2.7f, 0.3f), turned, across, up, 0.5f, 0.25f, 4),
        Box3f(Vector3f(-1e6f, 1e-6f, 7), skewed, across, up, -2, 0, 1e30f),
        Box3f(Vector3f(0.1f, 0.2f, 0.3f), turned, skewed, Vector3f(0.1f, -0.2f, 0.97f), 1e-20f, 3,
              0.125f),
        Box3f(Vector3f(5, 5, 5), Vector3f(1, 0, 0), Vector3f(0, 1, 0), up, nan, 1, 1),
        Box3f(Vector3f(FLT_MAX, 0, -FLT_MAX), turned, across, up, FLT_MAX, 1, 2),
    };
    for (const Box3f& a : boxes) {
        Vector3f reach;
        BoxBV::GetReach(a, a.Axis, reach);
        const Vector3f expected = ReachByAxis(a, a.Axis);
        EXPECT_TRUE(SameBits(&reach, &expected, sizeof reach));
        // Each box is also paired with itself, giving 36 ordered pairs; order matters because the
        // axes come from the first box.
        for (const Box3f& b : boxes) {
            BoxBV::GetReach(b, a.Axis, reach);
            const Vector3f crossed = ReachByAxis(b, a.Axis);
            EXPECT_TRUE(SameBits(&reach, &crossed, sizeof reach));

            // Both are flagged as aligned although some axes are turned. The flag selects the
            // merge that keeps the axes of the growing box, the one MergeByAxis models.
            ObjectPointer<BoxBV> grown = new BoxBV(a, true);
            ObjectPointer<BoxBV> other = new BoxBV(b, true);
            grown->GrowToContain(other);
            const Box3f merged = MergeByAxis(a, b);
            const Box3f& got = grown->GetBox();
            EXPECT_TRUE(SameBits(&got.Center, &merged.Center, sizeof merged.Center));
            EXPECT_TRUE(SameBits(got.Extent, merged.Extent, sizeof merged.Extent));
            EXPECT_TRUE(SameBits(got.Axis, a.Axis, sizeof a.Axis));
        }
    }
}

TEST(BoundingVolumeTest, SphereFitTransformAndMerge) {
    ObjectPointer<SphereBV> sphere = new SphereBV;
    // The center is the average of the points, (0,1,0), not the middle of their box, (0,1.5,0).
    // The farthest point, (0,3,0), is 2 away and sets the radius.
    sphere->ComputeFromData(Points({{1, 0, 0}, {-1, 0, 0}, {0, 3, 0}}));
    ExpectNear(sphere->GetCenter(), Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 2.0f);
    // No points must not lead to a division by zero: the result is a sphere of radius 0 placed at
    // FLT_MAX. It also overwrites the earlier fit completely.
    sphere->ComputeFromData(Points({}));
    ExpectNear(sphere->GetCenter(), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(sphere->GetRadius(), 0.0f);

    Transformation t;
    t.SetScale(Vector3f(2, 3, 1));
    ObjectPointer<SphereBV> unit = new SphereBV(Sphere3f(Vector3f(0, 0, 0), 1));
    unit->TransformBy(t, sphere);
    // A sphere cannot stretch by axis, so the largest factor, 3, scales the radius of 1.
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 3.0f);

    struct Case {
        Sphere3f other;
        Sphere3f expected;
    };
    // The cases are apart, enclosing and enclosed. Apart, the spheres span x from -1 to 5, so the
    // center is 2 and the radius 3. In the last, 0.2 + 0.5 = 0.7 is below 1, so the growing sphere
    // stays unchanged.
    const Case cases[] = {
        {{Vector3f(4, 0, 0), 1}, {Vector3f(2, 0, 0), 3}},
        {{Vector3f(0, 0, 0), 5}, {Vector3f(0, 0, 0), 5}},
        {{Vector3f(0.2f, 0, 0), 0.5f}, {Vector3f(0, 0, 0), 1}},
    };
    for (const Case& c : cases) {
        ObjectPointer<SphereBV> grown = new SphereBV(Sphere3f(Vector3f(0, 0, 0), 1));
        ObjectPointer<SphereBV> other = new SphereBV(c.other);
        grown->GrowToContain(other);
        ExpectNear(grown->GetCenter(), c.expected.Center);
        EXPECT_FLOAT_EQ(grown->GetRadius(), c.expected.Radius);
    }
}

TEST(BoundingVolumeTest, MixedKindsUseTheEnclosingShapeNeverAReinterpretation) {
    ObjectPointer<BoxBV> box = new BoxBV(
        Box3f(Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1, 2, 2),
        true);
    ObjectPointer<SphereBV> sphere = new SphereBV(Sphere3f(Vector3f(10, 0, 0), 1));
    ObjectPointer<SphereBV> fromBox = new SphereBV;
    // The sphere must reach the corners of the box: sqrt(1 + 4 + 4) = 3 around the same center.
    fromBox->CopyFrom(box);
    ExpectNear(fromBox->GetCenter(), Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(fromBox->GetRadius(), 3.0f);
    box->GrowToContain(sphere);
    // The sphere ends at x = 11 and the old box began at x = 0. Points just inside both ends show
    // that the grown box covers the sphere and has lost nothing of its former self.
    EXPECT_TRUE(box->Contains(Vector3f(10.99f, 0, 0)));
    EXPECT_TRUE(box->Contains(Vector3f(0.01f, 1.99f, 0)));
    // Both call orders are tested, since each kind has to handle the other as its argument.
    EXPECT_TRUE(box->TestIntersection(sphere));
    EXPECT_TRUE(sphere->TestIntersection(box));
    // A box carried into a sphere result: the sphere encloses the carried box.
    Transformation t;
    t.SetTranslate(Vector3f(0, 5, 0));
    ObjectPointer<SphereBV> carried = new SphereBV;
    ObjectPointer<BoxBV> unit = new BoxBV(true);
    unit->TransformBy(t, carried);
    ExpectNear(carried->GetCenter(), Vector3f(0, 5, 0));
    // The corners of the unit box are sqrt(3) from its center, and moving it does not change that.
    EXPECT_NEAR(carried->GetRadius(), std::sqrt(3.0f), 1e-5f);
}

}  // namespace
}  // namespace QOR

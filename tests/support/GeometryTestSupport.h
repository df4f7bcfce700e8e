// Helpers for tests of the intersection, containment and distance queries: seeded random
// points, boxes, spheres, segments, triangles and rotations, and brute-force reference answers computed in double
// from corner points (a separating-axis test over explicit candidate axes, the distance
// from a point to a box), and the first contact of moving shapes found by sampling in time.
#pragma once

#include "math/Box3.h"
#include "math/Matrix3.h"
#include "math/Segment3.h"
#include "math/Sphere3.h"
#include "math/Triangle3.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace QOR::Test {

class Random {
public:
    explicit Random(unsigned seed) : m_engine(seed) {}

    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(m_engine);
    }

    Vector3f Point(float range) {
        // One draw a statement: the arguments of a call are evaluated in no fixed order.
        const float x = Uniform(-range, range);
        const float y = Uniform(-range, range);
        const float z = Uniform(-range, range);
        return Vector3f(x, y, z);
    }

    Vector3f UnitVector() {
        for (;;) {
            const Vector3f v = Point(1.0f);
            const float length = v.Length();
            if (length > 0.2f && length <= 1.0f) return v * (1.0f / length);
        }
    }

    // A proper rotation, as three orthonormal columns.
    void Rotation(Vector3f axis[3]) {
        const Vector3f axis0 = UnitVector();
        const float angle = Uniform(-3.14159f, 3.14159f);
        const Matrix3f m(axis0, angle);
        for (int i = 0; i < 3; ++i) axis[i] = m.GetColumn(i);
    }

    Box3f Box(float centerRange, float minExtent, float maxExtent) {
        Box3f box;
        box.Center = Point(centerRange);
        Rotation(box.Axis);
        for (float& e : box.Extent) e = Uniform(minExtent, maxExtent);
        return box;
    }

    Sphere3f Sphere(float centerRange, float minRadius, float maxRadius) {
        const Vector3f center = Point(centerRange);
        const float radius = Uniform(minRadius, maxRadius);
        return Sphere3f(center, radius);
    }

    Segment3f Segment(float range) {
        const Vector3f center = Point(range);
        const Vector3f direction = UnitVector();
        const float extent = Uniform(0.0f, range);
        return Segment3f(center, direction, extent);
    }

    Triangle3f Triangle(float range) {
        const Vector3f centre = Point(range);
        const Vector3f v0 = centre + Point(range * 0.5f);
        const Vector3f v1 = centre + Point(range * 0.5f);
        const Vector3f v2 = centre + Point(range * 0.5f);
        return Triangle3f(v0, v1, v2);
    }

private:
    std::mt19937 m_engine;
};

struct Vec3d {
    double x, y, z;
};

inline Vec3d ToD(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(double s, Vec3d a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d Cross(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3d a) { return std::sqrt(Dot(a, a)); }
// Distance in double between two points.
inline double Distance(const Vector3f& a, const Vector3f& b) { return Length(ToD(a) - ToD(b)); }

inline std::vector<Vec3d> Corners(const Box3f& box) {
    std::vector<Vec3d> corners;
    for (int i = 0; i < 8; ++i) {
        Vec3d p = ToD(box.Center);
        for (int j = 0; j < 3; ++j)
            p = p + ((i >> j & 1) ? 1.0 : -1.0) * double(box.Extent[j]) * ToD(box.Axis[j]);
        corners.push_back(p);
    }
    return corners;
}

enum class Overlap {
    Separated,
    Overlapping,
    Ambiguous  // within the margin of touching: no reference answer
};

// Separating-axis test of two convex point sets over the given axes (each normalised
// here; near-zero axes skipped). Overlapping needs every axis to overlap by more than the
// margin; Separated needs a gap of more than the margin on some axis.
inline Overlap SeparatingAxes(const std::vector<Vec3d>& a, const std::vector<Vec3d>& b,
                              const std::vector<Vec3d>& axes, double margin) {
    bool ambiguous = false;
    for (Vec3d axis : axes) {
        const double length = Length(axis);
        if (length < 1e-6) continue;
        axis = (1.0 / length) * axis;
        double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
        for (const Vec3d& p : a) {
            minA = std::min(minA, Dot(axis, p));
            maxA = std::max(maxA, Dot(axis, p));
        }
        for (const Vec3d& p : b) {
            minB = std::min(minB, Dot(axis, p));
            maxB = std::max(maxB, Dot(axis, p));
        }
        const double gap = std::max(minB - maxA, minA - maxB);
        if (gap > margin) return Overlap::Separated;
        if (gap > -margin) ambiguous = true;
    }
    return ambiguous ? Overlap::Ambiguous : Overlap::Overlapping;
}

// Distance from a point to a solid box, in double.
inline double DistanceToBox(const Vector3f& point, const Box3f& box) {
    const Vec3d diff = ToD(point) - ToD(box.Center);
    double sq = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double excess = std::fabs(Dot(diff, ToD(box.Axis[i]))) - box.Extent[i];
        if (excess > 0.0) sq += excess * excess;
    }
    return std::sqrt(sq);
}

inline Box3f Moved(Box3f box, const Vector3f& velocity, float t) {
    box.Center = box.Center + t * velocity;
    return box;
}

// The first contact of two moving shapes, found by sampling their gap (distance, negative
// while they overlap) at steps + 1 times evenly spread over [0, tmax].
struct SampledContact {
    int first = -1;          // the first sample that overlaps by more than 1e-4, or -1
    bool ambiguous = false;  // a sample before it came within the margin of touching

    // A computed contact time agrees when it is no later than the first overlapping sample
    // and, unless a sample was too close to call, no earlier than the sample before it.
    ::testing::AssertionResult Admits(float time, float tmax, int steps) const {
        const float latest = tmax * float(first) / steps + 1e-4f;
        if (!(time <= latest))
            return ::testing::AssertionFailure() << "contact at " << time << ", after " << latest;
        if (!ambiguous && first > 0) {
            const float earliest = tmax * float(first - 1) / steps - 1e-4f;
            if (!(time >= earliest))
                return ::testing::AssertionFailure()
                       << "contact at " << time << ", before " << earliest;
        }
        return ::testing::AssertionSuccess();
    }
};

// Samples gap(t) for shapes moving apart at `relativeVelocity`: between two samples the gap
// can dip by at most half a step's relative motion, which sets the margin.
template <class Gap>
SampledContact SampleContact(float tmax, int steps, const Vector3f& relativeVelocity, Gap gap) {
    const double margin = 1e-4 + 0.5 * relativeVelocity.Length() * tmax / steps;
    SampledContact contact;
    for (int k = 0; k <= steps && contact.first < 0; ++k) {
        const double g = gap(tmax * float(k) / steps);
        if (g < -1e-4)
            contact.first = k;
        else if (g < margin)
            contact.ambiguous = true;
    }
    return contact;
}

}  // namespace QOR::Test

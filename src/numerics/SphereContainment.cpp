/*
 * Each function does its arithmetic on squared distances and takes square roots only for the final
 * result or where a square would leave the float range. ContSphereAverage runs two passes over the
 * points, and MergeSpheres calls itself once on rescaled spheres when a frame is needed.
 */
#include "numerics/SphereContainment.h"

#include "numerics/ScaleFrame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace QOR {

bool InSphere(const Vector3f& point, const Sphere3f& sphere) {
    const Vector3f diff = point - sphere.Center;
    return diff.Length() <= sphere.Radius;  // the square root of the squared length, overflow-safe
}

Sphere3f ContSphereAverage(int count, const Vector3f* points) {
    if (count <= 0 || points == nullptr) return Sphere3f(Vector3f::ZERO, 0.0f);

    Vector3f center = points[0];
    for (int i = 1; i < count; ++i) center += points[i];
    center *= 1.0f / static_cast<float>(count);

    float radiusSquared = 0.0f;
    for (int i = 0; i < count; ++i) {
        // Squares order the same way as lengths, so a single root at the end is enough.
        const float lengthSquared = (points[i] - center).SquaredLength();
        if (lengthSquared > radiusSquared) radiusSquared = lengthSquared;
    }
    if (radiusSquared <= FLT_MAX) return Sphere3f(center, std::sqrt(radiusSquared));
    // The squares overflowed: the largest length itself.
    float radius = 0.0f;
    for (int i = 0; i < count; ++i) radius = std::max(radius, (points[i] - center).Length());
    return Sphere3f(center, radius);
}

Sphere3f MergeSpheres(const Sphere3f& sphere0, const Sphere3f& sphere1) {
    // Spheres whose squared distances would overflow or underflow are merged in a frame.
    const ScaleFrame frame(sphere0.Center, ScaleFrame::Size(sphere0.Center, {sphere1.Center},
                                                            {sphere0.Radius, sphere1.Radius}));
    if (!frame.IsIdentity()) {
        const Sphere3f merged =
            MergeSpheres(Sphere3f(frame.In(sphere0.Center), frame.In(sphere0.Radius)),
                         Sphere3f(frame.In(sphere1.Center), frame.In(sphere1.Radius)));
        return Sphere3f(frame.Out(merged.Center), frame.Out(merged.Radius));
    }
    const Vector3f diff = sphere1.Center - sphere0.Center;
    const float lengthSquared = diff.SquaredLength();
    const float radiusDiff = sphere1.Radius - sphere0.Radius;
    // The centre distance is at most the difference of the radii exactly when the larger sphere
    // holds the smaller. With radii 1 and 5 and centres 3 apart, 9 <= 16 answers sphere1.
    if (lengthSquared <= radiusDiff * radiusDiff) return radiusDiff >= 0.0f ? sphere1 : sphere0;

    const float length = std::sqrt(lengthSquared);
    Sphere3f sphere;
    // Guards the division by a tiny length; the first centre then serves for both.
    if (length > 1e-6f) {
        // Places the centre midway between the two far ends. Radii 1 and 3 at distance 4 give 6 /
        // 8 = 0.75, so 3 units along, and radius 4 spans -1 to 7.
        const float coefficient = (length + radiusDiff) / (2.0f * length);
        sphere.Center = sphere0.Center + coefficient * diff;
    } else {
        sphere.Center = sphere0.Center;
    }
    sphere.Radius = 0.5f * (length + sphere0.Radius + sphere1.Radius);
    return sphere;
}

}  // namespace QOR

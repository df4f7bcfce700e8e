/*
 * Turns an oriented box into eight corners and six outward face planes, then answers which of them
 * count and on which side of a plane they lie. A box that is thin along an axis is treated as a
 * rectangle, and the side tests go through the same corner selection, so they see only that
 * rectangle.
 */
#include "scene/SortBoxGeometry.h"

#include <cmath>

namespace QOR::SortBoxGeometry {

SortBox MakeSortBox(const Box3f& box) {
    SortBox sort;
    sort.Center = box.Center;
    for (int k = 0; k < 8; ++k) {
        Vector3f corner = box.Center;
        for (int m = 0; m < 3; ++m) {
            // Bit m of k picks the side along axis m: corner 5 (binary 101) is plus on axes 0 and
            // 2, minus on axis 1.
            const float sign = (k >> m) & 1 ? 1.0f : -1.0f;
            corner = corner + (sign * box.Extent[m]) * box.Axis[m];
        }
        sort.Corners[k] = corner;
    }
    for (int m = 0; m < 3; ++m) {
        Vector3f axis = box.Axis[m];
        axis.Normalize();
        sort.Faces[2 * m] = PlaneThrough(axis, sort.Corners[7]);
        // Corner 7 lies on all three plus faces and corner 0 on all three minus faces, so these
        // two fix all six planes.
        sort.Faces[2 * m + 1] = SortPlane{-axis, axis.Dot(sort.Corners[0])};
        if (std::fabs(box.Extent[m]) < EPSILON) sort.FlatAxis = m;
    }
    return sort;
}

int UsedCorners(const SortBox& box, int out[8]) {
    int count = 0;
    for (int k = 0; k < 8; ++k) {
        // With FlatAxis 1 this keeps corners 0, 1, 4 and 5.
        if (box.FlatAxis < 0 || !((k >> box.FlatAxis) & 1)) out[count++] = k;
    }
    return count;
}

int UsedEdges(const SortBox& box, int out[12]) {
    int count = 0;
    for (int e = 0; e < 12; ++e) {
        const int bit = box.FlatAxis < 0 ? 0 : 1 << box.FlatAxis;
        if (!((EDGES[e][0] | EDGES[e][1]) & bit)) out[count++] = e;
    }
    return count;
}

int UsedFaces(const SortBox& box, int out[6]) {
    if (box.FlatAxis >= 0) {
        out[0] = 2 * box.FlatAxis;
        out[1] = 2 * box.FlatAxis + 1;
        return 2;
    }
    for (int f = 0; f < 6; ++f) out[f] = f;
    return 6;
}

bool IsNonPositive(const SortBox& box, const SortPlane& plane, int skip) {
    int used[8];
    const int count = UsedCorners(box, used);
    for (int i = 0; i < count; ++i) {
        if (used[i] == skip) continue;
        const float d = plane.Distance(box.Corners[used[i]]);
        if (!(d <= 0.0f || std::fabs(d) < EPSILON)) return false;
    }
    return true;
}

bool IsNonNegative(const SortBox& box, const SortPlane& plane, int skip) {
    int used[8];
    const int count = UsedCorners(box, used);
    for (int i = 0; i < count; ++i) {
        if (used[i] == skip) continue;
        const float d = plane.Distance(box.Corners[used[i]]);
        if (!(d >= 0.0f || std::fabs(d) < EPSILON)) return false;
    }
    return true;
}

bool Contains(const SortBox& box, const Vector3f& point) {
    if (box.FlatAxis >= 0) return false;
    for (const SortPlane& face : box.Faces) {
        if (!(face.Distance(point) < 0.0f)) return false;
    }
    return true;
}

int CountPointsInside(const SortBox& box, const SortBox& other) {
    int count = 0;
    // All eight corners are tested, so a flat box's coinciding corners count twice.
    for (const Vector3f& corner : other.Corners) count += Contains(box, corner) ? 1 : 0;
    return count + (Contains(box, other.Center) ? 1 : 0);
}

}  // namespace QOR::SortBoxGeometry

// SortBoxGeometry: the box geometry the transparency sorter works with: building a sort box,
// the corners, edges and faces a box uses (all of them, or those of the rectangle of a flat
// box), planes through points and the side tests with their 2^-23 tolerance.
#pragma once

#include "math/Box3.h"
#include "scene/TransparencySorter.h"

namespace QOR::SortBoxGeometry {

using SortBox = TransparencySorter::SortBox;
using SortPlane = TransparencySorter::SortPlane;

// 2^-23.
constexpr float EPSILON = 1.1920929e-7f;

// The twelve edges of a box as pairs of corners.
constexpr int EDGES[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

SortBox MakeSortBox(const Box3f& box);

// The plane of a normal through a point.
inline SortPlane PlaneThrough(const Vector3f& normal, const Vector3f& point) {
    return SortPlane{normal, -normal.Dot(point)};
}

// The corners, edges and faces a box uses, written into out; answers their number.
int UsedCorners(const SortBox& box, int out[8]);
int UsedEdges(const SortBox& box, int out[12]);
int UsedFaces(const SortBox& box, int out[6]);

inline Vector3f EdgeDirection(const SortBox& box, int edge) {
    return box.Corners[EDGES[edge][1]] - box.Corners[EDGES[edge][0]];
}

// Whether every used corner (but skip, -1 for none) lies on the non-positive / non-negative
// side of the plane, within 2^-23.
bool IsNonPositive(const SortBox& box, const SortPlane& plane, int skip);
bool IsNonNegative(const SortBox& box, const SortPlane& plane, int skip);

// Whether the point has negative distance to all six faces; a flat box contains no point.
bool Contains(const SortBox& box, const Vector3f& point);
// How many of the other box's nine points (its corners, then its centre) the box contains.
int CountPointsInside(const SortBox& box, const SortBox& other);

}  // namespace QOR::SortBoxGeometry

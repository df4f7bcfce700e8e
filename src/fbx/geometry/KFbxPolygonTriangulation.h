// How one polygon is cut into triangles of its own corners (local corner numbers 0 to n - 1,
// three per triangle, n - 2 triangles, each in the polygon's winding).
//
// The fixed corner pattern alternates between the two ends of the polygon: (0, 1, 2),
// (2, 3, 0), then pairs (previous far corner, near corner, far corner) and (near corner, near
// corner + 1, far corner), the near corner counting up from 3 and the far corner down from
// n - 1. It is right for every convex polygon, but it cuts a concave one across its outside.
// KFbxCutPolygon therefore looks at the corners' positions: a convex polygon gets the fixed
// pattern; a concave polygon that is simple (its edges do not cross or touch) is cut by ear
// clipping in its own plane, so that the triangles cover it without overlap; a polygon that is
// not simple, has no area, names a point that does not exist or is too large to examine keeps
// the fixed pattern.
#pragma once

#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

enum class EFbxPolygonCut {
    eFixedPattern,
    eEarClipping
};

// The fixed pattern for an n-gon into corners (3 x (n - 2) entries; one triangle (0, 1, 2)
// for n <= 3).
void KFbxComputeTriangleCorners(int* corners, int n);

// The largest polygon that is examined for concavity; larger ones keep the fixed pattern.
constexpr int FBX_MAX_EXAMINED_POLYGON = 8192;

// Cuts the polygon whose corner c is point points[cornerPoints[c]] (pointCount points) into
// corners (3 x (n - 2) entries, n >= 3); says which way it was cut.
EFbxPolygonCut KFbxCutPolygon(const KFbxVector4* points, int pointCount, const int* cornerPoints,
                              int n, int* corners);

}  // namespace QOR::Fbx

// Frustum3: a solid view frustum, the truncated pyramid seen from an eye point.
//
// In the frame coordinates (r, u, d) of a point X, r = (X - origin).rVector and likewise
// u and d, the solid is dMin <= d <= dMax, |r| <= rBound d / dMin, |u| <= uBound d / dMin:
// the near face has half extents (rBound, uBound), the far face those times dRatio, and
// the four side faces are planes through the apex. The three directions are unit length
// and mutually perpendicular.
#pragma once

#include "math/Vector3.h"

namespace QOR {

class Frustum3 {
public:
    // Computes the derived values: dRatio = dMax/dMin (the largest float when dMin is 0),
    // mTwoUF = -2 uBound dMax and mTwoRF = -2 rBound dMax.
    Frustum3(const Vector3f& origin, const Vector3f& dVector, const Vector3f& uVector,
             const Vector3f& rVector, float dMin, float dMax, float uBound, float rBound);

    Vector3f origin;
    Vector3f dVector;
    Vector3f uVector;
    Vector3f rVector;
    float dMin;
    float dMax;
    float uBound;
    float rBound;
    float dRatio;
    float mTwoUF;
    float mTwoRF;
};

}  // namespace QOR

/*
 * Derives three values once, at construction; the fields are public, so changing dMin, dMax or a
 * bound later does not update them.
 */
#include "numerics/Frustum3.h"

#include <cfloat>

namespace QOR {

// With dMin 1, dMax 10 and uBound 2, dRatio is 10 and mTwoUF is -40.
Frustum3::Frustum3(const Vector3f& origin_, const Vector3f& dVector_, const Vector3f& uVector_,
                   const Vector3f& rVector_, float dMin_, float dMax_, float uBound_, float rBound_)
    : origin(origin_),
      dVector(dVector_),
      uVector(uVector_),
      rVector(rVector_),
      dMin(dMin_),
      dMax(dMax_),
      uBound(uBound_),
      rBound(rBound_),
      dRatio(dMin_ != 0.0f ? dMax_ / dMin_ : FLT_MAX),
      mTwoUF(-2.0f * uBound_ * dMax_),
      mTwoRF(-2.0f * rBound_ * dMax_) {}

}  // namespace QOR

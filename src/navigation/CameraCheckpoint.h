// CameraCheckpoint: a saved camera: its location, R, U and D axes and its frustum values
// DMin, DMax, UMin, UMax, RMin, RMax, in that order.
#pragma once

#include "math/Vector3.h"

namespace QOR {

struct CameraCheckpoint {
    Vector3f Location;
    Vector3f RVector;
    Vector3f UVector;
    Vector3f DVector;
    float Frustum[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace QOR

// Circle3: a circle in 3D, the intersection of two spheres: centre, two unit vectors U and
// V that span its plane, the plane's unit normal N (U, V, N right-handed), and the radius.
#pragma once

#include "math/Vector3.h"

namespace QOR {

class Circle3 {
public:
    Vector3f Center;
    Vector3f U;
    Vector3f V;
    Vector3f N;
    float Radius = 0.0f;
};

}  // namespace QOR

/*
 * The parts of the frame kept out of line: choosing the scale for sizes outside the window,
 * measuring again in double, and moving segments and triangles into the frame.
 */
#include "numerics/ScaleFrame.h"

#include <algorithm>
#include <cmath>

namespace QOR {

void ScaleFrame::Rescale(double size) {
    if (!(size > 0.0) || !std::isfinite(size)) return;
    int exponent = 0;
    std::frexp(size, &exponent);  // size = m 2^exponent with m in [0.5, 1)
    if (exponent >= -WINDOW && exponent <= WINDOW) return;
    // A size of 2^40 has exponent 41, so the scale 2^-41 brings it to 0.5.
    m_scale = std::ldexp(1.0f, -exponent);
    m_inverse = std::ldexp(1.0f, exponent);
}

double ScaleFrame::SizeInDouble(const Vector3f& origin, std::initializer_list<Vector3f> points,
                                std::initializer_list<float> lengths) {
    // The difference of any two finite floats is finite in double.
    double size = 0.0;
    for (const Vector3f& p : points)
        for (int i = 0; i < 3; ++i)
            size = std::max(size, std::fabs(static_cast<double>(p[i]) - origin[i]));
    for (const float length : lengths) size = std::max(size, std::fabs(double(length)));
    return size;
}

Segment3f ScaleFrame::In(const Segment3f& segment) const {
    Segment3f result(In(segment.Origin), segment.Direction, In(segment.Extent));
    // The constructor is given only origin, direction and extent, so the end points and their flag
    // are carried over separately.
    result.EndPoint0 = In(segment.EndPoint0);
    result.EndPoint1 = In(segment.EndPoint1);
    result.EndPointsSet = segment.EndPointsSet;
    return result;
}

Triangle3f ScaleFrame::In(const Triangle3f& triangle) const {
    return Triangle3f(In(triangle.V[0]), In(triangle.V[1]), In(triangle.V[2]));
}

}  // namespace QOR

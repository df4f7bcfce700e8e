#include "numerics/ScaleFrame.h"

#include <algorithm>
#include <cmath>

namespace QOR {

namespace {

// Sizes inside [2^-kWindow, 2^kWindow] keep the identity frame: their fourth powers stay
// normal floats.
constexpr int kWindow = 30;

}  // namespace

ScaleFrame::ScaleFrame(const Vector3f& origin, double size) : m_origin(origin) {
    if (!(size > 0.0) || !std::isfinite(size)) return;
    int exponent = 0;
    std::frexp(size, &exponent);  // size = m 2^exponent with m in [0.5, 1)
    if (exponent >= -kWindow && exponent <= kWindow) return;
    m_scale = std::ldexp(1.0f, -exponent);
    m_inverse = std::ldexp(1.0f, exponent);
}

double ScaleFrame::Size(const Vector3f& origin, std::initializer_list<Vector3f> points,
                        std::initializer_list<float> lengths) {
    double size = 0.0;
    for (const Vector3f& p : points)
        for (int i = 0; i < 3; ++i)
            size = std::max(size, std::fabs(static_cast<double>(p[i]) - origin[i]));
    for (const float length : lengths)
        size = std::max(size, std::fabs(static_cast<double>(length)));
    return size;
}

double ScaleFrame::Size(const Vector3f& origin, const Triangle3f& triangle) {
    return Size(origin, {triangle.V[0], triangle.V[1], triangle.V[2]});
}

double ScaleFrame::Size(const Vector3f& origin, const Segment3f& segment) {
    return Size(origin, {segment.Origin}, {segment.Extent});
}

Segment3f ScaleFrame::In(const Segment3f& segment) const {
    Segment3f result(In(segment.Origin), segment.Direction, In(segment.Extent));
    result.EndPoint0 = In(segment.EndPoint0);
    result.EndPoint1 = In(segment.EndPoint1);
    result.EndPointsSet = segment.EndPointsSet;
    return result;
}

Triangle3f ScaleFrame::In(const Triangle3f& triangle) const {
    return Triangle3f(In(triangle.V[0]), In(triangle.V[1]), In(triangle.V[2]));
}

}  // namespace QOR

#include "numerics/PointCovariance.h"

#include "numerics/ScaleFrame.h"

#include <algorithm>
#include <cmath>

namespace QOR {

PointCovariance PointCovariance::Compute(int count, const Vector3f* points) {
    PointCovariance result;
    result.Mean = points[0];
    for (int i = 1; i < count; ++i) result.Mean += points[i];
    const float invCount = 1.0f / static_cast<float>(count);
    result.Mean *= invCount;

    // The offsets are taken into a frame about the mean when their squares would leave the
    // normal floats; the identity frame keeps the plain sums.
    double size = 0.0;
    for (int i = 0; i < count; ++i)
        size = std::max(size, ScaleFrame::Size(result.Mean, {points[i]}));
    const ScaleFrame frame(result.Mean, size);
    result.Scale = frame.GetScale();

    float sumXX = 0.0f, sumXY = 0.0f, sumXZ = 0.0f;
    float sumYY = 0.0f, sumYZ = 0.0f, sumZZ = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Vector3f d = frame.IsIdentity() ? points[i] - result.Mean : frame.In(points[i]);
        sumXX += d.x * d.x;
        sumXY += d.x * d.y;
        sumXZ += d.x * d.z;
        sumYY += d.y * d.y;
        sumYZ += d.y * d.z;
        sumZZ += d.z * d.z;
    }
    result.XX = sumXX * invCount;
    result.XY = sumXY * invCount;
    result.XZ = sumXZ * invCount;
    result.YY = sumYY * invCount;
    result.YZ = sumYZ * invCount;
    result.ZZ = sumZZ * invCount;
    return result;
}

}  // namespace QOR

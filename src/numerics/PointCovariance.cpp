#include "numerics/PointCovariance.h"

namespace QOR {

PointCovariance PointCovariance::Compute(int count, const Vector3f* points) {
    PointCovariance result;
    result.Mean = points[0];
    for (int i = 1; i < count; ++i) result.Mean += points[i];
    const float invCount = 1.0f / static_cast<float>(count);
    result.Mean *= invCount;

    float sumXX = 0.0f, sumXY = 0.0f, sumXZ = 0.0f;
    float sumYY = 0.0f, sumYZ = 0.0f, sumZZ = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Vector3f d = points[i] - result.Mean;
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

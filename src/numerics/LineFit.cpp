#include "numerics/LineFit.h"

#include "numerics/EigenSolver.h"

namespace QOR
{

Line3f LeastSquaresLineFit(int count, const Vector3f* points)
{
    if (count <= 0 || points == nullptr)
        count = 0;

    Vector3f origin = Vector3f::ZERO;
    float sumXX = 0.0f, sumXY = 0.0f, sumXZ = 0.0f;
    float sumYY = 0.0f, sumYZ = 0.0f, sumZZ = 0.0f;
    if (count > 0)
    {
        const float invCount = 1.0f / static_cast<float>(count);
        origin = points[0];
        for (int i = 1; i < count; ++i)
            origin += points[i];
        origin *= invCount;

        for (int i = 0; i < count; ++i)
        {
            const Vector3f d = points[i] - origin;
            sumXX += d.x * d.x;
            sumXY += d.x * d.y;
            sumXZ += d.x * d.z;
            sumYY += d.y * d.y;
            sumYZ += d.y * d.z;
            sumZZ += d.z * d.z;
        }
        sumXX *= invCount;
        sumXY *= invCount;
        sumXZ *= invCount;
        sumYY *= invCount;
        sumYZ *= invCount;
        sumZZ *= invCount;
    }

    // The smallest eigenvalue of this matrix belongs to the direction of greatest spread.
    EigenSolver solver(3);
    solver(0, 0) = sumYY + sumZZ;
    solver(0, 1) = -sumXY;
    solver(0, 2) = -sumXZ;
    solver(1, 0) = -sumXY;
    solver(1, 1) = sumXX + sumZZ;
    solver(1, 2) = -sumYZ;
    solver(2, 0) = -sumXZ;
    solver(2, 1) = -sumYZ;
    solver(2, 2) = sumXX + sumYY;
    solver.SolveDecreasing3();

    Vector3f direction;
    solver.GetEigenvector(2, direction);
    return Line3f(origin, direction);
}

}  // namespace QOR

#include "numerics/GaussianBoxFit.h"

#include "numerics/EigenSolver.h"

namespace QOR
{

Box3f GaussianBoxFit(int count, const Vector3f* points)
{
    Box3f box(Vector3f::ZERO, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1.0f, 1.0f,
              1.0f);
    if (count <= 0 || points == nullptr)
    {
        box.Extent[0] = box.Extent[1] = box.Extent[2] = 0.0f;
        return box;
    }

    box.Center = points[0];
    for (int i = 1; i < count; ++i)
        box.Center += points[i];
    const float invCount = 1.0f / static_cast<float>(count);
    box.Center *= invCount;

    float sumXX = 0.0f, sumXY = 0.0f, sumXZ = 0.0f;
    float sumYY = 0.0f, sumYZ = 0.0f, sumZZ = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f d = points[i] - box.Center;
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

    EigenSolver solver(3);
    solver(0, 0) = sumXX;
    solver(0, 1) = sumXY;
    solver(0, 2) = sumXZ;
    solver(1, 0) = sumXY;
    solver(1, 1) = sumYY;
    solver(1, 2) = sumYZ;
    solver(2, 0) = sumXZ;
    solver(2, 1) = sumYZ;
    solver(2, 2) = sumZZ;
    solver.SolveIncreasing3();

    for (int i = 0; i < 3; ++i)
    {
        box.Extent[i] = solver.GetEigenvalue(i);
        solver.GetEigenvector(i, box.Axis[i]);
    }
    return box;
}

}  // namespace QOR

#include "numerics/IntrBox3Box3.h"

#include <cfloat>
#include <cmath>

namespace QOR
{

namespace
{

// |Ai . Bj| above this means a pair of axes is parallel, and their cross products carry no
// information (they vanish up to rounding).
constexpr float kParallelCutoff = 1.0f - 1e-6f;

}  // namespace

bool IntrBox3Box3::Test()
{
    const Vector3f* A = m_box0.Axis;
    const Vector3f* B = m_box1.Axis;
    const float* EA = m_box0.Extent;
    const float* EB = m_box1.Extent;
    const Vector3f D = m_box1.Center - m_box0.Center;

    float C[3][3];
    float absC[3][3];
    float AD[3];
    bool parallel = false;

    // Axes A0, A1, A2.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            C[i][j] = A[i].Dot(B[j]);
            absC[i][j] = std::fabs(C[i][j]);
            if (absC[i][j] > kParallelCutoff)
                parallel = true;
        }
        AD[i] = A[i].Dot(D);
        const float r0 = EA[i];
        const float r1 = EB[0] * absC[i][0] + EB[1] * absC[i][1] + EB[2] * absC[i][2];
        if (std::fabs(AD[i]) > r0 + r1)
            return false;
    }

    // Axes B0, B1, B2.
    for (int j = 0; j < 3; ++j)
    {
        const float r0 = EA[0] * absC[0][j] + EA[1] * absC[1][j] + EA[2] * absC[2][j];
        const float r1 = EB[j];
        if (std::fabs(B[j].Dot(D)) > r0 + r1)
            return false;
    }

    if (parallel)
        return true;

    // Axes Ai x Bj.
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float r = std::fabs(AD[i2] * C[i1][j] - AD[i1] * C[i2][j]);
            const float r0 = EA[i1] * absC[i2][j] + EA[i2] * absC[i1][j];
            const float r1 = EB[j1] * absC[i][j2] + EB[j2] * absC[i][j1];
            if (r > r0 + r1)
                return false;
        }
    }
    return true;
}

bool IntrBox3Box3::Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    if (velocity0 == velocity1)
    {
        if (Test())
        {
            m_contactTime = 0.0f;
            return true;
        }
        return false;
    }

    const Vector3f* A = m_box0.Axis;
    const Vector3f* B = m_box1.Axis;
    const float* EA = m_box0.Extent;
    const float* EB = m_box1.Extent;
    const Vector3f D = m_box1.Center - m_box0.Center;
    const Vector3f W = velocity1 - velocity0;

    float C[3][3];
    float absC[3][3];
    float AD[3];
    float AW[3];
    bool parallel = false;

    m_contactTime = 0.0f;
    float tlast = FLT_MAX;

    // Axes A0, A1, A2.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            C[i][j] = A[i].Dot(B[j]);
            absC[i][j] = std::fabs(C[i][j]);
            if (absC[i][j] > kParallelCutoff)
                parallel = true;
        }
        AD[i] = A[i].Dot(D);
        AW[i] = A[i].Dot(W);
        const float min0 = -EA[i];
        const float max0 = +EA[i];
        const float radius = EB[0] * absC[i][0] + EB[1] * absC[i][1] + EB[2] * absC[i][2];
        const float min1 = AD[i] - radius;
        const float max1 = AD[i] + radius;
        if (IsSeparated(min0, max0, min1, max1, AW[i], tmax, m_contactTime, tlast))
            return false;
    }

    // Axes B0, B1, B2.
    for (int j = 0; j < 3; ++j)
    {
        const float radius = EA[0] * absC[0][j] + EA[1] * absC[1][j] + EA[2] * absC[2][j];
        const float min0 = -radius;
        const float max0 = +radius;
        const float center = B[j].Dot(D);
        const float min1 = center - EB[j];
        const float max1 = center + EB[j];
        const float speed = W.Dot(B[j]);
        if (IsSeparated(min0, max0, min1, max1, speed, tmax, m_contactTime, tlast))
            return false;
    }

    if (parallel)
        return true;

    // Axes Ai x Bj.
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float radius0 = EA[i1] * absC[i2][j] + EA[i2] * absC[i1][j];
            const float min0 = -radius0;
            const float max0 = +radius0;
            const float center = AD[i2] * C[i1][j] - AD[i1] * C[i2][j];
            const float radius1 = EB[j1] * absC[i][j2] + EB[j2] * absC[i][j1];
            const float min1 = center - radius1;
            const float max1 = center + radius1;
            const float speed = AW[i2] * C[i1][j] - AW[i1] * C[i2][j];
            if (IsSeparated(min0, max0, min1, max1, speed, tmax, m_contactTime, tlast))
                return false;
        }
    }
    return true;
}

bool IntrBox3Box3::IsSeparated(float min0, float max0, float min1, float max1, float speed,
                               float tmax, float& tfirst, float& tlast)
{
    float t;
    if (max1 < min0)
    {
        // Interval 1 lies below interval 0: it must move up to meet it.
        if (speed <= 0.0f)
            return true;
        const float inv = 1.0f / speed;
        t = (min0 - max1) * inv;
        if (t > tfirst)
            tfirst = t;
        if (tfirst > tmax)
            return true;
        t = (max0 - min1) * inv;
        if (t < tlast)
            tlast = t;
        return tfirst > tlast;
    }
    if (max0 < min1)
    {
        // Interval 1 lies above interval 0: it must move down to meet it.
        if (speed >= 0.0f)
            return true;
        const float inv = 1.0f / speed;
        t = (max0 - min1) * inv;
        if (t > tfirst)
            tfirst = t;
        if (tfirst > tmax)
            return true;
        t = (min0 - max1) * inv;
        if (t < tlast)
            tlast = t;
        return tfirst > tlast;
    }

    // The intervals overlap now; they part when interval 1 has crossed interval 0.
    if (speed > 0.0f)
        t = (max0 - min1) / speed;
    else if (speed < 0.0f)
        t = (min0 - max1) / speed;
    else
        return false;
    if (t < tlast)
        tlast = t;
    return tfirst > tlast;
}

}  // namespace QOR

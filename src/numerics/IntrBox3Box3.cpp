#include "numerics/IntrBox3Box3.h"

#include <cfloat>
#include <cmath>

namespace QOR {

namespace {

// |Ai . Bj| above this means a pair of axes is parallel, and their cross products carry no
// information (they vanish up to rounding).
constexpr float PARALLEL_CUTOFF = 1.0f - 1e-6f;

// The boxes' axes projected on each other: C[i][j] = Ai . Bj and its magnitude, AD[i] =
// Ai . D with D the centre of box 1 less that of box 0, and whether a pair of axes is
// parallel. Also the radii and centre offsets of both boxes on the 15 candidate axes.
struct Projections {
    Projections(const Box3f& box0, const Box3f& box1)
        : A(box0.Axis),
          B(box1.Axis),
          EA(box0.Extent),
          EB(box1.Extent),
          D(box1.Center - box0.Center) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                C[i][j] = A[i].Dot(B[j]);
                absC[i][j] = std::fabs(C[i][j]);
                if (absC[i][j] > PARALLEL_CUTOFF) parallel = true;
            }
            AD[i] = A[i].Dot(D);
        }
    }

    // The radius of box 1 on the axis Ai, and that of box 0 on the axis Bj.
    float RadiusOfBox1(int i) const {
        return EB[0] * absC[i][0] + EB[1] * absC[i][1] + EB[2] * absC[i][2];
    }
    float RadiusOfBox0(int j) const {
        return EA[0] * absC[0][j] + EA[1] * absC[1][j] + EA[2] * absC[2][j];
    }
    // On the axis Ai x Bj: the radii of box 0 and of box 1, and the projection of a vector
    // v given by its products Ai . v (AD for the centre offset).
    float CrossRadius0(int i, int j) const {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        return EA[i1] * absC[i2][j] + EA[i2] * absC[i1][j];
    }
    float CrossRadius1(int i, int j) const {
        const int j1 = (j + 1) % 3;
        const int j2 = (j + 2) % 3;
        return EB[j1] * absC[i][j2] + EB[j2] * absC[i][j1];
    }
    float CrossProjection(const float (&onA)[3], int i, int j) const {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        return onA[i2] * C[i1][j] - onA[i1] * C[i2][j];
    }

    const Vector3f* A;
    const Vector3f* B;
    const float* EA;
    const float* EB;
    const Vector3f D;
    float C[3][3];
    float absC[3][3];
    float AD[3];
    bool parallel = false;
};

}  // namespace

bool IntrBox3Box3::Test() {
    const Projections p(m_box0, m_box1);

    // Axes A0, A1, A2.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(p.AD[i]) > p.EA[i] + p.RadiusOfBox1(i)) return false;
    }

    // Axes B0, B1, B2.
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(p.B[j].Dot(p.D)) > p.RadiusOfBox0(j) + p.EB[j]) return false;
    }

    if (p.parallel) return true;

    // Axes Ai x Bj.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float r = std::fabs(p.CrossProjection(p.AD, i, j));
            if (r > p.CrossRadius0(i, j) + p.CrossRadius1(i, j)) return false;
        }
    }
    return true;
}

bool IntrBox3Box3::Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) {
    if (velocity0 == velocity1) {
        if (Test()) {
            m_contactTime = 0.0f;
            return true;
        }
        return false;
    }

    const Projections p(m_box0, m_box1);
    const Vector3f W = velocity1 - velocity0;
    float AW[3];
    for (int i = 0; i < 3; ++i) AW[i] = p.A[i].Dot(W);

    m_contactTime = 0.0f;
    float tlast = FLT_MAX;

    // Axes A0, A1, A2.
    for (int i = 0; i < 3; ++i) {
        const float radius = p.RadiusOfBox1(i);
        if (IsSeparated(-p.EA[i], +p.EA[i], p.AD[i] - radius, p.AD[i] + radius, AW[i], tmax,
                        m_contactTime, tlast))
            return false;
    }

    // Axes B0, B1, B2.
    for (int j = 0; j < 3; ++j) {
        const float radius = p.RadiusOfBox0(j);
        const float center = p.B[j].Dot(p.D);
        if (IsSeparated(-radius, +radius, center - p.EB[j], center + p.EB[j], W.Dot(p.B[j]), tmax,
                        m_contactTime, tlast))
            return false;
    }

    if (p.parallel) return true;

    // Axes Ai x Bj.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float radius0 = p.CrossRadius0(i, j);
            const float center = p.CrossProjection(p.AD, i, j);
            const float radius1 = p.CrossRadius1(i, j);
            if (IsSeparated(-radius0, +radius0, center - radius1, center + radius1,
                            p.CrossProjection(AW, i, j), tmax, m_contactTime, tlast))
                return false;
        }
    }
    return true;
}

bool IntrBox3Box3::IsSeparated(float min0, float max0, float min1, float max1, float speed,
                               float tmax, float& tfirst, float& tlast) {
    float t;
    if (max1 < min0) {
        // Interval 1 lies below interval 0: it must move up to meet it.
        if (speed <= 0.0f) return true;
        const float inv = 1.0f / speed;
        t = (min0 - max1) * inv;
        if (t > tfirst) tfirst = t;
        if (tfirst > tmax) return true;
        t = (max0 - min1) * inv;
        if (t < tlast) tlast = t;
        return tfirst > tlast;
    }
    if (max0 < min1) {
        // Interval 1 lies above interval 0: it must move down to meet it.
        if (speed >= 0.0f) return true;
        const float inv = 1.0f / speed;
        t = (max0 - min1) * inv;
        if (t > tfirst) tfirst = t;
        if (tfirst > tmax) return true;
        t = (min0 - max1) * inv;
        if (t < tlast) tlast = t;
        return tfirst > tlast;
    }

    // The intervals overlap now; they part when interval 1 has crossed interval 0.
    if (speed > 0.0f)
        t = (max0 - min1) / speed;
    else if (speed < 0.0f)
        t = (min0 - max1) / speed;
    else
        return false;
    if (t < tlast) tlast = t;
    return tfirst > tlast;
}

}  // namespace QOR

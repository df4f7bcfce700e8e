#include "numerics/IntrBox3Frustum.h"

#include <cmath>

namespace QOR {

namespace {

// The projection of the near face is [min, max]; the far face's is dRatio times that, and
// the frustum's is the hull of both.
void ScaleToFarFace(float ratio, float& min, float& max) {
    if (min < 0.0f) min *= ratio;
    if (max > 0.0f) max *= ratio;
}

}  // namespace

bool IntrBox3Frustum::Test() {
    const Frustum3& F = m_frustum;
    const float* e = m_box.Extent;
    const float n = F.dMin;
    const float f = F.dMax;
    const float u = F.uBound;
    const float r = F.rBound;

    // The box in the frustum's frame (R, U, D).
    const Vector3f diff = m_box.Center - F.origin;
    const float d0 = diff.Dot(F.rVector);
    const float d1 = diff.Dot(F.uVector);
    const float d2 = diff.Dot(F.dVector);

    // Axis D first: it needs only the box axes' view-direction components, and it culls
    // everything in front of the near or beyond the far plane.
    float A[3], B[3], C[3];
    for (int i = 0; i < 3; ++i) C[i] = m_box.Axis[i].Dot(F.dVector);
    float radius = e[0] * std::fabs(C[0]) + e[1] * std::fabs(C[1]) + e[2] * std::fabs(C[2]);
    if (n > d2 + radius || f < d2 - radius) return false;

    float NA[3], NB[3], NC[3];
    float NAmRC[3], NApRC[3], NBmUC[3], NBpUC[3], RBpUA[3], RBmUA[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = m_box.Axis[i].Dot(F.rVector);
        B[i] = m_box.Axis[i].Dot(F.uVector);
        NA[i] = n * A[i];
        NB[i] = n * B[i];
        NC[i] = n * C[i];
        NAmRC[i] = NA[i] - r * C[i];
        NApRC[i] = NA[i] + r * C[i];
        NBmUC[i] = NB[i] - u * C[i];
        NBpUC[i] = NB[i] + u * C[i];
        RBpUA[i] = r * B[i] + u * A[i];
        RBmUA[i] = r * B[i] - u * A[i];
    }

    float dd, p, min, max;

    // Side-face normals: n R - r D, -n R - r D, n U - u D, -n U - u D. The frustum
    // projects on each to [-2 bound dMax, 0].
    radius = e[0] * std::fabs(NAmRC[0]) + e[1] * std::fabs(NAmRC[1]) + e[2] * std::fabs(NAmRC[2]);
    dd = n * d0 - r * d2;
    if (F.mTwoRF > dd + radius || dd > radius) return false;

    radius = e[0] * std::fabs(NApRC[0]) + e[1] * std::fabs(NApRC[1]) + e[2] * std::fabs(NApRC[2]);
    dd = -(n * d0 + r * d2);
    if (F.mTwoRF > dd + radius || dd > radius) return false;

    radius = e[0] * std::fabs(NBmUC[0]) + e[1] * std::fabs(NBmUC[1]) + e[2] * std::fabs(NBmUC[2]);
    dd = n * d1 - u * d2;
    if (F.mTwoUF > dd + radius || dd > radius) return false;

    radius = e[0] * std::fabs(NBpUC[0]) + e[1] * std::fabs(NBpUC[1]) + e[2] * std::fabs(NBpUC[2]);
    dd = -(n * d1 + u * d2);
    if (F.mTwoUF > dd + radius || dd > radius) return false;

    // Box axes.
    for (int i = 0; i < 3; ++i) {
        p = r * std::fabs(A[i]) + u * std::fabs(B[i]);
        min = NC[i] - p;
        max = NC[i] + p;
        ScaleToFarFace(F.dRatio, min, max);
        dd = A[i] * d0 + B[i] * d1 + C[i] * d2;
        if (min > dd + e[i] || max < dd - e[i]) return false;
    }

    // R x Ai.
    for (int i = 0; i < 3; ++i) {
        p = u * std::fabs(C[i]);
        min = -NB[i] - p;
        max = -NB[i] + p;
        ScaleToFarFace(F.dRatio, min, max);
        dd = C[i] * d1 - B[i] * d2;
        radius = e[0] * std::fabs(B[i] * C[0] - B[0] * C[i]) +
                 e[1] * std::fabs(B[i] * C[1] - B[1] * C[i]) +
                 e[2] * std::fabs(B[i] * C[2] - B[2] * C[i]);
        if (min > dd + radius || max < dd - radius) return false;
    }

    // U x Ai.
    for (int i = 0; i < 3; ++i) {
        p = r * std::fabs(C[i]);
        min = NA[i] - p;
        max = NA[i] + p;
        ScaleToFarFace(F.dRatio, min, max);
        dd = A[i] * d2 - C[i] * d0;
        radius = e[0] * std::fabs(A[i] * C[0] - A[0] * C[i]) +
                 e[1] * std::fabs(A[i] * C[1] - A[1] * C[i]) +
                 e[2] * std::fabs(A[i] * C[2] - A[2] * C[i]);
        if (min > dd + radius || max < dd - radius) return false;
    }

    // The four side edges crossed with Ai, one group per edge: (F, G, H, s).
    struct EdgeGroup {
        const float* F;
        const float* G;
        const float* H;
        float s;
    };
    const EdgeGroup groups[4] = {
        {NBmUC, NAmRC, RBmUA, -1.0f},
        {NBpUC, NAmRC, RBpUA, -1.0f},
        {NBmUC, NApRC, RBpUA, +1.0f},
        {NBpUC, NApRC, RBmUA, +1.0f},
    };
    for (const EdgeGroup& group : groups) {
        for (int i = 0; i < 3; ++i) {
            const float Fi = group.F[i];
            const float Gi = group.G[i];
            const float Hi = group.H[i];
            p = u * std::fabs(Gi) + r * std::fabs(Fi);
            const float m = group.s * n * Hi;
            min = m - p;
            max = m + p;
            ScaleToFarFace(F.dRatio, min, max);
            dd = d0 * Fi - d1 * Gi + group.s * d2 * Hi;
            radius = e[0] * std::fabs(A[0] * Fi - B[0] * Gi + group.s * C[0] * Hi) +
                     e[1] * std::fabs(A[1] * Fi - B[1] * Gi + group.s * C[1] * Hi) +
                     e[2] * std::fabs(A[2] * Fi - B[2] * Gi + group.s * C[2] * Hi);
            if (min > dd + radius || max < dd - radius) return false;
        }
    }
    return true;
}

}  // namespace QOR

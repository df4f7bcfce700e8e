#include "math/Triangle3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace QOR {

namespace {

// Squared distance from p to the segment a b (a point when a = b).
template <class Real>
Real SquaredDistanceToEdge(const Vector3<Real>& p, const Vector3<Real>& a, const Vector3<Real>& b) {
    const Vector3<Real> edge = b - a;
    const Real lengthSquared = edge.Dot(edge);
    Real u = Real(0);
    if (lengthSquared > Real(0)) {
        u = std::clamp((p - a).Dot(edge) / lengthSquared, Real(0), Real(1));
    }
    const Vector3<Real> diff = a + edge * u - p;
    return diff.Dot(diff);
}

}  // namespace

template <class Real> Real Triangle3<Real>::DistanceTo(const Vector3<Real>& p) const {
    // The search multiplies squared lengths: offsets beyond 2^(max/4) overflow and offsets
    // below 2^(-max/4) underflow. Such a triangle is measured relative to p and scaled by a
    // power of two (exact), and the distance scaled back.
    constexpr int kWindow = std::numeric_limits<Real>::max_exponent / 4 - 2;  // 30 for float
    Real size = Real(0);
    for (const Vector3<Real>& v : V)
        for (int i = 0; i < 3; ++i) size = std::max(size, std::fabs(v[i] - p[i]));
    int exponent = 0;
    std::frexp(size, &exponent);
    if (size > Real(0) && size <= FloatLimits<Real>::MAX && std::abs(exponent) > kWindow) {
        const Real scale = std::ldexp(Real(1), -exponent);
        const Triangle3 scaled((V[0] - p) * scale, (V[1] - p) * scale, (V[2] - p) * scale);
        return scaled.DistanceTo(Vector3<Real>::ZERO) / scale;
    }
    const Vector3<Real> D = V[0] - p;
    const Vector3<Real> E0 = V[1] - V[0];
    const Vector3<Real> E1 = V[2] - V[0];
    const Real a00 = E0.Dot(E0);
    const Real a01 = E0.Dot(E1);
    const Real a11 = E1.Dot(E1);
    const Real b0 = D.Dot(E0);
    const Real b1 = D.Dot(E1);
    const Real c = D.Dot(D);
    const Real det = std::fabs(a00 * a11 - a01 * a01);

    if (!(det > Math<Real>::ZERO_TOLERANCE * a00 * a11)) {
        // Collinear or equal vertices, or edges parallel to within rounding (a sliver):
        // the parameter plane collapses, s/det and t/det are rounding noise (0/0 in the
        // limit), so the triangle is measured as its three edges.
        Real q = SquaredDistanceToEdge(p, V[0], V[1]);
        q = std::min(q, SquaredDistanceToEdge(p, V[1], V[2]));
        q = std::min(q, SquaredDistanceToEdge(p, V[2], V[0]));
        return std::sqrt(q);
    }

    const Real s = a01 * b1 - a11 * b0;
    const Real t = a01 * b0 - a00 * b1;

    const Real two = Real(2);
    const auto corner1 = [&] { return a00 + two * b0 + c; };
    const auto corner2 = [&] { return a11 + two * b1 + c; };
    const auto edge0 = [&] {
        if (b0 >= Real(0)) {
            return c;
        }
        if (-b0 >= a00) {
            return a00 + two * b0 + c;
        }
        return c - b0 * b0 / a00;
    };
    const auto edge1 = [&] {
        if (b1 >= Real(0)) {
            return c;
        }
        if (-b1 >= a11) {
            return a11 + two * b1 + c;
        }
        return c - b1 * b1 / a11;
    };
    const auto interior = [&](Real u, Real v) {
        return u * (a00 * u + a01 * v + two * b0) + v * (a01 * u + a11 * v + two * b1) + c;
    };

    Real q;
    if (s + t <= det) {
        if (s < Real(0)) {
            q = (t < Real(0) && b0 < Real(0)) ? edge0() : edge1();
        } else if (t < Real(0)) {
            q = edge0();
        } else {
            const Real f = Real(1) / det;
            q = interior(s * f, t * f);
        }
    } else {
        const Real d2 = a00 - two * a01 + a11;
        if (s < Real(0)) {
            const Real u0 = a01 + b0;
            const Real u1 = a11 + b1;
            if (u1 > u0) {
                const Real n = u1 - u0;
                q = n >= d2 ? corner1() : interior(n / d2, Real(1) - n / d2);
            } else if (u1 <= Real(0)) {
                q = corner2();
            } else {
                q = b1 >= Real(0) ? c : c - b1 * b1 / a11;
            }
        } else if (t < Real(0)) {
            const Real u0 = a01 + b1;
            const Real u1 = a00 + b0;
            if (u1 > u0) {
                const Real n = u1 - u0;
                q = n >= d2 ? corner2() : interior(Real(1) - n / d2, n / d2);
            } else if (u1 <= Real(0)) {
                q = corner1();
            } else {
                q = b0 >= Real(0) ? c : c - b0 * b0 / a00;
            }
        } else {
            const Real n = a11 + b1 - a01 - b0;
            if (n <= Real(0)) {
                q = corner2();
            } else if (n >= d2) {
                q = corner1();
            } else {
                q = interior(n / d2, Real(1) - n / d2);
            }
        }
    }
    // Rounding can leave q slightly below zero; its magnitude is the tiny true distance.
    return std::sqrt(std::fabs(q));
}

template class Triangle3<float>;
template class Triangle3<double>;

}  // namespace QOR

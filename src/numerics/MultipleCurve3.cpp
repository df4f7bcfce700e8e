/*
 * Fits one Hermite cubic to each pair of successive keys and evaluates it on demand. The
 * constructor runs ComputeSegment over the segments to fill four coefficient arrays, and the
 * evaluators only read them afterwards. Queries by time go through Locate, which turns the time
 * into a segment and a fraction u of it; the operations by key take the segment and a local time
 * directly. Empty coefficient arrays are the mark of a curve without segments, and the evaluators
 * test for that before indexing.
 */
#include "numerics/MultipleCurve3.h"

#include "numerics/PolynomialCurve.h"
#include "numerics/TcbWeights.h"

#include <algorithm>
#include <cmath>

namespace QOR {

namespace {

// Order of the Romberg integration of the speed over a segment.
constexpr int LENGTH_ORDER = 8;

}  // namespace

MultipleCurve3::MultipleCurve3(int segments, float* times, Vector3f* points, float* tension,
                               float* continuity, float* bias, bool ownsArrays)
    : SegmentedCurve3(segments, times, ownsArrays),
      m_points(points),
      m_tension(tension),
      m_continuity(continuity),
      m_bias(bias) {
    if (m_segments < 1 || m_points == nullptr) return;
    const std::size_t n = static_cast<std::size_t>(m_segments);
    m_a.resize(n);
    m_b.resize(n);
    m_c.resize(n);
    m_d.resize(n);
    // Clamping the outer indices makes an end key its own neighbour. One segment gives the call
    // (0, 0, 1, 1), so the differences to the missing neighbours are zero vectors.
    for (int i = 0; i < m_segments; ++i)
        ComputeSegment(std::max(i - 1, 0), i, i + 1, std::min(i + 2, m_segments));
}

MultipleCurve3::~MultipleCurve3() {
    // Ownership of the times stands for the other key arrays too, so they must all come from new[]
    // or be null; m_times itself is not deleted here.
    if (m_ownsTimes) {
        delete[] m_points;
        delete[] m_tension;
        delete[] m_continuity;
        delete[] m_bias;
    }
}

void MultipleCurve3::ComputeSegment(int i0, int i1, int i2, int i3) {
    const Vector3f* P = m_points;
    const float* T = m_times;
    const Vector3f diff = P[i2] - P[i1];

    const TcbWeights w = TcbWeights::Compute(T, m_tension, m_continuity, m_bias, i0, i1, i2, i3);
    const Vector3f tangentOut = w.out1 * diff + w.out0 * (P[i1] - P[i0]);
    const Vector3f tangentIn = w.in1 * (P[i3] - P[i2]) + w.in0 * diff;

    const std::size_t k = static_cast<std::size_t>(i1);
    m_a[k] = P[i1];
    m_b[k] = tangentOut;
    // These coefficients give X(0) = P[i1], X(1) = P[i2], X'(0) = tangentOut and X'(1) =
    // tangentIn. In one coordinate, diff 4, out 2 and in 6 give C = 2 and D = 0, so X(1) - X(0) =
    // 2 + 2 = 4 and X'(1) = 2 + 4 = 6.
    m_c[k] = 3.0f * diff - 2.0f * tangentOut - tangentIn;
    m_d[k] = -2.0f * diff + tangentOut + tangentIn;
}

Vector3f MultipleCurve3::PositionIn(int key, float u) const {
    const std::size_t k = static_cast<std::size_t>(key);
    return m_a[k] + u * (m_b[k] + u * (m_c[k] + u * m_d[k]));
}

// On false, key and u are not written, so callers must return before reading them. For a segment
// from time 2 to 6, t = 3 gives dt = 1 and u = 0.25. Equal successive times make the duration
// zero, hence SafeRatio instead of a plain division.
bool MultipleCurve3::Locate(float t, int from, int& key, float& u) const {
    if (m_a.empty()) return false;
    float dt;
    GetKeyInfo(t, from, key, dt);
    u = TcbWeights::SafeRatio(dt, Duration(key));
    return true;
}

Vector3f MultipleCurve3::GetPosition(float t) const {
    int key;
    float u;
    if (!Locate(t, key, u)) return Vector3f::ZERO;
    return PositionIn(key, u);
}

void MultipleCurve3::GetPositions(const float* times, int count, Vector3f* positions) const {
    int key = 0;
    for (int i = 0; i < count; ++i) {
        float u;
        // key is both the start of the search and its result; from is taken by value, so writing
        // key inside Locate does not disturb it.
        if (!Locate(times[i], key, key, u)) {
            positions[i] = Vector3f::ZERO;
            continue;
        }
        positions[i] = PositionIn(key, u);
    }
}

Vector3f MultipleCurve3::GetFirstDerivative(float t) const {
    int key;
    float u;
    if (!Locate(t, key, u)) return Vector3f::ZERO;
    const std::size_t k = static_cast<std::size_t>(key);
    return m_b[k] + u * (m_c[k] * 2.0f + m_d[k] * (3.0f * u));
}

Vector3f MultipleCurve3::GetSecondDerivative(float t) const {
    int key;
    float u;
    if (!Locate(t, key, u)) return Vector3f::ZERO;
    const std::size_t k = static_cast<std::size_t>(key);
    return m_c[k] * 2.0f + m_d[k] * (6.0f * u);
}

Vector3f MultipleCurve3::GetThirdDerivative(float t) const {
    int key;
    float u;
    if (!Locate(t, key, u)) return Vector3f::ZERO;
    // Constant within a segment, so it can jump from one segment to the next.
    return 6.0f * m_d[static_cast<std::size_t>(key)];
}

float MultipleCurve3::GetSpeedKey(int key, float t) const {
    if (key < 0 || key >= static_cast<int>(m_a.size())) return 0.0f;
    const float duration = Duration(key);
    // Written as a negated comparison so that a NaN duration is rejected along with zero and
    // negative ones.
    if (!(duration > 0.0f)) return 0.0f;
    // |dX/dt| = |dX/du| / duration, with u = t / duration.
    const float u = t / duration;
    const std::size_t k = static_cast<std::size_t>(key);
    const Vector3f velocity = m_b[k] + u * (m_c[k] * 2.0f + m_d[k] * (3.0f * u));
    return velocity.Length() / duration;
}

float MultipleCurve3::GetLengthKey(int key, float t0, float t1) const {
    // Carries the curve and the segment to the static integrand; it lives on the stack, which
    // suffices because the integration finishes before the return.
    SpeedData data{this, key};
    return RombergIntegral(LENGTH_ORDER, t0, t1, &SegmentedCurve3::GetSpeedWithData, &data);
}

float MultipleCurve3::GetVariationKey(int key, float t0, float t1, const Vector3f& a,
                                      const Vector3f& b) const {
    if (key < 0 || key >= static_cast<int>(m_a.size())) return 0.0f;
    const float duration = Duration(key);
    if (!(duration > 0.0f)) return 0.0f;

    // The cubic in local time t = u * duration, minus the line a + t b, per coordinate;
    // the squares summed give a polynomial of degree 6 that is integrated exactly.
    const std::size_t k = static_cast<std::size_t>(key);
    // With u = t / duration, the coefficient of u^n is divided by duration^n to become that of
    // t^n: for duration 2, D = 8 becomes 8 / 8 = 1.
    const float inv1 = 1.0f / duration;
    const float inv2 = inv1 * inv1;
    const float inv3 = inv2 * inv1;
    PolynomialCurve sum;
    for (int j = 0; j < 3; ++j) {
        PolynomialCurve cubic(3);
        cubic[0] = m_a[k][j];
        cubic[1] = m_b[k][j] * inv1;
        cubic[2] = m_c[k][j] * inv2;
        cubic[3] = m_d[k][j] * inv3;
        PolynomialCurve line(1);
        line[0] = a[j];
        line[1] = b[j];
        const PolynomialCurve difference = cubic - line;
        const PolynomialCurve square = difference * difference;
        // The first square is assigned, not added, so the result does not depend on what a
        // default-constructed polynomial holds.
        sum = j == 0 ? square : sum + square;
    }

    // Antiderivative term by term: 6 t^2 becomes 2 t^3. The constant term is not set here, since
    // it cancels in the difference of the two end values.
    PolynomialCurve integral(sum.GetDegree() + 1);
    for (int i = 1; i <= integral.GetDegree(); ++i)
        integral[i] = sum[i - 1] / static_cast<float>(i);
    return integral(t1) - integral(t0);
}

}  // namespace QOR

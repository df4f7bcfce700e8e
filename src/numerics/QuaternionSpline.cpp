#include "numerics/QuaternionSpline.h"

#include "numerics/TcbWeights.h"

#include <algorithm>

namespace QOR {

QuaternionSpline::QuaternionSpline(int segments, float* times, Quaternionf* keys, float* tension,
                                   float* continuity, float* bias, bool ownsArrays)
    : m_segments(segments),
      m_times(times),
      m_ownsArrays(ownsArrays),
      m_keys(keys),
      m_tension(tension),
      m_continuity(continuity),
      m_bias(bias) {
    if (m_segments < 1 || m_times == nullptr || m_keys == nullptr) {
        m_segments = 0;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(m_segments);
    m_p.resize(n);
    m_a.resize(n);
    m_b.resize(n);
    m_q.resize(n);
    m_timing.resize(n);

    for (int i = 0; i < m_segments; ++i) {
        if (m_keys[i].Dot(m_keys[i + 1]) < 0.0f) m_keys[i + 1] = -m_keys[i + 1];
    }
    for (int i = 0; i < m_segments; ++i)
        ComputeSegment(std::max(i - 1, 0), i, i + 1, std::min(i + 2, m_segments));
}

QuaternionSpline::~QuaternionSpline() {
    if (m_ownsArrays) {
        delete[] m_times;
        delete[] m_keys;
        delete[] m_tension;
        delete[] m_continuity;
        delete[] m_bias;
    }
}

void QuaternionSpline::ComputeSegment(int i0, int i1, int i2, int i3) {
    const Quaternionf* Q = m_keys;
    const float* T = m_times;
    const Quaternionf log01 = (Q[i0].Conjugate() * Q[i1]).Log();
    const Quaternionf log12 = (Q[i1].Conjugate() * Q[i2]).Log();
    const Quaternionf log23 = (Q[i2].Conjugate() * Q[i3]).Log();
    const float dt = T[i2] - T[i1];

    const TcbWeights w = TcbWeights::Compute(T, m_tension, m_continuity, m_bias, i0, i1, i2, i3);
    const Quaternionf tangentOut = log01 * w.out0 + log12 * w.out1;
    const Quaternionf tangentIn = log12 * w.in0 + log23 * w.in1;

    const std::size_t k = static_cast<std::size_t>(i1);
    m_p[k] = Q[i1];
    m_a[k] = Q[i1] * ((tangentOut - log12) * 0.5f).Exp();
    m_b[k] = Q[i2] * ((log12 - tangentIn) * 0.5f).Exp();
    m_q[k] = Q[i2];
    m_timing[k] = Timing{T[i1], T[i2], TcbWeights::SafeRatio(1.0f, dt)};
}

Quaternionf QuaternionSpline::GetValue(float t) const {
    if (m_segments < 1) return Quaternionf::IDENTITY;

    std::size_t s = 0;
    float u = 0.0f;
    const std::size_t last = static_cast<std::size_t>(m_segments - 1);
    if (!(t > m_timing[0].start)) {
        s = 0;
        u = 0.0f;
    } else if (t >= m_timing[last].end) {
        s = last;
        u = 1.0f;
    } else {
        while (s < last && !(m_timing[s].end > t)) ++s;
        u = (t - m_timing[s].start) * m_timing[s].invDuration;
    }
    Quaternionf value;
    value.Squad(u, m_p[s], m_a[s], m_b[s], m_q[s]);
    return value;
}

}  // namespace QOR

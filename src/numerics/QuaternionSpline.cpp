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
    m_ordered = true;
    for (int i = 0; i < m_segments; ++i) m_ordered = m_ordered && m_times[i + 1] >= m_times[i];
    // The logarithm of each key relative to its predecessor serves three segments, so it is
    // taken once; a key at either end is its own missing neighbour, relative to itself.
    const auto relative = [this](int from, int to) {
        return (m_keys[from].Conjugate() * m_keys[to]).Log();
    };
    Quaternionf before = relative(0, 0), current = relative(0, 1);
    for (int i = 0; i < m_segments; ++i) {
        const Quaternionf after =
            i + 1 < m_segments ? relative(i + 1, i + 2) : relative(m_segments, m_segments);
        ComputeSegment(std::max(i - 1, 0), i, i + 1, std::min(i + 2, m_segments), before, current,
                       after);
        before = current;
        current = after;
    }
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

void QuaternionSpline::ComputeSegment(int i0, int i1, int i2, int i3, const Quaternionf& log01,
                                      const Quaternionf& log12, const Quaternionf& log23) {
    const Quaternionf* Q = m_keys;
    const float* T = m_times;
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

std::size_t QuaternionSpline::Locate(float t, std::size_t from, float& u) const {
    const std::size_t last = static_cast<std::size_t>(m_segments - 1);
    if (!(t > m_timing[0].start)) {
        u = 0.0f;
        return 0;
    }
    if (t >= m_timing[last].end) {
        u = 1.0f;
        return last;
    }
    std::size_t s = from;
    while (s < last && !(m_timing[s].end > t)) ++s;
    u = (t - m_timing[s].start) * m_timing[s].invDuration;
    return s;
}

Quaternionf QuaternionSpline::GetValue(float t) const {
    if (m_segments < 1) return Quaternionf::IDENTITY;
    float u;
    const std::size_t s = Locate(t, 0, u);
    Quaternionf value;
    value.Squad(u, m_p[s], m_a[s], m_b[s], m_q[s]);
    return value;
}

void QuaternionSpline::GetValues(const float* times, int count, Quaternionf* values) const {
    if (m_segments < 1) {
        std::fill(values, values + std::max(count, 0), Quaternionf::IDENTITY);
        return;
    }
    // The segment found last and its arcs from start to end key and between the control
    // points, as Squad prepares them.
    std::size_t cursor = 0;
    std::size_t prepared = m_timing.size();
    Quaternionf::SlerpArc outerArc, innerArc;
    for (int i = 0; i < count; ++i) {
        const float t = times[i];
        const bool resume = m_ordered && t >= m_timing[cursor].start;
        float u;
        cursor = Locate(t, resume ? cursor : 0, u);
        if (cursor != prepared) {
            outerArc.Prepare(m_p[cursor], m_q[cursor]);
            innerArc.Prepare(m_a[cursor], m_b[cursor]);
            prepared = cursor;
        }
        // Squad (u, p, a, b, q) with the segment's arcs.
        const float s = 2.0f * u * (1.0f - u);
        const Quaternionf outer = outerArc.Evaluate(u, m_p[cursor], m_q[cursor]);
        const Quaternionf inner = innerArc.Evaluate(u, m_a[cursor], m_b[cursor]);
        values[i].Slerp(s, outer, inner);
    }
}

}  // namespace QOR

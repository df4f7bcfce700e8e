/*
 * Turns rotation keys into Squad segments at construction and samples them by time. The
 * constructor first fixes key signs, then takes logarithms between neighbouring keys, and
 * ComputeSegment turns these and the TCB weights into two control quaternions per segment.
 * GetValue and GetValues both go through Locate for the segment and its local parameter; GetValues
 * also carries the segment and its prepared arcs from one sample to the next.
 */
#include "numerics/QuaternionSpline.h"

#include "math/KeyframeArc.h"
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
    // m_segments = 0 is the state both samplers test before touching m_segment. The array pointers
    // stay set, so the destructor still frees them when they are owned.
    if (m_segments < 1 || m_times == nullptr || m_keys == nullptr) {
        m_segments = 0;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(m_segments);
    m_segment.reserve(n);

    // Must run forward and before any logarithm is taken: each key is compared with a predecessor
    // whose sign is already settled. A quaternion and its negation are the same rotation, so only
    // the path between keys changes.
    for (int i = 0; i < m_segments; ++i) {
        if (m_keys[i].Dot(m_keys[i + 1]) < 0.0f) m_keys[i + 1] = -m_keys[i + 1];
    }
    m_ordered = true;
    // A NaN time fails the comparison and so clears the flag too.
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
        // The clamped indices repeat the end keys: a single segment is computed from keys 0, 0, 1,
        // 1.
        m_segment.push_back(ComputeSegment(std::max(i - 1, 0), i, i + 1,
                                           std::min(i + 2, m_segments), before, current, after));
        // The window moves on by one key, so each pass takes only one new logarithm.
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

QuaternionSpline::Segment QuaternionSpline::ComputeSegment(int i0, int i1, int i2, int i3,
                                                           const Quaternionf& log01,
                                                           const Quaternionf& log12,
                                                           const Quaternionf& log23) const {
    const Quaternionf* Q = m_keys;
    const float* T = m_times;
    const float dt = T[i2] - T[i1];

    const TcbWeights w = TcbWeights::Compute(T, m_tension, m_continuity, m_bias, i0, i1, i2, i3);
    const Quaternionf tangentOut = log01 * w.out0 + log12 * w.out1;
    const Quaternionf tangentIn = log12 * w.in0 + log23 * w.in1;

    Segment segment;
    segment.p = Q[i1];
    // The control points are the end keys turned by half the difference between the tangent and
    // the direct step log12. Where a tangent equals log12 the exponential is the identity and the
    // control point is the key itself.
    segment.a = Q[i1] * ((tangentOut - log12) * 0.5f).Exp();
    segment.b = Q[i2] * ((log12 - tangentIn) * 0.5f).Exp();
    segment.q = Q[i2];
    segment.start = T[i1];
    segment.end = T[i2];
    segment.invDuration = TcbWeights::SafeRatio(1.0f, dt);
    return segment;
}

std::size_t QuaternionSpline::Locate(float t, std::size_t from, float& u) const {
    const std::size_t last = static_cast<std::size_t>(m_segments - 1);
    // Written as a negation so that a NaN time also lands on the first key.
    if (!(t > m_segment[0].start)) {
        u = 0.0f;
        return 0;
    }
    if (t >= m_segment[last].end) {
        u = 1.0f;
        return last;
    }
    // The scan stops at the last segment without testing its end, so s stays a valid index. A time
    // equal to a segment's end moves on to the next one: with times 0, 1, 3, t = 1 gives segment 1
    // and u = 0.
    std::size_t s = from;
    while (s < last && !(m_segment[s].end > t)) ++s;
    u = (t - m_segment[s].start) * m_segment[s].invDuration;
    return s;
}

Quaternionf QuaternionSpline::GetValue(float t) const {
    if (m_segments < 1) return Quaternionf::IDENTITY;
    float u;
    const std::size_t s = Locate(t, 0, u);
    const Segment& segment = m_segment[s];
    Quaternionf value;
    value.Squad(u, segment.p, segment.a, segment.b, segment.q);
    return value;
}

void QuaternionSpline::GetValues(const float* times, int count, Quaternionf* values) const {
    if (m_segments < 1) {
        // A negative count is raised to 0, since std::fill needs an end that is not before its
        // start.
        std::fill(values, values + std::max(count, 0), Quaternionf::IDENTITY);
        return;
    }
    // The segment found last and its arcs from start to end key and between the control
    // points, as Squad prepares them. Every slerp's sines and arc cosines are KeyframeArc's.
    std::size_t cursor = 0;
    // One past the last index matches no segment, so the first sample prepares its arcs.
    std::size_t prepared = m_segment.size();
    Quaternionf::SlerpArc outerArc, innerArc, blendArc;
    for (int i = 0; i < count; ++i) {
        const float t = times[i];
        // Resuming needs t at or after the start of the segment found last; a time that steps
        // back, or a NaN, searches from 0 again.
        const bool resume = m_ordered && t >= m_segment[cursor].start;
        float u;
        cursor = Locate(t, resume ? cursor : 0, u);
        const Segment& segment = m_segment[cursor];
        if (cursor != prepared) {
            KeyframeArc::Prepare(outerArc, segment.p.Dot(segment.q));
            KeyframeArc::Prepare(innerArc, segment.a.Dot(segment.b));
            prepared = cursor;
        }
        // Squad (u, p, a, b, q) with the segment's arcs.
        const float s = 2.0f * u * (1.0f - u);
        // The blend weight s is 0 at u = 0 and u = 1, where the curve meets the keys, and peaks at
        // 0.5 for u = 0.5.
        const Quaternionf outer = KeyframeArc::Evaluate(outerArc, u, segment.p, segment.q);
        const Quaternionf inner = KeyframeArc::Evaluate(innerArc, u, segment.a, segment.b);
        // This arc joins two points that move with u, so unlike the other two it is prepared for
        // each sample.
        KeyframeArc::Prepare(blendArc, outer.Dot(inner));
        values[i] = KeyframeArc::Evaluate(blendArc, s, outer, inner);
    }
}

}  // namespace QOR

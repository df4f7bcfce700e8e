/*
 * Maps a curve's global time to a segment and a time local to it, and builds length, inverse
 * length and variation from per-segment functions. GetKeyInfo does the mapping; GetLength and
 * GetTime first call InitializeLength, which fills the length tables once. GetSpeedWithData has
 * the callback form RombergIntegral takes, so a segment's speed can be integrated numerically.
 */
#include "numerics/SegmentedCurve3.h"

#include "system/System.h"

#include <cmath>

namespace QOR {

namespace {

bool Usable(int segments, const float* times) { return segments >= 1 && times != nullptr; }

}  // namespace

// The base class is constructed before the members, so its time range is worked out from the
// arguments. Both it and m_segments use the same test, which keeps times[0] and times[segments]
// from being read through a null pointer. The time array is kept, not copied.
SegmentedCurve3::SegmentedCurve3(int segments, float* times, bool ownsTimes)
    : Curve3(Usable(segments, times) ? times[0] : 0.0f,
             Usable(segments, times) ? times[segments] : 0.0f),
      m_ownsTimes(ownsTimes),
      m_segments(Usable(segments, times) ? segments : 0),
      m_times(times) {
    if (!Usable(segments, times)) {
        System::LogFunction("SegmentedCurve3: %d segments%s; the curve is empty\n", segments,
                            times ? "" : " without times");
        return;
    }
    m_ordered = true;
    for (int k = 0; k < m_segments; ++k) m_ordered = m_ordered && m_times[k + 1] >= m_times[k];
}

SegmentedCurve3::~SegmentedCurve3() {
    if (m_ownsTimes) delete[] m_times;
    delete[] m_lengths;
    delete[] m_accumLengths;
}

// Gives the segment holding t and the offset dt from that segment's first knot, clamped to the
// curve's ends. The hint from may be any integer: it is used only when it is a valid segment
// starting at or before t and the knots are ordered.
void SegmentedCurve3::GetKeyInfo(float t, int from, int& key, float& dt) const {
    const int s = m_segments;
    if (s < 1 || !(t > m_times[0])) {
        // At or before the first knot; also a NaN time.
        key = 0;
        dt = 0.0f;
        return;
    }
    if (t >= m_times[s]) {
        key = s - 1;
        dt = m_times[s] - m_times[s - 1];
        return;
    }
    // Every segment before a resumed search's ends at or before t.
    const int first = m_ordered && from > 0 && from < s && t >= m_times[from] ? from : 0;
    for (int k = first; k < s; ++k) {
        // A knot belongs to the segment it starts: with knots 0, 1, 3, t = 1 gives key 1 and dt 0,
        // and t = 2.5 gives key 1 and dt 1.5.
        if (t < m_times[k + 1]) {
            key = k;
            dt = t - m_times[k];
            return;
        }
    }
    // Reached only when the last knot is NaN, which fails every comparison above.
    key = s - 1;
    dt = m_times[s] - m_times[s - 1];
}

void SegmentedCurve3::InitializeLength() {
    // A non-null m_lengths marks the tables as built, so they are not recomputed if the knots
    // change later.
    if (m_lengths || m_segments < 1) return;
    const int s = m_segments;
    m_lengths = new float[static_cast<size_t>(s)];
    m_accumLengths = new float[static_cast<size_t>(s)];
    for (int k = 0; k < s; ++k) m_lengths[k] = GetLengthKey(k, 0.0f, m_times[k + 1] - m_times[k]);
    // Entry k is the length from the curve's start to the end of segment k: lengths 2, 3, 4
    // accumulate to 2, 5, 9.
    m_accumLengths[0] = m_lengths[0];
    for (int k = 1; k < s; ++k) m_accumLengths[k] = m_accumLengths[k - 1] + m_lengths[k];
}

float SegmentedCurve3::GetLength(float t0, float t1) {
    if (m_segments < 1) return 0.0f;
    InitializeLength();

    int k0 = 0, k1 = 0;
    float dt0 = 0.0f, dt1 = 0.0f;
    GetKeyInfo(t0, k0, dt0);
    GetKeyInfo(t1, k1, dt1);
    if (k0 < k1) {
        float length = 0.0f;
        // Whole segments strictly between the two come from the table; only the partial pieces at
        // either end are measured anew.
        for (int k = k0 + 1; k < k1; ++k) length += m_lengths[k];
        length += GetLengthKey(k0, dt0, m_times[k0 + 1] - m_times[k0]);
        length += GetLengthKey(k1, 0.0f, dt1);
        return length;
    }
    return GetLengthKey(k0, dt0, dt1);
}

float SegmentedCurve3::GetTime(float length, int iterations, float tolerance) {
    if (m_segments < 1) return m_tmin;
    InitializeLength();

    const int s = m_segments;
    // The negated test also sends a NaN length to the start.
    if (!(length > 0.0f)) return m_tmin;
    if (length >= m_accumLengths[s - 1]) return m_tmax;

    int k = 0;
    while (k < s && !(length < m_accumLengths[k])) ++k;
    // Only a NaN total length lets the search run off the end.
    if (k >= s) return m_times[s];

    float length0, length1;
    if (k == 0) {
        length0 = length;
        length1 = m_accumLengths[0];
    } else {
        // length0 is the arc still to cover inside segment k, length1 the whole of that segment.
        // With lengths 2, 3, 4 and length = 4, k is 1, length0 is 2 and length1 is 3, so the first
        // guess lies two thirds of the way through.
        length0 = length - m_accumLengths[k - 1];
        length1 = m_accumLengths[k] - m_accumLengths[k - 1];
    }
    const float duration = m_times[k + 1] - m_times[k];
    // The search leaves length strictly below the end of segment k and not below its start, so
    // length1 is positive here.
    float t = duration * length0 / length1;

    // The arc length grows with t, so the root stays bracketed in [low, high]. A Newton
    // step that leaves the bracket, or a vanishing or non-finite speed, falls back to
    // bisection: every evaluation stays inside the segment.
    float low = 0.0f;
    float high = duration;
    for (int i = 0; i < iterations; ++i) {
        const float difference = GetLengthKey(k, 0.0f, t) - length0;
        if (std::fabs(difference) <= tolerance) return m_times[k] + t;
        if (difference < 0.0f)
            low = t;
        else
            high = t;
        const float speed = GetSpeedKey(k, t);
        // A zero speed makes this infinite or NaN; the next line then replaces it before it is
        // used.
        float next = t - difference / speed;
        if (!(speed > 0.0f) || !(next > low && next < high)) next = 0.5f * (low + high);
        t = next;
    }
    // When the iterations run out the latest estimate is returned, even if it misses the
    // tolerance.
    return m_times[k] + t;
}

float SegmentedCurve3::GetVariation(float t0, float t1, const Vector3f* point0,
                                    const Vector3f* point1) const {
    if (m_segments < 1 || !(t1 > t0)) return 0.0f;

    const Vector3f p0 = point0 ? *point0 : GetPosition(t0);
    const Vector3f p1 = point1 ? *point1 : GetPosition(t1);
    // The chord from p0 to p1 is walked at constant velocity b; the early return guarantees a
    // positive divisor.
    const Vector3f b = (p1 - p0) / (t1 - t0);

    int k0 = 0, k1 = 0;
    float dt0 = 0.0f, dt1 = 0.0f;
    GetKeyInfo(t0, k0, dt0);
    GetKeyInfo(t1, k1, dt1);
    if (k0 < k1) {
        float variation = 0.0f;
        for (int k = k0 + 1; k < k1; ++k) {
            // The chord's position at the segment's first knot, so that chord and curve share the
            // same local time.
            const Vector3f a = p0 + (m_times[k] - t0) * b;
            variation += GetVariationKey(k, 0.0f, m_times[k + 1] - m_times[k], a, b);
        }
        const Vector3f a0 = p0 + (m_times[k0] - t0) * b;
        variation += GetVariationKey(k0, dt0, m_times[k0 + 1] - m_times[k0], a0, b);
        const Vector3f a1 = p0 + (m_times[k1] - t0) * b;
        variation += GetVariationKey(k1, 0.0f, dt1, a1, b);
        return variation;
    }
    // This knot may lie before t0, so the chord is extended backwards: a + dt0 * b is p0 again.
    const Vector3f a = p0 + (m_times[k0] - t0) * b;
    return GetVariationKey(k0, dt0, dt1, a, b);
}

// Recovers the curve and segment from data, which must point to a SpeedData; time is local to that
// segment.
float SegmentedCurve3::GetSpeedWithData(float time, void* data) {
    const SpeedData* speedData = static_cast<const SpeedData*>(data);
    return speedData->curve->GetSpeedKey(speedData->key, time);
}

float SegmentedCurve3::RombergIntegral(int order, float a, float b, float (*function)(float, void*),
                                       void* data) {
    if (!function) return 0.0f;
    if (order < 1) order = 1;
    if (order > MAX_ROMBERG_ORDER) order = MAX_ROMBERG_ORDER;

    // Row 0 holds the previous level of extrapolation, row 1 the one being built.
    float rom[2][MAX_ROMBERG_ORDER];
    float h = b - a;
    // The trapezoid rule on the two end points, the coarsest level.
    rom[0][0] = 0.5f * h * (function(a, data) + function(b, data));
    for (int i0 = 2, p0 = 1; i0 <= order; ++i0, p0 *= 2, h *= 0.5f) {
        float sum = 0.0f;
        // These are the midpoints of the previous level's steps, so no point is evaluated twice.
        // Order n costs 2^(n-1) + 1 evaluations.
        for (int i1 = 1; i1 <= p0; ++i1)
            sum += function(a + h * (static_cast<float>(i1) - 0.5f), data);
        rom[1][0] = 0.5f * (rom[0][0] + h * sum);
        // q = 4, 16, 64, ...: powers of two, exact in float for every allowed order.
        float q = 4.0f;
        // Each column cancels the next error term of the one before. For x^2 on [0, 1] the
        // trapezoids 0.5 and 0.375 give (4 * 0.375 - 0.5) / 3 = 1/3, the exact integral.
        for (int i2 = 1; i2 < i0; ++i2, q *= 4.0f)
            rom[1][i2] = (q * rom[1][i2 - 1] - rom[0][i2 - 1]) / (q - 1.0f);
        for (int i = 0; i < i0; ++i) rom[0][i] = rom[1][i];
    }
    return rom[0][order - 1];
}

}  // namespace QOR

// SegmentedCurve3: the layer of a 3D curve made of segments over increasing time knots
// that does not depend on what the segments are.
//
// It maps a time to its segment and the local time in it, measures arc length between two
// times, turns an arc length back into a time, and measures how far the curve strays from
// a straight line. A concrete curve supplies, per segment and in local time (0 at the
// segment's first knot), the speed, the arc length and the variation. RombergIntegral is
// the numerical integration a concrete curve uses for its segment lengths, with
// GetSpeedWithData as the integrand.
//
// Times: s + 1 increasing floats for s segments. With ownership the curve frees them with
// delete[]. The per-segment length tables are built on the first GetLength or GetTime.
#pragma once

#include "numerics/Curve3.h"

namespace QOR {

class SegmentedCurve3 : public Curve3 {
public:
    ~SegmentedCurve3() override;

    // Arc length between the times t0 <= t1 (times outside the curve's range count as its
    // ends).
    float GetLength(float t0, float t1) override;
    // The time at which the arc length from the minimum time reaches length: the minimum
    // time for length <= 0, the maximum time for a length at or past the whole length.
    // Newton's method within the segment, safeguarded by bisection so that every step
    // stays in the segment; when the iterations run out, the last estimate is answered.
    float GetTime(float length, int iterations, float tolerance) override;
    // Integral over [t0, t1] of the squared distance from the curve to the straight line
    // through point0 at t0 and point1 at t1 (null: the curve's own position there).
    float GetVariation(float t0, float t1, const Vector3f* point0,
                       const Vector3f* point1) const override;

    // Segment of time t and the local time in it: segment 0 at local time 0 at or before
    // the first knot, the last segment at its whole duration at or after the last knot.
    void GetKeyInfo(float t, int& key, float& dt) const { GetKeyInfo(t, 0, key, dt); }
    // The same, searched from segment `from` when the knots never decrease and t is at or
    // after that segment's first knot (from the first segment otherwise): a caller sampling
    // times that do not decrease passes the segment found last.
    void GetKeyInfo(float t, int from, int& key, float& dt) const;

    int GetSegmentQuantity() const { return m_segments; }
    const float* GetTimes() const { return m_times; }

    // Per-segment operations of the concrete curve, in local time of segment key.
    virtual float GetSpeedKey(int key, float t) const = 0;
    virtual float GetLengthKey(int key, float t0, float t1) const = 0;
    virtual float GetVariationKey(int key, float t0, float t1, const Vector3f& a,
                                  const Vector3f& b) const = 0;

    // The integrand data for GetSpeedWithData: a curve and one of its segments.
    struct SpeedData {
        const SegmentedCurve3* curve;
        int key;
    };
    // data points at a SpeedData; answers curve->GetSpeedKey (key, time).
    static float GetSpeedWithData(float time, void* data);

    // Romberg integration of function (value, data) over [a, b] with order rows of
    // extrapolation (2^(order - 1) + 1 evaluations). Orders below 1 count as 1 and orders
    // above MAX_ROMBERG_ORDER as that bound; a null function integrates to 0.
    static float RombergIntegral(int order, float a, float b, float (*function)(float, void*),
                                 void* data);
    static constexpr int MAX_ROMBERG_ORDER = 20;

protected:
    // segments >= 1 and times[0 .. segments] are the caller's limits; without them (a
    // count below 1 or no times) the curve has no segments, a log line says so, and its
    // queries answer 0 or the minimum time.
    SegmentedCurve3(int segments, float* times, bool ownsTimes);
    SegmentedCurve3(const SegmentedCurve3&) = delete;
    SegmentedCurve3& operator=(const SegmentedCurve3&) = delete;

    bool m_ownsTimes;
    int m_segments;
    float* m_times;
    // Whether the knots never decrease (none is NaN), so that a search may resume.
    bool m_ordered = false;
    float* m_lengths = nullptr;
    float* m_accumLengths = nullptr;

private:
    void InitializeLength();
};

}  // namespace QOR

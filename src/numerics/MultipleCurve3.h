// MultipleCurve3: the tension-continuity-bias position spline through keys at increasing
// times, one cubic per segment between successive keys. The keyframe controller builds one
// over its translation keys and samples position and tangent.
//
// Each key has a tension, a continuity and a bias (a null array means 0 for every key);
// they shape the key's incoming and outgoing tangents. The first and the last key act as
// their own missing neighbour, so one segment (two keys) is enough. The curve passes
// through every key at its time; before the first time it stays at the first key, after
// the last at the last key.
//
// The segment cubic X(u) has the local parameter u in [0, 1]; GetPosition and the
// derivatives take a time and answer X and its derivatives with respect to u, not scaled
// by the segment's duration. The per-segment operations of SegmentedCurve3 (speed, length,
// variation) work in local time (0 to the segment's duration), so arc lengths are true
// lengths whatever the time scale.
//
// The key arrays are held, not copied: with ownsArrays the curve frees times, points,
// tension, continuity and bias (with delete[]) when it dies; otherwise they must outlive
// it. Successive equal times give a segment that stays at its first key.
#pragma once

#include "numerics/SegmentedCurve3.h"

#include <vector>

namespace QOR {

class MultipleCurve3 : public SegmentedCurve3 {
public:
    // segments cubic pieces over segments + 1 times and points; tension, continuity and
    // bias may be null. Fewer than one segment, or no points, give a curve with no
    // segments whose position is the origin.
    MultipleCurve3(int segments, float* times, Vector3f* points, float* tension, float* continuity,
                   float* bias, bool ownsArrays);
    ~MultipleCurve3() override;

    Vector3f GetPosition(float t) const override;
    // positions[i] = GetPosition(times[i]) for i < count; over times that do not decrease,
    // each segment is searched from the one found before.
    void GetPositions(const float* times, int count, Vector3f* positions) const;
    Vector3f GetFirstDerivative(float t) const override;
    Vector3f GetSecondDerivative(float t) const override;
    Vector3f GetThirdDerivative(float t) const override;

    float GetSpeedKey(int key, float t) const override;
    float GetLengthKey(int key, float t0, float t1) const override;
    float GetVariationKey(int key, float t0, float t1, const Vector3f& a,
                          const Vector3f& b) const override;

private:
    void ComputeSegment(int i0, int i1, int i2, int i3);
    // Segment of time t and the local parameter u in [0, 1]; false without segments.
    bool Locate(float t, int& key, float& u) const { return Locate(t, 0, key, u); }
    // The same, resuming the search at segment from (see GetKeyInfo).
    bool Locate(float t, int from, int& key, float& u) const;
    // X(u) of segment key.
    Vector3f PositionIn(int key, float u) const;
    float Duration(int key) const { return m_times[key + 1] - m_times[key]; }

    Vector3f* m_points;
    float* m_tension;
    float* m_continuity;
    float* m_bias;
    // Coefficients of X(u) = A + B u + C u^2 + D u^3, one entry per segment.
    std::vector<Vector3f> m_a, m_b, m_c, m_d;
};

}  // namespace QOR

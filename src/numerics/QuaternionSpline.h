// QuaternionSpline: the tension-continuity-bias rotation spline through quaternion keys at
// increasing times, evaluated by spherical quadrangle interpolation (Squad) per segment.
// The keyframe controller builds one over its rotation keys.
//
// At construction every key is moved onto the hemisphere of its predecessor (negated when
// their dot product is negative; this rewrites the caller's key array), so that successive
// keys are interpolated the short way round. The first and the last key act as their own
// missing neighbour, so one segment (two keys) is enough. Tension, continuity and bias may
// be null (0 for every key). Before the first time the value is the first key, after the
// last time the last key.
//
// GetValues samples many times in one call: over times that do not decrease, each segment is
// searched from the one found before and its two arcs are prepared once, with the same values
// as GetValue at each time (the sines and arc cosines of every slerp are KeyframeArc's, equal
// to Math<float>'s bit for bit).
//
// The key arrays are held, not copied: with ownsArrays the spline frees times, keys,
// tension, continuity and bias (with delete[]) when it dies.
#pragma once

#include "math/Quaternion.h"

#include <vector>

namespace QOR {

class QuaternionSpline {
public:
    // segments pieces over segments + 1 times and keys. Fewer than one segment, or no
    // times or keys, give a spline with no segments whose value is the identity.
    QuaternionSpline(int segments, float* times, Quaternionf* keys, float* tension,
                     float* continuity, float* bias, bool ownsArrays);
    virtual ~QuaternionSpline();
    QuaternionSpline(const QuaternionSpline&) = delete;
    QuaternionSpline& operator=(const QuaternionSpline&) = delete;

    Quaternionf GetValue(float t) const;
    // values[i] = GetValue(times[i]) for i < count.
    void GetValues(const float* times, int count, Quaternionf* values) const;

    int GetSegmentQuantity() const { return m_segments; }

private:
    // The start key, the two inner control quaternions and the end key; start time, end
    // time and 1 / duration (0 for a segment of no duration). A segment's values lie
    // together, in one block for the spline.
    struct Segment {
        Quaternionf p, a, b, q;
        float start;
        float end;
        float invDuration;
    };

    // The segment from key i1 to key i2.
    Segment ComputeSegment(int i0, int i1, int i2, int i3, const Quaternionf& log01,
                           const Quaternionf& log12, const Quaternionf& log23) const;
    // The segment of time t and the local parameter u in it, searched from segment `from`:
    // 0, or one whose start is at or before t when the times are ordered.
    std::size_t Locate(float t, std::size_t from, float& u) const;

    int m_segments;
    float* m_times;
    bool m_ownsArrays;
    Quaternionf* m_keys;
    float* m_tension;
    float* m_continuity;
    float* m_bias;
    // Whether the key times never decrease (none is NaN), so that a search may resume.
    bool m_ordered = false;
    std::vector<Segment> m_segment;
};

}  // namespace QOR

// TcbWeights: how the tension, continuity and bias of two successive keys weigh the chords
// around them in the tangents of the segment between them. The position curve
// (MultipleCurve3) and the rotation spline (QuaternionSpline) share them: the segment runs
// from key i1 to key i2, with neighbours i0 before and i3 after (a key at either end is its
// own missing neighbour).
//
// Outgoing tangent at i1 = out0 * chord(i0, i1) + out1 * chord(i1, i2);
// incoming tangent at i2 = in0 * chord(i1, i2) + in1 * chord(i2, i3). The chords of the
// rotation spline are logarithms of relative rotations. The factors 2 dt / (t2 - t0) and
// 2 dt / (t3 - t1) adjust the tangents for keys at uneven times.
#pragma once

namespace QOR {

struct TcbWeights {
    float out0;
    float out1;
    float in0;
    float in1;

    // times: the key times; tension, continuity, bias: one value per key, or null for 0 at
    // every key.
    static TcbWeights Compute(const float* times, const float* tension, const float* continuity,
                              const float* bias, int i0, int i1, int i2, int i3) {
        const float* T = times;
        const float dt = T[i2] - T[i1];
        TcbWeights w;

        const float tension1 = Parameter(tension, i1);
        const float continuity1 = Parameter(continuity, i1);
        const float bias1 = Parameter(bias, i1);
        const float adj0 = SafeRatio(2.0f * dt, T[i2] - T[i0]);
        w.out0 = 0.5f * adj0 * (1.0f - tension1) * (1.0f + continuity1) * (1.0f + bias1);
        w.out1 = 0.5f * adj0 * (1.0f - tension1) * (1.0f - continuity1) * (1.0f - bias1);

        const float tension2 = Parameter(tension, i2);
        const float continuity2 = Parameter(continuity, i2);
        const float bias2 = Parameter(bias, i2);
        const float adj1 = SafeRatio(2.0f * dt, T[i3] - T[i1]);
        w.in0 = 0.5f * adj1 * (1.0f - tension2) * (1.0f - continuity2) * (1.0f + bias2);
        w.in1 = 0.5f * adj1 * (1.0f - tension2) * (1.0f + continuity2) * (1.0f - bias2);
        return w;
    }

    // num / den for a positive den; 0 otherwise (a segment of no duration).
    static float SafeRatio(float num, float den) { return den > 0.0f ? num / den : 0.0f; }

private:
    static float Parameter(const float* values, int i) {
        return values != nullptr ? values[i] : 0.0f;
    }
};

}  // namespace QOR

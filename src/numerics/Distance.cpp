/*
 * Builds the remaining queries from the two a concrete pair supplies: its static squared distance
 * and its squared distance at a time t. The interval forms differ only in the flag they hand to
 * Search, which calls back through the virtual forms at a time. By default, Get at a time goes
 * through MeasureMoved to GetSquared at that time, so a pair whose GetSquared calls MeasureMoved
 * must override MeasureMoved too, or the two would call each other without end.
 */
#include "numerics/Distance.h"

#include "math/Segment3.h"

#include <cmath>

namespace QOR {

float Distance::Get(float t0, float t1, const Vector3f& velocity0, const Vector3f& velocity1) {
    return Search(t0, t1, velocity0, velocity1, false);
}

float Distance::GetSquared(float t0, float t1, const Vector3f& velocity0,
                           const Vector3f& velocity1) {
    return Search(t0, t1, velocity0, velocity1, true);
}

float Distance::Get(float t, const Vector3f& velocity0, const Vector3f& velocity1) {
    return MeasureMoved(t, velocity0, velocity1, false);
}

float Distance::MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                             bool squared) {
    const float sqrDist = GetSquared(t, velocity0, velocity1);
    return squared ? sqrDist : std::sqrt(sqrDist);
}

float Distance::Get() {
    const float sqrDist = GetSquared();
    // GetSquared has to run first, because the fallback reads the closest points it stores. Points
    // 1e20 apart square to 1e40, which is infinite in a float and fails this test.
    if (sqrDist == 0.0f || (sqrDist >= FLT_MIN && sqrDist <= FLT_MAX)) return std::sqrt(sqrDist);
    return (m_closestPoint1 - m_closestPoint0).Length();
}

float Distance::GetDerivative(float t, const Vector3f& velocity0, const Vector3f& velocity1) {
    // Samples one step to each side of t, so at an interval end it also measures just outside the
    // interval. Distances 1.999 and 2.001 at the default step give about -0.002 * 500 = -1.
    const float plus = Get(t + m_differenceStep, velocity0, velocity1);
    const float minus = Get(t - m_differenceStep, velocity0, velocity1);
    return (plus - minus) * m_invTwoDifferenceStep;
}

float Distance::GetSquaredDerivative(float t, const Vector3f& velocity0,
                                     const Vector3f& velocity1) {
    const float distance = Get(t, velocity0, velocity1);
    const float derivative = GetDerivative(t, velocity0, velocity1);
    return 2.0f * distance * derivative;
}

void Distance::SetDifferenceStep(float differenceStep) {
    m_differenceStep = differenceStep;
    m_invTwoDifferenceStep = 1.0f / (2.0f * differenceStep);
}

Vector3f Distance::NegativeEnd(const Segment3f& segment) {
    return segment.EndPointsSet ? segment.EndPoint0
                                : segment.Origin - segment.Extent * segment.Direction;
}

Vector3f Distance::PositiveEnd(const Segment3f& segment) {
    return segment.EndPointsSet ? segment.EndPoint1
                                : segment.Origin + segment.Extent * segment.Direction;
}

Segment3f Distance::MovedSegment(const Segment3f& segment, const Vector3f& offset) {
    return Segment3f(segment.Origin + offset, segment.Direction, segment.Extent);
}

// The search assumes the function is convex in t: it leaves at once when the operands
// touch or separate at an end of the interval, then walks Newton steps towards a contact
// from t0, and when those stop short of contact bisects on the sign of the derivative for
// the time of the minimum. Each loop runs at most m_maxIterations times.
float Distance::Search(float t0, float t1, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) {
    auto value = [&](float t) {
        return squared ? GetSquared(t, velocity0, velocity1) : Get(t, velocity0, velocity1);
    };
    auto derivative = [&](float t) {
        return squared ? GetSquaredDerivative(t, velocity0, velocity1)
                       : GetDerivative(t, velocity0, velocity1);
    };

    float f0 = value(t0);
    if (f0 <= m_zeroThreshold) {
        m_contactTime = t0;
        return 0.0f;
    }
    float d0 = derivative(t0);
    // With a convex function, a slope that does not fall at t0 puts the minimum there.
    if (d0 >= 0.0f) {
        m_contactTime = t0;
        return f0;
    }
    const float f1 = value(t1);
    if (f1 <= m_zeroThreshold) {
        m_contactTime = t1;
        return 0.0f;
    }
    const float d1 = derivative(t1);
    if (d1 <= 0.0f) {
        m_contactTime = t1;
        return f1;
    }

    // Here d0 < 0 < d1 (a NaN derivative would have stopped neither test; it ends the
    // loops below through their bounds).
    int iteration = 0;
    for (; iteration < m_maxIterations; ++iteration) {
        // Zero of the tangent: f0 = 4 and d0 = -2 advance t by 2. A convex function lies on or
        // above its tangent, so the step cannot jump past the first contact.
        const float t = t0 - f0 / d0;
        if (!(t < t1)) break;
        const float f = value(t);
        if (f <= m_zeroThreshold) {
            m_contactTime = t;
            return 0.0f;
        }
        const float d = derivative(t);
        // Rising without contact means the minimum was passed, so t0 keeps its falling slope as
        // the left end for the bisection.
        if (d >= 0.0f) break;
        t0 = t;
        f0 = f;
        d0 = d;
    }
    if (iteration >= m_maxIterations) {
        // Still falling at the bound: this is the last point reached, not a minimum.
        m_contactTime = t0;
        return f0;
    }

    float tm = t0;
    for (int i = 0; i < m_maxIterations; ++i) {
        tm = (t0 + t1) * 0.5f;
        const float dm = derivative(tm);
        // d0 is negative, so a negative product means a rising slope at tm: -2 * 3 = -6 pulls t1
        // back.
        const float product = dm * d0;
        if (product < -m_zeroThreshold) {
            t1 = tm;
        } else if (product > m_zeroThreshold) {
            t0 = tm;
            d0 = dm;
        } else {
            break;
        }
    }
    m_contactTime = tm;
    return value(tm);
}

}  // namespace QOR

// Distance: the common base of every query that measures how far apart two 3D objects are.
//
// A static query (GetSquared () and Get ()) answers the distance now and stores the closest
// point on each operand. A dynamic query lets each operand move with a constant velocity
// and answers how close they come during a time interval, and when (the contact time).
// A concrete pair supplies its static squared distance and its evaluation on moved copies
// of its operands (the forms at a time t); the time search over an interval and the
// derivatives by central difference are shared here.
//
// A query is a small object built around references to the caller's operands, asked once
// or a few times and discarded; the operands must outlive it. All arithmetic is in 32-bit
// floats. Nothing is reported as an error: degenerate operands give defined distances.
//
// A derived pair overrides only some overloads of Get and GetSquared; it says
// "using Distance::Get; using Distance::GetSquared;" so that the others stay visible.
#pragma once

#include "math/Vector3.h"
#include "numerics/ScaleFrame.h"

#include <cfloat>
#include <cstdint>

namespace QOR {

template <class Real> class Segment3;

class Distance {
public:
    virtual ~Distance() = default;

    // The smallest distance while the operands move with the velocities during [t0, t1],
    // found by the time search; sets the contact time.
    virtual float Get(float t0, float t1, const Vector3f& velocity0, const Vector3f& velocity1);
    // The distance between the operands moved to time t; the results of this query are
    // not touched.
    virtual float Get(float t, const Vector3f& velocity0, const Vector3f& velocity1);
    // The static distance: the square root of GetSquared (), or, when that square overflowed
    // or fell below the normal floats, the distance between the closest points.
    virtual float Get();
    // The squared forms of the three above.
    virtual float GetSquared(float t0, float t1, const Vector3f& velocity0,
                             const Vector3f& velocity1);
    virtual float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) = 0;
    virtual float GetSquared() = 0;
    // Rate of change in t of the distance (central difference with the difference step)
    // and of the squared distance.
    virtual float GetDerivative(float t, const Vector3f& velocity0, const Vector3f& velocity1);
    virtual float GetSquaredDerivative(float t, const Vector3f& velocity0,
                                       const Vector3f& velocity1);

    // Bound of each of the two loops of the time search (8 by default; a negative value
    // counts as 0).
    std::int32_t GetMaxIterations() const { return m_maxIterations; }
    void SetMaxIterations(std::int32_t maxIterations) { m_maxIterations = maxIterations; }
    // A distance at or below it counts as contact (1e-6 by default).
    float GetZeroThreshold() const { return m_zeroThreshold; }
    void SetZeroThreshold(float zeroThreshold) { m_zeroThreshold = zeroThreshold; }
    // Step h of the central difference (0.001 by default); also sets 1/(2h).
    float GetDifferenceStep() const { return m_differenceStep; }
    void SetDifferenceStep(float differenceStep);

    // Time found by the last interval query (the largest float before any).
    float GetContactTime() const { return m_contactTime; }
    // Closest points of the last static query: on the first and on the second operand.
    const Vector3f& GetClosestPoint0() const { return m_closestPoint0; }
    const Vector3f& GetClosestPoint1() const { return m_closestPoint1; }

protected:
    Distance() = default;
    Distance(const Distance&) = default;
    Distance& operator=(const Distance&) = default;

    // The distance or the squared distance of a fresh pair on the operands moved to time t.
    // The pairs measure it with the fresh pair's Get () or GetSquared (); this default
    // answers the square root of GetSquared (t, velocity0, velocity1).
    virtual float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                               bool squared);
    // A pair of operands of extreme size is measured in a frame (see ScaleFrame): when the
    // frame is not the identity, the same pair (class Pair) is built on the operands taken
    // into it and measured; its closest points come back into this query's results, and
    // adopt(framed, frame) takes the pair's own results back. Answers whether it measured,
    // with the squared distance in sqrDist.
    template <class Pair, class Operand0, class Operand1, class Adopt>
    bool MeasureInFrame(const ScaleFrame& frame, const Operand0& operand0, const Operand1& operand1,
                        float& sqrDist, Adopt&& adopt) {
        if (frame.IsIdentity()) return false;
        const Operand0 framed0 = frame.In(operand0);
        const Operand1 framed1 = frame.In(operand1);
        Pair framed(framed0, framed1);
        sqrDist = frame.OutSquared(framed.GetSquared());
        m_closestPoint0 = frame.Out(framed.GetClosestPoint0());
        m_closestPoint1 = frame.Out(framed.GetClosestPoint1());
        adopt(framed, frame);
        return true;
    }

    // The ends of a segment: the stored ends when the segment has them, else computed
    // from its origin, direction and extent.
    static Vector3f NegativeEnd(const Segment3<float>& segment);
    static Vector3f PositiveEnd(const Segment3<float>& segment);
    // A copy of the segment with its origin moved by the offset; its stored ends are
    // marked not valid, so they are recomputed from the moved origin.
    static Segment3<float> MovedSegment(const Segment3<float>& segment, const Vector3f& offset);

    std::int32_t m_maxIterations = 8;
    float m_zeroThreshold = 1e-6f;
    float m_contactTime = FLT_MAX;
    Vector3f m_closestPoint0;
    Vector3f m_closestPoint1;
    float m_differenceStep = 0.001f;
    // 1/(2h) rounded once in single precision: 499.99997 for the default step.
    float m_invTwoDifferenceStep = 1.0f / (2.0f * 0.001f);

private:
    // The time search over [t0, t1] on the distance (squared = false) or the squared
    // distance, through the virtual operations at a time.
    float Search(float t0, float t1, const Vector3f& velocity0, const Vector3f& velocity1,
                 bool squared);
};

}  // namespace QOR

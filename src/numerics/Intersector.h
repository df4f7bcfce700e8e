// Intersector: the common base of every intersection query between two primitives.
//
// A query is a small object built (usually on the stack) around references to the
// caller's primitives, asked once or a few times, and discarded. It never copies its
// operands: the caller keeps them alive and unchanged while the query is in use.
// Test answers only whether the two meet; Find also fills the derived class's results.
// The forms with (tmax, velocity0, velocity1) are the moving queries: object 0 moves with
// constant velocity velocity0 and object 1 with velocity1 over the time interval
// [0, tmax]; they report the first time of contact in the contact time. The base answers
// false to all four and changes nothing.
//
// A derived class that overrides only some of the four operations should say
// "using Intersector::Test; using Intersector::Find;" so that the other overloads stay
// visible. All arithmetic is in 32-bit floats; nothing is reported as an error, and
// degenerate input gives defined numbers or false.
#pragma once

#include "math/Vector3.h"

#include <cstdint>

namespace QOR {

class Intersector {
public:
    // The values stored in the intersection type; no query stores any other.
    enum IntersectionType : std::int32_t {
        INTR_EMPTY = 0,
        INTR_POINT = 1,
        INTR_SEGMENT = 2,
        INTR_OTHER = 8
    };

    virtual ~Intersector() = default;

    virtual bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1);
    virtual bool Test();
    virtual bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1);
    virtual bool Find();

    float GetContactTime() const { return m_contactTime; }
    std::int32_t GetIntersectionType() const { return m_intersectionType; }

protected:
    Intersector() = default;
    Intersector(const Intersector&) = default;
    Intersector& operator=(const Intersector&) = default;

    float m_contactTime = 0.0f;
    std::int32_t m_intersectionType = INTR_EMPTY;
};

}  // namespace QOR

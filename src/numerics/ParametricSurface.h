// ParametricSurface: the abstract surface X(u, v) over a rectangle of parameters
// [umin, umax] x [vmin, vmax], with the position and its first and second partial
// derivatives. Surface patches tessellate through these operations. They are not const:
// an evaluator may keep per-evaluation tables.
#pragma once

#include "math/Vector3.h"

namespace QOR {

class ParametricSurface {
public:
    virtual ~ParametricSurface() = default;

    // Position, dX/du, dX/dv, d2X/du2, d2X/dudv and d2X/dv2 at (u, v).
    virtual Vector3f P(float u, float v) = 0;
    virtual Vector3f PU(float u, float v) = 0;
    virtual Vector3f PV(float u, float v) = 0;
    virtual Vector3f PUU(float u, float v) = 0;
    virtual Vector3f PUV(float u, float v) = 0;
    virtual Vector3f PVV(float u, float v) = 0;

    float GetUMin() const { return m_umin; }
    float GetUMax() const { return m_umax; }
    float GetVMin() const { return m_vmin; }
    float GetVMax() const { return m_vmax; }
    bool IsRectangular() const { return m_rectangular; }

protected:
    ParametricSurface(float umin, float umax, float vmin, float vmax, bool rectangular)
        : m_umin(umin), m_umax(umax), m_vmin(vmin), m_vmax(vmax), m_rectangular(rectangular) {}
    ParametricSurface(const ParametricSurface&) = default;
    ParametricSurface& operator=(const ParametricSurface&) = default;

    float m_umin;
    float m_umax;
    float m_vmin;
    float m_vmax;
    bool m_rectangular;
};

}  // namespace QOR

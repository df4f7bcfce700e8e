/*
 * Evaluates a tensor-product B-spline surface and its first and second derivatives from a grid of
 * control points. The constructors all go through Create, which sets up one basis per direction
 * and copies the points into a row-major net, with leading rows or columns repeated at the end for
 * looped directions. Evaluation goes through Get, which has both bases compute their functions at
 * the parameter and then sums the weighted points. The bases keep the values of their last
 * computation, so one surface must not be evaluated from two threads at once.
 */
#include "numerics/BSplineRectangle.h"

#include "system/System.h"

#include <cfloat>

namespace QOR {

// The four constructors differ only in where the knots come from. A direction given its own knots
// also passes open as true, but Create does not read that flag when knots are present.
BSplineRectangle::BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU,
                                   int degV, bool loopU, bool loopV, const float* uKnots,
                                   const float* vKnots)
    : ParametricSurface(0.0f, 1.0f, 0.0f, 1.0f, true) {
    Create(ctrlPoints, {numU, degU, loopU, uKnots, true}, {numV, degV, loopV, vKnots, true});
}

BSplineRectangle::BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU,
                                   int degV, bool loopU, bool loopV, const float* uKnots,
                                   bool vOpen)
    : ParametricSurface(0.0f, 1.0f, 0.0f, 1.0f, true) {
    Create(ctrlPoints, {numU, degU, loopU, uKnots, true}, {numV, degV, loopV, nullptr, vOpen});
}

BSplineRectangle::BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU,
                                   int degV, bool loopU, bool loopV, bool uOpen,
                                   const float* vKnots)
    : ParametricSurface(0.0f, 1.0f, 0.0f, 1.0f, true) {
    Create(ctrlPoints, {numU, degU, loopU, nullptr, uOpen}, {numV, degV, loopV, vKnots, true});
}

BSplineRectangle::BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU,
                                   int degV, bool loopU, bool loopV, bool uOpen, bool vOpen)
    : ParametricSurface(0.0f, 1.0f, 0.0f, 1.0f, true) {
    Create(ctrlPoints, {numU, degU, loopU, nullptr, uOpen}, {numV, degV, loopV, nullptr, vOpen});
}

// Number of leading rows or columns to repeat so that the surface closes. A loop with open or
// given knots needs only its first point again: 5 points become 6. A periodic loop of degree 3
// repeats three: 5 points become 8.
int BSplineRectangle::Replication(const Direction& direction) {
    if (!direction.loop) return 0;
    if (direction.knots || direction.open) return 1;
    // A periodic loop repeats as many rows as the degree that the basis can take.
    const int degree = direction.degree;
    // Even a degree below 1 repeats one row, so a loop never goes without its closing row.
    if (degree < 1) return 1;
    return degree < BSplineBasisf::MAX_DEGREE ? degree : BSplineBasisf::MAX_DEGREE;
}

// Checks the input, builds the bases and then fills the net, in that order, because the net's size
// depends on the repeat counts found along with the bases.
void BSplineRectangle::Create(const Vector3f* const* ctrlPoints, const Direction& u,
                              const Direction& v) {
    m_loop[0] = u.loop;
    m_loop[1] = v.loop;
    const bool usable = ctrlPoints && u.count >= 1 && v.count >= 1;
    if (usable) {
        for (int r = 0; r < u.count; ++r) {
            // Each row pointer is checked up front because the copy loop at the end dereferences
            // them without a test.
            if (!ctrlPoints[r]) {
                System::LogFunction(
                    "BSplineRectangle: control row %d is missing; the surface "
                    "is empty\n",
                    r);
                return;
            }
        }
    } else {
        System::LogFunction("BSplineRectangle: %d x %d control points%s; the surface is empty\n",
                            u.count, v.count, ctrlPoints ? "" : " (none given)");
    }

    const Direction* directions[2] = {&u, &v};
    for (int dim = 0; dim < 2; ++dim) {
        const Direction& direction = *directions[dim];
        m_rep[dim] = usable ? Replication(direction) : 0;
        // The basis needs one function per stored point, repeats included. Unusable input still
        // gets a basis for a single point.
        const int count = usable ? direction.count + m_rep[dim] : 1;
        if (direction.knots)
            m_basis[dim].CreateNonUniform(count, direction.degree, direction.knots);
        else
            m_basis[dim].CreateUniform(count, direction.degree, direction.open);
    }
    // m_net stays empty here, and that is the state Get tests for before it sums.
    if (!usable) return;

    m_numU = u.count;
    m_numV = v.count;
    const int rows = m_numU + m_rep[0];
    const int columns = m_numV + m_rep[1];
    // Both factors are widened before the multiplication, so a large grid does not overflow int.
    m_net.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The modulo wraps the repeated indices back to the start: with 5 rows and 3 repeats,
            // rows 5, 6 and 7 copy rows 0, 1 and 2. It also holds when there are more repeats than
            // points. The points are copied, so the caller's arrays are not needed afterwards.
            m_net[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)] =
                ctrlPoints[r % m_numU][c % m_numV];
        }
    }
}

// Computes whichever outputs are not null in a single pass over the control points.
void BSplineRectangle::Get(float u, float v, Vector3f* position, Vector3f* du, Vector3f* dv,
                           Vector3f* duu, Vector3f* duv, Vector3f* dvv) {
    // Each basis is asked only for the highest derivative its direction needs. For duv alone both
    // orders are 1; for duu alone u needs 2 and v needs 0.
    const unsigned int orderU = duu ? 2u : ((duv || du) ? 1u : 0u);
    const unsigned int orderV = dvv ? 2u : ((duv || dv) ? 1u : 0u);
    int iu0 = 0, iu1 = -1, iv0 = 0, iv1 = -1;
    m_basis[0].Compute(u, orderU, iu0, iu1);
    m_basis[1].Compute(v, orderV, iv0, iv1);

    Vector3f* outputs[6] = {position, du, dv, duu, duv, dvv};
    // The loop below adds to the outputs, so they must start at zero. Doing this before the empty
    // test makes an empty surface return zeros instead of leaving the outputs untouched.
    for (Vector3f* output : outputs) {
        if (output) *output = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (m_net.empty()) return;

    // The bases report the functions that are non-zero at the parameter; an index past the
    // net (the end of a periodic range) carries no control point and is left out.
    const int rows = m_numU + m_rep[0];
    const int columns = m_numV + m_rep[1];
    const BSplineBasisf& bu = m_basis[0];
    const BSplineBasisf& bv = m_basis[1];
    // Only the functions from iu0 to iu1 matter, which for degree 3 is at most four per direction,
    // or sixteen points however large the net is.
    for (int i = iu0 < 0 ? 0 : iu0; i <= iu1 && i < rows; ++i) {
        for (int j = iv0 < 0 ? 0 : iv0; j <= iv1 && j < columns; ++j) {
            const Vector3f& point = m_net[static_cast<size_t>(i) * static_cast<size_t>(columns) +
                                          static_cast<size_t>(j)];
            if (position) {
                // The weight of a point is the product of its two basis values; a derivative
                // replaces the factor of its own direction, so the mixed one takes the first
                // derivative in both.
                const float w = bu.GetD0(i) * bv.GetD0(j);
                *position += w * point;
            }
            if (du) {
                const float w = bu.GetD1(i) * bv.GetD0(j);
                *du += w * point;
            }
            if (dv) {
                const float w = bu.GetD0(i) * bv.GetD1(j);
                *dv += w * point;
            }
            if (duu) {
                const float w = bu.GetD2(i) * bv.GetD0(j);
                *duu += w * point;
            }
            if (duv) {
                const float w = bu.GetD1(i) * bv.GetD1(j);
                *duv += w * point;
            }
            if (dvv) {
                const float w = bu.GetD0(i) * bv.GetD2(j);
                *dvv += w * point;
            }
        }
    }
}

// This and the five functions below each run a full evaluation for one value. When several are
// needed at the same parameters, one call to Get avoids repeating the basis work.
Vector3f BSplineRectangle::P(float u, float v) {
    Vector3f result;
    Get(u, v, &result, nullptr, nullptr, nullptr, nullptr, nullptr);
    return result;
}

Vector3f BSplineRectangle::PU(float u, float v) {
    Vector3f result;
    Get(u, v, nullptr, &result, nullptr, nullptr, nullptr, nullptr);
    return result;
}

Vector3f BSplineRectangle::PV(float u, float v) {
    Vector3f result;
    Get(u, v, nullptr, nullptr, &result, nullptr, nullptr, nullptr);
    return result;
}

Vector3f BSplineRectangle::PUU(float u, float v) {
    Vector3f result;
    Get(u, v, nullptr, nullptr, nullptr, &result, nullptr, nullptr);
    return result;
}

Vector3f BSplineRectangle::PUV(float u, float v) {
    Vector3f result;
    Get(u, v, nullptr, nullptr, nullptr, nullptr, &result, nullptr);
    return result;
}

Vector3f BSplineRectangle::PVV(float u, float v) {
    Vector3f result;
    Get(u, v, nullptr, nullptr, nullptr, nullptr, nullptr, &result);
    return result;
}

// Only the original points can be read, not the repeated ones; other indices give FLT_MAX in all
// components. The stride still counts the repeated columns: with 5 columns and 3 repeats, point
// (1, 2) is at 1 * 8 + 2 = 10.
Vector3f BSplineRectangle::GetControlPoint(int i, int j) const {
    if (i < 0 || i >= m_numU || j < 0 || j >= m_numV) return Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    const int columns = m_numV + m_rep[1];
    return m_net[static_cast<size_t>(i) * static_cast<size_t>(columns) + static_cast<size_t>(j)];
}

// Returns the count without repeats. Here and in the next three getters, any dim other than 0
// means v.
int BSplineRectangle::GetNumCtrlPoints(int dim) const { return dim == 0 ? m_numU : m_numV; }

int BSplineRectangle::GetDegree(int dim) const { return m_basis[dim == 0 ? 0 : 1].GetDegree(); }

bool BSplineRectangle::IsOpen(int dim) const { return m_basis[dim == 0 ? 0 : 1].IsOpen(); }

// Reports what the caller asked for, kept by Create even when the input was unusable.
bool BSplineRectangle::IsLoop(int dim) const { return m_loop[dim == 0 ? 0 : 1]; }

float BSplineRectangle::GetKnot(int dim, int i) const {
    // Unlike the getters above, a bad dim is rejected. The cast turns negative values into large
    // ones, so one comparison covers both ends.
    if (static_cast<unsigned int>(dim) > 1u) return FLT_MAX;
    return m_basis[dim].GetKnot(i);
}

}  // namespace QOR

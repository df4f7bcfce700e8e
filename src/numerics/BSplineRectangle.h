// BSplineRectangle: a tensor-product B-spline surface over a grid of control points on the
// parameter square [0, 1] x [0, 1], with one B-spline basis per direction. Each direction
// is open (clamped) or periodic, uniform or with given interior knots, and may loop: close
// on itself by repeating its first control rows after the last (one row for a non-uniform
// or open direction, as many as the degree for a periodic one).
//
// The surface copies the caller's control points (numU rows of numV points) into one
// contiguous net that includes the repeated rows and columns. The B-spline surface patch
// builds one from its stored parameters and saves GetNumCtrlPoints (0) x
// GetNumCtrlPoints (1) points read with GetControlPoint: both count only the caller's
// points, so a looped surface saves and reloads exactly what it was given.
#pragma once

#include "math/BSplineBasis.h"
#include "numerics/ParametricSurface.h"

#include <vector>

namespace QOR {

class BSplineRectangle : public ParametricSurface {
public:
    // ctrlPoints: numU pointers to rows of numV points. Per direction either the interior
    // knots of a non-uniform basis or the open flag of a uniform one. Counts below 1 or no
    // points give an empty surface (a log line says so) that evaluates to the origin.
    BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU, int degV,
                     bool loopU, bool loopV, const float* uKnots, const float* vKnots);
    BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU, int degV,
                     bool loopU, bool loopV, const float* uKnots, bool vOpen);
    BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU, int degV,
                     bool loopU, bool loopV, bool uOpen, const float* vKnots);
    BSplineRectangle(int numU, int numV, const Vector3f* const* ctrlPoints, int degU, int degV,
                     bool loopU, bool loopV, bool uOpen, bool vOpen);
    ~BSplineRectangle() override = default;
    BSplineRectangle(const BSplineRectangle&) = delete;
    BSplineRectangle& operator=(const BSplineRectangle&) = delete;

    Vector3f P(float u, float v) override;
    Vector3f PU(float u, float v) override;
    Vector3f PV(float u, float v) override;
    Vector3f PUU(float u, float v) override;
    Vector3f PUV(float u, float v) override;
    Vector3f PVV(float u, float v) override;

    // Any of the outputs may be null; the bases are evaluated once, to the highest order
    // asked for.
    void Get(float u, float v, Vector3f* position, Vector3f* du, Vector3f* dv, Vector3f* duu,
             Vector3f* duv, Vector3f* dvv);

    // The caller's control point (i, j); the largest float in every component for an index
    // outside numU x numV (the repeated rows of a loop included).
    Vector3f GetControlPoint(int i, int j) const;

    // Per direction, dim 0 for u and any other for v.
    int GetNumCtrlPoints(int dim) const;
    int GetDegree(int dim) const;
    bool IsOpen(int dim) const;
    bool IsLoop(int dim) const;
    // Interior knot i of a non-uniform direction; the largest float for a uniform one, an
    // index out of range, or a dim other than 0 and 1.
    float GetKnot(int dim, int i) const;

private:
    // What a direction's basis is built from.
    struct Direction {
        int count;
        int degree;
        bool loop;
        const float* knots;  // null: uniform
        bool open;           // uniform only
    };

    void Create(const Vector3f* const* ctrlPoints, const Direction& u, const Direction& v);
    static int Replication(const Direction& direction);

    int m_numU = 0;
    int m_numV = 0;
    // (numU + repU) rows of (numV + repV) points, row-major.
    std::vector<Vector3f> m_net;
    bool m_loop[2] = {false, false};
    BSplineBasisf m_basis[2];
    int m_rep[2] = {0, 0};
};

}  // namespace QOR

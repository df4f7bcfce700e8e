/*
 * Supplies the kind-independent part of bounding volumes: the default instance, the text dump and
 * the numeric helpers. The helpers are static and share no state, working only on their arguments.
 * They are written to give a usable result for degenerate or badly rounded input as well.
 */
#include "scene/BoundingVolume.h"

#include <cfloat>
#include <cmath>

#include "math/Transformation.h"
#include "numerics/EigenSolver.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoxBV.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BoundingVolume, "QOR.BoundingVolume", Object)
QOR_REGISTER_FACTORY(BoundingVolume)

QOR_IMPLEMENT_ABSTRACT_FACTORY(BoundingVolume)

BoundingVolume* BoundingVolume::Create() { return new BoxBV(true); }

BoundingVolume::~BoundingVolume() = default;

std::unique_ptr<StringTree> BoundingVolume::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

float BoundingVolume::GetStretch(const Transformation& transform) {
    if (transform.IsIdentity()) return 1.0f;
    if (transform.IsRSMatrix()) return transform.GetNorm();
    // The spectral norm: the square root of the largest eigenvalue of M^T M.
    const Matrix3f& m = transform.GetMatrix();
    // M^T M is symmetric, so the upper triangle is computed and mirrored. A matrix with diagonal
    // 3, 1, 2 gives 9, 1, 4, whose largest value 9 yields the stretch 3.
    EigenSolver solver(3);
    for (int r = 0; r < 3; ++r) {
        for (int c = r; c < 3; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += m(k, r) * m(k, c);
            solver(r, c) = sum;
            solver(c, r) = sum;
        }
    }
    solver.SolveDecreasing3();
    const float largest = solver.GetEigenvalue(0);
    // The eigen solver works in floats: never answer less than the largest column length,
    // which is a lower bound of the norm.
    float column = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float length = Vector3f(m(0, c), m(1, c), m(2, c)).Length();
        if (length > column) column = length;
    }
    // Rounding may leave the eigenvalue of a near-zero matrix slightly negative, which the square
    // root must not see.
    const float norm = largest > 0.0f ? std::sqrt(largest) : 0.0f;
    return norm > column ? norm : column;
}

BoundingVolume::LinearKind BoundingVolume::GetLinearKind(float tmin, float tmax) {
    // The lower limit is tested first, so -FLT_MAX with FLT_MAX is a line, 0 with FLT_MAX a ray,
    // and 0 with 5 a segment.
    if (tmin == -FLT_MAX) return LinearKind::LINE;
    if (tmax == FLT_MAX) return LinearKind::RAY;
    return LinearKind::SEGMENT;
}

void BoundingVolume::OrthonormalizeAxes(Vector3f axes[3]) {
    const Vector3f third = axes[2];
    Vector3f a0 = axes[0];
    // A zero length marks a direction as unusable, and the next one stands in, down to the x axis
    // when all three are zero.
    if (a0.Normalize() == 0.0f) {
        a0 = axes[1];
        if (a0.Normalize() == 0.0f) {
            a0 = axes[2];
            if (a0.Normalize() == 0.0f) a0 = Vector3f(1.0f, 0.0f, 0.0f);
        }
    }
    // Removes the part along a0: for (1, 0, 0) and (1, 1, 0) it leaves (0, 1, 0).
    Vector3f a1 = axes[1] - a0 * a0.Dot(axes[1]);
    if (a1.Normalize() == 0.0f) {
        a1 = axes[2] - a0 * a0.Dot(axes[2]);
        if (a1.Normalize() == 0.0f) {
            Vector3f u, r;
            Vector3f::MakeOrthonormalBasis(u, r, a0);
            a1 = u;
        }
    }
    Vector3f a2 = a0.Cross(a1);
    a2.Normalize();
    // The flip can make the frame left-handed: x, y and -z come back unchanged.
    if (a2.Dot(third) < 0.0f) a2 = -a2;
    axes[0] = a0;
    axes[1] = a1;
    axes[2] = a2;
}

}  // namespace QOR

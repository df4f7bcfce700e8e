/*
 * Boxes are fitted by projecting points onto three axes, keeping the least and greatest projection
 * on each, then moving the centre to the middle of each range and taking half its width as the
 * extent. The point-set builders differ in where the axes come from: the world, or a Gaussian fit
 * whose own extents are replaced. Merging treats the corners of both boxes as the point set, and
 * blends the axes through quaternions unless the first box's are kept.
 */
#include "numerics/BoxContainment.h"

#include "math/Matrix3.h"
#include "numerics/GaussianBoxFit.h"

#include <cmath>
#include <initializer_list>

namespace QOR {

namespace {

Box3f EmptyBox() {
    return Box3f(Vector3f::ZERO, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 0.0f, 0.0f,
                 0.0f);
}

// Widens [min, max] to value: the first bound that moves is the only one tested.
void Extend(float value, float& min, float& max) {
    if (value < min)
        min = value;
    else if (value > max)
        max = value;
}

}  // namespace

bool InBox(const Vector3f& point, const Box3f& box) {
    const Vector3f diff = point - box.Center;
    for (int i = 0; i < 3; ++i) {
        // The projection is a distance along the axis only while the axis has unit length. The
        // strict comparison keeps a point on a face inside.
        if (box.Extent[i] < std::fabs(diff.Dot(box.Axis[i]))) return false;
    }
    return true;
}

void ComputeExtremes(int count, const Vector3f* points, Vector3f& min, Vector3f& max) {
    if (count <= 0 || points == nullptr) {
        min = max = Vector3f::ZERO;
        return;
    }
    // Seeding with a real point keeps min at or below max, which Extend relies on because it moves
    // only one bound per value.
    min = max = points[0];
    for (int i = 1; i < count; ++i) {
        for (int j = 0; j < 3; ++j) Extend(points[i][j], min[j], max[j]);
    }
}

Box3f ContAlignedBox(int count, const Vector3f* points) {
    if (count <= 0 || points == nullptr) return EmptyBox();
    Vector3f min, max;
    ComputeExtremes(count, points, min, max);
    Box3f box;
    box.Center = 0.5f * (min + max);
    box.Axis[0] = Vector3f::UNIT_X;
    box.Axis[1] = Vector3f::UNIT_Y;
    box.Axis[2] = Vector3f::UNIT_Z;
    const Vector3f half = 0.5f * (max - min);
    for (int i = 0; i < 3; ++i) box.Extent[i] = half[i];
    return box;
}

Box3f ContOrientedBox(int count, const Vector3f* points) {
    if (count <= 0 || points == nullptr) return EmptyBox();
    Box3f box = GaussianBoxFit(count, points);

    Vector3f min, max;
    for (int i = 0; i < count; ++i) {
        const Vector3f diff = points[i] - box.Center;
        for (int j = 0; j < 3; ++j) {
            const float y = diff.Dot(box.Axis[j]);
            if (i == 0)
                min[j] = max[j] = y;
            else
                Extend(y, min[j], max[j]);
        }
    }

    for (int j = 0; j < 3; ++j) {
        // The ranges were measured from the fitted centre before this loop, so moving the centre
        // along one axis does not disturb the others. A range of -1 to 3 shifts it by 1 and gives
        // an extent of 2.
        box.Center += (0.5f * (min[j] + max[j])) * box.Axis[j];
        box.Extent[j] = 0.5f * (max[j] - min[j]);
    }
    return box;
}

Box3f MergeBoxes(const Box3f& box0, const Box3f& box1, bool keepFirstAxes) {
    Box3f box;
    box.Center = 0.5f * (box0.Center + box1.Center);

    if (keepFirstAxes) {
        for (int j = 0; j < 3; ++j) box.Axis[j] = box0.Axis[j];
    } else {
        // Halfway between the two orientations: the normalised sum of their quaternions,
        // taken on the same hemisphere.
        const Quaternionf q0 = BoxAxesToQuaternion(box0.Axis);
        Quaternionf q1 = BoxAxesToQuaternion(box1.Axis);
        // q and -q are the same rotation. Without the flip, equal orientations of opposite sign
        // would sum to zero; with it, two unit quaternions give a squared length of about 2 or
        // more, so the root below stays well away from zero.
        if (q0.Dot(q1) < 0.0f) q1 = -q1;
        Quaternionf q = q0 + q1;
        const float invLength = 1.0f / std::sqrt(q.Dot(q));
        q = q * invLength;
        QuaternionToBoxAxes(q, box.Axis);
    }

    // The projections start at 0, so the merged box contains the midpoint of the centres.
    Vector3f min = Vector3f::ZERO;
    Vector3f max = Vector3f::ZERO;
    Vector3f vertex[8];
    for (const Box3f* source : {&box0, &box1}) {
        source->ComputeVertices(vertex);
        for (const Vector3f& corner : vertex) {
            const Vector3f diff = corner - box.Center;
            for (int j = 0; j < 3; ++j) {
                const float y = diff.Dot(box.Axis[j]);
                // Since min starts at or below 0 and max at or above it, a value can pass only one
                // of the two bounds.
                if (y > max[j])
                    max[j] = y;
                else if (y < min[j])
                    min[j] = y;
            }
        }
    }

    for (int j = 0; j < 3; ++j) {
        box.Center += (0.5f * (max[j] + min[j])) * box.Axis[j];
        box.Extent[j] = 0.5f * (max[j] - min[j]);
    }
    return box;
}

Quaternionf BoxAxesToQuaternion(const Vector3f axes[3]) {
    const Matrix3f rotation(axes[0], axes[1], axes[2], true);
    Quaternionf q;
    q.FromRotationMatrix(rotation);
    return q;
}

void QuaternionToBoxAxes(const Quaternionf& q, Vector3f axes[3]) {
    const Matrix3f rotation = q.ToRotationMatrix();
    for (int i = 0; i < 3; ++i) axes[i] = rotation.GetColumn(i);
}

}  // namespace QOR

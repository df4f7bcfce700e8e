// The footprint of the view on a grid plane: the part of the plane inside the frustum of the
// pivot camera, as rows of grid cells with the range of their visible columns.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "navigation/Navigator.h"
#include "system/System.h"

namespace QOR {

namespace {

// At most twelve frustum edges meet the plane.
constexpr int MAX_POINTS = 12;
// Footprints are drawn every frame: a view so wide against its cells that it would need more
// rows (or cell indices beyond this) draws no grid.
constexpr int32_t MAX_ROWS = 1 << 16;
// This is 2^30, half the positive int32_t range, so the extra step Low and High may add cannot
// overflow.
constexpr float MAX_CELL_INDEX = 1073741824.0f;

// First cell that v reaches. The cast truncates toward zero, so negative values step down once
// more: with cell 1, 2.5 gives 2 and -0.5 gives -1. An exact negative multiple also steps down, so
// -2 gives -3.
int32_t Low(float v, float cell) {
    const int32_t i = static_cast<int32_t>(v / cell);
    return v < 0.0f ? i - 1 : i;
}

// End of a range that begins with Low, exclusive: with cell 1, 2.5 gives 3, -0.5 gives 0, and
// exactly 2 gives 3.
int32_t High(float v, float cell) {
    const int32_t i = static_cast<int32_t>(v / cell);
    return v > 0.0f ? i + 1 : i;
}

// Must pass before Low or High sees a value, because casting a float outside the int32_t range is
// undefined. Infinity and NaN fail here too.
bool CellIndexFits(float v, float cell) {
    const float index = v / cell;
    return std::isfinite(index) && std::fabs(index) < MAX_CELL_INDEX;
}

}  // namespace

// Columns of frame are the plane normal, the column direction and the plane origin. The result
// holds one [low, high) column pair per row. The rows buffer may be deleted and replaced, so the
// caller must go on with the returned pointer. Every nullptr return comes before that point and
// leaves the caller's buffer, capacity, firstRow and rowCount untouched.
int32_t* Navigator::ComputeGrid(const Matrix3f& frame, int32_t& firstRow, int32_t& rowCount,
                                int32_t* rows, int32_t& capacity, bool& edgeOn, float& cellSize,
                                Camera* camera, float* depthBlend) {
    Camera* view = camera ? camera : m_camera.Get();
    edgeOn = false;
    if (!view) return nullptr;
    Camera& pivot = *m_pivotCamera;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    // The pivot keeps its own depth range: dMin and dMax read here are passed back below in place
    // of the view's near and far.
    pivot.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    const Vector3f n = frame.GetColumn(0);
    if (!view->Perspective) {
        edgeOn = std::fabs(view->GetVVector().Dot(n)) < FLT_EPSILON;
        float vr0, vr1, vu0, vu1, vd0, vd1;
        view->GetFrustumExtents(vr0, vr1, vu0, vu1, vd0, vd1);
        pivot.Perspective = false;
        pivot.SetFrustumExtents(vr0, vr1, vu0, vu1, dMin, dMax);
    } else {
        float fov, aspect, viewNear, viewFar;
        if (view->GetFrustum(fov, aspect, viewNear, viewFar)) {
            pivot.Perspective = true;
            pivot.SetFrustum(fov, aspect, dMin, dMax);
        }
    }
    pivot.SetLocation(view->GetLocation());
    pivot.SetAxes(view->GetDVector(), view->GetUVector(), view->GetRVector());

    Vector3f u = frame.GetColumn(1);
    const Vector3f origin = frame.GetColumn(2);
    // The negated comparison also turns away a NaN in the frame.
    if (!(std::fabs(u.Dot(n)) <= FLT_EPSILON)) return nullptr;
    u.Normalize();
    Vector3f w = n.Cross(u);
    w.Normalize();
    const float planeConstant = n.Dot(origin);

    // Read again because the view's projection has just been copied into the pivot.
    pivot.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    float nearDistance = dMin, farDistance = dMax;
    // Elements 0 and 1 hold stored near and far distances, 2 asks for the blend to be written
    // back, and 3 is the weight of the pivot's own distances, negative for no blend. With weight
    // 0.25, a near of 1 and a stored 5 give 4.
    const bool blend = depthBlend && depthBlend[3] >= 0.0f;
    if (blend) {
        const float keep = depthBlend[3];
        nearDistance = nearDistance * keep + depthBlend[0] * (1.0f - keep);
        farDistance = farDistance * keep + depthBlend[1] * (1.0f - keep);
        if (depthBlend[2] > 0.0f) {
            depthBlend[0] = nearDistance;
            depthBlend[1] = farDistance;
        }
    }
    // A cell size that is zero, negative or NaN is replaced by a power of two, and the caller gets
    // it back through the reference. A scale of 10 gives 8; below one the truncation rounds up, so
    // 0.3 gives 0.5.
    if (!(cellSize > FLT_EPSILON)) {
        ComputeGlobalScale(nearDistance, farDistance);
        const float exponent = std::trunc(std::log2(m_globalScale));
        cellSize = std::max(std::exp2(exponent), FLT_EPSILON);
    }
    if (!std::isfinite(cellSize)) return nullptr;

    // The eight corners: near rectangle 0..3, far rectangle 4..7, each counter-clockwise.
    const Vector3f& location = pivot.GetLocation();
    const Vector3f& viewDirection = pivot.GetVVector();
    const Vector3f& right = pivot.GetRVector();
    const Vector3f& upAxis = pivot.GetUVector();
    const float cornerR[4] = {rMin, rMax, rMax, rMin};
    const float cornerU[4] = {uMin, uMin, uMax, uMax};
    Vector3f corners[8];
    for (int layer = 0; layer < 2; ++layer) {
        const float depth = layer == 0 ? nearDistance : farDistance;
        // Perspective extents are measured on the near plane and grow with the depth.
        const float spread = pivot.Perspective ? depth / dMin : 1.0f;
        for (int k = 0; k < 4; ++k) {
            corners[layer * 4 + k] = location + viewDirection * depth +
                                     right * (cornerR[k] * spread) + upAxis * (cornerU[k] * spread);
        }
    }
    int points = 0;
    float found[MAX_POINTS][3];
    auto collect = [&](const Vector3f& p0, const Vector3f& p1) {
        const Vector3f edge = p1 - p0;
        // The length of n cancels out in this ratio. An edge parallel to the plane divides by
        // zero, and the resulting infinity or NaN fails the range test below.
        const float t = -(n.Dot(p0) - planeConstant) / n.Dot(edge);
        if (!(t >= 0.0f && t <= 1.0f)) return;
        const Vector3f p = p0 + edge * t;
        const float bytes[3] = {p.x, p.y, p.z};
        // An ordered set by the twelve bytes of each point.
        int at = 0;
        while (at < points && std::memcmp(found[at], bytes, sizeof bytes) < 0) ++at;
        // A plane through a corner meets several edges at the same point. Only bitwise equal
        // copies are merged.
        if (at < points && std::memcmp(found[at], bytes, sizeof bytes) == 0) return;
        std::memmove(found[at + 1], found[at], sizeof(found[0]) * size_t(points - at));
        std::memcpy(found[at], bytes, sizeof bytes);
        ++points;
    };
    // Four passes of three edges make twelve calls, which is what keeps found within MAX_POINTS.
    for (int k = 0; k < 4; ++k) {
        collect(corners[k], corners[k + 4]);
        collect(corners[k], corners[(k + 1) % 4]);
        collect(corners[k + 4], corners[(k + 1) % 4 + 4]);
    }
    if (points < 3) return nullptr;

    float x[MAX_POINTS], z[MAX_POINTS];
    for (int i = 0; i < points; ++i) {
        const Vector3f p = Vector3f(found[i][0], found[i][1], found[i][2]) - origin;
        x[i] = p.Dot(u);
        z[i] = p.Dot(w);
    }
    // Gift wrapping from the first point: the next outline point has every point still out
    // of the outline strictly on its positive side.
    int outline[MAX_POINTS];
    bool used[MAX_POINTS] = {};
    int outlineCount = 1;
    outline[0] = 0;
    used[0] = true;
    for (int step = 0; outlineCount < points; ++step) {
        if (step >= MAX_POINTS - 1) return nullptr;
        const int i = outline[outlineCount - 1];
        int next = -1;
        for (int j = 0; j < points && next < 0; ++j) {
            if (used[j]) continue;
            bool allPositive = true;
            for (int k = 0; k < points && allPositive; ++k) {
                if (used[k] || k == j) continue;
                // From i = (0, 0) to j = (0, 1), a point k = (1, 0) gives 1 and passes. A
                // collinear point gives 0 and rules j out; if no candidate is left, no grid is
                // drawn.
                allPositive = (x[k] - x[i]) * (z[j] - z[i]) - (z[k] - z[i]) * (x[j] - x[i]) > 0.0f;
            }
            if (allPositive) next = j;
        }
        if (next < 0) return nullptr;
        used[next] = true;
        outline[outlineCount++] = next;
    }
    float xMin = x[0], xMax = x[0], zMin = z[0], zMax = z[0];
    for (int i = 0; i < points; ++i) {
        if (!CellIndexFits(x[i], cellSize) || !CellIndexFits(z[i], cellSize)) return nullptr;
        xMin = std::min(xMin, x[i]);
        xMax = std::max(xMax, x[i]);
        zMin = std::min(zMin, z[i]);
        zMax = std::max(zMax, z[i]);
    }
    const int32_t first = Low(zMin, cellSize);
    // Subtracted in 64 bits, since two indices near opposite limits differ by more than int32_t
    // holds. With cell 1, z from -2.5 to 3.2 gives rows -3 to 3, a count of 7.
    const int64_t count = int64_t(High(zMax, cellSize)) - first;
    if (count > MAX_ROWS) {
        System::Log("Navigator %s: a grid footprint of %lld rows is not drawn\n", GetName().c_str(),
                    static_cast<long long>(count));
        return nullptr;
    }
    firstRow = first;
    rowCount = static_cast<int32_t>(count);
    // Capacity counts integers, two per row, and grows to the next power of two above the need: 5
    // rows need 10 and get 16.
    if (capacity < 2 * rowCount || !rows) {
        delete[] rows;
        const int32_t exponent = static_cast<int32_t>(std::log2(double(std::max(2 * rowCount, 1))));
        capacity = int32_t(1) << (exponent + 1);
        rows = new int32_t[size_t(capacity)];
    }
    if (rowCount == 1) {
        rows[0] = Low(xMin, cellSize);
        rows[1] = High(xMax, cellSize);
        return rows;
    }
    // Each row starts empty; the first edge that reaches it sets its pair.
    for (int32_t r = 0; r < rowCount; ++r) {
        rows[2 * r] = INT32_MAX;
        rows[2 * r + 1] = INT32_MIN;
    }
    for (int k = 0; k < points; ++k) {
        const int a = outline[k], b = outline[(k + 1) % points];
        const float zLow = std::min(z[a], z[b]), zHigh = std::max(z[a], z[b]);
        const int32_t rowLow = Low(zLow, cellSize), rowHigh = High(zHigh, cellSize);
        for (int32_t row = rowLow; row < rowHigh; ++row) {
            const int32_t slot = row - firstRow;
            if (slot < 0 || slot >= rowCount) continue;
            float x0 = x[a], x1 = x[b];
            // A level edge gives its whole x span to the row, which also avoids dividing by zero
            // in the slope.
            if (z[a] != z[b]) {
                // Clip the edge to this row. With cell 1, the edge from (0, 0) to (4, 2) crosses
                // row 1 between x = 2 and x = 4, giving the pair 2, 5.
                const float z0 = std::max(float(row) * cellSize, zLow);
                const float z1 = std::min(float(row + 1) * cellSize, zHigh);
                const float slope = (x[b] - x[a]) / (z[b] - z[a]);
                x0 = x[a] + (z0 - z[a]) * slope;
                x1 = x[a] + (z1 - z[a]) * slope;
            }
            const int32_t low = Low(std::min(x0, x1), cellSize);
            const int32_t high = High(std::max(x0, x1), cellSize);
            rows[2 * slot] = std::min(rows[2 * slot], low);
            rows[2 * slot + 1] = std::max(rows[2 * slot + 1], high);
        }
    }
    for (int32_t r = 0; r < rowCount; ++r) {
        // A row no edge reached still has its starting values; 0, -1 marks it as empty.
        if (rows[2 * r] > rows[2 * r + 1]) rows[2 * r] = 0, rows[2 * r + 1] = -1;
    }
    return rows;
}

}  // namespace QOR

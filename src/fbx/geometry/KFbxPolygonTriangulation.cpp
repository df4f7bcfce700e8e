#include "fbx/geometry/KFbxPolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QOR::Fbx {

void KFbxComputeTriangleCorners(int* corners, int n) {
    corners[0] = 0;
    corners[1] = 1;
    corners[2] = 2;
    if (n <= 3) return;
    int* out = corners + 3;
    *out++ = 2;
    *out++ = 3;
    *out++ = 0;
    int triangles = 2;
    int previousFar = 0;
    int near = 3;
    int far = n - 1;
    while (triangles < n - 2) {
        *out++ = previousFar;
        *out++ = near;
        *out++ = far;
        if (++triangles == n - 2) break;
        *out++ = near;
        *out++ = near + 1;
        *out++ = far;
        ++triangles;
        previousFar = far;
        ++near;
        --far;
    }
}

namespace {

struct Point2 {
    double x;
    double y;
};

double Cross(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int Sign(double value) { return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0); }

bool OnSegment(const Point2& a, const Point2& b, const Point2& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd share a point.
bool SegmentsMeet(const Point2& a, const Point2& b, const Point2& c, const Point2& d) {
    const int d1 = Sign(Cross(c, d, a));
    const int d2 = Sign(Cross(c, d, b));
    const int d3 = Sign(Cross(a, b, c));
    const int d4 = Sign(Cross(a, b, d));
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) ||
           (d3 == 0 && OnSegment(a, b, c)) || (d4 == 0 && OnSegment(a, b, d));
}

// No two edges meet except neighbours at their shared corner, and no neighbour folds back
// onto the other.
bool IsSimple(const std::vector<Point2>& p) {
    const size_t m = p.size();
    for (size_t i = 0; i < m; ++i) {
        const Point2& a = p[i];
        const Point2& b = p[(i + 1) % m];
        const Point2& c = p[(i + 2) % m];
        // The next edge going back along this one.
        if (Cross(a, b, c) == 0.0 && (c.x - b.x) * (a.x - b.x) + (c.y - b.y) * (a.y - b.y) > 0.0)
            return false;
        for (size_t j = i + 2; j < m; ++j) {
            if (i == 0 && j == m - 1) continue;
            if (SegmentsMeet(a, b, p[j], p[(j + 1) % m])) return false;
        }
    }
    return true;
}

class EarClipper {
public:
    EarClipper(const std::vector<Point2>& points, double tolerance)
        : mPoints(points), mTolerance(tolerance) {
        const int m = int(points.size());
        mPrevious.resize(size_t(m));
        mNext.resize(size_t(m));
        for (int i = 0; i < m; ++i) {
            mPrevious[size_t(i)] = (i + m - 1) % m;
            mNext[size_t(i)] = (i + 1) % m;
        }
        mConvex.resize(size_t(m));
        for (int i = 0; i < m; ++i) mConvex[size_t(i)] = IsConvex(i);
        mEar.resize(size_t(m));
        mRemaining = m;
        for (int i = 0; i < m; ++i) mEar[size_t(i)] = IsEar(i);
    }

    // Triangles of point indices into out; false when no ear can be found.
    bool Clip(std::vector<int>& out) {
        int current = 0;
        while (mRemaining > 3) {
            int walked = 0;
            while (!mEar[size_t(current)] && walked < mRemaining) {
                current = mNext[size_t(current)];
                ++walked;
            }
            if (!mEar[size_t(current)]) return false;
            const int a = mPrevious[size_t(current)];
            const int c = mNext[size_t(current)];
            out.push_back(a);
            out.push_back(current);
            out.push_back(c);
            mNext[size_t(a)] = c;
            mPrevious[size_t(c)] = a;
            --mRemaining;
            mConvex[size_t(a)] = IsConvex(a);
            mConvex[size_t(c)] = IsConvex(c);
            mEar[size_t(a)] = IsEar(a);
            mEar[size_t(c)] = IsEar(c);
            current = c;
        }
        out.push_back(mPrevious[size_t(current)]);
        out.push_back(current);
        out.push_back(mNext[size_t(current)]);
        return true;
    }

private:
    double Turn(int i) const {
        return Cross(mPoints[size_t(mPrevious[size_t(i)])], mPoints[size_t(i)],
                     mPoints[size_t(mNext[size_t(i)])]);
    }
    // Strictly convex; a straight corner is not.
    bool IsConvex(int i) const { return Turn(i) > mTolerance; }

    bool IsEar(int i) const {
        if (Turn(i) < -mTolerance) return false;
        const int ia = mPrevious[size_t(i)];
        const int ic = mNext[size_t(i)];
        const Point2& a = mPoints[size_t(ia)];
        const Point2& b = mPoints[size_t(i)];
        const Point2& c = mPoints[size_t(ic)];
        // A straight corner is a triangle without area: nothing can lie inside it.
        if (Turn(i) <= mTolerance) return true;
        for (int j = mNext[size_t(ic)]; j != ia; j = mNext[size_t(j)]) {
            if (mConvex[size_t(j)]) continue;
            const Point2& p = mPoints[size_t(j)];
            if (Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0)
                return false;
        }
        return true;
    }

    const std::vector<Point2>& mPoints;
    double mTolerance;
    std::vector<int> mPrevious;
    std::vector<int> mNext;
    std::vector<bool> mConvex;
    std::vector<bool> mEar;
    int mRemaining = 0;
};

// The examination below for a quadrilateral (nearly every polygon that is not a triangle), on
// its four corners at once and with the same arithmetic in the same order: true when it keeps
// the fixed pattern for a reason that needs no more than that (no area, or convex); false when
// the general examination has to decide (a corner repeated, or concave).
bool QuadKeepsFixedPattern(const KFbxVector4& p0, const KFbxVector4& p1, const KFbxVector4& p2,
                           const KFbxVector4& p3) {
    const KFbxVector4* const p[4] = {&p0, &p1, &p2, &p3};
    double normal[3] = {0.0, 0.0, 0.0};
    double extent = 0.0;
    for (int k = 0; k < 4; ++k) {
        const KFbxVector4& a = *p[k];
        const KFbxVector4& b = *p[(k + 1) & 3];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // The first corner's own distance (zero, or not a number, which the maximum passes over)
    // changes nothing.
    for (int k = 1; k < 4; ++k)
        for (int axis = 0; axis < 3; ++axis)
            extent = std::max(extent, std::fabs((*p[k])[axis] - p0[axis]));
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(normal[axis]) > std::fabs(normal[drop])) drop = axis;
    const double area = std::fabs(normal[drop]);
    if (!(area > 1e-12 * extent * extent) || !std::isfinite(area)) return true;
    for (int k = 0; k < 4; ++k) {
        const KFbxVector4& a = *p[k];
        const KFbxVector4& before = *p[(k + 3) & 3];
        if (a[0] == before[0] && a[1] == before[1] && a[2] == before[2]) return false;
    }
    int u = (drop + 1) % 3;
    int v = (drop + 2) % 3;
    if (normal[drop] < 0.0) std::swap(u, v);
    Point2 plane[4];
    for (int k = 0; k < 4; ++k) plane[k] = {(*p[k])[u], (*p[k])[v]};
    const double tolerance = 1e-12 * extent * extent;
    for (int i = 0; i < 4; ++i)
        if (Cross(plane[(i + 3) & 3], plane[i], plane[(i + 1) & 3]) < -tolerance) return false;
    return true;
}

}  // namespace

EFbxPolygonCut KFbxCutPolygon(const KFbxVector4* points, int pointCount, const int* cornerPoints,
                              int n, int* corners) {
    KFbxComputeTriangleCorners(corners, n);
    if (n <= 3 || n > FBX_MAX_EXAMINED_POLYGON || !points) return EFbxPolygonCut::eFixedPattern;
    for (int k = 0; k < n; ++k)
        if (cornerPoints[k] < 0 || cornerPoints[k] >= pointCount)
            return EFbxPolygonCut::eFixedPattern;
    auto at = [&](int k) -> const KFbxVector4& { return points[cornerPoints[k]]; };
    if (n == 4 && QuadKeepsFixedPattern(at(0), at(1), at(2), at(3)))
        return EFbxPolygonCut::eFixedPattern;

    // The plane's normal by Newell's sums; the projection drops its largest axis and keeps
    // the polygon counter-clockwise.
    double normal[3] = {0.0, 0.0, 0.0};
    double extent = 0.0;
    for (int k = 0; k < n; ++k) {
        const KFbxVector4& p = at(k);
        const KFbxVector4& q = at((k + 1) % n);
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
        for (int axis = 0; axis < 3; ++axis)
            extent = std::max(extent, std::fabs(p[axis] - at(0)[axis]));
    }
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(normal[axis]) > std::fabs(normal[drop])) drop = axis;
    const double area = std::fabs(normal[drop]);
    if (!(area > 1e-12 * extent * extent) || !std::isfinite(area))
        return EFbxPolygonCut::eFixedPattern;
    int u = (drop + 1) % 3;
    int v = (drop + 2) % 3;
    if (normal[drop] < 0.0) std::swap(u, v);

    // Corners at the position of the corner before them make triangles without area; the
    // polygon is examined without them. Small polygons (nearly all) stay on the stack.
    constexpr int SMALL = 64;
    int keptSmall[SMALL];
    Point2 planeSmall[SMALL];
    std::vector<int> keptLarge;
    std::vector<Point2> planeLarge;
    int* kept = keptSmall;
    Point2* plane = planeSmall;
    if (n > SMALL) {
        keptLarge.resize(size_t(n));
        planeLarge.resize(size_t(n));
        kept = keptLarge.data();
        plane = planeLarge.data();
    }
    int start = -1;
    for (int k = 0; k < n && start < 0; ++k) {
        const KFbxVector4& p = at(k);
        const KFbxVector4& before = at((k + n - 1) % n);
        if (p[0] != before[0] || p[1] != before[1] || p[2] != before[2]) start = k;
    }
    if (start < 0) return EFbxPolygonCut::eFixedPattern;
    int m = 0;
    for (int step = 0; step < n; ++step) {
        const int k = (start + step) % n;
        const KFbxVector4& p = at(k);
        if (m > 0) {
            const KFbxVector4& last = at(kept[m - 1]);
            if (p[0] == last[0] && p[1] == last[1] && p[2] == last[2]) continue;
        }
        kept[m] = k;
        plane[m] = {p[u], p[v]};
        ++m;
    }
    if (m < 3) return EFbxPolygonCut::eFixedPattern;

    const double tolerance = 1e-12 * extent * extent;
    bool concave = false;
    for (int i = 0; i < m && !concave; ++i)
        concave = Cross(plane[(i + m - 1) % m], plane[i], plane[(i + 1) % m]) < -tolerance;
    if (!concave) return EFbxPolygonCut::eFixedPattern;
    const std::vector<Point2> outline(plane, plane + m);
    if (!IsSimple(outline)) return EFbxPolygonCut::eFixedPattern;

    std::vector<int> triangles;
    triangles.reserve(size_t(n - 2) * 3);
    if (!EarClipper(outline, tolerance).Clip(triangles)) return EFbxPolygonCut::eFixedPattern;
    int* out = corners;
    for (int index : triangles) *out++ = kept[index];
    // Each run of repeated corners after a kept corner a and before the next one b: a fan
    // (a, d1, d2) ... (a, dk, b) of triangles without area.
    for (int i = 0; i < m; ++i) {
        const int a = kept[i];
        const int b = kept[(i + 1) % m];
        int previous = -1;
        for (int k = (a + 1) % n; k != b; k = (k + 1) % n) {
            if (previous >= 0) {
                *out++ = a;
                *out++ = previous;
                *out++ = k;
            }
            previous = k;
        }
        if (previous >= 0) {
            *out++ = a;
            *out++ = previous;
            *out++ = b;
        }
    }
    return EFbxPolygonCut::eEarClipping;
}

}  // namespace QOR::Fbx

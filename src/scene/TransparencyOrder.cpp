// TransparencySorter: the order of the TRANSPARENT bucket for a viewpoint.
//
// The selection takes, round by round, the first remaining candidate (in bucket order) that
// may be drawn before every other remaining one, else the first that may be drawn after
// every other (it goes to the back), else breaks the cycle with the last one remaining.
// Each candidate keeps the count of remaining candidates that block it either way, so a
// round costs one pass over the candidates instead of a pass over every pair.
#include <cmath>
#include <vector>

#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/SortBoxGeometry.h"
#include "scene/TransparencySorter.h"

namespace QOR {

using namespace SortBoxGeometry;

namespace {

// What a pair of boxes on screen may be tested with: corners within it of a plane count as
// on its side.
constexpr float SCREEN_TOLERANCE = 0.005f;

// Whether every corner of the box (but p and q) has the side (distance 0 or more) given.
bool CornersOnSide(const SortBox& box, const SortPlane& plane, bool side, int p, int q) {
    int used[8];
    const int count = UsedCorners(box, used);
    for (int i = 0; i < count; ++i) {
        if (used[i] == p || used[i] == q) continue;
        if ((plane.Distance(box.Corners[used[i]]) >= 0.0f) != side) return false;
    }
    return true;
}

// Whether every corner of the box lies on the side, corners within the tolerance included.
bool WhollyOnSide(const SortBox& box, const SortPlane& plane, bool side, float tolerance) {
    int used[8];
    const int count = UsedCorners(box, used);
    for (int i = 0; i < count; ++i) {
        const float d = plane.Distance(box.Corners[used[i]]);
        if (std::fabs(d) > tolerance && (d >= 0.0f) != side) return false;
    }
    return true;
}

// Some plane through the viewpoint and a silhouette edge of `edges` leaves `other` wholly
// on its own centre's far side.
bool SeparatedOnScreen(const SortBox& edges, const SortBox& other, const Vector3f& eye,
                       float tolerance) {
    int used[12];
    const int count = UsedEdges(edges, used);
    for (int i = 0; i < count; ++i) {
        const int p = EDGES[used[i]][0], q = EDGES[used[i]][1];
        const Vector3f& cp = edges.Corners[p];
        Vector3f normal = (edges.Corners[q] - cp).Cross(eye - cp);
        normal.Normalize();
        const SortPlane plane = PlaneThrough(normal, cp);
        const bool edgesSide = plane.Distance(edges.Center) >= 0.0f;
        const bool otherSide = plane.Distance(other.Center) >= 0.0f;
        if (edgesSide == otherSide) continue;
        // Every edge of a rectangle is on its silhouette.
        if (edges.FlatAxis < 0 && !CornersOnSide(edges, plane, edgesSide, p, q)) continue;
        if (WhollyOnSide(other, plane, otherSide, tolerance)) return true;
    }
    return false;
}

}  // namespace

bool TransparencySorter::MayOverlapOnScreen(const SortBox& f, const SortBox& o,
                                            float tolerance) const {
    return !SeparatedOnScreen(f, o, m_eye, tolerance) && !SeparatedOnScreen(o, f, m_eye, tolerance);
}

bool TransparencySorter::IsViewerInside(int index) {
    SortBox& box = m_boxes[size_t(index)];
    if (!box.ViewerInsideValid) {
        box.ViewerInside = Contains(box, m_eye);
        box.ViewerInsideValid = true;
    }
    return box.ViewerInside;
}

bool TransparencySorter::GetSlabSide(int slab, bool& side) {
    SlabCache& cache = m_slabCache[size_t(slab)];
    if (!cache.SidesValid) {
        cache.Side0 = m_slabPlanesA[size_t(slab)].Plane.Distance(m_eye) < 0.0f;
        cache.Side1 = m_slabPlanesB[size_t(slab)].Plane.Distance(m_eye) < 0.0f;
        cache.SidesValid = true;
    }
    side = cache.Side0;
    return cache.Side0 != cache.Side1;
}

bool TransparencySorter::AreApartOnScreen(int slab) {
    SlabCache& cache = m_slabCache[size_t(slab)];
    if (!cache.ApartValid) {
        const SlabPlane& plane = m_slabPlanesA[size_t(slab)];
        cache.ApartOnScreen = !MayOverlapOnScreen(
            m_boxes[size_t(plane.Negative)], m_boxes[size_t(plane.Positive)], SCREEN_TOLERANCE);
        cache.ApartValid = true;
    }
    return cache.ApartOnScreen;
}

TransparencySorter::Order TransparencySorter::GetOrder(int x, int y) {
    const PairRelation* relation = GetRelation(x, y);
    if (!relation) return Order::FREE;
    if (relation->Slab >= 0) {
        bool side = false;
        if (GetSlabSide(relation->Slab, side) || AreApartOnScreen(relation->Slab)) {
            return Order::FREE;
        }
        // x goes first when it lies on the slab's side away from the viewpoint.
        return side != relation->NegativeSide ? Order::X_FIRST : Order::Y_FIRST;
    }
    const bool viewerInEither = IsViewerInside(x) || IsViewerInside(y);
    // The inner box first while the viewpoint is outside both, else the outer one.
    if (relation->Inside) return viewerInEither ? Order::Y_FIRST : Order::X_FIRST;
    return viewerInEither ? Order::X_FIRST : Order::Y_FIRST;
}

void TransparencySorter::Sort(BucketManager& buckets, std::vector<ObjectPointer<Geometry>>& out) {
    out.clear();
    const int n = buckets.GetQuantity(BucketManager::BUCKET_SELECTED);
    if (n <= 0) return;
    std::vector<Geometry*> candidates(static_cast<size_t>(n));
    for (Geometry*& geometry : candidates) geometry = buckets.Next();
    if (n == 1) {
        out.emplace_back(candidates[0]);
        return;
    }
    const Camera* camera = buckets.ViewCamera;
    if (!m_useViewPoint && !camera) {
        out.assign(candidates.begin(), candidates.end());
        return;
    }
    m_eye = m_useViewPoint ? m_viewPoint : camera->GetLocation();
    m_slabCache.assign(m_slabPlanesA.size(), SlabCache{});
    for (SortBox& box : m_boxes) box.ViewerInsideValid = false;

    std::vector<int> indices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) indices[size_t(i)] = GetIndex(candidates[size_t(i)]);

    // order[i * n + j]: which of candidates i and j may go first, by the relation (i, j).
    std::vector<Order> order(size_t(n) * size_t(n), Order::FREE);
    std::vector<int> frontBlockers(size_t(n), 0), backBlockers(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (indices[size_t(i)] < 0) continue;
        for (int j = 0; j < n; ++j) {
            if (i == j || indices[size_t(j)] < 0) continue;
            const Order o = GetOrder(indices[size_t(i)], indices[size_t(j)]);
            order[size_t(i) * size_t(n) + size_t(j)] = o;
            if (o == Order::Y_FIRST) ++frontBlockers[size_t(i)];
            if (o == Order::X_FIRST) ++backBlockers[size_t(i)];
        }
    }

    std::vector<bool> active(size_t(n), true);
    out.assign(size_t(n), nullptr);
    std::vector<Geometry*> back;
    int front = 0;
    auto take = [&](int chosen) {
        active[size_t(chosen)] = false;
        for (int i = 0; i < n; ++i) {
            if (!active[size_t(i)]) continue;
            const Order o = order[size_t(i) * size_t(n) + size_t(chosen)];
            if (o == Order::Y_FIRST) --frontBlockers[size_t(i)];
            if (o == Order::X_FIRST) --backBlockers[size_t(i)];
        }
    };
    for (int round = 0; round < n; ++round) {
        int chosen = -1;
        for (int i = 0; i < n && chosen < 0; ++i) {
            if (active[size_t(i)] && frontBlockers[size_t(i)] == 0) chosen = i;
        }
        if (chosen >= 0) {
            out[size_t(front++)] = candidates[size_t(chosen)];
            take(chosen);
            continue;
        }
        for (int i = 0; i < n && chosen < 0; ++i) {
            if (active[size_t(i)] && backBlockers[size_t(i)] == 0) chosen = i;
        }
        if (chosen >= 0) {
            back.push_back(candidates[size_t(chosen)]);
            take(chosen);
            continue;
        }
        // A cycle: the last candidate remaining goes first.
        for (int i = n - 1; i >= 0 && chosen < 0; --i) {
            if (active[size_t(i)]) chosen = i;
        }
        out[size_t(front++)] = candidates[size_t(chosen)];
        take(chosen);
    }
    // The first chosen for the back is drawn last.
    for (auto it = back.rbegin(); it != back.rend(); ++it) out[size_t(front++)] = *it;
}

}  // namespace QOR

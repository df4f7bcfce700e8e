// TransparencySorter: gathering, boxes and the pair relations (the viewpoint-independent
// half). The ordering for a viewpoint is in TransparencyOrder.cpp.
#include "scene/TransparencySorter.h"

#include <cmath>

#include "scene/BoxBV.h"
#include "scene/BucketManager.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "scene/SortBoxGeometry.h"

namespace QOR {

using namespace SortBoxGeometry;

TransparencySorter::TransparencySorter(bool useViewPoint) : m_useViewPoint(useViewPoint) {}

TransparencySorter::~TransparencySorter() { Clear(); }

void TransparencySorter::Clear() {
    m_slabPlanesA.clear();
    m_slabPlanesB.clear();
    m_slabCache.clear();
    m_relations.clear();
    m_boxes.clear();
    m_indexOf.clear();
    m_geometries.clear();
}

Geometry* TransparencySorter::GetGeometry(int i) const {
    return i >= 0 && i < int(m_geometries.size()) ? m_geometries[size_t(i)].Get() : nullptr;
}

int TransparencySorter::GetIndex(const Geometry* geometry) const {
    const auto found = m_indexOf.find(geometry);
    return found == m_indexOf.end() ? -1 : found->second;
}

const TransparencySorter::SlabPlane& TransparencySorter::GetSlabPlane(int slab, bool planeA) const {
    return (planeA ? m_slabPlanesA : m_slabPlanesB)[size_t(slab)];
}

const TransparencySorter::PairRelation* TransparencySorter::GetRelation(int x, int y) const {
    if (x < 0 || y < 0 || size_t(x) >= m_relations.size()) return nullptr;
    const std::vector<PairRelation>& row = m_relations[size_t(x)];
    return size_t(y) < row.size() && row[size_t(y)].Present ? &row[size_t(y)] : nullptr;
}

// ---- Gathering -----------------------------------------------------------------------------

bool TransparencySorter::SetScene(Spatial* scene, bool reset, bool computePairs) {
    if (!scene) {
        if (m_hasScene) Clear();
        return true;
    }
    Node* node = DynamicCast<Node>(scene);
    if (!node) return false;
    m_hasScene = true;
    if (reset) Clear();
    Gather(*node);
    if (computePairs && !m_geometries.empty()) ComputePairs();
    return true;
}

void TransparencySorter::Gather(Node& node) {
    for (int i = 0; i < node.GetQuantity(); ++i) {
        const ObjectPointer<Spatial> child = node.GetChild(i);
        if (auto* geometry = DynamicCast<Geometry>(child.Get())) {
            // A geometry gathered before (the same scene given again without reset) keeps
            // its index.
            if (BucketManager::GetBucket(*geometry) != BucketManager::TRANSPARENT ||
                m_indexOf.count(geometry)) {
                continue;
            }
            m_indexOf.emplace(geometry, int32_t(m_geometries.size()));
            m_geometries.emplace_back(geometry);
            // A sphere bound gives the cube around it.
            m_boxes.push_back(MakeSortBox(BoxBV::EnclosingBox(*geometry->WorldBound)));
        } else if (auto* inner = DynamicCast<Node>(child.Get())) {
            Gather(*inner);
        }
    }
}

// ---- Pair relations ------------------------------------------------------------------------

void TransparencySorter::ComputePairs() {
    const size_t n = m_geometries.size();
    m_relations.resize(n);
    for (std::vector<PairRelation>& row : m_relations) row.resize(n);
    for (int i = 0; i + 1 < int(n); ++i) {
        for (int j = i + 1; j < int(n); ++j) ComputePair(i, j);
    }
}

void TransparencySorter::AddSlab(int a, int b, int negative, const SortPlane& touching) {
    const int positive = negative == a ? b : a;
    const SortBox& other = m_boxes[size_t(positive)];
    // The same normal, moved to touch the other box: through its first corner that leaves
    // the whole box on the non-negative side (the last corner tried when none does).
    SortPlane moved = touching;
    int used[8];
    const int count = UsedCorners(other, used);
    for (int i = 0; i < count; ++i) {
        moved = PlaneThrough(touching.Normal, other.Corners[used[i]]);
        if (IsNonNegative(other, moved, used[i])) break;
    }
    // Plane A touches the lower index's box.
    m_slabPlanesA.push_back(SlabPlane{negative == a ? touching : moved, negative, positive});
    m_slabPlanesB.push_back(SlabPlane{negative == a ? moved : touching, negative, positive});
    const int32_t slab = int32_t(m_slabPlanesA.size()) - 1;
    PairRelation& ab = m_relations[size_t(a)][size_t(b)];
    PairRelation& ba = m_relations[size_t(b)][size_t(a)];
    if (!ab.Present) ab = PairRelation{b, slab, negative == a, false, true};
    if (!ba.Present) ba = PairRelation{a, slab, negative == b, false, true};
}

void TransparencySorter::ComputePair(int a, int b) {
    const SortBox& boxA = m_boxes[size_t(a)];
    const SortBox& boxB = m_boxes[size_t(b)];
    int cornersA[8], facesA[6], facesB[6], edgesA[12], edgesB[12];
    const int cornerCountA = UsedCorners(boxA, cornersA);
    const int faceCountA = UsedFaces(boxA, facesA);
    const int faceCountB = UsedFaces(boxB, facesB);

    // The plane of a normal through a corner of a, with a on its non-positive side and b on
    // its non-negative side.
    auto separatesAtCornerOfA = [&](const Vector3f& normal, SortPlane& found) {
        for (int i = 0; i < cornerCountA; ++i) {
            const SortPlane plane = PlaneThrough(normal, boxA.Corners[cornersA[i]]);
            if (IsNonPositive(boxA, plane, cornersA[i]) && IsNonNegative(boxB, plane, -1)) {
                found = plane;
                return true;
            }
        }
        return false;
    };

    SortPlane found;
    Vector3f axis = boxB.Center - boxA.Center;
    // Boxes with one centre have no axis between them: a zero normal separates nothing.
    if (axis.Normalize() > 0.0f && separatesAtCornerOfA(axis, found)) {
        return AddSlab(a, b, a, found);
    }
    for (int i = 0; i < faceCountA; ++i) {
        if (IsNonNegative(boxB, boxA.Faces[facesA[i]], -1)) {
            return AddSlab(a, b, a, boxA.Faces[facesA[i]]);
        }
    }
    for (int i = 0; i < faceCountB; ++i) {
        if (IsNonNegative(boxA, boxB.Faces[facesB[i]], -1)) {
            return AddSlab(a, b, b, boxB.Faces[facesB[i]]);
        }
    }
    const int edgeCountA = UsedEdges(boxA, edgesA);
    const int edgeCountB = UsedEdges(boxB, edgesB);
    for (int i = 0; i < edgeCountA; ++i) {
        const Vector3f edgeA = EdgeDirection(boxA, edgesA[i]);
        for (int j = 0; j < edgeCountB; ++j) {
            Vector3f normal = edgeA.Cross(EdgeDirection(boxB, edgesB[j]));
            if (normal.Length() < EPSILON) continue;
            normal.Normalize();
            // Oriented so that a's centre lies on the negative side of the plane through its
            // corner 0; that says nothing of where b lies, so the opposite direction is
            // tried too.
            if (PlaneThrough(normal, boxA.Corners[0]).Distance(boxA.Center) >= 0.0f) {
                normal = -normal;
                if (PlaneThrough(normal, boxA.Corners[0]).Distance(boxA.Center) >= 0.0f) continue;
            }
            if (separatesAtCornerOfA(normal, found) || separatesAtCornerOfA(-normal, found)) {
                return AddSlab(a, b, a, found);
            }
        }
    }

    // The boxes overlap: which one counts as lying inside the other.
    const int insideA = CountPointsInside(boxA, boxB);
    const int insideB = CountPointsInside(boxB, boxA);
    bool bInsideA;
    if (insideA == 9) {
        bInsideA = true;
    } else if (insideB == 9) {
        bInsideA = false;
    } else {
        bInsideA = insideA > insideB;
    }
    PairRelation& ab = m_relations[size_t(a)][size_t(b)];
    PairRelation& ba = m_relations[size_t(b)][size_t(a)];
    if (!ab.Present) ab = PairRelation{b, -1, false, !bInsideA, true};
    if (!ba.Present) ba = PairRelation{a, -1, false, bInsideA, true};
}

}  // namespace QOR

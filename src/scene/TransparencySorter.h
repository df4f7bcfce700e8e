// TransparencySorter: orders the transparent geometries of a scene farthest first, per
// geometry (never per triangle; no index buffer changes), from their world boxes.
//
// SetScene does the work that does not depend on the viewpoint, once per scene: it gathers
// the geometries that file into the TRANSPARENT bucket with their boxes and, for every pair,
// finds either a separating slab (two parallel planes, one touching each box, the boxes on
// opposite sides) or, when the boxes overlap, which one counts as lying inside the other.
// Sort, called by the bucket manager once per frame, applies the viewpoint to those pair
// relations: a pair separated by a slab is ordered unless the viewpoint lies between the
// slab's planes or the two boxes are apart on screen; of two nested boxes the inner one is
// drawn first unless the viewpoint is inside one of them. Geometries that may be drawn
// before all others remaining are taken from the front, those that may be drawn after all
// others from the back, and a cycle is broken by taking the last one remaining.
//
// The viewpoint is the bucket manager's camera location, or the point of SetViewPoint for
// a sorter built with a fixed viewpoint. A geometry that the last SetScene did not gather
// is left unconstrained, and so is every pair without a relation (SetScene without pairs);
// without a camera or fixed viewpoint the bucket keeps its order.
//
// SetScene is quadratic in the number of gathered geometries (one relation per pair, kept
// in index-addressed rows); a sort is quadratic in the number sorted.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "math/Vector3.h"
#include "object/ObjectPointer.h"

namespace QOR {

class BucketManager;
class Geometry;
class Node;
class Spatial;

class TransparencySorter {
public:
    // A plane as a unit normal n and a constant c: the signed distance of X is n . X + c.
    struct SortPlane {
        Vector3f Normal;
        float Constant = 0.0f;
        float Distance(const Vector3f& point) const { return Normal.Dot(point) + Constant; }
    };
    // The box of one gathered geometry. Corner k is centre + sum of +-extent_m axis_m, the
    // sign of axis m positive when bit m of k is set. Faces 2m and 2m + 1 are the faces of
    // +axis m and -axis m, their normals pointing out. A box with an extent below 2^-23 is
    // flat along that axis (FlatAxis, else -1): a rectangle of the corners whose bit is 0.
    struct SortBox {
        Vector3f Center;
        Vector3f Corners[8];
        SortPlane Faces[6];
        int32_t FlatAxis = -1;
        bool ViewerInside = false;
        bool ViewerInsideValid = false;
    };
    // One plane of a slab, with the boxes on its negative and positive side.
    struct SlabPlane {
        SortPlane Plane;
        int32_t Negative = 0;
        int32_t Positive = 0;
    };
    // The relation of the ordered pair (x, y): through a slab (x on its negative side or
    // not), or, without one (Slab -1), whether x counts as lying inside y.
    struct PairRelation {
        int32_t Other = -1;
        int32_t Slab = -1;
        bool NegativeSide = false;
        bool Inside = false;
        bool Present = false;
    };

    explicit TransparencySorter(bool useViewPoint = false);
    TransparencySorter(const TransparencySorter&) = delete;
    TransparencySorter& operator=(const TransparencySorter&) = delete;
    virtual ~TransparencySorter();

    void SetViewPoint(const Vector3f& point) { m_viewPoint = point; }
    // Null clears (when a scene was set); anything but a node is refused (false). With reset
    // the gathered state is cleared first; with computePairs the pair relations are made.
    bool SetScene(Spatial* scene, bool reset, bool computePairs);
    void Clear();
    // The TRANSPARENT bucket, selected for iteration, into out in drawing order.
    void Sort(BucketManager& buckets, std::vector<ObjectPointer<Geometry>>& out);

    int GetGeometryQuantity() const { return int(m_geometries.size()); }
    Geometry* GetGeometry(int i) const;
    // The gathered index of a geometry, or -1.
    int GetIndex(const Geometry* geometry) const;
    const SortBox& GetBox(int i) const { return m_boxes[size_t(i)]; }
    int GetSlabQuantity() const { return int(m_slabPlanesA.size()); }
    // Plane A of a slab touches the box of the pair's lower index, plane B the higher.
    const SlabPlane& GetSlabPlane(int slab, bool planeA) const;
    // The relation (x, y), or null when the pair has none.
    const PairRelation* GetRelation(int x, int y) const;

private:
    struct SlabCache {
        bool Side0 = false;
        bool Side1 = false;
        bool ApartOnScreen = false;
        bool SidesValid = false;
        bool ApartValid = false;
    };
    // Which of a pair may be drawn first: either, x, or y.
    enum class Order : uint8_t {
        FREE,
        X_FIRST,
        Y_FIRST
    };

    void Gather(Node& node);
    void ComputePairs();
    void ComputePair(int a, int b);
    void AddSlab(int a, int b, int negative, const SortPlane& touching);

    bool IsViewerInside(int box);
    // Whether the viewpoint lies between the slab's planes; side: on their negative side.
    bool GetSlabSide(int slab, bool& side);
    bool AreApartOnScreen(int slab);
    bool MayOverlapOnScreen(const SortBox& f, const SortBox& o, float tolerance) const;
    Order GetOrder(int x, int y);

    std::vector<ObjectPointer<Geometry>> m_geometries;
    std::map<const Geometry*, int32_t> m_indexOf;
    std::vector<SortBox> m_boxes;
    std::vector<SlabPlane> m_slabPlanesA;
    std::vector<SlabPlane> m_slabPlanesB;
    std::vector<std::vector<PairRelation>> m_relations;
    std::vector<SlabCache> m_slabCache;
    bool m_hasScene = false;
    bool m_useViewPoint;
    Vector3f m_viewPoint;
    // The viewpoint of the sort under way.
    Vector3f m_eye;
};

}  // namespace QOR

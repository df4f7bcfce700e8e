// BoxBV: the oriented-box bound and the system's default bound (every scene object's world
// bound and every geometry's model bound start as one, with aligned containment).
//
// Aligned containment (contAligned) fits vertex data with the world axes and, when the box
// is carried by a transformation, scales each extent by its own axis scale starting from
// the original extents (the model-space extents); without it the fit is oriented by the
// points' covariance and every extent grows by the transformation's largest stretch.
//
// A transformation in general form (a non-uniform scale under a rotation) has no usable
// scale: its matrix decides. The carried box then takes the orthonormalised images of the
// axes and, on each, the half-width of the carried box along it, so that it still contains
// everything the model box contains.
//
// The eight corners are cached for GetTriangle (collision treats a box as 12 triangles).
// Every change of the box marks the cache stale, including a write through GetBox.
//
// Record (after the Object record): centre, axis 0, 1, 2 (3 floats each), extents (3
// floats); from 4.10 on contAligned (1 byte) and the original extents (3 floats). An older
// record keeps aligned containment and original extents (1, 1, 1).
#pragma once

#include <memory>

#include "math/Box3.h"
#include "scene/BoundingVolume.h"

namespace QOR {

class BoxBV : public BoundingVolume {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(BoxBV)

public:
    explicit BoxBV(bool contAligned = true);
    BoxBV(const Box3f& box, bool contAligned);
    ~BoxBV() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int GetBVType() const override { return BV_BOX; }
    void SetCenter(const Vector3f& center) override;
    void SetRadius(float radius) override;
    Vector3f GetCenter() const override { return m_box.Center; }
    float GetRadius(bool toCorner = false) const override;
    void ComputeFromData(const VertexBuffer* vertices) override;
    void ComputeFromData(const Vector3fArray* points) override;
    void TransformBy(const Transformation& transform, BoundingVolume* result) const override;
    int WhichSide(const Plane3f& plane) const override;
    bool TestIntersection(const BoundingVolume* other) const override;
    bool TestIntersection(const Vector3f& origin, const Vector3f& direction, float tmin,
                          float tmax) const override;
    void CopyFrom(const BoundingVolume* other) override;
    void GrowToContain(const BoundingVolume* other) override;
    bool Contains(const Vector3f& point) const override;

    // The box, writable: the corner cache counts as stale after every call.
    Box3f& GetBox() {
        m_cornersValid = false;
        return m_box;
    }
    const Box3f& GetBox() const { return m_box; }
    // Replaces the box; the original extents and the flag stay.
    void SetBox(const Box3f& box);
    // originalExtents = the current extents.
    void StoreOriginalExtents();
    Vector3f& GetOriginalExtents() { return m_originalExtents; }
    const Vector3f& GetOriginalExtents() const { return m_originalExtents; }
    bool IsContAligned() const { return m_contAligned; }

    // The three corners of triangle index (0 to 11), carried by transform when given;
    // false, writing nothing, for any other index.
    bool GetTriangle(int index, Vector3f out[3], const Transformation* transform);

    // The box that encloses any bound: a box as it is, a sphere as the cube around it.
    static Box3f EnclosingBox(const BoundingVolume& bound);
    // How far the box reaches from its centre along each of three axes: component k is
    // sum_j |e_j A_j . axes[k]|, summed in that order.
    static void GetReach(const Box3f& box, const Vector3f axes[3], Vector3f& reach);

    static constexpr int TRIANGLE_QUANTITY = 12;

private:
    void Fit(int count, const Vector3f* points);
    void MergeKeepingAxes(const Box3f& other);
    void UpdateCorners();

    bool m_cornersValid = false;
    std::unique_ptr<Vector3f[]> m_corners;
    Box3f m_box;
    bool m_contAligned;
    Vector3f m_originalExtents{1.0f, 1.0f, 1.0f};
};

}  // namespace QOR

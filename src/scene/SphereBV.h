// SphereBV: the sphere bound. The engine makes none by itself (its default is the box);
// spheres come from scripts and from object files.
//
// The fit puts the centre at the average of the points (not the centre of the smallest
// enclosing sphere) and the radius at the farthest point; no points give the centre
// (FLT_MAX, FLT_MAX, FLT_MAX) and radius 0. A transformation grows the radius by its
// largest stretch.
//
// Record (after the Object record): centre (3 floats), radius (float).
#pragma once

#include "math/Sphere3.h"
#include "scene/BoundingVolume.h"

namespace QOR {

class SphereBV : public BoundingVolume {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SphereBV)

public:
    SphereBV() = default;
    explicit SphereBV(const Sphere3f& sphere) : m_sphere(sphere) {}
    ~SphereBV() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int GetBVType() const override { return BV_SPHERE; }
    void SetCenter(const Vector3f& center) override { m_sphere.Center = center; }
    void SetRadius(float radius) override { m_sphere.Radius = radius; }
    Vector3f GetCenter() const override { return m_sphere.Center; }
    float GetRadius(bool = false) const override { return m_sphere.Radius; }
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

    Sphere3f& GetSphere() { return m_sphere; }
    const Sphere3f& GetSphere() const { return m_sphere; }

    // The sphere that encloses any bound: a sphere as it is, a box through its corners.
    static Sphere3f EnclosingSphere(const BoundingVolume& bound);

private:
    void Fit(int count, const Vector3f* points);

    Sphere3f m_sphere;
};

}  // namespace QOR

// BoundingVolume: the abstract bound of the scene graph. Every scene object keeps a world
// bound and every geometry a model bound; the geometric update fits model bounds to vertex
// data, carries them into world space and grows a node's bound over its children's; culling
// tests world bounds against frustum planes and picking against rays. Two kinds exist:
// SphereBV (BV_SPHERE) and BoxBV (BV_BOX); Create makes the system's default, an
// axis-aligned box.
//
// Operations that take a second bound are meant for two bounds of one kind. Handed a bound
// of the other kind they never read it as their own: they use the other bound's enclosing
// shape of their kind (the box around a sphere, the sphere through a box's corners), so a
// grown or copied bound still contains what the other bound contains. The script methods
// refuse a bound of the other kind instead.
//
// Record: the Object record alone; the kinds append their fields. The factory key
// "BoundingVolume" creates nothing.
#pragma once

#include "math/Plane3.h"
#include "math/Vector3.h"
#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Transformation;
class VertexBuffer;
template <class T> class SharedArray;
using Vector3fArray = SharedArray<Vector3f>;

class BoundingVolume : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(BoundingVolume)

public:
    enum BVType : int32_t {
        BV_SPHERE = 0,
        BV_BOX = 1
    };

    // A new BoxBV with aligned containment: centre 0, unit axes, extents 1.
    static BoundingVolume* Create();

    ~BoundingVolume() override;

    // "QOR.BoundingVolume <name>" with the Object tree as its only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- The bound operations ---------------------------------------------------------

    virtual int GetBVType() const = 0;
    virtual void SetCenter(const Vector3f& center) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual Vector3f GetCenter() const = 0;
    // A box answers its largest extent, or with toCorner the centre-to-corner distance.
    virtual float GetRadius(bool toCorner = false) const = 0;
    // Refits to every vertex position of the buffer / every point of the array; null
    // leaves the bound as it is.
    virtual void ComputeFromData(const VertexBuffer* vertices) = 0;
    virtual void ComputeFromData(const Vector3fArray* points) = 0;
    // Writes this bound carried by the transformation into result (this one unchanged).
    virtual void TransformBy(const Transformation& transform, BoundingVolume* result) const = 0;
    // +1 on the positive side of the plane, -1 on the negative side, 0 across it.
    virtual int WhichSide(const Plane3f& plane) const = 0;
    virtual bool TestIntersection(const BoundingVolume* other) const = 0;
    // tmin == -FLT_MAX: the line; else tmax == FLT_MAX: the ray from origin; else the
    // segment from origin to origin + tmax * direction. The direction is used as given.
    virtual bool TestIntersection(const Vector3f& origin, const Vector3f& direction, float tmin,
                                  float tmax) const = 0;
    virtual void CopyFrom(const BoundingVolume* other) = 0;
    virtual void GrowToContain(const BoundingVolume* other) = 0;
    virtual bool Contains(const Vector3f& point) const = 0;

    // The largest factor by which the transformation's linear part stretches a vector: the
    // largest |scale| in rotation-scale form, the matrix's spectral norm in general form,
    // whose stored scale is stale.
    static float GetStretch(const Transformation& transform);

    // Which of the line, ray or segment a TestIntersection call names.
    enum class LinearKind {
        LINE,
        RAY,
        SEGMENT
    };
    static LinearKind GetLinearKind(float tmin, float tmax);

    // Makes three directions an orthonormal frame by Gram-Schmidt in their order (axis 2
    // keeps the side of the original third direction); degenerate directions are replaced
    // by perpendicular ones, so the result is a frame whatever the input.
    static void OrthonormalizeAxes(Vector3f axes[3]);

protected:
    BoundingVolume() = default;
};

}  // namespace QOR

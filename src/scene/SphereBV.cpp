/*
 * Implements a bounding volume held as one centre and one radius: fitting it to points, carrying
 * it through a transformation, merging, testing and streaming it. Both ComputeFromData overloads
 * hand their points to Fit, which replaces the sphere. Methods that read another bound reduce it
 * to a sphere with EnclosingSphere, except for the overlap test against a box, which the box
 * carries out itself. A null bound, result or data pointer changes nothing, and the overlap test
 * then answers false.
 */
#include "scene/SphereBV.h"

#include <cfloat>
#include <cmath>

#include "graphics/VertexBuffer.h"
#include "math/Line3.h"
#include "math/Ray3.h"
#include "math/Segment3.h"
#include "math/Transformation.h"
#include "numerics/IntrLine3Sphere3.h"
#include "numerics/IntrRay3Sphere3.h"
#include "numerics/IntrSegment3Sphere3.h"
#include "numerics/IntrSphere3Sphere3.h"
#include "numerics/SphereContainment.h"
#include "object/Main.h"
#include "object/SharedArray.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoxBV.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SphereBV, "QOR.SphereBV", BoundingVolume)
QOR_IMPLEMENT_FACTORY(SphereBV)
QOR_REGISTER_FACTORY(SphereBV)

SphereBV::~SphereBV() = default;

void SphereBV::Load(Stream& stream, StreamLink* link) {
    BoundingVolume::Load(stream, link);
    // The base record comes first, so a failure there leaves the sphere untouched.
    if (stream.HasFailed()) return;
    if (!stream.ReadVector3(m_sphere.Center)) return;
    stream.ReadInt(m_sphere.Radius);
}

void SphereBV::Save(Stream& stream) const {
    BoundingVolume::Save(stream);
    stream.WriteVector3(m_sphere.Center);
    stream.WriteValue(m_sphere.Radius);
}

uint64_t SphereBV::GetDiskUsed(const StreamVersion& version) const {
    // Three floats of centre and one of radius: 3 * 4 + 4 = 16 bytes. This has to change together
    // with what Save writes.
    return BoundingVolume::GetDiskUsed(version) + 16;
}

std::unique_ptr<StringTree> SphereBV::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatVector3("center =", m_sphere.Center));
    tree->Append(StringTree::FormatFloat("radius =", m_sphere.Radius));
    tree->AppendChild(BoundingVolume::SaveStrings(nullptr));
    return tree;
}

void SphereBV::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<SphereBV> copy = new SphereBV;
    CloneData(copy, map);
    clone = copy.Get();
}

void SphereBV::CloneData(Object* clone, CloneMap* map) const {
    BoundingVolume::CloneData(clone, map);
    // A clone of another type gets the base data only.
    if (auto* copy = DynamicCast<SphereBV>(clone)) copy->m_sphere = m_sphere;
}

// The first pass averages the points, the second looks for the one farthest from that average.
// Repeated points pull the centre toward them: x = 0, 0 and 6 give centre 2 and radius 4.
void SphereBV::Fit(int count, const Vector3f* points) {
    Vector3f center(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i) center += points[i];
    // With no points neither loop runs, and this branch keeps the division by count away from
    // zero.
    if (count <= 0) {
        center = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    } else {
        const float inverse = 1.0f / float(count);
        center = Vector3f(center.x * inverse, center.y * inverse, center.z * inverse);
    }
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) {
        // Squared lengths sort the same way as lengths, so one square root at the end is enough.
        const float squared = (points[i] - center).SquaredLength();
        if (squared > largest) largest = squared;
    }
    m_sphere.Center = center;
    m_sphere.Radius = std::sqrt(largest);
}

void SphereBV::ComputeFromData(const VertexBuffer* vertices) {
    if (!vertices) return;
    const int count = vertices->GetVertexQuantity();
    // A negative count becomes an empty array, and Fit then takes its branch for no points.
    std::vector<Vector3f> points(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) points[size_t(i)] = vertices->GetPosition(i);
    Fit(count, points.data());
}

void SphereBV::ComputeFromData(const Vector3fArray* points) {
    if (!points) return;
    Fit(points->GetQuantity(), points->GetData());
}

void SphereBV::TransformBy(const Transformation& transform, BoundingVolume* result) const {
    if (!result) return;
    // Worked out in full before anything is written, so result may be this same object.
    const Sphere3f carried(transform.ApplyForward(m_sphere.Center),
                           GetStretch(transform) * m_sphere.Radius);
    if (auto* sphere = DynamicCast<SphereBV>(result)) {
        sphere->m_sphere = carried;
    } else {
        // Any other kind of bound gets a temporary sphere and uses its own CopyFrom to take it in.
        const SphereBV scratch(carried);
        result->CopyFrom(&scratch);
    }
}

int SphereBV::WhichSide(const Plane3f& plane) const {
    // With a unit normal this is the signed distance of the centre from the plane. Normal (0, 0,
    // 1), constant 5, centre z = 8 and radius 2 give d = 3 and the answer 1; radius 4 gives 0. A
    // sphere that just touches the plane counts as lying on one side.
    const float d = plane.Normal.Dot(m_sphere.Center) - plane.Constant;
    if (d <= -m_sphere.Radius) return -1;
    if (d >= m_sphere.Radius) return 1;
    return 0;
}

bool SphereBV::TestIntersection(const BoundingVolume* other) const {
    if (!other) return false;
    // A sphere around the box would reach past its faces and report overlaps that are not there,
    // so the box does this test.
    if (const auto* box = DynamicCast<BoxBV>(other)) return box->TestIntersection(this);
    const Sphere3f otherSphere = EnclosingSphere(*other);
    return IntrSphere3Sphere3(m_sphere, otherSphere).Test();
}

bool SphereBV::TestIntersection(const Vector3f& origin, const Vector3f& direction, float tmin,
                                float tmax) const {
    switch (GetLinearKind(tmin, tmax)) {
        case LinearKind::LINE:
            return IntrLine3Sphere3(Line3f(origin, direction), m_sphere).Test();
        case LinearKind::RAY:
            return IntrRay3Sphere3(Ray3f(origin, direction), m_sphere).Test();
        case LinearKind::SEGMENT:
            break;
    }
    const float half = 0.5f * tmax;
    const Segment3f segment(origin + direction * half, direction, half);
    return IntrSegment3Sphere3(segment, m_sphere).Test();
}

void SphereBV::CopyFrom(const BoundingVolume* other) {
    if (!other || other == this) return;
    m_sphere = EnclosingSphere(*other);
}

void SphereBV::GrowToContain(const BoundingVolume* other) {
    if (!other) return;
    // The other bound counts as its enclosing sphere, so growing around a box can leave more slack
    // than the box needs.
    m_sphere = MergeSpheres(m_sphere, EnclosingSphere(*other));
}

bool SphereBV::Contains(const Vector3f& point) const { return InSphere(point, m_sphere); }

Sphere3f SphereBV::EnclosingSphere(const BoundingVolume& bound) {
    if (const auto* sphere = DynamicCast<SphereBV>(&bound)) return sphere->m_sphere;
    return Sphere3f(bound.GetCenter(), bound.GetRadius(true));
}

}  // namespace QOR

#include "scene/BoxBV.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/VertexBuffer.h"
#include "math/Line3.h"
#include "math/Ray3.h"
#include "math/Segment3.h"
#include "math/Transformation.h"
#include "numerics/BoxContainment.h"
#include "numerics/IntrBox3Box3.h"
#include "numerics/IntrBox3Sphere3.h"
#include "numerics/IntrLine3Box3.h"
#include "numerics/IntrRay3Box3.h"
#include "numerics/IntrSegment3Box3.h"
#include "object/Main.h"
#include "object/SharedArray.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/LargeMemory.h"
#include "scene/SphereBV.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BoxBV, "QOR.BoxBV", BoundingVolume)
QOR_IMPLEMENT_FACTORY(BoxBV)
QOR_REGISTER_FACTORY(BoxBV)

namespace {

// The version that added contAligned and the original extents.
constexpr StreamVersion VERSION_ALIGNED(4, 10);

// Corner i = C + s0 e0 A0 + s1 e1 A1 + s2 e2 A2: s0 from bit 0, s1 from bit 1 (set: +1),
// s2 from bit 2 (set: -1).
constexpr float CornerSign(int corner, int axis) {
    const bool set = (corner >> axis) & 1;
    return axis == 2 ? (set ? -1.0f : 1.0f) : (set ? 1.0f : -1.0f);
}

constexpr int TRIANGLES[BoxBV::TRIANGLE_QUANTITY][3] = {
    {0, 1, 2}, {2, 1, 3}, {1, 5, 3}, {3, 5, 7}, {5, 4, 7}, {7, 4, 6},
    {4, 0, 6}, {6, 0, 2}, {2, 3, 6}, {6, 3, 7}, {4, 5, 0}, {0, 5, 1},
};

const Box3f DEFAULT_BOX(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                        1.0f, 1.0f, 1.0f);

}  // namespace

BoxBV::BoxBV(bool contAligned) : m_box(DEFAULT_BOX), m_contAligned(contAligned) {}

BoxBV::BoxBV(const Box3f& box, bool contAligned)
    : m_box(box),
      m_contAligned(contAligned),
      m_originalExtents(box.Extent[0], box.Extent[1], box.Extent[2]) {}

BoxBV::~BoxBV() = default;

// ---- Stream, dump, clone ------------------------------------------------------------------

void BoxBV::Load(Stream& stream, StreamLink* link) {
    BoundingVolume::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadVector3(m_box.Center) || !stream.ReadVector3s(3, m_box.Axis) ||
        !stream.ReadInts(3, m_box.Extent)) {
        return;
    }
    m_cornersValid = false;
    if (stream.GetVersion().IsAtLeast(VERSION_ALIGNED)) {
        if (!stream.ReadBool(m_contAligned)) return;
        stream.ReadVector3(m_originalExtents);
    } else {
        // Older records carry no original extents; scaling an aligned box from anything but
        // its own extents would give a world bound that misses the geometry.
        StoreOriginalExtents();
    }
}

void BoxBV::Save(Stream& stream) const {
    BoundingVolume::Save(stream);
    stream.WriteVector3(m_box.Center);
    stream.WriteVector3s(3, m_box.Axis);
    stream.WriteInts(3, m_box.Extent);
    stream.WriteBool(m_contAligned);
    stream.WriteVector3(m_originalExtents);
}

uint64_t BoxBV::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = BoundingVolume::GetDiskUsed(version) + 60;
    if (version.IsAtLeast(VERSION_ALIGNED)) size += 13;
    return size;
}

std::unique_ptr<StringTree> BoxBV::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatVector3("center =", m_box.Center));
    tree->Append(StringTree::FormatVector3("axis0 =", m_box.Axis[0]));
    tree->Append(StringTree::FormatVector3("axis1 =", m_box.Axis[1]));
    tree->Append(StringTree::FormatVector3("axis2 =", m_box.Axis[2]));
    tree->Append(StringTree::FormatFloat("extent0 =", m_box.Extent[0]));
    tree->Append(StringTree::FormatFloat("extent1 =", m_box.Extent[1]));
    tree->Append(StringTree::FormatFloat("extent2 =", m_box.Extent[2]));
    tree->Append(StringTree::FormatBool("contAligned =", m_contAligned));
    tree->Append(StringTree::FormatVector3("originalExtents =", m_originalExtents));
    tree->AppendChild(BoundingVolume::SaveStrings(nullptr));
    return tree;
}

void BoxBV::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<BoxBV> copy = new BoxBV(m_contAligned);
    CloneData(copy, map);
    clone = copy.Get();
}

void BoxBV::CloneData(Object* clone, CloneMap* map) const {
    BoundingVolume::CloneData(clone, map);
    auto* copy = DynamicCast<BoxBV>(clone);
    if (!copy) return;
    copy->SetBox(m_box);
    copy->m_contAligned = m_contAligned;
    copy->m_originalExtents = m_originalExtents;
}

// ---- The bound operations ---------------------------------------------------------------

void BoxBV::SetCenter(const Vector3f& center) {
    m_box.Center = center;
    m_cornersValid = false;
}

void BoxBV::SetRadius(float radius) {
    m_box.Extent[0] = m_box.Extent[1] = m_box.Extent[2] = radius;
    StoreOriginalExtents();
    m_cornersValid = false;
}

float BoxBV::GetRadius(bool toCorner) const {
    const float* e = m_box.Extent;
    if (toCorner) return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    float largest = e[0];
    if (e[1] > largest) largest = e[1];
    if (e[2] > largest) largest = e[2];
    return largest;
}

void BoxBV::SetBox(const Box3f& box) {
    m_box = box;
    m_cornersValid = false;
}

void BoxBV::StoreOriginalExtents() {
    m_originalExtents = Vector3f(m_box.Extent[0], m_box.Extent[1], m_box.Extent[2]);
}

void BoxBV::Fit(int count, const Vector3f* points) {
    m_box = m_contAligned ? ContAlignedBox(count, points) : ContOrientedBox(count, points);
    StoreOriginalExtents();
    m_cornersValid = false;
}

void BoxBV::ComputeFromData(const VertexBuffer* vertices) {
    if (!vertices) return;
    const int count = vertices->GetVertexQuantity();
    std::vector<Vector3f, Platform::LargeBlockAllocator<Vector3f>> points(
        size_t(count > 0 ? count : 0));
    // The positions as VertexBuffer::GetPosition reads them, walked in place: zero without a
    // position channel, and the channels a short position has.
    const Attributes& attributes = vertices->GetAttributes();
    const int channels = attributes.HasPosition() ? std::min(attributes.GetPChannels(), 3) : 0;
    const size_t stride = size_t(vertices->GetVertexSize());
    const float* data = vertices->GetData();
    const size_t offset = size_t(attributes.GetPOffset());
    for (int i = 0; i < count; ++i) {
        Vector3f& point = points[size_t(i)];
        if (channels == 0) {
            point = Vector3f(0, 0, 0);
            continue;
        }
        const float* p = data + size_t(i) * stride + offset;
        if (channels == 3) {
            point = Vector3f(p[0], p[1], p[2]);
            continue;
        }
        point = Vector3f(0, 0, 0);
        for (int k = 0; k < channels; ++k) point[k] = p[k];
    }
    Fit(count, points.data());
}

void BoxBV::ComputeFromData(const Vector3fArray* points) {
    if (!points) return;
    Fit(points->GetQuantity(), points->GetData());
}

void BoxBV::TransformBy(const Transformation& transform, BoundingVolume* result) const {
    if (!result) return;
    Box3f out;
    const Vector3f extents = m_contAligned
                                 ? m_originalExtents
                                 : Vector3f(m_box.Extent[0], m_box.Extent[1], m_box.Extent[2]);
    out.Center = transform.ApplyForward(m_box.Center);
    if (transform.IsIdentity() || transform.IsRSMatrix()) {
        const Matrix3f& rotate = transform.GetRotate();
        const Vector3f& scale = transform.GetScale();
        const float norm = transform.IsIdentity() || m_contAligned ? 1.0f : transform.GetNorm();
        for (int i = 0; i < 3; ++i) {
            out.Axis[i] = transform.IsIdentity() ? m_box.Axis[i] : rotate * m_box.Axis[i];
            if (m_contAligned) {
                out.Extent[i] = (transform.IsIdentity() ? 1.0f : std::fabs(scale[i])) * extents[i];
            } else {
                out.Extent[i] = norm * extents[i];
            }
        }
    } else {
        // General form: the carried half-edges M (e_j A_j) span a parallelepiped; the box
        // on the orthonormalised images of the axes that holds it has, on axis i, the
        // half-width sum_j |axis_i . M A_j| e_j.
        const Matrix3f& m = transform.GetMatrix();
        Vector3f images[3];
        for (int j = 0; j < 3; ++j) images[j] = m * m_box.Axis[j];
        Vector3f axes[3] = {images[0], images[1], images[2]};
        OrthonormalizeAxes(axes);
        for (int i = 0; i < 3; ++i) {
            out.Axis[i] = axes[i];
            float halfWidth = 0.0f;
            for (int j = 0; j < 3; ++j) {
                halfWidth += std::fabs(axes[i].Dot(images[j])) * std::fabs(extents[j]);
            }
            out.Extent[i] = halfWidth;
        }
    }
    if (result->GetBVType() == BV_BOX) {
        static_cast<BoxBV*>(result)->SetBox(out);
    } else {
        ObjectPointer<BoxBV> scratch = new BoxBV(out, true);
        result->CopyFrom(scratch);
    }
}

int BoxBV::WhichSide(const Plane3f& plane) const {
    const float d = plane.Normal.Dot(m_box.Center) - plane.Constant;
    const float r = m_box.Extent[0] * std::fabs(plane.Normal.Dot(m_box.Axis[0])) +
                    m_box.Extent[1] * std::fabs(plane.Normal.Dot(m_box.Axis[1])) +
                    m_box.Extent[2] * std::fabs(plane.Normal.Dot(m_box.Axis[2]));
    if (d - r >= 0.0f) return 1;
    if (d + r <= 0.0f) return -1;
    return 0;
}

bool BoxBV::TestIntersection(const BoundingVolume* other) const {
    if (!other) return false;
    if (const auto* sphere = DynamicCast<SphereBV>(other)) {
        return IntrBox3Sphere3(m_box, sphere->GetSphere()).Test();
    }
    const Box3f otherBox = EnclosingBox(*other);
    return IntrBox3Box3(m_box, otherBox).Test();
}

bool BoxBV::TestIntersection(const Vector3f& origin, const Vector3f& direction, float tmin,
                             float tmax) const {
    switch (GetLinearKind(tmin, tmax)) {
        case LinearKind::LINE:
            return IntrLine3Box3(Line3f(origin, direction), m_box).Test();
        case LinearKind::RAY:
            return IntrRay3Box3(Ray3f(origin, direction), m_box).Test();
        case LinearKind::SEGMENT:
            break;
    }
    const float half = 0.5f * tmax;
    const Segment3f segment(origin + direction * half, direction, half);
    return IntrSegment3Box3(segment, m_box, true).Test();
}

void BoxBV::CopyFrom(const BoundingVolume* other) {
    if (!other || other == this) return;
    m_box = other->GetBVType() == BV_BOX ? static_cast<const BoxBV*>(other)->m_box
                                         : EnclosingBox(*other);
    StoreOriginalExtents();
    m_cornersValid = false;
}

void BoxBV::GrowToContain(const BoundingVolume* other) {
    if (!other) return;
    const auto* box = other->GetBVType() == BV_BOX ? static_cast<const BoxBV*>(other) : nullptr;
    // A sphere's enclosing cube has the world axes, like an aligned box.
    const bool otherAligned = box ? box->m_contAligned : true;
    const Box3f otherBox = box ? box->m_box : EnclosingBox(*other);
    if (m_contAligned && otherAligned) {
        MergeKeepingAxes(otherBox);
    } else {
        m_box = MergeBoxes(m_box, otherBox, false);
    }
    StoreOriginalExtents();
    m_cornersValid = false;
}

namespace {

// Three axes in the lanes of registers: lane k of Component[c] holds component c of axis k.
// Each lane takes the steps of one axis in the order a lone axis would take them, so the
// results are those of the same sums written axis by axis, to the bit.
struct AxisLanes {
    __m128 Component[3];
    explicit AxisLanes(const Vector3f axes[3])
        : Component{_mm_setr_ps(axes[0].x, axes[1].x, axes[2].x, 0.0f),
                    _mm_setr_ps(axes[0].y, axes[1].y, axes[2].y, 0.0f),
                    _mm_setr_ps(axes[0].z, axes[1].z, axes[2].z, 0.0f)} {}
    // v . axis k in lane k, summed as Vector3::Dot sums.
    __m128 Dot(const Vector3f& v) const {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), Component[0]),
                                     _mm_mul_ps(_mm_set1_ps(v.y), Component[1]));
        return _mm_add_ps(xy, _mm_mul_ps(_mm_set1_ps(v.z), Component[2]));
    }
    // How far a box reaches from its centre along axis k: sum_j |e_j A_j . axis k|.
    __m128 Reach(const Box3f& box) const {
        const __m128 sign = _mm_set1_ps(-0.0f);
        __m128 reach = _mm_setzero_ps();
        for (int j = 0; j < 3; ++j) {
            const __m128 part = _mm_mul_ps(_mm_set1_ps(box.Extent[j]), Dot(box.Axis[j]));
            reach = _mm_add_ps(reach, _mm_andnot_ps(sign, part));
        }
        return reach;
    }
};

}  // namespace

void BoxBV::GetReach(const Box3f& box, const Vector3f axes[3], Vector3f& reach) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, AxisLanes(axes).Reach(box));
    reach = Vector3f(lanes[0], lanes[1], lanes[2]);
}

void BoxBV::MergeKeepingAxes(const Box3f& other) {
    // The merge of MergeBoxes with this box's axes, without visiting corners: relative to
    // the midpoint of the centres, a box reaches along axis k from its centre's projection
    // minus to plus its reach; the range starts at 0 (the midpoint). The axes are worked
    // side by side (see AxisLanes).
    const Vector3f start = (m_box.Center + other.Center) * 0.5f;
    const AxisLanes lanes(m_box.Axis);
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    const Box3f* const boxes[2] = {&m_box, &other};
    for (const Box3f* b : boxes) {
        const __m128 middle = lanes.Dot(b->Center - start);
        const __m128 reach = lanes.Reach(*b);
        // min and max answer their second operand unless the first is below or above it,
        // as "if (value < low) low = value" keeps low.
        low = _mm_min_ps(_mm_sub_ps(middle, reach), low);
        high = _mm_max_ps(_mm_add_ps(middle, reach), high);
    }
    alignas(16) float mid[4], half[4];
    _mm_store_ps(mid, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(low, high)));
    _mm_store_ps(half, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(high, low)));
    Vector3f center = start;
    for (int k = 0; k < 3; ++k) center += m_box.Axis[k] * mid[k];
    m_box.Center = center;
    for (int k = 0; k < 3; ++k) m_box.Extent[k] = half[k];
}

bool BoxBV::Contains(const Vector3f& point) const { return InBox(point, m_box); }

// ---- Corners ------------------------------------------------------------------------------

void BoxBV::UpdateCorners() {
    if (m_cornersValid && m_corners) return;
    if (!m_corners) m_corners = std::make_unique<Vector3f[]>(8);
    for (int corner = 0; corner < 8; ++corner) {
        Vector3f p = m_box.Center;
        for (int axis = 0; axis < 3; ++axis) {
            p += m_box.Axis[axis] * (CornerSign(corner, axis) * m_box.Extent[axis]);
        }
        m_corners[size_t(corner)] = p;
    }
    m_cornersValid = true;
}

bool BoxBV::GetTriangle(int index, Vector3f out[3], const Transformation* transform) {
    if (unsigned(index) >= unsigned(TRIANGLE_QUANTITY)) return false;
    UpdateCorners();
    for (int k = 0; k < 3; ++k) {
        const Vector3f& corner = m_corners[size_t(TRIANGLES[index][k])];
        out[k] = transform ? transform->ApplyForward(corner) : corner;
    }
    return true;
}

Box3f BoxBV::EnclosingBox(const BoundingVolume& bound) {
    if (const auto* box = DynamicCast<BoxBV>(&bound)) return box->m_box;
    const float r = bound.GetRadius(false);
    return Box3f(bound.GetCenter(), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), r, r,
                 r);
}

}  // namespace QOR

// Collide and slide: camera moves of a navigator with collision on sweep a sphere (or, with
// gravity, an upright capsule) against the triangles of the scene that the navigator's culler
// finds inside a box around the move, stop at 0.99 of the first contact and slide along what
// they hit; with gravity an obstructed move is followed by a fall step.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "navigation/Navigator.h"
#include "navigation/SweptQuad.h"
#include "navigation/VectorChecks.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/DistTriangle3Triangle3.h"
#include "numerics/DistVector3Triangle3.h"
#include "scene/BoxBV.h"
#include "scene/Geometry.h"
#include "scene/TriMesh.h"
#include "scene/TriangleTree.h"
#include "scene/Triangles.h"

namespace QOR {

namespace {

constexpr float TOLERANCE = 1e-6f;

// A volume in the model space of one geometry, with its scale and the quad its axis sweeps.
struct ModelVolume {
    SweptVolume volume;
    float scale = 1.0f;
    float radius = 0.0f;
    float squaredRadius = 0.0f;
    SweptQuad quad;
};

struct Candidate {
    CollisionTriangle triangle;
    int volume = -1;  // index into the model volumes, -1 in world space
    Plane3f plane;    // the triangle's plane in world space
    // The squared distance along the move (in world units) and its closest points in world
    // space, on the volume and on the triangle; left unmeasured (sweptKnown false) where it
    // cannot decide whether the triangle is a candidate, until a graze has to be placed.
    bool sweptKnown = false;
    float swept = 0.0f;
    Vector3f sweptPair[2];
};

// The squared distance between the quad a capsule's axis sweeps and a triangle, with the
// closest points on each.
struct QuadDistance {
    float squared;
    Vector3f quadPoint, trianglePoint;
};

QuadDistance MeasureQuad(const SweptQuad& quad, const Triangle3f& triangle) {
    DistTriangle3Triangle3 first(quad.Triangles[0], triangle);
    DistTriangle3Triangle3 second(quad.Triangles[1], triangle);
    const float d0 = first.GetSquared(), d1 = second.GetSquared();
    const DistTriangle3Triangle3& nearer = d1 <= d0 ? second : first;
    return {std::min(d0, d1), nearer.GetClosestPoint0(), nearer.GetClosestPoint1()};
}

// The squared distance between side (a, b) of the quad and a triangle: never less than the
// quad's own distance.
float SideDistance(const SweptQuad& quad, int a, int b, const Triangle3f& triangle) {
    Vector3f direction = quad.Corners[b] - quad.Corners[a];
    const float extent = 0.5f * direction.Normalize();
    const Vector3f centre = 0.5f * (quad.Corners[a] + quad.Corners[b]);
    // The query keeps references: the segment must outlive it.
    const Segment3f side(centre, direction, extent);
    DistSegment3Triangle3 query(side, triangle);
    return query.GetSquared();
}

// Whether the path of the capsule's lower centre or its axis where the move ends comes well
// within the radius of a triangle (the margin covers the rounding of either distance).
bool ClearlyWithin(const SweptQuad& quad, const Triangle3f& triangle, float squaredRadius) {
    const float near = 0.75f * squaredRadius;
    return SideDistance(quad, 0, 1, triangle) < near || SideDistance(quad, 1, 3, triangle) < near;
}

// An axis-aligned box around the swept volume, grown by the contact reach: a triangle outside
// it can neither touch the volume at the start nor come within the radius during the move, so
// it is passed over before any distance query.
struct Reach {
    Vector3f low, high;
    void Cover(const Vector3f& p) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    void Grow(float margin) {
        for (int i = 0; i < 3; ++i) low[i] -= margin, high[i] += margin;
    }
    bool Misses(const Vector3f* v) const {
        for (int i = 0; i < 3; ++i) {
            if (std::max({v[0][i], v[1][i], v[2][i]}) < low[i]) return true;
            if (std::min({v[0][i], v[1][i], v[2][i]}) > high[i]) return true;
        }
        return false;
    }
};

// The capsule part nearest a triangle point: 1 beside the axis, 0 below, 2 above.
int CapsulePart(const Segment3f& axis, const Vector3f& point) {
    const float k = axis.Direction.Dot(point - axis.Origin);
    if (std::fabs(k) <= axis.Extent) return SweepContact::PART_CYLINDER;
    return k < 0.0f ? SweepContact::PART_LOWER : SweepContact::PART_UPPER;
}

}  // namespace

bool Navigator::UsesCapsule() const {
    return m_gravityEnabled && m_eyeHeight - m_collisionRadius > TOLERANCE;
}

bool Navigator::UpdateCollisionBox(const Vector3f& from, const Vector3f& to) {
    if (SameVector(from, to)) return false;
    const Vector3f move = to - from;
    const float length = move.Length();
    if (!(length >= TOLERANCE) || !std::isfinite(length)) return false;
    const Vector3f d = move * (1.0f / length);
    const float r = m_collisionRadius;
    Vector3f centre, dAxis, uAxis, rAxis;
    float halfDepth, halfUp;
    if (!m_gravityEnabled || !(m_collisionRadius < m_eyeHeight)) {
        halfDepth = 0.5f * (length + r);
        centre = from + d * halfDepth;
        dAxis = -d;
        const Vector3f reference = std::fabs(std::fabs(dAxis.y) - 1.0f) < TOLERANCE
                                       ? Vector3f(0.0f, 0.0f, 1.0f)
                                       : Vector3f(0.0f, 1.0f, 0.0f);
        rAxis = reference.Cross(dAxis);
        rAxis.Normalize();
        uAxis = dAxis.Cross(rAxis);
        halfUp = r;
    } else {
        const Vector3f& up = Up();
        rAxis = d.Cross(up);
        if (rAxis.Normalize() < TOLERANCE) {
            // A vertical move: any horizontal frame holds the box.
            Vector3f other;
            Vector3f::MakeOrthonormalBasis(rAxis, other, up);
        }
        dAxis = rAxis.Cross(up);
        uAxis = up;
        halfDepth = r - 0.5f * dAxis.Dot(move);
        float v = move.Dot(up);
        if (std::fabs(v) < TOLERANCE) v = 0.0f;
        // The box covers the capsule at both ends of the move, below the start for a move
        // that leads downwards too.
        halfUp = 0.5f * (r + m_eyeHeight + std::fabs(v));
        centre = from + up * (halfUp - r + std::min(v, 0.0f)) - dAxis * (halfDepth - r);
    }
    if (!IsFiniteVector(centre) || !IsFiniteVector(dAxis) || !IsFiniteVector(uAxis) ||
        !IsFiniteVector(rAxis)) {
        return false;
    }
    if (!m_collisionCamera) m_collisionCamera = new Camera(false);
    Camera& box = *m_collisionCamera;
    box.SetAxes(dAxis, uAxis, rAxis);
    box.SetLocation(centre);
    box.SetFrustumExtents(-r, r, -halfUp, halfUp, -halfDepth, halfDepth);
    m_collisionBoxRight = rAxis;
    m_culler.ViewCamera = m_collisionCamera.Get();
    return true;
}

Vector3f Navigator::CollideStep(const Vector3f& from, const Vector3f& to, Spatial* scene) {
    // A step of its own: nothing is passed over because of an earlier call's contact.
    m_contactGeometry = nullptr;
    return SlideStep(from, to, scene);
}

Vector3f Navigator::SlideStep(const Vector3f& from, const Vector3f& to, Spatial* scene) {
    m_collided = false;
    if (!scene || !m_camera || !UpdateCollisionBox(from, to)) return to;
    return SweepAgainstScene(from, to, scene);
}

Vector3f Navigator::CollideStepAsSphere(const Vector3f& from, const Vector3f& to, Spatial* scene) {
    const bool gravity = m_gravityEnabled;
    m_gravityEnabled = false;
    const Vector3f reached = CollideStep(from, to, scene);
    m_gravityEnabled = gravity;
    return reached;
}

// The state of one sweep against the scene: the move, the volume in world space, and the
// triangles that come within reach of it (the candidates), with the nearest of them at the start
// and along the move.
struct Navigator::SweepPass {
    Vector3f from, to;
    Vector3f d;  // the unit direction of the move
    float length = 0.0f;
    float axisLength = 0.0f;
    SweptVolume world;
    SweptQuad worldQuad;
    // The nearest candidates at the start and (once MeasureAlongMove has run) along the move.
    float minStart = -1.0f, minSwept = -1.0f;
    int minStartIndex = -1, minSweptIndex = -1;
    Vector3f startPair[2], sweptPair[2];
    std::vector<Candidate> candidates;
    std::vector<ModelVolume> volumes;
    bool skippedOnce = false;
};

// The sweep in the space the triangles of one geometry are tested in (its model space where the
// transformation keeps the volume's shape, world space otherwise), and where its triangles come
// from.
struct Navigator::GeometrySweep {
    Geometry* geometry = nullptr;
    bool lastContact = false;
    const Transformation* transform = nullptr;
    bool modelSpace = false;
    float scale = 1.0f;
    SweptVolume volume;
    SweptQuad quad;
    float radius = 0.0f, squaredRadius = 0.0f;
    Reach reach;
    int count = 0;
    ObjectPointer<BoxBV> box;
    const Triangles* mesh = nullptr;
    const VertexBuffer* positions = nullptr;
    // The mesh's triangle tree, where its positions are tested in model space.
    const TriangleTree* tree = nullptr;
    // A triangle list's index array, read directly (null for strips, fans and other meshes).
    const int32_t* indices = nullptr;
    // The positions' floats with three channels or more, read directly (null otherwise).
    const float* points = nullptr;
    size_t stride = 0;
    int volumeIndex = -1;

    // The points the distance queries measure from (the capsule's quad corners and axis ends,
    // or the sphere's start and path ends), and how far beyond the radius a triangle's plane
    // must keep all of them to be out of reach, rounding included.
    Vector3f core[6];
    int coreCount = 0;
    float planeMargin = 0.0f;
    // The plane of a capsule's quad (which holds its axis at the start), when the move is
    // not along the axis.
    bool quadPlane = false;
    Vector3f quadNormal;
    float quadConstant = 0.0f;

    // Whether the triangle's plane has every core point on one side, beyond the margin: then
    // neither the start nor the swept distance can come within the radius.
    bool PlaneSeparates(const CollisionTriangle& triangle) const {
        float low = FLT_MAX, high = -FLT_MAX;
        for (int k = 0; k < coreCount; ++k) {
            const float h = triangle.Normal.Dot(core[k] - triangle.V[0]);
            low = std::min(low, h);
            high = std::max(high, h);
        }
        return low > planeMargin || high < -planeMargin;
    }

    // Whether the triangle and the quad the axis sweeps lie further apart than the margin
    // along the quad's normal or along a cross product of a quad side and a triangle edge:
    // then the triangle is out of reach of the axis at the start and along the move.
    bool QuadSeparates(const CollisionTriangle& triangle) const {
        if (!quadPlane) return false;
        float low = FLT_MAX, high = -FLT_MAX;
        for (const Vector3f& p : triangle.V) {
            const float h = quadNormal.Dot(p) - quadConstant;
            low = std::min(low, h);
            high = std::max(high, h);
        }
        if (low > planeMargin || high < -planeMargin) return true;
        const Vector3f& c = quad.Corners[0];
        const Vector3f sides[2] = {quad.Corners[1] - c, quad.Corners[2] - c};
        for (const Vector3f& e : triangle.E) {
            for (int k = 0; k < 2; ++k) {
                const Vector3f axis = sides[k].Cross(e);
                const float squaredLength = axis.SquaredLength();
                if (!(squaredLength > 1e-12f)) continue;
                // The axis is square to one side of the quad: the quad spans the other.
                const float base = axis.Dot(c), across = axis.Dot(sides[1 - k]);
                const float quadLow = base + std::min(across, 0.0f);
                const float quadHigh = base + std::max(across, 0.0f);
                const float h0 = axis.Dot(triangle.V[0]), h1 = axis.Dot(triangle.V[1]);
                const float h2 = axis.Dot(triangle.V[2]);
                const float gap =
                    std::max(std::min({h0, h1, h2}) - quadHigh, quadLow - std::max({h0, h1, h2}));
                if (gap > 0.0f && gap * gap > planeMargin * planeMargin * squaredLength) {
                    return true;
                }
            }
        }
        return false;
    }

    Vector3f Position(int i) const {
        if (!points) return positions->GetPosition(i);
        const float* p = points + size_t(i) * stride;
        return Vector3f(p[0], p[1], p[2]);
    }

    Vector3f ToWorld(const Vector3f& p) const {
        return modelSpace ? transform->ApplyForward(p) : p;
    }
};

Vector3f Navigator::SweepAgainstScene(const Vector3f& from, const Vector3f& to, Spatial* scene) {
    if (!scene || !m_culler.ViewCamera) return to;
    if (!CollectCollisionGeometries(scene)) return to;
    SweepPass pass;
    pass.from = from;
    pass.to = to;
    if (!BeginSweep(pass)) return to;
    for (Geometry* geometry : m_sweepGeometries) {
        if (GatherCandidates(pass, geometry)) return from;
    }

    m_contactGeometry = nullptr;
    if (pass.candidates.empty()) return to;
    m_collided = true;

    SweepContact best;
    const int bestIndex = FindFirstImpact(pass, best);
    if (bestIndex >= 0 && best.Time <= pass.length) {
        if (best.Time < TOLERANCE) return BlockAtStart(pass, best, true);
        return StopAtImpact(pass, best, bestIndex);
    }
    const float rr = m_collisionRadiusSquared;
    if (std::fabs(pass.minStart - rr) < 1e-4f) return BlockAtStart(pass, best, false);
    MeasureAlongMove(pass);
    if (std::fabs(pass.minSwept - rr) < 1e-4f) return GrazeAlong(pass);
    m_collided = false;
    m_contactFeature = -1;
    m_contactPart = -1;
    return from;
}

// The geometries with collision on that the culler finds inside the collision box.
bool Navigator::CollectCollisionGeometries(Spatial* scene) {
    m_culler.TestModes = Culler::TM_EXACT;
    m_culler.ComputeVisibleSet(scene);
    m_sweepGeometries.clear();
    for (int i = 0; i < m_culler.MainSet.GetQuantity(); ++i) {
        Geometry* geometry = DynamicCast<Geometry>(m_culler.MainSet.GetEntry(i).Object);
        if (geometry && geometry->GetCollisionMode() != Geometry::CM_NONE) {
            m_sweepGeometries.push_back(geometry);
        }
    }
    return !m_sweepGeometries.empty();
}

// The swept volume in world space: a sphere, or with gravity an upright capsule with the quad its
// axis sweeps.
bool Navigator::BeginSweep(SweepPass& pass) const {
    const Vector3f move = pass.to - pass.from;
    pass.length = move.Length();
    if (!(pass.length >= TOLERANCE)) return false;
    pass.d = move * (1.0f / pass.length);
    const Vector3f& up = Up();
    pass.world = SweptVolume(pass.from, pass.d, pass.length);
    pass.axisLength = m_eyeHeight - m_collisionRadius;
    if (m_gravityEnabled && pass.axisLength > TOLERANCE) {
        pass.worldQuad = SweptQuad(pass.from, pass.to, pass.from + up * pass.axisLength,
                                   pass.to + up * pass.axisLength);
        pass.world.Axis =
            Segment3f(pass.from + up * (0.5f * pass.axisLength), up, 0.5f * pass.axisLength);
        pass.world.Capsule = true;
    }
    return true;
}

void Navigator::PlaceSweep(const SweepPass& pass, Geometry* geometry, GeometrySweep& sweep) {
    sweep.geometry = geometry;
    sweep.lastContact = geometry == m_contactGeometry;
    const Transformation& transform = geometry->World;
    sweep.transform = &transform;
    const float s = transform.GetUniformScale();
    sweep.scale = s;
    sweep.modelSpace =
        transform.IsRSMatrix() && transform.IsUniformScale() && std::isfinite(s) && s > TOLERANCE;
    sweep.volume = pass.world;
    sweep.quad = pass.worldQuad;
    sweep.radius = m_collisionRadius;
    sweep.squaredRadius = m_collisionRadiusSquared;
    if (sweep.modelSpace) {
        if (s != 1.0f) {
            sweep.radius = m_collisionRadius / s;
            sweep.squaredRadius = m_collisionRadiusSquared / (s * s);
        }
        Vector3f direction = transform.InvertVector(pass.d);
        direction.Normalize();
        sweep.volume = SweptVolume(transform.ApplyInverse(pass.from), direction, pass.length / s);
        if (pass.world.Capsule) {
            for (Vector3f& corner : sweep.quad.Corners) corner = transform.ApplyInverse(corner);
            sweep.quad.BuildTriangles();
            Vector3f axis = transform.InvertVector(Up());
            axis.Normalize();
            const float extent = 0.5f * pass.axisLength / s;
            sweep.volume.Axis = Segment3f(sweep.volume.Start + axis * extent, axis, extent);
            sweep.volume.Capsule = true;
        }
    }

    if (geometry->GetCollisionMode() == Geometry::CM_BOUND && geometry->GetModelBound()) {
        sweep.box = DynamicCast<BoxBV>(geometry->GetModelBound());
        if (!sweep.box) {
            sweep.box = new BoxBV(BoxBV::EnclosingBox(*geometry->GetModelBound()), false);
        }
        sweep.count = BoxBV::TRIANGLE_QUANTITY;
    } else if (geometry->GetCollisionMode() == Geometry::CM_GEOMETRY) {
        if (const auto* mesh = DynamicCast<Triangles>(geometry)) {
            sweep.count = mesh->GetTriangleQuantity();
        }
    }
    sweep.mesh = DynamicCast<Triangles>(geometry);

    const SweptVolume& volume = sweep.volume;
    sweep.reach = Reach{volume.Start, volume.Start};
    sweep.reach.Cover(volume.Start + volume.Direction * volume.Length);
    if (volume.Capsule) {
        for (const Vector3f& corner : sweep.quad.Corners) sweep.reach.Cover(corner);
    }
    // The distance tests accept up to sqrt(r^2 + 1e-6); the rest is rounding room.
    const float reachMargin = std::sqrt(sweep.squaredRadius + TOLERANCE) * 1.001f + 1e-4f;
    sweep.reach.Grow(reachMargin);
    sweep.coreCount = 0;
    auto addCore = [&](const Vector3f& p) { sweep.core[sweep.coreCount++] = p; };
    if (volume.Capsule) {
        for (const Vector3f& corner : sweep.quad.Corners) addCore(corner);
        addCore(volume.Axis.Origin - volume.Axis.Direction * volume.Axis.Extent);
        addCore(volume.Axis.Origin + volume.Axis.Direction * volume.Axis.Extent);
    } else {
        addCore(volume.Start);
        addCore(volume.Path.Origin - volume.Path.Direction * volume.Path.Extent);
        addCore(volume.Path.Origin + volume.Path.Direction * volume.Path.Extent);
    }
    // The queries round relative to the size of the coordinates they work on.
    float magnitude = 0.0f;
    for (int k = 0; k < sweep.coreCount; ++k) {
        for (int i = 0; i < 3; ++i) magnitude = std::max(magnitude, std::fabs(sweep.core[k][i]));
    }
    sweep.planeMargin = reachMargin + 1e-5f * magnitude;
    sweep.quadPlane = false;
    if (volume.Capsule) {
        const Vector3f* c = sweep.quad.Corners;
        sweep.quadNormal = (c[1] - c[0]).Cross(c[2] - c[0]);
        if (sweep.quadNormal.Normalize() > TOLERANCE && IsFiniteVector(sweep.quadNormal)) {
            sweep.quadPlane = true;
            sweep.quadConstant = sweep.quadNormal.Dot(c[0]);
        }
    }
    // In model space the mesh's own positions are tested, and its triangle tree gives the
    // triangles whose boxes meet the reach, in ascending order: the same triangles, in the
    // same order, that a scan of all of them would pass on to the exact tests.
    Triangles* mesh = DynamicCast<Triangles>(geometry);
    sweep.positions = mesh && !sweep.box && sweep.modelSpace ? mesh->GetVertices() : nullptr;
    if (sweep.positions) {
        const VertexBuffer& positions = *sweep.positions;
        const Attributes& layout = positions.GetAttributes();
        if (layout.GetPChannels() >= 3 && positions.GetVertexQuantity() > 0) {
            sweep.points = positions.GetData() + layout.GetPOffset();
            sweep.stride = size_t(positions.GetVertexSize());
        }
        sweep.tree = &mesh->GetTriangleTree();
        // A triangle list's indices are read in place (no kind of list reads them otherwise).
        // Read through a constant buffer: writable access would count as a change.
        const auto* list = DynamicCast<TriMesh>(geometry);
        const IndexBuffer* listIndices = list ? list->GetIndices() : nullptr;
        if (listIndices && layout.HasPosition()) sweep.indices = listIndices->GetIndices();
    }
}

// Adds the triangles of one geometry that come within reach of the move to the candidates; true
// when one already touches the volume at the start, ahead of the move, which ends the sweep there.
bool Navigator::GatherCandidates(SweepPass& pass, Geometry* geometry) {
    GeometrySweep sweep;
    PlaceSweep(pass, geometry, sweep);
    if (sweep.tree) {
        m_nearTriangles.clear();
        sweep.tree->Query(&sweep.reach.low[0], &sweep.reach.high[0], m_nearTriangles);
        // The tree answers only triangles whose indices lie inside the vertex buffer.
        for (const int32_t j : m_nearTriangles) {
            // The last contact is passed over once.
            if (sweep.lastContact && j == m_contactTriangle && !pass.skippedOnce) {
                pass.skippedOnce = true;
                continue;
            }
            int i0, i1, i2;
            if (sweep.indices) {
                const int32_t* index = sweep.indices + 3 * size_t(j);
                i0 = index[0], i1 = index[1], i2 = index[2];
            } else if (!sweep.mesh->GetVertexTriangle(j, i0, i1, i2)) {
                continue;
            }
            const Vector3f v[3] = {sweep.Position(i0), sweep.Position(i1), sweep.Position(i2)};
            if (sweep.reach.Misses(v)) continue;
            if (TestTriangle(pass, sweep, v, j)) return true;
        }
        return false;
    }
    for (int j = 0; j < sweep.count; ++j) {
        if (sweep.lastContact && j == m_contactTriangle && !pass.skippedOnce) {
            pass.skippedOnce = true;
            continue;
        }
        Vector3f v[3];
        if (sweep.box) {
            if (!sweep.box->GetTriangle(j, v, sweep.modelSpace ? nullptr : sweep.transform)) {
                continue;
            }
        } else {
            Triangle3f t;
            if (!sweep.mesh || !(sweep.modelSpace ? sweep.mesh->GetModelTriangle(j, t)
                                                  : sweep.mesh->GetWorldTriangle(j, t))) {
                continue;
            }
            v[0] = t.V[0], v[1] = t.V[1], v[2] = t.V[2];
        }
        if (sweep.reach.Misses(v)) continue;
        if (TestTriangle(pass, sweep, v, j)) return true;
    }
    return false;
}

// One triangle against the volume: a contact at the start ahead of the move ends the sweep (true);
// a triangle the move comes within the radius of becomes a candidate.
bool Navigator::TestTriangle(SweepPass& pass, GeometrySweep& sweep, const Vector3f* v, int j) {
    const CollisionTriangle triangle(v[0], v[1], v[2], sweep.geometry, j);
    if (triangle.Degenerate) return false;
    const SweptVolume& volume = sweep.volume;
    // Only triangles that face the move.
    if (!(volume.Direction.Dot(triangle.Normal) < 0.0f)) return false;
    if (sweep.PlaneSeparates(triangle) || sweep.QuadSeparates(triangle)) return false;
    Plane3f plane(triangle.Normal, -triangle.Offset);
    if (sweep.modelSpace) {
        const Vector3f p = sweep.transform->ApplyForward(triangle.V[0]);
        Vector3f n = sweep.transform->GetRotate() * triangle.Normal;
        n.Normalize();
        plane = Plane3f(n, n.Dot(p));
    }
    if (sweep.lastContact && m_contactFeature == SweepContact::KIND_FACE &&
        std::fabs(plane.Normal.Dot(m_contactPlane.Normal) - 1.0f) < TOLERANCE &&
        std::fabs(plane.Constant - m_contactPlane.Constant) < TOLERANCE) {
        return false;
    }
    const Triangle3f asTriangle(triangle.V[0], triangle.V[1], triangle.V[2]);
    float startDistance;
    Vector3f a, b;
    if (volume.Capsule) {
        DistSegment3Triangle3 query(volume.Axis, asTriangle);
        startDistance = query.GetSquared();
        a = query.GetClosestPoint0(), b = query.GetClosestPoint1();
    } else {
        DistVector3Triangle3 query(volume.Start, asTriangle);
        startDistance = query.GetSquared();
        a = query.GetClosestPoint0(), b = query.GetClosestPoint1();
    }
    if (startDistance < sweep.squaredRadius + TOLERANCE) {
        const Vector3f worldA = sweep.ToWorld(a), worldB = sweep.ToWorld(b);
        const SweptVolume& world = pass.world;
        Vector3f reference = pass.from, motion = pass.d;
        int part = SweepContact::PART_LOWER;
        if (world.Capsule) {
            part = CapsulePart(world.Axis, worldB);
            if (part == SweepContact::PART_CYLINDER) {
                motion = motion - world.Axis.Direction * world.Axis.Direction.Dot(motion);
            } else if (part == SweepContact::PART_UPPER) {
                reference = world.GetUpperCentre();
            }
        }
        if ((worldB - reference).Dot(motion) >= 0.0f) {
            m_collided = true;
            m_contactVolumePoint = worldA;
            m_contactTrianglePoint = worldB;
            m_contactGeometry = sweep.geometry;
            m_contactTriangle = j;
            m_contactPlane = plane;
            m_contactFeature = -1;
            m_contactPart = part;
            return true;
        }
        return false;  // touching behind the move
    }
    const Vector3f startA = a, startB = b;
    float sweptDistance = 0.0f;
    // A triangle that a side of the quad comes well within the radius of is a candidate
    // whatever the exact distance of the quad, which only a graze needs: that (twelve edge
    // queries) waits until one is placed.
    const bool clearlyNear =
        volume.Capsule && ClearlyWithin(sweep.quad, asTriangle, sweep.squaredRadius);
    if (clearlyNear) {
        // Measured by MeasureAlongMove.
    } else if (volume.Capsule) {
        const QuadDistance measured = MeasureQuad(sweep.quad, asTriangle);
        sweptDistance = measured.squared;
        a = measured.quadPoint, b = measured.trianglePoint;
    } else {
        DistSegment3Triangle3 query(volume.Path, asTriangle);
        sweptDistance = query.GetSquared();
        a = query.GetClosestPoint0(), b = query.GetClosestPoint1();
    }
    if (!clearlyNear && !(sweptDistance < sweep.squaredRadius + TOLERANCE)) return false;
    const float s = sweep.scale;
    if (sweep.modelSpace && s != 1.0f) {
        startDistance *= s * s;
        sweptDistance *= s * s;
    }
    const int index = static_cast<int>(pass.candidates.size());
    if (pass.minStartIndex < 0 || startDistance < pass.minStart) {
        pass.minStart = startDistance;
        pass.minStartIndex = index;
        pass.startPair[0] = sweep.ToWorld(startA);
        pass.startPair[1] = sweep.ToWorld(startB);
    }
    if (sweep.modelSpace && sweep.volumeIndex < 0) {
        sweep.volumeIndex = static_cast<int>(pass.volumes.size());
        pass.volumes.push_back({volume, s, sweep.radius, sweep.squaredRadius, sweep.quad});
    }
    Candidate candidate;
    candidate.triangle = triangle;
    candidate.volume = sweep.modelSpace ? sweep.volumeIndex : -1;
    candidate.plane = plane;
    if (!clearlyNear) {
        candidate.sweptKnown = true;
        candidate.swept = sweptDistance;
        candidate.sweptPair[0] = sweep.ToWorld(a);
        candidate.sweptPair[1] = sweep.ToWorld(b);
    }
    pass.candidates.push_back(candidate);
    return false;
}

// The candidate nearest along the move (the first of equals), with its distance and closest
// points; the distances left unmeasured are measured now.
void Navigator::MeasureAlongMove(SweepPass& pass) {
    for (size_t c = 0; c < pass.candidates.size(); ++c) {
        Candidate& candidate = pass.candidates[c];
        if (!candidate.sweptKnown) {
            const bool model = candidate.volume >= 0;
            const ModelVolume* volume = model ? &pass.volumes[size_t(candidate.volume)] : nullptr;
            const CollisionTriangle& t = candidate.triangle;
            const QuadDistance measured = MeasureQuad(model ? volume->quad : pass.worldQuad,
                                                      Triangle3f(t.V[0], t.V[1], t.V[2]));
            candidate.swept = measured.squared;
            if (model && volume->scale != 1.0f) candidate.swept *= volume->scale * volume->scale;
            const Transformation& transform = t.Owner->World;
            candidate.sweptPair[0] =
                model ? transform.ApplyForward(measured.quadPoint) : measured.quadPoint;
            candidate.sweptPair[1] =
                model ? transform.ApplyForward(measured.trianglePoint) : measured.trianglePoint;
            candidate.sweptKnown = true;
        }
        if (pass.minSweptIndex < 0 || candidate.swept < pass.minSwept) {
            pass.minSwept = candidate.swept;
            pass.minSweptIndex = int(c);
            pass.sweptPair[0] = candidate.sweptPair[0];
            pass.sweptPair[1] = candidate.sweptPair[1];
        }
    }
}

// The candidate met first along the move (its index, -1 for none), with the contact in best; a
// contact at time 0 ends the search.
int Navigator::FindFirstImpact(const SweepPass& pass, SweepContact& best) const {
    int bestIndex = -1;
    for (size_t c = 0; c < pass.candidates.size(); ++c) {
        const Candidate& candidate = pass.candidates[c];
        SweepContact hit;
        if (candidate.volume >= 0) {
            const ModelVolume& model = pass.volumes[size_t(candidate.volume)];
            hit = TimeOfImpact(model.volume, candidate.triangle, model.radius, model.squaredRadius);
            if (hit.Time >= 0.0f && model.scale != 1.0f) hit.Time *= model.scale;
        } else {
            hit = TimeOfImpact(pass.world, candidate.triangle, m_collisionRadius,
                               m_collisionRadiusSquared);
        }
        if (std::fabs(hit.Time) < TOLERANCE) hit.Time = 0.0f;
        if (hit.Time < 0.0f) continue;
        if (bestIndex < 0 || hit.Time < best.Time) {
            best = hit;
            bestIndex = static_cast<int>(c);
        }
        if (hit.Time == 0.0f) break;
    }
    return bestIndex;
}

// The move is refused at its start against the candidate nearest there: touched at the start
// (atStart, with the feature of the first impact) or grazed from it.
Vector3f Navigator::BlockAtStart(const SweepPass& pass, const SweepContact& best, bool atStart) {
    const Candidate& candidate = pass.candidates[size_t(pass.minStartIndex)];
    m_contactPart = atStart ? best.Part : 0;
    m_contactTrianglePoint = pass.startPair[1];
    m_contactVolumePoint = pass.startPair[0];
    if (!atStart && pass.world.Capsule) {
        m_contactPart = CapsulePart(pass.world.Axis, m_contactTrianglePoint);
    }
    m_contactGeometry = candidate.triangle.Owner;
    m_contactTriangle = candidate.triangle.Index;
    m_contactPlane = candidate.plane;
    m_contactFeature = atStart ? best.Kind : -3;
    return pass.from;
}

// The move stops at 0.99 of the first impact along it.
Vector3f Navigator::StopAtImpact(const SweepPass& pass, const SweepContact& best, int bestIndex) {
    const Candidate& candidate = pass.candidates[size_t(bestIndex)];
    const bool model = candidate.volume >= 0;
    const Transformation& transform = candidate.triangle.Owner->World;
    m_contactVolumePoint = model ? transform.ApplyForward(best.Centre) : best.Centre;
    m_contactTrianglePoint = model ? transform.ApplyForward(best.Contact) : best.Contact;
    m_contactGeometry = candidate.triangle.Owner;
    m_contactTriangle = candidate.triangle.Index;
    m_contactPlane = candidate.plane;
    m_contactFeature = best.Kind;
    m_contactPart = best.Part;
    return pass.from + pass.d * (0.99f * best.Time);
}

// No impact, but the move passes at the radius from the nearest candidate: the sphere stops at
// its closest point; the capsule travels to where its axis is level with that point.
Vector3f Navigator::GrazeAlong(const SweepPass& pass) {
    const Candidate& candidate = pass.candidates[size_t(pass.minSweptIndex)];
    m_contactVolumePoint = pass.sweptPair[0];
    m_contactTrianglePoint = pass.sweptPair[1];
    m_contactGeometry = candidate.triangle.Owner;
    m_contactTriangle = candidate.triangle.Index;
    m_contactPlane = candidate.plane;
    m_contactFeature = 3;
    m_contactPart = 0;
    const SweptVolume& world = pass.world;
    if (!world.Capsule) return m_contactVolumePoint;
    Vector3f m = m_collisionBoxRight.Cross(pass.d);
    m.Normalize();
    const Vector3f& a = world.Axis.Direction;
    const float ma = m.Dot(a);
    if (std::fabs(ma) < TOLERANCE) return pass.from;
    const Vector3f e =
        m_contactVolumePoint - a * ((m.Dot(m_contactVolumePoint) - m.Dot(pass.from)) / ma);
    const Vector3f travel = pass.d * (e - pass.from).Length();
    Segment3f shifted = world.Axis;
    shifted.Origin += travel;
    m_contactPart = CapsulePart(shifted, m_contactTrianglePoint);
    return pass.from + travel * 0.99f;
}

Vector3f Navigator::ComputeSlideVector(const Vector3f& volumePoint, const Vector3f& trianglePoint,
                                       const Vector3f& move, const Vector3f& up, int feature,
                                       int part) {
    Vector3f n = volumePoint - trianglePoint;
    const float l = n.Length();
    n.Normalize();
    Vector3f m = move;
    if (part == SweepContact::PART_CYLINDER) m = m - up * (up.Dot(m) - 1e-6f);
    float p = -m.Dot(n);
    if (std::fabs(p) < TOLERANCE || p < 0.0f) p = 0.0f;
    p += feature == -1 ? 0.001f * l + 1e-6f : 1e-6f;
    return (m + n * p) * 0.5f;
}

Vector3f Navigator::FallStep(const Vector3f& p, float h, float elapsedMs, Spatial* scene,
                             bool& apexPassed, Vector3f& fallen) {
    const float dt = elapsedMs >= 0.0f ? elapsedMs / 1000.0f : 0.01f;
    const float t0 = m_fallTime, t1 = t0 + dt;
    m_fallTime = t1;
    const float g = m_gravityAcceleration;
    apexPassed = false;
    if (m_ascending && m_initialSpeed - g * t1 < 0.0f) {
        m_ascending = false;
        apexPassed = true;
    }
    float s = (t1 - t0) * m_initialSpeed - 0.5f * g * (t1 * t1 - t0 * t0);
    if (!m_ascending && std::fabs(s) > h) s = (s > 0.0f ? 1.0f : s < 0.0f ? -1.0f : 0.0f) * h;
    const Vector3f& up = Up();
    fallen = p + up * s;
    m_contactGeometry = nullptr;
    const Vector3f lift = m_ascending ? up * (m_eyeHeight - m_collisionRadius) : Vector3f();
    Vector3f reached = CollideStepAsSphere(p + lift, fallen + lift, scene);
    return reached - lift;
}

Vector3f Navigator::MoveWithCollision(const Vector3f& from, const Vector3f& to, Spatial* scene,
                                      int maxIterations, float elapsedMs) {
    if (maxIterations < 1) maxIterations = 1;
    if (!IsFiniteVector(from) || !IsFiniteVector(to)) return from;
    const Vector3f& up = Up();
    Vector3f result(0.0f, 0.0f, 0.0f);
    Vector3f segmentFrom = from, segmentTo = to;
    int count = 0;
    m_contactGeometry = nullptr;
    m_collided = true;
    auto finish = [&](const Vector3f& p) {
        if (m_gravityEnabled && count > 1) {
            const float h = up.Dot(p - m_gravityPlanePoint) - m_collisionRadius;
            if (h > TOLERANCE || m_ascending) {
                bool apexPassed;
                Vector3f fallen;
                const Vector3f reached = FallStep(p, h, elapsedMs, scene, apexPassed, fallen);
                if (m_collided) {
                    m_ascending = false;
                    m_fallTime = 0.0f;
                    m_initialSpeed = 0.0f;
                    return reached;
                }
                return fallen;
            }
            m_fallTime = 0.0f;
            m_initialSpeed = 0.0f;
        }
        return p;
    };
    while (count < maxIterations) {
        ++count;
        const Vector3f p = SlideStep(segmentFrom, segmentTo, scene);
        if (!m_collided) return finish(p);
        result = p;
        Vector3f slide =
            ComputeSlideVector(m_contactVolumePoint, m_contactTrianglePoint,
                               segmentTo - segmentFrom, up, m_contactFeature, m_contactPart);
        if (m_gravityEnabled) {
            const float g = slide.Dot(up);
            if (std::fabs(g) >= TOLERANCE && g < 0.0f) {
                slide = slide - up * g;
                const Vector3f& c = m_contactPlane.Normal;
                const float k = slide.Dot(c);
                if (k < 0.0f) {
                    const Vector3f m = c - up * up.Dot(c);
                    const float mc = m.Dot(c);
                    if (mc > TOLERANCE) slide = slide + m * (-k / mc + 1e-6f);
                }
            }
        }
        if (slide.SquaredLength() < 1e-6f || !IsFiniteVector(slide)) {
            count = maxIterations + 1;
            return finish(p);
        }
        if (maxIterations > 1 && count == maxIterations) {
            ++count;
            return finish(p);
        }
        segmentFrom = p;
        segmentTo = p + slide;
    }
    return result;
}

}  // namespace QOR

// Collide and slide: camera moves of a navigator with collision on sweep a sphere (or, with
// gravity, an upright capsule) against the triangles of the scene that the navigator's culler
// finds inside a box around the move, stop at 0.99 of the first contact and slide along what
// they hit; with gravity an obstructed move is followed by a fall step.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/VertexBuffer.h"
#include "navigation/Navigator.h"
#include "navigation/SweptQuad.h"
#include "navigation/VectorChecks.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/DistTriangle3Triangle3.h"
#include "numerics/DistVector3Triangle3.h"
#include "scene/BoxBV.h"
#include "scene/Geometry.h"
#include "scene/Triangles.h"

namespace QOR {

namespace {

constexpr float TOLERANCE = 1e-6f;

// A volume in the model space of one geometry, with its scale.
struct ModelVolume {
    SweptVolume volume;
    float scale = 1.0f;
    float radius = 0.0f;
    float squaredRadius = 0.0f;
};

struct Candidate {
    CollisionTriangle triangle;
    int volume = -1;  // index into the model volumes, -1 in world space
    Plane3f plane;    // the triangle's plane in world space
};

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
    // Bits of the sides of the box a point lies beyond; three points beyond one side miss it.
    uint8_t Outside(const Vector3f& p) const {
        uint8_t code = 0;
        for (int i = 0; i < 3; ++i) {
            if (p[i] < low[i]) code |= uint8_t(1 << (2 * i));
            if (p[i] > high[i]) code |= uint8_t(2 << (2 * i));
        }
        return code;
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

Vector3f Navigator::SweepAgainstScene(const Vector3f& from, const Vector3f& to, Spatial* scene) {
    if (!scene || !m_culler.ViewCamera) return to;
    m_culler.TestModes = Culler::TM_EXACT;
    m_culler.ComputeVisibleSet(scene);
    std::vector<Geometry*> geometries;
    for (int i = 0; i < m_culler.MainSet.GetQuantity(); ++i) {
        Geometry* geometry = DynamicCast<Geometry>(m_culler.MainSet.GetEntry(i).Object);
        if (geometry && geometry->GetCollisionMode() != Geometry::CM_NONE) {
            geometries.push_back(geometry);
        }
    }
    if (geometries.empty()) return to;

    const Vector3f move = to - from;
    const float length = move.Length();
    if (!(length >= TOLERANCE)) return to;
    const Vector3f d = move * (1.0f / length);
    const Vector3f& up = Up();
    SweptVolume world(from, d, length);
    SweptQuad worldQuad;
    const float axisLength = m_eyeHeight - m_collisionRadius;
    if (m_gravityEnabled && axisLength > TOLERANCE) {
        worldQuad = SweptQuad(from, to, from + up * axisLength, to + up * axisLength);
        world.Axis = Segment3f(from + up * (0.5f * axisLength), up, 0.5f * axisLength);
        world.Capsule = true;
    }
    const float rr = m_collisionRadiusSquared;

    float minStart = -1.0f, minSwept = -1.0f;
    int minStartIndex = -1, minSweptIndex = -1;
    Vector3f startPair[2], sweptPair[2];
    std::vector<Candidate> candidates;
    std::vector<ModelVolume> volumes;
    bool skippedOnce = false;

    for (Geometry* geometry : geometries) {
        const bool lastContact = geometry == m_contactGeometry;
        const Transformation& transform = geometry->World;
        const float s = transform.GetUniformScale();
        const bool modelSpace = transform.IsRSMatrix() && transform.IsUniformScale() &&
                                std::isfinite(s) && s > TOLERANCE;
        SweptVolume volume = world;
        SweptQuad quad = worldQuad;
        float radius = m_collisionRadius, squaredRadius = rr;
        if (modelSpace) {
            if (s != 1.0f) {
                radius = m_collisionRadius / s;
                squaredRadius = rr / (s * s);
            }
            Vector3f direction = transform.InvertVector(d);
            direction.Normalize();
            volume = SweptVolume(transform.ApplyInverse(from), direction, length / s);
            if (world.Capsule) {
                for (Vector3f& corner : quad.Corners) corner = transform.ApplyInverse(corner);
                quad.BuildTriangles();
                Vector3f axis = transform.InvertVector(up);
                axis.Normalize();
                const float extent = 0.5f * axisLength / s;
                volume.Axis = Segment3f(volume.Start + axis * extent, axis, extent);
                volume.Capsule = true;
            }
        }
        auto toWorld = [&](const Vector3f& p) {
            return modelSpace ? transform.ApplyForward(p) : p;
        };

        int count = 0;
        ObjectPointer<BoxBV> box;
        if (geometry->GetCollisionMode() == Geometry::CM_BOUND && geometry->GetModelBound()) {
            box = DynamicCast<BoxBV>(geometry->GetModelBound());
            if (!box) box = new BoxBV(BoxBV::EnclosingBox(*geometry->GetModelBound()), false);
            count = BoxBV::TRIANGLE_QUANTITY;
        } else if (geometry->GetCollisionMode() == Geometry::CM_GEOMETRY) {
            if (const auto* mesh = DynamicCast<Triangles>(geometry)) {
                count = mesh->GetTriangleQuantity();
            }
        }
        const auto* mesh = DynamicCast<Triangles>(geometry);
        Reach reach{volume.Start, volume.Start};
        reach.Cover(volume.Start + volume.Direction * volume.Length);
        if (volume.Capsule) {
            for (const Vector3f& corner : quad.Corners) reach.Cover(corner);
        }
        // The distance tests below accept up to sqrt(r^2 + 1e-6); the rest is rounding room.
        reach.Grow(std::sqrt(squaredRadius + TOLERANCE) * 1.001f + 1e-4f);
        // In model space the mesh's own positions are tested: each vertex is classified once
        // against the box, and a triangle whose three vertices lie beyond one side is passed
        // over before its positions are read.
        const VertexBuffer* positions = mesh && !box && modelSpace ? mesh->GetVertices() : nullptr;
        if (positions) {
            m_vertexSides.resize(size_t(positions->GetVertexQuantity()));
            for (int k = 0; k < positions->GetVertexQuantity(); ++k) {
                m_vertexSides[size_t(k)] = reach.Outside(positions->GetPosition(k));
            }
        }
        int volumeIndex = -1;
        for (int j = 0; j < count; ++j) {
            if (lastContact && j == m_contactTriangle && !skippedOnce) {
                skippedOnce = true;
                continue;
            }
            Vector3f v[3];
            if (positions) {
                int i0, i1, i2;
                if (!mesh->GetVertexTriangle(j, i0, i1, i2)) continue;
                if (m_vertexSides[size_t(i0)] & m_vertexSides[size_t(i1)] &
                    m_vertexSides[size_t(i2)]) {
                    continue;
                }
                v[0] = positions->GetPosition(i0);
                v[1] = positions->GetPosition(i1);
                v[2] = positions->GetPosition(i2);
            } else if (box) {
                if (!box->GetTriangle(j, v, modelSpace ? nullptr : &transform)) continue;
            } else {
                Triangle3f t;
                if (!mesh ||
                    !(modelSpace ? mesh->GetModelTriangle(j, t) : mesh->GetWorldTriangle(j, t))) {
                    continue;
                }
                v[0] = t.V[0], v[1] = t.V[1], v[2] = t.V[2];
            }
            if (reach.Misses(v)) continue;
            const CollisionTriangle triangle(v[0], v[1], v[2], geometry, j);
            if (triangle.Degenerate) continue;
            // Only triangles that face the move.
            if (!(volume.Direction.Dot(triangle.Normal) < 0.0f)) continue;
            Plane3f plane(triangle.Normal, -triangle.Offset);
            if (modelSpace) {
                const Vector3f p = transform.ApplyForward(triangle.V[0]);
                Vector3f n = transform.GetRotate() * triangle.Normal;
                n.Normalize();
                plane = Plane3f(n, n.Dot(p));
            }
            if (lastContact && m_contactFeature == SweepContact::KIND_FACE &&
                std::fabs(plane.Normal.Dot(m_contactPlane.Normal) - 1.0f) < TOLERANCE &&
                std::fabs(plane.Constant - m_contactPlane.Constant) < TOLERANCE) {
                continue;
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
            if (startDistance < squaredRadius + TOLERANCE) {
                const Vector3f worldA = toWorld(a), worldB = toWorld(b);
                Vector3f reference = from, motion = d;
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
                    m_contactGeometry = geometry;
                    m_contactTriangle = j;
                    m_contactPlane = plane;
                    m_contactFeature = -1;
                    m_contactPart = part;
                    return from;
                }
                continue;  // touching behind the move
            }
            const Vector3f startA = a, startB = b;
            float sweptDistance;
            if (volume.Capsule) {
                DistTriangle3Triangle3 first(quad.Triangles[0], asTriangle);
                DistTriangle3Triangle3 second(quad.Triangles[1], asTriangle);
                const float d0 = first.GetSquared(), d1 = second.GetSquared();
                const DistTriangle3Triangle3& nearer = d1 <= d0 ? second : first;
                sweptDistance = std::min(d0, d1);
                a = nearer.GetClosestPoint0(), b = nearer.GetClosestPoint1();
            } else {
                DistSegment3Triangle3 query(volume.Path, asTriangle);
                sweptDistance = query.GetSquared();
                a = query.GetClosestPoint0(), b = query.GetClosestPoint1();
            }
            if (!(sweptDistance < squaredRadius + TOLERANCE)) continue;
            if (modelSpace && s != 1.0f) {
                startDistance *= s * s;
                sweptDistance *= s * s;
            }
            const int index = static_cast<int>(candidates.size());
            if (minStartIndex < 0 || startDistance < minStart) {
                minStart = startDistance;
                minStartIndex = index;
                startPair[0] = toWorld(startA);
                startPair[1] = toWorld(startB);
            }
            if (minSweptIndex < 0 || sweptDistance < minSwept) {
                minSwept = sweptDistance;
                minSweptIndex = index;
                sweptPair[0] = toWorld(a);
                sweptPair[1] = toWorld(b);
            }
            if (modelSpace && volumeIndex < 0) {
                volumeIndex = static_cast<int>(volumes.size());
                volumes.push_back({volume, s, radius, squaredRadius});
            }
            candidates.push_back({triangle, modelSpace ? volumeIndex : -1, plane});
        }
    }

    m_contactGeometry = nullptr;
    if (candidates.empty()) return to;
    m_collided = true;

    SweepContact best;
    int bestIndex = -1;
    for (size_t c = 0; c < candidates.size(); ++c) {
        const Candidate& candidate = candidates[c];
        SweepContact hit;
        if (candidate.volume >= 0) {
            const ModelVolume& model = volumes[size_t(candidate.volume)];
            hit = TimeOfImpact(model.volume, candidate.triangle, model.radius, model.squaredRadius);
            if (hit.Time >= 0.0f && model.scale != 1.0f) hit.Time *= model.scale;
        } else {
            hit = TimeOfImpact(world, candidate.triangle, m_collisionRadius, rr);
        }
        if (std::fabs(hit.Time) < TOLERANCE) hit.Time = 0.0f;
        if (hit.Time < 0.0f) continue;
        if (bestIndex < 0 || hit.Time < best.Time) {
            best = hit;
            bestIndex = static_cast<int>(c);
        }
        if (hit.Time == 0.0f) break;
    }

    auto blockedAtStart = [&](bool atStart) {
        const Candidate& candidate = candidates[size_t(minStartIndex)];
        m_contactPart = atStart ? best.Part : 0;
        m_contactTrianglePoint = startPair[1];
        m_contactVolumePoint = startPair[0];
        if (!atStart && world.Capsule)
            m_contactPart = CapsulePart(world.Axis, m_contactTrianglePoint);
        m_contactGeometry = candidate.triangle.Owner;
        m_contactTriangle = candidate.triangle.Index;
        m_contactPlane = candidate.plane;
        m_contactFeature = atStart ? best.Kind : -3;
        return from;
    };

    if (bestIndex >= 0 && best.Time <= length) {
        if (best.Time < TOLERANCE) return blockedAtStart(true);
        const Candidate& candidate = candidates[size_t(bestIndex)];
        const bool model = candidate.volume >= 0;
        const Transformation& transform = candidate.triangle.Owner->World;
        m_contactVolumePoint = model ? transform.ApplyForward(best.Centre) : best.Centre;
        m_contactTrianglePoint = model ? transform.ApplyForward(best.Contact) : best.Contact;
        m_contactGeometry = candidate.triangle.Owner;
        m_contactTriangle = candidate.triangle.Index;
        m_contactPlane = candidate.plane;
        m_contactFeature = best.Kind;
        m_contactPart = best.Part;
        return from + d * (0.99f * best.Time);
    }
    if (std::fabs(minStart - rr) < 1e-4f) return blockedAtStart(false);
    if (std::fabs(minSwept - rr) < 1e-4f) {
        const Candidate& candidate = candidates[size_t(minSweptIndex)];
        m_contactVolumePoint = sweptPair[0];
        m_contactTrianglePoint = sweptPair[1];
        m_contactGeometry = candidate.triangle.Owner;
        m_contactTriangle = candidate.triangle.Index;
        m_contactPlane = candidate.plane;
        m_contactFeature = 3;
        m_contactPart = 0;
        if (!world.Capsule) return m_contactVolumePoint;
        Vector3f m = m_collisionBoxRight.Cross(d);
        m.Normalize();
        const Vector3f& a = world.Axis.Direction;
        const float ma = m.Dot(a);
        if (std::fabs(ma) < TOLERANCE) return from;
        const Vector3f e =
            m_contactVolumePoint - a * ((m.Dot(m_contactVolumePoint) - m.Dot(from)) / ma);
        const Vector3f travel = d * (e - from).Length();
        Segment3f shifted = world.Axis;
        shifted.Origin += travel;
        m_contactPart = CapsulePart(shifted, m_contactTrianglePoint);
        return from + travel * 0.99f;
    }
    m_collided = false;
    m_contactFeature = -1;
    m_contactPart = -1;
    return from;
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

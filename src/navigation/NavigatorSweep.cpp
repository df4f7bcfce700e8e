// The time of impact of a moving sphere or upright capsule against one triangle: a face test,
// an edge test and a vertex test, run in order of cost. Times are distances along the unit
// direction of the move; |t| < 1e-6 counts as 0, and a contact at time 0 ends a test at once.
#include <cmath>

#include "math/Line3.h"
#include "math/Plane3.h"
#include "math/Triangle3.h"
#include "navigation/Navigator.h"
#include "numerics/DistLine3Segment3.h"
#include "numerics/DistSegment3Plane3.h"
#include "numerics/DistSegment3Segment3.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/DistVector3Line3.h"

namespace QOR {

namespace {

constexpr float TOLERANCE = 1e-6f;

// A t just below zero from rounding must not read as "behind the start": -4e-7 becomes 0 and
// counts as a contact now, while -2e-6 stays negative and is refused by Acceptable.
float Snap(float t) { return std::fabs(t) < TOLERANCE ? 0.0f : t; }

// A contact at t is taken when t lies ahead (not behind the start) and is earlier than the
// best so far.
bool Acceptable(float t, const SweepContact& best) {
    // A negative best.Time means no contact has been found yet. The strict comparison keeps the
    // first of two equal times, and a NaN fails t >= 0 and is refused.
    return t >= 0.0f && (best.Time < 0.0f || t < best.Time);
}

void Record(SweepContact& best, float t, const Vector3f& centre, const Vector3f& contact,
            int part) {
    best.Time = t;
    best.Centre = centre;
    best.Contact = contact;
    best.Part = part;
}

Triangle3f AsTriangle(const CollisionTriangle& triangle) {
    return Triangle3f(triangle.V[0], triangle.V[1], triangle.V[2]);
}

// Distance queries keep references to their operands: every operand is a named local.

// The sphere centres: the start, and for a capsule the upper end of the axis.
struct Spheres {
    // For a plain sphere the second centre merely repeats the start and is not visited, because
    // count is 1. Null flags leave both spheres enabled.
    Spheres(const SweptVolume& volume, const bool* flags)
        : count(volume.Capsule ? 2 : 1),
          centre{volume.Start, volume.Capsule ? volume.GetUpperCentre() : volume.Start} {
        if (volume.Capsule && flags) {
            enabled[0] = flags[0];
            enabled[1] = flags[1];
        }
    }
    int count;
    Vector3f centre[2];
    bool enabled[2] = {true, true};
};

int SpherePart(int sphere) {
    return sphere == 0 ? SweepContact::PART_LOWER : SweepContact::PART_UPPER;
}

// The touching point must lie on the sphere's outer half of the capsule.
bool OnOuterHalf(const SweptVolume& volume, int sphere, const Vector3f& w) {
    // w runs from the sphere's centre to the touching point. With the axis pointing up, the lower
    // sphere takes only points level with or below its centre and the upper one only points level
    // with or above; what lies between them belongs to the cylinder.
    if (!volume.Capsule) return true;
    const float along = volume.Axis.Direction.Dot(w);
    return sphere == 0 ? along <= 0.0f : along >= 0.0f;
}

}  // namespace

// Slides the sphere's point furthest against the normal along the move until it meets the plane,
// then checks that it lands inside the triangle. With the plane z = 0, normal up, centre at height
// 5, radius 1 and a move straight down, that point is at height 4, so t = (0 - 4) / -1 = 4 and the
// centre stops at height 1.
SweepContact Navigator::SweepFaceTest(const SweptVolume& volume, const CollisionTriangle& triangle,
                                      float radius, const bool* spheres) {
    SweepContact best;
    best.Kind = SweepContact::KIND_FACE;
    const Vector3f& n = triangle.Normal;
    const Vector3f& d = volume.Direction;
    const float nd = n.Dot(d);
    Spheres s(volume, nullptr);
    const Vector3f& a = volume.Axis.Direction;
    const float g = volume.Capsule ? n.Dot(a) : 0.0f;
    if (volume.Capsule && spheres) {
        // g tells which end of the capsule leans towards the plane: the lower one when the axis
        // points along the normal, the upper one when it points against it. Within 1e-5 of
        // parallel both stay in play.
        s.enabled[0] = spheres[0] && g > -1e-5f;
        s.enabled[1] = spheres[1] && g < 1e-5f;
    }
    // Leaving here also keeps the divisions by nd below away from zero.
    if (std::fabs(nd) < TOLERANCE) return best;  // moving along the plane: no face contact
    bool sphereHit = false;
    for (int i = 0; i < s.count && !sphereHit; ++i) {
        if (!s.enabled[i]) continue;
        const Vector3f& c = s.centre[i];
        const Vector3f nearest = c - n * radius;
        const float t = Snap((-triangle.Offset - n.Dot(nearest)) / nd);
        if (!Acceptable(t, best)) continue;
        const Vector3f point = nearest + d * t;
        if (!OnOuterHalf(volume, i, point - (c + d * t))) continue;
        bool inside = true;
        // E[k] x n points out of the triangle. For V = (0,0,0), E = (1,0,0) and n = (0,0,1) it is
        // (0,-1,0), so points with y >= 0 pass. Zero passes too, so a point exactly on an edge
        // counts as a face contact.
        for (int k = 0; k < 3 && inside; ++k) {
            inside = (point - triangle.V[k]).Dot(triangle.E[k].Cross(n)) <= 0.0f;
        }
        if (!inside) continue;
        Record(best, t, c + d * t, point, SpherePart(i));
        sphereHit = true;
        if (t == 0.0f) return best;
    }
    // With the axis parallel to the plane, a whole line of the cylinder's side lands at once. It
    // can cross the triangle while both end points fall outside, which the sphere loop cannot see.
    if (volume.Capsule && !sphereHit && std::fabs(g) < TOLERANCE) {
        const Vector3f line = volume.Axis.Origin - n * radius;
        const float t = Snap((-triangle.Offset - n.Dot(line)) / nd);
        if (Acceptable(t, best)) {
            const Segment3f moved(line + d * t, a, volume.Axis.Extent);
            const Triangle3f target = AsTriangle(triangle);
            DistSegment3Triangle3 query(moved, target);
            // The limit is a squared distance, so the landed line may be up to 0.01 away from the
            // triangle.
            if (query.GetSquared() < 1e-4f) {
                const Vector3f closest = query.GetClosestPoint0();
                // For a cylinder contact Centre is the axis point opposite the contact, not one of
                // the sphere centres.
                Record(best, t, closest + n * radius, closest, SweepContact::PART_CYLINDER);
            }
        }
    }
    return best;
}

// Reduces each edge to a flat problem in the plane that holds the edge and the move direction. The
// sphere's distance to that plane does not change during the move, so it cuts the plane in a
// circle of fixed size, and the circle's leading point is slid to the edge line. A capsule whose
// end spheres miss the edge is then tried with its cylinder.
SweepContact Navigator::SweepEdgeTest(const SweptVolume& volume, const CollisionTriangle& triangle,
                                      float radius, float squaredRadius, const bool* spheres) {
    SweepContact best;
    best.Kind = SweepContact::KIND_EDGE;
    const Vector3f& d = volume.Direction;
    const Vector3f& a = volume.Axis.Direction;
    const Spheres s(volume, spheres);
    for (int k = 0; k < 3; ++k) {
        const Vector3f& p = triangle.V[k];
        const Vector3f& e = triangle.E[k];
        const Vector3f& end = triangle.V[(k + 1) % 3];
        Vector3f normal = e.Cross(d);
        if (normal.Normalize() < TOLERANCE) continue;  // edge parallel to the move
        bool edgeHit = false;
        for (int i = 0; i < s.count && !edgeHit; ++i) {
            if (!s.enabled[i]) continue;
            const Vector3f& c = s.centre[i];
            Vector3f n = normal;
            // Turned to point from the centre to the plane, so that distance below is never
            // negative.
            if (n.Dot(c - p) > 0.0f) n = -n;
            const float distance = n.Dot(p) - n.Dot(c);
            if (!(radius > distance)) continue;
            const Vector3f q0 = c + n * distance;
            // Radius of the circle cut from the sphere: radius 5 at distance 3 gives 4. The clamp
            // at 0 keeps rounding from feeding a negative number to the root.
            const float rc = std::sqrt(std::max(squaredRadius - distance * distance, 0.0f));
            Vector3f m = e.Cross(n);
            m.Normalize();
            // m lies in the plane, square to the edge, and must point from the circle to the edge;
            // md <= 0 then means the move does not approach the edge line.
            if (m.Dot(q0 - p) > 0.0f) m = -m;
            const float md = m.Dot(d);
            if (!(md > 0.0f)) continue;
            const Vector3f q = q0 + m * rc;
            if (volume.Capsule) {
                const Vector3f w = q - c;
                if (d.Dot(w) < 0.0f || !OnOuterHalf(volume, i, w)) continue;
            }
            const float t = Snap((m.Dot(p) - m.Dot(q)) / md);
            if (!Acceptable(t, best)) continue;
            const Vector3f x = q + d * t;
            // x is on the edge's line, so it is on the edge itself when it is no further than half
            // the edge length from the middle. For an edge of length 4 the squared limit is 16 *
            // 0.25 = 4, a distance of 2.
            if ((x - (p + end) * 0.5f).SquaredLength() > e.SquaredLength() * 0.25f) continue;
            Record(best, t, c + d * t, x, SpherePart(i));
            edgeHit = true;
            if (t == 0.0f) return best;
        }
        if (!volume.Capsule || edgeHit) continue;
        // The cylinder against the edge.
        const Plane3f plane(normal, normal.Dot(p));
        DistSegment3Plane3 toPlane(volume.Axis, plane);
        const float planeDistance = toPlane.GetSquared();
        const float c = a.Dot(normal);
        // Squared sine of the angle between axis and plane normal. The cylinder's side reaches
        // only radius times that sine towards the plane: with c = 0.5 and radius 2 the squared
        // reach is 4 * 0.75 = 3.
        float slant = 1.0f - c * c;
        if (std::fabs(slant) < TOLERANCE) slant = 0.0f;
        if (planeDistance > squaredRadius || planeDistance > squaredRadius * slant) continue;
        // The direction square to both edge and axis, turned towards the edge. The side line of
        // the cylinder lying furthest that way is the one that meets the edge; an edge parallel to
        // the axis gives no such direction.
        Vector3f w = e.Cross(a);
        if (w.Normalize() < TOLERANCE) continue;
        if (w.Dot(volume.Start - p) > 0.0f) w = -w;
        const float wd = w.Dot(d);
        if (std::fabs(wd) < TOLERANCE) continue;
        const Vector3f leading = volume.Axis.Origin + w * radius;
        const float t = Snap((w.Dot(p) - w.Dot(leading)) / wd);
        if (!Acceptable(t, best)) continue;
        const Segment3f moved(leading + d * t, a, volume.Axis.Extent);
        const Segment3f edgeSegment(p, p + e);
        DistSegment3Segment3 query(moved, edgeSegment);
        // The time was found for endless lines, so the segments must also come within 0.01 of each
        // other at that moment.
        if (query.GetSquared() <= 1e-4f) {
            const Vector3f closest = query.GetClosestPoint0();
            Record(best, t, closest - w * radius, closest, SweepContact::PART_CYLINDER);
            if (t == 0.0f) return best;
        }
    }
    return best;
}

// Solves |c + d * t - v| = radius for each end sphere; d is a unit vector, so the leading factor
// is 1. A vertex 10 ahead with radius 3 gives b = -20, cc = 91, discriminant 36 and times 7 and
// 13, of which the earlier is the contact. For a capsule the same is then done against the
// cylinder in the plane square to its axis.
SweepContact Navigator::SweepVertexTest(const SweptVolume& volume,
                                        const CollisionTriangle& triangle, float radius,
                                        float squaredRadius, const bool* spheres) {
    SweepContact best;
    best.Kind = SweepContact::KIND_VERTEX;
    const Vector3f& d = volume.Direction;
    const Vector3f& a = volume.Axis.Direction;
    const Spheres s(volume, spheres);
    for (const Vector3f& v : triangle.V) {
        bool vertexHit = false;
        for (int i = 0; i < s.count && !vertexHit; ++i) {
            if (!s.enabled[i]) continue;
            const Vector3f& c = s.centre[i];
            if (d.Dot(v - c) < 0.0f) continue;
            const Line3f path(c, d);
            DistVector3Line3 toLine(v, path);
            if (toLine.GetSquared() > squaredRadius) continue;
            const float b = 2.0f * d.Dot(c - v);
            const float cc = (v - c).SquaredLength() - squaredRadius;
            float discriminant = b * b - 4.0f * cc;
            // The path is already known to pass within the radius, so a negative value can only
            // come from rounding and is treated as a graze.
            if (std::fabs(discriminant) < TOLERANCE || discriminant < 0.0f) discriminant = 0.0f;
            const float root = std::sqrt(discriminant);
            const float t1 = (-b - root) * 0.5f, t2 = (root - b) * 0.5f;
            if (Snap(t1) <= 0.0f || Snap(t2) <= 0.0f) {
                // The vertex is inside the sphere already.
                Record(best, 0.0f, c, v, SpherePart(i));
                return best;
            }
            const float t = Snap(std::min(t1, t2));
            if (!Acceptable(t, best)) continue;
            if (!OnOuterHalf(volume, i, v - (c + d * t))) continue;
            Record(best, t, c + d * t, v, SpherePart(i));
            vertexHit = true;
        }
        if (!volume.Capsule || vertexHit) continue;
        // The cylinder against the vertex.
        const Line3f vertexPath(v, d);
        // Moving the cylinder towards the vertex is the same as moving the vertex backwards
        // towards a resting cylinder.
        DistLine3Segment3 toAxis(vertexPath, volume.Axis);
        if (toAxis.GetSquared() > squaredRadius) continue;
        // A move along the axis has no part square to it, so the quadratic below would lose its
        // leading term.
        if (std::fabs(std::fabs(d.Dot(a)) - 1.0f) < TOLERANCE) continue;
        auto perpendicular = [&a](const Vector3f& u) { return u - a * u.Dot(a); };
        const Vector3f w = v - volume.Start;
        const Vector3f pd = perpendicular(d);
        if (w.Dot(pd) < 0.0f) continue;
        const Vector3f pw = perpendicular(w);
        const Vector3f pMinusD = perpendicular(-d);
        const float a2 = pMinusD.SquaredLength();
        if (!(a2 > 0.0f)) continue;
        // Dropping the parts along the axis turns the cylinder into a circle. A vertex 10 away,
        // radius 3 and a move whose square part is 0.5 long give a2 = 0.25, b = -10, cc = 91 and
        // times 26 and 14.
        const float b = 2.0f * pw.Dot(pMinusD);
        const float cc = pw.SquaredLength() - squaredRadius;
        float discriminant = b * b - 4.0f * a2 * cc;
        if (std::fabs(discriminant) < TOLERANCE) discriminant = 0.0f;
        if (discriminant < 0.0f) continue;
        const float root = std::sqrt(discriminant);
        const float times[2] = {Snap((root - b) / (2.0f * a2)), Snap((-b - root) / (2.0f * a2))};
        if (times[0] < 0.0f || times[1] < 0.0f) continue;
        // The later root comes first; the earlier one then replaces it through Acceptable if it
        // also falls within the length of the axis.
        for (float t : times) {
            const Vector3f p = v - d * t;
            const float along = a.Dot(p - volume.Axis.Origin);
            if (std::fabs(along) > volume.Axis.Extent || !Acceptable(t, best)) continue;
            Vector3f toAxisPoint = volume.Axis.Origin + a * along - p;
            toAxisPoint.Normalize();
            Record(best, t, v + toAxisPoint * radius, v, SweepContact::PART_CYLINDER);
            if (t == 0.0f) return best;
        }
    }
    return best;
}

// Runs the three tests and picks the result. A face contact is final, and so is an edge contact at
// time 0; otherwise the earlier of edge and vertex wins, the vertex on a tie. A negative Time in
// the result means no contact, and the time is not capped at volume.Length.
SweepContact Navigator::TimeOfImpact(const SweptVolume& volume, const CollisionTriangle& triangle,
                                     float radius, float squaredRadius) {
    bool flags[2] = {true, true};
    const bool* spheres = nullptr;
    if (volume.Capsule) {
        const Triangle3f t = AsTriangle(triangle);
        // An end sphere can touch the triangle during the move only if its centre's path comes
        // closer than the radius, so the tests can skip the others.
        flags[0] = DistSegment3Triangle3(volume.Path, t).GetSquared() < squaredRadius;
        const Vector3f upper = volume.GetUpperCentre();
        // The segment is given by its middle and half length: for a Length of 6 it starts 3 ahead
        // of the upper centre and reaches 3 each way.
        const Segment3f upperPath(upper + volume.Direction * (0.5f * volume.Length),
                                  volume.Direction, 0.5f * volume.Length);
        flags[1] = DistSegment3Triangle3(upperPath, t).GetSquared() < squaredRadius;
        spheres = flags;
    }
    SweepContact face = SweepFaceTest(volume, triangle, radius, spheres);
    face.Time = Snap(face.Time);
    if (face.Time >= 0.0f) return face;
    SweepContact edge = SweepEdgeTest(volume, triangle, radius, squaredRadius, spheres);
    edge.Time = Snap(edge.Time);
    if (edge.Time == 0.0f) return edge;
    SweepContact vertex = SweepVertexTest(volume, triangle, radius, squaredRadius, spheres);
    vertex.Time = Snap(vertex.Time);
    if (edge.Time < 0.0f || (vertex.Time >= 0.0f && vertex.Time <= edge.Time)) return vertex;
    return edge;
}

}  // namespace QOR

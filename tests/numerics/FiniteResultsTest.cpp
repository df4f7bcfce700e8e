// Every query of the numeric library on finite input: no NaN in any result, and finite results
// wherever the true value is representable. Random and degenerate operands (zero extents and
// directions, coincident and collinear vertices, parallel components, operands touching each
// other) are drawn at magnitudes from 1e-20 to 1e20; each result is declared with the power of
// the magnitude it grows with (0 for unit vectors and barycentric coordinates, 1 for points,
// lengths and parameters, 2 for squared distances and variances), and must be finite when the
// magnitude to that power stays well below the largest float.
#include "math/Matrix3.h"
#include "numerics/BoxContainment.h"
#include "numerics/Capsule3.h"
#include "numerics/DistLine3Segment3.h"
#include "numerics/DistLine3Triangle3.h"
#include "numerics/DistSegment3Plane3.h"
#include "numerics/DistSegment3Segment3.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/DistTriangle3Triangle3.h"
#include "numerics/DistVector3Frustum3.h"
#include "numerics/DistVector3Line3.h"
#include "numerics/DistVector3Triangle3.h"
#include "numerics/EigenSolver.h"
#include "numerics/Frustum3.h"
#include "numerics/GaussianBoxFit.h"
#include "numerics/IntrBox3Box3.h"
#include "numerics/IntrBox3Frustum.h"
#include "numerics/IntrBox3Sphere3.h"
#include "numerics/IntrLine3Box3.h"
#include "numerics/IntrLine3Sphere3.h"
#include "numerics/IntrRay3Box3.h"
#include "numerics/IntrRay3Sphere3.h"
#include "numerics/IntrRay3Triangle3.h"
#include "numerics/IntrSegment3Box3.h"
#include "numerics/IntrSegment3Capsule3.h"
#include "numerics/IntrSegment3Sphere3.h"
#include "numerics/IntrSphere3Frustum.h"
#include "numerics/IntrSphere3Sphere3.h"
#include "numerics/LineFit.h"
#include "numerics/MultipleCurve3.h"
#include "numerics/QuaternionSpline.h"
#include "numerics/SphereContainment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace QOR {
namespace {

// Collects the results of one case and reports those that break the rule.
class Results {
public:
    // The failure list belongs to the caller and is shared by all Results objects of the test, so
    // it has to outlive each of them.
    Results(double magnitude, std::vector<std::string>& failures)
        : m_magnitude(magnitude), m_failures(failures) {}

    void SetCase(const std::string& label) { m_label = label; }

    // A result that grows like magnitude^power.
    void Value(const char* name, double value, int power) {
        // The bound leaves a factor of more than 10^4 below the largest float, about 3.4e38, for
        // the constants in a result. At 1e20 a squared distance is near 1e40 and may be infinite;
        // at 1e15 it is near 1e30 and may not. Power 0 gives 1, so such results must be finite at
        // every magnitude. The double arithmetic keeps 1e40 itself from overflowing.
        const bool representable = std::pow(m_magnitude, power) < 1e34;
        // NaN is a failure even where infinity is allowed.
        if (std::isnan(value) || (representable && !std::isfinite(value))) {
            std::ostringstream text;
            // The test at the end of the file takes this text apart at ", case " and at the last "
            // = ", so the format and that code have to change together.
            text << m_label << " at " << m_magnitude << ": " << name << " = " << value;
            m_failures.push_back(text.str());
        }
    }
    void Point(const char* name, const Vector3f& p, int power = 1) {
        for (int i = 0; i < 3; ++i) Value(name, p[i], power);
    }
    // Power 0 asks for finite components at every magnitude; the length of the vector is not
    // measured.
    void Unit(const char* name, const Vector3f& v) { Point(name, v, 0); }

private:
    double m_magnitude;
    std::vector<std::string>& m_failures;
    std::string m_label;
};

// Operands at one magnitude, a fraction of them degenerate.
class Draw {
public:
    Draw(unsigned seed, float magnitude) : m_engine(seed), m_magnitude(magnitude) {}

    // The standard fixes the numbers of the engine but not those of the distribution, and the
    // order in which function arguments are drawn is up to the compiler. A case number therefore
    // names the same operands only under the same compiler and library.
    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(m_engine);
    }
    bool Chance(float p) { return Uniform(0, 1) < p; }
    // One length in ten is exactly zero, which flattens boxes, shrinks spheres to points and
    // closes frustums.
    float Length() { return Chance(0.1f) ? 0.0f : m_magnitude * Uniform(0, 1); }
    Vector3f Point() {
        return m_magnitude * Vector3f(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    }
    // Rejection sampling: points of the cube outside the unit ball are thrown away, so that
    // directions do not crowd towards the corners. The lower bound 0.2 keeps the division away
    // from tiny lengths. About half of the candidates pass, so the loop ends quickly.
    Vector3f Unit() {
        for (;;) {
            const Vector3f v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
            const float length = v.Length();
            if (length > 0.2f && length <= 1.0f) return v * (1.0f / length);
        }
    }
    Vector3f Direction() {
        // A zero direction is not remembered, so a later parallel draw repeats the last nonzero
        // one.
        if (Chance(0.1f)) return Vector3f::ZERO;
        if (Chance(0.1f)) return m_lastDirection;  // parallel to the last one
        // The assignment stores the new direction for later parallel draws and returns it as well.
        return m_lastDirection = Unit();
    }
    Segment3f Segment() {
        if (Chance(0.1f)) {
            const Vector3f p = Point();
            // Both endpoints coincide here. The form below can also collapse, by a zero direction
            // or a zero length, so queries meet point-like segments built in different ways.
            return Segment3f(p, p);
        }
        return Segment3f(Point(), Direction(), Length());
    }
    Triangle3f Triangle() {
        const Vector3f a = Point();
        // All three vertices coincide: neither the area nor any edge has a length to divide by.
        if (Chance(0.1f)) return Triangle3f(a, a, a);
        const Vector3f b = Point();
        // The third vertex is the midpoint of the first edge, so the area vanishes, up to
        // rounding, while the edges keep their lengths.
        if (Chance(0.1f)) return Triangle3f(a, b, a + 0.5f * (b - a));
        return Triangle3f(a, b, Point());
    }
    Box3f Box() {
        Box3f box;
        box.Center = Point();
        // The columns of a rotation matrix are orthonormal, so the axes stay valid even when
        // extents are zero.
        const Matrix3f rotation(Unit(), Uniform(-3, 3));
        for (int i = 0; i < 3; ++i) {
            box.Axis[i] = rotation.GetColumn(i);
            // Extents are drawn one by one, so a box may be flat in one direction, or in two or
            // three.
            box.Extent[i] = Length();
        }
        return box;
    }
    Sphere3f Sphere() { return Sphere3f(Point(), Length()); }
    Frustum3 Frustum() {
        const Vector3f d = Unit();
        Vector3f u, r;
        Vector3f::MakeOrthonormalBasis(u, r, d);
        // Drawn ahead of the call because it is used twice: the fourth number after the axes
        // builds on it, so the far distance is not below the near one, and equals it when the
        // added length is zero.
        const float dMin = Length();
        return Frustum3(Point(), d, u, r, dMin, dMin + Length(), Length(), Length());
    }
    Plane3f Plane() {
        const Vector3f normal = Unit();
        // The constant is the dot product of the normal with a drawn point, so it grows with the
        // magnitude like the other operands.
        return Plane3f(normal, normal.Dot(Point()));
    }
    std::vector<Vector3f> Points(int count) {
        std::vector<Vector3f> points;
        // Both choices are made once for the whole set, and coincidence wins over collinearity.
        // Spread points remain in about 72 of 100 sets.
        const bool line = Chance(0.2f), same = Chance(0.1f);
        // Unit rather than Direction, so that a collinear set has a real direction to spread
        // along.
        const Vector3f origin = Point(), direction = Unit();
        for (int i = 0; i < count; ++i) {
            if (same)
                points.push_back(origin);
            else if (line)
                points.push_back(origin + (m_magnitude * Uniform(-1, 1)) * direction);
            else
                points.push_back(Point());
        }
        return points;
    }
    float Magnitude() const { return m_magnitude; }

private:
    std::mt19937 m_engine;
    float m_magnitude;
    // A valid start value for a parallel draw that comes before any other direction.
    Vector3f m_lastDirection = Vector3f::UNIT_X;
};

// A distance query: the static and the moving forms.
void CheckDistance(Distance& query, Draw& draw, Results& results) {
    results.Value("squared", query.GetSquared(), 2);
    results.Value("distance", query.Get(), 1);
    // The closest points are read right after the static query, before the moving forms run on the
    // same object.
    results.Point("closest point 0", query.GetClosestPoint0());
    results.Point("closest point 1", query.GetClosestPoint1());
    // Velocities have the size of the operands, so over the unit time interval the objects move by
    // about their own distance and the results below keep their powers.
    const Vector3f velocity0 = draw.Point(), velocity1 = draw.Point();
    results.Value("distance at t", query.Get(0.5f, velocity0, velocity1), 1);
    results.Value("least distance", query.Get(0.0f, 1.0f, velocity0, velocity1), 1);
    // Read after the query over the interval from 0 to 1. A time does not grow with the magnitude,
    // hence the power 0.
    results.Value("contact time", query.GetContactTime(), 0);
    results.Value("least squared", query.GetSquared(0.0f, 1.0f, velocity0, velocity1), 2);
    // A change of distance per unit of time grows like the velocities, that is with power 1.
    results.Value("derivative", query.GetDerivative(0.5f, velocity0, velocity1), 1);
}

// A template, so it takes any query that has GetTriangleBary(i). These weights are where a
// collapsed triangle would show up as NaN, because its area gives nothing to divide by.
template <class Query> void CheckBary(const Query& query, Results& results) {
    for (int i = 0; i < 3; ++i) results.Value("barycentric", query.GetTriangleBary(i), 0);
}

using Check = void (*)(Draw&, Results&);

struct Family {
    const char* name;
    // A plain function pointer: the lambdas of the table capture nothing, so what they need has to
    // come in through Draw and Results.
    Check check;
};

// Each entry draws its operands, runs its queries and reports every number they return. The order
// of the draws within an entry decides which operands a case number stands for, so inserting a
// draw shifts all later cases of that family. The name becomes part of the failure text and must
// not contain ", case ".
const Family kFamilies[] = {
    {"point-line",
     [](Draw& draw, Results& results) {
         const Vector3f point = draw.Point();
         // The direction may be zero, and the line then is a single point.
         const Line3f line(draw.Point(), draw.Direction());
         DistVector3Line3 query(point, line);
         CheckDistance(query, draw, results);
         // The parameter counts steps of a direction of length 1, so it is a length and grows with
         // power 1.
         results.Value("line parameter", query.GetLineParameter(), 1);
     }},
    {"line-segment",
     [](Draw& draw, Results& results) {
         const Line3f line(draw.Point(), draw.Direction());
         const Segment3f segment = draw.Segment();
         DistLine3Segment3 query(line, segment);
         CheckDistance(query, draw, results);
         results.Value("line parameter", query.GetLineParameter(), 1);
         results.Value("segment parameter", query.GetSegmentParameter(), 1);
     }},
    {"segment-segment",
     [](Draw& draw, Results& results) {
         // The second segment may repeat the direction of the first, which gives the parallel
         // case, where the usual linear system for the closest points is singular.
         const Segment3f segment0 = draw.Segment(), segment1 = draw.Segment();
         DistSegment3Segment3 query(segment0, segment1);
         CheckDistance(query, draw, results);
         results.Value("parameter 0", query.GetSegment0Parameter(), 1);
         results.Value("parameter 1", query.GetSegment1Parameter(), 1);
     }},
    {"segment-plane",
     [](Draw& draw, Results& results) {
         const Segment3f segment = draw.Segment();
         const Plane3f plane = draw.Plane();
         DistSegment3Plane3 query(segment, plane);
         CheckDistance(query, draw, results);
     }},
    {"point-triangle",
     [](Draw& draw, Results& results) {
         const Triangle3f triangle = draw.Triangle();
         // One point in ten lies exactly on a vertex, so the true distance is zero.
         const Vector3f point = draw.Chance(0.1f) ? triangle.V[1] : draw.Point();
         DistVector3Triangle3 query(point, triangle);
         CheckDistance(query, draw, results);
         CheckBary(query, results);
         // The triangle's own distance function is held to the same rule as the query object.
         results.Value("Triangle3::DistanceTo", triangle.DistanceTo(point), 1);
     }},
    {"line-triangle",
     [](Draw& draw, Results& results) {
         const Line3f line(draw.Point(), draw.Direction());
         const Triangle3f triangle = draw.Triangle();
         DistLine3Triangle3 query(line, triangle);
         CheckDistance(query, draw, results);
         CheckBary(query, results);
         results.Value("line parameter", query.GetLineParameter(), 1);
     }},
    {"segment-triangle",
     [](Draw& draw, Results& results) {
         const Segment3f segment = draw.Segment();
         const Triangle3f triangle = draw.Triangle();
         DistSegment3Triangle3 query(segment, triangle);
         CheckDistance(query, draw, results);
         CheckBary(query, results);
         results.Value("segment parameter", query.GetSegmentParameter(), 1);
     }},
    {"triangle-triangle",
     [](Draw& draw, Results& results) {
         const Triangle3f triangle0 = draw.Triangle(), triangle1 = draw.Triangle();
         DistTriangle3Triangle3 query(triangle0, triangle1);
         CheckDistance(query, draw, results);
         // Two triangles mean two sets of weights, so this loop replaces CheckBary.
         for (int i = 0; i < 3; ++i) {
             results.Value("barycentric 0", query.GetTriangleBary0(i), 0);
             results.Value("barycentric 1", query.GetTriangleBary1(i), 0);
         }
     }},
    {"point-frustum",
     [](Draw& draw, Results& results) {
         const Vector3f point = draw.Point();
         const Frustum3 frustum = draw.Frustum();
         DistVector3Frustum3 query(point, frustum);
         CheckDistance(query, draw, results);
     }},
    {"box-box",
     [](Draw& draw, Results& results) {
         const Box3f box0 = draw.Box(), box1 = draw.Box();
         IntrBox3Box3 query(box0, box1);
         // The yes or no answer is ignored, here and in the families below: it cannot be NaN, and
         // this test does not judge whether it is right.
         query.Test();
         query.Test(1.0f, draw.Point(), draw.Point());
         // This is read whether or not the boxes meet, so the contact time has to be a usable
         // number after a miss too.
         results.Value("contact time", query.GetContactTime(), 0);
     }},
    {"box-frustum, sphere-frustum",
     [](Draw& draw, Results& results) {
         const Box3f box = draw.Box();
         const Sphere3f sphere = draw.Sphere();
         const Frustum3 frustum = draw.Frustum();
         IntrBox3Frustum(box, frustum).Test();
         IntrSphere3Frustum(sphere, frustum).Test();
         // A ratio does not grow with the magnitude, so it has to be finite at every one, also for
         // the frustums drawn with a near distance of zero.
         results.Value("frustum ratio", frustum.dRatio, 0);
     }},
    {"box-sphere",
     [](Draw& draw, Results& results) {
         const Box3f box = draw.Box();
         const Sphere3f sphere = draw.Sphere();
         IntrBox3Sphere3 query(box, sphere);
         query.Test();
         // Contact time and point are read only after a hit, because a miss has no contact to
         // describe.
         if (query.Find(1.0f, draw.Point(), draw.Point())) {
             results.Value("contact time", query.GetContactTime(), 0);
             results.Point("contact point", query.GetContactPoint());
         }
     }},
    {"linear-box",
     [](Draw& draw, Results& results) {
         const Box3f box = draw.Box();
         const Segment3f segment = draw.Segment();
         const Ray3f ray(draw.Point(), draw.Direction());
         const Line3f line(draw.Point(), draw.Direction());
         // The last argument is drawn as well, so both of its settings are run.
         IntrSegment3Box3 segmentQuery(segment, box, draw.Chance(0.5f));
         IntrRay3Box3 rayQuery(ray, box);
         IntrLine3Box3 lineQuery(line, box);
         // The three queries share a base class, so one loop can drive them all through pointers.
         IntrLinearBox3* queries[3] = {&segmentQuery, &rayQuery, &lineQuery};
         for (IntrLinearBox3* query : queries) {
             query->Test();
             query->Find();
             // The reported quantity limits the loop, so no point beyond it is read.
             for (int i = 0; i < query->GetQuantity(); ++i)
                 results.Point("intersection", query->GetPoint(i));
         }
     }},
    {"linear-sphere",
     [](Draw& draw, Results& results) {
         const Sphere3f sphere = draw.Sphere();
         const Segment3f segment = draw.Segment();
         const Ray3f ray(draw.Point(), draw.Direction());
         const Line3f line(draw.Point(), draw.Direction());
         IntrSegment3Sphere3 segmentQuery(segment, sphere);
         IntrRay3Sphere3 rayQuery(ray, sphere);
         IntrLine3Sphere3 lineQuery(line, sphere);
         IntrLinearSphere3* queries[3] = {&segmentQuery, &rayQuery, &lineQuery};
         for (IntrLinearSphere3* query : queries) {
             query->Test();
             query->Find();
             for (int i = 0; i < query->GetQuantity(); ++i)
                 results.Point("intersection", query->GetPoint(i));
         }
         // The moving query reuses the segment object after the static round, and the quantity and
         // points read below are those it leaves behind. A label of its own keeps its failures
         // apart from the static ones.
         if (segmentQuery.Find(1.0f, draw.Point(), draw.Point())) {
             results.Value("contact time", segmentQuery.GetContactTime(), 0);
             for (int i = 0; i < segmentQuery.GetQuantity(); ++i)
                 results.Point("moving intersection", segmentQuery.GetPoint(i));
         }
     }},
    {"ray-triangle",
     [](Draw& draw, Results& results) {
         const Triangle3f triangle = draw.Triangle();
         const Ray3f ray(draw.Point(), draw.Direction());
         IntrRay3Triangle3 query(ray, triangle);
         query.Test();
         // The parameter and the weights are looked at only after a hit, as a ray that misses has
         // no point on the triangle.
         if (query.Find()) {
             results.Value("line parameter", query.GetLineParameter(), 1);
             results.Value("barycentric", query.GetTriangleBary0(), 0);
             results.Value("barycentric", query.GetTriangleBary1(), 0);
             results.Value("barycentric", query.GetTriangleBary2(), 0);
         }
     }},
    {"segment-capsule",
     [](Draw& draw, Results& results) {
         const Segment3f segment = draw.Segment();
         // The capsule's segment may shrink to a point, which leaves a sphere, and its radius may
         // be zero, which leaves a bare segment.
         const Capsule3 capsule(draw.Segment(), draw.Length());
         IntrSegment3Capsule3 query(segment, capsule);
         query.Test();
         query.Find();
         for (int i = 0; i < query.GetQuantity(); ++i) {
             results.Point("intersection", query.GetPoint(i));
             results.Value("parameter", query.GetParameter(i), 1);
         }
     }},
    {"sphere-sphere",
     [](Draw& draw, Results& results) {
         const Sphere3f sphere0 = draw.Sphere();
         // In one case of five both spheres are identical: their centres then define no direction
         // for the normal of a common circle.
         const Sphere3f sphere1 = draw.Chance(0.2f) ? sphere0 : draw.Sphere();
         IntrSphere3Sphere3 query(sphere0, sphere1);
         query.Test();
         if (query.Find()) {
             const Circle3& circle = query.GetCircle();
             results.Point("circle centre", circle.Center);
             results.Value("circle radius", circle.Radius, 1);
             // The three circle vectors must be finite at every magnitude, while the centre and
             // radius may overflow with the operands.
             results.Unit("circle normal", circle.N);
             results.Unit("circle U", circle.U);
             results.Unit("circle V", circle.V);
         }
         // Test and Find draw their velocities separately, so the second call answers a different
         // question and does not depend on the result of the first.
         query.Test(1.0f, draw.Point(), draw.Point());
         if (query.Find(1.0f, draw.Point(), draw.Point())) {
             results.Value("contact time", query.GetContactTime(), 0);
             results.Point("contact point", query.GetContactPoint());
         }
     }},
    {"containment and fits",
     [](Draw& draw, Results& results) {
         // Truncating a draw from 0 to 8 and adding 1 gives 1 to 8 points. The set is not empty,
         // but a single point is possible and leaves every direction of a fit undetermined.
         const std::vector<Vector3f> points = draw.Points(1 + static_cast<int>(draw.Uniform(0, 8)));
         const int count = static_cast<int>(points.size());
         const Box3f aligned = ContAlignedBox(count, points.data());
         const Box3f oriented = ContOrientedBox(count, points.data());
         const Box3f fit = GaussianBoxFit(count, points.data());
         // Centres and axes follow one rule for all three boxes. The extents are checked apart,
         // because those of the Gaussian fit are variances and grow with power 2.
         for (const Box3f* box : {&aligned, &oriented, &fit}) {
             results.Point("box centre", box->Center);
             for (int i = 0; i < 3; ++i) results.Unit("box axis", box->Axis[i]);
         }
         for (int i = 0; i < 3; ++i) {
             results.Value("box extent", aligned.Extent[i], 1);
             results.Value("box extent", oriented.Extent[i], 1);
             results.Value("variance", fit.Extent[i], 2);
         }
         // An axis-aligned box is merged with an unrelated turned one, with the last argument
         // drawn both ways.
         const Box3f merged = MergeBoxes(aligned, draw.Box(), draw.Chance(0.5f));
         results.Point("merged centre", merged.Center);
         for (int i = 0; i < 3; ++i) {
             results.Unit("merged axis", merged.Axis[i]);
             results.Value("merged extent", merged.Extent[i], 1);
         }
         const Line3f line = LeastSquaresLineFit(count, points.data());
         results.Point("line origin", line.Origin);
         // The direction must be finite even when all points coincide and no line is better than
         // another.
         results.Unit("line direction", line.Direction);
         const Sphere3f sphere = ContSphereAverage(count, points.data());
         results.Point("sphere centre", sphere.Center);
         results.Value("sphere radius", sphere.Radius, 1);
         const Sphere3f both = MergeSpheres(sphere, draw.Sphere());
         results.Point("merged sphere centre", both.Center);
         results.Value("merged sphere radius", both.Radius, 1);
     }},
    {"eigen decomposition",
     [](Draw& draw, Results& results) {
         // A symmetric matrix R D R^T with eigenvalues of the magnitude (some equal or 0).
         const Matrix3f rotation(draw.Unit(), draw.Uniform(-3, 3));
         const float m = draw.Magnitude();
         const float e0 = m * draw.Uniform(-1, 1);
         // One matrix in five repeats an eigenvalue, and then the eigenvectors are not unique.
         const float e1 = draw.Chance(0.2f) ? e0 : m * draw.Uniform(-1, 1);
         const float e2 = draw.Chance(0.2f) ? 0.0f : m * draw.Uniform(-1, 1);
         const Matrix3f symmetric =
             rotation.TimesDiagonal(Vector3f(e0, e1, e2)).TimesTranspose(rotation);
         // The solver is filled entry by entry and solved afterwards. Eigenvalues scale with the
         // entries and get power 1, the vectors power 0.
         EigenSolver solver(3);
         for (int r = 0; r < 3; ++r)
             for (int c = 0; c < 3; ++c) solver(r, c) = symmetric(r, c);
         solver.SolveIncreasing3();
         for (int i = 0; i < 3; ++i) {
             results.Value("eigenvalue", solver.GetEigenvalue(i), 1);
             Vector3f vector;
             solver.GetEigenvector(i, vector);
             results.Unit("eigenvector", vector);
         }
         Matrix3f r, d;
         // The decomposition of the matrix class runs on the same input as the solver above, so
         // both face the same repeated and zero eigenvalues.
         symmetric.EigenDecomposition(r, d);
         for (int i = 0; i < 9; ++i) {
             // One counter walks the nine entries by rows: i = 5 is row 1, column 2.
             results.Value("Matrix3 eigenvectors", r(i / 3, i % 3), 0);
             results.Value("Matrix3 eigenvalues", d(i / 3, i % 3), 1);
         }
         // The double version gets the float entries unchanged, so only the precision of the
         // calculation differs.
         const Matrix3d wide(symmetric(0, 0), symmetric(0, 1), symmetric(0, 2), symmetric(1, 0),
                             symmetric(1, 1), symmetric(1, 2), symmetric(2, 0), symmetric(2, 1),
                             symmetric(2, 2));
         Matrix3d rd, dd;
         wide.EigenDecomposition(rd, dd);
         for (int i = 0; i < 9; ++i) {
             results.Value("Matrix3d eigenvectors", rd(i / 3, i % 3), 0);
             results.Value("Matrix3d eigenvalues", dd(i / 3, i % 3), 1);
         }
     }},
    {"curves",
     [](Draw& draw, Results& results) {
         // One to three segments, which need one key more than that; hence the size segments + 1
         // and the loop that includes its upper end.
         const int segments = 1 + static_cast<int>(draw.Uniform(0, 3));
         auto* times = new float[segments + 1];
         auto* points = new Vector3f[segments + 1];
         auto* keys = new Quaternionf[segments + 1];
         // The spline gets times of its own with the same values, so the two curves share no
         // storage.
         auto* qtimes = new float[segments + 1];
         float t = 0;
         for (int i = 0; i <= segments; ++i) {
             times[i] = qtimes[i] = t;
             // One step in ten is zero, so neighbouring keys can fall on the same time and a
             // segment lasts no time at all. Times do not decrease.
             t += draw.Chance(0.1f) ? 0.0f : draw.Uniform(0.1f, 1.0f);
             // A repeated point makes a segment of no length, where speed and tangent are at risk.
             // The test i > 0 keeps the first key from reading before the array.
             points[i] = draw.Chance(0.2f) && i > 0 ? points[i - 1] : draw.Point();
             keys[i] = Quaternionf().FromAxisAngle(draw.Unit(), draw.Uniform(-3, 3));
         }
         MultipleCurve3 curve(segments, times, points, nullptr, nullptr, nullptr, true);
         const float mid = 0.5f * (curve.GetMinTime() + curve.GetMaxTime());
         results.Point("position", curve.GetPosition(mid));
         results.Point("derivative", curve.GetFirstDerivative(mid));
         // The tangent must be finite also where the curve stands still and its derivative has no
         // direction.
         results.Unit("tangent", curve.GetTangent(mid));
         const float length = curve.GetLength(curve.GetMinTime(), curve.GetMaxTime());
         results.Value("length", length, 1);
         // The inverse question: the time at which half of the length is covered. A time has power
         // 0, so it must be finite even where the length itself may overflow.
         results.Value("time", curve.GetTime(0.5f * length, 8, 1e-6f), 0);
         QuaternionSpline spline(segments, qtimes, keys, nullptr, nullptr, nullptr, true);
         // The array qtimes is still read after the spline has been built on it, so it has to be
         // alive at this point.
         const Quaternionf q = spline.GetValue(0.5f * (qtimes[0] + qtimes[segments]));
         for (int i = 0; i < 4; ++i) results.Value("quaternion", q[i], 0);
     }},
};

TEST(NumericsFiniteResults, NoNaNAndFiniteWhereRepresentable) {
    // The ends are chosen by the squares: 1e-40 is below the smallest normal float and 1e40 above
    // the largest. Of these magnitudes only 1e20 excuses an infinite result of power 2.
    const float magnitudes[] = {1e-20f, 1e-15f, 1e-10f, 1e-5f, 1e-3f, 1.0f,
                                1e3f,   1e5f,   1e10f,  1e13f, 1e15f, 1e20f};
    // Failures are collected instead of asserted, so one run shows every family and magnitude that
    // breaks the rule.
    std::vector<std::string> failures;
    for (const Family& family : kFamilies) {
        for (const float magnitude : magnitudes) {
            // Each pair of family and magnitude starts again from the same seed and can be rerun
            // alone. Within a pair the engine runs on from case to case, so reaching case 57 means
            // running the 57 before it.
            Draw draw(1234, magnitude);
            Results results(magnitude, failures);
            for (int i = 0; i < 300; ++i) {
                results.SetCase(std::string(family.name) + ", case " + std::to_string(i));
                family.check(draw, results);
            }
        }
    }
    // One line for each result that fails, with its first case and the number of cases.
    std::map<std::string, std::pair<std::string, int>> byResult;
    for (const std::string& failure : failures) {
        std::string key = failure;
        const std::size_t caseAt = key.find(", case ");
        // The number begins 7 characters after the comma, and the erased part ends before the next
        // space: "point-line, case 12 at 1e-20: distance = nan" becomes "point-line at 1e-20:
        // distance = nan".
        key.erase(caseAt, key.find(' ', caseAt + 7) - caseAt);
        // Cutting at the last " = " drops the value, so NaN and infinity count together, while the
        // magnitude stays in the key and keeps its own line.
        auto& entry = byResult[key.substr(0, key.rfind(" = "))];
        // A new map entry starts with a count of 0, so only the first failure is stored as the
        // example and later ones just raise the count.
        if (entry.second++ == 0) entry.first = failure;
    }
    // ADD_FAILURE does not stop the test, so every group is printed, sorted by key; an empty map
    // means success.
    for (const auto& [key, entry] : byResult)
        ADD_FAILURE() << entry.first << " (" << entry.second << " cases)";
}

}  // namespace
}  // namespace QOR

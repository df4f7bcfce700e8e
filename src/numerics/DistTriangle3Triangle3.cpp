/*
 * Finds the nearest pair with at most six segment-against-triangle queries, keeping the best so
 * far. Each improvement rewrites the closest points and both sets of weights together, so they
 * describe the same pair. The triangles swap roles between the passes, and the results are swapped
 * back so that index 0 still means m_triangle0. MeasureMoved repeats the search on shifted copies.
 */
#include "numerics/DistTriangle3Triangle3.h"

#include "numerics/DistLine3Triangle3.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/ScaleFrame.h"

#include <algorithm>
#include <cfloat>

namespace QOR {

DistTriangle3Triangle3::DistTriangle3Triangle3(const Triangle3f& triangle0,
                                               const Triangle3f& triangle1)
    : m_triangle0(triangle0), m_triangle1(triangle1) {}

float DistTriangle3Triangle3::GetSquared() {
    float framedSqrDist = 0.0f;
    const Vector3f& origin = m_triangle0.V[0];
    const ScaleFrame frame(origin, std::max(ScaleFrame::Size(origin, m_triangle0),
                                            ScaleFrame::Size(origin, m_triangle1)));
    if (MeasureInFrame<DistTriangle3Triangle3>(
            frame, m_triangle0, m_triangle1, framedSqrDist,
            [&](const DistTriangle3Triangle3& framed, const ScaleFrame&) {
                for (int i = 0; i < 3; ++i) {
                    m_triangleBary0[i] = framed.m_triangleBary0[i];
                    m_triangleBary1[i] = framed.m_triangleBary1[i];
                }
            }))
        return framedSqrDist;
    static constexpr int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    float best = FLT_MAX;

    // Pass 0: the edges of triangle 0 against triangle 1; pass 1 the other way round.
    for (int pass = 0; pass < 2; ++pass) {
        const Triangle3f& edgeTriangle = pass == 0 ? m_triangle0 : m_triangle1;
        const Triangle3f& solidTriangle = pass == 0 ? m_triangle1 : m_triangle0;
        // These aliases let one loop body write the weights of either pass to the right triangle.
        float* edgeBary = pass == 0 ? m_triangleBary0 : m_triangleBary1;
        float* solidBary = pass == 0 ? m_triangleBary1 : m_triangleBary0;
        for (const auto& indices : kEdges) {
            const int i0 = indices[0];
            const int i1 = indices[1];
            const Segment3f edge = DistLine3Triangle3::EdgeSegment(edgeTriangle, i0, i1);
            DistSegment3Triangle3 query(edge, solidTriangle);
            const float sqrDist = query.GetSquared();
            // Strict, so a tie keeps the earlier edge, and a NaN distance never replaces a number.
            if (sqrDist < best) {
                best = sqrDist;
                // In pass 1 the query's point 0 lies on triangle 1, hence the exchange.
                m_closestPoint0 = pass == 0 ? query.GetClosestPoint0() : query.GetClosestPoint1();
                m_closestPoint1 = pass == 0 ? query.GetClosestPoint1() : query.GetClosestPoint0();
                const float weight =
                    DistLine3Triangle3::EdgeWeight(edge, query.GetSegmentParameter());
                edgeBary[i0] = weight;
                edgeBary[i1] = 1.0f - weight;
                // The three indices sum to 3, so this is the vertex off the edge: for {2, 0} it is
                // 3 - 2 - 0 = 1. An earlier edge may have left a weight there.
                edgeBary[3 - i0 - i1] = 0.0f;
                for (int i = 0; i < 3; ++i) solidBary[i] = query.GetTriangleBary(i);
                // A squared distance of 1e-6 is a distance of 1e-3, which counts as contact. The
                // stored points stay those of this pair, so they can differ slightly although 0 is
                // returned.
                if (best <= 1e-6f) return 0.0f;
            }
        }
    }
    return best;
}

float DistTriangle3Triangle3::MeasureMoved(float t, const Vector3f& velocity0,
                                           const Vector3f& velocity1, bool squared) {
    const Vector3f offset0 = t * velocity0;
    const Vector3f offset1 = t * velocity1;
    const Triangle3f moved0(m_triangle0.V[0] + offset0, m_triangle0.V[1] + offset0,
                            m_triangle0.V[2] + offset0);
    const Triangle3f moved1(m_triangle1.V[0] + offset1, m_triangle1.V[1] + offset1,
                            m_triangle1.V[2] + offset1);
    DistTriangle3Triangle3 moved(moved0, moved1);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR

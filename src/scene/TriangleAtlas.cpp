// Triangles: generated texture-coordinate atlases.
//
// Both passes give every triangle vertices of its own, write one texture unit per triangle
// and sort the triangles into six direction groups by the dominant axis of their unit
// normal and its sign (+X, +Y, +Z, -X, -Y, -Z; ties go to x before y and to x or y before
// z). ProjectTCoords projects each triangle onto the coordinate plane of its group;
// UnwrapTCoords lays each one flat in its own plane and joins the triangles of a group that
// share an edge and a normal into charts. The groups or charts are then packed as
// rectangles (scaled so that their areas sum to a sheet of 4096 x 4096) through the
// RectanglePacker hook, brought into the unit square, and the mesh is welded again, so
// that vertices stay split along the seams only.
//
// A mesh without any triangle of area (no rectangle to scale) is left with its projected or
// flat coordinates and welded; a zero extent is never divided by.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/VertexBuffer.h"
#include "object/QualifiedName.h"
#include "scene/RectanglePacker.h"
#include "scene/Triangles.h"
#include "system/System.h"

namespace QOR {

RectanglePackerFunction RectanglePacker = nullptr;

namespace {

constexpr float SHEET = 4096.0f;
constexpr int PACK_GUILLOTINE = 0;
constexpr int PACK_CORNER_POINTS = 2;
// Triangles whose edge cross product is shorter are skipped.
constexpr float DEGENERATE_AREA = 1e-6f;
const Vector3f AXES[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};

// The direction group (0 to 5) of a unit normal, and its dominant axis.
int GroupOf(const Vector3f& n, int& axis) {
    axis = std::fabs(n.y) > std::fabs(n.x) ? 1 : 0;
    if (std::fabs(n.z) > std::fabs(n[axis])) axis = 2;
    return n[axis] > 0.0f ? axis : axis + 3;
}

// The reference up vector of a group's axis.
const Vector3f& UpOf(int axis) { return axis == 1 ? AXES[2] : AXES[1]; }

// The transformation of a space selector: 0 local, 1 world, else the identity.
const Transformation& SpaceOf(int space, const Transformation& local, const Transformation& world) {
    static const Transformation IDENTITY;
    return space == 0 ? local : space == 1 ? world : IDENTITY;
}

// The texture coordinates of the triangles of one mesh, reached by triangle and corner.
class Corners {
public:
    Corners(const Triangles& mesh, VertexBuffer& vertices, int unit)
        : m_mesh(mesh), m_vertices(vertices), m_unit(unit) {}

    // The first two channels of the unit at corner c of triangle t (null for an absent
    // triangle).
    float* At(int t, int c) const {
        int v[3];
        if (!m_mesh.GetVertexTriangle(t, v[0], v[1], v[2])) return nullptr;
        return m_vertices.TCoord(m_unit, v[c]);
    }
    void Move(const std::vector<int>& triangles, float du, float dv) const {
        for (const int t : triangles) {
            for (int c = 0; c < 3; ++c) {
                if (float* tc = At(t, c)) {
                    tc[0] += du;
                    tc[1] += dv;
                }
            }
        }
    }
    // (minU, minV, width, height) over the corners; all zero for no triangle.
    PackingRectangle Bounds(const std::vector<int>& triangles) const {
        bool first = true;
        float minU = 0, minV = 0, maxU = 0, maxV = 0;
        for (const int t : triangles) {
            for (int c = 0; c < 3; ++c) {
                const float* tc = At(t, c);
                if (!tc) continue;
                if (first) {
                    minU = maxU = tc[0];
                    minV = maxV = tc[1];
                    first = false;
                    continue;
                }
                minU = std::min(minU, tc[0]);
                maxU = std::max(maxU, tc[0]);
                minV = std::min(minV, tc[1]);
                maxV = std::max(maxV, tc[1]);
            }
        }
        return {minU, minV, maxU - minU, maxV - minV};
    }

private:
    const Triangles& m_mesh;
    VertexBuffer& m_vertices;
    int m_unit;
};

struct Packing {
    bool packed = false;  // there was an area to pack
    bool result = true;   // the packer's answer
    float maxU = 0.0f;    // the extent of the packed sets, from 0
    float maxV = 0.0f;
};

// Packs the rectangles of the sets (a gutter of four texels of a map `mapSide` texels
// across when it is positive) and moves every set to its place.
Packing PackSets(const Corners& corners, const std::vector<std::vector<int>>& sets, int mapSide,
                 int strategy) {
    Packing packing;
    std::deque<PackingRectangle> rectangles;
    std::deque<PackingRectangle> origins;
    float area = 0.0f;
    for (const std::vector<int>& set : sets) {
        const PackingRectangle r = corners.Bounds(set);
        rectangles.push_back(r);
        origins.push_back(r);
        area += r.width * r.height;
    }
    if (mapSide > 0 && area > 0.0f) {
        const float gutter = 4.0f * std::sqrt(area) / float(mapSide);
        area = 0.0f;
        for (PackingRectangle& r : rectangles) {
            r.width += gutter;
            r.height += gutter;
            area += r.width * r.height;
        }
    }
    if (!(area > 0.0f) || !std::isfinite(area)) return packing;
    packing.packed = true;
    const float scale = SHEET / std::sqrt(area);
    for (size_t i = 0; i < rectangles.size(); ++i) {
        for (PackingRectangle* r : {&rectangles[i], &origins[i]}) {
            r->x *= scale;
            r->y *= scale;
            r->width *= scale;
            r->height *= scale;
        }
    }
    int32_t width = int32_t(SHEET), height = int32_t(SHEET);
    packing.result = RectanglePacker(rectangles, width, height, strategy);
    for (size_t i = 0; i < sets.size(); ++i) {
        corners.Move(sets[i], (rectangles[i].x - origins[i].x) / scale,
                     (rectangles[i].y - origins[i].y) / scale);
        for (const int t : sets[i]) {
            for (int c = 0; c < 3; ++c) {
                if (const float* tc = corners.At(t, c)) {
                    packing.maxU = std::max(packing.maxU, tc[0]);
                    packing.maxV = std::max(packing.maxV, tc[1]);
                }
            }
        }
    }
    return packing;
}

// Divides the coordinates of every corner by the extents (an extent that is not positive
// and finite is left alone).
void Normalize(const Corners& corners, int triangles, float extentU, float extentV) {
    const bool byU = extentU > 0.0f && std::isfinite(extentU);
    const bool byV = extentV > 0.0f && std::isfinite(extentV);
    for (int t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            float* tc = corners.At(t, c);
            if (!tc) continue;
            if (byU) tc[0] /= extentU;
            if (byV) tc[1] /= extentV;
        }
    }
}

}  // namespace

bool Triangles::CanMapTCoords(int unit, const char* pass) const {
    const VertexBuffer* vertices = GetVertices();
    const char* refusal = nullptr;
    if (!vertices || !GetIndices() || vertices->GetAttributes().GetPChannels() < 3) {
        refusal = "it has no positions or no indices";
    } else if (vertices->GetAttributes().GetTChannels(unit) < 2) {
        refusal = "the texture unit has fewer than two channels";
    } else if (!IsTriangleList()) {
        refusal = "the triangles of a fan or strip share their vertices";
    }
    if (!refusal) return true;
    System::LogFunction("%s:%s(%d): %s; no coordinates are made\n",
                        GetQualifiedName(QN_LOG).c_str(), pass, unit, refusal);
    return false;
}

// ---- Box projection ------------------------------------------------------------------------

bool Triangles::ProjectTCoords(int unit, int space, bool square, bool useLarger) {
    if (!CanMapTCoords(unit, "ProjectTCoords")) return false;
    UnshareVertices();
    VertexBuffer& vertices = *GetVertices();
    const Corners corners(*this, vertices, unit);
    const Transformation& transformation = SpaceOf(space, Local, World);
    std::vector<std::vector<int>> groups(6);
    const int triangles = GetTriangleQuantity();
    for (int t = 0; t < triangles; ++t) {
        int v[3];
        if (!GetVertexTriangle(t, v[0], v[1], v[2])) continue;
        Vector3f p[3];
        for (int c = 0; c < 3; ++c) p[c] = transformation.ApplyForward(vertices.GetPosition(v[c]));
        Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
        if (n.Length() < DEGENERATE_AREA) continue;
        n.Normalize();
        int axis = 0;
        const int group = GroupOf(n, axis);
        const Vector3f a = group < 3 ? AXES[axis] : -AXES[axis];
        Vector3f u = UpOf(axis).Cross(a);
        u.Normalize();
        const Vector3f w = a.Cross(u);
        for (int c = 0; c < 3; ++c) {
            float* tc = vertices.TCoord(unit, v[c]);
            tc[0] = u.Dot(p[c]);
            tc[1] = w.Dot(p[c]);
        }
        groups[size_t(group)].push_back(t);
    }
    if (!RectanglePacker) return true;

    const Packing packing = PackSets(corners, groups, 0, PACK_CORNER_POINTS);
    if (packing.packed) {
        float extentU = packing.maxU, extentV = packing.maxV;
        if (square) {
            extentU = extentV = useLarger ? std::max(extentU, extentV) : std::min(extentU, extentV);
        }
        Normalize(corners, triangles, extentU, extentV);
    }
    WeldVertices(FLT_EPSILON);
    return packing.result;
}

// ---- Planar charts -------------------------------------------------------------------------

bool Triangles::FindSharedEdge(int a, int b, int openA, int openB,
                               const std::vector<Vector3f>& normals, int& edgeA, int& edgeB) const {
    if (std::fabs(normals[size_t(a)].Dot(normals[size_t(b)]) - 1.0f) > 1e-6f) return false;
    int va[3], vb[3];
    if (!GetVertexTriangle(a, va[0], va[1], va[2]) || !GetVertexTriangle(b, vb[0], vb[1], vb[2]))
        return false;
    Vector3f pa[3], pb[3];
    for (int c = 0; c < 3; ++c) {
        pa[c] = GetVertices()->GetPosition(va[c]);
        pb[c] = GetVertices()->GetPosition(vb[c]);
    }
    for (int ka = 0; ka < 3; ++ka) {
        if (!(openA & (1 << ka))) continue;
        for (int kb = 0; kb < 3; ++kb) {
            if (!(openB & (1 << kb))) continue;
            // Exact bytes: a's edge runs the other way along b's.
            if (pa[ka] == pb[(kb + 1) % 3] && pa[(ka + 1) % 3] == pb[kb]) {
                edgeA = ka;
                edgeB = kb;
                return true;
            }
        }
    }
    return false;
}

void Triangles::MergeCharts(ChartGroup& group, int target, int source, int a, int b, int edgeA,
                            int edgeB, int unit) {
    const Corners corners(*this, *GetVertices(), unit);
    // a's anchor is the lower-numbered corner of its edge; b's matching corner lies at the
    // same position: the end of b's edge for a's edges 0 and 1, its start for edge 2.
    const int anchor = edgeA == 1 ? 1 : 0;
    const int matching = edgeA == 2 ? edgeB : (edgeB + 1) % 3;
    const float* from = corners.At(a, anchor);
    const float* to = corners.At(b, matching);
    if (!from || !to) return;
    const float du = to[0] - from[0], dv = to[1] - from[1];
    Chart& chart = group[size_t(target)];
    std::vector<int> triangles;
    for (const ChartEntry& entry : chart) triangles.push_back(entry.Triangle);
    corners.Move(triangles, du, dv);
    Chart& taken = group[size_t(source)];
    chart.insert(chart.end(), taken.begin(), taken.end());
    for (ChartEntry& entry : chart) {
        if (entry.Triangle == a) entry.OpenEdges &= ~(1 << edgeA);
        if (entry.Triangle == b) entry.OpenEdges &= ~(1 << edgeB);
    }
    group.erase(group.begin() + source);
}

bool Triangles::MergeGroupCharts(ChartGroup& group, const std::vector<Vector3f>& normals,
                                 int unit) {
    size_t i = 0, j = 1;
    while (i + 1 < group.size()) {
        if (j >= group.size()) {
            ++i;
            j = i + 1;
            continue;
        }
        bool merged = false;
        for (size_t ei = 0; ei < group[i].size() && !merged; ++ei) {
            const ChartEntry first = group[i][ei];
            if (!first.OpenEdges) continue;
            for (size_t ej = 0; ej < group[j].size() && !merged; ++ej) {
                const ChartEntry second = group[j][ej];
                if (!second.OpenEdges) continue;
                int edgeA = 0, edgeB = 0;
                if (FindSharedEdge(first.Triangle, second.Triangle, first.OpenEdges,
                                   second.OpenEdges, normals, edgeA, edgeB)) {
                    MergeCharts(group, int(i), int(j), first.Triangle, second.Triangle, edgeA,
                                edgeB, unit);
                    merged = true;
                }
            }
        }
        // A grown chart may now meet the charts tried before.
        j = merged ? i + 1 : j + 1;
    }
    return true;
}

bool Triangles::UnwrapTCoords(int unit, int space) {
    if (!CanMapTCoords(unit, "UnwrapTCoords")) return false;
    UnshareVertices();
    VertexBuffer& vertices = *GetVertices();
    const Corners corners(*this, vertices, unit);
    const Transformation& transformation = SpaceOf(space, Local, World);
    std::vector<ChartGroup> groups(6);
    const int triangles = GetTriangleQuantity();
    std::vector<Vector3f> normals(size_t(std::max(triangles, 0)));
    for (int t = 0; t < triangles; ++t) {
        int v[3];
        if (!GetVertexTriangle(t, v[0], v[1], v[2])) continue;
        Vector3f p[3];
        for (int c = 0; c < 3; ++c) p[c] = transformation.ApplyForward(vertices.GetPosition(v[c]));
        const Vector3f e1 = p[1] - p[0], e2 = p[2] - p[0];
        Vector3f n = e1.Cross(e2);
        if (n.Length() < DEGENERATE_AREA) continue;
        n.Normalize();
        normals[size_t(t)] = n;
        int axis = 0;
        const int group = GroupOf(n, axis);
        // The triangle's own plane: equal normals give equal axes, so flat copies of
        // triangles that face one way differ by a translation only.
        Vector3f u = UpOf(axis).Cross(n);
        u.Normalize();
        const Vector3f w = n.Cross(u);
        const float flat[3][2] = {{0.0f, 0.0f}, {u.Dot(e1), w.Dot(e1)}, {u.Dot(e2), w.Dot(e2)}};
        for (int c = 0; c < 3; ++c) {
            float* tc = vertices.TCoord(unit, v[c]);
            tc[0] = flat[c][0];
            tc[1] = flat[c][1];
        }
        groups[size_t(group)].push_back(Chart{ChartEntry{t, 7}});
    }
    for (ChartGroup& group : groups) MergeGroupCharts(group, normals, unit);
    normals.clear();
    if (!RectanglePacker) return true;

    std::vector<std::vector<int>> charts;
    for (const ChartGroup& group : groups) {
        for (const Chart& chart : group) {
            std::vector<int> set;
            for (const ChartEntry& entry : chart) set.push_back(entry.Triangle);
            charts.push_back(std::move(set));
        }
    }
    const int mapSide = *static_cast<const int32_t*>(GetAOParameter(AO_MAP_SIDE));
    const Packing packing = PackSets(corners, charts, mapSide, PACK_GUILLOTINE);
    if (packing.packed) {
        if (packing.maxV > 0.0f) AtlasAspect = packing.maxU / packing.maxV;
        const float extent = std::max(packing.maxU, packing.maxV);
        Normalize(corners, triangles, extent, extent);
    }
    WeldVertices(FLT_EPSILON);
    return packing.result;
}

}  // namespace QOR

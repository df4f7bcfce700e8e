// FbxMeshTriangles: the triangles of a toolkit mesh as the conversion reads them, without a
// triangulated copy of the mesh. A mesh of triangles gives its own; in a mesh with other
// polygons each polygon is cut as the toolkit's triangulation cuts it (KFbxCutPolygon: the
// fixed corner pattern, or ear clipping for a simple concave polygon), in polygon order, and
// polygons of fewer than three corners give none. Each corner names its control point and its
// polygon vertex (its place in the mesh's polygon-vertex array, by which layer elements map
// values to corners).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxPolygonTriangulation.h"

namespace QOR {

class FbxMeshTriangles {
public:
    struct Triangle {
        int32_t Polygon;      // the mesh polygon it comes from
        int32_t Size;         // that polygon's number of corners
        int32_t Vertices[3];  // polygon vertices
        int32_t Points[3];    // control points (-1 where the polygon vertex is missing)
        int32_t Corners[3];   // places among the polygon's corners
    };

    // cut: the mesh's polygons are cut here (otherwise the mesh must hold triangles alone,
    // whose polygon vertices are counted three by three).
    FbxMeshTriangles(const Fbx::KFbxMesh& mesh, bool cut) : m_mesh(mesh), m_cut(cut) {
        const int polygons = mesh.GetPolygonCount();
        if (!cut) {
            m_count = polygons;
            return;
        }
        const Fbx::KFbxVector4* points = mesh.GetControlPoints();
        const int pointCount = mesh.GetControlPointsCount();
        std::vector<int> corners;
        m_points.reserve(size_t(std::max(mesh.GetPolygonVertexCount(), 0)));
        for (int p = 0; p < polygons; ++p) {
            const int n = mesh.GetPolygonSize(p);
            if (n < 3) continue;
            m_count += n - 2;
            const size_t start = m_points.size();
            for (int k = 0; k < n; ++k) m_points.push_back(mesh.GetPolygonVertex(p, k));
            if (n == 3) continue;
            corners.resize(3 * size_t(n - 2));
            // Only the polygons cut otherwise than by the fixed pattern keep their corners.
            if (Fbx::KFbxCutPolygon(points, pointCount, m_points.data() + start, n,
                                    corners.data()) == Fbx::EFbxPolygonCut::eEarClipping) {
                m_ownPolygons.push_back(p);
                m_ownStarts.push_back(int32_t(m_ownCorners.size()));
                m_ownCorners.insert(m_ownCorners.end(), corners.begin(), corners.end());
            }
        }
    }

    bool IsCut() const { return m_cut; }
    int Count() const { return m_count; }

    // The triangles one by one, in order.
    class Reader {
    public:
        explicit Reader(const FbxMeshTriangles& triangles)
            : m_triangles(triangles),
              m_points(triangles.m_points.data()),
              m_polygons(triangles.m_mesh.GetPolygonCount()),
              m_polygon(triangles.m_cut ? -1 : 0) {}
        // The next triangle; false after the last.
        bool Next(Triangle& triangle) {
            const Fbx::KFbxMesh& mesh = m_triangles.m_mesh;
            if (!m_triangles.m_cut) {
                if (m_polygon >= m_polygons) return false;
                triangle.Polygon = m_polygon;
                triangle.Size = 3;
                for (int k = 0; k < 3; ++k) {
                    triangle.Vertices[k] = 3 * m_polygon + k;
                    triangle.Points[k] = mesh.GetPolygonVertex(m_polygon, k);
                    triangle.Corners[k] = k;
                }
                ++m_polygon;
                return true;
            }
            // The next polygon of three corners or more once this one's triangles are done.
            while (m_left == 0) {
                if (m_size >= 3) m_points += m_size;
                if (++m_polygon >= m_polygons) return false;
                m_size = mesh.GetPolygonSize(m_polygon);
                if (m_size < 3) continue;
                m_left = m_size - 2;
                m_first = mesh.GetPolygonVertexStart(m_polygon);
                if (m_own < m_triangles.m_ownPolygons.size() &&
                    m_triangles.m_ownPolygons[m_own] == m_polygon) {
                    m_corners = m_triangles.m_ownCorners.data() + m_triangles.m_ownStarts[m_own++];
                } else {
                    if (m_size != m_patternSize) {
                        m_pattern.resize(3 * size_t(m_size - 2));
                        Fbx::KFbxComputeTriangleCorners(m_pattern.data(), m_size);
                        m_patternSize = m_size;
                    }
                    m_corners = m_pattern.data();
                }
            }
            triangle.Polygon = m_polygon;
            triangle.Size = m_size;
            for (int k = 0; k < 3; ++k) {
                const int corner = *m_corners++;
                triangle.Vertices[k] = m_first + corner;
                triangle.Points[k] = m_points[corner];
                triangle.Corners[k] = corner;
            }
            --m_left;
            return true;
        }

    private:
        const FbxMeshTriangles& m_triangles;
        const int32_t* m_points;
        int m_polygons;
        int m_polygon;
        int m_size = 0;
        int m_left = 0;
        int m_first = 0;
        const int* m_corners = nullptr;
        size_t m_own = 0;
        std::vector<int> m_pattern;
        int m_patternSize = 0;
    };

private:
    const Fbx::KFbxMesh& m_mesh;
    bool m_cut;
    int m_count = 0;
    // The control points of the corners of every polygon of three corners or more, in order.
    std::vector<int32_t> m_points;
    // The polygons that ear clipping cut, with their corners (three per triangle).
    std::vector<int32_t> m_ownPolygons;
    std::vector<int32_t> m_ownStarts;
    std::vector<int> m_ownCorners;
};

}  // namespace QOR

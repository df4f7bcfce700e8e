// StandardMesh: the five regular polyhedra inscribed in the unit sphere (every triangle
// counterclockwise seen from outside; the dodecahedron's pentagons fanned from their first
// vertex) and the sphere of a subdivided icosahedron.
//
// The subdivided icosahedron gives each of the 20 faces its own copy of a triangular grid
// of n subdivisions per edge (the unit-edge template with its apex at (0, -sqrt(3)/2, 0)
// and its base on the x axis), placed on the faces of a unit-edge icosahedron with its
// poles on the y axis (faces 0-4 around -y, 10-14 around +y, the others the belt), pushed
// out onto the sphere and welded by position, which joins the copies that neighbouring
// faces made of one point.
#include <cmath>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "math/Math.h"
#include "scene/BoundingVolume.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "system/System.h"

namespace QOR {

namespace {

using MathF = Math<float>;

// Builds unit solids from constant triangle tables and a finer sphere from one flat grid. For the
// five solids, a method works out the corner positions and Polyhedron fills the buffers, derives
// normals and texture coordinates, and applies the generator's settings. The numbers in a table
// refer to the order of the positions in the matching method, so the two must change together.
// SubdividedIcosahedron bypasses that path: it fills its buffers itself, placing the same grid
// twenty times, then welds the copies and sets the bound.
constexpr int TETRAHEDRON_TRIANGLES[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
// Two triangles a face, all starting at corner 0 or at the opposite corner 6. The first pair,
// {0,3,2} and {0,2,1}, covers the face z = -a and turns so that its normal points to -z.
constexpr int HEXAHEDRON_TRIANGLES[12][3] = {{0, 3, 2}, {0, 2, 1}, {0, 1, 5}, {0, 5, 4},
                                             {0, 4, 7}, {0, 7, 3}, {6, 5, 1}, {6, 1, 2},
                                             {6, 2, 3}, {6, 3, 7}, {6, 7, 4}, {6, 4, 5}};
// Vertex 4 is the +z tip and 5 the -z tip. The lower four triangles run round the equator the
// other way, {5,2,0} against {4,0,2}, to face outward as well.
constexpr int OCTAHEDRON_TRIANGLES[8][3] = {{4, 0, 2}, {4, 2, 1}, {4, 1, 3}, {4, 3, 0},
                                            {5, 2, 0}, {5, 1, 2}, {5, 3, 1}, {5, 0, 3}};
// Three triangles in a row make one pentagon: {0,8,9}, {0,9,4}, {0,4,16} is the pentagon 0, 8, 9,
// 4, 16. Twelve pentagons give the 36.
constexpr int DODECAHEDRON_TRIANGLES[36][3] = {
    {0, 8, 9},   {0, 9, 4},   {0, 4, 16},  {0, 12, 13}, {0, 13, 1},  {0, 1, 8},
    {0, 16, 17}, {0, 17, 2},  {0, 2, 12},  {8, 1, 18},  {8, 18, 5},  {8, 5, 9},
    {12, 2, 10}, {12, 10, 3}, {12, 3, 13}, {16, 4, 14}, {16, 14, 6}, {16, 6, 17},
    {9, 5, 15},  {9, 15, 14}, {9, 14, 4},  {6, 11, 10}, {6, 10, 2},  {6, 2, 17},
    {3, 19, 18}, {3, 18, 1},  {3, 1, 13},  {7, 15, 5},  {7, 5, 18},  {7, 18, 19},
    {7, 11, 6},  {7, 6, 14},  {7, 14, 15}, {7, 19, 3},  {7, 3, 10},  {7, 10, 11}};
// Neighbours run along their common edge in opposite directions, for instance 0 to 8 in {0,8,4}
// and 8 to 0 in {0,10,8}. An edited row has to keep this, or its triangle faces inward.
constexpr int ICOSAHEDRON_TRIANGLES[20][3] = {
    {0, 8, 4},  {0, 5, 10}, {2, 4, 9},  {2, 11, 5}, {1, 6, 8},  {1, 10, 7}, {3, 9, 6},
    {3, 7, 11}, {0, 10, 8}, {1, 8, 10}, {2, 9, 11}, {3, 11, 9}, {4, 2, 0},  {5, 0, 2},
    {6, 1, 3},  {7, 3, 1},  {8, 6, 4},  {9, 4, 6},  {10, 5, 7}, {11, 7, 5}};

// asin clamped to [-pi/2, pi/2].
float ClampedASin(float s) {
    // Rounding can carry a sine slightly past 1, where the arcsine is not defined; the limits
    // answer the end angles instead.
    if (s <= -1.0f) return -MathF::HALF_PI;
    if (s >= 1.0f) return MathF::HALF_PI;
    return MathF::ASin(s);
}

}  // namespace

// A position is a unit normal just while the solid lies on the unit sphere around the origin, so
// this has to run before TransformVertices, which then turns the normals along with the positions.
void StandardMesh::CopyPositionsToNormals(VertexBuffer& vertices) const {
    if (!m_attributes.HasNormal()) return;
    for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
        const float* p = vertices.Position3(i);
        float* n = vertices.Normal3(i);
        n[0] = p[0];
        n[1] = p[1];
        n[2] = p[2];
    }
}

void StandardMesh::SetSphericalTexCoords(VertexBuffer& vertices) const {
    for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
        const float* p = vertices.Position3(i);
        // At the poles x and y are zero and the angle about z has no meaning, so u is set to the
        // middle. Elsewhere the angle from -pi to pi is mapped to 0 to 1: (1,0,0) gives 0.5 and
        // (0,1,0) gives 0.75.
        const float u =
            std::fabs(p[2]) < 1.0f ? 0.5f * (MathF::ATan2(p[1], p[0]) / MathF::PI + 1.0f) : 0.5f;
        // Runs from 0 at +z through 0.5 on the equator to 1 at -z, and relies on z lying between
        // -1 and 1.
        const float v = MathF::ACos(p[2]) / MathF::PI;
        SetTCoords(vertices, i, u, v);
    }
}

ObjectPointer<TriMesh> StandardMesh::Polyhedron(int vertexCount, const Vector3f* positions,
                                                int triangleCount, const int (*triangles)[3]) {
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(m_attributes, vertexCount);
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(3 * triangleCount);
    for (int i = 0; i < vertexCount; ++i) {
        float* p = vertices->Position3(i);
        p[0] = positions[i].x;
        p[1] = positions[i].y;
        p[2] = positions[i].z;
    }
    int32_t* index = indices->GetIndices();
    for (int t = 0; t < triangleCount; ++t) {
        for (int c = 0; c < 3; ++c) index[3 * t + c] = triangles[t][c];
    }
    // Normals and texture coordinates are both read from the positions, so they come first, while
    // these are still of unit length. Moving the transformation ahead of them would put scaled or
    // shifted points into the arccosine and the normals.
    CopyPositionsToNormals(*vertices);
    SetSphericalTexCoords(*vertices);
    if (m_inside) ReverseWinding(*indices, triangleCount);
    TransformVertices(*vertices);
    return new TriMesh(vertices, indices);
}

ObjectPointer<TriMesh> StandardMesh::Tetrahedron() {
    // The corner (2a, 0, -c) has squared length 8/9 + 1/9 = 1, and (-a, b, -c) has 2/9 + 6/9 + 1/9
    // = 1. Any two corners have the dot product -1/3, which makes the solid regular.
    const float a = std::sqrt(2.0f) / 3.0f;
    const float b = std::sqrt(6.0f) / 3.0f;
    const float c = 1.0f / 3.0f;
    const Vector3f positions[4] = {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(2.0f * a, 0.0f, -c),
                                   Vector3f(-a, b, -c), Vector3f(-a, -b, -c)};
    return Polyhedron(4, positions, 4, TETRAHEDRON_TRIANGLES);
}

ObjectPointer<TriMesh> StandardMesh::Hexahedron() {
    // Three equal coordinates of 0.577 give length 1. Corners 0 to 3 go round the bottom and 4 to
    // 7 lie above them in the same order.
    const float a = std::sqrt(1.0f / 3.0f);
    const Vector3f positions[8] = {Vector3f(-a, -a, -a), Vector3f(a, -a, -a), Vector3f(a, a, -a),
                                   Vector3f(-a, a, -a),  Vector3f(-a, -a, a), Vector3f(a, -a, a),
                                   Vector3f(a, a, a),    Vector3f(-a, a, a)};
    return Polyhedron(8, positions, 12, HEXAHEDRON_TRIANGLES);
}

ObjectPointer<TriMesh> StandardMesh::Octahedron() {
    const Vector3f positions[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                   Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    return Polyhedron(6, positions, 8, OCTAHEDRON_TRIANGLES);
}

ObjectPointer<TriMesh> StandardMesh::Dodecahedron() {
    // The first eight positions are the corners of a cube with 3a² = 1; the other twelve lie in
    // the coordinate planes with b² + c² = 1, b being about 0.357 and c about 0.934.
    const float a = 1.0f / std::sqrt(3.0f);
    const float b = std::sqrt((3.0f - std::sqrt(5.0f)) / 6.0f);
    const float c = std::sqrt((3.0f + std::sqrt(5.0f)) / 6.0f);
    const Vector3f positions[20] = {
        Vector3f(a, a, a),  Vector3f(a, a, -a),  Vector3f(a, -a, a),  Vector3f(a, -a, -a),
        Vector3f(-a, a, a), Vector3f(-a, a, -a), Vector3f(-a, -a, a), Vector3f(-a, -a, -a),
        Vector3f(b, c, 0),  Vector3f(-b, c, 0),  Vector3f(b, -c, 0),  Vector3f(-b, -c, 0),
        Vector3f(c, 0, b),  Vector3f(c, 0, -b),  Vector3f(-c, 0, b),  Vector3f(-c, 0, -b),
        Vector3f(0, b, c),  Vector3f(0, -b, c),  Vector3f(0, b, -c),  Vector3f(0, -b, -c)};
    return Polyhedron(20, positions, 36, DODECAHEDRON_TRIANGLES);
}

ObjectPointer<TriMesh> StandardMesh::Icosahedron() {
    // t is the golden ratio, and dividing by the length of (t, 1) gives d of about 0.851 and c of
    // about 0.526. The corners are those of three golden rectangles, one in each coordinate plane.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float c = 1.0f / std::sqrt(1.0f + t * t);
    const float d = t * c;
    const Vector3f positions[12] = {Vector3f(d, c, 0),   Vector3f(-d, c, 0),  Vector3f(d, -c, 0),
                                    Vector3f(-d, -c, 0), Vector3f(c, 0, d),   Vector3f(c, 0, -d),
                                    Vector3f(-c, 0, d),  Vector3f(-c, 0, -d), Vector3f(0, d, c),
                                    Vector3f(0, -d, c),  Vector3f(0, d, -c),  Vector3f(0, -d, -c)};
    return Polyhedron(12, positions, 20, ICOSAHEDRON_TRIANGLES);
}

ObjectPointer<TriMesh> StandardMesh::SubdividedIcosahedron(int subdivisions, float radius) {
    if (const std::string reason = CheckSubdividedIcosahedron(subdivisions); !reason.empty()) {
        System::LogFunction("StandardMesh::%s; no mesh is made\n", reason.c_str());
        return nullptr;
    }
    const int n = std::max(subdivisions, 1);
    // g is the number of grid points on one face. For n = 2 it is 6, giving 120 vertices before
    // welding, and 4 triangles a face give 80 triangles or 240 indices.
    const int g = (n + 1) * (n + 2) / 2;
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(m_attributes, 20 * g);
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(60 * n * n);

    // The template: point (i, j) of row i is number i (i + 1) / 2 + j.
    const float step = 1.0f / float(n);
    const float h = (std::sqrt(3.0f) / 2.0f) / float(n);
    std::vector<Vector3f> points;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= i; ++j) {
            // Row 0 is the apex and row n the base at y = 0, with each row centred on x = 0. For n
            // = 2, row 1 holds (-0.25, -0.433) and (0.25, -0.433).
            points.emplace_back(float(j) * step - 0.5f * float(i) * step,
                                h * float(i) - h * float(n), 0.0f);
        }
    }
    std::vector<int> triangles;
    for (int r = 0; r < n; ++r) {
        const int upper = r * (r + 1) / 2, lower = (r + 1) * (r + 2) / 2;
        // Strip r lies between rows r and r + 1 and has 2r + 1 triangles: even k takes two points
        // of row r + 1, odd k two of row r. For r = 1 they are (3,1,4), (4,1,2) and (4,2,5). All
        // are counterclockwise seen from +z, so the placing rotations must turn +z outward.
        for (int k = 0; k <= 2 * r; ++k) {
            const int m = k / 2;
            if (k % 2 == 0) {
                triangles.insert(triangles.end(), {lower + m, upper + m, lower + m + 1});
            } else {
                triangles.insert(triangles.end(), {lower + m + 1, upper + m, upper + m + 1});
            }
        }
    }

    // Measures of the unit-edge icosahedron: rho and rp are the distances from a pentagon's centre
    // to its edges and corners, about 0.688 and 0.851. a1, about 37.4 degrees, tilts the cap faces
    // from the horizontal, and a2, about 10.8 degrees, the belt faces from the vertical. The two
    // pentagons lie at y = -e and y = e.
    const float tan36 = std::tan(MathF::PI / 5.0f);
    const float a1 = MathF::ACos(1.0f / (std::sqrt(3.0f) * tan36));
    const float rho = 0.5f / tan36;
    const float rp = 0.5f / std::sin(MathF::PI / 5.0f);
    const float a2 = ClampedASin(2.0f * (rp - rho) / std::sqrt(3.0f));
    const float e = (std::sqrt(3.0f) / 2.0f) * 0.5f * std::cos(a2);
    const Vector3f X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    int32_t* index = indices->GetIndices();
    for (int f = 0; f < 20; ++f) {
        // Faces are 72 degrees apart, and since five of them make a full turn, every group of five
        // starts at the same direction again. The upper pentagon is staggered by half a step,
        // hence the extra 36 degrees in `turn`.
        const float phi = 0.4f * MathF::PI * float(f);
        const float turn = phi + 0.2f * MathF::PI;
        Matrix3f rotation;
        Vector3f offset(rho * std::cos(phi), -e, rho * std::sin(phi));
        if (f < 5) {
            // The right-hand factor acts first: the grid is tilted about x around its base, then
            // turned about y to its place on the ring. The offset puts the middle of the base on
            // the pentagon's edge.
            rotation = Matrix3f(Y, MathF::HALF_PI - phi) * Matrix3f(X, MathF::HALF_PI - a1);
        } else if (f < 10) {
            rotation = Matrix3f(Y, -MathF::HALF_PI - phi) * Matrix3f(X, MathF::PI - a2);
        } else {
            offset = Vector3f(rho * std::cos(turn), e, rho * std::sin(turn));
            rotation = f < 15
                           ? Matrix3f(Y, MathF::HALF_PI - turn) * Matrix3f(X, a1 - MathF::HALF_PI)
                           : Matrix3f(Y, -MathF::HALF_PI - turn) * Matrix3f(X, a2 - MathF::PI);
            // Applied to the grid before the tilt, this half turn in its own plane points the apex
            // the other way for the faces based on the upper pentagon. A mirror image would do
            // that too but would reverse the windings.
            rotation = rotation * Matrix3f(Z, MathF::PI);
        }
        for (int p = 0; p < g; ++p) {
            Vector3f q = rotation * points[size_t(p)] + offset;
            // Brings the flat face onto the unit sphere. The result is the normal as it stands,
            // and the position once multiplied by the radius.
            q.Normalize();
            const int v = f * g + p;
            float* position = vertices->Position3(v);
            position[0] = radius * q.x;
            position[1] = radius * q.y;
            position[2] = radius * q.z;
            if (m_attributes.HasNormal()) {
                float* normal = vertices->Normal3(v);
                normal[0] = q.x;
                normal[1] = q.y;
                normal[2] = q.z;
            }
        }
        // Shifts the grid's numbers to this face's block of vertices: for n = 2, point 4 of face 3
        // is vertex 3 * 6 + 4 = 22.
        for (const int k : triangles) *index++ = f * g + k;
    }
    ObjectPointer<TriMesh> mesh = new TriMesh(vertices, indices);
    // Copies of one point come from different rotations and may differ by rounding, so they are
    // matched within a tolerance. Their normals follow from the same direction, so joining them
    // loses nothing. For n = 2 the 120 vertices lie at 42 distinct points.
    mesh->WeldPositions(0.0001f);
    // The bound is stated outright, since the sphere that carries all the vertices is known:
    // centred on the origin with the given radius.
    mesh->GetModelBound()->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    mesh->GetModelBound()->SetRadius(radius);
    return mesh;
}

}  // namespace QOR

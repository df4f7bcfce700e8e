/*
 * Builds triangle meshes for a rectangle, disk, box, sphere, torus and cylinder. Shapes that take
 * sample counts first pass them through a Check function, and Refused turns a reason into a log
 * line and a null mesh. Buffers is then created with the exact vertex and triangle counts, the
 * vertices are written and the triangles appended one after another. TransformVertices runs on the
 * finished vertices before TriMesh receives them. The inside flag reverses the winding of the box
 * and the curved shapes; the flat shapes do not use it.
 */
#include "scene/StandardMesh.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "math/Math.h"
#include "scene/BoundingVolume.h"
#include "scene/TriMesh.h"
#include "system/System.h"

namespace QOR {

namespace {

const Vector3f UNIT_X(1.0f, 0.0f, 0.0f);
const Vector3f UNIT_Y(0.0f, 1.0f, 0.0f);
const Vector3f UNIT_Z(0.0f, 0.0f, 1.0f);

// "Shape(counts): rule" when the element counts exceed the limit, else "".
std::string CheckElements(const char* shape, int64_t vertices, int64_t triangles) {
    // Counts equal to the limit pass. They arrive as 64-bit values so that a product beyond the
    // int range can still be compared.
    if (vertices <= StandardMesh::MAX_ELEMENTS && triangles <= StandardMesh::MAX_ELEMENTS) {
        return {};
    }
    return std::string(shape) + ": more than 16777216 vertices or triangles";
}

void Store3(float* p, const Vector3f& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

Vector3f Load3(const float* p) { return Vector3f(p[0], p[1], p[2]); }

}  // namespace

// The two buffers of a shape being made, and where the next triangle goes.
struct StandardMesh::Buffers {
    ObjectPointer<VertexBuffer> vertices;
    ObjectPointer<IndexBuffer> indices;
    // Counts indices, not triangles: it grows by 3 with each triangle and reaches 3 *
    // triangleCount when the shape is complete.
    int next = 0;

    Buffers(const Attributes& attributes, int vertexCount, int triangleCount)
        : vertices(new VertexBuffer(attributes, vertexCount)),
          indices(new IndexBuffer(3 * triangleCount)) {}

    // The triangle count given to the constructor must cover every call, as next is not compared
    // with the size of the buffer.
    void Triangle(int a, int b, int c) {
        int32_t* index = indices->GetIndices() + next;
        index[0] = a;
        index[1] = b;
        index[2] = c;
        next += 3;
    }
    void Position(int i, const Vector3f& p) { Store3(vertices->Position3(i), p); }
    // The two triangles of the grid cell at i0 in rows of `ring` vertices, counterclockwise
    // as seen with the rows running left to right and upward, or the other way when flipped.
    void Cell(int i0, int ring, bool flipped) {
        // With i0 = 0 and rings of 4 the corners are 0, 1, 4 and 5. That gives (0, 1, 4) and (1,
        // 5, 4), or (0, 4, 1) and (1, 4, 5) when flipped; the two triangles share the edge from i1
        // to i2.
        const int i1 = i0 + 1, i2 = i0 + ring, i3 = i2 + 1;
        if (flipped) {
            Triangle(i0, i2, i1);
            Triangle(i1, i2, i3);
        } else {
            Triangle(i0, i1, i2);
            Triangle(i1, i3, i2);
        }
    }
};

StandardMesh::StandardMesh(const Attributes& attributes, bool inside,
                           const Transformation* transformation)
    : m_attributes(attributes), m_inside(inside) {
    if (transformation) m_transformation = *transformation;
}

// ---- Shared steps --------------------------------------------------------------------------

void StandardMesh::TransformVertices(VertexBuffer& vertices) const {
    // An identity would change nothing, so both passes are skipped and the vertices stay exactly
    // as they were built.
    if (m_transformation.IsIdentity()) return;
    const int quantity = vertices.GetVertexQuantity();
    for (int i = 0; i < quantity; ++i) {
        Store3(vertices.Position3(i), m_transformation.ApplyForward(Load3(vertices.Position3(i))));
    }
    if (!m_attributes.HasNormal()) return;
    // Normals are directions and must not pick up the translation, so they go through a copy that
    // has it cleared.
    Transformation turn = m_transformation;
    turn.SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < quantity; ++i) {
        Vector3f n = turn.ApplyForward(Load3(vertices.Normal3(i)));
        // A scale in the transformation changes the length, so it is brought back to 1.
        n.Normalize();
        Store3(vertices.Normal3(i), n);
    }
}

void StandardMesh::SetTCoords(VertexBuffer& vertices, int i, float u, float v) const {
    // Every unit receives the same pair. Units without channels are skipped, and channels after
    // the second are not written.
    for (int unit = 0; unit < m_attributes.GetMaxTCoords(); ++unit) {
        const int channels = m_attributes.GetTChannels(unit);
        if (channels <= 0) continue;
        float* tcoord = vertices.TCoord(unit, i);
        tcoord[0] = u;
        // A unit of one channel takes u alone.
        if (channels >= 2) tcoord[1] = v;
    }
}

// Swapping the last two corners makes a triangle face the other way: (0, 2, 1) becomes (0, 1, 2).
void StandardMesh::ReverseWinding(IndexBuffer& indices, int triangles) {
    int32_t* index = indices.GetIndices();
    for (int t = 0; t < triangles; ++t) std::swap(index[3 * t + 1], index[3 * t + 2]);
}

// Copies position and normal to another slot but gives that slot its own texture coordinates. A
// closed ring needs this because its seam lies at both u = 0 and u = 1, and one vertex can hold
// only one of them. The source vertex must already be filled.
void StandardMesh::RepeatVertex(VertexBuffer& vertices, int from, int to, float u, float v) const {
    Store3(vertices.Position3(to), vertices.GetPosition(from));
    if (m_attributes.HasNormal()) Store3(vertices.Normal3(to), Load3(vertices.Normal3(from)));
    SetTCoords(vertices, to, u, v);
}

void StandardMesh::SetNormal(VertexBuffer& vertices, int i, const Vector3f& normal) const {
    if (m_attributes.HasNormal()) Store3(vertices.Normal3(i), normal);
}

// ---- Counts --------------------------------------------------------------------------------

std::string StandardMesh::CheckRectangle(int xSamples, int ySamples) {
    if (xSamples < 2 || ySamples < 2) return "Rectangle: both sample counts must be at least 2";
    // A grid of 3 by 2 samples has 6 vertices and 2 * 2 * 1 = 4 triangles. The cast comes first so
    // that the whole product is made in 64 bits.
    return CheckElements("Rectangle", int64_t(xSamples) * ySamples,
                         2 * int64_t(xSamples - 1) * (ySamples - 1));
}

std::string StandardMesh::CheckDisk(int shellSamples, int radialSamples) {
    if (shellSamples < 2 || radialSamples < 1) {
        return "Disk: at least 2 shell samples and 1 radial sample";
    }
    // One shared centre, plus shellSamples - 1 vertices on each radial. A sector has one triangle
    // at the centre and two for each further shell: 4 shell samples give 1 + 2 * 2 = 5, the same
    // as 2 * 4 - 3.
    return CheckElements("Disk", int64_t(shellSamples - 1) * radialSamples + 1,
                         int64_t(radialSamples) * (2 * int64_t(shellSamples) - 3));
}

std::string StandardMesh::CheckSphere(int zSamples, int radialSamples) {
    if (zSamples < 3 || radialSamples < 1) {
        return "Sphere: at least 3 z samples and 1 radial sample";
    }
    // Each of the zSamples - 2 rings has one extra vertex for its seam, and the poles add 2. With
    // 5 and 8 samples that is 3 * 9 + 2 = 29 vertices and 2 * 8 * 3 = 48 triangles. Sphere and the
    // closed Cylinder size their buffers by the same formulas, so these must change together.
    return CheckElements("Sphere", int64_t(zSamples - 2) * (int64_t(radialSamples) + 1) + 2,
                         2 * int64_t(radialSamples) * (zSamples - 2));
}

std::string StandardMesh::CheckTorus(int circleSamples, int radialSamples) {
    if (circleSamples < 1 || radialSamples < 1) {
        return "Torus: at least 1 circle sample and 1 radial sample";
    }
    // The surface closes in both directions, so each has one extra row for its seam: 4 by 6
    // samples make 5 * 7 = 35 vertices and 2 * 4 * 6 = 48 triangles.
    return CheckElements("Torus", (int64_t(circleSamples) + 1) * (int64_t(radialSamples) + 1),
                         2 * int64_t(circleSamples) * radialSamples);
}

std::string StandardMesh::CheckCylinder(int axisSamples, int radialSamples, bool open) {
    // A closed cylinder maps its lowest and highest rings onto the caps: it needs two.
    if (axisSamples < (open ? 2 : 4) || radialSamples < 1) {
        return open ? "Cylinder: at least 2 axis samples and 1 radial sample when open"
                    : "Cylinder: at least 4 axis samples and 1 radial sample when closed";
    }
    // A closed cylinder is a reshaped sphere and so has the sphere's counts.
    if (!open) return CheckSphere(axisSamples, radialSamples);
    return CheckElements("Cylinder", int64_t(axisSamples) * (int64_t(radialSamples) + 1),
                         2 * int64_t(radialSamples) * (axisSamples - 1));
}

std::string StandardMesh::CheckSubdividedIcosahedron(int subdivisions) {
    // Anything below 1 counts as 1. Each of the 20 faces is counted with its own grid of vertices:
    // n = 2 gives 20 * 6 = 120 vertices and 20 * 4 = 80 triangles.
    const int64_t n = std::max(subdivisions, 1);
    return CheckElements("SubdividedIcosahedron", 20 * ((n + 1) * (n + 2) / 2), 20 * n * n);
}

namespace {

bool Refused(const std::string& reason) {
    // An empty reason means the counts are accepted; with any other the caller returns null.
    if (reason.empty()) return false;
    System::LogFunction("StandardMesh::%s; no mesh is made\n", reason.c_str());
    return true;
}

}  // namespace

// ---- Flat shapes ---------------------------------------------------------------------------

ObjectPointer<TriMesh> StandardMesh::Rectangle(int xSamples, int ySamples, float xExtent,
                                               float yExtent) {
    // This has to come before the buffers are made, because the products there are plain int and
    // rely on counts within the limit.
    if (Refused(CheckRectangle(xSamples, ySamples))) return nullptr;
    Buffers b(m_attributes, xSamples * ySamples, 2 * (xSamples - 1) * (ySamples - 1));
    const float invX = 1.0f / float(xSamples - 1);
    const float invY = 1.0f / float(ySamples - 1);
    for (int i1 = 0; i1 < ySamples; ++i1) {
        for (int i0 = 0; i0 < xSamples; ++i0) {
            const int i = i0 + xSamples * i1;
            const float u = float(i0) * invX;
            const float v = float(i1) * invY;
            // 2u - 1 maps 0..1 onto -1..1, so the extents are half sizes. With 3 samples and an
            // extent of 2, x takes the values -2, 0 and 2.
            b.Position(
                i, ((2.0f * u - 1.0f) * xExtent) * UNIT_X + ((2.0f * v - 1.0f) * yExtent) * UNIT_Y);
            SetNormal(*b.vertices, i, UNIT_Z);
            SetTCoords(*b.vertices, i, u, v);
        }
    }
    for (int i1 = 0; i1 < ySamples - 1; ++i1) {
        for (int i0 = 0; i0 < xSamples - 1; ++i0) {
            // The corners go round the cell counterclockwise as seen from +z, matching the normal.
            // With 3 samples in a row, cell 0 has the corners 0, 1, 4 and 3.
            const int c0 = i0 + xSamples * i1, c1 = c0 + 1, c2 = c1 + xSamples, c3 = c0 + xSamples;
            b.Triangle(c0, c1, c2);
            b.Triangle(c0, c2, c3);
        }
    }
    TransformVertices(*b.vertices);
    return new TriMesh(b.vertices, b.indices);
}

ObjectPointer<TriMesh> StandardMesh::Disk(int shellSamples, int radialSamples, float radius) {
    if (Refused(CheckDisk(shellSamples, radialSamples))) return nullptr;
    // The centre is stored once for all radials, so each radial holds one vertex fewer than
    // shellSamples.
    const int shells = shellSamples - 1;
    Buffers b(m_attributes, shells * radialSamples + 1, radialSamples * (2 * shellSamples - 3));
    b.Position(0, Vector3f(0.0f, 0.0f, 0.0f));
    SetNormal(*b.vertices, 0, UNIT_Z);
    SetTCoords(*b.vertices, 0, 0.5f, 0.5f);
    const float invRadial = 1.0f / float(radialSamples);
    const float invShells = 1.0f / float(shells);
    for (int r = 0; r < radialSamples; ++r) {
        const float angle = Math<float>::TWO_PI * invRadial * float(r);
        const float c = std::cos(angle), s = std::sin(angle);
        for (int shell = 1; shell <= shells; ++shell) {
            const float f = float(shell) * invShells;
            // Vertices are stored radial by radial, from the inside outward, after the centre at
            // 0. With 2 shells, r = 1 and shell = 2 give 1 + 2 + 1 = 4.
            const int i = 1 + r * shells + (shell - 1);
            b.Position(i, Vector3f(radius * f * c, radius * f * s, 0.0f));
            SetNormal(*b.vertices, i, UNIT_Z);
            // The disk is laid flat onto the unit square, with its centre at 0.5. The coordinates
            // run on smoothly across the first radial, so no seam vertices are needed.
            SetTCoords(*b.vertices, i, 0.5f * (1.0f + f * c), 0.5f * (1.0f + f * s));
        }
    }
    for (int r1 = 0; r1 < radialSamples; ++r1) {
        // Each sector lies between a radial and the one before it; radial 0 pairs with the last,
        // which closes the disk.
        const int r0 = r1 == 0 ? radialSamples - 1 : r1 - 1;
        b.Triangle(0, 1 + shells * r0, 1 + shells * r1);
        for (int shell = 1; shell <= shellSamples - 2; ++shell) {
            // The same index as in the vertex loop, since 1 + r * shells + (shell - 1) is shell +
            // shells * r.
            const int i00 = shell + shells * r0, i01 = shell + shells * r1;
            const int i10 = i00 + 1, i11 = i01 + 1;
            b.Triangle(i00, i10, i11);
            b.Triangle(i00, i11, i01);
        }
    }
    TransformVertices(*b.vertices);
    return new TriMesh(b.vertices, b.indices);
}

// ---- Box -----------------------------------------------------------------------------------

namespace {

// The welded box: the eight corners with their texture coordinates, then the triangles.
constexpr float WELDED_TCOORDS[8][2] = {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f},
                                        {0.25f, 0.25f}, {0.0f, 1.0f},   {1.0f, 1.0f},
                                        {1.0f, 0.0f},   {0.0f, 0.0f}};
// Corner signs of the welded vertices (x, y, z).
constexpr int WELDED_SIGNS[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Wound counterclockwise as seen from outside. The first six triangles meet at corner 0, the other
// six at the opposite corner 6.
constexpr int WELDED_TRIANGLES[12][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4},
                                         {0, 4, 7}, {0, 7, 3}, {6, 4, 5}, {6, 7, 4},
                                         {6, 5, 1}, {6, 1, 2}, {6, 2, 3}, {6, 3, 7}};

// The unwelded box, face by face: the outward normal, two triangles, and the vertices that
// take the texture coordinates (0,0), (1,0), (0,1) and (1,1).
struct BoxFace {
    float normal[3];
    int triangles[2][3];
    int tcoordVertex[4];
};
// Each pair of opposite faces uses its own copy of the corners: vertices 0 to 7 for z, 8 to 15 for
// x, 16 to 23 for y. A vertex thus belongs to one face and can carry that face's normal. Vertex
// 13, for example, is corner 5 (+x, -y, +z) in the copy for x.
constexpr BoxFace BOX_FACES[6] = {
    {{0, 0, -1}, {{0, 2, 3}, {0, 3, 1}}, {1, 0, 3, 2}},
    {{-1, 0, 0}, {{8, 12, 14}, {8, 14, 10}}, {8, 12, 10, 14}},
    {{0, -1, 0}, {{16, 17, 21}, {16, 21, 20}}, {16, 17, 20, 21}},
    {{0, 0, 1}, {{7, 6, 4}, {7, 4, 5}}, {4, 5, 6, 7}},
    {{1, 0, 0}, {{15, 13, 9}, {15, 9, 11}}, {13, 9, 15, 11}},
    {{0, 1, 0}, {{23, 19, 18}, {23, 18, 22}}, {22, 23, 18, 19}},
};
// Entry k goes to the vertex named by tcoordVertex[k].
constexpr float UNIT_SQUARE[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

}  // namespace

ObjectPointer<TriMesh> StandardMesh::Box(float xExtent, float yExtent, float zExtent, bool weld,
                                         ObjectPointer<VertexBuffer>* outVertices,
                                         ObjectPointer<IndexBuffer>* outIndices) {
    // Welded corners are shared by three faces, hence 8 vertices in place of 24; both forms have
    // 12 triangles.
    Buffers b(m_attributes, weld ? 8 : 24, 12);
    const float extents[3] = {xExtent, yExtent, zExtent};
    if (weld) {
        for (int i = 0; i < 8; ++i) {
            b.Position(i, Vector3f(float(WELDED_SIGNS[i][0]) * extents[0],
                                   float(WELDED_SIGNS[i][1]) * extents[1],
                                   float(WELDED_SIGNS[i][2]) * extents[2]));
            SetTCoords(*b.vertices, i, WELDED_TCOORDS[i][0], WELDED_TCOORDS[i][1]);
        }
        for (const auto& t : WELDED_TRIANGLES) b.Triangle(t[0], t[1], t[2]);
    } else {
        // Corner c (bit 0: +x, bit 1: +y, bit 2: +z) sits at vertices c, c + 8 and c + 16.
        for (int c = 0; c < 8; ++c) {
            const Vector3f corner((c & 1 ? 1.0f : -1.0f) * extents[0],
                                  (c & 2 ? 1.0f : -1.0f) * extents[1],
                                  (c & 4 ? 1.0f : -1.0f) * extents[2]);
            for (int copy = 0; copy < 3; ++copy) b.Position(c + 8 * copy, corner);
        }
        // The table holds outward normals. For an inside box they are turned here and the winding
        // further down, and the two must agree.
        const float sign = m_inside ? -1.0f : 1.0f;
        for (const BoxFace& face : BOX_FACES) {
            const Vector3f normal(sign * face.normal[0], sign * face.normal[1],
                                  sign * face.normal[2]);
            for (int k = 0; k < 4; ++k) {
                const int v = face.tcoordVertex[k];
                SetNormal(*b.vertices, v, normal);
                SetTCoords(*b.vertices, v, UNIT_SQUARE[k][0], UNIT_SQUARE[k][1]);
            }
            for (const auto& t : face.triangles) b.Triangle(t[0], t[1], t[2]);
        }
    }
    // Both triangle tables are wound for a view from outside, so this step serves the welded and
    // the unwelded box alike.
    if (m_inside) ReverseWinding(*b.indices, 12);
    TransformVertices(*b.vertices);
    // When both outputs are given the caller takes over the buffers, and the null returned is no
    // failure. With only one given, a mesh is made and that output stays unchanged.
    if (outVertices && outIndices) {
        *outVertices = b.vertices;
        *outIndices = b.indices;
        return nullptr;
    }
    ObjectPointer<TriMesh> mesh = new TriMesh(b.vertices, b.indices);
    mesh->UpdateMS(true);
    return mesh;
}

// ---- Curved shapes -------------------------------------------------------------------------

void StandardMesh::BuildSphere(Buffers& b, int zSamples, int radialSamples, float radius) {
    const int vertexCount = b.vertices->GetVertexQuantity();
    const int south = vertexCount - 2, north = vertexCount - 1;
    const float invRadial = 1.0f / float(radialSamples);
    const float zFactor = 2.0f / float(zSamples - 1);
    const float normalSign = m_inside ? -1.0f : 1.0f;
    int i = 0;
    for (int iz = 1; iz <= zSamples - 2; ++iz) {
        // Height of the ring on a scale from -1 to 1, whose ends are the poles. With 5 samples
        // zFactor is 0.5, so the rings lie at -0.5, 0 and 0.5, with v at 0.25, 0.5 and 0.75.
        const float zf = float(iz) * zFactor - 1.0f;
        const float z = radius * zf;
        // The absolute value keeps a difference that rounding has pushed below zero out of the
        // square root.
        const float sliceRadius = std::sqrt(std::fabs(radius * radius - z * z));
        const float v = 0.5f * (zf + 1.0f);
        const int first = i;
        for (int r = 0; r < radialSamples; ++r, ++i) {
            const float angle = Math<float>::TWO_PI * invRadial * float(r);
            const Vector3f position(sliceRadius * std::cos(angle), sliceRadius * std::sin(angle),
                                    z);
            b.Position(i, position);
            Vector3f normal = position;
            normal.Normalize();
            SetNormal(*b.vertices, i, normalSign * normal);
            SetTCoords(*b.vertices, i, float(r) * invRadial, v);
        }
        // After the loop i stands on the seam slot of this ring, and the increment moves it to the
        // start of the next ring.
        RepeatVertex(*b.vertices, first, i, 1.0f, v);
        ++i;
    }
    b.Position(south, Vector3f(0.0f, 0.0f, -radius));
    SetNormal(*b.vertices, south, Vector3f(0.0f, 0.0f, -normalSign));
    // All sectors meet in this one vertex, so it takes the middle value of u.
    SetTCoords(*b.vertices, south, 0.5f, 0.0f);
    b.Position(north, Vector3f(0.0f, 0.0f, radius));
    SetNormal(*b.vertices, north, Vector3f(0.0f, 0.0f, normalSign));
    SetTCoords(*b.vertices, north, 0.5f, 1.0f);

    const int ring = radialSamples + 1;
    // zSamples - 2 rings have zSamples - 3 bands between them. The last cell of a band ends at the
    // seam vertex, so no index has to wrap round.
    for (int band = 0; band <= zSamples - 4; ++band) {
        for (int k = 0; k < radialSamples; ++k) b.Cell(band * ring + k, ring, m_inside);
    }
    // Each cap is a fan of single triangles around its pole, and the inside flag swaps two corners
    // just as it flips a cell.
    for (int k = 0; k < radialSamples; ++k) {
        if (m_inside) {
            b.Triangle(k, k + 1, south);
        } else {
            b.Triangle(k, south, k + 1);
        }
    }
    // First vertex of the northernmost ring: with 5 z samples and 8 radial samples it is 2 * 9 =
    // 18.
    const int offset = (zSamples - 3) * ring;
    for (int k = 0; k < radialSamples; ++k) {
        if (m_inside) {
            b.Triangle(offset + k, north, offset + k + 1);
        } else {
            b.Triangle(offset + k, offset + k + 1, north);
        }
    }
}

ObjectPointer<TriMesh> StandardMesh::Sphere(int zSamples, int radialSamples, float radius) {
    if (Refused(CheckSphere(zSamples, radialSamples))) return nullptr;
    Buffers b(m_attributes, (zSamples - 2) * (radialSamples + 1) + 2,
              2 * radialSamples * (zSamples - 2));
    BuildSphere(b, zSamples, radialSamples, radius);
    TransformVertices(*b.vertices);
    ObjectPointer<TriMesh> mesh = new TriMesh(b.vertices, b.indices);
    mesh->GetModelBound()->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    mesh->GetModelBound()->SetRadius(radius);
    return mesh;
}

ObjectPointer<TriMesh> StandardMesh::Torus(int circleSamples, int radialSamples, float outerRadius,
                                           float innerRadius) {
    if (Refused(CheckTorus(circleSamples, radialSamples))) return nullptr;
    const int ring = radialSamples + 1;
    Buffers b(m_attributes, (circleSamples + 1) * ring, 2 * circleSamples * radialSamples);
    const float invCircle = 1.0f / float(circleSamples);
    const float invRadial = 1.0f / float(radialSamples);
    const float normalSign = m_inside ? -1.0f : 1.0f;
    for (int c = 0; c < circleSamples; ++c) {
        const float cf = float(c) * invCircle;
        const float theta = Math<float>::TWO_PI * cf;
        const Vector3f radial(std::cos(theta), std::sin(theta), 0.0f);
        const Vector3f middle = outerRadius * radial;
        for (int j = 0; j < radialSamples; ++j) {
            const float rf = float(j) * invRadial;
            const float phi = Math<float>::TWO_PI * rf;
            // Direction from the middle of the tube to its surface: away from the z axis at phi =
            // 0, along +z a quarter turn later. It has unit length, so it serves both as the
            // offset and as the normal.
            const Vector3f n = std::cos(phi) * radial + std::sin(phi) * UNIT_Z;
            const int i = c * ring + j;
            b.Position(i, middle + innerRadius * n);
            SetNormal(*b.vertices, i, normalSign * n);
            SetTCoords(*b.vertices, i, rf, cf);
        }
        RepeatVertex(*b.vertices, c * ring, c * ring + radialSamples, 1.0f, cf);
    }
    // The last row repeats the whole first ring, seam vertex included, with v = 1. It comes after
    // the main loop because it copies finished vertices.
    for (int k = 0; k <= radialSamples; ++k) {
        RepeatVertex(*b.vertices, k, circleSamples * ring + k,
                     k < radialSamples ? float(k) * invRadial : 1.0f, 1.0f);
    }
    for (int c = 0; c < circleSamples; ++c) {
        // The flip is the opposite of the sphere's, as rows here run round the tube. At vertex 0
        // the row heads for +z and the next ring lies toward +y; z cross y points to -x, into the
        // tube, so an outside view needs flipped cells.
        for (int j = 0; j < radialSamples; ++j) b.Cell(c * ring + j, ring, !m_inside);
    }
    TransformVertices(*b.vertices);
    ObjectPointer<TriMesh> mesh = new TriMesh(b.vertices, b.indices);
    BoundingVolume* bound = mesh->GetModelBound();
    if (bound->GetBVType() == BoundingVolume::BV_SPHERE) {
        bound->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
        bound->SetRadius(outerRadius + innerRadius);
    }
    return mesh;
}

ObjectPointer<TriMesh> StandardMesh::Cylinder(int axisSamples, int radialSamples, float radius,
                                              float height, bool open) {
    if (Refused(CheckCylinder(axisSamples, radialSamples, open))) return nullptr;
    const int ring = radialSamples + 1;
    const float invRadial = 1.0f / float(radialSamples);
    const float half = 0.5f * height;
    if (!open) {
        Buffers b(m_attributes, (axisSamples - 2) * ring + 2,
                  2 * radialSamples * (axisSamples - 2));
        BuildSphere(b, axisSamples, radialSamples, radius);
        const int vertexCount = b.vertices->GetVertexQuantity();
        // The poles become the centres of the two caps; only their z changes.
        b.vertices->Position3(vertexCount - 2)[2] = -half;
        b.vertices->Position3(vertexCount - 1)[2] = half;
        // The lowest ring goes to -height/2, the highest to +height/2, each onto the
        // cylinder of the radius.
        const float zf = 2.0f / float(axisSamples - 1);
        // z0 is the height of the lowest ring, and k makes k * (z - z0) run from 0 to 2 over the
        // rings. Five samples, radius 2 and height 6 give zf = 0.5, z0 = -1 and k = 1, so rings at
        // -1, 0 and 1 move to -3, 0 and 3. With 3 samples 1 - zf would be 0 and k could not be
        // formed; a radius of 0 has the same effect.
        const float z0 = radius * (zf - 1.0f);
        const float k = 1.0f / (radius * (1.0f - zf));
        for (int i = 0; i < vertexCount - 2; ++i) {
            float* p = b.vertices->Position3(i);
            p[2] = half * (k * (p[2] - z0) - 1.0f);
            // Moves the vertex straight out from the axis to the full radius. The poles, where
            // this length is 0, are left out of the loop.
            const float scale = radius / std::sqrt(p[0] * p[0] + p[1] * p[1]);
            p[0] *= scale;
            p[1] *= scale;
        }
        TransformVertices(*b.vertices);
        ObjectPointer<TriMesh> mesh = new TriMesh(b.vertices, b.indices);
        mesh->UpdateMS(true);
        return mesh;
    }
    Buffers b(m_attributes, axisSamples * ring, 2 * radialSamples * (axisSamples - 1));
    const float normalSign = m_inside ? -1.0f : 1.0f;
    const float invAxis = 1.0f / float(axisSamples - 1);
    for (int a = 0; a < axisSamples; ++a) {
        const float t = float(a) * invAxis;
        // t runs from 0 to 1, so z goes from -height/2 to +height/2 with both ends included.
        const float z = height * t - half;
        for (int r = 0; r < radialSamples; ++r) {
            const float angle = Math<float>::TWO_PI * invRadial * float(r);
            const float c = std::cos(angle), s = std::sin(angle);
            const int i = a * ring + r;
            b.Position(i, Vector3f(radius * c, radius * s, z));
            SetNormal(*b.vertices, i, Vector3f(normalSign * c, normalSign * s, normalSign * 0.0f));
            SetTCoords(*b.vertices, i, float(r) * invRadial, t);
        }
        RepeatVertex(*b.vertices, a * ring, a * ring + radialSamples, 1.0f, t);
    }
    for (int a = 0; a < axisSamples - 1; ++a) {
        // Rows run round the axis and stack upward as on the sphere, so the same flip applies. An
        // open cylinder has no caps, and these cells are all its triangles.
        for (int r = 0; r < radialSamples; ++r) b.Cell(a * ring + r, ring, m_inside);
    }
    TransformVertices(*b.vertices);
    return new TriMesh(b.vertices, b.indices);
}

}  // namespace QOR

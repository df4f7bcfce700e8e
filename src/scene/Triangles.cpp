/*
 * Derives model and world triangles, smooth vertex normals, tangent frames, a coplanarity test and
 * a cached triangle tree from the indexed triangles a concrete class supplies. Index reads go
 * through GetVertexTriangle, so the normal and tangent loops skip a triangle that leaves the
 * vertex buffer; both loops add a per-triangle vector to its three vertices and normalise
 * afterwards. Missing channels are added by Relayout, which swaps the vertex buffer, so pointers
 * and attribute references taken before it must be fetched again. The tangent frame is cached
 * under its texture unit and the IDs of both buffers, and UpdateMS resets it.
 */
#include "scene/Triangles.h"

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "math/Plane3.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/TriangleTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Triangles, "QOR.Triangles", Geometry)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Triangles)
QOR_REGISTER_FACTORY(Triangles)

namespace {

// The version that added the tangent unit to the record.
constexpr StreamVersion VERSION_TANGENT_UNIT(4, 10);

// 2^-23.
constexpr float EPSILON = 1.1920929e-7f;

Vector3f Load3(const float* p) { return Vector3f(p[0], p[1], p[2]); }

void Store3(float* p, const Vector3f& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

}  // namespace

Triangles::Triangles() = default;

Triangles::Triangles(VertexBuffer* vertices, IndexBuffer* indices) : Geometry(vertices, indices) {}

Triangles::~Triangles() = default;

// The tree is checked against this mesh on every call, so a returned reference lasts only until a
// later call finds it out of date and replaces it.
const TriangleTree& Triangles::GetTriangleTree() {
    if (!m_triangleTree || !m_triangleTree->IsCurrentFor(*this)) {
        m_triangleTree = std::make_unique<TriangleTree>(*this);
    }
    return *m_triangleTree;
}

// ---- Triangle access ---------------------------------------------------------------------

bool Triangles::GetVertexTriangle(int i, int& i0, int& i1, int& i2) const {
    const VertexBuffer* vertices = GetVertices();
    if (!vertices || !vertices->GetAttributes().HasPosition()) return false;
    // The indices stay local until all three pass, so a failure leaves the caller's variables
    // untouched. With 4 vertices, (0, 3, 4) is rejected because 4 is not below the count.
    int t[3];
    if (!GetTriangle(i, t[0], t[1], t[2])) return false;
    const int quantity = vertices->GetVertexQuantity();
    for (int k : t) {
        if (k < 0 || k >= quantity) return false;
    }
    i0 = t[0];
    i1 = t[1];
    i2 = t[2];
    return true;
}

bool Triangles::GetModelTriangle(int i, Triangle3f& triangle) const {
    int t[3];
    if (!GetVertexTriangle(i, t[0], t[1], t[2])) return false;
    for (int k = 0; k < 3; ++k) triangle.V[k] = GetVertices()->GetPosition(t[k]);
    return true;
}

bool Triangles::GetWorldTriangle(int i, Triangle3f& triangle) const {
    Triangle3f model;
    if (!GetModelTriangle(i, model)) return false;
    for (int k = 0; k < 3; ++k) triangle.V[k] = World.ApplyForward(model.V[k]);
    return true;
}

bool Triangles::IsCoplanarWith(const Triangles* other) const {
    if (!other) return false;
    if (other == this) return true;
    Triangle3f mine, theirs;
    if (!GetWorldTriangle(0, mine) || !other->GetWorldTriangle(0, theirs)) return false;
    const Plane3f a(mine.V[0], mine.V[1], mine.V[2]);
    const Plane3f b(theirs.V[0], theirs.V[1], theirs.V[2]);
    // The tolerance is absolute. From a magnitude of 2 upwards neighbouring floats lie further
    // apart than EPSILON, so such constants must be equal to pass.
    if (std::fabs(a.Constant - b.Constant) > EPSILON) return false;
    // The dot product also tells the sides apart: the same plane wound the other way gives about
    // -1 and does not count as coplanar.
    const float dot = a.Normal.Dot(b.Normal);
    return dot >= 0.0f && std::fabs(dot - 1.0f) < 1e-6f;
}

// ---- Normals -------------------------------------------------------------------------------

// Normals and positions are read and written as three floats: a layout of fewer channels
// (a file may bring one) gets no normals from here.
bool Triangles::HasThreeChannelNormals() const {
    const VertexBuffer* vertices = GetVertices();
    return vertices && vertices->GetAttributes().GetPChannels() >= 3 &&
           vertices->GetAttributes().GetNChannels() >= 3;
}

void Triangles::UpdateModelNormals() {
    VertexBuffer* vertices = GetVertices();
    if (!HasThreeChannelNormals()) return;
    const int quantity = vertices->GetVertexQuantity();
    // The normal channels double as the accumulator, so old normals must be cleared before any
    // face is added.
    for (int v = 0; v < quantity; ++v) Store3(vertices->Normal3(v), Vector3f());
    const int triangles = GetTriangleQuantity();
    for (int i = 0; i < triangles; ++i) {
        int t[3];
        if (!GetVertexTriangle(i, t[0], t[1], t[2])) continue;
        const Vector3f p0 = Load3(vertices->Position3(t[0]));
        // The cross product keeps its length, twice the triangle's area, so large faces weigh
        // more: right-angled legs of 1 and 1 give length 1, legs of 2 and 2 give length 4.
        const Vector3f face =
            (Load3(vertices->Position3(t[1])) - p0).Cross(Load3(vertices->Position3(t[2])) - p0);
        for (int k : t) Store3(vertices->Normal3(k), Load3(vertices->Normal3(k)) + face);
    }
    for (int v = 0; v < quantity; ++v) {
        Vector3f n = Load3(vertices->Normal3(v));
        n.Normalize();
        Store3(vertices->Normal3(v), n);
    }
}

// The mesh must already have a vertex buffer; callers check this. The vertex count is kept, so the
// existing indices still fit.
void Triangles::Relayout(const Attributes& layout) {
    const VertexBuffer* old = GetVertices();
    ObjectPointer<VertexBuffer> replacement = new VertexBuffer(layout, old->GetVertexQuantity());
    int count = 0;
    float* data = replacement->GetData();
    // An empty buffer has no array to fill (given none, the builder would make one).
    if (data) old->BuildInterleavedArray(layout, false, count, data);
    // The swap comes last because the old buffer is the source of the copy.
    SetVertices(replacement);
}

void Triangles::GenerateNormals() {
    VertexBuffer* vertices = GetVertices();
    if (!vertices) return;
    if (!vertices->GetAttributes().HasNormal()) {
        Attributes layout = vertices->GetAttributes();
        layout.SetNChannels(3);
        Relayout(layout);
    }
    UpdateModelNormals();
}

void Triangles::UpdateMS(bool normals) {
    Geometry::UpdateMS(normals);
    // The cache key holds only buffer IDs, which do not tell of values edited in place, so the
    // unit itself is reset; -1 stands for no frame.
    m_tangentUnit = -1;
    // Parts copied the old vertex data; a draw under way keeps its set.
    if (!m_partSelected) DropParts();
}

// ---- Tangents ------------------------------------------------------------------------------

void Triangles::KeyTangents() {
    // A missing buffer is recorded as ID 0, and AreTangentsCurrent applies the same rule when it
    // compares.
    m_tangentVertices = GetVertices() ? GetVertices()->GetID() : 0;
    m_tangentIndices = GetIndices() ? GetIndices()->GetID() : 0;
}

bool Triangles::AreTangentsCurrent(int unit) const {
    return m_tangentUnit == unit &&
           m_tangentVertices == (GetVertices() ? GetVertices()->GetID() : 0) &&
           m_tangentIndices == (GetIndices() ? GetIndices()->GetID() : 0);
}

void Triangles::GenerateTangents(int unit) {
    VertexBuffer* vertices = GetVertices();
    if (!vertices) return;
    const Attributes& layout = vertices->GetAttributes();
    if (!HasThreeChannelNormals() || layout.GetTChannels(unit) < 2 || layout.GetCChannels(0) < 3 ||
        layout.GetCChannels(1) < 3) {
        return;
    }
    const int quantity = vertices->GetVertexQuantity();
    std::vector<Vector3f> tangents(static_cast<size_t>(quantity));
    std::vector<Vector3f> bitangents(static_cast<size_t>(quantity));
    const int triangles = GetTriangleQuantity();
    for (int i = 0; i < triangles; ++i) {
        int t[3];
        if (!GetVertexTriangle(i, t[0], t[1], t[2])) continue;
        const Vector3f p0 = Load3(vertices->Position3(t[0]));
        const Vector3f e1 = Load3(vertices->Position3(t[1])) - p0;
        const Vector3f e2 = Load3(vertices->Position3(t[2])) - p0;
        const float* c0 = vertices->TCoord(unit, t[0]);
        const float* c1 = vertices->TCoord(unit, t[1]);
        const float* c2 = vertices->TCoord(unit, t[2]);
        const float du1 = c1[0] - c0[0], dv1 = c1[1] - c0[1];
        const float du2 = c2[0] - c0[0], dv2 = c2[1] - c0[1];
        // Collinear coordinates give an infinite or undefined r; the normalisation below
        // turns such components into zero.
        const float r = 1.0f / (du1 * dv2 - du2 * dv1);
        // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for T and B. Coordinates (0,0),
        // (1,0), (0,1) give r = 1, T = e1 and B = e2; the mirrored (0,0), (0,1), (1,0) give r =
        // -1, T = e2 and B = e1.
        const Vector3f tangent = (dv2 * e1 - dv1 * e2) * r;
        const Vector3f bitangent = (du1 * e2 - du2 * e1) * r;
        for (int k : t) {
            tangents[size_t(k)] += tangent;
            bitangents[size_t(k)] += bitangent;
        }
    }
    for (int v = 0; v < quantity; ++v) {
        const Vector3f n = Load3(vertices->Normal3(v));
        const Vector3f& sum = tangents[size_t(v)];
        // Removes the part of the sum along the normal, which takes n to be of unit length. With n
        // = (0,0,1), a sum of (3,0,4) becomes (3,0,0) and then (1,0,0).
        Vector3f tangent = sum - n * n.Dot(sum);
        tangent.Normalize();
        Store3(vertices->Color3(0, v), tangent);
        // The part of the sum along n drops out of the cross product, so this is perpendicular to
        // both the normal and the stored tangent.
        Vector3f bitangent = n.Cross(sum);
        // The accumulated bitangent serves only to choose the sign, which keeps the handedness of
        // mirrored texture coordinates.
        if (bitangent.Dot(bitangents[size_t(v)]) < 0.0f) bitangent = -bitangent;
        bitangent.Normalize();
        Store3(vertices->Color3(1, v), bitangent);
    }
}

bool Triangles::EnsureTangents(int unit) {
    if (AreTangentsCurrent(unit)) return true;
    VertexBuffer* vertices = GetVertices();
    if (!vertices || vertices->GetAttributes().GetTChannels(unit) != 2) return false;
    // Normals come first because GenerateTangents needs them to project against. Adding them may
    // swap the vertex buffer, hence the second GetVertices.
    if (!vertices->GetAttributes().HasNormal()) {
        GenerateNormals();
        vertices = GetVertices();
        if (!vertices->GetAttributes().HasNormal()) return false;
    }
    const Attributes& layout = vertices->GetAttributes();
    if (layout.GetCChannels(0) != 3 || layout.GetCChannels(1) != 3) {
        // The layout is edited as a copy, since the reference belongs to the buffer that Relayout
        // is about to replace.
        Attributes tangentLayout = layout;
        tangentLayout.SetCChannels(0, 3);
        tangentLayout.SetCChannels(1, 3);
        Relayout(tangentLayout);
    }
    GenerateTangents(unit);
    m_tangentUnit = unit;
    // The key is taken after any relayout; IDs read earlier would name the replaced buffer and the
    // frame would never match.
    KeyTangents();
    return true;
}

// ---- Stream and dump -----------------------------------------------------------------------

void Triangles::Load(Stream& stream, StreamLink* link) {
    Geometry::Load(stream, link);
    if (stream.HasFailed()) return;
    // An older record has no such field, and the member keeps its value, -1 on a new object.
    if (stream.GetVersion().IsAtLeast(VERSION_TANGENT_UNIT)) stream.ReadInt(m_tangentUnit);
}

void Triangles::Link(Stream& stream, StreamLink* link) {
    Geometry::Link(stream, link);
    // The frame a file carries belongs to the buffers it links.
    KeyTangents();
}

void Triangles::Save(Stream& stream) const {
    Geometry::Save(stream);
    // These are the four bytes GetDiskUsed adds; the two must change together, along with the read
    // in Load.
    stream.WriteValue(m_tangentUnit);
}

uint64_t Triangles::GetDiskUsed(const StreamVersion& version) const {
    return Geometry::GetDiskUsed(version) + (version.IsAtLeast(VERSION_TANGENT_UNIT) ? 4 : 0);
}

std::unique_ptr<StringTree> Triangles::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("tangents =", m_tangentUnit));
    tree->AppendChild(Geometry::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR

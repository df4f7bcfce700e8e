// Triangles: the parts a renderer draws one by one when its device takes fewer vertices per
// draw than the mesh has.
//
// The mesh's index buffer is read as a triangle list. Triangles are taken in order into the
// part being filled; each mesh vertex a part uses gets the next part vertex the first time
// it is met. When the part's vertices reach the limit, the part closes before the triangle
// that filled it (that triangle starts the next part with fresh copies), so a closed part's
// vertex buffer holds exactly `limit` vertices, some of them the corners of that next
// triangle. Two triangles are taken in although they filled the part: the last triangle
// of the mesh when its third corner filled it (no part would follow), and a part's first
// triangle (it would fill every part it started, and the splitting would never advance).
#include <algorithm>
#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/Triangles.h"

namespace QOR {

namespace {

uint32_t IdOf(const Object* object) { return object ? object->GetID() : 0; }

// The part being filled: which mesh vertices it holds, in the order first met.
class PartBuilder {
public:
    PartBuilder(const VertexBuffer& mesh, const IndexBuffer* indices)
        : m_mesh(mesh),
          m_indices(indices ? indices->GetIndices() : nullptr),
          m_partIndex(size_t(mesh.GetVertexQuantity()), -1) {}

    // Whether every corner of triangle t names a mesh vertex.
    bool IsPresent(int t) const {
        for (int c = 0; c < 3; ++c) {
            const int32_t m = m_indices[3 * size_t(t) + size_t(c)];
            if (m < 0 || m >= m_mesh.GetVertexQuantity()) return false;
        }
        return true;
    }
    // Enters a mesh vertex; whether it was new.
    bool Enter(int32_t m) {
        int32_t& index = m_partIndex[size_t(m)];
        if (index >= 0) return false;
        index = int32_t(m_entered.size());
        m_entered.push_back(m);
        return true;
    }
    int Size() const { return int(m_entered.size()); }

    // The part of the present triangles first .. last, with the vertices entered so far;
    // the builder is empty again afterwards.
    void Close(int first, int last, std::vector<ObjectPointer<VertexBuffer>>& vertexParts,
               std::vector<ObjectPointer<IndexBuffer>>& indexParts) {
        ObjectPointer<VertexBuffer> vertices = new VertexBuffer(m_mesh.GetAttributes(), Size());
        for (int k = 0; k < Size(); ++k)
            VertexBuffer::CopyVertex(&m_mesh, m_entered[k], vertices, k);
        int present = 0;
        for (int t = first; t <= last; ++t) present += IsPresent(t) ? 1 : 0;
        ObjectPointer<IndexBuffer> indices = new IndexBuffer(3 * present);
        int32_t* out = indices->GetIndices();
        for (int t = first; t <= last; ++t) {
            if (!IsPresent(t)) continue;
            for (int c = 0; c < 3; ++c)
                *out++ = m_partIndex[size_t(m_indices[3 * size_t(t) + size_t(c)])];
        }
        for (const int32_t m : m_entered) m_partIndex[size_t(m)] = -1;
        m_entered.clear();
        vertexParts.push_back(vertices);
        indexParts.push_back(indices);
    }

private:
    const VertexBuffer& m_mesh;
    const int32_t* m_indices;
    // Mesh vertex -> part vertex, -1 while not in the part.
    std::vector<int32_t> m_partIndex;
    std::vector<int32_t> m_entered;
};

}  // namespace

bool Triangles::ArePartsCurrent() const {
    if (!m_partsBuilt) return false;
    if (m_partSelected) return true;
    return m_partVertices == IdOf(GetVertices()) && m_partIndices == IdOf(GetIndices());
}

void Triangles::DropParts() {
    m_partsBuilt = false;
    m_partVertexBuffers.clear();
    m_partIndexBuffers.clear();
}

int Triangles::GetPartQuantity() const {
    return ArePartsCurrent() ? int(m_partVertexBuffers.size()) : -1;
}

int Triangles::BuildParts(int vertexLimit) {
    if (ArePartsCurrent()) return int(m_partVertexBuffers.size());
    DropParts();
    m_partsBuilt = true;
    m_partVertices = IdOf(GetVertices());
    m_partIndices = IdOf(GetIndices());
    const VertexBuffer* mesh = GetVertices();
    if (!mesh || mesh->GetVertexQuantity() <= vertexLimit) return 0;
    const int limit = vertexLimit > 0 ? std::max(vertexLimit, 3) : vertexLimit;

    const IndexBuffer* indices = GetIndices();
    const int triangles = indices ? indices->GetIndexQuantity() / 3 : 0;
    PartBuilder part(*mesh, indices);
    int start = 0;
    // Present triangles wholly taken into the part being filled.
    int taken = 0;
    int t = 0;
    while (t < triangles) {
        if (!part.IsPresent(t)) {
            ++t;
            continue;
        }
        bool closed = false;
        for (int c = 0; c < 3 && !closed; ++c) {
            const int32_t m = indices->GetIndices()[3 * size_t(t) + size_t(c)];
            if (!part.Enter(m) || part.Size() != limit) continue;
            closed = true;
            const bool last = t == triangles - 1 && c == 2;
            if (last || taken == 0) {
                part.Close(start, t, m_partVertexBuffers, m_partIndexBuffers);
                if (last) return int(m_partVertexBuffers.size());
                start = t + 1;
                ++t;
            } else {
                // Triangle t starts the next part, from its first corner.
                part.Close(start, t - 1, m_partVertexBuffers, m_partIndexBuffers);
                start = t;
            }
            taken = 0;
        }
        if (!closed) {
            ++taken;
            ++t;
        }
    }
    part.Close(start, triangles - 1, m_partVertexBuffers, m_partIndexBuffers);
    return int(m_partVertexBuffers.size());
}

bool Triangles::SelectPart(int i) {
    if (i < 0) {
        if (!m_partSelected) return false;
        SetIndices(m_savedIndexBuffer);
        SetVertices(m_savedVertexBuffer);
        m_savedIndexBuffer = nullptr;
        m_savedVertexBuffer = nullptr;
        m_partSelected = false;
        return true;
    }
    if (!m_partsBuilt || i >= int(m_partVertexBuffers.size())) return false;
    // The first selection keeps the mesh, whichever part it names.
    if (!m_partSelected) {
        m_savedIndexBuffer = GetIndices();
        m_savedVertexBuffer = GetVertices();
        m_partSelected = true;
    }
    SetIndices(m_partIndexBuffers[size_t(i)]);
    SetVertices(m_partVertexBuffers[size_t(i)]);
    return true;
}

}  // namespace QOR

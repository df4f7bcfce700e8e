/*
 * Reads the index buffer as separate triangles, three indices each, and leaves the buffers
 * themselves to the Triangles base.
 */
#include "scene/TriMesh.h"

#include "graphics/IndexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TriMesh, "QOR.TriMesh", Triangles)
QOR_IMPLEMENT_FACTORY(TriMesh)
QOR_REGISTER_FACTORY(TriMesh)

TriMesh::TriMesh() { m_type = GT_TRIMESH; }

TriMesh::TriMesh(VertexBuffer* vertices, IndexBuffer* indices) : Triangles(vertices, indices) {
    m_type = GT_TRIMESH;
}

TriMesh::~TriMesh() = default;

int TriMesh::GetTriangleQuantity() const {
    const IndexBuffer* indices = GetIndices();
    return indices ? indices->GetIndexQuantity() / 3 : 0;
}

bool TriMesh::GetTriangle(int i, int& i0, int& i1, int& i2) const {
    // A missing index buffer gives a quantity of 0, so every i is refused before the pointer is
    // used.
    if (i < 0 || i >= GetTriangleQuantity()) return false;
    // Read through a constant buffer: writable access would count as a change.
    const IndexBuffer* indices = GetIndices();
    // With 8 indices there are two triangles: triangle 1 starts at index 3, and indices 6 and 7
    // are not reached.
    const int32_t* index = indices->GetIndices() + 3 * size_t(i);
    i0 = index[0];
    i1 = index[1];
    i2 = index[2];
    // Unlike in TriStrip, a triangle that repeats an index still answers true.
    return true;
}

std::unique_ptr<StringTree> TriMesh::SaveStrings(const char*) const {
    return DumpOver(TYPE, GetName(), Triangles::SaveStrings(nullptr));
}

void TriMesh::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR

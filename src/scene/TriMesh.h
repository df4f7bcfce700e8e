// TriMesh: the indexed triangle list, the most common drawable of the system: every three
// consecutive indices of the index buffer form one triangle (a trailing one or two indices
// form none). Importers, standard meshes and text build their surfaces as triangle meshes.
//
// Record: the Triangles record with nothing added. Script class QOR.TriMesh (indexing only):
// TriMeshScript.cpp.
#pragma once

#include "scene/Triangles.h"

namespace QOR {

class TriMesh : public Triangles {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(TriMesh)

public:
    TriMesh();
    TriMesh(VertexBuffer* vertices, IndexBuffer* indices);
    ~TriMesh() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    // The index count / 3, rounded toward zero (0 without an index buffer).
    int GetTriangleQuantity() const override;
    // Indices 3i, 3i + 1 and 3i + 2.
    bool GetTriangle(int i, int& i0, int& i1, int& i2) const override;
};

}  // namespace QOR

// Triangles: the abstract geometry made of triangles; meshes, fans, strips and particles
// derive from it.
//
// Declared here with its triangle count, which the planar reflection and refraction atoms
// ask of their planes; triangle access, normals, tangents, its record and its script class
// follow with the meshes.
#pragma once

#include "scene/Geometry.h"

namespace QOR {

class Triangles : public Geometry {
    QOR_DECLARE_RTTI

public:
    ~Triangles() override;

    virtual int GetTriangleQuantity() const = 0;

protected:
    Triangles() = default;
    Triangles(VertexBuffer* vertices, IndexBuffer* indices) : Geometry(vertices, indices) {}
};

}  // namespace QOR

// Triangles: the abstract geometry made of triangles. Each concrete kind (meshes, fans,
// strips, particles) says how many triangles it has and which three vertices form triangle
// i; everything else is built on those two operations: model- and world-space triangles,
// smooth vertex normals, tangent frames for bump mapping and the coplanarity test.
//
// Triangle i is (i0, i1, i2) in that winding; its face normal is (P1 - P0) x (P2 - P0).
// A triangle whose indices leave the vertex buffer counts as absent everywhere here, so
// that a hostile index buffer is never read outside its vertices.
//
// Tangent frames travel in the vertex buffer's colour units: unit 0 (three channels) holds
// the unit tangent and unit 1 (three channels) the unit bitangent of each vertex.
// EnsureTangents lays the buffer out so and fills it for one texture unit; the frame is
// kept until the texture unit, the vertex or the index buffer changes, or UpdateMS reports
// changed vertex data.
//
// Record (after the Geometry record): the tangent unit (int32, from 4.10). Script class
// QOR.Triangles: TrianglesScript.cpp.
#pragma once

#include "math/Triangle3.h"
#include "scene/Geometry.h"

namespace QOR {

class Attributes;

class Triangles : public Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Triangles)

public:
    ~Triangles() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Link(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Geometry's update, after which the tangent frame counts as stale.
    void UpdateMS(bool normals = true) override;
    // Each vertex normal becomes the normalised sum of the unnormalised face normals of the
    // triangles that use it; nothing without normal channels.
    void UpdateModelNormals() override;

    // ---- Triangles' own operations -----------------------------------------------------

    virtual int GetTriangleQuantity() const = 0;
    // The vertex indices of triangle i; false, writing nothing, for i out of range.
    virtual bool GetTriangle(int i, int& i0, int& i1, int& i2) const = 0;
    // The tangent frame from the first two coordinates of a texture unit into colour units
    // 0 and 1; the layout must be the one EnsureTangents establishes.
    virtual void GenerateTangents(int unit);

    // GetTriangle with every index inside the vertex buffer.
    bool GetVertexTriangle(int i, int& i0, int& i1, int& i2) const;
    // The triangle's positions in model space / carried by World; false, writing nothing,
    // for a triangle that is absent.
    bool GetModelTriangle(int i, Triangle3f& triangle) const;
    bool GetWorldTriangle(int i, Triangle3f& triangle) const;
    // Whether the first world triangles of both lie in the same oriented plane.
    bool IsCoplanarWith(const Triangles* other) const;
    // Adds three normal channels when the layout has none, then UpdateModelNormals.
    void GenerateNormals();
    // Normals, colour units 0 and 1 of three channels and the frame of the unit, unless they
    // are current; false (nothing changed) unless the unit has exactly two channels.
    bool EnsureTangents(int unit);
    int32_t GetTangentUnit() const { return m_tangentUnit; }

protected:
    Triangles() = default;
    Triangles(VertexBuffer* vertices, IndexBuffer* indices) : Geometry(vertices, indices) {}

private:
    // Replaces the vertex buffer by one of the layout, carrying the channels over.
    void Relayout(const Attributes& layout);
    // The buffers the tangent frame was computed for.
    void KeyTangents();
    bool AreTangentsCurrent(int unit) const;

    int32_t m_tangentUnit = -1;
    uint32_t m_tangentVertices = 0;
    uint32_t m_tangentIndices = 0;
};

}  // namespace QOR

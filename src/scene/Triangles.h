// Triangles: the abstract geometry made of triangles. Each concrete kind (meshes, fans,
// strips, particles) says how many triangles it has and which three vertices form triangle
// i; everything else is built on those two operations: model- and world-space triangles,
// smooth vertex normals, tangent frames for bump mapping, the coplanarity test, the parts
// a renderer draws one by one under its vertex limit, the welding and unsharing of
// vertices, and generated texture-coordinate atlases.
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
// Parts (TriangleParts.cpp): a renderer whose device takes fewer vertices per draw than the
// mesh has asks for parts once and draws them by selecting each in turn; a part is a
// vertex and an index buffer of its own covering a run of consecutive triangles. The part
// set follows the mesh: it is made again when the buffers are replaced or UpdateMS reports
// changed vertex data. Parts are neither streamed nor cloned.
//
// The triangle tree (TriangleTree) is made on first request and again whenever the vertex or
// index buffer has been replaced or changed since; it is neither streamed nor cloned.
//
// Welding and unsharing (TriangleWeld.cpp) rebuild the buffers; texture-coordinate atlases
// (TriangleAtlas.cpp) unshare, write one texture unit per triangle, pack through the
// RectanglePacker hook and weld again. A triangle list is rebuilt triangle by triangle;
// fans and strips, whose triangles share index slots, keep their slots and have each one
// renumbered (they cannot give a triangle vertices of its own: unsharing and the atlases
// refuse them).
//
// Record (after the Geometry record): the tangent unit (int32, from 4.10). Script class
// QOR.Triangles: TrianglesScript.cpp.
#pragma once

#include <memory>
#include <vector>

#include "math/Triangle3.h"
#include "scene/Geometry.h"

namespace QOR {

class Attributes;
class IndexBuffer;
class TriangleTree;
class VertexBuffer;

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
    // Merges the vertices that agree in every attribute within the tolerance (positions
    // hashed to 2^-23, normals to 1/1000: only vertices of one hash bucket are compared),
    // averaging what they carry; vertices no triangle uses disappear.
    virtual void WeldVertices(float tolerance);
    // Gives every triangle of a list three vertices of its own.
    virtual void UnshareVertices();
    // Merges vertices by position (closer than the tolerance, or equal when it is 0 or
    // less) into a layout of positions and smooth normals only.
    virtual void WeldPositions(float tolerance);

    // Box projection / planar charts into the first two channels of a texture unit, in
    // the space of the selector (0 local, 1 world, else model), packed into the unit square
    // when a packer is installed. False for a mesh they cannot map (no positions, a unit
    // of fewer than two channels, a fan or strip); else the packer's answer, or true.
    bool ProjectTCoords(int unit, int space, bool square, bool useLarger) override;
    bool UnwrapTCoords(int unit, int space) override;

    // GetTriangle with every index inside the vertex buffer.
    bool GetVertexTriangle(int i, int& i0, int& i1, int& i2) const;
    // The triangle's positions in model space / carried by World; false, writing nothing,
    // for a triangle that is absent.
    bool GetModelTriangle(int i, Triangle3f& triangle) const;
    bool GetWorldTriangle(int i, Triangle3f& triangle) const;
    // The tree of the model-space triangles as they are now (made again after a change).
    const TriangleTree& GetTriangleTree();
    // Whether the first world triangles of both lie in the same oriented plane.
    bool IsCoplanarWith(const Triangles* other) const;
    // Adds three normal channels when the layout has none, then UpdateModelNormals.
    void GenerateNormals();
    // Normals, colour units 0 and 1 of three channels and the frame of the unit, unless they
    // are current; false (nothing changed) unless the unit has exactly two channels.
    bool EnsureTangents(int unit);
    int32_t GetTangentUnit() const { return m_tangentUnit; }

    // ---- Parts under a vertex limit (TriangleParts.cpp) ------------------------------------

    // The part count: 0 when the mesh has no more vertices than the limit; computed once
    // for the current buffers, so a later call with another limit answers the same. Limits
    // 1 and 2 count as 3 (a part holds at least a triangle); 0 or less makes one part.
    int BuildParts(int vertexLimit);
    // -1 until parts are built for the current buffers, else the part count.
    int GetPartQuantity() const;
    // Part i's buffers become the geometry's (the mesh's are kept on the first selection);
    // -1 puts the mesh's back. False, changing nothing, for a part that does not exist or
    // -1 with nothing selected.
    bool SelectPart(int i);

protected:
    Triangles();
    Triangles(VertexBuffer* vertices, IndexBuffer* indices);

protected:
    // Positions and normals of at least three channels.
    bool HasThreeChannelNormals() const;
    // Whether the index buffer is a triangle list (three slots per triangle).
    bool IsTriangleList() const { return m_type == GT_TRIMESH; }

private:
    // A chart of the planar unwrapping: triangles with the edges still open (bit k: edge k,
    // from corner k to corner k + 1 mod 3).
    struct ChartEntry {
        int32_t Triangle;
        int32_t OpenEdges;
    };
    using Chart = std::vector<ChartEntry>;
    using ChartGroup = std::vector<Chart>;

    // Replaces the vertex buffer by one of the layout, carrying the channels over.
    void Relayout(const Attributes& layout);
    // Whether the atlases can write the unit (logged when not).
    bool CanMapTCoords(int unit, const char* pass) const;
    // Whether triangles a and b share an open edge in opposite directions (exact positions)
    // and face the same way; the edges in a and b.
    bool FindSharedEdge(int a, int b, int openA, int openB, const std::vector<Vector3f>& normals,
                        int& edgeA, int& edgeB) const;
    // Moves the target chart onto the source across the shared edge and takes the source in.
    void MergeCharts(ChartGroup& group, int target, int source, int a, int b, int edgeA, int edgeB,
                     int unit);
    bool MergeGroupCharts(ChartGroup& group, const std::vector<Vector3f>& normals, int unit);
    // The parts were made from the buffers in place (or a part is selected).
    bool ArePartsCurrent() const;
    void DropParts();
    // The buffers the tangent frame was computed for.
    void KeyTangents();
    bool AreTangentsCurrent(int unit) const;

    int32_t m_tangentUnit = -1;
    uint32_t m_tangentVertices = 0;
    uint32_t m_tangentIndices = 0;

    bool m_partsBuilt = false;
    bool m_partSelected = false;
    // The buffers the parts were made from.
    uint32_t m_partVertices = 0;
    uint32_t m_partIndices = 0;
    std::vector<ObjectPointer<VertexBuffer>> m_partVertexBuffers;
    std::vector<ObjectPointer<IndexBuffer>> m_partIndexBuffers;
    ObjectPointer<VertexBuffer> m_savedVertexBuffer;
    ObjectPointer<IndexBuffer> m_savedIndexBuffer;

    std::unique_ptr<TriangleTree> m_triangleTree;
};

}  // namespace QOR

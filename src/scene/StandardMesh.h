// StandardMesh: the generator of the standard shapes as triangle meshes: rectangle, disk,
// box, sphere, torus and cylinder, the five regular polyhedra inscribed in the unit sphere,
// and the sphere of a subdivided icosahedron that the renderers draw (StandardPolyhedra.cpp). A generator is set up once with the vertex layout of its
// meshes, an "inside" flag that turns the curved shapes and the box so that they are seen
// from within (normals inward, windings reversed), and a transformation applied to every
// vertex it makes. Bound builds its box with it and scripts reach it as QOR.StandardMesh.
//
// Vertex buffers take the generator's layout (all channels zero at first); normals are
// written only when the layout has them; texture coordinates (u, v) go into every texture
// unit that has channels, as many of the two as the unit holds. Triangles are
// counterclockwise seen from the side the shape faces.
//
// The polyhedra take normals along their positions and spherical texture coordinates
// (u from the angle about z, v from the angle to +z) from the unit solid before the
// transformation; "inside" reverses their windings but keeps the normals outward. The
// subdivided icosahedron ignores the layout's texture units, the transformation and
// "inside": it welds its vertices by position into positions and normals.
//
// Sample counts are checked: a count below a shape's smallest meaningful value, or one that
// makes more than MAX_ELEMENTS vertices or triangles, makes no mesh and logs why. The
// smallest values: Rectangle 2 by 2; Disk 2 shells, 1 radial sample; Sphere 3 z samples;
// Torus 1 by 1; open Cylinder 2 axis samples, closed Cylinder 4; every radial count 1.
//
// Not an engine object: no factory, no record, no reference count; each shape is a new mesh
// the caller holds. Script class: StandardMeshScript.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/Attributes.h"
#include "math/Transformation.h"
#include "object/ObjectPointer.h"
#include "scene/ScriptAddressBox.h"

namespace QOR {

class IndexBuffer;
class TriMesh;
class VertexBuffer;

class StandardMesh {
public:
    // Vertices or triangles a shape may make.
    static constexpr int64_t MAX_ELEMENTS = int64_t(1) << 24;

    explicit StandardMesh(const Attributes& attributes, bool inside = false,
                          const Transformation* transformation = nullptr);
    StandardMesh(const StandardMesh&) = delete;
    StandardMesh& operator=(const StandardMesh&) = delete;
    // Empties the script box that still points here.
    virtual ~StandardMesh();
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    void SetTransformation(const Transformation& transformation) {
        m_transformation = transformation;
    }
    // The generator's own transformation (scripts change it through a reference).
    Transformation& GetTransformation() { return m_transformation; }
    const Attributes& GetAttributes() const { return m_attributes; }
    bool IsInside() const { return m_inside; }

    // Each answers a new mesh, or null for counts it refuses.
    ObjectPointer<TriMesh> Rectangle(int xSamples, int ySamples, float xExtent, float yExtent);
    ObjectPointer<TriMesh> Disk(int shellSamples, int radialSamples, float radius);
    // With both out-pointers the buffers are handed back there and no mesh is made (null).
    ObjectPointer<TriMesh> Box(float xExtent, float yExtent, float zExtent, bool weld,
                               ObjectPointer<VertexBuffer>* outVertices = nullptr,
                               ObjectPointer<IndexBuffer>* outIndices = nullptr);
    ObjectPointer<TriMesh> Sphere(int zSamples, int radialSamples, float radius);
    ObjectPointer<TriMesh> Torus(int circleSamples, int radialSamples, float outerRadius,
                                 float innerRadius);
    ObjectPointer<TriMesh> Cylinder(int axisSamples, int radialSamples, float radius, float height,
                                    bool open);
    ObjectPointer<TriMesh> Tetrahedron();
    ObjectPointer<TriMesh> Hexahedron();
    ObjectPointer<TriMesh> Octahedron();
    ObjectPointer<TriMesh> Dodecahedron();
    ObjectPointer<TriMesh> Icosahedron();
    // n subdivisions of every edge (below 1 counts as 1), on the sphere of the radius.
    ObjectPointer<TriMesh> SubdividedIcosahedron(int subdivisions, float radius);

    // Why counts are refused ("" when they are not): the shape's name followed by the rule.
    static std::string CheckRectangle(int xSamples, int ySamples);
    static std::string CheckDisk(int shellSamples, int radialSamples);
    static std::string CheckSphere(int zSamples, int radialSamples);
    static std::string CheckTorus(int circleSamples, int radialSamples);
    static std::string CheckCylinder(int axisSamples, int radialSamples, bool open);
    static std::string CheckSubdividedIcosahedron(int subdivisions);

    // ---- Script binding (StandardMeshScript.cpp) ----------------------------------------

    static const AddressScriptClass SCRIPT_CLASS;
    static bool RegisterClass(VirtualMachine* machine);
    static StandardMesh* FromLua(lua_State* state, int index);
    ScriptAddressBox& ScriptBox() { return m_scriptBox; }

private:
    struct Buffers;

    // The sphere's vertices and triangles in model space (before the transformation).
    void BuildSphere(Buffers& buffers, int zSamples, int radialSamples, float radius);
    // Positions (and normals, turned and renormalised) through the transformation.
    void TransformVertices(VertexBuffer& vertices) const;
    void SetTCoords(VertexBuffer& vertices, int i, float u, float v) const;
    void SetNormal(VertexBuffer& vertices, int i, const Vector3f& normal) const;
    // Vertex `to` takes the position and normal of vertex `from`, and coordinates of its own.
    void RepeatVertex(VertexBuffer& vertices, int from, int to, float u, float v) const;
    // Swaps the second and third index of each of the first `triangles` triangles.
    static void ReverseWinding(IndexBuffer& indices, int triangles);
    // A polyhedron of unit positions and counterclockwise triangles.
    ObjectPointer<TriMesh> Polyhedron(int vertexCount, const Vector3f* positions, int triangleCount,
                                      const int (*triangles)[3]);
    // With normal channels, every normal is its vertex's position.
    void CopyPositionsToNormals(VertexBuffer& vertices) const;
    // Every texture unit with channels takes the spherical coordinates of the position.
    void SetSphericalTexCoords(VertexBuffer& vertices) const;

    Attributes m_attributes;
    Transformation m_transformation;
    bool m_inside;
    ScriptAddressBox m_scriptBox;
};

}  // namespace QOR

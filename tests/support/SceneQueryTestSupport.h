// Test support for the scene queries: triangle meshes from literal positions and indices,
// the usual vertex layout, the triangles a mesh draws, box meshes placed in a scene, cameras
// aimed at a point, and the alpha state that makes a geometry transparent.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/Camera.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"

namespace QOR::Test {

// Positions, normals and one texture unit of two channels.
inline Attributes FullLayout() {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    return attributes;
}

// The positions of every triangle that a mesh has, in order.
inline std::vector<std::vector<Vector3f>> ModelTriangles(const Triangles& mesh) {
    std::vector<std::vector<Vector3f>> triangles;
    for (int t = 0; t < mesh.GetTriangleQuantity(); ++t) {
        Triangle3f triangle;
        if (mesh.GetModelTriangle(t, triangle))
            triangles.push_back({triangle.V[0], triangle.V[1], triangle.V[2]});
    }
    return triangles;
}

// A vertex buffer of positions (and of the given texture units of two channels each).
inline ObjectPointer<VertexBuffer> MakeVertices(const std::vector<Vector3f>& positions,
                                                bool normals = false, int tcoordUnits = 0) {
    Attributes attributes;
    attributes.SetPChannels(3);
    if (normals) attributes.SetNChannels(3);
    for (int unit = 0; unit < tcoordUnits; ++unit) attributes.SetTChannels(unit, 2);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, int(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) {
        float* p = vertices->Position3(int(i));
        p[0] = positions[i].x;
        p[1] = positions[i].y;
        p[2] = positions[i].z;
    }
    return vertices;
}

inline ObjectPointer<IndexBuffer> MakeIndices(const std::vector<int>& indices) {
    ObjectPointer<IndexBuffer> buffer = new IndexBuffer(int(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i) buffer->GetIndices()[i] = indices[i];
    return buffer;
}

inline ObjectPointer<TriMesh> MakeTriMesh(const std::vector<Vector3f>& positions,
                                          const std::vector<int>& indices, bool normals = false,
                                          int tcoordUnits = 0) {
    return new TriMesh(MakeVertices(positions, normals, tcoordUnits), MakeIndices(indices));
}

// The welded box mesh of half-sizes `extents` with its local placement at `center`.
inline ObjectPointer<TriMesh> MakeBoxAt(const Vector3f& center, const Vector3f& extents,
                                        const std::string& name = "") {
    Attributes positions;
    positions.SetPChannels(3);
    StandardMesh generator(positions);
    ObjectPointer<TriMesh> box = generator.Box(extents.x, extents.y, extents.z, true);
    box->Local.SetTranslate(center);
    box->SetName(name);
    return box;
}

// A camera at the eye looking at the target, up as close to `up` as the view allows; a
// perspective one of 90 degrees, or an orthographic one of the given half-size.
inline ObjectPointer<Camera> MakeCamera(const Vector3f& eye, const Vector3f& target,
                                        bool perspective = true, float nearDistance = 1.0f,
                                        float farDistance = 100.0f,
                                        const Vector3f& up = Vector3f(0.0f, 1.0f, 0.0f),
                                        float halfSize = 5.0f) {
    ObjectPointer<Camera> camera = new Camera(perspective);
    Vector3f view = target - eye;
    view.Normalize();
    const Vector3f d = -view;
    Vector3f r = up.Cross(d);
    r.Normalize();
    const Vector3f u = d.Cross(r);
    camera->SetFrame(eye, d, u, r, false);
    if (perspective) {
        camera->SetFrustum(90.0f, 1.0f, nearDistance, farDistance, false);
    } else {
        camera->SetFrustumExtents(-halfSize, halfSize, -halfSize, halfSize, nearDistance,
                                  farDistance, false);
    }
    return camera;
}

// An alpha state with blending and alpha test as given.
inline ObjectPointer<AlphaState> MakeAlpha(bool blend, bool test) {
    ObjectPointer<AlphaState> alpha = new AlphaState;
    alpha->BlendEnabled = blend;
    alpha->TestEnabled = test;
    return alpha;
}

}  // namespace QOR::Test

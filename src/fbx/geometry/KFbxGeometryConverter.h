// KFbxGeometryConverter: the toolkit's geometry conversion service. Triangulation turns a
// mesh into one of triangles: each polygon of n corners becomes n - 2 triangles (the fixed
// corner pattern for a convex polygon, ear clipping for a simple concave one; see
// KFbxPolygonTriangulation.h), and every layer element and the edge list follow the polygons
// to their triangles; edge smoothing becomes per-polygon smoothing groups on the way. A node's
// geometry can be replaced by its triangulation, with the shape animation handed over.
//
// The converter keeps no state between calls; what it creates belongs to its manager.
#pragma once

namespace QOR::Fbx {

class KFbxGeometry;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;

class KFbxGeometryConverter {
public:
    explicit KFbxGeometryConverter(KFbxSdkManager* manager) : mManager(manager) {}

    // A new mesh (the manager's; the caller attaches or destroys it) holding the mesh
    // triangulated; the mesh itself reads as before. Polygons of fewer than three corners are
    // left out, with a warning. status is true unless the mesh could not be made.
    KFbxMesh* TriangulateMesh(KFbxMesh* mesh, bool* status = nullptr);
    // Replaces the node's mesh by its triangulation and destroys the mesh. False, nothing
    // changed, for a node without a mesh (NURBS and patches are not converted here).
    bool TriangulateInPlace(KFbxNode* node);
    // The fixed corner pattern of an n-gon: 3 x (n - 2) corners, (0, 1, 2) for n <= 3.
    static void ComputeTriangleCorners(int* corners, int n);
    // The smoothing element of the n-th layer that has one, from smooth edges to smoothing
    // groups per polygon; false (nothing changed) when it is missing, not by edge, not direct
    // or when 32 groups do not suffice.
    bool ConvertEdgeSmoothingToPolygon(KFbxMesh* mesh, int n);
    // The shape animation of the old geometry on every layer of every stack of the scene, or
    // the static weights where there is none, onto the new one.
    void CopyShapeChannelAnimation(KFbxScene* scene, KFbxGeometry* oldGeometry,
                                   KFbxGeometry* newGeometry);

    KFbxSdkManager* GetSdkManager() const { return mManager; }

private:
    KFbxSdkManager* mManager;
};

}  // namespace QOR::Fbx

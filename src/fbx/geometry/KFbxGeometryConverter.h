// KFbxGeometryConverter: the toolkit's geometry conversion service. Triangulation turns a
// mesh into one of triangles: each polygon of n corners becomes n - 2 triangles (the fixed
// corner pattern for a convex polygon, ear clipping for a simple concave one; see
// KFbxPolygonTriangulation.h), and every layer element and the edge list follow the polygons
// to their triangles; edge smoothing becomes per-polygon smoothing groups on the way. A node's
// geometry can be replaced by its triangulation, with the shape animation handed over.
//
// Surfaces (patches and NURBS) become meshes through the surface evaluators: a regular grid
// of samples with normals and texture coordinates, two triangles per cell, the shapes
// evaluated alike and the skin's clusters carried to the samples through the weights of the
// control points on them. The two NURBS surface classes convert into each other, exchanging
// U and V (and re-indexing what is stored per control point) as their flags ask. Per-point
// data can also be split per polygon vertex, and polygon smoothing groups turned into edge
// smoothing.
//
// The converter keeps no state between calls; what it creates belongs to its manager. A
// surface that cannot be evaluated (damaged knots, counts or steps) gives no mesh and a log
// line.
#pragma once

#include <vector>

namespace QOR::Fbx {

class KFBXSurfaceEvaluator;
class KFbxCluster;
class KFbxGeometry;
class KFbxMesh;
class KFbxNode;
class KFbxNurb;
class KFbxNurbsSurface;
class KFbxPatch;
class KFbxScene;
class KFbxSdkManager;
class KFbxWeightTable;

class KFbxGeometryConverter {
public:
    explicit KFbxGeometryConverter(KFbxSdkManager* manager) : mManager(manager) {}

    // A new mesh (the manager's; the caller attaches or destroys it) holding the mesh
    // triangulated; the mesh itself reads as before. Polygons of fewer than three corners are
    // left out, with a warning. status is true unless the mesh could not be made.
    KFbxMesh* TriangulateMesh(KFbxMesh* mesh, bool* status = nullptr);
    // Replaces the node's mesh, patch, NURBS or NURBS surface by its triangulation and
    // destroys it. False, nothing changed, for a node without one of them or when the
    // triangulation fails.
    bool TriangulateInPlace(KFbxNode* node);
    // A new mesh of the surface's sample grid (NULL, with a log line, when the surface cannot
    // be evaluated).
    KFbxMesh* TriangulatePatch(KFbxPatch* patch);
    KFbxMesh* TriangulateNurb(KFbxNurb* nurb);

    // ----- NURBS forms -----
    // A new copy (empty name) of the NURBS with U and V exchanged when exchange is set and the
    // skin's indices and the shapes re-indexed as the flags ask; NULL for NULL.
    KFbxNurb* ConvertToNurb(KFbxNurb* source, bool exchange, bool reindex);
    // The same for a NURBS surface (named like it); the two-dimensional curves of the nodes
    // connected to the copy exchange their first two coordinates, and the copy is connected
    // to the source's node so that it answers for it while written (destroy it after use).
    KFbxNurbsSurface* ConvertFromNurb(KFbxNurbsSurface* source, bool exchange, bool reindex);
    // A new KFbxNurb named like the surface: the surface with U and V exchanged (as is when
    // its normals are flipped), every weight 1.
    KFbxNurb* ConvertNurbsSurfaceToNurb(KFbxNurbsSurface* surface);
    // The node's NURBS surface replaced by its KFbxNurb (shape animation handed over) and
    // destroyed; false, nothing changed, for another attribute.
    bool ConvertNurbsSurfaceToNurbInPlace(KFbxNode* node);

    // ----- Per-point data -----
    // The smoothing element of the n-th layer that has one, from smoothing groups per polygon
    // to smooth (1) and hard (0) edges: an edge is smooth when the groups of its polygons
    // share a bit, or when no polygon has it. False (nothing changed) unless it is by polygon
    // and direct.
    bool ConvertPolygonSmoothingToEdge(KFbxMesh* mesh, int n);
    // Every polygon vertex gets a control point of its own (normals then by control point);
    // shapes and skin clusters follow. False (nothing changed) unless the mesh and each shape
    // have a normal element with one normal per polygon vertex and every shape has the mesh's
    // point count.
    bool SplitPointsPerPolygonVertex(KFbxMesh* mesh);
    // New clusters that carry the clusters, which bind control points of a geometry, onto the
    // destination side of the table (old points to new ones), in their order; the table is
    // normalised per destination.
    std::vector<KFbxCluster*> ReexpressClusters(const std::vector<KFbxCluster*>& clusters,
                                                KFbxWeightTable& table);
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
    // The mesh of an evaluator set up for the surface; NULL (logged) when it fails.
    KFbxMesh* TriangulateSurface(KFbxGeometry& surface, KFBXSurfaceEvaluator& evaluator, int uCount,
                                 int vCount);
    // U and V exchanged and the per-point data re-indexed on a copy of KFbxNurb or
    // KFbxNurbsSurface, as the flags ask.
    template <typename T> static void NormaliseDirections(T& copy, bool exchange, bool reindex);
    // The replacement takes the node's geometry's place and its shape animation.
    bool ReplaceGeometry(KFbxNode* node, KFbxGeometry* geometry, KFbxGeometry* replacement);

    KFbxSdkManager* mManager;
};

}  // namespace QOR::Fbx

// The per-point half of the geometry converter: clusters carried through a weight table,
// control points split per polygon vertex, and smoothing groups turned into edge smoothing.
#include <cmath>
#include <vector>

#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxWeightTable.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;
using W = KFbxWeightTable;

// The first layer's normal element when its direct array holds count normals.
KFbxLayerElementNormal* NormalsOfCount(const KFbxGeometryBase& geometry, int count) {
    // Returns null alike for a missing layer, a missing element and a count that differs, so
    // callers need a single test before they rely on one normal per item.
    KFbxLayer* layer = geometry.GetLayerOfType(0, E::KindNormal);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    return normals && normals->GetDirectArray().GetCount() == count ? normals : nullptr;
}

// Point k of the result is the old point of polygon vertex k (zero for a vertex outside the
// points).
void SplitPoints(KFbxGeometryBase& geometry, const int* vertices, int count) {
    const int points = geometry.GetControlPointsCount();
    // The old points are copied out before InitControlPoints resizes the array, because one old
    // point may be needed by several polygon vertices.
    std::vector<KFbxVector4> old(geometry.GetControlPoints(), geometry.GetControlPoints() + points);
    geometry.InitControlPoints(count);
    KFbxVector4* split = geometry.GetControlPoints();
    for (int k = 0; split && k < count; ++k)
        if (vertices[k] >= 0 && vertices[k] < points) split[k] = old[size_t(vertices[k])];
    // Point k now is polygon vertex k, so normals stored one per polygon vertex are already in
    // point order. Only the mapping mode has to change.
    if (KFbxLayerElementNormal* normals = NormalsOfCount(geometry, count))
        normals->SetMappingMode(E::MappingByControlPoint);
}

}  // namespace

// Chains two weight tables, cluster to old point and old point to new vertex, and sums the
// products per vertex. The new clusters are returned unattached, so the caller has to connect them
// to a skin. The table passed in is itself normalised by the call.
std::vector<KFbxCluster*> KFbxGeometryConverter::ReexpressClusters(
    const std::vector<KFbxCluster*>& clusters, KFbxWeightTable& table) {
    std::vector<KFbxCluster*> result;
    // The early return for an empty list also protects the read of clusters[0] further down.
    if (clusters.empty() || !mManager) return result;
    table.Normalize(W::eDESTINATION, true);
    const int points = table.GetCount(W::eSOURCE);
    const int vertices = table.GetCount(W::eDESTINATION);
    // Sources are the clusters and destinations the old points, so all the influences on one point
    // can be normalised together across clusters.
    KFbxWeightTable influences(int(clusters.size()), points);
    for (size_t c = 0; c < clusters.size(); ++c) {
        const int* indices = clusters[c]->GetControlPointIndices();
        const double* weights = clusters[c]->GetControlPointWeights();
        for (int i = 0; indices && i < clusters[c]->GetControlPointIndicesCount(); ++i)
            influences.Add(int(c), indices[i], weights[i]);
    }
    // The first cluster's link mode decides for the whole set. With eNORMALIZE the weights on each
    // old point are scaled here to total 1, for example 1 and 3 become 0.25 and 0.75, and the new
    // clusters are therefore marked eTOTAL1 below.
    const int linkMode = clusters[0]->GetLinkMode();
    if (linkMode == KFbxCluster::eNORMALIZE) influences.Normalize(W::eDESTINATION, true);

    std::vector<double> sums(static_cast<size_t>(vertices));
    for (size_t c = 0; c < clusters.size(); ++c) {
        const KFbxCluster& old = *clusters[c];
        KFbxCluster* cluster = KFbxCluster::Create(mManager, old.GetName());
        if (!cluster) continue;
        cluster->SetLink(old.GetLink());
        cluster->SetAssociateModel(old.GetAssociateModel());
        cluster->SetUserData(old.GetUserDataID().GetBuffer(), old.GetUserData().GetBuffer());
        cluster->SetLinkMode(linkMode == KFbxCluster::eNORMALIZE ? KFbxCluster::eTOTAL1 : linkMode);
        cluster->SetTransformMatrix(old.GetStoredTransformMatrix());
        cluster->SetTransformLinkMatrix(old.GetStoredTransformLinkMatrix());
        cluster->SetTransformAssociateModelMatrix(old.GetStoredTransformAssociateModelMatrix());
        // Vertex k: the sum over the old points j of |K(cluster, j) x W(j, k)|.
        sums.assign(sums.size(), 0.0);
        // An influence of 0.5 on an old point that reaches vertex k with weight 0.25 adds 0.125 to
        // sums[k]. Taking the absolute value means that negative products add up instead of
        // cancelling.
        for (int i = 0; i < influences.GetRelationCount(W::eSOURCE, int(c)); ++i) {
            const W::Relation* influence = influences.GetRelation(W::eSOURCE, int(c), i);
            for (int k = 0; k < table.GetRelationCount(W::eSOURCE, influence->mIndex); ++k) {
                const W::Relation* relation = table.GetRelation(W::eSOURCE, influence->mIndex, k);
                sums[size_t(relation->mIndex)] += std::fabs(influence->mWeight * relation->mWeight);
            }
        }
        // Vertices the cluster does not reach are left out, and the index list comes out ascending
        // without duplicates.
        for (int k = 0; k < vertices; ++k)
            if (sums[size_t(k)] != 0.0) cluster->AddControlPointIndex(k, sums[size_t(k)]);
        result.push_back(cluster);
    }
    return result;
}

bool KFbxGeometryConverter::SplitPointsPerPolygonVertex(KFbxMesh* mesh) {
    if (!mesh) return false;
    const int points = mesh->GetControlPointsCount();
    const int count = mesh->GetPolygonVertexCount();
    KFbxLayerElementNormal* normals = NormalsOfCount(*mesh, count);
    if (!normals) return false;
    // Every shape is checked before anything is modified, so a false return leaves both the mesh
    // and its shapes as they were.
    for (int s = 0; s < mesh->GetShapeCount(); ++s) {
        const KFbxShape* shape = mesh->GetShape(s);
        if (!shape || shape->GetControlPointsCount() != points || !NormalsOfCount(*shape, count))
            return false;
    }
    // A copy of the corner list is kept because the mesh, each shape and the weight table all need
    // the old indices, while the mesh's own list is renumbered at the end. For triangles (0, 1, 2)
    // and (0, 2, 3), four points become six, and new point 3 is a copy of old point 0.
    const std::vector<int> vertices(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + count);
    SplitPoints(*mesh, vertices.data(), count);
    for (int s = 0; s < mesh->GetShapeCount(); ++s)
        SplitPoints(*mesh->GetShape(s), vertices.data(), count);

    if (auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN))) {
        // The clusters are gathered first and removed afterwards, since removing them while
        // counting through the skin would shift the indices.
        std::vector<KFbxCluster*> clusters;
        for (int i = 0; i < skin->GetClusterCount(); ++i) clusters.push_back(skin->GetCluster(i));
        for (KFbxCluster* cluster : clusters) skin->RemoveCluster(cluster);
        // Each new point has exactly one old point with weight 1, so it takes over that point's
        // cluster weights.
        KFbxWeightTable table(points, count);
        for (int k = 0; k < count; ++k) table.Add(vertices[size_t(k)], k, 1.0);
        for (KFbxCluster* cluster : ReexpressClusters(clusters, table))
            skin->RootProperty.ConnectSrcObject(cluster);
        // The old clusters may go only now, after ReexpressClusters has read their links, matrices
        // and weights.
        for (KFbxCluster* cluster : clusters) cluster->Destroy(false, false);
    }
    int* corners = mesh->GetPolygonVertices();
    for (int k = 0; k < count; ++k) corners[k] = k;
    return true;
}

bool KFbxGeometryConverter::ConvertPolygonSmoothingToEdge(KFbxMesh* mesh, int n) {
    KFbxLayer* layer = mesh ? mesh->GetLayerOfType(n, E::KindSmoothing) : nullptr;
    KFbxLayerElementSmoothing* smoothing = layer ? layer->GetSmoothing() : nullptr;
    if (!smoothing || smoothing->GetMappingMode() != E::MappingByPolygon ||
        smoothing->GetReferenceMode() != E::ReferenceDirect)
        return false;
    // The result is stored per edge, so the mesh needs an edge list before the adjacency is
    // computed.
    if (mesh->GetMeshEdgeCount() == 0) mesh->BuildMeshEdgeArray();
    KFbxMeshAdjacency adjacency;
    mesh->ComputeEdgeAdjacency(adjacency);
    auto& values = smoothing->GetDirectArray();
    const int edges = mesh->GetMeshEdgeCount();
    std::vector<int> smooth(size_t(edges), 1);
    // The polygons of edge e lie between offsets e and e + 1, and the second loop condition keeps
    // that second read inside the array.
    for (int e = 0; e < edges && size_t(e) + 1 < adjacency.mEdgeToPolygonOffsets.size(); ++e) {
        const int first = adjacency.mEdgeToPolygonOffsets[size_t(e)];
        const int end = adjacency.mEdgeToPolygonOffsets[size_t(e) + 1];
        if (first == end) continue;
        // The mask starts with all bits set and keeps those common to every polygon on the edge.
        // Groups 3 and 6 leave 2, which is smooth; groups 1 and 2 leave 0, which is hard. An edge
        // with one polygon is smooth when that polygon's group is not 0.
        int mask = ~0;
        for (int i = first; i < end; ++i)
            mask &= values.GetAt(adjacency.mEdgeToPolygons[size_t(i)]);
        smooth[size_t(e)] = mask != 0 ? 1 : 0;
    }
    smoothing->SetMappingMode(E::MappingByEdge);
    // The array still held the polygon groups until here, which is why the edge results were
    // collected in a separate vector first.
    values.Clear();
    values.Resize(edges);
    if (int* items = values.GetLocked(KFbxLayerElementArray::LockReadWrite)) {
        for (int e = 0; e < edges; ++e) items[e] = smooth[size_t(e)];
        values.Release(&items);
    }
    return true;
}

}  // namespace QOR::Fbx

// The surface half of the geometry converter: the direction-normalising copies of the two
// NURBS classes, the NURBS surface to KFbxNurb conversion, and the triangulation of patches
// and NURBS through the surface evaluators.
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "fbx/core/KFbxLogMsg.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceEvaluator.h"
#include "fbx/geometry/KFbxWeightTable.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// The query asks for skins only, which is what makes the static cast valid. The result is null
// when the geometry has no skin.
KFbxSkin* FirstSkin(const KFbxGeometry& geometry) {
    return static_cast<KFbxSkin*>(geometry.GetDeformer(0, KFbxDeformer::eSKIN));
}

// Returns a snapshot of the pointers, so callers can alter the skin while walking the list. A null
// skin gives an empty list.
std::vector<KFbxCluster*> ClustersOf(const KFbxSkin* skin) {
    std::vector<KFbxCluster*> clusters;
    for (int i = 0; skin && i < skin->GetClusterCount(); ++i)
        clusters.push_back(skin->GetCluster(i));
    return clusters;
}

// Point (u, v) moves from v x nU + u to u x nV + v.
void TransposePoints(KFbxVector4* points, int count, int nU, int nV) {
    // The product is formed in 64 bits so that large counts cannot overflow and match by accident.
    // Points that do not fill the grid exactly are left in place.
    if (!points || nU <= 0 || nV <= 0 || (long long)nU * nV != count) return;
    // The reordering reads from a copy because writing in place would overwrite points still to be
    // moved. With nU = 3 and nV = 2, point (2, 0) moves from index 2 to index 4.
    const std::vector<KFbxVector4> old(points, points + count);
    for (int v = 0; v < nV; ++v)
        for (int u = 0; u < nU; ++u) points[u * nV + v] = old[size_t(v) * nU + u];
}

// The shape point i x A + j takes the old point j x B + i.
void TransposeShape(KFbxShape* shape, int a, int b) {
    KFbxVector4* points = shape ? shape->GetControlPoints() : nullptr;
    // Unlike TransposePoints, a shape may hold more points than the grid. The surplus stays where
    // it is.
    if (!points || a <= 0 || b <= 0 || (long long)a * b > shape->GetControlPointsCount()) return;
    const std::vector<KFbxVector4> old(points, points + a * b);
    for (int i = 0; i < b; ++i)
        for (int j = 0; j < a; ++j) points[i * a + j] = old[size_t(j) * b + i];
}

void SetWeightsToOne(KFbxVector4* items, int count) {
    // The fourth component is where the NURBS code reads a point's weight, so setting it to 1
    // makes the point unweighted.
    for (int i = 0; items && i < count; ++i) items[i][3] = 1.0;
}

// The fourth component of every normal of the first layer that has normals.
void SetNormalWeightsToOne(KFbxGeometryBase& geometry) {
    KFbxLayer* layer = geometry.GetLayerOfType(0, E::KindNormal);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals) return;
    auto& direct = normals->GetDirectArray();
    const int count = direct.GetCount();
    // The items are written only under a lock that was granted, and the lock is released straight
    // after.
    if (KFbxVector4* items = direct.GetLocked(KFbxLayerElementArray::LockReadWrite)) {
        SetWeightsToOne(items, count);
        direct.Release(&items);
    }
}

void LogSurfaceFailure(const KFbxGeometry& surface, const char* reason) {
    // Logging is best effort: without a message object the failure goes unreported, and the
    // callers still return null.
    KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Warning");
    if (!message) return;
    message
        ->SetAttribute(KFbxLogMsg::RAW_MESSAGE,
                       "Surface \"{surface}\" cannot be triangulated: {reason}.")
        .SetAttribute(KFbxLogMsg::MESSAGE_ID, "SurfaceTriangulationFailed")
        .SetAttribute("surface", surface.GetName())
        .SetAttribute("reason", reason);
    surface.EmitMessage(message);
}

// Two triangles per cell, row by row, each cell with its four texture coordinates: vertex
// (c, r) is point r x nU + c at (c / du, r / dv). A closed direction adds the cells that join
// its last samples to its first, whose coordinate is 1 on the joining side. The UV element is
// the diffuse one of the first layer with UVs, else a new one in layer 0.
bool BuildGridTriangles(KFbxMesh& mesh, int nU, int nV, bool closedU, bool closedV) {
    KFbxLayer* layer = mesh.GetLayerOfType(0, E::KindUV);
    KFbxLayerElementUV* uvs = layer ? layer->GetUVs(E::KindDiffuse) : nullptr;
    if (!uvs) {
        // Layer 0 is created only when the mesh has none, and the new UV element is then attached
        // to it.
        if (!mesh.GetLayer(0) && mesh.CreateLayer() < 0) return false;
        uvs = KFbxLayerElementUV::Create(&mesh, "");
        if (!uvs) return false;
        mesh.GetLayer(0)->SetUVs(uvs, E::KindDiffuse);
    }
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    uvs->SetReferenceMode(E::ReferenceIndexToDirect);
    auto& direct = uvs->GetDirectArray();
    // With nU = 4, an open direction has 3 columns and coordinates 0, 1/3, 2/3, 1. A closed one
    // has 4 columns in steps of 1/4, the last running from 3/4 to 1. An open direction with one
    // sample makes the divisor 0, but then there are no cells and nothing is divided.
    const double du = closedU ? nU : nU - 1;
    const double dv = closedV ? nV : nV - 1;
    const int columns = nU - 1 + (closedU ? 1 : 0);
    const int rows = nV - 1 + (closedV ? 1 : 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The remainders take effect only in the extra column or row of a closed direction,
            // where they lead back to sample 0.
            const int point[4] = {r * nU + c, r * nU + (c + 1) % nU, ((r + 1) % nV) * nU + c,
                                  ((r + 1) % nV) * nU + (c + 1) % nU};
            // Texture indices start after whatever the array already holds. Each cell adds its own
            // four coordinates, so the seam of a closed direction can use 1 on one side and 0 on
            // the other for the same point.
            const int first = direct.GetCount();
            direct.Add(KFbxVector2(c / du, r / dv));
            direct.Add(KFbxVector2((c + 1) / du, r / dv));
            direct.Add(KFbxVector2(c / du, (r + 1) / dv));
            direct.Add(KFbxVector2((c + 1) / du, (r + 1) / dv));
            // (a, d, b) and (b, d, e) of the corners a, b, d, e.
            const int triangles[2][3] = {{0, 2, 1}, {1, 2, 3}};
            // For nU = 3 the first cell has points 0, 1, 3 and 4 and gives the triangles (0, 3, 1)
            // and (1, 3, 4). Both run the same way round, so the winding is uniform over the grid.
            for (const auto& triangle : triangles) {
                mesh.BeginPolygon(-1, -1, -1, true);
                for (int corner : triangle) mesh.AddPolygon(point[corner], first + corner);
            }
        }
    }
    return true;
}

}  // namespace

// ----- NURBS forms -----

// The common step of ConvertToNurb and ConvertFromNurb on the copy (T: KFbxNurb or
// KFbxNurbsSurface).
template <typename T>
void KFbxGeometryConverter::NormaliseDirections(T& copy, bool exchange, bool reindex) {
    if (!exchange && !reindex) return;
    // The counts are read before the directions are exchanged, because the point and index
    // formulas below are written in terms of the old grid.
    const int nU = copy.GetUCount();
    const int nV = copy.GetVCount();
    if (exchange) {
        copy.ExchangeDirections();
        // The branch is compiled for KFbxNurb alone, so the other surface class need not have
        // these members.
        if constexpr (std::is_same_v<T, KFbxNurb>)
            std::swap(copy.mUMultiplicities, copy.mVMultiplicities);
        TransposePoints(copy.GetControlPoints(), copy.GetControlPointsCount(), nU, nV);
    }
    // Index v x nU + u becomes u x nV + v, the same move TransposePoints makes. With nU = 3 and nV
    // = 2, index 4 is (1, 1) and becomes 1 + 2 x 1 = 3. Weights stay beside their indices and need
    // no change. The test on nU prevents a division by zero.
    if (reindex && nU > 0) {
        for (KFbxCluster* cluster : ClustersOf(FirstSkin(copy))) {
            int* indices = cluster->GetControlPointIndices();
            for (int i = 0; indices && i < cluster->GetControlPointIndicesCount(); ++i)
                indices[i] = indices[i] / nU + nV * (indices[i] % nU);
        }
    }
    for (int s = 0; s < copy.GetShapeCount(); ++s)
        TransposeShape(copy.GetShape(s), copy.GetUCount(), copy.GetVCount());
}

KFbxNurb* KFbxGeometryConverter::ConvertToNurb(KFbxNurb* source, bool exchange, bool reindex) {
    if (!source || !mManager) return nullptr;
    KFbxNurb* copy = KFbxNurb::Create(mManager, "");
    if (!copy) return nullptr;
    // The copy is filled first, because NormaliseDirections works in place on the object it is
    // given.
    copy->Copy(*source);
    NormaliseDirections(*copy, exchange, reindex);
    return copy;
}

KFbxNurbsSurface* KFbxGeometryConverter::ConvertFromNurb(KFbxNurbsSurface* source, bool exchange,
                                                         bool reindex) {
    if (!source || !mManager) return nullptr;
    KFbxNurbsSurface* copy = KFbxNurbsSurface::Create(mManager, source->GetName());
    if (!copy) return nullptr;
    copy->Copy(*source);
    NormaliseDirections(*copy, exchange, reindex);
    if (exchange || reindex) {
        const int nodes = copy->RootProperty.GetSrcObjectCount(KFbxNode::ClassId);
        for (int i = 0; i < nodes; ++i) {
            auto* node =
                static_cast<KFbxNode*>(copy->RootProperty.GetSrcObject(KFbxNode::ClassId, i));
            KFbxNurbsCurve* curve = node->GetNurbsCurve();
            // Only curves of dimension 2 hold a pair of surface parameters per point, so a point
            // (0.2, 0.7) becomes (0.7, 0.2) to match the exchanged directions. Other curves are
            // left alone.
            if (!curve || curve->GetDimension() != 2) continue;
            KFbxVector4* points = curve->GetControlPoints();
            for (int p = 0; points && p < curve->GetControlPointsCount(); ++p)
                std::swap(points[p][0], points[p][1]);
        }
    }
    // Only the source's first node is used, and a source without a node leaves the copy
    // unconnected.
    if (KFbxNode* node = source->GetNode(0)) copy->RootProperty.ConnectDstObject(node);
    return copy;
}

KFbxNurb* KFbxGeometryConverter::ConvertNurbsSurfaceToNurb(KFbxNurbsSurface* surface) {
    if (!surface || !mManager) return nullptr;
    KFbxNurb* nurb = KFbxNurb::Create(mManager, surface->GetName());
    if (!nurb) return nullptr;
    KFbxNurbsSurface* from = surface;
    // Without flipped normals the data comes from a temporary exchanged copy; with them it comes
    // from the surface itself. The variable from therefore may or may not be the caller's object,
    // which matters when it is cleaned up below.
    if (!surface->GetFlipNormals()) from = ConvertFromNurb(surface, true, true);
    if (from) {
        // Form values 0 and 1 pass through unchanged and every other value becomes 2.
        auto form = [](int value) { return value == 0 || value == 1 ? value : 2; };
        nurb->SetOrder(from->GetUOrder(), from->GetVOrder());
        nurb->InitControlPoints(from->GetUCount(), form(from->GetUForm()), from->GetVCount(),
                                form(from->GetVForm()));
        // Taking the smaller of the two counts keeps the block copy inside both arrays, should the
        // new grid be sized differently from the source.
        const int points = nurb->GetControlPointsCount() < from->GetControlPointsCount()
                               ? nurb->GetControlPointsCount()
                               : from->GetControlPointsCount();
        if (points > 0)
            std::memcpy(static_cast<void*>(nurb->GetControlPoints()), from->GetControlPoints(),
                        sizeof(KFbxVector4) * size_t(points));
        nurb->CopyKnots(*from);
        nurb->SetStep(from->GetUStep(), from->GetVStep());
        nurb->SetApplyFlipU(from->GetApplyFlipU());
        nurb->SetApplyFlipV(from->GetApplyFlipV());
        nurb->CopyDeformers(from);
        nurb->CopyShapes(from);
        nurb->CopyLayers(from);
        nurb->CopyPivot(from);
    }
    // Only the temporary copy is destroyed, and only after its layers, shapes and deformers have
    // been taken over. The caller's surface is kept in either case.
    if (from && from != surface) from->Destroy(false, false);
    // This has to follow the block copy, which brings the surface's own weights along in the
    // fourth component.
    SetWeightsToOne(nurb->GetControlPoints(), nurb->GetControlPointsCount());
    return nurb;
}

bool KFbxGeometryConverter::ConvertNurbsSurfaceToNurbInPlace(KFbxNode* node) {
    KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    // The attribute type is checked before any conversion starts, so other geometry is refused
    // without creating anything.
    if (!geometry || geometry->GetAttributeType() != KFbxNodeAttribute::eNURBS_SURFACE)
        return false;
    KFbxNurbsSurface* surface = node->GetNurbsSurface();
    return surface && ReplaceGeometry(node, surface, ConvertNurbsSurfaceToNurb(surface));
}

// ----- Triangulation of surfaces -----

KFbxMesh* KFbxGeometryConverter::TriangulatePatch(KFbxPatch* patch) {
    if (!patch || !mManager) return nullptr;
    // The evaluator is chosen by the patch's type in each direction and lives for this call only.
    // It is deleted whether or not a mesh came out.
    KFBXSurfaceEvaluator* evaluator =
        KFBXSurfaceEvaluator::CreateForPatch(patch->GetPatchUType(), patch->GetPatchVType());
    if (!evaluator) return nullptr;
    evaluator->SetUClosed(patch->GetUClosed());
    evaluator->SetVClosed(patch->GetVClosed());
    evaluator->SetUStep(patch->GetUStep());
    evaluator->SetVStep(patch->GetVStep());
    KFbxMesh* mesh = TriangulateSurface(*patch, *evaluator, patch->GetUCount(), patch->GetVCount());
    KFbxDelete(evaluator);
    return mesh;
}

KFbxMesh* KFbxGeometryConverter::TriangulateNurb(KFbxNurb* nurb) {
    if (!nurb || !mManager) return nullptr;
    KFBXNURBSurfaceEvaluator* evaluator =
        KFBXNURBSurfaceEvaluator::CreateForNurb(nurb->GetUOrder(), nurb->GetVOrder());
    if (!evaluator) return nullptr;
    // Every form other than eOPEN counts as closed here, so the grid gets the extra cells that
    // join its last samples to its first.
    evaluator->SetUClosed(nurb->GetUForm() != KFbxNurbsGrid::eOPEN);
    evaluator->SetVClosed(nurb->GetVForm() != KFbxNurbsGrid::eOPEN);
    evaluator->SetUStep(nurb->GetUStep());
    evaluator->SetVStep(nurb->GetVStep());
    evaluator->SetArray(KFBXSurfaceEvaluator::eU_KNOTS, nurb->GetUKnotVector(),
                        nurb->GetStoredUKnotCount());
    evaluator->SetArray(KFBXSurfaceEvaluator::eV_KNOTS, nurb->GetVKnotVector(),
                        nurb->GetStoredVKnotCount());
    // The weights are gathered from the fourth component of the points into an array of their own.
    // The vector outlives the evaluator, which is deleted before the function returns.
    std::vector<double> weights(size_t(nurb->GetControlPointsCount()));
    const KFbxVector4* points = nurb->GetControlPoints();
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = points[i][3];
    evaluator->SetArray(KFBXSurfaceEvaluator::eWEIGHTS, weights.data(), int(weights.size()));
    KFbxMesh* mesh = TriangulateSurface(*nurb, *evaluator, nurb->GetUCount(), nurb->GetVCount());
    KFbxDelete(evaluator);
    return mesh;
}

KFbxMesh* KFbxGeometryConverter::TriangulateSurface(KFbxGeometry& surface,
                                                    KFBXSurfaceEvaluator& evaluator, int uCount,
                                                    int vCount) {
    // The evaluator is given a uCount by vCount grid, so a point array of another size is rejected
    // before it is handed over.
    if ((long long)uCount * vCount != surface.GetControlPointsCount()) {
        LogSurfaceFailure(surface, "its control points do not form its grid");
        return nullptr;
    }
    evaluator.SetControlPoints(surface.GetControlPoints(), uCount, vCount);
    // The grid counts are read only after the closure, steps, knots and control points have been
    // set on the evaluator.
    const int uGrid = evaluator.GetUGridCount();
    const int vGrid = evaluator.GetVGridCount();
    // The product is kept in 64 bits until it has passed the limit. The conversions of samples to
    // int further down come after that check.
    const long long samples = (long long)uGrid * vGrid;
    if (uGrid <= 0 || vGrid <= 0 || samples > KFBXSurfaceEvaluator::MAX_SAMPLES) {
        LogSurfaceFailure(surface, *evaluator.GetError() ? evaluator.GetError()
                                                         : "its grid of samples is empty or too "
                                                           "large");
        return nullptr;
    }
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
    if (!mesh) return nullptr;
    // Layers and pivot come from the surface, while points and normals are then replaced by the
    // evaluated samples.
    mesh->CopyLayers(&surface);
    mesh->CopyPivot(&surface);

    // The samples with their normals, and the weights of the surface's points on them.
    auto evaluateInto = [&](KFbxGeometryBase& target, KFbxWeightTable* table) {
        // Used for the mesh and again for each shape, so both get the same number of samples in
        // the same order. Points and normals are allocated first because the evaluator writes
        // directly into the target's arrays.
        target.InitControlPoints(int(samples));
        target.InitNormals(0);
        KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
        if (!target.GetNormals(&normals) || !target.GetControlPoints()) return false;
        const int normalCount = normals->GetCount();
        KFbxVector4* items = normals->GetLocked(KFbxLayerElementArray::LockReadWrite);
        evaluator.SetPointOutput(target.GetControlPoints(), int(samples));
        evaluator.SetNormalOutput(items, normalCount);
        // The normals stay locked while the evaluator writes to them and are released afterwards
        // even when the evaluation fails.
        const bool done = items && evaluator.Evaluate(table);
        if (items) normals->Release(&items);
        SetWeightsToOne(target.GetControlPoints(), target.GetControlPointsCount());
        SetNormalWeightsToOne(target);
        return done;
    };
    // Sources are the surface's control points and destinations the samples. Only the mesh's
    // evaluation fills the table; the shapes pass null because the table is needed once, for
    // moving the clusters.
    KFbxWeightTable table(surface.GetControlPointsCount(), int(samples));
    if (!evaluateInto(*mesh, &table)) {
        LogSurfaceFailure(
            surface, *evaluator.GetError() ? evaluator.GetError() : "its samples cannot be stored");
        // The unfinished mesh is destroyed here so that a failed evaluation leaves no stray object
        // with the manager.
        mesh->Destroy(false, false);
        return nullptr;
    }

    for (int s = 0; s < surface.GetShapeCount(); ++s) {
        KFbxShape* shape = surface.GetShape(s);
        // A shape whose point count differs from the surface's cannot be laid on the same grid and
        // is skipped, without failing the triangulation.
        if (!shape || shape->GetControlPointsCount() != surface.GetControlPointsCount()) continue;
        KFbxShape* clone = shape->CloneShape(nullptr, KFbxObject::eDeepClone);
        if (!clone) continue;
        // Pointing the evaluator at the shape's points keeps the knots, steps and closure, so
        // sample k of the shape matches sample k of the mesh.
        evaluator.SetControlPoints(shape->GetControlPoints(), uCount, vCount);
        // A clone that cannot be evaluated or added is destroyed, and the loop goes on with the
        // next shape.
        if (!evaluateInto(*clone, nullptr) || mesh->AddShape(clone, surface.GetShapeName(s)) < 0)
            clone->Destroy(false, false);
    }

    // The skin's clusters move from the surface's points to the samples.
    const std::vector<KFbxCluster*> clusters = ClustersOf(FirstSkin(surface));
    // Each skin is disconnected before it is destroyed, so that the query for skin 0 moves on to
    // the next one and the loop ends.
    while (KFbxDeformer* skin = mesh->GetDeformer(0, KFbxDeformer::eSKIN)) {
        mesh->RootProperty.DisconnectSrcObject(skin);
        skin->Destroy(false, false);
    }
    if (KFbxSkin* skin = FirstSkin(surface)) {
        // ReexpressClusters can use the table as filled by the mesh's evaluation, giving each
        // sample a blend of the cluster weights of the points that shape it.
        std::vector<KFbxCluster*> moved = ReexpressClusters(clusters, table);
        KFbxSkin* clone = KFbxCloneAs<KFbxSkin>(skin, nullptr, 0);
        for (KFbxCluster* cluster : moved) {
            // The new clusters have no owner skin yet. If the skin could not be cloned they are
            // destroyed one by one instead of being left behind.
            if (clone)
                clone->RootProperty.ConnectSrcObject(cluster);
            else
                cluster->Destroy(false, false);
        }
        if (clone) mesh->AddDeformer(clone);
    }

    // The triangles come last and use the evaluator's grid and closure, which must agree with the
    // order of the samples already stored as control points.
    if (!BuildGridTriangles(*mesh, uGrid, vGrid, evaluator.GetUClosed(), evaluator.GetVClosed())) {
        mesh->Destroy(false, false);
        return nullptr;
    }
    return mesh;
}

}  // namespace QOR::Fbx

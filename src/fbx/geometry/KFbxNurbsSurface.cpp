/*
 * Joins the grid state to the geometry base's control points, so that sizing, resetting and
 * copying a surface treat both together. InitControlPoints sizes knots and points in one call.
 * Copy relies on it between taking the settings and the knot values, and leaves the base's own
 * data to the last step.
 */
#include "fbx/geometry/KFbxNurbsSurface.h"

#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxNurbsSurface* KFbxNurbsSurface::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxNurbsSurface>(manager, name);
}

KFbxNurbsSurface* KFbxNurbsSurface::CloneNurbsSurface(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxNurbsSurface>(this, container, cloneType);
}

void KFbxNurbsSurface::Reset() {
    ResetGrid();
    mFlipNormals = false;
}

void KFbxNurbsSurface::Destruct(bool recursive, bool dependents) {
    Reset();
    KFbxGeometry::Destruct(recursive, dependents);
}

void KFbxNurbsSurface::InitControlPoints(int uCount, int uForm, int vCount, int vForm) {
    InitGrid(uCount, uForm, vCount, vForm);
    const int points = GridPointCount();
    KFbxGeometry::InitControlPoints(points < 0 ? 0 : points);
}

KFbxObject& KFbxNurbsSurface::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxNurbsSurface&>(source);
    Reset();
    CopySettings(other);
    // The orders must be in place by now: 4 open points of order 4 need 8 knots, but order 0 would
    // size only 4 and CopyKnots would drop the rest.
    InitControlPoints(other.GetUCount(), other.GetUForm(), other.GetVCount(), other.GetVForm());
    CopyKnots(other);
    mFlipNormals = other.mFlipNormals;
    // Index 0 is asked again because each disconnection shortens the list; a refused one ends the
    // loop, which would otherwise never finish.
    while (KFbxObject* node = RootProperty.GetSrcObject(KFbxNode::ClassId, 0))
        if (!RootProperty.DisconnectSrcObject(node)) break;
    const int nodes = other.RootProperty.GetSrcObjectCount(KFbxNode::ClassId);
    for (int i = 0; i < nodes; ++i) {
        KFbxObject* node = other.RootProperty.GetSrcObject(KFbxNode::ClassId, i);
        KFbxObject* clone = node ? node->Clone(nullptr, eDeepClone) : nullptr;
        if (clone && !RootProperty.IsConnectedSrcObject(clone))
            RootProperty.ConnectSrcObject(clone);
    }
    KFbxGeometry::Copy(source);
    return *this;
}

}  // namespace QOR::Fbx

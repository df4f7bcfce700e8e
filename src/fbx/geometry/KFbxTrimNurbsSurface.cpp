/*
 * Keeps the trim regions of a NURBS surface and passes control point and shape calls on to the
 * untrimmed surface. The boundaries are held as connected sources, while mRegions stores only the
 * position of each region's last boundary, so connection order and array have to agree.
 * BeginTrimRegion sets mNewRegion and the next AddBoundary uses it up; RebuildRegions derives the
 * array again from the outer flags of the connected boundaries. Copy adds clones through the same
 * AddBoundary path, but shares the untrimmed surface.
 */
#include "fbx/geometry/KFbxTrimNurbsSurface.h"

#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// A NULL boundary gives a default property, so callers need one IsValid test for both a missing
// boundary and a missing flag.
KFbxProperty OuterFlag(const KFbxBoundary* boundary) {
    return boundary ? boundary->FindProperty(KFbxBoundary::OUTER_BOUNDARY) : KFbxProperty();
}

void SetOuter(KFbxProperty& flag, bool outer) {
    const uint8_t value = outer ? 1 : 0;
    flag.Set(&value, eFbxBool);
}

int BoundarySourceCount(const KFbxObject& surface) {
    return surface.RootProperty.GetSrcObjectCount(KFbxBoundary::ClassId);
}

KFbxBoundary* BoundarySource(const KFbxObject& surface, int position) {
    // The range is tested here, so a position computed from mRegions can be passed without
    // comparing it with the connected sources first.
    if (position < 0 || position >= BoundarySourceCount(surface)) return nullptr;
    return static_cast<KFbxBoundary*>(
        surface.RootProperty.GetSrcObject(KFbxBoundary::ClassId, position));
}

}  // namespace

KFbxTrimNurbsSurface* KFbxTrimNurbsSurface::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxTrimNurbsSurface>(manager, name);
}

KFbxTrimNurbsSurface* KFbxTrimNurbsSurface::CloneTrimNurbsSurface(KFbxObject* container,
                                                                  int cloneType) const {
    return KFbxCloneAs<KFbxTrimNurbsSurface>(this, container, cloneType);
}

// ----- Regions and boundaries -----

int KFbxTrimNurbsSurface::GetBoundaryCount(int region) const {
    if (region < 0 || region >= mRegions.GetCount()) return -1;
    // Region 0 has no predecessor, so its count is its last position plus one. With mRegions = {2,
    // 4}, region 0 has 2 + 1 = 3 boundaries and region 1 has 4 - 2 = 2.
    return region == 0 ? mRegions[0] + 1 : mRegions[region] - mRegions[region - 1];
}

KFbxBoundary* KFbxTrimNurbsSurface::GetBoundary(int index, int region) const {
    if (region < 0 || region >= mRegions.GetCount() || index < 0 ||
        index >= GetBoundaryCount(region))
        return nullptr;
    // A region starts just after its predecessor's last boundary. With mRegions = {2, 4}, region 1
    // starts at 3, so its index 1 is the source at position 4.
    const int first = region == 0 ? 0 : mRegions[region - 1] + 1;
    return BoundarySource(*this, first + index);
}

bool KFbxTrimNurbsSurface::OpenRegion() {
    // The new region is empty at first, ending where the previous one ends; AddBoundary then
    // raises the value by one for the boundary it has connected.
    const int last = mRegions.GetCount() > 0 ? mRegions[mRegions.GetCount() - 1] : -1;
    return mRegions.Add(last) >= 0;
}

bool KFbxTrimNurbsSurface::AddBoundary(KFbxBoundary* boundary) {
    KFbxProperty outer = OuterFlag(boundary);
    // Both tests come before any change to the regions, so a refused boundary leaves mRegions and
    // mNewRegion as they were.
    if (!outer.IsValid() || !RootProperty.ConnectSrcObject(boundary)) return false;
    SetOuter(outer, mNewRegion);
    if (mNewRegion || mRegions.GetCount() == 0) {
        if (!OpenRegion()) return false;
        mNewRegion = false;
    }
    // Only the last region grows, which matches sources being appended. From {2}, one more
    // boundary gives {3}, or {2, 3} if it opened a region.
    ++mRegions[mRegions.GetCount() - 1];
    return true;
}

void KFbxTrimNurbsSurface::ClearBoundaries() {
    // Walks down from the last position, so a destroyed boundary that leaves the sources does not
    // shift those still to be visited.
    for (int i = BoundarySourceCount(*this) - 1; i >= 0; --i)
        BoundarySource(*this, i)->Destroy(false, false);
    mRegions.Clear();
}

void KFbxTrimNurbsSurface::RebuildRegions() {
    mRegions.Clear();
    // The last region's value, kept aside of the array (which is empty before the first).
    int last = -1;
    for (int i = 0; i < BoundarySourceCount(*this); ++i) {
        KFbxProperty outer = OuterFlag(BoundarySource(*this, i));
        if (!outer.IsValid()) continue;
        // A negative value means no region exists yet. Flags outer, inner, outer give Add(0), then
        // SetAt raises that entry to 1, then Add(2), so mRegions ends as {1, 2}.
        if (last < 0) {
            if (!outer.GetBoolValue()) SetOuter(outer, true);
            if (mRegions.Add(0) < 0) return;
            last = 0;
        } else if (outer.GetBoolValue()) {
            if (mRegions.Add(++last) < 0) return;
        } else {
            mRegions.SetAt(mRegions.GetCount() - 1, ++last);
        }
    }
}

KFbxNurbsSurface* KFbxTrimNurbsSurface::GetNurbsSurface() const {
    return static_cast<KFbxNurbsSurface*>(RootProperty.GetSrcObject(KFbxNurbsSurface::ClassId, 0));
}

KFbxObject& KFbxTrimNurbsSurface::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxTrimNurbsSurface&>(source);
    // The old boundaries and regions must go first, because AddBoundary counts on from the end of
    // mRegions.
    ClearBoundaries();
    KFbxGeometry::Copy(source);
    for (int region = 0; region < other.GetTrimRegionCount(); ++region) {
        // Makes the first clone of each source region open a region here and be marked outer; the
        // clones after it are marked inner.
        mNewRegion = true;
        for (int i = 0; i < other.GetBoundaryCount(region); ++i) {
            const KFbxBoundary* boundary = other.GetBoundary(i, region);
            KFbxBoundary* clone = boundary ? boundary->CloneBoundary(nullptr, eDeepClone) : nullptr;
            // A clone that AddBoundary refuses is destroyed here instead of being left without a
            // place in the regions.
            if (clone && !AddBoundary(clone)) clone->Destroy(false, false);
        }
    }
    // Takes the first untrimmed surface again and again until none is left. The break matters when
    // a disconnection is refused, since the same surface would come back forever.
    while (KFbxObject* surface = RootProperty.GetSrcObject(KFbxNurbsSurface::ClassId, 0))
        if (!RootProperty.DisconnectSrcObject(surface)) break;
    if (KFbxNurbsSurface* untrimmed = other.GetNurbsSurface())
        RootProperty.ConnectSrcObject(untrimmed);
    mFlipNormals = other.mFlipNormals;
    mRegions = other.mRegions;
    mNewRegion = true;
    return *this;
}

// ----- Forwarded to the untrimmed surface -----

KFbxNurbsSurface* KFbxTrimNurbsSurface::Untrimmed() const {
    KFbxNurbsSurface* surface = GetNurbsSurface();
    if (!surface) mError.SetCode(eUNKNOWN_ERROR);
    return surface;
}

int KFbxTrimNurbsSurface::GetControlPointsCount() const {
    // Uses GetNurbsSurface and not Untrimmed, so asking for the count without a surface leaves
    // mError alone.
    const KFbxNurbsSurface* surface = GetNurbsSurface();
    return surface ? surface->GetControlPointsCount() : 0;
}

KFbxVector4* KFbxTrimNurbsSurface::GetControlPoints() const {
    const KFbxNurbsSurface* surface = Untrimmed();
    return surface ? surface->GetControlPoints() : nullptr;
}

void KFbxTrimNurbsSurface::SetControlPointAndNormalAt(const KFbxVector4& point,
                                                      const KFbxVector4& normal, int index, bool) {
    if (KFbxNurbsSurface* surface = GetNurbsSurface())
        surface->SetControlPointAndNormalAt(point, normal, index, false);
}

int KFbxTrimNurbsSurface::AddShape(KFbxShape* shape, const char* name) {
    KFbxNurbsSurface* surface = Untrimmed();
    if (!surface) return -1;
    const int index = surface->AddShape(shape, name);
    KFbxNode* node = GetNode(0);
    if (index < 0 || !node) return -1;
    // The name is read back from the untrimmed surface, so the weight property follows the name
    // stored there for the shape.
    KFbxProperty weight = AddShapeWeight(surface->GetShapeName(index));
    KFbxScene* scene = node->GetScene();
    // Without a scene the count is 0 and no curve node is made; in the loop, a stack without a
    // layer is skipped.
    const int stacks = scene ? scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId) : 0;
    for (int s = 0; s < stacks; ++s) {
        KFbxObject* stack = scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, s);
        if (auto* layer = static_cast<KFbxAnimLayer*>(
                stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0)))
            weight.CreateCurveNode(layer);
    }
    return index;
}

void KFbxTrimNurbsSurface::ClearShape() {
    if (KFbxNurbsSurface* surface = Untrimmed()) surface->ClearShape();
}

int KFbxTrimNurbsSurface::GetShapeCount() const {
    const KFbxNurbsSurface* surface = Untrimmed();
    return surface ? surface->GetShapeCount() : 0;
}

KFbxShape* KFbxTrimNurbsSurface::GetShape(int index) const {
    const KFbxNurbsSurface* surface = Untrimmed();
    return surface ? surface->GetShape(index) : nullptr;
}

const char* KFbxTrimNurbsSurface::GetShapeName(int index) const {
    const KFbxNurbsSurface* surface = Untrimmed();
    return surface ? surface->GetShapeName(index) : nullptr;
}

KFbxAnimCurve* KFbxTrimNurbsSurface::GetShapeChannel(int index, KFbxAnimLayer* layer, bool create) {
    KFbxNurbsSurface* surface = Untrimmed();
    return surface ? surface->GetShapeChannel(index, layer, create) : nullptr;
}

}  // namespace QOR::Fbx

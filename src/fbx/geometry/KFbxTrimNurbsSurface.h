// KFbxTrimNurbsSurface: a NURBS surface (the untrimmed surface, its first KFbxNurbsSurface
// source, shared) cut by boundaries (its KFbxBoundary sources, in connection order) grouped
// into trim regions: each region is an outer boundary followed by the inner ones that cut
// holes into it. A region is stored as the position, among the boundaries, of its last
// boundary. The control points and shapes are those of the untrimmed surface: the queries
// forward to it (error 6 without one).
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxBoundary;
class KFbxNurbsSurface;

class KFbxTrimNurbsSurface : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxTrimNurbsSurface];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxTrimNurbsSurface* Create(KFbxSdkManager* manager, const char* name);
    KFbxTrimNurbsSurface(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    KFbxTrimNurbsSurface* CloneTrimNurbsSurface(KFbxObject* container, int cloneType) const;
    // This surface's boundaries destroyed, the geometry's copy, clones of the source's
    // boundaries region by region, the source's untrimmed surface connected (shared), the
    // flip-normals flag and the regions (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("TrimNurbsSurface"); }
    EAttributeType GetAttributeType() const override { return eTRIM_NURBS_SURFACE; }

    // ----- Regions and boundaries -----
    int GetTrimRegionCount() const { return mRegions.GetCount(); }
    // -1 for a region outside the regions.
    int GetBoundaryCount(int region = 0) const;
    // NULL outside the regions or the region's boundaries.
    KFbxBoundary* GetBoundary(int index, int region = 0) const;
    // Connects the boundary, marks it outer when it opens a new region (the first boundary
    // and the first after BeginTrimRegion) and counts it into the last region. False for NULL,
    // a boundary without "OuterBoundary" or a refused connection.
    bool AddBoundary(KFbxBoundary* boundary);
    // The next boundary added opens a new region.
    void BeginTrimRegion() { mNewRegion = true; }
    // Destroys every boundary and forgets the regions.
    void ClearBoundaries();
    // The regions from the connected boundaries: each outer boundary opens one and the inner
    // ones after it belong to it; the first boundary is made outer.
    void RebuildRegions();

    KFbxNurbsSurface* GetNurbsSurface() const;
    void SetFlipNormals(bool flag) { mFlipNormals = flag; }
    bool GetFlipNormals() const { return mFlipNormals; }

    // ----- Forwarded to the untrimmed surface -----
    // 0 without one (no error).
    int GetControlPointsCount() const override;
    KFbxVector4* GetControlPoints() const override;
    // Nothing without one.
    void SetControlPointAndNormalAt(const KFbxVector4& point, const KFbxVector4& normal, int index,
                                    bool indexToDirectSearch = false) override;
    // The untrimmed surface's index; the trimmed surface gets the weight property and, on the
    // first layer of every animation stack of its node's scene, a curve node for it. -1 when
    // the untrimmed surface refuses or no node uses the trimmed surface.
    int AddShape(KFbxShape* shape, const char* name) override;
    void ClearShape() override;
    int GetShapeCount() const override;
    KFbxShape* GetShape(int index) const override;
    const char* GetShapeName(int index) const override;
    KFbxAnimCurve* GetShapeChannel(int index, KFbxAnimLayer* layer, bool create = false) override;
    using KFbxGeometry::GetShapeChannel;

private:
    // The untrimmed surface, or NULL with error 6.
    KFbxNurbsSurface* Untrimmed() const;
    // Appends a region ending after the last one (-1 + 1 = 0 for the first).
    bool OpenRegion();

    bool mFlipNormals = false;
    KBaseArray<int> mRegions;
    bool mNewRegion = true;
};

}  // namespace QOR::Fbx

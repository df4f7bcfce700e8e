// KFbxNurbsSurface: a NURBS surface as the FBX 6 and 7 files carry it: the grid of
// KFbxNurbsGrid (no multiplicities) and the flip-normals flag. Nodes connected to it as
// sources (its trimming curves' nodes) are plain connections that its copy clones.
#pragma once

#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxNurbsGrid.h"

namespace QOR::Fbx {

class KFbxNurbsSurface : public KFbxGeometry, public KFbxNurbsGrid {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxNurbsSurface];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxNurbsSurface* Create(KFbxSdkManager* manager, const char* name);
    KFbxNurbsSurface(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    KFbxNurbsSurface* CloneNurbsSurface(KFbxObject* container, int cloneType) const;
    // The grid and knots, the flip-normals flag, clones of the source's node sources in place
    // of this one's, then the geometry's copy (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("NurbsSurface"); }
    EAttributeType GetAttributeType() const override { return eNURBS_SURFACE; }

    // uCount x vCount zero points, the counts and forms, knot vectors of the rule's sizes.
    void InitControlPoints(int uCount, int uForm, int vCount, int vForm);
    using KFbxGeometry::InitControlPoints;
    void SetFlipNormals(bool flag) { mFlipNormals = flag; }
    bool GetFlipNormals() const { return mFlipNormals; }

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    friend class KFbxGeometryConverter;
    void Reset();

    bool mFlipNormals = false;
};

}  // namespace QOR::Fbx

// KFbxNurb: a NURBS surface in the form the FBX 5 and 6 files carry: the grid of
// KFbxNurbsGrid (orders, counts, steps, forms, knot vectors, display mode and the writers'
// conversion flags) and per direction the knot multiplicities, one per control point of the
// direction. Its control points are the geometry's, x, y, z and the weight in w.
#pragma once

#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxNurbsGrid.h"

namespace QOR::Fbx {

class KFbxNurb : public KFbxGeometry, public KFbxNurbsGrid {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxNurb];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxNurb* Create(KFbxSdkManager* manager, const char* name);
    KFbxNurb(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    KFbxNurb* CloneNurb(KFbxObject* container, int cloneType) const;
    // The grid, knots and multiplicities, then the geometry's copy (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("Nurb"); }
    EAttributeType GetAttributeType() const override { return eNURB; }

    // uCount x vCount zero points, the counts and forms, knot vectors of the rule's sizes for
    // the orders set before, and multiplicities of 1.
    void InitControlPoints(int uCount, int uForm, int vCount, int vForm);
    using KFbxGeometry::InitControlPoints;
    // The multiplicities (U count, resp. V count, entries); NULL without them.
    int* GetUMultiplicityVector() const { return const_cast<int*>(mUMultiplicities.GetArray()); }
    int* GetVMultiplicityVector() const { return const_cast<int*>(mVMultiplicities.GetArray()); }

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    friend class KFbxGeometryConverter;
    void Reset();

    KBaseArray<int> mUMultiplicities;
    KBaseArray<int> mVMultiplicities;
};

}  // namespace QOR::Fbx

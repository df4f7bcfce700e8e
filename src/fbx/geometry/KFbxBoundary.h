// KFbxBoundary: a closed loop of NURBS curves (its KFbxNurbsCurve sources, in connection
// order) that trims a NURBS surface, marked outer or inner by its property "OuterBoundary".
#pragma once

#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxNurbsCurve;

class KFbxBoundary : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxBoundary];
    KFbxClassId GetClassId() const override { return ClassId; }

    static constexpr const char* OUTER_BOUNDARY = "OuterBoundary";

    static KFbxBoundary* Create(KFbxSdkManager* manager, const char* name);
    KFbxBoundary(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    KFbxBoundary* CloneBoundary(KFbxObject* container, int cloneType) const;
    // This boundary's curves destroyed, the geometry's copy, then clones of the source's
    // curves connected in their order (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    // The object's construction, then "OuterBoundary" (Bool) made and set to false.
    bool ConstructFrom(const KFbxObject* source) override;
    KString GetTypeName() const override { return KString("Boundary"); }
    EAttributeType GetAttributeType() const override { return eBOUNDARY; }

    // Curves join by connection as sources of the boundary.
    int GetCurveCount() const;
    // NULL outside the curves.
    KFbxNurbsCurve* GetCurve(int index) const;
};

}  // namespace QOR::Fbx

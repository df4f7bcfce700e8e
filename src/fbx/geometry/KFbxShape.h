// KFbxShape: a blend target: the target positions of a geometry's control points (and
// target normals in layer 0), owned through a geometry's shape list. The geometry's double
// property named after the shape is its weight channel.
#pragma once

#include "fbx/geometry/KFbxGeometryBase.h"

namespace QOR::Fbx {

class KFbxShape : public KFbxGeometryBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxShape];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxShape* Create(KFbxSdkManager* manager, const char* name);
    KFbxShape(KFbxSdkManager* manager, const char* name) : KFbxGeometryBase(manager, name) {}

    // Type 1 makes a shape from this one without copying it, type 2 copies this one.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxShape* CloneShape(KFbxObject* container, int cloneType) const;
    EAttributeType GetAttributeType() const override { return eSHAPE; }
};

}  // namespace QOR::Fbx

// KFbxMesh: a geometry of polygons over control points. This is the part of the class that the
// scene model uses (the node's typed getters: its class and attribute type); the class itself comes
// with the geometry.
#pragma once

#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxMesh : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxMesh];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxMesh(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}
    EAttributeType GetAttributeType() const override { return eMESH; }
};

}  // namespace QOR::Fbx

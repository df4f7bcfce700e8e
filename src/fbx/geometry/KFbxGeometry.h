// KFbxGeometry: the base of every geometry (meshes, NURBS, patches ...), with its deformers, shapes
// and pivot. This is the part of the class that the scene model uses (a node's geometry getter);
// the class itself comes with the geometry.
#pragma once

#include "fbx/geometry/KFbxGeometryBase.h"

namespace QOR::Fbx {

class KFbxGeometry : public KFbxGeometryBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGeometry];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxGeometry(KFbxSdkManager* manager, const char* name) : KFbxGeometryBase(manager, name) {}
};

}  // namespace QOR::Fbx

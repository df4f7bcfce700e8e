// KFbxSurfaceMaterial: the material of a surface, connected to the nodes that use it. This is
// the part of the class that the scene model uses (the class of a node's and a scene's
// material queries); the class itself comes with the materials.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxSurfaceMaterial : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSurfaceMaterial];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxSurfaceMaterial(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}
};

}  // namespace QOR::Fbx

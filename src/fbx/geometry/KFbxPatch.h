// KFbxPatch: a patch surface. This is the part of the class that the scene model uses (the node's
// typed getters: its class and attribute type); the class itself comes with the geometry.
#pragma once

#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxPatch : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxPatch];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxPatch(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}
    EAttributeType GetAttributeType() const override { return ePATCH; }
};

}  // namespace QOR::Fbx

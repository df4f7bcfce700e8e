// KFbxSubdiv: a subdivision surface. This is the part of the class that the scene model uses (the
// node's typed getters: its class and attribute type); the class itself comes with the geometry.
#pragma once

#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxSubdiv : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSubdiv];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxSubdiv(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}
    EAttributeType GetAttributeType() const override { return eSUBDIV; }
};

}  // namespace QOR::Fbx

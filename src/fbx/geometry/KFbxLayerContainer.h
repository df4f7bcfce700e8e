// KFbxLayerContainer: a node attribute that holds layers of elements (normals, UVs, materials ...).
// This is the part of the class that the scene model uses (the class chain of the geometry); the
// class itself comes with the geometry.
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxLayerContainer : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxLayerContainer];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxLayerContainer(KFbxSdkManager* manager, const char* name)
        : KFbxNodeAttribute(manager, name) {}
};

}  // namespace QOR::Fbx

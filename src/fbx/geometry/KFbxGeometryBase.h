// KFbxGeometryBase: the layer container with control points, base of geometries and shapes. This is
// the part of the class that the scene model uses (the class chain of the geometry); the class
// itself comes with the geometry.
#pragma once

#include "fbx/geometry/KFbxLayerContainer.h"

namespace QOR::Fbx {

class KFbxGeometryBase : public KFbxLayerContainer {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGeometryBase];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxGeometryBase(KFbxSdkManager* manager, const char* name)
        : KFbxLayerContainer(manager, name) {}
};

}  // namespace QOR::Fbx

// KFbxProceduralGeometry: a geometry without data of its own, which a client generates; it
// passes between files as a plain node attribute (attribute type 0, "NodeAttribute").
#pragma once

#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxProceduralGeometry : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxProceduralGeometry];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxProceduralGeometry(KFbxSdkManager* manager, const char* name)
        : KFbxGeometry(manager, name) {}
};

}  // namespace QOR::Fbx

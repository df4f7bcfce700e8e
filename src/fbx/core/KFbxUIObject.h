// KFbxUIObject: the base of the user-interface definition objects; it adds nothing to
// KFbxObject but its class.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxUIObject : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxUIObject];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxUIObject(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}
};

}  // namespace QOR::Fbx

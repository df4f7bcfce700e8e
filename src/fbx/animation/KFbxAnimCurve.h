// KFbxAnimCurve: an animation curve object, connected to a channel of an animation curve
// node. What the toolkit's core asks of it is the key basics of KFbxAnimCurveBase; the full
// key and tangent interface and the implementation over function curves come with the
// animation curves themselves. The class's row takes the allocator of its implementation
// when that is registered.
#pragma once

#include "fbx/core/KFbxAnimCurveBase.h"

namespace QOR::Fbx {

class KFbxAnimCurve : public KFbxAnimCurveBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurve];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimCurve(KFbxSdkManager* manager, const char* name) : KFbxAnimCurveBase(manager, name) {}
};

}  // namespace QOR::Fbx

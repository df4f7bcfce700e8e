// KFbxAnimCurve: an animation curve object, connected to a channel of an animation curve
// node. What the toolkit's core and scene model ask of it is the key basics of
// KFbxAnimCurveBase and the key edits below (the axis conversion negates curves through
// them); the full key and tangent interface and the implementation over function curves come
// with the animation curves themselves. The class's row takes the allocator of its
// implementation when that is registered.
#pragma once

#include "fbx/core/KFbxAnimCurveBase.h"

namespace QOR::Fbx {

class KFbxAnimCurve : public KFbxAnimCurveBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurve];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimCurve(KFbxSdkManager* manager, const char* name) : KFbxAnimCurveBase(manager, name) {}

    // Brackets a run of key edits (the curve reports its changes once, at the end).
    virtual void KeyModifyBegin() = 0;
    virtual void KeyModifyEnd() = 0;
    // Multiplies the value of key index by factor.
    virtual void KeyMultValue(int index, float factor) = 0;
    // Multiplies the derivatives of a cubic key with user tangents (and the next key's left
    // derivative where it depends on them) by factor.
    virtual void KeyMultDerivative(int index, float factor) = 0;
    // Makes this curve a copy of source: its settings and, withKeys, all its keys. False
    // when the curves cannot be copied (source of another implementation).
    virtual bool CopyFrom(const KFbxAnimCurve& source, bool withKeys = true) = 0;
};

}  // namespace QOR::Fbx

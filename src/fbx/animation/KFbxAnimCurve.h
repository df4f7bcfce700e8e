// KFbxAnimCurve: an animation curve object, connected to a channel of an animation curve
// node. It owns a function curve (KFCurve) and exposes its keys, tangents, evaluation and
// storage; KFbxAnimCurveKFCurve is the one implementation, and creating a KFbxAnimCurve
// through the SDK manager makes one. The key and tangent operations below act on the held
// function curve and answer the values of a curve without keys when the object holds none.
#pragma once

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/core/KFbxAnimCurveBase.h"

namespace QOR::Fbx {

class KFbxAnimCurve : public KFbxAnimCurveBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurve];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimCurve(KFbxSdkManager* manager, const char* name) : KFbxAnimCurveBase(manager, name) {}

    static KFbxAnimCurve* Create(KFbxSdkManager* manager, const char* name);
    // Made through the container's manager and connected as a source of the container.
    static KFbxAnimCurve* CreateInContainer(KFbxObject* container, const char* name);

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
    // The held function curve as it is; NULL when there is none.
    virtual KFCurve* GetHeldKFCurve() const { return nullptr; }
    // The held function curve with this object's extrapolation settings pushed into it (a
    // change event for each); NULL when there is none.
    KFCurve* GetKFCurve();

    // ----- Keys and tangents of the held function curve -----
    void ResizeKeyBuffer(int count);
    int KeyAddDefault(KTime time, int* hint = nullptr);
    void KeySetParameters(int index, KTime time, float value, uint32_t interpolation,
                          uint32_t tangentMode, float data0, float data1, uint32_t weightedMode,
                          float rightWeight, float nextLeftWeight, float rightVelocity,
                          float nextLeftVelocity);
    double KeyFind(KTime time, int* hint = nullptr);
    // A key that keeps the curve's shape; its index (0 without a function curve).
    int KeyInsert(KTime time, int* hint = nullptr);
    bool KeyScaleValue(float factor);
    bool KeyScaleValueAndTangent(float factor);
    void KeySetTCB(int index, KTime time, float value, float tension, float continuity, float bias);
    // The key as a copy (a key at time 0 with default values without a function curve).
    KFbxAnimCurveKey KeyGet(int index);
    uint32_t KeyGetInterpolation(int index);
    void KeySetInterpolation(int index, uint32_t interpolation);
    uint32_t KeyGetConstantMode(int index);
    void KeySetConstantMode(int index, uint32_t mode);
    uint32_t KeyGetTangentMode(int index, bool includeOverrides = false);
    void KeySetTangentMode(int index, uint32_t mode);
    float KeyGetValue(int index);
    void KeySetValue(int index, float value);
    void KeyIncValue(int index, float delta);
    void KeySetBreak(int index, bool on);
    bool KeyGetBreak(int index);
    float KeyGetLeftDerivative(int index);
    void KeySetLeftDerivative(int index, float value);
    float KeyGetLeftAuto(int index, bool applyOvershootProtection = false);
    KFCurveTangentInfo KeyGetLeftTangentInfo(int index);
    void KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info,
                               bool forceDerivative = false);
    float KeyGetRightDerivative(int index);
    void KeySetRightDerivative(int index, float value);
    float KeyGetRightAuto(int index, bool applyOvershootProtection = false);
    KFCurveTangentInfo KeyGetRightTangentInfo(int index);
    void KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info,
                                bool forceDerivative = false);
    bool KeyIsLeftTangentWeighted(int index);
    bool KeyIsRightTangentWeighted(int index);
    float KeyGetLeftTangentWeight(int index);
    float KeyGetRightTangentWeight(int index);
    void KeySetLeftTangentWeight(int index, float weight, bool adjustTangent = false);
    void KeySetRightTangentWeight(int index, float weight, bool adjustTangent = false);
    float KeyGetLeftTangentVelocity(int index);
    float KeyGetRightTangentVelocity(int index);
    float EvaluateLeftDerivative(KTime time, int* hint = nullptr);
    float EvaluateRightDerivative(KTime time, int* hint = nullptr);
};

}  // namespace QOR::Fbx

// KFbxAnimCurveKFCurve: the animation curve over a function curve that it owns from its
// creation. Its class id is KFbxAnimCurve's: every curve object is one of these.
#pragma once

#include "fbx/animation/KFbxAnimCurve.h"

namespace QOR::Fbx {

class KFbxAnimCurveKFCurve : public KFbxAnimCurve {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurveKFCurve];
    KFbxClassId GetClassId() const override { return KFbxAnimCurve::ClassId; }

    KFbxAnimCurveKFCurve(KFbxSdkManager* manager, const char* name);
    static KFbxAnimCurveKFCurve* Create(KFbxSdkManager* manager, const char* name);

    bool ConstructFrom(const KFbxObject* source) override;
    // Holds the given function curve; a different previous one is deleted.
    void SetKFCurve(KFCurve* curve);
    KFCurve* GetHeldKFCurve() const override { return mCurve; }

    void KeyClear() override;
    int KeyGetCount() const override;
    int KeyAdd(KTime time, KFbxAnimCurveKey& key, int* hint = nullptr) override;
    bool KeySet(int index, KFbxAnimCurveKey& key) override;
    bool KeyRemove(int index) override;
    KTime KeyGetTime(int index) const override;
    void KeySetTime(int index, KTime time) override;
    float Evaluate(KTime time, int* hint = nullptr) override;
    float EvaluateIndex(double index) override;
    bool GetTimeInterval(KTime& start, KTime& stop) override;
    // "Default", "KeyVer" 4007 and the key arrays into the current block.
    bool Store(KFbx* file) override;
    // Reads the curve of the current block (needs its "Default"); keys that could not be
    // read are reported on the log.
    bool Retrieve(KFbx* file) override;

    void KeyModifyBegin() override;
    void KeyModifyEnd() override;
    void KeyMultValue(int index, float factor) override;
    void KeyMultDerivative(int index, float factor) override;
    bool CopyFrom(const KFbxAnimCurve& source, bool withKeys = true) override;

protected:
    ~KFbxAnimCurveKFCurve() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    // The extrapolation settings into the function curve without change events, before an
    // evaluation.
    void PushExtrapolationQuietly();

    KFCurve* mCurve = nullptr;
};

}  // namespace QOR::Fbx

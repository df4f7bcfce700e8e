// KFbxAnimCurveBase: the shared part of every animation curve: the extrapolation settings
// before the first key and after the last, and the key basics, evaluation and storage that
// each curve class implements. Two operations have a body here: a key's time is the infinite
// time and the time interval is empty.
#pragma once

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbx;
class KFbxAnimCurveKey;

class KFbxAnimCurveBase : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurveBase];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimCurveBase(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    virtual void KeyClear() = 0;
    virtual int KeyGetCount() const = 0;
    virtual int KeyAdd(KTime time, KFbxAnimCurveKey& key, int* hint = nullptr) = 0;
    virtual bool KeySet(int index, KFbxAnimCurveKey& key) = 0;
    virtual bool KeyRemove(int index) = 0;
    virtual KTime KeyGetTime(int index) const;
    virtual void KeySetTime(int index, KTime time) = 0;
    virtual float Evaluate(KTime time, int* hint = nullptr) = 0;
    virtual float EvaluateIndex(double index) = 0;
    // False here, with start and stop 0.
    virtual bool GetTimeInterval(KTime& start, KTime& stop);
    virtual bool Store(KFbx* file) = 0;
    virtual bool Retrieve(KFbx* file) = 0;

    // Extrapolation before the first key and after the last: 1 constant, 2 repetition,
    // 3 mirror repetition, 4 keep slope, each with a repetition count.
    int GetPreExtrapolation() const { return mPreExtrapolation; }
    int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }
    void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
    void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
    void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
    void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }

private:
    int mPreExtrapolation = 1;
    int mPreExtrapolationCount = 0;
    int mPostExtrapolation = 1;
    int mPostExtrapolationCount = 0;
};

}  // namespace QOR::Fbx

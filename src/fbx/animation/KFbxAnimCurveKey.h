// KFbxAnimCurveKey: a key by value as it passes between callers and animation curves: a time
// and an owned key record (KFbxAnimCurveKFCurveKey, the full 32-byte key of a function
// curve). A new key is a cubic auto key at time 0 with value 0; copies copy the record, so
// changing a key object never changes a curve until it is written back.
#pragma once

#include "fbx/animation/KFCurve.h"
#include "fbx/core/KFCurveKeyRecord.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbxAnimCurveKey {
public:
    // How keys make, copy and destroy their records. Registering the toolkit's classes
    // installs the key-record functions (KFbxAnimCurveKFCurveKey); until then, and after the
    // classes go, keys use those same functions directly.
    struct Hooks {
        KFbxAnimCurveKFCurveKey* (*mNewDefault)() = nullptr;
        KFbxAnimCurveKFCurveKey* (*mNewCopy)(const KFbxAnimCurveKFCurveKey& key) = nullptr;
        void (*mDestroy)(KFbxAnimCurveKFCurveKey* key) = nullptr;
    };
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();

    KFbxAnimCurveKey();
    explicit KFbxAnimCurveKey(KTime time, float value = 0.0f);
    KFbxAnimCurveKey(const KFbxAnimCurveKey& other);
    KFbxAnimCurveKey& operator=(const KFbxAnimCurveKey& other);
    virtual ~KFbxAnimCurveKey();

    KTime GetTime() const { return mTime; }
    void SetTime(KTime time);
    // The record; NULL when it could not be allocated (such keys are refused by the curves).
    KFbxAnimCurveKFCurveKey* GetImpl() const { return mImpl; }

    // Cubic auto key of that time and value (weights a third, no velocity).
    void Set(KTime time, float value);
    void SetTCB(KTime time, float value, float tension, float continuity, float bias);
    float GetValue() const;
    void SetValue(float value);
    uint32_t GetInterpolation() const;
    void SetInterpolation(uint32_t interpolation);
    // With overrides: the whole tangent byte (0x3F00), else the mode (0xF00).
    uint32_t GetTangentMode(bool includeOverrides = false) const;
    void SetTangentMode(uint32_t mode);
    uint32_t GetTangentWeightMode() const;
    void SetTangentWeightMode(uint32_t mode, uint32_t mask = 0x3000000);
    uint32_t GetTangentVelocityMode() const;
    void SetTangentVelocityMode(uint32_t mode, uint32_t mask = 0x30000000);
    uint32_t GetConstantMode() const;
    void SetConstantMode(uint32_t mode);
    // TCB keys: 0 tension, 1 continuity, 2 bias. Others: 0 and 1 the data words, 2 to 5 the
    // weights and velocities (stored x 9999, weights clamped to 0.00010001 .. 0.99).
    float GetDataFloat(int index) const;
    void SetDataFloat(int index, float value);
    void SetTransientFlags(uint32_t bits);
    uint32_t GetTransientFlags() const;
    void SetBreak(bool on);
    bool GetBreak() const;

    // The key as a function-curve key and back.
    KFCurveKeyInfo ToInfo() const;
    // What KFbxAnimCurveKey(time, value).ToInfo() gives, made without a key record.
    static KFCurveKeyInfo DefaultInfo(KTime time, float value = 0.0f);
    void FromInfo(const KFCurveKeyInfo& info);

private:
    uint32_t Flags() const { return mImpl ? mImpl->mRecord.mFlags : 0; }
    void SetFlagBits(uint32_t mask, uint32_t bits);

    KTime mTime;
    KFbxAnimCurveKFCurveKey* mImpl = nullptr;
};

}  // namespace QOR::Fbx

/*
 * Fills and edits key records by replacing chosen fields of one flag word and packing weights and
 * velocities into 16 bits. Set and SetTCB each write a whole key, but flag bits outside the masks
 * they use survive, so a reused record can differ from a fresh one. The key object's functions
 * wrap such a record in a block from the toolkit allocator.
 */
#include "fbx/core/KFCurveKeyRecord.h"

#include <cstring>
#include <new>

#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxValueConversion.h"

namespace QOR::Fbx {

namespace {

constexpr float MINIMUM_WEIGHT = 0.00010001f;
constexpr float MAXIMUM_WEIGHT = 0.99f;

// A third gives 3333, the same as ONE_THIRD; the upper limit gives 9899.
uint16_t ScaleWeight(float weight) {
    if (!(weight >= MINIMUM_WEIGHT)) weight = MINIMUM_WEIGHT;  // NaN too
    if (weight > MAXIMUM_WEIGHT) weight = MAXIMUM_WEIGHT;
    return uint16_t(KFbxTruncateToInt32(double(weight) * 9999.0));
}

// Velocities are not limited: values beyond the 16 bits wrap.
int16_t ScaleVelocity(float velocity) {
    // 4.0 scales to 39996 and is stored as -25540.
    return int16_t(KFbxTruncateToInt32(double(velocity) * 9999.0));
}

}  // namespace

void KFCurveKeyRecord::SetInterpolation(uint32_t interpolation) {
    // Tested before mFlags changes, so a key that is already cubic keeps its weights (or bias) and
    // velocities.
    if (!IsCubic() && (interpolation & INTERPOLATION_MASK) == INTERPOLATION_CUBIC) {
        mFlags &= ~(WEIGHT_MODE_MASK | CLEARED_WHEN_CUBIC);
        mWeight[0] = mWeight[1] = ONE_THIRD;
        mVelocity[0] = mVelocity[1] = 0;
    }
    mFlags = (mFlags & ~INTERPOLATION_MASK) | (interpolation & INTERPOLATION_MASK);
}

void KFCurveKeyRecord::Set(int64_t time, float value, uint32_t interpolation, uint32_t tangentMode,
                           float slope0, float slope1, uint32_t weightMode, float weight0,
                           float weight1, float velocity0, float velocity1) {
    mTime = time;
    mValue = value;
    // Must precede the IsCubic test below, which reads the new interpolation from mFlags.
    SetInterpolation(interpolation);
    // On a cubic key 0x0100 becomes 0x2100.
    if (IsCubic() && (tangentMode & TANGENT_DEFAULT)) tangentMode |= TANGENT_CUBIC_DEFAULT;
    mFlags = (mFlags & ~TANGENT_MASK) | (tangentMode & TANGENT_MASK);
    mData[0] = slope0;
    mData[1] = slope1;
    mFlags = (mFlags & ~WEIGHT_MODE_MASK) | (weightMode & WEIGHT_MODE_MASK);
    mWeight[0] = ScaleWeight(weight0);
    mWeight[1] = ScaleWeight(weight1);
    mVelocity[0] = ScaleVelocity(velocity0);
    mVelocity[1] = ScaleVelocity(velocity1);
    mFlags &= ~CLEARED_ON_SET;
}

void KFCurveKeyRecord::SetTCB(int64_t time, float value, float tension, float continuity,
                              float bias) {
    mTime = time;
    mValue = value;
    if (!IsCubic()) {
        mFlags &= ~(WEIGHT_MODE_MASK | CLEARED_WHEN_CUBIC);
        mWeight[0] = mWeight[1] = ONE_THIRD;
        mVelocity[0] = mVelocity[1] = 0;
    }
    mFlags = (mFlags & ~(TANGENT_MASK | INTERPOLATION_MASK)) | INTERPOLATION_CUBIC | TANGENT_TCB;
    mData[0] = tension;
    mData[1] = continuity;
    // The float fills both 16-bit weights, replacing any thirds written above.
    std::memcpy(mWeight, &bias, sizeof bias);
    mFlags &= ~CLEARED_ON_SET;
}

// Meaningful only after SetTCB: the tangent mode is not checked, and other keys hold two scaled
// weights here.
float KFCurveKeyRecord::GetBias() const {
    float bias;
    std::memcpy(&bias, mWeight, sizeof bias);
    return bias;
}

KFbxAnimCurveKFCurveKey* KFbxAnimCurveKFCurveKey::NewDefault() {
    void* block = KFbxMalloc(sizeof(KFbxAnimCurveKFCurveKey));
    if (!block) return nullptr;
    KFbxAnimCurveKFCurveKey* key = new (block) KFbxAnimCurveKFCurveKey;
    // Starting from zero flags, this leaves 0x2108 in the flag word.
    key->mRecord.Set(0, 0.0f, KFCurveKeyRecord::INTERPOLATION_CUBIC,
                     KFCurveKeyRecord::TANGENT_DEFAULT, 0.0f, 0.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f,
                     0.0f, 0.0f);
    return key;
}

KFbxAnimCurveKFCurveKey* KFbxAnimCurveKFCurveKey::NewCopy(const KFbxAnimCurveKFCurveKey& key) {
    void* block = KFbxMalloc(sizeof(KFbxAnimCurveKFCurveKey));
    if (!block) return nullptr;
    KFbxAnimCurveKFCurveKey* copy = new (block) KFbxAnimCurveKFCurveKey;
    copy->mRecord = key.mRecord;
    return copy;
}

void KFbxAnimCurveKFCurveKey::Destroy(KFbxAnimCurveKFCurveKey* key) {
    if (!key) return;
    // Placement new built the object in a KFbxMalloc block, so destruction and release are
    // separate steps.
    key->~KFbxAnimCurveKFCurveKey();
    KFbxFree(key);
}

}  // namespace QOR::Fbx

// KFCurveKeyRecord: the 32-byte record of one animation key as it passes between the
// toolkit's animation curves and their users (little-endian, in this order): time (KTime
// ticks), value (float), flag word, two data floats (right slope and next left slope, or
// tension and continuity of a TCB key), two weights and two velocities as 16-bit values
// scaled by 9999 (a TCB key keeps its bias as a float in place of the weights).
// KFbxAnimCurveKFCurveKey is the key object that holds one record.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

struct KFCurveKeyRecord {
    // Flag word fields.
    static constexpr uint32_t INTERPOLATION_MASK = 0x0000000Eu;
    static constexpr uint32_t INTERPOLATION_CUBIC = 0x00000008u;
    static constexpr uint32_t TANGENT_MASK = 0x00003F00u;
    static constexpr uint32_t TANGENT_DEFAULT = 0x00000100u;
    static constexpr uint32_t TANGENT_TCB = 0x00000200u;
    static constexpr uint32_t TANGENT_CUBIC_DEFAULT = 0x00002000u;
    static constexpr uint32_t CLEARED_ON_SET = 0x00300000u;
    static constexpr uint32_t WEIGHT_MODE_MASK = 0x03000000u;
    static constexpr uint32_t CLEARED_WHEN_CUBIC = 0x30000000u;
    static constexpr uint16_t ONE_THIRD = 3333;

    // Changing to cubic from another interpolation resets the weights (a third each) and
    // the velocities (0).
    void SetInterpolation(uint32_t interpolation);
    // Weights are limited to 0.00010001 ... 0.99 before scaling.
    void Set(int64_t time, float value, uint32_t interpolation, uint32_t tangentMode, float slope0,
             float slope1, uint32_t weightMode, float weight0, float weight1, float velocity0,
             float velocity1);
    void SetTCB(int64_t time, float value, float tension, float continuity, float bias);

    bool IsCubic() const { return (mFlags & INTERPOLATION_MASK) == INTERPOLATION_CUBIC; }
    float GetBias() const;

    int64_t mTime = 0;
    float mValue = 0.0f;
    uint32_t mFlags = 0;
    float mData[2] = {0.0f, 0.0f};
    // Bytes 24 to 27: the two weights, or a TCB key's bias.
    uint16_t mWeight[2] = {0, 0};
    int16_t mVelocity[2] = {0, 0};
};
static_assert(sizeof(KFCurveKeyRecord) == 32, "the key record is 32 bytes");

class KFbxAnimCurveKFCurveKey {
public:
    virtual ~KFbxAnimCurveKFCurveKey() = default;

    // A key object from the toolkit allocator with the default record (time 0, value 0,
    // cubic, tangent mode 0x0100, weights a third); NULL when the allocation fails.
    static KFbxAnimCurveKFCurveKey* NewDefault();
    // A copy of a key object's record; NULL when the allocation fails.
    static KFbxAnimCurveKFCurveKey* NewCopy(const KFbxAnimCurveKFCurveKey& key);
    // Destroys a key object made by the two above.
    static void Destroy(KFbxAnimCurveKFCurveKey* key);

    // A word for the curve code's use, zero in a new or copied key.
    intptr_t mReserved = 0;
    KFCurveKeyRecord mRecord;

private:
    KFbxAnimCurveKFCurveKey() = default;
};

}  // namespace QOR::Fbx

/*
 * Keeps a single key outside a curve: a time in the object itself and a separately made record
 * with the value, flags and data words. Records are made, copied and destroyed through three
 * helpers that prefer the installed hooks. ToInfo and FromInfo carry a key to and from the form
 * that function curves take, moving the data words as raw bytes. A key whose record is NULL still
 * keeps its time.
 */
#include "fbx/animation/KFbxAnimCurveKey.h"

#include <cstddef>
#include <cstring>

namespace QOR::Fbx {

// The raw copies in this file start at DATA_OFFSET. If a new field moved mData, the build stops
// here instead of copying the wrong bytes.
static_assert(offsetof(KFCurveKeyRecord, mData) == 16, "data words at byte 16");

namespace {

KFbxAnimCurveKey::Hooks gHooks;

KFbxAnimCurveKFCurveKey* NewDefaultRecord() {
    return gHooks.mNewDefault ? gHooks.mNewDefault() : KFbxAnimCurveKFCurveKey::NewDefault();
}

// A key without a record is copied as a key without a record.
KFbxAnimCurveKFCurveKey* CopyRecord(const KFbxAnimCurveKFCurveKey* key) {
    if (!key) return nullptr;
    return gHooks.mNewCopy ? gHooks.mNewCopy(*key) : KFbxAnimCurveKFCurveKey::NewCopy(*key);
}

void DestroyRecord(KFbxAnimCurveKFCurveKey* key) {
    if (!key) return;
    if (gHooks.mDestroy)
        gHooks.mDestroy(key);
    else
        KFbxAnimCurveKFCurveKey::Destroy(key);
}

}  // namespace

// A record is destroyed by the hooks in force at that moment, not by those that made it, so change
// hooks only while no keys exist. There is no lock, and each hook left NULL falls back on its own
// to the built-in function.
void KFbxAnimCurveKey::SetHooks(const Hooks& hooks) { gHooks = hooks; }

const KFbxAnimCurveKey::Hooks& KFbxAnimCurveKey::GetHooks() { return gHooks; }

KFbxAnimCurveKey::KFbxAnimCurveKey() : mImpl(NewDefaultRecord()) {}

KFbxAnimCurveKey::KFbxAnimCurveKey(KTime time, float value) : KFbxAnimCurveKey() {
    Set(time, value);
}

KFbxAnimCurveKey::KFbxAnimCurveKey(const KFbxAnimCurveKey& other)
    : mTime(other.mTime), mImpl(CopyRecord(other.mImpl)) {}

KFbxAnimCurveKey& KFbxAnimCurveKey::operator=(const KFbxAnimCurveKey& other) {
    if (this == &other) return *this;
    // Copies before destroying, so this key still has its old record if the copy throws.
    KFbxAnimCurveKFCurveKey* copy = CopyRecord(other.mImpl);
    DestroyRecord(mImpl);
    mImpl = copy;
    mTime = other.mTime;
    return *this;
}

KFbxAnimCurveKey::~KFbxAnimCurveKey() { DestroyRecord(mImpl); }

// The time is held twice, and ToInfo reads mTime, so both are updated together.
void KFbxAnimCurveKey::SetTime(KTime time) {
    mTime = time;
    if (mImpl) mImpl->mRecord.mTime = time.Get();
}

namespace {
void SetCubicAuto(KFCurveKeyRecord& record, KTime time, float value) {
    record.Set(time.Get(), value, KFCurveKeyRecord::INTERPOLATION_CUBIC,
               KFCurveKeyRecord::TANGENT_DEFAULT, 0.0f, 0.0f, 0, 0.33333334f, 0.33333334f, 0.0f,
               0.0f);
}
}  // namespace

void KFbxAnimCurveKey::Set(KTime time, float value) {
    mTime = time;
    if (mImpl) SetCubicAuto(mImpl->mRecord, time, value);
}

void KFbxAnimCurveKey::SetTCB(KTime time, float value, float tension, float continuity,
                              float bias) {
    mTime = time;
    if (mImpl) mImpl->mRecord.SetTCB(time.Get(), value, tension, continuity, bias);
}

float KFbxAnimCurveKey::GetValue() const { return mImpl ? mImpl->mRecord.mValue : 0.0f; }
void KFbxAnimCurveKey::SetValue(float value) {
    if (mImpl) mImpl->mRecord.mValue = value;
}

// Bits outside the mask are left alone and stray ones in the argument are dropped: flags 0x908
// with mask 0x800 and bits 0 become 0x108.
void KFbxAnimCurveKey::SetFlagBits(uint32_t mask, uint32_t bits) {
    if (mImpl) mImpl->mRecord.mFlags = (mImpl->mRecord.mFlags & ~mask) | (bits & mask);
}

uint32_t KFbxAnimCurveKey::GetInterpolation() const { return Flags() & 0xE; }
void KFbxAnimCurveKey::SetInterpolation(uint32_t interpolation) {
    if (mImpl) mImpl->mRecord.SetInterpolation(interpolation);
}
uint32_t KFbxAnimCurveKey::GetTangentMode(bool includeOverrides) const {
    return Flags() & (includeOverrides ? 0x3F00u : 0xF00u);
}
// The mask also covers the break bit 0x800, so setting a mode clears a break: 0xC08 set to mode
// 0x400 becomes 0x408. Call SetBreak afterwards to keep it.
void KFbxAnimCurveKey::SetTangentMode(uint32_t mode) { SetFlagBits(0x3F00u, mode); }
uint32_t KFbxAnimCurveKey::GetTangentWeightMode() const { return Flags() & 0x3000000u; }
void KFbxAnimCurveKey::SetTangentWeightMode(uint32_t mode, uint32_t mask) {
    SetFlagBits(mask & 0x3000000u, mode);
}
uint32_t KFbxAnimCurveKey::GetTangentVelocityMode() const { return Flags() & 0x30000000u; }
void KFbxAnimCurveKey::SetTangentVelocityMode(uint32_t mode, uint32_t mask) {
    SetFlagBits(mask & 0x30000000u, mode);
}
// Bit 0x100 is also part of the tangent mode field, so setting either one can change the other.
uint32_t KFbxAnimCurveKey::GetConstantMode() const { return Flags() & 0x100u; }
void KFbxAnimCurveKey::SetConstantMode(uint32_t mode) { SetFlagBits(0x100u, mode); }
void KFbxAnimCurveKey::SetTransientFlags(uint32_t bits) { SetFlagBits(0x300000u, bits); }
uint32_t KFbxAnimCurveKey::GetTransientFlags() const { return Flags() & 0x300000u; }
void KFbxAnimCurveKey::SetBreak(bool on) { SetFlagBits(0x800u, on ? 0x800u : 0u); }
bool KFbxAnimCurveKey::GetBreak() const { return (Flags() & 0x800u) != 0; }

namespace {
// The data words (data 0 and 1, weights or bias, velocities) start at byte 16 of a record.
constexpr size_t DATA_OFFSET = 16;
// Compares all four bits, so 0x208 passes, while 0xA08, with the break bit on, does not.
bool IsTcb(uint32_t flags) { return (flags & 0xF00u) == 0x200u; }
}  // namespace

// Indexes 0 and 1 are floats, 2 and 3 are 16-bit weights, and 4 and 5 velocities, both stored in
// steps of 1/9999: a weight of 3333 reads as about 0.3333. A TCB key instead has three floats at
// bytes 16, 20 and 24, the third over the weights, so its indexes 3 to 5 answer 0.
float KFbxAnimCurveKey::GetDataFloat(int index) const {
    if (!mImpl || index < 0 || index > 5) return 0.0f;
    const KFCurveKeyRecord& record = mImpl->mRecord;
    if (IsTcb(record.mFlags)) {
        if (index > 2) return 0.0f;
        float value = 0.0f;
        std::memcpy(&value,
                    reinterpret_cast<const unsigned char*>(&record) + DATA_OFFSET + 4 * index, 4);
        return value;
    }
    if (index < 2) return record.mData[index];
    if (index < 4) return float(record.mWeight[index - 2] / 9999.0);
    return float(record.mVelocity[index - 4] / 9999.0);
}

// The flags decide how the words are laid out, so set the tangent mode before the data.
void KFbxAnimCurveKey::SetDataFloat(int index, float value) {
    if (!mImpl || index < 0 || index > 5) return;
    KFCurveKeyRecord& record = mImpl->mRecord;
    if (IsTcb(record.mFlags)) {
        if (index <= 2)
            std::memcpy(reinterpret_cast<unsigned char*>(&record) + DATA_OFFSET + 4 * index, &value,
                        4);
        return;
    }
    if (index < 2)
        record.mData[index] = value;
    else if (index < 4)
        record.mWeight[index - 2] = uint16_t(KFCurveKeyAttribute::ScaleWeight(value));
    else
        record.mVelocity[index - 4] = KFCurveKeyAttribute::ScaleVelocity(value);
}

KFCurveKeyInfo KFbxAnimCurveKey::ToInfo() const {
    KFCurveKeyInfo info;
    info.mTime = mTime;
    if (!mImpl) return info;
    const KFCurveKeyRecord& record = mImpl->mRecord;
    info.mValue = record.mValue;
    info.mFlags = record.mFlags;
    std::memcpy(info.mData, reinterpret_cast<const unsigned char*>(&record) + DATA_OFFSET,
                sizeof info.mData);
    return info;
}

// Uses the same SetCubicAuto as Set, so both give the same default key, but on a local record that
// needs no hook.
KFCurveKeyInfo KFbxAnimCurveKey::DefaultInfo(KTime time, float value) {
    // A new record is the default one set again, which comes to setting a zeroed one once.
    KFCurveKeyRecord record;
    SetCubicAuto(record, time, value);
    KFCurveKeyInfo info;
    info.mTime = time;
    info.mValue = record.mValue;
    info.mFlags = record.mFlags;
    std::memcpy(info.mData, reinterpret_cast<const unsigned char*>(&record) + DATA_OFFSET,
                sizeof info.mData);
    return info;
}

// The words are copied without conversion, and the flags come with them because they tell how to
// read them.
void KFbxAnimCurveKey::FromInfo(const KFCurveKeyInfo& info) {
    mTime = info.mTime;
    if (!mImpl) return;
    KFCurveKeyRecord& record = mImpl->mRecord;
    record.mTime = info.mTime.Get();
    record.mValue = info.mValue;
    record.mFlags = info.mFlags;
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + DATA_OFFSET, info.mData,
                sizeof info.mData);
}

}  // namespace QOR::Fbx

/*
 * Stores the keys of an animation curve in blocks reached through a pointer table, with a counted
 * attribute record behind a key for its flags, tangent data, weights and velocities. Keys, even of
 * different curves, may point at one record, so editors obtain a private copy through
 * KeyGetAttribute before writing. KeyFind turns a time into a fractional key position and relies
 * on times that increase with the index. Edits collect in one pending event between KeyModifyBegin
 * and KeyModifyEnd; the outermost end may merge equal neighbouring records, then calls the
 * callbacks. What belongs to the left side of key i is stored in the record of key i - 1.
 */
#include "fbx/animation/KFCurve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

#include "fbx/animation/KFCurveStorage.h"
#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

namespace {

// As a float this lies just above 1/9999, so after scaling and truncation the smallest weight is
// stored as 1. A slightly smaller constant would be stored as 0.
constexpr float MIN_WEIGHT = 0.00010001f;
constexpr float MAX_WEIGHT = 0.99f;
// Weights and velocities are kept as 16-bit integers in units of 1/9999: a third becomes 3333, and
// 3333 / 9999 reads back as 0.33333334f.
constexpr double WEIGHT_SCALE = 9999.0;
// The block table grows in whole steps, and this is the size in bytes of the block pointers of one
// step. Table sizes are recomputed from mCapacity with it when a table is freed.
constexpr size_t TABLE_STEP_BYTES =
    size_t(KFCurve::KEYS_PER_TABLE_STEP / KFCurve::KEYS_PER_BLOCK) * sizeof(KFCurveKeyData*);

// The division is done in double and rounded once to float, so equal stored integers give equal
// floats, which KeySetDataFloat relies on when it compares.
float Unscale(int16_t stored) { return float(stored / WEIGHT_SCALE); }

}  // namespace

// ----- KFCurveKeyAttribute -----

int16_t KFCurveKeyAttribute::ScaleWeight(float weight) {
    // std::clamp lets a NaN through, and converting a NaN to an integer is undefined, so it is
    // replaced by the smallest weight first.
    const float clamped =
        std::isnan(weight) ? MIN_WEIGHT : std::clamp(weight, MIN_WEIGHT, MAX_WEIGHT);
    // The conversion truncates: 0.5 gives 4999.5 and is stored as 4999, while the upper limit 0.99
    // is stored as 9898.
    return int16_t(double(clamped) * WEIGHT_SCALE);
}

// Velocities may be negative and may exceed 1. The limits are those of the 16-bit field, so the
// largest velocity that can be kept is 32767 / 9999, about 3.277.
int16_t KFCurveKeyAttribute::ScaleVelocity(float velocity) {
    const double scaled = std::clamp(double(velocity) * WEIGHT_SCALE, -32768.0, 32767.0);
    // A NaN passes the clamp above unchanged and is stored as 0.
    return std::isnan(scaled) ? int16_t(0) : int16_t(scaled);
}

// Weights and velocities are reset only on the way into cubic from another interpolation. Setting
// cubic on a record that is cubic already keeps them, so the old flags must still be in place when
// the test is made.
void KFCurveKeyAttribute::SetInterpolation(uint32_t interpolation) {
    if ((mFlags & INTERPOLATION) != CUBIC && interpolation == CUBIC) {
        mFlags &= ~(WEIGHTED | VELOCITY);
        mWeight[0] = mWeight[1] = DEFAULT_WEIGHT;
        mVelocity[0] = mVelocity[1] = 0;
    }
    mFlags = (mFlags & ~INTERPOLATION) | (interpolation & INTERPOLATION);
}

// Rewrites the data, weights, velocities and the interpolation, tangent and weighted bits of the
// record. The interpolation goes first: it may reset weights and velocities, which are filled in
// afterwards, and the tangent step below tests the new interpolation.
void KFCurveKeyAttribute::Set(uint32_t interpolation, uint32_t tangentMode, float data0,
                              float data1, uint32_t weightedMode, float rightWeight,
                              float nextLeftWeight, float rightVelocity, float nextLeftVelocity) {
    SetInterpolation(interpolation);
    uint32_t tangent = tangentMode & TANGENT_BYTE;
    // An automatic tangent on a cubic key also gets PLAIN_SLOPE. KeySetTangentMode applies the
    // same rule unless its caller asks it not to.
    if ((mFlags & INTERPOLATION) == CUBIC && (tangentMode & AUTO)) tangent |= PLAIN_SLOPE;
    mFlags = (mFlags & ~TANGENT_BYTE) | tangent;
    mData[0] = data0;
    mData[1] = data1;
    mFlags = (mFlags & ~WEIGHTED) | (weightedMode & WEIGHTED);
    mWeight[0] = ScaleWeight(rightWeight);
    mWeight[1] = ScaleWeight(nextLeftWeight);
    mVelocity[0] = ScaleVelocity(rightVelocity);
    mVelocity[1] = ScaleVelocity(nextLeftVelocity);
    mFlags &= ~TRANSIENT;
}

// Turns the record into a cubic one holding tension, continuity and bias. The bias takes the four
// bytes of the two weights, so it has to be written after SetInterpolation, which may reset those
// weights.
void KFCurveKeyAttribute::SetTCB(float tension, float continuity, float bias) {
    if ((mFlags & INTERPOLATION) != CUBIC) SetInterpolation(CUBIC);
    // The bits cleared include 0xD00, which KeyHasRightBit requires, so the right weight getter
    // answers its default of one third and does not read half of the bias as a weight.
    mFlags = (mFlags & ~0x3D06u) | 0x208u;
    mData[0] = tension;
    mData[1] = continuity;
    SetBias(bias);
    mFlags &= ~TRANSIENT;
}

// Stores a weight and, when it is small, scales the matching data value so that the product of
// weight and data survives the truncation. Columns 2 and 3 address weight 0 with data 0 and weight
// 1 with data 1; other columns are ignored.
void KFCurveKeyAttribute::SetWeightAdjusted(int column, float weight) {
    if (column != 2 && column != 3) return;
    const float w = std::isnan(weight) ? MIN_WEIGHT : std::clamp(weight, -1.0f, MAX_WEIGHT);
    int stored = int(double(w) * WEIGHT_SCALE);
    // A zero or negative weight cannot be stored, so the integer is at least 1 and the difference,
    // sign included, moves into the data below.
    stored = std::max(stored, 1);
    // For w = 0.0015 the scaled weight is 14.9985 and 14 is stored, so the data is multiplied by
    // 14.9985 / 14, about 1.071. For w = 0.00005 the stored weight is 1 and the factor about 0.5.
    // From 0.010001 up the truncation loses at most about one percent and the data stays as it is.
    if (w < 0.010001f) mData[column - 2] *= float(double(w) * WEIGHT_SCALE / stored);
    mWeight[column - 2] = int16_t(stored);
}

// The bias has no field of its own: it is word 2, the same four bytes as mWeight[0] and
// mWeight[1]. Writing either weight changes the bias, and writing the bias changes both weights.
float KFCurveKeyAttribute::GetBias() const { return std::bit_cast<float>(GetWord(2)); }
void KFCurveKeyAttribute::SetBias(float bias) { SetWord(2, std::bit_cast<uint32_t>(bias)); }

// Word n starts 4 + 4 * n bytes into the record, after the flags, so n must be 0 to 3; n = 4 would
// reach mRefCount at byte 20. The bytes are copied because the fields there have different types.
uint32_t KFCurveKeyAttribute::GetWord(int n) const {
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(this) + 4 + 4 * n, 4);
    return word;
}

void KFCurveKeyAttribute::SetWord(int n, uint32_t word) {
    std::memcpy(reinterpret_cast<unsigned char*>(this) + 4 + 4 * n, &word, 4);
}

// The reference count takes no part, since it says who uses the record and not what it holds.
bool KFCurveKeyAttribute::SameContent(const KFCurveKeyAttribute& other) const {
    // The flag word and the four data words equal bit for bit (the common case) are the same
    // content; else the data words are compared as floats.
    static_assert(offsetof(KFCurveKeyAttribute, mRefCount) == 20);
    if (std::memcmp(this, &other, 20) == 0) return true;
    if (mFlags != other.mFlags) return false;
    // A word counts as different only if both tests fail: 0.0 and -0.0 match as floats though
    // their bits differ, and a NaN, unequal to itself as a float, matches through its bits.
    for (int n = 0; n < 4; ++n)
        if (std::bit_cast<float>(GetWord(n)) != std::bit_cast<float>(other.GetWord(n)) &&
            GetWord(n) != other.GetWord(n))
            return false;
    return true;
}

// Goes through a temporary attribute so that the weights and velocities get the same clamping and
// scaling as on a curve's key. The words are then copied as raw bits.
void KFCurveKeyInfo::Set(KTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                         float data0, float data1, uint32_t weightedMode, float rightWeight,
                         float nextLeftWeight, float rightVelocity, float nextLeftVelocity) {
    KFCurveKeyAttribute attribute;
    attribute.Set(interpolation, tangentMode, data0, data1, weightedMode, rightWeight,
                  nextLeftWeight, rightVelocity, nextLeftVelocity);
    mTime = time;
    mValue = value;
    mFlags = attribute.mFlags;
    for (int n = 0; n < 4; ++n) mData[n] = attribute.GetWord(n);
}

// ----- Construction -----

KFCurve* KFCurve::Create() {
    // Answers null when the memory cannot be had. The curve must be ended with KFCurveDestroy,
    // because delete would not match this allocation.
    void* memory = KFbxMalloc(sizeof(KFCurve));
    return memory ? new (memory) KFCurve() : nullptr;
}

// The counterpart of Create: the destructor is called by hand and the memory returned to the
// allocator it came from. A null curve is accepted.
void KFCurveDestroy(KFCurve* curve) {
    if (!curve) return;
    curve->~KFCurve();
    KFbxFree(curve);
}

// The shared storage must exist before the first key, since the records and blocks are taken from
// it. The destructor makes the matching release.
KFCurve::KFCurve() { InitializeSharedStorage(); }

KFCurve::~KFCurve() {
    // A curve that no one listens to gives its keys back without the events of their removal
    // and of its end, which nothing would read.
    if (mCallbackFunctions.empty()) {
        ReleaseKeys();
    } else {
        KeyClear();
        // KeyClear turns NOTIFY back on only when no modification block is left open, so the bit
        // is raised here for a curve destroyed inside one.
        mFlags |= NOTIFY;
        CallbackAddEvent(EVENT_DESTROY, -1);
    }
    // Must come last: the keys released above hand their records and blocks back to this storage.
    ReleaseSharedStorage();
}

// ----- Records -----

KFCurveKeyAttribute* KFCurve::NewAttribute() {
    // Never answers null; a missing holder or an exhausted one ends in bad_alloc. The callers set
    // the reference count themselves after filling the record.
    KFCurveAttributeHolder* holder = KFCurveStorage::Holder();
    KFCurveKeyAttribute* record = holder ? holder->Take() : nullptr;
    if (!record) throw std::bad_alloc();
    return record;
}

// Takes all the records or none: if the holder yields fewer than count, those are given back
// before the exception, so the caller has nothing to release.
void KFCurve::NewAttributes(KFCurveKeyAttribute** records, int count) {
    if (count == 1) {
        records[0] = NewAttribute();
        return;
    }
    KFCurveAttributeHolder* holder = KFCurveStorage::Holder();
    const int had = holder ? holder->TakeMany(records, count) : 0;
    if (had == count) return;
    if (holder) holder->GiveMany(records, had);
    throw std::bad_alloc();
}

// Drops one reference and returns the record to the holder when none is left. Null is accepted,
// for keys without a record.
void KFCurve::ReleaseAttribute(KFCurveKeyAttribute* attribute) {
    if (!attribute) return;
    if (--attribute->mRefCount > 0) return;
    if (KFCurveAttributeHolder* holder = KFCurveStorage::Holder()) holder->Give(attribute);
}

void KFCurve::ShareAttribute(int i, KFCurveKeyAttribute* attribute) {
    KFCurveKeyData& key = Key(i);
    // The new reference is counted before the old one is dropped. If the key already holds this
    // record as its sole user, the other order would return it to the pool while the key still
    // points at it.
    if (attribute) ++attribute->mRefCount;
    KFCurveKeyAttribute* old = key.mAttribute;
    key.mAttribute = attribute;
    ReleaseAttribute(old);
}

// Gives a record that may be written for this key alone. One used by a single key is answered as
// it is; a shared record or the default one is copied first, so that other keys do not change with
// it. Callers still have to call ResetCandidate and add their event.
KFCurveKeyAttribute* KFCurve::KeyGetAttribute(int i) {
    KFCurveKeyData& key = Key(i);
    KFCurveKeyAttribute* record = key.mAttribute;
    if (record && record->mRefCount == 1 && record != GetDefaultAttribute()) return record;
    // Taken before the old record is released, so a failed allocation leaves the key as it was.
    KFCurveKeyAttribute* fresh = NewAttribute();
    if (record) {
        *fresh = *record;
        ReleaseAttribute(record);
    }
    // The assignment above copied the old record's count too, so it is set back to one user.
    fresh->mRefCount = 1;
    key.mAttribute = fresh;
    return fresh;
}

uint32_t KFCurve::KeyGetFlags(int i) const {
    const KFCurveKeyAttribute* record = Key(i).mAttribute;
    return record ? record->mFlags : 0;
}

// The data words are copied as bits, so passing the result to KeySet restores the same attribute
// without a second scaling.
KFCurveKeyInfo KFCurve::KeyGet(int i) const {
    KFCurveKeyInfo info;
    const KFCurveKeyData& key = Key(i);
    info.mTime = KTime(key.mTime);
    info.mValue = key.mValue;
    if (key.mAttribute) {
        info.mFlags = key.mAttribute->mFlags;
        for (int n = 0; n < 4; ++n) info.mData[n] = key.mAttribute->GetWord(n);
    }
    return info;
}

// Words 2 and 3 come back as their bits read as a float. That suits the bias of a TCB key, but it
// is not a usable weight or velocity; the tangent getters below unscale those.
float KFCurve::KeyGetDataFloat(int i, int n) const {
    // Words 0 to 3 follow the flags: the two data, the weights and the velocities.
    const KFCurveKeyAttribute* record = Key(i).mAttribute;
    return record && n >= 0 && n < 4 ? std::bit_cast<float>(record->GetWord(n)) : 0.0f;
}

// The last key has no segment to its right, so its answer is false whatever its flags say. The key
// must also be cubic and have a bit of 0xD00 set.
bool KFCurve::KeyHasRightBit(int i, uint32_t bit) const {
    const uint32_t flags = KeyGetFlags(i);
    return i < mKeyCount - 1 && (flags & 0xE) == KFCurveKeyAttribute::CUBIC &&
           (flags & 0xD00) != 0 && (flags & bit) != 0;
}

// The left side of key i belongs to the segment that starts at key i - 1, so that record holds the
// bit. Key 0 has no left side.
bool KFCurve::KeyHasLeftBit(int i, uint32_t bit) const {
    return i > 0 && (KeyGetFlags(i - 1) & bit) != 0;
}

bool KFCurve::KeyIsRightTangentWeighted(int i) const {
    return KeyHasRightBit(i, KFCurveKeyAttribute::RIGHT_WEIGHTED);
}

bool KFCurve::KeyIsLeftTangentWeighted(int i) const {
    return KeyHasLeftBit(i, KFCurveKeyAttribute::NEXT_LEFT_WEIGHTED);
}

// A side without its own weight answers one third, the value SetInterpolation's callers also use
// as the plain weight.
float KFCurve::KeyGetRightTangentWeight(int i) const {
    return KeyIsRightTangentWeighted(i) ? Unscale(Key(i).mAttribute->mWeight[0]) : 0.33333334f;
}

// For key 3 this reads mWeight[1] of key 2: slot 0 is the right side of the key that owns the
// record and slot 1 the left side of the next key.
float KFCurve::KeyGetLeftTangentWeight(int i) const {
    return KeyIsLeftTangentWeighted(i) ? Unscale(Key(i - 1).mAttribute->mWeight[1]) : 0.33333334f;
}

bool KFCurve::KeyIsRightTangentVelocity(int i) const {
    return KeyHasRightBit(i, KFCurveKeyAttribute::RIGHT_VELOCITY);
}

bool KFCurve::KeyIsLeftTangentVelocity(int i) const {
    return KeyHasLeftBit(i, KFCurveKeyAttribute::NEXT_LEFT_VELOCITY);
}

float KFCurve::KeyGetRightTangentVelocity(int i) const {
    return KeyIsRightTangentVelocity(i) ? Unscale(Key(i).mAttribute->mVelocity[0]) : 0.0f;
}

float KFCurve::KeyGetLeftTangentVelocity(int i) const {
    return KeyIsLeftTangentVelocity(i) ? Unscale(Key(i - 1).mAttribute->mVelocity[1]) : 0.0f;
}

KFCurveTangentInfo KFCurve::KeyGetRightTangentInfo(int i) const {
    KFCurveTangentInfo info;
    info.mDerivative = KeyGetRightDerivative(i);
    info.mWeight = KeyGetRightTangentWeight(i);
    info.mVelocity = KeyGetRightTangentVelocity(i);
    info.mWeighted = KeyIsRightTangentWeighted(i);
    info.mHasVelocity = KeyIsRightTangentVelocity(i);
    info.mAuto = KeyGetRightAuto(i, false);
    return info;
}

// Part of what is gathered here lives in the record of key i - 1, so KeyRemove must call this
// before it moves any key.
KFCurveTangentInfo KFCurve::KeyGetLeftTangentInfo(int i) const {
    KFCurveTangentInfo info;
    info.mDerivative = KeyGetLeftDerivative(i);
    info.mWeight = KeyGetLeftTangentWeight(i);
    info.mVelocity = KeyGetLeftTangentVelocity(i);
    info.mWeighted = KeyIsLeftTangentWeighted(i);
    info.mHasVelocity = KeyIsLeftTangentVelocity(i);
    info.mAuto = KeyGetLeftAuto(i, false);
    return info;
}

// Both sides must be exactly 0; a key that is not cubic or not automatic answers false.
bool KFCurve::KeyIsAutoZero(int i) const {
    const uint32_t flags = KeyGetFlags(i);
    return (flags & 0xE) == KFCurveKeyAttribute::CUBIC && (flags & KFCurveKeyAttribute::AUTO) &&
           KeyGetLeftAuto(i, false) == 0.0f && KeyGetRightAuto(i, false) == 0.0f;
}

// Answers -1 for an empty curve, -0.5 before the first key, the index itself on a key found at the
// hint, and mKeyCount - 0.5 after the last, 2.5 with three keys. In between the position comes
// from IndexAfter. KeyAdd rounds it up to get the place to insert.
double KFCurve::KeyFind(KTime time, int* hint) const {
    if (mKeyCount == 0) return -1.0;
    // Without a hint from the caller the search reads and writes mLastIndex, so this const method
    // still changes state that later searches share.
    int& last = hint ? *hint : mLastIndex;
    const int64_t t = time.Get();
    // The hint may be out of range: a search past the end leaves mKeyCount in it, and keys may
    // have been removed since.
    const int n = std::clamp(last, 0, mKeyCount - 1);
    auto fraction = [&](int i) { return IndexAfter(i, Key(i).mTime, Seconds(i, i + 1), t); };
    if (t == Key(n).mTime) {
        last = n;
        return n;
    }
    // A few keys are walked from the hint; farther times are found by bisection (the same
    // key on ordered keys).
    constexpr int WALK = 4;
    if (t < Key(n).mTime) {
        int i = n - 1;
        // Looks at up to four keys left of the hint for the last one at or before t, which starts
        // the segment that holds t.
        for (; i >= 0 && i >= n - WALK; --i) {
            if (Key(i).mTime <= t) {
                last = i;
                return fraction(i);
            }
        }
        // The walk ended with keys still unseen, and keys 0 to i remain. With times 0, 10, 20 and
        // so on, hint 10 and t = 25, keys 9 to 6 are walked and the bisection covers 0 to 5; low
        // ends at 3, the number of keys at or before 25, so the segment starts at key 2.
        if (i >= 0) {
            // The last key at or before t among 0..i, or none.
            int low = 0, high = i + 1;
            while (low < high) {
                const int mid = low + (high - low) / 2;
                if (Key(mid).mTime <= t)
                    low = mid + 1;
                else
                    high = mid;
            }
            if (low > 0) {
                last = low - 1;
                return fraction(low - 1);
            }
        }
        last = 0;
        return -0.5;
    }
    // To the right the search wants the first key at or after t, and the hint is left on the end
    // of the segment, not on its start.
    int i = n;
    for (; i < mKeyCount - 1 && i < n + WALK; ++i) {
        if (t <= Key(i + 1).mTime) {
            last = i + 1;
            return fraction(i);
        }
    }
    // The walk has covered keys up to i, so the bisection begins at i + 1. With hint 0 and t = 85
    // on the same times, low ends at key 9 and the segment starts at key 8.
    if (i < mKeyCount - 1) {
        // The first key from i + 1 at or after t, or none.
        int low = i + 1, high = mKeyCount;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (Key(mid).mTime < t)
                low = mid + 1;
            else
                high = mid;
        }
        if (low < mKeyCount) {
            last = low;
            return fraction(low - 1);
        }
    }
    last = mKeyCount;
    return mKeyCount - 0.5;
}

// ----- Notification -----

bool KFCurve::KeyModifyBegin() {
    // Blocks nest, and each call needs its KeyModifyEnd. Until the outermost one closes NOTIFY
    // stays off and changes gather in mEvent.
    ++mNesting;
    mFlags &= ~NOTIFY;
    return true;
}

bool KFCurve::KeyModifyEnd() { return EndModification(true); }

// The share argument lets the append methods leave out the merging of records they have already
// done.
bool KFCurve::EndModification(bool share) {
    if (mNesting > 0) --mNesting;
    if (mNesting == 0) {
        // Sharing must come before CallbackEnable, which delivers mEvent and clears the key range
        // read here. Starting one before mFirstKey makes KeyAttrShare compare the first changed
        // key with its predecessor.
        if (share && (mFlags & LOCKED) == 0 && (mFlags & SHARING_ALLOWED) &&
            mEvent.mEventCount > 0 && mKeyCount > mSharingThreshold && (mEvent.mFlags & 0x8800u))
            KeyAttrShare(mEvent.mFirstKey - 1, mEvent.mLastKey);
        ResetCandidate();
        CallbackEnable(true);
    }
    return true;
}

void KFCurve::DeliverPendingEvent() {
    for (size_t i = 0; i < mCallbackFunctions.size(); ++i)
        mCallbackFunctions[i](this, &mEvent, mCallbackObjects[i]);
    mEvent.Clear();
}

void KFCurve::CallbackEnable(bool on) {
    // Nothing happens when the state is the one asked for, so pending changes are delivered only
    // on the step from off to on.
    if (((mFlags & NOTIFY) != 0) == on) return;
    if (!on) {
        mFlags &= ~NOTIFY;
        return;
    }
    if (mEvent.mEventCount > 0) {
        for (size_t i = 0; i < mCallbackFunctions.size(); ++i)
            mCallbackFunctions[i](this, &mEvent, mCallbackObjects[i]);
        mEvent.Clear();
    }
    mFlags |= NOTIFY;
}

// The two vectors run in parallel, one index being one registration. A pair registered twice is
// stored twice and called twice.
void KFCurve::CallbackRegister(KFCurveCallback function, void* object) {
    if (!function) return;
    mCallbackFunctions.push_back(function);
    mCallbackObjects.push_back(object);
}

void KFCurve::CallbackUnregister(KFCurveCallback function, void* object) {
    // Removes the first matching pair alone, and from both vectors at the same index so that they
    // stay aligned. A pair registered twice needs two calls.
    for (size_t i = 0; i < mCallbackFunctions.size(); ++i) {
        if (mCallbackFunctions[i] == function && mCallbackObjects[i] == object) {
            mCallbackFunctions.erase(mCallbackFunctions.begin() + std::ptrdiff_t(i));
            mCallbackObjects.erase(mCallbackObjects.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

// ----- Curve settings -----

void KFCurve::SetValue(float value) {
    // The event has -1 for its key index because the curve's own value belongs to no key.
    mValue = value;
    CallbackAddEvent(EVENT_VALUE, -1);
}

void KFCurve::SetColor(const float* rgb) {
    if (rgb) std::copy(rgb, rgb + 3, mColor);
}

// ----- Storage -----

void KFCurve::AllocateKeyBuffer(int n, bool releaseKeys) {
    // Two sizes are kept apart: mCapacity is the number of keys the table is sized for, and mRoom
    // the number of slots that have memory. The table is made large enough first, then block 0,
    // then the further blocks.
    KFCurveBlockPool* pool = KFCurveStorage::Blocks();
    const bool inlineTable = mBlocks == mInlineTable;
    // mCapacity is a whole table step even while the inline table is in use, although that table
    // serves one block. The second test therefore moves to a real table as soon as a second block
    // is needed.
    if (n > mCapacity || (inlineTable && n > KEYS_PER_BLOCK)) {
        // Rounds up to whole steps and includes the present capacity, so the table never shrinks.
        const size_t steps =
            (size_t(std::max(n, mCapacity)) + KEYS_PER_TABLE_STEP - 1) / KEYS_PER_TABLE_STEP;
        if (!mBlocks && n <= KEYS_PER_BLOCK) {
            mBlocks = mInlineTable;
        } else {
            const size_t bytes = steps * TABLE_STEP_BYTES;
            // A table of exactly one pool block comes from the pool. Other sizes come zeroed from
            // the allocator and are added to the memory count by hand.
            void* table =
                (pool && bytes == pool->GetBlockSize()) ? pool->Allocate() : KFbxCalloc(1, bytes);
            if (!table) throw std::bad_alloc();
            if (!pool || bytes != pool->GetBlockSize()) KFCurveStorage::AddMemory(int64_t(bytes));
            if (inlineTable) {
                std::memcpy(table, mInlineTable, sizeof mInlineTable);
                mInlineTable[0] = nullptr;
            } else if (mBlocks) {
                std::memcpy(table, mBlocks, size_t(mCapacity / KEYS_PER_BLOCK) * sizeof(void*));
                // The old table's size is worked out from mCapacity, so mCapacity may change only
                // after the table has been freed.
                const size_t oldBytes = size_t(mCapacity / KEYS_PER_TABLE_STEP) * TABLE_STEP_BYTES;
                if (pool)
                    pool->FreeBlock(mBlocks, oldBytes);
                else
                    KFbxFree(mBlocks);
            }
            mBlocks = static_cast<KFCurveKeyData**>(table);
        }
        mCapacity = int(steps * KEYS_PER_TABLE_STEP);
    }
    const int first = std::min(n, int(KEYS_PER_BLOCK));
    // Block 0 may be smaller than the others and grows by itself, up to a full block once n
    // exceeds KEYS_PER_BLOCK.
    if (mRoom < first) GrowFirstBlock(first);
    // Further blocks are always whole. For n = KEYS_PER_BLOCK + 1 the bound is 1, so block 1 is
    // added. mLastBlock and mRoom advance with each block, so a failure halfway leaves both
    // matching what was allocated.
    for (int block = std::max(mLastBlock + 1, 1); block <= (n - 1) / KEYS_PER_BLOCK; ++block) {
        void* memory = pool ? pool->Allocate() : nullptr;
        if (!memory) throw std::bad_alloc();
        mBlocks[block] = static_cast<KFCurveKeyData*>(memory);
        mLastBlock = block;
        mRoom += KEYS_PER_BLOCK;
    }
    // Drops the keys' references and empties the slots, but keeps the blocks and the table for
    // reuse.
    if (releaseKeys) {
        for (int i = 0; i < mKeyCount; ++i) {
            ReleaseAttribute(Key(i).mAttribute);
            Key(i) = KFCurveKeyData{};
        }
        mKeyCount = 0;
    }
    ResetCandidate();
}

namespace {
// A first block never exceeds one full block, so callers may pass mRoom, which counts the slots of
// all blocks together.
size_t FirstBlockBytes(int keys) {
    return size_t(std::min(keys, int(KFCurve::KEYS_PER_BLOCK))) * sizeof(KFCurveKeyData);
}

// The key count must be the one the block was allocated for, since the size freed is derived from
// it.
void FreeFirstBlock(KFCurveKeyData* block, int keys) {
    if (!block) return;
    if (KFCurveBlockPool* pool = KFCurveStorage::Blocks()) {
        pool->FreeBlock(block, FirstBlockBytes(keys));
    } else {
        KFbxFree(block);
        KFCurveStorage::AddMemory(-int64_t(FirstBlockBytes(keys)));
    }
}
}  // namespace

void KFCurve::GrowFirstBlock(int keys) {
    // Most curves hold a key or a few: the first block doubles up to a whole pool block.
    int size = 1;
    while (size < keys) size *= 2;
    // Five keys lead to eight slots, unless a block holds fewer.
    size = std::min(size, int(KEYS_PER_BLOCK));
    const int held = std::min(mRoom, int(KEYS_PER_BLOCK));
    // A single key lives in mInlineKey inside the curve, so a curve with one key allocates no
    // block.
    if (size == 1 && held == 0) {
        std::memset(&mInlineKey, 0, sizeof mInlineKey);
        mBlocks[0] = &mInlineKey;
        mLastBlock = std::max(mLastBlock, 0);
        mRoom += 1;
        return;
    }
    KFCurveBlockPool* pool = KFCurveStorage::Blocks();
    void* memory = nullptr;
    // A full block comes from the pool, like the later blocks; smaller ones come from the
    // allocator and are counted here.
    if (size == KEYS_PER_BLOCK) {
        memory = pool ? pool->Allocate() : nullptr;
    } else {
        memory = KFbxCalloc(size_t(size), sizeof(KFCurveKeyData));
        if (memory) KFCurveStorage::AddMemory(int64_t(FirstBlockBytes(size)));
    }
    if (!memory) throw std::bad_alloc();
    auto* block = static_cast<KFCurveKeyData*>(memory);
    if (held > 0) {
        // The keys are moved as bytes, record pointers included. The old slots are given up at
        // once, so the reference counts stay right without a change.
        std::memcpy(block, mBlocks[0], size_t(held) * sizeof(KFCurveKeyData));
        // The inline key is part of the curve and must not be freed.
        if (mBlocks[0] != &mInlineKey) FreeFirstBlock(mBlocks[0], held);
    }
    mBlocks[0] = block;
    mLastBlock = std::max(mLastBlock, 0);
    // Only the added slots count: growing from 2 to 4 adds 2.
    mRoom += size - held;
}

// Answers 0 for a locked curve, otherwise the capacity reached, which is rounded up to table steps
// and may be larger than n.
int KFCurve::ResizeKeyBuffer(int n, bool releaseKeys) {
    if (mFlags & LOCKED) return 0;
    AllocateKeyBuffer(n, releaseKeys);
    return mCapacity;
}

void KFCurve::MakeRoom(int n) {
    if (n > mRoom) AllocateKeyBuffer(n);
}

bool KFCurve::SlotWritable(int i) {
    // A negative index names no slot: writing it would land before the key storage.
    if (i < 0) return false;
    if (i < mKeyCount) return true;
    // A slot past the capacity is refused; the table is not grown for it. Callers that want to
    // fill far slots reserve them with ResizeKeyBuffer first.
    if (i >= mCapacity) return false;
    // The slot gets memory but mKeyCount stays as it is. It becomes a key when KeySetAttribute
    // counts it in.
    MakeRoom(i + 1);
    return true;
}

void KFCurve::KeyClear() {
    ResetCandidate();
    KeyModifyBegin();
    const int oldCount = mKeyCount;
    ReleaseKeys();
    // The two events widen the pending event to the range of the old keys, and the block holds
    // them for a common delivery.
    CallbackAddEvent(EVENT_KEY_REMOVED, 0);
    CallbackAddEvent(EVENT_KEY_REMOVED, oldCount);
    KeyModifyEnd();
}

// Neighbouring keys mostly share one attribute record: a run of them gives its references
// back at once.
void KFCurve::ReleaseKeys() {
    for (int i = 0; i < mKeyCount;) {
        KFCurveKeyAttribute* attribute = Key(i).mAttribute;
        int run = 1;
        while (i + run < mKeyCount && Key(i + run).mAttribute == attribute) ++run;
        i += run;
        // If others still use the record, the whole run is subtracted: five keys on a record with
        // nine references leave four. Otherwise the references go one by one, so that the last
        // returns the record to the holder.
        if (attribute && attribute->mRefCount > run) {
            attribute->mRefCount -= run;
            continue;
        }
        for (; run > 0; --run) ReleaseAttribute(attribute);
    }
    if (KFCurveBlockPool* pool = KFCurveStorage::Blocks()) {
        if (mLastBlock >= 0 && mBlocks[0] != &mInlineKey) FreeFirstBlock(mBlocks[0], mRoom);
        for (int block = 1; block <= mLastBlock; ++block)
            pool->FreeBlock(mBlocks[block], KFCurveStorage::BLOCK_BYTES);
        // Both the table size and the first block's size depend on mCapacity and mRoom, which is
        // why the fields are reset only after the frees.
        if (mBlocks && mBlocks != mInlineTable)
            pool->FreeBlock(mBlocks, size_t(mCapacity / KEYS_PER_TABLE_STEP) * TABLE_STEP_BYTES);
    }
    mInlineTable[0] = nullptr;
    mBlocks = nullptr;
    mKeyCount = 0;
    mCapacity = 0;
    mRoom = 0;
    mLastBlock = -1;
}

// ----- Changing keys -----

void KFCurve::KeySetValue(int i, float value) {
    if (!SlotWritable(i)) return;
    Key(i).mValue = value;
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_VALUE, i);
}

// Inside a block with notification off, a run of existing keys is written directly with a single
// run event. In any other case each value goes through KeySetValue with its own slot check and
// event.
void KFCurve::KeySetValues(int first, const float* values, int count) {
    if (count <= 0) return;
    // The bound is written as mKeyCount - count because first + count could overflow.
    if (mNesting == 0 || (mFlags & NOTIFY) || first < 0 || first > mKeyCount - count) {
        for (int k = 0; k < count; ++k) KeySetValue(first + k, values[k]);
        return;
    }
    for (int k = 0; k < count; ++k) Key(first + k).mValue = values[k];
    ResetCandidate();
    CallbackAddEventRun(EVENT_KEY_VALUE, first, count);
}

// The new time is not compared with the neighbours. The caller must keep times increasing, or
// KeyFind's walk and bisection end on the wrong key.
void KFCurve::KeySetTime(int i, KTime time) {
    if (!SlotWritable(i)) return;
    Key(i).mTime = time.Get();
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_TIME, i);
}

// Replaces the attribute of an existing key, or turns slot i into a key when it lies past the last
// one. Expects i >= 0, which KeySet and SlotWritable check beforehand.
void KFCurve::KeySetAttribute(int i, const KFCurveKeyAttribute& source) {
    ResetCandidate();
    if (i < mKeyCount) {
        KFCurveKeyAttribute* record = Key(i).mAttribute;
        // An equal attribute leaves a shared record shared and adds no event.
        if (record && record->SameContent(source)) return;
        if (!record || record->mRefCount > 1 || record == GetDefaultAttribute()) {
            ReleaseAttribute(record);
            record = NewAttribute();
            Key(i).mAttribute = record;
        }
        *record = source;
        // The assignment took over the source's count, which says nothing about this record.
        record->mRefCount = 1;
        CallbackAddEvent(EVENT_KEY_REPLACED, i);
        return;
    }
    if (i >= mCapacity) return;
    MakeRoom(i + 1);
    const int oldCount = mKeyCount;
    KFCurveKeyAttribute* fallback = GetDefaultAttribute();
    // Slots skipped between the old end and i become keys with the default record. With 2 keys and
    // i = 5, keys 2 to 4 get it, the count becomes 6, and the events for 2 and 5 mark the range.
    for (int k = oldCount; k < i; ++k) {
        Key(k).mAttribute = fallback;
        ++fallback->mRefCount;
    }
    KFCurveKeyAttribute* record = NewAttribute();
    *record = source;
    record->mRefCount = 1;
    ReleaseAttribute(Key(i).mAttribute);
    Key(i).mAttribute = record;
    mKeyCount = i + 1;
    CallbackAddEvent(EVENT_KEY_ADDED, oldCount);
    CallbackAddEvent(EVENT_KEY_ADDED, i);
}

namespace {
// Copies the words as bits and leaves the reference count to the caller.
KFCurveKeyAttribute AttributeOf(const KFCurveKeyInfo& info) {
    KFCurveKeyAttribute attribute;
    attribute.mFlags = info.mFlags;
    for (int n = 0; n < 4; ++n) attribute.SetWord(n, info.mData[n]);
    return attribute;
}

// Whether two keys' flag and data words are the same, bit for bit.
bool SameAttributeWords(const KFCurveKeyInfo& a, const KFCurveKeyInfo& b) {
    // Stricter than SameContent: 0.0 and -0.0 differ here, so a match means that the previous
    // key's record fits without a further comparison.
    return a.mFlags == b.mFlags && std::memcmp(a.mData, b.mData, sizeof a.mData) == 0;
}
}  // namespace

// Sets key i only if its time lies strictly between those of its neighbours. Every refusal comes
// before the first write, so a false answer leaves the curve unchanged.
bool KFCurve::KeySet(int i, const KFCurveKeyInfo& info) {
    if (i < 0) return false;
    const int64_t t = info.mTime.Get();
    if (i > 0 && i <= mKeyCount && Key(i - 1).mTime >= t) return false;
    if (i < mKeyCount - 1 && Key(i + 1).mTime <= t) return false;
    if (i >= mCapacity) return false;
    MakeRoom(i + 1);
    Key(i).mTime = t;
    Key(i).mValue = info.mValue;
    KeySetAttribute(i, AttributeOf(info));
    return true;
}

// Makes the same time checks as KeySet, but key i then uses the very record of the source key with
// one more reference. KeyGetAttribute separates the two when one of them is edited.
bool KFCurve::KeySetFromCurve(int i, const KFCurve& source, int j) {
    if (i < 0 || j < 0 || j >= source.mKeyCount) return false;
    const int64_t t = source.Key(j).mTime;
    if (i > 0 && i <= mKeyCount && Key(i - 1).mTime >= t) return false;
    if (i < mKeyCount - 1 && Key(i + 1).mTime <= t) return false;
    if (i >= mCapacity) return false;
    MakeRoom(i + 1);
    ResetCandidate();
    const int oldCount = mKeyCount;
    if (i >= mKeyCount) {
        KFCurveKeyAttribute* fallback = GetDefaultAttribute();
        for (int k = oldCount; k < i; ++k) {
            Key(k).mAttribute = fallback;
            ++fallback->mRefCount;
        }
        mKeyCount = i + 1;
    }
    Key(i).mTime = t;
    Key(i).mValue = source.Key(j).mValue;
    ShareAttribute(i, source.Key(j).mAttribute);
    // oldCount was saved before the count was raised, so a new key reports the range from the old
    // end to i and an existing one a replacement.
    if (i >= oldCount) {
        CallbackAddEvent(EVENT_KEY_ADDED, oldCount);
        CallbackAddEvent(EVENT_KEY_ADDED, i);
    } else {
        CallbackAddEvent(EVENT_KEY_REPLACED, i);
    }
    return true;
}

void KFCurve::KeySetParameters(int i, KTime time, float value, uint32_t interpolation,
                               uint32_t tangentMode, float data0, float data1,
                               uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                               float rightVelocity, float nextLeftVelocity) {
    if (!SlotWritable(i)) return;
    Key(i).mTime = time.Get();
    Key(i).mValue = value;
    KFCurveKeyAttribute attribute;
    // Starts from the key's present flags so that bits Set does not touch survive, and so that
    // SetInterpolation can tell whether the key was cubic already.
    attribute.mFlags = i < mKeyCount ? KeyGetFlags(i) : 0;
    attribute.Set(interpolation, tangentMode, data0, data1, weightedMode, rightWeight,
                  nextLeftWeight, rightVelocity, nextLeftVelocity);
    KeySetAttribute(i, attribute);
}

void KFCurve::KeySetTCB(int i, KTime time, float value, float tension, float continuity,
                        float bias) {
    if (!SlotWritable(i)) return;
    Key(i).mTime = time.Get();
    Key(i).mValue = value;
    // Starts from a fresh attribute, so unlike KeySetParameters nothing of the key's earlier flags
    // remains.
    KFCurveKeyAttribute attribute;
    attribute.SetTCB(tension, continuity, bias);
    KeySetAttribute(i, attribute);
}

// The common path of the flag setters: clears one set of bits, then sets another. The result is
// compared before KeyGetAttribute is called, so a change without effect neither splits a shared
// record nor adds an event.
void KFCurve::ChangeFlags(int i, uint32_t clear, uint32_t set) {
    const KFCurveKeyAttribute* current = Key(i).mAttribute;
    if (!current) return;
    const uint32_t flags = (current->mFlags & ~clear) | set;
    if (flags == current->mFlags) return;
    KeyGetAttribute(i)->mFlags = flags;
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_ATTRIBUTE, i);
}

void KFCurve::KeySetTangentMode(int i, uint32_t mode, bool keepPlainSlopeOff) {
    uint32_t tangent = mode & KFCurveKeyAttribute::TANGENT_BYTE;
    if (!keepPlainSlopeOff && KeyGetInterpolation(i) == KFCurveKeyAttribute::CUBIC &&
        (mode & KFCurveKeyAttribute::AUTO))
        tangent |= KFCurveKeyAttribute::PLAIN_SLOPE;
    ChangeFlags(i, KFCurveKeyAttribute::TANGENT_BYTE, tangent);
}

// The mask selects the sides to change, and bits of mode outside it are ignored. One side can be
// switched while the other keeps its state.
void KFCurve::KeySetTangentWeightMode(int i, uint32_t mode, uint32_t mask) {
    mask &= KFCurveKeyAttribute::WEIGHTED;
    ChangeFlags(i, mask, mode & mask);
}

void KFCurve::KeySetTangentVelocityMode(int i, uint32_t mode, uint32_t mask) {
    mask &= KFCurveKeyAttribute::VELOCITY;
    ChangeFlags(i, mask, mode & mask);
}

void KFCurve::KeySetInterpolation(int i, uint32_t interpolation) {
    const KFCurveKeyAttribute* current = Key(i).mAttribute;
    if (!current || (current->mFlags & 0xE) == interpolation) return;
    // Uses the record's own SetInterpolation and not ChangeFlags, because entering cubic must also
    // reset the weights and velocities.
    KeyGetAttribute(i)->SetInterpolation(interpolation);
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_ATTRIBUTE, i);
}

void KFCurve::KeySetConstantMode(int i, uint32_t mode) {
    ChangeFlags(i, KFCurveKeyAttribute::CONSTANT_NEXT, mode & KFCurveKeyAttribute::CONSTANT_NEXT);
}

void KFCurve::KeySetBreak(int i, bool on) {
    ChangeFlags(i, KFCurveKeyAttribute::BREAK, on ? KFCurveKeyAttribute::BREAK : 0);
}

// Replaces all flag bits as given. Weights and velocities are not reset, even when the new bits
// make the key cubic.
void KFCurve::KeySetFlags(int i, uint32_t flags) { ChangeFlags(i, 0xFFFFFFFFu, flags); }

// Columns 0 and 1 are the data, 2 and 3 the weights, 4 and 5 the velocities; the last four are
// scaled on the way in.
void KFCurve::KeySetDataFloat(int i, int column, float value) {
    const KFCurveKeyAttribute* current = Key(i).mAttribute;
    if (!current || column < 0 || column > 5) return;
    if (column < 2) {
        if (current->mData[column] == value) return;
        KeyGetAttribute(i)->mData[column] = value;
    } else if (column < 4) {
        // The comparison uses the value as it reads back. A weight of 0.5 is stored as 4999 and
        // reads as about 0.49995, so setting 0.5 again is treated as a change.
        if (Unscale(current->mWeight[column - 2]) == value) return;
        KeyGetAttribute(i)->mWeight[column - 2] = KFCurveKeyAttribute::ScaleWeight(value);
    } else {
        if (Unscale(current->mVelocity[column - 4]) == value) return;
        KeyGetAttribute(i)->mVelocity[column - 4] = KFCurveKeyAttribute::ScaleVelocity(value);
    }
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_ATTRIBUTE, i);
}

// Writes words 0 to 2 as plain floats. Column 2 is the bias of a TCB key and covers both weights,
// unlike column 2 of KeySetDataFloat.
void KFCurve::KeySetDataFloatUnscaled(int i, int column, float value) {
    const KFCurveKeyAttribute* current = Key(i).mAttribute;
    if (!current || column < 0 || column > 2) return;
    if (std::bit_cast<float>(current->GetWord(column)) == value) return;
    KeyGetAttribute(i)->SetWord(column, std::bit_cast<uint32_t>(value));
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_ATTRIBUTE, i);
}

bool KFCurve::RightSideEditable(int i) const {
    return i < mKeyCount - 1 && KeyGetInterpolation(i) == KFCurveKeyAttribute::CUBIC;
}

// Tests key i - 1, whose record holds the left side of key i; key 0 is refused.
bool KFCurve::LeftSideEditable(int i) const {
    return i >= 1 && i <= mKeyCount && KeyGetInterpolation(i - 1) == KFCurveKeyAttribute::CUBIC;
}

// The block delays the event until the flag is set and gives the outermost end the chance to share
// the record again.
void KFCurve::SetSideBit(int i, uint32_t bit, bool on) {
    KeyModifyBegin();
    ChangeFlags(i, bit, on ? bit : 0u);
    KeyModifyEnd();
}

void KFCurve::KeySetRightTangentWeightedMode(int i, bool on) {
    if (RightSideEditable(i)) SetSideBit(i, KFCurveKeyAttribute::RIGHT_WEIGHTED, on);
}

void KFCurve::KeySetLeftTangentWeightedMode(int i, bool on) {
    if (LeftSideEditable(i)) SetSideBit(i - 1, KFCurveKeyAttribute::NEXT_LEFT_WEIGHTED, on);
}

void KFCurve::KeySetRightTangentVelocityMode(int i, bool on) {
    if (RightSideEditable(i)) SetSideBit(i, KFCurveKeyAttribute::RIGHT_VELOCITY, on);
}

void KFCurve::KeySetLeftTangentVelocityMode(int i, bool on) {
    if (LeftSideEditable(i)) SetSideBit(i - 1, KFCurveKeyAttribute::NEXT_LEFT_VELOCITY, on);
}

void KFCurve::KeySetRightTangentWeight(int i, float weight, bool adjust) {
    if (!RightSideEditable(i)) return;
    KeyModifyBegin();
    // The weighted bit is switched on first, since the getter ignores a stored weight without it.
    KeySetTangentWeightMode(i, 0x1000000u, 0x1000000u);
    if (adjust) {
        // This writes into the record directly, so the candidate reset and the event follow by
        // hand; KeySetDataFloat does both itself.
        KeyGetAttribute(i)->SetWeightAdjusted(2, weight);
        ResetCandidate();
        CallbackAddEvent(EVENT_KEY_ATTRIBUTE, i);
    } else {
        KeySetDataFloat(i, 2, weight);
    }
    KeyModifyEnd();
}

void KFCurve::KeySetLeftTangentWeight(int i, float weight, bool adjust) {
    // A TCB record keeps its bias in the bytes of the weights, so storing a left weight there
    // would destroy it.
    if (!LeftSideEditable(i) || KeyGetTangentMode(i - 1) == KFCurveKeyAttribute::TCB) return;
    KeyModifyBegin();
    KeySetTangentWeightMode(i - 1, 0x2000000u, 0x2000000u);
    if (adjust) {
        KeyGetAttribute(i - 1)->SetWeightAdjusted(3, weight);
        ResetCandidate();
        CallbackAddEvent(EVENT_KEY_ATTRIBUTE, i - 1);
    } else {
        KeySetDataFloat(i - 1, 3, weight);
    }
    KeyModifyEnd();
}

void KFCurve::KeySetRightTangentVelocity(int i, float velocity) {
    if (!RightSideEditable(i)) return;
    KeyModifyBegin();
    KeySetTangentVelocityMode(i, 0x10000000u, 0x10000000u);
    KeySetDataFloat(i, 4, velocity);
    KeyModifyEnd();
}

void KFCurve::KeySetLeftTangentVelocity(int i, float velocity) {
    // The same test as for the left weight: the segment's record belongs to key i - 1 and must be
    // cubic but not TCB.
    if (!LeftSideEditable(i) || KeyGetTangentMode(i - 1) == KFCurveKeyAttribute::TCB) return;
    KeyModifyBegin();
    KeySetTangentVelocityMode(i - 1, 0x20000000u, 0x20000000u);
    KeySetDataFloat(i - 1, 5, velocity);
    KeyModifyEnd();
}

// ----- Adding and removing keys -----

void KFCurve::InsertSlot(int p) {
    MakeRoom(mKeyCount + 1);
    // Moves from the end downwards so that no key is overwritten before it is copied. Record
    // pointers move without a change of count, which is why slot p is emptied next: its old record
    // now belongs to slot p + 1.
    for (int i = mKeyCount; i > p; --i) Key(i) = Key(i - 1);
    Key(p) = KFCurveKeyData{};
    ++mKeyCount;
}

// Answers the index of the key, new or replaced. Keys at one time are not doubled: a key found at
// exactly this time is overwritten in place.
int KFCurve::KeyAdd(KTime time, const KFCurveKeyInfo& info, int* hint) {
    MakeRoom(mKeyCount + 1);
    ResetCandidate();
    int p = 0;
    if (mKeyCount > 0 && Key(mKeyCount - 1).mTime < time.Get()) {
        // After every key: the search would end past the last key, and leave that place as
        // the hint.
        p = mKeyCount;
        (hint ? *hint : mLastIndex) = p;
    } else if (mKeyCount > 0) {
        const double found = KeyFind(time, hint);
        // With times 0, 10, 20, a time of 15 lies between keys 1 and 2 and rounds up to place 2,
        // and -5 gives -0.5 and place 0.
        p = int(std::ceil(found));
        if (p >= 0 && p < mKeyCount && Key(p).mTime == time.Get()) {
            KFCurveKeyInfo replaced = info;
            // KeySet checks and stores the time inside the info, which may differ from the
            // argument, so the argument is put in.
            replaced.mTime = time;
            KeySet(p, replaced);
            return p;
        }
        p = std::clamp(p, 0, mKeyCount);
    }
    KeyModifyBegin();
    InsertSlot(p);
    Key(p).mTime = time.Get();
    Key(p).mValue = info.mValue;
    KFCurveKeyAttribute* record = NewAttribute();
    *record = AttributeOf(info);
    record->mRefCount = 1;
    Key(p).mAttribute = record;
    if (hint) *hint = p;
    CallbackAddEvent(EVENT_KEY_ADDED, p);
    KeyModifyEnd();
    return p;
}

int KFCurve::KeyAddFromCurve(KTime time, const KFCurve& source, int j, int* hint) {
    MakeRoom(mKeyCount + 1);
    ResetCandidate();
    int p = 0;
    if (mKeyCount > 0) {
        p = int(std::ceil(KeyFind(time, hint)));
        if (p >= 0 && p < mKeyCount && Key(p).mTime == time.Get()) {
            Key(p).mValue = source.Key(j).mValue;
            // The record is taken over by reference, where KeyAdd copies the words into a new one.
            ShareAttribute(p, source.Key(j).mAttribute);
            return p;
        }
        p = std::clamp(p, 0, mKeyCount);
    }
    InsertSlot(p);
    Key(p).mTime = time.Get();
    Key(p).mValue = source.Key(j).mValue;
    ShareAttribute(p, source.Key(j).mAttribute);
    if (hint) *hint = p;
    CallbackAddEvent(EVENT_KEY_ADDED, p);
    return p;
}

int KFCurve::KeyAddAtCurveValue(KTime time, int* hint) {
    KFCurveKeyInfo info;
    // The value is evaluated before the key goes in, so the curve keeps its value at this time.
    // The key is cubic and automatic with plain weights of a third.
    info.Set(time, Evaluate(time, hint), KFCurveKeyAttribute::CUBIC, KFCurveKeyAttribute::AUTO,
             0.0f, 0.0f, 0, 0.33333334f, 0.33333334f, 0.0f, 0.0f);
    return KeyAdd(time, info, hint);
}

// Adds a key on the default record without an event; only mChangeCounter tells of it. A time equal
// to the last key's is accepted here, unlike in KeyAppend, and an earlier one answers -1.
int KFCurve::KeyAppendFast(KTime time, float value) {
    if (mKeyCount > 0 && Key(mKeyCount - 1).mTime > time.Get()) return -1;
    MakeRoom(mKeyCount + 1);
    const int i = mKeyCount++;
    Key(i) = KFCurveKeyData{time.Get(), GetDefaultAttribute(), value};
    ++Key(i).mAttribute->mRefCount;
    ++mChangeCounter;
    ResetCandidate();
    return i;
}

bool KFCurve::KeyAppendTCB(const KFCurveTCBKey* keys, int count) {
    if (count <= 0) return count == 0;
    // The subtraction form keeps the sum of the two counts from overflowing in the test itself.
    if (!keys || count > std::numeric_limits<int>::max() - mKeyCount) return false;
    const int64_t* previous = mKeyCount > 0 ? &Key(mKeyCount - 1).mTime : nullptr;
    // All times are checked before anything is changed, so a refused array leaves the curve as it
    // was. Each must be later than the one before, and the first later than the curve's last key.
    for (int k = 0; k < count; ++k) {
        if (previous && keys[k].mTime <= *previous) return false;
        previous = &keys[k].mTime;
    }
    // With no change pending before the block, the keys appended are all the block's end
    // would walk to share records.
    const bool quiet = mEvent.mEventCount == 0;
    MakeRoom(mKeyCount + count);
    ResetCandidate();
    KeyModifyBegin();
    // The end of this block, when it is the outermost one, shares each record with the key
    // before (or with the default record) when their contents match (see KeyModifyEnd): the
    // records are shared now, which leaves the same keys, and a key that shares takes no
    // record. Otherwise the keys' records are taken from the pool a batch at a time, as one
    // by one would give them.
    const bool shareNow = mNesting == 1 && (mFlags & LOCKED) == 0 && (mFlags & SHARING_ALLOWED) &&
                          mKeyCount + count > mSharingThreshold;
    // A key added, then its time, value and record set; the events of the keys' additions and
    // settings go in for the whole run below (the block keeps them pending).
    const int firstAdded = mKeyCount;
    const auto place = [this](const KFCurveTCBKey& key, KFCurveKeyAttribute* record) {
        const int i = mKeyCount++;
        Key(i) = KFCurveKeyData{key.mTime, record, key.mValue};
    };
    if (shareNow) {
        KFCurveKeyAttribute* fallback = GetDefaultAttribute();
        for (int k = 0; k < count; ++k) {
            KFCurveKeyAttribute attribute;
            attribute.SetTCB(keys[k].mTension, keys[k].mContinuity, keys[k].mBias);
            // The record is chosen before place raises mKeyCount, so ShareableRecord still sees
            // the preceding key as the last one.
            place(keys[k], HeldRecord(ShareableRecord(attribute, fallback), attribute));
        }
    } else {
        constexpr int BATCH = 64;
        KFCurveKeyAttribute* records[BATCH];
        for (int k = 0, next = 0; k < count; ++k, ++next) {
            // A new batch is taken at the start and after each 64 keys: 100 keys take 64 records,
            // then 36, and none is left over.
            if (next == BATCH || k == 0) {
                NewAttributes(records, std::min(BATCH, count - k));
                next = 0;
            }
            KFCurveKeyAttribute attribute;
            attribute.SetTCB(keys[k].mTension, keys[k].mContinuity, keys[k].mBias);
            KFCurveKeyAttribute* record = records[next];
            *record = attribute;
            record->mRefCount = 1;
            place(keys[k], record);
        }
    }
    // The pending event keeps only the union, range and number of the keys' events.
    CallbackAddEventRun(EVENT_KEY_ADDED, firstAdded, count);
    CallbackAddEventRun(EVENT_KEY_REPLACED, firstAdded, count);
    // Each key added after another leaves its place as the search hint.
    if (mKeyCount > 1) mLastIndex = mKeyCount - 1;
    // Each record shared now was compared, as the end's walk compares it, with the record
    // of the key before and with the default record: that walk would find nothing more.
    EndModification(!(shareNow && quiet));
    return true;
}

KFCurveKeyAttribute* KFCurve::ShareableRecord(const KFCurveKeyAttribute& attribute,
                                              KFCurveKeyAttribute* fallback) {
    // The first key of a curve gets no shared record, as KeyAttrShare also starts at key 1. The
    // preceding key is tried before the default record in both places, so both choose alike.
    if (mKeyCount == 0) return nullptr;
    KFCurveKeyAttribute* before = Key(mKeyCount - 1).mAttribute;
    if (before && before->SameContent(attribute)) return before;
    if (fallback && fallback->SameContent(attribute)) return fallback;
    return nullptr;
}

KFCurveKeyAttribute* KFCurve::HeldRecord(KFCurveKeyAttribute* shared,
                                         const KFCurveKeyAttribute& attribute) {
    // Answers a record whose count already includes the new key, so the caller just stores the
    // pointer.
    if (shared) {
        ++shared->mRefCount;
        return shared;
    }
    KFCurveKeyAttribute* record = NewAttribute();
    *record = attribute;
    record->mRefCount = 1;
    return record;
}

bool KFCurve::KeyAppend(const KFCurveKeyInfo* keys, int count) {
    if (count <= 0) return count == 0;
    if (!keys || count > std::numeric_limits<int>::max() - mKeyCount) return false;
    int64_t previous = mKeyCount > 0 ? Key(mKeyCount - 1).mTime : 0;
    for (int k = 0; k < count; ++k) {
        const int64_t t = keys[k].mTime.Get();
        // The first key of an empty curve has no predecessor. The 0 in previous is then a
        // placeholder, and a negative first time is accepted.
        if ((mKeyCount > 0 || k > 0) && t <= previous) return false;
        previous = t;
    }
    // With no change pending before the block, the keys appended are all the block's end
    // would walk to share records.
    const bool quiet = mEvent.mEventCount == 0;
    MakeRoom(mKeyCount + count);
    ResetCandidate();
    KeyModifyBegin();
    // The end of this block, when it is the outermost one, shares each record with the key
    // before (or with the default record) when their contents match (see KeyModifyEnd): the
    // records are shared now, which leaves the same keys.
    const bool shareNow = mNesting == 1 && (mFlags & LOCKED) == 0 && (mFlags & SHARING_ALLOWED) &&
                          mKeyCount + count > mSharingThreshold;
    KFCurveKeyAttribute* fallback = GetDefaultAttribute();
    const int firstAdded = mKeyCount;
    for (int k = 0; k < count; ++k) {
        const KFCurveKeyAttribute attribute = AttributeOf(keys[k]);
        const int i = mKeyCount;
        KFCurveKeyAttribute* record = nullptr;
        if (shareNow && k > 0 && SameAttributeWords(keys[k], keys[k - 1]))
            record = Key(i - 1).mAttribute;  // its content matches these words
        else if (shareNow)
            record = ShareableRecord(attribute, fallback);
        // A null record means that nothing could be shared, and a new one is filled from the
        // attribute.
        record = HeldRecord(record, attribute);
        Key(i) = KFCurveKeyData{keys[k].mTime.Get(), record, keys[k].mValue};
        ++mKeyCount;
    }
    // The keys' events in one step: the block keeps them pending.
    CallbackAddEventRun(EVENT_KEY_ADDED, firstAdded, count);
    // Each key added after another leaves its place as the search hint.
    if (mKeyCount > 1) mLastIndex = mKeyCount - 1;
    // Each record shared now was compared, as the end's walk compares it, with the record
    // of the key before and with the default record: that walk would find nothing more.
    EndModification(!(shareNow && quiet));
    return true;
}

bool KFCurve::KeyRemove(int i) {
    if (i < 0 || i >= mKeyCount) return false;
    KeyModifyBegin();
    if (mKeyCount == 1) {
        // The last key's value becomes the curve's own value, so the curve does not lose it when
        // it runs out of keys.
        mValue = Key(0).mValue;
        CallbackAddEvent(EVENT_VALUE, -1);
    }
    KFCurveKeyAttribute* removed = Key(i).mAttribute;
    const bool keepTangent = i < mKeyCount - 1;
    KFCurveTangentInfo saved;
    // The left side of the next key is stored in the record about to go. It is read before the
    // shift and written back below, when that key has index i and its left side belongs to the new
    // predecessor.
    if (keepTangent) saved = KeyGetLeftTangentInfo(i + 1);
    for (int k = i; k < mKeyCount - 1; ++k) Key(k) = Key(k + 1);
    // The shift left the last key's pointer in two slots; emptying this one keeps it from being
    // released twice.
    Key(mKeyCount - 1) = KFCurveKeyData{};
    --mKeyCount;
    ReleaseAttribute(removed);
    if (keepTangent) KeySetLeftTangentInfo(i, saved, false);
    ResetCandidate();
    CallbackAddEvent(EVENT_KEY_REMOVED, i);
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyScaleValue(bool markedOnly, float factor) {
    KeyModifyBegin();
    // The curve's own value carries no mark, so it is scaled only when all keys are.
    if (!markedOnly) {
        mValue *= factor;
        CallbackAddEvent(EVENT_VALUE, -1);
    }
    for (int i = 0; i < mKeyCount; ++i) {
        if (markedOnly && !(KeyGetFlags(i) & KFCurveKeyAttribute::MARKED)) continue;
        Key(i).mValue *= factor;
        CallbackAddEvent(EVENT_KEY_VALUE, i);
    }
    ResetCandidate();
    KeyModifyEnd();
    return true;
}

// As KeyScaleValue, but user tangents are scaled along: with factor 2 a value of 3 becomes 6 and a
// slope of 0.5 becomes 1, so the shape is stretched evenly.
bool KFCurve::KeyScaleValueAndTangent(bool markedOnly, float factor) {
    KeyModifyBegin();
    if (!markedOnly) {
        mValue *= factor;
        CallbackAddEvent(EVENT_VALUE, -1);
    }
    for (int i = 0; i < mKeyCount; ++i) {
        if (markedOnly && !(KeyGetFlags(i) & KFCurveKeyAttribute::MARKED)) continue;
        Key(i).mValue *= factor;
        CallbackAddEvent(EVENT_KEY_VALUE, i);
        KeyMultDerivative(i, factor);
    }
    ResetCandidate();
    KeyModifyEnd();
    return true;
}

void KFCurve::KeyMultDerivative(int i, float factor) {
    const uint32_t flags = KeyGetFlags(i);
    // Other tangent modes keep their data, as those words hold something else there, such as the
    // tension and continuity of a TCB key.
    if ((flags & 0xE) != KFCurveKeyAttribute::CUBIC || !(flags & KFCurveKeyAttribute::USER)) return;
    KeyModifyBegin();
    KeySetDataFloat(i, 0, KeyGetDataFloat(i, 0) * factor);
    KeySetDataFloat(i, 1, KeyGetDataFloat(i, 1) * factor);
    KeyModifyEnd();
}

void KFCurve::KeyAttrShare(int first, int last) {
    KFCurveKeyAttribute* fallback = GetDefaultAttribute();
    KFCurveAttributeHolder* holder = KFCurveStorage::Holder();
    // The records that sharing frees go back to the pool a batch at a time, in the order they
    // were freed: nothing takes a record meanwhile, so the pool ends as one by one leaves it.
    constexpr int BATCH = 64;
    KFCurveKeyAttribute* freed[BATCH];
    int held = 0;
    // The loop compares key i with key i - 1, so the last useful i - 1 is mKeyCount - 2. A last of
    // 5 also covers key 6, whose predecessor has changed.
    const int end = std::min(last, mKeyCount - 2);
    for (int i = std::max(1, first + 1); i - 1 <= end; ++i) {
        KFCurveKeyAttribute* previous = Key(i - 1).mAttribute;
        KFCurveKeyAttribute* record = Key(i).mAttribute;
        // A key on the default record stays there, even if its predecessor's record has the same
        // content.
        if (!record || record == previous || record == fallback) continue;
        KFCurveKeyAttribute* shared = nullptr;
        if (previous && record->SameContent(*previous))
            shared = previous;
        else if (fallback && record->SameContent(*fallback))
            shared = fallback;
        if (!shared) continue;
        ++shared->mRefCount;
        Key(i).mAttribute = shared;
        // The record is freed only when this was its last user; keys elsewhere may still hold it.
        if (--record->mRefCount > 0 || !holder) continue;
        freed[held++] = record;
        if (held == BATCH) {
            holder->GiveMany(freed, held);
            held = 0;
        }
    }
    if (held > 0) holder->GiveMany(freed, held);
}

void KFCurve::CopyFrom(const KFCurve& source, bool withKeys) {
    // Copying a curve onto itself would clear the keys before they are read.
    if (&source == this) return;
    // The block joins the removals and additions into one pending event, so callbacks do not meet
    // the curve half copied.
    KeyModifyBegin();
    std::copy(source.mColor, source.mColor + 3, mColor);
    mValue = source.mValue;
    CallbackAddEvent(EVENT_VALUE, -1);
    mPreExtrapolation = source.mPreExtrapolation;
    mPreExtrapolationCount = source.mPreExtrapolationCount;
    mPostExtrapolation = source.mPostExtrapolation;
    mPostExtrapolationCount = source.mPostExtrapolationCount;
    mAuxiliary = source.mAuxiliary;
    if (withKeys) {
        KeyClear();
        CallbackAddEvent(EVENT_KEY_REMOVED, 0);
        CallbackAddEvent(EVENT_KEY_REMOVED, std::max(0, mKeyCount - 1));
        if (source.mKeyCount > 0) {
            AllocateKeyBuffer(source.mKeyCount);
            for (int i = 0; i < source.mKeyCount; ++i) {
                // The slot is written with a null record first, because ShareAttribute releases
                // whatever the slot holds and new memory may hold anything.
                Key(i) = KFCurveKeyData{source.Key(i).mTime, nullptr, source.Key(i).mValue};
                // Both curves then use the same records, so copying the keys allocates none.
                ShareAttribute(i, source.Key(i).mAttribute);
            }
            mKeyCount = source.mKeyCount;
            CallbackAddEvent(EVENT_KEY_ADDED, 0);
            CallbackAddEvent(EVENT_KEY_ADDED, mKeyCount - 1);
        }
    }
    ResetCandidate();
    KeyModifyEnd();
}

}  // namespace QOR::Fbx

// KFCurve: the toolkit's function curve. A time-ordered list of keys (time, float value and a
// shared attribute record with the interpolation, the tangents, weights and velocities), a
// default value for a curve without keys, and the extrapolation before the first and after
// the last key. Keys live in blocks of 64 from a process-wide pool, except a curve's first
// block, which grows with its keys (1, 2, 4 ... 32) before it takes a whole one from the pool;
// attribute records are shared between keys (copy-on-write) and come from a pool of their
// own. Every change is recorded in a pending event that registered callbacks receive at once
// or, inside a modification block, once at its end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbx;
class KFCurve;

// The shared attribute record of a key; it describes the segment from its key to the next.
struct KFCurveKeyAttribute {
    // Flag word bits.
    static constexpr uint32_t CONSTANT = 0x2;
    static constexpr uint32_t LINEAR = 0x4;
    static constexpr uint32_t CUBIC = 0x8;
    static constexpr uint32_t INTERPOLATION = 0xE;
    static constexpr uint32_t CONSTANT_NEXT = 0x100;
    static constexpr uint32_t AUTO = 0x100;
    static constexpr uint32_t TCB = 0x200;
    static constexpr uint32_t USER = 0x400;
    static constexpr uint32_t BREAK = 0x800;
    static constexpr uint32_t TANGENT_MODE = 0xF00;
    static constexpr uint32_t CLAMP = 0x1000;
    static constexpr uint32_t PLAIN_SLOPE = 0x2000;
    static constexpr uint32_t TANGENT_BYTE = 0x3F00;
    static constexpr uint32_t MARKED = 0x10000;
    static constexpr uint32_t TRANSIENT = 0x300000;
    static constexpr uint32_t RIGHT_WEIGHTED = 0x1000000;
    static constexpr uint32_t NEXT_LEFT_WEIGHTED = 0x2000000;
    static constexpr uint32_t WEIGHTED = 0x3000000;
    static constexpr uint32_t RIGHT_VELOCITY = 0x10000000;
    static constexpr uint32_t NEXT_LEFT_VELOCITY = 0x20000000;
    static constexpr uint32_t VELOCITY = 0x30000000;
    static constexpr int16_t DEFAULT_WEIGHT = 3333;

    // Weights clamped to 0.00010001 .. 0.99 and stored as the integer part of w x 9999.
    static int16_t ScaleWeight(float weight);
    static int16_t ScaleVelocity(float velocity);

    // Turning cubic from another interpolation resets weights (a third) and velocities.
    void SetInterpolation(uint32_t interpolation);
    void Set(uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
             uint32_t weightedMode, float rightWeight, float nextLeftWeight, float rightVelocity,
             float nextLeftVelocity);
    void SetTCB(float tension, float continuity, float bias);
    // Column 2 (right) or 3 (next left): small weights scale the matching derivative so that
    // derivative x weight survives the rounding.
    void SetWeightAdjusted(int column, float weight);

    float GetBias() const;
    void SetBias(float bias);
    // The words at offsets 4, 8, 12 and 16, bit for bit.
    uint32_t GetWord(int n) const;
    void SetWord(int n, uint32_t word);
    // Same flag word and the four data words compared as floats.
    bool SameContent(const KFCurveKeyAttribute& other) const;

    uint32_t mFlags = 0;
    float mData[2] = {0.0f, 0.0f};
    int16_t mWeight[2] = {0, 0};    // right, next left (or a TCB key's bias as a float)
    int16_t mVelocity[2] = {0, 0};  // right, next left
    int32_t mRefCount = 0;
};
static_assert(sizeof(KFCurveKeyAttribute) == 24, "the attribute record is 24 bytes");

// One stored key.
struct KFCurveKeyData {
    int64_t mTime;
    KFCurveKeyAttribute* mAttribute;
    float mValue;
};

// A key appended with a TCB record of its own (see KFCurve::KeyAppendTCB).
struct KFCurveTCBKey {
    int64_t mTime = 0;
    float mValue = 0.0f;
    float mTension = 0.0f;
    float mContinuity = 0.0f;
    float mBias = 0.0f;
};

// A whole key by value: the data words are raw copies of the record's offsets 4 to 16.
struct KFCurveKeyInfo {
    KTime mTime;
    float mValue = 0.0f;
    uint32_t mFlags = 0;
    uint32_t mData[4] = {0, 0, 0, 0};

    void Set(KTime time, float value, uint32_t interpolation, uint32_t tangentMode, float data0,
             float data1, uint32_t weightedMode, float rightWeight, float nextLeftWeight,
             float rightVelocity, float nextLeftVelocity);
};

struct KFCurveTangentInfo {
    float mDerivative = 0.0f;
    float mWeight = 0.33333334f;
    float mVelocity = 0.0f;
    float mAuto = 0.0f;
    bool mWeighted = false;
    bool mHasVelocity = false;
};

struct KFCurveChangeEvent {
    uint32_t mFlags = 0;
    uint8_t mSpare = 0;
    int mFirstKey = -1;
    int mLastKey = -1;
    int mEventCount = 0;

    void Clear() { *this = KFCurveChangeEvent(); }
};

using KFCurveCallback = void (*)(KFCurve* curve, KFCurveChangeEvent* event, void* object);

class KFCurve {
public:
    // Change-event flag words.
    static constexpr uint32_t EVENT_VALUE = 0x1;
    static constexpr uint32_t EVENT_DESTROY = 0x200;
    static constexpr uint32_t EVENT_KEY_ADDED = 0x810;
    static constexpr uint32_t EVENT_KEY_REMOVED = 0x1010;
    static constexpr uint32_t EVENT_KEY_VALUE = 0x2010;
    static constexpr uint32_t EVENT_KEY_TIME = 0x4010;
    static constexpr uint32_t EVENT_KEY_ATTRIBUTE = 0x8010;
    static constexpr uint32_t EVENT_KEY_REPLACED = 0xE010;
    // Curve flags.
    static constexpr uint32_t NOTIFY = 0x1;
    static constexpr uint32_t SHARING_ALLOWED = 0x2;
    static constexpr uint32_t LOCKED = 0xC;
    static constexpr int KEYS_PER_BLOCK = 64;
    static constexpr int KEYS_PER_TABLE_STEP = 4096;

    // The shared key storage: counted, so that it lives while any manager or curve uses it.
    static void InitializeSharedStorage();
    static void ReleaseSharedStorage();
    // The process-wide records of the curve code: the first SDK manager sets them up and the
    // last one lets them go (curves alive then keep them until they go too).
    static void InitializeGlobals() { InitializeSharedStorage(); }
    static void ReleaseGlobals() { ReleaseSharedStorage(); }
    // The shared record of keys with default attributes.
    static KFCurveKeyAttribute* GetDefaultAttribute();

    static KFCurve* Create();
    KFCurve();
    virtual ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;

    // ----- Curve settings -----
    float GetValue() const { return mValue; }
    void SetValue(float value);
    const float* GetColor() const { return mColor; }
    void SetColor(const float* rgb);
    uint32_t GetAuxiliary() const { return mAuxiliary; }
    void SetAuxiliary(uint32_t word) { mAuxiliary = word; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    uint32_t GetChangeCounter() const { return mChangeCounter; }
    int GetPreExtrapolation() const { return mPreExtrapolation; }
    int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }
    void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
    void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
    void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
    void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }

    // ----- Reading keys (indices are taken on trust) -----
    int KeyGetCount() const { return mKeyCount; }
    KTime KeyGetTime(int i) const { return KTime(Key(i).mTime); }
    float KeyGetValue(int i) const { return Key(i).mValue; }
    KFCurveKeyInfo KeyGet(int i) const;
    // The key's record, unique to it (copied first when shared; a fresh zeroed one when none).
    KFCurveKeyAttribute* KeyGetAttribute(int i);
    // The record as stored, shared or not.
    const KFCurveKeyAttribute* KeyPeekAttribute(int i) const { return Key(i).mAttribute; }
    uint32_t KeyGetFlags(int i) const;
    uint32_t KeyGetInterpolation(int i) const { return KeyGetFlags(i) & 0xE; }
    uint32_t KeyGetTangentMode(int i) const { return KeyGetFlags(i) & 0xF00; }
    uint32_t KeyGetConstantMode(int i) const { return KeyGetFlags(i) & 0x100; }
    bool KeyGetBreak(int i) const { return (KeyGetFlags(i) & 0x800) != 0; }
    uint32_t KeyGetTangentWeightMode(int i) const { return KeyGetFlags(i) & 0x3000000; }
    uint32_t KeyGetTangentVelocityMode(int i) const { return KeyGetFlags(i) & 0x30000000; }
    float KeyGetDataFloat(int i, int n) const;
    bool KeyIsRightTangentWeighted(int i) const;
    bool KeyIsLeftTangentWeighted(int i) const;
    float KeyGetRightTangentWeight(int i) const;
    float KeyGetLeftTangentWeight(int i) const;
    bool KeyIsRightTangentVelocity(int i) const;
    bool KeyIsLeftTangentVelocity(int i) const;
    float KeyGetRightTangentVelocity(int i) const;
    float KeyGetLeftTangentVelocity(int i) const;
    KFCurveTangentInfo KeyGetRightTangentInfo(int i) const;
    KFCurveTangentInfo KeyGetLeftTangentInfo(int i) const;
    bool KeyIsAutoZero(int i) const;
    // Fractional index of the time (see the implementation); -1 without keys.
    double KeyFind(KTime time, int* hint = nullptr) const;

    // ----- Changing keys -----
    void KeySetValue(int i, float value);
    // KeySetValue for count keys from first on with the values given; existing keys of a curve
    // in a modification block, with notification off, take them with their events as one run.
    void KeySetValues(int first, const float* values, int count);
    void KeySetTime(int i, KTime time);
    void KeySetAttribute(int i, const KFCurveKeyAttribute& source);
    bool KeySet(int i, const KFCurveKeyInfo& info);
    bool KeySetFromCurve(int i, const KFCurve& source, int j);
    void KeySetParameters(int i, KTime time, float value, uint32_t interpolation,
                          uint32_t tangentMode, float data0, float data1, uint32_t weightedMode,
                          float rightWeight, float nextLeftWeight, float rightVelocity,
                          float nextLeftVelocity);
    void KeySetTCB(int i, KTime time, float value, float tension, float continuity, float bias);
    void KeySetTangentMode(int i, uint32_t mode, bool keepPlainSlopeOff = false);
    void KeySetTangentWeightMode(int i, uint32_t mode, uint32_t mask = 0x3000000);
    void KeySetTangentVelocityMode(int i, uint32_t mode, uint32_t mask = 0x30000000);
    void KeySetInterpolation(int i, uint32_t interpolation);
    void KeySetConstantMode(int i, uint32_t mode);
    void KeySetBreak(int i, bool on);
    void KeySetFlags(int i, uint32_t flags);
    void KeySetDataFloat(int i, int column, float value);
    void KeySetDataFloatUnscaled(int i, int column, float value);
    void KeySetRightTangentWeightedMode(int i, bool on);
    void KeySetLeftTangentWeightedMode(int i, bool on);
    void KeySetRightTangentVelocityMode(int i, bool on);
    void KeySetLeftTangentVelocityMode(int i, bool on);
    void KeySetRightTangentWeight(int i, float weight, bool adjust = false);
    void KeySetLeftTangentWeight(int i, float weight, bool adjust = false);
    void KeySetRightTangentVelocity(int i, float velocity);
    void KeySetLeftTangentVelocity(int i, float velocity);

    int KeyAdd(KTime time, const KFCurveKeyInfo& info, int* hint = nullptr);
    int KeyAddFromCurve(KTime time, const KFCurve& source, int j, int* hint = nullptr);
    int KeyAddAtCurveValue(KTime time, int* hint = nullptr);
    int KeyAppendFast(KTime time, float value);
    // Appends the keys after the last one, each with a TCB record: the keys, records, events
    // and change count that adding each key and then setting it with KeySetTCB inside one
    // block leave, with room made once and no search. When no outer block is open, the
    // records that the block's end would merge are shared as the keys are written instead of
    // being made and then given back. The times must rise, the first after the last key's;
    // false, with nothing added, when they do not.
    bool KeyAppendTCB(const KFCurveTCBKey* keys, int count);
    // Appends whole keys after the last one, in one modification block: the keys, records,
    // events, change count and shared records that adding each with KeyAdd inside one block
    // leave, with room made once and no search. When no outer block is open, the records
    // that the block's end would merge are shared as the keys are written instead of being
    // made and then given back. The times must rise, the first after the last key's; false,
    // with nothing added, when they do not.
    bool KeyAppend(const KFCurveKeyInfo* keys, int count);
    bool KeyRemove(int i);
    void KeyClear();
    void AllocateKeyBuffer(int n, bool releaseKeys = false);
    int ResizeKeyBuffer(int n, bool releaseKeys = false);
    int GetCapacity() const { return mCapacity; }
    bool KeyScaleValue(bool markedOnly, float factor);
    bool KeyScaleValueAndTangent(bool markedOnly, float factor);
    // Multiplies the derivatives around a key by factor (user keys store them; auto keys
    // follow their neighbours' values).
    void KeyMultDerivative(int i, float factor);
    void KeyAttrShare(int first, int last);

    // ----- Evaluation and tangents -----
    float Evaluate(KTime time, int* hint = nullptr);
    double KeyFindExtrapolated(KTime time, int* hint = nullptr) const;
    float EvaluateIndex(double index) const;
    float KeyGetRightDerivative(int i) const;
    float KeyGetLeftDerivative(int i) const;
    float KeyGetRightAuto(int i, bool honourClamping = false) const;
    float KeyGetLeftAuto(int i, bool honourClamping = false) const;
    float KeyGetRightBezierTangent(int i) const;
    float KeyGetLeftBezierTangent(int i) const;
    void KeyIsClamped(int i, bool& leftFlat, bool& rightFlat) const;
    float EvaluateLeftDerivative(KTime time, int* hint = nullptr);
    float EvaluateRightDerivative(KTime time, int* hint = nullptr);
    void KeySetRightDerivative(int i, float derivative);
    void KeySetLeftDerivative(int i, float derivative);
    void KeySetRightAuto(int i, float autoValue);
    void KeySetLeftAuto(int i, float autoValue);
    void KeySetRightTangentInfo(int i, const KFCurveTangentInfo& info, bool forceDerivative);
    void KeySetLeftTangentInfo(int i, const KFCurveTangentInfo& info, bool forceDerivative);

    // ----- Editing -----
    // Continuity options of CandidateKey.
    static constexpr uint32_t CONTINUITY_PLAIN = 0;
    static constexpr uint32_t CONTINUITY_FLAT = 0x100000;
    static constexpr uint32_t CONTINUITY_BREAK = 0x200000;
    static constexpr uint32_t CONTINUITY_KEEP_SHAPE = 0x400000;
    static constexpr int64_t OPEN_START = INT64_MIN + 1;
    static constexpr int64_t OPEN_STOP = INT64_MAX;

    void CandidateClear();
    void CandidateSet(KTime time, double value);
    // The curve's value at the time, kept as the candidate.
    float CandidateEvaluate(KTime time, int* hint = nullptr);
    // Makes a key of the candidate (or changes the key at its time); see the implementation.
    // False without a candidate, or with keep shape over an existing key.
    bool CandidateKey(int* index, uint32_t interpolation, uint32_t tangentMode, uint32_t continuity,
                      bool setWholeKey, KTime time, double offset = 0.0);
    // A key at the time that keeps the curve's shape; its index.
    int KeyInsert(KTime time, int* hint = nullptr);
    // Removes keys first..last (the next key keeps its incoming tangent); false without keys.
    bool KeyRemoveRange(int first, int last);
    bool KeyRemoveTimeSpan(KTime start, KTime stop, bool inclusive = false);
    // A new curve: a copy of this one for the open span (OPEN_START, OPEN_STOP), else one
    // without keys with this curve's settings.
    KFCurve* Copy(KTime start, KTime stop) const;
    // Replaces the span of this curve by the source's keys in it, shifted by offset.
    void Replace(const KFCurve& source, KTime start, KTime stop, bool exactSpan, bool keyEnds,
                 KTime offset);
    void ReplaceAddingValue(const KFCurve& source, KTime start, KTime stop, float insideOffset,
                            float afterOffset, bool negateInside, bool negateAfter, bool exactSpan,
                            bool keyEnds, KTime offset);
    void ReplaceScalingValue(const KFCurve& source, KTime start, KTime stop, float startScale,
                             float stopScale, bool exactSpan, bool keyEnds, KTime offset);

    // ----- Copies -----
    // This curve becomes a copy of source (settings and, withKeys, the keys sharing source's
    // records); the default value changes with event 1, the keys with 0x1010 and 0x810.
    void CopyFrom(const KFCurve& source, bool withKeys = true);

    // ----- Modification and notification -----
    bool KeyModifyBegin();
    bool KeyModifyEnd();
    // Adds the change to the pending event; the listeners hear of it at once while
    // notification is on. Inline: every key edit inside a modification block comes here.
    void CallbackAddEvent(uint32_t flags, int index) {
        mEvent.mFlags |= flags;
        ++mEvent.mEventCount;
        if (mEvent.mFirstKey == -1 || index < mEvent.mFirstKey) mEvent.mFirstKey = index;
        if (mEvent.mLastKey == -1 || index > mEvent.mLastKey) mEvent.mLastKey = index;
        mChangeCounter += (flags & 0x100) ? 0x10000u : 1u;
        if (mFlags & NOTIFY) DeliverPendingEvent();
    }
    // As CallbackAddEvent(flags, i) for each of count keys from first on, inside a
    // modification block (notification off): one update for the run.
    void CallbackAddEventRun(uint32_t flags, int first, int count) {
        if (count <= 0) return;
        if (mFlags & NOTIFY) {
            for (int i = first; i < first + count; ++i) CallbackAddEvent(flags, i);
            return;
        }
        const int last = first + count - 1;
        mEvent.mFlags |= flags;
        mEvent.mEventCount += count;
        if (mEvent.mFirstKey == -1 || first < mEvent.mFirstKey) mEvent.mFirstKey = first;
        if (mEvent.mLastKey == -1 || last > mEvent.mLastKey) mEvent.mLastKey = last;
        mChangeCounter += uint32_t(count) * ((flags & 0x100) ? 0x10000u : 1u);
    }
    void CallbackEnable(bool on);
    void CallbackRegister(KFCurveCallback function, void* object);
    void CallbackUnregister(KFCurveCallback function, void* object);
    const KFCurveChangeEvent& GetPendingEvent() const { return mEvent; }
    KTime GetCandidateTime() const { return KTime(mCandidateTime); }

    // ----- Stored forms -----
    // "Default" and, unless defaultOnly, the keys in the form of version (4004, 4005: list;
    // 4007: arrays) with the extrapolation blocks; "Color" on request.
    bool FbxStoreLegacy(KFbx* file, bool defaultOnly = false, bool writeColor = false,
                        int version = 4007);
    void FbxStore(KFbx* file);
    // Reads a curve from inside an open "Default" field; keys that cannot be read are
    // dropped, the rest stays.
    bool FbxRetrieveLegacy(KFbx* file, bool defaultOnly = false, bool readColor = false);
    void FbxRetrieve(KFbx* file);
    void FbxRetrieveExtrapolation(KFbx* file);
    bool Retrieve(KFbx* file, bool defaultOnly = false, bool readColor = false);
    static KFCurve* RetrieveInto(KFbx* file, KFCurve* curve, bool defaultOnly = false,
                                 bool readColor = false);
    static KFCurve* CreateFromFbx(KFbx* file, bool defaultOnly = false, bool readColor = false);
    // Keys the last read dropped or repaired (unreadable keys, keys without attributes).
    int GetRetrieveRepairs() const { return mRetrieveRepairs; }

private:
    friend struct KFCurveAccess;
    friend class KFCurveSpan;

    KFCurveKeyData& Key(int i) { return mBlocks[i >> 6][i & 63]; }
    const KFCurveKeyData& Key(int i) const { return mBlocks[i >> 6][i & 63]; }
    // The seconds of a tick difference, as KTime::GetSecondDouble gives them.
    static double SecondsOf(int64_t ticks) { return double(ticks) / double(KTime::ONE_SECOND); }
    double Seconds(int i, int j) const {
        return SecondsOf(int64_t(uint64_t(Key(j).mTime) - uint64_t(Key(i).mTime)));
    }
    // The fractional index of time t after key i, whose span to the next key lasts seconds.
    static double IndexAfter(int i, int64_t keyTime, double seconds, int64_t t) {
        if (!(seconds > 0.0)) return double(i);
        const double elapsed = SecondsOf(int64_t(uint64_t(t) - uint64_t(keyTime)));
        return i + std::clamp(elapsed / seconds, 0.0, 1.0);
    }
    void ResetCandidate() { mCandidateTime = KTime::INFINITE; }
    void ReleaseAttribute(KFCurveKeyAttribute* attribute);
    // The keys' attribute references and blocks given back, with no event: the curve is left
    // without keys.
    void ReleaseKeys();
    KFCurveKeyAttribute* NewAttribute();
    // For a key appended after the last one: the last key's record, or else fallback, when
    // its content is attribute's (null otherwise).
    KFCurveKeyAttribute* ShareableRecord(const KFCurveKeyAttribute& attribute,
                                         KFCurveKeyAttribute* fallback);
    // shared with one more holder, or a new record of attribute's content when it is null.
    KFCurveKeyAttribute* HeldRecord(KFCurveKeyAttribute* shared,
                                    const KFCurveKeyAttribute& attribute);
    // count NewAttribute calls in a row, the pool locked once.
    void NewAttributes(KFCurveKeyAttribute** records, int count);
    // KeyModifyEnd, whose outermost end shares the records of the changed keys only when
    // share is set: a block that shared every record it wrote, with no change pending before
    // it, leaves that walk nothing to share.
    bool EndModification(bool share);
    void ShareAttribute(int i, KFCurveKeyAttribute* attribute);
    // Room for keys 0 .. n - 1: the block table, the blocks and a first block that holds them.
    void MakeRoom(int n);
    // Whether slot i may be written: a key's slot, or one past the keys below the capacity
    // (room is made for it first).
    bool SlotWritable(int i);
    // The pending event to every listener, then cleared.
    void DeliverPendingEvent();
    void GrowFirstBlock(int keys);
    void InsertSlot(int p);
    // Changes key i's flag word in place (on a unique record); event 0x8010 when it changed.
    void ChangeFlags(int i, uint32_t clear, uint32_t set);
    // The right side of key i (the segment after it) or the left side (the segment before
    // it, stored with key i - 1): whether it carries the flag bit, may be edited, and the
    // setting of one of its weighted or velocity bits inside a modification block.
    bool KeyHasRightBit(int i, uint32_t bit) const;
    bool KeyHasLeftBit(int i, uint32_t bit) const;
    bool RightSideEditable(int i) const;
    bool LeftSideEditable(int i) const;
    void SetSideBit(int i, uint32_t bit, bool on);
    void Slopes(int i, float& left, float& right) const;
    float TcbIncoming(int i, float t, float c, float b) const;
    static float SolveWeighted(float w1, float w2, float target);
    void RetrieveListKeys(KFbx* file, int version, int count, std::vector<int>& bad);
    static bool IsCubicUser(uint32_t flags);
    bool NextWrittenAsUser(int i) const;
    void ConvertOldKeys();
    struct ReplaceValues;
    void ReplaceWith(const KFCurve& source, KTime start, KTime stop, bool exactSpan, bool keyEnds,
                     KTime offset, const ReplaceValues& values);
    void NegateUserDerivatives(int i);
    // The tangents saved before a candidate key: the left neighbour's left and right, the
    // new key's left and right, the right neighbour's left and right.
    struct KeepShapeInfos {
        KFCurveTangentInfo el, al, b, c, dr, fr;
    };
    // The shape-keeping refit around a new key k: weighted split, auto values, TCB solve.
    void KeepShape(int k, bool between, double fraction, KeepShapeInfos infos);
    void StoreListKeys(KFbx* file, int version);

    float mColor[3] = {1.0f, 1.0f, 1.0f};
    float mValue = 0.0f;
    uint32_t mChangeCounter = 0;
    uint32_t mFlags = 3;
    int mSharingThreshold = 16;
    int mNesting = 0;
    KFCurveKeyData** mBlocks = nullptr;
    // The block table of a curve whose keys fit in one block, so that short curves (most
    // animated properties hold a key or a few) allocate none.
    KFCurveKeyData* mInlineTable[1] = {nullptr};
    // The first block of a curve of one key (the many properties keyed once), so that such a
    // curve allocates no block at all.
    KFCurveKeyData mInlineKey{};
    int mKeyCount = 0;
    // Keys the block table can address.
    int mCapacity = 0;
    // Keys the allocated blocks hold: the first block's size, plus 64 for each later block.
    int mRoom = 0;
    int mLastBlock = -1;
    int mPreExtrapolation = 1;
    int mPreExtrapolationCount = 0;
    int mPostExtrapolation = 1;
    int mPostExtrapolationCount = 0;
    uint32_t mAuxiliary = 0;
    mutable int mLastIndex = 0;
    int64_t mCandidateTime = KTime::INFINITE;
    float mCandidateValue = 0.0f;
    KFCurveChangeEvent mEvent;
    std::vector<KFCurveCallback> mCallbackFunctions;
    std::vector<void*> mCallbackObjects;
    int mRetrieveRepairs = 0;
};

// Auto-value and derivative conversions of a key with left slope L and right slope R.
namespace KFCurveAuto {
float LeftDerivative(float autoValue, float left, float right);
float RightDerivative(float autoValue, float left, float right);
float LeftAuto(float derivative, float left, float right);
float RightAuto(float derivative, float left, float right);
}  // namespace KFCurveAuto

// Destroys a curve made by KFCurve::Create; NULL is ignored.
void KFCurveDestroy(KFCurve* curve);

}  // namespace QOR::Fbx

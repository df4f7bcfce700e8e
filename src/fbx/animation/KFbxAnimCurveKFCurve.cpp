/*
 * Passes the key, tangent and evaluation calls of a curve object on to its function curve. The
 * KFbxAnimCurve half gets at it through GetHeldKFCurve, the KFbxAnimCurveKFCurve half through
 * mCurve, which ConstructFrom fills and SetKFCurve replaces. Extrapolation settings exist twice,
 * in the object and in the function curve, and the object's are the ones that count: they are
 * pushed down before Evaluate and Store, and taken back up after Retrieve. Edits made before
 * ConstructFrom has run are dropped, since there is nothing to hold them yet.
 */
#include "fbx/animation/KFbxAnimCurveKFCurve.h"

#include "fbx/core/KFbxLogMsg.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

// ----- KFbxAnimCurve: the key operations over the held function curve -----

KFbxAnimCurve* KFbxAnimCurve::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxAnimCurve>(manager, name);
}

KFbxAnimCurve* KFbxAnimCurve::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxAnimCurve>(container, name);
}

void KFbxAnimCurve::ResizeKeyBuffer(int count) {
    if (KFCurve* curve = GetHeldKFCurve()) curve->ResizeKeyBuffer(count, false);
}

int KFbxAnimCurve::KeyAddDefault(KTime time, int* hint) {
    // The key goes straight into the function curve's own storage: no key record is made.
    KFCurve* curve = GetHeldKFCurve();
    return curve ? curve->KeyAdd(time, KFbxAnimCurveKey::DefaultInfo(time), hint) : 0;
}

// Pushes the four settings one by one and adds a key attribute event after each, so every call
// adds four events even when no setting has changed. Code that only wants the pointer can use
// GetHeldKFCurve, which changes nothing.
KFCurve* KFbxAnimCurve::GetKFCurve() {
    KFCurve* curve = GetHeldKFCurve();
    if (!curve) return nullptr;
    curve->SetPreExtrapolation(GetPreExtrapolation());
    curve->CallbackAddEvent(KFCurve::EVENT_KEY_ATTRIBUTE, -1);
    curve->SetPreExtrapolationCount(GetPreExtrapolationCount());
    curve->CallbackAddEvent(KFCurve::EVENT_KEY_ATTRIBUTE, -1);
    curve->SetPostExtrapolation(GetPostExtrapolation());
    curve->CallbackAddEvent(KFCurve::EVENT_KEY_ATTRIBUTE, -1);
    curve->SetPostExtrapolationCount(GetPostExtrapolationCount());
    curve->CallbackAddEvent(KFCurve::EVENT_KEY_ATTRIBUTE, -1);
    return curve;
}

void KFbxAnimCurve::KeySetParameters(int index, KTime time, float value, uint32_t interpolation,
                                     uint32_t tangentMode, float data0, float data1,
                                     uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                                     float rightVelocity, float nextLeftVelocity) {
    if (KFCurve* curve = GetHeldKFCurve())
        curve->KeySetParameters(index, time, value, interpolation, tangentMode, data0, data1,
                                weightedMode, rightWeight, nextLeftWeight, rightVelocity,
                                nextLeftVelocity);
}

// Without a function curve the answer is -1.0, which cannot be mistaken for a key position, as the
// first key is at 0.
double KFbxAnimCurve::KeyFind(KTime time, int* hint) {
    KFCurve* curve = GetHeldKFCurve();
    return curve ? curve->KeyFind(time, hint) : -1.0;
}

// A result of 0 is ambiguous: it is the index of the first key as well as the answer without a
// function curve.
int KFbxAnimCurve::KeyInsert(KTime time, int* hint) {
    KFCurve* curve = GetHeldKFCurve();
    return curve ? curve->KeyInsert(time, hint) : 0;
}

bool KFbxAnimCurve::KeyScaleValue(float factor) {
    KFCurve* curve = GetHeldKFCurve();
    return curve && curve->KeyScaleValue(false, factor);
}

bool KFbxAnimCurve::KeyScaleValueAndTangent(float factor) {
    KFCurve* curve = GetHeldKFCurve();
    return curve && curve->KeyScaleValueAndTangent(false, factor);
}

void KFbxAnimCurve::KeySetTCB(int index, KTime time, float value, float tension, float continuity,
                              float bias) {
    if (KFCurve* curve = GetHeldKFCurve())
        curve->KeySetTCB(index, time, value, tension, continuity, bias);
}

// The local key is set to its defaults first, so that it is complete even when there is no
// function curve. Otherwise FromInfo overwrites its time, value, flags and data words.
KFbxAnimCurveKey KFbxAnimCurve::KeyGet(int index) {
    KFbxAnimCurveKey key;
    key.Set(KTime(0), 0.0f);
    if (KFCurve* curve = GetHeldKFCurve()) key.FromInfo(curve->KeyGet(index));
    return key;
}

// Forwards to the held function curve, or answers the fallback without one.
#define QOR_CURVE_OR(fallback, call)             \
    do {                                         \
        KFCurve* curve = GetHeldKFCurve();       \
        return curve ? curve->call : (fallback); \
    } while (false)
// The argument is pasted after "curve->", so it has to start with a member call, and it may use
// the local name curve itself, as KeyIncValue does. It is not evaluated at all without a function
// curve. The do-while makes the macro a single statement that still takes its semicolon.
#define QOR_CURVE_DO(call)                                  \
    do {                                                    \
        if (KFCurve* curve = GetHeldKFCurve()) curve->call; \
    } while (false)

// The fallback is cubic, which is also the interpolation of the default key that KeyGet returns
// without a function curve.
uint32_t KFbxAnimCurve::KeyGetInterpolation(int index) {
    QOR_CURVE_OR(KFCurveKeyAttribute::CUBIC, KeyGetInterpolation(index));
}
void KFbxAnimCurve::KeySetInterpolation(int index, uint32_t interpolation) {
    QOR_CURVE_DO(KeySetInterpolation(index, interpolation));
}
uint32_t KFbxAnimCurve::KeyGetConstantMode(int index) {
    QOR_CURVE_OR(0u, KeyGetConstantMode(index));
}
void KFbxAnimCurve::KeySetConstantMode(int index, uint32_t mode) {
    QOR_CURVE_DO(KeySetConstantMode(index, mode));
}
// Cuts the mode out of the key's flag word: 0xF00 keeps bits 8 to 11, and 0x3F00 adds the override
// bits 12 and 13. Flags of 0x1408 give 0x400 without overrides and 0x1400 with them. The break bit
// 0x800 lies inside both masks, so a broken key with 0x400 answers 0xC00; compare modes with that
// in mind.
uint32_t KFbxAnimCurve::KeyGetTangentMode(int index, bool includeOverrides) {
    QOR_CURVE_OR(KFCurveKeyAttribute::AUTO,
                 KeyGetFlags(index) & (includeOverrides ? 0x3F00u : 0xF00u));
}
void KFbxAnimCurve::KeySetTangentMode(int index, uint32_t mode) {
    QOR_CURVE_DO(KeySetTangentMode(index, mode, false));
}
float KFbxAnimCurve::KeyGetValue(int index) { QOR_CURVE_OR(0.0f, KeyGetValue(index)); }
void KFbxAnimCurve::KeySetValue(int index, float value) { QOR_CURVE_DO(KeySetValue(index, value)); }
// Reads and writes through the same function curve pointer: a value of 2 with a delta of 0.5 is
// set to 2.5.
void KFbxAnimCurve::KeyIncValue(int index, float delta) {
    QOR_CURVE_DO(KeySetValue(index, curve->KeyGetValue(index) + delta));
}
void KFbxAnimCurve::KeySetBreak(int index, bool on) { QOR_CURVE_DO(KeySetBreak(index, on)); }
bool KFbxAnimCurve::KeyGetBreak(int index) { QOR_CURVE_OR(false, KeyGetBreak(index)); }
float KFbxAnimCurve::KeyGetLeftDerivative(int index) {
    QOR_CURVE_OR(0.0f, KeyGetLeftDerivative(index));
}
void KFbxAnimCurve::KeySetLeftDerivative(int index, float value) {
    QOR_CURVE_DO(KeySetLeftDerivative(index, value));
}
float KFbxAnimCurve::KeyGetLeftAuto(int index, bool applyOvershootProtection) {
    QOR_CURVE_OR(0.0f, KeyGetLeftAuto(index, applyOvershootProtection));
}
KFCurveTangentInfo KFbxAnimCurve::KeyGetLeftTangentInfo(int index) {
    QOR_CURVE_OR(KFCurveTangentInfo(), KeyGetLeftTangentInfo(index));
}
void KFbxAnimCurve::KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info,
                                          bool forceDerivative) {
    QOR_CURVE_DO(KeySetLeftTangentInfo(index, info, forceDerivative));
}
float KFbxAnimCurve::KeyGetRightDerivative(int index) {
    QOR_CURVE_OR(0.0f, KeyGetRightDerivative(index));
}
void KFbxAnimCurve::KeySetRightDerivative(int index, float value) {
    QOR_CURVE_DO(KeySetRightDerivative(index, value));
}
float KFbxAnimCurve::KeyGetRightAuto(int index, bool applyOvershootProtection) {
    QOR_CURVE_OR(0.0f, KeyGetRightAuto(index, applyOvershootProtection));
}
KFCurveTangentInfo KFbxAnimCurve::KeyGetRightTangentInfo(int index) {
    QOR_CURVE_OR(KFCurveTangentInfo(), KeyGetRightTangentInfo(index));
}
void KFbxAnimCurve::KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info,
                                           bool forceDerivative) {
    QOR_CURVE_DO(KeySetRightTangentInfo(index, info, forceDerivative));
}
bool KFbxAnimCurve::KeyIsLeftTangentWeighted(int index) {
    QOR_CURVE_OR(false, KeyIsLeftTangentWeighted(index));
}
bool KFbxAnimCurve::KeyIsRightTangentWeighted(int index) {
    QOR_CURVE_OR(false, KeyIsRightTangentWeighted(index));
}
float KFbxAnimCurve::KeyGetLeftTangentWeight(int index) {
    QOR_CURVE_OR(0.0f, KeyGetLeftTangentWeight(index));
}
float KFbxAnimCurve::KeyGetRightTangentWeight(int index) {
    QOR_CURVE_OR(0.0f, KeyGetRightTangentWeight(index));
}
void KFbxAnimCurve::KeySetLeftTangentWeight(int index, float weight, bool adjustTangent) {
    QOR_CURVE_DO(KeySetLeftTangentWeight(index, weight, adjustTangent));
}
void KFbxAnimCurve::KeySetRightTangentWeight(int index, float weight, bool adjustTangent) {
    QOR_CURVE_DO(KeySetRightTangentWeight(index, weight, adjustTangent));
}
float KFbxAnimCurve::KeyGetLeftTangentVelocity(int index) {
    QOR_CURVE_OR(0.0f, KeyGetLeftTangentVelocity(index));
}
float KFbxAnimCurve::KeyGetRightTangentVelocity(int index) {
    QOR_CURVE_OR(0.0f, KeyGetRightTangentVelocity(index));
}
float KFbxAnimCurve::EvaluateLeftDerivative(KTime time, int* hint) {
    QOR_CURVE_OR(0.0f, EvaluateLeftDerivative(time, hint));
}
float KFbxAnimCurve::EvaluateRightDerivative(KTime time, int* hint) {
    QOR_CURVE_OR(0.0f, EvaluateRightDerivative(time, hint));
}

// ----- KFbxAnimCurveKFCurve -----

KFbxAnimCurveKFCurve::KFbxAnimCurveKFCurve(KFbxSdkManager* manager, const char* name)
    : KFbxAnimCurve(manager, name) {}

// The cast is unchecked. It relies on the manager making this class whenever a KFbxAnimCurve is
// asked for, and would be invalid if another implementation were made instead.
KFbxAnimCurveKFCurve* KFbxAnimCurveKFCurve::Create(KFbxSdkManager* manager, const char* name) {
    return static_cast<KFbxAnimCurveKFCurve*>(KFbxAnimCurve::Create(manager, name));
}

// After Destruct has run, mCurve is already NULL and SetKFCurve returns at once, so the function
// curve is not deleted twice.
KFbxAnimCurveKFCurve::~KFbxAnimCurveKFCurve() { SetKFCurve(nullptr); }

// Lets go of the function curve before the base class takes the object apart, so mCurve is not
// touched after that call.
void KFbxAnimCurveKFCurve::Destruct(bool recursive, bool dependents) {
    SetKFCurve(nullptr);
    KFbxAnimCurve::Destruct(recursive, dependents);
}

// The function curve is created whatever the base class answers, and only when none is held, so a
// second call keeps the keys already there. The source's keys are not copied in this step;
// CopyFrom does that.
bool KFbxAnimCurveKFCurve::ConstructFrom(const KFbxObject* source) {
    const bool constructed = KFbxAnimCurve::ConstructFrom(source);
    if (!mCurve) mCurve = KFCurve::Create();
    return constructed;
}

// Takes ownership: the caller must not delete the curve afterwards. The extrapolation settings of
// the new function curve are not read, and this object's settings replace them at the next
// Evaluate or GetKFCurve.
void KFbxAnimCurveKFCurve::SetKFCurve(KFCurve* curve) {
    // Without this test, setting the held curve again would delete it and keep a dangling pointer.
    if (curve == mCurve) return;
    KFCurveDestroy(mCurve);
    mCurve = curve;
}

// Needs a function curve: mCurve is not tested here, so callers check it first, as Evaluate and
// CopyFrom do.
void KFbxAnimCurveKFCurve::PushExtrapolationQuietly() {
    mCurve->SetPreExtrapolation(GetPreExtrapolation());
    mCurve->SetPreExtrapolationCount(GetPreExtrapolationCount());
    mCurve->SetPostExtrapolation(GetPostExtrapolation());
    mCurve->SetPostExtrapolationCount(GetPostExtrapolationCount());
}

void KFbxAnimCurveKFCurve::KeyClear() {
    if (mCurve) mCurve->KeyClear();
}

int KFbxAnimCurveKFCurve::KeyGetCount() const { return mCurve ? mCurve->KeyGetCount() : 0; }

// The two failures have different answers: 0 without a function curve, -1 for a key without a
// record. Such a key is refused because ToInfo could fill in nothing but its time.
int KFbxAnimCurveKFCurve::KeyAdd(KTime time, KFbxAnimCurveKey& key, int* hint) {
    if (!mCurve) return 0;
    if (!key.GetImpl()) return -1;
    return mCurve->KeyAdd(time, key.ToInfo(), hint);
}

// There is no separate time argument: the time travels inside the key's info, along with the
// value, flags and data words.
bool KFbxAnimCurveKFCurve::KeySet(int index, KFbxAnimCurveKey& key) {
    if (!mCurve || !key.GetImpl()) return false;
    return mCurve->KeySet(index, key.ToInfo());
}

bool KFbxAnimCurveKFCurve::KeyRemove(int index) { return mCurve && mCurve->KeyRemove(index); }

// Answers infinity rather than 0 without a function curve, because 0 is an ordinary key time.
KTime KFbxAnimCurveKFCurve::KeyGetTime(int index) const {
    return mCurve ? mCurve->KeyGetTime(index) : KTime(KTime::INFINITE);
}

void KFbxAnimCurveKFCurve::KeySetTime(int index, KTime time) {
    if (mCurve) mCurve->KeySetTime(index, time);
}

float KFbxAnimCurveKFCurve::Evaluate(KTime time, int* hint) {
    if (!mCurve) return 0.0f;
    // The settings may have changed on this object since the last call, so they are pushed each
    // time, and quietly, so that evaluating does not count as an edit. It does mean that Evaluate
    // writes to the function curve and is not a pure read.
    PushExtrapolationQuietly();
    return mCurve->Evaluate(time, hint);
}

float KFbxAnimCurveKFCurve::EvaluateIndex(double index) {
    return mCurve ? mCurve->EvaluateIndex(index) : 0.0f;
}

// Takes the first and last keys as the ends, which relies on the keys being in time order: keys at
// 10, 20 and 50 give 10 to 50. With fewer than two keys the answer is false and start and stop
// keep their old values.
bool KFbxAnimCurveKFCurve::GetTimeInterval(KTime& start, KTime& stop) {
    if (!mCurve || mCurve->KeyGetCount() < 2) return false;
    start = mCurve->KeyGetTime(0);
    stop = mCurve->KeyGetTime(mCurve->KeyGetCount() - 1);
    return true;
}

bool KFbxAnimCurveKFCurve::Store(KFbx* file) {
    // Serves as the test for a function curve and also pushes the current extrapolation settings
    // into it, so that the stored curve carries them.
    if (!GetKFCurve()) return false;
    return mCurve->FbxStoreLegacy(file, false, false, 4007);
}

bool KFbxAnimCurveKFCurve::Retrieve(KFbx* file) {
    if (!mCurve || !mCurve->Retrieve(file)) return false;
    // Brings the settings just read up into this object. Otherwise the next Evaluate or Store
    // would overwrite them with the object's old ones. After a failed read the object's settings
    // stay as they were.
    SetPreExtrapolation(mCurve->GetPreExtrapolation());
    SetPreExtrapolationCount(mCurve->GetPreExtrapolationCount());
    SetPostExtrapolation(mCurve->GetPostExtrapolation());
    SetPostExtrapolationCount(mCurve->GetPostExtrapolationCount());
    // Repaired keys lead to a warning only, and the result is still true. The names {name} and
    // {count} in the text match the attributes set below it, so rename them together.
    if (mCurve->GetRetrieveRepairs() > 0) {
        if (KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Warning")) {
            message
                ->SetAttribute(KFbxLogMsg::RAW_MESSAGE,
                               "Animation curve \"{name}\": {count} keys could not be read "
                               "as stored.")
                .SetAttribute(KFbxLogMsg::MESSAGE_ID, "AnimationCurveKeysRepaired")
                .SetAttribute("name", GetName())
                .SetAttribute("count", KString(mCurve->GetRetrieveRepairs()).GetBuffer());
            EmitMessage(message);
        }
    }
    return true;
}

void KFbxAnimCurveKFCurve::KeyModifyBegin() {
    if (mCurve) mCurve->KeyModifyBegin();
}

void KFbxAnimCurveKFCurve::KeyModifyEnd() {
    if (mCurve) mCurve->KeyModifyEnd();
}

// Scales the value alone: 2 with a factor of 1.5 is set to 3. Derivatives have their own call,
// KeyMultDerivative.
void KFbxAnimCurveKFCurve::KeyMultValue(int index, float factor) {
    if (mCurve) mCurve->KeySetValue(index, mCurve->KeyGetValue(index) * factor);
}

void KFbxAnimCurveKFCurve::KeyMultDerivative(int index, float factor) {
    if (mCurve) mCurve->KeyMultDerivative(index, factor);
}

bool KFbxAnimCurveKFCurve::CopyFrom(const KFbxAnimCurve& source, bool withKeys) {
    // An implementation that does not override GetHeldKFCurve answers NULL here, so the copy is
    // refused before anything has changed.
    KFCurve* other = source.GetHeldKFCurve();
    if (!mCurve || !other) return false;
    mCurve->CopyFrom(*other, withKeys);
    // Taken from the source object, not from its function curve, whose settings may be out of date
    // if nothing has pushed them lately. The quiet push at the end then puts them over whatever
    // the function curve copy brought along.
    SetPreExtrapolation(source.GetPreExtrapolation());
    SetPreExtrapolationCount(source.GetPreExtrapolationCount());
    SetPostExtrapolation(source.GetPostExtrapolation());
    SetPostExtrapolationCount(source.GetPostExtrapolationCount());
    PushExtrapolationQuietly();
    return true;
}

}  // namespace QOR::Fbx

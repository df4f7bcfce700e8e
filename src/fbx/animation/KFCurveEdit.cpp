// Curve-wide editing of KFCurve: candidate keys, shape-keeping insertion, range removal,
// partial copies and replacement of a time span by another curve's keys.
#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveStorage.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;

// Either bit is enough. ReplaceWith asks this before it writes a derivative on a key at the edge
// of the replaced span.
bool IsUserOrAuto(uint32_t flags) { return (flags & (Attr::USER | Attr::AUTO)) != 0; }

}  // namespace

// An infinite time marks the candidate as absent. CandidateKey returns false in that state unless
// its caller passes a finite time.
void KFCurve::CandidateClear() {
    mCandidateTime = KTime::INFINITE;
    mCandidateValue = 0.0f;
}

// The pair is only remembered here, with the value narrowed to float. No key exists until
// CandidateKey is called.
void KFCurve::CandidateSet(KTime time, double value) {
    mCandidateTime = time.Get();
    mCandidateValue = float(value);
}

// The last time and value act as a one-entry cache. A repeated time returns the stored value
// without evaluating and without touching hint, even if that value came from CandidateSet or the
// keys have changed since.
float KFCurve::CandidateEvaluate(KTime time, int* hint) {
    if (time.Get() != mCandidateTime) {
        const float value = Evaluate(time, hint);
        mCandidateTime = time.Get();
        mCandidateValue = value;
    }
    return mCandidateValue;
}

// Turns the candidate into a key, either by adding one or by changing the one already there, and
// reports its position through index. It returns false when there is no candidate time, or when a
// key already sits there and the shape is to be kept. The value comes from mCandidateValue, so
// CandidateSet or CandidateEvaluate must have run for the same time.
bool KFCurve::CandidateKey(int* index, uint32_t interpolation, uint32_t tangentMode,
                           uint32_t continuity, bool setWholeKey, KTime time, double offset) {
    // A finite time replaces only the candidate's time. The stored value stays as it was.
    if (!time.IsInfinite()) mCandidateTime = time.Get();
    if (mCandidateTime == KTime::INFINITE) return false;
    const KTime at(mCandidateTime);
    const float value = mCandidateValue;
    const bool flat = continuity == CONTINUITY_FLAT, broken = continuity == CONTINUITY_BREAK;
    const float tension = flat ? 1.0f : 0.0f, tcbContinuity = broken ? -1.0f : 0.0f;
    const bool cubic = interpolation == Attr::CUBIC;
    const bool tcb = cubic && (tangentMode & Attr::TANGENT_MODE) == Attr::TCB;
    // Describes the key without adding it, so the empty curve and the ordinary insertion share one
    // definition.
    auto build = [&]() {
        KFCurveKeyInfo info;
        if (tcb) {
            Attr attribute;
            attribute.SetTCB(tension, tcbContinuity, 0.0f);
            info.mTime = at;
            info.mValue = value;
            info.mFlags = attribute.mFlags;
            for (int n = 0; n < 4; ++n) info.mData[n] = attribute.GetWord(n);
            return info;
        }
        const bool autoBreak = cubic && tangentMode == Attr::AUTO && (flat || broken);
        info.Set(at, value, interpolation, autoBreak ? (Attr::AUTO | Attr::BREAK) : tangentMode,
                 autoBreak ? 100.0f : 0.0f, 0.0f, 0, 1.0f / 3, 1.0f / 3, 0.0f, 0.0f);
        return info;
    };
    // Every return from here on must be matched by KeyModifyEnd, including the early ones.
    KeyModifyBegin();
    // With no neighbours there are no tangents to carry over, so the new key is complete as built.
    if (mKeyCount == 0) {
        const int added = KeyAdd(at, build());
        if (index) *index = added;
        KeyModifyEnd();
        return true;
    }
    const double p = KeyFind(at);
    // offset is a snapping tolerance in key positions. With p = 2.9 and offset 0.2, q = floor(3.1)
    // and r = ceil(2.7) are both 3, so key 3 is reused. With p = 2.4, q = 2 and r = 3, so a new
    // key goes between them.
    const int q = int(std::floor(p + offset)), r = int(std::ceil(p - offset));
    const bool existing = q == r && q >= 0 && q < mKeyCount;
    if (existing && continuity == CONTINUITY_KEEP_SHAPE) {
        KeyModifyEnd();
        return false;
    }
    // When a key is reused, its neighbours lie on either side of it. Otherwise q and r are
    // themselves the neighbours.
    const int left = existing ? q - 1 : q, right = existing ? q + 1 : r;
    const bool hasLeft = left >= 0 && left < mKeyCount;
    const bool hasRight = right >= 0 && right < mKeyCount;
    // These hold the neighbours' tangents from before the edit: el and al are the left and right
    // sides of the left key, dr and fr those of the right key. They must be read now, because
    // adding or changing key k alters the segments they describe.
    KFCurveTangentInfo el, al, dr, fr;
    if (hasLeft) el = KeyGetLeftTangentInfo(left);
    if (hasRight) fr = KeyGetRightTangentInfo(right);
    if (hasLeft && hasRight) {
        al = KeyGetRightTangentInfo(left);
        dr = KeyGetLeftTangentInfo(right);
    } else if (hasLeft) {
        // Beyond the last key there is no segment to copy from, so the slope arriving at that key
        // is used for the new stretch as well.
        al = dr = KeyGetLeftTangentInfo(left);
    } else if (hasRight) {
        al = dr = KeyGetRightTangentInfo(right);
    }
    KFCurveTangentInfo b, c;
    int k = q;
    // The old tangents are saved first because setting the whole key overwrites them. They are
    // written back below, after any flat or broken adjustment.
    if (existing) {
        b = KeyGetLeftTangentInfo(k);
        c = KeyGetRightTangentInfo(k);
        if (setWholeKey) {
            if (tcb)
                KeySetTCB(k, at, value, tension, tcbContinuity, 0.0f);
            else
                KeySetParameters(k, at, value, interpolation, tangentMode, 0.0f, 0.0f, 0, 1.0f / 3,
                                 1.0f / 3, 0.0f, 0.0f);
        } else {
            KeySetValue(k, value);
            // A snapped key may lie slightly off the requested time, so it is moved there.
            KeySetTime(k, at);
        }
    } else {
        // The slope is sampled before KeyAdd, while the curve still has its old shape at this
        // time. Both sides of the new key start with it.
        b.mDerivative = c.mDerivative = EvaluateLeftDerivative(at);
        k = KeyAdd(at, build());
    }
    if (flat || broken) {
        if (KeyGetInterpolation(k) == Attr::CUBIC && KeyGetTangentMode(k) == Attr::TCB) {
            KeySetDataFloatUnscaled(k, 0, tension);
            KeySetDataFloatUnscaled(k, 1, tcbContinuity);
            KeySetDataFloatUnscaled(k, 2, 0.0f);
        } else {
            for (KFCurveTangentInfo* info : {&b, &c}) {
                info->mDerivative = 0.0f;
                info->mAuto = 100.0f;
            }
        }
    }
    KeySetLeftTangentInfo(k, b, false);
    KeySetRightTangentInfo(k, c, false);
    const bool after = !existing && hasLeft && !hasRight;
    const bool before = !existing && hasRight && !hasLeft;
    // Adding the key may disturb the left side of the key that now follows it, so the saved
    // tangent is put back.
    if (!existing && hasRight && k + 1 < mKeyCount) KeySetLeftTangentInfo(k + 1, dr, false);
    // The former last key now has a segment on its right, which takes the slope of its left side.
    // For a user key, or an auto key with a non-zero left auto value, an unbroken tangent also has
    // its left side rewritten so that both sides agree.
    if (after && k >= 1) {
        const int n = k - 1;
        const uint32_t flags = KeyGetFlags(n);
        const bool nBroken = flags & Attr::BREAK, nAuto = flags & Attr::AUTO;
        const bool forced = (flags & Attr::USER) || (nAuto && KeyGetLeftAuto(n, false) != 0.0f);
        KeySetRightTangentInfo(n, al, forced);
        if (nAuto && nBroken) KeySetRightAuto(n, 100.0f);
        if (forced && !nBroken) KeySetLeftTangentInfo(n, al, true);
    }
    // Mirror case: the former first key gains a segment on its left and takes the slope of its
    // right side.
    if (before && k + 1 < mKeyCount) {
        const int n = k + 1;
        const uint32_t flags = KeyGetFlags(n);
        const bool nBroken = flags & Attr::BREAK, nAuto = flags & Attr::AUTO;
        const bool forced = (flags & Attr::USER) || (nAuto && KeyGetRightAuto(n, false) != 0.0f);
        KeySetLeftTangentInfo(n, dr, forced);
        if (nAuto && nBroken) KeySetLeftAuto(n, 100.0f);
        if (forced && !nBroken) KeySetRightTangentInfo(n, dr, true);
    }
    // p - q is how far the new key lies into the old segment; for p = 2.25 and q = 2 it is 0.25.
    if (continuity == CONTINUITY_KEEP_SHAPE && !existing)
        KeepShape(k, hasLeft && hasRight, p - q, KeepShapeInfos{el, al, b, c, dr, fr});
    if (index) *index = k;
    KeyModifyEnd();
    return true;
}

// Runs after key k has been inserted, and adjusts k and its neighbours so that the curve passes
// through as before. infos is a private copy of the earlier tangents. The weighted split comes
// first because it changes the weights that the auto step then writes.
void KFCurve::KeepShape(int k, bool between, double fraction, KeepShapeInfos infos) {
    KFCurveTangentInfo& al = infos.al;
    KFCurveTangentInfo& b = infos.b;
    KFCurveTangentInfo& c = infos.c;
    KFCurveTangentInfo& dr = infos.dr;
    const int left = k - 1, right = k + 1;
    auto cubicNotTcb = [&](int i) {
        return KeyGetInterpolation(i) == Attr::CUBIC && KeyGetTangentMode(i) != Attr::TCB;
    };
    auto isAuto = [&](int i) {
        return i >= 0 && i < mKeyCount && KeyGetInterpolation(i) == Attr::CUBIC &&
               (KeyGetFlags(i) & Attr::AUTO);
    };
    // Weighted split: the two new segments reproduce the weighted one they replace.
    if (between && cubicNotTcb(k) && cubicNotTcb(left) &&
        ((KeyGetFlags(left) | KeyGetFlags(k)) & Attr::WEIGHTED) != 0 && fraction > 0.0 &&
        fraction < 1.0) {
        KeySetTangentWeightMode(left, Attr::WEIGHTED);
        KeySetTangentWeightMode(k, Attr::WEIGHTED);
        const float u = float(fraction), w1 = al.mWeight, w2 = dr.mWeight;
        // This is a de Casteljau split at s of the time control points 0, w1, 1 - w2 and 1. a, bb,
        // cc and e are the intermediate points and kk is the split point.
        const float s = SolveWeighted(w1, w2, u);
        const float a = w1 + s * (1.0f - w2 - w1);
        const float bb = s * w1 + s * (a - s * w1);
        const float cc = 1.0f - (1.0f - s) * w2;
        const float e = a + s * (cc - a);
        const float kk = bb + s * (e - bb);
        // Each weight is rescaled to the length of its own new segment, u or 1 - u, so a fraction
        // of 0 or 1 must not get here. With w1 = w2 = 0.5 and u = s = 0.5, the four weights become
        // 0.5, 0.25, 0.25 and 0.5.
        al.mWeight = s * w1 / u;
        b.mWeight = (kk - bb) / u;
        c.mWeight = (e - kk) / (1.0f - u);
        dr.mWeight = (1.0f - cc) / (1.0f - u);
        al.mWeighted = b.mWeighted = c.mWeighted = dr.mWeighted = true;
        KeySetRightTangentInfo(left, al, false);
        KeySetLeftTangentInfo(right, dr, false);
        // An auto key has these weights written by refit below, together with its new auto values.
        if (!isAuto(k)) {
            KeySetLeftTangentInfo(k, b, false);
            KeySetRightTangentInfo(k, c, false);
        }
    }
    // Auto keys take the auto values that give them the derivatives they had.
    auto refit = [&](int i, KFCurveTangentInfo leftInfo, KFCurveTangentInfo rightInfo) {
        if (!isAuto(i)) return;
        float l = 0.0f, r = 0.0f;
        // The slopes are taken with key k in place, since k is now a neighbour of both outer keys
        // and their old auto values may no longer give the old derivatives.
        Slopes(i, l, r);
        leftInfo.mAuto = KFCurveAuto::LeftAuto(leftInfo.mDerivative, l, r);
        rightInfo.mAuto = KFCurveAuto::RightAuto(rightInfo.mDerivative, l, r);
        KeySetLeftTangentInfo(i, leftInfo, false);
        KeySetRightTangentInfo(i, rightInfo, false);
    };
    refit(k, b, c);
    if (left >= 0) refit(left, infos.el, al);
    if (right < mKeyCount) refit(right, dr, infos.fr);
    // TCB keys solve continuity and bias for the derivatives they had.
    auto solveTcb = [&](int i, float f, float h) {
        if (i < 0 || i >= mKeyCount || KeyGetInterpolation(i) != Attr::CUBIC ||
            KeyGetTangentMode(i) != Attr::TCB)
            return;
        float l = 0.0f, g = 0.0f;
        Slopes(i, l, g);
        if (i == 0) {
            f = 0.0f;
            h /= 2.0f;
            l = 0.0f;
        }
        if (i == mKeyCount - 1) {
            h = 0.0f;
            f /= 2.0f;
            g = 0.0f;
        }
        float tension = KeyGetDataFloat(i, 0);
        // The formulas below divide by 1 - tension, so a tension close to 1 is dropped to 0.
        if (std::fabs(tension - 1.0f) < 0.01f) tension = 0.0f;
        float cont = 0.0f, bias = 0.0f;
        if (std::fabs(g - l) < 1e-10f) {
            if (std::fabs(h - f) >= 1e-10f) {
                cont = (h + f) / (h - f);
                bias = 1.0f;
                const float sum = (g + l) * (1.0f - cont);
                tension = sum != 0.0f ? (sum - f) / sum : 0.0f;
            } else {
                tension = 0.0f;
            }
        } else {
            // Bias follows from the sum of the two derivatives, then continuity from the outgoing
            // one. For an inner key with tension 0, l = 1, g = 3, f = 2 and h = 3, bias is (5 - 4)
            // / -2 = -0.5, n is 1, the denominator is -4 and continuity is -0.25.
            bias = ((h + f) / (1.0f - tension) - (g + l)) / (l - g);
            const float n = 2.0f * h / (1.0f - tension) - g - l - (l - g) * bias;
            const float denominator = l - g + (g + l) * bias;
            cont = (std::fabs(n) > 1e-10f && denominator != 0.0f) ? n / denominator : n;
        }
        KeySetDataFloatUnscaled(i, 0, tension);
        KeySetDataFloatUnscaled(i, 1, cont);
        KeySetDataFloatUnscaled(i, 2, bias);
    };
    if (left >= 0) solveTcb(left, infos.el.mDerivative, al.mDerivative);
    if (right < mKeyCount) solveTcb(right, dr.mDerivative, infos.fr.mDerivative);
    solveTcb(k, b.mDerivative, c.mDerivative);
}

// Adds a key on the curve at the given time and returns its index. A key already at that exact
// time is returned unchanged.
int KFCurve::KeyInsert(KTime time, int* hint) {
    if (mKeyCount == 0) {
        KeyAddAtCurveValue(time, hint);
        return 0;
    }
    if (time.Get() > Key(mKeyCount - 1).mTime) return KeyAddAtCurveValue(time, hint);
    const int i = std::min(int(std::ceil(KeyFind(time))), mKeyCount - 1);
    if (i >= 0 && Key(i).mTime == time.Get()) return i;
    // The new key takes its interpolation and tangent mode from the key before it, or from key 0
    // when it goes in front of the curve.
    const int model = i < 1 ? 0 : i - 1;
    const uint32_t interpolation = KeyGetInterpolation(model);
    const uint32_t mode = KeyGetFlags(model) & Attr::TANGENT_MODE;
    // The result is ignored on purpose: the call leaves the curve's value in the candidate, where
    // CandidateKey picks it up.
    CandidateEvaluate(time);
    int index = i;
    CandidateKey(&index, interpolation, mode, CONTINUITY_PLAIN, true, time, 0.0);
    if (hint) *hint = index;
    return index;
}

// Removes the keys first to last, both included, after clamping them to the curve. It returns
// false only for an empty curve; a range that is empty after clamping removes nothing and still
// returns true.
bool KFCurve::KeyRemoveRange(int first, int last) {
    if (mKeyCount == 0) return false;
    ResetCandidate();
    KeyModifyBegin();
    first = std::max(first, 0);
    last = std::min(last, mKeyCount - 1);
    if (first == last) {
        KeyRemove(first);
    } else if (first == 0 && last == mKeyCount - 1) {
        // KeyClear destroys the keys, so the first value is read beforehand. It becomes the value
        // of the curve, which now has no keys.
        const float firstValue = Key(0).mValue;
        KeyClear();
        mValue = firstValue;
        CallbackAddEvent(EVENT_VALUE, -1);
    } else if (first < last) {
        const bool keepTangent = last + 1 < mKeyCount;
        KFCurveTangentInfo saved;
        // The key after the range gets a new left neighbour, so its left tangent is saved and
        // restored once it has moved.
        if (keepTangent) saved = KeyGetLeftTangentInfo(last + 1);
        // The references must be released before the shift below overwrites these slots.
        for (int i = first; i <= last; ++i) ReleaseAttribute(Key(i).mAttribute);
        const int removed = last - first + 1;
        for (int i = last + 1; i < mKeyCount; ++i) Key(i - removed) = Key(i);
        // The attributes in these tail slots were either released above or now belong to keys
        // moved down, so the slots are cleared without a second release.
        for (int i = mKeyCount - removed; i < mKeyCount; ++i) Key(i) = KFCurveKeyData{};
        mKeyCount -= removed;
        // The blocks that lay wholly inside the range go back to the pool (the keys moved
        // down, so the emptied blocks are the last ones); the block table keeps its size.
        int emptied = (last + 1) / KEYS_PER_BLOCK - first / KEYS_PER_BLOCK - 1;
        // The last block still in use must stay. If a block held 10 keys, removing 5 to 34 would
        // give emptied = 3 - 0 - 1 = 2, and a range inside one block gives -1, which frees
        // nothing.
        const int lastNeeded = mKeyCount > 0 ? (mKeyCount - 1) / KEYS_PER_BLOCK : 0;
        if (KFCurveBlockPool* pool = KFCurveStorage::Blocks()) {
            for (; emptied > 0 && mLastBlock > lastNeeded; --emptied, --mLastBlock) {
                pool->FreeBlock(mBlocks[mLastBlock], KFCurveStorage::BLOCK_BYTES);
                mBlocks[mLastBlock] = nullptr;
                // The room shrinks only with a block really returned. Without a pool the blocks
                // stay and remain counted.
                mRoom -= KEYS_PER_BLOCK;
            }
        }
        // The key that followed the range now sits at first: after removing 2 to 4, old key 5 is
        // key 2.
        if (keepTangent) KeySetLeftTangentInfo(first, saved, false);
        CallbackAddEvent(EVENT_KEY_REMOVED, first);
        CallbackAddEvent(EVENT_KEY_REMOVED, last);
    }
    KeyModifyEnd();
    return true;
}

// Converts the times to key positions and rounds inwards. With keys at 0, 10, 20 and 30, the span
// 10 to 25 covers keys 1 and 2; when it is not inclusive, key 1 lies exactly on the start and is
// spared. A span holding no keys still counts as success.
bool KFCurve::KeyRemoveTimeSpan(KTime start, KTime stop, bool inclusive) {
    if (mKeyCount == 0) return false;
    const double a = KeyFind(start);
    int hint = mKeyCount - 1;
    const double b = KeyFind(stop, &hint);
    int first = int(std::ceil(a)), last = int(std::floor(b));
    if (!inclusive) {
        if (a == std::floor(a)) ++first;
        if (b == std::floor(b)) --last;
    }
    if (first > last) return true;
    return KeyRemoveRange(first, last);
}

// Only a span open at both ends copies everything through CopyFrom. For other spans the new curve
// receives the value, auxiliary, candidate and change counter. The result is null if no curve
// could be created.
KFCurve* KFCurve::Copy(KTime start, KTime stop) const {
    KFCurve* copy = Create();
    if (!copy) return nullptr;
    if (start.Get() == OPEN_START && stop.Get() == OPEN_STOP) {
        copy->CopyFrom(*this, true);
        return copy;
    }
    copy->mValue = mValue;
    copy->mAuxiliary = mAuxiliary;
    copy->mCandidateTime = mCandidateTime;
    copy->mCandidateValue = mCandidateValue;
    copy->mChangeCounter = mChangeCounter;
    return copy;
}

// What the replacing forms do to the values they copy and to the keys after the span.
struct KFCurve::ReplaceValues {
    enum EKind {
        ePlain,
        eAdding,
        eScaling
    } mKind = ePlain;
    // The inside offset applies to the copied keys, the after offset to the keys later than the
    // span.
    float mInsideOffset = 0.0f, mAfterOffset = 0.0f;
    bool mNegateInside = false, mNegateAfter = false;
    float mStartScale = 1.0f, mStopScale = 1.0f;
};

// Slot 0 holds the slope leaving key i and slot 1 the slope arriving at the next key. When values
// are mirrored these stored slopes must change sign too; other tangent modes are left alone.
void KFCurve::NegateUserDerivatives(int i) {
    const uint32_t mode = KeyGetFlags(i) & Attr::TANGENT_MODE;
    if (mode != Attr::USER && mode != (Attr::USER | Attr::BREAK)) return;
    KeySetDataFloat(i, 0, -KeyGetDataFloat(i, 0));
    KeySetDataFloat(i, 1, -KeyGetDataFloat(i, 1));
}

// Shared body of the three public replace forms. It settles the span in source time, removes this
// curve's keys from the shifted span, then copies the source keys in. If the source has no key at
// or after the start, keyEnds decides whether its constant value is keyed instead.
void KFCurve::ReplaceWith(const KFCurve& source, KTime givenStart, KTime givenStop, bool exactSpan,
                          bool keyEnds, KTime offset, const ReplaceValues& values) {
    if (mKeyCount == 0 && source.mKeyCount == 0) return;
    KeyModifyBegin();
    int64_t start = givenStart.Get(), stop = givenStop.Get();
    int64_t sourceStart = start, sourceStop = stop;
    if (source.mKeyCount > 0) {
        // An open end is taken to mean the source's own first or last key.
        if (sourceStart == OPEN_START) sourceStart = source.Key(0).mTime;
        if (sourceStop == OPEN_STOP) sourceStop = source.Key(source.mKeyCount - 1).mTime;
    }
    const int64_t shift = source.mKeyCount > 0 ? offset.Get() : 0;
    const int64_t targetStart = sourceStart + shift, targetStop = sourceStop + shift;
    int d = int(std::ceil(source.KeyFind(KTime(sourceStart))));
    if (d >= source.mKeyCount) d = -1;
    int e = std::min(int(std::floor(source.KeyFind(KTime(sourceStop)))), source.mKeyCount - 1);
    // Without exactSpan the copied range shrinks to the source keys found. For keys at 10, 20 and
    // 30 and a span of 5 to 25 it becomes 10 to 20, while the target range stays at 5 to 25.
    if (!exactSpan) {
        if (d >= 0) start = source.Key(d).mTime;
        if (e >= 0) stop = source.Key(e).mTime;
    }
    const bool openStart = start == OPEN_START, openStop = stop == OPEN_STOP;
    int k = int(std::ceil(KeyFind(KTime(targetStart))));
    if (k < 0) k = 0;
    // Both edge slopes are sampled before the removal, since they describe the old curve and are
    // needed to rejoin it.
    const float startDerivative = EvaluateLeftDerivative(KTime(targetStart));
    const float stopDerivative = EvaluateRightDerivative(KTime(targetStop));
    // Times are whole ticks, so widening by one and excluding the ends removes keys lying exactly
    // on either edge.
    KeyRemoveTimeSpan(KTime(targetStart - 1), KTime(targetStop + 1), false);
    if (d >= 0) {
        ResetCandidate();
        int copied = 0, firstCopied = -1, lastCopied = -1;
        const bool adding =
            values.mKind == ReplaceValues::eAdding && std::fabs(values.mInsideOffset) > 1e-7f;
        int j = std::max(0, int(std::ceil(source.KeyFind(KTime(start)))));
        for (; j < source.mKeyCount && source.Key(j).mTime <= stop; ++j) {
            const int at = KeyAddFromCurve(KTime(source.Key(j).mTime + shift), source, j);
            if (firstCopied < 0) firstCopied = at;
            lastCopied = at;
            ++copied;
            if (adding) {
                const float v = Key(at).mValue;
                // Negation mirrors the value before the offset is added: with offset 10, a value
                // of 3 becomes 7 instead of 13.
                KeySetValue(
                    at, values.mNegateInside ? values.mInsideOffset - v : v + values.mInsideOffset);
                if (values.mNegateInside) NegateUserDerivatives(at);
            } else if (values.mKind == ReplaceValues::eScaling) {
                const double span = double(stop - start);
                // The scale runs linearly across the copied range. With scales 1 and 2, a key a
                // quarter of the way in gets 1.25. A range of zero length uses the start scale.
                const double f = span != 0.0 ? double(source.Key(j).mTime - start) / span : 0.0;
                const double scale = (1.0 - f) * values.mStartScale + f * values.mStopScale;
                KeySetValue(at, float(Key(at).mValue * scale));
            }
        }
        // The slope arriving at the first copied key is stored in the key before it, which the
        // loop did not visit.
        if (adding && values.mNegateInside && firstCopied > 0) {
            const uint32_t mode = KeyGetFlags(firstCopied - 1) & Attr::TANGENT_MODE;
            if (mode == Attr::USER || mode == (Attr::USER | Attr::BREAK))
                KeySetDataFloat(firstCopied - 1, 1, -KeyGetDataFloat(firstCopied - 1, 1));
        }
        if (!openStart && mKeyCount > 0 && k < mKeyCount) {
            int target = k;
            // k was found before the removal, so step past a key that still lies before the span.
            if (k + 1 < mKeyCount && Key(k).mTime < targetStart) target = k + 1;
            const bool inSpan = Key(k).mTime <= targetStop;
            if (values.mKind == ReplaceValues::eScaling)
                KeySetLeftDerivative(target, startDerivative);
            else if (inSpan && IsUserOrAuto(KeyGetFlags(target)))
                KeySetLeftDerivative(target, startDerivative);
        }
        // The last copied key leaves with the old curve's slope, to join what follows.
        if (!openStop && copied > 0 && IsUserOrAuto(KeyGetFlags(lastCopied)))
            KeySetRightDerivative(lastCopied, stopDerivative);
        // Copied keys end no later than targetStop, so the strict comparison below keeps them from
        // being shifted a second time.
        if (values.mKind == ReplaceValues::eAdding && std::fabs(values.mAfterOffset) > 1e-7f) {
            int firstAfter = -1;
            for (int i = 0; i < mKeyCount; ++i) {
                if (Key(i).mTime <= targetStop) continue;
                if (firstAfter < 0) firstAfter = i;
                const float v = Key(i).mValue;
                KeySetValue(
                    i, values.mNegateAfter ? values.mAfterOffset - v : v + values.mAfterOffset);
                if (values.mNegateAfter) NegateUserDerivatives(i);
            }
            // The slope arriving at the first shifted key lives in slot 1 of its predecessor. Slot
            // 0 there belongs to that key's own departure and is left alone.
            if (values.mNegateAfter && firstAfter > 0) {
                const uint32_t mode = KeyGetFlags(firstAfter - 1) & Attr::TANGENT_MODE;
                if (mode == Attr::USER || mode == (Attr::USER | Attr::BREAK))
                    KeySetDataFloat(firstAfter - 1, 1, -KeyGetDataFloat(firstAfter - 1, 1));
            }
        }
    } else if (keyEnds) {
        // Places a cubic user key, overwriting one already at that time, and returns its index or
        // -1.
        auto keyAt = [&](int64_t t, float v) {
            CandidateSet(KTime(t), v);
            int index = -1;
            CandidateKey(&index, Attr::CUBIC, Attr::USER, CONTINUITY_PLAIN, true, KTime(t), 0.0);
            return index;
        };
        // These outer keys pin the curve one tick outside the span and must be evaluated before
        // the inner keys change it. For a span of 100 to 200, keys go at 99, 201, 100 and 200 in
        // that order, which makes a step at each edge.
        if (!openStart) keyAt(targetStart - 1, CandidateEvaluate(KTime(targetStart - 1)));
        if (!openStop) keyAt(targetStop + 1, CandidateEvaluate(KTime(targetStop + 1)));
        const int ks = keyAt(targetStart, source.mValue);
        const int ke = openStop ? -1 : keyAt(targetStop, source.mValue);
        if (!openStart && ks >= 0) {
            // Zeroing the slopes on both sides of the edge keys leaves the span flat at the
            // source's value.
            if (ks >= 1) KeySetDataFloat(ks - 1, 1, 0.0f);
            KeySetDataFloat(ks, 0, 0.0f);
        }
        if (!openStop && ke >= 0) {
            KeySetDataFloat(ke, 0, 0.0f);
            if (ke >= 1) KeySetDataFloat(ke - 1, 1, 0.0f);
        }
    }
    KeyModifyEnd();
}

void KFCurve::Replace(const KFCurve& source, KTime start, KTime stop, bool exactSpan, bool keyEnds,
                      KTime offset) {
    // Default values mean the copied keys keep their values and later keys are not shifted.
    ReplaceWith(source, start, stop, exactSpan, keyEnds, offset, ReplaceValues{});
}

// The offsets take effect only when the source has a key at or after the start; otherwise at most
// its constant value is keyed.
void KFCurve::ReplaceAddingValue(const KFCurve& source, KTime start, KTime stop, float insideOffset,
                                 float afterOffset, bool negateInside, bool negateAfter,
                                 bool exactSpan, bool keyEnds, KTime offset) {
    ReplaceValues values;
    values.mKind = ReplaceValues::eAdding;
    values.mInsideOffset = insideOffset;
    values.mAfterOffset = afterOffset;
    values.mNegateInside = negateInside;
    values.mNegateAfter = negateAfter;
    ReplaceWith(source, start, stop, exactSpan, keyEnds, offset, values);
}

void KFCurve::ReplaceScalingValue(const KFCurve& source, KTime start, KTime stop, float startScale,
                                  float stopScale, bool exactSpan, bool keyEnds, KTime offset) {
    ReplaceValues values;
    values.mKind = ReplaceValues::eScaling;
    values.mStartScale = startScale;
    values.mStopScale = stopScale;
    ReplaceWith(source, start, stop, exactSpan, keyEnds, offset, values);
}

}  // namespace QOR::Fbx

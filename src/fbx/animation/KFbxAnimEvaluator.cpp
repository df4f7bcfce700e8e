/*
 * Answers what a node's local and global matrices are at a given time and pivot set, and writes
 * blended values into curve nodes for other properties. GetNodeInfo is the way in for transforms:
 * it finds the node's cached record, and if the record is stale and StillValid rejects it,
 * ComputeNodeTransform fills it again. That computation calls back into GetNodeInfo for the
 * parent, the look-at target and the up node, so one request can bring a chain of records up to
 * date. All of them share one cached time and one pivot set, and changing either makes every
 * record stale. EvaluateProperty bypasses the records and shares just the layer blending.
 */
#include "fbx/animation/KFbxAnimEvaluator.h"

#include <algorithm>
#include <cmath>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvalClassic.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeTransformData.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxRotationOrder.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// The property's curve node on the layer, as the property's GetCurveNode answers without
// making one: its few sources are walked, leaving no view of the class on the property.
KFbxAnimCurveNode* CurveNodeOf(const KFbxProperty& property, KFbxAnimLayer* layer) {
    if (!property.IsValid() || !layer) return nullptr;
    // The property's curve nodes are tried in connection order and the first one that belongs to
    // the layer wins; running out of sources ends the loop.
    for (int i = 0;; ++i) {
        KFbxObject* node = KFbxGetConnectedObject(property, KFbxAnimCurveNode::ClassId, i, true);
        if (!node) return nullptr;
        if (layer->IsMember(node)) return static_cast<KFbxAnimCurveNode*>(node);
    }
}

}  // namespace

// ----- KFbxBitSet -----

bool KFbxBitSet::GetBit(int n) const {
    // A bit beyond the stored bytes reads as clear, so a query never has to grow the array.
    if (n < 0 || size_t(n / 8) >= mBytes.size()) return false;
    return (mBytes[size_t(n / 8)] >> (n % 8)) & 1u;
}

// Makes sure the byte holding bit n exists. The length is rounded up to a multiple of four bytes:
// n = 40 needs 6 bytes and gets 8, while n below 24 gets 4. Added bytes start at zero, and the
// array never shrinks here.
void KFbxBitSet::Grow(int n) {
    if (size_t(n / 8) < mBytes.size()) return;
    size_t length = n < 24 ? 4 : size_t(n / 8 + 1);
    length = (length + 3) / 4 * 4;
    mBytes.resize(length, 0);
}

void KFbxBitSet::SetBit(int n) {
    if (n < 0) return;
    Grow(n);
    mBytes[size_t(n / 8)] |= uint8_t(1u << (n % 8));
}

void KFbxBitSet::UnsetBit(int n) {
    if (n < 0) return;
    Grow(n);
    mBytes[size_t(n / 8)] &= uint8_t(~(1u << (n % 8)));
}

// Just the bytes already allocated are filled. That reaches every record, because GetNodeRecord
// set a bit for each one when it was made and so allocated its byte.
void KFbxBitSet::SetAllBits() { std::fill(mBytes.begin(), mBytes.end(), uint8_t(0xFF)); }

// ----- KFbxAnimEvalState -----

void KFbxAnimEvalState::SetTime(KTime time) {
    mTime = time;
    mStale.SetAllBits();
}

void KFbxAnimEvalState::InvalidateNode(const KFbxNode* node) {
    for (size_t i = 0; i < mNodes.size(); ++i) {
        if (mNodes[i].mNode != node) continue;
        mStale.SetBit(int(i));
        // The node's curve nodes are looked up again: a change of the node may have made
        // some (a pivot conversion makes the transform curve nodes it needs).
        mNodes[i].mRecord->mCachedLayer = nullptr;
        // Without this, StillValid could accept the old result as time-independent and the stale
        // bit would lead to no new computation.
        mNodes[i].mRecord->mTimeless = false;
    }
}

// A usable cacheIndex is taken at its word: the node is not compared with the entry. A caller that
// keeps an index must therefore drop it when it comes to stand for another node, as
// ComputeNodeTransform does for a changed parent. Without an index the list is searched from the
// start.
KFbxNodeEvalRecord& KFbxAnimEvalState::GetNodeRecord(KFbxNode* node, int& cacheIndex, bool& stale) {
    if (cacheIndex >= 0 && size_t(cacheIndex) < mNodes.size()) {
        stale = mStale.GetBit(cacheIndex);
        return *mNodes[size_t(cacheIndex)].mRecord;
    }
    for (size_t i = 0; i < mNodes.size(); ++i) {
        if (mNodes[i].mNode != node) continue;
        cacheIndex = int(i);
        stale = mStale.GetBit(cacheIndex);
        return *mNodes[i].mRecord;
    }
    // Each record is a separate heap object, so references to it stay valid when mNodes grows.
    // ComputeNodeTransform relies on this: it holds one record while asking for the parent's,
    // which may add entries.
    auto record = std::make_unique<KFbxNodeEvalRecord>();
    record->mTransformData = node ? node->GetTransformData() : nullptr;
    mNodes.push_back(Entry{node, std::move(record)});
    cacheIndex = int(mNodes.size()) - 1;
    // Set explicitly, since the bit may be left over from before a Reset, which does not touch the
    // bits, or may not be allocated yet.
    mStale.SetBit(cacheIndex);
    stale = true;
    return *mNodes.back().mRecord;
}

// Destroys the records, so every record or matrix reference handed out earlier becomes invalid.
void KFbxAnimEvalState::Reset() {
    mTime = KTime(KTime::INFINITE);
    mNodes.clear();
}

// ----- KFbxAnimEvaluator -----

KFbxAnimEvaluator::KFbxAnimEvaluator(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name), mState(std::make_unique<KFbxAnimEvalState>()) {}

void KFbxAnimEvaluator::SetContext(KFbxAnimStack* stack) {
    // Replacing one stack by another drops the records, as they hold curve nodes of the old
    // stack's layers. Going from no stack to a first one keeps them, which matters when GetContext
    // picks the stack in the middle of GetNodeInfo, while a record reference is held.
    if (stack != mContext && mContext) mState->Reset();
    mContext = stack;
}

// With no stack set, the first one connected to the scene's root property is adopted. If there is
// none the result is null and the next call looks again.
KFbxAnimStack* KFbxAnimEvaluator::GetContext() {
    if (mContext) return mContext;
    KFbxScene* scene = GetScene();
    if (!scene) return nullptr;
    SetContext(
        static_cast<KFbxAnimStack*>(scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, 0)));
    return mContext;
}

void KFbxAnimEvaluator::InvalidateNode(KFbxNode* node) { mState->InvalidateNode(node); }

// The returned record belongs to the state and is overwritten by later evaluations. cacheIndex is
// both read and written: -1 asks for a search, and the index found can be passed again to skip it.
KFbxNodeEvalRecord& KFbxAnimEvaluator::GetNodeInfo(KFbxNode* node, int& cacheIndex, KTime time,
                                                   int pivotSet, bool applyTarget, bool force) {
    // Records hold one set's results: another set makes them stale like another time.
    if (mState->GetTime().Get() != time.Get() || pivotSet != mCachedPivotSet) {
        mState->SetTime(time);
        // The generation moves with the pivot set but not with time. A step from one frame to the
        // next thus leaves time-independent records acceptable to StillValid, while a change of
        // pivot set rules them all out.
        if (pivotSet != mCachedPivotSet) mState->NextGeneration();
        mCachedPivotSet = pivotSet;
    }
    bool stale = false;
    KFbxNodeEvalRecord& record = mState->GetNodeRecord(node, cacheIndex, stale);
    if (cacheIndex >= 0 && (stale || force)) {
        // Marked first: a node reached again while it is computed (through a parent or a
        // target that leads back to it) uses what it has instead of recursing forever.
        const int index = cacheIndex;
        mState->MarkEvaluated(index);
        // If StillValid accepts the record, its matrices are kept and its stale bit stays clear
        // until the next time change or invalidation. A forced request skips that check.
        if (force || !StillValid(record, node, time, pivotSet, applyTarget))
            ComputeNodeTransform(record, node, time, GetContext(), pivotSet, applyTarget);
    }
    return record;
}

bool KFbxAnimEvaluator::StillValid(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time,
                                   int pivotSet, bool applyTarget) {
    if (!record.mTimeless || record.mGeneration != mState->GetGeneration() || !node) return false;
    if (applyTarget && node->GetTarget()) return false;
    KFbxNode* parent = node->GetParent();
    // Must come before the parent is requested, because mParentIndex is the index of the parent
    // recorded in mParent.
    if (parent != record.mParent) return false;
    // The request first brings the parent up to date. If that recomputed it, its stamp has risen,
    // for example from 3 to 4, and no longer equals the one this record was built on, so the
    // change passes down the hierarchy.
    if (parent &&
        GetNodeInfo(parent, record.mParentIndex, time, pivotSet).mStamp != record.mParentStamp)
        return false;
    // A curve node made since on a layer of the context.
    KFbxAnimStack* stack = GetContext();
    if (!stack) return true;
    for (int i = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(i); ++i) {
        // A time-independent record was found to have no curve nodes on its cached layer, so the
        // search there is not repeated. InvalidateNode clears mCachedLayer, and with it this
        // shortcut.
        if (i == 0 && layer == record.mCachedLayer) continue;
        if (CurveNodeOf(node->LclTranslation, layer) || CurveNodeOf(node->LclRotation, layer) ||
            CurveNodeOf(node->LclScaling, layer))
            return false;
    }
    return true;
}

const KFbxMatrix& KFbxAnimEvaluator::GetNodeGlobalTransform(KFbxNode* node, KTime time,
                                                            int pivotSet, bool applyTarget,
                                                            bool force) {
    // Starting at -1 makes the state look the node up by pointer. The matrix returned is the one
    // inside the record, so copy it if it must outlive later evaluations.
    int index = -1;
    return GetNodeInfo(node, index, time, pivotSet, applyTarget, force).mGlobal;
}

const KFbxMatrix& KFbxAnimEvaluator::GetNodeLocalTransform(KFbxNode* node, KTime time, int pivotSet,
                                                           bool applyTarget, bool force) {
    int index = -1;
    return GetNodeInfo(node, index, time, pivotSet, applyTarget, force).mLocal;
}

// ----- KFbxAnimEvalClassic -----

KFbxAnimEvalClassic::KFbxAnimEvalClassic(KFbxSdkManager* manager, const char* name)
    : KFbxAnimEvaluator(manager, name) {
    SetObjectFlags(1, true);
}

KFbxAnimEvalClassic* KFbxAnimEvalClassic::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxAnimEvalClassic>(manager, name);
}

KFbxAnimEvalClassic* KFbxAnimEvalClassic::CreateInContainer(KFbxObject* container,
                                                            const char* name) {
    return KFbxCreateInContainerOf<KFbxAnimEvalClassic>(container, name);
}

void KFbxAnimEvalClassic::Destruct(bool recursive, bool dependents) {
    mPropertyBuffer.clear();
    mLayerBuffer.clear();
    KFbxAnimEvaluator::Destruct(recursive, dependents);
}

void KFbxAnimEvalClassic::BlendValues(double* v, const double* layer, int count, double w,
                                      int mode) {
    // Mode 0 adds, mode 1 replaces and mode 2 interpolates; another mode leaves v alone. With v =
    // 10, layer = 4 and w = 0.5 the results are 12, 2 and 7. In mode 1 the weight scales the
    // layer's value and the earlier value is lost.
    for (int i = 0; i < count; ++i) {
        if (mode == 0) v[i] = w * layer[i] + v[i];
        if (mode == 1) v[i] = w * layer[i];
        if (mode == 2) v[i] = w * layer[i] + (1.0 - w) * v[i];
    }
}

void KFbxAnimEvalClassic::BlendScaling(double* v, const double* layer, int count, double w,
                                       int mode, int accumulation) {
    if (accumulation == 1) {
        BlendValues(v, layer, count, w, mode);
        return;
    }
    // Accumulation 1 was handled as sums above and 0 continues as powers; another value leaves the
    // scaling unchanged.
    if (accumulation != 0) return;
    for (int i = 0; i < count; ++i) {
        // The weight is an exponent, so weight 0 gives the neutral factor 1. Absolute values are
        // needed because a negative base with a fractional exponent gives NaN; signs are lost
        // here. With v = 2, layer = 4 and w = 0.5, l is 2 and the modes give 4, 2 and about 2.83.
        const double l = std::pow(std::fabs(layer[i]), w);
        if (mode == 0) v[i] = l * std::fabs(v[i]);
        if (mode == 1) v[i] = l;
        if (mode == 2) v[i] = l * std::pow(std::fabs(v[i]), 1.0 - w);
    }
}

KFbxVector4 KFbxAnimEvalClassic::EulerToQuaternion(const KFbxVector4& angles, int order) {
    KFbxMatrix m;
    KFbxRotationOrder(order).AnglesToMatrix(m, angles);
    KFbxVector4 q(0.0, 0.0, 0.0, 1.0);
    KFbxMatrix::GetQuaternion(q, m);
    return q;
}

KFbxVector4 KFbxAnimEvalClassic::ScaleQuaternion(const KFbxVector4& q, double w) {
    // The w component is the cosine of half the rotation angle. A 90 degree turn has w = 0.7071
    // and a = 45 degrees; weight 0.5 gives cos 22.5 = 0.9239, a 45 degree turn about the same
    // axis. The clamp keeps rounding just past 1 from turning acos into NaN.
    const double a = std::acos(std::clamp(q[3], -1.0, 1.0));
    // Near the identity sin(a) approaches zero and the division below would break down, so q is
    // returned as it is.
    if (std::fabs(a) <= 1e-10) return q;
    const double s = std::sin(a * w) / std::sin(a);
    return KFbxVector4(q[0] * s, q[1] * s, q[2] * s, std::cos(a * w));
}

KFbxVector4 KFbxAnimEvalClassic::SlerpQuaternion(const KFbxVector4& a, const KFbxVector4& b,
                                                 double t) {
    const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    KFbxVector4 out;
    if (c + 1.0 > 1e-6) {
        const double e = std::fabs(c);
        double f = 1.0 - t, d = t;
        // When the two are almost parallel sin(g) is close to zero, so the plain linear weights 1
        // - t and t are kept.
        if (1.0 - e > 1e-6) {
            const double g = std::acos(std::clamp(e, -1.0, 1.0));
            f = std::sin((1.0 - t) * g) / std::sin(g);
            d = std::sin(t * g) / std::sin(g);
        }
        // q and -q are the same rotation, so a negative dot product is handled by flipping b,
        // which takes the shorter arc. With c = -0.5 and t = 0.5, g is 60 degrees, f is 0.577 and
        // d is -0.577.
        if (c < 0.0) d = -d;
        for (int i = 0; i < 4; ++i) out[i] = f * a[i] + d * b[i];
        return out;
    }
    const bool identity = std::fabs(a[3] - 1.0) < 1e-10 && std::fabs(a[0]) < 1e-10 &&
                          std::fabs(a[1]) < 1e-10 && std::fabs(a[2]) < 1e-10;
    // The all-zero result is no rotation; BlendRotation recognises it by its length.
    if (identity && std::fabs(a[3] + b[3]) < 1e-10) return KFbxVector4(0.0, 0.0, 0.0, 0.0);
    const KFbxVector4 perpendicular(-a[1], a[0], -a[3], a[2]);
    const double e = std::sin((0.5 - t) * M_PI), f = std::sin(t * M_PI);
    for (int i = 0; i < 3; ++i) out[i] = e * a[i] + f * perpendicular[i];
    out[3] = a[2];
    return out;
}

namespace {

// The quaternion product p times q. It is not commutative, so swapping the arguments in
// BlendRotation would change the result.
KFbxVector4 Hamilton(const KFbxVector4& p, const KFbxVector4& q) {
    return KFbxVector4(p[3] * q[0] + p[0] * q[3] + p[1] * q[2] - p[2] * q[1],
                       p[3] * q[1] - p[0] * q[2] + p[1] * q[3] + p[2] * q[0],
                       p[3] * q[2] + p[0] * q[1] - p[1] * q[0] + p[2] * q[3],
                       p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]);
}

KFbxVector4 Vector(const KFbxProperty& property) {
    KFbxDouble3 value;
    property.Get(&value, eFbxVector);
    return KFbxVector4(value.mData[0], value.mData[1], value.mData[2], 0.0);
}

}  // namespace

void KFbxAnimEvalClassic::BlendRotation(double* v, const double* layer, int count, double w,
                                        int mode, int accumulation, int rotationOrder) {
    // A quaternion needs three angles, so with fewer channels the blend falls back to per-channel
    // values even when quaternion accumulation is chosen.
    if (accumulation == 1 || (accumulation == 0 && count < 3)) {
        BlendValues(v, layer, count, w, mode);
        return;
    }
    if (accumulation != 0) return;
    KFbxVector4 p = EulerToQuaternion(KFbxVector4(v[0], v[1], v[2], 0.0), rotationOrder);
    KFbxVector4 q =
        EulerToQuaternion(KFbxVector4(layer[0], layer[1], layer[2], 0.0), rotationOrder);
    if (mode == 0)
        p = Hamilton(p, ScaleQuaternion(q, w));
    else if (mode == 1)
        p = ScaleQuaternion(q, w);
    else if (mode == 2)
        p = SlerpQuaternion(p, q, w);
    else
        p = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    KFbxMatrix m;
    const double length = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3];
    // A zero quaternion cannot be turned into a rotation, so m then keeps its constructed value.
    if (length > 1e-20) KFbxMatrix::SetRotationFromQuaternion(m, p);
    KFbxVector4 angles;
    // The angles come back in the same rotation order they went in with. A matrix cannot tell an
    // angle from the same angle plus a full turn, so whole turns in the input are lost.
    KFbxRotationOrder(rotationOrder).MatrixToAngles(angles, m);
    for (int i = 0; i < 3; ++i) v[i] = angles[i];
}

void KFbxAnimEvalClassic::BlendLayer(double* values, int count, KFbxProperty& property,
                                     const KFbxNodeEvalRecord* record, KTime time,
                                     KFbxAnimLayer* layer, int kind) {
    KFbxAnimCurveNode* node = CurveNodeOf(property, layer);
    const int channels = node ? node->GetChannelsCount() : 0;
    // A layer with nothing for this property leaves the running values as the earlier layers made
    // them.
    if (channels == 0) return;
    // Sized by the curve node's channels rather than by count, since the evaluation writes the
    // node's channels and there may be more of them than the caller wants.
    if (mLayerBuffer.size() < size_t(channels)) mLayerBuffer.resize(size_t(channels));
    node->Evaluate(mLayerBuffer.data(), time);
    int mode = layer->BlendMode.GetIntValue();
    // A bypass for the property's data type overrides the layer's own blend mode with replacement.
    if (layer->GetBlendModeBypass(property.GetPropertyDataType().GetType())) mode = 1;
    double weight = layer->Weight.GetDoubleValue();
    // The layer's weight can itself be animated on that same layer. The vector is prefilled with
    // the static weight and has at least one element, so reading the first is valid even for a
    // node without channels.
    if (KFbxAnimCurveNode* weightNode = CurveNodeOf(layer->Weight, layer)) {
        std::vector<double> animated(size_t(std::max(1, weightNode->GetChannelsCount())), weight);
        weightNode->Evaluate(animated.data(), time);
        weight = animated[0];
    }
    // Weights are stored as percentages: 50 becomes the 0.5 that the blend functions expect.
    const double w = weight / 100.0;
    const int n = std::min(count, channels);
    if (kind == 0) {
        BlendValues(values, mLayerBuffer.data(), n, w, mode);
    } else if (kind == 1) {
        // The Euler angles must be read in the node's own rotation order; without a record or
        // transform data, order 0 is used.
        const int order = record && record->mTransformData
                              ? record->mTransformData->mRotation.mOrder.GetOrder()
                              : 0;
        BlendRotation(values, mLayerBuffer.data(), n, w, mode,
                      layer->RotationAccumulationMode.GetIntValue(), order);
    } else {
        BlendScaling(values, mLayerBuffer.data(), n, w, mode,
                     layer->ScaleAccumulationMode.GetIntValue());
    }
}

void KFbxAnimEvalClassic::EvaluateTRSLayer(KFbxNodeEvalRecord& record, KFbxNode* node,
                                           KFbxVector4& t, KFbxVector4& r, KFbxVector4& s,
                                           KTime time, KFbxAnimLayer* layer, bool blend) {
    if (blend) {
        BlendLayer(t.mData, 3, node->LclTranslation, &record, time, layer, 0);
        BlendLayer(r.mData, 3, node->LclRotation, &record, time, layer, 1);
        BlendLayer(s.mData, 3, node->LclScaling, &record, time, layer, 2);
        return;
    }
    // The curve nodes and channels are looked up once per layer and reused for later times, until
    // the layer differs or InvalidateNode clears mCachedLayer.
    if (layer != record.mCachedLayer) {
        record.mTranslationNode = CurveNodeOf(node->LclTranslation, layer);
        record.mRotationNode = CurveNodeOf(node->LclRotation, layer);
        record.mScalingNode = CurveNodeOf(node->LclScaling, layer);
        record.mCachedLayer = layer;
        const KFbxAnimCurveNode* curveNodes[3] = {record.mTranslationNode, record.mRotationNode,
                                                  record.mScalingNode};
        for (int p = 0; p < 3; ++p) {
            // Resetting the count first means a missing curve node ends up with no channels, and
            // the loop below leaves that vector alone.
            record.mChannelCount[p] = 0;
            if (!curveNodes[p]) continue;
            for (KFbxProperty channel = curveNodes[p]->GetChannelsProperty().GetChild();
                 channel.IsValid() && record.mChannelCount[p] < 3; channel = channel.GetSibling()) {
                record.mChannels[p][record.mChannelCount[p]] = channel;
                // A key-search hint belongs to the curve it was used on, so a new channel starts
                // from 0.
                record.mHints[p][record.mChannelCount[p]++] = 0;
            }
        }
    }
    // Values are written straight over t, r and s; the layer's weight and blend mode are not
    // consulted. Components without a channel keep the node's static value.
    KFbxVector4* const vectors[3] = {&t, &r, &s};
    for (int p = 0; p < 3; ++p) {
        // Each channel: its first curve at the time, or the channel's value.
        for (int i = 0; i < record.mChannelCount[p]; ++i) {
            const KFbxProperty& channel = record.mChannels[p][i];
            if (KFbxAnimCurve* curve = KFbxAnimCurveNode::GetChannelCurve(channel)) {
                (*vectors[p])[i] = curve->Evaluate(time, &record.mHints[p][i]);
            } else {
                double value = 0.0;
                channel.Get(&value, eFbxNumber);
                (*vectors[p])[i] = value;
            }
        }
    }
}

namespace {

// The rotation taken into the space of the rotation limits, clamped there and brought back:
// through the rotation order, pre- and post-rotation where the limits are active.
void ClampRotationInLimitSpace(const KFbxNodeTransformData& data, KFbxVector4& rotation) {
    const KFbxNodeRotationData& rotationData = data.mRotation;
    const bool active = (rotationData.mLimits.mFlags & KFbxNodeLimitBlock::eACTIVE) != 0;
    // With limitOnly set, the angles come in and go out as plain Euler angles, and the rotation
    // order with pre- and post-rotation is applied just around the clamp. Otherwise, with active
    // limits, the whole conversion uses them.
    const bool limitOnly = data.mRotationSpaceForLimitOnly;
    KFbxMatrix m;
    if (active && !limitOnly)
        rotationData.ComputeLocalRotation(m, rotation);
    else
        KFbxMatrix::SetEulerRotation(m, rotation[0], rotation[1], rotation[2]);
    KFbxVector4 angles;
    if (active)
        rotationData.ExtractRotationAngles(angles, m);
    else
        KFbxMatrix::ToEulerClamped(angles, m);
    rotationData.mLimits.Apply(angles, angles);
    if (active)
        rotationData.ComputeLocalRotation(m, angles);
    else
        KFbxMatrix::SetEulerRotation(m, angles[0], angles[1], angles[2]);
    // Has to undo the same conversion that built the matrix at the start, or the caller would get
    // angles in a different space from the ones it passed.
    if (active && !limitOnly)
        rotationData.ExtractRotationAngles(rotation, m);
    else
        KFbxMatrix::ToEulerClamped(rotation, m);
}

}  // namespace

bool KFbxAnimEvalClassic::Animated(const KFbxNodeEvalRecord& record, KFbxNode* node,
                                   KFbxAnimStack* stack) {
    if (!stack) return false;
    for (int i = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(i); ++i) {
        // Reuses what EvaluateTRSLayer stored for the first layer, so EvaluateNodeTRS has to run
        // before this for the cached nodes to be current.
        if (i == 0 && layer == record.mCachedLayer) {
            if (record.mTranslationNode || record.mRotationNode || record.mScalingNode) return true;
            continue;
        }
        if (CurveNodeOf(node->LclTranslation, layer) || CurveNodeOf(node->LclRotation, layer) ||
            CurveNodeOf(node->LclScaling, layer))
            return true;
    }
    return false;
}

void KFbxAnimEvalClassic::EvaluateNodeTRS(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time,
                                          KFbxAnimStack* stack) {
    KFbxVector4 t = Vector(node->LclTranslation);
    KFbxVector4 r = Vector(node->LclRotation);
    KFbxVector4 s = Vector(node->LclScaling);
    // An infinite time means no animation: the static values go directly to the limits.
    if (stack && !time.IsInfinite()) {
        for (int i = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(i); ++i) {
            // The index still counts muted layers. If the first layer is muted, the second is
            // blended onto the static values and does not take over the direct path.
            if (layer->Mute.GetBoolValue()) continue;
            EvaluateTRSLayer(record, node, t, r, s, time, layer, i > 0);
        }
    }
    // Limits come after all layers, so they bound the final blended values and not each layer's
    // share.
    if (KFbxNodeTransformData* data = record.mTransformData) {
        if (node->TranslationActive.GetBoolValue()) data->mTranslationLimits.Apply(t, t);
        if (node->RotationActive.GetBoolValue()) {
            if (node->GetUseRotationSpaceForLimitOnly(0))
                ClampRotationInLimitSpace(*data, r);
            else
                data->mRotation.mLimits.Apply(r, r);
        }
        if (node->ScalingActive.GetBoolValue()) data->mScalingLimits.Apply(s, s);
    }
    record.mTranslation = t;
    record.mRotation = r;
    record.mScaling = s;
}

namespace {

// Zero vectors stay zero.
KFbxVector4 Unit(KFbxVector4 v) {
    v[3] = 0.0;
    if (v.Length() > 0.0) v.Normalize();
    return v;
}

}  // namespace

// Needs mGlobal to be computed already: its position and scaling are kept and its rotation is
// replaced.
void KFbxAnimEvalClassic::AimAtTarget(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time,
                                      int pivotSet) {
    KFbxNode* target = node->GetTarget();
    if (!target) return;
    const KFbxVector4 position = record.mGlobal.GetTranslation();
    // The target is asked for without its own look-at, so aiming does not follow a chain of
    // targets; just its position is used.
    const KFbxVector4 aim = GetNodeInfo(target, record.mTargetIndex, time, pivotSet, false, false)
                                .mGlobal.GetTranslation();
    const KFbxVector4 d =
        Unit(KFbxVector4(aim[0] - position[0], aim[1] - position[1], aim[2] - position[2], 0.0));
    KFbxVector4 u(0.0, 1.0, 0.0, 0.0);
    if (KFbxNode* up = node->GetTargetUp()) {
        const KFbxVector4 upPosition =
            GetNodeInfo(up, record.mUpIndex, time, pivotSet, false, false).mGlobal.GetTranslation();
        u = Unit(KFbxVector4(upPosition[0] - position[0], upPosition[1] - position[1],
                             upPosition[2] - position[2], 0.0));
    }
    // Builds perpendicular axes from the aim direction and the up hint. With d = (1, 0, 0) and u =
    // (0, 1, 0), side is (0, 0, 1) and upRow is (0, 1, 0), which makes look the identity.
    KFbxVector4 side = d.CrossProduct(u);
    if (side.DotProduct(d) < -0.00001) side = KFbxVector4(-side[0], -side[1], -side[2], 0.0);
    KFbxVector4 upRow = side.CrossProduct(d);
    if (upRow.DotProduct(side) < -0.00001)
        upRow = KFbxVector4(-upRow[0], -upRow[1], -upRow[2], 0.0);
    // The cross product is shorter than 1 when aim and up are not perpendicular; without
    // normalizing, the look matrix would add scaling of its own.
    side = Unit(side);
    upRow = Unit(upRow);
    KFbxMatrix look;
    look[0] = KFbxVector4(d[0], d[1], d[2], 0.0);
    look[1] = KFbxVector4(upRow[0], upRow[1], upRow[2], 0.0);
    look[2] = KFbxVector4(side[0], side[1], side[2], 0.0);
    const KFbxVector4 post = node->GetPostTargetRotation();
    KFbxMatrix postRotation;
    KFbxMatrix::SetEulerRotation(postRotation, post[0], post[1], post[2]);
    // Read before ComposeGlobalMatrix overwrites mGlobal.
    const KFbxVector4 scaling = record.mGlobal.GetScaling();
    KFbxMatrix scale;
    for (int i = 0; i < 3; ++i) scale[i][i] = scaling[i];
    record.mTransformData->ComposeGlobalMatrix(record.mGlobal, position, look * postRotation,
                                               scale);
}

void KFbxAnimEvalClassic::ComputeNodeTransform(KFbxNodeEvalRecord& record, KFbxNode* node,
                                               KTime time, KFbxAnimStack* stack, int pivotSet,
                                               bool applyTarget) {
    if (!node || !record.mTransformData) return;
    // Pairs with the switch back at the end. A return added between the two would leave the node
    // on the destination pivot set.
    if (pivotSet == KFbxNode::eDESTINATION_SET) node->UsePivotSet(KFbxNode::eDESTINATION_SET);
    // Comes first because Animated, further down, reads the first layer's curve nodes that this
    // step caches.
    EvaluateNodeTRS(record, node, time, stack);
    record.mTransformData->mInheritType = node->InheritType.GetIntValue();
    KFbxNode* parent = node->GetParent();
    // The cache index of the parent it had before it was moved is another node's.
    if (parent != record.mParent) record.mParentIndex = -1;
    const KFbxNodeEvalRecord* parentRecord =
        parent ? &GetNodeInfo(parent, record.mParentIndex, time, pivotSet, false, false) : nullptr;
    // Raised for each computation, so children that stored the older stamp in mParentStamp fail
    // StillValid and are computed again.
    ++record.mStamp;
    record.mParent = parent;
    record.mParentStamp = parentRecord ? parentRecord->mStamp : 0;
    record.mGeneration = GetState().GetGeneration();
    record.mTimeless = !(applyTarget && node->GetTarget()) && !Animated(record, node, stack);
    // A node without a parent is composed with a null parent matrix and a parent scaling of 1.
    record.mTransformData->ComputeGlobalMatrix(
        record.mGlobal, parentRecord ? &parentRecord->mGlobal : nullptr,
        parentRecord ? parentRecord->mScaling : KFbxVector4(1.0, 1.0, 1.0, 0.0),
        record.mTranslation, record.mRotation, record.mScaling);
    if (applyTarget) AimAtTarget(record, node, time, pivotSet);
    // Derived from the finished global matrix instead of from the three vectors, so it also
    // reflects pivots, scale inheritance and the look-at turn. The parent's global times this
    // gives the node's global.
    record.mLocal =
        parentRecord ? parentRecord->mGlobal.Inverse() * record.mGlobal : record.mGlobal;
    if (pivotSet == KFbxNode::eDESTINATION_SET) node->UsePivotSet(KFbxNode::eSOURCE_SET);
}

void KFbxAnimEvalClassic::EvaluateProperty(KFbxAnimCurveNode* curveNode, KFbxProperty& property,
                                           KTime time, KFbxAnimStack* stack) {
    const int n = curveNode ? curveNode->GetChannelsCount() : 0;
    int code = 0;
    // The channel count decides how the property is read. With another count, or a null curve
    // node, nothing is read or written.
    switch (n) {
        case 1:
            code = eFbxNumber;
            break;
        case 2:
            code = eFbxVector2;
            break;
        case 3:
            code = eFbxVector;
            break;
        case 4:
            code = eFbxVector4;
            break;
        case 16:
            code = eFbxMatrix;
            break;
        default:
            return;
    }
    mPropertyBuffer.assign(size_t(n), 0.0);
    if (code == eFbxMatrix) {
        KFbxMatrix matrix;
        property.Get(&matrix, eFbxMatrix);
        // Matrices are flattened four values at a time: i = 6 is Get(1, 2).
        for (int i = 0; i < 16; ++i) mPropertyBuffer[size_t(i)] = matrix.Get(i / 4, i % 4);
    } else {
        property.Get(mPropertyBuffer.data(), code);
    }
    // Unlike node transforms, the first layer is blended here by its own mode and weight too. Kind
    // 0 means plain per-channel blending, which needs no record or rotation order.
    if (stack && !time.IsInfinite()) {
        for (int i = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(i); ++i)
            if (!layer->Mute.GetBoolValue())
                BlendLayer(mPropertyBuffer.data(), n, property, nullptr, time, layer, 0);
    }
    // The result goes into the curve node's channels; the property itself is not set here.
    for (int i = 0; i < n; ++i) curveNode->SetChannelValue(i, mPropertyBuffer[size_t(i)]);
}

}  // namespace QOR::Fbx

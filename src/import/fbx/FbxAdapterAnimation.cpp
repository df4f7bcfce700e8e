// FbxAdapter: the takes' transform curves become keyframe controllers. Each node placed in the
// engine gets, per take, a controller named after the take with a key at every time where a
// transform curve of the node (or of a toolkit node between it and its engine parent) has a
// key; the key's value is the object's local placement at that time, so pivots, pre- and
// post-rotations and rotation orders are baked in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animation/KeyframeController.h"
#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvalClassic.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeTransformData.h"
#include "import/fbx/FbxAdapter.h"
#include "import/fbx/FbxLayerCurves.h"
#include "import/fbx/PointerTable.h"
#include "media/MediaManager.h"

namespace QOR {

using namespace Fbx;

namespace {

// Most samples per channel that a controller's key arrays are given beyond eight per key.
constexpr int MAX_SAMPLES = 1 << 16;

// The layer's curves of a property's X, Y and Z channels (null where it has none): the
// property's curve node in the layer is searched for once, not once per channel.
void GetChannelCurves(KFbxProperty& property, KFbxAnimLayer* layer, FbxLayerCurves& found,
                      KFbxAnimCurve* curves[3]) {
    curves[0] = curves[1] = curves[2] = nullptr;
    if (!layer || !property.IsValid() || !property.GetFlag(PropertyFlag::Animatable)) return;
    // A property's own name (the root property would be named after its object).
    const KString rootName = property.GetId() == 0 ? property.GetName() : KString();
    const char* nodeName = property.GetId() == 0 ? rootName.GetBuffer() : property.GetNameRaw();
    if (!nodeName || !nodeName[0]) return;
    // A node that is its own sub-node of the name is known to be where the curves are held:
    // the question is not asked of it twice.
    bool ownSubNode = false;
    const auto named = [nodeName, &ownSubNode](KFbxAnimCurveNode* node) {
        if (std::strcmp(node->GetName(), nodeName) == 0) return node;
        KFbxAnimCurveNode* sub = node->FindSubNode(nodeName);
        ownSubNode = sub == node;
        return sub;
    };
    // The first of the property's curve nodes that the layer holds and that has a sub-node of
    // the property's name, which is mostly the first the layer holds.
    KFbxAnimCurveNode* const first = found.CurveNodeOf(property, layer);
    if (!first) return;
    KFbxAnimCurveNode* curveNode = named(first);
    // The property's few sources are walked; no view of the class is left on it.
    const int count =
        curveNode ? 0 : KFbxCountConnectedObjects(property, KFbxAnimCurveNode::ClassId, true);
    for (int i = 0; i < count && !curveNode; ++i) {
        auto* node = static_cast<KFbxAnimCurveNode*>(
            KFbxGetConnectedObject(property, KFbxAnimCurveNode::ClassId, i, true));
        if (node && layer->IsMember(node)) curveNode = named(node);
    }
    if (!curveNode) return;
    const char* const channels[3] = {"X", "Y", "Z"};
    // The usual case: the property's own curve node holds the curves. One walk of its
    // channels finds the first channel of each name and its first curve.
    if (KFbxAnimCurveNode* holder = ownSubNode ? curveNode : curveNode->FindSubNode(nodeName);
        !holder || holder == curveNode) {
        bool named[3] = {false, false, false};
        for (const FbxLayerCurves::Channel& channel : found.ChannelsOf(curveNode)) {
            if (channel.Axis < 0 || named[channel.Axis]) continue;
            named[channel.Axis] = true;
            curves[channel.Axis] = channel.Curve;
        }
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const int channel = curveNode->GetChannelIndex(channels[c]);
        if (channel >= 0)
            curves[c] = KFbxCast<KFbxAnimCurve>(curveNode->GetCurve(channel, 0, nodeName));
    }
}

// The curve's value at the time, as Evaluate gives it. At one of the curve's own key times,
// the key at the hint or the one after it (where the sampling times of a node step from key to
// key), that is the key's value, and the key becomes the hint as Evaluate leaves it. The first
// value is Evaluate's, which also passes the curve's extrapolation on to its function curve,
// as every later evaluation would again.
float CurveValueAt(KFbxAnimCurve& curve, const KFCurve* function, int& hint, bool& evaluated,
                   KTime time) {
    if (function && evaluated) {
        const int count = function->KeyGetCount();
        for (int key = std::max(hint, 0); key < count && key <= hint + 1; ++key)
            if (function->KeyGetTime(key).Get() == time.Get()) {
                hint = key;
                return function->KeyGetValue(key);
            }
    }
    evaluated = true;
    return curve.Evaluate(time, &hint);
}

// A node's global transformation at a time, computed as the classic evaluator computes it
// when the take has one unmuted layer and the node no rotation limited in its own space: its
// static translation, rotation and scaling, each of the first three channels of the layer's
// curve node replaced by its first curve's value at the time (or the channel's own value),
// clamped by the limits of the kinds made active, then composed under the parent's global
// transformation. The curves are found once for the pass instead of through the connections
// at every time; nothing disconnects them while the keys are sampled.
class DirectTransform {
public:
    // False when the node needs the evaluator's other steps.
    bool Gather(KFbxNode* node, KFbxAnimLayer* layer, FbxLayerCurves& found) {
        m_data = node->GetTransformData();
        if (!m_data) return false;
        m_limited[0] = node->TranslationActive.GetBoolValue();
        m_limited[1] = node->RotationActive.GetBoolValue();
        m_limited[2] = node->ScalingActive.GetBoolValue();
        if (m_limited[1] && node->GetUseRotationSpaceForLimitOnly(0)) return false;
        KFbxProperty* properties[3] = {&node->LclTranslation, &node->LclRotation,
                                       &node->LclScaling};
        for (int p = 0; p < 3; ++p) {
            KFbxDouble3 value;
            properties[p]->Get(&value, eFbxVector);
            m_base[p] = KFbxVector4(value.mData[0], value.mData[1], value.mData[2], 0.0);
            m_count[p] = 0;
            std::fill(m_evaluated[p], m_evaluated[p] + 3, false);
            KFbxAnimCurveNode* curveNode = found.CurveNodeOf(*properties[p], layer);
            if (!curveNode) continue;
            for (const FbxLayerCurves::Channel& channel : found.ChannelsOf(curveNode)) {
                if (m_count[p] == 3) break;
                m_curves[p][m_count[p]] = channel.Curve;
                m_functions[p][m_count[p]] =
                    channel.Curve ? channel.Curve->GetHeldKFCurve() : nullptr;
                m_channels[p][m_count[p]++] = channel.Property;
            }
        }
        m_inheritType = node->InheritType.GetIntValue();
        return true;
    }

    // A null parent global stands for a top node. scaling receives the local scaling, which
    // the node's children take as their parent's.
    void Compute(KFbxMatrix& global, KFbxVector4& scaling, const KFbxMatrix* parentGlobal,
                 const KFbxVector4& parentScaling, KTime time) {
        KFbxVector4 values[3] = {m_base[0], m_base[1], m_base[2]};
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < m_count[p]; ++i) {
                if (KFbxAnimCurve* curve = m_curves[p][i]) {
                    values[p][i] = CurveValueAt(*curve, m_functions[p][i], m_hints[p][i],
                                                m_evaluated[p][i], time);
                } else {
                    double value = 0.0;
                    m_channels[p][i].Get(&value, eFbxNumber);
                    values[p][i] = value;
                }
            }
        const KFbxNodeLimitBlock* const limits[3] = {
            &m_data->mTranslationLimits, &m_data->mRotation.mLimits, &m_data->mScalingLimits};
        for (int p = 0; p < 3; ++p)
            if (m_limited[p]) limits[p]->Apply(values[p], values[p]);
        m_data->mInheritType = m_inheritType;
        m_data->ComputeGlobalMatrix(global, parentGlobal, parentScaling, values[0], values[1],
                                    values[2]);
        scaling = values[2];
    }

private:
    KFbxNodeTransformData* m_data = nullptr;
    KFbxVector4 m_base[3];
    KFbxAnimCurve* m_curves[3][3] = {};
    // The curves' function curves (null for none) and whether each was evaluated yet.
    const KFCurve* m_functions[3][3] = {};
    bool m_evaluated[3][3] = {};
    KFbxProperty m_channels[3][3];
    int m_count[3] = {0, 0, 0};
    // Whether the translation, rotation and scaling limits are active.
    bool m_limited[3] = {false, false, false};
    int m_hints[3][3] = {};
    int m_inheritType = 0;
};

// Whether nodes keep their placement at every time of the take of one layer: the node and
// the nodes above it have no curve node of the layer on their local translation, rotation
// or scaling. Each node's answer is kept, so that a deep hierarchy is walked once.
class StillNodes {
public:
    StillNodes(KFbxAnimLayer* layer, FbxLayerCurves& found) : m_layer(layer), m_found(found) {}

    bool IsStill(KFbxNode* node) {
        // The nodes up to the first known one (or the top), then their answers top down.
        std::vector<KFbxNode*>& chain = m_chain;
        chain.clear();
        bool still = true;
        for (; node; node = node->GetParent()) {
            if (const bool* known = m_still.Find(node)) {
                still = *known;
                break;
            }
            chain.push_back(node);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            still = still && !m_found.CurveNodeOf((*it)->LclTranslation, m_layer) &&
                    !m_found.CurveNodeOf((*it)->LclRotation, m_layer) &&
                    !m_found.CurveNodeOf((*it)->LclScaling, m_layer);
            m_still.TryEmplace(*it, still);
        }
        return still;
    }

private:
    KFbxAnimLayer* m_layer;
    FbxLayerCurves& m_found;
    PointerTable<KFbxNode, bool> m_still;
    // The walk's list of nodes, whose storage serves every question.
    std::vector<KFbxNode*> m_chain;
};

}  // namespace

void FbxAdapter::CollectKeyedObjects(const KFbxObject* layer) {
    m_keyedObjects.Clear();
    m_keyedCurveNodes.Clear();
    m_keyedCurveNodeList.clear();
    m_layerCurves.Clear();
    m_keyedLayer = layer;
    if (!layer) return;
    // The owners of the properties (and the objects) that the layer's curve nodes drive.
    const int count = layer->RootProperty.GetSrcObjectCount(KFbxAnimCurveNode::ClassId);
    m_layerCurves.Reserve(size_t(count));
    // Mostly one driven property (and its owner) per curve node.
    m_keyedObjects.Reserve(size_t(count));
    m_keyedCurveNodes.Reserve(size_t(count));
    m_keyedCurveNodeList.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto* curveNode = static_cast<KFbxAnimCurveNode*>(
            layer->RootProperty.GetSrcObject(KFbxAnimCurveNode::ClassId, i));
        if (!curveNode) continue;
        // One walk of the node's destinations, taking what the views of properties and of
        // objects would list, in their order, without leaving those views on the node: the
        // properties it drives (with their owners) and the objects it joins.
        const KFbxConnectionPoint* point = curveNode->RootProperty.GetConnectionPoint();
        const int destinations = point ? point->GetDstCount() : 0;
        for (int d = 0; d < destinations; ++d) {
            const KFbxConnectionPoint* destination = point->GetDst(d);
            if (!destination || !destination->GetOwner()) continue;
            const KFbxProperty driven = KFbxProperty::FromConnectionPoint(destination);
            KFbxObject* owner = driven.GetFbxObject();
            if (driven.GetId() != 0) {
                m_keyedObjects.TryEmplace(owner, true);
                if (driven.IsValid()) {
                    // Mostly a translation, a rotation and a scaling.
                    const int32_t entry = int32_t(m_keyedCurveNodeList.size());
                    m_keyedCurveNodeList.push_back({curveNode, -1});
                    const auto [ends, added] = m_keyedCurveNodes.TryEmplace(owner, entry, entry);
                    if (!added) {
                        m_keyedCurveNodeList[size_t(ends->second)].Next = entry;
                        ends->second = entry;
                    }
                }
            } else if (driven.GetPage() && owner && owner->IsRuntimeKindOf(KFbxObject::ClassId)) {
                m_keyedObjects.TryEmplace(owner, true);
            }
        }
    }
}

bool FbxAdapter::GetSubtreeInterval(KFbxNode* node, KTime& start, KTime& stop) {
    const KFbxObject* layer = m_currentStack ? m_currentStack->GetSrcAnimLayer(0) : nullptr;
    return node && layer && GetSubtreeInterval(node, layer, start, stop);
}

bool FbxAdapter::GetSubtreeInterval(KFbxNode* node, const KFbxObject* layer, KTime& start,
                                    KTime& stop) {
    const KeySpan* found = m_subtreeSpans.Find(node);
    if (!found) {
        // Below first: the node's span is its own keys' and its children's spans together.
        KeySpan span{KTime(KTime::INFINITE), KTime(KTime::MINUS_INFINITE + 1), false};
        for (int i = 0; i < node->GetChildCount(); ++i) {
            KFbxNode* child = node->GetChild(i);
            if (child && GetSubtreeInterval(child, layer, span.Start, span.Stop)) span.Keyed = true;
        }
        // The node's own keys: those of the layer's curve nodes on its properties and on its
        // attribute's (not on a mesh that the conversion cuts into triangles).
        if (layer != m_keyedLayer) CollectKeyedObjects(layer);
        const KFbxObject* attribute = node->GetNodeAttribute();
        if (attribute && m_cutMeshes.count(attribute)) attribute = nullptr;
        for (const KFbxObject* owner : {static_cast<const KFbxObject*>(node), attribute}) {
            const auto* ends = owner ? m_keyedCurveNodes.Find(owner) : nullptr;
            for (int32_t entry = ends ? ends->first : -1; entry >= 0;) {
                const KeyedCurveNode& keyed = m_keyedCurveNodeList[size_t(entry)];
                if (m_layerCurves.GetAnimationInterval(keyed.CurveNode, span.Start, span.Stop))
                    span.Keyed = true;
                entry = keyed.Next;
            }
        }
        found = m_subtreeSpans.TryEmplace(node, span).first;
    }
    const KeySpan& span = *found;
    if (!span.Keyed) return false;
    start = KTime::Min(start, span.Start);
    stop = KTime::Max(stop, span.Stop);
    return true;
}

void FbxAdapter::SetInterval(double start, double stop) {
    m_start = start;
    m_stop = stop;
    m_length = stop - start;
    if (m_length < 0.0) {
        m_length = -m_length;
        std::swap(m_start, m_stop);
    }
    if (m_stop == m_start) {
        m_stop += 1e-6;
        m_length += 1e-6;
    }
    if (m_keyframes) {
        m_keyframes->MinTime = m_start;
        m_keyframes->MaxTime = m_stop;
    }
}

void FbxAdapter::ComputeAnimationInterval(KFbxNode* node, bool reset) {
    if (!node) return;
    if (reset) {
        m_longestStop = m_longestLength = 0.0;
        m_subtreeSpans.Clear();
        m_keyedLayer = nullptr;
        m_layerCurves.Clear();
    }
    KTime start(0), stop(0);
    if (GetSubtreeInterval(node, start, stop)) {
        SetInterval(start.GetSecondDouble(), stop.GetSecondDouble());
        m_longestLength = std::max(m_longestLength, m_length);
        m_longestStop = std::max(m_longestStop, m_stop);
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        ComputeAnimationInterval(node->GetChild(i), false);
}

bool FbxAdapter::ConvertAnimation(KFbxNode* node) {
    if (m_animation && !m_activeTake.empty()) {
        // Only sampled curves and baked constraints give keys: a node with neither (most
        // nodes of a mostly still scene) would make a controller only to drop it.
        if (m_sampledCurves.count(node) != 0 || !m_constraints.empty()) {
            m_keyframes = new KeyframeController;
            m_keyframes->SetName(m_activeTake);
            m_keyframes->Repeat = Controller::RT_WRAP;
            m_keyframes->Phase = 0.0;
            m_keyframes->Frequency = 1.0;
            m_keyframes->Active = false;
        }
        KTime start(0), stop(0);
        if (GetSubtreeInterval(node, start, stop))
            SetInterval(start.GetSecondDouble(), stop.GetSecondDouble());
        else
            SetInterval(0.0, m_longestStop);
        int keys = ConvertCurveKeys(node);
        if (!m_constraints.empty()) keys += BakeConstraints(node);
        // Plain groups included: every node placed in the engine takes its animation.
        const Placement* placed = m_placements.Find(node);
        if (keys != 0 && placed) {
            m_keyframes->UpdateKeyArrays(SampleRate(int(m_keyframes->GetKeys().size())));
            placed->Object->AttachController(m_keyframes);
        }
        m_keyframes = nullptr;
    }
    ProgressStep();
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!ConvertAnimation(node->GetChild(i))) return false;
    return true;
}

int FbxAdapter::SampleRate(int keyCount) const {
    // The frame rate, unless the interval is so long that the samples would far outnumber the
    // keys (a damaged file's far-off key): the rate then drops to fit the budget.
    const double limit = std::max(double(MAX_SAMPLES), 8.0 * keyCount);
    const double span = m_keyframes->MaxTime - m_keyframes->MinTime;
    const int rate = int(m_frameRate);
    if (!(span * rate > limit)) return rate;
    System::LogFunction("Animation '%s': %g s at %d frames per second sampled at %d\n",
                        m_activeTake.c_str(), span, rate, int(limit / span));
    return int(limit / span);
}

bool FbxAdapter::InsertKey(double seconds, bool last, bool rotate, bool scale, bool translate,
                           const Quaternionf& rotation, const Vector3f& scaleValue,
                           const Vector3f& translation) {
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    if (!m_keyframes->InsertKey(float(seconds), rotate, scale, translate, rotation, scaleValue,
                                translation, zero, zero, zero))
        return false;
    // The last key holds until the take's longest animation ends.
    if (!last || !m_extendSpans || !(m_longestStop > seconds)) return true;
    m_keyframes->MaxTime = m_longestStop;
    return m_keyframes->InsertKey(float(m_longestStop), rotate, scale, translate, rotation,
                                  scaleValue, translation, zero, zero, zero);
}

void FbxAdapter::SampleCurveKeys(KFbxNode* root) {
    m_sampledCurves.clear();
    if (!m_currentLayer || !root) return;
    // A node to sample, with the evaluator's cache places of it and of its frame (for a node
    // that the evaluator computes). A node computed directly keeps its parent's and its frame's global
    // transformations from time to time while they stand still, and its own of the last time
    // for the nodes below it: a parent or a frame computed directly at the time is taken from
    // there, not computed again by the evaluator.
    struct Sampled {
        KFbxNode* Node = nullptr;
        const Placement* Where = nullptr;
        SampledCurves* Curves = nullptr;
        int NodeCache = -1;
        int FrameCache = -1;
        bool Direct = false;
        DirectTransform Transform;
        KFbxNode* Parent = nullptr;
        bool ParentStill = false, ParentKnown = false;
        KFbxMatrix ParentGlobal;
        KFbxVector4 ParentScaling;
        bool FrameStill = false, FrameKnown = false;
        KFbxMatrix FrameGlobal;
        int32_t ParentIndex = -1, FrameIndex = -1;
        bool Computed = false;
        int64_t ComputedAt = 0;
        KFbxMatrix Global;
        KFbxVector4 Scaling;
    };
    // One key of one node, by the node's place in the list and the key's in its own.
    struct Due {
        int64_t Time;
        int32_t Node;
        int32_t Key;
    };
    // Only placed nodes are sampled: room for those of a small scene at once (an entry is
    // large, and a large scene mostly moves few of its nodes).
    std::vector<Sampled> sampled;
    sampled.reserve(std::min<size_t>(m_placements.Size(), 64));
    std::vector<Due> due;
    std::vector<int64_t> times;
    // Only the objects that the layer's curve nodes drive have curves in it: the others'
    // properties are not asked for them.
    if (m_keyedLayer != m_currentLayer) CollectKeyedObjects(m_currentLayer);
    // The evaluator's steps reduce to DirectTransform's for the take of one unmuted layer.
    const bool direct = m_evaluator && typeid(*m_evaluator) == typeid(KFbxAnimEvalClassic) &&
                        m_evaluator->GetContext() == m_currentStack &&
                        m_currentStack->GetSrcAnimLayer(0) == m_currentLayer &&
                        !m_currentStack->GetSrcAnimLayer(1) && !m_currentLayer->Mute.GetBoolValue();
    StillNodes stillNodes(m_currentLayer, m_layerCurves);
    PointerTable<KFbxNode, int32_t> sampledIndex;
    std::vector<KFbxNode*> pending{root};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
        const Placement* placed = m_placements.Find(node);
        if (!placed) continue;
        // The object moves with the node and with the toolkit nodes between it and the node
        // its engine parent stands for (groups that made no engine object).
        bool animated[3] = {false, false, false};
        times.clear();
        for (KFbxNode* mover = node; mover && (mover == node || mover != placed->Frame);
             mover = mover->GetParent()) {
            if (!m_keyedObjects.Contains(mover)) continue;
            KFbxProperty* properties[3] = {&mover->LclTranslation, &mover->LclRotation,
                                           &mover->LclScaling};
            for (int p = 0; p < 3; ++p) {
                KFbxAnimCurve* curves[3];
                GetChannelCurves(*properties[p], m_currentLayer, m_layerCurves, curves);
                for (KFbxAnimCurve* curve : curves) {
                    const int count = curve ? curve->KeyGetCount() : 0;
                    animated[p] = animated[p] || count > 0;
                    // Channels keyed at the same times as those gathered add no time.
                    bool same = size_t(count) == times.size();
                    for (int k = 0; same && k < count; ++k)
                        same = curve->KeyGetTime(k).Get() == times[size_t(k)];
                    if (same) continue;
                    for (int k = 0; k < count; ++k) times.push_back(curve->KeyGetTime(k).Get());
                }
            }
        }
        if (!animated[0] && !animated[1] && !animated[2]) continue;
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        SampledCurves& curves = m_sampledCurves[node];
        std::copy(animated, animated + 3, curves.Animated);
        curves.Keys.resize(times.size());
        const int32_t index = int32_t(sampled.size());
        Sampled& entry = sampled.emplace_back();
        entry.Node = node;
        entry.Where = placed;
        entry.Curves = &curves;
        entry.Direct = direct && entry.Transform.Gather(node, m_currentLayer, m_layerCurves);
        if (entry.Direct) {
            entry.Parent = node->GetParent();
            entry.ParentStill = stillNodes.IsStill(entry.Parent);
            KFbxNode* frame = placed->Frame;
            entry.FrameStill =
                frame == entry.Parent ? entry.ParentStill : stillNodes.IsStill(frame);
            // Nodes are listed parents first.
            if (const int32_t* parentIndex = sampledIndex.Find(entry.Parent))
                entry.ParentIndex = *parentIndex;
            if (const int32_t* frameIndex = sampledIndex.Find(frame))
                entry.FrameIndex = *frameIndex;
        }
        sampledIndex.TryEmplace(node, index);
        for (size_t k = 0; k < times.size(); ++k) {
            curves.Keys[k].Time = KTime(times[k]);
            due.push_back(Due{times[k], index, int32_t(k)});
        }
    }
    // The nodes that move at a time without being computed there as sampled ones (a bone
    // without keys below a keyed one, a keyed node without a key at the time) are computed
    // directly too, from their parent's global transformation at the time, and kept for the
    // other nodes below them: the evaluator would compute the whole chain above each of them
    // again at every time. A still node is computed once; one that needs the evaluator's
    // other steps is the evaluator's.
    struct Moving {
        bool Gathered = false, Direct = false, Still = false, Known = false;
        int64_t At = 0;
        int Cache = -1;
        DirectTransform Transform;
        KFbxMatrix Global;
        KFbxVector4 Scaling;
    };
    std::unordered_map<KFbxNode*, Moving> moving;
    // The node's global transformation and scaling at the time, as the evaluator gives them to
    // a child's computation.
    const auto movingAt = [&](auto& self, KFbxNode* of, int64_t at, KTime time) -> const Moving& {
        Moving& entry = moving[of];
        if (entry.Known && (entry.Still || entry.At == at)) return entry;
        if (const int32_t* index = sampledIndex.Find(of)) {
            const Sampled& other = sampled[size_t(*index)];
            if (other.Direct && other.Computed && other.ComputedAt == at) {
                entry.Global = other.Global;
                entry.Scaling = other.Scaling;
                entry.Known = true;
                entry.At = at;
                return entry;
            }
        }
        if (!entry.Gathered) {
            entry.Gathered = true;
            entry.Still = stillNodes.IsStill(of);
            entry.Direct = entry.Transform.Gather(of, m_currentLayer, m_layerCurves);
        }
        if (entry.Direct) {
            if (KFbxNode* parent = of->GetParent()) {
                const Moving& above = self(self, parent, at, time);
                entry.Transform.Compute(entry.Global, entry.Scaling, &above.Global, above.Scaling,
                                        time);
            } else {
                entry.Transform.Compute(entry.Global, entry.Scaling, nullptr,
                                        KFbxVector4(1.0, 1.0, 1.0, 0.0), time);
            }
        } else {
            const KFbxNodeEvalRecord& record = m_evaluator->GetNodeInfo(
                of, entry.Cache, time, KFbxNode::eSOURCE_SET, false, false);
            entry.Global = record.mGlobal;
            entry.Scaling = record.mScaling;
        }
        entry.Known = true;
        entry.At = at;
        return entry;
    };
    // Time by time, each time's nodes in tree order.
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.Time != b.Time ? a.Time < b.Time : a.Node < b.Node;
    });
    for (const Due& entry : due) {
        Sampled& node = sampled[size_t(entry.Node)];
        SampledKey& key = node.Curves->Keys[size_t(entry.Key)];
        const bool* animated = node.Curves->Animated;
        Transformation local;
        if (!m_evaluator) {
            local = ComputePlacement(*node.Where, node.Node, &key.Time);
        } else if (node.Direct && !key.Time.IsInfinite()) {
            // A node computed directly at this time, or null.
            const auto computedNow = [&](int32_t index) -> const Sampled* {
                if (index < 0) return nullptr;
                const Sampled& other = sampled[size_t(index)];
                return other.Direct && other.Computed && other.ComputedAt == entry.Time ? &other
                                                                                        : nullptr;
            };
            // The parent as the evaluator gives it to the node's own computation.
            if (const Sampled* parent = computedNow(node.ParentIndex)) {
                node.ParentGlobal = parent->Global;
                node.ParentScaling = parent->Scaling;
            } else if (node.Parent && !(node.ParentStill && node.ParentKnown)) {
                const Moving& parent = movingAt(movingAt, node.Parent, entry.Time, key.Time);
                node.ParentGlobal = parent.Global;
                node.ParentScaling = parent.Scaling;
                node.ParentKnown = true;
            }
            KFbxMatrix& global = node.Global;
            node.Transform.Compute(
                global, node.Scaling, node.Parent ? &node.ParentGlobal : nullptr,
                node.Parent ? node.ParentScaling : KFbxVector4(1.0, 1.0, 1.0, 0.0), key.Time);
            node.Computed = true;
            node.ComputedAt = entry.Time;
            KFbxNode* frameNode = node.Where->Frame;
            if (!frameNode) {
                local = PlaceGlobal(*node.Where, node.Node, global, nullptr);
            } else if (frameNode == node.Parent) {
                local = PlaceGlobal(*node.Where, node.Node, global, &node.ParentGlobal);
            } else if (const Sampled* frame = computedNow(node.FrameIndex)) {
                local = PlaceGlobal(*node.Where, node.Node, global, &frame->Global);
            } else {
                if (!(node.FrameStill && node.FrameKnown)) {
                    node.FrameGlobal = movingAt(movingAt, frameNode, entry.Time, key.Time).Global;
                    node.FrameKnown = true;
                }
                local = PlaceGlobal(*node.Where, node.Node, global, &node.FrameGlobal);
            }
        } else {
            // Copied: the evaluator's records are valid until its next computation.
            const KFbxMatrix global(
                m_evaluator->GetNodeInfo(node.Node, node.NodeCache, key.Time).mGlobal);
            KFbxNode* frameNode = node.Where->Frame;
            if (!frameNode) {
                local = PlaceGlobal(*node.Where, node.Node, global, nullptr);
            } else {
                const KFbxMatrix frame(
                    m_evaluator->GetNodeInfo(frameNode, node.FrameCache, key.Time).mGlobal);
                local = PlaceGlobal(*node.Where, node.Node, global, &frame);
            }
        }
        key.Translation = animated[0] ? local.GetTranslate() : Vector3f(0.0f, 0.0f, 0.0f);
        key.Scale = animated[2] ? local.GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
        key.Rotation = Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
        if (animated[1]) key.Rotation.FromRotationMatrix(local.GetRotate());
    }
}

int FbxAdapter::ConvertCurveKeys(KFbxNode* node) {
    const auto found = m_sampledCurves.find(node);
    if (!m_keyframes || found == m_sampledCurves.end()) return 0;
    // Released once made into keys.
    const SampledCurves curves = std::move(found->second);
    m_sampledCurves.erase(found);
    const bool* animated = curves.Animated;
    const int count = int(curves.Keys.size());
    for (int index = 0; index < count; ++index) {
        const SampledKey& key = curves.Keys[size_t(index)];
        Quaternionf rotation = key.Rotation;
        // Consecutive keys stay in one hemisphere, so that they turn the short way.
        if (animated[1] && index > 0 && rotation.Dot(m_previousRotation) < 0.0f)
            rotation = -rotation;
        if (!InsertKey(key.Time.GetSecondDouble(), index + 1 == count, animated[1], animated[2],
                       animated[0], rotation, key.Scale, key.Translation))
            return 0;
        m_previousRotation = rotation;
    }
    return count;
}

}  // namespace QOR

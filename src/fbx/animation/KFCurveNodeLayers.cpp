/*
 * Evaluates chains of animation layers and bakes them into single curves. Layers are combined
 * according to the layer type of the chain's first node: Euler angles and quaternions are
 * composed, scalings multiplied and other values added. MergeLayers drives the rest: it samples
 * the chain densely, optionally keeps a sparse curve with keys at the times of the layers' own
 * keys, fits and refines that against the dense one, and hands copies of the result to the places
 * its flags name. The time-warp lookups share one global set, which must be installed before they
 * can find anything.
 */
#include "fbx/animation/KFCurveNodeLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterGimbleKiller.h"
#include "fbx/animation/KFCurveFilterUnroll.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Nothing here creates or frees the set; the pointer is just replaced by SetTimeWarpSet. While it
// is NULL the two lookups below report that nothing was found.
KFbxTimeWarpSet* gTimeWarpSet = nullptr;

// Channels are at most this many per node in a merge; wider compounds are left alone.
constexpr int MAX_CHANNELS = 64;
// Spans of more periods than this (18 hours at 30 frames a second) are not merged: the
// samples of every channel would not fit in memory.
constexpr int64_t MAX_MERGE_SAMPLES = 2000000;
// 1/120 s: the finest step of the merge walks and the refinement.
constexpr int64_t FINE_STEP = KTime::ONE_SECOND / 120;

using Attr = KFCurveKeyAttribute;

// A NULL list accepts every layer, whereas an empty list accepts none.
bool Accepted(const std::vector<int>* layers, int id) {
    return !layers || std::find(layers->begin(), layers->end(), id) != layers->end();
}

// The channel curves of a node: its own curve, or its children's.
std::vector<KFCurve*> ChannelCurves(KFCurveNode* node) {
    std::vector<KFCurve*> curves;
    if (!node) return curves;
    // Entries can be NULL, since a channel without a curve keeps its slot. That way the index in
    // the result stays equal to the channel number, and a leaf gives exactly one entry.
    if (node->GetCount() == 0) {
        curves.push_back(node->GetCurve());
    } else {
        for (int i = 0; i < node->GetCount(); ++i) curves.push_back(node->Get(i)->GetCurve());
    }
    return curves;
}

// Detaches the curve of channel c of node and returns it (the node keeps none).
KFCurve* TakeChannel(KFCurveNode* node, int c) {
    KFCurveNode* holder = node->GetCount() == 0 ? node : node->Get(c);
    if (!holder) return nullptr;
    KFCurve* curve = holder->GetCurve();
    // The false asks the node to let go of the curve without destroying it, so the caller must
    // free it.
    holder->SetCurve(nullptr, false);
    return curve;
}

// The caller owns the copy. NULL comes back both for a NULL curve and when no curve could be
// created, so callers have to test the result or pass it to something that takes NULL.
KFCurve* CopyOf(const KFCurve* curve) {
    if (!curve) return nullptr;
    KFCurve* copy = KFCurve::Create();
    if (copy) copy->CopyFrom(*curve, true);
    return copy;
}

// Walks the curve, the children and, if asked, the layers behind the node. The flag anyKey is
// gathered along the way so that the caller can tell a match from a tree without keys.
bool UsesOnly(const KFCurveNode* node, uint32_t mask, bool withLayers, bool& anyKey) {
    if (const KFCurve* curve = node->GetCurve()) {
        for (int i = 0; i < curve->KeyGetCount(); ++i) {
            anyKey = true;
            // One bit outside the mask is enough to fail: with mask 2, a key of interpolation 2
            // passes and one of 4 does not.
            if (curve->KeyGetInterpolation(i) & ~mask) return false;
        }
    }
    for (int i = 0; i < node->GetCount(); ++i)
        if (!UsesOnly(node->Get(i), mask, false, anyKey)) return false;
    if (withLayers && node->GetNextLayer())
        return UsesOnly(node->GetNextLayer(), mask, true, anyKey);
    return true;
}

}  // namespace

// ----- Settings -----

KTime GetLegacyPlotPeriod() { return KTime(1539538600); }
// These settings are fixed values behind functions, so a change here reaches every caller.
double GetUnrollFilterPrecision() { return 0.25; }
bool GetUnrollFilterFlag() { return false; }
bool GetReduceConstantKeysAfterMerge() { return true; }
// ApplyLegacyRotationFilter runs the unroll filter for 2 and the gimbal killer for 1; any other
// value would switch filtering off.
int GetLegacyRotationFilterMode() { return 2; }

// ----- Time warps -----

void SetTimeWarpSet(KFbxTimeWarpSet* set) { gTimeWarpSet = set; }
KFbxTimeWarpSet* GetTimeWarpSet() { return gTimeWarpSet; }

// The detour through uint32_t keeps a negative ID from being sign-extended in a 64-bit key: -1
// becomes 0xFFFFFFFF. FindTimeWarpId converts back the same way, so the two stay inverse to each
// other.
KFCurveNode* FindTimeWarpById(int id) {
    if (!gTimeWarpSet) return nullptr;
    return static_cast<KFCurveNode*>(gTimeWarpSet->mMap.Find(uintptr_t(uint32_t(id))));
}

// Searches the set by node pointer and gives the key of the first match. On failure id is left
// untouched, so the caller must look at the result first.
bool FindTimeWarpId(const KFCurveNode* node, int& id) {
    if (!gTimeWarpSet || !node) return false;
    for (int i = 0; i < gTimeWarpSet->mMap.GetCount(); ++i) {
        uintptr_t key = 0;
        if (gTimeWarpSet->mMap.GetAt(i, &key) == node) {
            id = int(uint32_t(key));
            return true;
        }
    }
    return false;
}

// ----- Layer values -----

int LayerChannelCount(const KFCurveNode* node) {
    if (!node) return 0;
    // Children take precedence over the node's own curve. A leaf without a curve has no channels,
    // and the functions below then write nothing for it.
    return node->GetCount() > 0 ? node->GetCount() : (node->GetCurve() ? 1 : 0);
}

// Works channel by channel, so out may be the same array as a or v; EvaluateLayerStack relies on
// that.
void AddLayerValues(const KFCurveNode* node, double* out, const double* a, const double* v) {
    for (int c = 0; c < LayerChannelCount(node); ++c) out[c] = a[c] + v[c];
}

void MultiplyLayerValues(const KFCurveNode* node, double* out, const double* a, const double* v) {
    for (int c = 0; c < LayerChannelCount(node); ++c) out[c] = a[c] * v[c];
}

// Both inputs are turned into matrices before out is written, so out may alias either of them. The
// order of the factors matters because rotations do not commute.
void ComposeLayerRotation(const KFCurveNode* node, double* out, const double* a, const double* v) {
    // The same composition as the evaluation of a layered Euler compound.
    KFbxMatrix ma, mv;
    EulerToMatrixByOrder(node->GetRotationOrder(), ma, a);
    EulerToMatrixByOrder(node->GetRotationOrder(), mv, v);
    MatrixToEulerByOrder(node->GetRotationOrder(), out, RotationProduct(mv, ma));
}

void ComposeLayerQuaternion(const KFCurveNode*, double* out, const double* a, const double* v) {
    // This is the quaternion product a * v with the scalar part at index 3. With a = (0, 0, 0, 1)
    // it gives v unchanged. The results wait in locals because out may be a or v, and writing x
    // early would spoil the later terms.
    const double x = a[3] * v[0] + v[3] * a[0] + a[1] * v[2] - a[2] * v[1];
    const double y = a[3] * v[1] + v[3] * a[1] + a[2] * v[0] - a[0] * v[2];
    const double z = a[3] * v[2] + v[3] * a[2] + a[0] * v[1] - a[1] * v[0];
    const double w = a[3] * v[3] - a[0] * v[0] - a[1] * v[1] - a[2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// The type is read from the node passed in, not from the layer that supplied v, so one rule holds
// for a whole stack. An Euler node without three channels or a quaternion node with fewer than
// four leaves out as it was.
void CombineLayerValues(const KFCurveNode* node, double* out, const double* a, const double* v) {
    switch (node->GetLayerType()) {
        case KFCurveNode::eLAYER_EULER:
            if (LayerChannelCount(node) == 3) ComposeLayerRotation(node, out, a, v);
            return;
        case KFCurveNode::eLAYER_SCALING:
            MultiplyLayerValues(node, out, a, v);
            return;
        case KFCurveNode::eLAYER_QUATERNION:
            if (LayerChannelCount(node) >= 4) ComposeLayerQuaternion(node, out, a, v);
            return;
        default:
            AddLayerValues(node, out, a, v);
    }
}

// Gives the value that undoes v under CombineLayerValues. EvaluateWithoutLayers uses it to take
// layers out of a total.
void InvertLayerValues(const KFCurveNode* node, double* out, const double* v) {
    const int n = LayerChannelCount(node);
    switch (node->GetLayerType()) {
        case KFCurveNode::eLAYER_EULER: {
            if (n != 3) return;
            KFbxMatrix m;
            EulerToMatrixByOrder(node->GetRotationOrder(), m, v);
            KFbxMatrix t;
            // The inverse of a rotation matrix is its transpose, so swapping rows and columns is
            // enough.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) t.Set(i, j, m.Get(j, i));
            MatrixToEulerByOrder(node->GetRotationOrder(), out, t);
            return;
        }
        case KFCurveNode::eLAYER_SCALING:
            for (int c = 0; c < n; ++c) out[c] = 1.0 / v[c];
            return;
        case KFCurveNode::eLAYER_QUATERNION:
            if (n < 4) return;
            // The conjugate is the inverse only for a quaternion of unit length, which v must
            // therefore be.
            out[0] = -v[0];
            out[1] = -v[1];
            out[2] = -v[2];
            out[3] = v[3];
            return;
        default:
            for (int c = 0; c < n; ++c) out[c] = -v[c];
    }
}

void EvaluateLayerStack(KFCurveNode* node, double* out, KTime time, const std::vector<int>* layers,
                        int depth) {
    if (!node) return;
    const int n = LayerChannelCount(node);
    // The value buffers are of fixed size. A wider node returns here with out untouched.
    if (n > MAX_CHANNELS) return;
    bool first = true;
    // The limit of 1024 ends the walk even if the chain is linked into a ring.
    for (KFCurveNode* layer = node; layer && depth < 1024; layer = layer->GetNextLayer(), ++depth) {
        if (!Accepted(layers, layer->GetLayerID())) continue;
        double values[MAX_CHANNELS + 4] = {};
        layer->EvaluateLayer(values, time, layer->GetLayerID());
        // The first accepted layer is copied rather than combined, so the stack needs no neutral
        // start. For an additive node with layers of 10 and 5 the copy gives 10 and the next step
        // 15.
        if (first)
            std::copy(values, values + n, out);
        else
            CombineLayerValues(node, out, out, values);
        first = false;
    }
    // If no layer was accepted, the result is the neutral value and not whatever out held before.
    if (first) node->GetNeutralValues(out);
}

// Works out what one layer must hold so that the whole stack yields base. The layers below and
// above it are each combined into one contribution, which is then inverted and applied to base.
// For an additive node with base 10, 3 from before and 2 from after, the result is 10 - 3 - 2 = 5.
void EvaluateWithoutLayers(KFCurveNode* node, double* out, const double* base, KTime time,
                           const std::vector<int>& before, const std::vector<int>& after) {
    if (!node) return;
    const int n = LayerChannelCount(node);
    if (n > MAX_CHANNELS) return;
    std::copy(base, base + n, out);
    for (const std::vector<int>* list : {&before, &after}) {
        if (list->empty()) continue;
        double contribution[MAX_CHANNELS + 4] = {};
        node->GetNeutralValues(contribution);
        for (KFCurveNode* layer = node; layer; layer = layer->GetNextLayer()) {
            if (!Accepted(list, layer->GetLayerID())) continue;
            double values[MAX_CHANNELS + 4] = {};
            layer->EvaluateLayer(values, time, layer->GetLayerID());
            CombineLayerValues(node, contribution, contribution, values);
        }
        double inverse[MAX_CHANNELS + 4] = {};
        InvertLayerValues(node, inverse, contribution);
        // The lower layers are undone on the left and the upper ones on the right. For sums and
        // scalings the side makes no difference, but for rotations and quaternions swapping them
        // gives another result.
        if (list == &before)
            CombineLayerValues(node, out, inverse, out);
        else
            CombineLayerValues(node, out, out, inverse);
    }
    if (node->GetLayerType() == KFCurveNode::eLAYER_EULER && node->GetRotationOrder() != 0 &&
        n == 3) {
        KFbxMatrix m;
        EulerToMatrixByOrder(0, m, out);
        MatrixToEulerByOrder(node->GetRotationOrder(), out, m);
    }
}

// Sorts by layer ID, not by position in the chain, and leaves out layerId itself. With IDs 0, 1, 3
// and 5 and layerId 3, before becomes {0, 1} and after {5}.
void SplitLayersAround(KFCurveNode* node, const std::vector<int>* layers, int layerId,
                       std::vector<int>& before, std::vector<int>& after) {
    before.clear();
    after.clear();
    for (KFCurveNode* layer = node; layer; layer = layer->GetNextLayer()) {
        const int id = layer->GetLayerID();
        if (layers && !Accepted(layers, id)) continue;
        if (id < layerId) before.push_back(id);
        if (id > layerId) after.push_back(id);
    }
}

// A tree without a single key gives false, so callers do not treat an empty node as one of uniform
// interpolation.
bool CurveNodeUsesOnlyInterpolation(const KFCurveNode* node, uint32_t mask, bool withLayers) {
    if (!node) return false;
    bool anyKey = false;
    return UsesOnly(node, mask, withLayers, anyKey) && anyKey;
}

void ApplyLegacyRotationFilter(KFCurveNode* node, KTime start, KTime stop) {
    if (!node) return;
    const int mode = GetLegacyRotationFilterMode();
    if (mode == 1) {
        KFCurveFilterGimbleKiller filter;
        filter.SetStartTime(start);
        filter.SetStopTime(stop);
        filter.Apply(*node, true);
    } else if (mode == 2) {
        KFCurveFilterUnroll filter;
        filter.SetStartTime(start);
        filter.SetStopTime(stop);
        filter.Apply(*node, true);
    }
}

// ----- Fitting and refinement -----

void FitKeyTangents(int i, KFCurve* curve, KFCurve* reference, KTime delta, double tolerance) {
    // The slopes below divide by delta, so it must be positive. Bad arguments leave the curve as
    // it is.
    if (!curve || !reference || delta.Get() <= 0 || i < 0 || i >= curve->KeyGetCount()) return;
    const int64_t t = curve->KeyGetTime(i).Get();
    const double v = curve->KeyGetValue(i);
    const double seconds = delta.GetSecondDouble();
    const bool hasLeft = i > 0, hasRight = i < curve->KeyGetCount() - 1;
    // The slope is taken from the key's value to the reference one delta away. A key of value 3
    // with a reference of 1 half a second earlier gets a left slope of (3 - 1) / 0.5 = 4.
    const double s1 = hasLeft ? (v - reference->Evaluate(KTime(t - delta.Get()))) / seconds : 0.0;
    const double s2 = hasRight ? (reference->Evaluate(KTime(t + delta.Get())) - v) / seconds : 0.0;
    // The first and last keys have no outer neighbour, and that side counts as fitting. If the
    // inner side does not fit, the outer slope is set to 0.
    const bool leftFits = !hasLeft || std::fabs(s1 - curve->KeyGetLeftDerivative(i)) <= tolerance;
    const bool rightFits =
        !hasRight || std::fabs(s2 - curve->KeyGetRightDerivative(i)) <= tolerance;
    if (leftFits && rightFits) return;
    // Broken user tangents let the two sides have different slopes. Keys that already fit returned
    // above and keep their own tangent mode.
    curve->KeySetTangentMode(i, Attr::USER | Attr::BREAK);
    curve->KeySetLeftDerivative(i, float(s1));
    curve->KeySetRightDerivative(i, float(s2));
}

void FitNodeTangents(KFCurveNode* node, KFCurveNode* reference, KTime delta, double tolerance) {
    if (!node || !reference) return;
    if (KFCurve* curve = node->GetCurve(); curve && reference->GetCurve())
        for (int i = 0; i < curve->KeyGetCount(); ++i)
            FitKeyTangents(i, curve, reference->GetCurve(), delta, tolerance);
    // The two trees are walked in parallel by index, so differing child counts end the descent.
    // The node's own curve has been fitted by then.
    if (node->GetCount() != reference->GetCount()) return;
    for (int c = 0; c < node->GetCount(); ++c)
        FitNodeTangents(node->Get(c), reference->Get(c), delta, tolerance);
}

// Keys the curve at time with the given value and, if fit is set, matches its tangents to the
// reference. A failed insertion is skipped silently.
void InsertFittedKey(KTime time, float value, KFCurve* curve, KFCurve* reference, bool fit,
                     KTime delta, double tolerance) {
    if (!curve) return;
    const int i = curve->KeyInsert(time);
    if (i < 0) return;
    curve->KeySetValue(i, value);
    if (fit) FitKeyTangents(i, curve, reference, delta, tolerance);
}

void RefineSegment(KTime start, KTime stop, KFCurve* curve, KFCurve* reference, double tolerance,
                   int stepCount, bool fit, KTime delta, double fitTolerance,
                   const std::vector<KFCurve*>* further, int depth) {
    if (stop.Get() <= start.Get() || !curve || !reference || stepCount <= 1 || depth > 64) return;
    const int64_t step = (stop.Get() - start.Get()) / stepCount;
    // Subdivision ends once the step is down to 1/120 s. With four steps, a span of 1/30 s or less
    // is not refined at all. Together with the depth limit this bounds the recursion.
    if (step <= FINE_STEP) return;
    for (int k = 1; k < stepCount; ++k) {
        const KTime tk(start.Get() + k * step);
        const float wanted = reference->Evaluate(tk);
        // The negated comparison also passes over a difference that is not a number, so no key is
        // inserted for it.
        if (!(std::fabs(curve->Evaluate(tk) - wanted) > tolerance)) continue;
        InsertFittedKey(tk, wanted, curve, reference, fit, delta, fitTolerance);
        // The list holds pairs, a curve followed by its reference. Keying the other channels at
        // the same time keeps the keys of a compound aligned.
        if (further)
            for (size_t p = 0; p + 1 < further->size(); p += 2)
                if ((*further)[p] && (*further)[p + 1])
                    InsertFittedKey(tk, (*further)[p + 1]->Evaluate(tk), (*further)[p],
                                    (*further)[p + 1], fit, delta, fitTolerance);
        // The new key changes the curve on both sides. The part to its left is refined now, while
        // the part to its right is examined when the next step needs a key.
        RefineSegment(KTime(tk.Get() - step), tk, curve, reference, tolerance, stepCount, fit,
                      delta, fitTolerance, further, depth + 1);
        // The last inner step has no successor, so the stretch up to the segment's end is handled
        // here.
        if (k == stepCount - 1)
            RefineSegment(tk, KTime(tk.Get() + step), curve, reference, tolerance, stepCount, fit,
                          delta, fitTolerance, further, depth + 1);
    }
}

void RefineNode(KFCurveNode* node, KFCurveNode* reference, double tolerance, int stepCount,
                bool fit, KTime delta, double fitTolerance, bool allChannelsTogether) {
    if (!node || !reference) return;
    if (KFCurve* curve = node->GetCurve()) {
        KFCurve* target = reference->GetCurve();
        if (!target) return;
        // The key count is read again on each pass, so the loop also visits the segments between
        // keys that the refinement has just inserted.
        for (int i = 1; i < curve->KeyGetCount(); ++i)
            RefineSegment(curve->KeyGetTime(i - 1), curve->KeyGetTime(i), curve, target, tolerance,
                          stepCount, fit, delta, fitTolerance);
        return;
    }
    if (node->GetCount() != reference->GetCount()) return;
    for (int c = 0; c < node->GetCount(); ++c) {
        KFCurveNode* child = node->Get(c);
        // Channels are keyed together only if this one has a curve on both sides; otherwise it is
        // refined alone through the recursion.
        if (!allChannelsTogether || !child->GetCurve() || !reference->Get(c)->GetCurve()) {
            RefineNode(child, reference->Get(c), tolerance, stepCount, fit, delta, fitTolerance,
                       allChannelsTogether);
            continue;
        }
        std::vector<KFCurve*> further;
        for (int o = 0; o < node->GetCount(); ++o) {
            if (o == c) continue;
            // Either half of a pair may be NULL here; RefineSegment skips such pairs.
            further.push_back(node->Get(o)->GetCurve());
            further.push_back(reference->Get(o)->GetCurve());
        }
        KFCurve* curve = child->GetCurve();
        for (int i = 1; i < curve->KeyGetCount(); ++i)
            RefineSegment(curve->KeyGetTime(i - 1), curve->KeyGetTime(i), curve,
                          reference->Get(c)->GetCurve(), tolerance, stepCount, fit, delta,
                          fitTolerance, &further);
    }
}

// ----- Merging -----

KTime NextStackKeyTime(KTime after, std::vector<KFCurveNodeKeySource>& sources,
                       std::vector<int>& channels) {
    // NO_STACK_KEY stands for "no key left" and is also what the caller gets back when the sources
    // are exhausted, with the channel list empty.
    int64_t best = NO_STACK_KEY;
    for (KFCurveNodeKeySource& source : sources) {
        for (int slot = 0; slot < 4; ++slot) {
            KFCurve* curve = source.mCurves[slot];
            int& index = source.mIndex[slot];
            if (!curve || index < 0 || index >= curve->KeyGetCount()) continue;
            // The index stored in the source moves forward and does not go back, so successive
            // calls need times that do not decrease. Keys exactly at after count as done.
            while (index < curve->KeyGetCount() && curve->KeyGetTime(index).Get() <= after.Get())
                ++index;
            if (index >= curve->KeyGetCount()) continue;
            const int64_t t = curve->KeyGetTime(index).Get();
            // An earlier key restarts the channel list, and equal times add to it. With next keys
            // at 10, 10 and 20 in slots 0, 1 and 2, the result is 10 with channels {0, 1}.
            if (t < best) {
                best = t;
                channels.clear();
            }
            if (t == best && std::find(channels.begin(), channels.end(), slot) == channels.end())
                channels.push_back(slot);
        }
    }
    if (best == NO_STACK_KEY) channels.clear();
    return KTime(best);
}

// Merges stepped layers without sampling: the stack is evaluated at each key time visited and the
// result is written as constant keys. MergeLayers takes this path when the interpolation check on
// the whole chain succeeds.
void MergeLayersAtKeys(KFCurveNode* target, KFCurveNode* layered, KTime start, KTime stop) {
    if (!target || !layered) return;
    const int n = LayerChannelCount(layered);
    std::vector<KFCurve*> targets = ChannelCurves(target);
    if (n > MAX_CHANNELS || int(targets.size()) < n) return;
    std::vector<KFCurve*> stack;
    for (KFCurveNode* layer = layered; layer; layer = layer->GetNextLayer())
        for (KFCurve* curve : ChannelCurves(layer))
            if (curve) stack.push_back(curve);
    // Starting one tick early lets a key exactly at start be found. Getting the same time back
    // means that there is no key to merge.
    int64_t t = layered->GetNextKeyTime(KTime(start.Get() - 1), nullptr, true).Get();
    if (t == start.Get() - 1) return;
    for (int guard = 0; t <= stop.Get() && guard < 1000000; ++guard) {
        double values[MAX_CHANNELS + 4] = {};
        EvaluateLayerStack(layered, values, KTime(t), nullptr);
        bool everyCurveKeyed = true, someNext = false, someOwn = false;
        for (KFCurve* curve : stack) {
            const double p = curve->KeyFind(KTime(t));
            const int i = int(std::lround(p));
            // KeyFind gives a fractional position, so the nearest index is checked for an exact
            // time match before the curve counts as keyed here.
            if (i < 0 || i >= curve->KeyGetCount() || curve->KeyGetTime(i).Get() != t) {
                everyCurveKeyed = false;
                continue;
            }
            if (curve->KeyGetConstantMode(i))
                someNext = true;
            else
                someOwn = true;
        }
        double later[MAX_CHANNELS + 4] = {};
        // Curves that step to their next value at t disagree with curves that hold their own or
        // have no key here. One constant key cannot express that, so a second one, 1/120 s later,
        // carries the value after the step.
        const bool split = someNext && (!everyCurveKeyed || someOwn);
        if (split) EvaluateLayerStack(layered, later, KTime(t + FINE_STEP), nullptr);
        for (int c = 0; c < n; ++c) {
            KFCurve* curve = targets[size_t(c)];
            if (!curve) continue;
            KFCurveKeyInfo info;
            info.Set(KTime(t), float(values[c]), Attr::CUBIC, Attr::AUTO, 0, 0, 0, 0.33333334f,
                     0.33333334f, 0, 0);
            const int i = curve->KeyAdd(KTime(t), info);
            if (i < 0) continue;
            curve->KeySetInterpolation(i, Attr::CONSTANT);
            // If the whole stack is keyed here and steps to the next value, one key in the same
            // mode is enough.
            if (!someOwn && someNext && everyCurveKeyed) {
                curve->KeySetConstantMode(i, Attr::CONSTANT_NEXT);
            } else if (split) {
                KFCurveKeyInfo second;
                second.Set(KTime(t + FINE_STEP), float(later[c]), Attr::CUBIC, Attr::AUTO, 0, 0, 0,
                           0.33333334f, 0.33333334f, 0, 0);
                const int j = curve->KeyAdd(KTime(t + FINE_STEP), second);
                if (j >= 0) curve->KeySetInterpolation(j, Attr::CONSTANT);
            }
        }
        // The search resumes beyond the possible second key, so target times keep rising. A result
        // that does not advance ends the walk.
        const int64_t next = layered->GetNextKeyTime(KTime(t + FINE_STEP), nullptr, true).Get();
        if (next <= t + FINE_STEP) break;
        t = next;
    }
}

// Bakes the layer stack between start and stop into one curve per channel. With secondNode it
// instead computes what that layer must hold for the stack to reproduce its values. The source
// layers stay as they are unless flags ask for them to be neutralised, removed or replaced.
// Invalid spans, too many samples or a failed copy end the call before anything is changed.
void MergeLayers(KFCurveNode* node, const std::vector<int>* layers, int layerId, int flags,
                 KTime start, KTime stop, KTime period, KFCurveNode* result,
                 KFCurveNode* secondNode, bool useTimeWarp,
                 const KFCurveNodeMergeOptions* options) {
    if (!node || stop.Get() < start.Get() || period.Get() <= 0) return;
    // The difference of two 64-bit times can overflow 64 bits, so it is taken in 128 bits.
    if ((__int128(stop.Get()) - start.Get()) / period.Get() > MAX_MERGE_SAMPLES) return;
    const int n = LayerChannelCount(node);
    if (n == 0 || n > MAX_CHANNELS) return;
    const bool byKeys = options && options->mMergeByKeys;
    const int64_t delta = options ? std::max<int64_t>(options->mDelta.Get(), 0) : 0;
    // The walk reaches one period and a delta beyond the span; times stay inside 64 bits.
    if (__int128(start.Get()) - delta <= INT64_MIN + 1 ||
        __int128(stop.Get()) + 2 * __int128(period.Get()) + delta >= INT64_MAX)
        return;

    // 1. Key sources, the key copy and the dense result.
    std::vector<KFCurveNodeKeySource> sources;
    // There is one source per layer, covering its first four channels. Keys in later channels do
    // not steer the walk.
    for (KFCurveNode* layer = node; layer; layer = layer->GetNextLayer()) {
        KFCurveNodeKeySource source;
        const std::vector<KFCurve*> curves = ChannelCurves(layer);
        for (size_t c = 0; c < curves.size() && c < 4; ++c) source.mCurves[c] = curves[c];
        sources.push_back(source);
    }
    // Both are working nodes: dense takes every sample, keyCopy only those at key times. They live
    // until the end of the function and are destroyed there.
    KFCurveNode* keyCopy = byKeys ? node->Copy(false, false, true, -1) : nullptr;
    KFCurveNode* dense = node->Copy(false, false, true, -1);
    if (!dense || (byKeys && !keyCopy)) {
        KFCurveNode::Destroy(keyCopy);
        KFCurveNode::Destroy(dense);
        return;
    }
    const bool atKeysOnly = byKeys && !layers && CurveNodeUsesOnlyInterpolation(node, 2, true);
    if (atKeysOnly) {
        MergeLayersAtKeys(keyCopy, node, start, stop);
    } else {
        // 2. Samples on the period grid and around the stack's key times.
        std::vector<int> channels;
        // At first the list names all channels, so the sample at start keys each of them. From
        // then on NextStackKeyTime narrows it to the channels that have a key at that time.
        for (int c = 0; c < n && c < 4; ++c) channels.push_back(c);
        if (n > 4)
            for (int c = 4; c < n; ++c) channels.push_back(c);
        std::vector<KFCurve*> keyCurves = byKeys ? ChannelCurves(keyCopy) : std::vector<KFCurve*>();
        std::vector<KFCurve*> denseCurves = ChannelCurves(dense);
        std::vector<int> before, after;
        if (secondNode) SplitLayersAround(node, layers, secondNode->GetLayerID(), before, after);
        const auto none = NO_STACK_KEY;
        // Here prev is the last sampled time, p the next grid time and k the next key time. With
        // start 0, period 10, delta 2 and one further key at 14, the samples fall at 0, 2, 10, 12,
        // 14 and 20.
        int64_t prev = start.Get() - delta, p = start.Get();
        int64_t k = byKeys ? start.Get() : none;
        int64_t kMinus = byKeys ? k - delta : none, kPlus = byKeys ? k + delta : none;
        // Each period gives at most four samples (the grid and a key with its two sides).
        for (int64_t guard = 0; prev <= stop.Get() && guard < 4 * MAX_MERGE_SAMPLES + 8; ++guard) {
            // The grid time is the default. The first candidate strictly between the last sample
            // and the grid time takes its place, which keeps t rising from one pass to the next.
            int64_t t = p;
            for (int64_t candidate : {kMinus, k, kPlus})
                if (candidate != none && candidate > prev && candidate < p) {
                    t = candidate;
                    break;
                }
            KTime evaluation(t);
            // The warp changes only the time at which the layers are evaluated; the keys are still
            // written at t. Its first channel is read as seconds.
            if (useTimeWarp && node->GetTimeWarp()) {
                double warp[MAX_CHANNELS + 4] = {};
                if (node->GetTimeWarp()->GetValueCount() <= MAX_CHANNELS) {
                    node->GetTimeWarp()->Evaluate(warp, KTime(t));
                    evaluation.SetSecondDouble(warp[0]);
                }
            }
            double values[MAX_CHANNELS + 4] = {};
            if (secondNode) {
                double own[MAX_CHANNELS + 4] = {};
                secondNode->EvaluateLayer(own, evaluation, secondNode->GetLayerID());
                EvaluateWithoutLayers(node, values, own, evaluation, before, after);
            } else {
                EvaluateLayerStack(node, values, evaluation, layers);
                // The same rotation has several Euler forms. The one closest to the dense samples
                // so far is chosen to avoid jumps, so this must come before the new sample is
                // appended.
                if (node->GetLayerType() == KFCurveNode::eLAYER_EULER && n == 3) {
                    double closest[3];
                    dense->GetClosestEulerCandidate(closest, values, KTime(t));
                    std::copy(closest, closest + 3, values);
                }
            }
            // The sparse copy gets a key only at a key time, and only in the channels that are
            // keyed there.
            if (byKeys && t == k)
                for (int c : channels)
                    if (c < int(keyCurves.size()) && keyCurves[size_t(c)])
                        keyCurves[size_t(c)]->KeyAppendFast(KTime(t), float(values[c]));
            // Appending without a search needs rising times, which the choice of t above
            // guarantees.
            for (int c = 0; c < n; ++c)
                if (denseCurves[size_t(c)])
                    denseCurves[size_t(c)]->KeyAppendFast(KTime(t), float(values[c]));
            if (byKeys && t >= k) {
                const int64_t oldPlus = kPlus;
                k = NextStackKeyTime(KTime(t), sources, channels).Get();
                kMinus = k == none ? none : k - delta;
                if (t >= oldPlus) kPlus = k == none ? none : k + delta;
            }
            // The grid moves on only when its own time was sampled, so extra samples around keys
            // do not shift it.
            if (t >= p) p += period.Get();
            prev = t;
        }
        // 3. Tangents and refinement of the sparse keys against the dense samples.
        if (byKeys && options->mFitTangents)
            FitNodeTangents(keyCopy, dense, options->mDelta, options->mFitTolerance);
        // Refinement comes after the tangent fit because it compares evaluated curves. With the
        // old tangents it would insert keys that the fit makes needless.
        if (byKeys && options->mReduceKeys)
            RefineNode(keyCopy, dense, options->mReduceTolerance, options->mReduceStepCount,
                       options->mReduceFit != 0, options->mDelta, options->mFitTolerance, false);
    }

    // 4. The result curves go where the flags say.
    KFCurveNode* source = (byKeys && !options->mUseDenseResult) ? keyCopy : dense;
    // The curves are detached from their working node, and this function owns them from here on.
    // Each destination below receives a copy, and the originals are freed once at the end.
    std::vector<KFCurve*> results(size_t(n), nullptr);
    for (int c = 0; c < n; ++c) results[size_t(c)] = TakeChannel(source, c);

    if (flags & eMERGE_NEUTRALISE_LAYERS) {
        double neutral[MAX_CHANNELS + 4] = {};
        node->GetNeutralValues(neutral);
        for (KFCurveNode* layer = node; layer; layer = layer->GetNextLayer()) {
            const int id = layer->GetLayerID();
            // Without a list, all layers are neutralised except the one about to receive the
            // result. With eMERGE_REPLACE_SPAN and layerId 2, for example, layer 2 is spared.
            const bool listed =
                layers
                    ? Accepted(layers, id)
                    : !((flags & (eMERGE_REPLACE_SPAN | eMERGE_REPLACE_CURVES)) && id == layerId);
            if (!listed) continue;
            const std::vector<KFCurve*> curves = ChannelCurves(layer);
            for (size_t c = 0; c < curves.size(); ++c) {
                if (!curves[c]) continue;
                // A curve without keys that holds the neutral value replaces the span, so keys
                // outside start and stop are not the target.
                KFCurve flat;
                flat.SetValue(float(neutral[c]));
                curves[c]->Replace(flat, start, stop, false, true, KTime(0));
            }
        }
    } else if ((flags & eMERGE_REMOVE_LAYERS) && layers) {
        // Stays NULL until a layer has been passed, so the node the caller holds is not unlinked
        // even if it is listed.
        KFCurveNode* previous = nullptr;
        for (KFCurveNode* layer = node; layer;) {
            KFCurveNode* next = layer->GetNextLayer();
            const int id = layer->GetLayerID();
            const bool keep =
                !Accepted(layers, id) || ((flags & eMERGE_REPLACE_SPAN) && id == layerId);
            // Layer 0 is emptied instead of being unlinked.
            if (!keep && id == 0) {
                for (KFCurve* curve : ChannelCurves(layer))
                    if (curve) curve->KeyClear();
            } else if (!keep && previous) {
                // Unlink the layer and keep the rest of the chain behind its predecessor.
                layer->SetNextLayer(nullptr, false);
                previous->SetNextLayer(next, true);
                layer = next;
                continue;
            }
            previous = layer;
            layer = next;
        }
    }
    // The layer is looked up only now because the removal above may have taken it out of the
    // chain. A missing one is added, except for ID 0.
    if (flags & eMERGE_REPLACE_SPAN) {
        KFCurveNode* layer = node->GetLayer(layerId);
        if (!layer && layerId != 0) layer = node->AddLayer(layerId);
        if (layer) {
            // The copy serves as a carrier for the result curves: Replace takes the span from it,
            // and it is destroyed straight afterwards.
            if (KFCurveNode* copy = layer->Copy(false, false, false, -1)) {
                if (copy->GetCount() == 0)
                    copy->SetCurve(CopyOf(results[0]), true);
                else
                    for (int c = 0; c < copy->GetCount() && c < n; ++c)
                        copy->Get(c)->SetCurve(CopyOf(results[size_t(c)]), true);
                layer->Replace(copy, start, stop, false, true, KTime(0));
                KFCurveNode::Destroy(copy);
            }
        }
    }
    if (result) {
        // A leaf result takes just the first channel. A compound takes as many as both sides have.
        if (result->GetCount() == 0)
            result->ReplaceCurve(CopyOf(results[0]));
        else
            for (int c = 0; c < result->GetCount() && c < n; ++c)
                result->Get(c)->ReplaceCurve(CopyOf(results[size_t(c)]));
    }
    // This swaps whole curves, not just the span. If both flags are set, the span replacement
    // above wins.
    if ((flags & eMERGE_REPLACE_CURVES) && !(flags & eMERGE_REPLACE_SPAN)) {
        KFCurveNode* layer = node->GetLayer(layerId);
        if (!layer && layerId != 0) layer = node->AddLayer(layerId);
        if (layer) {
            for (int c = 0; c < n; ++c) {
                KFCurveNode* holder = layer->GetCount() == 0 ? layer : layer->Get(c);
                KFCurve* curve = CopyOf(results[size_t(c)]);
                if (!holder || !curve) {
                    // The copy has no owner yet at this point, so it has to be freed before the
                    // channel is skipped.
                    KFCurveDestroy(curve);
                    continue;
                }
                // Colour and auxiliary data are carried over first, while the old curve is still
                // in place.
                if (KFCurve* old = holder->GetCurve()) {
                    curve->SetColor(old->GetColor());
                    curve->SetAuxiliary(old->GetAuxiliary());
                }
                holder->ReplaceCurve(curve);
            }
        }
    }
    // 5. Working nodes and curves.
    for (KFCurve* curve : results) KFCurveDestroy(curve);
    // Their channel curves were taken out of the node that supplied the results, so destroying the
    // nodes does not free those a second time.
    KFCurveNode::Destroy(keyCopy);
    KFCurveNode::Destroy(dense);
}

}  // namespace QOR::Fbx

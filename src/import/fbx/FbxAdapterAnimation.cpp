// FbxAdapter: the takes' transform curves become keyframe controllers. Each node placed in the
// engine gets, per take, a controller named after the take with a key at every time where a
// transform curve of the node (or of a toolkit node between it and its engine parent) has a
// key; the key's value is the object's local placement at that time, so pivots, pre- and
// post-rotations and rotation orders are baked in.
#include <algorithm>
#include <cmath>
#include <set>

#include "animation/KeyframeController.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/scene/KFbxNode.h"
#include "import/fbx/FbxAdapter.h"
#include "media/MediaManager.h"

namespace QOR {

using namespace Fbx;

namespace {

// Most samples per channel that a controller's key arrays are given beyond eight per key.
constexpr int MAX_SAMPLES = 1 << 16;

}  // namespace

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
    if (reset) m_longestStop = m_longestLength = 0.0;
    KTime start(0), stop(0);
    if (node->GetAnimationInterval(start, stop, m_currentStack, 0)) {
        SetInterval(start.GetSecondDouble(), stop.GetSecondDouble());
        m_longestLength = std::max(m_longestLength, m_length);
        m_longestStop = std::max(m_longestStop, m_stop);
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        ComputeAnimationInterval(node->GetChild(i), false);
}

bool FbxAdapter::ConvertAnimation(KFbxNode* node) {
    if (m_animation && !m_activeTake.empty()) {
        m_keyframes = new KeyframeController;
        m_keyframes->SetName(m_activeTake);
        m_keyframes->Repeat = Controller::RT_WRAP;
        m_keyframes->Phase = 0.0;
        m_keyframes->Frequency = 1.0;
        m_keyframes->Active = false;
        KTime start(0), stop(0);
        if (node->GetAnimationInterval(start, stop, m_currentStack, 0))
            SetInterval(start.GetSecondDouble(), stop.GetSecondDouble());
        else
            SetInterval(0.0, m_longestStop);
        int keys = ConvertCurveKeys(node);
        if (!m_constraints.empty()) keys += BakeConstraints(node);
        // Plain groups included: every node placed in the engine takes its animation.
        const auto placed = m_placements.find(node);
        if (keys != 0 && placed != m_placements.end()) {
            m_keyframes->UpdateKeyArrays(SampleRate(int(m_keyframes->GetKeys().size())));
            placed->second.Object->AttachController(m_keyframes);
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

int FbxAdapter::ConvertCurveKeys(KFbxNode* node) {
    const auto placed = m_placements.find(node);
    if (!m_currentLayer || !m_keyframes || placed == m_placements.end()) return 0;
    const Placement& placement = placed->second;
    // The object moves with the node and with the toolkit nodes between it and the node its
    // engine parent stands for (groups that made no engine object).
    std::vector<KFbxNode*> movers{node};
    for (KFbxNode* up = node->GetParent(); up && up != placement.Frame; up = up->GetParent())
        movers.push_back(up);
    bool animated[3] = {false, false, false};  // translation, rotation, scaling
    std::set<KTime> times;
    for (KFbxNode* mover : movers) {
        KFbxProperty* properties[3] = {&mover->LclTranslation, &mover->LclRotation,
                                       &mover->LclScaling};
        for (int p = 0; p < 3; ++p) {
            for (const char* channel : {"X", "Y", "Z"}) {
                KFbxAnimCurve* curve =
                    properties[p]->GetCurveForChannel(m_currentLayer, channel, false);
                const int count = curve ? curve->KeyGetCount() : 0;
                animated[p] = animated[p] || count > 0;
                for (int k = 0; k < count; ++k) times.insert(curve->KeyGetTime(k));
            }
        }
    }
    if (!animated[0] && !animated[1] && !animated[2]) return 0;
    int index = 0;
    for (const KTime& time : times) {
        const Transformation local = ComputePlacement(placement, node, &time);
        const Vector3f translation =
            animated[0] ? local.GetTranslate() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f scale = animated[2] ? local.GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
        Quaternionf rotation(1.0f, 0.0f, 0.0f, 0.0f);
        if (animated[1]) {
            rotation.FromRotationMatrix(local.GetRotate());
            // Consecutive keys stay in one hemisphere, so that they turn the short way.
            if (index > 0 && rotation.Dot(m_previousRotation) < 0.0f) rotation = -rotation;
        }
        ++index;
        if (!InsertKey(time.GetSecondDouble(), index == int(times.size()), animated[1], animated[2],
                       animated[0], rotation, scale, translation))
            return 0;
        m_previousRotation = rotation;
    }
    return int(times.size());
}

}  // namespace QOR

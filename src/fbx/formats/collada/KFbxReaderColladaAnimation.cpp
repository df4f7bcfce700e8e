// The animation of the COLLADA reader: channels that target the transform elements of nodes
// ("node/sid", "node/sid.X", "node/sid.ANGLE", "node/sid(3)"), with the key times and values
// of their samplers. A node's transform is sampled at every key time of its channels, its
// elements composed in document order, and kept as translation, rotation and scaling curves.
#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KTime.h"
#include "fbx/core/KTimeSpan.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/ColladaTransformSteps.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;

namespace {

constexpr int MAX_ANIMATION_DEPTH = 64;
constexpr size_t MAX_KEYS = 100000;

// The value's position in its step for a member ("X", "ANGLE", "(3)", "(1)(2)"); -1 for
// none (the whole step), -2 for a member that is not understood.
int MemberIndex(const std::string& member) {
    if (member.empty()) return -1;
    static const struct {
        const char* name;
        int index;
    } NAMES[] = {{".X", 0}, {".Y", 1}, {".Z", 2}, {".ANGLE", 3}, {".W", 3}};
    for (const auto& n : NAMES)
        if (member == n.name) return n.index;
    int index = 0, count = 0;
    for (size_t i = 0; i < member.size();) {
        if (member[i] != '(') return -2;
        const size_t close = member.find(')', i);
        if (close == std::string::npos || close == i + 1 || close - i > 4) return -2;
        int value = 0;
        for (size_t k = i + 1; k < close; ++k) {
            if (member[k] < '0' || member[k] > '9') return -2;
            value = value * 10 + (member[k] - '0');
        }
        index = count == 0 ? value : index * 4 + value;
        ++count;
        i = close + 1;
    }
    return count > 0 && count <= 2 ? index : -2;
}

// The value at the time: linear between keys, held before the first and after the last.
double Evaluate(const std::vector<double>& times, const std::vector<double>& values, int stride,
                int offset, double time) {
    const auto next = std::upper_bound(times.begin(), times.end(), time);
    if (next == times.begin()) return values[size_t(offset)];
    const size_t i = size_t(next - times.begin()) - 1;
    if (next == times.end()) return values[i * size_t(stride) + size_t(offset)];
    const double t0 = times[i], t1 = times[i + 1];
    const double v0 = values[i * size_t(stride) + size_t(offset)];
    const double v1 = values[(i + 1) * size_t(stride) + size_t(offset)];
    return t1 > t0 ? v0 + (v1 - v0) * (time - t0) / (t1 - t0) : v1;
}

}  // namespace

void KFbxReaderCollada::ReadAnimation(xmlNodePtr animation, int depth) {
    if (depth >= MAX_ANIMATION_DEPTH) return;
    for (xmlNodePtr child = animation->children; child; child = child->next) {
        if (Named(child, "animation")) {
            ReadAnimation(child, depth + 1);
            continue;
        }
        if (!Named(child, "channel")) continue;
        const std::string target = Text(Dom::GetAttribute(child, "target"));
        const size_t slash = target.find('/');
        if (slash == std::string::npos) continue;
        const auto instances = mNodeInstances.find(target.substr(0, slash));
        if (instances == mNodeInstances.end() || instances->second.empty()) {
            WarnOnce("target " + target.substr(0, slash),
                     "Animated node not found: " + target.substr(0, slash));
            continue;
        }
        const std::string path = target.substr(slash + 1);
        const size_t memberStart = path.find_first_of(".(");
        const std::string sid = path.substr(0, memberStart);
        const int member =
            MemberIndex(memberStart == std::string::npos ? "" : path.substr(memberStart));
        xmlNodePtr element = instances->second.front().first;
        ColladaTransformSteps steps(element);
        size_t step = steps.GetSteps().size();
        for (size_t i = 0; i < steps.GetSteps().size(); ++i)
            if (Dom::GetAttribute(steps.GetSteps()[i].element, "sid") == sid.c_str()) step = i;
        if (step == steps.GetSteps().size() || member == -2 ||
            member >= steps.GetSteps()[step].count) {
            WarnOnce("channel " + path, "Animation target not supported: " + target);
            continue;
        }
        // The sampler of the channel, among the animation's children.
        const KString source = Dom::GetAttribute(child, "source");
        xmlNodePtr sampler = Dom::FindChildById(animation, source.Mid(source.FindChar('#') + 1));
        Channel channel{step, member, 1, {}, {}};
        KBaseArray<double> times, values;
        for (xmlNodePtr input = sampler ? sampler->children : nullptr; input; input = input->next) {
            if (!Named(input, "input")) continue;
            const KString semantic = Dom::GetAttribute(input, "semantic");
            const KString ref = Dom::GetAttribute(input, "source");
            xmlNodePtr data = Dom::FindChildById(animation, ref.Mid(ref.FindChar('#') + 1));
            if (semantic == "INPUT") Dom::ReadSourceFloats(data, times);
            if (semantic == "OUTPUT") Dom::ReadSourceFloats(data, values);
        }
        const int width = member >= 0 ? 1 : steps.GetSteps()[step].count;
        const int keys = times.GetCount();
        if (keys == 0 || values.GetCount() % keys != 0 || values.GetCount() / keys < width) {
            Warn("The sampler of " + target + " does not give its values; it is left out.");
            continue;
        }
        channel.stride = values.GetCount() / keys;
        for (int i = 0; i < keys; ++i) channel.times.push_back(times[i]);
        if (!std::is_sorted(channel.times.begin(), channel.times.end())) {
            Warn("The key times of " + target + " are not in order; it is left out.");
            continue;
        }
        for (int i = 0; i < values.GetCount(); ++i) channel.values.push_back(values[i]);
        auto& channels = mChannels[element];
        if (channels.empty()) mChannelOrder.push_back(element);
        channels.push_back(std::move(channel));
    }
}

void KFbxReaderCollada::BuildAnimation(KFbxScene& scene) {
    for (xmlNodePtr library : mAnimationLibraries)
        for (xmlNodePtr child = library->children; child; child = child->next)
            if (Named(child, "animation")) ReadAnimation(child, 0);
    // The take is there without animation too, spanning no time.
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(&scene, "Take 001");
    KFbxAnimLayer* layer = stack ? KFbxAnimLayer::CreateInContainer(stack, "Layer0") : nullptr;
    if (!layer) return;
    double first = 0.0, last = 0.0;
    bool any = false;
    for (xmlNodePtr element : mChannelOrder) {
        const std::vector<Channel>& channels = mChannels[element];
        std::vector<double> times;
        for (const Channel& channel : channels)
            times.insert(times.end(), channel.times.begin(), channel.times.end());
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.size() > MAX_KEYS) {
            Warn("An animated node with more than 100000 key times keeps the first of them.");
            times.resize(MAX_KEYS);
        }
        first = any ? std::min(first, times.front()) : times.front();
        last = any ? std::max(last, times.back()) : times.back();
        any = true;
        ColladaTransformSteps steps(element);
        for (const auto& [unused, node] : mNodeInstances[Text(Dom::GetAttribute(element, "id"))]) {
            if (!node) continue;
            KFbxProperty* properties[] = {&node->LclTranslation, &node->LclRotation,
                                          &node->LclScaling};
            KFbxAnimCurve* curves[3][3] = {};
            const char* const axes[] = {"X", "Y", "Z"};
            for (int p = 0; p < 3; ++p)
                for (int c = 0; c < 3; ++c) {
                    curves[p][c] = properties[p]->GetCurveForChannel(layer, axes[c], true);
                    if (curves[p][c]) curves[p][c]->KeyModifyBegin();
                }
            double previous[3] = {0.0, 0.0, 0.0};
            for (size_t k = 0; k < times.size(); ++k) {
                for (const Channel& channel : channels) {
                    ColladaTransformSteps::Step& step = steps.GetSteps()[channel.step];
                    const int width = channel.member >= 0 ? 1 : step.count;
                    for (int i = 0; i < width; ++i)
                        step.values[channel.member >= 0 ? channel.member : i] =
                            Evaluate(channel.times, channel.values, channel.stride, i, times[k]);
                }
                const KFbxMatrix matrix = steps.Compose();
                KFbxVector4 values[3] = {matrix.GetTranslation(), matrix.GetRotation(),
                                         matrix.GetScaling()};
                // Rotations stay continuous from key to key.
                for (int c = 0; c < 3; ++c) {
                    if (k > 0)
                        values[1][c] += 360.0 * std::round((previous[c] - values[1][c]) / 360.0);
                    previous[c] = values[1][c];
                }
                KTime time;
                time.SetSecondDouble(times[k]);
                for (int p = 0; p < 3; ++p)
                    for (int c = 0; c < 3; ++c) {
                        KFbxAnimCurve* curve = curves[p][c];
                        if (!curve) continue;
                        const int index = curve->KeyAddDefault(time);
                        if (index < 0) continue;
                        curve->KeySetValue(index, float(values[p][c]));
                        curve->KeySetInterpolation(index, KFCurveKeyAttribute::LINEAR);
                    }
            }
            for (auto& row : curves)
                for (KFbxAnimCurve* curve : row)
                    if (curve) curve->KeyModifyEnd();
        }
    }
    KTime start, stop;
    start.SetSecondDouble(first);
    stop.SetSecondDouble(last);
    KFbxTakeInfo take;
    take.mName = "Take 001";
    take.mLocalTimeSpan = KTimeSpan(start, stop);
    take.mReferenceTimeSpan = KTimeSpan(start, stop);
    stack->SetLocalTimeSpan(take.mLocalTimeSpan);
    stack->SetReferenceTimeSpan(take.mReferenceTimeSpan);
    const KString name("Take 001");
    scene.ActiveAnimStackName.Set(&name, eFbxKString);
    scene.SetTakeInfo(take);
}

}  // namespace QOR::Fbx

// The animation of the COLLADA reader. Channels that target the transform elements of nodes
// ("node/sid", "node/sid.X", "node/sid.ANGLE", "node/sid(3)") are gathered per node: the node's
// transform is sampled at every key time of its channels, its elements composed in document
// order, and kept as translation, rotation and scaling curves. Channels that target a camera's
// or light's parameter ("light/sid", "camera/sid") or a morph's weights ("weights(1)") become
// curves of their ColladaCurveTargets, key for key, with the samplers' LINEAR, STEP and BEZIER
// interpolations and tangents.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KTime.h"
#include "fbx/core/KTimeSpan.h"
#include "fbx/formats/collada/ColladaCurveTarget.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/ColladaTransformSteps.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;
using Key = KFCurveKeyAttribute;

namespace {

constexpr int MAX_ANIMATION_DEPTH = 64;
constexpr size_t MAX_KEYS = 100000;
// Parameters of cameras and lights are looked for this deep below their element.
constexpr int MAX_PARAMETER_DEPTH = 8;
// The child elements of an animation up to which its sampler and sources are looked for in
// turn rather than through an index of its ids.
constexpr int FEW_CHILDREN = 16;

// The value's position in its step for a member ("X", "ANGLE", "(3)", "(1)(2)"); -1 for
// none (the whole step), -2 for a member that is not understood.
int MemberIndex(const std::string& member) {
    if (member.empty()) return -1;
    static const struct {
        const char* name;
        int index;
    } NAMES[] = {{".X", 0}, {".Y", 1}, {".Z", 2}, {".ANGLE", 3}, {".W", 3},
                 {".R", 0}, {".G", 1}, {".B", 2}, {".A", 3}};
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

// The element below the node (itself included) whose "sid" is the sid.
xmlNodePtr FindBySid(xmlNodePtr node, const std::string& sid, int depth) {
    if (!node || depth > MAX_PARAMETER_DEPTH) return nullptr;
    if (node->type == XML_ELEMENT_NODE && Dom::GetAttributeText(node, "sid") == sid) return node;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (xmlNodePtr found =
                child->type == XML_ELEMENT_NODE ? FindBySid(child, sid, depth + 1) : nullptr)
            return found;
    return nullptr;
}

// Whether a curve node of the layer animates the property.
bool AnimatedOnLayer(const KFbxProperty& property, const KFbxAnimLayer* layer) {
    const int count = property.GetSrcObjectCount(KFbxAnimCurveNode::ClassId);
    for (int i = 0; i < count; ++i)
        if (layer->IsMember(property.GetSrcObject(KFbxAnimCurveNode::ClassId, i))) return true;
    return false;
}

// The curves of the X, Y and Z channels of a transform property on the layer, made when
// missing. A property that no curve node of the layer animates yet gets its node and then a
// curve per channel, without looking the node up again for each channel.
void TransformCurves(KFbxProperty& property, KFbxAnimLayer* layer, KFbxAnimCurve* curves[3]) {
    static const char* const AXES[] = {"X", "Y", "Z"};
    if (AnimatedOnLayer(property, layer)) {
        for (int c = 0; c < 3; ++c) curves[c] = property.GetCurveForChannel(layer, AXES[c], true);
        return;
    }
    KFbxAnimCurveNode* node = property.IsValid() ? layer->CreateCurveNode(property) : nullptr;
    if (!node) return;
    // The first channel of each axis name, all three from one walk of the node's channels. The
    // node is the property's own (named after it), so each curve goes on the channel found
    // and takes its value as the default.
    KFbxProperty channels[3];
    for (KFbxProperty channel = node->FindProperty("d").GetChild(); channel.IsValid();
         channel = channel.GetSibling()) {
        const char* channelName = channel.GetNameRaw();
        for (int c = 0; c < 3 && channelName; ++c)
            if (!channels[c].IsValid() && std::strcmp(channelName, AXES[c]) == 0)
                channels[c] = channel;
    }
    for (int c = 0; c < 3; ++c)
        if (channels[c].IsValid()) curves[c] = node->CreateChannelCurve(channels[c], channels[c]);
}

// The flag word of a new (cubic) key whose interpolation is then set: leaving cubic changes
// only the interpolation bits.
uint32_t WithInterpolation(uint32_t flags, uint32_t interpolation) {
    return (flags & ~Key::INTERPOLATION) | (interpolation & Key::INTERPOLATION);
}

// The flag word of a key whose tangent mode is then set: an auto tangent of a cubic key has a
// plain slope.
uint32_t WithTangentMode(uint32_t flags, uint32_t mode) {
    uint32_t tangent = mode & Key::TANGENT_BYTE;
    if ((flags & Key::INTERPOLATION) == Key::CUBIC && (mode & Key::AUTO))
        tangent |= Key::PLAIN_SLOPE;
    return (flags & ~Key::TANGENT_BYTE) | tangent;
}

// Adds the keys to the curve in one modification block: appended at once when their times
// rise after the curve's last key, else each in turn (keys at one time replace each other).
void AddKeys(KFCurve& curve, const KFCurveKeyInfo* keys, size_t count) {
    if (curve.KeyAppend(keys, int(count))) return;
    curve.KeyModifyBegin();
    int hint = 0;
    for (size_t k = 0; k < count; ++k) curve.KeyAdd(keys[k].mTime, keys[k], &hint);
    curve.KeyModifyEnd();
}

}  // namespace

// The interpolation of a key's segment: the names of "INTERPOLATION", LINEAR without them.
constexpr uint8_t SEGMENT_LINEAR = 0;
constexpr uint8_t SEGMENT_STEP = 1;
constexpr uint8_t SEGMENT_BEZIER = 2;

bool KFbxReaderCollada::ReadSampler(xmlNodePtr animation, xmlNodePtr channel, Sampler& sampler) {
    // The sampler and its sources are children of the animation, found by id: among a few
    // children (an animation of one channel) in turn, else in the animation's index.
    int children = 0;
    for (xmlNodePtr child = animation->children; child && children <= FEW_CHILDREN;
         child = child->next)
        children += child->type == XML_ELEMENT_NODE;
    const IdMap* const ids = children > FEW_CHILDREN ? &AnimationIds(animation) : nullptr;
    std::string idText;
    // A reference is "#" and the id; one without "#" is the id. The first child of the id is
    // the one meant, channels aside.
    auto child = [&](std::string_view reference) -> xmlNodePtr {
        const size_t hash = reference.find('#');
        const std::string_view id =
            hash == std::string_view::npos ? reference : reference.substr(hash + 1);
        if (ids) return Find(*ids, id);
        if (id.empty()) return nullptr;
        for (xmlNodePtr child = animation->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && !Named(child, "channel") &&
                Dom::GetAttributeView(child, "id", idText) == id)
                return child;
        return nullptr;
    };
    std::string sourceText, semanticText, refText;
    xmlNodePtr element = child(Dom::GetAttributeView(channel, "source", sourceText));
    if (!element) return false;
    KBaseArray<double> times, values, in, out;
    for (xmlNodePtr input = element->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const std::string_view semantic = Dom::GetAttributeView(input, "semantic", semanticText);
        const std::string_view ref = Dom::GetAttributeView(input, "source", refText);
        xmlNodePtr data = child(ref);
        bool read = true;
        if (semantic == "INPUT") {
            read = Dom::ReadSourceFloats(data, times);
        } else if (semantic == "OUTPUT") {
            read = Dom::ReadSourceFloats(data, values);
        } else if (semantic == "IN_TANGENT") {
            read = Dom::ReadSourceFloats(data, in);
        } else if (semantic == "OUT_TANGENT") {
            read = Dom::ReadSourceFloats(data, out);
        } else if (semantic == "INTERPOLATION") {
            std::vector<std::string> names;
            read = Dom::ReadSourceNames(data, names);
            for (const std::string& name : names) {
                uint8_t kind = SEGMENT_BEZIER;
                if (name == "LINEAR")
                    kind = SEGMENT_LINEAR;
                else if (name == "STEP")
                    kind = SEGMENT_STEP;
                else if (name != "BEZIER")
                    WarnOnce("interpolation " + name,
                             "This interpolation type is not supported: " + name +
                                 " It will be interpreted as BEZIER.");
                sampler.kinds.push_back(kind);
            }
        } else {
            WarnOnce("source " + std::string(semantic),
                     "Unknown animation source: " + std::string(semantic));
        }
        if (!read) {
            Warn("Failed to read array in <source>: " + std::string(ref));
            return false;
        }
    }
    const auto append = [](std::vector<double>& to, const KBaseArray<double>& from) {
        if (const double* items = from.GetArray())
            to.insert(to.end(), items, items + from.GetCount());
    };
    append(sampler.times, times);
    append(sampler.values, values);
    append(sampler.in, in);
    append(sampler.out, out);
    if (sampler.times.empty() || sampler.times.size() > MAX_KEYS ||
        sampler.values.size() % sampler.times.size() != 0)
        return false;
    sampler.stride = int(sampler.values.size() / sampler.times.size());
    // Tangents are offsets from the value (one number per value) or control points (time and
    // value per value).
    const size_t count = sampler.values.size();
    sampler.tangentWidth =
        sampler.in.size() == 2 * count || sampler.out.size() == 2 * count ? 2 : 1;
    if (!std::is_sorted(sampler.times.begin(), sampler.times.end())) {
        Warn("The key times of " + Dom::GetAttributeText(channel, "target") +
             " are not in order; it is left out.");
        return false;
    }
    return true;
}

const KFbxReaderCollada::IdMap& KFbxReaderCollada::AnimationIds(xmlNodePtr animation) {
    const auto [found, added] = mAnimationIdMaps.try_emplace(animation);
    if (added)
        for (xmlNodePtr child = animation->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && !Named(child, "channel"))
                if (std::string id = Dom::GetAttributeText(child, "id"); !id.empty())
                    found->second.emplace(std::move(id), child);
    return found->second;
}

const KFbxReaderCollada::Sampler* KFbxReaderCollada::GetSampler(xmlNodePtr animation,
                                                                xmlNodePtr channel) {
    if (const auto found = mSamplers.find(channel); found != mSamplers.end()) return &found->second;
    // A sampler that gives no keys is not kept, so that each take that plays it warns again.
    Sampler sampler;
    if (!ReadSampler(animation, channel, sampler)) return nullptr;
    return &mSamplers.emplace(channel, std::move(sampler)).first->second;
}

int KFbxReaderCollada::Sampler::Kind(size_t key, int value) const {
    // One name a value of each key, or one a key for all of its values.
    const size_t at = kinds.size() == times.size() ? key : key * size_t(stride) + size_t(value);
    return at < kinds.size() ? kinds[at] : SEGMENT_LINEAR;
}

// The control value one third along the segment out of (out = true) or into the key.
double KFbxReaderCollada::Sampler::Control(size_t key, int value, bool outgoing) const {
    const size_t at = key * size_t(stride) + size_t(value);
    const std::vector<double>& tangents = outgoing ? out : in;
    const double v = values[at];
    if (tangentWidth == 2) return 2 * at + 1 < tangents.size() ? tangents[2 * at + 1] : v;
    return at < tangents.size() ? (outgoing ? v + tangents[at] : v - tangents[at]) : v;
}

size_t KFbxReaderCollada::Sampler::Locate(double time, size_t from) const {
    size_t next = from;
    while (next < times.size() && !(time < times[next])) ++next;
    return next;
}

void KFbxReaderCollada::Sampler::Evaluate(double time, size_t next, int count, double* out) const {
    const size_t width = size_t(stride);
    if (next == 0) {
        std::copy(values.begin(), values.begin() + count, out);
        return;
    }
    const size_t i = next - 1;
    const double* const v0 = values.data() + i * width;
    if (next == times.size()) {
        std::copy(v0, v0 + count, out);
        return;
    }
    const double t0 = times[i], t1 = times[i + 1];
    const double* const v1 = v0 + width;
    if (!(t1 > t0)) {
        std::copy(v1, v1 + count, out);
        return;
    }
    const double s = (time - t0) / (t1 - t0);
    for (int value = 0; value < count; ++value) {
        switch (Kind(i, value)) {
            case SEGMENT_STEP:
                out[value] = v0[value];
                break;
            case SEGMENT_BEZIER: {
                const double p1 = Control(i, value, true), p2 = Control(i + 1, value, false);
                const double r = 1.0 - s;
                out[value] = r * r * r * v0[value] + 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 +
                             s * s * s * v1[value];
                break;
            }
            default:
                out[value] = v0[value] + (v1[value] - v0[value]) * s;
                break;
        }
    }
}

void KFbxReaderCollada::ReadTransformChannel(xmlNodePtr animation, xmlNodePtr channelElement,
                                             xmlNodePtr element, const std::string& target,
                                             const std::string& path) {
    const size_t memberStart = path.find_first_of(".(");
    const std::string sid = path.substr(0, memberStart);
    const int member =
        MemberIndex(memberStart == std::string::npos ? "" : path.substr(memberStart));
    size_t step = 0;
    int count = 0;
    if (!ColladaTransformSteps::FindStep(element, sid.c_str(), step, count) || member == -2 ||
        member >= count) {
        WarnOnce("channel " + path, "Animation target not supported: " + target);
        return;
    }
    const Channel channel{step, member, GetSampler(animation, channelElement)};
    const int width = member >= 0 ? 1 : count;
    if (!channel.sampler || channel.sampler->stride < width) {
        Warn("The sampler of " + target + " does not give its values; it is left out.");
        return;
    }
    auto& channels = mChannels[element];
    if (channels.empty()) mChannelOrder.push_back(element);
    channels.push_back(channel);
}

std::vector<std::pair<int, ColladaCurveTarget>> KFbxReaderCollada::ParameterTargets(
    const std::string& id, const std::string& path, double& scale, int& columns) {
    std::vector<std::pair<int, ColladaCurveTarget>> targets;
    const size_t memberStart = path.find_first_of(".(");
    const std::string sid = path.substr(0, memberStart);
    const int member =
        MemberIndex(memberStart == std::string::npos ? "" : path.substr(memberStart));
    xmlNodePtr owner = Find(mCameras, id);
    if (!owner) owner = Find(mLights, id);
    xmlNodePtr parameter = FindBySid(owner, sid, 0);
    if (!parameter || member == -2) {
        WarnOnce("channel " + id + "/" + path, "Unknown animation channel: " + id + "/" + path);
        return targets;
    }
    const std::string kind = (const char*)parameter->name;
    const auto instances = mAttributeInstances.find(id);
    static const std::vector<KFbxObject*> NONE;
    const std::vector<KFbxObject*>& objects =
        instances == mAttributeInstances.end() ? NONE : instances->second;
    columns = 1;
    for (KFbxObject* object : objects) {
        auto* light = dynamic_cast<KFbxLight*>(object);
        auto* camera = dynamic_cast<KFbxCamera*>(object);
        if (kind == "color" && light) {
            columns = member >= 0 ? 1 : 3;
            for (int c = 0; c < 3; ++c)
                if (member < 0 || member == c)
                    targets.push_back({member < 0 ? c : 0, {light, "Color", c}});
        } else if (kind == "intensity" && light) {
            scale = 100.0;
            targets.push_back({0, {light, "Intensity", -1}});
        } else if (kind == "falloff_angle" && light) {
            targets.push_back({0, {light, "Cone angle", -1}});
        } else if ((kind == "xfov" || kind == "yfov") && camera) {
            targets.push_back({0, {camera, "FieldOfView", -1}});
        } else if (light || camera) {
            WarnOnce("kind " + kind,
                     "Unknown animation channel: " + kind + ". This animation will be lost.");
            break;
        }
    }
    return targets;
}

std::vector<std::pair<int, ColladaCurveTarget>> KFbxReaderCollada::MorphTargets(
    const std::string& target, int& columns) {
    std::vector<std::pair<int, ColladaCurveTarget>> targets;
    const size_t memberStart = target.find_first_of(".(");
    const auto shapes = mMorphShapes.find(target.substr(0, memberStart));
    // A weight is addressed by its index, "(1)", or by its channel name, "(Weight1)".
    std::string memberText = memberStart == std::string::npos ? "" : target.substr(memberStart);
    if (memberText.rfind("(Weight", 0) == 0) memberText.erase(1, 6);
    const int member = MemberIndex(memberText);
    if (shapes == mMorphShapes.end() || member == -2) {
        WarnOnce("shape " + target, "Shape not found for animation: " + target);
        return targets;
    }
    columns = 1;
    for (const MorphShape& shape : shapes->second) {
        if (member < 0) columns = std::max(columns, shape.target + 1);
        if (member >= 0 && shape.target != member) continue;
        const char* name = shape.geometry->GetShapeName(shape.shape);
        if (name) targets.push_back({member >= 0 ? 0 : shape.target, {shape.geometry, name, -1}});
    }
    return targets;
}

void KFbxReaderCollada::ReadCurveChannel(xmlNodePtr animation, xmlNodePtr channelElement,
                                         const std::string& target) {
    const size_t slash = target.find('/');
    double scale = 1.0;
    int columns = 1;
    const std::vector<std::pair<int, ColladaCurveTarget>> targets =
        slash == std::string::npos
            ? (scale = 100.0, MorphTargets(target, columns))
            : ParameterTargets(target.substr(0, slash), target.substr(slash + 1), scale, columns);
    if (targets.empty()) return;
    const Sampler* const read = GetSampler(animation, channelElement);
    if (!read) {
        Warn("The sampler of " + target + " does not give its values; it is left out.");
        return;
    }
    const Sampler& sampler = *read;
    if (sampler.stride != columns)
        Warn("Number of outputs (" + std::to_string(sampler.values.size()) +
             ") not the number expected (" + std::to_string(sampler.times.size() * columns) +
             ") for " + target + ".");
    const size_t keys = sampler.times.size();
    for (const auto& entry : targets) {
        const int column = entry.first;
        const ColladaCurveTarget& curveTarget = entry.second;
        if (column >= sampler.stride) continue;
        KFbxAnimCurve* curve = curveTarget.GetCurve(mLayer);
        if (!curve) continue;
        KFCurve* function = curve->GetHeldKFCurve();
        if (!function) continue;
        const bool tangents = !sampler.in.empty() || !sampler.out.empty();
        std::vector<KFCurveKeyInfo> added(keys, KFbxAnimCurveKey::DefaultInfo(KTime()));
        for (size_t k = 0; k < keys; ++k) {
            KFCurveKeyInfo& key = added[k];
            key.mTime.SetSecondDouble(sampler.times[k]);
            const size_t at = k * size_t(sampler.stride) + size_t(column);
            key.mValue = float(sampler.values[at] * scale);
            const int kind = sampler.Kind(k, column);
            key.mFlags = WithTangentMode(
                WithInterpolation(key.mFlags, kind == SEGMENT_STEP     ? Key::CONSTANT
                                              : kind == SEGMENT_BEZIER ? Key::CUBIC
                                                                       : Key::LINEAR),
                kind == SEGMENT_BEZIER && tangents ? Key::USER : Key::AUTO);
        }
        curve->KeyModifyBegin();
        const int before = function->KeyGetCount();
        std::vector<int> indices(keys, -1);
        if (function->KeyAppend(added.data(), int(keys))) {
            for (size_t k = 0; k < keys; ++k) indices[k] = before + int(k);
        } else {
            int hint = 0;
            for (size_t k = 0; k < keys; ++k)
                indices[k] = function->KeyAdd(added[k].mTime, added[k], &hint);
        }
        // The tangents once every key is there: slopes toward the control values, a third of
        // the segment away (or at the control points' own times).
        for (size_t k = 0; k < keys && tangents; ++k) {
            const int index = indices[k];
            if (index < 0 || sampler.Kind(k, column) != SEGMENT_BEZIER) continue;
            const size_t at = k * size_t(sampler.stride) + size_t(column);
            auto slope = [&](size_t other, bool outgoing) {
                const double control = sampler.Control(k, column, outgoing);
                double dt = (sampler.times[other] - sampler.times[k]) / 3.0;
                if (sampler.tangentWidth == 2) {
                    const std::vector<double>& list = outgoing ? sampler.out : sampler.in;
                    if (2 * at < list.size()) dt = list[2 * at] - sampler.times[k];
                }
                return dt != 0.0 ? scale * (control - sampler.values[at]) / dt : 0.0;
            };
            if (k > 0) curve->KeySetLeftDerivative(index, float(slope(k - 1, false)));
            if (k + 1 < keys) {
                curve->KeySetRightDerivative(index, float(slope(k + 1, true)));
                if (k > 0 &&
                    !(curve->KeyGetLeftDerivative(index) == curve->KeyGetRightDerivative(index)))
                    curve->KeySetBreak(index, true);
            }
        }
        curve->KeyModifyEnd();
    }
    Span(sampler.times.front(), sampler.times.back());
}

void KFbxReaderCollada::Span(double first, double last) {
    mFirst = mAnyKey ? std::min(mFirst, first) : first;
    mLast = mAnyKey ? std::max(mLast, last) : last;
    mAnyKey = true;
}

void KFbxReaderCollada::ReadAnimation(xmlNodePtr animation, int depth) {
    if (depth >= MAX_ANIMATION_DEPTH) return;
    for (xmlNodePtr child = animation->children; child; child = child->next) {
        if (Named(child, "animation")) {
            ReadAnimation(child, depth + 1);
            continue;
        }
        if (!Named(child, "channel")) continue;
        const std::string target = Dom::GetAttributeText(child, "target");
        const size_t slash = target.find('/');
        const auto instances = slash == std::string::npos
                                   ? mNodeInstances.end()
                                   : mNodeInstances.find(target.substr(0, slash));
        if (instances != mNodeInstances.end() && !instances->second.empty()) {
            ReadTransformChannel(animation, child, instances->second.front().first, target,
                                 target.substr(slash + 1));
        } else if (slash == std::string::npos ||
                   Find(mCameras, std::string_view(target).substr(0, slash)) ||
                   Find(mLights, std::string_view(target).substr(0, slash))) {
            ReadCurveChannel(animation, child, target);
        } else {
            WarnOnce("target " + target.substr(0, slash),
                     "Node channel not found for animation: " + target);
        }
    }
    // Its channels' samplers are kept: a later take indexes it again only for a sampler that
    // gave no keys.
    mAnimationIdMaps.erase(animation);
}

void KFbxReaderCollada::BuildAnimation(KFbxScene& scene) {
    // The take of all animations is there without animation too, spanning no time.
    std::vector<xmlNodePtr> animations;
    IdMap byId;
    for (xmlNodePtr library : mAnimationLibraries)
        for (xmlNodePtr child = library->children; child; child = child->next)
            if (Named(child, "animation")) {
                animations.push_back(child);
                byId.emplace(Dom::GetAttributeText(child, "id"), child);
            }
    BuildTake(scene, "Take 001", animations, nullptr);
    // Each clip is a take of its own animations, over its start and end when it gives them.
    for (xmlNodePtr library : mAnimationClipLibraries)
        for (xmlNodePtr clip = library->children; clip; clip = clip->next) {
            if (!Named(clip, "animation_clip")) continue;
            KString name = Dom::GetAttribute(clip, "name");
            if (name.IsEmpty()) name = Dom::GetAttribute(clip, "id");
            std::vector<xmlNodePtr> instanced;
            for (xmlNodePtr child = clip->children; child; child = child->next) {
                if (!Named(child, "instance_animation")) continue;
                if (xmlNodePtr animation = Find(byId, Dom::GetUrl(child).id))
                    instanced.push_back(animation);
                else
                    Warn("Animation not found for clip " + Text(name) + ": " +
                         Text(Dom::GetUrl(child).url));
            }
            if (name.IsEmpty() || scene.GetTakeInfo(name)) {
                Warn("A clip without a name of its own is left out.");
                continue;
            }
            BuildTake(scene, name, instanced, clip);
        }
    // The keys are in the curves now.
    mChannels.clear();
    mChannelOrder.clear();
    mSamplers.clear();
    mAnimationIdMaps.clear();
    const KString active("Take 001");
    scene.ActiveAnimStackName.Set(&active, eFbxKString);
}

void KFbxReaderCollada::BuildTake(KFbxScene& scene, const KString& name,
                                  const std::vector<xmlNodePtr>& animations, xmlNodePtr clip) {
    mChannels.clear();
    mChannelOrder.clear();
    mFirst = mLast = 0.0;
    mAnyKey = false;
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(&scene, name.GetBuffer());
    KFbxAnimLayer* layer = stack ? KFbxAnimLayer::CreateInContainer(stack, "Layer0") : nullptr;
    if (!layer) return;
    mLayer = layer;
    for (xmlNodePtr animation : animations) ReadAnimation(animation, 0);
    std::vector<KFCurveKeyInfo> keys, timed;
    std::vector<float> values;
    std::vector<size_t> places;
    for (xmlNodePtr element : mChannelOrder) {
        const std::vector<Channel>& channels = mChannels[element];
        std::vector<double> times;
        for (const Channel& channel : channels)
            times.insert(times.end(), channel.sampler->times.begin(), channel.sampler->times.end());
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.size() > MAX_KEYS) {
            Warn("An animated node with more than 100000 key times keeps the first of them.");
            times.resize(MAX_KEYS);
        }
        Span(times.front(), times.back());
        // The keys of the node's transform, the same for each of its instances: a key at each
        // time with its interpolation (cubic where a channel's segment is BEZIER, constant where
        // every channel steps, linear otherwise) and, in values, the nine values of its
        // translation, rotation and scaling (curve p, c at 3p + c).
        const size_t count = times.size();
        const KFCurveKeyInfo base = KFbxAnimCurveKey::DefaultInfo(KTime());
        timed.clear();
        values.resize(9 * count);
        ColladaTransformSteps steps(element);
        double previous[3] = {0.0, 0.0, 0.0};
        // Each channel's position among its keys: the times rise, so it only moves on.
        places.assign(channels.size(), 0);
        for (size_t k = 0; k < count; ++k) {
            bool bezier = false, stepping = true;
            for (size_t c = 0; c < channels.size(); ++c) {
                const Channel& channel = channels[c];
                ColladaTransformSteps::Step& step = steps.GetSteps()[channel.step];
                const Sampler& sampler = *channel.sampler;
                const size_t next = places[c] = sampler.Locate(times[k], places[c]);
                const int kind = next == 0 || next == sampler.times.size()
                                     ? SEGMENT_STEP
                                     : sampler.Kind(next - 1, std::max(channel.member, 0));
                bezier = bezier || kind == SEGMENT_BEZIER;
                stepping = stepping && kind == SEGMENT_STEP;
                // A member takes the sampler's first value, a whole step its first values.
                if (channel.member >= 0)
                    sampler.Evaluate(times[k], next, 1, step.values + channel.member);
                else
                    sampler.Evaluate(times[k], next, step.count, step.values);
            }
            const KFbxMatrix matrix = steps.Compose();
            KFbxVector4 transform[3] = {matrix.GetTranslation(), matrix.GetRotation(),
                                        matrix.GetScaling()};
            // Rotations stay continuous from key to key.
            for (int c = 0; c < 3; ++c) {
                if (k > 0)
                    transform[1][c] += 360.0 * std::round((previous[c] - transform[1][c]) / 360.0);
                previous[c] = transform[1][c];
            }
            for (int p = 0; p < 3; ++p)
                for (int c = 0; c < 3; ++c)
                    values[9 * k + size_t(3 * p + c)] = float(transform[p][c]);
            KFCurveKeyInfo& key = timed.emplace_back(base);
            key.mTime.SetSecondDouble(times[k]);
            key.mFlags = WithInterpolation(key.mFlags, bezier     ? Key::CUBIC
                                                       : stepping ? Key::CONSTANT
                                                                  : Key::LINEAR);
        }
        for (const auto& [unused, node] : mNodeInstances[Dom::GetAttributeText(element, "id")]) {
            if (!node) continue;
            KFbxProperty* properties[] = {&node->LclTranslation, &node->LclRotation,
                                          &node->LclScaling};
            KFbxAnimCurve* curves[3][3] = {};
            for (int p = 0; p < 3; ++p) TransformCurves(*properties[p], layer, curves[p]);
            // Each curve's keys are appended to its function curve at once.
            for (int p = 0; p < 3; ++p)
                for (int c = 0; c < 3; ++c) {
                    KFCurve* function = curves[p][c] ? curves[p][c]->GetHeldKFCurve() : nullptr;
                    if (!function) continue;
                    keys.assign(timed.begin(), timed.end());
                    for (size_t k = 0; k < count; ++k)
                        keys[k].mValue = values[9 * k + size_t(3 * p + c)];
                    AddKeys(*function, keys.data(), count);
                }
        }
    }
    double first = mAnyKey ? mFirst : 0.0, last = mAnyKey ? mLast : 0.0;
    if (clip) {
        const auto time = [](xmlNodePtr element, const char* attribute, double fallback) {
            const KString text = Dom::GetAttribute(element, attribute);
            const char* cursor = text.GetBuffer();
            const double value = text.IsEmpty() ? fallback : Dom::ParseFloat(cursor);
            return std::isfinite(value) ? value : fallback;
        };
        first = time(clip, "start", first);
        last = std::max(first, time(clip, "end", last));
    }
    KTime start, stop;
    start.SetSecondDouble(first);
    stop.SetSecondDouble(last);
    KFbxTakeInfo take;
    take.mName = name;
    take.mLocalTimeSpan = KTimeSpan(start, stop);
    take.mReferenceTimeSpan = KTimeSpan(start, stop);
    stack->SetLocalTimeSpan(take.mLocalTimeSpan);
    stack->SetReferenceTimeSpan(take.mReferenceTimeSpan);
    scene.SetTakeInfo(take);
}

}  // namespace QOR::Fbx

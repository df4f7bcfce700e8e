/*
 * Builds, evaluates and mirrors the channels that animate one property: each channel is a child of
 * the compound "d", and its curves are connected to it as sources. Typed creation copies the
 * property's current numbers into new channels, and curve creation later uses such a number as the
 * curve's default. Evaluation walks the channels in sibling order and takes the first curve, or
 * the stored value where there is none. The legacy mirror tree is rebuilt from the same channels,
 * with flags telling which function curves belong to it. Evaluation hints, ownership flags and
 * mirror leaves are matched to channels by position alone, so channel order ties them together.
 */
#include "fbx/animation/KFbxAnimCurveNode.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Sub-nodes are searched at most this deep (connections could form a cycle).
constexpr int MAX_SUB_NODE_DEPTH = 64;

// Name i stands for matrix element (i / 4, i % 4): i = 11 is "B", element (2, 3).
const char* const MATRIX_CHANNELS[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                         "8", "9", "A", "B", "C", "D", "E", "F"};
// Read only as far as the channel count goes: a two-component property uses X and Y, a
// three-component one X to Z.
const char* const VECTOR_CHANNELS[4] = {"X", "Y", "Z", "W"};

// The curves among a channel's sources are walked on the channel's own point: the view by
// class that a question would make stays with the channel for its life, for a look or two.
// Returns the index-th curve, or NULL with the count of curves in count.
KFbxAnimCurve* WalkCurves(const KFbxProperty& channel, int index, int& count) {
    // With index -1 no curve matches, so the walk runs to the end and count is the total. On a hit
    // the walk stops early and count is index + 1: asking for curve 0 leaves 1, however many
    // curves follow.
    count = 0;
    const KFbxConnectionPoint* point = channel.IsValid() ? channel.GetConnectionPoint() : nullptr;
    const int sources = point ? point->GetSrcCount() : 0;
    for (int i = 0; i < sources; ++i) {
        const KFbxProperty from = KFbxProperty::FromConnectionPoint(point->GetSrc(i));
        // Id 0 is an object's root property. A connection that comes from some other property of a
        // curve does not make that curve a source of the channel.
        if (from.GetId() != 0 || !from.GetPage()) continue;
        KFbxObject* source = from.GetFbxObject();
        if (!source || !source->IsRuntimeKindOf(KFbxAnimCurve::ClassId)) continue;
        if (count++ == index) return static_cast<KFbxAnimCurve*>(source);
    }
    return nullptr;
}

// The property's value as a number, 0 when it has none.
double ChannelNumber(const KFbxProperty& property) {
    double value = 0.0;
    // Set to 0 again on failure, so the result does not depend on what a failed Get left in the
    // variable.
    if (!property.IsValid() || !property.Get(&value, eFbxNumber)) value = 0.0;
    return value;
}

// A new curve (in the scene when there is one) connected to the channel, its default the
// number defaultOf gives once it is connected. The curve was made as one: SetCurveDefault's
// check of its class is not needed.
template <typename DefaultOf>
KFbxAnimCurve* NewChannelCurve(KFbxSdkManager* manager, KFbxProperty& channel, KFbxScene* scene,
                               DefaultOf defaultOf) {
    KFbxAnimCurve* curve =
        scene ? KFbxAnimCurve::CreateInContainer(scene, "") : KFbxAnimCurve::Create(manager, "");
    if (!curve) return nullptr;
    channel.ConnectSrcObject(curve);
    // The number is narrowed to float. A curve that holds no function curve is still returned,
    // connected but without a default.
    if (KFCurve* function = curve->GetHeldKFCurve()) function->SetValue(float(defaultOf()));
    return curve;
}

// Evaluation, the time interval and the mirror all use this curve; further curves on a channel are
// listed and counted but do not affect its value.
KFbxAnimCurve* FirstCurve(const KFbxProperty& channel) {
    int count = 0;
    return WalkCurves(channel, 0, count);
}

// The name prefix of GetCurveNodeNamePrefix without a copy: "" for no name.
const char* NamePrefix(const char* name) {
    // The result is a literal or the name pointer itself, so it lives only as long as the caller's
    // name. Either way it is a whole terminated string.
    if (!name) return "";
    if (std::strcmp(name, "Lcl Translation") == 0) return "T";
    if (std::strcmp(name, "Lcl Rotation") == 0) return "R";
    if (std::strcmp(name, "Lcl Scaling") == 0) return "S";
    return name;
}

// Callers raise index from 0 until NULL comes back. The cast rests on the class id given in the
// question.
KFbxAnimCurveNode* SubNode(const KFbxAnimCurveNode& node, int index) {
    // A node without sources has no sub-node: asking by class would make and keep a view of
    // its connections only to find that out.
    const KFbxConnectionPoint* point = node.RootProperty.GetConnectionPoint();
    if (!point || point->GetSrcCount() == 0) return nullptr;
    return static_cast<KFbxAnimCurveNode*>(
        node.RootProperty.GetSrcObject(KFbxAnimCurveNode::ClassId, index));
}

// Only widens the range passed in: with start 10 and stop 20, a curve spanning 5 to 15 gives 5 to
// 20. To get the bare interval, a caller starts from an inverted range, as first and last do
// below. A channel without a curve, or whose curve reports no interval, leaves the range and the
// result alone.
bool IntervalOf(const KFbxAnimCurveNode& node, KTime& start, KTime& stop, int depth) {
    bool found = false;
    // The recursive call stands before "|| found" on purpose: the other way round, the first
    // sub-node that contributes would stop the later ones from being visited.
    if (depth < MAX_SUB_NODE_DEPTH)
        for (int i = 0; KFbxAnimCurveNode* sub = SubNode(node, i); ++i)
            found = IntervalOf(*sub, start, stop, depth + 1) || found;
    for (KFbxProperty channel = node.GetChannelsProperty().GetChild(); channel.IsValid();
         channel = channel.GetSibling()) {
        KFbxAnimCurve* curve = FirstCurve(channel);
        KTime first(KTime::INFINITE), last(KTime::MINUS_INFINITE);
        if (!curve || !curve->GetTimeInterval(first, last)) continue;
        if (first.Get() < start.Get()) start = first;
        if (last.Get() > stop.Get()) stop = last;
        found = true;
    }
    return found;
}

}  // namespace

KFbxAnimCurveNode* KFbxAnimCurveNode::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxAnimCurveNode>(manager, name);
}

KFbxObject* KFbxAnimCurveNode::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

bool KFbxAnimCurveNode::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    // Found or made here, "d" is what the first look-up by name would find.
    mChannelsProperty = KFbxProperty::Create(this, DTCompound, "d");
    return true;
}

void KFbxAnimCurveNode::Destruct(bool recursive, bool dependents) {
    mEvaluationHints.clear();
    // Must come before the base class takes the object down, because emptying the mirror walks the
    // channels and their connected curves to decide which function curves to detach.
    ReleaseKFCurveNode();
    KFbxObject::Destruct(recursive, dependents);
}

KFbxObject& KFbxAnimCurveNode::Copy(const KFbxObject& source) {
    // A source of another class changes nothing, not even the base part; the cast below depends on
    // this check.
    if (!IsSameClassAs(&source)) return *this;
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxAnimCurveNode&>(source);
    mComponentCount = other.mComponentCount;
    GetChannelsProperty().CopyValue(other.GetChannelsProperty());
    // Written straight to the member: an existing mirror gets the flag at its next rebuild. The
    // mirror pointer is not copied, since each node destroys its own tree and a shared one would
    // be destroyed twice.
    mQuaternionInterpolate = other.mQuaternionInterpolate;
    return *this;
}

KString KFbxAnimCurveNode::GetCurveNodeNamePrefix(const char* name) {
    if (!name) return KString();
    const KString text(name);
    if (text == "Lcl Translation") return KString("T");
    if (text == "Lcl Rotation") return KString("R");
    if (text == "Lcl Scaling") return KString("S");
    return text;
}

void KFbxAnimCurveNode::SetDataTypeFromProperty(const KFbxProperty& property) {
    // Reset first, so that a property of any other type ends as ePlain. Only the data type counts
    // here, while typed creation also looks at the name.
    mKind = ePlain;
    const KFbxDataType type = property.GetPropertyDataType();
    if (type == DTLclTranslation) mKind = eTranslation;
    if (type == DTLclRotation) mKind = eEulerRotation;
    if (type == DTLclQuaternion) mKind = eQuaternion;
    if (type == DTLclScaling) mKind = eScaling;
}

KFbxAnimCurveNode* KFbxAnimCurveNode::CreateTypedCurveNode(KFbxProperty& property,
                                                           KFbxScene* scene) {
    return MakeTypedCurveNode<false>(property, scene, nullptr, nullptr, nullptr);
}

KFbxAnimCurveNode* KFbxAnimCurveNode::CreateTypedCurveNode(KFbxProperty& property, KFbxScene* scene,
                                                           KFbxProperty* made, int* madeCount,
                                                           double* madeValues) {
    *madeCount = 0;
    return MakeTypedCurveNode<true>(property, scene, made, madeCount, madeValues);
}

// One body serves both public forms. With Report false the hand-back code is compiled out, so the
// NULL made and madeCount are not written through.
template <bool Report>
KFbxAnimCurveNode* KFbxAnimCurveNode::MakeTypedCurveNode(KFbxProperty& property, KFbxScene* scene,
                                                         KFbxProperty* made, int* madeCount,
                                                         double* madeValues) {
    if (!scene || !property.IsValid()) return nullptr;
    const KFbxDataType type = property.GetPropertyDataType();
    const int code = type.GetType();
    // Any type code not listed gets a single channel, which keeps the property's own data type
    // instead of becoming a number.
    const int channels = code == eFbxVector2   ? 2
                         : code == eFbxVector  ? 3
                         : code == eFbxVector4 ? 4
                         : code == eFbxMatrix  ? 16
                                               : 1;
    // Only an object's root property is named after something else (its object): the name of
    // any other is read where its definition keeps it, without a copy.
    KString rootName;
    // rootName is declared outside this condition because propertyName and name may point into its
    // buffer for the rest of the function.
    if (property.GetId() == 0) rootName = property.GetName();
    const char* propertyName = property.GetId() == 0 ? rootName.GetBuffer() : property.GetNameRaw();
    const std::string_view name = NamePrefix(propertyName);
    // name views a complete terminated string, so data() can be passed on as a C string; a view of
    // only part of a name could not.
    KFbxAnimCurveNode* node = Create(scene->GetSdkManager(), name.data());
    if (!node) return nullptr;
    // Type or name decides, in this order. A property of another type called "Lcl Scaling" has the
    // prefix "S" and becomes eScaling. The name tests for "T" and "R" come before the quaternion
    // type, so they win over it.
    if (type == DTLclTranslation || name == "T")
        node->mKind = eTranslation;
    else if (type == DTLclRotation || name == "R")
        node->mKind = eEulerRotation;
    else if (type == DTLclQuaternion)
        node->mKind = eQuaternion;
    else if (type == DTLclScaling || name == "S")
        node->mKind = eScaling;
    node->mComponentCount = uint8_t(channels);
    const KFbxProperty compound = node->GetChannelsProperty();
    const uint32_t flags = PropertyFlag::Animatable | PropertyFlag::Animated;
    if (channels == 1) {
        // The channel takes the full property name, not the prefix: a node named "T" for a
        // one-component "Lcl Translation" would hold a channel called "Lcl Translation".
        KFbxProperty channel = KFbxProperty::CreateChild(compound, type, propertyName, "", false);
        channel.ModifyFlag(flags, true);
        channel.CopyValue(property);
        if constexpr (Report) {
            made[0] = channel;
            *madeCount = 1;
        }
        return node;
    }
    // Zeroed so that components the property does not deliver end up as channels holding 0.
    double values[16] = {};
    if (channels == 16) {
        KFbxMatrix matrix;
        property.Get(&matrix, eFbxMatrix);
        for (int i = 0; i < 16; ++i) values[i] = matrix.Get(i / 4, i % 4);
    } else {
        property.Get(values, code);
    }
    for (int i = 0; i < channels; ++i) {
        KFbxProperty channel = KFbxProperty::CreateChild(
            compound, DTNumber, channels == 16 ? MATRIX_CHANNELS[i] : VECTOR_CHANNELS[i], "",
            false);
        channel.ModifyFlag(flags, true);
        // When the write fails, the number reported is read back from the channel, so madeValues
        // tells what the channel holds and not what was meant for it.
        const bool written = channel.Set(&values[i], eFbxNumber);
        if constexpr (Report) {
            made[i] = channel;
            if (madeValues) madeValues[i] = written ? values[i] : ChannelNumber(channel);
        }
    }
    if constexpr (Report) *madeCount = channels;
    return node;
}

// ----- Channels -----

KFbxProperty KFbxAnimCurveNode::GetChannelsProperty() const {
    // The cached handle is dropped when the root property has moved to another page or the handle
    // is no longer valid. While "d" does not exist the search is repeated on each call.
    if (mChannelsProperty.GetPage() != RootProperty.GetPage() || !mChannelsProperty.IsValid())
        mChannelsProperty = FindProperty("d");
    return mChannelsProperty;
}

KFbxProperty KFbxAnimCurveNode::GetChannel(int channel) const {
    if (channel < 0) return KFbxProperty();
    KFbxProperty child = GetChannelsProperty().GetChild();
    // Channel 2 is the first child plus two sibling steps. Running past the end stops on the
    // invalid handle, which is what the caller receives.
    for (int i = 0; i < channel && child.IsValid(); ++i) child = child.GetSibling();
    return child;
}

int KFbxAnimCurveNode::GetChannelsCount() const {
    int count = 0;
    for (KFbxProperty child = GetChannelsProperty().GetChild(); child.IsValid();
         child = child.GetSibling())
        ++count;
    return count;
}

int KFbxAnimCurveNode::GetChannelIndex(const char* channelName) const {
    // No name means the first channel. The 0 is returned even if the node has no channels, so the
    // index still has to be checked through GetChannel.
    if (!channelName || !channelName[0]) return 0;
    int index = 0;
    for (KFbxProperty child = GetChannelsProperty().GetChild(); child.IsValid();
         child = child.GetSibling(), ++index)
        if (const char* name = child.GetNameRaw(); name && std::strcmp(name, channelName) == 0)
            return index;
    return -1;
}

double KFbxAnimCurveNode::GetChannelValue(int channel, double defaultValue) const {
    const KFbxProperty property = GetChannel(channel);
    double value = defaultValue;
    // Returns defaultValue and not value, which a failed Get may have touched.
    if (!property.IsValid() || !property.Get(&value, eFbxNumber)) return defaultValue;
    return value;
}

void KFbxAnimCurveNode::SetChannelValue(int channel, double value) {
    KFbxProperty property = GetChannel(channel);
    if (property.IsValid()) property.Set(&value, eFbxNumber);
}

// ----- Curves -----

bool KFbxAnimCurveNode::ConnectToChannel(KFbxAnimCurve* curve, int channel, bool asFirst) {
    KFbxProperty property = GetChannel(channel);
    if (!property.IsValid() || !curve) return false;
    if (!asFirst) return property.ConnectSrcObject(curve);
    // New sources go to the end, so putting a curve first means taking every source off and
    // connecting them again behind it. With A and B connected and C new, the list goes from A, B
    // to empty, then C, then C, A, B. Sources that are not curves are moved as well.
    std::vector<KFbxObject*> earlier;
    while (property.GetSrcObjectCountAny() > 0) {
        KFbxObject* source = property.GetSrcObjectAny(0);
        // A source that cannot be disconnected would stay at index 0 and keep the loop running for
        // ever.
        if (!property.DisconnectSrcObject(source)) break;
        earlier.push_back(source);
    }
    const bool connected = property.ConnectSrcObject(curve);
    for (KFbxObject* source : earlier) property.ConnectSrcObject(source);
    return connected;
}

bool KFbxAnimCurveNode::DisconnectFromChannel(KFbxAnimCurve* curve, int channel) {
    // The range is checked here because the handle from GetChannel is used below without asking
    // whether it is valid.
    if (channel < 0 || channel >= GetChannelsCount() || !curve) return false;
    return GetChannel(channel).DisconnectSrcObject(curve);
}

int KFbxAnimCurveNode::GetCurveCount(int channel, const char* subNodeName) const {
    // The const_cast only lets the non-const search run; the node found is just read. A name that
    // matches nothing falls back to this node.
    const KFbxAnimCurveNode* node =
        subNodeName ? const_cast<KFbxAnimCurveNode*>(this)->FindSubNode(subNodeName) : nullptr;
    const KFbxProperty property = (node ? node : this)->GetChannel(channel);
    return GetChannelCurveCount(property);
}

KFbxAnimCurve* KFbxAnimCurveNode::GetCurve(int channel, int index, const char* subNodeName) const {
    const KFbxAnimCurveNode* node =
        subNodeName ? const_cast<KFbxAnimCurveNode*>(this)->FindSubNode(subNodeName) : nullptr;
    const KFbxProperty property = (node ? node : this)->GetChannel(channel);
    return GetChannelCurve(property, index);
}

KFbxAnimCurve* KFbxAnimCurveNode::GetChannelCurve(const KFbxProperty& channel, int index) {
    int count = 0;
    // A negative index is WalkCurves' counting mode and could only end in NULL after a full walk.
    return index < 0 ? nullptr : WalkCurves(channel, index, count);
}

int KFbxAnimCurveNode::GetChannelCurveCount(const KFbxProperty& channel) {
    int count = 0;
    WalkCurves(channel, -1, count);
    return count;
}

KFbxAnimCurve* KFbxAnimCurveNode::CreateCurve(const char* nodeName, int channel) {
    if (!nodeName || !nodeName[0]) return nullptr;
    // A name that matches no node creates nothing, whereas GetCurve falls back to this node in
    // that case.
    KFbxAnimCurveNode* node = FindSubNode(nodeName);
    if (!node || !GetSdkManager()) return nullptr;
    KFbxProperty property = node->GetChannel(channel);
    if (!property.IsValid()) return nullptr;
    // The default is this node's channel value, also when the curve went to a sub-node.
    return CreateChannelCurve(property, node != this ? GetChannel(channel) : property);
}

KFbxAnimCurve* KFbxAnimCurveNode::CreateChannelCurve(KFbxProperty& channel,
                                                     const KFbxProperty& valueOf,
                                                     KFbxScene* scene) {
    // The lambda refers to valueOf without copying it, which holds because NewChannelCurve calls
    // it before returning. It is called after the connection is made, so the value is read at that
    // point.
    return NewChannelCurve(GetSdkManager(), channel, scene,
                           [&valueOf] { return ChannelNumber(valueOf); });
}

KFbxAnimCurve* KFbxAnimCurveNode::CreateChannelCurveWithDefault(KFbxProperty& channel, double value,
                                                                KFbxScene* scene) {
    return NewChannelCurve(GetSdkManager(), channel, scene, [value] { return value; });
}

KFbxAnimCurve* KFbxAnimCurveNode::CreateCurveByName(const char* nodeName, const char* channelName) {
    // The name is looked up among this node's channels, but the index is then used on the node
    // found by nodeName, so both need their channels in the same order.
    const int channel = GetChannelIndex(channelName);
    return channel < 0 ? nullptr : CreateCurve(nodeName, channel);
}

KFbxAnimCurveNode* KFbxAnimCurveNode::FindSubNode(const char* name) {
    const char* prefix = NamePrefix(name);
    if (!prefix[0]) return nullptr;
    const char* own = GetName();
    // This tests whether the wanted prefix begins with the node's own name, not whether they are
    // equal. Node "T" answers to "Lcl Translation", which shortens to "T", and also to "Twist". A
    // node without a name answers to every non-empty name.
    if (std::string_view(prefix).starts_with(own ? own : "")) return this;
    return FindSubNodeRecursive(KString(prefix));
}

KFbxAnimCurveNode* KFbxAnimCurveNode::FindSubNodeRecursive(const KString& prefix) {
    std::vector<std::pair<KFbxAnimCurveNode*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        // Copied out and not bound by reference, because pop_back destroys the entry.
        auto [node, depth] = stack.back();
        stack.pop_back();
        std::vector<KFbxAnimCurveNode*> children;
        for (int i = 0; KFbxAnimCurveNode* sub = SubNode(*node, i); ++i) children.push_back(sub);
        // Depth first, sources in order.
        for (KFbxAnimCurveNode* sub : children)
            if (prefix == NamePrefix(sub->GetName())) return sub;
        // The starting node has depth 0, so nodes down to depth 63 are expanded. This bound is
        // also what ends the search when connections form a cycle.
        if (depth + 1 >= MAX_SUB_NODE_DEPTH) continue;
        // Pushed in reverse so that the first source is popped first. With children A and B, both
        // names are compared, then everything below A, then everything below B.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, depth + 1});
    }
    return nullptr;
}

bool KFbxAnimCurveNode::GetAnimationInterval(KTime& start, KTime& stop) const {
    return IntervalOf(*this, start, stop, 0);
}

KFbxProperty KFbxAnimCurveNode::FirstChannelToEvaluate() {
    // Sized once, while the list is still empty. Channels added afterwards have no slot, and
    // EvaluateChannel passes NULL as their hint.
    if (mEvaluationHints.empty()) mEvaluationHints.assign(size_t(GetChannelsCount()), 0);
    return GetChannelsProperty().GetChild();
}

double KFbxAnimCurveNode::EvaluateChannel(const KFbxProperty& channel, int index, KTime time) {
    if (KFbxAnimCurve* curve = FirstCurve(channel)) {
        // Each channel has its own slot, so curves evaluated in turn do not overwrite one
        // another's hint. The pointer goes into the vector and must not be kept beyond the call.
        int* hint =
            size_t(index) < mEvaluationHints.size() ? &mEvaluationHints[size_t(index)] : nullptr;
        return curve->Evaluate(time, hint);
    }
    double value = 0.0;
    channel.Get(&value, eFbxNumber);
    return value;
}

void KFbxAnimCurveNode::Evaluate(double* values, KTime time) {
    // Beyond NULL nothing is checked: the array needs room for GetChannelsCount() numbers, for
    // example 16 for a node made for a matrix.
    if (!values) return;
    int index = 0;
    for (KFbxProperty channel = FirstChannelToEvaluate(); channel.IsValid();
         channel = channel.GetSibling(), ++index)
        values[index] = EvaluateChannel(channel, index, time);
}

void KFbxAnimCurveNode::Evaluate(std::vector<double>& values, KTime time) {
    int index = 0;
    for (KFbxProperty channel = FirstChannelToEvaluate(); channel.IsValid();
         channel = channel.GetSibling(), ++index) {
        if (size_t(index) >= values.size()) values.resize(size_t(index) + 1);
        values[size_t(index)] = EvaluateChannel(channel, index, time);
    }
}

void KFbxAnimCurveNode::GetAllCurvesOfObject(KFbxObject* object, KFbxAnimStack* stack,
                                             std::vector<KFbxAnimCurve*>& curves) {
    // Returns before the clear, so with a NULL object or stack the caller's list keeps its earlier
    // contents. GetAllCurvesOfStack clears first and hands back an empty list.
    if (!object || !stack) return;
    curves.clear();
    // Paired with EndCreateOrFind after the loops. A return added in between would have to close
    // the pair itself.
    object->RootProperty.BeginCreateOrFind();
    for (int l = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(l); ++l) {
        for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property)) {
            KFbxAnimCurveNode* node = property.GetCurveNode(layer, false);
            if (!node) continue;
            for (int c = 0; c < node->GetChannelsCount(); ++c)
                for (int k = 0; k < node->GetCurveCount(c); ++k)
                    curves.push_back(node->GetCurve(c, k));
        }
    }
    object->RootProperty.EndCreateOrFind();
}

void KFbxAnimCurveNode::SetCurveDefault(KFbxObject* curve, double value) {
    auto* animCurve = KFbxCast<KFbxAnimCurve>(curve);
    if (KFCurve* function = animCurve ? animCurve->GetHeldKFCurve() : nullptr)
        function->SetValue(float(value));
}

void KFbxAnimCurveNode::SyncChannelsFromKFCurves() {
    const int channels = GetChannelsCount();
    for (int i = 0; i < channels; ++i) {
        KFbxAnimCurve* curve = FirstCurve(GetChannel(i));
        KFCurve* function = curve ? curve->GetHeldKFCurve() : nullptr;
        // The mirror is asked only when the channel has no curve object at all. A curve object
        // that holds no function curve leaves the channel's value as it is.
        if (!function && !curve && mMirror)
            if (KFCurveNode* child = mMirror->Get(i)) function = child->GetCurve();
        if (function) SetChannelValue(i, function->GetValue());
    }
}

void KFbxAnimCurveNode::SetQuaternionInterpolate(bool on) {
    // Kept here as well as in the mirror, so that a mirror made later starts with the same
    // setting.
    mQuaternionInterpolate = on;
    if (!mMirror) return;
    mMirror->SetQuaternionInterpolation(on);
}

KFCurveNode* KFbxAnimCurveNode::GetKFCurveNode(bool doNotCreate) {
    if (!mMirror && !doNotCreate) {
        const char* type = mKind == eTranslation                             ? "Translation"
                           : mKind == eEulerRotation || mKind == eQuaternion ? "Lcl Rotation"
                           : mKind == eScaling                               ? "Scaling"
                                                                             : "Number";
        mMirror = KFCurveNode::Create(GetName(), KDataType::Find(type), mKind, 0);
    }
    // Must run before mMirrorOwned is assigned again, because it reads the old flags to decide
    // what to detach. The root node is kept and refilled, so its pointer lasts until
    // ReleaseKFCurveNode, but leaves from an earlier call do not.
    ClearKFCurveNode();
    if (!mMirror) return nullptr;
    const int channels = GetChannelsCount();
    // All flags start at 0, which means not owned; curveOf sets one only where it had to make the
    // curve itself.
    mMirrorOwned.assign(size_t(std::max(channels, 0)), 0);
    // The channel's curve: its first curve object's, or a new one the mirror owns.
    auto curveOf = [&](int channel) {
        KFbxAnimCurve* object = FirstCurve(GetChannel(channel));
        KFCurve* curve = object ? object->GetKFCurve() : nullptr;
        if (!curve) {
            curve = KFCurve::Create();
            if (curve) mMirrorOwned[size_t(channel)] = 1;
        }
        // This also writes to the function curve of a real curve object, so building the mirror
        // replaces that curve's default with the channel's value. SyncChannelsFromKFCurves carries
        // values the other way.
        if (curve) curve->SetValue(float(GetChannelValue(channel, 0.0)));
        return curve;
    };
    if (channels == 1) {
        // A single channel gets no leaf: the curve sits on the root itself. ClearKFCurveNode
        // depends on this layout when it looks for the holder.
        mMirror->SetCurve(curveOf(0), false);
    } else {
        for (int i = 0; i < channels; ++i) {
            KFCurveNode* child = KFCurveNode::Create(GetChannel(i).GetName().GetBuffer(),
                                                     KDataType::Find("Number"), 0, 0);
            if (!child) continue;
            child->SetCurve(curveOf(i), false);
            mMirror->Add(child);
        }
    }
    mMirror->SetQuaternionInterpolation(mQuaternionInterpolate);
    return mMirror;
}

void KFbxAnimCurveNode::ClearKFCurveNode() {
    if (!mMirror) return;
    const int channels = GetChannelsCount();
    for (int j = 0; j < channels; ++j) {
        // Leaf j holds channel j's curve when the tree has leaves; otherwise the root holds the
        // curve of channel 0 and other channels have no holder.
        KFCurveNode* holder =
            mMirror->GetCount() > 0 ? mMirror->Get(j) : (j == 0 ? mMirror : nullptr);
        if (!holder) continue;
        KFbxAnimCurve* object = FirstCurve(GetChannel(j));
        const bool owned = size_t(j) < mMirrorOwned.size() && mMirrorOwned[size_t(j)];
        // Curves that must outlive the mirror are detached before Clear. A curve held by the
        // channel's curve object is detached whatever its flag says, and so is one whose flag is 0
        // or missing. What remains, flag 1 and not held by that object, goes with the tree.
        if ((object && object->GetHeldKFCurve() == holder->GetCurve()) || !owned)
            holder->SetCurve(nullptr, false);
    }
    mMirrorOwned.clear();
    mMirror->Clear();
}

void KFbxAnimCurveNode::ReleaseKFCurveNode() {
    // Needed before Destroy, so that function curves belonging to curve objects are no longer
    // attached when the tree goes.
    ClearKFCurveNode();
    KFCurveNode::Destroy(mMirror);
    mMirror = nullptr;
}

void KFbxAnimCurveNode::ReleaseMirrorCurve(int channel) {
    // Only the flag changes: the curve stays attached until the mirror is next emptied, and is
    // then detached instead of destroyed. From here on the caller has to look after it. An index
    // outside the last built mirror is ignored.
    if (channel >= 0 && size_t(channel) < mMirrorOwned.size()) mMirrorOwned[size_t(channel)] = 0;
}

void KFbxAnimCurveNode::GetAllCurvesOfStack(KFbxAnimStack* stack,
                                            std::vector<KFbxAnimCurve*>& curves) {
    curves.clear();
    if (!stack) return;
    for (int l = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(l); ++l) {
        // Visits only the curve nodes that are sources of the layer itself; it does not descend
        // into their sub-nodes.
        for (int n = 0; n < layer->RootProperty.GetSrcObjectCount(ClassId); ++n) {
            auto* node =
                static_cast<KFbxAnimCurveNode*>(layer->RootProperty.GetSrcObject(ClassId, n));
            for (int c = 0; c < node->GetChannelsCount(); ++c)
                for (int k = 0; k < node->GetCurveCount(c); ++k)
                    curves.push_back(node->GetCurve(c, k));
        }
    }
}

}  // namespace QOR::Fbx

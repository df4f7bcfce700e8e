/*
 * Answers questions about animation and flag overrides, swaps object-name prefixes and restores a
 * field file's creation context. Both animation questions go from a property to its first curve
 * node, then to curve 0 of a channel, and check that curve for keys. They do so inside a batch of
 * property look-ups on the object's root property, which a guard closes on each way out.
 */
#include "fbx/core/KFbxReaderWriterHelpers.h"

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

// The first curve node of an animatable property; NULL when it has none.
KFbxAnimCurveNode* FirstCurveNode(const KFbxProperty& property) {
    if (!property.IsValid() || !property.GetFlag(PropertyFlag::Animatable)) return nullptr;
    return KFbxCast<KFbxAnimCurveNode>(property.GetSrcObject(KFbxAnimCurveNode::ClassId, 0));
}

bool ChannelHasKeys(const KFbxAnimCurveNode* node, int channel) {
    const KFbxAnimCurve* curve = node->GetCurve(channel, 0, nullptr);
    return curve && curve->KeyGetCount() > 0;
}

}  // namespace

bool ObjectHasAnimation(KFbxObject* object) {
    if (!object) return false;
    const KFbxProperty root = object->RootProperty;
    // Opened by hand because the guard only closes; it must follow at once so that the early
    // return in the loop also ends the batch.
    root.BeginCreateOrFind();
    KFbxPropertyBatchGuard batch(root.GetPage());
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        const KFbxAnimCurveNode* node = FirstCurveNode(property);
        if (!node) continue;
        for (int channel = 0; channel < node->GetChannelsCount(); ++channel)
            if (ChannelHasKeys(node, channel)) return true;
    }
    return false;
}

bool PropertyChannelHasAnimation(KFbxObject* object, const char* propertyName,
                                 const char* channelName) {
    if (!object || !propertyName) return false;
    const KFbxProperty root = object->RootProperty;
    root.BeginCreateOrFind();
    KFbxPropertyBatchGuard batch(root.GetPage());
    // An unknown property name gives an invalid handle, which FirstCurveNode turns into NULL.
    const KFbxAnimCurveNode* node = FirstCurveNode(object->FindProperty(propertyName, true));
    if (!node) return false;
    const int channel = node->GetChannelIndex(channelName);
    return channel >= 0 && ChannelHasKeys(node, channel);
}

bool HasOverriddenFlags(const KFbxProperty& property) {
    for (uint32_t bit = 1; bit <= 0x4000; bit <<= 1)
        if (property.IsFlagOverridden(bit)) return true;
    return false;
}

KString ReplaceNamespacePrefix(const char* prefix, const char* name) {
    KString result(name);
    const int at = result.Find("::");
    if (at >= 0) result = result.Mid(at + 2);
    // The prefix must bring its own "::": "New::" with "Old::Arm" gives "New::Arm", and with
    // "A::B::C" gives "New::B::C". A name with nothing after its "::" stays empty and gets no
    // prefix.
    if (!result.IsEmpty() && prefix && *prefix) return KString(prefix) + result;
    return result;
}

FieldFileContextGuard::FieldFileContextGuard(KFbx* file)
    : mFile(file), mSavedContext(file ? file->GetCreationContext() : nullptr) {}

// The guard holds a plain pointer, so the file must outlive it.
FieldFileContextGuard::~FieldFileContextGuard() {
    if (mFile) mFile->SetCreationContext(mSavedContext);
}

}  // namespace QOR::Fbx

/*
 * Builds the members of stacks and layers on properties: two tables pair member handles with a
 * name, type and default, and CreateProperties fills the handles from them. Setters and getters
 * then read and write through these handles, so a time span exists only as two separate time
 * properties, and a layer's bypass setting as bits of one 64-bit number. Both ways to make a curve
 * node on a layer share one helper, which checks the property and the scene before it creates the
 * node and connects it to both.
 */
#include "fbx/animation/KFbxAnimStack.h"

#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace {

// A row ties a member to the name it is created under. A new stack property needs a row here as
// well as the member, or its handle is not filled by CreateProperties.
const KFbxPropertyRow<KFbxAnimStack> STACK_PROPERTIES[] = {
    {&KFbxAnimStack::Description, "Description", &DTString, DefaultString("")},
    {&KFbxAnimStack::LocalStart, "LocalStart", &DTTime, DefaultTime(0)},
    {&KFbxAnimStack::LocalStop, "LocalStop", &DTTime, DefaultTime(0)},
    {&KFbxAnimStack::ReferenceStart, "ReferenceStart", &DTTime, DefaultTime(0)},
    {&KFbxAnimStack::ReferenceStop, "ReferenceStop", &DTTime, DefaultTime(0)},
};

// BlendModeBypass has no row; KFbxAnimLayer::CreateProperties makes it by hand. Weight is the row
// that names its flags, which let the weight itself be animated.
const KFbxPropertyRow<KFbxAnimLayer> LAYER_PROPERTIES[] = {
    {&KFbxAnimLayer::Weight, "Weight", &DTNumber, DefaultNumber(100.0),
     PropertyFlag::Animatable | PropertyFlag::Animated},
    {&KFbxAnimLayer::Mute, "Mute", &DTBool, DefaultBool(false)},
    {&KFbxAnimLayer::Solo, "Solo", &DTBool, DefaultBool(false)},
    {&KFbxAnimLayer::Lock, "Lock", &DTBool, DefaultBool(false)},
    {&KFbxAnimLayer::Color, "Color", &DTColor, DefaultDouble3(0.8, 0.8, 0.8)},
    {&KFbxAnimLayer::BlendMode, "BlendMode", &DTEnum, DefaultEnum(0, nullptr)},
    {&KFbxAnimLayer::RotationAccumulationMode, "RotationAccumulationMode", &DTEnum,
     DefaultEnum(0, nullptr)},
    {&KFbxAnimLayer::ScaleAccumulationMode, "ScaleAccumulationMode", &DTEnum,
     DefaultEnum(0, nullptr)},
};

// The value goes by address with its type code, so eFbxTime has to match the KTime behind the
// pointer; GetTime relies on the same pairing.
void SetTime(KFbxProperty& property, KTime time) { property.Set(&time, eFbxTime); }

KTime GetTime(const KFbxProperty& property) {
    KTime time;
    property.Get(&time, eFbxTime);
    return time;
}

}  // namespace

// ----- Stack -----

KFbxAnimStack* KFbxAnimStack::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxAnimStack>(manager, name);
}

KFbxAnimStack* KFbxAnimStack::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxAnimStack>(container, name);
}

KFbxObject* KFbxAnimStack::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxAnimStack* KFbxAnimStack::CloneStack(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxAnimStack>(this, container, cloneType);
}

bool KFbxAnimStack::CreateProperties(bool forceSet) {
    KFbxCollection::CreateProperties(forceSet);
    KFbxInitProperties(this, STACK_PROPERTIES, forceSet);
    return true;
}

// Zeroing comes before the test for a take, so a null take leaves both spans running from 0 to 0.
void KFbxAnimStack::Reset(const KFbxTakeInfo* takeInfo) {
    const KString empty;
    Description.Set(&empty, eFbxKString);
    for (KFbxProperty* time : {&LocalStart, &LocalStop, &ReferenceStart, &ReferenceStop})
        SetTime(*time, KTime(0));
    if (!takeInfo) return;
    SetLocalTimeSpan(takeInfo->mLocalTimeSpan);
    SetReferenceTimeSpan(takeInfo->mReferenceTimeSpan);
}

// Start and stop are written one after the other as they come; nothing here checks that the start
// lies before the stop.
void KFbxAnimStack::SetLocalTimeSpan(const KTimeSpan& span) {
    SetTime(LocalStart, span.GetStart());
    SetTime(LocalStop, span.GetStop());
}

KTimeSpan KFbxAnimStack::GetLocalTimeSpan() const {
    return KTimeSpan(GetTime(LocalStart), GetTime(LocalStop));
}

void KFbxAnimStack::SetReferenceTimeSpan(const KTimeSpan& span) {
    SetTime(ReferenceStart, span.GetStart());
    SetTime(ReferenceStop, span.GetStop());
}

KTimeSpan KFbxAnimStack::GetReferenceTimeSpan() const {
    return KTimeSpan(GetTime(ReferenceStart), GetTime(ReferenceStop));
}

KFbxObject& KFbxAnimStack::Copy(const KFbxObject& source) {
    // The class check also makes the static_cast below valid; a source of another class leaves
    // this stack as it was.
    if (!IsSameClassAs(&source)) return *this;
    KFbxCollection::Copy(source);
    // The thumbnail is a plain pointer and not a property, so it is copied by hand. Both stacks
    // then point to the same thumbnail, which neither owns.
    mThumbnail = static_cast<const KFbxAnimStack&>(source).mThumbnail;
    return *this;
}

// ----- Layer -----

KFbxAnimLayer* KFbxAnimLayer::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxAnimLayer>(manager, name);
}

KFbxAnimLayer* KFbxAnimLayer::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxAnimLayer>(container, name);
}

KFbxObject* KFbxAnimLayer::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxAnimLayer* KFbxAnimLayer::CloneLayer(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxAnimLayer>(this, container, cloneType);
}

bool KFbxAnimLayer::CreateProperties(bool forceSet) {
    KFbxCollection::CreateProperties(forceSet);
    KFbxInitProperties(this, LAYER_PROPERTIES, forceSet);
    bool found = false;
    BlendModeBypass = KFbxProperty::Create(this, DTULongLong, "BlendModeBypass", "", true, &found);
    // A property that was already there keeps its bits unless forceSet asks for the default; a
    // newly made one starts with no bit set.
    if (forceSet || !found) {
        const uint64_t none = 0;
        BlendModeBypass.Set(&none, eFbxULongLong);
    }
    return true;
}

bool KFbxAnimLayer::GetBlendModeBypass(int typeCode) const {
    if (typeCode < 1 || typeCode > 23) return false;
    // With bits 18 (binary 10010), code 4 gives 18 >> 4 = 1, so true; code 2 gives 18 >> 2 = 4,
    // whose lowest bit is 0, so false.
    uint64_t bits = 0;
    BlendModeBypass.Get(&bits, eFbxULongLong);
    return ((bits >> typeCode) & 1u) != 0;
}

void KFbxAnimLayer::SetBlendModeBypass(int typeCode, bool on) {
    if (typeCode < 1 || typeCode > 23) return;
    // The current bits are read first so that the other type codes keep their setting. From 18,
    // switching code 3 on gives 18 | 8 = 26, and switching code 4 off gives 18 & ~16 = 2.
    uint64_t bits = 0;
    BlendModeBypass.Get(&bits, eFbxULongLong);
    const uint64_t bit = uint64_t(1) << typeCode;
    bits = on ? (bits | bit) : (bits & ~bit);
    BlendModeBypass.Set(&bits, eFbxULongLong);
}

namespace {

// A curve node for the property on the layer, made by make(scene) (null for none): a source of
// the layer and of the property, which is marked animated.
template <typename Make>
KFbxAnimCurveNode* CurveNodeOnLayer(KFbxAnimLayer& layer, KFbxProperty& property, Make make) {
    // These checks run before make, so a refused property or a layer outside a scene leaves no
    // stray curve node behind. When make itself returns null, nothing is connected and the
    // Animated flag is not touched.
    if (!property.IsValid() || !property.GetFlag(PropertyFlag::Animatable)) return nullptr;
    KFbxScene* scene = layer.GetScene();
    if (!scene) return nullptr;
    KFbxAnimCurveNode* node = make(scene);
    if (!node) return nullptr;
    layer.RootProperty.ConnectSrcObject(node);
    property.ModifyFlag(PropertyFlag::Animated, true);
    property.ConnectSrcObject(node);
    return node;
}

}  // namespace

KFbxAnimCurveNode* KFbxAnimLayer::CreateCurveNode(KFbxProperty& property) {
    return CurveNodeOnLayer(*this, property, [&property](KFbxScene* scene) {
        return KFbxAnimCurveNode::CreateTypedCurveNode(property, scene);
    });
}

KFbxAnimCurveNode* KFbxAnimLayer::CreateCurveNodeWithChannels(KFbxProperty& property,
                                                              KFbxProperty* made, int* madeCount,
                                                              double* madeValues) {
    *madeCount = 0;
    // The count was zeroed before the helper's checks, so a property they refuse reports 0
    // channels and not the caller's old number. The madeCount pointer is written without a test
    // and must not be null.
    return CurveNodeOnLayer(*this, property, [&](KFbxScene* scene) {
        return KFbxAnimCurveNode::CreateTypedCurveNode(property, scene, made, madeCount,
                                                       madeValues);
    });
}

}  // namespace QOR::Fbx

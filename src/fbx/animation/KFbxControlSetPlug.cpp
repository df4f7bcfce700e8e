/*
 * Builds the properties through which a character's rig nodes are connected to a plug.
 * ConstructFrom does the work: after three named properties it makes one reference property for
 * each character node id outside 70 to 89 and one for each effector. The two vectors hold them in
 * order of creation, while the user tag carries the id.
 */
#include "fbx/animation/KFbxControlSetPlug.h"

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxControlSet.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KStringList.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

const char* const CONTROL_SET_TYPES[] = {"Node", "FK IK", "IK Only"};
constexpr int TAG = 1000;

}  // namespace

KFbxControlSetPlug* KFbxControlSetPlug::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxControlSetPlug>(manager, name);
}

KFbxControlSetPlug* KFbxControlSetPlug::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxControlSetPlug>(container, name);
}

bool KFbxControlSetPlug::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    KFbxProperty::InitBool(UseAxis, this, "UseAxis", DTBool, true, true);
    KFbxProperty::InitNoValue(ControlSetType, this, "ControlSetType", DTEnum);
    // Items are added only to an empty enum, so none is doubled. Their order follows
    // KFbxControlSet::EType: "IK Only" comes third, as eIkOnly is 2.
    if (ControlSetType.GetEnumCount() == 0)
        for (const char* item : CONTROL_SET_TYPES) ControlSetType.AddEnumValue(item);
    KFbxProperty::InitNoValue(Character, this, "Character", DTObject);
    mLinks.clear();
    mEffectors.clear();
    for (int id = 0; id < KFbxCharacter::NODE_COUNT; ++id) {
        // No plug for "HipsTranslation", the props, the game-mode parents and hand contacts.
        if (id >= 70 && id <= 89) continue;
        KFbxProperty property;
        KFbxProperty::InitNoValue(property, this, KFbxCharacter::GetCharacterNodeName(id),
                                  DTObject);
        // Past the gap the position no longer equals the id: id 90 sits at position 70 but is
        // tagged 1090.
        property.SetUserTag(TAG + id);
        mLinks.push_back(property);
    }
    for (int index = 0; index < KFbxControlSet::EFFECTOR_COUNT; ++index) {
        KFbxProperty property;
        KFbxProperty::InitNoValue(property, this, KFbxControlSet::GetEffectorNodeName(index),
                                  DTObject);
        // Effector tags share the range of the link tags: 1005 is id 5 in either list, and only
        // the list tells which.
        property.SetUserTag(TAG + index);
        mEffectors.push_back(property);
    }
    return result;
}

KStringList KFbxControlSetPlug::GetTypeFlags() const {
    KStringList flags;
    flags.Add("ControlSetPlug");
    return flags;
}

KFbxObject* KFbxControlSetPlug::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eDeepClone) return nullptr;
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

}  // namespace QOR::Fbx

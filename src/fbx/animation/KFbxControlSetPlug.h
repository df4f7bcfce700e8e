// KFbxControlSetPlug: a control set in connectable form. One object-reference property per
// character node id (without "HipsTranslation", the props, the game-mode parents and the hand
// floor contacts, ids 70 to 89) and one per effector, each tagged 1000 + its id and sourced by
// the rig's nodes; a character whose root property gets a plug takes its control set from it.
#pragma once

#include <vector>

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxControlSetPlug : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxControlSetPlug];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxControlSetPlug* Create(KFbxSdkManager* manager, const char* name);
    static KFbxControlSetPlug* CreateInContainer(KFbxObject* container, const char* name);
    KFbxControlSetPlug(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    bool ConstructFrom(const KFbxObject* source) override;
    KString GetTypeName() const override { return KString("ControlSetPlug"); }
    KStringList GetTypeFlags() const override;
    // Clone type 2 only.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;

    int GetLinkPropertyCount() const { return int(mLinks.size()); }
    KFbxProperty GetLinkProperty(int index) const { return mLinks[index]; }
    int GetEffectorPropertyCount() const { return int(mEffectors.size()); }
    KFbxProperty GetEffectorProperty(int index) const { return mEffectors[index]; }

    KFbxProperty ControlSetType;
    KFbxProperty UseAxis;
    KFbxProperty Character;

private:
    std::vector<KFbxProperty> mLinks;
    std::vector<KFbxProperty> mEffectors;
};

}  // namespace QOR::Fbx

// KFbxCharacterPose: a reference pose of a character, kept as a private scene of the pose: a
// node hierarchy and one character named "PoseCharacter" bound to it. Copying a pose copies
// the hierarchy and binds the copy's character to the copy's own nodes, found by name.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxCharacter;
class KFbxNode;
class KFbxScene;

class KFbxCharacterPose : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCharacterPose];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxCharacterPose* Create(KFbxSdkManager* manager, const char* name);
    static KFbxCharacterPose* CreateInContainer(KFbxObject* container, const char* name);
    KFbxCharacterPose(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // The object's construction, then the scene with its character.
    bool ConstructFrom(const KFbxObject* source) override;
    KString GetTypeName() const override { return KString("CharacterPose"); }
    // Clone type 2 only.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The hierarchy and the character of another pose.
    KFbxObject& Copy(const KFbxObject& source) override;

    KFbxScene* GetPoseScene() const { return mScene; }
    // The first character of the pose's scene; NULL without a scene.
    KFbxCharacter* GetCharacter() const;
    KFbxNode* GetRootNode() const;

    // Clones of the source's children, depth first, under the destination.
    static void CopyNodeHierarchy(const KFbxNode* source, KFbxNode* destination);
    // The input, the links (to the namesakes of their nodes under root), the solver parameters
    // and the control set of source into destination.
    static void CopyCharacter(const KFbxCharacter& source, KFbxCharacter& destination,
                              KFbxNode* root);

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    KFbxScene* mScene = nullptr;
};

}  // namespace QOR::Fbx

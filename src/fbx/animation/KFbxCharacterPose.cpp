/*
 * Builds the private scene of a pose at construction and fills it from another pose in Copy. Copy
 * keeps a fixed order: the object's own data, then the node tree, then the character, whose links
 * are resolved by searching the freshly cloned tree for node names. The accessors give null while
 * there is no scene, and Copy tests them before each step.
 */
#include "fbx/animation/KFbxCharacterPose.h"

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

KFbxCharacterPose* KFbxCharacterPose::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCharacterPose>(manager, name);
}

KFbxCharacterPose* KFbxCharacterPose::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxCharacterPose>(container, name);
}

bool KFbxCharacterPose::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    mScene = KFbxScene::Create(GetSdkManager(), "");
    if (mScene) {
        mScene->Clear();
        // Added after Clear, so that it is the scene's character 0, the one GetCharacter looks up.
        mScene->CreateCharacter("PoseCharacter");
    }
    return result;
}

void KFbxCharacterPose::Destruct(bool recursive, bool dependents) {
    // The scene goes with the manager's other objects.
    mScene = nullptr;
    KFbxObject::Destruct(recursive, dependents);
}

KFbxObject* KFbxCharacterPose::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eDeepClone) return nullptr;
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxCharacter* KFbxCharacterPose::GetCharacter() const {
    return mScene ? KFbxCast<KFbxCharacter>(mScene->GetCharacter(0)) : nullptr;
}

KFbxNode* KFbxCharacterPose::GetRootNode() const {
    return mScene ? mScene->GetRootNode() : nullptr;
}

KFbxObject& KFbxCharacterPose::Copy(const KFbxObject& source) {
    const KFbxCharacterPose* other = KFbxCast<KFbxCharacterPose>(&source);
    // Copying a pose onto itself must stop here: CopyNodeHierarchy would append to the same child
    // list it is counting, and its loop would not end.
    if (!other || other == this || !IsSameClassAs(other)) return *this;
    KFbxObject::Copy(source);
    if (other->GetRootNode() && GetRootNode())
        CopyNodeHierarchy(other->GetRootNode(), GetRootNode());
    if (other->GetCharacter() && GetCharacter())
        CopyCharacter(*other->GetCharacter(), *GetCharacter(), GetRootNode());
    return *this;
}

// The two roots themselves are not cloned or changed, only what hangs below them. For a source
// root with children A and C, and B under A, the order is A, B, C. A child that cannot be cloned
// is left out with its whole subtree, and its siblings still follow.
void KFbxCharacterPose::CopyNodeHierarchy(const KFbxNode* source, KFbxNode* destination) {
    if (!source || !destination) return;
    for (int i = 0; i < source->GetChildCount(); ++i) {
        const KFbxNode* child = source->GetChild(i);
        KFbxNode* clone = child->CloneNode(nullptr, eDeepClone);
        if (!clone) continue;
        destination->AddChild(clone);
        CopyNodeHierarchy(child, clone);
    }
}

namespace {

// Has the signature of the map callback of KFbxControlSet::CopyFrom; the context pointer must be
// the root KFbxNode of the destination tree.
KFbxNode* Namesake(KFbxNode* node, void* root) {
    return node ? static_cast<KFbxNode*>(root)->FindChild(node->GetName(), true) : nullptr;
}

}  // namespace

void KFbxCharacterPose::CopyCharacter(const KFbxCharacter& source, KFbxCharacter& destination,
                                      KFbxNode* root) {
    destination.SetCharacterInput(source.GetCharacterInputType(), source.GetCharacterInputObject());
    for (int id = 0; id < KFbxCharacter::NODE_COUNT; ++id) {
        KFbxCharacterLink link;
        if (!source.GetCharacterLink(id, &link) || !link.mNode || !root) continue;
        KFbxNode* node = root->FindChild(link.mNode->GetName(), true);
        if (!node) continue;
        // Only the node is exchanged; the other fields of the link arrive as the source had them.
        link.mNode = node;
        destination.SetCharacterLink(id, link, true);
    }
    for (int row = 0; row < KFbxCharacter::GetCharacterPropertyCount(); ++row) {
        const KFbxCharacterPropertyInfo* info = KFbxCharacter::GetCharacterPropertyInfoByIndex(row);
        // A row can name a value property and a mode property; either name may be null, and a
        // value is copied only when both characters have the property.
        for (const char* name : {info->mPropertyName, info->mModePropertyName}) {
            if (!name) continue;
            const KFbxProperty from = source.FindProperty(name);
            KFbxProperty to = destination.FindProperty(name);
            if (from.IsValid() && to.IsValid()) to.CopyValue(from);
        }
    }
    if (root) destination.GetControlSet().CopyFrom(source.GetControlSet(), &Namesake, root);
}

}  // namespace QOR::Fbx

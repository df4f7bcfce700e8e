/*
 * Implements membership purely as connections: an object is a member while it is a source of the
 * root property. No separate list exists that could fall out of step with the connections.
 */
#include "fbx/scene/KFbxCollection.h"

#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxSrcObjectIterator.h"

namespace QOR::Fbx {

KFbxCollection* KFbxCollection::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCollection>(manager, name);
}

KFbxObject* KFbxCollection::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxCollection* KFbxCollection::CloneCollection(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxCollection>(this, container, cloneType);
}

void KFbxCollection::Clear() { RootProperty.DisconnectAllSrcObjects(); }

bool KFbxCollection::AddMember(KFbxObject* member) { return RootProperty.ConnectSrcObject(member); }

bool KFbxCollection::RemoveMember(KFbxObject* member) {
    return RootProperty.DisconnectSrcObject(member);
}

bool KFbxCollection::IsMember(const KFbxObject* member) const {
    return RootProperty.IsConnectedSrcObject(member);
}

// Goes through the virtual SetSelected for each member, so a subclass that overrides it also sees
// these changes.
void KFbxCollection::SetSelectedAll(bool selected) {
    KFbxSrcObjectIterator members(this, KFbxObject::ClassId);
    while (KFbxObject* member = members.GetNext()) SetSelected(member, selected);
}

void KFbxCollection::SetSelected(KFbxObject* object, bool selected) {
    if (object) object->SetSelected(selected);
}

// The null test comes first, so a null object counts as not selected and is never dereferenced.
bool KFbxCollection::GetSelected(const KFbxObject* object) const {
    return object && object->GetSelected();
}

}  // namespace QOR::Fbx

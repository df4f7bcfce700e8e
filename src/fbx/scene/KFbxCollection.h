// KFbxCollection: an object that holds other objects as members, the sources of its root
// property. Documents, scenes and libraries, animation stacks and layers, and selection sets
// and display layers are collections. The selection of a member is the member's own flag.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxCollection : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCollection];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxCollection* Create(KFbxSdkManager* manager, const char* name);
    KFbxCollection(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCollection* CloneCollection(KFbxObject* container, int cloneType) const;

    // Disconnects every member (none is destroyed).
    virtual void Clear();
    virtual bool AddMember(KFbxObject* member);
    virtual bool RemoveMember(KFbxObject* member);
    virtual bool IsMember(const KFbxObject* member) const;
    // Every member's own selection flag.
    virtual void SetSelectedAll(bool selected);
    // The object's own flag, member or not; nothing (false) for NULL.
    virtual void SetSelected(KFbxObject* object, bool selected);
    virtual bool GetSelected(const KFbxObject* object) const;
    using KFbxObject::GetSelected;
    using KFbxObject::SetSelected;
};

}  // namespace QOR::Fbx

// How the classes of the scene model are made and cloned. Create: the manager's CreateObject
// for the class; CreateInContainer: the same through the container's manager, connected as a
// source of the container's root property.
//
// Clones (slot 11 of every object): clone type 1 makes an object of the class from the
// original (its property page an instance of the original's, its run-time class the
// original's), type 2 a new object of the class into which the original is copied (Copy), any
// other type nothing. A given container receives the clone as a source of its root property.
// The rules name where a class departs from that, and the typed clones keep a result only
// when it is of their class.
#pragma once

#include <cstdint>

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxSdkManager.h"

namespace QOR::Fbx {

enum EFbxCloneRule : uint32_t {
    eCloneDefault = 0,
    // Type 1 also copies the original into the clone.
    eCloneCopyAfterReference = 0x1,
    // Type 1 (type 2) makes the clone under the empty name (which Copy may replace).
    eCloneEmptyNameReference = 0x2,
    eCloneEmptyNameDeep = 0x4,
    // The clone is not connected to the container.
    eCloneNoContainer = 0x8
};

template <typename T> T* KFbxCreateOf(KFbxSdkManager* manager, const char* name) {
    return manager ? static_cast<T*>(manager->CreateObject(T::ClassId, name)) : nullptr;
}

template <typename T> T* KFbxCreateInContainerOf(KFbxObject* container, const char* name) {
    if (!container) return nullptr;
    T* object = KFbxCreateOf<T>(container->GetSdkManager(), name);
    if (object) container->RootProperty.ConnectSrcObject(object);
    return object;
}

KFbxObject* KFbxCloneByRule(const KFbxObject& original, const KFbxClassId& classId,
                            KFbxObject* container, int cloneType, uint32_t rules = eCloneDefault);

// The clone when it is a T; a clone of another class is destroyed and NULL answered.
template <typename T>
T* KFbxCloneAs(const KFbxObject* original, KFbxObject* container, int cloneType) {
    if (!original) return nullptr;
    KFbxObject* clone = original->Clone(container, cloneType);
    if (clone && !clone->IsKindOf(T::ClassId)) {
        clone->Destroy(false, false);
        return nullptr;
    }
    return static_cast<T*>(clone);
}

}  // namespace QOR::Fbx

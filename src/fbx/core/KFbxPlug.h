// KFbxPlug: the class-identity and destruction protocol of toolkit objects, over the event
// emitter. Objects are made only through the SDK manager or a class allocator (in blocks of
// the toolkit's allocator) and go only through Destroy. A bare plug's class id is never
// registered, so it stays the empty id.
#pragma once

#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KFbxEmitter.h"

namespace QOR::Fbx {

class KFbxSdkManager;

class KFbxPlug : public KFbxEmitter {
public:
    static inline KFbxClassId ClassId;

    virtual KFbxClassId GetClassId() const { return ClassId; }
    // Unregisters the object from its manager, runs Destruct, then the destructor, and
    // returns the block.
    virtual void Destroy(bool recursive = false, bool dependents = false);
    virtual KFbxSdkManager* GetSdkManager() const { return nullptr; }
    virtual bool IsKindOf(const KFbxClassId& classId) const { return GetClassId().Is(classId); }
    virtual bool IsRuntimeKindOf(const KFbxClassId& classId) const {
        return GetRuntimeClassId().Is(classId);
    }
    virtual bool SetRuntimeClassId(const KFbxClassId&) { return false; }
    virtual KFbxClassId GetRuntimeClassId() const { return GetClassId(); }
    virtual bool HasRuntimeClass() const { return GetRuntimeClassId() != GetClassId(); }

protected:
    KFbxPlug() = default;
    virtual ~KFbxPlug() = default;
    virtual void OnConstruct(const KFbxPlug*) {}
    virtual void Destruct(bool, bool) {}
};

// The object itself when it is not NULL and of the class of T (or a subclass); else NULL.
template <typename T> T* KFbxCast(KFbxPlug* object) {
    return (object && object->IsKindOf(T::ClassId)) ? static_cast<T*>(object) : nullptr;
}
template <typename T> const T* KFbxCast(const KFbxPlug* object) {
    return (object && object->IsKindOf(T::ClassId)) ? static_cast<const T*>(object) : nullptr;
}

}  // namespace QOR::Fbx

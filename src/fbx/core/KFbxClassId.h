// KFbxClassId: the run-time class of toolkit objects. A class id is a handle of one pointer to
// the class record that the registration made (KFbxSdkManager::RegisterClass): the class name,
// the parent class, the allocator that makes objects of the class, the names under which FBX
// files store them, the prefix of their names in files, the class root property (the page of
// the class's default property values) and the number of live objects. The empty id (no
// record) answers every query with its neutral result. Handles are copied freely; the record
// belongs to the registration and goes only through Destroy.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxObject;
class KFbxProperty;
class KFbxQueryClassId;
class KFbxSdkManager;
struct KFbxClassIdInfo;

// The head of every class record: the number of classes above the class, and the records of
// its line from the root class down (the class's own included) for the depths below
// KNOWN_DEPTH. Whether a class is an ancestor is then one read at its depth, asked whenever a
// connection is filtered by class or an object's kind is checked: the handle answers it in
// line, from the record's first member.
struct KFbxClassLine {
    static constexpr int KNOWN_DEPTH = 16;
    int mDepth = 0;
    const KFbxClassIdInfo* mLine[KNOWN_DEPTH] = {};
};

// Makes a new object of a class: allocates it, runs the class's constructor with (manager,
// name) and its ConstructFrom (source); NULL when the allocation fails. The two FBX names
// are those of the class that owns the allocator.
using KFbxObjectAllocator = KFbxObject* (*)(KFbxSdkManager* manager, const char* name,
                                            const KFbxObject* source, const char* fbxFileType,
                                            const char* fbxFileSubType);

class KFbxClassId {
public:
    constexpr KFbxClassId() = default;
    // A new record; a NULL type or sub-type name is stored as "". An empty parent makes a
    // root class. The id stays empty when the record cannot be allocated.
    KFbxClassId(const char* name, const KFbxClassId& parent, KFbxObjectAllocator allocator,
                const char* fbxFileTypeName = nullptr, const char* fbxFileSubTypeName = nullptr);

    // Frees the record and empties the handle; other handles of the record become stale.
    void Destroy();

    bool IsValid() const { return mInfo != nullptr; }
    const char* GetName() const;
    KFbxClassId GetParent() const;
    // True when other is this class or one of its ancestors; false for an empty other.
    bool Is(const KFbxClassId& other) const {
        if (!other.mInfo || !mInfo) return false;
        const int depth = LineOf(other.mInfo).mDepth;
        if (depth < KFbxClassLine::KNOWN_DEPTH)
            return depth <= LineOf(mInfo).mDepth && LineOf(mInfo).mLine[depth] == other.mInfo;
        return IsDeeper(other);
    }
    bool operator==(const KFbxClassId& other) const { return mInfo == other.mInfo; }
    bool operator!=(const KFbxClassId& other) const { return mInfo != other.mInfo; }

    // The nearest class up the chain with an allocator makes the object, with its own FBX
    // names; NULL when none has one, or when an abstract class comes first.
    KFbxObject* Create(KFbxSdkManager* manager, const char* name, const KFbxObject* source) const;

    // With inherited, the first non-empty type name from this class up.
    const char* GetFbxFileTypeName(bool inherited = false) const;
    // Never inherited.
    const char* GetFbxFileSubTypeName() const;
    // The first non-empty prefix from this class up.
    const char* GetObjectTypePrefix() const;
    KFbxObjectAllocator GetAllocator() const;
    // The record's class root property; NULL for the empty id.
    KFbxProperty* GetClassRootProperty() const;
    int GetInstanceCount() const;
    // The count after the change; 0 (and no change) for the empty id.
    int IncInstanceCount() const;
    int DecInstanceCount() const;

    // False (and nothing changed) for the empty id.
    bool SetAllocator(KFbxObjectAllocator allocator) const;
    bool SetFbxFileTypeName(const char* name) const;
    bool SetFbxFileSubTypeName(const char* name) const;
    bool SetObjectTypePrefix(const char* prefix) const;
    // An abstract class has no objects: neither it nor a subclass without an allocator of
    // its own can be created (an object of an ancestor's class would not be one of it).
    bool SetAbstract(bool abstract) const;
    bool IsAbstract() const;

    // The query that accepts the objects of this class, shared by the class views of every
    // connection point (each view holds a reference; the record holds one until Destroy);
    // NULL for the empty id or when it cannot be allocated.
    KFbxQueryClassId* GetSharedQuery() const;

    const KFbxClassIdInfo* GetInfo() const { return mInfo; }

private:
    // A record begins with its line (its first member, of a standard-layout record).
    static const KFbxClassLine& LineOf(const KFbxClassIdInfo* info) {
        return *reinterpret_cast<const KFbxClassLine*>(info);
    }
    // Is for a class at KNOWN_DEPTH or below: a walk up the line.
    bool IsDeeper(const KFbxClassId& other) const;

    KFbxClassIdInfo* mInfo = nullptr;
};

}  // namespace QOR::Fbx

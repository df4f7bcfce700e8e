// KFbxCachedEffect: a node attribute that brings a point cache (its first KFbxCache source)
// into a scene on its own, with a category.
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxCache;

class KFbxCachedEffect : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCachedEffect];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxCachedEffect* Create(KFbxSdkManager* manager, const char* name);
    KFbxCachedEffect(KFbxSdkManager* manager, const char* name)
        : KFbxNodeAttribute(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCachedEffect* CloneCachedEffect(KFbxObject* container, int cloneType) const;
    // The node attribute's, then the source's cache (shared) and category.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    // "CachedEffect" ("Null" while the object's flag 0x1 is set).
    KString GetTypeName() const override;
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eCACHED_EFFECT; }

    // Sets the category; a cache given replaces the caches.
    void SetCache(KFbxCache* cache, int category);
    KFbxCache* GetCache() const;

    KFbxProperty Category;
};

}  // namespace QOR::Fbx

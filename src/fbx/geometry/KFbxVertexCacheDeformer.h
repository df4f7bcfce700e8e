// KFbxVertexCacheDeformer: a deformer that moves a geometry's points by one channel
// ("ChannelName") of a point cache, its first KFbxCache source.
#pragma once

#include "fbx/geometry/KFbxDeformer.h"

namespace QOR::Fbx {

class KFbxCache;

class KFbxVertexCacheDeformer : public KFbxDeformer {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxVertexCacheDeformer];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxVertexCacheDeformer* Create(KFbxSdkManager* manager, const char* name);
    KFbxVertexCacheDeformer(KFbxSdkManager* manager, const char* name)
        : KFbxDeformer(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxVertexCacheDeformer* CloneVertexCacheDeformer(KFbxObject* container, int cloneType) const;
    // "Active", "ChannelName", and the source's cache (shared) when it has one.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("VertexCacheDeformer"); }
    KStringList GetTypeFlags() const override;
    EDeformerType GetDeformerType() const override { return eVERTEX_CACHE; }

    // Replaces the caches by the given one (none for NULL).
    void SetCache(KFbxCache* cache);
    KFbxCache* GetCache() const;
    void SetCacheChannel(const char* name);
    KString GetCacheChannel() const { return ChannelName.GetStringValue(); }
    void SetActive(bool active);
    bool IsActive() const { return Active.GetBoolValue(); }

    KFbxProperty Active;
    KFbxProperty ChannelName;
};

}  // namespace QOR::Fbx

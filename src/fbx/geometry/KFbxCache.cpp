/*
 * Implements three objects around a point cache: the cache description, which holds file names and
 * a type, and a deformer and a node attribute that each refer to a cache by connection. The
 * connection is the only record of that reference, so both users read it through FirstCache and
 * change it through ReplaceCaches. Their copies share the source's cache instead of cloning it.
 * Property tables at the top drive each class's CreateProperties, and the remaining values are set
 * through typed property calls.
 */
#include "fbx/geometry/KFbxCache.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/geometry/KFbxCachedEffect.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using C = KFbxCache;
// Each row ties a member to its property name, type and starting value; KFbxInitProperties walks
// the table, so a new property of the class needs a row here.
const KFbxPropertyRow<C> CACHE_PROPERTIES[] = {
    {&C::CacheFileName, "CacheFileName", &DTString, Compound()},
    {&C::CacheAbsoluteFileName, "CacheAbsoluteFileName", &DTString, Compound()},
    {&C::CacheFileType, "CacheFileType", &DTEnum, Compound()},
};

using V = KFbxVertexCacheDeformer;
const KFbxPropertyRow<V> DEFORMER_PROPERTIES[] = {
    {&V::Active, "Active", &DTBool, DefaultBool(true)},
    {&V::ChannelName, "ChannelName", &DTString, Compound()},
};

using F = KFbxCachedEffect;
// Category starts at 3, unlike CacheFileType, which gets its 0 in ConstructFrom.
const KFbxPropertyRow<F> EFFECT_PROPERTIES[] = {
    {&F::Category, "Category", &DTEnum, DefaultEnum(3, nullptr)},
};

// Set takes an untyped address plus a type tag, so the text is first put into a KString to match
// eFbxKString; passing the char pointer itself would not match the tag.
void SetText(KFbxProperty& property, const char* text) {
    const KString value(text);
    property.Set(&value, eFbxKString);
}

// Gives null when no cache is connected. The cast holds because the search is limited to the cache
// class.
KFbxCache* FirstCache(const KFbxObject& object) {
    return static_cast<KFbxCache*>(object.RootProperty.GetSrcObject(KFbxCache::ClassId, 0));
}

// Every cache source disconnected, in order; then the given one connected.
void ReplaceCaches(KFbxObject& object, KFbxCache* cache) {
    // Always takes the first cache again, since each disconnection moves the next one to index 0.
    // The break matters: after a refused disconnection the same cache would be found forever.
    while (KFbxCache* current = FirstCache(object))
        if (!object.RootProperty.DisconnectSrcObject(current)) break;
    // A null cache therefore just leaves the object without any.
    if (cache) object.RootProperty.ConnectSrcObject(cache);
}

KStringList OneFlag(const char* flag) {
    KStringList flags;
    flags.Add(flag);
    return flags;
}

}  // namespace

// ----- The cache -----

KFbxCache::KFbxCache(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name),
      mError(KFbxErrorTables::Cache.mTexts, KFbxErrorTables::Cache.mSize) {}

KFbxCache* KFbxCache::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCache>(manager, name);
}

KFbxObject* KFbxCache::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxCache* KFbxCache::CloneCache(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxCache>(this, container, cloneType);
}

bool KFbxCache::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, CACHE_PROPERTIES, forceSet);
    return true;
}

bool KFbxCache::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    // Only a cache built from nothing gets type 0 here; with a source, the value left by the base
    // construction stands.
    if (!source) {
        const int32_t type = 0;
        CacheFileType.Set(&type, eFbxEnum);
    }
    return result;
}

void KFbxCache::SetCacheFileName(const char* relative, const char* absolute) {
    SetText(CacheFileName, relative);
    SetText(CacheAbsoluteFileName, absolute);
}

void KFbxCache::GetCacheFileName(KString& relative, KString& absolute) const {
    relative = "";
    absolute = "";
    relative = CacheFileName.GetStringValue();
    absolute = CacheAbsoluteFileName.GetStringValue();
}

// ----- The vertex cache deformer -----

KFbxVertexCacheDeformer* KFbxVertexCacheDeformer::Create(KFbxSdkManager* manager,
                                                         const char* name) {
    return KFbxCreateOf<KFbxVertexCacheDeformer>(manager, name);
}

KFbxObject* KFbxVertexCacheDeformer::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxVertexCacheDeformer* KFbxVertexCacheDeformer::CloneVertexCacheDeformer(KFbxObject* container,
                                                                           int cloneType) const {
    return KFbxCloneAs<KFbxVertexCacheDeformer>(this, container, cloneType);
}

KFbxObject& KFbxVertexCacheDeformer::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxDeformer::Copy(source);
    const auto& other = static_cast<const KFbxVertexCacheDeformer&>(source);
    SetActive(other.IsActive());
    // SetText makes its own KString of the name, so the buffer has to last only for this call.
    SetCacheChannel(other.GetCacheChannel().GetBuffer());
    // A source without a cache leaves this deformer's present caches connected. Calling SetCache
    // without the test would clear them, because a null there means removal.
    if (KFbxCache* cache = other.GetCache()) ReplaceCaches(*this, cache);
    return *this;
}

bool KFbxVertexCacheDeformer::CreateProperties(bool forceSet) {
    KFbxDeformer::CreateProperties(forceSet);
    KFbxInitProperties(this, DEFORMER_PROPERTIES, forceSet);
    return true;
}

KStringList KFbxVertexCacheDeformer::GetTypeFlags() const { return OneFlag("Deformer"); }

// Null removes the caches here, whereas KFbxCachedEffect::SetCache keeps them on null.
void KFbxVertexCacheDeformer::SetCache(KFbxCache* cache) { ReplaceCaches(*this, cache); }

KFbxCache* KFbxVertexCacheDeformer::GetCache() const { return FirstCache(*this); }

void KFbxVertexCacheDeformer::SetCacheChannel(const char* name) { SetText(ChannelName, name); }

void KFbxVertexCacheDeformer::SetActive(bool active) {
    const uint8_t value = active ? 1 : 0;
    Active.Set(&value, eFbxBool);
}

// ----- The cached effect -----

KFbxCachedEffect* KFbxCachedEffect::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCachedEffect>(manager, name);
}

KFbxObject* KFbxCachedEffect::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxCachedEffect* KFbxCachedEffect::CloneCachedEffect(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxCachedEffect>(this, container, cloneType);
}

KFbxObject& KFbxCachedEffect::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxNodeAttribute::Copy(source);
    const auto& other = static_cast<const KFbxCachedEffect&>(source);
    // The category is copied in every case, but the cache is replaced only if the source has one,
    // as SetCache ignores a null cache.
    SetCache(other.GetCache(), other.Category.GetIntValue());
    return *this;
}

bool KFbxCachedEffect::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxInitProperties(this, EFFECT_PROPERTIES, forceSet);
    return true;
}

// The flag is read at each call, so the name follows later changes of it. GetTypeFlags tests the
// same flag and must stay in step, though its other text is spelled with an underscore.
KString KFbxCachedEffect::GetTypeName() const {
    return KString(GetObjectFlags(eSkipWhenWriting) ? "Null" : "CachedEffect");
}

KStringList KFbxCachedEffect::GetTypeFlags() const {
    return OneFlag(GetObjectFlags(eSkipWhenWriting) ? "Null" : "Cached_Effect");
}

// The category is stored even when the cache is null, so a caller can change the category alone by
// passing null.
void KFbxCachedEffect::SetCache(KFbxCache* cache, int category) {
    const int32_t value = category;
    Category.Set(&value, eFbxEnum);
    if (cache) ReplaceCaches(*this, cache);
}

KFbxCache* KFbxCachedEffect::GetCache() const { return FirstCache(*this); }

}  // namespace QOR::Fbx

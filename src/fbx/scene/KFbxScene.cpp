/*
 * Keeps a scene's objects as sources of its root property and answers questions about them by
 * filtering those sources by class. Construction makes the root node and the settings; Clear and
 * Destruct empty the sources one object at a time through DestroySources. The root node and the
 * evaluator are also held as plain pointers, which ForgetRootNode and the disconnection event
 * reset when their object leaves. Time-warp sets are shared between scenes by a reference count,
 * raised in Copy and lowered in ReleaseTimeWarpSets.
 */
#include "fbx/scene/KFbxScene.h"

#include <vector>

#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxSceneTeardown.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

constexpr const char* ROOT_NODE_NAME = "RootNode";
constexpr const char* GLOBAL_SETTINGS_NAME = "GlobalSettings";
constexpr const char* EVALUATOR_NAME = "FbxSdkDefaultEvaluator";

// The first object among the property's sources (what a question by class for any object
// answers), found on its point itself: the object just destroyed left the front, so the walk
// mostly stops at the first entry.
KFbxObject* FirstSourceObject(const KFbxProperty& property) {
    const KFbxConnectionPoint* point = property.GetConnectionPoint();
    for (int i = 0; point && i < point->GetSrcCount(); ++i) {
        const KFbxProperty from = KFbxProperty::FromConnectionPoint(point->GetSrc(i));
        // Only an entry with property id 0 stands for an object here; a source that is some other
        // property is passed over.
        KFbxObject* source = from.GetId() == 0 ? from.GetFbxObject() : nullptr;
        if (source && source->IsRuntimeKindOf(KFbxObject::ClassId)) return source;
    }
    return nullptr;
}

}  // namespace

KFbxScene* KFbxScene::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxScene>(manager, name);
}

KFbxScene::KFbxScene(KFbxSdkManager* manager, const char* name) : KFbxDocument(manager, name) {}

KFbxScene::~KFbxScene() = default;

KFbxObject* KFbxScene::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType,
                           eCloneEmptyNameReference | eCloneEmptyNameDeep);
}

KFbxObject& KFbxScene::Copy(const KFbxObject& source) {
    // A source of another class changes nothing. Otherwise the settings are overwritten in place,
    // so pointers handed out by the getters still lead to the same objects.
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxScene&>(source);
    if (mLightSettings && other.mLightSettings) *mLightSettings = *other.mLightSettings;
    if (mCameraSettings && other.mCameraSettings) *mCameraSettings = *other.mCameraSettings;
    if (mTimeSettings && other.mTimeSettings) *mTimeSettings = *other.mTimeSettings;
    KFbxGlobalSettings* settings = GetGlobalSettings();
    const KFbxGlobalSettings* sourceSettings = other.GetGlobalSettings();
    if (settings && sourceSettings) settings->Copy(*sourceSettings);
    ReleaseTimeWarpSets();
    // The source's map is only read; what changes on that side is the count inside each shared
    // set.
    KNameMap& theirs = const_cast<KNameMap&>(other.mTimeWarpSets);
    for (int i = 0; i < theirs.GetCount(); ++i) {
        const char* take = nullptr;
        auto* set = static_cast<KFbxTimeWarpSet*>(theirs.GetAt(i, &take));
        // The count rises only once the set is in this map, so a refused name leaves no reference
        // that nobody would give back. A set made with count 1 goes to 2 here; the first scene to
        // release it brings it to 1, the second to 0, which frees it.
        if (set && mTimeWarpSets.Add(take, set)) ++set->mReferenceCount;
    }
    return *this;
}

bool KFbxScene::ConstructFrom(const KFbxObject* source) {
    // The base result is what the caller gets, but the scene's own parts are made whatever it
    // says.
    const bool result = KFbxDocument::ConstructFrom(source);
    mRootNode = KFbxNode::CreateForScene(this, ROOT_NODE_NAME);
    mLightSettings = KFbxNew<KFbxGlobalLightSettings>();
    mCameraSettings = KFbxNew<KFbxGlobalCameraSettings>(this);
    mTimeSettings = KFbxNew<KFbxGlobalTimeSettings>();
    // No pointer is kept to this object: GetGlobalSettings looks it up among the sources each
    // time, so replacing it in Clear needs no further update.
    KFbxGlobalSettings::CreateInContainer(this, GLOBAL_SETTINGS_NAME);
    mEvaluator = nullptr;
    // Runs last because it copies into the settings made above; a source that is not a scene
    // leaves them at their defaults.
    if (const auto* scene = KFbxCast<KFbxScene>(source)) {
        if (mLightSettings && scene->mLightSettings) *mLightSettings = *scene->mLightSettings;
        if (mCameraSettings && scene->mCameraSettings) *mCameraSettings = *scene->mCameraSettings;
        if (mTimeSettings && scene->mTimeSettings) *mTimeSettings = *scene->mTimeSettings;
        KFbxGlobalSettings* settings = GetGlobalSettings();
        const KFbxGlobalSettings* sourceSettings = scene->GetGlobalSettings();
        if (settings && sourceSettings) settings->Copy(*sourceSettings);
    }
    return result;
}

bool KFbxScene::OnConnectionEvent(const ConnectionEvent& event) {
    // Matches only the cached evaluator leaving this scene's own root property; another evaluator,
    // or a link to some other property, leaves the cache alone. After the reset, GetEvaluator
    // searches the sources again.
    if (event.mKind == ConnectionEvent::eDisconnected && event.mDestination == RootProperty &&
        mEvaluator && event.mSource == mEvaluator->RootProperty)
        mEvaluator = nullptr;
    return KFbxDocument::OnConnectionEvent(event);
}

void KFbxScene::DestroySources(bool recursive, bool dependents) {
    // Destroying an object disconnects it; one that stays is disconnected and left alone.
    // Destroying one may also bring others in (sources of its properties that follow the scene
    // as their document), so the count tells nothing of the first: its address is looked for
    // among the sources left, never followed.
    while (KFbxObject* first = FirstSourceObject(RootProperty)) {
        // Read before Destroy, because the object may no longer exist afterwards; from there on
        // its address is only compared.
        KFbxSdkManager* manager = first->GetSdkManager();
        first->Destroy(recursive, dependents);
        // An object its manager no longer holds was destroyed: no source can be it, and the
        // look through every source left (which made emptying a large scene take quadratic
        // time) is not needed.
        if (manager && !manager->IsObjectRegistered(first)) continue;
        bool stays = false;
        for (int i = 0; i < RootProperty.GetSrcObjectCount(KFbxObject::ClassId) && !stays; ++i)
            stays = RootProperty.GetSrcObject(KFbxObject::ClassId, i) == first;
        // Each turn has to take the first source away, by destroying or disconnecting it. If
        // disconnecting fails too, the loop would meet the same object forever, so it gives up.
        if (stays && !RootProperty.DisconnectSrcObject(first)) break;
    }
}

void KFbxScene::Clear() {
    mEvaluator = nullptr;
    // The root node is taken out of the sources so that DestroySources does not reach it, and is
    // connected again once the base has cleared. The global settings object is not spared in this
    // way, which is why a new one is made at the end.
    if (mRootNode) RootProperty.DisconnectSrcObject(mRootNode);
    if (mCameraSettings) mCameraSettings->RestoreDefaultSettings();
    DestroySources(true, true);
    if (mLightSettings) mLightSettings->RestoreDefaultSettings();
    if (mTimeSettings) mTimeSettings->Reset();
    const KString empty;
    ActiveAnimStackName.Set(&empty, eFbxKString);
    DeleteTakeInfos();
    KFbxDocument::Clear();
    if (mRootNode) RootProperty.ConnectSrcObject(mRootNode);
    KFbxGlobalSettings* settings =
        KFbxGlobalSettings::Create(GetSdkManager(), GLOBAL_SETTINGS_NAME);
    if (settings) RootProperty.ConnectSrcObject(settings);
}

void KFbxScene::Destruct(bool recursive, bool dependents) {
    KFbxDelete(mLightSettings);
    mLightSettings = nullptr;
    KFbxDelete(mCameraSettings);
    mCameraSettings = nullptr;
    KFbxDelete(mTimeSettings);
    mTimeSettings = nullptr;
    ReleaseTimeWarpSets();
    DeleteTakeInfos();
    // Dropped before the sources go, as the evaluator is one of them.
    mEvaluator = nullptr;
    if (recursive) {
        // This object must live until the block ends, so that its lifetime spans the destruction
        // of all the sources. The sources are destroyed without recursion, since the loop reaches
        // each of them itself.
        const KFbxSceneTeardown teardown(*this);
        DestroySources(false, false);
    }
    KFbxDocument::Destruct(recursive, dependents);
    mRootNode = nullptr;
}

void KFbxScene::ForgetRootNode(const KFbxNode* node) {
    // The node is compared by address and never followed, so it may call this while it is being
    // destroyed. Nodes other than the root change nothing.
    if (node && node == mRootNode) mRootNode = nullptr;
}

KFbxGlobalSettings* KFbxScene::GetGlobalSettings() const {
    return static_cast<KFbxGlobalSettings*>(
        RootProperty.GetSrcObject(KFbxGlobalSettings::ClassId, 0));
}

KFbxAnimEvaluator* KFbxScene::FindEvaluator() const {
    if (mEvaluator) return mEvaluator;
    // Gives the same first evaluator that GetEvaluator would pick, but does not cache it, being
    // const.
    return KFbxCast<KFbxAnimEvaluator>(RootProperty.GetSrcObject(KFbxAnimEvaluator::ClassId, 0));
}

KFbxAnimEvaluator* KFbxScene::GetEvaluator() {
    if (mEvaluator) return mEvaluator;
    // A new evaluator is made only when the scene has none. A failed cast or creation leaves the
    // cache NULL, so the next call tries again.
    if (RootProperty.GetSrcObjectCount(KFbxAnimEvaluator::ClassId) > 0) {
        mEvaluator =
            KFbxCast<KFbxAnimEvaluator>(RootProperty.GetSrcObject(KFbxAnimEvaluator::ClassId, 0));
    } else {
        const KFbxClassId& classic = KFbxClassIdOf(eFbxClass_KFbxAnimEvalClassic);
        KFbxSdkManager* manager = GetSdkManager();
        KFbxObject* made = manager ? manager->CreateObject(classic, EVALUATOR_NAME) : nullptr;
        // Connecting makes the evaluator one of the scene's objects: it is destroyed with them,
        // and its disconnection resets the cache through OnConnectionEvent.
        if (made) RootProperty.ConnectSrcObject(made);
        mEvaluator = KFbxCast<KFbxAnimEvaluator>(made);
    }
    return mEvaluator;
}

// ----- Typed queries -----

#define QOR_FBX_SCENE_COUNT(Count, ClassIdOf) \
    int KFbxScene::Count() const { return RootProperty.GetSrcObjectCount(ClassIdOf); }
// The index counts objects of the class only: with sources node, texture, node, texture,
// GetTexture (1) gives the fourth source. The class filter is what makes the static cast valid.
#define QOR_FBX_SCENE_GET(Type, Get, ClassIdOf)                                 \
    Type* KFbxScene::Get(int index) const {                                     \
        return static_cast<Type*>(RootProperty.GetSrcObject(ClassIdOf, index)); \
    }
// The search starts at index 0, so among objects of the class with the same name the first one is
// given.
#define QOR_FBX_SCENE_FIND(Type, Find, ClassIdOf)                                  \
    Type* KFbxScene::Find(const char* name) const {                                \
        return static_cast<Type*>(RootProperty.FindSrcObject(ClassIdOf, name, 0)); \
    }
QOR_FBX_SCENE_COUNT(GetMaterialCount, KFbxSurfaceMaterial::ClassId)
QOR_FBX_SCENE_GET(KFbxSurfaceMaterial, GetMaterial, KFbxSurfaceMaterial::ClassId)
QOR_FBX_SCENE_FIND(KFbxSurfaceMaterial, GetMaterialByName, KFbxSurfaceMaterial::ClassId)
QOR_FBX_SCENE_COUNT(GetTextureCount, KFbxTexture::ClassId)
QOR_FBX_SCENE_GET(KFbxTexture, GetTexture, KFbxTexture::ClassId)
QOR_FBX_SCENE_FIND(KFbxTexture, GetTextureByName, KFbxTexture::ClassId)
QOR_FBX_SCENE_COUNT(GetNodeCount, KFbxNode::ClassId)
QOR_FBX_SCENE_COUNT(GetGeometryCount, KFbxGeometry::ClassId)
QOR_FBX_SCENE_GET(KFbxGeometry, GetGeometry, KFbxGeometry::ClassId)
QOR_FBX_SCENE_COUNT(GetVideoCount, KFbxVideo::ClassId)
QOR_FBX_SCENE_GET(KFbxVideo, GetVideo, KFbxVideo::ClassId)
QOR_FBX_SCENE_COUNT(GetGenericNodeCount, KFbxClassIdOf(eFbxClass_KFbxGenericNode))
QOR_FBX_SCENE_GET(KFbxObject, GetGenericNode, KFbxClassIdOf(eFbxClass_KFbxGenericNode))
QOR_FBX_SCENE_FIND(KFbxObject, GetGenericNodeByName, KFbxClassIdOf(eFbxClass_KFbxGenericNode))
QOR_FBX_SCENE_COUNT(GetPoseCount, KFbxPose::ClassId)
QOR_FBX_SCENE_GET(KFbxPose, GetPose, KFbxPose::ClassId)
QOR_FBX_SCENE_COUNT(GetCharacterCount, KFbxClassIdOf(eFbxClass_KFbxCharacter))
QOR_FBX_SCENE_GET(KFbxObject, GetCharacter, KFbxClassIdOf(eFbxClass_KFbxCharacter))
QOR_FBX_SCENE_COUNT(GetControlSetPlugCount, KFbxClassIdOf(eFbxClass_KFbxControlSetPlug))
QOR_FBX_SCENE_GET(KFbxObject, GetControlSetPlug, KFbxClassIdOf(eFbxClass_KFbxControlSetPlug))
QOR_FBX_SCENE_COUNT(GetCharacterPoseCount, KFbxClassIdOf(eFbxClass_KFbxCharacterPose))
QOR_FBX_SCENE_GET(KFbxObject, GetCharacterPose, KFbxClassIdOf(eFbxClass_KFbxCharacterPose))
#undef QOR_FBX_SCENE_COUNT
#undef QOR_FBX_SCENE_GET
#undef QOR_FBX_SCENE_FIND

KFbxNode* KFbxScene::FindNodeByName(const KString& name) const {
    return static_cast<KFbxNode*>(
        RootProperty.FindSrcObject(KFbxNode::ClassId, name.GetBuffer(), 0));
}

int KFbxScene::CreateInScene(EFbxClass row, const char* name) {
    KFbxSdkManager* manager = GetSdkManager();
    KFbxObject* object = manager ? manager->CreateObject(KFbxClassIdOf(row), name) : nullptr;
    if (!object || !RootProperty.ConnectSrcObject(object)) return -1;
    // The new object is the last source of its class, so its index is the count less one: with two
    // characters already there the count becomes 3 and the index is 2.
    return RootProperty.GetSrcObjectCount(KFbxClassIdOf(row)) - 1;
}

int KFbxScene::CreateCharacter(const char* name) {
    return CreateInScene(eFbxClass_KFbxCharacter, name);
}

int KFbxScene::CreateControlSetPlug(const char* name) {
    return CreateInScene(eFbxClass_KFbxControlSetPlug, name);
}

int KFbxScene::CreateCharacterPose(const char* name) {
    return CreateInScene(eFbxClass_KFbxCharacterPose, name);
}

void KFbxScene::DestroyCharacterPose(int index) {
    // Indices of the later poses drop by one afterwards, so a caller that destroys several should
    // go from the last to the first.
    if (KFbxObject* pose = GetCharacterPose(index)) pose->Destroy(false, false);
}

// ----- Time warps -----

KFbxTimeWarpSet* KFbxScene::AddTakeTimeWarpSet(const char* takeName) {
    KFbxTimeWarpSet* set = KFbxNew<KFbxTimeWarpSet>();
    if (!set) return nullptr;
    set->mReferenceCount = 1;
    // The map holds the one reference; the caller's pointer is not counted and must not be
    // deleted. When the map refuses the name, the set has no holder and is freed at once.
    if (!mTimeWarpSets.Add(takeName, set)) {
        KFbxDelete(set);
        return nullptr;
    }
    return set;
}

void KFbxScene::ReleaseTimeWarpSets() {
    for (int i = 0; i < mTimeWarpSets.GetCount();) {
        auto* set = static_cast<KFbxTimeWarpSet*>(mTimeWarpSets.GetAt(i));
        if (set && --set->mReferenceCount > 0) {
            ++i;
            continue;
        }
        if (set) set->mMap.Clear();
        KFbxDelete(set);
        mTimeWarpSets.RemoveAt(i);
    }
    if (mTimeWarpSets.GetCount() == 0) mTimeWarpSets.Clear();
}

// ----- Format compatibility -----

void KFbxScene::FixLegacyInheritType(KFbxNode* node) {
    // A list of pending nodes takes the place of recursion, so the depth of the hierarchy does not
    // use up the call stack. The starting node is only a parent here; its own inherit type is not
    // touched.
    std::vector<KFbxNode*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        KFbxNode* parent = pending.back();
        pending.pop_back();
        // Children are pushed from last to first, so that the first child is the next one popped.
        for (int i = parent->GetChildCount() - 1; i >= 0; --i) {
            KFbxNode* child = parent->GetChild(i);
            int inherit = 0;
            child->GetInheritType(inherit);
            // Only the direct parent counts: in a chain of plain node, joint A, joint B, all
            // legacy and inheriting Rrs, A is changed and B keeps its type because its parent has
            // a skeleton.
            if (child->IsLegacyModel() && child->GetSkeleton() &&
                inherit == KFbxNodeTransformData::eRrs && !parent->GetSkeleton())
                child->SetInheritType(KFbxNodeTransformData::eRSrs);
            // Pushed whether or not it was changed, since a node lower down may still qualify.
            pending.push_back(child);
        }
    }
}

}  // namespace QOR::Fbx

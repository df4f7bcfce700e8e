// KFbxScene: the document that importers fill and exporters write. It owns its root node
// ("RootNode"), its global settings object ("GlobalSettings"), the light, camera and time
// settings, the animation evaluator (found or made on first request) and the time-warp sets
// of its takes. Every object of the scene is a source of its root property, so the scene
// answers typed queries (how many, the n-th, by name) by filtering its sources by class.
#pragma once

#include "fbx/core/KNameMap.h"
#include "fbx/core/KPtrMap.h"
#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx {

class KFbxAnimEvaluator;
class KFbxGeometry;
class KFbxGlobalCameraSettings;
class KFbxGlobalLightSettings;
class KFbxGlobalSettings;
class KFbxGlobalTimeSettings;
class KFbxNode;
class KFbxPose;
class KFbxSurfaceMaterial;
class KFbxTexture;
class KFbxVideo;

// The time warps of a take: warp identifiers (as read from a file) to function-curve trees,
// which the set does not own. Scenes share sets; the last one frees it.
struct KFbxTimeWarpSet {
    KPtrMap mMap{20};
    int mReferenceCount = 0;
};

class KFbxScene : public KFbxDocument {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxScene];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxScene* Create(KFbxSdkManager* manager, const char* name);
    KFbxScene(KFbxSdkManager* manager, const char* name);

    // Both types make the clone under the empty name; the document data stays behind.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The light, camera and time settings, the global settings and shared time-warp sets of
    // another scene (not its nodes, names, properties or takes).
    KFbxObject& Copy(const KFbxObject& source) override;
    // The root node, the settings and "GlobalSettings"; from a source scene its settings.
    bool ConstructFrom(const KFbxObject* source) override;
    // Forgets the evaluator when it leaves the scene.
    bool OnConnectionEvent(const ConnectionEvent& event) override;
    // Destroys every object of the scene but the root node, resets the settings and gives
    // the scene a new "GlobalSettings"; the document information goes.
    void Clear() override;

    KFbxNode* GetRootNode() const { return mRootNode; }
    KFbxGlobalSettings* GetGlobalSettings() const;
    // NULL only when they could not be allocated.
    KFbxGlobalLightSettings* GetGlobalLightSettings() const { return mLightSettings; }
    KFbxGlobalCameraSettings* GetGlobalCameraSettings() const { return mCameraSettings; }
    KFbxGlobalTimeSettings* GetGlobalTimeSettings() const { return mTimeSettings; }
    // The cached evaluator, else the first evaluator of the scene, else a new one; NULL when
    // the first evaluator source is not one or none can be made.
    KFbxAnimEvaluator* GetEvaluator();
    // The same without making one.
    KFbxAnimEvaluator* FindEvaluator() const;

    // Typed queries over the scene's objects, in connection order (NULL out of range).
    int GetMaterialCount() const;
    KFbxSurfaceMaterial* GetMaterial(int index) const;
    KFbxSurfaceMaterial* GetMaterialByName(const char* name) const;
    int GetTextureCount() const;
    KFbxTexture* GetTexture(int index) const;
    KFbxTexture* GetTextureByName(const char* name) const;
    int GetNodeCount() const;
    KFbxNode* FindNodeByName(const KString& name) const;
    int GetGeometryCount() const;
    KFbxGeometry* GetGeometry(int index) const;
    int GetVideoCount() const;
    KFbxVideo* GetVideo(int index) const;
    int GetGenericNodeCount() const;
    KFbxObject* GetGenericNode(int index) const;
    KFbxObject* GetGenericNodeByName(const char* name) const;
    int GetPoseCount() const;
    KFbxPose* GetPose(int index) const;
    int GetCharacterCount() const;
    KFbxObject* GetCharacter(int index) const;
    int GetControlSetPlugCount() const;
    KFbxObject* GetControlSetPlug(int index) const;
    int GetCharacterPoseCount() const;
    KFbxObject* GetCharacterPose(int index) const;
    // A new object of the class in the scene; its index, -1 when it cannot be made.
    int CreateCharacter(const char* name);
    int CreateControlSetPlug(const char* name);
    int CreateCharacterPose(const char* name);
    // Nothing outside the list.
    void DestroyCharacterPose(int index);

    // A new set for the take (one reference), kept under its name.
    KFbxTimeWarpSet* AddTakeTimeWarpSet(const char* takeName);
    KNameMap& GetTakeTimeWarpSets() { return mTimeWarpSets; }
    // Children of nodes read from old model records that are skeletons under non-skeletons
    // and inherit "Rrs" inherit "RSrs" instead; depth first below the node.
    void FixLegacyInheritType(KFbxNode* node);

    // ----- Material and texture references between geometry layers and nodes -----
    // Each geometry's material elements become index-to-direct over the materials of its
    // first node; every node of it receives the direct materials. A geometry without nodes
    // loses them. A material
    // carrying an asset reference is replaced on the nodes by a plain object of its name and
    // reference, and destroyed after the pass (its entries in the direct arrays become NULL).
    void ConnectMaterialsToNodes();
    // Each geometry's texture elements become index-to-direct and their textures are
    // connected to its nodes; a geometry without nodes loses them.
    void ConnectTexturesToNodes();
    void ConnectTextureLayerToNode(KFbxGeometry* geometry, int channel, KFbxNode* node);
    // Material elements that index the node's materials come to index their direct arrays.
    void BuildMaterialLayersFromIndices();
    // The same, and direct elements take the node's materials.
    void BuildMaterialLayersFromNodes();
    // For every channel, BuildTextureLayerFromNode.
    void BuildTextureLayersFromNodes();
    // The channel's texture elements come to index their direct arrays, which take the
    // node's textures.
    void BuildTextureLayerFromNode(KFbxGeometry* geometry, int channel);

    // A node of the scene that is going away tells the scene, which drops it as its root.
    void ForgetRootNode(const KFbxNode* node);

protected:
    ~KFbxScene() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    int CreateInScene(EFbxClass row, const char* name);
    void ReleaseTimeWarpSets();
    void DestroySources(bool recursive, bool dependents);

    KFbxNode* mRootNode = nullptr;
    KFbxGlobalLightSettings* mLightSettings = nullptr;
    KFbxGlobalCameraSettings* mCameraSettings = nullptr;
    KFbxGlobalTimeSettings* mTimeSettings = nullptr;
    KFbxAnimEvaluator* mEvaluator = nullptr;
    KNameMap mTimeWarpSets{20};
};

}  // namespace QOR::Fbx

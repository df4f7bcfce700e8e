/*
 * Decides node by node whether a name is already taken. CheckNode sorts a node's objects into one
 * list per kind, and CheckObjects looks each list up in two name tables of that kind: the
 * reference scene's, filled once on demand, and the one of objects visited so far, which it then
 * extends. These tables outlast a single Apply, so a second tree is also compared with the first
 * until Reset is called.
 */
#include "fbx/io/KFbxNodeFinderDuplicateName.h"

#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// Guards every index into mChecks that comes from a caller; eCheckCount itself is rejected.
bool IsKind(int kind) { return kind >= 0 && kind < KFbxNodeFinderDuplicateName::eCheckCount; }

}  // namespace

// The scene is kept as a bare pointer and read only when a check first needs its names, so it must
// outlive the checks.
KFbxNodeFinderDuplicateName::KFbxNodeFinderDuplicateName(KFbxScene* referenceScene)
    : mReferenceScene(referenceScene) {
    mChecks[eNodeName].mEnabled = true;
}

void KFbxNodeFinderDuplicateName::SetCheck(int kind, bool enabled) {
    if (IsKind(kind)) mChecks[kind].mEnabled = enabled;
}

bool KFbxNodeFinderDuplicateName::GetCheck(int kind) const {
    return IsKind(kind) && mChecks[kind].mEnabled;
}

void KFbxNodeFinderDuplicateName::Reset() {
    mFoundNodes.Clear();
    // mEnabled is left as it is, so the choice of checks survives. Dropping mReferenceGathered
    // makes the next check read the reference scene afresh.
    for (Check& check : mChecks) {
        check.mVisited.Clear();
        check.mVisitedSet.clear();
        check.mDuplicates.Clear();
        check.mNames.clear();
        check.mReferenceNames.clear();
        check.mReferenceGathered = false;
    }
}

const KBaseArray<KFbxObject*>& KFbxNodeFinderDuplicateName::GetVisited(int kind) const {
    return IsKind(kind) ? mChecks[kind].mVisited : mNone;
}

const KBaseArray<KFbxObject*>& KFbxNodeFinderDuplicateName::GetDuplicates(int kind) const {
    return IsKind(kind) ? mChecks[kind].mDuplicates : mNone;
}

bool KFbxNodeFinderDuplicateName::CheckNode(KFbxNode* node) {
    if (!node) return false;
    KBaseArray<KFbxObject*> objects[eCheckCount];
    objects[eNodeName].Add(node);
    // Without a geometry only the node-name check runs, and the other three kinds are left
    // untouched.
    const KFbxGeometry* geometry = node->GetNodeAttribute() ? node->GetGeometry() : nullptr;
    if (geometry) CollectGeometryObjects(*node, *geometry, objects);
    bool found = false;
    // CheckObjects stands left of the || so that it runs for every kind even after a duplicate was
    // found; otherwise the later kinds would miss visits.
    for (int kind = 0; kind < eCheckCount; ++kind)
        if (kind == eNodeName || geometry) found = CheckObjects(kind, objects[kind]) || found;
    return found;
}

void KFbxNodeFinderDuplicateName::CollectGeometryObjects(
    const KFbxNode& node, const KFbxGeometry& geometry,
    KBaseArray<KFbxObject*> (&objects)[eCheckCount]) {
    // Pointers in direct arrays are followed only while they name live objects.
    const KFbxSdkManager* manager = node.GetSdkManager();
    // The lists may repeat an object: two qualifying layers on a node with three materials give
    // six entries. CheckObjects sorts that out through mVisitedSet.
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        const KFbxLayer* layer = geometry.GetLayer(l);
        const KFbxLayerElementMaterial* materials = layer->GetMaterials();
        if (materials && materials->GetReferenceMode() != E::ReferenceIndex)
            for (int i = 0; i < node.GetMaterialCount(); ++i)
                objects[eMaterialName].Add(node.GetMaterial(i));
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            const KFbxLayerElementTexture* textures = layer->GetTextures(channel);
            if (!textures || textures->GetReferenceMode() == E::ReferenceIndex) continue;
            const auto& direct = textures->GetDirectArray();
            for (int i = 0; i < direct.GetCount(); ++i) {
                KFbxTexture* texture = direct.GetAt(i);
                // Without a manager no pointer can be verified, so neither textures nor their
                // videos are collected.
                if (!texture || !manager || !manager->IsObjectRegistered(texture)) continue;
                objects[eTextureName].Add(texture);
                if (KFbxObject* video = texture->RootProperty.GetSrcObject(KFbxVideo::ClassId))
                    objects[eVideoName].Add(video);
            }
        }
    }
}

bool KFbxNodeFinderDuplicateName::CheckObjects(int kind, const KBaseArray<KFbxObject*>& objects) {
    Check& check = mChecks[kind];
    bool found = false;
    for (int i = 0; i < objects.GetCount(); ++i) {
        KFbxObject* object = objects[i];
        // A disabled check still records visits below, so one enabled midway compares against
        // objects met before that.
        if (check.mEnabled && !found) {
            if (mReferenceScene) {
                GatherReferenceNames(kind);
                found = TakenByAnother(check.mReferenceNames, object);
            }
            if (!found) found = TakenByAnother(check.mNames, object);
            // Repeats are not filtered here: an object whose name is shared can be listed again
            // when a later node brings it back.
            if (found) check.mDuplicates.Add(object);
        }
        if (check.mVisitedSet.insert(object).second) {
            check.mVisited.Add(object);
            Use(check.mNames, object);
        }
    }
    return found;
}

void KFbxNodeFinderDuplicateName::GatherReferenceNames(int kind) {
    Check& check = mChecks[kind];
    if (check.mReferenceGathered) return;
    // Set before gathering, so a scene without objects is not searched again. Names that change in
    // the scene afterwards go unnoticed until Reset.
    check.mReferenceGathered = true;
    KFbxScene& scene = *mReferenceScene;
    switch (kind) {
        case eNodeName: {
            // The nodes below the scene's root, the root itself not.
            std::vector<KFbxNode*> pending;
            if (KFbxNode* root = scene.GetRootNode())
                for (int i = 0; i < root->GetChildCount(); ++i)
                    pending.push_back(root->GetChild(i));
            // The order of this walk does not matter, since it only fills a table.
            while (!pending.empty()) {
                KFbxNode* node = pending.back();
                pending.pop_back();
                Use(check.mReferenceNames, node);
                for (int i = 0; i < node->GetChildCount(); ++i)
                    pending.push_back(node->GetChild(i));
            }
            break;
        }
        case eMaterialName:
            for (int i = 0; i < scene.GetMaterialCount(); ++i)
                Use(check.mReferenceNames, scene.GetMaterial(i));
            break;
        case eTextureName:
            for (int i = 0; i < scene.GetTextureCount(); ++i)
                Use(check.mReferenceNames, scene.GetTexture(i));
            break;
        default:
            for (int i = 0; i < scene.GetVideoCount(); ++i)
                Use(check.mReferenceNames, scene.GetVideo(i));
            break;
    }
}

// Two facts per name are enough. With P and Q both named "A", P becomes mFirst and Q sets mShared;
// meeting P again changes nothing.
void KFbxNodeFinderDuplicateName::Use(NameTable& table, const KFbxObject* object) {
    if (!object) return;
    NameUse& use = table[object->GetName()];
    if (!use.mFirst)
        use.mFirst = object;
    else if (use.mFirst != object)
        use.mShared = true;
}

// A shared name has at least two distinct holders, so one of them must differ from the object.
// With a single holder the pointers decide, which is why an object that itself belongs to the
// reference scene does not clash with its own entry.
bool KFbxNodeFinderDuplicateName::TakenByAnother(const NameTable& table, const KFbxObject* object) {
    if (!object) return false;
    const auto at = table.find(object->GetName());
    return at != table.end() && (at->second.mShared || at->second.mFirst != object);
}

}  // namespace QOR::Fbx

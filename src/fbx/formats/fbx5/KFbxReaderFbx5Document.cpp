// The FBX 5 document read: the section order, the relinking by name that files of the older
// conventions need, the merging of duplicate textures and materials, the scene-level blocks
// (media, gobos, characters, poses and scene information, settings), the connections of the
// newer conventions, and the read of an embedded character-pose scene.
#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxRenamingStrategyBase.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx5/KFbx5Support.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RigRecords.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace {

// Prefix of the option names asked for here by their last part: Option("Link", true) reads
// "Import|AdvOptGrp|FileFormat|Fbx|Link". Settings of another group, such as
// "Import|IncludeGrp|Animation", are spelled out in full where they are read.
const char* const OPT = "Import|AdvOptGrp|FileFormat|Fbx|";

// Every node under root, the node before its children.
void WalkNodes(KFbxNode* node, const std::function<void(KFbxNode&)>& visit) {
    // A null node ends the walk, so callers may pass GetRootNode() without testing it.
    if (!node) return;
    visit(*node);
    // The child count is read again at each step, but the visitors in use change layers, links,
    // materials and file names and leave the child lists alone; one that moved nodes could skip or
    // repeat some.
    for (int i = 0; i < node->GetChildCount(); ++i) WalkNodes(node->GetChild(i), visit);
}

// The textures of the scene: its members, then those that geometries hold in their diffuse
// texture elements, each once, in that order.
std::vector<KFbxTexture*> SceneTextures(KFbxScene& scene) {
    std::vector<KFbxTexture*> textures;
    // A linear search keeps the order of first sight. That order matters: the merge keeps the
    // first of several equal textures, and the camera backgrounds take the first texture of a
    // name.
    const auto add = [&](KFbxTexture* texture) {
        if (texture && std::find(textures.begin(), textures.end(), texture) == textures.end())
            textures.push_back(texture);
    };
    for (int i = 0; i < scene.RootProperty.GetSrcObjectCount(KFbxTexture::ClassId); ++i)
        add(KFbxCast<KFbxTexture>(scene.RootProperty.GetSrcObject(KFbxTexture::ClassId, i)));
    WalkNodes(scene.GetRootNode(), [&](KFbxNode& node) {
        // The cast gives null for a node without an attribute or with one that holds no layers;
        // the loop condition then skips the node.
        auto* geometry = KFbxCast<KFbxLayerContainer>(node.GetNodeAttribute());
        for (int l = 0; geometry && l < geometry->GetLayerCount(); ++l) {
            KFbxLayerElementTexture* element =
                geometry->GetLayer(l)->GetTextures(KFbxLayerElement::KindDiffuse);
            for (int t = 0; element && t < element->GetDirectArray().GetCount(); ++t)
                add(element->GetDirectArray().GetAt(t));
        }
    });
    return textures;
}

// A hash of the fields that texture equality compares: equal textures hash alike.
size_t TextureKey(const KFbxTexture& texture) {
    // Two textures that differ only past the sixth decimal get the same text, as std::to_string
    // writes 0.5 as "0.500000". That does no harm, because the hash only picks the bucket and
    // IsEqual decides. A field added here must also be one that IsEqual compares, or equal
    // textures would land in different buckets.
    std::string key = texture.GetFileName();
    key += '|';
    key += texture.GetMediaName().GetBuffer();
    for (double value : {texture.GetTranslationU(), texture.GetTranslationV(),
                         texture.GetRotationU(), texture.GetRotationV(), texture.GetRotationW(),
                         texture.GetScaleU(), texture.GetScaleV(), texture.GetDefaultAlpha()})
        key += '|' + std::to_string(value);
    key += '|' + std::to_string(texture.GetAlphaSource()) + '|' +
           std::to_string(texture.GetMappingType()) + '|' + std::to_string(texture.GetSwapUV());
    return std::hash<std::string>()(key);
}

// The compared fields of a material: its class, name and every property value it holds.
std::string MaterialKey(const KFbxSurfaceMaterial& material) {
    // Unlike the texture hash, this text is the whole test of equality: two materials with the
    // same key are merged without a further comparison. Whatever must keep materials apart has to
    // be in it.
    std::string key = material.GetRuntimeClassId().GetName();
    key += '|';
    key += material.GetName();
    for (KFbxProperty property = material.GetFirstProperty(); property.IsValid();
         property = material.GetNextProperty(property)) {
        key += '|';
        key += property.GetName().GetBuffer();
        key += '=';
        const int code = property.GetPropertyDataType().GetType();
        if (code == eFbxVector || code == eFbxVector4 || code == eFbxNumber) {
            // Slots that Get does not fill stay zero, so the key never depends on stray memory. A
            // number property of 0.5 adds "0.500000,0.000000,0.000000,0.000000," after its name
            // and "=".
            double values[4] = {0, 0, 0, 0};
            property.Get(values, code == eFbxNumber ? eFbxNumber : eFbxVector4);
            for (double value : values) key += std::to_string(value) + ',';
        } else {
            // Other types are compared by their text form.
            key += property.GetStringValue().GetBuffer();
        }
    }
    return key;
}

// Producer camera names of FBX 5 files: "Model::" and a producer (not the bottom one) or
// "Camera Switcher" gives the plain name.
std::string ProducerName(const std::string& name) {
    static const char* const NAMES[] = {"Producer Perspective", "Producer Top",   "Producer Front",
                                        "Producer Back",        "Producer Right", "Producer Left",
                                        "Camera Switcher"};
    // The prefix is 7 characters long, hence substr(7) below: "Model::Producer Top" gives
    // "Producer Top". A name without the prefix comes back unchanged, and so does "Model::Producer
    // Bottom", which is not in the list.
    if (name.compare(0, 7, "Model::") != 0) return name;
    for (const char* producer : NAMES)
        if (name.substr(7) == producer) return producer;
    return name;
}

}  // namespace

bool KFbxReaderFbx::Option(const char* name, bool fallback) const {
    // Without settings the fallback is the answer, so a reader that was given none still has a
    // defined choice for each block.
    return mIOSettings ? mIOSettings->GetBoolProp((std::string(OPT) + name).c_str(), fallback)
                       : fallback;
}

// Settles who owns the textures gathered in mTextureList once a geometry has been read. With a
// null geometry, as at the end of Read, no texture counts as used, and those with neither a
// document nor a destination connection are destroyed.
void KFbxReaderFbx::ClearTextureList(KFbxLayerContainer* geometry) {
    // Textures that the geometry's layers took join the scene; the others leave with the list.
    std::vector<KFbxTexture*> used;
    for (int l = 0; geometry && l < geometry->GetLayerCount(); ++l) {
        KFbxLayerElementTexture* element =
            geometry->GetLayer(l)->GetTextures(KFbxLayerElement::KindDiffuse);
        for (int t = 0; element && t < element->GetDirectArray().GetCount(); ++t)
            used.push_back(element->GetDirectArray().GetAt(t));
    }
    for (KFbxTexture* texture : mTextureList) {
        if (!texture) continue;
        if (std::find(used.begin(), used.end(), texture) != used.end()) {
            // A texture that already belongs to a document is not added a second time.
            if (mScene && !texture->GetDocument()) mScene->AddMember(texture);
        } else if (!texture->GetDocument() && texture->RootProperty.GetDstObjectCountAny() == 0) {
            // Only a texture that nothing refers to is destroyed: one with a document, or one
            // connected to some object, is left to its holder.
            texture->Destroy();
        }
    }
    // The list is emptied whatever happened to its textures, so no pointer to a destroyed one is
    // met by the next call.
    mTextureList.clear();
}

// Looks up a model by the name it was registered under. The map holds one node for a name, so
// where two models share it, the one that took the name later is found; null means no such model.
KFbxNode* KFbxReaderFbx::FindNode(const std::string& name) const {
    const auto found = mNodeMap.find(name);
    return found == mNodeMap.end() ? nullptr : found->second;
}

// ----- The document read -----

bool KFbxReaderFbx::Read(KFbxDocument* document) {
    // The document is checked before the locale is touched, so this early return has nothing to
    // restore.
    if (!SceneToRead(document, eStreamOptionsNotSet, eInvalidDocumentHandle)) return false;
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the text that the pointer
    // refers to.
    const std::string saved = current ? current : "C";
    // Numbers in text files use a point. Under a locale with a decimal comma, C conversions would
    // stop at the point and read "1.5" as 1. The setting holds for the whole process, so it is put
    // back after the read, whether that succeeded or not.
    std::setlocale(LC_NUMERIC, "C");
    const bool read = Read(document, nullptr);
    std::setlocale(LC_NUMERIC, saved.c_str());
    return read;
}

// Does the read itself, either from the reader's own file or from one that the caller has already
// placed, as with a scene embedded in a character pose. The steps depend on their order: objects,
// links by name, merging, scene-level blocks, connections, takes, and last the conversions that
// need the finished scene.
bool KFbxReaderFbx::Read(KFbxDocument* document, KFbx* outside) {
    KFbxScene* scene = SceneToRead(document, eStreamOptionsNotSet, eInvalidDocumentHandle);
    if (!scene) return false;
    mObjectMap.clear();
    KFbx* own = mFile;
    // The helpers all read through mFile, so the outside file stands in for it during this call;
    // the own file is put back just before the return.
    if (outside) mFile = outside;
    bool ok = mFile != nullptr;
    if (!ok) mError.SetCode(eFileNotOpened);
    if (ok && mFile->GetCurrentSection() < 0) {
        // No section is open yet, so the main one is opened and the file's conventions are
        // settled. The version alone does not decide: whether the section has a "Definitions"
        // field is passed on as well. ReadDefinitions and the branches below rely on the flag set
        // here.
        ok = mFile->ProjectOpenMainSection();
        if (ok) {
            int major = 0, minor = 0, revision = 0;
            GetVersion(major, minor, revision);
            mFile->FieldReadResetPosition();
            const bool definitions = mFile->FieldGetInstanceCount("Definitions") > 0;
            mFile->SetPreVersion6Format(IsPreVersion6(major, minor, revision, definitions));
        }
    } else if (ok && !outside) {
        // An own file that is already open is only rewound. An outside file is not, because the
        // caller stands inside a nested block and has chosen the conventions flag itself.
        mFile->FieldReadResetPosition();
    }
    if (ok && !outside && mFile->HasNodeId()) {
        const KString password =
            mIOSettings ? mIOSettings->GetStringProp((std::string(OPT) + "Password").c_str(), "")
                        : KString();
        // The password belongs to the file as a whole, so an embedded scene read through an
        // outside file is not asked for it again.
        if (!mFile->CheckNodeIdPassword(password.GetBuffer())) {
            mError.SetCodeAndMessage(eWrongPassword, "Wrong password");
            ok = false;
        }
    }
    // This runs even when opening or the password has failed, so the caller does not go on with
    // the scene's former content after a false result.
    scene->Clear();
    mScene = scene;
    // These maps hold plain pointers into the scene that was just cleared, so entries of an
    // earlier read must not survive. The object map was emptied at the start for the same reason.
    mNodeMap.clear();
    mNodeOrder.clear();
    mTargetMap.clear();
    mUpTargetMap.clear();
    mCameraBackgroundMap.clear();
    std::vector<std::string> types;
    // ReadDefinitions returns true in all cases, so ok alone decides here; a file without
    // definitions goes on with an empty type list.
    if (ok && ReadDefinitions(types)) {
        const bool preVersion6 = mFile->IsPreVersion6Format();
        if (mFile->FieldReadBegin("Switcher")) {
            if (mFile->FieldReadBlockBegin()) {
                KFbxGlobalCameraSettings* cameras = scene->GetGlobalCameraSettings();
                if (KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr)
                    ReadCameraIndex(*mFile, *switcher);
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        // Looking for the switcher moved the read position; the models or objects are read from
        // the start of the block again.
        mFile->FieldReadResetPosition();
        ok = preVersion6 ? ReadTopLevelModels(*scene) : ReadObjects(*scene, types);
        // Connections name the root as "Model::Scene". With this entry, an "OO" line from
        // "Model::Cube" to "Model::Scene" puts the cube under the root node.
        if (scene->GetRootNode()) mObjectMap["Model::Scene"] = scene->GetRootNode();
        if (ok) ok = RelinkByName(*scene);
        // This comes before ReadConnections, so that the nodes it destroys are already out of the
        // object map and a connection that names one of them is simply dropped.
        if (!preVersion6) TakeOverProducerNodes(*scene);
        if (ok) {
            ConnectCameraBackgrounds(*scene);
            // Merging compares the file names that the textures brought with them. The media block
            // may replace those names, and does so only afterwards.
            MergeDuplicateTextures(*scene);
            MergeDuplicateMaterials(*scene);
            if (Option("Texture", true)) ReadMediaAndTextureNames(*scene);
            if (Option("Gobo", true)) ReadGoboManager(*scene);
            if (Option("Character", true) && preVersion6) ReadCharacters(*scene);
            ReadScenePersistence(*scene);
            if (Option("Global_Settings", true)) ReadSettings(*scene);
            if (!preVersion6) ReadConnections();
            const bool animation =
                !mIOSettings || mIOSettings->GetBoolProp("Import|IncludeGrp|Animation", true);
            // The take list is the one that ReadOptionsFromMain fills; when it is empty there is
            // nothing to read. A failing ReadTakes makes the whole read fail and skips the closing
            // steps below.
            if (animation && mTakeInfos.GetCount() > 0) ok = ReadTakes(*scene);
        }
        if (ok) {
            if (!preVersion6) {
                scene->ConnectMaterialsToNodes();
                scene->ConnectTexturesToNodes();
                scene->FixLegacyInheritType(scene->GetRootNode());
            }
            KFbxMaterialConverter converter(mManager, 0);
            converter.ConnectTexturesToMaterials(scene);
            // The switcher's indices count into its names in the file, into the scene's
            // cameras once read (each stack read here has its one layer).
            KFbxReaderFbx7Impl::RemapCameraSwitcherIndices(*scene);
            // Names that the writer marked to keep them apart come back as they were.
            KFbxRenamingStrategyFbx5 renaming;
            renaming.RestoreScene(scene);
        }
    }
    // Reached after a failure too, so textures that no geometry took do not outlive the read.
    ClearTextureList(nullptr);
    mScene = nullptr;
    mFile = own;
    return ok;
}

// Collects the object types in the order in which the file first names them, each once: Model,
// Geometry, Model gives Model, Geometry. Older files and files without the block give an empty
// list, which is not an error.
bool KFbxReaderFbx::ReadDefinitions(std::vector<std::string>& types) {
    types.clear();
    if (mFile->IsPreVersion6Format() || !mFile->FieldReadBegin("Definitions")) return true;
    if (mFile->FieldReadBlockBegin()) {
        const int count = mFile->FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt("ObjectType", i)) continue;
            const std::string type = mFile->FieldReadString();
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
            mFile->FieldReadEnd();
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
    return true;
}

// Children, deformer links, targets and up targets that older files give by name.
bool KFbxReaderFbx::RelinkByName(KFbxScene& scene) {
    if (!mFile->IsPreVersion6Format()) return true;
    KFbxNode* root = scene.GetRootNode();
    // The models by name, then those whose name a later model took.
    std::vector<KFbxNode*> nodes;
    for (const auto& entry : mNodeMap) nodes.push_back(entry.second);
    for (KFbxNode* node : mNodeOrder)
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    for (KFbxNode* node : nodes) {
        const std::string name = node->GetName();
        // The names were noted while the models were read, when a child might still lie further on
        // in the file. Now that all models are known they can be looked up; a name without a model
        // is skipped.
        for (int i = 0; i < node->GetPendingChildCount(); ++i) {
            const std::string childName = node->GetPendingChildName(i);
            KFbxNode* child = FindNode(childName);
            if (!child) continue;
            // A child that is the node or one of its ancestors would close a cycle.
            bool cycle = false;
            // The walk starts at the node itself, so a model naming itself is caught in the first
            // step. If A already has the child B and B names A, it goes from B up to A, finds the
            // child there and refuses the link.
            for (KFbxNode* up = node; up && !cycle; up = up->GetParent()) cycle = up == child;
            if (cycle) {
                Fbx5Warn(*node, "Fbx5ChildCycle",
                         "The model \"" + name + "\" names \"" + childName +
                             "\" as its child, which would make it its own ancestor: skipped.");
                continue;
            }
            node->AddChild(child);
        }
    }
    // Models that nobody claimed go under the root. This has to wait until all child names are
    // resolved, since a model without a parent so far may be named by a later one. The searches
    // below start at the root and reach only what hangs under it.
    for (KFbxNode* node : nodes)
        if (!node->GetParent() && root && node != root) root->AddChild(node);
    if (Option("Link", true)) {
        WalkNodes(root, [&](KFbxNode& node) {
            KFbxGeometry* geometry = node.GetGeometry();
            // This return ends the visit of one node; the walk goes on with its children. Only the
            // first skin of a geometry is relinked.
            if (!geometry || geometry->GetDeformerCount(KFbxDeformer::eSKIN) == 0) return;
            auto* skin = KFbxCast<KFbxSkin>(geometry->GetDeformer(0, KFbxDeformer::eSKIN));
            for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
                KFbxCluster* cluster = skin->GetCluster(c);
                if (!cluster) continue;
                // Names may carry their class prefix.
                const std::string link = Fbx5StripPrefix(cluster->GetLinkName());
                const std::string model = Fbx5StripPrefix(cluster->GetAssociateModelName());
                // An empty name, or one that is not found under the root, leaves the link of the
                // cluster as it was. The node declared here hides the visited node within this
                // statement.
                if (KFbxNode* node = link.empty() ? nullptr : root->FindChild(link.c_str()))
                    cluster->SetLink(node);
                if (KFbxNode* node = model.empty() ? nullptr : root->FindChild(model.c_str()))
                    cluster->SetAssociateModel(node);
            }
        });
    }
    // The key is the name of the target and the value is the object that looks at it. Objects that
    // are not nodes, and targets not found under the root, are passed over.
    for (const auto& [name, object] : mTargetMap)
        if (KFbxNode* node = KFbxCast<KFbxNode>(object))
            if (KFbxNode* target = root ? root->FindChild(name.c_str()) : nullptr)
                node->SetTarget(target);
    for (const auto& [name, node] : mUpTargetMap)
        if (KFbxNode* target = root ? root->FindChild(name.c_str()) : nullptr)
            node->SetTargetUp(target);
    return true;
}

// Takes a node out of all three lookups. It searches by pointer rather than by name, because the
// maps may hold the node under a name that it no longer bears or under several. Call it before the
// node is destroyed, or later lookups would return a dangling pointer.
void KFbxReaderFbx::ForgetNode(KFbxNode* node) {
    for (auto entry = mNodeMap.begin(); entry != mNodeMap.end();)
        entry = entry->second == node ? mNodeMap.erase(entry) : std::next(entry);
    for (auto entry = mObjectMap.begin(); entry != mObjectMap.end();)
        entry = entry->second == node ? mObjectMap.erase(entry) : std::next(entry);
    mNodeOrder.erase(std::remove(mNodeOrder.begin(), mNodeOrder.end(), node), mNodeOrder.end());
}

// Moves what newer files store as ordinary nodes into the global camera settings: first the camera
// switcher, then the producer cameras. Without camera settings the nodes stay in the scene as they
// are.
void KFbxReaderFbx::TakeOverProducerNodes(KFbxScene& scene) {
    KFbxGlobalCameraSettings* cameras = scene.GetGlobalCameraSettings();
    if (!cameras) return;
    static const char* const PRODUCERS[] = {
        "Producer Perspective", "Producer Top",   "Producer Bottom", "Producer Front",
        "Producer Back",        "Producer Right", "Producer Left"};
    // The loop runs over a copy, since ForgetNode erases from mNodeOrder while the loop is under
    // way.
    for (KFbxNode* node : std::vector<KFbxNode*>(mNodeOrder)) {
        auto* switcher = KFbxCast<KFbxCameraSwitcher>(node->GetNodeAttribute());
        if (!switcher) continue;
        // The settings destroy the node of the switcher they held until now.
        if (KFbxCameraSwitcher* previous = cameras->GetCameraSwitcher())
            for (KFbxNode* old : std::vector<KFbxNode*>(mNodeOrder))
                if (old->GetNodeAttribute() == previous) ForgetNode(old);
        cameras->SetCameraSwitcher(switcher);
    }
    // A fresh copy is taken because the first loop may have removed nodes, and their pointers must
    // not be used again.
    for (KFbxNode* node : std::vector<KFbxNode*>(mNodeOrder)) {
        const std::string name = node->GetName();
        const bool producer =
            std::find_if(std::begin(PRODUCERS), std::end(PRODUCERS),
                         [&](const char* p) { return name == p; }) != std::end(PRODUCERS);
        // The name must match exactly and the node must carry a camera. "Producer Top" on a node
        // with a camera is taken over; the same name on a node without one stays an ordinary node.
        if (!producer || !node->GetCamera()) continue;
        // The camera's values are copied first, then the node leaves the maps, and only then is it
        // destroyed. Any other order would read a dead camera or leave a dead node in the maps.
        cameras->CopyProducerCamera(KString(name.c_str()), node->GetCamera());
        ForgetNode(node);
        node->Destroy();
    }
}

void KFbxReaderFbx::ConnectCameraBackgrounds(KFbxScene& scene) {
    const std::vector<KFbxTexture*> textures = SceneTextures(scene);
    for (const auto& [name, camera] : mCameraBackgroundMap) {
        KFbxProperty background = camera->FindProperty("Background Texture");
        if (!background.IsValid()) continue;
        for (KFbxTexture* texture : textures) {
            if (name != texture->GetName()) continue;
            bool connected = false;
            // The property may already hold this texture; connecting it only when it is absent
            // avoids a second connection.
            for (int i = 0; i < background.GetSrcObjectCountAny() && !connected; ++i)
                connected = background.GetSrcObjectAny(i) == texture;
            if (!connected) background.ConnectSrcObject(texture);
            // Only the first texture of that name counts, in the order that SceneTextures gives.
            break;
        }
    }
}

// Equal textures are found through a hash of their compared fields; each later duplicate
// leaves the scene and the texture elements that held it hold the first one.
void KFbxReaderFbx::MergeDuplicateTextures(KFbxScene& scene) {
    const std::vector<KFbxTexture*> textures = SceneTextures(scene);
    std::unordered_map<size_t, std::vector<KFbxTexture*>> kept;
    std::unordered_map<KFbxTexture*, KFbxTexture*> replaced;
    for (KFbxTexture* texture : textures) {
        // Asking for a new key creates an empty bucket, so the first texture of a kind finds no
        // candidate and becomes the one that is kept.
        std::vector<KFbxTexture*>& bucket = kept[TextureKey(*texture)];
        KFbxTexture* original = nullptr;
        // Different textures may share a hash, so IsEqual has the last word within the bucket.
        // With the textures A, B and C, where C equals A, the buckets keep A and B, and the
        // replacement map sends C to A.
        for (KFbxTexture* candidate : bucket)
            if (candidate->IsEqual(*texture)) original = candidate;
        if (original)
            replaced[texture] = original;
        else
            bucket.push_back(texture);
    }
    if (replaced.empty()) return;
    WalkNodes(scene.GetRootNode(), [&](KFbxNode& node) {
        auto* geometry = KFbxCast<KFbxLayerContainer>(node.GetNodeAttribute());
        for (int l = 0; geometry && l < geometry->GetLayerCount(); ++l) {
            KFbxLayerElementTexture* element =
                geometry->GetLayer(l)->GetTextures(KFbxLayerElement::KindDiffuse);
            for (int t = 0; element && t < element->GetDirectArray().GetCount(); ++t) {
                const auto found = replaced.find(element->GetDirectArray().GetAt(t));
                // The entry is overwritten in place, so the other positions in the element, and
                // any index that refers to them, stay valid.
                if (found != replaced.end()) element->GetDirectArray().SetAt(t, found->second);
            }
        }
    });
    // The duplicates are destroyed last, after the texture elements have been turned to the kept
    // ones. Earlier, those elements would point to dead textures.
    for (const auto& entry : replaced) entry.first->Destroy();
}

void KFbxReaderFbx::MergeDuplicateMaterials(KFbxScene& scene) {
    std::vector<KFbxSurfaceMaterial*> materials;
    // Scene members come first and materials that hang only on nodes follow. The first of several
    // equal ones survives, so this order decides which one that is.
    const auto add = [&](KFbxSurfaceMaterial* material) {
        if (material && std::find(materials.begin(), materials.end(), material) == materials.end())
            materials.push_back(material);
    };
    for (int i = 0; i < scene.RootProperty.GetSrcObjectCount(KFbxSurfaceMaterial::ClassId); ++i)
        add(KFbxCast<KFbxSurfaceMaterial>(
            scene.RootProperty.GetSrcObject(KFbxSurfaceMaterial::ClassId, i)));
    WalkNodes(scene.GetRootNode(), [&](KFbxNode& node) {
        for (int m = 0; m < node.GetMaterialCount(); ++m) add(node.GetMaterial(m));
    });
    std::unordered_map<std::string, KFbxSurfaceMaterial*> kept;
    std::unordered_map<KFbxSurfaceMaterial*, KFbxSurfaceMaterial*> replaced;
    for (KFbxSurfaceMaterial* material : materials) {
        // emplace does not replace an existing entry: when the key is already there, it reports
        // false and returns the material stored first, which becomes the survivor.
        const auto inserted = kept.emplace(MaterialKey(*material), material);
        if (!inserted.second) replaced[material] = inserted.first->second;
    }
    if (replaced.empty()) return;
    WalkNodes(scene.GetRootNode(), [&](KFbxNode& node) {
        for (int m = 0; m < node.GetMaterialCount(); ++m) {
            const auto found = replaced.find(node.GetMaterial(m));
            if (found == replaced.end()) continue;
            // The node keeps its material order: the survivor takes the duplicate's place.
            std::vector<KFbxSurfaceMaterial*> order;
            // One pass handles all duplicates of the node. With the materials A, B2, C, where B2
            // is a duplicate of B, the new order is A, B, C. It is gathered before
            // RemoveAllMaterials, since GetMaterial reads the very list that this call empties.
            for (int k = 0; k < node.GetMaterialCount(); ++k) {
                const auto again = replaced.find(node.GetMaterial(k));
                order.push_back(again == replaced.end() ? node.GetMaterial(k) : again->second);
            }
            node.RemoveAllMaterials();
            for (KFbxSurfaceMaterial* material : order)
                node.RootProperty.ConnectSrcObject(material);
            // The whole list has just been rebuilt, so looking at the remaining positions would be
            // useless.
            break;
        }
    });
    for (const auto& entry : replaced) entry.first->Destroy();
}

// ----- Scene-level blocks -----

void KFbxReaderFbx::ReadMediaAndTextureNames(KFbxScene& scene) {
    // A list in file order is enough: entries are searched from the front, and a name that is
    // already listed is not read again.
    std::vector<std::pair<std::string, std::string>> media;
    if (mFile->IsPreVersion6Format() && mFile->FieldReadBegin("Media")) {
        if (mFile->FieldReadBlockBegin()) {
            if (mFile->FieldReadBegin("Video")) {
                if (mFile->FieldReadBlockBegin()) {
                    // The outer "Video" is a container, and the inner fields of the same name are
                    // the clips.
                    const int count = mFile->FieldGetInstanceCount("Video");
                    for (int i = 0; i < count; ++i) {
                        if (!mFile->FieldReadBeginAt("Video", i)) continue;
                        const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
                        // An empty name counts as listed and is skipped. A clip that yields no
                        // file name is not entered, so a later block with the same name can still
                        // supply one.
                        bool listed = name.empty();
                        for (const auto& entry : media) listed = listed || entry.first == name;
                        if (!listed && mFile->FieldReadBlockBegin()) {
                            const std::string file = Fbx5ClipFileName(*mFile);
                            if (!file.empty()) media.emplace_back(name, file);
                            mFile->FieldReadBlockEnd();
                        }
                        mFile->FieldReadEnd();
                    }
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    // Only older files fill the list, so for newer ones the method ends here and the names read
    // with the objects stand.
    if (media.empty()) return;
    // The result points into the media list, which no longer grows from here on, so the pointer
    // stays valid while the names are set.
    const auto fileOf = [&](const char* name) -> const std::string* {
        for (const auto& entry : media)
            if (name && entry.first == name) return &entry.second;
        return nullptr;
    };
    for (KFbxTexture* texture : SceneTextures(scene)) {
        const std::string* file = fileOf(texture->GetMediaName().GetBuffer());
        if (!file) continue;
        texture->SetFileName(file->c_str());
        // The relative name is derived from the media file only when the texture brought none; one
        // that came from the file is kept.
        if (!*texture->GetRelativeFileName())
            texture->SetRelativeFileName(mFile->GetRelativeMediaPath(file->c_str()).GetBuffer());
    }
    WalkNodes(scene.GetRootNode(), [&](KFbxNode& node) {
        if (KFbxCamera* camera = node.GetCamera())
            if (const std::string* file = fileOf(camera->GetBackgroundMediaName()))
                camera->SetBackgroundFileName(KFbxPath::Clean(file->c_str()).GetBuffer());
        if (KFbxLight* light = node.GetLight()) {
            // Until now the light's "FileName" may hold the name of a medium. If it matches one,
            // the file of that medium takes its place; otherwise the value stays as it was.
            KFbxProperty gobo = light->FindProperty("FileName");
            if (!gobo.IsValid()) return;
            if (const std::string* file = fileOf(gobo.GetStringValue().GetBuffer())) {
                const KString value(file->c_str());
                gobo.Set(&value, eFbxKString);
            }
        }
    });
}

void KFbxReaderFbx::ReadGoboManager(KFbxScene& scene) {
    if (!mFile->FieldReadBegin("GoboManager")) return;
    if (mFile->FieldReadBlockBegin()) {
        struct Gobo {
            std::string mName, mPath;
            bool mDraw[3] = {false, false, false};
            bool mHasDraw = false;
        };
        // All gobos are read before the "LightGobo" lines, which refer to them by name. As the
        // list is complete by then, the pointer taken into it further down stays valid.
        std::vector<Gobo> gobos;
        const int count = mFile->FieldGetInstanceCount("Gobo");
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt("Gobo", i)) continue;
            if (mFile->FieldReadBlockBegin()) {
                Gobo gobo;
                gobo.mName = Fbx5StripPrefix(mFile->FieldReadStringNamed("GoboName", ""));
                gobo.mPath = mFile->FieldReadStringNamed("GoboPath", "");
                if (mFile->FieldReadBegin("DrawComponent")) {
                    gobo.mHasDraw = true;
                    // Three numbers in the order ground projection, volumetric light, front-facing
                    // volumetric light, the same order as FLAGS below. The values 1 0 1 switch on
                    // the first and the third. Without the field all three stay false.
                    for (bool& draw : gobo.mDraw) draw = mFile->FieldReadInt() != 0;
                    mFile->FieldReadEnd();
                }
                gobos.push_back(gobo);
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        const int lights = mFile->FieldGetInstanceCount("LightGobo");
        for (int i = 0; i < lights; ++i) {
            if (!mFile->FieldReadBeginAt("LightGobo", i)) continue;
            // The order of the two reads matters: the first value names the light and the second
            // the gobo.
            const std::string lightName = Fbx5StripPrefix(mFile->FieldReadString());
            const std::string goboName = Fbx5StripPrefix(mFile->FieldReadString());
            // The field is closed before the lookups, so the continue below cannot leave it open.
            mFile->FieldReadEnd();
            KFbxNode* node =
                scene.GetRootNode() ? scene.GetRootNode()->FindChild(lightName.c_str()) : nullptr;
            KFbxLight* light = node ? node->GetLight() : nullptr;
            const Gobo* gobo = nullptr;
            for (const Gobo& candidate : gobos)
                if (!gobo && candidate.mName == goboName) gobo = &candidate;
            if (!light || !gobo) continue;
            Fbx5SetString(*light, "FileName", gobo->mPath.c_str());
            const char* const FLAGS[] = {"DrawGroundProjection", "DrawVolumetricLight",
                                         "DrawFrontFacingVolumetricLight"};
            for (int k = 0; k < 3; ++k) {
                KFbxProperty flag = light->FindProperty(FLAGS[k]);
                const bool value = gobo->mDraw[k];
                if (flag.IsValid()) flag.Set(&value, eFbxBool);
            }
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
}

// Works in two passes. The first creates the characters and notes what drives each of them; the
// second connects those inputs. An input may refer to a character that stands later in the file,
// so the connections cannot be made while reading.
void KFbxReaderFbx::ReadCharacters(KFbxScene& scene) {
    struct Input {
        KFbxCharacter* mCharacter;
        int mKind, mIndex;
    };
    std::vector<Input> inputs;
    const int count = mFile->FieldGetInstanceCount("CHARACTER");
    int unnamed = 0;
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("CHARACTER", i)) continue;
        if (mFile->FieldReadBlockBegin()) {
            std::string name = Fbx5StripPrefix(mFile->FieldReadStringNamed("CONSTRAINT", ""));
            if (name.empty()) {
                // Nameless characters are called "Character", "Character1", "Character2" and so
                // on, counting only the nameless ones.
                name = unnamed == 0 ? "Character" : "Character" + std::to_string(unnamed);
                ++unnamed;
            }
            const int index = scene.CreateCharacter(name.c_str());
            auto* character = KFbxCast<KFbxCharacter>(scene.GetCharacter(index));
            if (index >= 0 && character) {
                // Reading the name moved the position inside the block; ReadCharacter gets the
                // block from its start.
                mFile->FieldReadResetPosition();
                // The starting values, kind 4 and index -1, match neither branch at the end, so a
                // character for which ReadCharacter sets nothing gets no input.
                Input input{character, 4, -1};
                ReadCharacter(*character, input.mKind, input.mIndex);
                inputs.push_back(input);
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    for (int c = 0; c < scene.GetCharacterCount(); ++c) {
        auto* character = KFbxCast<KFbxCharacter>(scene.GetCharacter(c));
        if (!character) continue;
        Input* input = nullptr;
        for (Input& candidate : inputs)
            if (candidate.mCharacter == character) input = &candidate;
        if (!input) continue;
        // A character with a control set gets a plug named after it, "Hero_Ctrl" for "Hero", and
        // the control set is copied to that plug.
        if (character->GetControlSet().GetType() != KFbxControlSet::eNone) {
            const std::string plugName = std::string(character->GetName()) + "_Ctrl";
            const int plugIndex = scene.CreateControlSetPlug(plugName.c_str());
            if (auto* plug = KFbxCast<KFbxControlSetPlug>(scene.GetControlSetPlug(plugIndex))) {
                character->GetControlSet().ToPlug(plug);
                input->mIndex = plugIndex;
            }
        }
        // Kind 1 takes another character as the input and kind 2 a control set plug. For kind 1
        // the index must lie within the characters created, so a wrong number in the file is
        // ignored.
        if (input->mKind == 1 && input->mIndex >= 0 && input->mIndex < scene.GetCharacterCount())
            character->SetCharacterInput(1, scene.GetCharacter(input->mIndex));
        else if (input->mKind == 2 && input->mIndex >= 0)
            if (KFbxObject* plug = scene.GetControlSetPlug(input->mIndex))
                character->SetCharacterInput(2, plug);
    }
}

void KFbxReaderFbx::ReadScenePersistence(KFbxScene& scene) {
    if (!mFile->FieldReadBegin("SceneGenericPersistence")) return;
    if (mFile->FieldReadBlockBegin()) {
        ReadPoses(scene, Option("Character", true));
        KFbxDocumentInfo* info = nullptr;
        if (mFile->FieldReadBegin("SceneInfo")) {
            // The name itself is not used, but reading it moves on to the second value, the
            // subtype that ReadSceneInfo needs.
            const std::string name = mFile->FieldReadString();
            const std::string subType = mFile->FieldReadString();
            if (mFile->FieldReadBlockBegin()) {
                info = ReadSceneInfo(subType.c_str());
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        // This also runs when the block holds no "SceneInfo"; the scene then gets null as its
        // document info.
        scene.SetDocumentInfo(info);
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
}

void KFbxReaderFbx::ReadPoses(KFbxScene& scene, bool characterPoses) {
    const int count = mFile->FieldGetInstanceCount("Pose");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("Pose", i)) continue;
        const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
        if (mFile->FieldReadBlockBegin()) {
            const std::string type = mFile->FieldReadStringNamed("Type", "");
            if (type == "BindPose" || type == "RestPose") {
                // The pose is created outside the scene and joins it only when its content could
                // be read; otherwise it is destroyed and the scene never sees it.
                KFbxPose* pose = KFbxPose::Create(mManager, name.c_str());
                if (pose) {
                    pose->SetIsBindPose(type == "BindPose");
                    if (ReadPose(pose, type == "BindPose"))
                        scene.AddMember(pose);
                    else
                        pose->Destroy();
                }
            } else if (type == "CharacterPose" && characterPoses) {
                if (mFile->FieldReadBegin("PoseScene")) {
                    if (mFile->FieldReadBlockBegin()) {
                        // Here the pose has to exist in the scene first, because the embedded
                        // nodes are read into the scene that the pose itself holds. If that fails,
                        // it is removed again by its index.
                        const int index = scene.CreateCharacterPose(name.c_str());
                        KFbxObject* pose = scene.GetCharacterPose(index);
                        if (pose && !ReadCharacterPose(*pose)) scene.DestroyCharacterPose(index);
                        mFile->FieldReadBlockEnd();
                    }
                    mFile->FieldReadEnd();
                }
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
}

// Time and camera settings: inside "Version5" for the newer conventions, at the top for the
// older ones, where "Settings" also carries the producer cameras.
void KFbxReaderFbx::ReadSettings(KFbxScene& scene) {
    const bool preVersion6 = mFile->IsPreVersion6Format();
    KFbxGlobalCameraSettings* cameras = scene.GetGlobalCameraSettings();
    KFbxGlobalTimeSettings* times = scene.GetGlobalTimeSettings();
    // Runs the body inside the named block and closes what it opened, so the position is balanced
    // for the next block. An absent field or one without a block skips the body.
    const auto inBlock = [&](const char* name, const std::function<void()>& body) {
        if (!mFile->FieldReadBegin(name)) return;
        if (mFile->FieldReadBlockBegin()) {
            body();
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    };
    const auto settings = [&] {
        if (preVersion6 && cameras) {
            const int count = mFile->FieldGetInstanceCount("Camera");
            static const char* const PRODUCERS[] = {
                "Producer Perspective", "Producer Top",   "Producer Bottom", "Producer Front",
                "Producer Back",        "Producer Right", "Producer Left"};
            for (int i = 0; i < count; ++i) {
                if (!mFile->FieldReadBeginAt("Camera", i)) continue;
                const std::string name = ProducerName(Fbx5StripPrefix(mFile->FieldReadString()));
                for (int p = 0; p < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++p) {
                    KFbxCamera* producer = cameras->GetCameraProducer(p);
                    // The index p is used both in PRODUCERS and for GetCameraProducer, so the
                    // names must stand in the order of the producers in the settings. The block is
                    // opened by the last condition, hence only for the matching name, and each
                    // block opened is closed below.
                    if (name != PRODUCERS[p] || !producer || !mFile->FieldReadBlockBegin())
                        continue;
                    ReadCamera(*producer);
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
        }
        if (!times) return;
        // The text "0.0", also the fallback for an absent field, means that no rate is given, and
        // the mode number of "TimeMode" is converted instead. Any other text, such as "25.0", goes
        // through the conversion from a frame rate.
        const std::string rate = mFile->FieldReadStringNamed("FrameRate", "0.0");
        const int mode = rate == "0.0" ? KTime::ConvertTimeModeFromFile(mFile->FieldReadIntNamed(
                                             "TimeMode", times->GetTimeMode()))
                                       : KTime::ConvertFrameRateToTimeMode(rate.c_str());
        times->SetTimeMode(mode);
        if (!preVersion6)
            if (KFbxGlobalSettings* global = scene.GetGlobalSettings()) global->SetTimeMode(mode);
        // The present value serves as the fallback, so a field missing from the file changes
        // nothing.
        times->SetTimeFormat(mFile->FieldReadIntNamed("TimeFormat", times->GetTimeFormat()));
        times->SetSnapOnFrames(mFile->FieldReadIntNamed("SnapOnFrames", times->GetSnapOnFrames()));
        const int markers = mFile->FieldGetInstanceCount("TimeMarker");
        for (int i = 0; i < markers; ++i) {
            if (!mFile->FieldReadBeginAt("TimeMarker", i)) continue;
            KFbxTimeMarker marker;
            marker.mName = KFbxObject::StripPrefix(mFile->FieldReadString());
            if (mFile->FieldReadBlockBegin()) {
                marker.mTime = mFile->FieldReadTimeNamed("Time");
                marker.mLoop = mFile->FieldReadIntNamed("Loop", 0) != 0;
                mFile->FieldReadBlockEnd();
                // A marker enters the list only when it has a block; a bare name without a time is
                // dropped.
                times->AddTimeMarker(marker);
            }
            mFile->FieldReadEnd();
        }
        // The reference is an index into the markers, so it is set only after they have been added
        // and only when there are some.
        if (times->GetTimeMarkerCount() > 0)
            times->SetReferenceTimeIndex(
                mFile->FieldReadIntNamed("ReferenceTimeIndex", times->GetReferenceTimeIndex()));
    };
    const auto renderer = [&] {
        if (!cameras) return;
        const std::string camera = ProducerName(Fbx5StripPrefix(
            mFile->FieldReadStringNamed("DefaultCamera", cameras->GetDefaultCamera())));
        cameras->SetDefaultCamera(camera.c_str());
        cameras->SetDefaultViewingMode(
            mFile->FieldReadIntNamed("DefaultViewingMode", cameras->GetDefaultViewingMode()));
    };
    // The ambient light, fog and shadow planes come first, as in FBX 6 files.
    if (preVersion6) {
        KFbxReaderFbx6::ReadLegacyLightSettings(*mFile, scene);
        // The defaults are restored before the blocks are read, so a value that the file leaves
        // out ends up as the default and not as a remainder of an earlier state.
        if (cameras) cameras->RestoreDefaultSettings();
        if (times) times->Reset();
        inBlock("RendererSetting", renderer);
        inBlock("Settings", settings);
        return;
    }
    inBlock("Version5", [&] {
        // The camera settings are not restored here: by now TakeOverProducerNodes has already
        // copied the file's producer cameras and its switcher into them.
        KFbxReaderFbx6::ReadLegacyLightSettings(*mFile, scene);
        if (times) times->Reset();
        inBlock("Settings", settings);
        inBlock("RendererSetting", renderer);
    });
}

// "OO", "PO" and "OP" connections between objects of the object map.
void KFbxReaderFbx::ReadConnections() {
    if (!mFile->FieldReadBegin("Connections")) return;
    if (mFile->FieldReadBlockBegin()) {
        const auto find = [&](const std::string& name) -> KFbxObject* {
            const auto found = mObjectMap.find(name);
            return found == mObjectMap.end() ? nullptr : found->second;
        };
        const int count = mFile->FieldGetInstanceCount("Connect");
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt("Connect", i)) continue;
            const std::string type = mFile->FieldReadString();
            std::string values[3];
            // The first value is the connection type, so it is taken off the count. An "OO" line
            // with two names has 3 values and gives n = 2; a "PO" or "OP" line has 4 and gives 3.
            // More than three operands are not read.
            const int n = std::min(3, mFile->FieldGetValueCount() - 1);
            for (int k = 0; k < n; ++k) values[k] = mFile->FieldReadString();
            // Closing the field now lets the branches below use continue without leaving it open.
            mFile->FieldReadEnd();
            if (type == "OO" && n >= 2) {
                KFbxObject* source = find(values[0]);
                KFbxObject* destination = find(values[1]);
                if (!source || !destination) continue;
                // Two nodes are joined through AddChild, which builds the hierarchy; any other
                // pair becomes a plain connection between the objects.
                if (KFbxNode* child = KFbxCast<KFbxNode>(source))
                    if (KFbxNode* parent = KFbxCast<KFbxNode>(destination)) {
                        parent->AddChild(child);
                        continue;
                    }
                destination->RootProperty.ConnectSrcObject(source);
            } else if (type == "PO" && n >= 3) {
                // In a "PO" line the property belongs to the source, so the order is source,
                // property, destination. In an "OP" line it belongs to the destination and comes
                // last: source, destination, property.
                KFbxObject* source = find(values[0]);
                KFbxObject* destination = find(values[2]);
                KFbxProperty property =
                    source ? source->FindProperty(values[1].c_str()) : KFbxProperty();
                if (property.IsValid() && destination) property.ConnectDstObject(destination);
            } else if (type == "OP" && n >= 3) {
                KFbxObject* source = find(values[0]);
                KFbxObject* destination = find(values[1]);
                KFbxProperty property =
                    destination ? destination->FindProperty(values[2].c_str()) : KFbxProperty();
                if (property.IsValid() && source) property.ConnectSrcObject(source);
            }
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
}

// ----- Options -----

bool KFbxReaderFbx::GetReadOptions(bool parseMain) { return ReadOptions(nullptr, parseMain); }

// Reads the options without reading the scene. A section that is already open stays open;
// otherwise the main section is opened for this call and closed again. With parseMain false
// nothing is read and the result is false.
bool KFbxReaderFbx::ReadOptions(KFbx* outside, bool parseMain) {
    KFbx* file = outside ? outside : mFile;
    if (!file) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    if (file->GetCurrentSection() >= 0) {
        if (!parseMain) return false;
        ReadOptionsFromMain(*file);
        return true;
    }
    if (!parseMain || !file->ProjectOpenMainSection()) return false;
    ReadOptionsFromMain(*file);
    file->ProjectCloseSection();
    return true;
}

// Fills the import options with what the file announces, mostly counts, and gathers the takes and
// the scene information. It opens only what it closes again and rewinds at both ends, so a scene
// read that follows starts from the top.
void KFbxReaderFbx::ReadOptionsFromMain(KFbx& file) {
    const auto setInt = [&](const char* name, int value) {
        if (mIOSettings) mIOSettings->SetIntProp((std::string(OPT) + name).c_str(), value);
    };
    const auto setBool = [&](const char* name, bool value) {
        if (mIOSettings) mIOSettings->SetBoolProp((std::string(OPT) + name).c_str(), value);
    };
    file.FieldReadResetPosition();
    setBool("Password_Enable", file.HasNodeId());
    const int models = file.FieldGetInstanceCount("Model");
    setInt("Model_Count", models);
    bool isTemplate = false;
    for (int i = 0; i < models && !isTemplate; ++i) {
        if (!file.FieldReadBeginAt("Model", i)) continue;
        const std::string name = file.FieldReadString();
        // The text after the last colon is compared: in "Model::~fbxexport~" that colon is at
        // index 6, so substr(7) gives "~fbxexport~". The loop stops at the first such model, after
        // closing its field.
        const size_t colon = name.rfind(':');
        isTemplate = (colon == std::string::npos ? name : name.substr(colon + 1)) == "~fbxexport~";
        file.FieldReadEnd();
    }
    setBool("Template", isTemplate);
    setInt("Device_Count", file.FieldGetInstanceCount("Device"));
    setInt("Character_Count", file.FieldGetInstanceCount("CHARACTER"));
    setInt("Actor_Count", file.FieldGetInstanceCount("ACTOR"));
    int constraints = 0, clips = 0;
    if (file.FieldReadBegin("Constraints")) {
        if (file.FieldReadBlockBegin()) {
            const int groups = file.FieldGetInstanceCount("Group");
            for (int g = 0; g < groups; ++g) {
                if (!file.FieldReadBeginAt("Group", g)) continue;
                if (file.FieldReadBlockBegin()) {
                    // Constraints are stored in groups, so the count is a sum: groups with 2, 0
                    // and 1 constraints give 3.
                    constraints += file.FieldGetInstanceCount("Constraint");
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    setInt("Constraint_Count", constraints);
    Fbx5ForEachBlock(file, {"Media", "Video"}, [&] {
        const int videos = file.FieldGetInstanceCount("Video");
        for (int v = 0; v < videos; ++v) {
            if (!file.FieldReadBeginAt("Video", v)) continue;
            if (file.FieldReadBlockBegin()) {
                // The comparison adds 1 for a clip and 0 for any other type.
                clips += std::strcmp(file.FieldReadStringNamed("Type", ""), "Clip") == 0;
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    });
    setInt("Media_Count", clips);
    // The takes the file announces.
    for (int i = 0; i < mTakeInfos.GetCount(); ++i) delete mTakeInfos[i];
    mTakeInfos.Clear();
    Fbx5ForEachBlock(file, {"Takes"}, [&] {
        const std::string current = file.FieldReadStringNamed("Current", "");
        const int count = file.FieldGetInstanceCount("Take");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginAt("Take", i)) continue;
            auto* take = new KFbxTakeInfo;
            take->mName = file.FieldReadString();
            // The import name starts out equal to the name in the file.
            take->mImportName = take->mName;
            mTakeInfos.Add(take);
            file.FieldReadEnd();
        }
        if (mIOSettings)
            mIOSettings->SetStringProp((std::string(OPT) + "Current_Take_Name").c_str(),
                                       current.c_str());
    });
    Fbx5ForEachBlock(file, {"SceneGenericPersistence"}, [&] {
        if (!file.FieldReadBegin("SceneInfo")) return;
        // Read only to get past the first value; the subtype is the second.
        file.FieldReadString();
        const std::string subType = file.FieldReadString();
        if (file.FieldReadBlockBegin()) {
            // ReadSceneInfo reads through mFile, while the options may come from an outside file.
            // The member is therefore switched for the length of this call and then put back.
            KFbx* own = mFile;
            mFile = &file;
            if (mSceneInfo) mSceneInfo->Destroy();
            mSceneInfo = ReadSceneInfo(subType.c_str());
            mFile = own;
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    });
    file.FieldReadResetPosition();
}

// ----- Embedded scenes -----

bool KFbxReaderFbx::ReadCharacterPose(KFbxObject& characterPose) {
    // Expects the file to stand inside the open "PoseScene" block, as ReadPoses leaves it.
    return mFile && ReadCharacterPoseScene(mManager, mIOSettings, *mFile, characterPose);
}

// Reads the scene embedded in a character pose from the block that is open in file. It is static,
// so the FBX 7 reader can use it without a reader of this class. The settings and the conventions
// flag are changed for the nested read and put back afterwards, also when the read fails.
bool KFbxReaderFbx::ReadCharacterPoseScene(KFbxSdkManager* manager, KFbxIOSettings* settings,
                                           KFbx& file, KFbxObject& characterPose) {
    auto* pose = KFbxCast<KFbxCharacterPose>(&characterPose);
    KFbxScene* scene = pose ? pose->GetPoseScene() : nullptr;
    KFbxImporter* importer = scene ? KFbxImporter::Create(manager, "") : nullptr;
    if (!importer) return false;
    // The pose's scene is read for its nodes only.
    static const char* const SAVED[] = {"Model", "Material", "Texture",   "Shape",
                                        "Gobo",  "Pivot",    "Animation", "Global_Settings"};
    bool values[std::size(SAVED)] = {};
    for (size_t i = 0; i < std::size(SAVED); ++i) {
        const std::string name = std::string(OPT) + SAVED[i];
        // Each value is saved before it is switched off. The settings object is shared with the
        // outer read, which would otherwise go on without textures, animation and the rest.
        values[i] = settings ? settings->GetBoolProp(name.c_str(), true) : true;
        if (settings) settings->SetBoolProp(name.c_str(), false);
    }
    const bool preVersion6 = file.IsPreVersion6Format();
    // The embedded scene has the older layout even inside a newer file, so the flag is forced for
    // the nested read. The outer read still needs its own value for the blocks that follow.
    file.SetPreVersion6Format(true);
    const bool read = KFbxImportFbx5Scene(importer, scene, &file, settings);
    file.SetPreVersion6Format(preVersion6);
    for (size_t i = 0; i < std::size(SAVED); ++i)
        if (settings) settings->SetBoolProp((std::string(OPT) + SAVED[i]).c_str(), values[i]);
    // The importer was needed only to supply the nested reader with its manager, so it goes away
    // with the read.
    importer->Destroy();
    return read;
}

bool KFbxImportFbx5Scene(KFbxImporter* importer, KFbxScene* scene, KFbx* file,
                         KFbxIOSettings* settings) {
    if (!importer || !scene || !file) return false;
    // Each call has a reader of its own. A nested read can therefore clear and fill its name maps
    // without touching those of the outer read still in progress.
    KFbxReaderFbx reader(importer->GetSdkManager(), importer, 0);
    reader.SetIOSettings(settings ? settings : importer->GetIOSettings());
    return reader.Read(scene, file);
}

namespace {

// The FBX 7 reader's character poses keep their scenes in the older form.
KFbxObject* ReadFbx7CharacterPose(KFbxReaderFbx7Impl& reader, const char* name) {
    // The object with the id 0 is taken to be the root node, and its document is the scene that
    // receives the pose. If the lookup or a cast fails, the scene stays null and the function ends
    // below.
    KFbxNode* root = KFbxCast<KFbxNode>(reader.FindObject(0));
    KFbxScene* scene = root ? KFbxCast<KFbxScene>(root->GetDocument()) : nullptr;
    KFbx* file = reader.GetFbx();
    // The field is opened by the last condition, so an early return never leaves it open.
    if (!scene || !file || !file->FieldReadBegin("PoseScene")) return nullptr;
    KFbxObject* pose = nullptr;
    if (file->FieldReadBlockBegin()) {
        const int index = scene->CreateCharacterPose(name);
        pose = scene->GetCharacterPose(index);
        if (pose && !KFbxReaderFbx::ReadCharacterPoseScene(reader.GetSdkManager(),
                                                           reader.GetIOSettings(), *file, *pose)) {
            // A pose that could not be read is taken out of the scene again, and null tells the
            // caller that there is none.
            scene->DestroyCharacterPose(index);
            pose = nullptr;
        }
        file->FieldReadBlockEnd();
    }
    file->FieldReadEnd();
    return pose;
}

bool ReadFromFbx(KFbxSdkManager*, KFbxImporter* importer, int, KFbx& file, KFbxScene& scene,
                 KString&) {
    // Null settings make the import use those of the importer.
    return KFbxImportFbx5Scene(importer, &scene, &file, nullptr);
}

// The initializer runs once during static initialization and enters both functions in their hooks.
// The variable exists only for that effect: without it, the FBX 7 reader would not get this pose
// reader and the built-in formats would not get this import.
const bool g_installed = [] {
    KFbx7GetCharacterPoseReader() = &ReadFbx7CharacterPose;
    KFbxGetBuiltInFormats().mReadFromFbx = &ReadFromFbx;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx

// Deformers, caches and poses of FBX 6 files: skins, clusters, vertex cache deformers, caches,
// bind and rest poses, character poses, and the legacy "Link" fields of geometry blocks.
#include <string>

#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxDeformerReading.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Rebuilds what deforms or poses geometry from FBX 6 blocks. Skins, clusters and caches first pass
// through ReadVersionAndProperties, and content shared with other formats is left to common
// helpers. Poses refer to nodes by name through mObjectMap, so the nodes must be registered before
// ReadPose runs. ReadGeometryLinks covers the older layout, where clusters sit inside the geometry
// block, and gathers them under one skin.
const char* const LINK_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Link";

}  // namespace

bool KFbxReaderFbx6::ReadSkin(KFbxSkin& skin) {
    KFbx& file = *mFile;
    ReadVersionAndProperties(skin);
    // The field name is matched as text, so its spelling has to stay as it is. Without the field
    // the skin keeps its accuracy.
    if (file.FieldReadBegin("Link_DeformAcuracy")) {
        skin.SetDeformAccuracy(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx6::ReadVersionAndProperties(KFbxObject& object) {
    mFile->FieldReadIntNamed("Version", 100);
    ReadObjectProperties(object, *mFile, true);
    return true;
}

bool KFbxReaderFbx6::ReadCluster(KFbxCluster& cluster) {
    ReadVersionAndProperties(cluster);
    KFbxReadClusterContent(*mFile, cluster, false);
    return true;
}

bool KFbxReaderFbx6::ReadCache(KFbxCache& cache) {
    ReadVersionAndProperties(cache);
    KFbxRelocateCache(*mFile, cache);
    return true;
}

// Adds one entry for each "PoseNode" whose node is known. A name that is missing from mObjectMap,
// or that belongs to an object other than a node, is passed over without a warning.
bool KFbxReaderFbx6::ReadPose(KFbxScene&, KFbxPose& pose, bool isBindPose) {
    KFbx& file = *mFile;
    const int count = file.FieldReadIntNamed("NbPoseNodes", 0);
    for (int i = 0; i < count; ++i) {
        // The stored count is only an upper limit: the loop ends early when the file holds fewer
        // "PoseNode" fields.
        if (!file.FieldReadBegin("PoseNode")) break;
        if (file.FieldReadBlockBegin()) {
            const std::string name = file.FieldReadStringNamed("Node", "");
            const KFbxFieldNumbers<double> values(file, "Matrix");
            KFbxMatrix matrix;
            // The sixteen numbers fill the matrix with four per first index, so number 6 goes to
            // (1, 2). A short list is filled up with zeros, while a missing field leaves the
            // matrix as constructed.
            if (values.Found())
                for (int k = 0; k < 16; ++k)
                    matrix.Set(k / 4, k % 4, k < values.Count() ? values[k] : 0.0);
            // For a bind pose the "Local" field is not consulted and the matrix counts as global.
            const bool local = !isBindPose && file.FieldReadIntNamed("Local", 0) != 0;
            const auto found = mObjectMap.find(name);
            KFbxNode* node =
                found == mObjectMap.end() ? nullptr : KFbxCast<KFbxNode>(found->second);
            if (node) pose.Add(node, matrix, local);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx6::ReadCharacterPose(KFbxObject& characterPose) {
    // The pose is a scene in the older form inside the file, read by the FBX 5 reader.
    KFbx& file = *mFile;
    if (!file.FieldReadBegin("PoseScene")) return false;
    bool read = false;
    if (file.FieldReadBlockBegin()) {
        read = KFbxReaderFbx::ReadCharacterPoseScene(mManager, mIOSettings, file, characterPose);
        file.FieldReadBlockEnd();
    }
    // The field is closed before the result is examined, so a scene that fails to read does not
    // leave the cursor inside it.
    file.FieldReadEnd();
    if (!read)
        Warn(characterPose, "Fbx6CharacterPoseSkipped",
             std::string("The scene of the character pose \"") + characterPose.GetName() +
                 "\" cannot be read: the pose is left out.");
    return read;
}

bool KFbxReaderFbx6::ReadGeometryLinks(KFbxGeometry& geometry) {
    KFbx& file = *mFile;
    // Without settings, or without this option in them, links are read.
    if (mIOSettings && !mIOSettings->GetBoolProp(LINK_OPTION, true)) return true;
    const int count = file.FieldGetInstanceCount("Link");
    for (int i = 0; i < count; ++i) {
        // Links are addressed by index within the geometry block, so what is read inside one does
        // not affect finding the next.
        if (!file.FieldReadBeginAt("Link", i)) continue;
        KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
        if (cluster) ReadLink(*cluster);
        file.FieldReadEnd();
        if (!cluster) continue;
        // The geometry's skin, which an earlier "Link" or the object it is based on gave it.
        auto* skin = static_cast<KFbxSkin*>(geometry.GetDeformer(0, KFbxDeformer::eSKIN));
        // The first link without a skin creates one and attaches it to the geometry; later links
        // find it through GetDeformer and share it. If creation fails, the cluster has no owner
        // yet and is destroyed here.
        if (!skin) {
            skin = KFbxSkin::Create(mManager, "");
            if (!skin) {
                cluster->Destroy();
                continue;
            }
            geometry.AddDeformer(skin);
            if (mDocument) mDocument->AddMember(skin);
        }
        // This connection is what makes the cluster part of the skin. Skin and cluster also become
        // members of the document, when there is one.
        skin->RootProperty.ConnectSrcObject(cluster);
        if (mDocument) mDocument->AddMember(cluster);
    }
    return true;
}

bool KFbxReaderFbx6::ReadLink(KFbxCluster& cluster) {
    KFbxReadLegacyLink(*mFile, cluster);
    return true;
}

}  // namespace QOR::Fbx

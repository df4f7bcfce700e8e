// The rigging objects of FBX 6 files: skins, clusters and vertex-cache deformers as
// "Deformer" objects, and bind and rest poses.
#include <vector>

#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

// One field of 16 numbers: matrix[0] with its four values first, then matrix[1] and so on.
void WriteMatrix(KFbx& file, const char* name, const KFbxMatrix& matrix) {
    file.FieldWriteBegin(name);
    for (int row = 0; row < 4; ++row) file.FieldWriteDoubles(matrix[row].mData, 4);
    file.FieldWriteEnd();
}

}  // namespace

// Writes only the inside of the object; WriteDeformers opens and closes the block around it.
void KFbxWriterFbx6::WriteCluster(const KFbxCluster& cluster) {
    mFile->FieldWriteIntNamed("Version", 100);
    WriteObjectPropertiesAndFlags(cluster);
    // Link mode 1 gives "Additive" and 2 gives "Total1". Any other mode, such as 0, leaves the
    // field out.
    if (cluster.GetLinkMode() == 1 || cluster.GetLinkMode() == 2)
        mFile->FieldWriteStringNamed("Mode", cluster.GetLinkMode() == 1 ? "Additive" : "Total1");
    mFile->FieldWriteBegin("UserData");
    mFile->FieldWriteString(cluster.GetUserDataID());
    mFile->FieldWriteString(cluster.GetUserData());
    mFile->FieldWriteEnd();
    // The one count serves both arrays, so the weight at position i belongs to the index at
    // position i. A null array gives an empty field.
    const int count = cluster.GetControlPointIndicesCount();
    const int* indices = cluster.GetControlPointIndices();
    const double* weights = cluster.GetControlPointWeights();
    mFile->FieldWriteBegin("Indexes");
    for (int i = 0; indices && i < count; ++i) mFile->FieldWriteInt(indices[i]);
    mFile->FieldWriteEnd();
    mFile->FieldWriteBegin("Weights");
    for (int i = 0; weights && i < count; ++i) mFile->FieldWriteDouble(weights[i]);
    mFile->FieldWriteEnd();
    KFbxMatrix transform, link, associate, parent;
    cluster.GetTransformMatrix(transform);
    cluster.GetTransformLinkMatrix(link);
    // Computed once, as both the geometry's and the associate model's matrix are written relative
    // to the link.
    const KFbxMatrix linkInverse = link.Inverse();
    // Stored relative to the link, not as the cluster holds it. With pure translations, a link at
    // x = 10 and a transform at x = 3 give -7. Since "TransformLink" holds the link matrix itself,
    // link * Transform leads back to 3.
    WriteMatrix(*mFile, "Transform", linkInverse * transform);
    WriteMatrix(*mFile, "TransformLink", link);
    // Needs a connected node, not just a valid reference property; without one the whole
    // "AssociateModel" block is missing.
    if (cluster.SrcModelReference.IsValid() &&
        cluster.SrcModelReference.GetSrcObject(KFbxNode::ClassId)) {
        cluster.GetTransformAssociateModelMatrix(associate);
        mFile->FieldWriteBegin("AssociateModel");
        mFile->FieldWriteBlockBegin();
        WriteMatrix(*mFile, "Transform", linkInverse * associate);
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    }
    // Written as the cluster returns it, without the link's inverse, and only when it was set.
    if (cluster.IsTransformParentSet())
        WriteMatrix(*mFile, "TransformParent", cluster.GetTransformParentMatrix(parent));
}

void KFbxWriterFbx6::WriteDeformers(KFbxDocument* document) {
    // Wraps body in the header, block and closing calls, so the three loops differ only in
    // content. The body runs before block returns, which makes capturing the loop variable by
    // reference sound.
    const auto block = [&](KFbxObject& deformer, auto body) {
        WriteObjectHeader(deformer, "Deformer");
        mFile->FieldWriteBlockBegin();
        body();
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    };
    // Skins come first, then clusters, then vertex caches; within each kind ByReferenceDepth sets
    // the order.
    for (KFbxObject* object : ByReferenceDepth(document, KFbxSkin::ClassId))
        block(*object, [&] {
            mFile->FieldWriteIntNamed("Version", 100);
            WriteObjectPropertiesAndFlags(*object);
            mFile->FieldWriteDoubleNamed("Link_DeformAcuracy",
                                         static_cast<KFbxSkin*>(object)->GetDeformAccuracy());
        });
    for (KFbxObject* object : ByReferenceDepth(document, KFbxCluster::ClassId))
        block(*object, [&] { WriteCluster(*static_cast<KFbxCluster*>(object)); });
    for (KFbxObject* object : ByReferenceDepth(document, KFbxVertexCacheDeformer::ClassId))
        block(*object, [&] {
            mFile->FieldWriteIntNamed("Version", 100);
            WriteObjectPropertiesAndFlags(*object);
        });
}

void KFbxWriterFbx6::WritePoses(KFbxDocument* document) {
    for (KFbxObject* object : ByReferenceDepth(document, KFbxPose::ClassId)) {
        const auto* pose = static_cast<const KFbxPose*>(object);
        WriteObjectHeader(*pose, "Pose");
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteStringNamed("Type", pose->IsBindPose() ? "BindPose" : "RestPose");
        mFile->FieldWriteIntNamed("Version", 100);
        WriteObjectPropertiesAndFlags(*pose);
        // Taken from the same GetCount as the loop below, which writes a block for each entry
        // without skipping, so the number matches the "PoseNode" blocks that follow.
        mFile->FieldWriteIntNamed("NbPoseNodes", pose->GetCount());
        for (int i = 0; i < pose->GetCount(); ++i) {
            const KFbxNode* node = pose->GetNode(i);
            mFile->FieldWriteBegin("PoseNode");
            mFile->FieldWriteBlockBegin();
            // An entry without a node still gets its block, with the bare prefix "Model::" as its
            // name; a node called Hip gives "Model::Hip".
            mFile->FieldWriteStringNamed("Node",
                                         KString("Model::") + (node ? node->GetName() : ""));
            WriteMatrix(*mFile, "Matrix", pose->GetMatrix(i));
            // Only rest poses say whether a matrix is local; bind poses carry no such field.
            if (!pose->IsBindPose())
                mFile->FieldWriteIntNamed("Local", pose->IsLocalMatrix(i) ? 1 : 0);
            mFile->FieldWriteBlockEnd();
            mFile->FieldWriteEnd();
        }
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    }
}

}  // namespace QOR::Fbx

// Skins and clusters, shapes, caches, vertex cache deformers and cached effects: defaults,
// the reduced bind matrices, index and weight arrays, copies and clones, and the shared cache.
#include "fbx/geometry/KFbxDeformer.h"

#include <gtest/gtest.h>

#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCachedEffect.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

class KFbxDeformerTest : public FbxTest {};

// Follows one cluster from its empty state through its index and weight arrays, its matrices and
// its links, and then checks what each kind of clone takes over.
TEST_F(KFbxDeformerTest, Clusters) {
    KFbxCluster* cluster = KFbxCluster::Create(manager, "cluster");
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eADDITIVE);
    EXPECT_EQ(cluster->GetSubDeformerType(), KFbxSubDeformer::eCLUSTER);
    EXPECT_STREQ(cluster->GetTypeName().GetBuffer(), "Cluster");
    EXPECT_EQ(cluster->GetControlPointIndices(), nullptr);
    // A negative control point index is ignored: the count stays 0.
    cluster->AddControlPointIndex(-1, 0.5);
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 0);
    // Sizes the index and weight arrays together and fills both with zeros. The add that follows
    // appends at position 3 and does not reuse a zero slot, so the cluster ends with four entries.
    cluster->SetControlPointIWCount(3);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 3);
    EXPECT_EQ(cluster->GetControlPointIndices()[2], 0);
    EXPECT_EQ(cluster->GetControlPointWeights()[2], 0.0);
    cluster->AddControlPointIndex(7, 0.25);
    EXPECT_EQ(cluster->GetControlPointIndices()[3], 7);

    // A projective part of a stored matrix is not returned: out keeps its own last column.
    KFbxMatrix stored(KFbxVector4(1, 2, 3), KFbxVector4(0, 90, 0), KFbxVector4(1, 1, 1));
    stored.Set(0, 3, 0.5);
    cluster->SetTransformMatrix(stored);
    KFbxMatrix out;
    out.Set(1, 3, 9.0);
    cluster->GetTransformMatrix(out);
    EXPECT_EQ(out.Get(0, 3), 0.0);
    EXPECT_EQ(out.Get(1, 3), 9.0);
    EXPECT_EQ(out.Get(3, 3), 1.0);
    // The translation lies in the last row of the matrix, so (3, 2) is its z, the 3 given above.
    EXPECT_NEAR(out.Get(3, 2), 3.0, 1e-12);
    EXPECT_NEAR(out.Get(0, 2), stored.Get(0, 2), 1e-12);

    KFbxNode* bone = KFbxNode::Create(manager, "bone");
    KFbxNode* model = KFbxNode::Create(manager, "model");
    cluster->SetLink(bone);
    cluster->SetAssociateModel(model);
    EXPECT_EQ(cluster->GetLink(), bone);
    EXPECT_STREQ(cluster->GetLinkName(), "bone");
    EXPECT_EQ(cluster->GetAssociateModel(), model);
    cluster->SetTransformParentMatrix(KFbxMatrix());
    EXPECT_TRUE(cluster->IsTransformParentSet());

    // A deep clone copies the arrays but points at the same bone and model as its source; the
    // nodes themselves are not cloned.
    KFbxCluster* deep = cluster->CloneCluster(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetLink(), bone);
    EXPECT_EQ(deep->GetAssociateModel(), model);
    EXPECT_EQ(deep->GetControlPointIndicesCount(), 4);
    EXPECT_TRUE(deep->IsTransformParentSet());
    KFbxCluster* reference = cluster->CloneCluster(nullptr, KFbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetLink(), nullptr) << "a reference clone drops the link";
    reference->Reset();
    EXPECT_EQ(reference->GetControlPointIndicesCount(), 0);
}

// A skin's clusters are the objects connected to it as sources, so these tests attach them through
// RootProperty.
TEST_F(KFbxDeformerTest, Skins) {
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    EXPECT_EQ(skin->GetDeformAccuracy(), 50.0);
    EXPECT_EQ(skin->GetDeformerType(), KFbxDeformer::eSKIN);
    EXPECT_STREQ(skin->GetTypeFlags().GetStringAt(0), "Deformer");
    KFbxCluster* first = KFbxCluster::Create(manager, "first");
    KFbxCluster* second = KFbxCluster::Create(manager, "second");
    skin->RootProperty.ConnectSrcObject(first);
    skin->RootProperty.ConnectSrcObject(second);
    // The order of connecting gives the index. An index past the end returns null instead of
    // failing.
    EXPECT_EQ(skin->GetCluster(1), second);
    EXPECT_EQ(skin->GetCluster(5), nullptr);
    skin->SetDeformAccuracy(80.0);

    KFbxSkin* other = KFbxSkin::Create(manager, "other");
    other->RootProperty.ConnectSrcObject(KFbxCluster::Create(manager, "own"));
    // The skin already has one cluster and takes two more, which makes three. The added ones are
    // new objects: the source's first cluster is not found in this skin below.
    other->Copy(*skin);
    EXPECT_EQ(other->GetClusterCount(), 3) << "copies come after the clusters there";
    EXPECT_EQ(other->GetDeformAccuracy(), 80.0);
    EXPECT_EQ(other->RemoveCluster(first), nullptr) << "not one of its clusters";
    EXPECT_EQ(skin->RemoveCluster(first), first);
    EXPECT_EQ(skin->GetClusterCount(), 1);

    // With this clone type the properties come along, as the accuracy shows, but the clusters do
    // not.
    KFbxSkin* bare = skin->CloneSkin(nullptr, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetDeformAccuracy(), 80.0);
    EXPECT_EQ(bare->GetClusterCount(), 0);
}

// Covers the cache object first and then its two users, the cached effect and the vertex cache
// deformer, which refer to a cache without owning a copy.
TEST_F(KFbxDeformerTest, CachesAndTheirUsers) {
    KFbxCache* one = KFbxCache::Create(manager, "one");
    KFbxCache* two = KFbxCache::Create(manager, "two");
    EXPECT_EQ(one->CacheFileType.GetIntValue(), 0);
    // The strings start with text so that the next call has to empty them; untouched output would
    // fail the checks.
    KString relative("x"), absolute("y");
    one->GetCacheFileName(relative, absolute);
    EXPECT_TRUE(relative.IsEmpty());
    EXPECT_TRUE(absolute.IsEmpty());
    one->SetCacheFileName("c.mc", "/data/c.mc");
    one->GetCacheFileName(relative, absolute);
    EXPECT_STREQ(absolute.GetBuffer(), "/data/c.mc");
    EXPECT_EQ(one->GetError().GetTableSize(), 24);

    KFbxCachedEffect* effect = KFbxCachedEffect::Create(manager, "effect");
    EXPECT_EQ(effect->Category.GetIntValue(), 3);
    EXPECT_EQ(effect->GetAttributeType(), KFbxNodeAttribute::eCACHED_EFFECT);
    effect->SetCache(one, 1);
    // The two arguments act independently: the category is stored even when no cache is given.
    effect->SetCache(nullptr, 5);
    EXPECT_EQ(effect->Category.GetIntValue(), 5);
    EXPECT_EQ(effect->GetCache(), one) << "a NULL cache leaves the cache in place";
    effect->SetCache(two, 3);
    EXPECT_EQ(effect->GetCache(), two);
    // One connection in total means that setting the second cache has disconnected the first, not
    // added to it.
    EXPECT_EQ(effect->RootProperty.GetSrcObjectCount(KFbxCache::ClassId), 1);
    EXPECT_STREQ(effect->GetTypeName().GetBuffer(), "CachedEffect");
    effect->SetObjectFlags(KFbxObject::eSkipWhenWriting, true);
    EXPECT_STREQ(effect->GetTypeFlags().GetStringAt(0), "Null");

    KFbxVertexCacheDeformer* deformer = KFbxVertexCacheDeformer::Create(manager, "deformer");
    EXPECT_TRUE(deformer->IsActive());
    deformer->SetCache(one);
    deformer->SetCacheChannel("points");
    KFbxVertexCacheDeformer* empty = KFbxVertexCacheDeformer::Create(manager, "empty");
    // The copies go in this order because empty must still be without a cache for the first one.
    // The second then gives it the cache of the other deformer.
    deformer->Copy(*empty);
    EXPECT_EQ(deformer->GetCache(), one) << "a source without a cache keeps this one's";
    empty->Copy(*deformer);
    EXPECT_EQ(empty->GetCache(), one) << "shared, not cloned";
    EXPECT_STREQ(empty->GetCacheChannel().GetBuffer(), "");
    KFbxShape* shape = KFbxShape::Create(manager, "shape");
    EXPECT_EQ(shape->GetAttributeType(), KFbxNodeAttribute::eSHAPE);
}

}  // namespace
}  // namespace QOR::Fbx

// Layer element arrays: items and their checked indices, the lock model with its status codes,
// locked and converted views, the storage's exact and zeroing resizes, and the material proxy
// that mirrors a node's materials.
#include "fbx/geometry/KFbxLayerElementArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using A = KFbxLayerElementArray;

void Fill(KFbxLayerElementArrayTemplate<int>& array, std::initializer_list<int> values) {
    for (int value : values) array.Add(value);
}

TEST(KFbxLayerElementArrayTest, ItemsAndCheckedIndices) {
    KFbxLayerElementArrayTemplate<int> array;
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.Add(10), 0);
    EXPECT_EQ(array.Add(30), 1);
    EXPECT_EQ(array.InsertAt(1, 20), 1);
    EXPECT_EQ(array.InsertAt(3, 40), 3) << "the count itself appends";
    EXPECT_EQ(array.InsertAt(5, 50), -1);
    EXPECT_EQ(array.GetStatus(), A::StatusInvalid);
    EXPECT_EQ(array.InsertAt(-1, 50), -1);
    ASSERT_EQ(array.GetCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(array.GetAt(i), 10 * (i + 1));

    // An index outside the array zero-fills the destination and answers false.
    int item = 77;
    void* out = &item;
    EXPECT_FALSE(array.KFbxLayerElementArray::GetAt(-1, &out, eFbxInteger));
    EXPECT_EQ(item, 0);
    item = 77;
    EXPECT_FALSE(array.KFbxLayerElementArray::GetAt(4, &out, eFbxInteger));
    EXPECT_EQ(item, 0);
    array.SetAt(4, 99);
    EXPECT_EQ(array.GetStatus(), A::StatusInvalid);
    EXPECT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array.GetItemAddress(4, eFbxInteger), nullptr) << "refused, not followed";
    EXPECT_EQ(array.GetItemAddress(-1, eFbxInteger), nullptr);
    ASSERT_NE(array.GetItemAddress(3, eFbxInteger), nullptr);
    EXPECT_EQ(*static_cast<int*>(array.GetItemAddress(3, eFbxInteger)), 40);

    // A code other than the array's is refused; 0 means the array's own.
    const double number = 1.0;
    array.KFbxLayerElementArray::SetAt(0, &number, eFbxNumber);
    EXPECT_EQ(array.GetStatus(), A::StatusTypeMismatch);
    const int value = 11;
    array.KFbxLayerElementArray::SetAt(0, &value, 0);
    EXPECT_EQ(array.GetAt(0), 11);

    EXPECT_EQ(array.Find(30), 2);
    EXPECT_EQ(array.FindAfter(2, 30), -1);
    EXPECT_EQ(array.FindAfter(3, 40), -1) << "after the last item nothing is compared";
    EXPECT_EQ(array.RemoveAt(1), 20);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetAt(1), 30);
}

TEST(KFbxLayerElementArrayTest, ArraysOfCodesWithoutPlainItemsHaveNoStorage) {
    KFbxLayerElementArray text(eFbxKString);
    EXPECT_EQ(text.GetCount(), 0);
    EXPECT_EQ(text.GetStatus(), A::StatusInvalid);
    const KString item("x");
    EXPECT_EQ(text.Add(&item, eFbxKString), -1);
    EXPECT_EQ(text.GetLocked(A::LockRead, eFbxKString), nullptr);
}

TEST(KFbxLayerElementArrayTest, LockModel) {
    KFbxLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3});

    ASSERT_TRUE(array.WriteLock());
    EXPECT_EQ(array.GetCount(), -1);
    EXPECT_EQ(array.GetStatus(), A::StatusWriteLocked);
    EXPECT_EQ(array.ReadLock(), 0) << "no read lock while write-locked";
    array.WriteUnlock();
    EXPECT_EQ(array.GetCount(), 3);

    EXPECT_EQ(array.ReadLock(), 1);
    EXPECT_FALSE(array.WriteLock());
    array.SetAt(0, 9);
    EXPECT_EQ(array.GetStatus(), A::StatusReadLocked);
    array.Clear();
    EXPECT_EQ(array.GetStatus(), A::StatusReadLocked);
    EXPECT_EQ(array.ReadUnlock(), 0);
    EXPECT_EQ(array.ReadUnlock(), -1) << "never below zero";

    // A read view refuses writes until it is released.
    int* view = array.GetLocked(A::LockRead);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[2], 3);
    array.SetAt(0, 9);
    EXPECT_EQ(array.GetStatus(), A::StatusReadLocked);
    EXPECT_EQ(array.GetLocked(A::LockWrite), nullptr);
    EXPECT_EQ(array.GetStatus(), A::StatusLockConflict);
    array.Release(&view);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(array.GetReadLockCount(), 0);
    EXPECT_EQ(array.GetLockedAccessMode(), A::LockNone);

    // A write-only view starts with the items zeroed.
    int* written = array.GetLocked(A::LockWrite);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written[0], 0);
    EXPECT_EQ(written[2], 0);
    written[1] = 5;
    EXPECT_EQ(array.GetCount(), -1);
    EXPECT_EQ(array.GetStatus(), A::StatusWriteLocked);
    array.Release(&written);
    EXPECT_EQ(array.GetAt(1), 5);

    // A foreign pointer is not taken back.
    int* readWrite = array.GetLocked(A::LockReadWrite);
    int foreign = 0;
    int* other = &foreign;
    array.Release(&other);
    EXPECT_EQ(array.GetStatus(), A::StatusUnknownPointer);
    EXPECT_EQ(other, &foreign);
    EXPECT_FALSE(array.IsWriteLocked()) << "the lock ends all the same";
    (void)readWrite;

    // A cleared array has no items to view, and no lock stays behind.
    array.Clear();
    EXPECT_EQ(array.GetLocked(A::LockRead), nullptr);
    EXPECT_EQ(array.GetReadLockCount(), 0);
    EXPECT_EQ(array.GetLockedAccessMode(), A::LockNone);
}

TEST(KFbxLayerElementArrayTest, StorageNeverMovesUnderAView) {
    KFbxLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3, 4, 5});
    int* view = array.GetLocked(A::LockWrite);
    ASSERT_NE(view, nullptr);
    // Each of these would move or free the block the caller is writing through.
    EXPECT_EQ(array.Add(6), -1);
    EXPECT_EQ(array.GetStatus(), A::StatusLockedAccess);
    array.Resize(100);
    EXPECT_EQ(array.GetStatus(), A::StatusLockedAccess);
    array.SetCount(100);
    EXPECT_EQ(array.GetStatus(), A::StatusLockedAccess);
    array.Clear();
    EXPECT_EQ(array.GetStatus(), A::StatusLockedAccess);
    view[4] = 50;
    array.Release(&view);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetAt(4), 50);
}

TEST(KFbxLayerElementArrayTest, ConvertedViewsAreWrittenBack) {
    KFbxLayerElementArrayTemplate<int> integers;
    Fill(integers, {1, 2, 3});
    auto* numbers = static_cast<double*>(integers.GetLocked(A::LockReadWrite, eFbxNumber));
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(integers.GetStride(), 8);
    EXPECT_EQ(numbers[2], 3.0);
    numbers[0] = 10.0;
    numbers[1] = 20.75;
    void* view = numbers;
    integers.Release(&view, eFbxNumber);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(integers.GetStride(), 4);
    EXPECT_EQ(integers.GetAt(0), 10);
    EXPECT_EQ(integers.GetAt(1), 20) << "truncated on the way back";
    EXPECT_EQ(integers.GetAt(2), 3);

    // Vectors of four components read as three; written back, the fourth is gone.
    KFbxLayerElementArrayTemplate<KFbxVector4> vectors;
    vectors.Add(KFbxVector4(1, 2, 3, 4));
    auto* triples = static_cast<double*>(vectors.GetLocked(A::LockReadWrite, eFbxVector));
    ASSERT_NE(triples, nullptr);
    EXPECT_EQ(triples[2], 3.0);
    triples[0] = 7.0;
    view = triples;
    vectors.Release(&view, eFbxVector);
    EXPECT_EQ(vectors.GetAt(0), KFbxVector4(7, 2, 3, 0));
    // A pair of codes without a conversion gives no view and keeps no lock.
    EXPECT_EQ(vectors.GetLocked(A::LockRead, eFbxVector2), nullptr);
    EXPECT_EQ(vectors.GetReadLockCount(), 0);

    // References are objects: they convert to nothing.
    KFbxLayerElementArrayTemplate<void*> pointers;
    pointers.Add(nullptr);
    EXPECT_EQ(pointers.GetLocked(A::LockRead, eFbxInteger), nullptr);
    EXPECT_EQ(pointers.GetReadLockCount(), 0);
    EXPECT_EQ(pointers.GetStride(), 1) << "the table size, although items are pointers";
}

TEST(KFbxLayerElementArrayTest, ResizeZeroesAndSetCountKeeps) {
    KFbxLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const LayerElementArrayImp* storage = array.GetImplementation();
    array.Resize(2);
    ASSERT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetAt(1), 2);
    const int* items = reinterpret_cast<const int*>(storage->Items());
    for (int i = 2; i < 4; ++i) EXPECT_EQ(items[i], 0) << "the rest of the block is zeroed";

    KFbxLayerElementArrayTemplate<int> kept;
    Fill(kept, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    kept.SetCount(2);
    EXPECT_EQ(kept.GetCount(), 2);
    const int* block = reinterpret_cast<const int*>(kept.GetImplementation()->Items());
    EXPECT_EQ(block[5], 6) << "the block stays as it was";
    kept.SetCount(4);
    EXPECT_EQ(kept.GetAt(3), 0) << "items that come into use are zero";

    KFbxLayerElementArrayTemplate<int> copy;
    copy = array;
    EXPECT_TRUE(copy.IsEqual(array));
    copy.SetAt(0, 5);
    EXPECT_FALSE(copy.IsEqual(array));
}

// One write lock does what SetCount and then SetAt of the last item do: the same items, the
// same count and the same status, refusals included.
TEST(KFbxLayerElementArrayTest, SetCountAndLastIsSetCountThenSetAt) {
    enum Hold {
        NOTHING,
        READ_LOCK,
        READ_VIEW,
        WRITE_VIEW
    };
    const struct {
        const char* what;
        std::initializer_list<int> items;
        int count;
        int dataType;
        Hold hold;
    } cases[] = {
        {"one more", {1, 2, 3}, 4, eFbxInteger, NOTHING},
        {"from empty", {}, 1, eFbxInteger, NOTHING},
        {"several more, zeros between", {1, 2, 3}, 9, eFbxInteger, NOTHING},
        {"fewer", {1, 2, 3, 4, 5, 6}, 2, eFbxInteger, NOTHING},
        {"as many", {1, 2, 3}, 3, eFbxInteger, NOTHING},
        {"none", {1, 2, 3}, 0, eFbxInteger, NOTHING},
        {"any code", {1}, 2, 0, NOTHING},
        {"another code", {1, 2}, 3, eFbxNumber, NOTHING},
        {"read-locked", {1, 2}, 3, eFbxInteger, READ_LOCK},
        {"read view out", {1, 2}, 2, eFbxInteger, READ_VIEW},
        {"write view out", {1, 2}, 3, eFbxInteger, WRITE_VIEW},
    };
    for (const auto& c : cases) {
        KFbxLayerElementArrayTemplate<int> fused, plain;
        Fill(fused, c.items);
        Fill(plain, c.items);
        int* fusedView = nullptr;
        int* plainView = nullptr;
        if (c.hold == READ_LOCK) {
            fused.ReadLock();
            plain.ReadLock();
        } else if (c.hold != NOTHING) {
            const int mode = c.hold == READ_VIEW ? A::LockRead : A::LockWrite;
            fusedView = fused.GetLocked(mode);
            plainView = plain.GetLocked(mode);
        }
        const int value = 42;
        fused.SetCountAndLast(c.count, &value, c.dataType);
        plain.SetCount(c.count);
        plain.A::SetAt(c.count - 1, &value, c.dataType);
        EXPECT_EQ(fused.GetStatus(), plain.GetStatus()) << c.what;
        if (c.hold == READ_LOCK) {
            fused.ReadUnlock();
            plain.ReadUnlock();
        } else if (c.hold != NOTHING) {
            fused.Release(&fusedView);
            plain.Release(&plainView);
        }
        ASSERT_EQ(fused.GetCount(), plain.GetCount()) << c.what;
        for (int i = 0; i < plain.GetCount(); ++i)
            EXPECT_EQ(fused.GetAt(i), plain.GetAt(i)) << c.what << ", item " << i;
    }
}

class KFbxMaterialProxyTest : public FbxTest {
protected:
    // A mesh on a node that holds materials a and b (a also held by alsoHolder, connected after
    // the node), and the mesh's material element.
    void MakeNodeWithTwoMaterials(KFbxNode* alsoHolder = nullptr) {
        mesh = KFbxMesh::Create(manager, "mesh");
        node = KFbxNode::Create(manager, "node");
        a = KFbxSurfaceMaterial::Create(manager, "a");
        b = KFbxSurfaceMaterial::Create(manager, "b");
        node->AddMaterial(a);
        node->AddMaterial(b);
        if (alsoHolder) alsoHolder->AddMaterial(a);
        node->SetNodeAttribute(mesh);
        element = KFbxLayerElementMaterial::Create(mesh, "");
    }

    KFbxMesh* mesh = nullptr;
    KFbxNode* node = nullptr;
    KFbxSurfaceMaterial* a = nullptr;
    KFbxSurfaceMaterial* b = nullptr;
    KFbxLayerElementMaterial* element = nullptr;
};

TEST_F(KFbxMaterialProxyTest, MirrorsAndOrdersTheNodesMaterials) {
    MakeNodeWithTwoMaterials();
    ASSERT_NE(element, nullptr);
    auto& direct = element->GetDirectArray();
    // Empty, it reads the node's materials.
    ASSERT_EQ(direct.GetCount(), 2);
    EXPECT_EQ(direct.GetAt(0), a);
    EXPECT_EQ(direct.GetAt(1), b);

    // Written, the node's materials are its items followed by the others.
    direct.Clear();
    direct.Add(b);
    EXPECT_EQ(node->GetMaterial(0), b);
    EXPECT_EQ(node->GetMaterial(1), a);
    EXPECT_EQ(node->GetMaterialCount(), 2);

    // An entry of a material that is gone is never followed.
    direct.Add(a);
    a->Destroy();
    direct.Add(b);
    EXPECT_EQ(node->GetMaterialCount(), 1);
    element->Destroy();
}

// Emptied without a commit, the array mirrors the node again and every connection stays where
// it was, on the node's side and on the materials' (a commit moves the node after the other
// holders of each material).
TEST_F(KFbxMaterialProxyTest, ClearUncommittedLeavesTheConnections) {
    KFbxNode* other = KFbxNode::Create(manager, "other");
    MakeNodeWithTwoMaterials(other);
    ASSERT_NE(element, nullptr);
    auto& direct = element->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 2);
    ASSERT_EQ(a->RootProperty.GetDstObject(KFbxNode::ClassId, 0), node);

    direct.ClearUncommitted();
    EXPECT_EQ(direct.GetStatus(), KFbxLayerElementArray::StatusSuccess);
    EXPECT_FALSE(direct.IsWriteLocked());
    ASSERT_EQ(node->GetMaterialCount(), 2);
    EXPECT_EQ(node->GetMaterial(0), a);
    EXPECT_EQ(node->GetMaterial(1), b);
    ASSERT_EQ(a->RootProperty.GetDstObjectCount(KFbxNode::ClassId), 2);
    EXPECT_EQ(a->RootProperty.GetDstObject(KFbxNode::ClassId, 0), node);
    EXPECT_EQ(a->RootProperty.GetDstObject(KFbxNode::ClassId, 1), other);
    ASSERT_EQ(direct.GetCount(), 2);
    EXPECT_EQ(direct.GetAt(1), b);

    // Refused while a view is out, as Clear is.
    KFbxSurfaceMaterial** view = direct.GetLocked(KFbxLayerElementArray::LockRead);
    ASSERT_NE(view, nullptr);
    direct.ClearUncommitted();
    EXPECT_EQ(direct.GetStatus(), KFbxLayerElementArray::StatusReadLocked);
    direct.Release(&view);
    EXPECT_EQ(direct.GetCount(), 2);

    // Clear, by contrast, reconnects: the node goes after the other holder of a.
    direct.Clear();
    EXPECT_EQ(a->RootProperty.GetDstObject(KFbxNode::ClassId, 0), other);
    element->Destroy();
}

// A geometry's content let go for good takes its material element along without a commit:
// the mesh has no points and no layers left, and the node its materials where they were,
// where clearing the content moves the node after the other holder of a.
TEST_F(KFbxMaterialProxyTest, ReleaseContentLeavesTheConnections) {
    for (const bool release : {true, false}) {
        KFbxNode* other = KFbxNode::Create(manager, "other");
        MakeNodeWithTwoMaterials(other);
        ASSERT_NE(element, nullptr);
        mesh->InitControlPoints(3);
        ASSERT_EQ(mesh->GetLayerCount(), 0);
        ASSERT_GE(mesh->CreateLayer(), 0);
        mesh->GetLayer(0)->SetMaterials(element);
        ASSERT_EQ(element->GetDirectArray().GetCount(), 2);

        if (release)
            mesh->ReleaseContent();
        else
            mesh->ClearContent();
        EXPECT_EQ(mesh->GetControlPointsCount(), 0);
        EXPECT_EQ(mesh->GetLayerCount(), 0);
        ASSERT_EQ(node->GetMaterialCount(), 2);
        EXPECT_EQ(node->GetMaterial(0), a);
        EXPECT_EQ(node->GetMaterial(1), b);
        ASSERT_EQ(a->RootProperty.GetDstObjectCount(KFbxNode::ClassId), 2);
        EXPECT_EQ(a->RootProperty.GetDstObject(KFbxNode::ClassId, 0), release ? node : other);
        EXPECT_EQ(a->RootProperty.GetDstObject(KFbxNode::ClassId, 1), release ? other : node);
        EXPECT_EQ(b->RootProperty.GetDstObject(KFbxNode::ClassId, 0), node);
    }
}

// Emptied and committed, the array gives the node its materials back after its other
// sources; materials that stand there already leave the node's list and theirs as they were.
// The same whether or not the array had taken the node's materials before the clear.
TEST_F(KFbxMaterialProxyTest, ClearPutsTheMaterialsAfterTheOtherSources) {
    const struct {
        const char* what;
        bool childAfterMaterials;
        bool readFirst;
        std::vector<std::string> sources;  // the node's, in order, after the clear
    } cases[] = {
        {"materials last", false, true, {"mesh", "a", "b"}},
        {"a child after the materials", true, true, {"mesh", "child", "a", "b"}},
        {"materials last, never read", false, false, {"mesh", "a", "b"}},
        {"a child after the materials, never read", true, false, {"mesh", "child", "a", "b"}},
    };
    for (const auto& c : cases) {
        mesh = KFbxMesh::Create(manager, "mesh");
        node = KFbxNode::Create(manager, "node");
        node->SetNodeAttribute(mesh);
        a = KFbxSurfaceMaterial::Create(manager, "a");
        b = KFbxSurfaceMaterial::Create(manager, "b");
        node->AddMaterial(a);
        node->AddMaterial(b);
        if (c.childAfterMaterials) node->AddChild(KFbxNode::Create(manager, "child"));
        element = KFbxLayerElementMaterial::Create(mesh, "");
        ASSERT_NE(element, nullptr) << c.what;
        auto& direct = element->GetDirectArray();
        if (c.readFirst) ASSERT_EQ(direct.GetCount(), 2) << c.what;

        direct.Clear();
        EXPECT_EQ(direct.GetStatus(), KFbxLayerElementArray::StatusSuccess) << c.what;
        EXPECT_FALSE(direct.IsWriteLocked()) << c.what;
        std::vector<std::string> sources;
        for (int i = 0; i < node->RootProperty.GetSrcObjectCountAny(); ++i)
            sources.push_back(node->RootProperty.GetSrcObjectAny(i)->GetName());
        EXPECT_EQ(sources, c.sources) << c.what;
        for (KFbxSurfaceMaterial* material : {a, b}) {
            ASSERT_EQ(material->RootProperty.GetDstObjectCountAny(), 1) << c.what;
            EXPECT_EQ(material->RootProperty.GetDstObjectAny(0), node) << c.what;
        }
        ASSERT_EQ(direct.GetCount(), 2) << c.what;
        EXPECT_EQ(direct.GetAt(0), a) << c.what;
        EXPECT_EQ(direct.GetAt(1), b) << c.what;
        element->Destroy();
    }
}

}  // namespace
}  // namespace QOR::Fbx

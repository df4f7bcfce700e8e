// SDK managers: the process-wide registries that the first manager fills and the last one
// empties, object creation by class, the manager's lists and DestroyObjects, the class table,
// and the time base.
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/core/KFbxSdkManager.h"

#include <gtest/gtest.h>

#include "fbx/core/KFbxAnimCurveBase.h"
#include "fbx/core/KFbxBindingTableBase.h"
#include "fbx/core/KFbxClassTable.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxTimeBase.h"
#include "fbx/core/KFbxUIObject.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/io/KFbxUIImporter.h"
#include "fbx/io/ToolkitThreadRecord.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using Test::TestWidget;

TEST(KFbxSdkManagerLifeTest, FirstFillsAndLastEmptiesTheRegistries) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(KFbxSdkManager::GetManagerCount(), 0);
        EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 0);
        EXPECT_EQ(KFbxSdkManager::GetClassCount(), 0);
        EXPECT_FALSE(NamePoolExists());
        EXPECT_FALSE(KFbxObject::ClassId.IsValid());
        EXPECT_EQ(FindLogChannel("KFbxLogMsg:Error"), nullptr);
        EXPECT_EQ(GetTimeBase().mState, 0);

        KFbxSdkManager* first = KFbxSdkManager::Create();
        const int classes = KFbxSdkManager::GetClassCount();
        EXPECT_GT(classes, 0);
        EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 111);
        EXPECT_TRUE(KFbxObject::ClassId.IsValid());
        EXPECT_TRUE(DTNumber.IsValid());
        EXPECT_STREQ(FindLogChannel("KFbxLogMsg:Error"), "ERROR");
        EXPECT_EQ(GetTimeBase().mState, eTimeBaseClock | eTimeBaseProcessors);
        EXPECT_GT(GetTimeBase().mProcessorCount, 0);
        EXPECT_NE(ToolkitThreadRecord::Current(), nullptr);

        // A second manager shares everything and registers nothing.
        KFbxSdkManager* second = KFbxSdkManager::Create();
        const KFbxClassId objectClass = KFbxObject::ClassId;
        EXPECT_EQ(KFbxSdkManager::GetClassCount(), classes);
        KFbxObject* made = KFbxObject::Create(second, "made");
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->GetClassId() == objectClass);
        first->Destroy();
        EXPECT_TRUE(KFbxObject::ClassId == objectClass) << "the registry stays";
        EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 111);
        EXPECT_STREQ(made->GetName(), "made");
        second->Destroy();
        EXPECT_EQ(ToolkitThreadRecord::Current(), nullptr);
    }
}

class KFbxSdkManagerTest : public FbxTest {};

TEST_F(KFbxSdkManagerTest, ClassTable) {
    int major = 0, minor = 0, revision = 0;
    KFbxSdkManager::GetFileFormatVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 710);

    // Every built class is registered under its row's name, parent and names.
    for (int index = 0; index < eFbxClassCount; ++index) {
        const EFbxClass row = EFbxClass(index);
        const KFbxClassRow& data = KFbxGetClassRow(row);
        const KFbxClassId classId = KFbxDataType::FindClassByName(data.mName);
        EXPECT_EQ(classId.IsValid(), KFbxIsClassBuilt(row)) << data.mName;
        if (!classId.IsValid()) continue;
        // Curve objects are made through KFbxAnimCurve's class, which the implementation's
        // row names.
        const KFbxClassId expected =
            row == eFbxClass_KFbxAnimCurveKFCurve ? KFbxAnimCurve::ClassId : classId;
        EXPECT_TRUE(expected == KFbxClassIdOf(row)) << data.mName;
        if (data.mParent != eFbxClass_None)
            EXPECT_TRUE(classId.GetParent() == KFbxClassIdOf(data.mParent)) << data.mName;
        EXPECT_STREQ(classId.GetFbxFileTypeName(),
                     data.mFbxFileTypeName ? data.mFbxFileTypeName : "");
    }
    EXPECT_STREQ(KFbxObject::ClassId.GetName(), "KFbxObject");
    EXPECT_TRUE(KFbxIOSettings::ClassId.GetParent() == KFbxObject::ClassId);
    EXPECT_STREQ(KFbxUIObject::ClassId.GetObjectTypePrefix(), "KFbxUIObject::");
    EXPECT_TRUE(manager->FindClassByFbxTypeName("Object", "") == KFbxObject::ClassId);
    EXPECT_TRUE(manager->FindClassByFbxTypeName("KFbxImageProcess", nullptr) ==
                KFbxClassIdOf(eFbxClass_KFbxImageProcess));
    EXPECT_FALSE(manager->FindClassByFbxTypeName("Camera", "").IsValid());
    EXPECT_TRUE(KFbxDataType::FindClassByName("KFbxUIImporter") == KFbxUIImporter::ClassId);

    // Classes in name order.
    EXPECT_STREQ(KFbxSdkManager::FindNextClass(nullptr).GetName(), "KFbxAnimCurve");
    int walked = 0;
    for (KFbxClassId id = KFbxSdkManager::FindNextClass(nullptr); id.IsValid();
         id = KFbxSdkManager::FindNextClass(id.GetName()))
        ++walked;
    EXPECT_EQ(walked, KFbxSdkManager::GetClassCount());
    EXPECT_FALSE(KFbxSdkManager::FindNextClass("NoSuchClass").IsValid());

    // Abstract classes cannot be instantiated.
    for (const KFbxClassId& abstract :
         {KFbxAnimCurveBase::ClassId, KFbxUIObject::ClassId, KFbxBindingTableBase::ClassId,
          KFbxClassIdOf(eFbxClass_KFbxImageProcess), KFbxClassId()})
        EXPECT_EQ(manager->CreateObject(abstract, "x"), nullptr) << abstract.GetName();

    // A second registration of a name answers the class already there.
    const KFbxClassId again = manager->RegisterClass("KFbxObject", KFbxClassId(), nullptr);
    EXPECT_TRUE(again == KFbxObject::ClassId);
}

TEST_F(KFbxSdkManagerTest, ObjectsAndTheirLists) {
    const int before = manager->GetObjectCount();
    KFbxObject* a = KFbxObject::Create(manager, "a");
    KFbxObject* b = KFbxObject::Create(manager, "b");
    EXPECT_EQ(manager->GetObjectCount(), before + 2);
    EXPECT_EQ(manager->GetObject(before + 1), b);
    manager->RegisterObject(a);
    EXPECT_EQ(manager->GetObjectCount(), before + 3) << "no duplicate check";
    manager->UnregisterObject(a);
    EXPECT_EQ(manager->GetObjectCount(), before + 2);
    EXPECT_EQ(manager->GetObject(before + 1), a) << "the first occurrence went";
    manager->RegisterObject(nullptr);
    EXPECT_EQ(KFbxSdkManager::GetSceneCount(nullptr), 0);
    EXPECT_EQ(KFbxSdkManager::GetNodeCount(manager), 0);
    EXPECT_EQ(KFbxSdkManager::GetDocumentCount(manager), 3) << "the library folders";
    a->Destroy();
    b->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), before);
}

TEST_F(KFbxSdkManagerTest, DestroyObjectsSparesWhatItIsTold) {
    // The library folders (with their document information) are the manager's own.
    const int own = manager->GetObjectCount();
    EXPECT_EQ(own, 6);
    KFbxObject* kept = KFbxObject::Create(manager, "kept");
    manager->KeepReference(kept);
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    TestWidget::Create(manager, "gone");
    KFbxObject::Create(manager, "also gone");
    auto* notification = KFbxNew<KFbxUserNotification>();
    manager->SetUserNotification(notification);

    KBaseArray<KFbxClassId> keep;
    keep.Add(KFbxIOSettings::ClassId);
    manager->DestroyObjects(&keep, false);
    EXPECT_EQ(manager->GetObjectCount(), own + 2);
    EXPECT_STREQ(kept->GetName(), "kept");
    EXPECT_STREQ(settings->GetName(), "IOSRoot");
    EXPECT_EQ(manager->GetUserNotification(), notification);

    manager->DestroyObjects(nullptr, false);
    EXPECT_EQ(manager->GetObjectCount(), own + 1) << "the kept reference stays";
    EXPECT_EQ(manager->GetUserNotification(), notification);
    manager->DestroyObjects(nullptr, true);
    EXPECT_EQ(manager->GetUserNotification(), nullptr);
}

TEST_F(KFbxSdkManagerTest, ManyObjectsComeAndGo) {
    const int before = manager->GetObjectCount();
    std::vector<KFbxObject*> objects;
    for (int i = 0; i < 2000; ++i) {
        objects.push_back(TestWidget::Create(manager, "w"));
        if (i) objects[i]->RootProperty.ConnectSrcObject(objects[i - 1]);
    }
    // Destroyed out of order: the lists and the connections follow.
    for (size_t i = 0; i < objects.size(); i += 2) objects[i]->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), before + 1000);
    for (size_t i = 1; i < objects.size(); i += 2) {
        EXPECT_EQ(manager->GetObject(before + int(i / 2)), objects[i]);
        EXPECT_EQ(objects[i]->RootProperty.GetSrcObjectCountAny(), 0);
        EXPECT_EQ(objects[i]->RootProperty.GetDstObjectCountAny(), 0);
    }
}

TEST(KFbxUserNotificationTest, EntriesAndDetails) {
    KFbxUserNotification notification;
    EXPECT_EQ(notification.AddEntry(6, "Missing", "A plug-in is missing.", 2), 6);
    EXPECT_EQ(notification.AddEntry(6, "Other", "Other text.", 1), 6);
    const KFbxUserNotification::Entry* entry = notification.FindEntry(6);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mSummary, "Missing") << "the first entry stays";
    EXPECT_TRUE(entry->mNoDetails);
    EXPECT_EQ(notification.AddDetail(7, "x"), -1);
    EXPECT_EQ(notification.AddDetail(-1, "x"), -1);
    EXPECT_EQ(notification.GetNbDetails(), 0);
    EXPECT_EQ(notification.AddDetail(6, "Cube"), 0);
    EXPECT_EQ(notification.AddDetail(6, "Cube"), 1);
    EXPECT_EQ(notification.AddDetail(6, ""), 2);
    EXPECT_FALSE(entry->mNoDetails);
    EXPECT_EQ(notification.GetDetailCount(entry), 1) << "distinct texts only";
    EXPECT_EQ(notification.GetDetail(1)->mIndex, 0);
    EXPECT_EQ(notification.GetDetail(2)->mIndex, -1);
    notification.Shutdown();
    EXPECT_EQ(notification.GetEntryCount(), 0);
    EXPECT_EQ(notification.GetNbDetails(), 0);
}

}  // namespace
}  // namespace QOR::Fbx

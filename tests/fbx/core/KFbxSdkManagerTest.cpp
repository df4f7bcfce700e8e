// SDK managers: the process-wide registries that the first manager fills and the last one
// empties, object creation by class, the manager's lists and DestroyObjects, the class table,
// and the time base.
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/core/KFbxSdkManager.h"

#include <gtest/gtest.h>

#include <string>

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

// Runs SDK managers through their lifetime and watches the process-wide state they share, which
// appears with the first Create and goes with the last Destroy. This test makes its own managers,
// so it needs a process where none is alive. The KFbxSdkManagerTest cases take a ready `manager`
// from their fixture; the list cases measure against a count read at the start, because the
// manager already holds objects of its own. Class cases go from name to class id to created
// object, while list cases follow object order through additions and removals. The notification
// case needs no manager.
TEST(KFbxSdkManagerLifeTest, FirstFillsAndLastEmptiesTheRegistries) {
    // The later rounds show that the registries can be filled again after being emptied: anything
    // left over from one round fails the zero checks at the top of the next.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(KFbxSdkManager::GetManagerCount(), 0);
        EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 0);
        EXPECT_EQ(KFbxSdkManager::GetClassCount(), 0);
        EXPECT_FALSE(NamePoolExists());
        EXPECT_FALSE(KFbxObject::ClassId.IsValid());
        EXPECT_EQ(FindLogChannel("KFbxLogMsg:Error"), nullptr);
        EXPECT_EQ(GetTimeBase().mState, 0);
        EXPECT_EQ(KFbxAnimCurveKey::GetHooks().mNewDefault, nullptr);
        EXPECT_EQ(KFCurve::GetDefaultAttribute(), nullptr);

        KFbxSdkManager* first = KFbxSdkManager::Create();
        // The key hooks make, copy and destroy the curve key records.
        const KFbxAnimCurveKey::Hooks& hooks = KFbxAnimCurveKey::GetHooks();
        EXPECT_EQ(hooks.mNewDefault, &KFbxAnimCurveKFCurveKey::NewDefault);
        EXPECT_EQ(hooks.mNewCopy, &KFbxAnimCurveKFCurveKey::NewCopy);
        EXPECT_EQ(hooks.mDestroy, &KFbxAnimCurveKFCurveKey::Destroy);
        // The class count is kept as a baseline instead of a fixed number, so that the second
        // manager can be shown to add nothing to it.
        const int classes = KFbxSdkManager::GetClassCount();
        EXPECT_GT(classes, 0);
        // The data type count is pinned exactly, here and again after the first manager goes, so
        // adding a built-in type means changing both places.
        EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 111);
        EXPECT_TRUE(KFbxObject::ClassId.IsValid());
        EXPECT_TRUE(DTNumber.IsValid());
        EXPECT_STREQ(FindLogChannel("KFbxLogMsg:Error"), "ERROR");
        // Equality, not a bit test: both flags must be set and no other.
        EXPECT_EQ(GetTimeBase().mState, eTimeBaseClock | eTimeBaseProcessors);
        EXPECT_GT(GetTimeBase().mProcessorCount, 0);
        EXPECT_NE(ToolkitThreadRecord::Current(), nullptr);
        EXPECT_NE(KFCurve::GetDefaultAttribute(), nullptr) << "the curve globals";

        // A second manager shares everything and registers nothing.
        KFbxSdkManager* second = KFbxSdkManager::Create();
        // A copy of the id, taken while both managers live. It is compared with the static member
        // after the first manager is gone, which would show a registry that had been cleared or
        // refilled in between.
        const KFbxClassId objectClass = KFbxObject::ClassId;
        EXPECT_EQ(KFbxSdkManager::GetClassCount(), classes);
        // The object belongs to the second manager, so it must outlive the first one; its name is
        // read again after that destruction.
        KFbxObject* made = KFbxObject::Create(second, "made");
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->GetClassId() == objectClass);
        // The manager that filled the registries goes first here. What keeps them alive is that
        // some manager remains, not that the one which registered them does.
        first->Destroy();
        EXPECT_TRUE(KFbxObject::ClassId == objectClass) << "the registry stays";
        EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 111);
        EXPECT_STREQ(made->GetName(), "made");
        // This is the last manager, so the shared state goes now. `made` belonged to it and is not
        // touched after this line.
        second->Destroy();
        EXPECT_EQ(ToolkitThreadRecord::Current(), nullptr);
        EXPECT_EQ(KFbxAnimCurveKey::GetHooks().mDestroy, nullptr);
        EXPECT_EQ(KFCurve::GetDefaultAttribute(), nullptr);
    }
}

class KFbxSdkManagerTest : public FbxTest {};

TEST_F(KFbxSdkManagerTest, ClassTable) {
    int major = 0, minor = 0, revision = 0;
    KFbxSdkManager::GetFileFormatVersion(major, minor, revision);
    // The three parts are folded into one number: 7, 1 and 0 give 700 + 10 + 0 = 710.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 710);

    // Every built class is registered under its row's name, parent and names.
    for (int index = 0; index < eFbxClassCount; ++index) {
        const EFbxClass row = EFbxClass(index);
        const KFbxClassRow& data = KFbxGetClassRow(row);
        const KFbxClassId classId = KFbxDataType::FindClassByName(data.mName);
        // Checked in both directions: a built row must be found by name, and a row that is not
        // built must not be.
        EXPECT_EQ(classId.IsValid(), KFbxIsClassBuilt(row)) << data.mName;
        // A row without a registered class has no parent or file type name to compare.
        if (!classId.IsValid()) continue;
        // Curve objects are made through KFbxAnimCurve's class, which the implementation's
        // row names.
        const KFbxClassId expected =
            row == eFbxClass_KFbxAnimCurveKFCurve ? KFbxAnimCurve::ClassId : classId;
        EXPECT_TRUE(expected == KFbxClassIdOf(row)) << data.mName;
        // A root row has no parent row to look up, so the comparison is made only for rows that
        // name one.
        if (data.mParent != eFbxClass_None)
            EXPECT_TRUE(classId.GetParent() == KFbxClassIdOf(data.mParent)) << data.mName;
        // A row may hold a null file type name, while the class answers an empty string.
        // EXPECT_STREQ tells null from "", so the null is turned into "" before comparing.
        EXPECT_STREQ(classId.GetFbxFileTypeName(),
                     data.mFbxFileTypeName ? data.mFbxFileTypeName : "");
    }
    EXPECT_STREQ(KFbxObject::ClassId.GetName(), "KFbxObject");
    EXPECT_TRUE(KFbxIOSettings::ClassId.GetParent() == KFbxObject::ClassId);
    EXPECT_STREQ(KFbxUIObject::ClassId.GetObjectTypePrefix(), "KFbxUIObject::");
    // The second argument may be an empty string, as here, or null, as in the next lookup.
    EXPECT_TRUE(manager->FindClassByFbxTypeName("Object", "") == KFbxObject::ClassId);
    // An abstract class can be found by its file type name all the same; what it refuses is
    // creation, as checked further down.
    EXPECT_TRUE(manager->FindClassByFbxTypeName("KFbxImageProcess", nullptr) ==
                KFbxClassIdOf(eFbxClass_KFbxImageProcess));
    // A type name that finds no class gives an invalid id, not some more general class to fall
    // back on.
    EXPECT_FALSE(manager->FindClassByFbxTypeName("Camera", "").IsValid());
    EXPECT_TRUE(KFbxDataType::FindClassByName("KFbxUIImporter") == KFbxUIImporter::ClassId);

    // Classes in name order.
    EXPECT_STREQ(KFbxSdkManager::FindNextClass(nullptr).GetName(), "KFbxAnimCurve");
    // The walk starts from null and passes each class's name to get the next one, until an invalid
    // id ends it. Matching the class count shows that the chain neither stops early nor runs on.
    int walked = 0;
    for (KFbxClassId id = KFbxSdkManager::FindNextClass(nullptr); id.IsValid();
         id = KFbxSdkManager::FindNextClass(id.GetName()))
        ++walked;
    EXPECT_EQ(walked, KFbxSdkManager::GetClassCount());
    // An unknown name ends the walk at once; it neither restarts from the first class nor moves to
    // the nearest name.
    EXPECT_FALSE(KFbxSdkManager::FindNextClass("NoSuchClass").IsValid());

    // Abstract classes cannot be instantiated.
    for (const KFbxClassId& abstract :
         {KFbxAnimCurveBase::ClassId, KFbxUIObject::ClassId, KFbxBindingTableBase::ClassId,
          KFbxClassIdOf(eFbxClass_KFbxImageProcess), KFbxClassId()})
        EXPECT_EQ(manager->CreateObject(abstract, "x"), nullptr) << abstract.GetName();

    // A second registration of a name answers the class already there.
    const KFbxClassId again = manager->RegisterClass("KFbxObject", KFbxClassId(), nullptr);
    // The call passed an invalid parent and a null third argument, yet the answer equals the id
    // from the first registration.
    EXPECT_TRUE(again == KFbxObject::ClassId);
}

// The whole class table by name, in registration order: each class is registered and made by
// name; the abstract ones are made by nothing. Curve objects come out as KFbxAnimCurve and the
// widget kinds as widget definitions that keep their kind as run-time class.
TEST_F(KFbxSdkManagerTest, EveryClassOfTheTableIsMadeByName) {
    // One expected class. The lambda below looks it up by `name` and compares the rest with what
    // the registry and CreateObject answer.
    struct Row {
        const char* name;
        // Null for the root class, which has no parent.
        const char* parent;
        // True when CreateObject must answer null for the class, even though the class is
        // registered and can be found.
        bool abstract;
    };
    // Each parent stands above its children here, but the loop below doesn't depend on that, since
    // the manager has registered the classes before the test body looks them up.
    const Row rows[] = {
        {"KFbxObject", nullptr, false},
        {"KFbxThumbnail", "KFbxObject", false},
        {"KFbxDocumentInfo", "KFbxObject", false},
        {"KFbxGeometryWeightedMap", "KFbxObject", false},
        {"KFbxPose", "KFbxObject", false},
        {"KFbxControlSetPlug", "KFbxObject", false},
        {"KFbxCharacterPose", "KFbxObject", false},
        {"KFbxExposureControl", "KFbxObject", false},
        {"KFbxIOSettings", "KFbxObject", false},
        {"KFbxCache", "KFbxObject", false},
        {"KFbxGlobalSettings", "KFbxObject", false},
        {"KFbxIO", "KFbxObject", false},
        {"KFbxEnvironment", "KFbxObject", false},
        {"KFbxSwatchScene", "KFbxObject", false},
        {"KFbxObjectMetaData", "KFbxObject", false},
        {"KFbxKFCurveFilter", "KFbxObject", false},
        {"KFbxKFCurveFilterKeyReducer", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterConstantKeyReducer", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterMatrixConverter", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterResample", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterUnroll", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterGimbleKiller", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterTSS", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterKeySync", "KFbxKFCurveFilter", false},
        {"KFbxKFCurveFilterScale", "KFbxKFCurveFilter", false},
        {"KFbxCollection", "KFbxObject", false},
        {"KFbxCollectionExclusive", "KFbxCollection", false},
        {"KFbxDocument", "KFbxCollection", false},
        {"KFbxScene", "KFbxDocument", false},
        {"KFbxLibrary", "KFbxDocument", false},
        {"KFbxContainer", "KFbxObject", false},
        {"KFbxContainerTemplate", "KFbxObject", false},
        {"KFbxReference", "KFbxObject", false},
        {"KFbxSelectionSet", "KFbxCollection", false},
        {"KFbxSelectionNode", "KFbxObject", false},
        {"KFbxDisplayLayer", "KFbxCollectionExclusive", false},
        {"KFbxAnimStack", "KFbxCollection", false},
        {"KFbxAnimLayer", "KFbxCollection", false},
        {"KFbxAnimCurveNode", "KFbxObject", false},
        {"KFbxAnimCurveBase", "KFbxObject", true},
        {"KFbxAnimCurve", "KFbxAnimCurveBase", false},
        {"KFbxAnimCurveKFCurve", "KFbxAnimCurve", false},
        {"KFbxAnimEvaluator", "KFbxObject", true},
        {"KFbxAnimEvalClassic", "KFbxAnimEvaluator", false},
        {"KFbxImporter", "KFbxIO", false},
        {"KFbxExporter", "KFbxIO", false},
        {"KFbxNode", "KFbxObject", false},
        {"KFbxGenericNode", "KFbxObject", false},
        {"KFbxDeformer", "KFbxObject", false},
        {"KFbxSubDeformer", "KFbxObject", false},
        {"KFbxConstraint", "KFbxObject", false},
        {"KFbxTexture", "KFbxObject", false},
        {"KFbxVideo", "KFbxObject", false},
        {"KFbxSurfaceMaterial", "KFbxObject", false},
        {"KFbxNodeAttribute", "KFbxObject", false},
        {"KFbxSkin", "KFbxDeformer", false},
        {"KFbxVertexCacheDeformer", "KFbxDeformer", false},
        {"KFbxCluster", "KFbxSubDeformer", false},
        {"KFbxConstraintAim", "KFbxConstraint", false},
        {"KFbxConstraintParent", "KFbxConstraint", false},
        {"KFbxConstraintPosition", "KFbxConstraint", false},
        {"KFbxConstraintRotation", "KFbxConstraint", false},
        {"KFbxConstraintScale", "KFbxConstraint", false},
        {"KFbxCharacter", "KFbxConstraint", false},
        {"KFbxConstraintSingleChainIK", "KFbxConstraint", false},
        {"KfbxConstraintCustom", "KFbxConstraint", false},
        {"KFbxCachedEffect", "KFbxNodeAttribute", false},
        {"KFbxLodGroup", "KFbxNodeAttribute", false},
        {"KFbxNull", "KFbxNodeAttribute", false},
        {"KFbxMarker", "KFbxNodeAttribute", false},
        {"KFbxCamera", "KFbxNodeAttribute", false},
        {"KFbxCameraStereo", "KFbxCamera", false},
        {"KFbxCameraSwitcher", "KFbxNodeAttribute", false},
        {"KFbxLight", "KFbxNodeAttribute", false},
        {"KFbxSkeleton", "KFbxNodeAttribute", false},
        {"KFbxOpticalReference", "KFbxNodeAttribute", false},
        {"KFbxLayerContainer", "KFbxNodeAttribute", false},
        {"KFbxGeometryBase", "KFbxLayerContainer", false},
        {"KFbxShape", "KFbxGeometryBase", false},
        {"KFbxGeometry", "KFbxGeometryBase", false},
        {"KFbxMesh", "KFbxGeometry", false},
        {"KFbxPatch", "KFbxGeometry", false},
        {"KFbxNurb", "KFbxGeometry", false},
        {"KFbxNurbsSurface", "KFbxGeometry", false},
        {"KFbxNurbsCurve", "KFbxGeometry", false},
        {"KFbxTrimNurbsSurface", "KFbxGeometry", false},
        {"KFbxBoundary", "KFbxGeometry", false},
        {"KFbxProceduralGeometry", "KFbxGeometry", false},
        {"KFbxSubdiv", "KFbxGeometry", false},
        {"KFbxPreviewGenerator", "KFbxObject", true},
        {"KFbxThumbnailGenerator", "KFbxPreviewGenerator", true},
        {"KFbxObjectThumbnailGenerator", "KFbxThumbnailGenerator", false},
        {"KFbxUIObject", "KFbxObject", true},
        {"KFbxUIDefinition", "KFbxUIObject", false},
        {"KFbxUIWidgetDefinition", "KFbxUIObject", false},
        {"KFbxUIImporter", "KFbxImporter", false},
        {"KFbxImageWidgetPreviewGenerator", "KFbxThumbnailGenerator", true},
        {"KFbxImplementation", "KFbxObject", false},
        {"KFbxBindingTableBase", "KFbxObject", true},
        {"KFbxBindingTable", "KFbxBindingTableBase", false},
        {"KFbxBindingOperator", "KFbxBindingTableBase", false},
        {"KFbxLayeredTexture", "KFbxTexture", false},
        {"KFbxSurfaceLambert", "KFbxSurfaceMaterial", false},
        {"KFbxSurfacePhong", "KFbxSurfaceMaterial", false},
        {"KFbxCameraManipulator", "KFbxObject", false},
        {"KFbxProcessor", "KFbxObject", false},
        {"KFbxProcessorXRefCopy", "KFbxProcessor", false},
        {"KFbxProcessorXRefCopyUserLibrary", "KFbxProcessorXRefCopy", false},
        {"KFbxProcessorShaderDependency", "KFbxProcessor", false},
        {"KFbxImage", "KFbxObject", false},
        {"KFbxRawImage", "KFbxImage", false},
        {"KFbxTiledImage", "KFbxImage", false},
        {"KFbxImageProcess", "KFbxObject", true},
    };
    // Names alone are enough here: these kinds share one parent, none is abstract, and each is
    // made as the same class, so the loop at the end passes those values as constants.
    const char* const widgets[] = {
        "KFbxUIWidgetAngle",
        "KFbxUIWidgetBoolean",
        "KFbxUIWidgetChooseList",
        "KFbxUIWidgetColor",
        "KFbxUIWidgetMappableColor",
        "KFbxUIWidgetDate",
        "KFbxUIWidgetFileReference",
        "KFbxUIWidgetFloat",
        "KFbxUIWidgetFloatMenu",
        "KFbxUIWidgetFloatMenuChoice",
        "KFbxUIWidgetMappableFloat",
        "KFbxUIWidgetStackPanel",
        "KFbxUIWidgetImageFileReference",
        "KFbxUIWidgetInteger",
        "KFbxUIWidgetIllustratedInteger",
        "KFbxUIWidgetName",
        "KFbxUIWidgetPercent",
        "KFbxUIWidgetSampleSize",
        "KFbxUIWidgetSize",
        "KFbxUIWidgetString",
        "KFbxUIWidgetTime",
        "KFbxUIWidgetChoice",
        "KFbxUIWidgetChoiceDetail",
        "KFbxUIWidgetDependency",
        "KFbxUIWidgetVector2",
        "KFbxUIWidgetVector3",
        "KFbxUIWidgetVector4",
        "KFbxUIWidgetReference",
        "KFbxUIWidgetButton",
        "KFbxUIWidgetLabel",
        "KFbxUIWidgetPresets",
        "KFbxUIWidgetStatistics",
        "KFbxUIWidgetUnits",
        "KFbxUIWidgetWarning",
        "KFbxUIWidgetFrameRate",
        "KFbxUIWidgetWeb",
        "KFbxUIWidgetTextLine",
        "KFbxUIWidgetAlias",
    };
    // Checks one class from lookup to destruction. `madeAs` is the name expected from GetClassId,
    // which may differ from `name`. The ASSERT macros return from the enclosing function, so this
    // lambda must return void, and a failed assertion leaves only this class, letting the loops go
    // on to the next.
    auto make = [&](const char* name, const char* parent, bool abstract, const char* madeAs) {
        // Adds the class name to failure messages; without it a failure in here would not tell
        // which row it came from.
        SCOPED_TRACE(name);
        const KFbxClassId classId = KFbxDataType::FindClassByName(name);
        ASSERT_TRUE(classId.IsValid());
        // EXPECT_STREQ takes two null pointers as equal, so the root class passes with a null
        // parent on both sides.
        EXPECT_STREQ(classId.GetParent().IsValid() ? classId.GetParent().GetName() : nullptr,
                     parent);
        KFbxObject* object = manager->CreateObject(classId, "made");
        // For an abstract class the null answer is the whole check; going on would dereference it.
        if (abstract) {
            EXPECT_EQ(object, nullptr);
            return;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetClassId().GetName(), madeAs);
        // The run-time class is the one asked for, even where GetClassId answers another. For
        // KFbxUIWidgetAngle, GetClassId names KFbxUIWidgetDefinition while GetRuntimeClassId is
        // still KFbxUIWidgetAngle.
        EXPECT_TRUE(object->GetRuntimeClassId() == classId);
        EXPECT_TRUE(manager->IsObjectRegistered(object));
        object->Destroy();
    };
    for (const Row& row : rows) {
        // The name is wrapped in std::string because == on two char pointers would compare
        // addresses, not text.
        const bool curve = std::string(row.name) == "KFbxAnimCurveKFCurve";
        // Only the curve implementation is made under another name in this table; the other rows
        // expect their own name back.
        make(row.name, row.parent, row.abstract, curve ? "KFbxAnimCurve" : row.name);
    }
    for (const char* widget : widgets)
        make(widget, "KFbxUIWidgetDefinition", false, "KFbxUIWidgetDefinition");
}

TEST_F(KFbxSdkManagerTest, ObjectsAndTheirLists) {
    // The manager is not empty at this point, so counts and indexes below are relative to this
    // number.
    const int before = manager->GetObjectCount();
    KFbxObject* a = KFbxObject::Create(manager, "a");
    KFbxObject* b = KFbxObject::Create(manager, "b");
    EXPECT_EQ(manager->GetObjectCount(), before + 2);
    // New objects go to the end of the list: a stands at before + 0 and b at before + 1.
    EXPECT_EQ(manager->GetObject(before + 1), b);
    // Creation has already registered a, so the list now ends in a, b, a.
    manager->RegisterObject(a);
    EXPECT_EQ(manager->GetObjectCount(), before + 3) << "no duplicate check";
    manager->UnregisterObject(a);
    EXPECT_EQ(manager->GetObjectCount(), before + 2);
    // Removing the first a from a, b, a leaves b, a. Had the last one gone, b would still be at
    // this index.
    EXPECT_EQ(manager->GetObject(before + 1), a) << "the first occurrence went";
    // A null must leave no entry behind; if it did, the final count would come out one too high.
    manager->RegisterObject(nullptr);
    // A null manager is accepted and counts as having no scenes.
    EXPECT_EQ(KFbxSdkManager::GetSceneCount(nullptr), 0);
    EXPECT_EQ(KFbxSdkManager::GetNodeCount(manager), 0);
    EXPECT_EQ(KFbxSdkManager::GetDocumentCount(manager), 3) << "the library folders";
    a->Destroy();
    b->Destroy();
    // Each object had one entry left, so destroying both brings the list back to its starting
    // size. That holds although a was registered twice and removed once by hand.
    EXPECT_EQ(manager->GetObjectCount(), before);
}

TEST_F(KFbxSdkManagerTest, DestroyObjectsSparesWhatItIsTold) {
    // The library folders (with their document information) are the manager's own.
    const int own = manager->GetObjectCount();
    // The manager reports three documents of its own, the library folders; with a document
    // information object for each, that makes six.
    EXPECT_EQ(own, 6);
    KFbxObject* kept = KFbxObject::Create(manager, "kept");
    // Marks this one object to be spared by DestroyObjects whatever its class, in contrast to the
    // class list passed below.
    manager->KeepReference(kept);
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    TestWidget::Create(manager, "gone");
    KFbxObject::Create(manager, "also gone");
    // Handed to the manager and not deleted here. The last DestroyObjects call is what makes the
    // manager let go of it.
    auto* notification = KFbxNew<KFbxUserNotification>();
    manager->SetUserNotification(notification);

    // Classes whose objects are to survive the call. The list names KFbxIOSettings but not
    // KFbxObject, the class of `kept`, so the two ways of sparing an object are tested apart.
    KBaseArray<KFbxClassId> keep;
    keep.Add(KFbxIOSettings::ClassId);
    // False as the second argument leaves the user notification in place.
    manager->DestroyObjects(&keep, false);
    // Of the four objects made above, `kept` survives by its reference and `settings` by its
    // class. The other two are gone, and the manager's own six are untouched.
    EXPECT_EQ(manager->GetObjectCount(), own + 2);
    EXPECT_STREQ(kept->GetName(), "kept");
    EXPECT_STREQ(settings->GetName(), "IOSRoot");
    EXPECT_EQ(manager->GetUserNotification(), notification);

    // Without a class list the settings object goes too, so `settings` must not be used from here
    // on.
    manager->DestroyObjects(nullptr, false);
    EXPECT_EQ(manager->GetObjectCount(), own + 1) << "the kept reference stays";
    EXPECT_EQ(manager->GetUserNotification(), notification);
    // True drops the user notification as well, after which the getter answers null.
    manager->DestroyObjects(nullptr, true);
    EXPECT_EQ(manager->GetUserNotification(), nullptr);
}

TEST_F(KFbxSdkManagerTest, ManyObjectsComeAndGo) {
    const int before = manager->GetObjectCount();
    std::vector<KFbxObject*> objects;
    for (int i = 0; i < 2000; ++i) {
        objects.push_back(TestWidget::Create(manager, "w"));
        // Links the objects into a chain in which each one has its predecessor as a source. The
        // first has no predecessor, hence the test on i.
        if (i) objects[i]->RootProperty.ConnectSrcObject(objects[i - 1]);
    }
    // Destroyed out of order: the lists and the connections follow.
    for (size_t i = 0; i < objects.size(); i += 2) objects[i]->Destroy();
    // The even indexes 0 to 1998 went, which is 1000 of the 2000.
    EXPECT_EQ(manager->GetObjectCount(), before + 1000);
    for (size_t i = 1; i < objects.size(); i += 2) {
        // The survivors close up in their original order, and i / 2 gives the new place: object 1
        // is at before + 0, object 3 at before + 1 and object 1999 at before + 999.
        EXPECT_EQ(manager->GetObject(before + int(i / 2)), objects[i]);
        // The source of an odd object was its even predecessor, now destroyed, so the link must
        // have gone from this side too.
        EXPECT_EQ(objects[i]->RootProperty.GetSrcObjectCountAny(), 0);
        // The destination was the even successor, also destroyed. Object 1999 was the end of the
        // chain and had none to begin with.
        EXPECT_EQ(objects[i]->RootProperty.GetDstObjectCountAny(), 0);
    }
}

// The list drops its holes once they outnumber the objects; what it finds afterwards (by
// index, by registration, for a later removal) follows the compacted order.
TEST_F(KFbxSdkManagerTest, ObjectsStayInOrderAcrossCompactions) {
    const int before = manager->GetObjectCount();
    std::vector<KFbxObject*> objects;
    for (int i = 0; i < 600; ++i) objects.push_back(TestWidget::Create(manager, "w"));
    std::vector<KFbxObject*> live;
    // Keeps every third object, so 400 of the 600 are removed while the loop is still running.
    // Compaction can therefore happen between two removals, and the later ones must still find
    // their objects.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i % 3 == 0)
            live.push_back(objects[i]);
        else
            objects[i]->Destroy();
    }
    // A second round over the compacted list, removals reaching the objects by their new places.
    std::vector<KFbxObject*> kept;
    // Halves the 200 survivors to 100, keeping those at odd places: kept[0] is live[1], which was
    // objects[3], and kept[1] is live[3], which was objects[9].
    for (size_t i = 0; i < live.size(); ++i) {
        if (i % 2 == 0)
            live[i]->Destroy();
        else
            kept.push_back(live[i]);
    }
    // An ASSERT, because the indexes used in the loop below are valid only if the count is right.
    ASSERT_EQ(manager->GetObjectCount(), before + int(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(manager->GetObject(before + int(i)), kept[i]);
        // Lookup by pointer is checked beside lookup by index, as both must agree on the compacted
        // list.
        EXPECT_TRUE(manager->IsObjectRegistered(kept[i]));
    }
    // Removes the rest from the front, so that the list must also stay right as it shrinks back to
    // the manager's own objects.
    for (KFbxObject* object : kept) object->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), before);
}

// The notification object stands alone on the stack here. Entries are keyed by the id the caller
// gives, and details are attached to an entry through that id.
TEST(KFbxUserNotificationTest, EntriesAndDetails) {
    KFbxUserNotification notification;
    EXPECT_EQ(notification.AddEntry(6, "Missing", "A plug-in is missing.", 2), 6);
    // A repeated id returns the same value as a first insertion, so the result doesn't tell
    // whether the new text was taken; the entry's contents do.
    EXPECT_EQ(notification.AddEntry(6, "Other", "Other text.", 1), 6);
    const KFbxUserNotification::Entry* entry = notification.FindEntry(6);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mSummary, "Missing") << "the first entry stays";
    EXPECT_TRUE(entry->mNoDetails);
    // No entry has the id 7, so nothing is stored and -1 comes back. The negative id below is
    // answered the same way, and the count of zero after them confirms both.
    EXPECT_EQ(notification.AddDetail(7, "x"), -1);
    EXPECT_EQ(notification.AddDetail(-1, "x"), -1);
    EXPECT_EQ(notification.GetNbDetails(), 0);
    // The result is the detail's position in the notification's list, counted from 0. Repeated and
    // empty texts are stored as well, so the three calls give 0, 1 and 2.
    EXPECT_EQ(notification.AddDetail(6, "Cube"), 0);
    EXPECT_EQ(notification.AddDetail(6, "Cube"), 1);
    EXPECT_EQ(notification.AddDetail(6, ""), 2);
    // The entry found earlier is still the live one: its flag changed when the first detail was
    // added.
    EXPECT_FALSE(entry->mNoDetails);
    // "Cube", "Cube" and "" are three stored details but count as one for the entry: the repeat
    // adds nothing, and neither does the empty text.
    EXPECT_EQ(notification.GetDetailCount(entry), 1) << "distinct texts only";
    // The second "Cube" shares index 0 with the first, which is how a repeated text is tied to the
    // one already counted.
    EXPECT_EQ(notification.GetDetail(1)->mIndex, 0);
    // An empty text has no place among the distinct ones and is marked with -1.
    EXPECT_EQ(notification.GetDetail(2)->mIndex, -1);
    // Empties both lists, so `entry` and the details reached through it are not used after this
    // call.
    notification.Shutdown();
    EXPECT_EQ(notification.GetEntryCount(), 0);
    EXPECT_EQ(notification.GetNbDetails(), 0);
}

}  // namespace
}  // namespace QOR::Fbx

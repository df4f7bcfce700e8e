// Collections, documents (takes, paths, references, copies, clones, media videos), document
// information, take descriptions, libraries and the manager's library folders.
#include "fbx/scene/KFbxDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxPropertyIterator.h"
#include "fbx/scene/KFbxSrcObjectIterator.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"
#include "fbx/scene/KFbxXRefManager.h"
#include "support/FbxAnimationDoubles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using Test::FbxAnimationTest;
using Test::FbxTest;
using Test::TestStack;

// Builds small graphs of collections, documents, takes and libraries under the fixture's manager,
// then reads back memberships, paths, copies and object counts. The take test works with TestStack
// doubles, which record the resets and values that a take description hands to them. The
// information tests create and destroy objects in chosen orders, because the properties of their
// class are shared between them. The library tests at the end write real files to temporary
// folders and look them up through projects and document folders. Within a test the steps build on
// each other, so moving a line can change what later counts mean.
class KFbxDocumentTest : public FbxAnimationTest {};

TEST_F(KFbxDocumentTest, MembersAndTheirOwnSelection) {
    KFbxCollection* collection = KFbxCollection::Create(manager, "set");
    KFbxObject* a = KFbxObject::Create(manager, "a");
    KFbxObject* b = KFbxObject::Create(manager, "b");
    EXPECT_TRUE(collection->AddMember(a));
    EXPECT_TRUE(collection->AddMember(b));
    EXPECT_FALSE(collection->AddMember(nullptr));
    EXPECT_TRUE(collection->IsMember(a));
    collection->SetSelectedAll(true);
    EXPECT_TRUE(a->GetSelected());
    EXPECT_TRUE(collection->GetSelected(b));
    EXPECT_TRUE(collection->RemoveMember(a));
    EXPECT_FALSE(collection->IsMember(a));
    KFbxObject* outsider = KFbxObject::Create(manager, "outsider");
    collection->SetSelected(outsider, true);
    EXPECT_TRUE(outsider->GetSelected()) << "the flag is the object's";
    EXPECT_FALSE(collection->GetSelected(nullptr));
    // Only b is still a member here, since a was removed above; clearing cuts the connection and
    // leaves the object alive.
    collection->Clear();
    EXPECT_EQ(collection->RootProperty.GetSrcObjectCountAny(), 0);
    EXPECT_STREQ(b->GetName(), "b") << "members are not destroyed";
    // The walks: every property of an object; the sources counted when the walk began.
    collection->AddMember(a);
    // The iterator fixes its count when constructed, at one source. The outsider joins afterwards,
    // so the walk yields a and then null, although the collection holds two members by then.
    KFbxSrcObjectIterator sources(collection, KFbxObject::ClassId);
    collection->AddMember(outsider);
    EXPECT_EQ(sources.GetNext(), a);
    EXPECT_EQ(sources.GetNext(), nullptr) << "joined later";
    KFbxPropertyIterator properties(KFbxNode::Create(manager, "node"));
    int count = 0;
    // An invalid property marks the end of the walk. The expected number covers all the properties
    // of a fresh node, so it has to change whenever KFbxNode gains or loses one.
    for (properties.First(); properties.Get().IsValid(); properties.Next()) ++count;
    EXPECT_EQ(count, 70);
    KFbxCollection* clone = collection->CloneCollection(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "set");
}

TEST_F(KFbxDocumentTest, TakeDescriptionsResetTheirStacks) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxTakeInfo take;
    take.mName = "Walk";
    take.mDescription = "a walk";
    take.mLocalTimeSpan = KTimeSpan(KTime(0), KTime(100));
    // A take description belongs to the stack of the same name. Without such a stack the call
    // fails and stores nothing, as the null lookup after it confirms.
    EXPECT_FALSE(scene->SetTakeInfo(take)) << "no stack of that name";
    EXPECT_EQ(scene->GetTakeInfo(KString("Walk")), nullptr);
    TestStack* walk = AddStack(scene, "Walk");
    AddStack(scene, "Run");
    EXPECT_TRUE(scene->SetTakeInfo(take));
    take.mDescription = "a slower walk";
    EXPECT_TRUE(scene->SetTakeInfo(take));
    // Each accepted description resets the stack once: two accepted calls, two resets. The refused
    // call came before the stack existed and does not count.
    EXPECT_EQ(walk->resets, 2);
    EXPECT_EQ(walk->description, "a slower walk");
    EXPECT_EQ(walk->local.GetStop().Get(), 100);
    KFbxTakeInfo* stored = scene->GetTakeInfo(KString("Walk"));
    ASSERT_NE(stored, nullptr);
    // The scene keeps its own object, so the local take can be changed or go out of scope without
    // touching what is stored. A second description under the same name replaces the first.
    EXPECT_NE(stored, &take) << "a copy of its own";
    EXPECT_EQ(stored->mDescription, "a slower walk");

    KBaseArray<KString*> names;
    // The array starts with an entry of its own to show that filling replaces the contents: two
    // stacks give two names, not three.
    names.Add(KFbxNew<KString>("stale"));
    scene->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(*names[1], "Run");
    // The names are allocated for the caller, who has to delete each one; the array does not free
    // the strings it points to.
    for (int i = 0; i < names.GetCount(); ++i) KFbxDelete(names[i]);
    KFbxDocument* empty = KFbxDocument::Create(manager, "empty");
    KBaseArray<KString*> none;
    none.Add(KFbxNew<KString>("stale"));
    // With no stacks to list, the old entry must still go, so the count falls from one to zero.
    empty->FillAnimStackNameArray(none);
    EXPECT_EQ(none.GetCount(), 0);

    // A copy owns duplicates: destroying it leaves the source's descriptions.
    KFbxScene* copy = KFbxScene::Create(manager, "copy");
    // The qualified call runs the document's own Copy without virtual dispatch, so the take
    // descriptions are checked at that level, whatever a scene would add.
    copy->KFbxDocument::Copy(*scene);
    EXPECT_NE(copy->GetTakeInfo(KString("Walk")), stored);
    const KString active("Run");
    // The active stack's name is set on the copy only; the source still reads empty, so the two do
    // not share the value.
    copy->ActiveAnimStackName.Set(&active, eFbxKString);
    EXPECT_EQ(scene->ActiveAnimStackName.GetStringValue(), "");
    copy->Destroy();
    EXPECT_EQ(scene->GetTakeInfo(KString("Walk"))->mDescription, "a slower walk");
}

TEST_F(KFbxDocumentTest, PathsOfNestedDocuments) {
    KFbxDocument* outer = KFbxDocument::Create(manager, "outer");
    KFbxScene* scene = KFbxScene::Create(manager, "S");
    outer->AddMember(scene);
    EXPECT_EQ(scene->GetDocument(), outer);
    KFbxNode* node = KFbxNode::Create(manager, "N");
    scene->AddMember(node);
    node->SetNameSpace("ns");
    // The object's name carries its namespace as a prefix, "ns:N", but the path name below shows
    // only "N".
    node->SetName("ns:N");
    KBaseArray<KFbxObject*> path;
    // The path runs from the outermost document down to the object itself, which is the last
    // entry: outer, scene, node. GetPathName joins the same names with "::".
    KFbxDocument::GetDocumentPath(node, path);
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_EQ(path[0], outer);
    EXPECT_EQ(path[1], scene);
    EXPECT_EQ(path[2], node);
    EXPECT_EQ(KFbxDocument::GetPathName(node), "outer::S::N");
    // An object in no document has a path of one entry, so its name stands alone without a
    // separator.
    EXPECT_EQ(KFbxDocument::GetPathName(KFbxObject::Create(manager, "loose")), "loose");
    // A document is a member of one document at a time, and only once.
    KFbxDocument* other = KFbxDocument::Create(manager, "other");
    // Setting another document moves the scene: it joins the new one and leaves the old one in the
    // same call.
    scene->SetDocument(other);
    EXPECT_EQ(scene->GetDocument(), other);
    EXPECT_FALSE(outer->IsMember(scene));
    EXPECT_FALSE(other->AddMember(scene)) << "already a member";
    // One destination proves that the refused AddMember left no second connection behind.
    EXPECT_EQ(scene->RootProperty.GetDstObjectCountAny(), 1);
}

TEST_F(KFbxDocumentTest, ReferencedDocumentsAndObjects) {
    KFbxDocument* library = KFbxDocument::Create(manager, "library");
    KFbxDocument* scene = KFbxDocument::Create(manager, "scene");
    KFbxDocument* part = KFbxDocument::Create(manager, "part");
    KFbxLight* model = KFbxLight::Create(manager, "model");
    library->AddMember(model);
    scene->AddMember(part);
    // A reference clone remembers the model it came from, and the model lives in library; that
    // link is what makes library a referenced document. The deep clone added to scene below is
    // independent and must not be counted.
    KFbxObject* instance = model->Clone(nullptr, KFbxObject::eReferenceClone);
    part->AddMember(instance);
    scene->AddMember(model->Clone(nullptr, KFbxObject::eDeepClone));
    KBaseArray<KFbxDocument*> documents;
    // The instance sits in part, a document inside scene, so the search has to go down into nested
    // documents to find library.
    EXPECT_EQ(scene->GetReferencedDocuments(documents), 1);
    EXPECT_EQ(documents[0], library);
    KBaseArray<KFbxObject*> objects;
    EXPECT_EQ(scene->GetReferencingObjects(library, objects), 1);
    EXPECT_EQ(objects[0], instance);
    // No document can be referenced through null, so the count is zero.
    EXPECT_EQ(scene->GetReferencingObjects(nullptr, objects), 0);
    // Documents that hold each other are walked once.
    part->AddMember(scene);
    EXPECT_EQ(scene->GetReferencedDocuments(documents), 1);
}

TEST_F(KFbxDocumentTest, ClonesAndInformation) {
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    KFbxDocumentInfo* info = document->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    info->mTitle = "Title";
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "thumb");
    info->SetSceneThumbnail(thumbnail);
    const KString file("scene.fbx");
    // The bar separates the levels of a property's path: FileName inside the compound Original. It
    // is the same property that the OriginalFileName member refers to, so a value set through one
    // is read through the other.
    info->FindPropertyHierarchical("Original|FileName").Set(&file, eFbxKString);
    EXPECT_EQ(info->FindPropertyHierarchical("LastSaved|ApplicationName").GetStringValue(), "");
    EXPECT_EQ(info->OriginalFileName.GetStringValue(), "scene.fbx");
    EXPECT_TRUE(info->EmbeddedUrl.GetFlag(PropertyFlag::NotSaved));
    // A date that was never set reads as year 0, not as the current time.
    EXPECT_EQ(info->OriginalDateTimeGMT.GetDateTimeValue().mYear, 0);

    KFbxDocument* reference = document->CloneDocument(nullptr, KFbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetReferenceTo(), document);
    // The clone has information of its own with the title copied in, while the thumbnail is passed
    // on as the same object, so a change to the thumbnail shows in both.
    EXPECT_EQ(reference->GetDocumentInfo()->mTitle, "Title") << "copied from the source's";
    EXPECT_EQ(reference->GetDocumentInfo()->GetSceneThumbnail(), thumbnail) << "shared";
    EXPECT_EQ(document->Clone(nullptr, 5), nullptr);

    KFbxDocumentInfo* other = KFbxDocumentInfo::Create(manager, "other");
    // Copy takes any object, so the source's class has to be checked first; a plain object has no
    // title to give.
    other->Copy(*KFbxObject::Create(manager, "plain"));
    EXPECT_EQ(other->mTitle, "") << "another class changes nothing";
    document->SetDocumentInfo(other);
    EXPECT_EQ(document->GetDocumentInfo(), other);
    document->Clear();
    // Clearing the document lets go of its information too, so callers must expect null
    // afterwards.
    EXPECT_EQ(document->GetDocumentInfo(), nullptr);
}

// A document's information destroyed first, as the manager's objects are when they are
// emptied in their own order, is not destroyed again with its document.
// Every information object reads the same properties of its class, whether it made them (the
// first), found them by name, took them where the one before found them, or came after the last
// one went; and once a property of the class went, a later object makes it again rather than
// take an id that no longer names it.
TEST_F(KFbxDocumentTest, InformationObjectsFindTheirClassProperties) {
    // Writes one line per property: full name, data type, then " elsewhere" if the property is not
    // on the object's own page and " not saved" if that flag is set. The handles are pointers to
    // members, so one loop reads the same fields from whichever object is passed in.
    auto reading = [](KFbxDocumentInfo* info) {
        std::string text;
        for (const auto handle : KFbxDocumentInfo::PropertyHandles()) {
            const KFbxProperty& property = info->*handle;
            text += std::string(property.GetHierarchicalName().GetBuffer()) + " " +
                    property.GetPropertyDataType().GetName() +
                    (property.GetPage() == info->RootProperty.GetPage() ? "" : " elsewhere") +
                    (property.GetFlag(PropertyFlag::NotSaved) ? " not saved" : "") + "\n";
        }
        return text;
    };
    // The lines follow the order of PropertyHandles, and a compound comes before its children.
    // None says "elsewhere", so each property has to belong to the object being read, and only the
    // embedded URL is marked as not saved.
    const std::string expected =
        "DocumentUrl Url\n"
        "SrcDocumentUrl Url\n"
        "Original Compound\n"
        "Original|ApplicationVendor KString\n"
        "Original|ApplicationName KString\n"
        "Original|ApplicationVersion KString\n"
        "Original|DateTime_GMT DateTime\n"
        "Original|FileName KString\n"
        "LastSaved Compound\n"
        "LastSaved|ApplicationVendor KString\n"
        "LastSaved|ApplicationName KString\n"
        "LastSaved|ApplicationVersion KString\n"
        "LastSaved|DateTime_GMT DateTime\n"
        "DocumentEmbeddedUrl Url not saved\n";
    KFbxDocumentInfo* first = KFbxDocumentInfo::Create(manager, "first");
    EXPECT_EQ(reading(first), expected);
    std::vector<KFbxDocumentInfo*> made = {first};
    // These are created while the first object is alive, so its class properties already exist and
    // have to be found, not made again.
    for (int i = 0; i < 2; ++i) {
        made.push_back(KFbxDocumentInfo::Create(manager, "beside"));
        EXPECT_EQ(reading(made.back()), expected) << "beside " << i;
    }
    for (KFbxDocumentInfo* info : made) info->Destroy();
    // At the start of each round no object made by this test is left. The second round follows an
    // object that was itself created after the others had gone, so the state left by that cycle is
    // tested as well.
    for (int i = 0; i < 2; ++i) {
        KFbxDocumentInfo* again = KFbxDocumentInfo::Create(manager, "again");
        EXPECT_EQ(reading(again), expected) << "again " << i;
        again->Destroy();
    }

    KFbxDocumentInfo* keeper = KFbxDocumentInfo::Create(manager, "keeper");
    // The property is destroyed in the class, not in the keeper, so an id remembered from earlier
    // no longer leads to it. The next object has to notice that and make the property again,
    // including its not-saved flag.
    ASSERT_TRUE(keeper->GetClassRootProperty().Find("DocumentEmbeddedUrl").Destroy());
    KFbxDocumentInfo* later = KFbxDocumentInfo::Create(manager, "later");
    ASSERT_TRUE(later->EmbeddedUrl.IsValid());
    EXPECT_STREQ(later->EmbeddedUrl.GetNameRaw(), "DocumentEmbeddedUrl");
    EXPECT_TRUE(later->EmbeddedUrl.GetFlag(PropertyFlag::NotSaved));
    // Replacing one property must not disturb the others, so an untouched one is checked by its
    // full name.
    EXPECT_EQ(later->OriginalFileName.GetHierarchicalName(), "Original|FileName");
    later->Destroy();
    keeper->Destroy();
}

TEST_F(KFbxDocumentTest, InformationDestroyedBeforeItsDocument) {
    // Counted before the document exists, so both the document and the information created with it
    // have to be gone for the numbers to agree.
    const int before = manager->GetObjectCount();
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    ASSERT_NE(document->GetDocumentInfo(), nullptr);
    document->GetDocumentInfo()->Destroy();
    document->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), before);
}

TEST_F(KFbxDocumentTest, VideosForMediaFiles) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* lamp = KFbxNode::Create(manager, "lamp");
    KFbxLight* light = KFbxLight::Create(manager, "light");
    lamp->SetNodeAttribute(light);
    scene->AddMember(lamp);
    const KString file("/media/gobo.png");
    light->FileName.Set(&file, eFbxKString);
    KFbxDocument::CreateMediaVideos(scene);
    // The video is connected to the node that carries the light, not to the light, which only
    // supplies the file name. It takes the last part of the path as its name and keeps the whole
    // path as its file.
    auto* video = static_cast<KFbxVideo*>(lamp->RootProperty.GetSrcObject(KFbxVideo::ClassId, 0));
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->GetName(), "gobo.png");
    EXPECT_EQ(video->GetFileName(), "/media/gobo.png");
    // A second run has to recognise the video already connected, or each call would add another
    // one to the lamp.
    KFbxDocument::CreateMediaVideos(scene);
    EXPECT_EQ(lamp->RootProperty.GetSrcObjectCount(KFbxVideo::ClassId), 1) << "one is kept";
}

TEST(KFbxTakeInfoTest, AssignmentReplacesTheLayers) {
    KFbxTakeInfo three, five;
    three.mName = "three";
    for (int i = 0; i < 3; ++i) three.AddLayerInfo(("layer" + std::to_string(i)).c_str(), i);
    // The target starts with more layers than the source, so assignment has to shrink it from five
    // to three and drop the ids 10 to 14, not just overwrite the first entries.
    for (int i = 0; i < 5; ++i) five.AddLayerInfo("other", 10 + i);
    three.mCurrentLayer = 2;
    five = three;
    EXPECT_EQ(five.GetLayerInfoCount(), 3);
    EXPECT_EQ(five.GetLayerInfo(2)->mName, "layer2");
    EXPECT_EQ(five.GetLayerInfo(2)->mId, 2);
    EXPECT_EQ(five.mCurrentLayer, 2);
    // After the assignment the valid indices are 0 to 2; index 3 gives null even though the target
    // had a layer there before.
    EXPECT_EQ(five.GetLayerInfo(3), nullptr);
    KFbxTakeInfo& same = five;
    // Assignment clears the old layers before it takes the new ones, so without care for this case
    // the object would lose the very layers it is to copy.
    five = same;
    EXPECT_EQ(five.GetLayerInfoCount(), 3) << "assigned to itself";
    const KFbxTakeInfo copy(five);
    EXPECT_EQ(copy.mName, "three");
    // Neither field was set in this test, so these are the starting values, carried through an
    // assignment and a copy.
    EXPECT_TRUE(copy.mSelect);
    EXPECT_EQ(copy.mImportOffsetType, 1);
}

class KFbxLibraryTest : public FbxTest {};

TEST_F(KFbxLibraryTest, TheManagersLibraryFolders) {
    KFbxLibrary* root = manager->GetRootLibrary();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Fbx Libraries");
    EXPECT_STREQ(manager->GetSystemLibrary()->GetName(), "Fbx System Libraries");
    // The three spaces are part of the name, and a lookup by name has to match them.
    EXPECT_STREQ(manager->GetUserLibrary()->GetName(), "Fbx User   Libraries");
    EXPECT_TRUE(root->IsMember(manager->GetUserLibrary()));
    manager->DestroyObjects(nullptr, false);
    // The three are the root, system and user libraries, which count as documents.
    EXPECT_EQ(KFbxSdkManager::GetDocumentCount(manager), 3) << "they outlive DestroyObjects";
    EXPECT_STREQ(manager->GetSystemLibrary()->GetName(), "Fbx System Libraries");
}

TEST_F(KFbxLibraryTest, SettingsStartClearAndTheLocalizationIsFoundByPrefix) {
    KFbxLibrary* library = KFbxLibrary::Create(manager, "assets");
    EXPECT_FALSE(KFbxLibrary::IsSystemLibrary(library));
    EXPECT_FALSE(KFbxLibrary::IsSystemLibrary(nullptr));
    EXPECT_EQ(KFbxLibrary::Cast(KFbxObject::Create(manager, "x")), nullptr);
    EXPECT_EQ(library->GetLocalizationPrefix(), "FBXASSET");
    const uint8_t on = 1;
    // The setting is a property of the library's document information, not a field of the library.
    // A bool is passed as one byte.
    library->GetDocumentInfo()->FindProperty("SystemLibrary").Set(&on, eFbxBool);
    EXPECT_TRUE(KFbxLibrary::IsSystemLibrary(library));
    auto* made = static_cast<KFbxLibrary*>(library->Clone(nullptr, KFbxObject::eReferenceClone));
    // The clone starts with settings of its own, so a copy of a system library is not a system
    // library.
    EXPECT_FALSE(KFbxLibrary::IsSystemLibrary(made)) << "not taken from the template";

    // The localisation files: prefix "-" locale ".xlf", in a project folder.
    QOR::Test::TempDir folder;
    folder.Write("MyLib-en.xlf",
                 "<?xml version=\"1.0\"?><xliff version=\"1.2\"><file source-language=\"en\">"
                 "<body><trans-unit id=\"greeting\"><source>hello</source>"
                 "<target>Hello there</target></trans-unit></body></file></xliff>");
    // The prefix is matched together with its dash, so this file must not be taken for a
    // localisation.
    folder.Write("MyLib.xlf", "not a match: no dash");
    // The folder search goes through the projects of the manager's reference manager, so the
    // folder must be registered before the library can find anything in it.
    manager->GetXRefManager()->AddProject("assets", folder.Path().c_str());
    const KString prefix("MyLib");
    library->GetDocumentInfo()->FindProperty("LocalizationPrefix").Set(&prefix, eFbxKString);
    // Both paths are cleaned, so a difference in how the folder is spelled does not count.
    EXPECT_EQ(KFbxPath::Clean(library->FindLocalizationFolder("MyLib").GetBuffer()),
              KFbxPath::Clean(folder.Path().c_str()));
    // A dash already at the end of the prefix is not doubled: "MyLib" and "MyLib-" lead to the
    // same folder.
    EXPECT_EQ(library->FindLocalizationFolder("MyLib-"), library->FindLocalizationFolder("MyLib"));
    EXPECT_EQ(library->FindLocalizationFolder("Other"), "");
    const int before = manager->GetLocalizationCount();
    // The localisation is loaded on demand. The count rises by one over both calls, so the second
    // lookup uses what the first one loaded. An id without a translation gives the fallback.
    EXPECT_STREQ(library->Localize("greeting"), "Hello there");
    EXPECT_STREQ(library->Localize("unknown", "fallback"), "fallback");
    EXPECT_EQ(manager->GetLocalizationCount(), before + 1);
    EXPECT_STREQ(manager->Localize("greeting"), "Hello there") << "the manager asks it too";
    library->Destroy();
    // The library takes its localisation with it, so the manager is not left asking one that is
    // gone.
    EXPECT_EQ(manager->GetLocalizationCount(), before);
}

TEST_F(KFbxLibraryTest, FilesAreFoundByTheStartOfTheirNames) {
    QOR::Test::TempDir folder;
    folder.Write("FBXASSET.xlf", "no dash");
    folder.Write("fbxasset-en.XLF", "any case");
    // A manager of its own starts without projects, so the first search has nowhere to look and
    // fails.
    KFbxXRefManager references;
    KString found;
    EXPECT_FALSE(references.FindFileByPrefix("FBXASSET-", "xlf", nullptr, found)) << "no project";
    // The first project's folder does not exist; the search has to go on to the second instead of
    // stopping there.
    references.AddProject("first", "/nowhere/at/all");
    references.AddProject("second", folder.Path().c_str());
    // The extension may be given with or without its dot, and case is ignored in both the name and
    // the extension, so "FBXASSET-" finds fbxasset-en.XLF.
    EXPECT_TRUE(references.FindFileByPrefix("FBXASSET-", ".xlf", nullptr, found));
    EXPECT_STREQ(KFbxPath::GetFileName(found.GetBuffer()).GetBuffer(), "fbxasset-en.XLF");
    EXPECT_FALSE(references.FindFileByPrefix("FBXASSET-", "txt", nullptr, found));
    // An absolute prefix names its own folder, and a null extension accepts any. The dot ends the
    // prefix, so FBXASSET.xlf matches here while the file with the dash does not.
    const KString absolute = KFbxPath::BindAndClean(folder.Path().c_str(), "FBXASSET.");
    EXPECT_TRUE(references.FindFileByPrefix(absolute.GetBuffer(), nullptr, nullptr, found));

    // The document's own folder comes first.
    QOR::Test::TempDir own;
    own.Write("fbxasset-fr.xlf", "the document's");
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    // The document's folder comes from its URL with the file name taken off; scene.fbx itself is
    // never written.
    const KString url = KString(own.Path().c_str()) + "/scene.fbx";
    document->GetDocumentInfo()->DocumentUrl.Set(&url, eFbxKString);
    // Both folders now hold a match for the prefix, so the ending "-fr" shows which one was
    // searched first.
    EXPECT_TRUE(references.FindFileByPrefix("FBXASSET-", "xlf", document, found));
    EXPECT_STREQ(KFbxPath::GetFileName(found.GetBuffer()).GetBuffer(), "fbxasset-fr.xlf");

    // Projects are keyed by name: adding "first" again changes its folder and leaves the count at
    // two. Removing it works once, and then its URL is null.
    references.AddProject("first", folder.Path().c_str());
    EXPECT_EQ(references.GetProjectCount(), 2) << "replaced in place";
    EXPECT_TRUE(references.RemoveProject("first"));
    EXPECT_FALSE(references.RemoveProject("first"));
    EXPECT_EQ(references.GetProjectUrl("first"), nullptr);
}

}  // namespace
}  // namespace QOR::Fbx

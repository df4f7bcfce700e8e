// The FBX 7 writer's document tree, references and collapse of externals: "Documents" lists
// the written document and its sub-documents, "References" names the objects that written
// objects are instances of, and, before anything is written, objects of documents outside
// the written tree that written objects are instances of move into mirror documents under a
// sub-document "Externals", so that the file stands alone. They move back after the write.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Walks up chains of instances and of documents stop here: both may be made into cycles.
constexpr int MAX_CHAIN = 1 << 16;

// One pointer for the whole process, shared by all writer instances. It is null until
// SetCharacterPoseSceneWriter is called.
KFbxWriterFbx7Impl::CharacterPoseSceneWriter gCharacterPoseSceneWriter = nullptr;

// Whether the document is the root or below it.
bool IsInTree(const KFbxDocument* document, const KFbxDocument& root) {
    // The document itself counts as inside, and a null document is outside. CollapseObjects
    // therefore sees a model without a document as one that is not in the written tree.
    for (int depth = 0; document && depth < MAX_CHAIN; ++depth, document = document->GetDocument())
        if (document == &root) return true;
    return false;
}

// Writes one "DocumentPath" field with a string per step of the path, so a document nested two
// levels deep can be told from one of the same name elsewhere.
void WriteDocumentPath(KFbx& fbx, const KFbxDocument& document) {
    KBaseArray<KFbxObject*> path;
    KFbxDocument::GetDocumentPath(&document, path);
    fbx.FieldWriteBegin("DocumentPath");
    for (int i = 0; i < path.GetCount(); ++i)
        fbx.FieldWriteString(path[i]->GetNameWithoutNameSpacePrefix());
    fbx.FieldWriteEnd();
}

// Nothing is stored when the property cannot be created.
void AddStringProperty(KFbxObject& object, const char* name, const KString& value) {
    KFbxProperty property = KFbxProperty::Create(&object, DTString, name, "");
    if (property.IsValid()) property.Set(&value, eFbxKString);
}

}  // namespace

// Follows GetReferenceTo upwards and counts the steps. If C is an instance of B and B of A, the
// depths are 2 for C, 1 for B and 0 for A. A cycle ends at MAX_CHAIN instead of looping forever.
int KFbxWriterFbx7Impl::GetReferenceDepth(const KFbxObject& object) {
    int depth = 0;
    for (const KFbxObject* model = object.GetReferenceTo(); model && depth < MAX_CHAIN;
         model = model->GetReferenceTo())
        ++depth;
    return depth;
}

// Each depth is worked out once, before the sort, because finding it means walking a chain. The
// stable sort keeps equal depths in their given order: depths 1, 0, 2, 0 put the second object
// first, then the fourth, the first and the third.
void KFbxWriterFbx7Impl::SortByReferenceDepth(std::vector<KFbxObject*>& objects) {
    std::vector<std::pair<int, KFbxObject*>> keyed;
    keyed.reserve(objects.size());
    for (KFbxObject* object : objects) keyed.emplace_back(GetReferenceDepth(*object), object);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) objects[i] = keyed[i].second;
}

// ----- Documents -----

void KFbxWriterFbx7Impl::CollectDocuments(std::vector<KFbxDocument*>& list,
                                          KFbxDocument& document) const {
    // The list is also the visited set: a document reached twice, or through a cycle, ends the
    // recursion here. The starting document is always at the front, which WriteDocuments relies
    // on.
    if (std::find(list.begin(), list.end(), &document) != list.end()) return;
    list.push_back(&document);
    const int count = document.RootProperty.GetSrcObjectCount(KFbxDocument::ClassId);
    for (int i = 0; i < count; ++i)
        if (auto* sub = static_cast<KFbxDocument*>(
                document.RootProperty.GetSrcObject(KFbxDocument::ClassId, i)))
            CollectDocuments(list, *sub);
}

// The documents are gathered before anything is written because "Count" precedes the records.
bool KFbxWriterFbx7Impl::WriteDocuments(KFbxDocument& document) {
    std::vector<KFbxDocument*> documents;
    CollectDocuments(documents, document);
    WriteBanner(" Documents Description");
    mFbx->FieldWriteBegin("Documents");
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteIntNamed("Count", int(documents.size()));
    bool ok = true;
    // Index 0 is the written document itself, so notFirst is true for the sub-documents. A failed
    // record stops the loop, but the block and field below are still closed.
    for (size_t i = 0; i < documents.size() && ok; ++i)
        ok = WriteDocumentRecord(*documents[i], i != 0);
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    // An error id of -1 means no error. Any other id is reported as out of disk space, with the
    // field file's own message as the text.
    if (mFbx->GetLastErrorID() != -1) {
        mWriter.GetError().SetCodeAndMessage(KFbxWriter::eOutOfDiskSpace,
                                             mFbx->GetLastErrorString());
        return false;
    }
    return ok;
}

bool KFbxWriterFbx7Impl::WriteDocumentRecord(KFbxDocument& document, bool notFirst) {
    mFbx->FieldWriteBegin("Document");
    mFbx->FieldWriteInt64(GetObjectId(&document));
    mFbx->FieldWriteString(document.GetName());
    mFbx->FieldWriteString(document.GetRuntimeClassId().GetFbxFileTypeName(true));
    mFbx->FieldWriteBlockBegin();
    WriteObjectProperties(document);
    // Only a scene has a root node. GetObjectId gives 0 for the root of the written scene and a
    // counter number for the root of a nested scene.
    if (const KFbxScene* scene = KFbxCast<KFbxScene>(&document))
        mFbx->FieldWriteInt64Named("RootNode", GetObjectId(scene->GetRootNode()));
    // The written document's information is in the header; a sub-document carries its own.
    const KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    // The hook may be unset, and then a sub-document's information is left out of its record.
    if (notFirst && document.GetDocumentInfo() && hooks.mWriteSceneInfo)
        hooks.mWriteSceneInfo(*this, *document.GetDocumentInfo());
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    return mFbx->GetLastErrorID() == -1;
}

// ----- References -----

bool KFbxWriterFbx7Impl::WriteReferences(KFbxDocument& document) {
    // Two passes over the same referenced documents: first a "FilePathUrl" for each one with a
    // source url, then a "Reference" for each distinct model in them. A document without a url is
    // skipped in the first pass only.
    WriteBanner(" Document References");
    mFbx->FieldWriteBegin("References");
    mFbx->FieldWriteBlockBegin();
    KBaseArray<KFbxDocument*> referenced;
    document.GetReferencedDocuments(referenced);
    for (int i = 0; i < referenced.GetCount(); ++i) {
        const KFbxDocument& outside = *referenced[i];
        const KFbxDocumentInfo* info = outside.GetDocumentInfo();
        const KString url = info ? info->SrcDocumentUrl.GetStringValue() : KString();
        if (url.IsEmpty()) continue;
        const KString full = KFbxPath::Clean(KFbxPath::GetFullPath(url.GetBuffer()).GetBuffer());
        mFbx->FieldWriteBegin("FilePathUrl");
        mFbx->FieldWriteString(mFbx->GetRelativeMediaPath(full.GetBuffer()));
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteStringNamed("ObjectType",
                                    outside.GetRuntimeClassId() == KFbxLibrary::ClassId
                                        ? "Library"
                                        : outside.GetRuntimeClassId().GetFbxFileTypeName(true));
        WriteDocumentPath(*mFbx, outside);
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
    // The counter runs on across documents, which keeps the names unique. Two models in the first
    // document and one in the second become Reference_1, Reference_2 and Reference_3.
    int number = 0;
    for (int i = 0; i < referenced.GetCount(); ++i) {
        const KFbxDocument& outside = *referenced[i];
        KBaseArray<KFbxObject*> instances;
        document.GetReferencingObjects(&outside, instances);
        // Many instances may share one model, so the models are gathered without duplicates, in
        // the order their instances are met.
        std::vector<const KFbxObject*> models;
        for (int k = 0; k < instances.GetCount(); ++k) {
            const KFbxObject* model = instances[k]->GetReferenceTo();
            if (model && std::find(models.begin(), models.end(), model) == models.end())
                models.push_back(model);
        }
        // A model that the collapse moved has its home below "Externals", inside the tree, so its
        // reference comes out as "Internal".
        const bool internal = IsInTree(&outside, document);
        for (const KFbxObject* model : models) {
            const KString name = KString("Reference_") + KString(std::to_string(++number).c_str());
            // Keeps the name given to the model, so that later code can look it up through
            // GetWriteReferences.
            mReferences.Add(model, name);
            mFbx->FieldWriteBegin("Reference");
            mFbx->FieldWriteString(name);
            mFbx->FieldWriteString(internal ? "Internal" : "External");
            mFbx->FieldWriteBlockBegin();
            mFbx->FieldWriteBegin("Object");
            // Only an internal model gets an identifier, as identifiers count within this file. An
            // external one is named by its prefixed name and the document path that follows.
            if (internal) mFbx->FieldWriteInt64(GetObjectId(model));
            mFbx->FieldWriteString(model->GetNameWithPrefix());
            mFbx->FieldWriteEnd();
            WriteDocumentPath(*mFbx, outside);
            mFbx->FieldWriteBlockEnd();
            mFbx->FieldWriteEnd();
        }
    }
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    if (mFbx->GetLastErrorID() != -1) {
        mWriter.GetError().SetCodeAndMessage(KFbxWriter::eOutOfDiskSpace,
                                             mFbx->GetLastErrorString());
        return false;
    }
    return true;
}

// ----- Collapse of externals -----

bool KFbxWriterFbx7Impl::CollapseExternals(KFbxDocument& document) {
    // Only one collapse can be in force. RestoreExternals must end it before the next can start.
    if (mExternals) return false;
    mExternals = KFbxDocument::CreateInContainer(&document, "Externals");
    if (!mExternals) return false;
    const bool collapsed = CollapseObjects(document);
    // When nothing moved, the empty "Externals" is removed so that it does not appear among the
    // written documents. After a failure with some objects already moved, it stays along with
    // mRelocations, and RestoreExternals can still undo the moves.
    if (mRelocations.empty()) {
        mExternals->Destroy(true, false);
        mExternals = nullptr;
        mMirrors.clear();
    }
    return collapsed;
}

bool KFbxWriterFbx7Impl::CollapseObjects(KFbxDocument& document) {
    // The count is taken again after every move: moving changes the sources.
    for (int i = 0; i < document.RootProperty.GetSrcObjectCountAny(); ++i) {
        KFbxObject* object = document.RootProperty.GetSrcObjectAny(i);
        if (!object) continue;
        if (KFbxObject* model = object->GetReferenceTo()) {
            KFbxDocument* home = model->GetDocument();
            // The test is against mDocument, the whole written tree, not the sub-document being
            // walked: a model in a sibling sub-document stays where it is. A model without a
            // document gets no mirror, and the collapse returns false.
            if (!IsInTree(home, *mDocument)) {
                KFbxDocument* mirror = GetExternalsMirror(home);
                if (!mirror) return false;
                MoveToDocument(model, mirror);
            }
        }
        KFbxDocument* sub = KFbxCast<KFbxDocument>(object);
        // "Externals" is itself a source of the written document and is not searched, since it
        // holds what the collapse has put there.
        if (sub && sub != mExternals && !CollapseObjects(*sub)) return false;
    }
    return CollapseImplementations(document);
}

KFbxDocument* KFbxWriterFbx7Impl::GetExternalsMirror(KFbxDocument* outside) {
    if (!mExternals || !outside || !mExternals->GetDocument()) return nullptr;
    for (const auto& [from, mirror] : mMirrors)
        if (from == outside) return mirror;
    KFbxDocument* parent = outside->GetDocument();
    KFbxDocument* host = parent ? GetExternalsMirror(parent) : mExternals;
    if (!host) return nullptr;
    KFbxDocument* mirror = KFbxDocument::CreateInContainer(host, outside->GetName());
    if (!mirror) return nullptr;
    // Recorded at once, so that later models from the same document share this mirror.
    mMirrors.emplace_back(outside, mirror);
    KFbxDocumentInfo* info = mirror->GetDocumentInfo();
    const KFbxDocumentInfo* written = mDocument->GetDocumentInfo();
    if (info && written) {
        // The mirror stands for the outside document: it keeps where that one came from.
        const KFbxDocumentInfo* original = outside->GetDocumentInfo();
        // The two original urls are stored as empty strings when the outside document has no
        // information.
        AddStringProperty(*info, "Original_SrcDocumentUrl",
                          original ? original->SrcDocumentUrl.GetStringValue() : KString());
        AddStringProperty(*info, "Original_DocumentUrl",
                          original ? original->DocumentUrl.GetStringValue() : KString());
        // The mirror is saved as part of the written document, so its own urls become those of
        // that document.
        const KString source = written->SrcDocumentUrl.GetStringValue();
        const KString url = written->DocumentUrl.GetStringValue();
        info->SrcDocumentUrl.Set(&source, eFbxKString);
        info->DocumentUrl.Set(&url, eFbxKString);
    }
    return mirror;
}

// Moves the object with all it depends on: the object it is an instance of, and the sources of its
// root and other properties, step by step. Everything reached goes into the one target document,
// whichever document it came from. Documents met on the way are neither moved nor entered.
void KFbxWriterFbx7Impl::MoveToDocument(KFbxObject* object, KFbxDocument* document) {
    // An explicit stack and a visited set: instances and sources may form cycles.
    std::vector<KFbxObject*> pending{object};
    std::unordered_set<const KFbxObject*> visited;
    while (!pending.empty()) {
        KFbxObject* current = pending.back();
        pending.pop_back();
        if (!current || KFbxCast<KFbxDocument>(current) || !visited.insert(current).second)
            continue;
        KFbxDocument* home = current->GetDocument();
        if (home != document) {
            // Only the first home is recorded. An object moved a second time would otherwise be
            // sent back to a mirror, which RestoreExternals destroys.
            const bool known =
                std::any_of(mRelocations.begin(), mRelocations.end(),
                            [&](const auto& relocation) { return relocation.first == current; });
            if (!known) mRelocations.emplace_back(current, home);
            current->SetDocument(nullptr);
            current->SetDocument(document);
        }
        // Followed even when the object was already in the target, since what it depends on may
        // still be elsewhere. A null model is dropped when it is popped.
        pending.push_back(current->GetReferenceTo());
        for (int i = 0; i < current->RootProperty.GetSrcObjectCountAny(); ++i)
            pending.push_back(current->RootProperty.GetSrcObjectAny(i));
        for (KFbxProperty property = current->GetFirstProperty(); property.IsValid();
             property = current->GetNextProperty(property))
            for (int i = 0; i < property.GetSrcObjectCountAny(); ++i)
                pending.push_back(property.GetSrcObjectAny(i));
    }
}

// Brings along the implementations of the objects moved so far. All are gathered by home document
// before any moves, because MoveToDocument appends to mRelocations and changes the homes the
// groups are keyed by.
bool KFbxWriterFbx7Impl::CollapseImplementations(KFbxDocument& document) {
    std::vector<std::pair<KFbxDocument*, std::vector<KFbxObject*>>> groups;
    for (size_t r = 0; r < mRelocations.size(); ++r) {
        const KFbxObject* moved = mRelocations[r].first;
        // The implementation the object holds, then those it is connected to.
        const int connected = moved->GetDstImplementationCount();
        // Index -1 stands for the default implementation and 0 upwards for the connected ones:
        // with two connected there are three rounds. One found both ways is added to its group
        // once.
        for (int i = -1; i < connected; ++i) {
            KFbxObject* implementation =
                i < 0 ? moved->GetDefaultImplementation() : moved->GetDstImplementation(i);
            KFbxDocument* home = implementation ? implementation->GetDocument() : nullptr;
            if (!implementation || (home && IsInTree(home, document))) continue;
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& entry) { return entry.first == home; });
            // Implementations without a document share a group whose key is null.
            if (group == groups.end()) group = groups.insert(groups.end(), {home, {}});
            if (std::find(group->second.begin(), group->second.end(), implementation) ==
                group->second.end())
                group->second.push_back(implementation);
        }
    }
    for (auto& [home, members] : groups) {
        KFbxDocument* target = home ? GetExternalsMirror(home) : mExternals;
        if (!target) return false;
        // There is no document to mirror or to take an order from, so these go directly into
        // "Externals" in the order they were found.
        if (!home) {
            for (KFbxObject* implementation : members) MoveToDocument(implementation, target);
            continue;
        }
        // In the order of the document's sources.
        std::vector<KFbxObject*> ordered;
        // The ordered list is completed before the first move, because moving an object out
        // changes the sources being counted here.
        const int count = home->RootProperty.GetSrcObjectCount(KFbxImplementation::ClassId);
        for (int i = 0; i < count; ++i) {
            KFbxObject* source = home->RootProperty.GetSrcObject(KFbxImplementation::ClassId, i);
            if (std::find(members.begin(), members.end(), source) != members.end())
                ordered.push_back(source);
        }
        for (KFbxObject* implementation : ordered) MoveToDocument(implementation, target);
    }
    return true;
}

// Undoes the collapse. The objects must leave the mirrors before "Externals" is destroyed. With no
// collapse in force this does nothing.
void KFbxWriterFbx7Impl::RestoreExternals() {
    for (const auto& [object, home] : mRelocations) {
        object->SetDocument(nullptr);
        // An object that had no document before the move is left without one again.
        if (home) object->SetDocument(home);
    }
    mRelocations.clear();
    mMirrors.clear();
    if (mExternals) mExternals->Destroy(true, false);
    mExternals = nullptr;
}

// ----- Character poses -----

void KFbxWriterFbx7Impl::SetCharacterPoseSceneWriter(CharacterPoseSceneWriter writer) {
    // Applies to every writer from now on; null turns pose scenes off.
    gCharacterPoseSceneWriter = writer;
}

void KFbxWriterFbx7Impl::WriteCharacterPoses() {
    if (!mScene) return;
    for (int i = 0; i < mScene->GetCharacterPoseCount(); ++i) {
        KFbxObject* pose = mScene->GetCharacterPose(i);
        // BeginObject opens the field but not its block, so the block is opened here and both are
        // closed at the end. A pose whose field was not begun must be skipped before any of that.
        if (!pose || !BeginObject(*pose, "Pose")) continue;
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteBegin("PoseScene");
        mFbx->FieldWriteBlockBegin();
        WriteCharacterPoseScene(*pose);
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
}

void KFbxWriterFbx7Impl::WriteCharacterPoseScene(KFbxObject& pose) {
    if (!gCharacterPoseSceneWriter) return;
    // The pose's scene carries its nodes only: these options are off while it is written and
    // come back afterwards.
    static const char* const OFF[] = {"Model", "Material",  "Texture",         "Shape",   "Gobo",
                                      "Pivot", "Animation", "Global_Settings", "EMBEDDED"};
    KFbxIOSettings* settings = GetIOSettings();
    bool saved[std::size(OFF)] = {};
    for (size_t i = 0; i < std::size(OFF); ++i) {
        // The old value has to be read before the next statement overwrites it.
        saved[i] = GetOption(OFF[i], true);
        if (settings)
            settings->SetBoolProp((KString("Export|AdvOptGrp|Fbx|") + OFF[i]).GetBuffer(), false);
    }
    // The earlier mode is kept and put back, not simply cleared, since the records after the pose
    // go to the same field file.
    const bool preVersion6 = mFbx->IsPreVersion6Format();
    mFbx->SetPreVersion6Format(true);
    gCharacterPoseSceneWriter(*this, pose);
    mFbx->SetPreVersion6Format(preVersion6);
    // The settings outlive this pose: left off, these options would also be off for whatever is
    // written next.
    for (size_t i = 0; i < std::size(OFF); ++i)
        if (settings)
            settings->SetBoolProp((KString("Export|AdvOptGrp|Fbx|") + OFF[i]).GetBuffer(),
                                  saved[i]);
}

}  // namespace QOR::Fbx

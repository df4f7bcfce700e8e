/*
 * Keeps a document as a set of connections plus a few things it holds directly. Membership is a
 * connection between a member's root property and the document, so joining, leaving, listing and
 * searching go through RootProperty. The take descriptions are heap copies freed by
 * DeleteTakeInfos, while the document information is replaced and destroyed through
 * SetDocumentInfo. The walks up to enclosing documents and down into nested ones share AddOnce,
 * whose list of seen documents ends them in a cycle. CreateMediaVideos works on the document it is
 * given and connects videos to the textures and nodes that name media files.
 */
#include "fbx/scene/KFbxDocument.h"

#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Documents may be nested into a cycle; a document is visited once per walk.
template <typename T> bool AddOnce(KBaseArray<T>& array, T item) {
    for (int i = 0; i < array.GetCount(); ++i)
        if (array[i] == item) return false;
    // False also when the array could not take the item, so a walk that cannot record a document
    // stops there instead of going on unguarded.
    return array.Add(item) >= 0;
}

// The array holds bare pointers, so the strings have to be deleted before it is cleared or goes
// out of scope.
void DeleteStrings(KBaseArray<KString*>& strings) {
    for (int i = strings.GetCount() - 1; i >= 0; --i) KFbxDelete(strings[i]);
    strings.Clear();
}

// The video of a media file, made and connected to the owner unless it has one.
void GiveVideo(KFbxObject* owner, const char* fileName, const char* relativeName,
               const KString& mediaName, const KString& fallbackName) {
    // The check for a connected video makes a second run over the same document add nothing. Only
    // a null file name is turned away; an empty one passes, which lets a texture with just a
    // relative or media name get its video.
    if (!fileName || owner->RootProperty.GetSrcObjectCount(KFbxVideo::ClassId) > 0) return;
    const KString& name = mediaName.IsEmpty() ? fallbackName : mediaName;
    KFbxVideo* video = KFbxVideo::Create(owner->GetSdkManager(), name.GetBuffer());
    if (!video) return;
    video->SetFileName(fileName);
    if (relativeName) video->SetRelativeFileName(relativeName);
    owner->RootProperty.ConnectSrcObject(video);
}

}  // namespace

KFbxDocument* KFbxDocument::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxDocument>(manager, name);
}

KFbxDocument* KFbxDocument::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxDocument>(container, name);
}

KFbxDocument::KFbxDocument(KFbxSdkManager* manager, const char* name)
    : KFbxCollection(manager, name),
      mError(KFbxErrorTables::Document.mTexts, KFbxErrorTables::Document.mSize) {}

KFbxObject* KFbxDocument::Clone(KFbxObject* container, int cloneType) const {
    KFbxObject* clone = KFbxCloneByRule(*this, ClassId, container, cloneType);
    // The pointer itself is handed over, so the clone and this document then refer to the same
    // data. The cast relies on the rule having made the clone from this class's id.
    if (clone && cloneType == eReferenceClone)
        static_cast<KFbxDocument*>(clone)->mDocumentData = mDocumentData;
    return clone;
}

KFbxDocument* KFbxDocument::CloneDocument(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxDocument>(this, container, cloneType);
}

KFbxObject& KFbxDocument::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxCollection::Copy(source);
    const auto& other = static_cast<const KFbxDocument&>(source);
    mDocumentData = other.mDocumentData;
    // The old descriptions go first, then each one of the source is duplicated, so that both
    // documents can delete their own list.
    DeleteTakeInfos();
    for (int i = 0; i < other.mTakeInfos.GetCount(); ++i) {
        KFbxTakeInfo* copy = KFbxNew<KFbxTakeInfo>(*other.mTakeInfos[i]);
        if (copy && mTakeInfos.Add(copy) < 0) KFbxDelete(copy);
    }
    return *this;
}

bool KFbxDocument::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxCollection::ConstructFrom(source);
    // Copy leaves the document information out, so a document constructed from another gets its
    // own object here and only the contents are taken over. The pointer stays null if creation
    // fails; the result reports the base class's outcome alone.
    mDocumentInfo = KFbxDocumentInfo::Create(GetSdkManager(), "");
    const KFbxDocument* document = KFbxCast<KFbxDocument>(source);
    if (document && mDocumentInfo && document->mDocumentInfo)
        mDocumentInfo->Copy(*document->mDocumentInfo);
    return result;
}

bool KFbxDocument::CreateProperties(bool forceSet) {
    KFbxProperty::InitNoValue(SourceObject, this, "SourceObject", DTObject);
    KFbxProperty::InitNoValue(ActiveAnimStackName, this, "ActiveAnimStackName", DTString);
    KFbxCollection::CreateProperties(forceSet);
    return true;
}

bool KFbxDocument::OnConnectionEvent(const ConnectionEvent& event) {
    // Only the request stage and only the root property are checked: an object that is already a
    // member can still be connected to another property, such as SourceObject.
    if (event.mKind == ConnectionEvent::eRequestConnect && event.mDestination == RootProperty &&
        event.mSource.IsConnectedDstObject(this))
        return false;
    return KFbxCollection::OnConnectionEvent(event);
}

bool KFbxDocument::SetDocument(KFbxObject* document) {
    KFbxDocument* current = GetDocument();
    // Already there: leaving and joining again would come back here from the connection.
    if (current == document) return true;
    // The old document is left before the new one is joined, so this document is not a member of
    // both in between.
    if (current) RootProperty.DisconnectDstObject(current);
    // The connection may exist already when the call comes from the connecting itself; making it
    // again would be a duplicate.
    if (document && !RootProperty.IsConnectedDstObject(document))
        RootProperty.ConnectDstObject(document);
    return true;
}

void KFbxDocument::Clear() {
    SetDocumentInfo(nullptr);
    KFbxCollection::Clear();
}

bool KFbxDocument::IsSourceObjectMember(const KFbxObject* object) const {
    return SourceObject.IsConnectedSrcObject(object);
}

void KFbxDocument::SetDocumentInfo(KFbxDocumentInfo* info) {
    // Without this test, passing the object already held would destroy it and then keep a dangling
    // pointer.
    if (info == mDocumentInfo) return;
    // The information is an object of the manager like any other: whoever empties the
    // manager (an import's clean-up, a script) may have destroyed it before its document.
    KFbxSdkManager* manager = GetSdkManager();
    if (mDocumentInfo && (!manager || manager->IsObjectRegistered(mDocumentInfo)))
        mDocumentInfo->Destroy(false, false);
    mDocumentInfo = info;
}

// The result still belongs to the document. It survives SetTakeInfo, which overwrites a stored
// description in place, but not Copy or Destruct, which delete the whole list.
KFbxTakeInfo* KFbxDocument::GetTakeInfo(const KString& name) const {
    for (int i = 0; i < mTakeInfos.GetCount(); ++i)
        if (mTakeInfos[i]->mName == name) return mTakeInfos[i];
    return nullptr;
}

bool KFbxDocument::SetTakeInfo(const KFbxTakeInfo& takeInfo) {
    // Checked before anything is stored, so a refused description leaves the list as it was.
    if (!HasAnimStackName(takeInfo.mName)) return false;
    KFbxTakeInfo* stored = GetTakeInfo(takeInfo.mName);
    if (stored) {
        *stored = takeInfo;
    } else {
        stored = KFbxNew<KFbxTakeInfo>(takeInfo);
        if (!stored) return false;
        if (mTakeInfos.Add(stored) < 0) {
            KFbxDelete(stored);
            return false;
        }
    }
    // The stack is reset from the stored copy, not from the caller's object, which may be
    // short-lived.
    auto* stack = KFbxCast<KFbxAnimStack>(
        RootProperty.FindSrcObject(KFbxAnimStack::ClassId, takeInfo.mName.GetBuffer()));
    if (stack) stack->Reset(stored);
    return true;
}

// The array must come in empty or holding strings made by KFbxNew, since whatever it holds is
// deleted first.
void KFbxDocument::FillAnimStackNameArray(KBaseArray<KString*>& names) const {
    DeleteStrings(names);
    // Asked once or twice of a document's long list of sources: read in one walk, without a
    // view of the class kept up for the document's life.
    for (KFbxObject* stack : RootProperty.GetSrcObjectsOnce(KFbxAnimStack::ClassId)) {
        KString* name = KFbxNew<KString>(stack->GetName());
        if (name && names.Add(name) < 0) KFbxDelete(name);
    }
}

bool KFbxDocument::HasAnimStackName(const KString& name) const {
    // The list is temporary and owned here, hence the deletion before returning; the comparison
    // stops at the first match.
    KBaseArray<KString*> names;
    FillAnimStackNameArray(names);
    bool found = false;
    for (int i = 0; i < names.GetCount() && !found; ++i) found = *names[i] == name;
    DeleteStrings(names);
    return found;
}

KString KFbxDocument::GetPathName(const KFbxObject* object) {
    if (!object) return KString();
    // Bounded like every walk up the documents: a cycle of documents ends it.
    KBaseArray<KFbxObject*> path;
    GetDocumentPath(object, path);
    KString result;
    // The separator goes in only once there is some text, so an unnamed outermost document leaves
    // no trace: the names "", "Scene", "Cube" give "Scene::Cube". An unnamed one further in still
    // counts: "Scene", "", "Cube" give "Scene::::Cube".
    for (int i = 0; i < path.GetCount(); ++i) {
        const KString name = path[i]->GetNameWithoutNameSpacePrefix();
        if (!result.IsEmpty()) result += "::";
        result += name;
    }
    return result;
}

void KFbxDocument::GetDocumentPath(const KFbxObject* object, KBaseArray<KFbxObject*>& path,
                                   bool clear) {
    if (clear) path.Clear();
    // Every step up inserts at this same index and pushes the earlier objects right, which puts
    // the outermost first. With two entries kept from before, the object lands at 2; its document
    // then takes 2 and the object moves to 3.
    const int first = path.GetCount();
    KBaseArray<const KFbxObject*> seen;
    for (const KFbxObject* at = object; at && AddOnce(seen, at); at = at->GetDocument())
        path.InsertAt(first, const_cast<KFbxObject*>(at));
}

int KFbxDocument::GetReferencedDocuments(KBaseArray<KFbxDocument*>& documents) const {
    documents.Clear();
    KBaseArray<const KFbxDocument*> visited;
    AddReferencedDocuments(documents, visited);
    return documents.GetCount();
}

void KFbxDocument::AddReferencedDocuments(KBaseArray<KFbxDocument*>& documents,
                                          KBaseArray<const KFbxDocument*>& visited) const {
    // Marks this document before its members are looked at, so a nested document that leads back
    // here returns at once.
    if (!AddOnce(visited, static_cast<const KFbxDocument*>(this))) return;
    const int count = RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i) {
        KFbxObject* member = RootProperty.GetSrcObjectAny(i);
        if (!member) continue;
        // Nothing excludes the document being walked: a member that is an instance of another
        // member of it puts the document itself in the list.
        if (KFbxObject* model = member->GetReferenceTo())
            if (KFbxDocument* document = model->GetDocument()) AddOnce(documents, document);
        if (auto* sub = KFbxCast<KFbxDocument>(member))
            sub->AddReferencedDocuments(documents, visited);
    }
    // A nested document was already tested as a member of its parent, so this matters for the one
    // the walk started from, which nobody else tests.
    if (KFbxObject* model = GetReferenceTo())
        if (KFbxDocument* document = model->GetDocument()) AddOnce(documents, document);
}

int KFbxDocument::GetReferencingObjects(const KFbxDocument* referenced,
                                        KBaseArray<KFbxObject*>& objects) const {
    objects.Clear();
    // A null document would otherwise match each instance whose model belongs to no document, as
    // GetDocument gives null for those too.
    if (!referenced) return 0;
    KBaseArray<const KFbxDocument*> visited;
    AddReferencingObjects(referenced, objects, visited);
    return objects.GetCount();
}

// The same walk as AddReferencedDocuments, but it gathers the instances instead of the documents
// their models live in.
void KFbxDocument::AddReferencingObjects(const KFbxDocument* referenced,
                                         KBaseArray<KFbxObject*>& objects,
                                         KBaseArray<const KFbxDocument*>& visited) const {
    if (!AddOnce(visited, static_cast<const KFbxDocument*>(this))) return;
    const int count = RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i) {
        KFbxObject* member = RootProperty.GetSrcObjectAny(i);
        if (!member) continue;
        KFbxObject* model = member->GetReferenceTo();
        // Only the model's immediate document is compared; a model inside a sub-document of the
        // referenced one does not count.
        if (model && model->GetDocument() == referenced) AddOnce(objects, member);
        if (auto* sub = KFbxCast<KFbxDocument>(member))
            sub->AddReferencingObjects(referenced, objects, visited);
    }
    KFbxObject* model = GetReferenceTo();
    if (model && model->GetDocument() == referenced)
        AddOnce(objects, const_cast<KFbxObject*>(static_cast<const KFbxObject*>(this)));
}

void KFbxDocument::CreateMediaVideos(KFbxDocument* document) {
    if (!document) return;
    const KFbxProperty& root = document->RootProperty;
    for (int i = 0; i < root.GetSrcObjectCount(KFbxTexture::ClassId); ++i) {
        auto* texture = static_cast<KFbxTexture*>(root.GetSrcObject(KFbxTexture::ClassId, i));
        if (texture->IsAReference()) continue;
        const KString fileName(texture->GetFileName());
        const KString relativeName(texture->GetRelativeFileName());
        const KString mediaName = texture->GetMediaName();
        // One of the three names is enough; a texture with none has no media to describe.
        if (fileName.IsEmpty() && relativeName.IsEmpty() && mediaName.IsEmpty()) continue;
        GiveVideo(texture, fileName.GetBuffer(), relativeName.GetBuffer(), mediaName,
                  texture->GetNameAsString());
    }
    // For lights the video is connected to the node, not to the light, so two nodes sharing a
    // light each get their own.
    for (int i = 0; i < root.GetSrcObjectCount(KFbxNode::ClassId); ++i) {
        auto* node = static_cast<KFbxNode*>(root.GetSrcObject(KFbxNode::ClassId, i));
        KFbxLight* light = node->IsAReference() ? nullptr : node->GetLight();
        if (!light || light->IsAReference()) continue;
        const KString fileName = light->FileName.GetStringValue();
        if (fileName.IsEmpty()) continue;
        // A light supplies neither a relative nor a media name, so the video is called after the
        // file.
        GiveVideo(node, fileName.GetBuffer(), nullptr, KString(),
                  KFbxPath::GetFileName(fileName.GetBuffer(), true));
    }
}

void KFbxDocument::DeleteTakeInfos() {
    // Clearing afterwards makes a repeated call harmless, as Copy and Destruct both come through
    // here.
    for (int i = mTakeInfos.GetCount() - 1; i >= 0; --i) KFbxDelete(mTakeInfos[i]);
    mTakeInfos.Clear();
}

void KFbxDocument::Destruct(bool recursive, bool dependents) {
    // What the document holds is released before the base class takes it apart, because
    // SetDocumentInfo still needs the manager. The document data is only pointed at and may be
    // shared with copies, so it is not released here.
    DeleteTakeInfos();
    SetDocumentInfo(nullptr);
    KFbxCollection::Destruct(recursive, dependents);
}

}  // namespace QOR::Fbx

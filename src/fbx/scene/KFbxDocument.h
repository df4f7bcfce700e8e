// KFbxDocument: the collection that importers fill and exporters write. Its members are the
// objects that belong to it (a document is a destination of each member's root property);
// documents nest. It owns a document information object, the descriptions of its takes, the
// name of the active animation stack ("ActiveAnimStackName"), a "SourceObject" link and the
// off-load store of its objects (its document data).
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/scene/KFbxCollection.h"

namespace QOR::Fbx {

class KFbxDocumentInfo;
class KFbxTakeInfo;

class KFbxDocument : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxDocument];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxDocument* Create(KFbxSdkManager* manager, const char* name);
    static KFbxDocument* CreateInContainer(KFbxObject* container, const char* name);
    KFbxDocument(KFbxSdkManager* manager, const char* name);

    // Type 1 also carries the document data.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxDocument* CloneDocument(KFbxObject* container, int cloneType) const;
    // Names, property values, the document data and copies of the take descriptions (not
    // the document information).
    KFbxObject& Copy(const KFbxObject& source) override;
    // A new document information (copied from a source document's).
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;
    // Refuses a second connection of an object that is already a member.
    bool OnConnectionEvent(const ConnectionEvent& event) override;
    // Leaves the document that holds this one and joins the given one (none for NULL).
    bool SetDocument(KFbxObject* document) override;
    KFbxPeripheral* GetDocumentData() const override { return mDocumentData; }
    void SetDocumentData(KFbxPeripheral* data) { mDocumentData = data; }
    // Destroys the document information, then disconnects every member.
    void Clear() override;
    virtual bool IsSourceObjectMember(const KFbxObject* object) const;

    KFbxDocumentInfo* GetDocumentInfo() const { return mDocumentInfo; }
    // Destroys the one held until now (unless it is the same) and keeps the given one.
    void SetDocumentInfo(KFbxDocumentInfo* info);

    // The stored description of that name; NULL when none.
    KFbxTakeInfo* GetTakeInfo(const KString& name) const;
    // Stores a copy of the description (replacing one of the same name) and resets the
    // animation stack of that name from it; false when the document has no such stack.
    bool SetTakeInfo(const KFbxTakeInfo& takeInfo);
    // Deletes the strings the array holds, then appends a new string per animation stack
    // (their names, in connection order). The caller owns them.
    void FillAnimStackNameArray(KBaseArray<KString*>& names) const;
    bool HasAnimStackName(const KString& name) const;

    // The object's name without its name space, after its document's path name and "::".
    static KString GetPathName(const KFbxObject* object);
    // The object, its document, that document's document ... with the outermost first; with
    // clear the array is emptied before.
    static void GetDocumentPath(const KFbxObject* object, KBaseArray<KFbxObject*>& path,
                                bool clear = true);
    // The documents whose objects this document's members (and sub-documents') are instances
    // of, each once; their count.
    int GetReferencedDocuments(KBaseArray<KFbxDocument*>& documents) const;
    // The members (of this document and its sub-documents) that are instances of objects of
    // the referenced document, each once; their count.
    int GetReferencingObjects(const KFbxDocument* referenced,
                              KBaseArray<KFbxObject*>& objects) const;
    // Gives every texture and every light that names a media file a video of that file,
    // before the document is written.
    static void CreateMediaVideos(KFbxDocument* document);

    const KError& GetError() const { return mError; }

    KFbxProperty SourceObject;
    KFbxProperty ActiveAnimStackName;

protected:
    void Destruct(bool recursive, bool dependents) override;
    void DeleteTakeInfos();

private:
    void AddReferencedDocuments(KBaseArray<KFbxDocument*>& documents,
                                KBaseArray<const KFbxDocument*>& visited) const;
    void AddReferencingObjects(const KFbxDocument* referenced, KBaseArray<KFbxObject*>& objects,
                               KBaseArray<const KFbxDocument*>& visited) const;

    KFbxPeripheral* mDocumentData = nullptr;
    KBaseArray<KFbxTakeInfo*> mTakeInfos;
    KError mError;
    KFbxDocumentInfo* mDocumentInfo = nullptr;
};

}  // namespace QOR::Fbx

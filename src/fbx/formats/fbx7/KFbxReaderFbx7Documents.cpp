// The FBX 7 reader's document tree and references: the documents of "Documents" (the first
// is the document being read, the others become its sub-documents through their "OO"
// connections), the "Reference" records that object records name with "ReferenceTo", the
// outside documents announced to the document's listeners, and the objects made from
// records, as new objects or as instances of the objects they refer to.
#include <string>

#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxEventReferencedDocument.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

// Builds the lookup tables that the rest of the read depends on: file identifiers to objects in
// mObjects, further documents in mSubDocuments, and reference entries in mReferences.
// ReadDocuments enters each document and its root node through AddObjectId, which ignores null
// objects and keeps the first object when an identifier comes twice. ReadReferences has to run
// before ResolveReferences, which matches the collected entries against the manager's other
// documents and returns at once when there are none. The field reader is a cursor, so each field
// or block that opens has to be closed again on the same path.
void KFbxReaderFbx7Impl::AddObjectId(int64_t id, KFbxObject* object) {
    if (object) mObjects.emplace(id, object);
}

// Null names count as empty, and an empty name skips its lookup by class name. The result may be
// invalid, so callers test IsValid before they create anything.
KFbxClassId KFbxReaderFbx7Impl::ResolveObjectClass(const char* typeName, const char* subType) {
    const std::string type = typeName ? typeName : "";
    const std::string sub = subType ? subType : "";
    KFbxClassId classId = mManager->FindClassByFbxTypeName(type.c_str(), sub.c_str());
    if (!classId.IsValid() && !sub.empty()) classId = KFbxDataType::FindClassByName(sub.c_str());
    if (!classId.IsValid() && !type.empty()) classId = KFbxDataType::FindClassByName(type.c_str());
    return classId;
}

// Shares the object factory of the FBX 6 reader. Passing *this as the bookkeeping gives that
// factory this reader's ApplyTemplate override.
KFbxObject* KFbxReaderFbx7Impl::CreateOrCloneObject(const KFbxClassId& classId, KFbxObject* model,
                                                    const char* name, const char* hint) {
    return KFbxReaderFbx6::CreateObjectOfClass(classId, model, mManager, name, *this, hint);
}

// ----- Documents -----

bool KFbxReaderFbx7Impl::ReadDocuments(KFbxDocument& document) {
    // A file without this section is accepted. The result is false only for a count of zero or
    // less, or for a further document that cannot be made.
    if (!mFbx->FieldReadBegin("Documents")) return true;
    bool ok = true;
    if (mFbx->FieldReadBlockBegin()) {
        // The default of 0 makes a missing "Count" fail like an explicit zero. The number is only
        // tested: the loop runs over the "Document" records found, so a count of 5 with two
        // records reads two.
        if (mFbx->FieldReadIntNamed("Count", 0) <= 0) {
            mReader.GetError().SetCodeAndMessage(KFbxReader::eFileCorrupted,
                                                 "The file lists no document.");
            KFbx7Warn(document, "Fbx7NoDocument", "The file lists no document.");
            ok = false;
        }
        const int count = ok ? mFbx->FieldGetInstanceCount("Document") : 0;
        for (int i = 0; i < count && ok; ++i) {
            if (!mFbx->FieldReadBeginAt("Document", i)) continue;
            const int64_t id = mFbx->FieldReadInt64();
            const std::string name = mFbx->FieldReadString();
            const std::string type = mFbx->FieldReadString();
            KFbxDocument* target = &document;
            // The first record describes the document passed in, so it only gives its name and its
            // type is not used. Later records create documents, and target becomes null when that
            // fails.
            if (i == 0)
                document.SetInitialName(name.c_str());
            else if ((target = CreateDocument(type.c_str(), name.c_str())))
                mSubDocuments.push_back(target);
            // Setting ok to false instead of leaving the loop lets the field and the section still
            // be closed below.
            if (!target) {
                KFbx7Warn(document, "Fbx7DocumentRefused",
                          ("The document \"" + name + "\" of type \"" + type +
                           "\" cannot be made; the documents are not read further.")
                              .c_str());
                ok = false;
            } else if (mFbx->FieldReadBlockBegin()) {
                AddObjectId(id, target);
                // -1 stands for a missing "RootNode"; every other value, 0 included, is mapped.
                const int64_t root = mFbx->FieldReadInt64Named("RootNode", -1);
                if (root != -1) MapRootNodeId(*target, root);
                // Document information is read here just for the further documents, and only when
                // their properties could be read and a hook is installed.
                if (ReadObjectProperties(*target) && i > 0 && KFbx7GetRecordHooks().mReadSceneInfo)
                    if (KFbxDocumentInfo* info =
                            KFbx7GetRecordHooks().mReadSceneInfo(*mFbx, mManager))
                        target->SetDocumentInfo(info);
                mFbx->FieldReadBlockEnd();
            } else {
                // A record without a block still enters its identifier, so that FindObject can
                // return the document.
                AddObjectId(id, target);
            }
            mFbx->FieldReadEnd();
        }
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
    return ok;
}

KFbxDocument* KFbxReaderFbx7Impl::CreateDocument(const char* type, const char* name) {
    // The sub-type is empty, so the type name alone decides. An unknown or abstract class, or one
    // that is not a document, gives NULL, which ReadDocuments turns into a failed read.
    const KFbxClassId classId = ResolveObjectClass(type, "");
    if (!classId.IsValid() || classId.IsAbstract() || !classId.Is(KFbxDocument::ClassId))
        return nullptr;
    return KFbxCast<KFbxDocument>(mManager->CreateObject(classId, name));
}

void KFbxReaderFbx7Impl::MapRootNodeId(KFbxDocument& document, int64_t id) {
    // A scene already has a root node, so the file's identifier is pointed at that one. Another
    // kind of document gets a new node, connected to it as a source object.
    if (KFbxScene* scene = KFbxCast<KFbxScene>(&document)) {
        AddObjectId(id, scene->GetRootNode());
        return;
    }
    KFbxNode* root = KFbxNode::Create(mManager, "RootNode");
    if (!root) return;
    document.RootProperty.ConnectSrcObject(root);
    AddObjectId(id, root);
}

// ----- References -----

void KFbxReaderFbx7Impl::ReadDocumentPath(KString& first, KString& joined, KString& last) {
    // The names "A", "B", "C" give first "A", joined "A::B::C" and last "C". Without a path all
    // three stay empty.
    first = joined = last = "";
    const auto add = [&](const char* name) {
        // Both strings are still empty after an empty leading name, so such names are dropped: ""
        // followed by "A" gives "A", not "::A".
        if (joined.IsEmpty() && first.IsEmpty()) {
            first = name;
            joined = name;
        } else {
            joined += "::";
            joined += name;
        }
        last = name;
    };
    if (mFbx->FieldReadBegin("DocumentPath")) {
        const int count = mFbx->FieldGetValueCount();
        for (int i = 0; i < count; ++i) add(mFbx->FieldReadString());
        mFbx->FieldReadEnd();
        return;
    }
    // The older form: one nested "Document" field per level.
    int depth = 0;
    // Each level stays open while the next is looked for inside it, and depth counts the levels
    // whose block is open. For A holding B holding a C without a block, C is closed at once and
    // depth is 2.
    while (mFbx->FieldReadBegin("Document")) {
        add(mFbx->FieldReadString());
        if (!mFbx->FieldReadBlockBegin()) {
            mFbx->FieldReadEnd();
            break;
        }
        ++depth;
    }
    // Unwinds from the innermost level outwards, block before field, so the cursor returns to the
    // block the caller had open.
    for (; depth > 0; --depth) {
        mFbx->FieldReadBlockEnd();
        mFbx->FieldReadEnd();
    }
}

bool KFbxReaderFbx7Impl::IsDocumentNotReferenced(const KString& parentPath,
                                                 const KString& name) const {
    // Parent "A" and name "B" ask for "A::B", the same form that ReadDocumentPath stores in
    // mDocumentPath.
    const KString path = parentPath.IsEmpty() ? name : parentPath + "::" + name;
    return !mReferences.HasExternalDocument(path);
}

bool KFbxReaderFbx7Impl::ReadReferences(KFbxDocument& document) {
    if (!mFbx->FieldReadBegin("References")) return true;
    if (mFbx->FieldReadBlockBegin()) {
        const int references = mFbx->FieldGetInstanceCount("Reference");
        for (int i = 0; i < references; ++i) {
            if (!mFbx->FieldReadBeginAt("Reference", i)) continue;
            KTypeReadReferences::Entry entry;
            entry.mReferenceName = mFbx->FieldReadString();
            entry.mExternal = std::string(mFbx->FieldReadString()) == "External";
            if (mFbx->FieldReadBlockBegin()) {
                if (mFbx->FieldReadBegin("Object")) {
                    // An internal reference with two or more values has its identifier before the
                    // name: 12, "Cube" sets mId to 12 and the name to "Cube". With a single value
                    // that value is the name, and mId keeps its default.
                    if (!entry.mExternal && mFbx->FieldGetValueCount() > 1)
                        entry.mId = mFbx->FieldReadInt64();
                    entry.mObjectName = mFbx->FieldReadString();
                    mFbx->FieldReadEnd();
                }
                KString last;
                ReadDocumentPath(entry.mFirstDocument, entry.mDocumentPath, last);
                mFbx->FieldReadBlockEnd();
            }
            // A reference without a block is added too, with just its name and its external flag.
            mReferences.Add(entry);
            mFbx->FieldReadEnd();
        }
        // This loop has to follow the one above, because the test before Emit looks up the entries
        // collected there.
        const int files = mFbx->FieldGetInstanceCount("FilePathUrl");
        for (int i = 0; i < files; ++i) {
            if (!mFbx->FieldReadBeginAt("FilePathUrl", i)) continue;
            KFbxEventReferencedDocument event;
            event.mFilePathUrl = mFbx->FieldReadString();
            if (mFbx->FieldReadBlockBegin()) {
                event.mObjectType = mFbx->FieldReadStringNamed("ObjectType", "");
                KString first, joined, last;
                ReadDocumentPath(first, joined, last);
                event.mDocumentName = last;
                // Removes the last name and the two characters of "::" before it. "A::B::C" has 7
                // characters, so 7 - 1 - 2 = 4 leaves "A::B"; a lone "A" gives -2 and an empty
                // parent path.
                const int cut = joined.GetLen() - last.GetLen() - 2;
                event.mParentPath = cut > 0 ? joined.Left(cut) : KString();
                mFbx->FieldReadBlockEnd();
            }
            mFbx->FieldReadEnd();
            // Only files whose document an external reference names are announced. The event goes
            // out after its field is closed, with the cursor back at the level of the "References"
            // block.
            if (!IsDocumentNotReferenced(event.mParentPath, event.mDocumentName))
                document.Emit(event);
        }
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
    return true;
}

void KFbxReaderFbx7Impl::ResolveReferences(KFbxDocument& document) {
    if (mReferences.GetEntries().empty()) return;
    const KFbxDocument* root = document.GetRootDocument();
    const bool library = KFbxLibrary::Cast(&document) != nullptr;
    const int count = KFbxSdkManager::GetDocumentCount(mManager);
    for (int i = 0; i < count; ++i) {
        KFbxDocument* other = KFbxSdkManager::GetDocument(mManager, i);
        if (!other || other == &document) continue;
        // Documents under another root are searched with the last argument false. Under the same
        // root, only libraries are searched, and only when the document being read is a library
        // itself; the manager's root, system and user libraries are left out.
        if (other->GetRootDocument() != root) {
            mReferences.ResolveReferences(&document, other, false);
        } else if (library && KFbxLibrary::Cast(other) && other != mManager->GetRootLibrary() &&
                   other != mManager->GetSystemLibrary() && other != mManager->GetUserLibrary()) {
            mReferences.ResolveReferences(&document, other, true);
        }
    }
    // Only the first unresolved external reference is reported. The error code is set, but nothing
    // is returned, so this method does not stop the read by itself.
    if (const KTypeReadReferences::Entry* missing = mReferences.FirstUnresolvedExternal()) {
        mReader.GetError().SetCode(KFbxReader::eDocumentNotSupported);
        KFbx7Warn(document, "Fbx7UnresolvedReference",
                  (std::string("No loaded document holds \"") + missing->mObjectName.GetBuffer() +
                   "\" of \"" + missing->mDocumentPath.GetBuffer() +
                   "\": the objects that refer to it are read without it.")
                      .c_str());
    }
}

}  // namespace QOR::Fbx
